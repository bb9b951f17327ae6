// The table of profile columns lays the columns out as the record holds
// them: each within the record, none over another, the arrays filling the
// record from its header to its checksum.
#include "format/profile_columns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "format/profile_file_reader.h"

namespace velmora {
namespace {

// The bytes of one value as the record holds it.
std::size_t RecordBytes(ColumnType type) {
  switch (type) {
    case ColumnType::kTime:
      return 8;
    case ColumnType::kUInt8:
      return 1;
    case ColumnType::kInt16:
    case ColumnType::kUInt16:
      return 2;
    case ColumnType::kInt32:
    case ColumnType::kUInt32:
      return 4;
  }
  return 0;
}

TEST(ProfileColumns, TileTheRecordAsItIsLaidOut) {
  for (const auto& [beams, cells] : {std::pair<std::size_t, std::size_t>{1, 1}, {3, 7}, {2, 40}}) {
    SCOPED_TRACE(testing::Message() << "B " << beams << ", C " << cells);
    const std::size_t length = ProfileRecordLength(beams, cells);
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::size_t array_bytes = 0;
    std::set<std::string_view> names;
    for (const ProfileColumn& column : kProfileColumns) {
      SCOPED_TRACE(column.name);
      EXPECT_TRUE(names.insert(column.name).second);
      const std::size_t values = column.per_cell_and_beam ? beams * cells : 1;
      const std::size_t begin = column.OffsetIn(beams, cells);
      const std::size_t end = begin + values * RecordBytes(column.type);
      EXPECT_LE(end, length - 2);  // the checksum word is no column
      if (column.per_cell_and_beam) {
        EXPECT_GE(begin, kProfileHeaderSize);
        array_bytes += end - begin;
      } else {
        EXPECT_LE(end, kProfileHeaderSize);
      }
      ranges.emplace_back(begin, end);
    }
    EXPECT_EQ(array_bytes, length - 2 - kProfileHeaderSize);
    std::sort(ranges.begin(), ranges.end());
    for (std::size_t i = 1; i < ranges.size(); ++i) {
      EXPECT_LE(ranges[i - 1].second, ranges[i].first)
          << "column over column at " << ranges[i].first;
    }
  }
}

}  // namespace
}  // namespace velmora
