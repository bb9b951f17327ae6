/*
 * Edits a deployment's settings and shows at once what the model makes of them: verdict,
 * corrections, estimates, messages and the full report. The state is a starting point (start_, or
 * base_ while from_recording_ is set) and changes_, the assignments laid over it. An accepted edit
 * goes into changes_ and is followed by Recompute, which rebuilds model_ from the starting point
 * and has ShowModel refill the widgets. The setting editors thus mirror model_, and are filled
 * with their signals blocked, since filling them would otherwise count as editing.
 */
#include "app/planner_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <sstream>
#include <utility>
#include <variant>

#include "app/local_path.h"
#include "app/texts.h"
#include "app/window_placement.h"
#include "convert/messages.h"
#include "format/config_blocks.h"
#include "model/model_fields.h"
#include "model/model_loading.h"
#include "model/model_report.h"
#include "model/report_sections.h"
#include "plan/plan_file.h"
#include "platform/buffered_reader.h"
#include "platform/byte_stream.h"
#include "platform/ole_date.h"
#include "platform/text_format.h"

namespace velmora::app {
namespace {

QString Text(const char* utf8) {
  return QString::fromUtf8(utf8);
}

QString Text(const std::string& utf8) {
  return QString::fromStdString(utf8);
}

constexpr char kDateFormat[] = "yyyy-MM-dd HH:mm:ss";
// The form plan --set reads a date in.
constexpr char kSetDateFormat[] = "yyyy-MM-ddTHH:mm:ss";

// "m", "s, 0 to 65535": the unit, then what the field accepts.
QString UnitAndRange(const PlannerSetting& setting, const ModelField& field) {
  QString range;
  if (setting.on_off) {
    range = QStringLiteral("on or off");
  } else if (const std::optional<IntegerBounds> bounds = IntegerBoundsOf(field)) {
    range = QStringLiteral("%1 to %2").arg(bounds->low).arg(bounds->high);
  }
  QString unit = Text(setting.unit);
  // The comma goes between two parts only: a field without bounds shows "m" alone, one without a
  // unit just "0 to 65535".
  if (!unit.isEmpty() && !range.isEmpty()) unit += QStringLiteral(", ");
  return unit + range;
}

// A message line as the command-line tool prints it: "\r" as a blank.
QString MessageLine(const std::string& message) {
  QString text = Text(message);
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  return QStringLiteral("Message: ") + text;
}

// Null stands for a section the report does not have and gives an empty text. Under a heading the
// lines keep whatever indentation they have; without one they are trimmed to stand flush.
QString SectionText(const ReportSection* section, bool with_heading) {
  if (section == nullptr) return QString();
  QStringList lines;
  if (with_heading) lines << Text(section->heading);
  for (const std::string& line : section->lines) {
    lines << (with_heading ? Text(line) : Text(line).trimmed());
  }
  return lines.join(QLatin1Char('\n'));
}

QLabel* MakeText(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // Has to follow the interaction flags, because QLabel changes its focus policy itself when its
  // text becomes selectable. The labels stay out of the Tab order this way.
  label->setFocusPolicy(Qt::NoFocus);
  return label;
}

// suffix() is what follows the last dot, so "site.plan.JSON" counts too.
bool EndsWithJson(const std::string& path) {
  return QFileInfo(ToQString(path)).suffix().compare(QStringLiteral("json"), Qt::CaseInsensitive) ==
         0;
}

}  // namespace

// Builds the widgets, then fills them from the defaults. Both models can start out zeroed:
// Recompute replaces model_ before anything is shown, and base_ is not read until OpenRecording
// has filled it.
PlannerWindow::PlannerWindow(const Clock& clock, Prompt& prompt, QWidget* parent)
    : QWidget(parent, Qt::Window),
      clock_(clock),
      prompt_(prompt),
      base_(DeploymentModel::Zeroed{}, {clock_, model_prompt_}),
      model_(DeploymentModel::Zeroed{}, {clock_, model_prompt_}) {
  setObjectName(QStringLiteral("plannerWindow"));
  setWindowTitle(Text(texts::kPlannerCaption));
  auto* layout = new QVBoxLayout(this);

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("plannerTabs"));
  layout->addWidget(tabs_, 1);

  auto* settings_page = new QWidget(tabs_);
  BuildSettings(settings_page);
  tabs_->addTab(settings_page, Text(texts::kPlannerSettingsTab));

