/*
 * Reads one file through a background loader and paints the reduced result as colour pictures with
 * legends, a two-row strip and a time axis. A timer in the window polls the loader; once it is
 * done, Poll takes the result, drops the loader and calls Show, which writes the status line and
 * hands the data to the view. The view turns new data into images of one pixel per column and
 * cell, and scales them while painting. Painting, the readout under the pointer and the geometry
 * getters work from ComputeLayout, so what is drawn and what is reported use the same rectangles.
 */
#include "app/quick_look_window.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "app/app_icon.h"
#include "app/local_path.h"
#include "app/texts.h"
#include "app/window_placement.h"

namespace velmora::app {
namespace {

// Vertical distances in pixels. minimumSizeHint and ComputeLayout both add them up, so a new row
// or gap has to go into both sums.
constexpr int kTop = 4;
constexpr int kPictureSpacing = 6;
constexpr int kRowHeight = 9;
constexpr int kRowSpacing = 2;
constexpr int kLegendOffset = 10;
constexpr int kLegendWidth = 14;
constexpr int kTickSpacing = 130;  // pixels between time labels at least
constexpr std::uint32_t kRowBackground = 0xeeeeee;
constexpr int kPollMs = 40;

// Pixel p of `pixels` shows element p x n / pixels of `n`: one mapping for
// drawing, the readout and the marks, so each agrees with the others.
std::size_t ElementAt(int p, std::size_t n, int pixels) {
  // The product is formed in 64 bits, as pixels times elements could exceed an int. The division
  // rounds down: with 4 elements on 10 pixels, pixel 3 gives 12 / 10 = 1 and pixel 5 gives 20 / 10
  // = 2. `pixels` must not be zero.
  return static_cast<std::size_t>(static_cast<long long>(p) * static_cast<long long>(n) / pixels);
}

// The middle of the pixels that show element e.
int MiddleOf(std::size_t e, std::size_t n, int pixels) {
  // The inverse of ElementAt: the first pixel p with p x n / pixels >= k, which is k x pixels / n
  // rounded up. With n = 4 and 10 pixels, element 1 starts at 3 and element 2 at 5, so element 1
  // covers pixels 3 and 4 and its middle is 3.
  const auto first_of = [n, pixels](std::size_t k) {
    const long long num = static_cast<long long>(k) * pixels;
    const auto den = static_cast<long long>(n);
    return static_cast<int>((num + den - 1) / den);
  };
  const int first = first_of(e);
  // With more elements than pixels, an element and its successor can start at the same pixel; the
  // max then keeps the range from ending before it begins.
  const int last = std::max(first, first_of(e + 1) - 1);
  return (first + last) / 2;
}

// The picture scaled to `size` by the same mapping, nearest element.
QImage Scaled(const QImage& image, const QSize& size) {
  QImage scaled(size, QImage::Format_RGB32);
  const auto columns = static_cast<std::size_t>(image.width());
  const auto rows = static_cast<std::size_t>(image.height());
  for (int y = 0; y < size.height(); ++y) {
    // Both images are Format_RGB32, so a scan line can be read as an array of QRgb. constScanLine
    // reads without detaching the shared source image. The source row is looked up once per target
    // row, outside the inner loop.
    const auto* from = reinterpret_cast<const QRgb*>(
        image.constScanLine(static_cast<int>(ElementAt(y, rows, size.height()))));
    auto* to = reinterpret_cast<QRgb*>(scaled.scanLine(y));
    for (int x = 0; x < size.width(); ++x) to[x] = from[ElementAt(x, columns, size.width())];
  }
  return scaled;
}

QString Text(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// QColor::fromRgb ignores the alpha byte, so a plain 0xrrggbb constant gives an opaque colour.
QColor Rgb(std::uint32_t rgb) {
  return QColor::fromRgb(static_cast<QRgb>(rgb));
}

// "1 profile", "3 profiles".
QString Count(std::uint64_t n, const char* one, const char* many) {
  return QString::number(n) + QLatin1Char(' ') + Text(n == 1 ? one : many);
}

// UTC keeps the text independent of the machine's time zone. LayOutTimeAxis cuts this string at
// fixed places, date in the first 10 characters and time from index 11, so the format can't change
// alone.
QString TimeText(std::int64_t seconds) {
  return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)
      .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The conversion's messages put a carriage return before the path.
QString MessageText(const std::string& message) {
  QString text = QString::fromStdString(message);
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  return text;
}

}  // namespace

QuickLookView::QuickLookView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("quickLookView"));
  // Without tracking, Qt sends move events only while a button is held, and the readout would not
  // follow a free pointer.
  setMouseTracking(true);
  // The palette's Window colour is what the automatic fill uses, so paintEvent starts on white and
  // need not clear the background itself.
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Qt::white);
  setPalette(colours);
}

