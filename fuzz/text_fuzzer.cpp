// Fuzzes the date and text helpers, the default prompt and the recording's
// record sizes. Byte 0 picks what the rest is for: below 250, its value
// modulo 5 gives
//   0 an ISO date text for ParseIsoDateTime (all of the rest)
//   1 dates: values for the OLE date functions, then six integers for
//     MakeOleDate and two for DaysInMonth
//   2 a pattern for FormatText (a text), then arguments (a count byte, each
//     a type byte and an integer or value)
//   3 one specifier built from bytes (flags, width, precision, conversion)
//     and its argument, checked against the C library's printf
//   4 ComposeMessage and FormatMessage with ids and texts from the input
// 250 to 252: a prompt's message, failure and question texts
// 253 to 255: RecordSize of an id (a byte) and counts (two integers)
// Values, integers and texts are read as fuzz_input.h says.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/recording_format.h"
#include "fuzz_input.h"
#include "model/message_catalogue.h"
#include "platform/ole_date.h"
#include "platform/prompt.h"
#include "platform/text_format.h"

namespace velmora {
namespace {

using fuzz::Input;

constexpr std::size_t kMaxInput = 4096;

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "text_fuzzer: %s\n", what);
  std::abort();
}

bool SameParts(const DateParts& a, const DateParts& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second;
}

std::string Iso(const DateParts& p) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                p.minute, p.second);
  return text;
}

// A valid date splits into fields that build the same date again.
void CheckMakeSplit(const DateParts& p) {
  double date = 0.0;
  if (!MakeOleDate(p.year, p.month, p.day, p.hour, p.minute, p.second, date)) {
    Require(p.year < 100 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 ||
                p.day > DaysInMonth(p.year, p.month) || p.hour < 0 || p.hour > 23 || p.minute < 0 ||
                p.minute > 59 || p.second < 0 || p.second > 59,
            "MakeOleDate refused a valid date");
    return;
  }
  DateParts split;
  Require(SplitOleDate(date, split), "a made date does not split");
  Require(SameParts(split, p), "a made date splits into other fields");
  Require(CompareOleDates(date, date) == 0, "a date differs from itself");
  const double day = OleDateDay(date);
  DateParts midnight;
  Require(SplitOleDate(day, midnight), "midnight does not split");
  Require(midnight.year == p.year && midnight.month == p.month && midnight.day == p.day &&
              midnight.hour == 0 && midnight.minute == 0 && midnight.second == 0,
          "OleDateDay is not midnight of the day");
  Require(CompareOleDates(day, date) <= 0, "midnight after the date");
}

void ParseIso(Input& in) {
  // A C string: what follows a NUL is not part of it.
  std::string text = in.Rest();
  text.resize(std::strlen(text.c_str()));
  double date = 0.0;
  if (!ParseIsoDateTime(text.c_str(), date)) return;
  DateParts parts;
  Require(SplitOleDate(date, parts), "a parsed date does not split");
  Require(Iso(parts) == text, "a parsed date does not read back as its text");
  CheckMakeSplit(parts);
}

void Dates(Input& in) {
  const double a = in.Value();
  const double b = in.Value();
  const int ab = CompareOleDates(a, b);
  const int ba = CompareOleDates(b, a);
  const double difference = OleDateDifference(a, b);
  if (!std::isnan(difference)) {
    Require(ab == -ba, "CompareOleDates is not antisymmetric");
    Require((ab > 0) == (difference > 0) && (ab < 0) == (difference < 0),
            "OleDateDifference disagrees with CompareOleDates");
  }
  for (const double d : {a, b}) {
    const double day = OleDateDay(d);
    if (std::isfinite(d)) Require(day == std::trunc(d), "OleDateDay is not the whole day");
    DateParts parts;
    if (SplitOleDate(d, parts)) {
      Require(std::isfinite(d), "a split of a non-finite date");
      CheckMakeSplit(parts);
      // To the nearest second.
      double again = 0.0;
      Require(MakeOleDate(parts.year, parts.month, parts.day, parts.hour, parts.minute,
                          parts.second, again),
              "split fields do not make a date");
      Require(std::fabs(OleDateDifference(again, d)) <= 0.5 / 86400.0 + 1e-9,
              "a split date is more than half a second off");
    }
  }
  DateParts p;
  p.year = in.Integer();
  p.month = in.Integer();
  p.day = in.Integer();
  p.hour = in.Integer();
  p.minute = in.Integer();
  p.second = in.Integer();
  CheckMakeSplit(p);
  const int year = in.Integer();
  const int month = in.Integer();
  const int days = DaysInMonth(year, month);
  Require(month < 1 || month > 12 ? days == 0 : days >= 28 && days <= 31, "DaysInMonth range");
  Require(month != 2 || days == (IsLeapYear(year) ? 29 : 28), "February's days");
}

