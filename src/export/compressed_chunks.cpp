#include "export/compressed_chunks.h"

#include <fcntl.h>
#include <hdf5.h>
#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "export/library_lock.h"

namespace velmora {

namespace {

// What the chunks on their way may hold between them (each its raw and its
// packed bytes): enough to keep every worker busy with the default chunks,
// and a bound on memory whatever chunk size is asked for.
constexpr std::size_t kChunkMemory = std::size_t{24} << 20;

// Chunks of a variable this large are deflated only when a sample of
// kSampleWindows windows of kSampleWindow bytes shrinks by 1/kSampleGain.
constexpr std::size_t kSampledFrom = std::size_t{64} << 10;
constexpr std::size_t kSampleWindows = 4;
constexpr std::size_t kSampleWindow = std::size_t{4} << 10;
constexpr std::size_t kSampleGain = 64;

// Bytes stored between two requests to start writing them to the disk.
constexpr std::uint64_t kWritebackBytes = std::uint64_t{16} << 20;

std::size_t ChunkBytes(const std::vector<ChunkedVariable>& variables, std::size_t profiles) {
  std::size_t bytes = 0;
  for (const ChunkedVariable& var : variables) {
    bytes += profiles * var.values_per_profile * var.element_size;
  }
  return bytes;
}

// HDF5's shuffle: byte k of every value together, the values' sizes known
// at compile time so that the loop is unrolled.
template <std::size_t kSize>
void ShuffleBytes(const std::uint8_t* in, std::size_t count, std::uint8_t* out) {
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t k = 0; k < kSize; ++k) out[k * count + i] = in[i * kSize + k];
  }
}

void Shuffle(const std::uint8_t* in, std::size_t size, std::size_t count, std::uint8_t* out) {
  switch (size) {
    case 2:
      return ShuffleBytes<2>(in, count, out);
    case 4:
      return ShuffleBytes<4>(in, count, out);
    case 8:
      return ShuffleBytes<8>(in, count, out);
    default:
      for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t k = 0; k < size; ++k) out[k * count + i] = in[i * size + k];
      }
  }
}

}  // namespace

CompressedChunkWriter::CompressedChunkWriter(std::vector<ChunkedVariable> variables,
                                             std::size_t chunk_profiles, int level,
                                             std::size_t threads)
    : variables_(std::move(variables)), chunk_profiles_(chunk_profiles), level_(level) {
  // Chunks on their way: one per worker, one being filled and one done
  // and waiting to be written, as memory allows; at least one worker.
  const std::size_t fit =
      kChunkMemory / std::max<std::size_t>(2 * ChunkBytes(variables_, chunk_profiles_), 1);
  const std::size_t workers = std::max<std::size_t>(std::min(threads, fit > 2 ? fit - 2 : 0), 1);
  max_in_flight_ = workers + 2;
  // Giving a chunk back then takes no memory (so cannot fail) while the
  // storing and the filling run on two threads.
  spare_.reserve(max_in_flight_ + 1);
  filling_ = NewChunk();
  for (std::size_t i = 0; i < workers; ++i) {
    auto state = std::make_unique<Worker>();
    if (level_ > 0) state->compressor = libdeflate_alloc_compressor(level_);
    Worker& worker = *state;
    worker_state_.push_back(std::move(state));
    workers_.emplace_back([this, &worker] { Work(worker); });
  }
}

CompressedChunkWriter::~CompressedChunkWriter() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& t : workers_) t.join();
  for (const std::unique_ptr<Worker>& worker : worker_state_) {
    libdeflate_free_compressor(worker->compressor);
  }
  CloseFile();
}

std::unique_ptr<CompressedChunkWriter::Chunk> CompressedChunkWriter::NewChunk() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!spare_.empty()) {
      std::unique_ptr<Chunk> chunk = std::move(spare_.back());
      spare_.pop_back();
      return chunk;
    }
  }
  auto chunk = std::make_unique<Chunk>();
  chunk->raw.resize(variables_.size());
  chunk->packed.resize(variables_.size());
  chunk->packed_size.resize(variables_.size());
  chunk->store_raw.resize(variables_.size());
  for (std::size_t v = 0; v < variables_.size(); ++v) {
    const ChunkedVariable& var = variables_[v];
    chunk->raw[v].resize(chunk_profiles_ * var.values_per_profile * var.element_size);
  }
  return chunk;
}

