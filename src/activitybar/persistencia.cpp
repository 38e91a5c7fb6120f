/*
 * Copies a dock's settings into a PropertyBag and back, and supplies a bag that lives in memory.
 * Saving is one pass of writes, the settings carrying the default that lets a store leave the pair
 * out. Loading goes through small typed readers that turn the stored type into the wanted one or
 * fall back to the default. Some settings have several names, so the order of the reads decides
 * which name wins. Loading writes straight into the dock's layout and store setters between
 * BeginUpdate and EndUpdate.
 */
#include "activitybar/persistencia.h"

#include "activitybar/iconos.h"
#include "activitybar/modutildockbar.h"
#include "platform/folders.h"
#include "platform/vb.h"

#include <cmath>
#include <optional>

namespace activitybar {

namespace {

// Bool and text are left out because Number and SameStoredValue handle them by rules of their own;
// a Bool counted as a number here would become 1 instead of -1.
bool IsNumber(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return true;
    default: return false;
  }
}

// True becomes -1, the Visual Basic value, so a stored True read by ReadInt16 gives -1. Types that
// are neither number, Bool nor text give no value, and the readers then use their default.
std::optional<double> Number(const QVariant& v) {
  if (IsNumber(v)) return v.toDouble();
  if (v.typeId() == QMetaType::Bool) return v.toBool() ? -1.0 : 0.0;
  if (v.typeId() == QMetaType::QString) return plat::vb::toNumber(v.toString());
  return std::nullopt;
}

// Text is parsed as a truth value before Number is tried, since Number would read it as a
// quantity. A stored number is true when it is not 0, so -1 and 2 both give true.
bool ReadBool(PropertyBag& bag, const char* name, bool def) {
  const QVariant v = bag.read(QLatin1String(name), def);
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  if (v.typeId() == QMetaType::QString) return plat::vb::toBool(v.toString()).value_or(def);
  if (const auto n = Number(v)) return *n != 0;
  return def;
}

float ReadSingle(PropertyBag& bag, const char* name, float def) {
  const auto n = Number(bag.read(QLatin1String(name), def));
  return (n && std::isfinite(*n)) ? static_cast<float>(*n) : def;
}

// The default stands in twice: when the value is no number, and when toInt16 yields nothing for
// it.
short ReadInt16(PropertyBag& bag, const char* name, short def) {
  const auto n = Number(bag.read(QLatin1String(name), def));
  if (!n) return def;
  const auto v = plat::vb::toInt16(*n);
  return v ? static_cast<short>(*v) : def;
}

QString ReadText(PropertyBag& bag, const char* name, const QString& def) {
  const QVariant v = bag.read(QLatin1String(name), def);
  return v.canConvert<QString>() ? v.toString() : def;
}

// Saving and loading both build the item names through these two helpers, which keeps the
// spellings the same on both sides.
QString Enabled(const char* stem) { return QLatin1String(stem) + QStringLiteral("Enabled"); }
QString Visible(const char* stem) { return QLatin1String(stem) + QStringLiteral("Visible"); }

}  // namespace

// The Bool test comes first so that True equals only True and not 1 or -1. After it, numbers of
// different types compare as doubles: an int 480 equals a float 480.
bool SameStoredValue(const QVariant& a, const QVariant& b) {
  if (a.typeId() == QMetaType::Bool || b.typeId() == QMetaType::Bool)
    return a.typeId() == b.typeId() && a.toBool() == b.toBool();
  if (IsNumber(a) && IsNumber(b)) return a.toDouble() == b.toDouble();
  if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString) return a.toString() == b.toString();
  return a == b;
}

// The value comes back in the type it was stored with, whatever type the default has; converting
// it is the caller's work.
QVariant MemoryPropertyBag::read(const QString& name, const QVariant& defaultValue) {
  for (const auto& p : pairs_)
    if (p.first.compare(name, Qt::CaseInsensitive) == 0) return p.second;
  return defaultValue;
}

// An invalid default switches the comparison off, so such a pair is stored whatever its value.
void MemoryPropertyBag::write(const QString& name, const QVariant& value, const QVariant& defaultValue) {
  if (defaultValue.isValid() && SameStoredValue(value, defaultValue)) return;
  set(name, value);
}

