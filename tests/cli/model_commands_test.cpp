/*
 * Runs the `plan` and `info` commands as separate processes and checks their status, standard
 * output and standard error. Most expected models are built in this process: a DeploymentModel
 * gets the same clock and settings, is printed through the same WriteModelFields, and must equal
 * the end of the program's JSON. This works only if --at passes the clock that the local model
 * uses. An error in the shared model code would show on both sides alike, so tables of known
 * values pin the figures of chosen settings. The option readers are also called directly, and the
 * same cases then go through the program.
 */
#include "cli/model_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/json_writer.h"
#include "cli/model_fields_json.h"
#include "format/config_blocks.h"
#include "model/deployment_model.h"
#include "model/model_loading.h"
#include "model/model_test_context.h"
#include "platform/ole_date.h"
#include "recording_builder.h"
#include "test_support.h"

namespace velmora {
namespace {

using test::RunProgram;

// What a usage error prints on standard output with --json.
std::string UsageErrorJson(std::string_view message) {
  std::string quoted;
  for (const char c : message) {
    // Only the quote is escaped. A message with a backslash or a control character would need the
    // writer's other escapes too, or the comparison would fail.
    if (c == '"') quoted += '\\';
    quoted += c;
  }
  return "{\"messages\":[\"" + quoted + "\"],\"usage_error\":\"" + quoted + "\"}\n";
}

// The clock shared by the program, through --at, and by the models built here. As a day number it
// is 46091.333333333336: 46091 for 10 March 2026 and 8/24 for the hour.
constexpr char kAt[] = "2026-03-10T08:00:00";

// Gives the model's object with its own braces. Finish is not called, so no newline follows and
// the callers add the closing brace of the outer object and the newline themselves.
std::string FieldsJson(const DeploymentModel& m) {
  std::ostringstream out;
  cli::JsonWriter json(out);
  cli::WriteModelFields(json, m);
  return out.str();
}

// The fields of the model the tool must print, built here the same way with
// the same clock.
std::string PlannedFields(int family, int beams, double frequency, const char* when = kAt) {
  double at = 0.0;
  // An EXPECT and not an ASSERT, because a fatal assertion can only be used in a function that
  // returns void.
  EXPECT_TRUE(ParseIsoDateTime(when, at));
  const test::TestContext context(at);
  DeploymentModel m(context.context);
  // The model takes the beams before the family, the reverse of this helper's own parameters. Both
  // are ints, so a swap would compile.
  m.ApplyFamilyDefaults(beams, family, frequency);
  return FieldsJson(m);
}

// The text of one field of the "model" object in a tool's JSON output: a
// number or a string, as printed.
std::string ModelField(const std::string& out, const std::string& name) {
  const std::size_t model = out.find("\"model\":{");
  if (model == std::string::npos) return "<no model>";
  const std::string key = "\"" + name + "\":";
  // The search starts 8 characters on, past `"model":`, so a field of the same name earlier in the
  // output, in "config" for one, is not taken. The key holds both quotes: EnergyEstimate does not
  // match EnergyEstimateRaw.
  for (std::size_t at = out.find(key, model + 8); at != std::string::npos;
       at = out.find(key, at + 1)) {
    // A key directly follows a brace or a comma; other matches are passed over.
    if (out[at - 1] != '{' && out[at - 1] != ',') continue;
    const std::size_t begin = at + key.size();
    // The value ends at the first comma or brace. This suits numbers and plain strings, which keep
    // their quotes, but an array is cut: [0,0,0] would come back as "[0".
    return out.substr(begin, out.find_first_of(",}", begin) - begin);
  }
  return "<missing>";
}

struct FieldText {
  const char* name;
  const char* text;
};

// Compares printed text and not numbers, so a change in the last digit or in the form, such as
// 2e+06, fails. A field that is absent shows up as "<missing>" against the expected text.
void ExpectModelFields(const std::string& out, const std::vector<FieldText>& fields) {
  for (const FieldText& f : fields) {
    EXPECT_EQ(ModelField(out, f.name), f.text) << f.name;
  }
}

// Figures worked out apart from the model code, for family 2 with its defaults. The start of 2026
// is day 46023, and 30 days at one profile every 600 s make the 4320 profiles of the data volume:
// 915840 bytes are 0.873 MiB, printed as 0.9.
TEST(PlanCommand, Family2DefaultsPrintTheirKnownValues) {
  const test::CommandResult r = RunProgram(
      VELMORA_CLI_PATH, {"plan", "--json", "--family", "2", "--at", "2026-01-01T00:00:00"});
  ASSERT_EQ(r.status, 0) << r.err;
  ExpectModelFields(r.out,
                    {
                        {"Family", "2"},
                        {"Frequency", "2e+06"},
                        {"MeasurementInterval", "600"},
                        {"AveragingInterval", "60"},
                        {"CellCount", "20"},
                        {"CellSize", "0.55169"},  // 0.5 m vertical / 0.9063077870366499, 5 decimals
                        {"BlankingDistance", "22"},
                        {"PingCount", "3"},
                        {"BeamCount", "3"},
                        {"TimingWordA", "92"},
                        {"TimingWordF", "512"},
                        {"DeploymentDays", "30"},
                        {"DefaultsTime", "46023"},  // days from 30 December 1899
                        // E = X x 720 h x 0.001 and 2 x E truncated, with X x 0.001 the power.
                        {"PowerEstimate", "0.02828912046385416"},
                        {"EnergyEstimateRaw", "20.368166733974995"},
                        {"EnergyEstimate", "40"},
                        // (3 x 3 x 20 + 32) bytes x 4320 profiles = 915840 bytes.
                        {"DataVolume", "0.9"},
                        // P0 = 843.75 / (sqrt(3 x 60) x 55.169) = 1.14, x 1.93 and x 0.64.
                        {"PrecisionEstimateA", "2.2"},
                        {"PrecisionEstimateB", "0.7000000000000001"},
                        {"ProfileExtent", "10"},  // 20 cells of 0.5 m vertical
                        {"DutyEstimate", "13"},
                    });
}

TEST(PlanCommand, EveryFamilyOnBothSidesOfTheBands) {
  for (const int family : {0, 1, 2, 3, 4, 5, 6, 9}) {
    // The last six values are pairs one hertz apart, such as 409999 and 410000, so a band limit
    // that moves by one or changes sides gives another model in one of the two. Family 9 lies
    // outside the families that the recording tests use.
    for (const char* frequency :
         {"200000", "210000", "409999", "410000", "609999", "610000", "1009999", "1010000"}) {
      SCOPED_TRACE(testing::Message() << "family " << family << " at " << frequency);
      const test::CommandResult r =
          RunProgram(VELMORA_CLI_PATH, {"plan", "--json", "--at", kAt, "--family",
                                        std::to_string(family), "--frequency", frequency});
      ASSERT_EQ(r.status, 0) << r.err;
      // The model is the last member of the output, so its text with one brace and the newline
      // must be the very end. What stands before it is left to other tests.
      const std::string expected =
          "\"model\":" + PlannedFields(family, 3, std::stod(frequency)) + "}\n";
      // Without this check a shorter output would make the subtraction below wrap round, and
      // substr would throw instead of reporting a failure.
      ASSERT_GE(r.out.size(), expected.size());
      EXPECT_EQ(r.out.substr(r.out.size() - expected.size()), expected);
    }
  }
}

TEST(PlanCommand, DefaultsAndReadableReport) {
  // No family, beams or frequency given: the plan is for family 0 at 2 MHz with three vertical
  // ranges of zero.
  const test::CommandResult json = RunProgram(VELMORA_CLI_PATH, {"plan", "--json", "--at", kAt});
  ASSERT_EQ(json.status, 0);
  EXPECT_NE(json.out.find("\"Family\":0,\"Frequency\":2e+06,"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"VerticalRanges\":[0,0,0]"), std::string::npos);
  EXPECT_NE(json.out.find("\"DefaultsTime\":46091.333333333336"), std::string::npos) << json.out;

  // No frequency is given here either, and the report names 10 MHz for family 6 where family 0 had
  // 2 MHz.
  const test::CommandResult text =
      RunProgram(VELMORA_CLI_PATH, {"plan", "--at", kAt, "--family", "6", "--beams", "4"});
  ASSERT_EQ(text.status, 0);
  for (const char* line : {"Instrument: family 6, 10000000 Hz, 4 beams (head 4)\n",
                           "Words: A 6 = 0.18 cm, ", "Corrected: nothing\n", "Check: no finding\n",
                           "Estimates for 1 days from 2026-03-10 08:00:00:\n",
                           "  Data volume: 0 MiB, ", "  Byte rate: 550 bytes/s\n"}) {
    EXPECT_NE(text.out.find(line), std::string::npos) << line << "\nin:\n" << text.out;
  }
  // Status 2 is that of a usage error. The date has the right form but names a day that does not
  // exist, and is refused all the same.
  EXPECT_EQ(RunProgram(VELMORA_CLI_PATH, {"plan", "--at", "2026-02-30T00:00:00"}).status, 2);
  EXPECT_EQ(RunProgram(VELMORA_CLI_PATH, {"plan", "--family", "x"}).status, 2);
}

// --- The planner: plan --set ---------------------------------------------------

// The fields of the model the planner must print: the family's defaults,
// the two flags, `assign`, then one Update, built here with the same clock.
template <typename Assign>
std::string PlannedWith(int family, Assign assign) {
  double at = 0.0;
  EXPECT_TRUE(ParseIsoDateTime(kAt, at));
  const test::TestContext context(at);
  DeploymentModel m(context.context);
  // Three beams and 2 MHz are fixed here, so this helper serves only plans that leave --beams and
  // --frequency out and whose family starts from these values.
  m.ApplyFamilyDefaults(3, family, 2000000.0);
  // Set before `assign` so that a case can override them, as the one with WordsAuthoritative=1
  // does. Set afterwards, they would undo its assignments.
  m.SettingsImported = 1;
  m.WordsAuthoritative = 0;
  assign(m);
  m.Update();
  return FieldsJson(m);
}

// A text shorter than asked for comes back whole. The comparison then fails and prints it, with no
// size check needed first.
std::string EndOf(const std::string& text, std::size_t size) {
  return text.size() < size ? text : text.substr(text.size() - size);
}

// The JSON between "check": and ,"model":.
std::string CheckJson(const std::string& out) {
  const std::size_t begin = out.find("\"check\":");
  const std::size_t end = out.find(",\"model\":");
  // Both markers must be there, and the check must come before the model. The 8 skipped below is
  // the length of `"check":`.
  if (begin == std::string::npos || end == std::string::npos) return "<no check>";
  return out.substr(begin + 8, end - begin - 8);
}

TEST(PlanSet, AssignmentsThenOneUpdateJudgeTheSettings) {
  const struct {
    // Passed in this order, one --set for each. The order matters where a field is named twice.
    std::vector<std::string> sets;  // after --family 2 or 3
    int family;
    // A plain function pointer, so the lambdas in the table cannot capture anything. Each makes in
    // code the assignments that `sets` makes as text.
    void (*assign)(DeploymentModel&);
    // The verdict is -1 for an error and 1 for a warning: the strict test gives status 3 for the
    // first case's settings and 0 for the second's. With 0 there is no finding.
    const char* check;
  } cases[] = {
      // At 2 MHz 200 cells of 0.5 m pass the allowed 20 m.
      {{"CellCount=200"},
       2,
       [](DeploymentModel& m) { m.CellCount = 200; },
       R"({"verdict":-1,"pieces":[{"id":2114,"args":[20]},{"id":2115}]})"},
      {{"AveragingInterval=40"},
       3,
       [](DeploymentModel& m) { m.AveragingInterval = 40; },
       R"({"verdict":1,"pieces":[{"id":2319,"args":[55]}]})"},
      // Later assignments win; the flags can be overridden, and with the
      // words as the source nothing is judged (the defaults' message stays).
      {{"CellCount=200", "CellCount=0x14", "WordsAuthoritative=1", "SettingsImported=0"},
       2,
       [](DeploymentModel& m) {
         // CellCount=0x14 is 20 in hexadecimal and comes after CellCount=200, so 20 is what must
         // remain.
         m.CellCount = 20;
         m.WordsAuthoritative = 1;
         m.SettingsImported = 0;
       },
       R"({"verdict":0,"pieces":[]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sets.front() << " in family " << c.family);
    std::vector<std::string> args = {"plan", "--json",   "--at",
                                     kAt,    "--family", std::to_string(c.family)};
    for (const std::string& set : c.sets) {
      args.push_back("--set");
      args.push_back(set);
    }
    const test::CommandResult r = RunProgram(VELMORA_CLI_PATH, args);
    ASSERT_EQ(r.status, 0) << r.err;
    // The check and the model are compared apart, so a failure shows whether the judging or the
    // settings differ.
    EXPECT_EQ(CheckJson(r.out), c.check);
    const std::string expected = "\"model\":" + PlannedWith(c.family, c.assign) + "}\n";
    EXPECT_EQ(EndOf(r.out, expected.size()), expected);
  }

  // Without --set the check is that of the defaults' update.
  const test::CommandResult defaults =
      RunProgram(VELMORA_CLI_PATH, {"plan", "--json", "--at", kAt, "--family", "2"});
  EXPECT_EQ(CheckJson(defaults.out), R"({"verdict":0,"pieces":[]})");
}

// A date field takes a date text or a bare day number. Here the start is given as 1 January 2027,
// day 46388, and the end as 46023, which is 365 days earlier, so the end moves up to 46388.
TEST(PlanSet, DatesAndTheFamilyZeroBox) {
  // A schedule whose end lies before its start ends at the start.
  const test::CommandResult schedule = RunProgram(
      VELMORA_CLI_PATH,
      {"plan", "--json", "--at", kAt, "--family", "5", "--set", "ScheduleMode=1", "--set",
       "ScheduleStartDate=2027-01-01T00:00:00", "--set", "ScheduleEndDate=46023"});
  ASSERT_EQ(schedule.status, 0) << schedule.err;
  ExpectModelFields(schedule.out, {{"ScheduleStartDate", "46388"}, {"ScheduleEndDate", "46388"}});

  // The raised averaging interval of family 0 shows its message box, which
  // the planner lists; the judging that follows finds nothing.
  const test::CommandResult box =
      RunProgram(VELMORA_CLI_PATH, {"plan", "--json", "--at", kAt, "--set", "ShortAverageFlag=1",
                                    "--set", "AveragingInterval=10"});
  ASSERT_EQ(box.status, 0) << box.err;
  // rfind with position 0 can match only at the start, so this tests that the output begins with
  // the text. Here that pins the order too: the box's message, an empty SettingsMessage, then the
  // check.
  EXPECT_EQ(box.out.rfind("{\"messages\":[\"The averaging interval was raised to the minimum "
                          "of 15 seconds, and the measurement interval to at least 15 "
                          "seconds.\"],\"SettingsMessage\":\"\",\"check\":{\"verdict\":0,",
                          0),
            0u)
      << box.out;
  ExpectModelFields(box.out, {{"AveragingInterval", "15"}});
}

// Averaging for 700 s does not fit in the 600 s between measurements and is cut to 600. The 30
// cells of 0.5 m reach 15 m: above the recommended 10 m but within the allowed 20 m, hence a
// warning and not an error. The volume is (3 x 3 x 30 + 32) x 4320 = 1304640 bytes, or 1.2 MiB.
// The precision is 843.75 / (sqrt(1 x 600) x 55.169) = 0.62, which gives 1.2 and 0.4 after the
// factors 1.93 and 0.64.
TEST(PlanSet, ReadableReportShowsCorrectionsVerdictAndEstimates) {
  const test::CommandResult r =
      RunProgram(VELMORA_CLI_PATH, {"plan", "--at", kAt, "--family", "2", "--set",
                                    "AveragingInterval=700", "--set", "CellCount=30"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* part : {
           "Instrument: family 2, 2000000 Hz, 3 beams (head 3)\n",
           "Corrected (before -> after):\n  AveragingInterval: 700 -> 600\nCheck: warning\n"
           "  The vertical profile range is above the recommended maximum of 10 m.\n"
           "  The settings can be used, but the data quality may suffer.\n",
           "Estimates for 30 days from 2026-03-10 08:00:00:\n",
           "  Data volume: 1.2 MiB, 30 cells on 3 beams every 600 s\n",
           "  Precision: 1.2 cm/s and 0.4 cm/s, from 1 pings in 600 s of averaging",
           "  Velocity limits: not estimated for this family\n",
       }) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part << "\nin:\n" << r.out;
  }
  // Keeps the readable report short enough to take in at once: at most 40 lines, even with a
  // correction and a warning in it.
  EXPECT_LE(std::count(r.out.begin(), r.out.end(), '\n'), 40) << r.out;

  // The default start is a day after the defaults; an end before it ends there.
  const test::CommandResult dates =
      RunProgram(VELMORA_CLI_PATH, {"plan", "--at", kAt, "--family", "5", "--set", "ScheduleMode=1",
                                    "--set", "ScheduleEndDate=2026-01-01T00:00:00"});
  // The clock is 10 March 08:00, so the default start is 11 March 08:00. The end of 1 January lies
  // before it and is moved to that moment.
  EXPECT_NE(dates.out.find("  ScheduleEndDate: 2026-01-01 00:00:00 -> 2026-03-11 08:00:00\n"),
            std::string::npos)
      << dates.out;
}

// Covers unknown names, where case counts, a missing equals sign, and values wrong for the field's
// type. The ranges follow the type: -32768 to 32767 for a count, 0 to 65535 for a word.
TEST(PlanSet, UsageErrorsNameTheField) {
  const struct {
    const char* set;
    const char* message;
  } cases[] = {
      {"Bogus=1", "--set: no model field named \"Bogus\" (the fields are those of plan --json)"},
      {"cellcount=1",
       "--set: no model field named \"cellcount\" (the fields are those of plan --json)"},
      {"CellCount", "--set: expected FIELD=VALUE, got CellCount"},
      {"CellCount=many", "--set CellCount: expected an integer -32768 to 32767, got many"},
      {"CellCount=40000", "--set CellCount: expected an integer -32768 to 32767, got 40000"},
      {"TimingWordA=-1", "--set TimingWordA: expected an integer 0 to 65535, got -1"},
      {"Frequency=fast", "--set Frequency: expected a number, got fast"},
      {"ScheduleStartDate=2026-02-30T00:00:00",
       "--set ScheduleStartDate: expected a number or a date and time YYYY-MM-DDTHH:MM:SS, got "
       "2026-02-30T00:00:00"},
      {"VerticalRanges=1,2",
       "--set VerticalRanges: expected three numbers separated by commas, got 1,2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    std::vector<FieldAssignment> assignments;
    // An empty optional means that the text was accepted. The word "accepted" then stands against
    // the expected message, so the failure explains itself.
    EXPECT_EQ(cli::ReadSetOption(c.set, assignments).value_or("accepted"), c.message);
    // A refused text must leave the list as it was, with no half-read assignment in it.
    EXPECT_TRUE(assignments.empty());
    const test::CommandResult r =
        RunProgram(VELMORA_CLI_PATH, {"plan", "--json", "--set", "CellCount=3", "--set", c.set});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, UsageErrorJson(c.message));
    // Only the first line of standard error is fixed; more may follow the message.
    EXPECT_EQ(r.err.rfind(std::string(c.message) + "\n", 0), 0u) << r.err;
  }
  std::vector<FieldAssignment> assignments;
  EXPECT_FALSE(cli::ReadSetOption("VerticalRanges=1,2,3", assignments));
  // An empty value is refused with some message. An accepted value and an empty message would both
  // give an empty string here, and both would fail.
  EXPECT_FALSE(cli::ReadSetOption("CellCount=", assignments).value_or("").empty());
  // The same list went to both calls, so one entry shows that the first was added and the refused
  // one was not.
  ASSERT_EQ(assignments.size(), 1u);
  EXPECT_STREQ(assignments[0].field->name, "VerticalRanges");
}

// --- plan --plan-file -----------------------------------------------------------

std::string WritePlan(const test::TempDir& dir, const std::string& text) {
  // The name is the same each time, so a new plan replaces the one before it in that folder. A
  // test has to finish with one plan before it writes the next.
  return dir.Write("plan.json", std::vector<std::uint8_t>(text.begin(), text.end()));
}

TEST(PlanFile, ReadsAsTheOptionsItStandsFor) {
  const test::TempDir dir;
  // The numbers are chosen to need exact reading: 0x20 is 32, 1e6 is 1000000, and
  // 0.30000000000000004 is the double next to 0.3, so a reader that drops digits would give
  // another CellSize.
  const std::vector<std::string> options = {"plan",        "--json",
                                            "--at",        kAt,
                                            "--family",    "5",
                                            "--beams",     "4",
                                            "--frequency", "1e6",
                                            "--set",       "ScheduleMode=1",
                                            "--set",       "ScheduleStartDate=2026-04-01T00:00:00",
                                            "--set",       "CellSize=0.30000000000000004",
                                            "--set",       "CellCount=0x20"};
  const test::CommandResult expected = RunProgram(VELMORA_CLI_PATH, options);
  ASSERT_EQ(expected.status, 0) << expected.err;
  // Values as the texts --set takes, or as JSON numbers; the same plan.
  for (const char* set : {R"({"ScheduleMode": "1", "ScheduleStartDate": "2026-04-01T00:00:00",
            "CellSize": "0.30000000000000004", "CellCount": "0x20"})",
                          R"({"ScheduleMode": 1, "ScheduleStartDate": "2026-04-01T00:00:00",
            "CellSize": 0.30000000000000004, "CellCount": 32})"}) {
    SCOPED_TRACE(set);
    const std::string path = WritePlan(
        dir, std::string(R"({"family": 5, "beams": 4, "frequency": 1000000, "set": )") + set + "}");
    const test::CommandResult r =
        RunProgram(VELMORA_CLI_PATH, {"plan", "--json", "--at", kAt, "--plan-file", path});
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole output is compared, so the messages and the check must agree as well as the model.
    EXPECT_EQ(r.out, expected.out);
  }

