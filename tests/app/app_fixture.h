// A main dialog with scripted message boxes and file picker, and recordings
// to feed it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/converter_dialog.h"
#include "app/file_list_ctrl.h"
#include "app/file_picker.h"
#include "app/message_box_prompt.h"
#include "platform/recording_prompt.h"
#include "recording_builder.h"
#include "test_support.h"

namespace velmora::app::test {

// Records as the engine's recording prompt does (answers then No), and the
// override cursor's shape at each message or question; -1 for none. `during`
// runs while each box would be open. A message's folded details go to
// `details`, one per message ("" for none).
class ScriptedPrompt final : public RecordingPrompt, public DetailsPrompt, public ToAllPrompt {
 public:
  std::vector<int> cursors;
  std::vector<std::string> details;
  std::function<void()> during;
  // Answers to the questions that offer "to all", taken first; then Yes or
  // No as for any question. How many such questions came.
  std::deque<Answer> to_all;
  int to_all_asked = 0;
  // The system error of each failure shown, in order.
  std::vector<int> failures;

  void ShowFailure(const std::string& text, int system_error) override {
    failures.push_back(system_error);
    ShowMessage(text);
  }

  Answer AskYesNoToAll(const std::string& question) override {
    ++to_all_asked;
    if (to_all.empty()) return AskYesNo(question) ? Answer::kYes : Answer::kNo;
    questions.push_back(question);
    Open();
    const Answer answer = to_all.front();
    to_all.pop_front();
    return answer;
  }

  void ShowMessage(const std::string& text) override { ShowMessageWithDetails(text, {}); }
  void ShowMessageWithDetails(const std::string& text, const std::string& folded) override {
    RecordingPrompt::ShowMessage(text);
    details.push_back(folded);
    Open();
  }
  bool AskYesNo(const std::string& question) override {
    const bool answer = RecordingPrompt::AskYesNo(question);
    Open();
    return answer;
  }

 private:
  void Open() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    cursors.push_back(cursor == nullptr ? -1 : static_cast<int>(cursor->shape()));
    if (during) during();
  }
};

class ScriptedPicker final : public FilePicker {
 public:
  std::deque<PickResult> results;  // then a cancel
  int calls = 0;

  PickResult PickFiles(QWidget*) override {
    ++calls;
    if (results.empty()) return {};
    PickResult result = results.front();
    results.pop_front();
    return result;
  }
  void Choose(const std::vector<std::string>& paths) {
    results.push_back({PickResult::Outcome::kChosen, paths});
  }
};

// A recording whose first profile is `minute` minutes after 1 March 2026,
// with `profiles` profiles one minute apart.
inline rec::Bytes RecordingBytes(int minute, int profiles = 3, int broken_profile = -1) {
  rec::Recording r = rec::MakeRecording(2, 3, 20, 0x21, 0);
  for (int i = 0; i < profiles; ++i) {
    rec::ProfileSpec p;
    p.id = 0x21;
    const int at = minute + i;
    p.time = rec::ToBcd(2026, 3, 1 + at / 1440, at / 60 % 24, at % 60, 0);
    p.seed = static_cast<std::uint32_t>(minute * 7 + i + 1);
    rec::Bytes record = rec::ProfileRecord(p);
    if (i == broken_profile) rec::BreakChecksum(record);
    r.records.push_back(record);
  }
  return r.Assemble();
}

class DialogTest : public ::testing::Test {
 protected:
  DialogTest() : dialog(prompt, picker) {}

  template <typename T>
  T* Find(const char* name) {
    T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  FileListCtrl* List() { return dialog.FileList(); }

  // Writes name with a recording whose first profile is at `minute`.
  std::string Write(const std::string& name, int minute, int profiles = 3) {
    return dir.Write(name, RecordingBytes(minute, profiles));
  }

  void ShowDialog() {
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  }

  velmora::test::TempDir dir;
  ScriptedPrompt prompt;
  ScriptedPicker picker;
  ConverterDialog dialog;
};

// Runs `action` on the next modal window or popup other than `except` once
// it is open (a modal exec or a menu blocks the test until it closes). A
// watch that never fired is stopped when it goes out of scope.
class WhenOpened {
 public:
  explicit WhenOpened(std::function<void(QWidget*)> action, QWidget* except = nullptr)
      : timer_(new QTimer) {
    timer_->setInterval(10);
    QTimer* timer = timer_;
    bool* fired = &fired_;
    QObject::connect(timer, &QTimer::timeout, [timer, fired, action, except] {
      QWidget* open = QApplication::activePopupWidget();
      if (open == nullptr) open = QApplication::activeModalWidget();
      if (open == nullptr || open == except) return;
      timer->stop();
      *fired = true;
      action(open);
    });
    timer_->start();
  }
  ~WhenOpened() { delete timer_; }
  WhenOpened(const WhenOpened&) = delete;
  WhenOpened& operator=(const WhenOpened&) = delete;
  bool Fired() const { return fired_; }

 private:
  QTimer* timer_;
  bool fired_ = false;
};

}  // namespace velmora::app::test
