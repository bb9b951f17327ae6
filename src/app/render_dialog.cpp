// velmora-render: pictures of the main dialog (empty, and after a batch), of
// the progress window with its Cancel button, and of the About box, drawn
// offscreen, for the README and for review without a display. With --icons
// it writes the icon's PNG files instead, with --quick-look the quick look of
// a synthetic day's recording, with --planner the deployment planner with a
// plan whose averaging interval the checks correct.
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/about_dialog.h"
#include "app/app_icon.h"
#include "app/batch_progress.h"
#include "app/converter_dialog.h"
#include "app/file_list_ctrl.h"
#include "app/planner_window.h"
#include "app/quick_look_window.h"
#include "platform/clock.h"
#include "platform/ole_date.h"
#include "recording_builder.h"

namespace {

using velmora::app::ConverterDialog;
namespace fs = std::filesystem;

// Answers Yes and prints what the dialog would have shown.
class PrintingPrompt final : public velmora::Prompt {
 public:
  // Messages go to stderr, which leaves stdout to the paths that Save prints for the pictures it
  // wrote.
  void ShowMessage(const std::string& text) override {
    std::fprintf(stderr, "message: %s\n", text.c_str());
  }
  // The answer comes at once and the question's text is dropped: offscreen there is nobody to
  // press a button.
  bool AskYesNo(const std::string&) override { return true; }
};

// Returns an empty result without opening a file dialog. The recordings reach the list through
// AddPaths in main instead.
class NoPicker final : public velmora::app::FilePicker {
 public:
  velmora::app::PickResult PickFiles(QWidget*) override { return {}; }
};

// The window as a desktop would frame it: a caption bar with icon and title.
QImage Framed(QWidget& window) {
  // The window has to be shown and its events processed before the grab, so that its layout has
  // settled when the picture is taken.
  window.show();
  QApplication::processEvents();
  const QPixmap client = window.grab();
  const QFontMetrics metrics(window.font());
  // The caption's height follows the window's font: a font 16 pixels high gives a bar of 26 and an
  // icon of 18.
  const int bar = metrics.height() + 10;
  // Two pixels more in width and one more below the client leave the grey fill visible as a
  // border. A client of 400 x 300 with a bar of 26 gives 402 x 327.
  QImage image(client.width() + 2, client.height() + bar + 1, QImage::Format_RGB32);
  image.fill(QColor(0x5a, 0x5a, 0x5a));
  QPainter painter(&image);
  painter.fillRect(QRect(1, 1, client.width(), bar - 1), QColor(0x2b, 0x4f, 0x72));
  const int icon = bar - 8;
  painter.drawPixmap(QRect(6, 5, icon, icon), velmora::app::AppIcon().pixmap(icon, icon));
  painter.setPen(Qt::white);
  QFont title = window.font();
  title.setBold(true);
  painter.setFont(title);
  // The title starts 12 pixels right of the icon's width and ends at client width - 28, which
  // leaves 6 pixels before the closing cross at client width - 22.
  painter.drawText(QRect(icon + 12, 1, client.width() - icon - 40, bar - 1),
                   Qt::AlignVCenter | Qt::AlignLeft, window.windowTitle());
  painter.drawText(QRect(client.width() - 22, 1, 18, bar - 1), Qt::AlignCenter,
                   QStringLiteral("\u00d7"));
  painter.drawPixmap(1, bar, client);
  painter.end();
  // The window is hidden but not destroyed, so the caller can change it and frame it again, as
  // main does with the converter dialog.
  window.hide();
  return image;
}

// QImage takes the file format from the path's suffix. Callers that save several pictures write
// Save(...) && ok, in that order, so that one failure does not keep the later pictures from being
// tried.
bool Save(const QImage& image, const QString& path) {
  if (!image.save(path)) {
    std::fprintf(stderr, "velmora-render: cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

void WriteRecording(const velmora::rec::Recording& recording, const fs::path& file) {
  const velmora::rec::Bytes bytes = recording.Assemble();
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Three recordings of the same deployment, one of them with a damaged profile.
std::vector<std::string> WriteRecordings(const fs::path& dir) {
  std::vector<std::string> paths;
  // The names are out of order so that the list's sorting shows. Together with the starts they
  // give station-b 3 March, station-a 1 March and station-c 5 March.
  const char* names[] = {"station-b.hbx", "station-a.hbx", "station-c.hbx"};
  const int starts[] = {2, 0, 4};
  for (int i = 0; i < 3; ++i) {
    velmora::rec::Recording r = velmora::rec::MakeRecording(2, 3, 20, 0x21, 0);
    // 24 profiles a minute apart, from 06:00 to 06:23 on the recording's day.
    for (int p = 0; p < 24; ++p) {
      velmora::rec::ProfileSpec wanted;
      wanted.id = 0x21;
      wanted.time = velmora::rec::ToBcd(2026, 3, 1 + starts[i], 6, p, 0);
      // Seeds run 1 to 24, 101 to 124 and 201 to 224, so no two profiles share one, and a further
      // run of the program uses the same ones.
      wanted.seed = static_cast<std::uint32_t>(100 * i + p + 1);
      velmora::rec::Bytes record = velmora::rec::ProfileRecord(wanted);
      // The damage goes into station-a, the second file written, at its 06:05 profile.
      if (i == 1 && p == 5) velmora::rec::BreakChecksum(record);
      r.records.push_back(record);
    }
    const fs::path file = dir / names[i];
    WriteRecording(r, file);
    paths.push_back(file.string());
  }
  return paths;
}

// A day at one profile a minute: a tide that turns twice, stronger near the
// surface (the upper cells), a decaying ByteArrayA, an hour missing and a few
// damaged records.
std::string WriteDay(const fs::path& dir) {
  constexpr int kBeams = 3, kCells = 24;
  velmora::rec::Recording r = velmora::rec::MakeRecording(2, kBeams, kCells, 0x21, 0);
  // Where the arrays begin within a record. The velocities come first, two bytes for each cell,
  // beam after beam: 3 beams of 24 cells take 144 bytes, and the one-byte array written further
  // down starts right behind them.
  const std::size_t v = velmora::ProfileArraysOffset(0x21);
  std::uint32_t noise = 7;
  const double pi = std::acos(-1.0);
  for (int minute = 0; minute < 1440; ++minute) {
    // Leaves out 13:50 to 14:49, so the day holds 1380 profiles instead of 1440.
    if (minute >= 830 && minute < 890) continue;  // the instrument paused
    velmora::rec::ProfileSpec wanted;
    wanted.id = 0x21;
    wanted.beams = kBeams;
    wanted.cells = kCells;
    wanted.time = velmora::rec::ToBcd(2026, 3, 2, minute / 60, minute % 60, 0);
    wanted.seed = static_cast<std::uint32_t>(minute + 1);
    velmora::rec::Bytes record = velmora::rec::ProfileRecord(wanted);
    // One full swing takes 745 minutes, a little over twelve hours, so the day covers not quite
    // two of them.
    const double tide = std::sin(2.0 * pi * minute / 745.0);
    for (int b = 0; b < kBeams; ++b) {
      // The second beam sees the flow reversed and the third at 0.6 of its strength, so the three
      // beams' pictures differ.
      const double direction = b == 1 ? -1.0 : (b == 2 ? 0.6 : 1.0);
      for (int c = 0; c < kCells; ++c) {
        // Grows from 0.35 in cell 0 to 1.0 in cell 23. The product with 0.65 is taken first, which
        // keeps the division from being one of integers.
        const double depth = 0.35 + 0.65 * c / (kCells - 1);
        // One draw serves both arrays of the cell. Its top byte, centred on zero, adds little: 255
        // becomes 127.5, which is 38 in the velocity and 10 in the echo.
        const double jitter = static_cast<double>(velmora::rec::NextRandom(noise) >> 24) - 127.5;
        const auto velocity =
            static_cast<std::int16_t>(std::lround(420.0 * tide * depth * direction + 0.3 * jitter));
        // The cast to unsigned keeps the two's complement bits of a negative velocity: -420 is
        // stored as 65116.
        velmora::rec::PutWord(record, v + 2 * (kCells * b + c),
                              static_cast<std::uint16_t>(velocity));
        // Falls by 7.5 a cell, from about 210 to 37.5 before jitter and tide. The clamp keeps the
        // value within a byte if these constants are changed, and its limits are long because
        // lround returns long.
        const double echo = 210.0 - 7.5 * c + 0.08 * jitter + 10.0 * std::abs(tide);
        record[v + 2 * kBeams * kCells + kCells * b + c] =
            static_cast<std::uint8_t>(std::clamp(std::lround(echo), 0L, 255L));
      }
    }
    // Sealing has to follow the last change to the arrays and come before the damage below, which
    // would otherwise be done to a record still being filled.
    velmora::rec::Seal(record);
    // Two neighbouring records at 03:20 and 03:21 and a single one at 18:20, all outside the hour
    // left out.
    if (minute == 200 || minute == 201 || minute == 1100) velmora::rec::BreakChecksum(record);
    r.records.push_back(record);
  }
  const fs::path file = dir / "mooring-2026-03-02.hbx";
  WriteRecording(r, file);
  return file.string();
}

int RenderQuickLook(const QString& out) {
  const fs::path data = fs::temp_directory_path() / "velmora-render" / "quick-look";
  fs::create_directories(data);
  bool ok = false;
  {
    // The inner block ends the window's life before the folder with its recording is removed.
    velmora::app::QuickLookWindow window(WriteDay(data), {});
    window.show();
    while (!window.Finished()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QApplication::processEvents();
    // The readout as a pointer in the upper cells of beam 1 would show it.
    velmora::app::QuickLookView* view = window.View();
    // A point one fifth of the way along the columns, in cell 20 of the first beam. The view
    // itself supplies the coordinates, so the point follows its layout.
    const QPoint at(view->ColumnCentreX(view->Data()->Columns() / 5), view->CellCentreY(0, 20));
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(view->mapToGlobal(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers the move before it returns, so the view has handled it when Framed takes
    // the picture. The event stays on this stack.
    QApplication::sendEvent(view, &move);
    ok = Save(Framed(window), out);
  }
  std::error_code ignored;
  // Removes the whole velmora-render folder, not just quick-look. A failure here leaves the exit
  // code as the picture decided it.
  fs::remove_all(data.parent_path(), ignored);
  return ok ? 0 : 1;
}

int RenderPlanner(const QString& out) {
  PrintingPrompt prompt;
  velmora::Clock clock;
  double at = 0.0;
  velmora::ParseIsoDateTime("2026-03-10T08:00:00", at);
  // A fixed time, so that the planner's picture does not depend on the day it is taken.
  clock.Set(at);
  velmora::app::PlannerWindow window(clock, prompt);
  window.resize(640, 560);
  window.StartFromDefaults(2, 3, 2000000.0);
  // Changed after StartFromDefaults, since the changes apply on top of the defaults it sets.
  window.Change("AveragingInterval", "700");
  window.Change("CellCount", "30");
  window.show();
  QApplication::processEvents();
  // The corrected setting in sight.
  auto* scroll = window.findChild<QScrollArea*>(QStringLiteral("plannerSettingsScroll"));
  // Both widgets are found by object name, and findChild gives null for a name that is gone. The
  // picture is then taken unscrolled.
  QWidget* corrected = window.findChild<QWidget*>(QStringLiteral("setting_AveragingInterval"));
  if (scroll != nullptr && corrected != nullptr) scroll->ensureWidgetVisible(corrected, 0, 120);
  return Save(Framed(window), out) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The platform plugin is chosen while QApplication is constructed, so this has to come first. A
  // value already set in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() == 3 && args[1] == QStringLiteral("--icons")) {
    const QDir out(args[2]);
    bool ok = Save(velmora::app::AppIconImage(32), out.filePath(QStringLiteral("velmora-32.png")));
    // Save stands to the left of && so that the small icon is written even when the large one
    // failed.
    ok = Save(velmora::app::AppIconImage(16), out.filePath(QStringLiteral("velmora-16.png"))) && ok;
    return ok ? 0 : 1;
  }
  if (args.size() == 3 && args[1] == QStringLiteral("--quick-look")) {
    QApplication::setWindowIcon(velmora::app::AppIcon());
    return RenderQuickLook(args[2]);
  }
  if (args.size() == 3 && args[1] == QStringLiteral("--planner")) {
    QApplication::setWindowIcon(velmora::app::AppIcon());
    return RenderPlanner(args[2]);
  }
  // Also catches an option given without its path: a lone --planner would otherwise be taken as
  // the output folder.
  if (args.size() != 2 || args[1].startsWith(QLatin1Char('-'))) {
    std::fprintf(stderr,
                 "usage: velmora-render OUTDIR\n       velmora-render --icons OUTDIR\n"
                 "       velmora-render --quick-look OUT.png\n"
                 "       velmora-render --planner OUT.png\n");
    return 2;
  }
  const QDir out(args[1]);
  QApplication::setWindowIcon(velmora::app::AppIcon());

  PrintingPrompt prompt;
  NoPicker picker;
  ConverterDialog dialog(prompt, picker);
  // Taken before any path is added, because the same dialog is filled and converted below.
  bool ok = Save(Framed(dialog), out.filePath(QStringLiteral("dialog-empty.png")));

  const fs::path data = fs::temp_directory_path() / "velmora-render" / "survey-2026-spring" /
                        "mooring-north" / "deployment-7";
  fs::create_directories(data);
  dialog.AddPaths(WriteRecordings(data));
  dialog.ConvertSelected();
  // Show the recordings as Add files leaves them: all selected, sorted.
  dialog.FileList()->selectAll();
  ok = Save(Framed(dialog), out.filePath(QStringLiteral("dialog.png"))) && ok;

  // The progress window halfway through the second of the three.
  const std::vector<std::string> sorted = dialog.FileList()->Paths();
  velmora::app::BatchProgress& progress = dialog.Progress();
  progress.SetDelay(std::chrono::milliseconds(0));
  progress.SetBatch(sorted);
  progress.BatchStarted();
  // Positions count from 0, so 1 is the second recording.
  progress.FileStarted(1, sorted[1]);
  QThread::msleep(150);  // past the repaint interval, so the bars take the bytes
  progress.Progress(fs::file_size(sorted[1]) / 2);
  ok = Save(Framed(*progress.Window()), out.filePath(QStringLiteral("progress.png"))) && ok;
  progress.BatchEnded();

  std::error_code ignored;
  // Removed only now, because the progress picture above still asks for a recording's size.
  fs::remove_all(fs::temp_directory_path() / "velmora-render", ignored);

  // A child of the dialog but declared after it, so it is destroyed first and the dialog does not
  // try to delete it.
  velmora::app::AboutDialog about(&dialog);
  ok = Save(Framed(about), out.filePath(QStringLiteral("about.png"))) && ok;
  return ok ? 0 : 1;
}
