// The main dialog as it opens, its keys, its tab order, the About box, the
// title bars, the remembered folder and the elided output name.
#include <QAbstractButton>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <optional>

#include "app/about_dialog.h"
#include "app/converter_app.h"
#include "app/elided_label.h"
#include "app/local_path.h"
#include "app/message_box_prompt.h"
#include "app/texts.h"
#include "app_fixture.h"

namespace velmora::app::test {
namespace {

// The title and the About box show the first two numbers of the version
// that --version prints whole.
QString ShortVersion() {
  // Keeps the fields 0 to 1 between the dots, so a version such as 1.2.3 gives 1.2.
  return QStringLiteral(VELMORA_VERSION).section(QLatin1Char('.'), 0, 1);
}

TEST_F(DialogTest, OpensWithChecksumControlOnAndEmptyLabels) {
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Velmora v") + ShortVersion());
  EXPECT_TRUE(Find<QCheckBox>("checksumControlCheck")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>("downOrientationCheck")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>("appendFilesCheck")->isChecked());
  // The labels stay blank until a batch has run; "Measurements:  0" would already claim a result.
  for (const char* name : {"outputPathLabel", "measurementsLabel", "checksumErrorsLabel"}) {
    EXPECT_EQ(Find<QLabel>(name)->text(), QString()) << name;
  }
  // The default button is what lets Enter start a conversion while the focus is on the list.
  EXPECT_TRUE(Find<QPushButton>("convertButton")->isDefault());
  EXPECT_EQ(List()->topLevelItemCount(), 0);
  EXPECT_EQ(List()->columnCount(), 2);
  EXPECT_FALSE(List()->isHeaderHidden());
  EXPECT_EQ(List()->headerItem()->text(0), QStringLiteral("File"));
  EXPECT_EQ(List()->headerItem()->text(1), QStringLiteral("First profile"));
  EXPECT_EQ(List()->selectionMode(), QAbstractItemView::ExtendedSelection);
}

TEST_F(DialogTest, ControlsCarryTheirTextsAndMnemonics) {
  // The ampersand marks the letter used with Alt. The eight letters here, A, R, H, D, C, O, P and
  // L, are all different; a new control needs another one, as Qt treats a letter used twice as
  // ambiguous.
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"addFilesButton", "&Add files..."},
      {"removeButton", "&Remove"},
      {"checksumControlCheck", "C&hecksum control"},
      {"downOrientationCheck", "&Down orientation"},
      {"convertButton", "&Convert"},
      {"closeButton", "Cl&ose"},
      {"appendFilesCheck", "A&ppend files"},
      {"planButton", "P&lan deployment..."},
  };
  for (const auto& c : cases) {
    // Looked up through the common base class, so push buttons and check boxes fit in one table.
    EXPECT_EQ(Find<QAbstractButton>(c.name)->text(), QString::fromUtf8(c.text)) << c.name;
  }
  EXPECT_EQ(Find<QLabel>("filesToConvertLabel")->text(), QStringLiteral("Files to convert:"));
  EXPECT_EQ(Find<QLabel>("convertedFileLabel")->text(), QStringLiteral("Converted file:"));
}

TEST_F(DialogTest, TabVisitsTheControlsInTheLayoutsOrder) {
  // The list stands at both ends, so the walk also proves that the chain closes after the Close
  // button.
  const char* order[] = {"fileList",         "addFilesButton",       "removeButton",
                         "planButton",       "checksumControlCheck", "downOrientationCheck",
                         "appendFilesCheck", "convertButton",        "closeButton",
                         "fileList"};
  QWidget* at = List();
  for (std::size_t i = 1; i < std::size(order); ++i) {
    // The focus chain also runs through labels, the dialog itself and the inner widgets of the
    // list, such as its viewport. The loop steps over these and stops at the next direct child of
    // the dialog that accepts focus.
    do {
      at = at->nextInFocusChain();
    } while (at->focusPolicy() == Qt::NoFocus || !at->isWidgetType() || at == &dialog ||
             at->parentWidget() != &dialog);
    EXPECT_EQ(at->objectName().toStdString(), order[i]) << "step " << i;
  }
}

