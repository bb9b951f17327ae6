// Fuzzes the deployment model: construction or family defaults for any
// family, beams and frequency, then a script of steps read from the input,
// one byte each:
//   0 set a field (next byte: which, in declared order; then its value)
//   1 Update                 2 ApplyFamilyDefaults (beams, family, value)
//   3 ImportConfiguration of blocks taken from the input (flag byte first)
//   4 DeriveSettings         5 CheckSettings
//   6 ComputeEstimates       7 DeriveWords
//   8 the unit conversions   9 the settings tables and count limits
// A step byte of 250, instead of the step 0 it would be: a field set by
// name from text (next byte: which field, in declared order, or from the
// field count up a name read as text; then the text).
// Byte 0: bit 0 full construction (else zeroed and the family defaults);
// the other bits fix the clock's day. Bytes 1-2: family and beams (signed).
// Then the frequency as a value.
// Values and integers are read as fuzz_input.h says.
// Besides the sanitizers, the harness checks the verdicts and messages of
// the checks against the message table (a message is the text of its
// pieces), and runs the script twice: both runs must end in the same
// fields, bit for bit.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "config/instrument_config.h"
#include "fuzz_input.h"
#include "model/consistency_checks.h"
#include "model/count_limits.h"
#include "model/deployment_model.h"
#include "model/derived_words.h"
#include "model/message_catalogue.h"
#include "model/model_fields.h"
#include "model/planning_estimates.h"
#include "model/setting_defaults.h"
#include "model/settings_tables.h"
#include "model/unit_conversions.h"
#include "platform/clock.h"
#include "platform/prompt.h"

namespace velmora {
namespace {

// Plays an input as a script against a DeploymentModel and demands that a replay ends the same.
// RunScript reads the header bytes, builds the model, lets Step change it while one Input cursor
// moves forward, and closes with an Update before it packs the result into an Outcome. The kFields
// table serves both ends: Step picks the field to overwrite from it, and RunScript walks it to
// copy the final values out. SettingsMessage lives outside the model, so RunScript clears it
// before anything else can write it. A broken expectation ends in Require, which aborts.
constexpr std::size_t kMaxInput = 4096;
// Bounds the work of one input: bytes left after the 64th step are ignored.
constexpr std::size_t kMaxSteps = 64;

// Aborts instead of returning an error, because a fuzzing engine records an abort as a crash and
// keeps the input that caused it.
void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "model_fuzzer: %s\n", what);
  std::abort();
}

// Decides two things that must agree: how Step decodes a new value, and how many bytes SizeOf lets
// RunScript copy out.
enum class Kind { kI32, kU16, kI16, kF64 };

// One slot per scalar the steps can set: the model's fields in declared
// order, the three VerticalRanges one slot each.
struct Field {
  // Points into the list that ModelFields() gives, so that list must outlive kFields.
  const ModelField* field;
  std::size_t element;  // within VerticalRanges
  Kind kind;
};

// Whatever is not one of the three integer types counts as an 8-byte double, so a field of another
// type needs its own line here and its own Kind.
template <class T>
constexpr Kind KindOf() {
  if constexpr (std::is_same_v<T, std::int32_t>) return Kind::kI32;
  if constexpr (std::is_same_v<T, std::uint16_t>) return Kind::kU16;
  if constexpr (std::is_same_v<T, std::int16_t>) return Kind::kI16;
  return Kind::kF64;
}

// Built during static initialisation. It must stay above kFieldCount, since variables of one file
// are initialised from top to bottom.
const std::vector<Field> kFields = [] {
  std::vector<Field> slots;
  for (const ModelField& field : ModelFields()) {
    std::visit(
        [&](auto member) {
          using Value = std::remove_cvref_t<decltype(std::declval<DeploymentModel&>().*member)>;
          // An array member gives one slot per element, so that a step can change a single element
          // and leave its neighbours alone.
          if constexpr (std::is_array_v<Value>) {
            for (std::size_t i = 0; i < std::extent_v<Value>; ++i) {
              slots.push_back({&field, i, Kind::kF64});
            }
          } else {
            slots.push_back({&field, 0, KindOf<Value>()});
          }
        },
        field.member);
  }
  return slots;
}();
// Step takes a byte modulo this count, so the table must not be empty.
const std::size_t kFieldCount = kFields.size();

