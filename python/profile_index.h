// A converted file opened for reading on demand: one pass finds where its
// sound records lie (and what is wrong with it), after which any set of
// profiles is read from those records alone. Nothing here touches Python.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "format/profile_file_reader.h"
#include "platform/stop_signal.h"
#include "profile_columns.h"

namespace velmora::python {

struct ProfileIndex {
  std::optional<ProfileHeaders> headers;
  std::size_t beams = 0;
  std::size_t cells = 0;
  // The sound records in file order: `count` of them, at `offsets` or,
  // when that is empty (an intact file, where they follow one another),
  // at `first` plus a record's length each.
  std::size_t count = 0;
  std::uint64_t first = 0;
  std::vector<std::uint64_t> offsets;
  // Of each sound record, seconds since 1970 (INT64_MIN for no calendar
  // time).
  std::vector<std::int64_t> times;
  std::vector<ProfileProblem> problems;
  // Set when the file could not be opened or read: the message as
  // velmora-cli prints it, and the system's error number.
  std::optional<std::string> error;
  int error_number = 0;
  bool stopped = false;
};

ProfileIndex IndexProfileFile(const std::string& path, const StopSignal& stop);

// The records at `offsets` (ascending, each a sound record of B beams and C
// cells that an index found), read in large reads of the stretches that
// hold them. The result's columns hold one profile per offset, in order;
// only the `kept` ones (as ProfileColumns takes them) are filled. A record
// that is no longer sound there (the file changed) is a read error.
ReadResult ReadProfileRecords(const std::string& path, std::span<const std::uint64_t> offsets,
                              std::size_t beams, std::size_t cells, std::vector<bool> kept);

}  // namespace velmora::python