TEST_F(DialogTest, ControlsLineUpAsTheLayoutPlacesThem) {
  // These widgets are direct children of the dialog, so their rectangles share one coordinate
  // system and can be compared as they are.
  const QRect list = List()->geometry();
  const QRect add = Find<QWidget>("addFilesButton")->geometry();
  const QRect convert = Find<QWidget>("convertButton")->geometry();
  const QRect close = Find<QWidget>("closeButton")->geometry();
  const QRect checksum = Find<QWidget>("checksumControlCheck")->geometry();
  const QRect append = Find<QWidget>("appendFilesCheck")->geometry();
  EXPECT_EQ(add.left(), list.left());
  EXPECT_GT(add.top(), list.bottom());
  // QRect::right() is left + width - 1 for historical reasons, so the edges are computed by hand.
  // One pixel is allowed for rounding in the layout.
  EXPECT_NEAR(convert.left() + convert.width(), list.left() + list.width(), 1);
  EXPECT_EQ(close.left(), convert.left());
  EXPECT_EQ(close.size(), convert.size());
  EXPECT_EQ(append.left(), checksum.left());
  EXPECT_GT(append.top(), checksum.top());
  EXPECT_TRUE(dialog.rect().contains(close));
}

TEST_F(DialogTest, LayoutScalesWithTheFont) {
  const QFont normal = QApplication::font();
  QFont big = normal;
  big.setPointSizeF(normal.pointSizeF() * 2);
  // The larger font applies just while the second dialog is built and is put back at once, as it
  // is shared by the whole application. The sizes are read after that, so they have to be settled
  // in the constructor.
  QApplication::setFont(big);
  ConverterDialog larger(prompt, picker);
  QApplication::setFont(normal);
  const double ratio = static_cast<double>(larger.width()) / dialog.width();
  // Doubling the font should about double the width. The margin of 0.3 leaves room for font
  // metrics and spacings that do not scale exactly, and the height has to follow the same ratio.
  EXPECT_GT(ratio, 1.7);
  EXPECT_LT(ratio, 2.3);
  EXPECT_NEAR(static_cast<double>(larger.height()) / dialog.height(), ratio, 0.3);
}

TEST_F(DialogTest, EnterConvertsAndTheDialogStaysOpen) {
  const std::string path = Write("run.hbx", 0);
  dialog.AddPaths({path});
  ShowDialog();
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    // Removing the output first means that its presence afterwards proves a new conversion, and
    // that no replace question gets in between.
    std::filesystem::remove(dir.path() / "run.adp");
    // Return and the keypad's Enter are separate keys in Qt. The press goes to the list, which has
    // to let it through to the dialog for the default button to act.
    QTest::keyClick(List(), key);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "run.adp")) << key;
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Find<QLabel>("measurementsLabel")->text(), QStringLiteral("Measurements:  3"));
  }
  EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(DialogTest, EscapeCloseButtonAndCloseBoxCloseAndReleaseTheEntries) {
  const std::function<void()> ways[] = {
      [&] { QTest::keyClick(List(), Qt::Key_Escape); },
      [&] { Find<QPushButton>("closeButton")->click(); }, [&] { dialog.close(); },  // the close box
  };
  const std::string path = Write("run.hbx", 0);
  for (std::size_t i = 0; i < std::size(ways); ++i) {
    // Closing empties the list, so the entry is added anew for each way. That the same dialog can
    // be filled and shown again is part of what is tested.
    dialog.AddPaths({path});
    ShowDialog();
    ways[i]();
    EXPECT_FALSE(dialog.isVisible()) << i;
    EXPECT_EQ(dialog.result(), QDialog::Rejected) << i;
    EXPECT_EQ(List()->topLevelItemCount(), 0) << i;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "run.adp"));
}