QSize QuickLookView::sizeHint() const {
  // At this width ComputeLayout subtracts the same margins and leaves 1000 - 110 - 90 = 800 pixels
  // for the pictures, one for each of kColumns.
  return {kLeftMargin + static_cast<int>(QuickLookWindow::kColumns) + kRightMargin, 560};
}

QSize QuickLookView::minimumSizeHint() const {
  const int text = fontMetrics().height();
  // Before the reading, room for one beam's two pictures.
  const int n = std::max(2, Pictures());
  // Mirrors the stacking in ComputeLayout: pictures with their spacing, the strip's two rows, 2
  // pixels, then the two-line axis. With a text height of 16 and no data this is 4 + 2 x (52 + 6)
  // + 18 + 2 + 2 + 32 + 6 = 180.
  const int height = kTop + n * (MinPictureHeight() + kPictureSpacing) + 2 * kRowHeight +
                     kRowSpacing + 2 + 2 * text + 6;
  return {kLeftMargin + 100 + kRightMargin, height};
}

int QuickLookView::MinPictureHeight() const {
  const int text = fontMetrics().height();
  const int beams = data_ ? std::max(1, static_cast<int>(data_->Beams())) : 1;
  // A picture's two-line name ends above the next one's (and above the
  // strip's), and a legend's three values fit its bar.
  const int names = 2 * text - 3;
  // A legend bar spans all beams of one quantity and the gaps between them, so beams x h + (beams
  // - 1) x spacing must reach 3 x text + 4; this solves for h, rounding up. With text 16, one beam
  // needs 52 and four beams need 61 / 4 - 6 = 9, where the names' 29 decides instead.
  const int legend = (3 * text + 4 + kPictureSpacing + beams - 1) / beams - kPictureSpacing;
  return std::max({8, names, legend});
}

// Takes ownership; null is allowed and empties the view. The images are rebuilt before the repaint
// is requested, because paintEvent pairs them by index with the rectangles laid out from data_.
void QuickLookView::SetData(std::unique_ptr<QuickLookData> reduced) {
  data_ = std::move(reduced);
  BuildImages();
  update();
}

int QuickLookView::Pictures() const {
  // Zero tells BuildImages and ComputeLayout that there is nothing to picture, and spares them
  // dividing by zero beams, columns or cells.
  if (!data_ || data_->Columns() == 0 || data_->Cells() == 0) return 0;
  return 2 * static_cast<int>(data_->Beams());
}

