#pragma once
// Where the activity bar puts its items, in twips, without any widget: the
// column or row of item cells with one group gap and the fill outside the
// strip, the decorations of each item around its cell (caption, active bar,
// badge, icon box), title-only mode's wrapping rows of caption cells, and
// the shortening of a caption with "..." to a width.
//
// Text widths and heights come from the caller (the control measures them in
// each item's caption font), so the rules can be checked with any measure.

#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace activitybar {

struct LayoutProps {
  float itemHeight = 520;
  float topOffset = 10;
  float itemGap = 0;
  float horizontalStartPad = 120;
  float horizontalGap = 120;
  float groupGap = 0;
  QString groupBreakAfterTag;
  bool showCaptions = true;
  bool soloTitulo = false;
  bool horizontal = false;
  bool autoOrientacion = true;
};

struct LayoutItem {
  QString key;
  QString caption;
  bool visible = false;
  bool hasFileIcon = false;
  int badge = 0;
  bool attention = false;
};

// Text measures in the caption font of one item, in twips.
struct TextMeasure {
  std::function<double(int item, const QString& text)> width;
  std::function<double(int item)> lineHeight;  // the height of "Ag"
};

struct ItemGeometry {
  bool placed = false;  // visible and laid out
  QRectF cell;          // PicItem (placed but hidden in title-only mode)
  QRectF caption;       // LblText
  QRectF bar;           // LblBar (never shown)
  QRectF badge;         // LblBadge
  QRectF icon;          // ImgIcon
  QString captionText;  // fitted, spaces made non-breaking
  bool captionShown = false;
  bool captionOnCell = false;  // lies inside the cell, which covers it
  bool badgeShown = false;
};

struct BarLayout {
  bool horizontal = false;
  bool titleOnly = false;
  std::optional<QRectF> fill;  // the area outside the strip, in SeparatorColor
  std::vector<ItemGeometry> items;
};

// The default cell width (the design width of the first cell).
inline constexpr double kCellWidth = 840;
// The caption font size the design width is meant for.
inline constexpr double kCellFontSize = 9;

// The cell width for a caption base font size: the design width up to the
// design size, growing in proportion beyond it (as a window's controls grow
// with their captions), so that captions that fit at the design size are
// not cut at a larger one.
double CellWidthForFont(double baseFontSize);
// The cell width for the items' captions: at least CellWidthForFont, and
// wide enough for the widest visible caption (`captionWidth`, in its item's
// font) with the caption's margin, up to twice that (a longer caption is
// shortened with "..."), in whole pixels.
double CellWidthForCaptions(double baseFontSize, const std::vector<LayoutItem>& items,
                            const std::function<double(int item, const QString& text)>& captionWidth);

// Lays out `items` (all slots below the item count) on a control of that
// inner size.
BarLayout Relayout(const LayoutProps& props, const std::vector<LayoutItem>& items, double innerWidth, double innerHeight,
                   const TextMeasure& measure, double cellWidth = kCellWidth);

// Places one item's caption, bar, badge and icon box around its cell.
void PlaceChrome(const LayoutProps& props, const LayoutItem& item, int index, ItemGeometry& g, const TextMeasure& measure);

// The text, or its longest prefix followed by "...", that fits maxWidth;
// edge blanks removed first and line breaks turned into blanks; "..." when
// no prefix fits; empty for an empty text.
QString FitCaption(const QString& text, double maxWidth, const std::function<double(const QString&)>& width);

// The width of a title-only text cell: the caption's width + 420, at least 780.
double CaptionCellWidth(double captionWidth);

// Number of visible items.
int VisibleItemCount(const std::vector<LayoutItem>& items);

// Blanks made non-breaking (character 160), as captions are shown.
QString NonBreaking(QString text);

}  // namespace activitybar