  auto* check_scroll = new QScrollArea(tabs_);
  check_scroll->setObjectName(QStringLiteral("plannerCheckScroll"));
  check_scroll->setWidgetResizable(true);
  auto* check_page = new QWidget(check_scroll);
  auto* check_layout = new QVBoxLayout(check_page);
  message_ = MakeText("checkMessage", check_page);
  corrections_ = MakeText("checkCorrections", check_page);
  estimates_ = MakeText("checkEstimates", check_page);
  messages_ = MakeText("checkMessages", check_page);
  for (QLabel* label : {message_, corrections_, estimates_, messages_}) {
    check_layout->addWidget(label);
  }
  check_layout->addStretch(1);
  check_scroll->setWidget(check_page);
  tabs_->addTab(check_scroll, Text(texts::kPlannerCheckTab));

  report_ = new QPlainTextEdit(tabs_);
  report_->setObjectName(QStringLiteral("reportText"));
  report_->setReadOnly(true);
  report_->setLineWrapMode(QPlainTextEdit::NoWrap);
  report_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  tabs_->addTab(report_, Text(texts::kPlannerReportTab));

  // The verdict stays in sight whichever tab is open.
  auto* banner = new QHBoxLayout;
  verdict_icon_ = new QLabel(this);
  verdict_icon_->setObjectName(QStringLiteral("verdictIcon"));
  verdict_ = new QLabel(this);
  verdict_->setObjectName(QStringLiteral("verdictLabel"));
  verdict_->setTextFormat(Qt::PlainText);
  banner->addWidget(verdict_icon_);
  banner->addWidget(verdict_, 1);
  layout->addLayout(banner);

  auto* buttons = new QGridLayout;
  auto* open = new QPushButton(Text(texts::kPlannerOpen), this);
  open->setObjectName(QStringLiteral("plannerOpen"));
  auto* save = new QPushButton(Text(texts::kPlannerSave), this);
  save->setObjectName(QStringLiteral("plannerSave"));
  auto* copy = new QPushButton(Text(texts::kPlannerCopy), this);
  copy->setObjectName(QStringLiteral("plannerCopy"));
  auto* print = new QPushButton(Text(texts::kPlannerPrint), this);
  print->setObjectName(QStringLiteral("plannerPrint"));
  auto* close = new QPushButton(Text(texts::kPlannerClose), this);
  close->setObjectName(QStringLiteral("plannerClose"));
  buttons->addWidget(open, 0, 0);
  buttons->addWidget(save, 0, 1);
  buttons->addWidget(copy, 0, 2);
  buttons->addWidget(print, 1, 0);
  buttons->addWidget(close, 1, 2);
  layout->addLayout(buttons);
  connect(open, &QPushButton::clicked, this, [this] { OpenChosen(); });
  connect(save, &QPushButton::clicked, this, [this] { SaveChosen(); });
  connect(copy, &QPushButton::clicked, this, [this] { CopyReport(); });
  connect(print, &QPushButton::clicked, this, [this] { PrintChosen(); });
  connect(close, &QPushButton::clicked, this, [this] { this->close(); });

  // Tabbing through the settings keeps the one with the focus in sight.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    // `now` is null when no widget of the application has the focus. The scroll area already has
    // its widget here, since BuildSettings ran earlier in the constructor.
    if (now != nullptr && settings_scroll_->widget()->isAncestorOf(now)) {
      settings_scroll_->ensureWidgetVisible(now);
    }
  });

  // Needs the widgets built above, as it ends in ShowModel, which writes to the settings, the tabs
  // and the banner alike. It also comes before the sizing below, so that sizeHint sees the texts
  // filled in.
  StartFromDefaults(0, 3, 2000000.0);
  // Room for the settings where the screen has it; never beyond the screen.
  FitAndPlace(this, sizeHint().expandedTo(QSize(640, 560)), parent);
}

PlannerWindow::~PlannerWindow() = default;

