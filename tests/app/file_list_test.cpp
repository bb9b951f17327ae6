// Add files, Remove and dropped files: the limit, the order, the selection
// and the picker's failures.
#include <QHeaderView>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "app/elided_label.h"
#include "app/local_path.h"
#include "app_fixture.h"

namespace velmora::app::test {
namespace {

using Outcome = PickResult::Outcome;

// An empty list counts as fully selected, so a caller that needs entries has to check the paths or
// the count as well.
bool AllSelected(const FileListCtrl& list) {
  for (int i = 0; i < list.topLevelItemCount(); ++i) {
    if (!list.topLevelItem(i)->isSelected()) return false;
  }
  return true;
}

// The files start 120, 0 and 1 minutes into the recording day and arrive in two rounds, late and
// middle first. A list that merely appended would end with early, so the expected order needs a
// sort over old and new entries together.
TEST_F(DialogTest, AddFilesOrdersByFirstProfileSelectsAllAndFocusesTheList) {
  const std::string late = Write("late.hbx", 120);
  const std::string early = Write("early.hbz", 0);
  const std::string middle = Write("middle.hby", 1);  // one minute after early
  ShowDialog();
  // Focus starts on another widget; otherwise the hasFocus check at the end could pass without
  // AddFiles having moved it.
  Find<QPushButton>("removeButton")->setFocus();
  // The answer has to be in place before the click, because the click runs the picker before it
  // returns.
  picker.Choose({late, middle});
  Find<QPushButton>("addFilesButton")->click();
  picker.Choose({early});
  dialog.AddFiles();

  EXPECT_EQ(picker.calls, 2);
  EXPECT_EQ(List()->Paths(), (std::vector<std::string>{early, middle, late}));
  EXPECT_TRUE(AllSelected(*List()));
  EXPECT_EQ(List()->SelectedPaths(), List()->Paths());
  EXPECT_TRUE(List()->hasFocus());
  EXPECT_TRUE(prompt.messages.empty());
}

// Add, a drop and a second Add of what the list holds: each file once.
TEST_F(DialogTest, AFileAlreadyListedIsNotAddedAgain) {
  const std::string path = Write("run.hbx", 0);
  const std::string other = Write("other.hbx", 5);
  // The same path twice in one choice: duplicates have to be caught within a single result, not
  // just against what the list already holds.
  picker.Choose({path, path});
  dialog.AddFiles();
  dialog.AddPaths({other, path});
  picker.Choose({other});
  dialog.AddFiles();
  EXPECT_EQ(List()->Paths(), (std::vector<std::string>{path, other}));
  EXPECT_TRUE(prompt.messages.empty());
}

// The limit cuts by the order of the choice, not by time. r0 to r63 start at minutes 70 down to 7
// and get in; r64 to r69, at minutes 6 to 1, are the earliest and are still the ones left out.
// Sorting comes after the cut.
TEST_F(DialogTest, SeventyFilesAddTheFirstSixtyFourAndNameTheRest) {
  std::vector<std::string> paths;
  // Returned newest first, so the sort reverses them.
  for (int i = 0; i < 70; ++i) paths.push_back(Write("r" + std::to_string(i) + ".hbx", 70 - i, 1));
  picker.Choose(paths);
  dialog.AddFiles();

  // The first 64 as chosen, then turned round: r63 at minute 7 leads and r0 at minute 70 ends the
  // list.
  std::vector<std::string> expected(paths.begin(), paths.begin() + 64);
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(List()->Paths(), expected);
  EXPECT_EQ(prompt.messages, std::vector<std::string>{"64 recordings at most: 6 were not added"});
  std::string names;
  // The details name the six rejected paths in the order chosen, with a carriage return between
  // two names and none at the end.
  for (int i = 64; i < 70; ++i) names += (names.empty() ? "" : "\r") + paths[i];
  EXPECT_EQ(prompt.details, std::vector<std::string>{names});
  prompt.messages.clear();
  prompt.details.clear();

  // With 64 entries, removing 10 and adding 12 adds 10 of them.
  for (int i = 0; i < List()->topLevelItemCount(); ++i)
    List()->topLevelItem(i)->setSelected(i < 10);
  // Adding had left the entries selected, so the loop above has to deselect rows 10 to 63 as well
  // as keep 0 to 9. Removing then leaves 64 - 10 = 54.
  dialog.RemoveSelected();
  ASSERT_EQ(List()->topLevelItemCount(), 54);
  std::vector<std::string> more;
  // Minutes 500 to 511 lie after those of the entries still listed, at most 70, so whatever is
  // added lands at the end in the order chosen and can be checked as the last ten.
  for (int i = 0; i < 12; ++i) more.push_back(Write("m" + std::to_string(i) + ".hbx", 500 + i, 1));
  picker.Choose(more);
  dialog.AddFiles();
  EXPECT_EQ(List()->topLevelItemCount(), 64);
  const std::vector<std::string> now = List()->Paths();
  EXPECT_EQ(std::vector<std::string>(now.end() - 10, now.end()),
            std::vector<std::string>(more.begin(), more.begin() + 10));
  EXPECT_EQ(prompt.messages, std::vector<std::string>{"64 recordings at most: 2 were not added"});
  // Room for 10 of 12: m0 to m9 go in, and m10 and m11 are named in the details.
  EXPECT_EQ(prompt.details, std::vector<std::string>{more[10] + "\r" + more[11]});

  // A drop into the full list: one, said in the singular.
  prompt.messages.clear();
  prompt.details.clear();
  const std::string late = Write("late.hbx", 900, 1);
  // A drop passes through the same limit as the picker: with 64 entries there is no room, so the
  // one path is reported instead of added.
  dialog.AddPaths({late});
  EXPECT_EQ(prompt.messages, std::vector<std::string>{"64 recordings at most: 1 was not added"});
  EXPECT_EQ(prompt.details, std::vector<std::string>{late});
}

// AddFiles sorts and selects even when the picker brings nothing, because a listed file may have
// changed on disk since the last sort.
TEST_F(DialogTest, CancelAddsNothingButSortsAndSelectsAgain) {
  const std::string a = Write("a.hbx", 0);
  const std::string b = Write("b.hbx", 10);
  picker.Choose({a, b});
  dialog.AddFiles();
  ASSERT_EQ(List()->Paths(), (std::vector<std::string>{a, b}));

  // a's recording now starts after b's; only a new sort can tell.
  dir.Write("a.hbx", RecordingBytes(20));
  // The selection is emptied first, so finding everything selected afterwards shows that the
  // cancelled call did it.
  List()->clearSelection();
  dialog.AddFiles();  // the picker cancels
  EXPECT_EQ(List()->Paths(), (std::vector<std::string>{b, a}));
  EXPECT_TRUE(AllSelected(*List()));
  EXPECT_TRUE(prompt.messages.empty());
}

// An outcome other than a choice must leave the list alone. Cancelling is silent, while the other
// three outcomes each show one message.
TEST_F(DialogTest, PickerFailuresShowTheirMessageAndLeaveTheList) {
  const struct {
    Outcome outcome;
    const char* message;  // nullptr: none
  } cases[] = {
      {Outcome::kCancelled, nullptr},
      {Outcome::kInvalidName, "Invalid filename."},
      {Outcome::kTooManyFiles, "Too many files selected."},
      {Outcome::kFailed, "File open failed"},
  };
  const std::string kept = Write("kept.hbx", 0);
  dialog.AddPaths({kept});
  for (const auto& c : cases) {
    prompt.messages.clear();
    // Even the failed results carry a readable file. The list staying at the one kept entry shows
    // that the outcome decides, not whether paths came along.
    picker.results.push_back({c.outcome, {Write("other.hbx", 5)}});
    dialog.AddFiles();
    EXPECT_EQ(List()->Paths(), std::vector<std::string>{kept});
    if (c.message == nullptr) {
      EXPECT_TRUE(prompt.messages.empty());
    } else {
      EXPECT_EQ(prompt.messages, std::vector<std::string>{c.message});
    }
  }
}

// However long their names together: no result buffer limits a choice.
TEST_F(DialogTest, LongNamesAreAllAdded) {
  std::vector<std::string> many;
  std::size_t chars = 0;
  for (int i = 0; i < 18; ++i) {
    // Each name alone is 86 or 87 characters (80 + 1 + one or two digits + 4), so 18 of them pass
    // 1024 whatever the folder's length. The start minutes rise with i, so sorting keeps the order
    // of the choice.
    many.push_back(Write(std::string(80, 'n') + "-" + std::to_string(i) + ".hbx", i, 1));
    chars += many.back().size();
  }
  // Guards the test's own premise: with shorter names it would still pass but prove nothing about
  // long choices.
  ASSERT_GT(chars, 1024u);
  picker.Choose(many);
  dialog.AddFiles();
  EXPECT_EQ(List()->Paths(), many);
  EXPECT_TRUE(prompt.messages.empty());
}

// A path that cannot be opened stays listed; the sort only reports it. It is the user who decides
// whether to remove it.
TEST_F(DialogTest, UnreadableRecordingsAreReportedBySortAndKept) {
  const std::string missing = (dir.path() / "gone.hbx").string();
  const std::string good = Write("good.hbx", 0);
  picker.Choose({missing, good});
  dialog.AddFiles();
  EXPECT_EQ(List()->topLevelItemCount(), 2);
  // The loop below passes on an empty vector, so at least one message has to be demanded first.
  // How many there are is left to the next test.
  ASSERT_FALSE(prompt.messages.empty());
  for (const std::string& m : prompt.messages) EXPECT_EQ(m, "Unable to open:\r" + missing);
}

// A short recording among many is compared many times by one sort, but
// reported once per sort.
TEST_F(DialogTest, ASortReportsEachFileOnce) {
  std::vector<std::string> paths;
  for (int i = 0; i < 40; ++i) paths.push_back(Write("r" + std::to_string(i) + ".hbx", 40 - i, 1));
  // A file of 100 bytes exists and opens but ends too early, so it gets a different message from
  // the missing one.
  const std::string short_one = dir.Write("short.hbx", rec::Bytes(100, 0));
  const std::string missing = (dir.path() / "gone.hbx").string();
  // Placed in the middle of the 40 good files, where a sort has many neighbours to compare it
  // with. With the missing one the total is 42, below the limit of 64, so no limit message mixes
  // in.
  paths.insert(paths.begin() + 20, short_one);
  paths.push_back(missing);
  dialog.AddPaths(paths);
  const std::vector<std::string> once = {"Data missing in:\r" + short_one,
                                         "Unable to open:\r" + missing};
  std::vector<std::string> seen = prompt.messages;
  // Which of the two is reported first depends on the sort's comparisons, so the messages are put
  // in alphabetical order to match: "Data missing" before "Unable to open".
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, once);
  // The next sort reports them again, once.
  prompt.messages.clear();
  dialog.AddFiles();  // cancelled: sorts all the same
  seen = prompt.messages;
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, once);
}

