// The deployment planner: the settings a person changes before a deployment,
// grouped as the readable report groups them, over the model and the field
// list of velmora-cli plan --set. After each change the plan runs as the
// command runs it (ApplyPlan), and the window shows the verdict, the
// message, the corrections and the estimates as the report prints them.
// Plans are saved as the JSON files velmora-cli plan --plan-file reads.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "model/deployment_model.h"
#include "model/deployment_plan.h"
#include "model/planner_settings.h"
#include "platform/clock.h"
#include "platform/prompt.h"
#include "platform/recording_prompt.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPrinter;
class QScrollArea;
class QSpinBox;
class QTabWidget;

namespace velmora::app {

class PlannerWindow final : public QWidget {
 public:
  // `prompt` shows what cannot be opened or saved; both outlive the window.
  PlannerWindow(const Clock& clock, Prompt& prompt, QWidget* parent = nullptr);
  ~PlannerWindow() override;

  // The three ways to start; each forgets the changes made so far.
  // The defaults of a family (as plan --family F --beams N --frequency HZ).
  void StartFromDefaults(std::int32_t family, std::int32_t beams, double frequency);
  // A recording's imported configuration (as info); false, with a message,
  // when it cannot be read.
  bool OpenRecording(const std::string& path);
  // A saved plan; false, with a message, for a bad file.
  bool OpenPlan(const std::string& path);
  // A plan for a name ending in .json (any case), otherwise a recording.
  bool Open(const std::string& path);
  // Writes the plan (see Plan()); false, with a message, when it cannot.
  bool SavePlan(const std::string& path);

  // A change as the window's editor of the field makes it: `text` as
  // plan --set reads it. Nothing on success, otherwise why not (the plan
  // stays as it was).
  std::optional<std::string> Change(const std::string& field, const std::string& text);

  // What velmora-cli plan --plan-file runs for the window's model: the
  // family defaults and the changes in the order made (for a recording:
  // first every field in which its settings differ from its family's
  // defaults).
  DeploymentPlan Plan() const;
  const DeploymentModel& Model() const { return model_; }
  // The readable report and the messages of the last run, as
  // velmora-cli plan prints them.
  QString ReportText() const;
  // Copy report and Print / PDF.
  void CopyReport() const;
  void PrintReport(QPrinter& printer) const;

  // The Settings and Check tabs (0 and 1) and the report tab (2).
  QTabWidget* Tabs() const { return tabs_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  struct Row {
    const PlannerSetting* setting = nullptr;
    const ModelField* field = nullptr;  // the setting's
    QLabel* name = nullptr;
    QWidget* editor = nullptr;  // QSpinBox, QLineEdit, QCheckBox or QDateTimeEdit
    QLabel* unit = nullptr;
  };

  void BuildSettings(QWidget* page);
  QWidget* MakeEditor(const Row& row);
  void EditorChanged(const Row& row);
  // Sets the field to `value` among the changes and runs the plan.
  void Take(const ModelField& field, ModelFieldValue value);
  // Runs the plan on the base and shows the result.
  void Recompute();
  void ShowModel();
  void ShowEditorValue(const Row& row);
  // The messages of the recording and of the last run, as report lines.
  QStringList MessageLines() const;
  // `report` (WriteModelText's) with those lines.
  QString ReportText(const std::string& report) const;
  void SetSource(const QString& source);
  // StartFromDefaults, keeping the changes made so far.
  void Start(std::int32_t family, std::int32_t beams, double frequency);
  // The frequency at the top; nullopt, with the problem shown, for none.
  std::optional<double> TopFrequency();
  // The family, beams or frequency at the top changed: the changes made so
  // far apply to that family's defaults.
  void TakeTop();
  void ApplyDefaultsFromTop();
  void OpenChosen();
  void SaveChosen();
  void PrintChosen();

  const Clock& clock_;
  Prompt& prompt_;
  RecordingPrompt model_prompt_;  // the model's one message box, listed
  DeploymentModel base_;          // what the changes apply to
  DeploymentModel model_;         // base + changes, run
  DeploymentPlan start_;          // family, beams, frequency of the base
  bool from_recording_ = false;
  bool placed_ = false;
  std::vector<std::string> base_messages_;  // of reading and importing a recording
  std::vector<FieldAssignment> changes_;    // one per field, in the order first made

  QTabWidget* tabs_ = nullptr;
  QSpinBox* family_ = nullptr;
  QSpinBox* beams_ = nullptr;
  QLineEdit* frequency_ = nullptr;
  QLabel* source_ = nullptr;
  QScrollArea* settings_scroll_ = nullptr;
  std::vector<Row> rows_;
  QLabel* problem_ = nullptr;  // why the last change was not taken
  QLabel* verdict_icon_ = nullptr;
  QLabel* verdict_ = nullptr;
  QLabel* message_ = nullptr;
  QLabel* corrections_ = nullptr;
  QLabel* estimates_ = nullptr;
  QLabel* messages_ = nullptr;
  QPlainTextEdit* report_ = nullptr;
};

}  // namespace velmora::app