// Computed afresh from the current size, font and data on each call, so there is no stored layout
// to go stale. The strip and axis get rectangles even without data; labels and ticks need at least
// one column.
QuickLookView::Layout QuickLookView::ComputeLayout() const {
  Layout layout;
  layout.left = kLeftMargin;
  layout.width = std::max(1, width() - kLeftMargin - kRightMargin);
  const int text = fontMetrics().height();
  const int axis_height = 2 * text + 6;
  const int strip_height = 2 * kRowHeight + kRowSpacing;
  const int n = Pictures();
  int y = kTop;
  if (n > 0) {
    const int room = height() - kTop - strip_height - axis_height - kPictureSpacing * n;
    // The pictures share what the other parts leave, but don't go below the minimum: in a view
    // that is too low they run past the bottom edge instead of overlapping. The division's
    // remainder stays unused.
    const int picture_height = std::max(MinPictureHeight(), room / n);
    for (int i = 0; i < n; ++i) {
      layout.pictures.emplace_back(layout.left, y, layout.width, picture_height);
      y += picture_height + kPictureSpacing;
    }
  }
  layout.damage = QRect(layout.left, y, layout.width, kRowHeight);
  layout.gaps = QRect(layout.left, y + kRowHeight + kRowSpacing, layout.width, kRowHeight);
  layout.axis = QRect(layout.left, y + strip_height + 2, layout.width, axis_height);
  if (!data_ || data_->Columns() == 0) return layout;

  const int beams = static_cast<int>(data_->Beams());
  for (int i = 0; i < n; ++i) {
    // Pictures come in two blocks, velocities first. With 4 beams, picture 5 is in the second
    // block and is named beam 5 % 4 + 1 = 2.
    const bool velocity = i < beams;
    layout.texts.push_back(
        {QRect(4, layout.pictures[static_cast<std::size_t>(i)].top(), kLeftMargin - 8, 2 * text),
         Qt::AlignLeft | Qt::AlignTop,
         Text(velocity ? texts::kVelocity : texts::kByteArrayA) + QLatin1Char('\n') +
             Text(texts::kBeam) + QLatin1Char(' ') + QString::number(i % beams + 1)});
  }
  // Columns without cells give no pictures, and then there is no first or last one to span a bar
  // across. paintEvent builds these bar rectangles again with the same expressions, so the two
  // places must be changed together.
  if (beams > 0 && !layout.pictures.empty()) {
    const int x = layout.left + layout.width + kLegendOffset;
    const QRect& v_top = layout.pictures.front();
    const QRect& v_bottom = layout.pictures[static_cast<std::size_t>(beams - 1)];
    LayOutLegend(layout, QRect(x, v_top.top(), kLegendWidth, v_bottom.bottom() - v_top.top() + 1),
                 true);
    const QRect& a_top = layout.pictures[static_cast<std::size_t>(beams)];
    const QRect& a_bottom = layout.pictures.back();
    LayOutLegend(layout, QRect(x, a_top.top(), kLegendWidth, a_bottom.bottom() - a_top.top() + 1),
                 false);
  }
  // The strip's two names, one under the other, each beside its row.
  const QRect checksum(4, layout.damage.center().y() - text / 2, kLeftMargin - 8, text);
  // The rows lie closer together than a line of text is high, so centring both names could overlap
  // them. With text 16 and the damage row at 100, its name covers 96 to 111; the gap row's centred
  // name would start at 107 and is pushed down to 112.
  const QRect gaps(4, std::max(layout.gaps.center().y() - text / 2, checksum.bottom() + 1),
                   kLeftMargin - 8, text);
  layout.texts.push_back({checksum, Qt::AlignLeft | Qt::AlignVCenter, Text(texts::kChecksumStrip)});
  layout.texts.push_back({gaps, Qt::AlignLeft | Qt::AlignVCenter, Text(texts::kGapStrip)});
  LayOutTimeAxis(layout);
  return layout;
}

std::vector<int> QuickLookView::TimeTicks() const {
  return ComputeLayout().ticks;
}

std::vector<QRect> QuickLookView::TextRects() const {
  std::vector<QRect> rects;
  for (const Label& t : ComputeLayout().texts) rects.push_back(t.rect);
  return rects;
}

QRect QuickLookView::PictureRect(int picture) const {
  const Layout layout = ComputeLayout();
  // An index outside the pictures, which includes any index before data arrives, gives an empty
  // rectangle.
  if (picture < 0 || picture >= static_cast<int>(layout.pictures.size())) return {};
  return layout.pictures[static_cast<std::size_t>(picture)];
}

QRect QuickLookView::DamageRow() const {
  return ComputeLayout().damage;
}

QRect QuickLookView::GapRow() const {
  return ComputeLayout().gaps;
}

int QuickLookView::ColumnCentreX(std::size_t column) const {
  const Layout layout = ComputeLayout();
  // At least 1, so that MiddleOf has a divisor when there are no columns.
  const std::size_t n = data_ ? std::max<std::size_t>(data_->Columns(), 1) : 1;
  return layout.left + MiddleOf(column, n, layout.width);
}