TEST_F(DialogTest, RemoveDeletesTheSelectedEntries) {
  std::vector<std::string> paths;
  for (int i = 0; i < 4; ++i) paths.push_back(Write("r" + std::to_string(i) + ".hbx", i));
  dialog.AddPaths(paths);

  List()->clearSelection();
  // With nothing selected, Remove has to leave the list as it was rather than fall back on some
  // current entry.
  Find<QPushButton>("removeButton")->click();
  EXPECT_EQ(List()->Paths(), paths);

  // Rows 1 and 3 are not neighbours: once row 1 is gone the old row 3 is row 2, so a removal that
  // walked by stale row numbers would take the wrong entry or none.
  List()->topLevelItem(1)->setSelected(true);
  List()->topLevelItem(3)->setSelected(true);
  dialog.RemoveSelected();
  EXPECT_EQ(List()->Paths(), (std::vector<std::string>{paths[0], paths[2]}));

  dialog.AddPaths({paths[1]});  // selects all again
  Find<QPushButton>("removeButton")->click();
  EXPECT_EQ(List()->topLevelItemCount(), 0);
}

TEST_F(DialogTest, DroppedFilesAreAddedSortedAndSelected) {
  const std::string late = Write("late.hbx", 30);
  const std::string early = Write("early.hbx", 0);
  ShowDialog();
  auto* mime = new QMimeData;
  mime->setUrls({QUrl::fromLocalFile(ToQString(late)), QUrl::fromLocalFile(ToQString(early))});
  // The list is a scroll area, whose drag and drop events arrive at its viewport, so the test
  // sends them there and not to the list itself.
  const QPoint at = List()->viewport()->rect().center();
  // The enter event comes before the drop, as in a real drag, where Qt delivers a drop only to a
  // widget that accepted the drag.
  QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(List()->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(List()->viewport(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(List()->Paths(), (std::vector<std::string>{early, late}));
  EXPECT_TRUE(AllSelected(*List()));
  // The events hold a plain pointer to the data and never delete it, so the test owns it and has
  // to keep it until both have been handled.
  delete mime;
}

// Each entry shows its file's name first, then its folder, elided in the
// middle where it does not fit, with the full path as tooltip, and the time
// of its first profile, the order of the list. What the list holds and
// converts are still the full paths.
TEST_F(DialogTest, EntriesShowNameFolderAndFirstProfileTime) {
  // 61 minutes after midnight, so the time column has to carry into the hours: 01:01:00.
  const std::string late = Write("late.hbx", 61);
  const std::string early = Write("early.hbz", 0);
  const std::string empty = dir.Write("empty.hby", {});
  dialog.AddPaths({late, early, empty});
  ASSERT_EQ(List()->topLevelItemCount(), 3);
  // The empty one compares with nothing and stays where the sort leaves it.
  EXPECT_EQ(List()->Paths(), (std::vector<std::string>{early, late, empty}));
  EXPECT_EQ(List()->SelectedPaths(), List()->Paths());
  const QString folder = ToQString(dir.path().string());
  const struct {
    std::string path;
    const char* name;
    const char* time;
  } rows[] = {
      {early, "early.hbz", "2026-03-01 00:00:00"},
      {late, "late.hbx", "2026-03-01 01:01:00"},
      {empty, "empty.hby", "unknown"},
  };
  for (int i = 0; i < 3; ++i) {
    const QTreeWidgetItem* item = List()->topLevelItem(i);
    EXPECT_EQ(
        item->text(0).toStdString(),
        (QString::fromUtf8(rows[i].name) + QString::fromUtf8(" \u2014 ") + folder).toStdString());
    EXPECT_EQ(item->toolTip(0).toStdString(), rows[i].path);
    EXPECT_EQ(item->text(1).toStdString(), rows[i].time);
  }
  // These settings depend on each other: the first column takes the width left over and there is
  // no horizontal scroll bar, so a long entry has to be elided to be readable.
  EXPECT_EQ(List()->textElideMode(), Qt::ElideMiddle);
  EXPECT_EQ(List()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(List()->header()->sectionResizeMode(0), QHeaderView::Stretch);
  EXPECT_TRUE(List()->header()->isSortIndicatorShown());
  // The sort arrow stands over the time column, the one the order comes from, not over the names.
  EXPECT_EQ(List()->header()->sortIndicatorSection(), 1);
}

TEST(EntryTextTest, NameFirstThenFolder) {
  EXPECT_EQ(EntryText("/data/run 7/a.hbx"), QString::fromUtf8("a.hbx \u2014 /data/run 7"));
  // A file in the root keeps "/" as its folder, while a bare name below gets neither dash nor
  // folder.
  EXPECT_EQ(EntryText("/a.hbx"), QString::fromUtf8("a.hbx \u2014 /"));
  EXPECT_EQ(EntryText("a.hbx"), QStringLiteral("a.hbx"));
}

// Twenty long names in a deep folder: the folder goes first, then the
// name's middle; each entry still shows its own number and extension.
TEST_F(DialogTest, ElidedEntriesKeepTheEndOfTheirName) {
  std::string deep = "recordings";
  for (int i = 0; i < 6; ++i) deep += "/deployment-folder-" + std::to_string(i);
  std::filesystem::create_directories(dir.path() / deep);
  std::vector<std::string> paths;
  for (int i = 0; i < 20; ++i) {
    // Padded to two digits, so 7 becomes "07" and the names are equally long. File i starts i
    // minutes in, so after sorting row i shows number i.
    const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
    paths.push_back(
        Write(deep + "/deployment_north_sea_mooring_2024_station_A_part_" + number + ".hbx", i, 1));
  }
  dialog.AddPaths(paths);
  ShowDialog();
  const int width = List()->columnWidth(0);
  for (int row = 0; row < 20; ++row) {
    const std::string number = (row < 10 ? "0" : "") + std::to_string(row);
    const QString shown = List()->ShownText(row);
    // Tested with contains rather than at the end, because part of the folder may follow the name
    // where there is room.
    EXPECT_TRUE(shown.contains(QString::fromStdString("_" + number + ".hbx")))
        << shown.toStdString();
    EXPECT_LE(List()->fontMetrics().horizontalAdvance(shown), width);
  }

  // From here ElideEntry is called directly with chosen widths; the path is made up and needs no
  // file on disk.
  const QFontMetrics metrics = List()->fontMetrics();
  const QString name = QStringLiteral("deployment_north_sea_mooring_2024_station_A_part_07.hbx");
  const QString folder = QStringLiteral("/data/cruise-2024/moorings/north-sea/raw");
  const QString full = EntryText((folder + QLatin1Char('/') + name).toStdString());
  const int name_width = metrics.horizontalAdvance(name + QString::fromUtf8(" \u2014 "));
  // From wide to narrow: the whole entry fits; 15 ellipsis widths beyond name and dash leave room
  // for a piece of the folder; 2 pixels beyond leave none; half the name's width forces its middle
  // out. Widths are measured in the list's font, so the cases hold whatever font the machine has.
  const struct {
    int width;
    bool whole_name;  // else its middle is elided
    bool folder;      // part of the folder shown
  } cases[] = {
      {metrics.horizontalAdvance(full), true, true},
      {name_width + 15 * metrics.horizontalAdvance(QChar(0x2026)), true, true},
      {name_width + 2, true, false},
      {name_width / 2, false, false},
  };
  for (const auto& c : cases) {
    const QString shown = ElideEntry(name, folder, metrics, c.width);
    SCOPED_TRACE(shown.toStdString());
    EXPECT_LE(metrics.horizontalAdvance(shown), c.width);
    EXPECT_EQ(shown.startsWith(name), c.whole_name);
    EXPECT_EQ(shown.contains(QStringLiteral("/data")), c.folder);
    EXPECT_TRUE(shown.contains(QStringLiteral("_07.hbx")));
  }
  // The progress window's "Converting i of n: NAME" elides the name alike.
  ElidedLabel label;
  // The width is the fixed start plus half the name's, so the name has to be elided while the
  // start stays whole.
  label.resize(name_width / 2 + metrics.horizontalAdvance(QStringLiteral("Converting 3 of 20: ")),
               20);
  label.SetStartAndName(QStringLiteral("Converting 3 of 20: "), name);
  EXPECT_TRUE(label.ShownText().startsWith(QStringLiteral("Converting 3 of 20: deploy")));
  EXPECT_TRUE(label.ShownText().endsWith(QStringLiteral("_07.hbx")));
  EXPECT_TRUE(label.ShownText().contains(QChar(0x2026)));
}

}  // namespace
}  // namespace velmora::app::test