bool CompressedChunkWriter::Open(const std::string& path, int writeback_fd) {
  writeback_fd_ = writeback_fd;
  const std::unique_lock<std::mutex> library = LockNetcdfLibrary();
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);  // failures are reported, not printed
  file_ = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
  if (file_ < 0) return ok_ = false;
  for (const ChunkedVariable& var : variables_) {
    const hid_t dataset = H5Dopen2(file_, var.name.c_str(), H5P_DEFAULT);
    if (dataset < 0) return ok_ = false;
    datasets_.push_back(dataset);
    // A chunk that deflate does not shrink is stored as it stands, every
    // filter left out, as HDF5 itself stores one that its optional filters
    // failed on: the chunk's filter mask tells readers. That holds only
    // for the filters this writer applies, shuffle then deflate.
    unsigned all = 0;
    if (level_ > 0) {
      const hid_t plist = H5Dget_create_plist(dataset);
      if (plist < 0) return ok_ = false;
      const int filters = H5Pget_nfilters(plist);
      bool known = filters == 2;
      for (int i = 0; known && i < filters; ++i) {
        unsigned flags = 0, config = 0;
        std::size_t values = 0;
        const H5Z_filter_t id = H5Pget_filter2(plist, static_cast<unsigned>(i), &flags, &values,
                                               nullptr, 0, nullptr, &config);
        known = id == (i == 0 ? H5Z_FILTER_SHUFFLE : H5Z_FILTER_DEFLATE);
      }
      H5Pclose(plist);
      if (!known) return ok_ = false;
      all = 0x3;
    }
    all_filters_.push_back(all);
  }
  return true;
}

void CompressedChunkWriter::Work(Worker& worker) {
  for (;;) {
    Chunk* chunk = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_ready_.wait(lock, [this] { return stopping_ || !to_compress_.empty(); });
      if (to_compress_.empty()) return;
      chunk = to_compress_.front();
      to_compress_.pop_front();
    }
    Compress(*chunk, worker);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      chunk->compressed = true;
    }
    work_done_.notify_all();
  }
}

// Whether a chunk's values (shuffled as `size` bytes) are worth deflating,
// judged by deflating a few windows spread over the shuffled bytes, so
// every byte plane is seen: random values, which do not compress, cost a
// small part of deflating the whole chunk.
bool CompressedChunkWriter::SampleShrinks(const std::vector<std::uint8_t>& raw, std::size_t size,
                                          Worker& worker) {
  const std::size_t count = raw.size() / size;
  worker.sample.resize(kSampleWindows * kSampleWindow);
  std::uint8_t* out = worker.sample.data();
  for (std::size_t w = 0; w < kSampleWindows; ++w) {
    // From `start` in the shuffled bytes: byte `plane` of value i.
    const std::size_t start = w * (raw.size() - kSampleWindow) / (kSampleWindows - 1);
    std::size_t plane = start / count, i = start % count;
    for (std::size_t j = 0; j < kSampleWindow; ++j) {
      *out++ = raw[i * size + plane];
      if (++i == count) {
        i = 0;
        ++plane;
      }
    }
  }
  const std::size_t n = worker.sample.size();
  worker.sample_packed.resize(n);
  return libdeflate_zlib_compress(worker.compressor, worker.sample.data(), n,
                                  worker.sample_packed.data(), n - n / kSampleGain) != 0;
}

// Shuffle, then deflate as a zlib stream: HDF5's two filters in the order
// netCDF set them. A chunk that deflate would not shrink is stored raw,
// both filters left out.
void CompressedChunkWriter::Compress(Chunk& chunk, Worker& worker) {
  for (std::size_t v = 0; v < variables_.size(); ++v) {
    const std::size_t size = variables_[v].element_size;
    const std::vector<std::uint8_t>& raw = chunk.raw[v];
    chunk.store_raw[v] = true;
    // No filters defined (level 0), or no values: the chunk as it stands.
    if (level_ == 0 || raw.empty()) continue;
    if (worker.compressor == nullptr) {
      chunk.ok = false;
      return;
    }
    if (raw.size() >= kSampledFrom && !SampleShrinks(raw, size, worker)) continue;
    const std::uint8_t* source = raw.data();
    if (size > 1) {
      worker.shuffled.resize(raw.size());
      Shuffle(raw.data(), size, raw.size() / size, worker.shuffled.data());
      source = worker.shuffled.data();
    }
    // Uninitialised: only the bytes deflate writes take memory.
    if (!chunk.packed[v])
      chunk.packed[v] = std::make_unique_for_overwrite<std::uint8_t[]>(raw.size());
    const std::size_t length = libdeflate_zlib_compress(worker.compressor, source, raw.size(),
                                                        chunk.packed[v].get(), raw.size() - 1);
    if (length == 0) continue;
    chunk.packed_size[v] = length;
    chunk.store_raw[v] = false;
  }
}

