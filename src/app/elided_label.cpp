/*
 * Keeps the whole path as the label's text and shortens it only while painting, so a resize needs
 * no extra handling and text() still returns the full path.
 */
#include "app/elided_label.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

namespace velmora::app {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The text never widens the label; it is elided instead.
  setMinimumWidth(1);
  setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
}

void ElidedLabel::SetFullText(const QString& text) {
  setText(text);
  setToolTip(text);
}

// Measured afresh from the current font and width; a text that fits comes back unchanged.
QString ElidedLabel::ShownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(),
                        isEnabled(), ShownText(), foregroundRole());
}

}  // namespace velmora::app