// Lays out the top fields, the source line, one row per planner setting and the problem line. The
// rows' connections keep pointers to elements of rows_, so rows_ must not grow or be reordered
// afterwards.
void PlannerWindow::BuildSettings(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  auto* top = new QGridLayout;
  auto* family_label = new QLabel(Text(texts::kPlannerFamily), page);
  family_ = new QSpinBox(page);
  family_->setObjectName(QStringLiteral("plannerFamily"));
  // A QSpinBox ends at 99 unless told otherwise; with the full int range ShowModel can show
  // whatever family a plan or recording carries without having it clamped.
  family_->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  family_label->setBuddy(family_);
  auto* beams_label = new QLabel(Text(texts::kPlannerBeams), page);
  beams_ = new QSpinBox(page);
  beams_->setObjectName(QStringLiteral("plannerBeams"));
  // ShowModel clamps a recording's count to this same range, so the two have to change together.
  beams_->setRange(1, 32767);
  beams_label->setBuddy(beams_);
  auto* frequency_label = new QLabel(Text(texts::kPlannerFrequency), page);
  frequency_ = new QLineEdit(page);
  frequency_->setObjectName(QStringLiteral("plannerFrequency"));
  frequency_label->setBuddy(frequency_);
  auto* defaults = new QPushButton(Text(texts::kPlannerDefaults), page);
  defaults->setObjectName(QStringLiteral("plannerDefaults"));
  defaults->setToolTip(Text(texts::kPlannerDefaultsTip));
  top->addWidget(family_label, 0, 0);
  top->addWidget(family_, 0, 1);
  top->addWidget(beams_label, 0, 2);
  top->addWidget(beams_, 0, 3);
  top->addWidget(frequency_label, 1, 0);
  top->addWidget(frequency_, 1, 1);
  top->addWidget(defaults, 1, 2, 1, 2);
  top->setColumnStretch(1, 1);
  top->setColumnStretch(3, 1);
  layout->addLayout(top);
  connect(defaults, &QPushButton::clicked, this, [this] { ApplyDefaultsFromTop(); });
  // With tracking on, typing 300 would start the plan over for 3 and for 30 on the way, and the
  // first digit would already leave an opened recording.
  family_->setKeyboardTracking(false);
  beams_->setKeyboardTracking(false);
  connect(family_, &QSpinBox::valueChanged, this, [this] { TakeTop(); });
  connect(beams_, &QSpinBox::valueChanged, this, [this] { TakeTop(); });
  connect(frequency_, &QLineEdit::editingFinished, this, [this] {
    const std::optional<double> hz = ParseDouble(frequency_->text().trimmed().toStdString());
    // editingFinished also comes when the focus just leaves the field. Without a recording an
    // unchanged frequency is therefore passed over, while text that does not parse goes on to
    // TakeTop and is reported there.
    if (!hz || from_recording_ || *hz != start_.frequency) TakeTop();
  });

  source_ = new QLabel(page);
  source_->setObjectName(QStringLiteral("plannerSource"));
  source_->setTextFormat(Qt::PlainText);
  layout->addWidget(source_);

  settings_scroll_ = new QScrollArea(page);
  settings_scroll_->setObjectName(QStringLiteral("plannerSettingsScroll"));
  settings_scroll_->setWidgetResizable(true);
  auto* list = new QWidget(settings_scroll_);
  auto* groups = new QVBoxLayout(list);
  QGroupBox* box = nullptr;
  QGridLayout* grid = nullptr;
  std::optional<PlannerGroup> group;
  rows_.reserve(PlannerSettings().size());
  for (const PlannerSetting& setting : PlannerSettings()) {
    // A box is begun whenever the group differs from that of the setting before, so
    // PlannerSettings has to list a group's settings together: a group split in two would get two
    // boxes. The optional starts out empty, which makes the first setting open one.
    if (group != setting.group) {
      group = setting.group;
      box = new QGroupBox(Text(PlannerGroupTitle(setting.group)), list);
      grid = new QGridLayout(box);
      grid->setColumnStretch(1, 1);
      groups->addWidget(box);
    }
    Row row;
    // The row keeps addresses, so the settings and fields must live in storage that outlasts the
    // window.
    row.setting = &setting;
    row.field = &FieldOf(setting);
    row.name = new QLabel(Text(setting.name), box);
    row.name->setObjectName(QStringLiteral("name_") + Text(setting.name));
    row.editor = MakeEditor(row);
    row.editor->setParent(box);
    row.unit = new QLabel(UnitAndRange(setting, *row.field), box);
    row.name->setBuddy(row.editor);
    // Two lines: the meaning, then the name with its unit and range. ShowModel takes the first two
    // lines of this tip as its base, so a line break inside the meaning would cost the tip its
    // second part.
    const QString tip =
        Text(setting.meaning) + QLatin1Char('\n') + Text(setting.name) +
        (row.unit->text().isEmpty() ? QString()
                                    : QStringLiteral(" (") + row.unit->text() + QLatin1Char(')'));
    for (QWidget* w :
         {static_cast<QWidget*>(row.name), row.editor, static_cast<QWidget*>(row.unit)}) {
      w->setToolTip(tip);
    }
    // An empty QGridLayout already counts one row, so a box's first setting lands in row 1 and the
    // next in row 2.
    const int at = grid->rowCount();
    grid->addWidget(row.name, at, 0);
    grid->addWidget(row.editor, at, 1);
    grid->addWidget(row.unit, at, 2);
    rows_.push_back(row);
  }
  groups->addStretch(1);
  settings_scroll_->setWidget(list);
  layout->addWidget(settings_scroll_, 1);

  problem_ = new QLabel(page);
  problem_->setObjectName(QStringLiteral("plannerProblem"));
  problem_->setTextFormat(Qt::PlainText);
  problem_->setWordWrap(true);
  problem_->setStyleSheet(QStringLiteral("color: #b00000"));
  problem_->hide();
  layout->addWidget(problem_);

  // The editors' signals go out only once rows_ no longer moves.
  for (const Row& row : rows_) {
    const Row* r = &row;
    if (auto* spin = qobject_cast<QSpinBox*>(row.editor)) {
      connect(spin, &QSpinBox::valueChanged, this, [this, r] { EditorChanged(*r); });
    } else if (auto* check = qobject_cast<QCheckBox*>(row.editor)) {
      connect(check, &QCheckBox::toggled, this, [this, r] { EditorChanged(*r); });
    } else if (auto* date = qobject_cast<QDateTimeEdit*>(row.editor)) {
      connect(date, &QDateTimeEdit::editingFinished, this, [this, r] { EditorChanged(*r); });
    } else if (auto* line = qobject_cast<QLineEdit*>(row.editor)) {
      // Read when finished and not at each keystroke: a half-typed value could be refused, and
      // ShowEditorValue would rewrite the line under the user's cursor.
      connect(line, &QLineEdit::editingFinished, this, [this, r] { EditorChanged(*r); });
    }
  }
}