int QuickLookView::CellCentreY(int picture, std::size_t cell) const {
  const QRect rect = PictureRect(picture);
  const std::size_t cells = data_ ? std::max<std::size_t>(data_->Cells(), 1) : 1;
  // Cells count upwards but pixel rows downwards, so the index is flipped: of 20 cells, cell 0 is
  // row 19. A cell beyond the last counts as the last one.
  const std::size_t row = cells - 1 - std::min(cell, cells - 1);  // cells up
  return rect.top() + MiddleOf(row, cells, rect.height());
}

std::optional<std::size_t> QuickLookView::ColumnAt(int x) const {
  if (!data_ || data_->Columns() == 0) return std::nullopt;
  const Layout layout = ComputeLayout();
  // Pixels in the margins belong to no column. Only the x is tested here; ReadoutAt checks the y
  // against the strip and the pictures.
  if (x < layout.left || x >= layout.left + layout.width) return std::nullopt;
  return std::min(ElementAt(x - layout.left, data_->Columns(), layout.width), data_->Columns() - 1);
}

void QuickLookView::BuildImages() {
  images_.clear();
  // paintEvent reuses a scaled picture when the count and size match, so without this clear new
  // data of the same shape would show the old pictures.
  scaled_.clear();
  if (Pictures() == 0) return;
  const QuickLookData& d = *data_;
  const auto columns = static_cast<int>(d.Columns());
  const auto cells = static_cast<int>(d.Cells());
  for (int picture = 0; picture < Pictures(); ++picture) {
    const bool velocity = picture < static_cast<int>(d.Beams());
    const std::size_t beam = static_cast<std::size_t>(picture) % d.Beams();
    QImage image(columns, cells, QImage::Format_RGB32);
    for (int column = 0; column < columns; ++column) {
      const auto c = static_cast<std::size_t>(column);
      const bool empty = d.Column(c).profiles == 0;
      for (int cell = 0; cell < cells; ++cell) {
        const auto k = static_cast<std::size_t>(cell);
        std::uint32_t rgb = kNoDataColour;
        // A minimum above the maximum marks an element without a valid value. The velocity range
        // decides this for the ByteArrayA pictures too, and ReadoutAt applies the same test, so a
        // no-data pixel reads as "-".
        if (!empty && d.VelocityMin(c, k, beam) <= d.VelocityMax(c, k, beam)) {
          // Velocity is coloured on a scale symmetric about zero, ByteArrayA by the element's
          // maximum between the data's low and high.
          rgb = velocity ? DivergingColour(d.VelocityShown(c, k, beam), d.VelocityLimit())
                         : SequentialColour(d.ArrayAMax(c, k, beam), d.ArrayALow(), d.ArrayAHigh());
        }
        // Row 0 of the image is the top, so the highest cell goes there and cell 0 to the bottom.
        image.setPixel(column, cells - 1 - cell, static_cast<QRgb>(0xff000000u | rgb));
      }
    }
    images_.push_back(std::move(image));
  }
}

void QuickLookView::DrawLegend(QPainter& painter, const QRect& bar, bool velocity) const {
  const QuickLookData& d = *data_;
  const int low = velocity ? -d.VelocityLimit() : d.ArrayALow();
  const int high = velocity ? d.VelocityLimit() : d.ArrayAHigh();
  for (int y = 0; y < bar.height(); ++y) {
    // Top is the high end.
    const double t = bar.height() > 1 ? 1.0 - static_cast<double>(y) / (bar.height() - 1) : 1.0;
    // The cast cuts towards zero, so half is added first, with the sign of the offset, to round to
    // the nearest value. From 0 to 255 on a bar 3 pixels high, the middle row is 127.5 + 0.5 =
    // 128.
    const int value =
        low + static_cast<int>(t * (high - low) + (t * (high - low) >= 0 ? 0.5 : -0.5));
    const std::uint32_t rgb = velocity ? DivergingColour(value, d.VelocityLimit())
                                       : SequentialColour(value, d.ArrayALow(), d.ArrayAHigh());
    painter.fillRect(QRect(bar.left(), bar.top() + y, bar.width(), 1), Rgb(rgb));
  }
  painter.setPen(Qt::black);
  // drawRect with a one-pixel pen reaches one pixel beyond the rectangle's width and height; the
  // adjustment keeps the frame on the bar.
  painter.drawRect(bar.adjusted(0, 0, -1, -1));
}