// Opens the context menu one way, picks the About entry and checks the box.
void ExpectAboutBoxFrom(ConverterDialog& dialog, const std::function<void()>& open_menu) {
  // The flags are checked after open_menu returns, because an ASSERT inside a callback leaves that
  // callback alone and a callback that did not run would fail nothing.
  bool menu_seen = false;
  bool about_seen = false;
  // Declared out here because it is created inside the menu's callback but must live on until the
  // About box opens, after that callback has returned.
  std::optional<WhenOpened> about_watch;
  // Has to be in place before the menu opens: menu and box run their own event loops, so open_menu
  // comes back when both are closed, and the callbacks act from within.
  const WhenOpened menu_watch([&](QWidget* popup) {
    auto* menu = qobject_cast<QMenu*>(popup);
    ASSERT_NE(menu, nullptr);
    menu_seen = true;
    ASSERT_EQ(menu->actions().size(), 2);
    QAction* entry = menu->actions().front();
    EXPECT_EQ(entry->text(), QStringLiteral("&About Velmora..."));
    EXPECT_EQ(menu->actions().back()->text(), QStringLiteral("P&lan deployment..."));
    // Set up before the entry is triggered, since triggering it opens the box.
    about_watch.emplace(
        [&](QWidget* modal) {
          auto* about = dynamic_cast<AboutDialog*>(modal);
          ASSERT_NE(about, nullptr);
          about_seen = true;
          EXPECT_EQ(about->windowTitle(), QStringLiteral("About Velmora"));
          EXPECT_TRUE(about->isModal());
          auto* version = about->findChild<QLabel*>(QStringLiteral("aboutVersion"));
          ASSERT_NE(version, nullptr);
          EXPECT_EQ(version->text(), QStringLiteral("Velmora Version ") + ShortVersion());
          auto* ok = about->findChild<QPushButton*>(QStringLiteral("aboutOk"));
          ASSERT_NE(ok, nullptr);
          EXPECT_EQ(ok->text(), QStringLiteral("OK"));
          EXPECT_TRUE(ok->isDefault());
          // Ends the box's event loop; otherwise open_menu would not return and the test would
          // hang.
          ok->click();
        },
        &dialog);
    menu->setActiveAction(entry);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  open_menu();
  EXPECT_TRUE(menu_seen);
  EXPECT_TRUE(about_seen);
  EXPECT_TRUE(dialog.isVisible());
}

// The list is empty here. That matters for Shift+F10 and the menu key: with a current entry the
// list answers them with that entry's own menu, while without one they reach the dialog's menu.
TEST_F(DialogTest, AboutBoxOpensFromTheContextMenuByMouseAndKeyboard) {
  ShowDialog();
  List()->setFocus();
  const std::function<void()> ways[] = {
      [&] {
        const QPoint at(10, 10);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, dialog.mapToGlobal(at));
        QApplication::sendEvent(&dialog, &event);
      },
      [&] {
        // Right click on a control reaches the dialog's menu as well.
        QWidget* label = Find<QLabel>("convertedFileLabel");
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2),
                                label->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(label, &event);
      },
      [&] { QTest::keyClick(List(), Qt::Key_F10, Qt::ShiftModifier); },
      [&] {
        // The menu key: the window system sends the focus widget a keyboard
        // context-menu event, which the list passes on.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(1, 1),
                                List()->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(List(), &event);
      },
  };
  for (std::size_t i = 0; i < std::size(ways); ++i) {
    SCOPED_TRACE(i);
    // Closing the About box may leave no window active; the user's would be.
    QApplication::setActiveWindow(&dialog);
    // The About box took the focus in the round before, and the keyboard ways start from the list.
    List()->setFocus();
    ExpectAboutBoxFrom(dialog, ways[i]);
  }
}

