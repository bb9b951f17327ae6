// The deployment planner against velmora-cli plan: the same report, verdict,
// message, corrections and estimates for the same plan; its editors, its
// plan files, its keys and its fit on a small screen.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/converter_app.h"
#include "app/planner_window.h"
#include "app/texts.h"
#include "app_fixture.h"
#include "model/model_fields.h"
#include "plan/plan_file.h"
#include "platform/ole_date.h"

namespace velmora::app::test {
namespace {

// One moment for both sides: the window's clock is set to it and the command-line tool gets it
// through --at, so anything in a report that depends on the time comes out equal.
constexpr char kAt[] = "2026-03-10T08:00:00";

// The bytes are written exactly as given, with no newline added. The returned path goes straight
// to the window or the command-line tool.
std::string WriteText(const velmora::test::TempDir& dir, const std::string& name,
                      const std::string& text) {
  return dir.Write(name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// EXPECT is used because ASSERT cannot stand in a function that returns a value.
Clock FixedClock() {
  Clock clock;
  double at = 0.0;
  EXPECT_TRUE(ParseIsoDateTime(kAt, at));
  clock.Set(at);
  return clock;
}

// The report's lines from the one at the margin starting with `prefix` up
// to the next at the margin, joined as the window shows them.
QString Section(const std::string& report, const std::string& prefix, bool heading = true) {
  std::istringstream lines(report);
  std::string line;
  QStringList out;
  bool inside = false;
  while (std::getline(lines, line)) {
    // An empty line does not count as being at the margin, so a blank line within a section stays
    // part of it.
    const bool margin = !line.empty() && line.front() != ' ';
    if (margin) {
      if (inside) break;
      // A line shorter than the prefix simply compares unequal, so no length check is needed
      // first.
      inside = line.compare(0, prefix.size(), prefix) == 0;
      if (inside && heading) out << QString::fromStdString(line);
    } else if (inside) {
      // Without the heading the lines also lose their indent, as the message label shows them;
      // with it they keep the report's layout. If the section is missing, the result is an empty
      // string, which matches an empty label.
      out << (heading ? QString::fromStdString(line) : QString::fromStdString(line).trimmed());
    }
  }
  return out.join(QLatin1Char('\n'));
}

// Looking for the newline together with the prefix finds it just at the start of a line, and never
// on the report's first line. In "A\nCheck: ok\n" the match is at 1 and the next newline at 11, so
// 11 - 1 - 1 = 9 characters are returned: "Check: ok".
std::string FirstLineWith(const std::string& report, const std::string& prefix) {
  const std::size_t at = report.find("\n" + prefix);
  if (at == std::string::npos) return {};
  return report.substr(at + 1, report.find('\n', at + 1) - at - 1);
}

// Each test gets its own window, on a clock fixed at kAt, with a prompt that collects messages
// instead of opening boxes and a temporary folder for its files.
class PlannerTest : public ::testing::Test {
 protected:
  PlannerTest() : clock(FixedClock()), window(clock, prompt) {}

  template <typename T>
  T* Find(const std::string& name) {
    T* widget = window.findChild<T*>(QString::fromStdString(name));
    // A missing widget is reported by name but the null is still returned, so the name in the
    // failure is the first thing to look at if a caller then stops on it.
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QLabel* Label(const std::string& name) { return Find<QLabel>(name); }

  // A change made in the field's editor as a person makes it, where the
  // window has one; otherwise as plan --set makes it.
  void Edit(const std::string& field, const std::string& text) {
    // Looked up without Find, because having no editor is a valid case here and must not fail the
    // test.
    QWidget* editor = window.findChild<QWidget*>(QString::fromStdString("setting_" + field));
    const QString value = QString::fromStdString(text);
    // Spin boxes and check boxes signal when their value is set by code. Date and line editors
    // send editingFinished just for a person's Enter or loss of focus, so those two branches emit
    // it themselves.
    if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
      spin->setValue(value.toInt());
    } else if (auto* check = qobject_cast<QCheckBox*>(editor)) {
      check->setChecked(value != QStringLiteral("0"));
    } else if (auto* date = qobject_cast<QDateTimeEdit*>(editor)) {
      date->setDateTime(QDateTime::fromString(value, Qt::ISODate));
      emit date->editingFinished();
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
      line->setText(value);
      emit line->editingFinished();
    } else {
      // Change returns a problem's text, or nothing when the value was taken. A field without an
      // editor goes this way, VerticalRanges for one.
      ASSERT_EQ(window.Change(field, text), std::nullopt) << field;
    }
  }

  // The order of these members matters: the window is built last, from the clock and the prompt,
  // and destroyed first, while both still exist.
  velmora::test::TempDir dir;
  ScriptedPrompt prompt;
  Clock clock;
  PlannerWindow window;
};

struct PlanCase {
  int family;  // -1: no family defaults
  int beams;
  // Kept as text so that the editor and --frequency receive the very same characters, with no
  // number formatting in between.
  const char* frequency;
  std::vector<std::pair<std::string, std::string>> sets;
};

// A plan in every family, with settings that pass, warn, fail and get
// corrected; dates, flags, doubles and the family-0 message box among them.
const PlanCase kPlans[] = {
    {-1, 3, "2000000", {}},
    {-1, 3, "2000000", {{"ShortAverageFlag", "1"}, {"AveragingInterval", "10"}}},
    {0, 3, "600000", {{"CellCount", "40"}, {"CellSize", "2.5"}, {"PingCount", "200"}}},
    {1, 3, "2000000", {{"BurstSampling", "1"}, {"BurstSampleCount", "4096"}}},
    {2, 3, "2000000", {{"AveragingInterval", "700"}, {"CellCount", "30"}}},
    {2, 4, "400000", {{"CellSize", "0.30000000000000004"}, {"BlankingDistance", "5"}}},
    {3, 3, "1000000", {{"AveragingInterval", "40"}, {"SeriesMode", "1"}}},
    {4, 3, "2000000", {{"MeasurementInterval", "30"}, {"SecondaryBurstEnabled", "1"}}},
    {5,
     3,
     "2000000",
     {{"ScheduleMode", "1"}, {"ScheduleEndDate", "2026-01-01T00:00:00"}, {"DeploymentDays", "90"}}},
    {6, 2, "1000000", {{"CellCount", "1000"}, {"DutyPercent", "150"}}},
};

// Family 2 with 4 beams at 400000 gives: plan --at TIME --family 2 --beams 4 --frequency 400000,
// then one --set FIELD=VALUE for each change, in the order listed. At family -1 the beams and the
// frequency are left out too, so the tool starts from the model as constructed.
std::vector<std::string> CliArgs(const PlanCase& c) {
  std::vector<std::string> args = {"plan", "--at", kAt};
  if (c.family >= 0) {
    args.insert(args.end(), {"--family", std::to_string(c.family), "--beams",
                             std::to_string(c.beams), "--frequency", c.frequency});
  }
  for (const auto& [field, value] : c.sets) args.insert(args.end(), {"--set", field + "=" + value});
  return args;
}

// The command-line tool's output is the reference: the same plan is then made in the window and
// the texts are compared whole. One window goes through the plans in turn, so each start has to
// clear what the previous plan left behind.
TEST_F(PlannerTest, ShowsWhatPlanSetPrintsForAPlanInEveryFamily) {
  for (const PlanCase& c : kPlans) {
    SCOPED_TRACE(testing::Message() << "family " << c.family << ", " << c.sets.size() << " set");
    const velmora::test::CommandResult cli =
        velmora::test::RunProgram(VELMORA_CLI_PATH, CliArgs(c));
    ASSERT_EQ(cli.status, 0) << cli.err;
    const std::string& report = cli.out;

    if (c.family >= 0) {
      // Chosen at the top, as a person chooses them.
      Find<QSpinBox>("plannerFamily")->setValue(c.family);
      Find<QSpinBox>("plannerBeams")->setValue(c.beams);
      Find<QLineEdit>("plannerFrequency")->setText(QString::fromLatin1(c.frequency));
      // Defaults also drops the changes of the plan before. Without it the previous round's
      // settings would carry over, since a new family alone keeps them.
      Find<QPushButton>("plannerDefaults")->click();
    } else {
      // Puts a family in place on purpose, so that opening the file below has to take it away
      // again.
      window.StartFromDefaults(0, 3, 2000000.0);
      // No family: the model as constructed, which a plan file without one holds.
      const std::string file = WriteText(dir, "constructed.json", "{\"set\": {}}");
      ASSERT_TRUE(window.OpenPlan(file));
    }
    // One at a time and in the order of the --set arguments, so that both sides apply the same
    // steps.
    for (const auto& [field, value] : c.sets) Edit(field, value);

    EXPECT_EQ(window.ReportText().toStdString(), report);
    EXPECT_EQ(Find<QPlainTextEdit>("reportText")->toPlainText().toStdString(), report);
    EXPECT_EQ(Label("verdictLabel")->text().toStdString(), FirstLineWith(report, "Check: "));
    // Taken without its heading, because the "Check: " line itself is shown in the verdict label.
    EXPECT_EQ(Label("checkMessage")->text(), Section(report, "Check: ", false));
    EXPECT_EQ(Label("checkCorrections")->text(), Section(report, "Corrected"));
    EXPECT_EQ(Label("checkEstimates")->text(), Section(report, "Estimates for"));
    EXPECT_EQ(Label("verdictLabel")->property("verdict").toInt(), window.Model().LastVerdict());

    // The corrected settings are marked, the others not.
    const QString corrected = Section(report, "Corrected");
    for (const PlannerSetting& setting : PlannerSettings()) {
      const bool marked =
          Label(std::string("name_") + setting.name)->property("corrected").toBool();
      // The two spaces in front and the colon behind make the name match whole: "  PingCount: " is
      // not found in a line for SecondaryPingCount.
      EXPECT_EQ(marked,
                corrected.contains(QStringLiteral("  ") + QString::fromLatin1(setting.name) +
                                   QStringLiteral(": ")))
          << setting.name;
    }

    // Saved, the plan is the same for the command-line tool.
    const std::string saved = (dir.path() / "saved.json").string();
    // The file has to hold the changes as entered, not as corrected. Otherwise the tool would find
    // nothing to correct, and its report would lack the corrections the window shows.
    ASSERT_TRUE(window.SavePlan(saved));
    const velmora::test::CommandResult from_file =
        velmora::test::RunProgram(VELMORA_CLI_PATH, {"plan", "--at", kAt, "--plan-file", saved});
    ASSERT_EQ(from_file.status, 0) << from_file.err;
    EXPECT_EQ(from_file.out, report);
  }
  EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(PlannerTest, AnEditTheChecksCorrectShowsAndMarksTheCorrection) {
  window.StartFromDefaults(2, 3, 2000000.0);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* averaging = Find<QSpinBox>("setting_AveragingInterval");
  QLabel* name = Label("name_AveragingInterval");
  // Typed, then Enter: one change, once the typing is done.
  averaging->setFocus();
  // Selects the old value so that the typed digits replace it instead of being added to it.
  averaging->selectAll();
  QTest::keyClicks(averaging, QStringLiteral("700"));
  QTest::keyClick(averaging, Qt::Key_Return);
  // The checks cap the interval: 700 comes back as 600 in the model, and the editor follows the
  // model.
  EXPECT_EQ(window.Model().AveragingInterval, 600);
  EXPECT_EQ(averaging->value(), 600);
  EXPECT_TRUE(name->property("corrected").toBool());
  EXPECT_TRUE(name->toolTip().contains(QStringLiteral("Corrected by the checks: 700 -> 600")))
      << name->toolTip().toStdString();
  EXPECT_EQ(Label("verdictLabel")->text(), QStringLiteral("Check: no finding"));
  EXPECT_TRUE(
      Label("checkCorrections")->text().contains(QStringLiteral("AveragingInterval: 700 -> 600")));
  // Three digits typed but one assignment: the plan must not record 7 and 70 on the way to 700.
  ASSERT_EQ(window.Plan().assignments.size(), 1u);

  // Changed again, the plan holds the field once, with its new value; the
  // mark goes with the correction.
  averaging->selectAll();
  QTest::keyClicks(averaging, QStringLiteral("120"));
  QTest::keyClick(averaging, Qt::Key_Return);
  EXPECT_EQ(window.Model().AveragingInterval, 120);
  EXPECT_FALSE(name->property("corrected").toBool());
  ASSERT_EQ(window.Plan().assignments.size(), 1u);
  EXPECT_EQ(std::get<std::int64_t>(window.Plan().assignments[0].value), 120);

  // A text that is no number changes nothing and says why.
  const QString before = window.ReportText();
  auto* cell_size = Find<QLineEdit>("setting_CellSize");
  cell_size->setText(QStringLiteral("half a metre"));
  emit cell_size->editingFinished();
  // A rejected text must leave the whole report untouched; the reason goes to the label in the
  // window, not to the prompt.
  EXPECT_EQ(window.ReportText(), before);
  EXPECT_EQ(Label("plannerProblem")->text(),
            QStringLiteral("CellSize: expected a number, got half a metre"));
  EXPECT_TRUE(Label("plannerProblem")->isVisible());
  // Leaving an editor that shows the model's value is no change.
  Edit("CellSize", ExactValueText(window.Model().CellSize));
  // An accepted editor clears the earlier problem even though its value is unchanged, and no
  // assignment is added for it, so the plan stays at one.
  EXPECT_FALSE(Label("plannerProblem")->isVisible());
  EXPECT_EQ(window.Plan().assignments.size(), 1u);

  // Another family at the top keeps the changes; Defaults forgets them.
  Find<QSpinBox>("plannerFamily")->setValue(3);
  EXPECT_EQ(window.Model().Family, 3);
  EXPECT_EQ(window.Model().AveragingInterval, 120);
  EXPECT_EQ(window.Plan().family, 3);
  EXPECT_EQ(window.Plan().assignments.size(), 1u);
  auto* frequency = Find<QLineEdit>("plannerFrequency");
  frequency->setText(QStringLiteral("-5"));
  emit frequency->editingFinished();
  EXPECT_EQ(Label("plannerProblem")->text(),
            QStringLiteral("Frequency: expected a finite number greater than 0, got -5"));
  // The refused -5 never reaches the plan, which keeps the last good frequency.
  EXPECT_EQ(window.Plan().frequency, 2000000.0);
  // No editingFinished is sent this time, so Defaults has to read the editor's text itself. It
  // then writes the number back in plain form: 1e6 becomes 1000000.
  frequency->setText(QStringLiteral("1e6"));
  Find<QPushButton>("plannerDefaults")->click();
  EXPECT_TRUE(window.Plan().assignments.empty());
  EXPECT_EQ(window.Plan().frequency, 1000000.0);
  EXPECT_EQ(frequency->text(), QStringLiteral("1000000"));
}

// Fields compared by their bits, and what the last update found.
void ExpectSameModel(const DeploymentModel& a, const DeploymentModel& b) {
  for (const ModelField& field : ModelFields()) {
    // Comparing bits matters for the nan in VerticalRanges, since by == a nan is unequal even to
    // itself.
    EXPECT_TRUE(SameFieldValue(ReadModelField(a, field), ReadModelField(b, field))) << field.name;
  }
  EXPECT_EQ(a.LastVerdict(), b.LastVerdict());
  // For the corrections just their number is compared; the tests that need their wording compare
  // the reports.
  EXPECT_EQ(a.LastCorrections().size(), b.LastCorrections().size());
}

TEST_F(PlannerTest, ASavedPlanReopensToTheSameModelBitForBit) {
  window.StartFromDefaults(5, 3, 1000000.0);
  Edit("ScheduleMode", "1");
  Edit("ScheduleStartDate", "2026-04-01T12:30:15");
  Edit("CellSize", "0.1");
  Edit("CellSize", "0.30000000000000004");  // the same field again: the last value
  // More digits than a short format would keep: a plan saved with rounded numbers would reopen to
  // a slightly different double and fail the comparison by bits.
  Edit("DeploymentDays", "12.345678901234567");
  Edit("VerticalRanges", "1.5,nan,-inf");  // not the planner's own: as --set sets it
  const std::string path = (dir.path() / "plan.json").string();
  ASSERT_TRUE(window.SavePlan(path));

  // Strings as --set takes them, in the order first made.
  const std::string text = velmora::test::ReadFileText(path);
  EXPECT_NE(text.find("\"family\": 5"), std::string::npos) << text;
  // CellSize was first set after ScheduleMode, so it stays behind it. Setting it again replaces
  // the value in place: 0.1 is gone and 0.30000000000000004 stands where it was.
  EXPECT_LT(text.find("\"ScheduleMode\": \"1\""),
            text.find("\"CellSize\": \"0.30000000000000004\""))
      << text;
  // Written as a string because JSON numbers have no nan or infinity.
  EXPECT_NE(text.find("\"VerticalRanges\": \"1.5,nan,-inf\""), std::string::npos) << text;

  PlannerWindow reopened(clock, prompt);
  // Open takes a plan file here and a recording further down, whereas OpenPlan is used for plans
  // alone.
  ASSERT_TRUE(reopened.Open(path));
  ExpectSameModel(reopened.Model(), window.Model());
  EXPECT_EQ(reopened.ReportText(), window.ReportText());
  EXPECT_EQ(reopened.findChild<QSpinBox*>(QStringLiteral("plannerFamily"))->value(), 5);

  // A recording's settings, changed: saved as changes of its family's
  // defaults, they come back as the window had them.
  const std::string recording = dir.Write("station.hbx", RecordingBytes(0));
  ASSERT_TRUE(window.Open(recording));
  Edit("CellCount", "12");
  ASSERT_TRUE(window.SavePlan(path));
  ASSERT_TRUE(reopened.Open(path));
  // The reopened window never sees the recording, so the plan has to carry each setting that
  // differs from the family's defaults, and not merely the edited CellCount.
  ExpectSameModel(reopened.Model(), window.Model());
  EXPECT_EQ(reopened.Model().CellCount, 12);
  EXPECT_TRUE(prompt.messages.empty()) << prompt.messages.front();
}

TEST_F(PlannerTest, ARecordingStartsFromItsImportedConfigurationAsInfoShowsIt) {
  const std::string recording = dir.Write("station.hbx", RecordingBytes(0));
  ASSERT_TRUE(window.Open(recording));
  const velmora::test::CommandResult info =
      velmora::test::RunProgram(VELMORA_CLI_PATH, {"info", "--at", kAt, recording});
  ASSERT_EQ(info.status, 0) << info.err;
  // Without its first two lines (the file and its blocks).
  const std::size_t report = info.out.find('\n', info.out.find('\n') + 1) + 1;
  EXPECT_EQ(window.ReportText().toStdString(), info.out.substr(report));
  EXPECT_EQ(Label("plannerSource")->text(), QStringLiteral("From the recording station.hbx"));

  // One that cannot be opened: a message, and the window keeps its plan.
  const QString before = window.ReportText();
  // The failure has to show before anything is replaced: one message, and the report still the one
  // of the recording opened above.
  EXPECT_FALSE(window.Open((dir.path() / "missing.hbx").string()));
  ASSERT_EQ(prompt.messages.size(), 1u);
  EXPECT_EQ(prompt.messages[0].rfind("Unable to open:\r", 0), 0u);
  EXPECT_EQ(window.ReportText(), before);
}

TEST_F(PlannerTest, BadPlanFilesSayWhatIsWrongAndChangeNothing) {
  // Each message is the beginning of what is expected, so the detail a JSON parser adds after "not
  // JSON: " is free to vary.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"{\"family\": 2,", "not JSON: "},
      {"[1, 2]", "expected a JSON object"},
      {"{\"famly\": 2}", "\"famly\": unknown key (expected family, beams, frequency, set)"},
      {"{\"family\": \"2\"}", "family: expected an integer -2147483648 to 2147483647, got \"2\""},
      {"{\"family\": 2.5}", "family: expected an integer -2147483648 to 2147483647, got 2.5"},
      {"{\"family\": 2, \"beams\": 0}", "beams: expected an integer 1 to 32767, got 0"},
      {"{\"family\": 2, \"beams\": 99999999999999999999}",
       "beams: expected an integer 1 to 32767, got 1e+20"},
      {"{\"frequency\": -1}", "frequency: expected a finite number greater than 0, got -1"},
      {"{\"set\": [\"CellCount=3\"]}", "set: expected an object of FIELD: VALUE, got an array"},
      {"{\"set\": {\"Cells\": 3}}", "set.Cells: no model field of that name"},
      {"{\"set\": {\"CellCount\": 40000}}",
       "set.CellCount: expected an integer -32768 to 32767, got 40000"},
      {"{\"set\": {\"CellCount\": 3.0}}",
       "set.CellCount: expected an integer -32768 to 32767, got 3.0"},
      {"{\"set\": {\"CellSize\": true}}",
       "set.CellSize: expected a string as --set takes it, or a number; got true"},
      {"{\"set\": {\"ScheduleEndDate\": \"2026-02-30T00:00:00\"}}",
       "set.ScheduleEndDate: expected a number or a date and time YYYY-MM-DDTHH:MM:SS, got "
       "\"2026-02-30T00:00:00\""},
  };
  window.StartFromDefaults(3, 3, 1000000.0);
  // A change away from the defaults gives the window something to lose, so a bad file that reset
  // the plan would show in the report.
  Edit("CellCount", "25");
  const QString before = window.ReportText();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = WriteText(dir, "bad.json", c.text);
    prompt.messages.clear();
    EXPECT_FALSE(window.OpenPlan(path));
    ASSERT_EQ(prompt.messages.size(), 1u);
    const std::string expected = std::string(texts::kPlannerBadPlan) + path + ": " + c.message;
    EXPECT_EQ(prompt.messages[0].substr(0, expected.size()), expected);
    EXPECT_EQ(window.ReportText(), before);

    // The command-line tool: a usage error with the same words.
    const velmora::test::CommandResult cli =
        velmora::test::RunProgram(VELMORA_CLI_PATH, {"plan", "--plan-file", path});
    // Status 2 marks a usage error, and the text after "--plan-file: " is the same as the
    // window's, so the wording has to be kept equal on both sides.
    EXPECT_EQ(cli.status, 2);
    EXPECT_EQ(cli.err.rfind("--plan-file: " + path + ": " + c.message, 0), 0u) << cli.err;
  }
  // Nested a million deep: said, not printed (which would exhaust the stack).
  const std::string deep = WriteText(
      dir, "deep.json", "{\"set\": " + std::string(1000000, '[') + std::string(1000000, ']') + "}");
  prompt.messages.clear();
  EXPECT_FALSE(window.OpenPlan(deep));
  ASSERT_EQ(prompt.messages.size(), 1u);
  EXPECT_EQ(prompt.messages[0], std::string(texts::kPlannerBadPlan) + deep +
                                    ": set: expected an object of FIELD: VALUE, got an array");
  // The tool has to survive the same deep file: it must end with its usage error and not crash
  // while quoting the value.
  EXPECT_EQ(velmora::test::RunProgram(VELMORA_CLI_PATH, {"plan", "--plan-file", deep}).status, 2);

  prompt.messages.clear();
  EXPECT_FALSE(window.OpenPlan((dir.path() / "none.json").string()));
  ASSERT_EQ(prompt.messages.size(), 1u);
  // A file that is not there gets the system's reason, not a complaint about its JSON.
  EXPECT_NE(prompt.messages[0].find("No such file or directory"), std::string::npos);
}

TEST_F(PlannerTest, CopyAndPrintGiveTheReport) {
  window.StartFromDefaults(2, 3, 2000000.0);
  Edit("CellCount", "200");
  Find<QPushButton>("plannerCopy")->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), window.ReportText());