// The pointer leads into m itself and is valid as long as m is. Its type is erased, so callers go
// by the slot's Kind and copy with memcpy.
void* AddressOf(DeploymentModel& m, const Field& f) {
  return std::visit(
      [&](auto member) -> void* {
        auto& value = m.*member;
        if constexpr (std::is_array_v<std::remove_reference_t<decltype(value)>>) {
          return &value[f.element];
        } else {
          return &value;
        }
      },
      f.field->member);
}

std::size_t SizeOf(Kind kind) {
  switch (kind) {
    case Kind::kI32:
      return 4;
    case Kind::kU16:
    case Kind::kI16:
      return 2;
    case Kind::kF64:
      return 8;
  }
  // Reached only with a value outside Kind.
  return 0;
}

using fuzz::Input;

// Answers no to every question, so that both runs take the same branch, and keeps questions and
// messages together in the order they came.
class RecordingPrompt final : public Prompt {
 public:
  void ShowMessage(const std::string& text) override { shown.push_back(text); }
  bool AskYesNo(const std::string& question) override {
    shown.push_back(question);
    return false;
  }
  std::vector<std::string> shown;
};

// Every id of the table has a text; each message of the checks begins with
// one of them, up to its first specifier.
const std::vector<std::string_view>& CataloguePrefixes() {
  // Built on the first call and then kept, so the table itself is checked once per process, not
  // once per input.
  static const std::vector<std::string_view> prefixes = [] {
    std::vector<std::string_view> all;
    // Two inclusive ranges of 28 ids each, which makes 56 prefixes.
    for (const auto& [first, last] : {std::pair{2104, 2131}, std::pair{2308, 2335}}) {
      for (std::int32_t id = first; id <= last; ++id) {
        const std::string_view text = MessageText(id);
        Require(!text.empty(), "an id of the table without a text");
        // Without a '%' find gives npos and substr keeps the whole text.
        all.push_back(text.substr(0, text.find('%')));
      }
    }
    // Probes the ids directly beside both ranges, then zero and a negated valid id, so that a
    // range that grew by one is noticed.
    Require(MessageText(2103).empty() && MessageText(2132).empty() && MessageText(2307).empty() &&
                MessageText(2336).empty() && MessageText(0).empty() && MessageText(-2104).empty(),
            "a text for an id outside the table");
    return all;
  }();
  return prefixes;
}

void CheckMessage(const std::string& text) {
  Require(!text.empty(), "an empty finding");
  bool known = false;
  for (const std::string_view prefix : CataloguePrefixes()) {
    if (text.compare(0, prefix.size(), prefix) == 0) known = true;
  }
  Require(known, "a finding that begins with no text of the table");
  // With id 2104 the argument must come out unchanged behind the table's text, even if it contains
  // percent signs.
  Require(ComposeMessage(2104, text) == std::string(MessageText(2104)) + text,
          "composing the finding");
}

void CheckVerdict(const DeploymentModel& m, std::int32_t verdict) {
  Require(verdict >= -1 && verdict <= 1, "a verdict outside -1 to 1");
  Require(m.LastMessage() == ComposePieces(m.LastMessagePieces()),
          "a message that is not the text of its pieces");
  if (verdict != 0) CheckMessage(m.LastMessage());
}

// What a run leaves: every field's bytes, the message, verdicts and prompts.
struct Outcome {
  // Raw bytes rather than doubles: a NaN then equals itself, and 0.0 differs from -0.0.
  std::vector<std::uint8_t> fields;
  std::string message;
  // Also holds the folded results of steps 8 and 9, which are compared between runs but not held
  // to the range -1 to 1.
  std::vector<std::int32_t> verdicts;
  std::vector<std::string> shown;
  bool operator==(const Outcome&) const = default;
};