// Picks the editor by the kind of field. On/off is tested before the integer bounds because such a
// setting is held as an integer as well. EditorChanged and ShowEditorValue recognise the editor by
// qobject_cast, so a new kind needs a branch in both, and a connection in BuildSettings.
QWidget* PlannerWindow::MakeEditor(const Row& row) {
  const ModelField& field = *row.field;
  const QString name = QStringLiteral("setting_") + Text(row.setting->name);
  QWidget* editor = nullptr;
  if (row.setting->on_off) {
    editor = new QCheckBox;
  } else if (field.date) {
    auto* date = new QDateTimeEdit;
    date->setDisplayFormat(QString::fromLatin1(kDateFormat));
    // An OLE date covers the years 100 to 9999. With a narrower range the editor would clamp dates
    // the model can hold, and show another date than the model's.
    date->setMinimumDateTime(QDateTime(QDate(100, 1, 1), QTime(0, 0)));
    date->setMaximumDateTime(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)));
    date->setKeyboardTracking(false);
    editor = date;
  } else if (const std::optional<IntegerBounds> bounds = IntegerBoundsOf(field)) {
    auto* spin = new QSpinBox;
    // QSpinBox counts in int, so a field's bounds have to fit one; the cast would alter wider
    // ones.
    spin->setRange(static_cast<int>(bounds->low), static_cast<int>(bounds->high));
    // One change when the typing is done, not one per digit.
    spin->setKeyboardTracking(false);
    editor = spin;
  } else {
    editor = new QLineEdit;
  }
  editor->setObjectName(name);
  return editor;
}

// Turns what the editor holds into text and parses it as Change does, so both ways of setting a
// field obey the same rules. Refused text is shown in problem_ and leaves changes_ and model_ as
// they were; the editor keeps it for the user to mend.
void PlannerWindow::EditorChanged(const Row& row) {
  QString text;
  if (auto* spin = qobject_cast<QSpinBox*>(row.editor)) {
    text = QString::number(spin->value());
  } else if (auto* check = qobject_cast<QCheckBox*>(row.editor)) {
    text = check->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
  } else if (auto* date = qobject_cast<QDateTimeEdit*>(row.editor)) {
    text = date->dateTime().toString(QString::fromLatin1(kSetDateFormat));
  } else if (auto* line = qobject_cast<QLineEdit*>(row.editor)) {
    text = line->text().trimmed();
  }
  ModelFieldValue value;
  if (const std::optional<std::string> error =
          ParseModelFieldValue(*row.field, text.toStdString(), value)) {
    problem_->setText(Text(row.setting->name) + QStringLiteral(": ") + Text(*error) +
                      QStringLiteral(", got ") + text);
    problem_->show();
    return;
  }
  problem_->hide();
  // Leaving an editor that shows the model's value changes nothing.
  if (SameFieldValue(value, ReadModelField(model_, *row.field))) return;
  Take(*row.field, std::move(value));
}