bool CompressedChunkWriter::Submit(std::size_t profiles) {
  if (!ok_) return false;
  // The part of a last chunk beyond its profiles lies past the end of the
  // variables; zeros compress to nearly nothing.
  if (profiles < chunk_profiles_) {
    for (std::size_t v = 0; v < variables_.size(); ++v) {
      const std::size_t bytes = variables_[v].values_per_profile * variables_[v].element_size;
      std::fill(filling_->raw[v].begin() + static_cast<std::ptrdiff_t>(profiles * bytes),
                filling_->raw[v].end(), std::uint8_t{0});
    }
  }
  filling_->index = next_index_++;
  filling_->profiles = profiles;
  filling_->compressed = false;
  filling_->ok = true;
  Chunk* chunk = filling_.get();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    in_flight_.push_back(std::move(filling_));
    to_compress_.push_back(chunk);
  }
  work_ready_.notify_one();
  if (concurrent_) {
    std::unique_lock<std::mutex> lock(mutex_);
    stored_.wait(lock, [this] { return in_flight_.size() < max_in_flight_ || !ok_; });
    if (!ok_) return false;
  } else {
    while (in_flight_.size() >= max_in_flight_) {
      if (!WriteOldest()) return false;
    }
  }
  filling_ = NewChunk();
  return true;
}

void CompressedChunkWriter::BeginConcurrentStore() {
  const std::lock_guard<std::mutex> lock(mutex_);
  concurrent_ = true;
  submitting_ended_ = false;
}

void CompressedChunkWriter::EndSubmitting() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    submitting_ended_ = true;
  }
  work_done_.notify_all();
}

bool CompressedChunkWriter::StoreSubmitted() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_done_.wait(lock, [this] {
      return (!in_flight_.empty() && in_flight_.front()->compressed) ||
             (submitting_ended_ && in_flight_.empty());
    });
    if (in_flight_.empty()) break;
    std::unique_ptr<Chunk> chunk = std::move(in_flight_.front());
    in_flight_.pop_front();
    lock.unlock();
    StoreAndKeep(std::move(chunk));
    lock.lock();
    stored_.notify_all();
  }
  concurrent_ = false;
  return ok_;
}

bool CompressedChunkWriter::WriteOldest() {
  std::unique_ptr<Chunk> chunk;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    work_done_.wait(lock, [this] { return in_flight_.front()->compressed; });
    chunk = std::move(in_flight_.front());
    in_flight_.pop_front();
  }
  StoreAndKeep(std::move(chunk));
  return ok_;
}

void CompressedChunkWriter::StoreAndKeep(std::unique_ptr<Chunk> chunk) {
  // Once anything failed, the chunks still coming are only let go.
  if (ok_ && !(chunk->ok && Store(*chunk))) ok_ = false;
  const std::lock_guard<std::mutex> lock(mutex_);
  spare_.push_back(std::move(chunk));
}

bool CompressedChunkWriter::Store(Chunk& chunk) {
  std::unique_lock<std::mutex> library = LockNetcdfLibrary();
  std::uint64_t bytes_stored = 0;
  const std::uint64_t end = profiles_written_ + chunk.profiles;
  for (std::size_t v = 0; v < variables_.size(); ++v) {
    const ChunkedVariable& var = variables_[v];
    hsize_t extent[3] = {end, 0, 0};
    hsize_t offset[3] = {chunk.index * chunk_profiles_, 0, 0};
    for (std::size_t d = 0; d < var.other_dims.size(); ++d) extent[d + 1] = var.other_dims[d];
    const hid_t dataset = datasets_[v];
    if (H5Dset_extent(dataset, extent) < 0) return false;
    // Variables without values (no beams or no cells) have no chunks.
    if (var.values_per_profile == 0) continue;
    const bool raw = chunk.store_raw[v];
    const std::size_t bytes = raw ? chunk.raw[v].size() : chunk.packed_size[v];
    if (H5Dwrite_chunk(dataset, H5P_DEFAULT, raw ? all_filters_[v] : 0, offset, bytes,
                       raw ? chunk.raw[v].data() : chunk.packed[v].get()) < 0) {
      return false;
    }
    bytes_stored += bytes;
  }
  profiles_written_ = end;
  library.unlock();
#if defined(__linux__)
  // The system starts writing the stored chunks to the disk as they come,
  // so the sync before the output takes its name waits only for the last
  // of them. Only a hint: a failure shows, if at all, in the sync.
  unsynced_ += bytes_stored;
  if (unsynced_ >= kWritebackBytes && writeback_fd_ >= 0) {
    ::sync_file_range(writeback_fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    unsynced_ = 0;
  }
#endif
  return true;
}

bool CompressedChunkWriter::Finish() {
  while (!in_flight_.empty()) WriteOldest();
  if (!ok_) return false;
  const std::unique_lock<std::mutex> library = LockNetcdfLibrary();
  for (hid_t dataset : datasets_) {
    if (H5Dclose(dataset) < 0) ok_ = false;
  }
  datasets_.clear();
  const herr_t closed = H5Fclose(file_);
  file_ = -1;
  return ok_ && closed >= 0;
}

void CompressedChunkWriter::CloseFile() {
  if (datasets_.empty() && file_ < 0) return;
  const std::unique_lock<std::mutex> library = LockNetcdfLibrary();
  for (hid_t dataset : datasets_) H5Dclose(dataset);
  datasets_.clear();
  if (file_ >= 0) H5Fclose(file_);
  file_ = -1;
}

}  // namespace velmora
