/*
 * Gives the fields of a deployment model names, so that they can be found, read, written, compared
 * and parsed without separate code for each. A constant table pairs a name with a member pointer,
 * and std::visit on that pointer selects code for one of three shapes: an array of three doubles,
 * a double or an integer. Text passes through ParseModelFieldValue into a ModelFieldValue and then
 * through WriteModelField into the model. Ranges are checked only while parsing, so values from
 * elsewhere must already fit their field.
 */
#include "model/model_fields.h"

#include <bit>
#include <limits>
#include <string_view>
#include <type_traits>

#include "platform/ole_date.h"
#include "platform/text_format.h"

namespace velmora {
namespace {

// The position in this table is the field's number: FieldChange stores it, and ChangedFields
// reports in this order. Inserting or moving an entry therefore renumbers the ones after it. A
// third value of true marks a date, which lets the parser accept date text besides a plain number.
// Names must be unique, since a search stops at the first match.
const ModelField kFields[] = {
    {"Family", &DeploymentModel::Family},
    {"Frequency", &DeploymentModel::Frequency},
    {"VariantFlag4321", &DeploymentModel::VariantFlag4321},
    {"VariantFlag6767", &DeploymentModel::VariantFlag6767},
    {"VariantFlag5678", &DeploymentModel::VariantFlag5678},
    {"SettingsImported", &DeploymentModel::SettingsImported},
    {"WordsAuthoritative", &DeploymentModel::WordsAuthoritative},
    {"MeasurementInterval", &DeploymentModel::MeasurementInterval},
    {"IntervalMode", &DeploymentModel::IntervalMode},
    {"RateSetting", &DeploymentModel::RateSetting},
    {"SampleRateValue", &DeploymentModel::SampleRateValue},
    {"BurstSampleCount", &DeploymentModel::BurstSampleCount},
    {"PulseCode", &DeploymentModel::PulseCode},
    {"BurstSampling", &DeploymentModel::BurstSampling},
    {"BurstOptionFlag", &DeploymentModel::BurstOptionFlag},
    {"CellSize", &DeploymentModel::CellSize},
    {"CellCount", &DeploymentModel::CellCount},
    {"SeriesMode", &DeploymentModel::SeriesMode},
    {"SeriesRateCode", &DeploymentModel::SeriesRateCode},
    {"SeriesSampleCount", &DeploymentModel::SeriesSampleCount},
    {"ModeCodeA", &DeploymentModel::ModeCodeA},
    {"ModeCodeB", &DeploymentModel::ModeCodeB},
    {"ModeResetFlag", &DeploymentModel::ModeResetFlag},
    {"AveragingInterval", &DeploymentModel::AveragingInterval},
    {"BlankingDistance", &DeploymentModel::BlankingDistance},
    {"DutyPercent", &DeploymentModel::DutyPercent},
    {"PingsFromIntervalFlag", &DeploymentModel::PingsFromIntervalFlag},
    {"ModeWord", &DeploymentModel::ModeWord},
    {"SecondaryInterval", &DeploymentModel::SecondaryInterval},
    {"PowerLevelCode", &DeploymentModel::PowerLevelCode},
    {"ModeFlag0", &DeploymentModel::ModeFlag0},
    {"SecondaryBurstEnabled", &DeploymentModel::SecondaryBurstEnabled},
    {"SecondaryBurstIntervalMinutes", &DeploymentModel::SecondaryBurstIntervalMinutes},
    {"SecondaryBurstDuration", &DeploymentModel::SecondaryBurstDuration},
    {"SeriesBinSize", &DeploymentModel::SeriesBinSize},
    {"SeriesAutoCell", &DeploymentModel::SeriesAutoCell},
    {"SeriesBlanking", &DeploymentModel::SeriesBlanking},
    {"SeriesBurstDuration", &DeploymentModel::SeriesBurstDuration},
    {"Fam4SeriesTableIndex", &DeploymentModel::Fam4SeriesTableIndex},
    {"ValueF128Flag", &DeploymentModel::ValueF128Flag},
    {"SeriesInterval", &DeploymentModel::SeriesInterval},
    {"SeriesTableIndex", &DeploymentModel::SeriesTableIndex},
    {"Fam3ValueA", &DeploymentModel::Fam3ValueA},
    {"SeriesOptionValue", &DeploymentModel::SeriesOptionValue},
    {"ShortAverageFlag", &DeploymentModel::ShortAverageFlag},
    {"SeriesDepth", &DeploymentModel::SeriesDepth},
    {"SeriesBinPosition", &DeploymentModel::SeriesBinPosition},
    {"SeriesOptionFlag", &DeploymentModel::SeriesOptionFlag},
    {"SeriesBinSpan", &DeploymentModel::SeriesBinSpan},
    {"ExtraBeamFlag", &DeploymentModel::ExtraBeamFlag},
    {"Fam6OptionA", &DeploymentModel::Fam6OptionA},
    {"Fam6OptionB", &DeploymentModel::Fam6OptionB},
    {"Fam6HeadFlag", &DeploymentModel::Fam6HeadFlag},
    {"TimingWordA", &DeploymentModel::TimingWordA},
    {"TimingWordB", &DeploymentModel::TimingWordB},
    {"TimingWordC", &DeploymentModel::TimingWordC},
    {"TimingWordD", &DeploymentModel::TimingWordD},
    {"TimingWordE", &DeploymentModel::TimingWordE},
    {"TimingWordF", &DeploymentModel::TimingWordF},
    {"TimingDistanceA", &DeploymentModel::TimingDistanceA},
    {"TimingDistanceD", &DeploymentModel::TimingDistanceD},
    {"TimingDistanceE", &DeploymentModel::TimingDistanceE},
    {"TimingValueF", &DeploymentModel::TimingValueF},
    {"PingCount", &DeploymentModel::PingCount},
    {"BeamCount", &DeploymentModel::BeamCount},
    {"OptionFlag3Clear", &DeploymentModel::OptionFlag3Clear},
    {"RateWord", &DeploymentModel::RateWord},
    {"RateWordAlt", &DeploymentModel::RateWordAlt},
    {"AuxWord64", &DeploymentModel::AuxWord64},
    {"SecondaryPingCount", &DeploymentModel::SecondaryPingCount},
    {"SeriesTimingWordA", &DeploymentModel::SeriesTimingWordA},
    {"SeriesTimingWordC", &DeploymentModel::SeriesTimingWordC},
    {"SeriesTimingWordD", &DeploymentModel::SeriesTimingWordD},
    {"SeriesTimingDistanceA", &DeploymentModel::SeriesTimingDistanceA},
    {"SecondTimingWordA", &DeploymentModel::SecondTimingWordA},
    {"SecondTimingWordC", &DeploymentModel::SecondTimingWordC},
    {"SecondTimingWordD", &DeploymentModel::SecondTimingWordD},
    {"SecondTimingWordF", &DeploymentModel::SecondTimingWordF},
    {"Fam4Word444", &DeploymentModel::Fam4Word444},
    {"HeadBeamCount", &DeploymentModel::HeadBeamCount},
    {"Fam3Word450", &DeploymentModel::Fam3Word450},
    {"ExtraBeamWordA", &DeploymentModel::ExtraBeamWordA},
    {"Fam6Word506", &DeploymentModel::Fam6Word506},
    {"Fam6Word508", &DeploymentModel::Fam6Word508},
    {"ProfileRange", &DeploymentModel::ProfileRange},
    {"ProfileExtent", &DeploymentModel::ProfileExtent},
    {"FineVelocitySetting", &DeploymentModel::FineVelocitySetting},
    {"RangeModeSelector", &DeploymentModel::RangeModeSelector},
    {"RangeTargetA", &DeploymentModel::RangeTargetA},
    {"RangeTargetB", &DeploymentModel::RangeTargetB},
    {"VerticalRanges", &DeploymentModel::VerticalRanges},
    {"ScheduleMode", &DeploymentModel::ScheduleMode},
    {"ScheduleStartDate", &DeploymentModel::ScheduleStartDate, true},
    {"ScheduleIntervalA", &DeploymentModel::ScheduleIntervalA},
    {"ScheduleEndDate", &DeploymentModel::ScheduleEndDate, true},
    {"ScheduleIntervalB", &DeploymentModel::ScheduleIntervalB},
    {"RateLimitFlag", &DeploymentModel::RateLimitFlag},
    {"FineTimingWordC2", &DeploymentModel::FineTimingWordC2},
    {"FineTimingWordD2", &DeploymentModel::FineTimingWordD2},
    {"DefaultsTime", &DeploymentModel::DefaultsTime, true},
    {"DeploymentDays", &DeploymentModel::DeploymentDays},
    {"EnergyEstimate", &DeploymentModel::EnergyEstimate},
    {"PrecisionEstimateA", &DeploymentModel::PrecisionEstimateA},
    {"PrecisionEstimateB", &DeploymentModel::PrecisionEstimateB},
    {"VelocityLimitA", &DeploymentModel::VelocityLimitA},
    {"VelocityLimitB", &DeploymentModel::VelocityLimitB},
    {"DataVolume", &DeploymentModel::DataVolume},
    {"ByteRateEstimate", &DeploymentModel::ByteRateEstimate},
    {"PowerEstimate", &DeploymentModel::PowerEstimate},
    {"EnergyEstimateRaw", &DeploymentModel::EnergyEstimateRaw},
    {"DutyEstimate", &DeploymentModel::DutyEstimate},
};

}  // namespace

std::span<const ModelField> ModelFields() {
  // The span refers to static storage, so it and pointers to its entries remain valid for as long
  // as the program runs.
  return kFields;
}

// Compares names exactly, including case: "cellsize" does not find "CellSize". An unknown name
// gives a null pointer, which callers have to test before use.
const ModelField* FindModelField(std::string_view name) {
  for (const ModelField& field : kFields) {
    if (name == field.name) return &field;
  }
  return nullptr;
}

namespace {

// Builds the error text from the limits of the member's own type, so it cannot drift from the
// check that uses it. For an unsigned 16-bit field it reads "expected an integer 0 to 65535".
template <typename Integer>
std::string IntegerRange() {
  std::string text = "expected an integer ";
  text += std::to_string(std::numeric_limits<Integer>::min());
  text += " to ";
  text += std::to_string(std::numeric_limits<Integer>::max());
  return text;
}

// Compares bit patterns instead of using ==. A field that stays the same NaN counts as unchanged,
// which == would report as a change every time, while 0.0 and -0.0 count as different.
bool SameDouble(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

}  // namespace

// The visitor is compiled once for each member pointer type, and the branch that fits the member's
// type decides which alternative of the variant is returned. WriteModelField expects the same
// pairing, so a value read here can be written back to the same field.
ModelFieldValue ReadModelField(const DeploymentModel& m, const ModelField& field) {
  return std::visit(
      [&](auto member) -> ModelFieldValue {
        const auto& value = m.*member;
        using Value = std::remove_cvref_t<decltype(value)>;
        if constexpr (std::is_array_v<Value>) {
          // A built-in array cannot be returned by value, so its three elements are copied into a
          // std::array.
          return std::array<double, 3>{value[0], value[1], value[2]};
        } else if constexpr (std::is_same_v<Value, double>) {
          return value;
        } else {
          // Widening keeps the signedness of the member: an unsigned 16-bit 65535 stays 65535, and
          // a signed -1 stays -1.
          return static_cast<std::int64_t>(value);
        }
      },
      field.member);
}

// The value must hold the alternative that belongs to the field: three doubles, a double or a
// 64-bit integer. Otherwise std::get throws std::bad_variant_access before anything is assigned,
// and the field keeps its old value. No conversion takes place between integer and double.
void WriteModelField(DeploymentModel& m, const ModelField& field, const ModelFieldValue& value) {
  std::visit(
      [&](auto member) {
        auto& target = m.*member;
        using Value = std::remove_cvref_t<decltype(target)>;
        if constexpr (std::is_array_v<Value>) {
          const auto& ranges = std::get<std::array<double, 3>>(value);
          for (std::size_t i = 0; i < 3; ++i) target[i] = ranges[i];
        } else if constexpr (std::is_same_v<Value, double>) {
          target = std::get<double>(value);
        } else {
          // Narrows without a check: 65537 written to an unsigned 16-bit field becomes 1. Values
          // from ParseModelFieldValue have already been held to the range of the field.
          target = static_cast<Value>(std::get<std::int64_t>(value));
        }
      },
      field.member);
}

bool SameFieldValue(const ModelFieldValue& a, const ModelFieldValue& b) {
  // Values of different kinds are never the same, not even the integer 1 and the double 1.0. Past
  // this test both hold the same alternative, so the std::get calls below cannot throw.
  if (a.index() != b.index()) return false;
  if (const auto* i = std::get_if<std::int64_t>(&a)) return *i == std::get<std::int64_t>(b);
  if (const auto* d = std::get_if<double>(&a)) return SameDouble(*d, std::get<double>(b));
  const auto& x = std::get<std::array<double, 3>>(a);
  const auto& y = std::get<std::array<double, 3>>(b);
  return SameDouble(x[0], y[0]) && SameDouble(x[1], y[1]) && SameDouble(x[2], y[2]);
}

// Reads every field of the table from both models and keeps those that differ, with the old and
// the new value. Two models that agree in all listed fields give an empty list; members without an
// entry in the table are not compared.
std::vector<FieldChange> ChangedFields(const DeploymentModel& before,
                                       const DeploymentModel& after) {
  std::vector<FieldChange> changes;
  for (std::size_t i = 0; i < std::size(kFields); ++i) {
    ModelFieldValue was = ReadModelField(before, kFields[i]);
    ModelFieldValue is = ReadModelField(after, kFields[i]);
    if (!SameFieldValue(was, is)) changes.push_back({i, std::move(was), std::move(is)});
  }
  return changes;
}

// Returns nothing on success and an error text otherwise. The output value is assigned only after
// the whole text has been accepted, so a failure leaves it as it was. The member pointer serves
// only to find the type, which is why no model is needed.
std::optional<std::string> ParseModelFieldValue(const ModelField& field, std::string_view text,
                                                ModelFieldValue& value) {
  return std::visit(
      [&](auto member) -> std::optional<std::string> {
        using Value = std::remove_cvref_t<decltype(std::declval<DeploymentModel&>().*member)>;
        if constexpr (std::is_array_v<Value>) {
          std::array<double, 3> ranges{};
          std::string_view rest = text;
          // For "1,2,3" the passes parse "1", "2" and "3", each of the first two also dropping its
          // comma. In "1,2" the second pass finds no comma and fails.
          for (std::size_t i = 0; i < 3; ++i) {
            // The first two end at a comma, the last at the end of the text.
            const std::size_t end = i < 2 ? rest.find(',') : rest.size();
            const std::optional<double> number =
                end == std::string_view::npos ? std::nullopt : ParseDouble(rest.substr(0, end));
            // Leaving here also protects the step below: a missing comma gives npos, and npos + 1
            // would wrap to 0, so nothing would be removed.
            if (!number) return "expected three numbers separated by commas";
            ranges[i] = *number;
            if (i < 2) rest.remove_prefix(end + 1);
          }
          value = ranges;
          return std::nullopt;
        } else if constexpr (std::is_same_v<Value, double>) {
          // A number is tried first for date fields as well, and is stored as it stands. Only text
          // that is not a number goes on to be read as a date.
          if (const std::optional<double> number = ParseDouble(text)) {
            value = *number;
            return std::nullopt;
          }
          if (!field.date) return "expected a number";
          // The date parser takes a C string, and a string_view need not end in a null character,
          // so the text is copied first.
          const std::string date_text(text);
          double date = 0.0;
          // An embedded null would end the C string early, and whatever follows it would be
          // ignored. Such text is refused before the parser sees it.
          if (date_text.find('\0') == std::string::npos &&
              ParseIsoDateTime(date_text.c_str(), date)) {
            value = date;
            return std::nullopt;
          }
          return "expected a number or a date and time YYYY-MM-DDTHH:MM:SS";
        } else {
          const std::optional<std::int64_t> number = ParseInteger(text);
          // The comparison is made on the 64-bit number, before any narrowing. A signed 16-bit
          // field takes 32767 and refuses 32768.
          if (!number || *number < std::numeric_limits<Value>::min() ||
              *number > std::numeric_limits<Value>::max()) {
            return IntegerRange<Value>();
          }
          value = *number;
          return std::nullopt;
        }
      },
      field.member);
}

// The bounds are those of the storage type and not of sensible settings: a flag reports the full
// range of its integer type. Doubles and the array of ranges have no integer bounds and give
// nothing.
std::optional<IntegerBounds> IntegerBoundsOf(const ModelField& field) {
  return std::visit(
      [](auto member) -> std::optional<IntegerBounds> {
        using Value = std::remove_cvref_t<decltype(std::declval<DeploymentModel&>().*member)>;
        if constexpr (std::is_integral_v<Value>) {
          return IntegerBounds{std::numeric_limits<Value>::min(),
                               std::numeric_limits<Value>::max()};
        } else {
          return std::nullopt;
        }
      },
      field.member);
}

// Looks up the name, parses the text and writes the value, stopping at the first failure with the
// model unchanged. Unlike ApplyAssignments it neither touches SettingsImported and
// WordsAuthoritative nor calls Update, so values that depend on the field stay as they are until
// the caller updates the model.
std::optional<std::string> AssignModelField(DeploymentModel& m, std::string_view name,
                                            std::string_view text) {
  const ModelField* field = FindModelField(name);
  if (field == nullptr) return "no model field of that name";
  ModelFieldValue value;
  if (std::optional<std::string> error = ParseModelFieldValue(*field, text, value)) return error;
  WriteModelField(m, *field, value);
  return std::nullopt;
}

}  // namespace velmora
