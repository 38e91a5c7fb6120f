#pragma once
// Colours of the activity bar: the five colour themes and the VS Code look,
// the colour arithmetic built on them, and what one item looks like in its
// normal, active, hovered and disabled states (PaintItem's decisions), plus
// the places of the drawn check box and attention dot.
//
// Colours stay 32-bit values with red in the low byte (0x00BBGGRR) until
// they are painted. Lengths are twips. Nothing here can fail.

#include <QString>
#include <QtGlobal>

namespace activitybar {

using Color = qint32;

constexpr Color RGB(int r, int g, int b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }

// v held to 0..255.
short ClampByte(int v);
// Adds delta to each channel of c, each held to 0..255. Channels are read
// as c mod 256, (c \ 256) mod 256 and (c \ 65536) mod 256.
Color ShadeColor(Color c, int delta);
// True when the truncated (299 R + 587 G + 114 B) / 1000 is above 204.
bool IsLight(Color c);
// n when 1 <= n <= 5, otherwise 2.
short NormalizeStyle(int n);

struct ThemeColors {
  Color normalBack;
  Color activeBack;
  Color activeBar;
};
// The theme table; a number outside 1..5 gives theme 2.
ThemeColors ThemeFor(int style);
inline constexpr ThemeColors kVSCodeColors{RGB(52, 52, 52), RGB(74, 74, 74), RGB(255, 255, 255)};

// Background of the control and of normal items: the theme's normal colour
// when title-only mode is on and NormalBackColor is light, else NormalBackColor.
Color BarBackColor(bool soloTitulo, Color normalBack, short style);
// Background of the active or hovered item.
Color ItemHighlightColor(bool soloTitulo, Color normalBack, Color activeBack, short style);
// The fill outside the bar strip.
Color SeparatorColor(Color barBack);

// Fixed colours of the item painting.
inline constexpr Color kCaptionActive = RGB(250, 250, 250);
inline constexpr Color kCaptionNormal = RGB(255, 255, 255);
inline constexpr Color kCaptionDisabled = RGB(138, 138, 138);
inline constexpr Color kCaptionDisabledTitle = RGB(155, 155, 155);
inline constexpr Color kBadgeBack = RGB(0, 120, 215);
inline constexpr Color kBadgeText = RGB(255, 255, 255);
inline constexpr Color kBadgeTextDisabled = RGB(120, 120, 120);
inline constexpr Color kCheckFrame = RGB(238, 238, 238);
inline constexpr Color kCheckMark = RGB(255, 255, 255);
inline constexpr Color kAttentionDefault = RGB(220, 64, 64);

// What PaintItem needs to know of one item and of the control.
struct ItemState {
  bool active = false;
  bool hover = false;
  bool itemEnabled = true;
  bool controlEnabled = true;
  bool checkable = false;
  bool iconImage = false;  // HasIconImage
  bool visible = false;
  bool hasFileIcon = false;
  int badge = 0;
  bool attention = false;
  Color attentionColor = kAttentionDefault;
};

struct ThemeState {
  bool soloTitulo = false;
  short style = 2;
  Color normalBack = RGB(42, 42, 42);
  Color activeBack = RGB(59, 59, 59);
};

enum class BadgeLook {
  Count,           // plain count on the badge colour, "MS Sans Serif" 8.25 pt
  AttentionCount,  // count on the attention colour
  Bullet,          // a bullet in the attention colour, "Arial" bold 16 pt
};

struct ItemLook {
  Color back = 0;
  Color caption = kCaptionNormal;
  int fontSizeExtra = 0;  // points over the base size (2 without an icon image)
  bool captionCentred = false;
  QString badgeText;
  BadgeLook badgeLook = BadgeLook::Count;
  Color badgeBack = kBadgeBack;
  Color badgeTextColor = kBadgeText;
  bool enabled = true;
  bool cellShown = false;
  bool cellBorder = false;  // a single line when the item has no icon image
  bool iconBoxShown = false;
};

// The look of one item (PaintItem).
ItemLook PaintItem(const ItemState& item, const ThemeState& theme);

// The badge text of a count: "99+" above 99, the count from 1, else empty.
QString BadgeText(int count);

// The drawn check box's left edge on a surface of that inner width:
// width - 244, at least 0. The box runs from (x0, 14) to (x0 + 230, 244).
int CheckBoxLeft(int surfaceWidth);
// The attention dot's centre x: width - 98, at least 70; its y is 98.
int AttentionDotX(int surfaceWidth);

}  // namespace activitybar
