// Layout of the bar in twips: rows, columns, groups, captions, title-only
// wrapping and shortened captions. Texts are measured at 100 twips a
// character, lines are 200 twips high.

#include "activitybar/layout.h"

#include <gtest/gtest.h>

#include <vector>

using namespace activitybar;

namespace {

TextMeasure Fixed() {
  TextMeasure m;
  m.width = [](int, const QString& t) { return 100.0 * t.size(); };
  m.lineHeight = [](int) { return 200.0; };
  return m;
}

std::vector<LayoutItem> DefaultSeven() {
  std::vector<LayoutItem> v;
  for (const char* k : {"NUEVO", "BORRAR", "REPORTE", "CONSULTAR", "CANCELAR", "GRABAR", "CERRAR"})
    v.push_back({QString::fromLatin1(k), QString::fromLatin1(k), true, false, 0, false});
  return v;
}

std::vector<double> Xs(const BarLayout& l) {
  std::vector<double> v;
  for (const auto& g : l.items)
    if (g.placed) v.push_back(g.cell.x());
  return v;
}
std::vector<double> Ys(const BarLayout& l) {
  std::vector<double> v;
  for (const auto& g : l.items)
    if (g.placed) v.push_back(g.cell.y());
  return v;
}

TEST(Layout, WideControlLaysOutARowAndFillsBelowTheStrip) {
  const BarLayout l = Relayout(LayoutProps{}, DefaultSeven(), 9585, 4830, Fixed());
  ASSERT_TRUE(l.horizontal);
  EXPECT_EQ(Xs(l), (std::vector<double>{120, 1080, 2040, 3000, 3960, 4920, 5880}));
  for (const auto& g : l.items) {
    EXPECT_EQ(g.cell.y(), -50);
    EXPECT_EQ(g.cell.size(), QSizeF(840, 520));
  }
  ASSERT_TRUE(l.fill.has_value());
  EXPECT_EQ(*l.fill, QRectF(0, 975, 9585, 4830 - 975));
  // Not above 975: no fill.
  EXPECT_FALSE(Relayout(LayoutProps{}, DefaultSeven(), 9585, 975, Fixed()).fill.has_value());
}

TEST(Layout, ColumnStepsDependOnTheHeightAndTheCaptions) {
  struct Caso {
    double height;
    bool captions;
    float itemGap;
    double step;
  };
  const Caso casos[] = {
      {9000, true, 0, 940},   // spare 401.66: extra 20
      {4830, true, 0, 920},   // spare negative: extra 0
      {6650, true, 0, 930},   // spare exactly 10: extra 10
      {9000, false, 0, 520},  // no captions: the cell alone
      {9000, false, 35, 555}, {9000, true, -100, 840},
  };
  for (const Caso& c : casos) {
    LayoutProps p;
    p.showCaptions = c.captions;
    p.itemGap = c.itemGap;
    const BarLayout l = Relayout(p, DefaultSeven(), 1000, c.height, Fixed());
    ASSERT_FALSE(l.horizontal) << c.height;
    const auto ys = Ys(l);
    ASSERT_EQ(ys.size(), 7u);
    EXPECT_EQ(ys[0], 90) << c.height;
    for (size_t i = 1; i < ys.size(); ++i) EXPECT_NEAR(ys[i] - ys[i - 1], c.step, 1e-3) << c.height << " " << i;
    for (const auto& g : l.items) EXPECT_EQ(g.cell.x(), 120);
    EXPECT_FALSE(l.fill.has_value());
  }
  // A column wider than 1020 fills to the right of the strip.
  const BarLayout wide = Relayout(LayoutProps{}, DefaultSeven(), 1021, 9000, Fixed());
  ASSERT_TRUE(wide.fill.has_value());
  EXPECT_EQ(*wide.fill, QRectF(1020, 0, 1, 9000));
}

TEST(Layout, OrientationFollowsTheShapeOrTheProperty) {
  LayoutProps p;
  EXPECT_TRUE(Relayout(p, DefaultSeven(), 1000, 1000, Fixed()).horizontal);  // square: a row
  EXPECT_FALSE(Relayout(p, DefaultSeven(), 999, 1000, Fixed()).horizontal);
  p.autoOrientacion = false;
  EXPECT_FALSE(Relayout(p, DefaultSeven(), 9000, 1000, Fixed()).horizontal);
  p.horizontal = true;
  EXPECT_TRUE(Relayout(p, DefaultSeven(), 100, 9000, Fixed()).horizontal);
}

TEST(Layout, GroupGapAfterTheBreakItem) {
  LayoutProps p;
  p.groupBreakAfterTag = QStringLiteral(" grabar ");
  p.groupGap = 200;
  auto xs = Xs(Relayout(p, DefaultSeven(), 9585, 4830, Fixed()));
  EXPECT_EQ(xs[5], 4920);
  EXPECT_EQ(xs[6], 5880 + 200);
  p.groupGap = 0;
  EXPECT_EQ(Xs(Relayout(p, DefaultSeven(), 9585, 4830, Fixed()))[6], 5880);
  // In a column the gap goes down.
  p.groupGap = 200;
  p.showCaptions = false;
  auto ys = Ys(Relayout(p, DefaultSeven(), 1000, 9000, Fixed()));
  EXPECT_EQ(ys[6] - ys[5], 720);
}

TEST(Layout, CellSizeFallbacks) {
  LayoutProps p;
  p.itemHeight = 0;
  const BarLayout l = Relayout(p, DefaultSeven(), 9585, 4830, Fixed(), 0);
  EXPECT_EQ(l.items[0].cell.size(), QSizeF(540, 480));
  EXPECT_EQ(l.items[1].cell.x(), 120 + 540 + 120);
}

TEST(Layout, HiddenItemsTakeNoRoom) {
  auto items = DefaultSeven();
  items[1].visible = false;
  const BarLayout l = Relayout(LayoutProps{}, items, 9585, 4830, Fixed());
  EXPECT_FALSE(l.items[1].placed);
  EXPECT_EQ(l.items[2].cell.x(), 1080);
}

TEST(Layout, ChromeAroundTheCell) {
  auto items = DefaultSeven();
  items[0].hasFileIcon = true;
  items[0].badge = 3;
  items[1].attention = true;
  const BarLayout l = Relayout(LayoutProps{}, items, 9585, 4830, Fixed());
  const ItemGeometry& a = l.items[0];
  // An icon-file item has its caption under the cell, capH at least 400.
  EXPECT_EQ(a.caption, QRectF(120, -50 + 520 + 10, 840, 400));
  EXPECT_TRUE(a.captionShown);
  EXPECT_FALSE(a.captionOnCell);
  EXPECT_EQ(a.bar, QRectF(40, -50, 60, 520 + 10 + 400));
  EXPECT_EQ(a.badge, QRectF(120 + 840 - 315, -50 + 75, 240, 225));
  EXPECT_TRUE(a.badgeShown);
  EXPECT_EQ(a.icon, a.cell);
  items[0].badge = 1;
  EXPECT_TRUE(Relayout(LayoutProps{}, items, 9585, 4830, Fixed()).items[0].badgeShown);
  // An item without one has its caption on the cell; with the mark and no
  // count the badge label is the small one, hidden.
  const ItemGeometry& b = l.items[1];
  EXPECT_EQ(b.caption, b.cell);
  EXPECT_TRUE(b.captionOnCell);
  EXPECT_EQ(b.badge, QRectF(1080 + 840 - 210, -50 + 60, 180, 180));
  EXPECT_FALSE(b.badgeShown);
  // Captions off hide the caption under an icon-file cell only.
  LayoutProps off;
  off.showCaptions = false;
  const BarLayout o = Relayout(off, items, 9585, 4830, Fixed());
  EXPECT_FALSE(o.items[0].captionShown);
  EXPECT_TRUE(o.items[1].captionShown);
  // A tall font makes the caption taller.
  TextMeasure tall = Fixed();
  tall.lineHeight = [](int) { return 500.0; };
  EXPECT_EQ(Relayout(LayoutProps{}, items, 9585, 4830, tall).items[0].caption.height(), 545);
}

TEST(Layout, TitleOnlyCaptionsWrapIntoRows) {
  LayoutProps p;
  p.soloTitulo = true;
  std::vector<LayoutItem> items;
  // Widths: 2 letters -> 780 (the minimum), 6 -> 1020, 30 -> 3420.
  for (const char* c : {"Ab", "Grabar", "Cerrar", "Una descripcion muy muy larga!"})
    items.push_back({QString::fromLatin1(c), QString::fromLatin1(c), true, false, 0, false});
  const BarLayout l = Relayout(p, items, 3000, 4830, Fixed());
  ASSERT_TRUE(l.titleOnly);
  // gap = 0 + 90; rows 260 high; avail = 2910.
  EXPECT_EQ(l.items[0].caption, QRectF(90, 45, 780, 260));
  EXPECT_EQ(l.items[1].caption, QRectF(960, 45, 1020, 260));
  // 2070 + 1020 passes 2910: a new row.
  EXPECT_EQ(l.items[2].caption, QRectF(90, 45 + 260 + 30, 1020, 260));
  // Wider than avail - 90: cut to it, on a row of its own.
  EXPECT_EQ(l.items[3].caption, QRectF(90, 45 + 2 * 290, 2820, 260));
  EXPECT_EQ(l.items[3].captionText, NonBreaking(QStringLiteral("Una descripcion muy muy ...")));
  EXPECT_EQ(l.items[1].captionText, QStringLiteral("Grabar"));
  for (const ItemGeometry& g : l.items) {
    EXPECT_TRUE(g.placed);
    EXPECT_TRUE(g.captionShown);
    EXPECT_FALSE(g.captionOnCell);
    EXPECT_FALSE(g.badgeShown);
  }
  // A cell that ends exactly at avail stays on its row.
  const BarLayout justo = Relayout(p, items, 2070, 4830, Fixed());  // avail 1980
  EXPECT_EQ(justo.items[1].caption.topLeft(), QPointF(960, 45));
  EXPECT_EQ(justo.items[2].caption.topLeft(), QPointF(90, 335));

  // Row height: half the item height, within 255..420; avail at least 690.
  struct Alto {
    float itemHeight;
    double row;
  };
  for (const Alto& a : {Alto{520, 260}, Alto{480, 255}, Alto{1000, 420}, Alto{0, 300}, Alto{700, 350}}) {
    p.itemHeight = a.itemHeight;
    const BarLayout r = Relayout(p, items, 100, 4830, Fixed());
    EXPECT_EQ(r.items[0].caption.height(), a.row) << a.itemHeight;
    EXPECT_EQ(r.items[0].caption.width(), 600) << a.itemHeight;  // avail 690 - 90
  }
  // The gap is the item gap + 90, at least 15.
  p.itemHeight = 520;
  p.itemGap = -200;
  EXPECT_EQ(Relayout(p, items, 9000, 4830, Fixed()).items[1].caption.x(), 90 + 780 + 15);
  p.itemGap = 10;
  EXPECT_EQ(Relayout(p, items, 9000, 4830, Fixed()).items[1].caption.x(), 90 + 780 + 100);
}

TEST(Layout, FitCaptionShortensWithDots) {
  const auto w = [](const QString& t) { return 100.0 * t.size(); };
  const QString text = QStringLiteral("  Grabar cambios\r\n");
  // Edge blanks go first; the line break at the end becomes two blanks.
  EXPECT_EQ(FitCaption(text, 1600, w), QStringLiteral("Grabar cambios  "));
  EXPECT_EQ(FitCaption(text, 1599, w), QStringLiteral("Grabar cambi..."));
  EXPECT_EQ(FitCaption(text, 400, w), QStringLiteral("G..."));
  EXPECT_EQ(FitCaption(text, 399, w), QStringLiteral("..."));
  EXPECT_EQ(FitCaption(text, -5, w), QStringLiteral("..."));
  EXPECT_EQ(FitCaption(QStringLiteral("   "), 10, w), QString());
  EXPECT_EQ(FitCaption(QStringLiteral("a\nb"), 300, w), QStringLiteral("a b"));
  // Cells keep their design width up to the design font and grow with it beyond.
  EXPECT_EQ(CellWidthForFont(8), kCellWidth);
  EXPECT_EQ(CellWidthForFont(9), kCellWidth);
  EXPECT_EQ(CellWidthForFont(0), kCellWidth);
  EXPECT_EQ(CellWidthForFont(11), 1035);  // 840 * 11 / 9 = 1026.7, to whole pixels
  EXPECT_EQ(CellWidthForFont(18), 1680);
  // And as wide as the widest visible caption needs, up to twice that.
  std::vector<LayoutItem> items(3);
  items[0] = {"A", "corto", true};
  items[1] = {"B", "mediano", true};
  items[2] = {"C", "oculto muy largo", false};
  const auto ancho = [](int, const QString& t) { return 100.0 * double(t.size()); };
  EXPECT_EQ(CellWidthForCaptions(9, items, ancho), 840);  // 720 fits the design width
  items[1].caption = "  mediano largo ";                  // 1300 trimmed, 1320 with its margin
  EXPECT_EQ(CellWidthForCaptions(9, items, ancho), 1320);
  items[1].caption = "larguisimo sin final";
  EXPECT_EQ(CellWidthForCaptions(9, items, ancho), 1680);
  EXPECT_EQ(CellWidthForCaptions(11, {}, ancho), CellWidthForFont(11));
  EXPECT_EQ(CaptionCellWidth(0), 780);
  EXPECT_EQ(CaptionCellWidth(361), 781);
  EXPECT_EQ(NonBreaking(QStringLiteral("a b")), QStringLiteral("a") + QChar(160) + QStringLiteral("b"));
}

}  // namespace
