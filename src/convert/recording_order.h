// The chronological order of recordings: by the time stamp of the first
// data record after the configuration blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/byte_stream.h"
#include "platform/file_system.h"
#include "platform/prompt.h"

namespace velmora {

// The time of the first profile, read from the first 804 bytes: nullopt
// when fewer bytes arrive (`data_missing` set) or when the first record is
// no profile record. An invalid time stamp gives 0.0, before every valid one.
std::optional<double> FirstProfileTime(ByteSource& recording, bool& data_missing);

// -1 when the first recording goes before the second, 1 otherwise (equal
// times give 1 both ways), 0 when either cannot be compared. Unreadable
// files are reported each time they are compared.
std::int32_t CompareRecordings(const std::string& first, const std::string& second, Prompt& prompt,
                               FileSystem& files = LocalFileSystem());

// Stable merge sort that asks only whether one entry goes before another,
// so a comparison that is no strict ordering can never break it.
void SortStable(std::vector<std::string>& entries,
                const std::function<bool(const std::string&, const std::string&)>& goes_before);

// The same sort over the positions 0 to n - 1 of entries of any kind: the
// positions in their sorted order.
std::vector<std::size_t> StableOrder(
    std::size_t n, const std::function<bool(std::size_t, std::size_t)>& goes_before);

// Sorts paths with CompareRecordings, as the file list does.
void SortChronologically(std::vector<std::string>& paths, Prompt& prompt,
                         FileSystem& files = LocalFileSystem());

}  // namespace velmora