// Sets a field by its name and returns the reason if the name is unknown or the text does not
// parse; nullopt means the change was taken. Unlike EditorChanged it records a value even if the
// model holds it already.
std::optional<std::string> PlannerWindow::Change(const std::string& name, const std::string& text) {
  const ModelField* field = FindModelField(name);
  if (field == nullptr) return std::string("no model field of that name");
  ModelFieldValue value;
  if (std::optional<std::string> expected = ParseModelFieldValue(*field, text, value)) {
    return expected;
  }
  Take(*field, std::move(value));
  return std::nullopt;
}

// The last step of an accepted edit. The assignment keeps the field's address, so `field` has to
// be an entry of the lasting field table and not a copy; ShowModel also tells fields apart by
// address.
void PlannerWindow::Take(const ModelField& field, ModelFieldValue value) {
  SetAssignment(changes_, {&field, std::move(value)});
  Recompute();
}

// Drops the edits made so far, which Start by itself keeps and lays over the new starting point.
void PlannerWindow::StartFromDefaults(std::int32_t family, std::int32_t beams, double frequency) {
  changes_.clear();
  Start(family, beams, frequency);
}

// Begins a plan from the three top values and leaves an opened recording, together with the
// messages its loading gave. changes_ is not touched, so earlier edits are applied again to the
// new defaults.
void PlannerWindow::Start(std::int32_t family, std::int32_t beams, double frequency) {
  start_ = {family, beams, frequency, {}};
  from_recording_ = false;
  base_messages_.clear();
  SetSource(Text(texts::kPlannerFromDefaults).arg(family));
  Recompute();
}

// Makes a recording's configuration the starting point. The window's state is changed only after
// both failure checks, so a file that cannot be opened or read leaves the present plan in place.
bool PlannerWindow::OpenRecording(const std::string& path) {
  int error = 0;
  const auto source = FileSource::Open(path, error);
  if (!source) {
    prompt_.ShowFailure(std::string(messages::kUnableToOpen) + path, error);
    return false;
  }
  BufferedReader reader(*source);
  const ConfigBlocks raw = ReadConfigBlocks(reader);
  // ReadConfigBlocks returns just the blocks; a read that failed on the way shows in the source,
  // which is asked before the blocks are used.
  if (source->Error() != 0) {
    prompt_.ShowFailure(std::string(messages::kUnableToRead) + path, source->Error());
    return false;
  }
  // The messages are listed with the plan's, not shown as boxes.
  RecordingPrompt listed;
  LoadedModel loaded = LoadModel(raw, {clock_, listed});
  base_ = loaded.model;
  // The model was loaded with `listed`, a local of this function. The new context keeps base_ from
  // depending on it after the return and sends later messages to model_prompt_.
  base_.SetContext({clock_, model_prompt_});
  base_messages_ = BlockMessages(raw, path);
  base_messages_.insert(base_messages_.end(), loaded.messages.begin(), loaded.messages.end());
  from_recording_ = true;
  changes_.clear();
  // While from_recording_ is set, only the family in start_ is read: ShowModel takes beams and
  // frequency from model_, and Recompute begins from base_.
  start_ = {base_.Family, 3, 2000000.0, {}};
  SetSource(Text(texts::kPlannerFromRecording).arg(QFileInfo(ToQString(path)).fileName()));
  Recompute();
  return true;
}

// Reads into a local plan, so a file that is refused leaves the window as it was. The plan is then
// split: its assignments become changes_, where later edits join them, and the rest becomes
// start_. Plan() puts the two together again.
bool PlannerWindow::OpenPlan(const std::string& path) {
  DeploymentPlan plan;
  if (const std::optional<std::string> error = ReadPlanFile(path, plan)) {
    prompt_.ShowMessage(texts::kPlannerBadPlan + *error);
    return false;
  }
  changes_ = std::move(plan.assignments);
  // A moved-from vector is left in an unspecified state; clearing it makes sure that start_
  // carries no assignments and changes_ is the one place for them.
  plan.assignments.clear();
  start_ = std::move(plan);
  from_recording_ = false;
  base_messages_.clear();
  SetSource(Text(texts::kPlannerFromPlan).arg(QFileInfo(ToQString(path)).fileName()));
  Recompute();
  return true;
}

