// Layouts are given in dialog units, which scale with the dialog's font: a
// horizontal unit is a quarter of the average character width, a vertical
// unit an eighth of the character height.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QRect>
#include <QString>
#include <cmath>

namespace velmora::app {

class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font) {
    const QFontMetricsF metrics(font);
    // The average over the Latin letters, as the layouts were drawn with.
    static const QString kLetters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    char_width_ = metrics.horizontalAdvance(kLetters) / static_cast<double>(kLetters.size());
    char_height_ = std::ceil(metrics.height());
  }

  int X(int units) const { return Round(units * char_width_ / 4.0); }
  int Y(int units) const { return Round(units * char_height_ / 8.0); }
  QRect Rect(int x, int y, int width, int height) const {
    return QRect(X(x), Y(y), X(width), Y(height));
  }

 private:
  static int Round(double pixels) { return static_cast<int>(std::lround(pixels)); }

  double char_width_ = 0.0;
  double char_height_ = 0.0;
};

}  // namespace velmora::app