// Delete removes the selection; Shift+F10 and the menu key give the current
// entry its own menu, whose Remove removes it; Convert on an empty list
// says so.
TEST_F(DialogTest, KeyboardRemovesOpensTheEntrysMenuAndConvertSaysWhenEmpty) {
  const std::vector<std::string> paths = {Write("a.hbx", 0), Write("b.hbx", 1), Write("c.hbx", 2),
                                          Write("d.hbx", 3)};
  dialog.AddPaths(paths);
  ShowDialog();
  // The added entries are all selected, so Delete would remove the four of them; the selection is
  // narrowed to the first one.
  List()->clearSelection();
  List()->topLevelItem(0)->setSelected(true);
  QTest::keyClick(List(), Qt::Key_Delete);
  EXPECT_EQ(List()->Paths(), (std::vector<std::string>{paths[1], paths[2], paths[3]}));

  const std::function<void()> ways[] = {
      [&] { QTest::keyClick(List(), Qt::Key_F10, Qt::ShiftModifier); },
      [&] {
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(1, 1),
                                List()->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(List(), &event);
      },
  };
  for (const auto& way : ways) {
    List()->setFocus();
    // Row 1 is the entry in question. After Delete the list is b, c, d, so the first way removes
    // c; the second finds b, d and removes d.
    List()->setCurrentItem(List()->topLevelItem(1));
    const std::string current = List()->Paths()[1];
    QStringList entries;
    const WhenOpened watch([&](QWidget* popup) {
      auto* menu = qobject_cast<QMenu*>(popup);
      ASSERT_NE(menu, nullptr);
      // The texts are copied while the menu is open, as it may be gone by the time they are
      // compared.
      for (QAction* action : menu->actions()) entries << action->text();
      menu->setActiveAction(menu->actions().back());
      QTest::keyClick(menu, Qt::Key_Return);
    });
    way();
    EXPECT_EQ(entries, (QStringList{QStringLiteral("&Quick look..."), QStringLiteral("&Remove")}));
    const std::vector<std::string> left = List()->Paths();
    EXPECT_EQ(std::count(left.begin(), left.end(), current), 0);
    // The loop variable refers to the array's own element, so comparing addresses tells which
    // round this is: 2 entries are left after the first way and 1 after the second.
    EXPECT_EQ(left.size(), 1u + (&way == &ways[0] ? 1u : 0u));
  }

  List()->clear();
  prompt.messages.clear();
  // An empty list gives this message, whereas a filled list without a selection just shows zero
  // counters.
  dialog.ConvertSelected();
  EXPECT_EQ(prompt.messages,
            std::vector<std::string>{"Nothing to convert: add recordings to the list first."});
}

}  // namespace
}  // namespace velmora::app::test

namespace velmora::app::test {
namespace {

// The application as Run sets it up, with its real prompt and file picker:
// the title bars read exactly the windows' own titles. Qt appends a display
// name that was set to every title bar, so none may be set.
TEST(ApplicationTest, TitleBarsReadTheWindowsOwnTitles) {
  // The application name is global to the process, so it is kept here and put back at the end for
  // the tests that follow.
  const QString name_before = QCoreApplication::applicationName();
  ConverterApp::Configure();
  EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Velmora"));
  // An unset display name follows the application name.
  QCoreApplication::setApplicationName(QStringLiteral("probe"));
  // Qt falls back to the application name as long as no display name is set. Had Configure set
  // one, it would stay as it was and not follow the name to "probe".
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("probe"));
  QCoreApplication::setApplicationName(QStringLiteral("Velmora"));

  MessageBoxPrompt prompt;
  QtFilePicker picker;
  ConverterDialog dialog(prompt, picker);
  // The dialog takes the prompt in its constructor, so the prompt can be given its parent
  // afterwards at the earliest. Prompt and picker are declared first and thus outlive the dialog.
  prompt.SetParent(&dialog);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // A widget has a window handle once its native window exists, which is why the title is read
  // after the dialog is shown.
  ASSERT_NE(dialog.windowHandle(), nullptr);
  EXPECT_TRUE(QGuiApplication::topLevelWindows().contains(dialog.windowHandle()));
  EXPECT_EQ(dialog.windowHandle()->title(), QStringLiteral("Velmora v") + ShortVersion());

