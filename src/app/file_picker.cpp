#include "app/file_picker.h"

#include <QFileDialog>
#include <QStringList>

#include "app/local_path.h"
#include "app/texts.h"

namespace velmora::app {

PickResult QtFilePicker::PickFiles(QWidget* parent) {
  QFileDialog dialog(parent, QString::fromUtf8(texts::kPickerTitle));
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
  for (const QString& path : chosen) result.paths.push_back(ToLocalPath(path));
  return result;
}

}  // namespace velmora::app