// A field set by name as the command-line tool and Python do: on success
// the field reads back as its text parses and nothing else changed; on
// failure nothing changed and the reason is one of the two kinds.
void AssignByName(DeploymentModel& m, Input& in) {
  const std::span<const ModelField> fields = ModelFields();
  const std::size_t which = in.Byte();
  const std::string name = which < fields.size() ? fields[which].name : in.Text();
  const std::string text = in.Text();
  const DeploymentModel before = m;
  const std::optional<std::string> refused = AssignModelField(m, name, text);
  const ModelField* field = FindModelField(name);
  const std::vector<FieldChange> changes = ChangedFields(before, m);
  if (refused) {
    Require(changes.empty(), "a refused assignment changed the model");
    if (field == nullptr) {
      Require(*refused == "no model field of that name", "the reason for an unknown name");
    } else {
      Require(refused->rfind("expected ", 0) == 0, "the reason for a value refused");
    }
    return;
  }
  Require(field != nullptr, "a field assigned that has no name");
  ModelFieldValue parsed;
  Require(!ParseModelFieldValue(*field, text, parsed), "an assigned value that does not parse");
  Require(SameFieldValue(ReadModelField(m, *field), parsed), "the field does not hold its text");
  for (const FieldChange& change : changes) {
    Require(&fields[change.field] == field, "an assignment changed another field");
  }
}

void Step(DeploymentModel& m, Input& in, std::vector<std::int32_t>& verdicts) {
  const std::uint8_t step = in.Byte();
  if (step == 250) {
    AssignByName(m, in);
    return;
  }
  switch (step % 10) {
    case 0: {
      const Field& f = kFields[in.Byte() % kFieldCount];
      void* at = AddressOf(m, f);
      switch (f.kind) {
        case Kind::kI32: {
          const std::int32_t v = in.Integer();
          std::memcpy(at, &v, sizeof v);
          break;
        }
        case Kind::kU16:
        case Kind::kI16: {
          const auto v =
              static_cast<std::uint16_t>(static_cast<std::uint32_t>(in.Integer()) & 0xFFFF);
          std::memcpy(at, &v, sizeof v);
          break;
        }
        case Kind::kF64: {
          const double v = in.Value();
          std::memcpy(at, &v, sizeof v);
          break;
        }
      }
      break;
    }
    case 1:
      verdicts.push_back(m.Update());
      CheckVerdict(m, verdicts.back());
      break;
    case 2: {
      const auto beams = static_cast<std::int8_t>(in.Byte());
      const auto family = static_cast<std::int8_t>(in.Byte());
      m.ApplyFamilyDefaults(beams, family, in.Value());
      break;
    }
    case 3: {
      const std::int32_t flag = static_cast<std::int8_t>(in.Byte());
      InstrumentConfig config;
      config.Family = static_cast<std::int8_t>(in.Byte());
      in.Bytes(config.HardwareBlock.data(), config.HardwareBlock.size());
      in.Bytes(config.HeadBlock.data(), config.HeadBlock.size());
      in.Bytes(config.SetupBlock.data(), config.SetupBlock.size());
      m.ImportConfiguration(config, flag);
      break;
    }
    case 4:
      DeriveSettings(m);
      break;
    case 5:
      verdicts.push_back(CheckSettings(m));
      CheckVerdict(m, verdicts.back());
      break;
    case 6:
      ComputeEstimates(m);
      break;
    case 7:
      DeriveWords(m);
      break;
    case 8: {
      const double x = in.Value();
      const double y = in.Value();
      const auto w = static_cast<std::int16_t>(in.Integer());
      const auto c = static_cast<std::int16_t>(in.Integer());
      verdicts.push_back(DistanceToWordA(m, x) ^ SpanToWordC(m, x, y) ^ DistanceToWordD(m, x) ^
                         DistanceToWordE(m, x) ^ ValueToWordF(m, x) ^ CellSizeToWord(m, x) ^
                         MetresToFineCount(m, x) ^ CellsInRange(m, x, y, x, y));
      volatile double sink = WordAToDistance(m, w) + WordCToBlanking(m, w, c) +
                             WordDToDistance(m, w) + WordEToDistance(m, w) + WordFToValue(m, w) +
                             WordToCellSize(m, static_cast<std::uint16_t>(w)) +
                             ProfileSpan(m, c, x) + ProfileEndDistance(m, c, x, y, x) +
                             FineCountToMetres(m, static_cast<std::uint16_t>(w)) + Step16(m) +
                             Step64(m);
      (void)sink;
      break;
    }
    case 9: {
      const std::int32_t code = in.Integer();
      const auto w = static_cast<std::int16_t>(code);
      const double x = in.Value();
      const double y = in.Value();
      verdicts.push_back(
          RateWordFor(m, code) ^ RateWordAltFor(m, code) ^ Fam6Word506For(m, code) ^
          Fam6Word508For(m, code) ^ PulseCodeFor(m, w) ^ MinimumWordE(m, code) ^
          AveragingIntervalFor(m, code) ^ RateCodeFor(m, w) ^ PowerOfIndex(m, code) ^
          IndexOfPower(m, w) ^ DutyPercentForWordE(m, w, code) ^
          DutyPercentForPings(m, w, w, code) ^ ModeCode(m, code) ^
          PingCountLimitA(m, static_cast<std::uint16_t>(w), x, y, w, code) ^
          PingCountLimitB(m, w, x, y, w, code) ^ PingCountLimitFine(m, w, x, y, w, w, code) ^
          SecondaryPingCountLimit(m, code, x, w) ^ CeilRatio(m, x, y) ^ ScaledCeilCount(m, w) ^
          FineCountForVelocity(m, x) ^ CapAveragingInterval(m, static_cast<std::uint16_t>(w)) ^
          LimitByMode(m, w, static_cast<std::uint16_t>(code)));
      volatile double sink = DefaultBlanking(m) + DefaultCellSize(m) +
                             DefaultTimingDistanceE(m, x, y, code, x, code) +
                             FineTimingDistanceE(m, x, y);
      (void)sink;
      break;
    }
  }
}

