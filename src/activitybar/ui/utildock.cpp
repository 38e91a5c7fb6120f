/*
 * Paints the activity bar as a Qt widget and turns mouse, focus and resize events into calls on a
 * Dock. The Dock holds the items and settings, and most members simply pass on to it. relayout()
 * measures the captions, computes the geometry in twips and loads the icon files; paintEvent and
 * itemAt then work from that stored geometry. Pictures without an icon file are drawn from lines
 * and cached with their caption. The caption font must be known before layout, because the
 * measured widths depend on it.
 */
#include "activitybar/ui/utildock.h"

#include "platform/teclasvk.h"

#include "activitybar/iconos.h"
#include "activitybar/modutildockbar.h"
#include "platform/vb.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QImageReader>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <cmath>
#include <optional>

using namespace activitybar;

// The category starts at warning level, so the debug lines written by trace() stay silent until
// logging rules enable them.
Q_LOGGING_CATEGORY(lcUtilDock, "zq.activitybar", QtWarningMsg)

namespace {

// The layout works in twips and the painter in pixels; this factor links the two, and Px and PxI
// apply it to rectangles.
constexpr double kTw = plat::vb::kTwipsPerPixel;

// Red sits in the low byte, the reverse of Qt's usual order, so the channels are taken out one by
// one: 0xD77800 gives red 0, green 120, blue 215.
QColor Qc(Color c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QRectF Px(const QRectF& tw) { return QRectF(tw.x() / kTw, tw.y() / kTw, tw.width() / kTw, tw.height() / kTw); }
// Rounds outwards to whole pixels, so a partly covered pixel belongs to the rectangle: edges at
// 10.4 and 20.2 become 10 and 21.
QRect PxI(const QRectF& tw) { return Px(tw).toAlignedRect(); }

// Has three results: true, false, or no value when the input cannot be read as a truth value, in
// which case the setters change nothing. An invalid variant counts as false, and a number is true
// when it is finite and not 0.
std::optional<bool> Truth(const QVariant& v) {
  if (!v.isValid()) return false;
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  if (v.typeId() == QMetaType::QString) return plat::vb::toBool(v.toString());
  bool ok = false;
  const double d = v.toDouble(&ok);
  if (ok && std::isfinite(d)) return d != 0;
  return std::nullopt;
}

// The line drawings of the built-in pictures, in a unit square.
void DrawGlyph(QPainter& p, int n, const QRectF& r) {
  // The drawing is kept square and centred, so it is not stretched in a wide cell: in a 40 by 24
  // box the side is 24 and the square starts 8 from the left. P and R map unit coordinates into
  // that square. Pen and brush are the caller's.
  const double s = std::min(r.width(), r.height());
  const QRectF b(r.center().x() - s / 2, r.center().y() - s / 2, s, s);
  const auto P = [&b](double x, double y) { return QPointF(b.x() + x * b.width(), b.y() + y * b.height()); };
  const auto R = [&b](double x, double y, double w, double h) {
    return QRectF(b.x() + x * b.width(), b.y() + y * b.height(), w * b.width(), h * b.height());
  };
  switch (n) {
    case 0:  // new: a page with a plus
      p.drawRect(R(0.2, 0.1, 0.6, 0.8));
      p.drawLine(P(0.5, 0.3), P(0.5, 0.7));
      p.drawLine(P(0.3, 0.5), P(0.7, 0.5));
      break;
    case 1:  // delete: a bin
      p.drawLine(P(0.15, 0.2), P(0.85, 0.2));
      p.drawRect(R(0.25, 0.2, 0.5, 0.7));
      p.drawLine(P(0.4, 0.35), P(0.4, 0.75));
      p.drawLine(P(0.6, 0.35), P(0.6, 0.75));
      break;
    case 2:  // report: a page with lines
      p.drawRect(R(0.2, 0.1, 0.6, 0.8));
      for (double y : {0.3, 0.45, 0.6, 0.75}) p.drawLine(P(0.3, y), P(0.7, y));
      break;
    case 3:  // query: a magnifier
      p.drawEllipse(R(0.15, 0.15, 0.45, 0.45));
      p.drawLine(P(0.52, 0.52), P(0.85, 0.85));
      break;
    case 4:  // sheet: a grid
      p.drawRect(R(0.15, 0.15, 0.7, 0.7));
      p.drawLine(P(0.15, 0.38), P(0.85, 0.38));
      p.drawLine(P(0.15, 0.62), P(0.85, 0.62));
      p.drawLine(P(0.4, 0.15), P(0.4, 0.85));
      break;
    case 5:  // cancel: a barred circle
      p.drawEllipse(R(0.15, 0.15, 0.7, 0.7));
      p.drawLine(P(0.27, 0.73), P(0.73, 0.27));
      break;
    case 6:  // save: a disk
      p.drawRect(R(0.15, 0.15, 0.7, 0.7));
      p.drawRect(R(0.3, 0.15, 0.4, 0.25));
      p.drawRect(R(0.28, 0.55, 0.44, 0.3));
      break;
    case 7:  // close: a cross
      p.drawLine(P(0.22, 0.22), P(0.78, 0.78));
      p.drawLine(P(0.78, 0.22), P(0.22, 0.78));
      break;
    case 8:  // customer: a person
      p.drawEllipse(R(0.35, 0.1, 0.3, 0.3));
      // Qt counts arc angles in sixteenths of a degree from three o'clock, anticlockwise, so this
      // is the upper half of the ellipse: the shoulders. The rectangle reaches below the unit
      // square, but the drawn half ends at 0.8.
      p.drawArc(R(0.18, 0.45, 0.64, 0.7), 0, 180 * 16);
      break;
    case 9:  // order: a checklist
      for (double y : {0.25, 0.5, 0.75}) {
        p.drawRect(R(0.15, y - 0.07, 0.14, 0.14));
        p.drawLine(P(0.4, y), P(0.85, y));
      }
      break;
    case 10:  // delivery note: a box
      p.drawRect(R(0.15, 0.3, 0.7, 0.55));
      p.drawLine(P(0.15, 0.3), P(0.3, 0.15));
      p.drawLine(P(0.3, 0.15), P(0.85, 0.15));
      p.drawLine(P(0.85, 0.15), P(0.85, 0.3));
      break;
    case 11:  // cash: a drawer with a coin slot
      p.drawRect(R(0.12, 0.35, 0.76, 0.5));
      p.drawLine(P(0.35, 0.55), P(0.65, 0.55));
      p.drawEllipse(R(0.4, 0.08, 0.2, 0.2));
      break;
    case 12:  // business unit: a building
      p.drawRect(R(0.25, 0.1, 0.5, 0.8));
      for (double y : {0.25, 0.45, 0.65}) {
        p.drawLine(P(0.35, y), P(0.45, y));
        p.drawLine(P(0.55, y), P(0.65, y));
      }
      break;
    case 13:  // import: an arrow into a tray
      p.drawLine(P(0.5, 0.1), P(0.5, 0.6));
      p.drawLine(P(0.32, 0.42), P(0.5, 0.6));
      p.drawLine(P(0.68, 0.42), P(0.5, 0.6));
      // An open line, so that the tray has no top edge where the arrow comes in.
      p.drawPolyline(QPolygonF({P(0.15, 0.6), P(0.15, 0.85), P(0.85, 0.85), P(0.85, 0.6)}));
      break;
    case 14: {  // AI: a spark
      QPainterPath path;
      // The four curves share the centre as control point, which bends the sides inwards and
      // leaves four sharp tips.
      path.moveTo(P(0.5, 0.1));
      path.quadTo(P(0.5, 0.5), P(0.9, 0.5));
      path.quadTo(P(0.5, 0.5), P(0.5, 0.9));
      path.quadTo(P(0.5, 0.5), P(0.1, 0.5));
      path.quadTo(P(0.5, 0.5), P(0.5, 0.1));
      p.drawPath(path);
      break;
    }
    case 15:  // screen: a monitor
      p.drawRect(R(0.12, 0.15, 0.76, 0.5));
      p.drawLine(P(0.5, 0.65), P(0.5, 0.8));
      p.drawLine(P(0.3, 0.85), P(0.7, 0.85));
      break;
    case 16:  // printer
      p.drawRect(R(0.3, 0.1, 0.4, 0.25));
      p.drawRect(R(0.12, 0.35, 0.76, 0.35));
      p.drawRect(R(0.3, 0.6, 0.4, 0.3));
      break;
    case 17:  // share: three joined dots
      p.drawEllipse(R(0.12, 0.4, 0.2, 0.2));
      p.drawEllipse(R(0.68, 0.1, 0.2, 0.2));
      p.drawEllipse(R(0.68, 0.7, 0.2, 0.2));
      p.drawLine(P(0.3, 0.45), P(0.7, 0.25));
      p.drawLine(P(0.3, 0.55), P(0.7, 0.75));
      break;
    case 18: {  // settings: a cog
      p.drawEllipse(R(0.35, 0.35, 0.3, 0.3));
      // Eight teeth at steps of 45 degrees, from 0.22 to 0.38 of the side, clear of the hub whose
      // radius is 0.15.
      for (int k = 0; k < 8; ++k) {
        const double a = k * M_PI / 4;
        p.drawLine(P(0.5 + 0.22 * std::cos(a), 0.5 + 0.22 * std::sin(a)),
                   P(0.5 + 0.38 * std::cos(a), 0.5 + 0.38 * std::sin(a)));
      }
      break;
    }
    default:  // a command without a picture of its own: a plain rounded square
      // Corner radii are absolute lengths here, so they are multiplied by the side to keep the
      // shape the same at other sizes.
      p.drawRoundedRect(R(0.22, 0.22, 0.56, 0.56), 0.12 * s, 0.12 * s);
      break;
  }
}

}  // namespace

// The host is set before the first layout, and the font is read before it too, since the captions
// are measured in that font.
UtilDock::UtilDock(QWidget* parent) : QWidget(parent), dock_(nullptr) {
  // Without tracking, Qt sends move events only while a button is held, and hovering would not be
  // noticed.
  setMouseTracking(true);
  // A click gives the widget the focus, so that its later loss reaches focusOutEvent and the dock.
  setFocusPolicy(Qt::ClickFocus);
  // Qt does not clear the background under this attribute, so paintEvent has to cover the whole
  // rectangle; its first fill does so.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The design size of the control.
  resize(9585 / 15, 4830 / 15);
  dock_.setHost(this);
  ApplyCaptionFont();
  dock_.Relayout();
}

// dock_ is destroyed after this body has run. Taking the host away first keeps it from calling a
// widget that is already being torn down.
UtilDock::~UtilDock() { dock_.setHost(nullptr); }

void UtilDock::InitProperties() { dock_.InitProperties(); }

void UtilDock::ReadProperties(PropertyBag& bag) { LoadProperties(dock_, bag); }

void UtilDock::WriteProperties(PropertyBag& bag) const { SaveProperties(dock_, bag); }

// ---- members -----------------------------------------------------------------

void UtilDock::ApplyColorStyle(short nStyle) { dock_.ApplyColorStyle(nStyle); }
void UtilDock::AplicarEstiloVSCode(bool m, short t) { dock_.AplicarEstiloVSCode(m, t); }
void UtilDock::LoadDefaultItems() { dock_.LoadDefaultItems(); }
void UtilDock::LoadDefaultItemsReportes() { dock_.LoadDefaultItemsReportes(); }
void UtilDock::ClearItems() { dock_.ClearItems(); }
bool UtilDock::AddItem(const QString& t, const QString& c, const QString& tt, bool ck) {
  return dock_.AddItem(t, c, tt, ck);
}
bool UtilDock::SetItemIcon(const QString& t, const QString& f) { return dock_.SetItemIcon(t, f); }
void UtilDock::SetItemBadge(const QString& t, int n) { dock_.SetItemBadge(t, n); }
void UtilDock::SetItemAttention(const QString& t, bool a, int c) { dock_.SetItemAttention(t, a, c); }
bool UtilDock::ItemAttention(const QString& t) const { return dock_.ItemAttention(t); }
// A second name for SetItemAttention: both work on the same flag of the item.
void UtilDock::SetItemAviso(const QString& t, bool a, int c) { dock_.SetItemAttention(t, a, c); }
bool UtilDock::ItemAviso(const QString& t) const { return dock_.ItemAttention(t); }
void UtilDock::SetItemVisible(const QString& t, bool v) { dock_.SetItemVisible(t, v); }
bool UtilDock::ItemVisible(const QString& t) const { return dock_.ItemVisible(t); }
void UtilDock::SetItemEnabled(const QString& t, bool v) { dock_.SetItemEnabled(t, v); }
bool UtilDock::ItemEnabled(const QString& t) const { return dock_.ItemEnabled(t); }
void UtilDock::SetActive(const QString& t) { dock_.SetActive(t); }
void UtilDock::KeyAnalisis(short k) { dock_.KeyAnalisis(k); }
// A code of 0 means that the key has no counterpart, and the event is then dropped.
void UtilDock::KeyAnalisis(const QKeyEvent* event) {
  if (const int k = plat::CodigoTeclaVK(event)) dock_.KeyAnalisis(static_cast<short>(k));
}
void UtilDock::LoadVSCodeSample() { dock_.LoadVSCodeSample(); }
void UtilDock::LoadIconsFromFolder(const QString& f) { dock_.LoadIconsFromFolder(f); }
void UtilDock::RefreshIcons() { dock_.RefreshIcons(); }
void UtilDock::SetItemCheckable(const QString& t, bool v) { dock_.SetItemCheckable(t, v); }
bool UtilDock::ItemCheckable(const QString& t) const { return dock_.ItemCheckable(t); }
void UtilDock::SetItemChecked(const QString& t, bool v) { dock_.SetItemChecked(t, v); }
bool UtilDock::ItemChecked(const QString& t) const { return dock_.ItemChecked(t); }

// The font is read from the INI file again before the dock updates, so a face changed there while
// the program runs is picked up.
void UtilDock::ActualizarBotones() {
  ApplyCaptionFont();
  dock_.ActualizarBotones();
}

// ---- properties --------------------------------------------------------------

bool UtilDock::SoloTitulo() const { return dock_.layout().soloTitulo; }
void UtilDock::setSoloTitulo(bool v) { dock_.setSoloTitulo(v); }
bool UtilDock::ShowCaptions() const { return dock_.layout().showCaptions; }
void UtilDock::setShowCaptions(bool v) { dock_.setShowCaptions(v); }
bool UtilDock::MostrarTitulo() const { return dock_.layout().showCaptions; }
// ShowCaptions, MostrarTitulo and ConTitulo are three names for one flag. This setter hands the
// dock its own name along with the value.
void UtilDock::setMostrarTitulo(bool v) { dock_.setShowCaptions(v, "MostrarTitulo"); }
QVariant UtilDock::ConTitulo() const { return dock_.layout().showCaptions; }
// Text that is no truth value leaves the flag as it is, while an invalid variant turns it off, as
// Truth reads it.
void UtilDock::setConTitulo(const QVariant& v) {
  if (const auto b = Truth(v)) dock_.setShowCaptions(*b, "ConTitulo");
}
bool UtilDock::Horizontal() const { return dock_.layout().horizontal; }
void UtilDock::setHorizontal(bool v) { dock_.setHorizontal(v); }
bool UtilDock::ModoHorizontal() const { return dock_.layout().horizontal; }
void UtilDock::setModoHorizontal(bool v) { dock_.setHorizontal(v, "ModoHorizontal"); }
bool UtilDock::AutoOrientacion() const { return dock_.layout().autoOrientacion; }
void UtilDock::setAutoOrientacion(bool v) { dock_.setAutoOrientacion(v); }
QVariant UtilDock::Enabled() const { return dock_.enabled(); }
// Converts as setConTitulo does: a value that Truth cannot read changes nothing.
void UtilDock::setEnabled(const QVariant& v) {
  if (const auto b = Truth(v)) dock_.setEnabled(*b);
}
float UtilDock::ItemHeight() const { return dock_.layout().itemHeight; }
void UtilDock::setItemHeight(float v) { dock_.setItemHeight(v); }
float UtilDock::ItemGap() const { return dock_.layout().itemGap; }
void UtilDock::setItemGap(float v) { dock_.setItemGap(v); }
float UtilDock::TopOffset() const { return dock_.layout().topOffset; }
void UtilDock::setTopOffset(float v) { dock_.setTopOffset(v); }
float UtilDock::TopBotones() const { return dock_.layout().topOffset; }
// setTopOffset is given no property name, so the notice for this second name follows as a separate
// call.
void UtilDock::setTopBotones(float v) {
  dock_.setTopOffset(v);
  dock_.notice(QStringLiteral("TopBotones"));
}
float UtilDock::ButtonGap() const { return dock_.layout().itemGap; }
// ItemGap, ButtonGap and SeparacionBotones share one stored gap, so setting one changes what the
// other two return.
void UtilDock::setButtonGap(float v) { dock_.setItemGap(v, "ButtonGap"); }
float UtilDock::HorizontalStartPad() const { return dock_.layout().horizontalStartPad; }
void UtilDock::setHorizontalStartPad(float v) { dock_.setHorizontalStartPad(v); }
float UtilDock::HorizontalGap() const { return dock_.layout().horizontalGap; }
void UtilDock::setHorizontalGap(float v) { dock_.setHorizontalGap(v); }
float UtilDock::SeparacionBotones() const { return dock_.layout().itemGap; }
// Goes through ButtonGap and then adds the notice for its own name.
void UtilDock::setSeparacionBotones(float v) {
  setButtonGap(v);
  dock_.notice(QStringLiteral("SeparacionBotones"));
}
float UtilDock::GroupGap() const { return dock_.layout().groupGap; }
void UtilDock::setGroupGap(float v) { dock_.setGroupGap(v); }
QString UtilDock::GroupBreakAfterTag() const { return dock_.layout().groupBreakAfterTag; }
void UtilDock::setGroupBreakAfterTag(const QString& v) { dock_.setGroupBreakAfterTag(v); }
QString UtilDock::GroupBreakTag() const { return dock_.layout().groupBreakAfterTag; }
void UtilDock::setGroupBreakTag(const QString& v) { dock_.setGroupBreakAfterTag(v, "GroupBreakTag"); }
float UtilDock::IconSize() const { return dock_.iconSize(); }
void UtilDock::setIconSize(float v) { dock_.setIconSize(v); }
short UtilDock::IconPx() const { return dock_.iconPx(); }
void UtilDock::setIconPx(short v) { dock_.setIconPx(v); }
short UtilDock::TamanoIcono() const { return dock_.iconPx(); }
void UtilDock::setTamanoIcono(short v) {
  dock_.setIconPx(v);
  dock_.notice(QStringLiteral("TamanoIcono"));
}
QString UtilDock::ImageFolder() const { return dock_.imageFolder(); }
void UtilDock::setImageFolder(const QString& v) { dock_.setImageFolder(v); }
bool UtilDock::DebugMode() const { return dock_.debugMode(); }
void UtilDock::setDebugMode(bool v) { dock_.setDebugMode(v); }
QString UtilDock::ContextUserName() const { return dock_.contextUserName(); }
void UtilDock::setContextUserName(const QString& v) { dock_.setContextUserName(v); }
QString UtilDock::ContextDbName() const { return dock_.contextDbName(); }
void UtilDock::setContextDbName(const QString& v) { dock_.setContextDbName(v); }
bool UtilDock::EstiloVSCode() const { return dock_.estiloVSCode(); }
void UtilDock::setEstiloVSCode(bool v) { dock_.setEstiloVSCode(v); }
short UtilDock::Estilo() const { return dock_.style(); }
void UtilDock::setEstilo(short v) { dock_.setEstilo(v); }
short UtilDock::Theme() const { return dock_.style(); }
// Theme and Estilo return the same style number but are set through different dock methods, so one
// setter must not be swapped for the other without checking both.
void UtilDock::setTheme(short v) { dock_.setTheme(v); }
qint32 UtilDock::NormalBackColor() const { return dock_.normalBackColor(); }
void UtilDock::setNormalBackColor(qint32 v) { dock_.setNormalBackColor(v); }
qint32 UtilDock::ActiveBackColor() const { return dock_.activeBackColor(); }
void UtilDock::setActiveBackColor(qint32 v) { dock_.setActiveBackColor(v); }
qint32 UtilDock::ActiveBarColor() const { return dock_.activeBarColor(); }
void UtilDock::setActiveBarColor(qint32 v) { dock_.setActiveBarColor(v); }
bool UtilDock::ImpresoraCheckable() const { return dock_.impresoraCheckable(); }
void UtilDock::setImpresoraCheckable(bool v) { dock_.setImpresoraCheckable(v); }
bool UtilDock::ImpresoraChecked() const { return dock_.impresoraChecked(); }
void UtilDock::setImpresoraChecked(bool v) { dock_.setImpresoraChecked(v); }
bool UtilDock::CompartirCheckable() const { return dock_.compartirCheckable(); }
void UtilDock::setCompartirCheckable(bool v) { dock_.setCompartirCheckable(v); }
bool UtilDock::CompartirChecked() const { return dock_.compartirChecked(); }
void UtilDock::setCompartirChecked(bool v) { dock_.setCompartirChecked(v); }

// ---- fonts -------------------------------------------------------------------

void UtilDock::ApplyCaptionFont() {
  // The section name joins user and database in capitals: user "ana" with database "ventas" gives
  // "ANA_VENTASFont". Both come from the process context and not from the ContextUserName and
  // ContextDbName properties.
  const QString section = plat::vb::ucase(UsuarioActual()) + QLatin1Char('_') + plat::vb::ucase(BaseActual()) +
                          QStringLiteral("Font");
  QString face = plat::vb::trim(
      LeerValorIni(QString::fromLatin1(kIniFile), section, QStringLiteral("Font"), QStringLiteral("Segoe UI")));
  // An entry of blanks counts as present for LeerValorIni and becomes empty only after the trim,
  // so the default is applied a second time here.
  if (face.isEmpty()) face = QStringLiteral("Segoe UI");
  // Cached pictures contain their caption in the old face, and the cache key does not include the
  // face, so the cache has to be emptied when it changes.
  if (face != captionFamily_) pictures_.clear();
  captionFamily_ = face;
}

// Qt gives -1 as the point size of a font that was set in pixels; 9 points stand in for it.
double UtilDock::baseFontSize() const {
  const double s = font().pointSizeF();
  return s > 0 ? s : 9;
}

// Measuring and painting both take the font from here, so the space reserved for a caption matches
// what is drawn.
QFont UtilDock::captionFont(int item) const {
  QFont f(captionFamily_);
  double size = baseFontSize();
  // The two extra points follow the rule for fontSizeExtra in PaintItem: title-only mode, or an
  // item without an icon image. With a base of 9 such a caption is set in 11 points. Both places
  // must change together.
  if (dock_.layout().soloTitulo || !dock_.HasIconImage(item)) size += 2;
  f.setPointSizeF(size);
  f.setBold(false);
  f.setItalic(false);
  return f;
}

// ---- layout ------------------------------------------------------------------

void UtilDock::relayout() {
  TextMeasure m;
  // Font metrics are in pixels and the layout wants twips, hence the factor. The item index
  // matters because the font size differs between items.
  m.width = [this](int i, const QString& t) { return QFontMetricsF(captionFont(i)).horizontalAdvance(t) * kTw; };
  // "Ag" has both a tall letter and a descender, so its box stands for the height of a line
  // whatever the caption says.
  m.lineHeight = [this](int i) { return QFontMetricsF(captionFont(i)).boundingRect(QStringLiteral("Ag")).height() * kTw; };
  const std::vector<LayoutItem> items = dock_.layoutItems();
  layout_ = Relayout(dock_.layout(), items, width() * kTw, height() * kTw, m,
                     CellWidthForCaptions(baseFontSize(), items, m.width));
  // Both lists are given the length of the new layout and start out empty, since drawItemIcon and
  // paintEvent use the same index in them as in the layout. Items that are not placed keep a null
  // image.
  drawnIcons_.assign(layout_.items.size(), QImage());
  drawnIconRects_.assign(layout_.items.size(), QRect());
  for (int i = 0; i < static_cast<int>(layout_.items.size()); ++i)
    if (layout_.items[static_cast<size_t>(i)].placed) drawItemIcon(i);
  // Only asks for a repaint; the painting happens later, when Qt delivers the paint event.
  update();
}

// Loads the icon again and repaints the item's surroundings. The rectangle is that of the cell, or
// of the caption in title-only mode, while badge and caption have places of their own, so it is
// widened by 6 pixels and by 30 below. An item without a place has an empty rectangle and the
// whole widget is repainted.
void UtilDock::refreshItem(int index) {
  drawItemIcon(index);
  const QRect r = itemRect(index);
  if (r.isEmpty()) update();
  else update(r.adjusted(-6, -6, 6, 30));
}

void UtilDock::placeChrome(int index) {
  // A badge or an attention mark changed: the item's chrome is placed again.
  if (index < 0 || index >= static_cast<int>(layout_.items.size())) return relayout();
  TextMeasure m;
  m.width = [this](int i, const QString& t) { return QFontMetricsF(captionFont(i)).horizontalAdvance(t) * kTw; };
  m.lineHeight = [this](int i) { return QFontMetricsF(captionFont(i)).boundingRect(QStringLiteral("Ag")).height() * kTw; };
  ItemGeometry& g = layout_.items[static_cast<size_t>(index)];
  // Only this item's geometry is changed, through the reference g; the other items keep their
  // places, which spares a full layout. Title-only mode shows no badges, so there is nothing to
  // place. An index outside the layout was already answered above with a complete relayout.
  if (g.placed && !layout_.titleOnly) {
    const auto items = dock_.layoutItems();
    PlaceChrome(dock_.layout(), items[static_cast<size_t>(index)], index, g, m);
  }
  refreshItem(index);
}

// The old image and rectangle are cleared before the checks, so that an early return leaves the
// item without an icon rather than with an outdated one.
void UtilDock::drawItemIcon(int i) {
  if (i < 0 || i >= static_cast<int>(drawnIcons_.size())) return;
  drawnIcons_[static_cast<size_t>(i)] = QImage();
  drawnIconRects_[static_cast<size_t>(i)] = QRect();
  // The index is compared with the dock as well, because the layout still has its former length
  // when items were removed since the last relayout.
  if (i >= dock_.count() || !dock_.item(i).hasFileIcon || layout_.titleOnly) return;
  const QString file = plat::vb::trim(dock_.IconFileToDraw(i));
  if (file.isEmpty()) return;
  const QRect box = PxI(layout_.items[static_cast<size_t>(i)].icon);
  if (box.width() <= 0 || box.height() <= 0) return;
  QImageReader reader(file);
  // The format is recognised from the file's bytes, so an image with a misleading extension still
  // loads.
  reader.setDecideFormatFromContent(true);
  const QImage img = reader.read();
  // A file that cannot be read is traced with the reader's message. The image stays null, and
  // paintEvent then draws no icon.
  if (img.isNull() || img.width() <= 0 || img.height() <= 0) {
    trace(TraceErrorPng(dock_.item(i).key, file, 0, reader.errorString()));
    return;
  }
  const int want = dock_.iconPx();
  // The wanted square, the image size and the box decide the final size and place. The proportions
  // are settled by this call, so the scaling below takes the numbers as they are.
  const IconPlacement p = PlacePngIcon(img.size(), QSize(want, want), box.size());
  drawnIcons_[static_cast<size_t>(i)] = img.scaled(p.w, p.h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // The rectangle is relative and not in widget coordinates; paintEvent shifts it by the corner of
  // the cell.
  drawnIconRects_[static_cast<size_t>(i)] = QRect(p.x, p.y, p.w, p.h);
}

void UtilDock::trace(const QString& line) { qCDebug(lcUtilDock).noquote() << line; }

QString UtilDock::moduleFolder() const {
  // The program folder can be asked for only when the application object exists; without it the
  // result is empty.
  if (!QCoreApplication::instance()) return {};
  return AgregarBarraFinal(QCoreApplication::applicationDirPath());
}

// An index outside the layout or an item without a place gives an empty rectangle, which callers
// can test with isEmpty(). In title-only mode the caption is the item's whole surface.
QRect UtilDock::itemRect(int i) const {
  if (i < 0 || i >= static_cast<int>(layout_.items.size())) return {};
  const ItemGeometry& g = layout_.items[static_cast<size_t>(i)];
  if (!g.placed) return {};
  return PxI(layout_.titleOnly ? g.caption : g.cell);
}

int UtilDock::itemAt(const QPoint& pt) const {
  // The test uses the middle of the pixel: at 15 twips to the pixel, x = 10 becomes 157.5. A point
  // on the pixel's corner could fall on the border of two neighbouring cells.
  const QPointF p(pt.x() * kTw + kTw / 2, pt.y() * kTw + kTw / 2);
  const int n = static_cast<int>(layout_.items.size());
  // Top layer first: badges, then cells and icon boxes, then captions.
  for (int i = 0; i < n; ++i) {
    const ItemGeometry& g = layout_.items[static_cast<size_t>(i)];
    // Within a layer the lowest index wins. Badges are tested before the cells because they may
    // cover a part of a neighbour.
    if (g.placed && !layout_.titleOnly && g.badgeShown && g.badge.contains(p)) return i;
  }
  if (!layout_.titleOnly)
    for (int i = 0; i < n; ++i) {
      const ItemGeometry& g = layout_.items[static_cast<size_t>(i)];
      if (g.placed && g.cell.contains(p)) return i;
    }
  // In title-only mode this is the one pass that can find an item, as the two before it do not
  // apply there.
  for (int i = 0; i < n; ++i) {
    const ItemGeometry& g = layout_.items[static_cast<size_t>(i)];
    if (g.placed && g.captionShown && g.caption.contains(p)) return i;
  }
  return -1;
}

// ---- painting ----------------------------------------------------------------

QPixmap UtilDock::builtInPicture(int n, QSize size, const QString& caption, const QColor& ink, const QRectF& avoid) const {
  // The picture is drawn once for a combination of number, size, font size, caption, ink and area
  // to avoid; later calls take it from the cache. A new input that changes the drawing must be
  // added to this key.
  const QString cacheKey = QStringLiteral("%1/%2x%3/%4/%5/%6/%7,%8,%9,%10")
                               .arg(n)
                               .arg(size.width())
                               .arg(size.height())
                               .arg(baseFontSize())
                               .arg(caption)
                               .arg(ink.rgba())
                               .arg(avoid.x())
                               .arg(avoid.y())
                               .arg(avoid.width())
                               .arg(avoid.height());
  if (const auto it = pictures_.constFind(cacheKey); it != pictures_.constEnd()) return *it;
  const qreal dpr = devicePixelRatioF();
  // The pixmap has the screen's physical resolution while the drawing below stays in logical
  // pixels: a size of 60 by 40 at ratio 2 gives 120 by 80 dots. The ratio has to be set before the
  // painter is opened.
  QPixmap pm(size * dpr);
  pm.setDevicePixelRatio(dpr);
  // A new pixmap has undefined content. Being transparent, it also lets the cell's background show
  // through, so an active or disabled background needs no picture of its own.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // Every caption under a drawing takes the same size, one point below the
  // bar's captions: one that does not fit is cut with an ellipsis rather
  // than drawn smaller than its neighbours.
  QFont f(captionFamily_);
  // With a base of 9 this gives 8 points; 6.5 is the lower limit.
  f.setPointSizeF(std::max(6.5, baseFontSize() - 1));
  p.setFont(f);
  const QFontMetricsF fm(f);
  const double textH = fm.height();
  // The caption takes a strip at the bottom with one pixel of margin, and the drawing gets the
  // space above it.
  const QRectF textRect(1, size.height() - textH - 1, size.width() - 2, textH);
  // A row's cells start above the control's edge: the drawing keeps clear of
  // it, and of a badge drawn over the cell.
  QRectF glyph(2, 5, size.width() - 4, std::max(6.0, textRect.top() - 6));
  // The drawing gives way to the left of the area, but only when the two overlap and at least 6
  // pixels remain. With the area starting at 40 and the drawing at 2, the right edge moves to 39,
  // leaving 37. Otherwise the width stays as it was.
  if (avoid.isValid() && avoid.intersects(glyph) && avoid.left() - 1 - glyph.left() >= 6) glyph.setRight(avoid.left() - 1);
  // The stroke grows with the drawing: a height of 42 gives 3 pixels, while 14 would give 1 and is
  // raised to 1.2.
  QPen pen(ink, std::max(1.2, glyph.height() / 14));
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  DrawGlyph(p, n, glyph);
  p.setPen(ink);
  p.drawText(textRect, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
             fm.elidedText(caption, Qt::ElideRight, textRect.width()));
  // The painter is closed before the pixmap is copied into the cache and returned, since it must
  // not be shared while still being painted on.
  p.end();
  pictures_.insert(cacheKey, pm);
  return pm;
}

// Later drawing covers earlier drawing, so the order of the passes is the order of the layers:
// background, captions, cells with their check box and dot, and badges on top. itemAt tests the
// layers in the opposite order, and the two have to stay in step.
void UtilDock::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const Color barBack = dock_.barBackColor();
  p.fillRect(rect(), Qc(barBack));
  if (layout_.fill) p.fillRect(Px(*layout_.fill), Qc(SeparatorColor(barBack)));

  const ThemeState theme = dock_.themeState();
  // Layout and dock can differ in length between a change of the items and the next relayout; the
  // smaller number keeps both indexes valid.
  const int n = std::min<int>(static_cast<int>(layout_.items.size()), dock_.count());
  std::vector<ItemLook> looks(static_cast<size_t>(n));
  // The looks are worked out once, so that the passes below agree on the colours of an item.
  for (int i = 0; i < n; ++i) looks[static_cast<size_t>(i)] = activitybar::PaintItem(dock_.itemState(i), theme);

  // Captions lie below every cell.
  for (int i = 0; i < n; ++i) {
    const ItemGeometry& g = layout_.items[static_cast<size_t>(i)];
    // A caption that sits on its cell is skipped because builtInPicture draws it together with the
    // picture. In title-only mode no cells are drawn, so the caption is painted here after all.
    if (!g.placed || !g.captionShown || (g.captionOnCell && !layout_.titleOnly)) continue;
    const ItemLook& look = looks[static_cast<size_t>(i)];
    const QRectF r = Px(g.caption);
    p.fillRect(r, Qc(look.back));
    p.setFont(captionFont(i));
    p.setPen(Qc(look.caption));
    p.drawText(r, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, g.captionText);
  }
  if (!layout_.titleOnly) {
    for (int i = 0; i < n; ++i) {
      const ItemGeometry& g = layout_.items[static_cast<size_t>(i)];
      const ItemLook& look = looks[static_cast<size_t>(i)];
      if (!g.placed || !look.cellShown) continue;
      const QRect cell = PxI(g.cell);
      p.fillRect(cell, Qc(look.back));
      const Item& it = dock_.item(i);
      if (!it.hasFileIcon) {
        const int picture = dock_.cell(i).picture;
        if (picture >= 0) {
          // A disabled item is drawn in the disabled caption colour.
          const QColor ink = look.enabled ? QColor(218, 218, 218) : Qc(look.caption);
          // The drawing keeps clear of the badge and of the check box drawn over it.
          QRectF encima = g.badgeShown ? Px(g.badge).translated(-cell.topLeft()) : QRectF();
          // The area to avoid is given in the cell's own coordinates, as the picture is. With both
          // a badge and a check box it becomes the rectangle around the two.
          if (dock_.CheckableAt(i)) {
            // The box is defined in twips and converted here: a cell 60 pixels wide has 900 twips
            // at 15 to the pixel, so the left edge is 656, or about 43.7 pixels.
            const QRectF casilla(CheckBoxLeft(static_cast<int>(cell.width() * kTw)) / kTw, 14 / kTw, 230 / kTw, 230 / kTw);
            encima = encima.isValid() ? encima.united(casilla) : casilla;
          }
          p.drawPixmap(cell.topLeft(), builtInPicture(picture, cell.size(), dock_.CellCaption(i), ink, encima));
        }
      } else if (look.iconBoxShown) {
        const QImage& img = drawnIcons_[static_cast<size_t>(i)];
        if (!img.isNull()) {
          // The icon box shows what fits in it.
          p.save();
          p.setClipRect(cell);
          p.setRenderHint(QPainter::SmoothPixmapTransform);
          p.drawImage(drawnIconRects_[static_cast<size_t>(i)].translated(cell.topLeft()), img);
          p.restore();
        }
      }
      if (look.cellBorder) {
        p.setPen(QColor(0, 0, 0));
        p.setBrush(Qt::NoBrush);
        // A one-pixel outline reaches one pixel past the right and bottom of its rectangle, so the
        // rectangle is made smaller to keep the line inside the cell.
        p.drawRect(cell.adjusted(0, 0, -1, -1));
      }
      // The check box and the attention dot, in the surface's twips.
      p.save();
      // The clip is set while coordinates are still widget pixels. After the shift and the
      // scaling, lengths are twips from the cell's corner, and the restore at the end brings back
      // both clip and scale for the next item.
      p.setClipRect(cell);
      p.translate(cell.topLeft());
      p.scale(1 / kTw, 1 / kTw);
      p.setRenderHint(QPainter::Antialiasing);
      const int surfaceW = static_cast<int>(cell.width() * kTw);
      if (dock_.CheckableAt(i)) {
        const int x0 = CheckBoxLeft(surfaceW), y0 = 14;
        // Clears the box and a margin of 4 twips around it, hence 238 for a frame of 230, so that
        // a picture or icon underneath does not show through.
        p.fillRect(QRectF(x0 - 4, 10, 238, 238), Qc(look.back));
        // A pen as wide as one pixel's twips comes out one pixel wide after the scaling.
        p.setPen(QPen(Qc(kCheckFrame), kTw));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(x0, 14, 230, 230));
        // Draws the tick as two strokes that meet at its lowest point; d shifts the whole mark
        // down and to the right, in twips.
        const auto mark = [&](int d, Color c) {
          p.setPen(QPen(Qc(c), kTw));
          p.drawLine(QPointF(x0 + 44 + d, y0 + 126 + d), QPointF(x0 + 84 + d, y0 + 166 + d));
          p.drawLine(QPointF(x0 + 84 + d, y0 + 166 + d), QPointF(x0 + 178 + d, y0 + 60 + d));
        };
        if (dock_.CheckedAt(i)) {
          // The dark copy goes first and serves as a shadow; the two white ones, slightly apart,
          // then lie over it and make the tick thicker.
          mark(1, ShadeColor(look.back, -55));
          mark(0, kCheckMark);
          mark(2, kCheckMark);
        } else {
          // An unchecked box keeps a faint tick, 34 steps lighter than the background, to show
          // that it can be checked.
          mark(0, ShadeColor(look.back, 34));
        }
      }
      // The dot appears only without a count. From 1 upwards PaintItem gives the badge the
      // attention colour instead.
      if (it.attention && it.badge < 1) {
        // For a surface of 900 twips the centre is at 802. AttentionDotX does not go below 70, the
        // radius, so the dot is not cut at the left edge.
        const int cx = AttentionDotX(surfaceW), cy = 98;
        p.setPen(Qt::NoPen);
        // The darker disc, shifted by 10 twips, is drawn first so that it shows as a shadow beside
        // the coloured one.
        p.setBrush(Qc(ShadeColor(look.back, -45)));
        p.drawEllipse(QPointF(cx + 10, cy + 10), 70, 70);
        p.setBrush(Qc(it.attentionColor));
        p.drawEllipse(QPointF(cx, cy), 70, 70);
      }
      p.restore();
    }
    // Badges are seen above the item surfaces.
    for (int i = 0; i < n; ++i) {
      const ItemGeometry& g = layout_.items[static_cast<size_t>(i)];
      if (!g.placed || !g.badgeShown) continue;
      const ItemLook& look = looks[static_cast<size_t>(i)];
      const QRectF r = Px(g.badge);
      p.fillRect(r, Qc(look.badgeBack));
      // The badge's font, made smaller where the count would not fit the label.
      QFont bf(QStringLiteral("MS Sans Serif"));
      double pt = 8.25;
      bf.setPointSizeF(pt);
      // Shrinks the font by quarter points until the count fits or 5 points are reached, which
      // also ends the loop for a very small label. One pixel of width is kept free, while the
      // height may exceed the label by 2.
      while (pt > 5 && (QFontMetricsF(bf).horizontalAdvance(look.badgeText) > r.width() - 1 ||
                        QFontMetricsF(bf).height() > r.height() + 2)) {
        pt -= 0.25;
        bf.setPointSizeF(pt);
      }
      p.setFont(bf);
      p.setPen(Qc(look.badgeTextColor));
      p.drawText(r, Qt::AlignCenter, look.badgeText);
    }
  }
}