  QPrinter printer;
  // Writing a PDF to a file needs no real printer. The check below looks for the "%PDF" that such
  // files begin with, which shows that something was printed but not what it says.
  printer.setOutputFormat(QPrinter::PdfFormat);
  const std::string pdf = (dir.path() / "plan.pdf").string();
  printer.setOutputFileName(QString::fromStdString(pdf));
  window.PrintReport(printer);
  EXPECT_EQ(velmora::test::ReadFileText(pdf).rfind("%PDF", 0), 0u);
}

TEST_F(PlannerTest, KeysReachEveryTabAndSettingAndEveryoneHasAMeaning) {
  window.StartFromDefaults(2, 3, 2000000.0);
  window.show();
  // Without an active window there is no focus widget, and the keys below would have nowhere to
  // go.
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTabWidget* tabs = window.Tabs();
  // The order makes each press change the tab and ends on tab 0, the one with the settings, where
  // the walk by Tab below has to begin.
  const struct {
    Qt::Key key;
    int tab;
  } mnemonics[] = {{Qt::Key_H, 1}, {Qt::Key_R, 2}, {Qt::Key_S, 0}};
  for (const auto& m : mnemonics) {
    QTest::keyClick(&window, m.key, Qt::AltModifier);
    EXPECT_EQ(tabs->currentIndex(), m.tab) << m.tab;
  }
  // Tab from the top reaches a setting far down, which scrolls into sight.
  Find<QSpinBox>("plannerFamily")->setFocus();
  auto* scroll = Find<QScrollArea>("plannerSettingsScroll");
  QWidget* target = Find<QWidget>("setting_SecondaryPingCount");
  // The limit of 200 presses ends the walk if the setting cannot be reached; the ASSERT after it
  // then fails instead of the test hanging.
  for (int i = 0; i < 200 && QApplication::focusWidget() != target; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  ASSERT_EQ(QApplication::focusWidget(), target);
  const QRect shown = scroll->viewport()->rect();
  // The position is taken relative to the viewport, so it reflects how far the area has scrolled.
  // A setting that is partly in sight is enough.
  const QRect at(target->mapTo(scroll->viewport(), QPoint(0, 0)), target->size());
  EXPECT_TRUE(shown.intersects(at));

  for (const PlannerSetting& setting : PlannerSettings()) {
    QWidget* editor = Find<QWidget>(std::string("setting_") + setting.name);
    // Compared by its beginning, since a corrected setting's tooltip also carries what the checks
    // changed.
    EXPECT_TRUE(editor->toolTip().startsWith(QString::fromUtf8(setting.meaning))) << setting.name;
    EXPECT_NE(editor->focusPolicy() & Qt::TabFocus, 0) << setting.name;
  }
  // Family 2 has no schedule: greyed, still shown.
  EXPECT_FALSE(Find<QWidget>("setting_ScheduleMode")->isEnabled());
  EXPECT_TRUE(Find<QWidget>("setting_SecondaryBurstEnabled")->isEnabled());

  // Escape has to close the window from within an editor, not just when the window itself has the
  // focus.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(window.isVisible());
}

// Run again by CTest on a screen of 800x600 and at scale 2: the window the
// dialog opens lies on the screen's available area, and at its smallest
// every button and the verdict lie inside it.
TEST_F(DialogTest, PlannerFitsTheScreen) {
  ShowDialog();
  Find<QPushButton>("planButton")->click();
  PlannerWindow* planner = nullptr;
  for (QWidget* w : dialog.findChildren<QWidget*>()) {
    if (auto* p = dynamic_cast<PlannerWindow*>(w)) planner = p;
  }
  ASSERT_NE(planner, nullptr);
  PlannerWindow& placed = *planner;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&placed));
  // The available area leaves out panels and the like, and the frame includes the title bar, so
  // the comparison covers what a person sees of the window.
  const QRect available = placed.screen()->availableGeometry();
  const QRect frame = placed.frameGeometry();
  EXPECT_TRUE(available.contains(frame))
      << available.width() << "x" << available.height() << " " << frame.x() << "," << frame.y()
      << " " << frame.width() << "x" << frame.height();
  // As velmora --plan opens it, a window of its own.
  PlannerWindow alone(Clock::Process(), prompt);
  alone.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&alone));
  EXPECT_TRUE(available.contains(alone.frameGeometry()));

  const QSize smallest = placed.minimumSizeHint();
  EXPECT_LE(smallest.width(), available.width());
  EXPECT_LE(smallest.height(), available.height());
  placed.resize(smallest);
  // Gives the event loop a moment to lay the widgets out at the new size before their positions
  // are read.
  QTest::qWait(20);
  for (const char* name : {"plannerOpen", "plannerSave", "plannerCopy", "plannerPrint",
                           "plannerClose", "verdictLabel", "plannerDefaults"}) {
    QWidget* w = placed.findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(w, nullptr) << name;
    const QRect in_window(w->mapTo(&placed, QPoint(0, 0)), w->size());
    EXPECT_TRUE(placed.rect().contains(in_window)) << name;
    // Lying inside the window is not enough: a button squeezed below its smallest width would cut
    // off its own text.
    EXPECT_GE(w->width(), w->minimumSizeHint().width()) << name;
  }
}

