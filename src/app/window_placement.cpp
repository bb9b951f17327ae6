/*
 * Works out where a window goes so that it fits the screen with its frame. FitAndPlace gathers the
 * sizes from the widgets and applies the result; PlacedGeometry is arithmetic on rectangles alone,
 * so it can be tried without a display.
 */
#include "app/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace velmora::app {

QRect PlacedGeometry(const QSize& wanted, const QSize& minimum, const QMargins& frame,
                     const QRect& available, const QRect& over) {
  const QSize room(available.width() - frame.left() - frame.right(),
                   available.height() - frame.top() - frame.bottom());
  // The minimum is applied last and wins: 800 wanted with room for 600 and a minimum of 640 gives
  // 640.
  const QSize size = wanted.boundedTo(room).expandedTo(minimum);
  const QSize framed(size.width() + frame.left() + frame.right(),
                     size.height() + frame.top() + frame.bottom());
  const QRect centre_on = over.isEmpty() ? available : over;
  int x = centre_on.center().x() - framed.width() / 2;
  int y = centre_on.center().y() - framed.height() / 2;
  // Kept inside the area; a window larger than it keeps its title bar on it.
  x = std::max(available.left(), std::min(x, available.right() + 1 - framed.width()));
  // QRect's bottom() is the last row inside, hence the + 1. The outer max decides when the window
  // is too tall, which keeps its top in view.
  y = std::max(available.top(), std::min(y, available.bottom() + 1 - framed.height()));
  return {QPoint(x + frame.left(), y + frame.top()), size};
}

QMargins FrameMargins(const QWidget& window) {
  const QRect client = window.geometry();
  const QRect framed = window.frameGeometry();
  return QMargins(client.left() - framed.left(), client.top() - framed.top(),
                  framed.right() - client.right(), framed.bottom() - client.bottom());
}

void FitAndPlace(QWidget* window, const QSize& wanted, const QWidget* over) {
  const QScreen* screen = over != nullptr ? over->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    window->resize(wanted);
    return;
  }
  // The window has no frame before it is shown: the one it belongs to tells
  // how thick the window manager's frame is.
  QMargins frame;
  QRect over_frame;
  if (over != nullptr && over->isVisible()) {
    over_frame = over->frameGeometry();
    frame = FrameMargins(*over);
  }
  const QRect placed = PlacedGeometry(wanted, window->minimumSizeHint(), frame,
                                      screen->availableGeometry(), over_frame);
  window->resize(placed.size());
  // resize takes the client's size but move takes the frame's corner, so the margins come off
  // again.
  window->move(placed.topLeft() - QPoint(frame.left(), frame.top()));
}

}  // namespace velmora::app
