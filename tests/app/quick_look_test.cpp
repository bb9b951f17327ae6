// The quick look: the reduction directly, the loader on recordings and
// converted files, and the window drawn offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

#include "app/app_fixture.h"
#include "app/local_path.h"
#include "app/quick_look_data.h"
#include "app/quick_look_window.h"
#include "app/window_placement.h"
#include "convert/converter.h"
#include "platform/recording_prompt.h"
#include "recording_builder.h"
#include "test_support.h"

namespace velmora::app {
namespace {

// With 20 cells and 3 beams the pattern below gives velocities up to 200 either way and ByteArrayA
// values from 5 (cell 1, beam 1) to 102 (cell 20, beam 3); the tests rely on these limits for the
// colour scales.
constexpr int kBeams = 3;
constexpr int kCells = 20;

// Velocity = cell number x 10 (beam 2 negative), ByteArrayA = cell number
// x 5 + beam; profiles one minute apart; every `damaged_every`th profile's
// checksum broken.
rec::Bytes PatternRecording(int profiles, int damaged_every) {
  rec::Recording r = rec::MakeRecording(2, kBeams, kCells, kProfileShort, 0);
  // The velocities start here as two-byte words, beam after beam, and the ByteArrayA bytes follow
  // right behind them. For 3 beams and 20 cells that is 120 bytes further on.
  const std::size_t v = ProfileArraysOffset(kProfileShort);
  for (int i = 0; i < profiles; ++i) {
    rec::ProfileSpec p;
    p.id = kProfileShort;
    // The date is built from the index: profile 1500 falls on 2 March, 01:00. The day grows
    // without a check, so the pattern suits at most 31 days, or 44640 profiles.
    p.time = rec::ToBcd(2026, 3, 1 + i / 1440, i / 60 % 24, i % 60, 0);
    p.seed = static_cast<std::uint32_t>(i + 1);
    rec::Bytes record = rec::ProfileRecord(p);
    for (int b = 0; b < kBeams; ++b) {
      for (int c = 0; c < kCells; ++c) {
        const int velocity = (c + 1) * 10 * (b == 1 ? -1 : 1);
        rec::PutWord(record, v + 2 * (kCells * b + c), static_cast<std::uint16_t>(velocity));
        record[v + 2 * kBeams * kCells + kCells * b + c] =
            static_cast<std::uint8_t>((c + 1) * 5 + b);
      }
    }
    rec::Seal(record);
    // With damaged_every at 50 the records 49, 99, 149 and 199 are hit. Zero means no damage, and
    // testing for it first also keeps the remainder from dividing by zero.
    if (damaged_every > 0 && i % damaged_every == damaged_every - 1) rec::BreakChecksum(record);
    r.records.push_back(record);
  }
  return r.Assemble();
}

// A profile of one beam and two cells for the reduction.
struct Profile {
  // The arrays live next to the view built from them. Some callers pass the view of a temporary,
  // which lasts until AddProfile has returned, but not longer.
  std::vector<std::int16_t> velocity;
  std::vector<std::uint8_t> array_a;
  ProfileRecordView view;