// The suffix alone decides; the content is not looked at first.
bool PlannerWindow::Open(const std::string& path) {
  return EndsWithJson(path) ? OpenPlan(path) : OpenRecording(path);
}

// Writes what Plan() returns, so for an opened recording the file holds the differences from its
// family's defaults and no reference to the recording.
bool PlannerWindow::SavePlan(const std::string& path) {
  if (const std::optional<std::string> error = WritePlanFile(path, Plan())) {
    prompt_.ShowMessage(texts::kPlannerSaveFailed + *error);
    return false;
  }
  return true;
}

// The present settings in the form a plan file holds. Without a recording that is start_ with
// changes_ put back in; with one, the recorded values have to be written out as assignments first.
DeploymentPlan PlannerWindow::Plan() const {
  if (!from_recording_) {
    DeploymentPlan plan = start_;
    plan.assignments = changes_;
    return plan;
  }
  // The recording's settings as changes of its family's defaults; the two
  // flags are the plan's own.
  DeploymentPlan plan;
  plan.family = base_.Family;
  // Replaces values the defaults cannot be built on: a recorded count of 0 beams becomes 3, and a
  // frequency that is NaN, infinite, zero or negative becomes 2000000.0.
  plan.beams = base_.BeamCount >= 1 ? base_.BeamCount : std::int16_t{3};
  plan.frequency =
      std::isfinite(base_.Frequency) && base_.Frequency > 0.0 ? base_.Frequency : 2000000.0;
  RecordingPrompt unseen;
  // Built the way Recompute builds a model from a plan. The differences are later laid over such a
  // model, so taking them from any other would give wrong settings on reopening. The messages
  // raised here concern the comparison alone and are dropped with `unseen`.
  DeploymentModel defaults({clock_, unseen});
  ApplyPlan(defaults, plan);
  const std::span<const ModelField> fields = ModelFields();
  for (FieldChange& c : ChangedFields(defaults, base_)) {
    const std::string_view name = fields[c.field].name;
    if (name == "SettingsImported" || name == "WordsAuthoritative") continue;
    plan.assignments.push_back({&fields[c.field], std::move(c.after)});
  }
  // Laid on last, because an edit has to win over the recorded value of the same field.
  for (const FieldAssignment& change : changes_) SetAssignment(plan.assignments, change);
  return plan;
}

// Rebuilds model_ from the starting point and changes_, then shows it. Beginning afresh instead of
// altering the present model keeps corrections made by an earlier check from being carried into
// the next one.
void PlannerWindow::Recompute() {
  // Cleared before the model is rebuilt, since building and checking it is what fills the list;
  // clearing later would lose the new messages, not clearing would repeat the old.
  model_prompt_.messages.clear();
  if (from_recording_) {
    model_ = base_;
    ApplyAssignments(model_, changes_);
  } else {
    // Constructed afresh each time, as velmora-cli plan constructs it.
    model_ = DeploymentModel({clock_, model_prompt_});
    ApplyPlan(model_, Plan());
  }
  ShowModel();
}

// Reads start_ and from_recording_, so callers set both first. The family is an optional tested
// for presence, so family 0 counts as given; a plan file that names none gets the text for plain
// construction in place of `source`.
void PlannerWindow::SetSource(const QString& source) {
  source_->setText(start_.family || from_recording_ ? source
                                                    : Text(texts::kPlannerFromConstruction));
}

// Shows the model's value in the row's editor. Its signals are blocked meanwhile, or setValue and
// setChecked would call EditorChanged, and through it Recompute, in the middle of ShowModel.
void PlannerWindow::ShowEditorValue(const Row& row) {
  const ModelFieldValue value = ReadModelField(model_, *row.field);
  const QSignalBlocker quiet(row.editor);
  if (auto* spin = qobject_cast<QSpinBox*>(row.editor)) {
    // std::get throws if the value is of another type, so this relies on MakeEditor giving spin
    // boxes to integer fields alone.
    spin->setValue(static_cast<int>(std::get<std::int64_t>(value)));
  } else if (auto* check = qobject_cast<QCheckBox*>(row.editor)) {
    check->setChecked(std::get<std::int64_t>(value) != 0);
  } else if (auto* date = qobject_cast<QDateTimeEdit*>(row.editor)) {
    DateParts p;
    if (SplitOleDate(std::get<double>(value), p)) {
      date->setDateTime(
          QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second)));
    }
  } else if (auto* line = qobject_cast<QLineEdit*>(row.editor)) {
    line->setText(Text(ExactValueText(value)));
    // setText leaves the cursor at the end; at the start, a value too long for the field shows its
    // leading digits.
    line->setCursorPosition(0);
  }
}