TEST_F(DialogTest, PlanDeploymentOpensThePlannerFromTheButtonAndTheMenu) {
  ShowDialog();
  // Searches afresh on each call, so it sees windows opened or deleted since the last one.
  const auto planners = [this] {
    std::vector<PlannerWindow*> found;
    for (QWidget* w : dialog.findChildren<QWidget*>()) {
      if (auto* planner = dynamic_cast<PlannerWindow*>(w)) found.push_back(planner);
    }
    return found;
  };
  // The key goes to a widget of the dialog that is not the button, so it is the mnemonic that
  // opens the planner and not a press on a focused button.
  Find<QWidget>("checksumControlCheck")->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::AltModifier);
  // A mnemonic clicks the button as an animation does, a moment later.
  ASSERT_TRUE(QTest::qWaitFor([&] { return planners().size() == 1; }, 2000));
  EXPECT_TRUE(planners().front()->isVisible());
  EXPECT_EQ(planners().front()->Model().Family, 0);
  planners().front()->close();
  QApplication::processEvents();
  // Processing events outside a running event loop does not carry out deleteLater, so the deferred
  // deletion is sent explicitly. The next line then shows that a closed planner is gone and not
  // just hidden.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(planners().empty());

  // Set up before the event is sent, because the context menu runs until something is chosen; the
  // callback picks the entry and presses Return to end it.
  WhenOpened choose([](QWidget* menu) {
    auto* plan = menu->findChild<QAction*>(QStringLiteral("planAction"));
    ASSERT_NE(plan, nullptr);
    qobject_cast<QMenu*>(menu)->setActiveAction(plan);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5),
                          dialog.mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(&dialog, &event);
  EXPECT_TRUE(choose.Fired());
  EXPECT_EQ(planners().size(), 1u);
}

// With --plan the window takes one file, a plan or a recording, and the option may stand before or
// after it. A second file is a usage error whose text names the option, while two files without
// --plan leave the planner off.
TEST(PlanStartArguments, PlanTakesAtMostOneFile) {
  StartArguments none = ParseStartArguments({"--plan"});
  EXPECT_EQ(none.action, StartArguments::Action::kRun);
  EXPECT_TRUE(none.plan);
  EXPECT_TRUE(none.files.empty());
  StartArguments one = ParseStartArguments({"--plan", "deployment.json"});
  EXPECT_TRUE(one.plan);
  EXPECT_EQ(one.files, std::vector<std::string>{"deployment.json"});
  StartArguments two = ParseStartArguments({"a.hbx", "--plan", "b.json"});
  EXPECT_EQ(two.action, StartArguments::Action::kUsageError);
  EXPECT_NE(two.error.find("--plan"), std::string::npos);
  EXPECT_FALSE(ParseStartArguments({"a.hbx", "b.hbx"}).plan);
  EXPECT_NE(StartHelpText("velmora").find("--plan"), std::string::npos);
}

}  // namespace
}  // namespace velmora::app::test