  QString picker_title;
  // PickFiles blocks while its dialog is open, so the title is read from within and the dialog is
  // rejected there to let the call return.
  const WhenOpened watch(
      [&](QWidget* open) {
        picker_title =
            open->windowHandle() != nullptr ? open->windowHandle()->title() : open->windowTitle();
        qobject_cast<QDialog*>(open)->reject();
      },
      &dialog);
  picker.PickFiles(&dialog);
  EXPECT_TRUE(watch.Fired());
  EXPECT_EQ(picker_title, QStringLiteral("Select files to convert"));
  dialog.hide();
  QCoreApplication::setApplicationName(name_before);
}

// "Add files..." opens in the folder of the files last chosen, also in a
// later run; the options still start as they always do.
TEST(FilePickerTest, OpensInTheFolderLastChosenAlsoInALaterRun) {
  velmora::test::TempDir dir;
  const std::filesystem::path folder = dir.path() / "deployment";
  std::filesystem::create_directories(folder);
  const std::string run = dir.Write("deployment/run.hbx", RecordingBytes(0));
  // Starts from an empty remembered folder, whatever a previous test left in the settings.
  RememberFolder(QString());
  {
    QtFilePicker picker;
    const WhenOpened watch([&](QWidget* open) {
      auto* files = qobject_cast<QFileDialog*>(open);
      // Typed, as the directory's listing may still be loading.
      auto* name =
          files != nullptr ? files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
      if (name == nullptr) {
        // Even on failure the dialog must be closed, or PickFiles would wait for it without end.
        ADD_FAILURE() << "no file dialog with a name field";
        qobject_cast<QDialog*>(open)->reject();
        return;
      }
      name->setText(ToQString(run));
      // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call is
      // virtual, so the file dialog's own version runs.
      static_cast<QDialog*>(files)->accept();  // QFileDialog's own checks run
    });
    const PickResult picked = picker.PickFiles(nullptr);
    ASSERT_EQ(picked.outcome, PickResult::Outcome::kChosen);
    EXPECT_EQ(picked.paths, std::vector<std::string>{run});
  }
  // Kept in the settings file, which a new run reads.
  const QSettings kept(QStringLiteral("velmora"), QStringLiteral("velmora"));
  EXPECT_TRUE(QFile::exists(kept.fileName()));
  // The tests must run with their settings redirected, so that they do not overwrite the
  // remembered folder of whoever runs them.
  EXPECT_FALSE(kept.fileName().startsWith(QDir::homePath() + QStringLiteral("/.config")));
  EXPECT_EQ(LastFolder(), ToQString(folder.string()));

  // The first picker is gone by now, so this one can know the folder from the settings alone.
  QtFilePicker later;
  QString opened_in;
  const WhenOpened watch([&](QWidget* open) {
    auto* files = qobject_cast<QFileDialog*>(open);
    if (files != nullptr) opened_in = files->directory().absolutePath();
    qobject_cast<QDialog*>(open)->reject();
  });
  EXPECT_EQ(later.PickFiles(nullptr).outcome, PickResult::Outcome::kCancelled);
  EXPECT_EQ(opened_in, ToQString(folder.string()));

  ScriptedPrompt prompt;
  ConverterDialog dialog(prompt, later);
  EXPECT_TRUE(dialog.findChild<QCheckBox*>(QStringLiteral("checksumControlCheck"))->isChecked());
  EXPECT_FALSE(dialog.findChild<QCheckBox*>(QStringLiteral("downOrientationCheck"))->isChecked());
  EXPECT_FALSE(dialog.findChild<QCheckBox*>(QStringLiteral("appendFilesCheck"))->isChecked());
  // Leaves no folder behind that is deleted together with the temporary directory.
  RememberFolder(QString());
}

// A long output name is elided in the middle, keeping its start and its
// file name, with the whole path as tooltip.
TEST_F(DialogTest, TheConvertedFileLabelElidesLongPathsInTheMiddle) {
  std::string deep = "recordings";
  // Twelve levels make the part below the temporary directory 252 characters long before the file
  // name, far more than the label can show, while each single folder name stays short enough to
  // create.
  for (int i = 0; i < 12; ++i) deep += "/deployment-folder-" + std::to_string(i);
  std::filesystem::create_directories(dir.path() / deep);
  const std::string path = Write(deep + "/station.hbx", 0);
  dialog.AddPaths({path});
  dialog.ConvertSelected();
  auto* label = Find<ElidedLabel>("outputPathLabel");
  const QString full = ToQString((dir.path() / deep / "station.adp").string());
  // text() gives the full path even when the label draws a shortened one, so other tests can
  // compare it with a file name directly.
  EXPECT_EQ(label->text(), full);
  EXPECT_EQ(label->toolTip(), full);
  const QString shown = label->ShownText();
  // The shown text may fill the label exactly, hence less than width plus one.
  EXPECT_LT(label->fontMetrics().horizontalAdvance(shown), label->width() + 1);
  EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
  EXPECT_TRUE(shown.startsWith(full.left(5)));
  EXPECT_TRUE(shown.endsWith(QStringLiteral("station.adp")));
}

}  // namespace
}  // namespace velmora::app::test