// ---- events ------------------------------------------------------------------

void UtilDock::resizeEvent(QResizeEvent* e) {
  // The geometry depends on the widget's width and height, so a new size requires a new layout
  // through the dock.
  QWidget::resizeEvent(e);
  dock_.Relayout();
}

void UtilDock::mouseMoveEvent(QMouseEvent* e) {
  const int i = itemAt(e->position().toPoint());
  // Hidden and disabled items clear the hover, just as empty space does. The comparison with
  // count() covers a layout that is still longer than the item list.
  if (i >= 0 && i < dock_.count() && dock_.item(i).visible && dock_.item(i).enabled) dock_.SetHover(i);
  else dock_.SetHover(-1);
  QWidget::mouseMoveEvent(e);
}

void UtilDock::mousePressEvent(QMouseEvent* e) {
  // Keeps the item under the left button for the release to compare with. Another button stores
  // -1, which cancels a press that was under way.
  pressed_ = e->button() == Qt::LeftButton ? itemAt(e->position().toPoint()) : -1;
  QWidget::mousePressEvent(e);
}

void UtilDock::mouseReleaseEvent(QMouseEvent* e) {
  // The stored press is copied and cleared before ItemClick, so that a handler which runs further
  // events does not meet the old press again.
  const int pressed = pressed_;
  pressed_ = -1;
  // Counts as a click only when the button goes up over the item where it went down; dragging off
  // the item cancels it.
  if (e->button() == Qt::LeftButton && pressed >= 0 && itemAt(e->position().toPoint()) == pressed) dock_.ItemClick(pressed);
  QWidget::mouseReleaseEvent(e);
}

void UtilDock::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  dock_.LostFocus();
}

bool UtilDock::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* h = static_cast<QHelpEvent*>(e);
    // Disabled items show their tip too, as only the text is checked. The item's rectangle is
    // passed on so that Qt hides the tip when the mouse leaves it.
    const int i = itemAt(h->pos());
    if (i >= 0 && i < dock_.count() && !dock_.item(i).toolTip.isEmpty())
      QToolTip::showText(h->globalPos(), dock_.item(i).toolTip, this, itemRect(i));
    else QToolTip::hideText();
    // Reports the event as handled, which keeps QWidget from showing a tip of its own; other
    // events go to the base class.
    return true;
  }
  return QWidget::event(e);
}
