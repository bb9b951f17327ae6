#include "cli/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>

namespace velmora::cli {

void JsonWriter::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_ << ',';
    first_.back() = false;
  }
}

JsonWriter& JsonWriter::BeginObject() {
  BeforeValue();
  out_ << '{';
  first_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  first_.pop_back();
  out_ << '}';
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  BeforeValue();
  out_ << '[';
  first_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  first_.pop_back();
  out_ << ']';
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key) {
  String(key);
  out_ << ':';
  after_key_ = true;
  return *this;
}

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// The escape of an ASCII character that JSON does not take as it is, or
// nullptr. `buffer` holds a \u escape.
const char* EscapeOf(char c, char (&buffer)[8]) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      if (static_cast<unsigned char>(c) < 0x20) {
        std::snprintf(buffer, sizeof buffer, "\\u%04x", unsigned{static_cast<unsigned char>(c)});
        return buffer;
      }
      return nullptr;
  }
}

// The length of the well-formed UTF-8 sequence of two to four bytes that
// starts `s` (whose first byte is 0x80 or above), or 0 when it is
// ill-formed; then `invalid` is the length of its maximal subpart, at least 1,
// which becomes one U+FFFD (Unicode, chapter 3.9: table 3-7 and the
// substitution of maximal subparts). Overlong forms, surrogates (D800 to
// DFFF), code points above 10FFFF and truncated sequences are ill-formed.
std::size_t SequenceLength(std::string_view s, std::size_t& invalid) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  unsigned char lo = 0x80;  // the range of the second byte
  unsigned char hi = 0xBF;
  std::size_t length = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) lo = 0xA0;  // below: overlong
    if (b0 == 0xED) hi = 0x9F;  // above: a surrogate
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) lo = 0x90;  // below: overlong
    if (b0 == 0xF4) hi = 0x8F;  // above: beyond 10FFFF
  } else {
    invalid = 1;  // 80 to C1 and F5 to FF never start a sequence
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    // The maximal subpart ends before a byte out of range or at the end.
    if (i >= s.size() || static_cast<unsigned char>(s[i]) < lo ||
        static_cast<unsigned char>(s[i]) > hi) {
      invalid = i;
      return 0;
    }
    lo = 0x80;
    hi = 0xBF;
  }
  return length;
}

}  // namespace

JsonWriter& JsonWriter::String(std::string_view value) {
  BeforeValue();
  out_ << '"';
  // Bytes that pass unchanged go out in runs: value[run, i).
  std::size_t run = 0;
  std::size_t i = 0;
  const auto write_run = [&] {
    out_.write(value.data() + run, static_cast<std::streamsize>(i - run));
  };
  while (i < value.size()) {
    const char c = value[i];
    if (static_cast<unsigned char>(c) < 0x80) {
      char buffer[8];
      if (const char* escape = EscapeOf(c, buffer)) {
        write_run();
        out_ << escape;
        run = i + 1;
      }
      ++i;
      continue;
    }
    std::size_t invalid = 0;
    const std::size_t length = SequenceLength(value.substr(i), invalid);
    if (length != 0) {
      i += length;
      continue;
    }
    write_run();
    out_ << kReplacement;
    i += invalid;
    run = i;
  }
  write_run();
  out_ << '"';
  return *this;
}

JsonWriter& JsonWriter::Int(std::int64_t value) {
  BeforeValue();
  out_ << value;
  return *this;
}

JsonWriter& JsonWriter::UInt(std::uint64_t value) {
  BeforeValue();
  out_ << value;
  return *this;
}

JsonWriter& JsonWriter::Double(double value) {
  if (std::isnan(value)) return String("nan");
  if (std::isinf(value)) return String(value > 0 ? "inf" : "-inf");
  BeforeValue();
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out_.write(text, result.ptr - text);
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ << (value ? "true" : "false");
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  out_ << "null";
  return *this;
}

void JsonWriter::Finish() {
  out_ << '\n';
}

}  // namespace velmora::cli