  Profile(std::uint32_t measurement, int minute, std::int16_t v0, std::int16_t v1,
          std::uint8_t a0 = 1, std::uint8_t a1 = 1)
      : velocity{v0, v1}, array_a{a0, a1} {
    view.measurement = measurement;
    view.time = {2026,
                 3,
                 static_cast<std::uint16_t>(1 + minute / 1440),
                 static_cast<std::uint16_t>(minute / 60 % 24),
                 static_cast<std::uint16_t>(minute % 60),
                 0};
    view.beams = 1;
    view.cells = 2;
    view.velocity = velocity;
    view.byte_array_a = array_a;
    view.byte_array_b = array_a;
  }
};

// Gives the whole set of marked columns, so a comparison also catches a mark where none belongs.
std::set<std::size_t> MarkedColumns(const QuickLookData& d, bool damage) {
  std::set<std::size_t> marked;
  for (std::size_t c = 0; c < d.Columns(); ++c) {
    if (damage ? d.Column(c).Damaged() : d.Column(c).Gap()) marked.insert(c);
  }
  return marked;
}

TEST(QuickLookData, MergingColumnsKeepsTheExtremesAndTheMarks) {
  // Sixteen profiles in at most 4 columns make 4 per column: column 1 holds profiles 4 to 7 with
  // the 900, column 2 holds 8 to 11 with -1000 and 990, and the failure at 13 falls into column 3,
  // as 13 / 4 = 3.
  QuickLookData d(4);
  d.MarkChecksumFailure(13);  // known before the profiles come, as a walk tells it
  for (std::uint32_t i = 0; i < 16; ++i) {
    std::int16_t v0 = 5;
    if (i == 5) v0 = 900;
    if (i == 10) v0 = -1000;
    if (i == 11) v0 = 990;
    d.AddProfile(Profile(i, static_cast<int>(i), v0, -3, static_cast<std::uint8_t>(i), 7).view);
  }
  d.Finish();
  ASSERT_EQ(d.Columns(), 4u);
  EXPECT_EQ(d.ProfilesPerColumn(), 4u);
  EXPECT_EQ(d.Column(1).profiles, 4u);
  EXPECT_EQ(d.VelocityMax(1, 0, 0), 900);
  EXPECT_EQ(d.VelocityMin(1, 0, 0), 5);
  EXPECT_EQ(d.VelocityShown(1, 0, 0), 900);
  // The larger magnitude wins, whichever its sign.
  EXPECT_EQ(d.VelocityMin(2, 0, 0), -1000);
  EXPECT_EQ(d.VelocityMax(2, 0, 0), 990);
  EXPECT_EQ(d.VelocityShown(2, 0, 0), -1000);
  EXPECT_EQ(d.VelocityShown(0, 1, 0), -3);
  EXPECT_EQ(d.ArrayAMin(3, 0, 0), 12);
  EXPECT_EQ(d.ArrayAMax(3, 0, 0), 15);
  EXPECT_EQ(d.VelocityLimit(), 1000);
  EXPECT_EQ(d.ArrayALow(), 0);
  EXPECT_EQ(d.ArrayAHigh(), 15);
  EXPECT_EQ(MarkedColumns(d, true), std::set<std::size_t>({3}));
  EXPECT_EQ(d.Column(2).first_measurement, 8u);
  EXPECT_EQ(d.Column(2).last_measurement, 11u);
}

TEST(QuickLookData, ColumnsStayWithinTheCapacityWhateverTheCount) {
  for (const std::size_t capacity : {std::size_t{1}, std::size_t{7}, std::size_t{800}}) {
    QuickLookData d(capacity);
    for (std::uint32_t i = 0; i < 10000; ++i) {
      d.AddProfile(Profile(i, static_cast<int>(i), 1, 1).view);
      // Checked after each profile, as the columns must not exceed the capacity even for a moment
      // between two merges.
      ASSERT_LE(d.Columns(), capacity);
    }
    d.Finish();
    EXPECT_EQ(d.Profiles(), 10000u);
    // Merging must not go too far either: a capacity of 800 has to keep at least 400 columns, one
    // of 7 at least 4.
    EXPECT_GT(d.Columns() * 2, std::min<std::size_t>(capacity, 10000) - 1) << capacity;
    std::uint64_t sum = 0;
    for (std::size_t c = 0; c < d.Columns(); ++c) sum += d.Column(c).profiles;
    EXPECT_EQ(sum, 10000u);
  }
}

TEST(QuickLookData, GapsInTimeAndMeasurementNumbers) {
  // Room for 100 columns keeps each of the 15 profiles in its own, so column numbers are profile
  // numbers.
  QuickLookData d(100);
  // Minute steps, one of three minutes (before profile 7), one measurement
  // number skipped (before 12), and one profile without a valid time.
  const int minutes[] = {0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14, 15, 16};
  for (std::uint32_t i = 0; i < 15; ++i) {
    // From profile 12 on the number is one ahead, so 11 is followed by 13 while the time goes on
    // in steps of a minute.
    Profile p(i < 12 ? i : i + 1, minutes[i], 1, 1);
    if (i == 14) p.view.time.month = 13;
    d.AddProfile(p.view);
  }
  d.Finish();
  // In seconds. The one step of three minutes must not shift it, or that step would not stand out
  // as a gap.
  EXPECT_EQ(d.UsualStep(), 60);
  EXPECT_EQ(MarkedColumns(d, false), std::set<std::size_t>({7, 12}));
  EXPECT_TRUE(d.Column(7).time_gap);
  EXPECT_TRUE(d.Column(12).measurement_gap);
  // The month 13 leaves the column without a time, and a missing time is not taken for a gap.
  EXPECT_FALSE(d.Column(14).first_time.has_value());
}

TEST(QuickLookData, ColourScales) {
  EXPECT_EQ(DivergingColour(0, 200), 0xffffffu);
  EXPECT_EQ(DivergingColour(200, 200), 0xb2182bu);
  EXPECT_EQ(DivergingColour(-200, 200), 0x2166acu);
  EXPECT_EQ(DivergingColour(5000, 200), 0xb2182bu);  // clamped
  EXPECT_NE(DivergingColour(100, 200), DivergingColour(-100, 200));
  EXPECT_EQ(SequentialColour(10, 10, 110), 0x081d58u);
  EXPECT_EQ(SequentialColour(60, 10, 110), 0x41b6c4u);
  EXPECT_EQ(SequentialColour(110, 10, 110), 0xffffd9u);
}

class QuickLookFiles : public ::testing::Test {
 protected:
  // 200 profiles, every 50th damaged: the converted ones are 196, and the
  // damaged records lie before the profiles of positions 49, 98 and 147,
  // and after the last (195).
  std::string Recording() { return dir.Write("pattern.hbx", PatternRecording(200, 50)); }

