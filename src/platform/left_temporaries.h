// The hidden temporary files that a writer killed before its commit left
// beside its outputs: found by name and age, removed only when asked.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// A temporary file younger than this may belong to a writer still at work.
inline constexpr std::chrono::seconds kLeftTemporaryAge{60};

struct LeftTemporary {
  std::string path;  // the folder as given, then the name
  std::uint64_t size = 0;
};

// The temporary files in `folder` named as CreateTemporaryBeside names
// those of outputs ending with `suffix`: regular files (links are not
// followed), last modified more than `age` ago. Sorted by name; empty when
// the folder cannot be read.
std::vector<LeftTemporary> FindLeftTemporaries(const std::string& folder, std::string_view suffix,
                                               std::chrono::seconds age = kLeftTemporaryAge);

// Removes one if it still is such a file. False when it was not removed:
// `error` is then the system's reason, or 0 when the file is gone or no
// longer such a file.
bool RemoveLeftTemporary(const LeftTemporary& temporary, int& error,
                         std::chrono::seconds age = kLeftTemporaryAge);

}  // namespace velmora
