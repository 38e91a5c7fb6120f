/*
 * Does the bar's colour arithmetic and decides how an item looks, without drawing anything.
 * PaintItem turns an item's flags and the theme state into an ItemLook, which the control then
 * paints. Its backgrounds come from BarBackColor and ItemHighlightColor, which turn to the theme
 * table when title-only mode meets a light colour. No function keeps state, so equal input gives
 * an equal look.
 */
#include "activitybar/tema.h"

namespace activitybar {

short ClampByte(int v) {
  if (v < 0) return 0;
  if (v > 255) return 255;
  return static_cast<short>(v);
}

namespace {
// The channels as the suite reads them (truncating division and remainder,
// so a system colour's negative value gives channels that clamp to 0).
int Red(Color c) { return c % 256; }
int Green(Color c) { return (c / 256) % 256; }
int Blue(Color c) { return (c / 65536) % 256; }
}  // namespace

// The clamp is needed because RGB masks to eight bits: 250 + 28 is 278, which would wrap to 22
// instead of stopping at 255.
Color ShadeColor(Color c, int delta) {
  return RGB(ClampByte(Red(c) + delta), ClampByte(Green(c) + delta), ClampByte(Blue(c) + delta));
}

// The weights add up to 1000, so a grey keeps its own value: 204 is not light, 205 is.
bool IsLight(Color c) {
  const int lum = (299 * Red(c) + 587 * Green(c) + 114 * Blue(c)) / 1000;
  return lum > 204;
}

short NormalizeStyle(int n) { return (n >= 1 && n <= 5) ? static_cast<short>(n) : 2; }

// Theme 2 is the default branch; NormalizeStyle sends 0 or 9 there as well.
ThemeColors ThemeFor(int style) {
  switch (NormalizeStyle(style)) {
    case 1: return {RGB(96, 138, 204), RGB(20, 78, 170), RGB(170, 205, 245)};
    case 3: return {RGB(160, 155, 135), RGB(130, 125, 105), RGB(70, 70, 70)};
    case 4: return {RGB(135, 133, 150), RGB(105, 103, 125), RGB(35, 75, 150)};
    case 5: return {RGB(122, 122, 122), RGB(88, 88, 88), RGB(212, 212, 212)};
    default: return {RGB(42, 42, 42), RGB(59, 59, 59), RGB(204, 204, 204)};
  }
}

Color BarBackColor(bool soloTitulo, Color normalBack, short style) {
  if (soloTitulo && IsLight(normalBack)) return ThemeFor(style).normalBack;
  return normalBack;
}

// Outside title-only mode the highlight equals the normal colour, so hovering leaves the
// background unchanged.
Color ItemHighlightColor(bool soloTitulo, Color normalBack, Color activeBack, short style) {
  if (!soloTitulo) return normalBack;
  if (IsLight(normalBack) || IsLight(activeBack)) return ThemeFor(style).activeBack;
  return activeBack;
}

Color SeparatorColor(Color barBack) { return ShadeColor(barBack, 28); }

QString BadgeText(int count) {
  if (count > 99) return QStringLiteral("99+");
  if (count >= 1) return QString::number(count);
  return {};
}

ItemLook PaintItem(const ItemState& item, const ThemeState& theme) {
  ItemLook look;
  bool active = item.active;
  bool hover = item.hover;
  const bool enabled = item.itemEnabled && item.controlEnabled;
  // Title-only mode counts as having no icon image, which gives its captions the larger size and
  // centring below.
  const bool iconImage = item.iconImage && !theme.soloTitulo;

  const Color normal = BarBackColor(theme.soloTitulo, theme.normalBack, theme.style);
  const Color highlight = ItemHighlightColor(theme.soloTitulo, theme.normalBack, theme.activeBack, theme.style);
  // A checkable item shows its check mark, never a highlight.
  if (item.checkable) active = hover = false;

  Color back = (active || hover) ? highlight : normal;
  // Style 5 overrides the highlight: a normal grey of 122 becomes 102 when active and stays 122
  // under the mouse.
  if (theme.style == 5) {
    if (active) back = ShadeColor(normal, -20);
    else if (hover) back = normal;
  }
  // Coming last, the disabled shade replaces the active and hover colours: 122 becomes 116.
  if (!enabled) back = ShadeColor(normal, -6);
  look.back = back;

  if (enabled) look.caption = active ? kCaptionActive : kCaptionNormal;
  else look.caption = theme.soloTitulo ? kCaptionDisabledTitle : kCaptionDisabled;

  if (!iconImage) {
    look.fontSizeExtra = 2;
    look.captionCentred = true;
  }

  look.badgeText = BadgeText(item.badge);
  // Attention with a count colours the count; without one it asks for the bullet, since BadgeText
  // is empty below 1.
  if (item.attention && item.badge > 0) {
    look.badgeLook = BadgeLook::AttentionCount;
    look.badgeBack = item.attentionColor;
  } else if (item.attention) {
    look.badgeLook = BadgeLook::Bullet;
    look.badgeBack = item.attentionColor;
  } else {
    look.badgeLook = BadgeLook::Count;
    look.badgeBack = kBadgeBack;
  }
  look.badgeTextColor = enabled ? kBadgeText : kBadgeTextDisabled;
  look.enabled = enabled;
  look.cellShown = item.visible && !theme.soloTitulo;
  look.cellBorder = !iconImage;
  look.iconBoxShown = !theme.soloTitulo && item.visible && item.hasFileIcon;
  return look;
}

int CheckBoxLeft(int surfaceWidth) {
  const int x0 = surfaceWidth - 230 - 14;
  return x0 < 0 ? 0 : x0;
}

int AttentionDotX(int surfaceWidth) {
  const int cx = surfaceWidth - 70 - 28;
  return cx < 70 ? 70 : cx;
}

}  // namespace activitybar