std::vector<FormatArg> Arguments(Input& in) {
  std::vector<FormatArg> args;
  const std::size_t n = in.Byte() % 6;
  for (std::size_t i = 0; i < n; ++i) {
    if ((in.Byte() & 1) != 0) {
      args.emplace_back(in.Value());
    } else {
      args.emplace_back(in.Integer());
    }
  }
  return args;
}

// FormatText takes its arguments as a list; up to five from a vector.
std::string Format(std::string_view pattern, const std::vector<FormatArg>& a) {
  switch (a.size()) {
    case 0:
      return FormatText(pattern, {});
    case 1:
      return FormatText(pattern, {a[0]});
    case 2:
      return FormatText(pattern, {a[0], a[1]});
    case 3:
      return FormatText(pattern, {a[0], a[1], a[2]});
    case 4:
      return FormatText(pattern, {a[0], a[1], a[2], a[3]});
    default:
      return FormatText(pattern, {a[0], a[1], a[2], a[3], a[4]});
  }
}

// True when the text holds a number of five digits or more: as a width or
// precision it makes output of that many characters, and a few of those
// reach the fuzzer's memory limit with nothing more to find.
bool HasLongNumber(const std::string& text) {
  std::size_t run = 0;
  for (const char c : text) {
    run = c >= '0' && c <= '9' ? run + 1 : 0;
    if (run >= 5) return true;
  }
  return false;
}

void FormatPattern(Input& in) {
  const std::string pattern = in.Text();
  if (HasLongNumber(pattern)) return;
  const std::vector<FormatArg> args = Arguments(in);
  const std::string out = Format(pattern, args);
  if (pattern.find('%') == std::string::npos) Require(out == pattern, "a plain text changed");
  // Arguments beyond the specifiers are left over, never used.
  std::vector<FormatArg> more = args;
  more.emplace_back(1.0);
  more.emplace_back(std::int32_t{1});
  if (more.size() <= 5 && pattern.find('%') == std::string::npos) {
    Require(Format(pattern, more) == pattern, "a plain text changed by arguments");
  }
}

void FormatOne(Input& in) {
  static constexpr char kFlags[] = "-+ #0";
  static constexpr char kConversions[] = "diuxXfFeEgG";
  std::string conversion_pattern = "%";
  const std::uint8_t flags = in.Byte();
  for (int i = 0; i < 5; ++i) {
    if ((flags >> i & 1) != 0) conversion_pattern += kFlags[i];
  }
  const std::uint8_t width = in.Byte();
  if (width % 64 != 0) conversion_pattern += std::to_string(width % 64);
  const std::uint8_t precision = in.Byte();
  if ((precision & 0x80) != 0) {
    // Appended piece by piece: GCC 12 at -O3 misreads "." + string as an
    // overlapping copy (-Wrestrict).
    conversion_pattern += '.';
    conversion_pattern += std::to_string(precision % 64);
  }
  const char conversion = kConversions[in.Byte() % (sizeof kConversions - 1)];
  conversion_pattern += conversion;
  const bool integer = std::strchr("diuxX", conversion) != nullptr;
  char expected[512];
  std::string bracketed = "<";
  bracketed += conversion_pattern;
  bracketed += '>';
  std::string out;
  if (integer) {
    const std::int32_t v = in.Integer();
    std::snprintf(expected, sizeof expected, conversion_pattern.c_str(), v);
    out = FormatText(bracketed, {v});
  } else {
    const double v = in.Value();
    std::snprintf(expected, sizeof expected, conversion_pattern.c_str(), v);
    out = FormatText(bracketed, {v});
  }
  std::string wanted = "<";
  wanted += expected;
  wanted += '>';
  Require(out == wanted, "FormatText differs from printf");
}