  // --set options come after the file's settings; no family: no defaults.
  const std::string path = WritePlan(dir, R"({"set": {"CellCount": 40}})");
  // CellCount is 40 in the file and 12 in the option. The direct command gives both values in that
  // order, so equal reports mean that the file's settings are applied first.
  const test::CommandResult later = RunProgram(
      VELMORA_CLI_PATH, {"plan", "--at", kAt, "--plan-file", path, "--set", "CellCount=12"});
  const test::CommandResult direct = RunProgram(
      VELMORA_CLI_PATH, {"plan", "--at", kAt, "--set", "CellCount=40", "--set", "CellCount=12"});
  ASSERT_EQ(later.status, 0) << later.err;
  EXPECT_EQ(later.out, direct.out);

  // The file names the family: the options that would too are refused.
  for (const char* option : {"--family", "--beams", "--frequency"}) {
    // The value 2 is valid for each of the three options, so what is refused is using it beside
    // --plan-file. This plan names no family itself, and the refusal still holds.
    const test::CommandResult r =
        RunProgram(VELMORA_CLI_PATH, {"plan", "--plan-file", path, option, "2"});
    EXPECT_EQ(r.status, 2) << option;
  }
  const test::CommandResult bad = RunProgram(
      VELMORA_CLI_PATH, {"plan", "--json", "--plan-file", WritePlan(dir, "{\"beams\": 0}")});
  EXPECT_EQ(bad.status, 2);
  // The message leads from the option to the file and then to the field, with the same limits as
  // --beams. UsageErrorJson puts the path in as it is, which needs a path without backslashes.
  EXPECT_EQ(bad.out, UsageErrorJson("--plan-file: " + (dir.path() / "plan.json").string() +
                                    ": beams: expected an integer 1 to 32767, got 0"));
}

