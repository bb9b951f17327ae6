// Fuzzes the conversion of one recording. Byte 0 picks the options, byte 1
// the reading, the rest is the recording. Byte 0:
//   bit 0     ChecksumControl
//   bit 1     DownOrientation
//   bits 2-3  FileType 2, 3, 5 (3 gives 5 as well)
//   bits 4-5  append: 0 off; 1 first file of an appending batch; 2 a later
//             file whose beams and cells match; 3 a later file that differs
//   bit 6     a second ConvertFile on the same Converter, as the batch does
//   bit 7     the output fails after half as many bytes as the recording
// Byte 1: 0 reads the recording as it is; otherwise zeros are put in where
// its data records begin, so that the border of the reader's first block
// falls 5 x (byte 1 - 1) bytes into them, and the conversion must come out
// as without them. The padded recording is read in blocks of 64 KiB with
// read-ahead when byte 1 is odd, of 4 KiB read in place when it is even;
// the plain one in a window of its own size. Small blocks keep the border
// affordable, and every way of reading must agree.
// Besides the sanitizers, the harness checks what the converted file must
// look like and how the counters may move.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "convert/converter.h"
#include "format/config_blocks.h"
#include "platform/buffered_reader.h"
#include "platform/byte_stream.h"
#include "platform/bytes.h"
#include "platform/prompt.h"
#include "profile_check.h"

namespace velmora {
namespace {

constexpr std::size_t kMaxInput = std::size_t{1} << 20;
// Output records are sized by the setup's cells while a wrapped length can
// make the input record short, so output can far outgrow the input; past
// this much the output fails like a full disk.
constexpr std::size_t kMaxOutput = std::size_t{32} << 20;

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "convert_file_fuzzer: %s\n", what);
  std::abort();
}

class SilentPrompt final : public Prompt {
 public:
  void ShowMessage(const std::string& /*text*/) override {}
  bool AskYesNo(const std::string& /*question*/) override { return false; }
};

// The recording with `zeros` zero bytes put in at `at`. Zeros are no record
// frame, so the walk skips them.
class PaddedSource final : public ByteSource {
 public:
  PaddedSource(const std::uint8_t* data, std::size_t size, std::size_t at, std::size_t zeros)
      : data_(data), size_(size), at_(at), zeros_(zeros) {}

