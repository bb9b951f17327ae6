/*
 * Draws the icon from vector shapes at whatever pixel size is asked for: AppIcon() collects images
 * from AppIconImage(), which hands a transparent canvas to PaintAppIcon().
 */
#include "app/app_icon.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace velmora::app {
namespace {

// The shapes on a 32-unit grid, as in velmora.svg.
struct Bar {
  double x, y, width, height;
};
constexpr Bar kBeam = {6, 5, 2, 22};
// Each bar starts at x = 8, the right edge of the beam (6 + 2), so they join without a gap.
constexpr Bar kProfile[] = {{8, 7, 18, 3}, {8, 12, 13, 3}, {8, 17, 16, 3}, {8, 22, 9, 3}};

}  // namespace

void PaintAppIcon(QPainter& painter, int size) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  // At size 16 the factor is 0.5, so the beam's 2 units become 1 pixel.
  painter.scale(size / 32.0, size / 32.0);
  painter.setPen(Qt::NoPen);
  QPainterPath frame;
  frame.addRoundedRect(QRectF(1, 1, 30, 30), 5, 5);
  painter.fillPath(frame, QColor(0x1d, 0x5a, 0x85));
  painter.fillRect(QRectF(kBeam.x, kBeam.y, kBeam.width, kBeam.height), QColor(0xff, 0xff, 0xff));
  for (const Bar& bar : kProfile) {
    painter.fillRect(QRectF(bar.x, bar.y, bar.width, bar.height), QColor(0x7f, 0xd3, 0xf0));
  }
  painter.restore();
}

QImage AppIconImage(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, and the rounded corners leave some unpainted.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  PaintAppIcon(painter, size);
  painter.end();
  return image;
}

QIcon AppIcon() {
  QIcon icon;
  for (const int size : {32, 16}) icon.addPixmap(QPixmap::fromImage(AppIconImage(size)));
  return icon;
}

}  // namespace velmora::app