  static QuickLookResult Load(const std::string& path, std::size_t capacity) {
    QuickLookLoader loader(path, {}, capacity);
    return loader.Take();
  }

  velmora::test::TempDir dir;
};

TEST_F(QuickLookFiles, RecordingMarksTheDamagedProfilesColumns) {
  const std::string path = Recording();
  for (const std::size_t capacity : {std::size_t{800}, std::size_t{64}}) {
    const QuickLookResult result = Load(path, capacity);
    ASSERT_TRUE(result.data);
    const QuickLookData& d = *result.data;
    EXPECT_EQ(result.checksum_failures, 4u);
    EXPECT_EQ(d.Profiles(), 196u);
    // 196 profiles fit into 800 columns one by one. With 64 columns, 3 per column would still need
    // 66, so it is 4, giving 49 columns with damage marks at 12, 24, 36 and 48.
    const std::uint64_t k = capacity >= 196 ? 1 : 4;
    ASSERT_EQ(d.ProfilesPerColumn(), k);
    // The last damaged record has no profile after it, so its mark goes to the last profile's
    // column, which has no gap.
    EXPECT_EQ(MarkedColumns(d, true), std::set<std::size_t>({49 / k, 98 / k, 147 / k, 195 / k}));
    // The dropped profiles leave gaps in time and in the numbers.
    EXPECT_EQ(MarkedColumns(d, false), std::set<std::size_t>({49 / k, 98 / k, 147 / k}));
    EXPECT_EQ(d.VelocityShown(0, 4, 0), 50);
    EXPECT_EQ(d.VelocityShown(0, 4, 1), -50);
    EXPECT_EQ(d.ArrayAMax(0, 4, 2), 27);
    EXPECT_EQ(d.VelocityLimit(), 200);
  }
}

TEST_F(QuickLookFiles, ConvertedFileShowsGapsAndDamage) {
  const std::string path = Recording();
  RecordingPrompt prompt;
  Converter converter(prompt);
  ASSERT_TRUE(converter.ConvertSelected({path}).completed);
  const std::string adp = (dir.path() / "pattern.adp").string();

  QuickLookResult result = Load(adp, 800);
  ASSERT_TRUE(result.data);
  EXPECT_EQ(result.data->Profiles(), 196u);
  EXPECT_EQ(result.checksum_failures, 0u);
  EXPECT_TRUE(MarkedColumns(*result.data, true).empty());
  EXPECT_EQ(MarkedColumns(*result.data, false), std::set<std::size_t>({49, 98, 147}));

  // A damaged record: the reader skips it and the next profile's column is
  // marked.
  const std::size_t record = ProfileRecordLength(kBeams, kCells);
  {
    std::fstream file(adp, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(kHeaderBlocksSize + 20 * record + 100));
    file.put('\x55');
  }
  result = Load(adp, 800);
  ASSERT_TRUE(result.data);
  EXPECT_EQ(result.data->Profiles(), 195u);
  EXPECT_GT(result.problems, 0u);
  EXPECT_EQ(MarkedColumns(*result.data, true), std::set<std::size_t>({20}));
}

TEST_F(QuickLookFiles, UnreadableFileGivesAMessage) {
  for (const char* name : {"missing.hbx", "missing.adp"}) {
    const QuickLookResult result = Load((dir.path() / name).string(), 800);
    EXPECT_TRUE(!result.data || result.data->Profiles() == 0) << name;
    ASSERT_FALSE(result.messages.empty()) << name;
    EXPECT_NE(result.messages.front().find(name), std::string::npos);
  }
}

// Local files read a little at a time, slowly, after the first `fast`
// opens: a load that lasts, in the walk or in the conversion.
class SlowFiles final : public FileSystemFilter {
 public:
  explicit SlowFiles(int fast) : FileSystemFilter(LocalFileSystem()), fast_(fast) {}

