/*
 * Computes the rectangles of the bar's items from their properties, the inner size and the
 * caller's text measures. Relayout is the entry: title-only mode is handed to LayoutTitleOnly,
 * otherwise it picks a direction, moves a cursor from one visible item to the next and has
 * PlaceChrome put the decorations around each cell. Both paths shorten captions with FitCaption
 * and then apply NonBreaking. The result has one geometry for each input item at the same index,
 * and hidden items keep their unplaced defaults. No state survives a call.
 */
#include "activitybar/layout.h"

#include "platform/vb.h"

#include <algorithm>
#include <cmath>

namespace activitybar {

namespace {

// NaN also fails the comparison and becomes 0.
double Inner(double v) { return v > 0 ? v : 0; }

// The returned function refers to the measure without copying it, so it must not outlive it.
// Without a width measure each text counts as 0 wide.
std::function<double(const QString&)> WidthOf(const TextMeasure& m, int item) {
  return [&m, item](const QString& t) { return m.width ? m.width(item, t) : 0.0; };
}

// Example with inner width 3000, item height 520, gap 0 and captions 600 wide: cells are 1020
// wide, the first two start at 90 and 1200, and the third would end at 3330, past 2910, so it
// wraps to x 90, y 335.
void LayoutTitleOnly(const LayoutProps& p, const std::vector<LayoutItem>& items, double innerWidth,
                     const TextMeasure& measure, BarLayout& out) {
  // A negative item gap may narrow the space between cells, but not below 15.
  const double gapX = std::max<double>(p.itemGap + 90, 15);
  double rowH = p.itemHeight / 2.0;
  // Tested before the clamp, which would otherwise turn a zero height into 255 instead of 300.
  if (rowH <= 0) rowH = 300;
  rowH = std::clamp(rowH, 255.0, 420.0);
  const double avail = std::max(innerWidth - 90, 690.0);
  double x = 90, y = 45;
  for (size_t n = 0; n < items.size(); ++n) {
    const int i = static_cast<int>(n);
    const LayoutItem& it = items[n];
    ItemGeometry& g = out.items[n];
    if (!it.visible) continue;
    double captionWidth = 0;
    if (measure.width) captionWidth = measure.width(i, it.caption);
    // Capped so that a cell starting at 90 still ends within the row's right limit.
    double w = std::min(CaptionCellWidth(captionWidth), avail - 90);
    // The first cell of a row is not wrapped, which would only leave an empty row behind.
    if (x > 90 && x + w > avail) {
      x = 90;
      y = y + rowH + 30;
    }
    g.placed = true;
    g.cell = QRectF(x, y, w, rowH);
    g.caption = g.cell;
    g.captionText = NonBreaking(FitCaption(it.caption, g.caption.width() - 30, WidthOf(measure, i)));
    g.captionShown = true;
    g.captionOnCell = false;
    g.badgeShown = false;
    x = x + w + gapX;
  }
}

}  // namespace

// Comes after fitting, so that FitCaption trims and measures ordinary blanks. The length stays the
// same.
QString NonBreaking(QString text) { return text.replace(QLatin1Char(' '), QChar(160)); }

int VisibleItemCount(const std::vector<LayoutItem>& items) {
  return static_cast<int>(std::count_if(items.begin(), items.end(), [](const LayoutItem& i) { return i.visible; }));
}

// The negated comparison sends NaN to the design width too. Size 12 gives 840 * 12 / 9 = 1120
// before rounding up to whole pixels.
double CellWidthForFont(double baseFontSize) {
  if (!(baseFontSize > kCellFontSize)) return kCellWidth;
  // Whole pixels, as the cell is drawn.
  const double px = std::ceil(kCellWidth * baseFontSize / kCellFontSize / plat::vb::kTwipsPerPixel);
  return px * plat::vb::kTwipsPerPixel;
}

double CellWidthForCaptions(double baseFontSize, const std::vector<LayoutItem>& items,
                            const std::function<double(int, const QString&)>& captionWidth) {
  const double base = CellWidthForFont(baseFontSize);
  double widest = 0;
  // The 20 added to each width is the margin PlaceChrome takes off before fitting, so the two must
  // stay equal or captions that should fit get cut. Without a measure the loop is skipped and the
  // base width remains.
  for (size_t n = 0; captionWidth && n < items.size(); ++n)
    if (items[n].visible)
      widest = std::max(widest, captionWidth(static_cast<int>(n), plat::vb::trim(items[n].caption)) + 20);
  // With a base of 840, a caption of 1000 gives 1020, while one of 2000 is held at 1680.
  const double w = std::clamp(widest, base, 2 * base);
  return std::ceil(w / plat::vb::kTwipsPerPixel) * plat::vb::kTwipsPerPixel;
}

double CaptionCellWidth(double captionWidth) { return std::max(captionWidth + 420, 780.0); }

QString FitCaption(const QString& text, double maxWidth, const std::function<double(const QString&)>& width) {
  QString clean = plat::vb::trim(text);
  clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  if (clean.isEmpty()) return {};
  if (width(clean) <= maxWidth) return clean;
  // Tries ever shorter prefixes, measuring each with its dots. At 100 per character and a limit of
  // 700, "Consultar" ends as "Cons...".
  for (qsizetype n = clean.size(); n >= 1; --n) {
    const QString candidate = clean.left(n) + QStringLiteral("...");
    if (width(candidate) <= maxWidth) return candidate;
  }
  // Returned even if the dots alone are wider than the limit.
  return QStringLiteral("...");
}

// Needs g.cell to be set already; everything else is derived from it.
void PlaceChrome(const LayoutProps& p, const LayoutItem& item, int index, ItemGeometry& g, const TextMeasure& measure) {
  const double left = g.cell.x(), top = g.cell.y(), w = g.cell.width(), h = g.cell.height();
  double capH = (measure.lineHeight ? measure.lineHeight(index) : 0) + 45;
  // The floor of 400 is the caption room Relayout reckons with in a column.
  if (capH < 400) capH = 400;
  if (item.hasFileIcon) {
    g.caption = QRectF(left, top + h + 10, w, capH);
    g.captionOnCell = false;
    g.captionShown = p.showCaptions;
  } else {
    // Without a file icon the caption shares the cell's rectangle and is marked shown whatever
    // showCaptions says.
    g.caption = QRectF(left, top, w, h);
    g.captionOnCell = true;
    g.captionShown = true;
  }
  g.captionText = NonBreaking(FitCaption(item.caption, g.caption.width() - 20, WidthOf(measure, index)));
  // The bar runs from the cell's top to the caption's bottom, so the caption must be placed first.
  g.bar = QRectF(left - 80, top, 60, g.caption.y() + g.caption.height() - top);
  // An attention mark without a count gets a small square; any count takes the larger box.
  // badgeShown follows the count alone.
  if (item.attention && item.badge < 1) g.badge = QRectF(left + w - 210, top + 60, 180, 180);
  else g.badge = QRectF(left + w - 315, top + 75, 240, 225);
  g.badgeShown = item.badge > 0;
  g.icon = g.cell;
}

BarLayout Relayout(const LayoutProps& p, const std::vector<LayoutItem>& items, double innerWidth, double innerHeight,
                   const TextMeasure& measure, double cellWidth) {
  BarLayout out;
  out.items.resize(items.size());
  innerWidth = Inner(innerWidth);
  innerHeight = Inner(innerHeight);
  // Leaves before a direction is chosen, so horizontal stays false and there is no fill.
  if (p.soloTitulo) {
    out.titleOnly = true;
    LayoutTitleOnly(p, items, innerWidth, measure, out);
    return out;
  }
  const double cellW = cellWidth > 0 ? cellWidth : 540;
  const double cellH = p.itemHeight > 0 ? p.itemHeight : 480;
  // A square control counts as horizontal.
  out.horizontal = p.autoOrientacion ? innerWidth >= innerHeight : p.horizontal;

  if (out.horizontal) {
    if (innerHeight > 975) out.fill = QRectF(0, 975, innerWidth, innerHeight - 975);
  } else if (innerWidth > cellW + 180) {
    // The strip ends 60 right of its cells (1020 for the design width).
    out.fill = QRectF(cellW + 180, 0, innerWidth - cellW - 180, innerHeight);
  }

  double x = p.horizontalStartPad, y = p.topOffset + 80;
  double stepX = cellW + p.horizontalGap + p.itemGap, stepY = 0;
  if (!out.horizontal) {
    if (p.showCaptions) {
      const int n = VisibleItemCount(items);
      double extra = 20;
      if (n > 1) {
        // Shares the height left over among the gaps between items. With inner height 3860, four
        // cells of 520 and top offset 10, 30 remain for three gaps, so each gets 10 instead of 20.
        // When there is no room the gap is 0 and the column may run past the bottom.
        const double spare = (innerHeight - 60 - (p.topOffset + 80) - n * cellH - n * 400.0) / (n - 1);
        if (spare < 20) extra = spare;
        if (extra < 0) extra = 0;
      }
      stepY = cellH + 400 + extra + p.itemGap;
    } else {
      stepY = cellH + p.itemGap;
    }
  }
  const QString breakKey = plat::vb::ucase(plat::vb::trim(p.groupBreakAfterTag));

  for (size_t n = 0; n < items.size(); ++n) {
    const LayoutItem& it = items[n];
    // Hidden items take no room, and a hidden break item opens no group gap either.
    if (!it.visible) continue;
    ItemGeometry& g = out.items[n];
    g.placed = true;
    g.cell = out.horizontal ? QRectF(x, p.topOffset - 60, cellW, cellH) : QRectF(120, y, cellW, cellH);
    PlaceChrome(p, it, static_cast<int>(n), g, measure);
    if (out.horizontal) x += stepX;
    else y += stepY;
    if (p.groupGap > 0 && !breakKey.isEmpty() && plat::vb::ucase(it.key) == breakKey) {
      if (out.horizontal) x += p.groupGap;
      else y += p.groupGap;
    }
  }
  return out;
}

}  // namespace activitybar
