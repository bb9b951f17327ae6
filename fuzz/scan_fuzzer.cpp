// Fuzzes the scan report, text and JSON, of one recording. Byte 0: bit 0
// checksum control. Byte 1: the length of the file name that follows (its
// line breaks become spaces, so that the text report keeps its lines); the
// rest is the recording.
// Besides the sanitizers, the harness parses the JSON report strictly and
// checks that both reports tell the same: records and checksum failures by
// id, the end of the walk, family, beams and cells.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/scan_command.h"
#include "platform/byte_stream.h"

namespace velmora {
namespace {

// Runs the scan twice over the same bytes, once for text and once for JSON, and boils each report
// down to a Summary that must be equal. FromJson parses with StrictParser into a tree of Json
// values and then checks keys, types and ranges through Member and Unsigned; FromText walks the
// lines with a single index that moves forward. Both also check the form of their own report, so a
// malformed report fails even where its figures would match. Failures end in Require, which
// aborts.
constexpr std::size_t kMaxInput = std::size_t{1} << 20;

// Does not return on failure, so code after a call may rely on the condition, for example on a
// pointer that was just checked.
void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "scan_fuzzer: %s\n", what);
  std::abort();
}

// A JSON value; numbers keep their text.
struct Json {
  // Starts as null, which is why parsing the word null sets no type.
  enum class Type { kNull, kBool, kNumber, kString, kArray, kObject } type = Type::kNull;
  std::string text;  // string, number or "true"/"false"
  // Runs parallel to items: keys[i] names items[i]. For an array it stays empty.
  std::vector<std::string> keys;
  std::vector<Json> items;  // array items, or object values beside keys

  // Gives nullptr for a missing key and for any value that is no object, as that has no keys. The
  // pointer leads into items and is lost when items grows.
  const Json* Find(std::string_view key) const {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == key) return &items[i];
    }
    return nullptr;
  }
};

// RFC 8259 to the letter: one value, no trailing commas, no leading zeros,
// only the defined escapes, no raw control characters, well-formed UTF-8
// (no surrogates, no overlong forms), no duplicate keys.
class StrictParser {
 public:
  explicit StrictParser(std::string_view text) : s_(text) {}

  // Succeeds only if the whole text is used up, so anything but white space after the value is an
  // error. After a failure out may be partly filled.
  bool Parse(Json& out) {
    Space();
    if (!Value(out, 0)) return false;
    Space();
    return at_ == s_.size();
  }

 private:
  // Values at depth 0 to 64 are accepted, so 65 nested arrays pass and a 66th fails. The limit
  // keeps the recursion from exhausting the stack.
  static constexpr int kMaxDepth = 64;