  std::unique_ptr<ByteSource> OpenRead(const std::string& path, int& error) override {
    auto inner = Inner().OpenRead(path, error);
    // An open that fails is passed on and not counted. With fast_ at 1 the first open returns the
    // plain source and each later one a slow source.
    if (!inner || opens_++ < fast_) return inner;
    return std::make_unique<Slow>(std::move(inner));
  }

 private:
  class Slow final : public ByteSourceFilter {
   public:
    explicit Slow(std::unique_ptr<ByteSource> inner) : ByteSourceFilter(std::move(inner)) {}
    std::size_t Read(std::uint8_t* dst, std::size_t n) override {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      // At most 256 bytes every 2 ms, so no more than about 128 kB a second. A caller has to cope
      // with getting fewer bytes than it asked for.
      return Inner().Read(dst, std::min<std::size_t>(n, 256));
    }
  };

  int fast_;
  std::atomic<int> opens_{0};
};

class QuickLookWindowTest : public QuickLookFiles {
 protected:
  static QColor PixelAt(const QImage& image, int x, int y) { return image.pixelColor(x, y); }
  // fromRgb ignores the alpha byte and gives an opaque colour, so a plain 0xrrggbb value can equal
  // a drawn pixel.
  static QColor Colour(std::uint32_t rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb)); }
};

TEST_F(QuickLookWindowTest, DrawsTheKnownPatternAndTheMarks) {
  QuickLookWindow window(Recording(), {});
  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.Finished(); }, 10000));
  QTest::qWait(20);  // the status line's new text lays the window out again
  QuickLookView* view = window.View();
  ASSERT_NE(view->Data(), nullptr);
  ASSERT_EQ(view->Pictures(), 2 * kBeams);
  const QImage image = view->grab().toImage();
  const int limit = view->Data()->VelocityLimit();
  ASSERT_EQ(limit, 200);

  struct Case {
    int picture;
    std::size_t column;
    std::size_t cell;
    std::uint32_t rgb;
  };
  // The values follow from the pattern: picture 1 is the Velocity of beam 2, so cell index 9 gives
  // 10 x -10 = -100, and picture 5 is the ByteArrayA of beam 3, so cell index 19 gives 20 x 5 + 2
  // = 102, the top of the scale from 5 to 102.
  const Case cases[] = {
      {0, 0, 0, DivergingColour(10, limit)},    {0, 100, 19, DivergingColour(200, limit)},
      {1, 30, 9, DivergingColour(-100, limit)}, {2, 195, 4, DivergingColour(50, limit)},
      {3, 60, 4, SequentialColour(25, 5, 102)}, {5, 10, 19, SequentialColour(102, 5, 102)},
  };
  for (const Case& c : cases) {
    const int x = view->ColumnCentreX(c.column);
    const int y = view->CellCentreY(c.picture, c.cell);
    EXPECT_EQ(PixelAt(image, x, y), Colour(c.rgb))
        << "picture " << c.picture << " column " << c.column << " cell " << c.cell;
  }

  // Marks in exactly the columns that hold the profile after a damaged one.
  const int damage_y = view->DamageRow().center().y();
  const int gap_y = view->GapRow().center().y();
  for (std::size_t column = 0; column < 200; ++column) {
    const bool damaged = column == 49 || column == 98 || column == 147 || column == 195;
    const bool gap = damaged && column != 195;
    const int x = view->ColumnCentreX(column);
    EXPECT_EQ(PixelAt(image, x, damage_y) == Colour(kDamageColour), damaged) << column;
    EXPECT_EQ(PixelAt(image, x, gap_y) == Colour(kGapColour), gap) << column;
  }

  // Column 49 holds the recording's profile 50, as 49 was dropped, hence 00:50. Cell index 6 is
  // shown as cell 7 and picture 1 as beam 2, with velocity 7 x -10 = -70.
  const QString readout = view->ReadoutAt(QPoint(view->ColumnCentreX(49), view->CellCentreY(1, 6)));
  EXPECT_EQ(readout.toStdString(), "2026-03-01 00:50:00, cell 7, beam 2: Velocity -70");
  EXPECT_NE(view->ReadoutAt(QPoint(view->ColumnCentreX(49), damage_y)).indexOf("damaged"), -1);
  EXPECT_TRUE(view->ReadoutAt(QPoint(2, 2)).isEmpty());

  // The pointer moves the readout.
  QTest::mouseMove(view, QPoint(view->ColumnCentreX(3), view->CellCentreY(4, 0)));
  auto* label = window.findChild<QLabel*>(QStringLiteral("quickLookReadout"));
  ASSERT_NE(label, nullptr);
  EXPECT_NE(label->text().indexOf("ByteArrayA 6"), -1) << label->text().toStdString();
}

