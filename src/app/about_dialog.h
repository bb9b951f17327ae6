// The About box: icon, name and version, and OK.
#pragma once

#include <QDialog>

namespace velmora::app {

class AboutDialog final : public QDialog {
 public:
  explicit AboutDialog(QWidget* parent = nullptr);
};

}  // namespace velmora::app