  void Space() {
    while (at_ < s_.size() &&
           (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) {
      ++at_;
    }
  }
  bool Eat(char c) {
    if (at_ < s_.size() && s_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // At the end of the text substr returns a shorter piece, which compares unequal, so a cut word
  // such as "tru" fails without a length check.
  bool Literal(std::string_view word) {
    if (s_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  static bool Digit(char c) { return c >= '0' && c <= '9'; }

  // Chooses the parser by the first character, and that parser consumes it. Callers skip white
  // space beforehand; here a leading space would end up in Number and fail.
  bool Value(Json& out, int depth) {
    if (depth > kMaxDepth || at_ >= s_.size()) return false;
    const char c = s_[at_];
    if (c == '{') return Object(out, depth);
    if (c == '[') return Array(out, depth);
    if (c == '"') {
      out.type = Json::Type::kString;
      return String(out.text);
    }
    if (c == 't' || c == 'f') {
      out.type = Json::Type::kBool;
      out.text = c == 't' ? "true" : "false";
      return Literal(out.text);
    }
    if (c == 'n') return Literal("null");
    // Everything else must be a number, so stray characters are rejected there too.
    return Number(out);
  }

  bool Object(Json& out, int depth) {
    out.type = Json::Type::kObject;
    ++at_;
    Space();
    // Only an empty object may close here. After a comma the loop demands another key, which is
    // how a trailing comma is caught.
    if (Eat('}')) return true;
    do {
      Space();
      std::string key;
      if (at_ >= s_.size() || s_[at_] != '"' || !String(key)) return false;
      if (out.Find(key) != nullptr) return false;
      Space();
      if (!Eat(':')) return false;
      Space();
      Json value;
      if (!Value(value, depth + 1)) return false;
      // Key and value are appended together, and only once the value has parsed, so the two lists
      // stay the same length.
      out.keys.push_back(std::move(key));
      out.items.push_back(std::move(value));
      Space();
    } while (Eat(','));
    return Eat('}');
  }

  bool Array(Json& out, int depth) {
    out.type = Json::Type::kArray;
    ++at_;
    Space();
    // As with objects, the closing bracket is accepted before the first item or after an item, not
    // after a comma.
    if (Eat(']')) return true;
    do {
      Space();
      Json value;
      if (!Value(value, depth + 1)) return false;
      out.items.push_back(std::move(value));
      Space();
    } while (Eat(','));
    return Eat(']');
  }

  bool Number(Json& out) {
    const std::size_t start = at_;
    Eat('-');
    // A leading zero must stand alone. For 01 this takes the 0 and the number ends; the 1 that
    // remains is neither a comma, a bracket nor the end, so the caller fails.
    if (Eat('0')) {
    } else if (at_ < s_.size() && Digit(s_[at_])) {
      while (at_ < s_.size() && Digit(s_[at_])) ++at_;
    } else {
      return false;
    }
    if (Eat('.')) {
      // At least one digit must follow the point, so "1." is refused; the exponent below has the
      // same rule.
      if (at_ >= s_.size() || !Digit(s_[at_])) return false;
      while (at_ < s_.size() && Digit(s_[at_])) ++at_;
    }
    if (Eat('e') || Eat('E')) {
      // Takes one sign at most: '-' is tried only when there was no '+'.
      if (!Eat('+')) Eat('-');
      if (at_ >= s_.size() || !Digit(s_[at_])) return false;
      while (at_ < s_.size() && Digit(s_[at_])) ++at_;
    }
    out.type = Json::Type::kNumber;
    // Keeps the spelling, so that no digits are lost and Unsigned can refuse a sign, a fraction or
    // an exponent.
    out.text = std::string(s_.substr(start, at_ - start));
    return true;
  }

  // Takes exactly four hex digits in either case, most significant first: 00e9 gives 0xE9, which
  // is 233.
  bool Hex4(std::uint32_t& v) {
    if (s_.size() - at_ < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = s_[at_++];
      std::uint32_t d;
      if (Digit(c)) {
        d = static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        d = static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        d = static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return false;
      }
      v = v * 16 + d;
    }
    return true;
  }

  // Encodes a code point in one to four bytes: U+00E9 becomes C3 A9. Callers must have ruled out
  // surrogates, as this does not check for them.
  static void Append(std::string& out, std::uint32_t cp) {
    auto put = [&](std::uint32_t b) { out += static_cast<char>(static_cast<unsigned char>(b)); };
    if (cp < 0x80) {
      put(cp);
    } else if (cp < 0x800) {
      put(0xC0 | cp >> 6);
      put(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      put(0xE0 | cp >> 12);
      put(0x80 | (cp >> 6 & 0x3F));
      put(0x80 | (cp & 0x3F));
    } else {
      put(0xF0 | cp >> 18);
      put(0x80 | (cp >> 12 & 0x3F));
      put(0x80 | (cp >> 6 & 0x3F));
      put(0x80 | (cp & 0x3F));
    }
  }

  // One well-formed UTF-8 sequence, copied.
  bool Utf8(std::string& out) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s_[i]); };
    const unsigned char lead = b(at_);
    std::size_t n;
    std::uint32_t cp;
    // The lead byte fixes the length. C0 and C1 could only start overlong forms and F5 upwards
    // would exceed U+10FFFF, so they are refused along with stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
      n = 2;
      cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      n = 3;
      cp = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      n = 4;
      cp = lead & 0x07u;
    } else {
      return false;
    }
    if (s_.size() - at_ < n) return false;
    for (std::size_t i = 1; i < n; ++i) {
      if ((b(at_ + i) & 0xC0) != 0x80) return false;
      cp = cp << 6 | (b(at_ + i) & 0x3Fu);
    }
    static constexpr std::uint32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Catches what the lead byte alone cannot: E0 80 80 decodes to 0, below the three-byte minimum
    // of 0x800, and ED A0 80 decodes to the surrogate D800.
    if (cp < kMinimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    out.append(s_.substr(at_, n));
    at_ += n;
    return true;
  }

  // Expects at_ on the opening quote and leaves it behind the closing one. The text is stored
  // decoded. If the input ends first, the string is unterminated and fails.
  bool String(std::string& out) {
    ++at_;  // the opening quote
    out.clear();
    while (at_ < s_.size()) {
      const auto c = static_cast<unsigned char>(s_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return false;
      // Utf8 moves at_ past the whole sequence itself, hence the continue before the step below.
      if (c >= 0x80) {
        if (!Utf8(out)) return false;
        continue;
      }
      ++at_;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (at_ >= s_.size()) return false;
      const char e = s_[at_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::uint32_t cp;
          if (!Hex4(cp)) return false;
          // A low surrogate is valid only as the second half of a pair, which is consumed below,
          // so one met here stands alone.
          if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            std::uint32_t low;
            if (!Eat('\\') || !Eat('u') || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          Append(out, cp);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

  std::string_view s_;
  std::size_t at_ = 0;
};

// The result refers into the object, so the parsed document must outlive it.
const Json& Member(const Json& object, std::string_view key, Json::Type type) {
  Require(object.type == Json::Type::kObject, "not an object");
  const Json* value = object.Find(key);
  Require(value != nullptr, "a key is missing");
  Require(value->type == type, "a value of the wrong type");
  return *value;
}

std::uint64_t Unsigned(const Json& value) {
  // The sign, fraction and exponent are refused because stoull would accept "-1" and wrap it, and
  // would stop silently at a point. 20 digits is the length of the largest 64-bit value.
  Require(value.type == Json::Type::kNumber && !value.text.empty() && value.text[0] != '-' &&
              value.text.find_first_of(".eE") == std::string::npos && value.text.size() <= 20,
          "not an unsigned integer");
  return std::stoull(value.text);
}

// What both reports must agree on.
struct Summary {
  // Counts by record id. An id without records has no entry, which matches the text report, where
  // a count of zero is refused.
  std::map<unsigned, std::uint64_t> accepted, failures;
  std::uint64_t end_offset = 0;
  // Kept as text, so that the two reports must agree on the spelling too.
  std::string family, beams, cells;
  bool operator==(const Summary&) const = default;
};

Summary FromJson(const std::string& text, bool checksum_control) {
  Require(!text.empty() && text.back() == '\n', "the JSON report does not end its line");
  Json doc;
  Require(StrictParser(text).Parse(doc), "the JSON report does not parse");
  Require(doc.type == Json::Type::kObject, "the report is no object");
  static constexpr std::string_view kOrder[] = {
      "file",    "messages",          "blocks",    "Family", "beams", "cells",
      "records", "checksum_failures", "end_offset"};
  // With equal counts, the loop below proves that the keys are exactly these and in this order.
  Require(doc.keys.size() == std::size(kOrder), "the report's keys");
  for (std::size_t i = 0; i < doc.keys.size(); ++i) Require(doc.keys[i] == kOrder[i], "key order");
  Member(doc, "file", Json::Type::kString);
  for (const Json& m : Member(doc, "messages", Json::Type::kArray).items) {
    Require(m.type == Json::Type::kString, "a message is no string");
  }
  const Json& blocks = Member(doc, "blocks", Json::Type::kObject);
  for (const char* name : {"hardware", "head", "setup"}) {
    const Json& block = Member(blocks, name, Json::Type::kObject);
    Unsigned(Member(block, "offset", Json::Type::kNumber));
    Member(block, "framing_ok", Json::Type::kBool);
    Member(block, "stored", Json::Type::kBool);
  }
  Summary s;
  s.family = Member(doc, "Family", Json::Type::kNumber).text;
  s.beams = std::to_string(Unsigned(Member(doc, "beams", Json::Type::kNumber)));
  s.cells = std::to_string(Unsigned(Member(doc, "cells", Json::Type::kNumber)));
  s.end_offset = Unsigned(Member(doc, "end_offset", Json::Type::kNumber));
  std::uint64_t previous = 0;
  bool first = true;
  for (const Json& r : Member(doc, "records", Json::Type::kArray).items) {
    const std::uint64_t offset = Unsigned(Member(r, "offset", Json::Type::kNumber));
    // The flag lets the first record lie at offset 0; later ones must lie strictly higher.
    Require(first || offset > previous, "record offsets not increasing");
    Require(offset < s.end_offset, "a record past the end of the walk");
    previous = offset;
    first = false;
    Unsigned(Member(r, "length", Json::Type::kNumber));
    const std::uint64_t id = Unsigned(Member(r, "id", Json::Type::kNumber));
    Require(id < 256, "a record id beyond a byte");
    ++s.accepted[static_cast<unsigned>(id)];
    // The time is optional, but if present it must be complete.
    if (const Json* time = r.Find("time")) {
      Require(time->type == Json::Type::kArray && time->items.size() == 6, "a time of six fields");
      for (const Json& t : time->items) Unsigned(t);
    }
  }
  for (const Json& f : Member(doc, "checksum_failures", Json::Type::kArray).items) {
    Unsigned(Member(f, "offset", Json::Type::kNumber));
    const std::uint64_t id = Unsigned(Member(f, "id", Json::Type::kNumber));
    Require(id < 256, "a failure id beyond a byte");
    ++s.failures[static_cast<unsigned>(id)];
  }
  if (!checksum_control) Require(s.failures.empty(), "checksum failures without checksum control");
  return s;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The tail of the text report, from its "Family:" line on.
Summary FromText(const std::string& text, bool checksum_control) {
  // Advances one index through the lines, so the sections must be read in the order they are
  // printed.
  std::istringstream lines(text);
  std::string line;
  std::vector<std::string> all;
  while (std::getline(lines, line)) all.push_back(line);
  Require(!text.empty() && text.back() == '\n', "the text report does not end its line");
  std::size_t i = 0;
  while (i < all.size() && !StartsWith(all[i], "Family: ")) ++i;
  // Also catches a missing "Family: " line, as i then equals the number of lines.
  Require(i + 2 < all.size(), "the text report is cut short");
  Summary s;
  s.family = all[i].substr(8);
  ++i;
  std::size_t comma = all[i].find(", cells: ");
  Require(StartsWith(all[i], "Beams: ") && comma != std::string::npos, "the beams line");
  // The 7 and 9 are the lengths of "Beams: " and ", cells: ". In "Beams: 3, cells: 20" the comma
  // is at 8, so beams is "3" and cells starts at 17.
  s.beams = all[i].substr(7, comma - 7);
  s.cells = all[i].substr(comma + 9);
  ++i;
  // Reads one heading and its count lines and leaves i on the line after them.
  auto counts = [&](const char* heading, std::map<unsigned, std::uint64_t>& into) {
    Require(i < all.size() && StartsWith(all[i], heading), "a heading of counts");
    const bool none = all[i] == std::string(heading) + " none";
    Require(none || all[i] == heading, "a heading line");
    ++i;
    while (i < all.size() && StartsWith(all[i], "  id 0x")) {
      unsigned id = 0;
      unsigned long long count = 0;
      // %2X reads at most two hex digits, which keeps the id within a byte: "  id 0x2A: 7" gives
      // id 42 and count 7.
      Require(std::sscanf(all[i].c_str(), "  id 0x%2X: %llu", &id, &count) == 2, "a count line");
      // emplace reports false for an id that is already there, so a second line for it fails
      // instead of replacing the first.
      Require(into.emplace(id, count).second && count > 0, "a repeated or empty count");
      ++i;
    }
    // Works both ways: "none" forbids count lines, and a bare heading needs at least one.
    Require(none == into.empty(), "none with counts");
  };
  counts("Accepted records:", s.accepted);
  if (checksum_control) {
    counts("Checksum failures:", s.failures);
  } else {
    Require(i < all.size() && all[i] == "Checksum failures: not checked", "unchecked line");
    ++i;
  }
  Require(i < all.size(), "the profile lines are missing");
  if (StartsWith(all[i], "First profile: ")) {
    ++i;
    Require(i < all.size() && StartsWith(all[i], "Last profile: "), "the last profile line");
  } else {
    Require(all[i] == "Profiles: none", "the profiles line");
  }
  ++i;
  unsigned long long end = 0;
  // Nothing may follow this line.
  Require(
      i + 1 == all.size() && std::sscanf(all[i].c_str(), "Walk ended at offset %llu", &end) == 1,
      "the last line");
  s.end_offset = end;
  return s;
}

void Run(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > kMaxInput) return;
  const bool checksum_control = (data[0] & 1) != 0;
  // Clamped to what is there: with 10 bytes and a length of 200, the name takes 8 and the
  // recording is empty.
  const std::size_t name_length = std::min<std::size_t>(data[1], size - 2);
  std::string name(reinterpret_cast<const char*>(data + 2), name_length);
  // Without this a name containing a line break could forge a line such as "Family: 9" and mislead
  // FromText, which takes the first match.
  for (char& c : name) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  if (name.empty()) name = "fuzz.hbx";
  const std::uint8_t* recording = data + 2 + name_length;
  const std::size_t length = size - 2 - name_length;

  cli::ScanOptions options;
  options.file = name;
  options.checksum_control = checksum_control;
  std::ostringstream text;
  MemorySource text_source(recording, length);
  cli::ScanSource(text_source, options, text);

  // Only the format changes; file name and checksum control stay the same, so that the reports are
  // comparable. The JSON scan gets its own source over the same bytes.
  options.json = true;
  std::ostringstream json;
  MemorySource json_source(recording, length);
  cli::ScanSource(json_source, options, json);

  Require(FromJson(json.str(), checksum_control) == FromText(text.str(), checksum_control),
          "the text and JSON reports disagree");
}

}  // namespace
}  // namespace velmora

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmora::Run(data, size);
  return 0;
}
