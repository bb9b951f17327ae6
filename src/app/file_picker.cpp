#include "app/file_picker.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include "app/local_path.h"
#include "app/texts.h"

namespace velmora::app {
namespace {

constexpr char kLastFolderKey[] = "AddFiles/LastFolder";

}  // namespace

QString LastFolder() {
  const QSettings settings(QStringLiteral("velmora"), QStringLiteral("velmora"));
  return settings.value(QString::fromLatin1(kLastFolderKey)).toString();
}

void RememberFolder(const QString& folder) {
  QSettings settings(QStringLiteral("velmora"), QStringLiteral("velmora"));
  settings.setValue(QString::fromLatin1(kLastFolderKey), folder);
}

PickResult QtFilePicker::PickFiles(QWidget* parent) {
  QFileDialog dialog(parent, QString::fromUtf8(texts::kPickerTitle));
  const QString folder = LastFolder();
  // A folder since removed leaves the dialog where it would start anyway.
  if (!folder.isEmpty() && QDir(folder).exists()) dialog.setDirectory(folder);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilters(
      {QString::fromUtf8(texts::kRecordingFilter), QString::fromUtf8(texts::kAllFilesFilter)});
  dialog.setOption(QFileDialog::ReadOnly, false);
  dialog.setOption(QFileDialog::DontResolveSymlinks, false);

  PickResult result;
  // Qt's dialog refuses names that do not exist itself and has no result
  // buffer, so its only outcomes are a choice or a cancel.
  if (dialog.exec() != QDialog::Accepted) return result;
  const QStringList chosen = dialog.selectedFiles();
  result.outcome = PickResult::Outcome::kChosen;
  if (!chosen.isEmpty()) RememberFolder(QFileInfo(chosen.front()).absolutePath());
  for (const QString& path : chosen) result.paths.push_back(ToLocalPath(path));
  return result;
}

}  // namespace velmora::app
