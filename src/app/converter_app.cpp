#include "app/converter_app.h"

#include <QApplication>

#include "app/app_icon.h"
#include "app/converter_dialog.h"
#include "app/file_picker.h"
#include "app/message_box_prompt.h"
#include "app/texts.h"

namespace velmora::app {

int ConverterApp::Run() {
  QApplication application(argc_, argv_);
  QApplication::setApplicationName(QString::fromUtf8(texts::kAppName));
  QApplication::setApplicationDisplayName(QString::fromUtf8(texts::kAppName));
  QGuiApplication::setDesktopFileName(QStringLiteral("velmora"));
  QApplication::setWindowIcon(AppIcon());

  MessageBoxPrompt prompt;
  QtFilePicker picker;
  ConverterDialog dialog(prompt, picker);
  prompt.SetParent(&dialog);
  dialog.exec();
  // Whatever the dialog's result, the run is over.
  return 0;
}

}  // namespace velmora::app