// Refills the whole window from model_ and has to run after each change to it, which Recompute
// sees to.
void PlannerWindow::ShowModel() {
  {
    // Unblocked, setValue would call TakeTop and so Start, which would leave the recording just
    // opened. The frequency field needs no blocker, as setText does not emit editingFinished. The
    // inner scope unblocks both spin boxes again right after.
    const QSignalBlocker quiet_family(family_);
    const QSignalBlocker quiet_beams(beams_);
    family_->setValue(start_.family ? *start_.family : model_.Family);
    // A recorded count outside the spin box's range, such as 0, is shown as 1; model_ keeps its
    // own value.
    beams_->setValue(from_recording_ ? std::clamp<int>(model_.BeamCount, 1, 32767) : start_.beams);
    frequency_->setText(
        Text(ExactValueText(from_recording_ ? model_.Frequency : start_.frequency)));
  }
  // The fields the checks changed, with what they were.
  const std::span<const ModelField> fields = ModelFields();
  for (const Row& row : rows_) {
    ShowEditorValue(row);
    const ModelField& field = *row.field;
    const FieldChange* corrected = nullptr;
    for (const FieldChange& c : model_.LastCorrections()) {
      // c.field is an index into ModelFields and both addresses lie in that table, so equal
      // addresses mean the same field. The pointer leads into model_'s own list, which must not
      // change while it is in use.
      if (&fields[c.field] == &field) corrected = &c;
    }
    const bool used = UsedBy(*row.setting, model_);
    for (QWidget* w :
         {static_cast<QWidget*>(row.name), row.editor, static_cast<QWidget*>(row.unit)}) {
      w->setEnabled(used);
    }
    row.name->setProperty("corrected", corrected != nullptr);
    row.name->setStyleSheet(corrected != nullptr
                                ? QStringLiteral("background: #ffe08a; font-weight: bold")
                                : QString());
    // Taken from the editor's tip, which stays as BuildSettings set it, so that lines added to the
    // name's tip on an earlier pass do not pile up.
    QString tip = row.editor->toolTip().section(QLatin1Char('\n'), 0, 1);
    if (corrected != nullptr) {
      tip += QLatin1Char('\n') + Text(texts::kPlannerCorrectedTip)
                                     .arg(Text(ModelValueText(field, corrected->before)),
                                          Text(ModelValueText(field, corrected->after)));
    }
    if (!used) tip += QLatin1Char('\n') + Text(texts::kPlannerUnused);
    row.name->setToolTip(tip);
  }

  std::ostringstream report;
  WriteModelText(report, model_);
  // The check tab is cut from the same text the report tab shows, so the two agree. The headings
  // looked up below have to match those WriteModelText writes; an unmatched one leaves its label
  // empty.
  const std::vector<ReportSection> sections = ReportSections(report.str());
  // Points into `sections`, and is used once more for the verdict's text further down.
  const ReportSection* check = FindSection(sections, "Check:");
  message_->setText(SectionText(check, false));
  corrections_->setText(SectionText(FindSection(sections, "Corrected"), true));
  estimates_->setText(SectionText(FindSection(sections, "Estimates"), true));
  const QStringList message_lines = MessageLines();
  messages_->setText(message_lines.join(QLatin1Char('\n')));
  messages_->setVisible(!message_lines.isEmpty());

  // 0 gives the apply icon in green, 1 the warning; any other value, a negative one included, is
  // shown as critical in red.
  const std::int32_t verdict = model_.LastVerdict();
  const QStyle::StandardPixmap icon = verdict == 0   ? QStyle::SP_DialogApplyButton
                                      : verdict == 1 ? QStyle::SP_MessageBoxWarning
                                                     : QStyle::SP_MessageBoxCritical;
  const int side = style()->pixelMetric(QStyle::PM_SmallIconSize);
  verdict_icon_->setPixmap(style()->standardIcon(icon).pixmap(side, side));
  verdict_->setText(check != nullptr ? Text(check->heading) : Text(VerdictText(verdict)));
  // message_ must have been filled by now, as its text serves as the tip.
  verdict_->setToolTip(message_->text());
  const char* colour = verdict == 0 ? "#006400" : verdict == 1 ? "#9a5b00" : "#b00000";
  verdict_->setStyleSheet(QStringLiteral("font-weight: bold; color: ") + Text(colour));
  verdict_->setProperty("verdict", verdict);

  report_->setPlainText(ReportText(report.str()));
}

