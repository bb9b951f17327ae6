// A one-line label for a path: what does not fit is elided in the middle,
// so both the start and the file name stay readable; the whole text is its
// tooltip.
#pragma once

#include <QLabel>

namespace velmora::app {

class ElidedLabel final : public QLabel {
 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  // Sets the text and, when not empty, the same text as tooltip.
  void SetFullText(const QString& text);
  // The text as the label draws it at its present width.
  QString ShownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace velmora::app