// A recording of the family and hardware variant with one fixed set of setup
// words: words A, C, D, E and F of 42, 300, 50, 437 and 512, 5 pings, 60 s of
// averaging in 600 s, 20 cells on 3 beams.
rec::Recording SampleRecording(int family, std::uint16_t variant) {
  rec::Recording r = rec::MakeRecording(family, 3, 20, 0x21, 1);
  const rec::FamilyIdentity id = rec::IdentityFor(family);
  // Replaces the hardware block that MakeRecording made, to put the variant in. The model code
  // still comes from the family's identity, so the recording is read as that family.
  r.hardware = rec::HardwareBlock({id.model_code + "0001234", 0, variant});
  rec::SetupSpec setup;
  // Each pair is a position in the setup block and the word stored there. Words A, C, D, E and F
  // are at 4 to 12, the pings at 14, the averaging interval at 16 and the measurement interval at
  // 38.
  setup.words = {{4, 42},  {6, 300},  {8, 50},    {10, 437}, {12, 512}, {14, 5},
                 {16, 60}, {38, 600}, {36, 2677}, {452, 8},  {448, 130}};
  r.setup = rec::SetupBlock(setup);
  return r;
}

// Both cases hold the same setup words, so the differences come from how each family reads them.
// Word C less distance A gives a blanking of 661 in family 2, which keeps whole numbers, and
// 678.24 in family 1, which keeps hundredths. For family 2 the power times 720 h is 22.008, and
// twice that is cut to an energy of 44.
TEST(InfoCommand, SampleRecordingsPrintTheirKnownValues) {
  test::TempDir dir;
  const struct {
    int family;
    std::vector<FieldText> fields;
  } cases[] = {
      // Coarse words at 2 MHz, where Step64 is 0.02390625.
      {2,
       {
           {"Family", "2"},
           {"MeasurementInterval", "600"},
           {"AveragingInterval", "60"},
           {"PingCount", "5"},
           {"CellCount", "20"},
           {"CellSize", "0.25"},
           {"TimingDistanceA", "25"},
           {"BlankingDistance", "661"},  // floor(300 x 2.288818359375 - 25)
           {"TimingDistanceD", "119"},   // floor(0.02390625 x 50 x 100)
           {"TimingDistanceE", "1000"},  // floor(437 x 2.288818359375)
           {"DataVolume", "0.9"},        // (3 x 3 x 20 + 32) bytes x 4320 profiles
           {"PowerEstimate", "0.030566742441406246"},
           {"EnergyEstimateRaw", "22.008054557812496"},
           {"EnergyEstimate", "44"},
           {"ProfileExtent", "4.6000000000000005"},
           {"DefaultsTime", "46091.333333333336"},  // 10 March 2026, 08:00
       }},
      // Family 1 steps to 0.01.
      {1,
       {
           {"Family", "1"},
           {"TimingDistanceA", "8.4"},
           {"BlankingDistance", "678.24"},
           {"TimingDistanceD", "7.8100000000000005"},  // 781 x 0.01 from 50 x 0.15625
           {"TimingDistanceE", "1000.21"},             // 100021 x 0.01 from 437 x 2.2888...
           {"RateWord", "130"},
           {"VelocityLimitA", "0.23"},  // 1500 / (130 x 50) = 0.2308
           {"VelocityLimitB", "0.81"},  // x 3.5 = 0.8077
           {"PowerEstimate", "2.8364035750000003"},
           {"EnergyEstimate", "6"},
           {"DataVolume", "1"},
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "family " << c.family);
    // The same name serves both families; the second recording replaces the first once that has
    // been read.
    const std::string path = dir.Write("f.hbx", SampleRecording(c.family, 0).Assemble());
    const test::CommandResult result =
        RunProgram(VELMORA_CLI_PATH, {"info", "--json", "--at", kAt, path});
    ASSERT_EQ(result.status, 0) << result.err;
    ExpectModelFields(result.out, c.fields);
  }
}

TEST(InfoCommand, RecordingsOfEveryFamilyAndVariant) {
  test::TempDir dir;
  double at = 0.0;
  // Fatal, because a clock that was not read would leave the local models at day 0 and make all
  // the comparisons below fail for the wrong reason.
  ASSERT_TRUE(ParseIsoDateTime(kAt, at));
  for (const int family : {0, 1, 2, 3, 4, 5, 6}) {
    for (const int variant_word : {0, 0x4321, 0x5678, 0x6767}) {
      const auto variant = static_cast<std::uint16_t>(variant_word);
      // std::hex applies to the variant only, as the family is printed before it. A failure then
      // names the variant as the list above writes it.
      SCOPED_TRACE(testing::Message() << "family " << family << " variant " << std::hex << variant);
      const rec::Recording r = SampleRecording(family, variant);
      const std::string path = dir.Write("f.hbx", r.Assemble());

      const test::CommandResult result =
          RunProgram(VELMORA_CLI_PATH, {"info", "--json", "--at", kAt, path});
      ASSERT_EQ(result.status, 0) << result.err;

      // The same reading and loading in this process.
      const test::TestContext context(at);
      // Assembled from the same recording as the file, so both sides start from equal bytes. From
      // here the path is source, reader, configuration blocks, then model, and any difference left
      // lies between the program and these calls.
      const rec::Bytes bytes = r.Assemble();
      MemorySource source(bytes);
      BufferedReader reader(source);
      const LoadedModel loaded = LoadModel(ReadConfigBlocks(reader), context.context);
      const DeploymentModel& model = loaded.model;

      // The empty message list matters: none of these family and variant pairs may raise a
      // complaint about its blocks.
      EXPECT_EQ(result.out.rfind("{\"file\":\"" + path + "\",\"messages\":[],", 0), 0u)
          << result.out;
      // A block counts as present and as stored separately. These recordings carry all their
      // blocks, so the two agree here.
      EXPECT_NE(result.out.find("\"config\":{\"Family\":" + std::to_string(family) +
                                ",\"HasHardwareBlock\":true,\"HasHeadBlock\":true,"
                                "\"HardwareBlockStored\":true,\"HeadBlockStored\":true,"
                                "\"SetupBlockStored\":true,"),
                std::string::npos)
          << result.out;
      const std::string expected = "\"model\":" + FieldsJson(model) + "}\n";
      ASSERT_GE(result.out.size(), expected.size());
      EXPECT_EQ(result.out.substr(result.out.size() - expected.size()), expected);
    }
  }
}

TEST(InfoCommand, BlockMessagesAndTheFamilyZeroBoxAreListed) {
  test::TempDir dir;
  rec::Recording r = rec::MakeRecording(0, 3, 20, 0x21, 0);
  // With no hardware block the recording is still read and the status stays 0. The loss is told in
  // a message and in HardwareBlockStored.
  r.hardware.clear();
  rec::SetupSpec setup;
  // An averaging interval of 10 s and a measurement interval of 12 s, both under the 15 s minimum,
  // so both are raised.
  setup.words = {{16, 10}, {38, 12}, {58, 0x0200}};
  r.setup = rec::SetupBlock(setup);
  const std::string path = dir.Write("short.hbx", r.Assemble());
  const test::CommandResult result =
      RunProgram(VELMORA_CLI_PATH, {"info", "--json", "--at", kAt, path});
  ASSERT_EQ(result.status, 0);
  // The message has a carriage return before the path, which JSON writes as \r. The text ends with
  // the opening quote of the next message, so at least one more must follow.
  const std::string prefix = "{\"file\":\"" + path +
                             "\",\"messages\":[\"Invalid or missing hardware configuration in\\r" +
                             path + "\",\"";
  EXPECT_EQ(result.out.rfind(prefix, 0), 0u) << result.out;
  EXPECT_NE(result.out.find("\"HardwareBlockStored\":false"), std::string::npos);
  // The comma ends the number; without it 150 would match as well.
  EXPECT_NE(result.out.find("\"AveragingInterval\":15,"), std::string::npos);
  // The report shows what the import's checks raised, and the box.
  const test::CommandResult text = RunProgram(VELMORA_CLI_PATH, {"info", "--at", kAt, path});
  ASSERT_EQ(text.status, 0);
  for (const char* part :
       {"Corrected (before -> after):\n  MeasurementInterval: 12 -> 15\n"
        "  AveragingInterval: 10 -> 15\n",
        "Message: The averaging interval was raised to the minimum of 15 seconds"}) {
    EXPECT_NE(text.out.find(part), std::string::npos) << part << "\nin:\n" << text.out;
  }

  // A file that cannot be opened gives status 1, apart from the 2 of a usage error. The end of the
  // message is the system's own text for the error.
  const test::CommandResult missing = RunProgram(VELMORA_CLI_PATH, {"info", path + ".none"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "Unable to open:\n" + path + ".none: No such file or directory\n");
}

// The readable estimates over the samples and planned settings: each figure
// with the precision of its field (the JSON has 0.30000000000000004 MiB,
// 0.7000000000000001 cm/s, 0.9400000000000001 m/s), and a figure these
// settings leave undefined, a NaN or the 32-bit fallback of one, as such.
TEST(ReadableReport, FiguresOverTheSamplesAndUndefinedSettings) {
  // Three steps up from this source file is the folder that holds `tests` and `samples`. It
  // depends on __FILE__ being a path that can be reached from where the test runs.
  const std::string samples =
      (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "samples")
          .string();
  // Shared by the cases whose power is a NaN: a NaN stays one through the energy, while the
  // whole-number figure becomes -2147483648, the lowest 32-bit integer.
  const std::string nan_energy =
      "  Energy: not defined by these settings (nan) over 720 h, mean power not defined by these "
      "settings (nan); energy figure not defined by these settings (-2147483648)\n";
  // Other undefined figures go back to the 32-bit limit as well, scaled as their field is:
  // 21474836.47 is 2147483647 hundredths, and 429496729.4 is twice 2147483647 in tenths. A figure
  // that does not depend on the bad setting must still print normally, such as the blanking with
  // CellSize=nan.
  const struct {
    std::vector<std::string> args;  // after --at
    std::vector<std::string> lines;
  } cases[] = {
      {{"info", samples + "/family2_short.hbx"},
       {nan_energy, "  Data volume: 524 MiB, ",
        "  Precision: not defined by these settings (-214748364.70000002) and not defined by "
        "these settings (-214748364.70000002), from 0 pings"}},
      {{"info", samples + "/family4_damaged.hbx"}, {nan_energy, "  Data volume: 163.1 MiB, "}},
      {{"info", samples + "/family5_long.hbz"}, {nan_energy, "  Data volume: 652.6 MiB, "}},
      {{"info", samples + "/family6_arrays.hby"},
       {"  Energy: not estimated for this family\n", "  Byte rate: 18 bytes/s\n",
        "  Velocity limits: not defined by these settings (-21474836.47) and not defined by these "
        "settings (-21474836.47), from rate word 0\n"}},
      {{"plan", "--set", "DeploymentDays=45"},
       {"  Energy: 17 Wh over 1080 h, mean power 1.63 W; energy figure 34\n",
        "  Data volume: 0.3 MiB, ", "  Precision: 1.5 cm/s and 2.5 cm/s, "}},
      {{"plan", "--family", "2"},
       {"Profile: 20 cells of 0.55169 m (vertical 0.5 m), blanking 22 cm (vertical 0.2 m), "
        "vertical extent 10 m\n",
        "  Precision: 2.2 cm/s and 0.7 cm/s, ", "  Profile extent: 10 m\n"}},
      {{"plan", "--family", "6"},
       {"  Velocity limits: 0.27 m/s and 0.94 m/s, from rate word 140\n"}},
      {{"plan", "--family", "2", "--set", "CellSize=nan"},
       {"Profile: 20 cells of nan m (vertical not defined by these settings (21474836.47)), "
        "blanking 22 cm (vertical 0.2 m), vertical extent not defined by these settings "
        "(429496729.4)\n",
        nan_energy, "  Profile extent: not defined by these settings (429496729.4)\n"}},
      {{"plan", "--set", "DeploymentDays=nan"},
       {"  Energy: not defined by these settings (nan) over not defined by these settings (nan), "
        "mean power 1.63 W; energy figure not defined by these settings (-2147483648)\n",
        "  Data volume: not defined by these settings (214748364.70000002), "}},
  };
  for (const auto& c : cases) {
    // The clock goes between the command and its other arguments, so the cases in the table can
    // leave it out.
    std::vector<std::string> args = {c.args.front(), "--at", kAt};
    args.insert(args.end(), c.args.begin() + 1, c.args.end());
    SCOPED_TRACE(testing::PrintToString(args));
    const test::CommandResult r = RunProgram(VELMORA_CLI_PATH, args);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string& line : c.lines) {
      EXPECT_NE(r.out.find(line), std::string::npos) << line << "\nin:\n" << r.out;
    }
  }
}

// --strict: status 3 when the verdict of the checks is an error, else 0;
// the report itself is the same. An imported recording is judged only in
// its closing step: family 2 mode codes 2 and 3 are an error.
TEST(StrictOption, StatusThreeOnlyForAnError) {
  // The bad recording differs from a plain one only in its setup block. The missing file is there
  // to show that --strict leaves status 1 alone.
  test::TempDir dir;
  rec::Recording refused = rec::MakeRecording(2, 3, 20, 0x21, 1);
  rec::SetupSpec setup;
  setup.words = {{70, 0x2100}};  // group 3 set to 1, group 4 to 2
  refused.setup = rec::SetupBlock(setup);
  const std::string bad = dir.Write("bad.hbx", refused.Assemble());
  const std::string good = dir.Write("good.hbx", SampleRecording(2, 0).Assemble());
  const std::string missing = (dir.path() / "none.hbx").string();
  const struct {
    const char* command;
    std::vector<std::string> rest;  // after the command, --at and --strict
    int status;
  } cases[] = {
      {"plan", {"--family", "2", "--set", "CellCount=200"}, 3},
      {"plan", {"--family", "3", "--set", "AveragingInterval=40"}, 0},  // a warning
      {"plan", {}, 0},
      {"info", {bad}, 3},
      {"info", {good}, 0},
      {"info", {missing}, 1},
  };
  for (const auto& c : cases) {
    for (const bool json : {false, true}) {
      std::vector<std::string> args = {c.command, "--at", kAt};
      if (json) args.push_back("--json");
      // Copied before the other arguments are added, so the two command lines differ in --strict
      // and in nothing else.
      std::vector<std::string> strict = args;
      strict.push_back("--strict");
      args.insert(args.end(), c.rest.begin(), c.rest.end());
      strict.insert(strict.end(), c.rest.begin(), c.rest.end());
      SCOPED_TRACE(testing::PrintToString(strict));
      const test::CommandResult with = RunProgram(VELMORA_CLI_PATH, strict);
      const test::CommandResult without = RunProgram(VELMORA_CLI_PATH, args);
      EXPECT_EQ(with.status, c.status) << with.err;
      // Without the option an error in the settings still ends with 0, while the missing file
      // gives 1 either way.
      EXPECT_EQ(without.status, c.status == 3 ? 0 : c.status);
      EXPECT_EQ(with.out, without.out);  // the same report either way
      EXPECT_EQ(with.err, without.err);
    }
  }
  const test::CommandResult report =
      RunProgram(VELMORA_CLI_PATH, {"info", "--strict", "--at", kAt, bad});
  // The readable report names the verdict that led to status 3.
  EXPECT_NE(report.out.find("Check: error\n"), std::string::npos) << report.out;
}

// One value of an option: accepted (and read as `value`) or refused with
// `message`.
struct OptionCase {
  // An empty `message` marks an accepted case, and the tests branch on that. Accepts leaves it
  // empty and the two Refuses helpers fill it, so a case should be made through them.
  const char* option;
  std::string text;
  double value;         // when accepted
  std::string message;  // when refused: the whole usage error
};

OptionCase Accepts(const char* option, std::string text, double value) {
  return {option, std::move(text), value, ""};
}
OptionCase Refuses(const char* option, std::string text, const std::string& expected) {
  // The message is built first because it needs the text, which the return below moves away.
  const std::string message = std::string(option) + ": " + expected + ", got " + text;
  return {option, std::move(text), 0.0, message};
}
// The integer options quote what they got, as CLI11's checked ones do.
OptionCase RefusesWhole(const char* option, std::string text, const std::string& range) {
  const std::string message =
      std::string(option) + ": expected a whole number from " + range + ", got '" + text + "'";
  return {option, std::move(text), 0.0, message};
}

std::vector<OptionCase> OptionCases() {
  // The year is judged before the rest: 0050-02-30 is refused for its year and not for its day. A
  // year with a sign or one padded to five digits, as in 02026, gets the format message instead.
  const std::string year = "the year must be 100 to 9999";
  const std::string no_such = "no such date and time (YYYY-MM-DDTHH:MM:SS)";
  const std::string format = "expected YYYY-MM-DDTHH:MM:SS";
  // One step past either end is refused, in hexadecimal too: 0x80000000 is 2147483648 and must not
  // wrap to the negative end, while -0x80000000 is that end and is accepted.
  const std::string int32 = "-2147483648 to 2147483647";
  // 65539 is 65536 + 3 and 4294967299 is 2^32 + 3. Cut to 16 or 32 bits, both would pass as 3
  // beams, so the range has to be checked on the full number.
  const std::string beams = "1 to 32767";
  // One message serves for zero, minus zero, negative numbers, NaN, infinities, overflow such as
  // 1e999, and text that is not wholly a number.
  const std::string hz = "expected a finite number greater than 0";
  return {
      Accepts("--at", "2026-03-10T08:00:00", test::OleDateAt(2026, 3, 10, 8)),
      Accepts("--at", "0100-01-01T00:00:00", test::OleDateAt(100, 1, 1)),
      Accepts("--at", "1899-12-30T00:00:00", 0.0),
      Accepts("--at", "9999-12-31T23:59:59", test::OleDateAt(9999, 12, 31, 23, 59, 59)),
      Refuses("--at", "0099-12-31T23:59:59", year),
      Refuses("--at", "0050-01-01T00:00:00", year),
      Refuses("--at", "0000-01-01T00:00:00", year),
      Refuses("--at", "0050-02-30T00:00:00", year),
      Refuses("--at", "10000-01-01T00:00:00", year),
      Refuses("--at", "99999999999999999999-01-01T00:00:00", year),
      Refuses("--at", "50-01-01T00:00:00", year),
      Refuses("--at", "-2026-01-01T00:00:00", year),
      Refuses("--at", "2026-02-30T00:00:00", no_such),
      Refuses("--at", "2025-02-29T00:00:00", no_such),
      Refuses("--at", "2026-13-01T00:00:00", no_such),
      Refuses("--at", "2026-03-10T24:00:00", no_such),
      Refuses("--at", "2026-03-10T08:00:60", no_such),
      Refuses("--at", "2026-03-10 08:00:00", format),
      Refuses("--at", "2026-03-10", format),
      Refuses("--at", "2026-03-10T08:00:00Z", format),
      Refuses("--at", "+2026-03-10T08:00:00", format),
      Refuses("--at", "02026-03-10T08:00:00", format),
      Refuses("--at", "now", format),

      Accepts("--family", "0", 0),
      Accepts("--family", "6", 6),
      Accepts("--family", "9", 9),
      Accepts("--family", "-1", -1),
      Accepts("--family", "+7", 7),
      Accepts("--family", "010", 10),  // decimal, not octal
      Accepts("--family", "0x10", 16),
      Accepts("--family", "2147483647", 2147483647),
      Accepts("--family", "0x7FFFFFFF", 2147483647),
      Accepts("--family", "-2147483648", -2147483648.0),
      Accepts("--family", "-0x80000000", -2147483648.0),
      RefusesWhole("--family", "2147483648", int32),
      RefusesWhole("--family", "-2147483649", int32),
      RefusesWhole("--family", "0x80000000", int32),
      RefusesWhole("--family", "99999999999999999999", int32),
      RefusesWhole("--family", "1.5", int32),
      RefusesWhole("--family", "1e3", int32),
      RefusesWhole("--family", "x", int32),
      RefusesWhole("--family", "0x", int32),
      RefusesWhole("--family", "--1", int32),
      RefusesWhole("--family", " 1", int32),
      RefusesWhole("--family", "1 ", int32),

      Accepts("--beams", "1", 1),
      Accepts("--beams", "3", 3),
      Accepts("--beams", "32767", 32767),
      Accepts("--beams", "0x7fff", 32767),
      RefusesWhole("--beams", "0", beams),
      RefusesWhole("--beams", "-1", beams),
      RefusesWhole("--beams", "32768", beams),
      RefusesWhole("--beams", "65539", beams),
      RefusesWhole("--beams", "4294967299", beams),
      RefusesWhole("--beams", "three", beams),

      Accepts("--frequency", "2000000", 2000000.0),
      Accepts("--frequency", "2e6", 2000000.0),
      Accepts("--frequency", "0.5", 0.5),
      Accepts("--frequency", "1e-300", 1e-300),
      Accepts("--frequency", "1.7976931348623157e308", 1.7976931348623157e308),
      Refuses("--frequency", "0", hz),
      Refuses("--frequency", "-0", hz),
      Refuses("--frequency", "-2e6", hz),
      Refuses("--frequency", "nan", hz),
      Refuses("--frequency", "inf", hz),
      Refuses("--frequency", "-inf", hz),
      Refuses("--frequency", "1e999", hz),
      Refuses("--frequency", "2e6Hz", hz),
      Refuses("--frequency", "fast", hz),
  };
}

// Brings the four readers to one form. A refusal comes back as its message, and an accepted value
// ends up in `value` as a double, which holds any 32-bit integer exactly.
std::optional<std::string> ReadOption(const OptionCase& c, double& value) {
  const std::string_view option = c.option;
  std::int32_t integer = 0;
  std::optional<std::string> error;
  if (option == "--at") return cli::ReadAtOption(c.text, value);
  if (option == "--frequency") return cli::ReadFrequencyOption(c.text, value);
  // Whatever is not one of the other three is read as --beams, so cases for a further option need
  // a branch of their own here.
  error = option == "--family" ? cli::ReadFamilyOption(c.text, integer)
                               : cli::ReadBeamsOption(c.text, integer);
  // Copied only on success, so that `value` keeps what the caller put there after a refusal.
  if (!error) value = integer;
  return error;
}

TEST(PlanOptions, AcceptedAndRefusedValues) {
  for (const OptionCase& c : OptionCases()) {
    SCOPED_TRACE(testing::Message() << c.option << " " << c.text);
    // A number that no case expects, so it can show afterwards whether the reader wrote anything.
    double value = -12345.0;
    const std::optional<std::string> error = ReadOption(c, value);
    if (c.message.empty()) {
      // The message is read only if the expectation fails, and then there is one.
      EXPECT_FALSE(error) << *error;
      EXPECT_SAME_DOUBLE(value, c.value);
    } else {
      EXPECT_EQ(error.value_or("accepted"), c.message);
      EXPECT_SAME_DOUBLE(value, -12345.0);  // untouched
    }
  }
}

TEST(PlanOptions, TheToolTakesAndRefusesTheSame) {
  for (const OptionCase& c : OptionCases()) {
    SCOPED_TRACE(testing::Message() << c.option << " " << c.text);
    // Joined with an equals sign so that a value with a leading minus or a space, such as "-1" or
    // " 1", stays with its option. Most cases pass no clock, so the model itself is not compared
    // here.
    const test::CommandResult r =
        RunProgram(VELMORA_CLI_PATH, {"plan", "--json", std::string(c.option) + "=" + c.text});
    if (c.message.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.status, 2);
      // With --json a usage error is reported twice: as an object on standard output and as plain
      // text on standard error.
      EXPECT_EQ(r.out, UsageErrorJson(c.message));
      EXPECT_EQ(r.err.rfind(c.message + "\n", 0), 0u) << r.err;
    }
  }
  // As separate arguments too, a negative number included, and for info.
  const test::CommandResult beams = RunProgram(VELMORA_CLI_PATH, {"plan", "--beams", "-1"});
  EXPECT_EQ(beams.status, 2);
  EXPECT_EQ(beams.err.rfind("--beams: expected a whole number from 1 to 32767, got '-1'\n", 0), 0u)
      << beams.err;
  // The named file need not exist: the bad date is a usage error with status 2, and not the status
  // 1 of a file that cannot be opened.
  const test::CommandResult info =
      RunProgram(VELMORA_CLI_PATH, {"info", "--at", "0050-01-01T00:00:00", "f.hbx"});
  EXPECT_EQ(info.status, 2);
  EXPECT_EQ(info.err.rfind("--at: the year must be 100 to 9999, got 0050-01-01T00:00:00\n", 0), 0u)
      << info.err;
}