void QuickLookView::LayOutLegend(Layout& layout, const QRect& bar, bool velocity) const {
  const QuickLookData& d = *data_;
  const int low = velocity ? -d.VelocityLimit() : d.ArrayALow();
  const int high = velocity ? d.VelocityLimit() : d.ArrayAHigh();
  const int text = fontMetrics().height();
  const int x = bar.right() + 4;
  // What is left of the right margin after the offset, the bar and the 4-pixel gap: 90 - 10 - 14 -
  // 4 = 62.
  const int w = kRightMargin - kLegendOffset - kLegendWidth - 4;
  // The top and bottom values stick out slightly past the bar's ends, which leaves more room for
  // the middle one; MinPictureHeight keeps the bar high enough for all three.
  layout.texts.push_back(
      {QRect(x, bar.top() - 2, w, text), Qt::AlignLeft | Qt::AlignTop, QString::number(high)});
  layout.texts.push_back({QRect(x, bar.center().y() - text / 2, w, text),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          QString::number(velocity ? 0 : (low + high) / 2)});
  layout.texts.push_back({QRect(x, bar.bottom() - text + 2, w, text),
                          Qt::AlignLeft | Qt::AlignBottom, QString::number(low)});
}

void QuickLookView::LayOutTimeAxis(Layout& layout) const {
  const QuickLookData& d = *data_;
  const std::size_t n = d.Columns();
  const int ticks = std::max(1, layout.width / kTickSpacing);
  const int text = fontMetrics().height();
  std::optional<std::size_t> last_column;
  QRect last_box;
  for (int t = 0; t <= ticks; ++t) {
    // Spreads ticks + 1 places evenly from the first column to the last. A width of 800 gives 800
    // / 130 = 6 steps, so with 800 columns the second place is column 799 / 6 = 133. With fewer
    // columns than places, neighbours fall on the same column and are dropped below.
    const std::size_t column =
        std::min(n - 1, static_cast<std::size_t>(static_cast<long long>(t) *
                                                 static_cast<long long>(n - 1) / ticks));
    const QuickLookColumn& c = d.Column(column);
    // A column without a time gets no label, and leaves last_box as it was for the next
    // comparison.
    if (!c.first_time) continue;
    const int x = layout.left + MiddleOf(column, n, layout.width);
    const QString stamp = TimeText(*c.first_time);
    const QString label = stamp.left(10) + QLatin1Char('\n') + stamp.mid(11);
    // As wide as the label, so that the boxes show what overlaps.
    const int w = std::max(fontMetrics().horizontalAdvance(stamp.left(10)),
                           fontMetrics().horizontalAdvance(stamp.mid(11))) +
                  2;
    int align = Qt::AlignHCenter;
    QRect box(x - w / 2, layout.axis.top() + 4, w, 2 * text);
    // The outermost labels are aligned inwards from their tick, so that they don't stick out
    // beyond the ends of the strip.
    if (t == 0) {
      align = Qt::AlignLeft;
      box.moveLeft(x);
    } else if (t == ticks) {
      align = Qt::AlignRight;
      box.moveRight(x);
    }
    // One label per place: a tick on the column before, or a label that
    // would run into the one before, is left out.
    if (last_column && (*last_column == column || last_box.intersects(box))) continue;
    last_column = column;
    last_box = box;
    // Ticks and labels are added together, after the skip, so a dropped label leaves no tick
    // behind.
    layout.ticks.push_back(x);
    layout.texts.push_back({box, align | Qt::AlignTop, label});
  }
}