TEST_F(QuickLookWindowTest, ReducedColumnsShowTheirRangeInTheReadout) {
  QuickLookWindow window(Recording(), {}, nullptr, LocalFileSystem(), 64);
  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.Finished(); }, 10000));
  QTest::qWait(20);  // the status line's new text lays the window out again
  QuickLookView* view = window.View();
  ASSERT_EQ(view->Data()->ProfilesPerColumn(), 4u);
  // Column 0 merges the profiles of minutes 0 to 3, so the readout gives a time range, but one
  // velocity, as all four hold the same 10.
  const QString readout = view->ReadoutAt(QPoint(view->ColumnCentreX(0), view->CellCentreY(0, 0)));
  EXPECT_EQ(readout.toStdString(),
            "2026-03-01 00:00:00 to 2026-03-01 00:03:00 (4 profiles), cell 1, beam 1: Velocity 10");
}

// Stopped in the walk (no fast open) and in the conversion (the walk's open
// fast); a reading that went on would take minutes.
TEST_F(QuickLookWindowTest, CancelAndCloseEndAReadingPartWay) {
  const std::string path = dir.Write("long.hbx", PatternRecording(20000, 0));
  for (const int fast : {0, 1}) {
    // Declared before the window, so that it is destroyed after it and outlives the reading that
    // uses it.
    SlowFiles slow(fast);
    QuickLookWindow window(path, {}, nullptr, slow);
    window.show();
    QTest::qWait(200);
    // The wait lets the reading get under way; if it were done by now, the cancelling would prove
    // nothing.
    ASSERT_FALSE(window.Finished());
    auto* cancel = window.findChild<QPushButton*>(QStringLiteral("quickLookCancel"));
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.Finished(); }, 20000)) << fast;
    auto* status = window.findChild<QLabel*>(QStringLiteral("quickLookStatus"));
    EXPECT_EQ(status->text().toStdString(), "Cancelled.") << fast;
    EXPECT_EQ(window.View()->Data(), nullptr);
  }
  // Closed part way: the window and its reading go.
  for (const int fast : {0, 1}) {
    SlowFiles slow(fast);
    // QPointer turns null once the window is deleted, which is how the end of it is seen.
    QPointer<QuickLookWindow> window = new QuickLookWindow(path, {}, nullptr, slow);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    QTest::qWait(200);
    ASSERT_FALSE(window->Finished());
    window->close();
    // WA_DeleteOnClose only posts the deletion, and no event loop runs here to carry it out, so it
    // is sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull()) << fast;
  }
}

class QuickLookHook : public test::DialogTest {
 protected:
  // The dialog's quick-look windows, oldest first.
  std::vector<QuickLookWindow*> Windows() {
    std::vector<QuickLookWindow*> windows;
    for (QWidget* child : dialog.findChildren<QWidget*>(QStringLiteral("quickLookWindow"))) {
      if (auto* window = dynamic_cast<QuickLookWindow*>(child)) windows.push_back(window);
    }
    return windows;
  }
};