TEST(PlanOptions, ExtremeAcceptedValuesReachTheModel) {
  // Kept as text, so that the program gets exactly these digits and the expected model is made
  // from the same ones.
  struct Extreme {
    const char* at;
    const char* family;
    const char* beams;
    const char* frequency;
  };
  // Puts the limits of the four options together, and for families 2 and 5 the extreme frequencies
  // as well. Overflow and division by tiny numbers must neither stop the program nor give a model
  // other than the local one.
  for (const Extreme& e :
       {Extreme{"0100-01-01T00:00:00", "-2147483648", "32767", "1e-300"},
        Extreme{"9999-12-31T23:59:59", "2147483647", "1", "1.7976931348623157e308"},
        Extreme{"0100-01-01T00:00:00", "2", "32767", "1.7976931348623157e308"},
        Extreme{"9999-12-31T23:59:59", "5", "1", "4.9406564584124654e-324"}}) {
    SCOPED_TRACE(testing::Message()
                 << e.at << " " << e.family << " " << e.beams << " " << e.frequency);
    const test::CommandResult r =
        RunProgram(VELMORA_CLI_PATH, {"plan", "--json", "--at", e.at, "--family", e.family,
                                      "--beams", e.beams, "--frequency", e.frequency});
    ASSERT_EQ(r.status, 0) << r.err;
    // strtod and not std::stod for the frequency: 4.9406564584124654e-324 is subnormal, and
    // std::stod may throw out_of_range for such a value where strtod still returns it.
    const std::string expected = "\"model\":" +
                                 PlannedFields(std::stoi(e.family), std::stoi(e.beams),
                                               std::strtod(e.frequency, nullptr), e.at) +
                                 "}\n";
    ASSERT_GE(r.out.size(), expected.size());
    EXPECT_EQ(r.out.substr(r.out.size() - expected.size()), expected);
  }
}

}  // namespace
}  // namespace velmora