// The messages from loading come first and stay while the recording is open; those of the model
// follow and are renewed by each Recompute.
QStringList PlannerWindow::MessageLines() const {
  QStringList lines;
  for (const std::string& m : base_messages_) lines << MessageLine(m);
  for (const std::string& m : model_prompt_.messages) lines << MessageLine(m);
  return lines;
}

QString PlannerWindow::ReportText() const {
  std::ostringstream report;
  WriteModelText(report, model_);
  return ReportText(report.str());
}

// Adds the messages after the model's text, one to a line. The report tab, the clipboard and the
// printout all get their text here and so stay alike.
QString PlannerWindow::ReportText(const std::string& report) const {
  QString text = Text(report);
  for (const QString& line : MessageLines()) text += line + QLatin1Char('\n');
  return text;
}

void PlannerWindow::CopyReport() const {
  QGuiApplication::clipboard()->setText(ReportText());
}

// Prints from a document of its own, in a fixed-width font so that columns set with blanks stay in
// line.
void PlannerWindow::PrintReport(QPrinter& printer) const {
  QTextDocument document;
  document.setDefaultFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  document.setPlainText(ReportText());
  document.print(&printer);
}

// Reads the frequency for TakeTop and ApplyDefaultsFromTop. Text such as "abc", "0" or "-5" shows
// the problem line and gives nullopt, on which both callers leave the plan as it is.
std::optional<double> PlannerWindow::TopFrequency() {
  const std::optional<double> hz = ParseDouble(frequency_->text().trimmed().toStdString());
  if (!hz || !std::isfinite(*hz) || !(*hz > 0.0)) {
    problem_->setText(Text(texts::kPlannerFrequencyExpected) + QStringLiteral(", got ") +
                      frequency_->text());
    problem_->show();
    return std::nullopt;
  }
  problem_->hide();
  return hz;
}

// Starts over from all three top fields, whichever of them changed, and keeps the edits;
// ApplyDefaultsFromTop does the same without them.
void PlannerWindow::TakeTop() {
  if (const std::optional<double> hz = TopFrequency()) {
    Start(family_->value(), beams_->value(), *hz);
  }
}

void PlannerWindow::ApplyDefaultsFromTop() {
  if (const std::optional<double> hz = TopFrequency()) {
    StartFromDefaults(family_->value(), beams_->value(), *hz);
  }
}

void PlannerWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window can be shown more than once; placing it again would undo where the user has moved it
  // since.
  if (placed_) return;
  placed_ = true;
  // A window of its own has had no window to learn the frame's size from:
  // now that it is framed, it is kept inside the screen's available area.
  if (parentWidget() != nullptr || screen() == nullptr) return;
  const QMargins frame = FrameMargins(*this);
  const QRect placed =
      PlacedGeometry(size(), minimumSizeHint(), frame, screen()->availableGeometry(), QRect());
  resize(placed.size());
  // move() sets the frame's outer corner, while the rectangle is that of the contents: with a
  // frame 8 wide on the left and 30 high on top, contents meant for (8, 30) need move(0, 0).
  move(placed.topLeft() - QPoint(frame.left(), frame.top()));
}

void PlannerWindow::OpenChosen() {
  const QString path = QFileDialog::getOpenFileName(this, Text(texts::kPlannerOpenTitle), QString(),
                                                    Text(texts::kPlannerOpenFilter));
  // An empty path means the dialog was cancelled. The result of Open is not needed, since it has
  // already told the user of a failure.
  if (!path.isEmpty()) Open(ToLocalPath(path));
}

void PlannerWindow::SaveChosen() {
  QString path = QFileDialog::getSaveFileName(this, Text(texts::kPlannerSaveTitle), QString(),
                                              Text(texts::kPlannerSaveFilter));
  if (path.isEmpty()) return;
  // Open takes a file for a plan by this suffix alone: saved as plain "site", the plan would be
  // read back as a recording.
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".json");
  SavePlan(ToLocalPath(path));
}

void PlannerWindow::PrintChosen() {
  QPrinter printer;
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() == QDialog::Accepted) PrintReport(printer);
}

void PlannerWindow::keyPressEvent(QKeyEvent* event) {
  // A plain QWidget does not close on Escape as a QDialog does. With a modifier held, the key is
  // passed on like the others.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace velmora::app