// Replaces the value in place, ignoring letter case, so a name occurs once and keeps its first
// position and spelling. No default is compared here.
void MemoryPropertyBag::set(const QString& name, const QVariant& value) {
  for (auto& p : pairs_) {
    if (p.first.compare(name, Qt::CaseInsensitive) == 0) {
      p.second = value;
      return;
    }
  }
  pairs_.append({name, value});
}

bool MemoryPropertyBag::contains(const QString& name) const {
  for (const auto& p : pairs_)
    if (p.first.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// A pair left out here is read back as LoadProperties' default, so the defaults on the two sides
// must agree. Settings with several names are written under each of them with the same value.
void SaveProperties(const Dock& d, PropertyBag& bag) {
  const LayoutProps& l = d.layout();
  const auto w = [&bag](const char* name, const QVariant& v, const QVariant& def) {
    bag.write(QLatin1String(name), v, def);
  };
  w("Enabled", d.enabled(), true);
  w("ShowCaptions", l.showCaptions, true);
  w("SoloTitulo", l.soloTitulo, false);
  w("MostrarTitulo", l.showCaptions, true);
  w("ConTitulo", l.showCaptions, true);
  w("Horizontal", l.horizontal, false);
  w("ModoHorizontal", l.horizontal, false);
  w("AutoOrientacion", l.autoOrientacion, true);
  w("ItemHeight", l.itemHeight, 520.0f);
  w("ItemGap", l.itemGap, 0.0f);
  w("ButtonGap", l.itemGap, 0.0f);
  w("SeparacionBotones", l.itemGap, 0.0f);
  w("TopOffset", l.topOffset, 10.0f);
  w("TopBotones", l.topOffset, 10.0f);
  w("HorizontalStartPad", l.horizontalStartPad, 120.0f);
  w("HorizontalGap", l.horizontalGap, 120.0f);
  w("GroupGap", l.groupGap, 0.0f);
  w("GroupBreakAfterTag", l.groupBreakAfterTag, QString());
  w("GroupBreakTag", l.groupBreakAfterTag, QString());
  w("IconSize", d.iconSize(), 480.0f);
  w("IconPx", d.iconPx(), short{32});
  w("TamanoIcono", d.iconPx(), short{32});
  w("Estilo", d.style(), short{2});
  w("Theme", d.style(), short{2});
  w("NormalBackColor", d.normalBackColor(), RGB(52, 52, 52));
  w("ActiveBackColor", d.activeBackColor(), RGB(64, 64, 64));
  w("ActiveBarColor", d.activeBarColor(), RGB(255, 255, 255));
  w("ImageFolder", d.imageFolder(), QString());
  w("ContextUserName", d.contextUserName(), QString());
  w("ContextDbName", d.contextDbName(), QString());
  w("DebugMode", d.debugMode(), false);
  w("EstiloVSCode", d.estiloVSCode(), false);
  w("ImpresoraCheckable", d.impresoraCheckable(), true);
  w("ImpresoraChecked", d.impresoraChecked(), false);
  w("CompartirCheckable", d.compartirCheckable(), false);
  w("CompartirChecked", d.compartirChecked(), false);
  // The invalid default forces these pairs to be written. On loading, the fallback is the item's
  // own current state and no fixed value, so leaving a pair out would lose information.
  for (const NamedItem& n : NamedItems()) {
    const QString key = QLatin1String(n.key);
    bag.write(Enabled(n.stem), d.ItemEnabled(key), QVariant());
    bag.write(Visible(n.stem), d.ItemVisible(key), QVariant());
  }
}

// The steps depend on each other: caption and icon settings are read before the VS Code look uses
// them, and the items must exist before their flags are set.
void LoadProperties(Dock& d, PropertyBag& bag) {
  d.BeginUpdate();
  LayoutProps& l = d.layoutStore();
  d.storeEnabled(ReadBool(bag, "Enabled", true));
  l.showCaptions = ReadBool(bag, "ShowCaptions", true);
  l.soloTitulo = ReadBool(bag, "SoloTitulo", false);
  // Each further name takes the value so far as its default, so the last stored name wins:
  // ShowCaptions False with ConTitulo True gives True.
  l.showCaptions = ReadBool(bag, "MostrarTitulo", l.showCaptions);
  l.showCaptions = ReadBool(bag, "ConTitulo", l.showCaptions);
  l.horizontal = ReadBool(bag, "Horizontal", false);
  l.horizontal = ReadBool(bag, "ModoHorizontal", l.horizontal);
  l.autoOrientacion = ReadBool(bag, "AutoOrientacion", true);
  l.itemHeight = ReadSingle(bag, "ItemHeight", 520);

  // 30 and 32767 stand for a name that is not stored (so a stored
  // "ItemGap" of exactly 30 reads as 0).
  const float a = ReadSingle(bag, "ItemGap", 30);
  // ButtonGap beats SeparacionBotones, and both beat ItemGap: 60 under ItemGap and 90 under
  // ButtonGap give 90. A saved gap of 30 survives because it is also stored as ButtonGap.
  float b = ReadSingle(bag, "ButtonGap", 32767);
  if (b == 32767) b = ReadSingle(bag, "SeparacionBotones", 32767);
  float gap = b != 32767 ? b : (a == 30 ? 0 : a);
  l.itemGap = gap < -300 ? -300 : gap;

  // The inner read supplies the default of the outer one, so TopOffset wins over TopBotones.
  l.topOffset = ReadSingle(bag, "TopOffset", ReadSingle(bag, "TopBotones", 10));
  const float pad = ReadSingle(bag, "HorizontalStartPad", 120);
  l.horizontalStartPad = pad < -300 ? -300 : pad;
  const float hgap = ReadSingle(bag, "HorizontalGap", 120);
  l.horizontalGap = hgap < -300 ? -300 : hgap;
  l.groupGap = ReadSingle(bag, "GroupGap", 0);
  l.groupBreakAfterTag = plat::vb::ucase(
      plat::vb::trim(ReadText(bag, "GroupBreakAfterTag", ReadText(bag, "GroupBreakTag", QString()))));

  const float s = ReadSingle(bag, "IconSize", 480);
  // The twip size only provides the default for the pixel size: at 15 twips to the pixel, 480
  // gives 32. 42 serves when the result has no 16-bit value. A stored IconPx overrides this, and
  // TamanoIcono overrides both.
  const auto sPx = plat::vb::toInt16(plat::vb::roundHalfEven(s / plat::vb::kTwipsPerPixel));
  short px = ReadInt16(bag, "IconPx", sPx ? static_cast<short>(*sPx) : short{42});
  px = ReadInt16(bag, "TamanoIcono", px);
  d.storeIcon(px);

  d.ApplyColorStyle(d.StyleFromContext());

  const QString programa = plat::programFolder();
  const QString v = LeerValorIni(QString::fromLatin1(kIniFile), QStringLiteral("KestGestion"), QStringLiteral("PathSistema"),
                                 programa);
  // LeerValorIni replaces a missing or empty entry; this test also catches one made of blanks.
  const QString base = plat::vb::trim(v).isEmpty() ? programa : v;
  d.storeImageFolder(AgregarBarraFinal(base) + QStringLiteral("img_menu/"));

  d.storeContext(ReadText(bag, "ContextUserName", QString()), ReadText(bag, "ContextDbName", QString()));
  d.storeDebugMode(ReadBool(bag, "DebugMode", false));
  d.storeVSCode(ReadBool(bag, "EstiloVSCode", false));
  const bool impCheckable = ReadBool(bag, "ImpresoraCheckable", true);
  const bool impChecked = ReadBool(bag, "ImpresoraChecked", false);
  const bool compCheckable = ReadBool(bag, "CompartirCheckable", false);
  const bool compChecked = ReadBool(bag, "CompartirChecked", false);
  d.storeChecks(impCheckable, impChecked, compCheckable, compChecked);
  if (d.estiloVSCode()) d.AplicarEstiloVSCode(l.showCaptions, d.iconPx());

  // The loop uses the items' present flags as defaults, so the default items have to be there
  // first.
  d.EnsureDefaultItems();
  for (const NamedItem& n : NamedItems()) {
    const QString key = QLatin1String(n.key);
    d.SetItemEnabled(key, ReadBool(bag, Enabled(n.stem).toLatin1().constData(), d.ItemEnabled(key)));
    d.SetItemVisible(key, ReadBool(bag, Visible(n.stem).toLatin1().constData(), d.ItemVisible(key)));
  }
  d.Relayout();
  d.EndUpdate();
  // Icons come last, when the folder, the icon size and the items have been set.
  d.RefreshIcons();
}

}  // namespace activitybar
