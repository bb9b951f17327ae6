#include "app/converter_app.h"

#include <QApplication>

#include "app/app_icon.h"
#include "app/converter_dialog.h"
#include "app/file_picker.h"
#include "app/message_box_prompt.h"
#include "app/texts.h"

namespace velmora::app {

void ConverterApp::Configure() {
  // The name only: a display name would be appended to every window's title
  // ("Velmora v1.15 — Velmora"), and each window names itself already.
  QApplication::setApplicationName(QString::fromUtf8(texts::kAppName));
  QGuiApplication::setDesktopFileName(QStringLiteral("velmora"));
  QApplication::setWindowIcon(AppIcon());
}

int ConverterApp::Run() {
  QApplication application(argc_, argv_);
  Configure();

  MessageBoxPrompt prompt;
  QtFilePicker picker;
  ConverterDialog dialog(prompt, picker);
  prompt.SetParent(&dialog);
  dialog.exec();
  // Whatever the dialog's result, the run is over.
  return 0;
}

}  // namespace velmora::app
