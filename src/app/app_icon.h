// The application icon: a profile of currents beside the instrument's beam.
// Drawn here in one place; resources/velmora.svg is the same picture, and
// the installed PNG files are renderings of this code (velmora-render --icons).
#pragma once

#include <QIcon>
#include <QImage>

class QPainter;

namespace velmora::app {

// Paints the icon into a square of `size` pixels at the painter's origin.
void PaintAppIcon(QPainter& painter, int size);
QImage AppIconImage(int size);
// 32 x 32 and 16 x 16.
QIcon AppIcon();

}  // namespace velmora::app
