// Where a window of the dialog's opens: no larger than the screen's
// available area, centred over the window it belongs to, kept on screen.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace velmora::app {

// The client geometry for a window that would like `wanted` (client size)
// and cannot be smaller than `minimum`, framed by `frame`, centred over
// `over` (a frame geometry; empty: the available area) inside `available`.
QRect PlacedGeometry(const QSize& wanted, const QSize& minimum, const QMargins& frame,
                     const QRect& available, const QRect& over);

// The thickness of the window manager's frame around a shown `window`.
QMargins FrameMargins(const QWidget& window);

// Resizes and moves `window` (not yet shown) by PlacedGeometry on the
// screen of `over`, or the primary screen.
void FitAndPlace(QWidget* window, const QSize& wanted, const QWidget* over);

}  // namespace velmora::app