void QuickLookView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!data_ || data_->Columns() == 0) return;
  const Layout layout = ComputeLayout();
  const QuickLookData& d = *data_;
  const int beams = static_cast<int>(d.Beams());
  for (std::size_t i = 0; i < images_.size(); ++i) {
    // images_ and layout.pictures both have Pictures() entries, in the same order, so one index
    // serves both.
    const QRect& rect = layout.pictures[i];
    // Scaling is repeated only after a resize or new data. A freshly resized scaled_ holds null
    // images, whose size differs from any picture's, so each one is filled on its turn.
    if (scaled_.size() != images_.size() || scaled_[i].size() != rect.size()) {
      scaled_.resize(images_.size());
      scaled_[i] = Scaled(images_[i], rect.size());
    }
    painter.drawImage(rect.topLeft(), scaled_[i]);
  }
  if (beams > 0 && !layout.pictures.empty()) {
    const int x = layout.left + layout.width + kLegendOffset;
    const QRect& v_top = layout.pictures.front();
    const QRect& v_bottom = layout.pictures[static_cast<std::size_t>(beams - 1)];
    DrawLegend(painter, QRect(x, v_top.top(), kLegendWidth, v_bottom.bottom() - v_top.top() + 1),
               true);
    const QRect& a_top = layout.pictures[static_cast<std::size_t>(beams)];
    const QRect& a_bottom = layout.pictures.back();
    DrawLegend(painter, QRect(x, a_top.top(), kLegendWidth, a_bottom.bottom() - a_top.top() + 1),
               false);
  }

  painter.fillRect(layout.damage, Rgb(kRowBackground));
  painter.fillRect(layout.gaps, Rgb(kRowBackground));
  // A pixel is marked when any column it covers is: narrow columns keep
  // their marks.
  const std::size_t n = d.Columns();
  for (int x = 0; x < layout.width; ++x) {
    const std::size_t first = ElementAt(x, n, layout.width);
    // The pixel covers the columns from its own up to the next pixel's. For 800 columns on 400
    // pixels, pixel 5 covers 10 and 11; for 100 columns on 400 pixels both ends are 1, and the max
    // makes it cover column 1 alone.
    const std::size_t end = std::max(first + 1, ElementAt(x + 1, n, layout.width));
    bool damaged = false, gap = false;
    for (std::size_t c = first; c < std::min(end, n); ++c) {
      damaged = damaged || d.Column(c).Damaged();
      gap = gap || d.Column(c).Gap();
    }
    if (damaged)
      painter.fillRect(QRect(layout.left + x, layout.damage.top(), 1, kRowHeight),
                       Rgb(kDamageColour));
    if (gap)
      painter.fillRect(QRect(layout.left + x, layout.gaps.top(), 1, kRowHeight), Rgb(kGapColour));
  }
  painter.setPen(Qt::black);
  for (const int x : layout.ticks) painter.drawLine(x, layout.axis.top(), x, layout.axis.top() + 3);
  for (const Label& t : layout.texts) painter.drawText(t.rect, t.flags, t.text);
}

QString QuickLookView::ColumnTime(const QuickLookColumn& column) const {
  QString when;
  if (column.first_time) {
    when = TimeText(*column.first_time);
    // A column whose profiles share one second shows a single time instead of a range.
    if (column.last_time && *column.last_time != *column.first_time) {
      when += QStringLiteral(" to ") + TimeText(*column.last_time);
    }
  }
  // The count is left out for exactly one profile, where the time says enough. An empty column
  // without times shows just its count of 0 in brackets.
  if (column.profiles != 1) {
    if (!when.isEmpty()) when += QLatin1Char(' ');
    when += QLatin1Char('(') + QString::number(column.profiles) + QLatin1Char(' ') +
            Text(texts::kProfiles) + QLatin1Char(')');
  }
  return when;
}

