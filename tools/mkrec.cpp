// velmora-mkrec: writes a synthetic recording of any family and size.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/ole_date.h"
#include "recording_builder.h"

namespace {

using velmora::rec::Bytes;

// Adds to the running total only after a complete write. That total drives the size target and the
// final cut, so every byte of the file has to go through here.
bool WriteAll(std::FILE* file, const Bytes& bytes, std::uint64_t& written) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) return false;
  written += bytes.size();
  return true;
}

}  // namespace

// Options are turned into block descriptions before the output is opened, so a malformed start
// time or setup word leaves an existing file untouched. Those two errors return 2, and failures on
// the output file return 1.
int main(int argc, char** argv) {
  CLI::App app{"Writes a synthetic instrument recording."};
  std::string output;
  int family = 2;
  int beams = 3;
  int cells = 20;
  int profile_id = 0x21;
  long long profiles = 10;
  unsigned long long target_size = 0;
  std::string start_text = "2026-01-01T00:00:00";
  int interval = 60;
  double garbage_percent = 0.0;
  bool garbage_no_sync = false;
  int bad_checksum_every = 0;
  int record31_every = 0;
  bool no_hardware = false, no_head = false, no_setup = false;
  unsigned long long cut = 0;
  unsigned seed = 1;
  std::string serial, head_text;
  int variant = 0;
  int head_frequency = 2000;
  std::vector<std::string> setup_words;

  app.add_option("-o,--output", output, "File to write")->required();
  app.add_option("--family", family, "Instrument family 0 to 6 (serial code and head text)");
  app.add_option("--beams", beams, "Beam count of the setup block");
  app.add_option("--cells", cells, "Cell count of the setup block");
  app.add_option("--id", profile_id, "Profile record id (0x20, 0x21, 0x24, 0x28, 0x2A)");
  app.add_option("--profiles", profiles, "Number of profiles");
  app.add_option("--size", target_size, "Write profiles until the file holds this many bytes");
  app.add_option("--start", start_text, "Time of the first profile, YYYY-MM-DDTHH:MM:SS");
  app.add_option("--interval", interval, "Seconds between profiles");
  app.add_option("--garbage-percent", garbage_percent, "Share of the data part in garbage runs")
      ->check(CLI::Range(0.0, 95.0));
  app.add_flag("--garbage-no-sync", garbage_no_sync, "Garbage never holds the sync byte");
  app.add_option("--bad-checksum-every", bad_checksum_every,
                 "Break the checksum of every Nth profile");
  app.add_option("--record31-every", record31_every,
                 "Insert a 0x31 record after every Nth profile");
  app.add_flag("--no-hardware", no_hardware, "Leave out the hardware block");
  app.add_flag("--no-head", no_head, "Leave out the head block");
  app.add_flag("--no-setup", no_setup, "Leave out the setup block");
  app.add_option("--cut", cut, "Drop this many bytes from the end of the file");
  app.add_option("--seed", seed, "Seed of the record contents and garbage");
  app.add_option("--serial", serial, "Serial text of the hardware block (default from family)");
  app.add_option("--head-text", head_text, "Identification text of the head block");
  app.add_option("--variant", variant, "Variant word of the hardware block");
  app.add_option("--head-frequency", head_frequency, "Head frequency word in kHz");
  app.add_option("--setup-word", setup_words, "OFFSET=VALUE, a word of the setup block");
  CLI11_PARSE(app, argc, argv);

  double start = 0.0;
  if (!velmora::ParseIsoDateTime(start_text.c_str(), start)) {
    std::cerr << "invalid --start: " << start_text << "\n";
    return 2;
  }
  // A family outside 1 to 6 gets the placeholder identity and is not rejected.
  const velmora::rec::FamilyIdentity identity = velmora::rec::IdentityFor(family);
  velmora::rec::HardwareSpec hardware;
  // Family 2 gives KTD0001234, which fills the 10 characters the block has for the serial.
  hardware.serial = serial.empty() ? identity.model_code + "0001234" : serial;
  hardware.variant = static_cast<std::uint16_t>(variant);
  velmora::rec::HeadSpec head;
  head.ident = head_text.empty() ? identity.head_text : head_text;
  head.frequency_khz = static_cast<std::uint16_t>(head_frequency);
  head.beams = static_cast<std::uint16_t>(beams);
  velmora::rec::SetupSpec setup;
  setup.beams = static_cast<std::uint16_t>(beams);
  setup.cells = static_cast<std::uint16_t>(cells);
  // The first profile carries this same time, as its offset from the start is zero.
  setup.start = velmora::rec::ToBcd(start);
  for (const std::string& item : setup_words) {
    const auto eq = item.find('=');
    if (eq == std::string::npos) {
      std::cerr << "invalid --setup-word: " << item << "\n";
      return 2;
    }
    // Base 0 lets both numbers be decimal or hexadecimal, so 0x20=7 puts 7 at byte offset 32.
    // SetupBlock applies these words after its named fields, so they can override the beam and
    // cell counts.
    setup.words.emplace_back(
        std::stoul(item.substr(0, eq), nullptr, 0),
        static_cast<std::uint16_t>(std::stoul(item.substr(eq + 1), nullptr, 0)));
  }

  std::FILE* file = std::fopen(output.c_str(), "wb");
  if (file == nullptr) {
    std::cerr << "Unable to open:\n" << output << "\n";
    return 1;
  }
  std::vector<char> buffer(1 << 20);
  // Must come before the first write, and the buffer must live until fclose, which still flushes
  // from it.
  std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());

  std::uint64_t written = 0;
  bool ok = true;
  // Once a write has failed, ok stays false and the remaining blocks and the record loop are
  // skipped.
  if (!no_hardware) ok = ok && WriteAll(file, velmora::rec::HardwareBlock(hardware), written);
  if (!no_head) ok = ok && WriteAll(file, velmora::rec::HeadBlock(head), written);
  if (!no_setup) ok = ok && WriteAll(file, velmora::rec::SetupBlock(setup), written);

  std::uint64_t record_bytes = 0;
  std::uint64_t garbage_bytes = 0;
  // Garbage draws from its own state, so changing the garbage options leaves the contents of the
  // records as they were.
  std::uint32_t garbage_state = seed * 2654435761u + 1;
  for (long long i = 0; ok; ++i) {
    // A size target replaces the profile count. It is compared with everything written so far,
    // blocks and garbage included. Without a target, a count of zero or less leaves only the
    // blocks.
    if (target_size > 0 ? written >= target_size : i >= profiles) break;
    velmora::rec::ProfileSpec profile;
    profile.id = static_cast<std::uint8_t>(profile_id);
    profile.beams = beams;
    profile.cells = cells;
    // Each time is worked out from the start and not from the previous profile, so rounding errors
    // do not add up. With an interval of 60 the sixth profile lies 300 / 86400 of a day after the
    // start.
    profile.time = velmora::rec::ToBcd(start + static_cast<double>(i) * interval / 86400.0);
    profile.seed = seed + static_cast<std::uint32_t>(i);
    Bytes record = velmora::rec::ProfileRecord(profile);
    // The index starts at 0, so adding 1 makes a value of 3 hit the 3rd, 6th and 9th profile. Zero
    // turns the damage off and also keeps the remainder from dividing by zero.
    if (bad_checksum_every > 0 && (i + 1) % bad_checksum_every == 0) {
      velmora::rec::BreakChecksum(record);
    }
    ok = WriteAll(file, record, written);
    record_bytes += record.size();
    if (record31_every > 0 && (i + 1) % record31_every == 0) {
      const Bytes extra = velmora::rec::FixedRecord(0x31, profile.seed);
      ok = ok && WriteAll(file, extra, written);
      // Extra records count as data too, so the garbage share is measured against them as well;
      // the leading blocks are not counted.
      record_bytes += extra.size();
    }
    // Garbage runs between records until they make up the requested share.
    const double share = garbage_percent / 100.0;
    // With 30 percent and 1000 record bytes, runs are added until garbage reaches 429 bytes, since
    // 0.3 * 1429 is just below that. The loop ends because the option allows at most 95 percent;
    // at 100 percent the garbage could never catch up.
    while (ok && share > 0.0 &&
           static_cast<double>(garbage_bytes) <
               share * static_cast<double>(garbage_bytes + record_bytes)) {
      // Runs are 16 to 1024 bytes long. The length is drawn in its own statement, so the order of
      // the two draws, and with it the output for a seed, is fixed.
      const std::size_t run = 16 + velmora::rec::NextRandom(garbage_state) % 1009;
      const Bytes junk =
          velmora::rec::Garbage(run, velmora::rec::NextRandom(garbage_state), garbage_no_sync);
      ok = WriteAll(file, junk, written);
      garbage_bytes += junk.size();
    }
  }
  // fclose stands first so that it runs even after a failed write. Buffered data may reach the
  // disk only here, so a full disk can first show up in its result.
  ok = std::fclose(file) == 0 && ok;
  if (!ok) {
    std::cerr << "Unable to write:\n" << output << "\n";
    return 1;
  }
  if (cut > 0) {
    std::error_code error;
    // The file is closed by now, so its length equals the total written. Cutting 1500 bytes from a
    // file of 1000 gives an empty file, where the plain unsigned subtraction would wrap to a huge
    // size.
    std::filesystem::resize_file(output, cut >= written ? 0 : written - cut, error);
    if (error) {
      std::cerr << "Unable to write:\n" << output << "\n";
      return 1;
    }
  }
  return 0;
}
