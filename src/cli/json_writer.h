// A streaming JSON writer: output goes out as it is produced, so a report
// on a large recording needs no memory for its records.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

namespace velmora::cli {

class JsonWriter {
 public:
  explicit JsonWriter(std::ostream& out) : out_(out) {}

  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  JsonWriter& Key(std::string_view key);

  // The bytes of `value` as a JSON string, always valid UTF-8: quotes,
  // backslashes and control characters escaped, well-formed UTF-8 as it
  // is, and every maximal subpart of an ill-formed sequence (a byte that
  // cannot start one, an overlong form, a surrogate, a code point above
  // 10FFFF, a truncated sequence) as one U+FFFD.
  JsonWriter& String(std::string_view value);
  JsonWriter& Int(std::int64_t value);
  JsonWriter& UInt(std::uint64_t value);
  // Shortest text that reads back to the same bits; "inf", "-inf", "nan"
  // as strings.
  JsonWriter& Double(double value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();

  // Ends the document with a newline.
  void Finish();

 private:
  void BeforeValue();

  std::ostream& out_;
  std::vector<bool> first_;  // per open container: nothing written in it yet
  bool after_key_ = false;
};

}  // namespace velmora::cli