  std::size_t Read(std::uint8_t* dst, std::size_t n) override {
    std::size_t got = 0;
    while (got < n && pos_ < size_ + zeros_) {
      std::size_t step = 0;
      if (pos_ < at_) {
        step = std::min(n - got, at_ - pos_);
        std::memcpy(dst + got, data_ + pos_, step);
      } else if (pos_ < at_ + zeros_) {
        step = std::min(n - got, at_ + zeros_ - pos_);
        std::memset(dst + got, 0, step);
      } else {
        step = std::min(n - got, size_ + zeros_ - pos_);
        std::memcpy(dst + got, data_ + (pos_ - zeros_), step);
      }
      got += step;
      pos_ += step;
    }
    return got;
  }
  bool Seek(std::uint64_t offset) override {
    pos_ = static_cast<std::size_t>(std::min<std::uint64_t>(offset, size_ + zeros_));
    return true;
  }
  // Unknown with zeros, like a pipe: the reader then keeps to its blocks.
  std::optional<std::uint64_t> Size() const override {
    if (zeros_ > 0) return std::nullopt;
    return size_;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_;
  std::size_t zeros_;
  std::size_t pos_ = 0;
};

bool SameCounters(const RecordingResult& a, const RecordingResult& b) {
  return a.MeasurementCount == b.MeasurementCount && a.checksum_errors == b.checksum_errors &&
         a.LastBeams == b.LastBeams && a.LastCells == b.LastCells;
}

// What the engine will read from the configuration blocks.
struct RecordingShape {
  std::int32_t beams = 0;  // output beams
  std::int32_t cells = 0;  // setup cells
  std::uint64_t data_start = 0;
};

RecordingShape ShapeOf(const std::uint8_t* data, std::size_t size) {
  MemorySource source(data, size);
  // A small chunk reads synchronously: no thread, no large block to clear.
  BufferedReader reader(source, 4096);
  const ConfigBlocks raw = ReadConfigBlocks(reader);
  return {OutputBeams(raw.SetupBeamCount()), raw.SetupCellCount(), reader.Tell()};
}

// One ConvertFile, with the checks that hold whatever the bytes; the job
// then runs on as the batch's would.
RecordingResult ConvertOnce(Converter& converter, RecordingJob& job, ByteSource& input,
                            std::size_t size, MemorySink& sink, std::int32_t beams,
                            std::int32_t cells) {
  const std::size_t written_before = sink.Bytes().size();
  const std::size_t failures_before = sink.Failures();
  const bool mismatch = job.appended && (job.LastBeams != beams || job.LastCells != cells);

  input.Seek(0);
  const RecordingResult after = converter.ConvertFile(job, input, sink);
  const RecordingResult before{after.outcome, job.MeasurementCount, 0, job.LastBeams,
                               job.LastCells};
  job.MeasurementCount = after.MeasurementCount;
  job.LastBeams = after.LastBeams;
  job.LastCells = after.LastCells;

  if (mismatch) {
    Require(sink.Bytes().size() == written_before, "a refused append wrote bytes");
    Require(SameCounters(after, before), "a refused append changed the counters");
    return after;
  }
  // Every counted profile or checksum failure lies at an offset of its own.
  const std::uint64_t measured = after.MeasurementCount - before.MeasurementCount;
  Require(measured <= size, "more measurements than bytes");
  Require(after.checksum_errors >= 0 && static_cast<std::uint64_t>(after.checksum_errors) <= size,
          "checksum error count out of range");
  if (!converter.Options().ChecksumControl) {
    Require(after.checksum_errors == 0, "checksum errors counted without checksum control");
  }
  // Only a failed write stops the walk early, and only a finished walk
  // becomes the shape that later appended recordings must match.
  if (sink.Failures() > failures_before) {
    Require(after.LastBeams == before.LastBeams && after.LastCells == before.LastCells,
            "a failed conversion set the append shape");
  } else {
    Require(after.LastBeams == beams && after.LastCells == cells,
            "a finished conversion did not set the append shape");
  }
  return after;
}

struct Options {
  bool checksum_control = true;
  bool down_orientation = false;
  int file_type = 2;
  int append = 0;  // as bits 4-5 of byte 0
  bool second_call = false;
  std::size_t output_limit = kMaxOutput;
};

// The options and the first job: a later file of an appending batch
// follows a recording of the shape given.
RecordingJob Configure(Converter& converter, const Options& options, const RecordingShape& shape) {
  ConversionOptions own;
  own.ChecksumControl = options.checksum_control;
  own.DownOrientation = options.down_orientation;
  own.AppendFiles = options.append != 0;
  converter.SetOptions(own);
  RecordingJob job;
  job.CurrentPath = "fuzz.hbx";
  job.OutputPath = "fuzz.adp";
  job.file_type = options.file_type;
  if (options.append >= 2) {
    job.appended = true;
    job.LastBeams = shape.beams;
    job.LastCells = options.append == 2 ? shape.cells : shape.cells + 1;
  }
  return job;
}

void Run(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kHeader = 2;
  if (size < kHeader || size > kMaxInput) return;
  static constexpr int kFileTypes[4] = {2, 3, 5, 5};
  const std::uint8_t* recording = data + kHeader;
  const std::size_t length = size - kHeader;
  Options options;
  options.checksum_control = (data[0] & 1) != 0;
  options.down_orientation = ((data[0] >> 1) & 1) != 0;
  options.file_type = kFileTypes[(data[0] >> 2) & 3];
  options.append = (data[0] >> 4) & 3;
  options.second_call = (data[0] & 0x40) != 0;
  if ((data[0] & 0x80) != 0) options.output_limit = length / 2;

  const RecordingShape shape = ShapeOf(recording, length);
  // The smallest block that is still read ahead, or one page.
  const std::size_t chunk = (data[1] & 1) != 0 ? BufferedReader::kReadAheadMinimum : 4096;
  ScopedReaderChunk block(chunk);
  std::size_t zeros = 0;
  if (data[1] != 0 && shape.data_start <= length) {
    const std::size_t border = shape.data_start + 5 * (std::size_t{data[1]} - 1);
    zeros = chunk - std::min(border, chunk);
  }
  PaddedSource input(recording, length, static_cast<std::size_t>(shape.data_start), zeros);

  SilentPrompt prompt;
  Converter converter(prompt);
  RecordingJob job = Configure(converter, options, shape);
  const RecordingJob first_job = job;

  MemorySink first(options.output_limit);
  const RecordingResult first_result =
      ConvertOnce(converter, job, input, length + zeros, first, shape.beams, shape.cells);
  const bool first_headers = !first_job.appended;
  if (first.Failures() == 0)
    fuzz::CheckProfileFile(first.Bytes(), first_headers, job.MeasurementCount);

  if (zeros > 0) {
    // The block border must not show: the same conversion without zeros.
    MemorySource plain(recording, length);
    Converter twin(prompt);
    Configure(twin, options, shape);
    MemorySink twin_sink(options.output_limit);
    const RecordingResult twin_result = twin.ConvertFile(first_job, plain, twin_sink);
    Require(twin_sink.Bytes() == first.Bytes(), "the block border changed the output");
    Require(SameCounters(twin_result, first_result), "the block border changed the counters");
  }
  if (!options.second_call) return;

  // The batch counts the file and, when appending, keeps the output open.
  job.appended = options.append != 0;
  if (job.appended) {
    ConvertOnce(converter, job, input, length + zeros, first, shape.beams, shape.cells);
    if (first.Failures() == 0) {
      fuzz::CheckProfileFile(first.Bytes(), first_headers, job.MeasurementCount);
    }
  } else {
    MemorySink second(options.output_limit);
    ConvertOnce(converter, job, input, length + zeros, second, shape.beams, shape.cells);
    if (second.Failures() == 0) fuzz::CheckProfileFile(second.Bytes(), true, job.MeasurementCount);
  }
}

}  // namespace
}  // namespace velmora

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmora::Run(data, size);
  return 0;
}
