// Colour themes, colour arithmetic and the look of one item.

#include "activitybar/tema.h"

#include <gtest/gtest.h>

using namespace activitybar;

namespace {

// Checks the colour functions against fixed numbers, from the theme table and channel arithmetic
// up to PaintItem, which combines an ItemState with a ThemeState into one ItemLook. No control or
// window is created, and each test builds its own states, so they share nothing and can run in any
// order. The later tests lean on the table fixed by the first: where a light colour is replaced,
// the expected result is the entry of the theme passed in, such as RGB(42, 42, 42) for the normal
// background of theme 2.
TEST(Tema, ThemeTableForEveryNumberAndOutsideTheRange) {
  struct Caso {
    int n;
    ThemeColors c;
  };
  // Theme 2 is also the fallback: -1, 0 and 6 lie outside 1 to 5 and must give these same three
  // colours, just as NormalizeStyle must turn them into 2.
  const ThemeColors dos{RGB(42, 42, 42), RGB(59, 59, 59), RGB(204, 204, 204)};
  const Caso casos[] = {
      {-1, dos},
      {0, dos},
      {1, {RGB(96, 138, 204), RGB(20, 78, 170), RGB(170, 205, 245)}},
      {2, dos},
      {3, {RGB(160, 155, 135), RGB(130, 125, 105), RGB(70, 70, 70)}},
      {4, {RGB(135, 133, 150), RGB(105, 103, 125), RGB(35, 75, 150)}},
      {5, {RGB(122, 122, 122), RGB(88, 88, 88), RGB(212, 212, 212)}},
      {6, dos},
  };
  for (const Caso& c : casos) {
    const ThemeColors t = ThemeFor(c.n);
    EXPECT_EQ(t.normalBack, c.c.normalBack) << c.n;
    EXPECT_EQ(t.activeBack, c.c.activeBack) << c.n;
    EXPECT_EQ(t.activeBar, c.c.activeBar) << c.n;
    EXPECT_EQ(NormalizeStyle(c.n), (c.n >= 1 && c.n <= 5) ? c.n : 2) << c.n;
  }
  EXPECT_EQ(kVSCodeColors.normalBack, RGB(52, 52, 52));
  EXPECT_EQ(kVSCodeColors.activeBack, RGB(74, 74, 74));
  EXPECT_EQ(kVSCodeColors.activeBar, RGB(255, 255, 255));
}

TEST(Tema, ShadeColorClampsEachChannel) {
  // 250 + 28 = 278 is cut to 255, while 10 and 128 simply move to 38 and 156. Without a clamp per
  // channel the excess would spill into the neighbouring one.
  EXPECT_EQ(ShadeColor(RGB(250, 10, 128), 28), RGB(255, 38, 156));
  EXPECT_EQ(ShadeColor(RGB(5, 100, 200), -20), RGB(0, 80, 180));
  EXPECT_EQ(ShadeColor(RGB(0, 255, 1), 0), RGB(0, 255, 1));
  EXPECT_EQ(ShadeColor(RGB(255, 255, 255), 1), RGB(255, 255, 255));
  EXPECT_EQ(ShadeColor(RGB(1, 1, 1), -1), RGB(0, 0, 0));
  // A system colour (top bit set) reads as negative channels: they clamp to 0.
  EXPECT_EQ(ShadeColor(static_cast<Color>(0x8000000F), 10), RGB(0, 0, 0));
  EXPECT_EQ(ClampByte(-1), 0);
  EXPECT_EQ(ClampByte(256), 255);
  EXPECT_EQ(ClampByte(255), 255);
  EXPECT_EQ(ClampByte(0), 0);
}

TEST(Tema, IsLightAboveTwoHundredFour) {
  // The weights add up to 1000, so a grey's brightness equals its channel value: 204 still counts
  // as dark and 205 is the first light grey.
  EXPECT_FALSE(IsLight(RGB(204, 204, 204)));
  EXPECT_TRUE(IsLight(RGB(205, 205, 205)));
  EXPECT_TRUE(IsLight(RGB(255, 255, 0)));   // 225
  EXPECT_FALSE(IsLight(RGB(255, 0, 255)));  // 104
  // Blue weighs least: 114 x 255 = 29,070, which gives 29.
  EXPECT_FALSE(IsLight(RGB(0, 0, 255)));
  // 299 x 255 + 587 x 205 + 114 x 80 = 205,700: 205 after truncation.
  EXPECT_TRUE(IsLight(RGB(255, 205, 80)));
  // 204,526 truncates to 204.
  EXPECT_FALSE(IsLight(RGB(255, 203, 80)));
}

TEST(Tema, BarAndHighlightColoursInIconAndTitleModes) {
  // Icon mode: the highlight is the normal colour.
  EXPECT_EQ(ItemHighlightColor(false, RGB(1, 2, 3), RGB(4, 5, 6), 2), RGB(1, 2, 3));
  // A light background stays as it is because icon mode skips the brightness check; title-only
  // mode replaces the same colour below.
  EXPECT_EQ(BarBackColor(false, RGB(240, 240, 240), 2), RGB(240, 240, 240));
  // Title-only mode with dark colours keeps them.
  EXPECT_EQ(BarBackColor(true, RGB(42, 42, 42), 2), RGB(42, 42, 42));
  EXPECT_EQ(ItemHighlightColor(true, RGB(42, 42, 42), RGB(59, 59, 59), 2), RGB(59, 59, 59));
  // A light colour gives way to the theme's.
  EXPECT_EQ(BarBackColor(true, RGB(240, 240, 240), 2), RGB(42, 42, 42));
  // One light colour of the two is enough to drop the given highlight. Here the normal colour is
  // the light one; in the next check it is the active one, and theme 4 supplies the result.
  EXPECT_EQ(ItemHighlightColor(true, RGB(240, 240, 240), RGB(10, 10, 10), 2), RGB(59, 59, 59));
  EXPECT_EQ(ItemHighlightColor(true, RGB(10, 10, 10), RGB(240, 240, 240), 4), RGB(105, 103, 125));
  // Each channel rises by 28, from 42 to 70.
  EXPECT_EQ(SeparatorColor(RGB(42, 42, 42)), RGB(70, 70, 70));
}

TEST(Tema, PaintItemBackgroundsByState) {
  ThemeState dark{true, 2, RGB(42, 42, 42), RGB(59, 59, 59)};
  ItemState active;
  active.active = true;
  EXPECT_EQ(PaintItem(active, dark).back, RGB(59, 59, 59));
  EXPECT_EQ(PaintItem(active, dark).caption, kCaptionActive);
  // The normal colour is light, so title-only mode paints the idle item with theme 2's RGB(42, 42,
  // 42) instead of 240.
  ThemeState light{true, 2, RGB(240, 240, 240), RGB(59, 59, 59)};
  EXPECT_EQ(PaintItem(ItemState{}, light).back, RGB(42, 42, 42));
  EXPECT_EQ(PaintItem(active, light).back, RGB(59, 59, 59));

  // Disabled wins over active, with the grey caption of its mode.
  ItemState disabled = active;
  disabled.itemEnabled = false;
  // 42 - 6 gives RGB(36, 36, 36), derived from the normal colour although the item is also active.
  EXPECT_EQ(PaintItem(disabled, dark).back, ShadeColor(RGB(42, 42, 42), -6));
  EXPECT_EQ(PaintItem(disabled, dark).caption, kCaptionDisabledTitle);
  ThemeState icons{false, 2, RGB(42, 42, 42), RGB(59, 59, 59)};
  EXPECT_EQ(PaintItem(disabled, icons).caption, kCaptionDisabled);
  // Switching off the whole control greys an item whose own flag is untouched, and its badge text
  // along with it.
  ItemState offControl;
  offControl.controlEnabled = false;
  EXPECT_EQ(PaintItem(offControl, icons).back, ShadeColor(RGB(42, 42, 42), -6));
  EXPECT_EQ(PaintItem(offControl, icons).badgeTextColor, kBadgeTextDisabled);

  // A checkable active item paints as a normal one.
  ItemState checkable = active;
  checkable.checkable = true;
  EXPECT_EQ(PaintItem(checkable, dark).back, RGB(42, 42, 42));
  EXPECT_EQ(PaintItem(checkable, dark).caption, kCaptionNormal);

  // Theme 5 darkens the active item; a hovered one keeps the normal colour.
  ThemeState five{true, 5, RGB(122, 122, 122), RGB(88, 88, 88)};
  // 122 - 20 gives RGB(102, 102, 102): the result comes from the normal colour, not from the
  // active colour 88 in the state.
  EXPECT_EQ(PaintItem(active, five).back, ShadeColor(RGB(122, 122, 122), -20));
  ItemState hover;
  hover.hover = true;
  EXPECT_EQ(PaintItem(hover, five).back, RGB(122, 122, 122));
  EXPECT_EQ(PaintItem(hover, dark).back, RGB(59, 59, 59));
}

TEST(Tema, PaintItemFontBadgeAndSurfaces) {
  ThemeState icons{false, 2, RGB(42, 42, 42), RGB(59, 59, 59)};
  ItemState it;
  it.visible = true;
  it.iconImage = true;
  EXPECT_EQ(PaintItem(it, icons).fontSizeExtra, 0);
  EXPECT_FALSE(PaintItem(it, icons).cellBorder);
  EXPECT_TRUE(PaintItem(it, icons).cellShown);
  EXPECT_FALSE(PaintItem(it, icons).iconBoxShown);
  it.hasFileIcon = true;
  // The icon box needs both flags: iconImage alone left it hidden above.
  EXPECT_TRUE(PaintItem(it, icons).iconBoxShown);
  it.iconImage = false;
  // Without an icon image the caption has to carry the item, so it grows by 2 and the cell gets a
  // border.
  EXPECT_EQ(PaintItem(it, icons).fontSizeExtra, 2);
  EXPECT_TRUE(PaintItem(it, icons).cellBorder);
  // Title-only mode shows no cell and counts no icon image.
  ThemeState title = icons;
  title.soloTitulo = true;
  it.iconImage = true;
  EXPECT_FALSE(PaintItem(it, title).cellShown);
  EXPECT_FALSE(PaintItem(it, title).iconBoxShown);
  EXPECT_EQ(PaintItem(it, title).fontSizeExtra, 2);

  // Counts above 99 read "99+" and zero leaves the text empty. Attention changes the look and
  // colour even at zero, where a bullet takes the place of the number.
  struct Badge {
    int count;
    bool attention;
    const char* text;
    BadgeLook look;
    Color back;
  };
  const Color red = RGB(200, 0, 0);
  const Badge casos[] = {
      {100, false, "99+", BadgeLook::Count, kBadgeBack}, {99, false, "99", BadgeLook::Count, kBadgeBack},
      {1, false, "1", BadgeLook::Count, kBadgeBack},     {0, false, "", BadgeLook::Count, kBadgeBack},
      {3, true, "3", BadgeLook::AttentionCount, red},    {0, true, "", BadgeLook::Bullet, red},
  };
  for (const Badge& b : casos) {
    ItemState s;
    s.badge = b.count;
    s.attention = b.attention;
    s.attentionColor = red;
    const ItemLook l = PaintItem(s, icons);
    EXPECT_EQ(l.badgeText, QString::fromLatin1(b.text)) << b.count;
    EXPECT_EQ(l.badgeLook, b.look) << b.count;
    EXPECT_EQ(l.badgeBack, b.back) << b.count;
  }
}

TEST(Tema, CheckBoxAndAttentionDotPlaces) {
  // The box sits 244 from the right edge, 840 - 244 = 596, and never goes left of 0: a width of
  // 100 would give -144.
  EXPECT_EQ(CheckBoxLeft(840), 596);
  EXPECT_EQ(CheckBoxLeft(244), 0);
  EXPECT_EQ(CheckBoxLeft(100), 0);
  // The dot sits 98 from the right edge but no further left than 70. The two rules meet at 168,
  // where 168 - 98 is exactly 70.
  EXPECT_EQ(AttentionDotX(100), 70);
  EXPECT_EQ(AttentionDotX(168), 70);
  EXPECT_EQ(AttentionDotX(169), 71);
  EXPECT_EQ(AttentionDotX(840), 742);
}

}  // namespace