QString QuickLookView::ReadoutAt(const QPoint& point) const {
  const std::optional<std::size_t> at = ColumnAt(point.x());
  // ColumnAt also returns nothing when there is no data, so data_ is set from here on.
  if (!at) return {};
  const QuickLookData& d = *data_;
  const QuickLookColumn& column = d.Column(*at);
  const Layout layout = ComputeLayout();
  const QString when = ColumnTime(column);
  // Over the strip the findings follow the time; over an unmarked column the time stands alone.
  if (layout.damage.contains(point) || layout.gaps.contains(point)) {
    QStringList found;
    if (column.Damaged()) found << Text(texts::kDamageHere);
    if (column.Gap()) found << Text(texts::kGapHere);
    return found.isEmpty() ? when : when + QStringLiteral(": ") + found.join(QStringLiteral(", "));
  }
  for (std::size_t i = 0; i < layout.pictures.size(); ++i) {
    const QRect& rect = layout.pictures[i];
    if (!rect.contains(point)) continue;
    const std::size_t cells = d.Cells();
    const std::size_t row = ElementAt(point.y() - rect.top(), cells, rect.height());
    // Undoes the flip made in BuildImages. With 20 cells on 200 pixels, 5 pixels below the top is
    // row 0, hence cell 19, which is shown counted from one as 20.
    const std::size_t cell = cells - 1 - std::min(row, cells - 1);
    const std::size_t beam = i % d.Beams();
    const bool velocity = i < d.Beams();
    QString readout = when + QStringLiteral(", ") + Text(texts::kCell) + QLatin1Char(' ') +
                      QString::number(cell + 1) + QStringLiteral(", ") + Text(texts::kBeam) +
                      QLatin1Char(' ') + QString::number(beam + 1) + QStringLiteral(": ") +
                      Text(velocity ? texts::kVelocity : texts::kByteArrayA) + QLatin1Char(' ');
    if (column.profiles == 0 || d.VelocityMin(*at, cell, beam) > d.VelocityMax(*at, cell, beam)) {
      return readout + QStringLiteral("-");
    }
    const int low = velocity ? d.VelocityMin(*at, cell, beam) : d.ArrayAMin(*at, cell, beam);
    const int high = velocity ? d.VelocityMax(*at, cell, beam) : d.ArrayAMax(*at, cell, beam);
    readout += QString::number(low);
    // An element can stand for several profiles, so its extremes are shown as "low..high", or as
    // one number when they are equal.
    if (high != low) readout += QStringLiteral("..") + QString::number(high);
    return readout;
  }
  // Reached in the spacing between pictures and below the strip.
  return {};
}

void QuickLookView::mouseMoveEvent(QMouseEvent* event) {
  if (hover_) hover_(ReadoutAt(event->position().toPoint()));
  QWidget::mouseMoveEvent(event);
}

void QuickLookView::leaveEvent(QEvent* event) {
  // An empty text clears the readout, which would otherwise keep the last value after the pointer
  // has left.
  if (hover_) hover_(QString());
  QWidget::leaveEvent(event);
}

// ---------------------------------------------------------------------------

QuickLookWindow::QuickLookWindow(std::string path, const RecordingOptions& options, QWidget* parent,
                                 FileSystem& files, std::size_t columns)
    : QWidget(parent, Qt::Window), path_(std::move(path)) {
  // Qt::Window makes this a window of its own even with a parent, which still owns it.
  setObjectName(QStringLiteral("quickLookWindow"));
  setWindowTitle(Text(texts::kQuickLookCaption) + QStringLiteral(" - ") + ToQString(path_));
  setWindowIcon(AppIcon());

  auto* layout = new QVBoxLayout(this);
  // Below its smallest size the view scrolls, so its texts never overlap
  // and the window still fits a small screen.
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("quickLookScroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  // Lets the view grow with the window, but not shrink below its minimumSizeHint; from there on
  // scroll bars appear.
  scroll_->setWidgetResizable(true);
  view_ = new QuickLookView;
  // The scroll area takes ownership of the view, which is why it is created without a parent.
  scroll_->setWidget(view_);
  layout->addWidget(scroll_, 1);
  readout_ = new QLabel(this);
  readout_->setObjectName(QStringLiteral("quickLookReadout"));
  // Plain text keeps Qt from reading markup into what is shown.
  readout_->setTextFormat(Qt::PlainText);
  // Reserves one line from the start, so the layout doesn't depend on whether a readout is
  // showing.
  readout_->setMinimumHeight(readout_->fontMetrics().height());
  layout->addWidget(readout_);

  auto* bottom = new QHBoxLayout;
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("quickLookProgress"));
  // The loader's progress is passed on unchanged, so it is counted in thousandths.
  progress_->setRange(0, 1000);
  status_ = new QLabel(Text(texts::kQuickLookReading), this);
  status_->setObjectName(QStringLiteral("quickLookStatus"));
  status_->setTextFormat(Qt::PlainText);
  status_->setWordWrap(true);
  cancel_ = new QPushButton(Text(texts::kCancel), this);
  cancel_->setObjectName(QStringLiteral("quickLookCancel"));
  bottom->addWidget(progress_);
  bottom->addWidget(status_, 1);
  bottom->addWidget(cancel_);
  auto* close = new QPushButton(Text(texts::kClose), this);
  close->setObjectName(QStringLiteral("quickLookClose"));
  bottom->addWidget(close);
  layout->addLayout(bottom);
  connect(close, &QPushButton::clicked, this, [this] { this->close(); });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, [this] { this->close(); });

  view_->SetHoverHandler([this](const QString& text) { readout_->setText(text); });
  connect(cancel_, &QPushButton::clicked, this, [this] { Cancel(); });

  // A pixel per column where the screen has the room; centred over the
  // dialog.
  FitAndPlace(this, sizeHint() - scroll_->sizeHint() + view_->sizeHint(), parent);

  // Started last, when the widgets that Poll and Show write to exist.
  loader_ = std::make_unique<QuickLookLoader>(path_, options, columns, files);
  poll_ = new QTimer(this);
  poll_->setInterval(kPollMs);
  connect(poll_, &QTimer::timeout, this, [this] { Poll(); });
  poll_->start();
}

