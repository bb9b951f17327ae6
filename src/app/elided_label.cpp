/*
 * Shortens paths and names to the width at hand; the label stores its whole text and elides it
 * afresh at each paint, so a resize needs no update.
 */
#include "app/elided_label.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>

#include "app/texts.h"

namespace velmora::app {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The text never widens the label; it is elided instead.
  setMinimumWidth(1);
  // Ignored drops the size hint, so a long path cannot push the layout wider.
  setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
}

QString ElideEntry(const QString& name, const QString& folder, const QFontMetrics& metrics,
                   int width) {
  if (folder.isEmpty()) return metrics.elidedText(name, Qt::ElideMiddle, width);
  const QString format = QString::fromUtf8(texts::kEntryFormat);
  // Both arguments go in at once, so a "%2" inside a file name is not replaced by the folder.
  const QString full = format.arg(name, folder);
  if (metrics.horizontalAdvance(full) <= width) return full;
  // With width 200, a head of 150 and an 8-pixel ellipsis, room is 50 against 48 needed: the
  // folder stays, elided.
  const QString head = format.arg(name, QString());
  const int room = width - metrics.horizontalAdvance(head);
  // A folder shown as little more than the ellipsis says nothing.
  if (room >= 6 * metrics.horizontalAdvance(QChar(0x2026))) {
    return head + metrics.elidedText(folder, Qt::ElideMiddle, room);
  }
  return metrics.elidedText(name, Qt::ElideMiddle, width);
}

void ElidedLabel::SetFullText(const QString& text) {
  // Otherwise an offset left by SetStartAndName would split the new text.
  name_from_ = -1;
  setText(text);
  setToolTip(text);
}

void ElidedLabel::SetStartAndName(const QString& start, const QString& name) {
  setText(start + name);
  setToolTip(text());
  name_from_ = static_cast<int>(start.size());
}

QString ElidedLabel::ShownText() const {
  const int width = contentsRect().width();
  if (name_from_ < 0) return fontMetrics().elidedText(text(), Qt::ElideMiddle, width);
  const QString start = text().left(name_from_);
  // A start of 120 in a width of 100 gives 0, not -20.
  const int room = std::max(0, width - fontMetrics().horizontalAdvance(start));
  return start + fontMetrics().elidedText(text().mid(name_from_), Qt::ElideMiddle, room);
}

void ElidedLabel::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(),
                        isEnabled(), ShownText(), foregroundRole());
}

}  // namespace velmora::app
