// The dialog's tests run offscreen in a fixed locale, whoever starts them,
// with settings of their own: the user's are never read or written.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QLocale::setDefault(QLocale::c());
  const QTemporaryDir settings_home;
  if (!settings_home.isValid()) return 1;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings_home.path()));
  QStandardPaths::setTestModeEnabled(true);
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    QSettings::setPath(format, QSettings::UserScope, settings_home.path());
  }
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