Outcome RunScript(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::uint8_t control = in.Byte();
  Clock clock;
  clock.Set(44000.0 + (control >> 1) * 37.25);
  RecordingPrompt prompt;
  const ModelContext context{clock, prompt};

  const auto family = static_cast<std::int8_t>(in.Byte());
  const auto beams = static_cast<std::int8_t>(in.Byte());
  const double frequency = in.Value();
  DeploymentModel m = (control & 1) != 0 ? DeploymentModel(context)
                                         : DeploymentModel(DeploymentModel::Zeroed{}, context);
  m.ApplyFamilyDefaults(beams, family, frequency);

  Outcome outcome;
  for (std::size_t steps = 0; steps < kMaxSteps && !in.Done(); ++steps) {
    Step(m, in, outcome.verdicts);
  }
  outcome.verdicts.push_back(m.Update());
  CheckVerdict(m, outcome.verdicts.back());
  for (const Field& f : kFields) {
    const auto* bytes = static_cast<const std::uint8_t*>(AddressOf(m, f));
    outcome.fields.insert(outcome.fields.end(), bytes, bytes + SizeOf(f.kind));
  }
  outcome.message = m.LastMessage();
  outcome.shown = prompt.shown;
  for (const std::string& text : prompt.shown) CheckMessage(text);
  return outcome;
}

}  // namespace
}  // namespace velmora

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > velmora::kMaxInput) return 0;
  const velmora::Outcome first = velmora::RunScript(data, size);
  // The second run starts from the same bytes with a new clock, prompt and model, so a difference
  // points to state that survived the first run or to a value that was never set.
  velmora::Require(velmora::RunScript(data, size) == first, "a second run ended differently");
  return 0;
}