std::optional<std::string_view> MaybeText(Input& in, std::string& storage) {
  if ((in.Byte() & 1) == 0) return std::nullopt;
  storage = in.Text();
  return storage;
}

// Ids near the table's two ranges, and any other now and then.
std::int32_t Id(Input& in) {
  const std::uint8_t b = in.Byte();
  if (b < 64) return 2100 + b % 40;
  if (b < 128) return 2300 + b % 40;
  if (b < 136) return 0;
  return in.Integer();
}

void Messages(Input& in) {
  std::int32_t ids[4];
  std::string storage[4];
  std::optional<std::string_view> texts[4];
  std::string expected;
  for (int i = 0; i < 4; ++i) {
    ids[i] = Id(in);
    texts[i] = MaybeText(in, storage[i]);
    if (ids[i] != 0) expected += MessageText(ids[i]);
    if (texts[i]) expected += *texts[i];
  }
  Require(ComposeMessage(ids[0], texts[0], ids[1], texts[1], ids[2], texts[2], ids[3], texts[3]) ==
              expected,
          "ComposeMessage is not the texts in order");
  const std::vector<FormatArg> args = Arguments(in);
  const std::string_view pattern = MessageText(ids[0]);
  std::string formatted;
  switch (args.size()) {
    case 0:
      formatted = FormatMessage(ids[0], {});
      break;
    case 1:
      formatted = FormatMessage(ids[0], {args[0]});
      break;
    default:
      formatted = FormatMessage(ids[0], {args[0], args[1]});
      break;
  }
  std::vector<FormatArg> used = args;
  if (used.size() > 2) used.resize(2);
  Require(formatted == Format(pattern, used), "FormatMessage is not FormatText of the text");
}

class RecordingPrompt final : public Prompt {
 public:
  void ShowMessage(const std::string& text) override { shown += text; }
  bool AskYesNo(const std::string& question) override {
    shown += question;
    return true;
  }
  std::string shown;
};

// A failure is shown as its text alone unless a prompt says otherwise, and
// a question's answer comes back as the prompt gave it.
void Prompts(Input& in) {
  const std::string message = in.Text();
  const std::string failure = in.Text();
  const std::string question = in.Text();
  const int error = in.Integer();

  RecordingPrompt recording;
  Prompt& prompt = recording;
  prompt.ShowMessage(message);
  prompt.ShowFailure(failure, error);
  Require(prompt.AskYesNo(question), "the prompt's answer was lost");
  Require(recording.shown == message + failure + question, "a prompt showed something else");
}

// Record sizes are even; for counts a recording can hold (no wrapping)
// they are positive exactly for the known ids, profiles among them, and
// never shrink as beams or cells are added. An unknown id has none at all.
void RecordSizes(Input& in) {
  const std::uint8_t id = in.Byte();
  const std::int32_t beams = in.Integer();
  const std::int32_t cells = in.Integer();
  const std::int32_t size = RecordSize(id, beams, cells);
  const bool known = RecordSize(id, 1, 1) != 0;
  Require((size & 1) == 0, "an odd record size");
  Require(known || size == 0, "a size for an unknown id");
  Require(known || !IsProfileId(id), "a profile id without a size");
  if (beams < 0 || beams > 255 || cells < 0 || cells > 255) return;
  Require(known == (size > 0), "a known id without a positive size");
  Require(RecordSize(id, beams + 1, cells) >= size && RecordSize(id, beams, cells + 1) >= size,
          "a record size that shrinks as counts grow");
}

void Run(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::uint8_t pick = in.Byte();
  if (pick >= 253) return RecordSizes(in);
  if (pick >= 250) return Prompts(in);
  switch (pick % 5) {
    case 0:
      ParseIso(in);
      break;
    case 1:
      Dates(in);
      break;
    case 2:
      FormatPattern(in);
      break;
    case 3:
      FormatOne(in);
      break;
    case 4:
      Messages(in);
      break;
  }
}

}  // namespace
}  // namespace velmora

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size <= velmora::kMaxInput) velmora::Run(data, size);
  return 0;
}