// Both ways open a window of the dialog's for the entry under the pointer.
TEST_F(QuickLookHook, DoubleClickAndTheEntrysMenuOpenAQuickLook) {
  const std::string early = Write("early.hbx", 0);
  const std::string late = Write("late.hbx", 10);
  dialog.AddPaths({late, early});
  ShowDialog();
  FileListCtrl* list = List();
  const QPoint second = list->visualItemRect(list->topLevelItem(1)).center();
  // The view takes a double click for an entry it saw pressed.
  QTest::mousePress(list->viewport(), Qt::LeftButton, {}, second);
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, second);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second);
  std::vector<QuickLookWindow*> windows = Windows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_TRUE(windows.front()->windowTitle().endsWith(ToQString(late)));
  EXPECT_TRUE(windows.front()->isVisible());

  bool menu_seen = false;
  const test::WhenOpened menu_watch([&](QWidget* popup) {
    auto* menu = qobject_cast<QMenu*>(popup);
    ASSERT_NE(menu, nullptr);
    menu_seen = true;
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("&Quick look..."));
    menu->setActiveAction(menu->actions().front());
    QTest::keyClick(menu, Qt::Key_Return);
  });
  const QPoint first = list->visualItemRect(list->topLevelItem(0)).center();
  QContextMenuEvent event(QContextMenuEvent::Mouse, first, list->viewport()->mapToGlobal(first));
  QApplication::sendEvent(list->viewport(), &event);
  EXPECT_TRUE(menu_seen);
  windows = Windows();
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_TRUE(windows.back()->windowTitle().endsWith(ToQString(early)));
  for (QuickLookWindow* window : windows) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Finished(); }, 10000));
    ASSERT_NE(window->View()->Data(), nullptr);
    EXPECT_EQ(window->View()->Data()->Profiles(), 3u);
  }
  // Closing a window deletes it; the dialog stays.
  windows.front()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Windows().size(), 1u);
  EXPECT_TRUE(dialog.isVisible());
}

// Centred over the window it belongs to, never larger than the area, never
// off it; a minimum beyond the area keeps the title bar on screen.
TEST(WindowPlacement, FitsTheAreaCentredOverItsWindow) {
  const QRect area(0, 0, 800, 600);
  const QMargins frame(4, 30, 4, 4);
  const struct {
    QSize wanted, minimum;
    QRect over;
    QRect expected;  // client geometry
  } cases[] = {
      {{400, 300}, {100, 100}, {200, 100, 400, 400}, {199, 162, 400, 300}},
      {{400, 300}, {100, 100}, {}, {199, 162, 400, 300}},
      {{400, 300}, {100, 100}, {0, 0, 200, 200}, {4, 30, 400, 300}},
      {{400, 300}, {100, 100}, {600, 450, 300, 200}, {396, 296, 400, 300}},
      {{1022, 630}, {300, 200}, {100, 100, 400, 300}, {4, 30, 792, 566}},
      {{1022, 630}, {900, 700}, {100, 100, 400, 300}, {4, 30, 900, 700}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlacedGeometry(c.wanted, c.minimum, frame, area, c.over), c.expected)
        << c.wanted.width() << "x" << c.wanted.height() << " over " << c.over.x();
  }
}

// One time label per place, none over another, and the singular for one.
TEST_F(QuickLookWindowTest, TimeAxisLabelsEachPlaceOnceAndTheSummaryCounts) {
  const struct {
    int profiles;
    std::size_t labels;  // 0: at least three
    const char* summary;
  } cases[] = {
      {1, 1, "1 profile, 0 checksum failures"},
      {3, 3, "3 profiles, 0 checksum failures"},
      {800, 0, "800 profiles, 0 checksum failures"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profiles);
    const std::string path = dir.Write("run.hbx", PatternRecording(c.profiles, 0));
    QuickLookWindow window(path, {});
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.Finished(); }, 10000));
    QTest::qWait(20);
    const std::vector<int> ticks = window.View()->TimeTicks();
    if (c.labels != 0) {
      EXPECT_EQ(ticks.size(), c.labels);
    } else {
      EXPECT_GE(ticks.size(), 3u);
    }
    EXPECT_TRUE(std::is_sorted(ticks.begin(), ticks.end()));
    EXPECT_EQ(std::adjacent_find(ticks.begin(), ticks.end()), ticks.end());
    const std::vector<QRect> texts = window.View()->TextRects();
    for (std::size_t i = 0; i < texts.size(); ++i) {
      for (std::size_t j = i + 1; j < texts.size(); ++j) {
        EXPECT_FALSE(texts[i].intersects(texts[j])) << i << " and " << j;
      }
    }
    auto* status = window.findChild<QLabel*>(QStringLiteral("quickLookStatus"));
    EXPECT_EQ(status->text().toStdString(), c.summary);
  }
}