// The loader's destructor stops the reading and waits for its thread.
QuickLookWindow::~QuickLookWindow() = default;

void QuickLookWindow::Cancel() {
  // This only asks the loader to stop. Poll keeps running until the loader reports done, and Show
  // then writes the cancelled status. After the end there is no loader and the call changes
  // nothing but the button.
  if (loader_) loader_->Cancel();
  cancel_->setEnabled(false);
}

void QuickLookWindow::Poll() {
  // The loader is dropped once its result has been taken, so a null one means there is nothing
  // left to do.
  if (!loader_) return;
  progress_->setValue(loader_->Progress());
  if (!loader_->Done()) return;
  poll_->stop();
  // The result has to be taken before the loader is destroyed. Resetting the pointer is also what
  // makes Finished() true, already before Show runs.
  QuickLookResult result = loader_->Take();
  loader_.reset();
  Show(std::move(result));
}

void QuickLookWindow::Show(QuickLookResult result) {
  progress_->hide();
  cancel_->hide();
  QStringList lines;
  for (const std::string& m : result.messages) lines << MessageText(m);
  // The first line is chosen in this order: cancelled, nothing found, summary. It goes above the
  // loader's messages, and a cancelled reading is reported as such whatever data it brought.
  if (result.cancelled) {
    lines.prepend(Text(texts::kQuickLookCancelled));
  } else if (!result.data || result.data->Profiles() == 0) {
    lines.prepend(Text(texts::kQuickLookNoProfiles));
  } else {
    QString summary = Count(result.data->Profiles(), texts::kProfile, texts::kProfiles);
    if (result.data->ProfilesPerColumn() > 1) {
      summary += QStringLiteral(", ") + QString::number(result.data->ProfilesPerColumn()) +
                 QStringLiteral(" per column");
    }
    // The checksum count is shown even when it is 0, while reader problems appear only if there
    // are some.
    summary += QStringLiteral(", ") +
               Count(result.checksum_failures, texts::kChecksumFailure, texts::kChecksumFailures);
    if (result.problems > 0) {
      summary += QStringLiteral(", ") +
                 Count(result.problems, texts::kReaderProblem, texts::kReaderProblems);
    }
    lines.prepend(summary);
  }
  status_->setText(lines.join(QLatin1Char('\n')));
  // Moved last, as the summary above still reads result.data. It may be null here, which leaves
  // the view empty.
  view_->SetData(std::move(result.data));
  // The minimum height depends on the number of beams, so the scroll area must be told to ask for
  // it again.
  view_->updateGeometry();
}

}  // namespace velmora::app