// Escape and the Close button close the quick look.
TEST_F(QuickLookWindowTest, EscapeAndCloseCloseTheWindow) {
  for (const bool escape : {true, false}) {
    QuickLookWindow window(Recording(), {});
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    if (escape) {
      QTest::keyClick(&window, Qt::Key_Escape);
    } else {
      window.findChild<QPushButton*>(QStringLiteral("quickLookClose"))->click();
    }
    EXPECT_FALSE(window.isVisible()) << escape;
  }
}

// A double click opens the quick look and leaves the selection as it was,
// so the next Convert converts what it would have.
TEST_F(QuickLookHook, DoubleClickLeavesTheSelectionAsItWas) {
  const std::string early = Write("early.hbx", 0);
  const std::string late = Write("late.hbx", 10);
  dialog.AddPaths({late, early});
  ShowDialog();
  FileListCtrl* list = List();
  const struct {
    std::vector<int> selected;  // entries selected before
    std::vector<std::string> expected;
  } cases[] = {
      {{0, 1}, {early, late}},
      {{0}, {early}},
      {{}, {}},
  };
  const QPoint second = list->visualItemRect(list->topLevelItem(1)).center();
  std::size_t opened = 0;
  for (const auto& c : cases) {
    list->clearSelection();
    for (const int i : c.selected) list->topLevelItem(i)->setSelected(true);
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, second, 1000);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, second);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second);
    EXPECT_EQ(list->SelectedPaths(), c.expected) << c.selected.size();
    EXPECT_EQ(Windows().size(), ++opened);
  }
}

// Run again by CTest on a screen of 800x600 and at scale 2: the window the
// dialog opens lies on the screen's available area, over the dialog, and
// at its smallest size no two of its texts overlap.
TEST_F(QuickLookHook, QuickLookFitsTheScreenAndKeepsItsTextsApart) {
  const std::string path = dir.Write("run.hbx", PatternRecording(200, 0));
  dialog.AddPaths({path});
  ShowDialog();
  FileListCtrl* list = List();
  const QPoint entry = list->visualItemRect(list->topLevelItem(0)).center();
  QTest::mousePress(list->viewport(), Qt::LeftButton, {}, entry);
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, entry);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, entry);
  std::vector<QuickLookWindow*> windows = Windows();
  ASSERT_EQ(windows.size(), 1u);
  QuickLookWindow* window = windows.front();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->Finished(); }, 10000));
  const QRect available = window->screen()->availableGeometry();
  const QRect frame = window->frameGeometry();
  EXPECT_TRUE(available.contains(frame)) << available.width() << "x" << available.height();
  // Where the screen has room to spare, centred over the dialog.
  if (frame.width() < available.width() && frame.height() < available.height()) {
    EXPECT_LE(std::abs(frame.center().x() - dialog.frameGeometry().center().x()), 1);
    EXPECT_LE(std::abs(frame.center().y() - dialog.frameGeometry().center().y()), 1);
  }

  window->resize(window->minimumSizeHint());
  QTest::qWait(20);
  QuickLookView* view = window->View();
  EXPECT_GE(view->height(), view->minimumSizeHint().height());
  const std::vector<QRect> texts = view->TextRects();
  ASSERT_GT(texts.size(), 10u);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_TRUE(view->rect().contains(texts[i])) << i;
    for (std::size_t j = i + 1; j < texts.size(); ++j) {
      EXPECT_FALSE(texts[i].intersects(texts[j])) << i << " and " << j;
    }
  }
  // The summary and the view's legends stay reachable: the window is as
  // small as its content allows and still on the screen.
  EXPECT_TRUE(available.contains(window->frameGeometry()));
}

}  // namespace
}  // namespace velmora::app
