/*
 * Holds the rows of a button bar, with their flags, badges and pictures, and turns clicks, keys
 * and property changes into calls on a host that does the drawing. Each row is a slot shared by
 * two parallel arrays, items_ for its data and cells_ for its picture, and public calls find the
 * slot by key through IndexOfKey. Changes of geometry go through Relayout, which BeginUpdate and
 * EndUpdate can hold back and merge; changes of one button's look go straight to the host. The
 * arrays must be sized by EnsureCapacity before a slot is written, which the constructor does
 * first.
 */
#include "activitybar/dock.h"

#include "activitybar/iconos.h"
#include "activitybar/modutildockbar.h"
#include "platform/folders.h"
#include "platform/vb.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace activitybar {

using plat::vb::trim;
using plat::vb::ucase;

namespace {

constexpr int kTwipsPerPixel = plat::vb::kTwipsPerPixel;
// Highest slot index allowed, and also the cap for icon pixels, because iconPx_ is assigned
// through a short.
constexpr int kMaxIndex = 32767;

float PixelsToTwips(int px) { return static_cast<float>(px * kTwipsPerPixel); }
int TwipsToPixels(float tw) { return static_cast<int>(plat::vb::roundHalfEven(static_cast<double>(tw) / kTwipsPerPixel)); }

// A value as a truth value, as the suite's language converts one: true and
// false, a number (non-zero is true), a text of either; nothing else.
std::optional<bool> ToTruth(const QVariant& v) {
  if (!v.isValid()) return false;  // an empty value reads false
  switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::QString: return plat::vb::toBool(v.toString());
    default: break;
  }
  bool ok = false;
  const double d = v.toDouble(&ok);
  // NaN and infinities are refused like unreadable text; LetNamedItem then returns false without
  // touching the item.
  if (ok && std::isfinite(d)) return d != 0;
  return std::nullopt;
}

struct DefaultRow {
  const char* key;
  const char* caption;
  const char* toolTip;
};

// The order matters: LoadDefaultItems gives slot i picture i, so a row's position is also its
// picture number. GRABAR, at position 6, draws picture 6; moving a row would give it another
// command's picture. The 19 rows exactly fill slots 0 to 18 of the first allocation.
constexpr std::array<DefaultRow, 19> kDefaultItems{{
    {"NUEVO", "Nuevo", "Crear nuevo"},
    {"BORRAR", "Borrar", "Borrar actual"},
    {"REPORTE", "Reporte", "Abrir reportes / impresiones"},
    {"CONSULTAR", "Consultar", "Consultar"},
    {"PLANILLA", "Planilla", "Abrir planilla"},
    {"CANCELAR", "Cancelar", "Cancelar edicion en curso"},
    {"GRABAR", "Grabar", "Grabar cambios"},
    {"CERRAR", "Cerrar", "Cerrar formulario"},
    {"CLIENTE", "Cliente", "Seleccionar cliente"},
    {"PEDIDO", "Pedido", "Facturar desde pedido"},
    {"REMITO", "Remito", "Facturar desde remito"},
    {"CAJERO", "Caja", "Opciones de caja"},
    {"UNIDADNEGOCIO", "Unidad de Negocio", "Unidad de negocio"},
    {"IMPORTAR", "Importar", "Importar datos"},
    {"PROCESARIA", "Procesar con I.A.", "Procesar con inteligencia artificial"},
    {"PANTALLA", "Pantalla", "Enviar a pantalla"},
    {"IMPRESORA", "Impresora", "Imprimir"},
    {"COMPARTIR", "Compartir", "Compartir"},
    {"AJUSTES", "Ajustes", "Ajustes"},
}};

// Here the picture number is written out, since positions differ from the default set: CERRAR is
// row 4 of this table but keeps picture 7.
struct ReportRow {
  DefaultRow row;
  int icon;
};
constexpr std::array<ReportRow, 5> kReportItems{{
    {{"PANTALLA", "Pantalla", "Enviar a pantalla"}, 15},
    {{"IMPRESORA", "Impresora", "Imprimir"}, 16},
    {{"CONSULTAR", "Consultar", "Consultar"}, 3},
    {{"COMPARTIR", "Compartir", "Compartir"}, 17},
    {{"CERRAR", "Cerrar", "Cerrar formulario"}, 7},
}};

// Loaded through AddItem, so pictures are looked up by key or icon file and the order of these
// rows only sets the order on the bar.
constexpr std::array<DefaultRow, 6> kVSCodeSample{{
    {"FILES", "Files", "Explorador"},
    {"SEARCH", "Search", "Busqueda"},
    {"GIT", "Source", "Control de codigo"},
    {"RUN", "Run", "Run y debug"},
    {"EXT", "Ext", "Extensiones"},
    {"AI", "AI", "Asistente"},
}};

QString Q(const char* s) { return QString::fromUtf8(s); }

}  // namespace

// A code outside the table gives an empty string, which KeyAnalisis takes as nothing to do.
QString KeyForCode(short keyCode) {
  switch (keyCode) {
    case 27: return QStringLiteral("CANCELAR");
    case 113: return QStringLiteral("GRABAR");
    case 114: return QStringLiteral("NUEVO");
    case 115: return QStringLiteral("REPORTE");
    case 116: return QStringLiteral("CONSULTAR");
    case 117: return QStringLiteral("PLANILLA");
    case 121: return QStringLiteral("BORRAR");
    default: return {};
  }
}

// Built on the first call and kept for the life of the program, so the reference stays valid.
// CAJA, CAMBIAR, CHANGE and CAUS have no row in the default set: until such an item is added,
// GetNamedItem reads false for them and LetNamedItem changes no item.
const std::vector<NamedItem>& NamedItems() {
  static const std::vector<NamedItem> kItems{
      {"Nuevo", "NUEVO"},         {"Borrar", "BORRAR"},
      {"Reporte", "REPORTE"},     {"consultar", "CONSULTAR"},
      {"Planilla", "PLANILLA"},   {"Cancelar", "CANCELAR"},
      {"Grabar", "GRABAR"},       {"Cerrar", "CERRAR"},
      {"Cliente", "CLIENTE"},     {"Pedido", "PEDIDO"},
      {"Remito", "REMITO"},       {"Cajero", "CAJERO"},
      {"Caja", "CAJA"},           {"UnidadNegocio", "UNIDADNEGOCIO"},
      {"Importar", "IMPORTAR"},   {"ProcesarIA", "PROCESARIA"},
      {"Pantalla", "PANTALLA"},   {"Impresora", "IMPRESORA"},
      {"Compartir", "COMPARTIR"}, {"Ajustes", "AJUSTES"},
      {"Cambiar", "CAMBIAR"},     {"Change", "CHANGE"},
      {"Caus", "CAUS"},
  };
  return kItems;
}

const std::vector<NamedItem>& NamedItemProperties() {
  static const std::vector<NamedItem> kProps = [] {
    std::vector<NamedItem> v = NamedItems();
    // Two property pairs name the CONSULTAR item.
    v.insert(v.begin() + 3, NamedItem{"Consulta", "CONSULTAR"});
    return v;
  }();
  return kProps;
}

// The host may be null; the calls made to it test for that. With a host, relayout is already
// called from inside this constructor, so the host must be ready for it.
Dock::Dock(DockHost* host) : host_(host) {
  EnsureCapacity(18);
  // The design cells hold the built-in pictures in icon order.
  for (int i = 0; i < kBuiltInIconCount; ++i) cells_[static_cast<size_t>(i)].picture = i;
  Relayout();
}

// ---- store -------------------------------------------------------------------

bool Dock::EnsureCapacity(int n) {
  // Here n is a slot index, not a count, and capacity_ is the last valid index, hence the sizes of
  // u + 1. The first allocation gives at least slots 0 to 18. After that the range grows by 2u +
  // 1: asking for slot 19 goes from 18 to 37, then 75. From 18 the last step that fits is 19455,
  // as the next, 38911, passes kMaxIndex. On refusal neither array has been touched.
  if (n < 0) return true;
  int u = 0;
  int first = 0;
  if (capacity_ <= 0) {
    u = n < 19 ? 18 : n;
    if (u > kMaxIndex) return false;
    first = 0;
  } else {
    if (n <= capacity_) return true;
    u = capacity_;
    while (u < n) {
      if (2 * u + 1 > kMaxIndex) return false;  // 16-bit indices: refused, nothing changed
      u = 2 * u + 1;
    }
    // Growth keeps the existing rows, so only the slots added are reset.
    first = capacity_ + 1;
  }
  items_.resize(static_cast<size_t>(u) + 1);
  cells_.resize(static_cast<size_t>(u) + 1);
  capacity_ = u;
  // A high-water mark: it goes up with the capacity and is not lowered here.
  if (u >= loadedControls_) loadedControls_ = u;
  for (int i = first; i <= u; ++i) ResetItemSlot(i);
  return true;
}

// Clears the item only. The cell at the same index keeps its picture and stored caption, so code
// that reuses a slot must set those itself.
void Dock::ResetItemSlot(int i) { items_[static_cast<size_t>(i)] = Item{}; }

// IMPRESORA and COMPARTIR keep their check flags on the dock, not in their slot. The flags
// therefore outlive ClearItems and can be set before the item exists. The stored key is compared
// in upper case, as items keep the case they were added with.
bool Dock::CheckableAt(int i) const {
  if (i < 0 || i >= count_) return false;
  const QString k = ucase(item(i).key);
  if (k == QLatin1String("IMPRESORA")) return impresoraCheckable_;
  if (k == QLatin1String("COMPARTIR")) return compartirCheckable_;
  return item(i).checkable;
}

bool Dock::CheckedAt(int i) const {
  if (i < 0 || i >= count_) return false;
  const QString k = ucase(item(i).key);
  if (k == QLatin1String("IMPRESORA")) return impresoraChecked_;
  if (k == QLatin1String("COMPARTIR")) return compartirChecked_;
  return item(i).checked;
}

// Writes without asking whether the item is checkable; SetItemChecked and ItemClick ask
// CheckableAt first.
void Dock::SetCheckedAt(int i, bool value) {
  if (i < 0 || i >= count_) return;
  const QString k = ucase(item(i).key);
  if (k == QLatin1String("IMPRESORA")) impresoraChecked_ = value;
  else if (k == QLatin1String("COMPARTIR")) compartirChecked_ = value;
  else items_[static_cast<size_t>(i)].checked = value;
}

int Dock::IndexOfKey(const QString& key) const {
  // The key searched for is trimmed and both sides are compared in upper case, so " grabar " finds
  // GRABAR. A blank key gives -1 rather than matching a slot with no key. The first match wins,
  // and AddItem relies on this search to keep keys unique.
  const QString k = ucase(trim(key));
  if (k.isEmpty()) return -1;
  for (int i = 0; i < count_; ++i)
    if (ucase(item(i).key) == k) return i;
  return -1;
}

bool Dock::IsItemAvailable(const QString& key) const {
  const int i = IndexOfKey(key);
  return i >= 0 && item(i).visible && item(i).enabled;
}

bool Dock::HasIconImage(int i) const {
  if (i < 0 || i >= count_) return false;
  if (item(i).hasFileIcon) return true;
  return BuiltInIconIndex(item(i).key) != -1;
}

// Calls nest, and each needs its own EndUpdate. Two calls here, several changes and two calls of
// EndUpdate give the host a single relayout.
void Dock::BeginUpdate() { ++updateDepth_; }

void Dock::EndUpdate() {
  // A surplus EndUpdate is ignored; a negative depth would make the next BeginUpdate hold nothing
  // back.
  if (updateDepth_ > 0) --updateDepth_;
  if (updateDepth_ == 0 && relayoutPending_) {
    // Cleared before the call, so a batch the host opens inside relayout starts with no old
    // request pending.
    relayoutPending_ = false;
    Relayout();
  }
}

void Dock::Relayout() {
  // Only the request to lay out is held back. Single-button refreshes, badge placement, clicks and
  // property notices reach the host at once, even inside a batch.
  if (updateDepth_ >= 1) {
    relayoutPending_ = true;
    return;
  }
  if (host_) host_->relayout();
}

void Dock::notice(const QString& name) {
  if (host_) host_->onPropertyChanged(name);
}

std::vector<LayoutItem> Dock::layoutItems() const {
  // Hidden rows are included with their flag, so a position in this list is also the slot index
  // the host passes back.
  std::vector<LayoutItem> v;
  v.reserve(static_cast<size_t>(count_));
  for (int i = 0; i < count_; ++i) {
    const Item& it = item(i);
    v.push_back({it.key, it.caption, it.visible, it.hasFileIcon, it.badge, it.attention});
  }
  return v;
}

ItemState Dock::itemState(int i) const {
  // The caller must pass an index from 0 to count_ - 1. CheckableAt and HasIconImage test the
  // range themselves, but the item is read here before they run.
  ItemState s;
  const Item& it = item(i);
  s.active = i == active_;
  s.hover = i == hover_;
  s.itemEnabled = it.enabled;
  s.controlEnabled = enabled_;
  s.checkable = CheckableAt(i);
  s.iconImage = HasIconImage(i);
  s.visible = it.visible;
  s.hasFileIcon = it.hasFileIcon;
  s.badge = it.badge;
  s.attention = it.attention;
  s.attentionColor = it.attentionColor;
  return s;
}

// ---- life cycle --------------------------------------------------------------

void Dock::InitProperties() {
  // Resets everything except the stored user and database context, from which the style is worked
  // out again. Outside a batch the host is asked to lay out three times on the way: by
  // ApplyColorStyle, by ClearItems and at the end of LoadDefaultItems.
  EnsureCapacity(18);
  layout_ = LayoutProps{};
  iconPx_ = 42;
  iconSize_ = PixelsToTwips(42);
  active_ = hover_ = -1;
  ApplyColorStyle(NormalizeStyle(StyleFromContext()));
  imageFolder_.clear();
  debugMode_ = false;
  vsCode_ = false;
  enabled_ = true;
  // These four live outside the slots, so clearing the items would not reset them. IMPRESORA
  // starts as a check button, COMPARTIR as a plain one.
  impresoraCheckable_ = true;
  impresoraChecked_ = false;
  compartirCheckable_ = false;
  compartirChecked_ = false;
  LoadDefaultItems();
}

void Dock::LostFocus() {
  // Drops the selected item as well as the hovered one, so no button stays highlighted.
  hover_ = -1;
  active_ = -1;
  Relayout();
}

// ---- item sets ---------------------------------------------------------------

void Dock::AddDefaultItem(const QString& key, const QString& caption, const QString& toolTip) {
  // count_ is the index of the next free slot, so this makes room for exactly one more row.
  EnsureCapacity(count_);
  const int i = count_++;
  // The references are taken only after EnsureCapacity, because resizing can move both arrays and
  // leave earlier references dangling.
  Item& it = items_[static_cast<size_t>(i)];
  Cell& c = cells_[static_cast<size_t>(i)];
  const QString stored = trim(c.storedCaption);
  it.key = key;
  // A caption already stored in the cell wins over the one passed in; LoadDefaultItems empties the
  // stored ones first so that the table's captions are used.
  it.caption = stored.isEmpty() ? caption : stored;
  it.toolTip = toolTip;
  it.visible = IsDefaultVisible(key);
  it.enabled = true;
  it.badge = 0;
  c.storedCaption = caption;
}

void Dock::LoadDefaultItems() {
  ClearItems();
  // The default set brings back its own pictures and captions, whatever an
  // earlier set (the report set) left in the first cells.
  for (int i = 0; i < kBuiltInIconCount; ++i) {
    cells_[static_cast<size_t>(i)].picture = i;
    cells_[static_cast<size_t>(i)].storedCaption.clear();
  }
  for (const DefaultRow& r : kDefaultItems) AddDefaultItem(Q(r.key), Q(r.caption), Q(r.toolTip));
  active_ = -1;
  Relayout();
}

void Dock::LoadDefaultItemsReportes() {
  // Runs over the whole capacity, not just the rows in use, so nothing of a longer earlier set
  // remains behind the five report rows. The flags of IMPRESORA and COMPARTIR are left as they
  // were.
  for (int i = 0; i <= capacity_; ++i) {
    ResetItemSlot(i);
    if (i >= static_cast<int>(kReportItems.size())) continue;
    const ReportRow& r = kReportItems[static_cast<size_t>(i)];
    Item& it = items_[static_cast<size_t>(i)];
    it.key = Q(r.row.key);
    it.caption = Q(r.row.caption);
    it.toolTip = Q(r.row.toolTip);
    it.visible = true;
    it.enabled = true;
    it.badge = 0;
    cells_[static_cast<size_t>(i)].picture = r.icon;
    // AddDefaultItem would prefer this caption to its own. If LoadDefaultItems did not clear it,
    // slot 0 would come back as NUEVO captioned Pantalla.
    cells_[static_cast<size_t>(i)].storedCaption = it.caption;
  }
  count_ = static_cast<int>(kReportItems.size());
  active_ = hover_ = -1;
  Relayout();
}

void Dock::LoadVSCodeSample() {
  ClearItems();
  for (const DefaultRow& r : kVSCodeSample) AddItem(Q(r.key), Q(r.caption), Q(r.toolTip), false);
}

void Dock::EnsureDefaultItems() {
  if (count_ <= 0) LoadDefaultItems();
}

// ---- item programming interface ---------------------------------------------

void Dock::ClearItems() {
  for (int i = 0; i <= capacity_; ++i) ResetItemSlot(i);
  count_ = 0;
  active_ = hover_ = -1;
  Relayout();
}

// Adds an item, or updates the one that already has this key. An update keeps its slot, enabled
// state, badge and attention mark, but makes it visible again. It gives false for a blank key or
// when no slot can be added.
bool Dock::AddItem(const QString& tag, const QString& caption, const QString& toolTip, bool checkable) {
  const QString key = trim(tag);
  if (key.isEmpty()) return false;
  int i = IndexOfKey(key);
  const bool isNew = i < 0;
  if (isNew) {
    if (!EnsureCapacity(count_)) return false;
    i = count_++;
  }
  // Taken after EnsureCapacity for the same reason as in AddDefaultItem: growth can move the
  // array.
  Item& it = items_[static_cast<size_t>(i)];
  it.key = key;
  ApplyBuiltInIcon(i, key);
  it.caption = caption;
  it.toolTip = trim(toolTip).isEmpty() ? caption : toolTip;
  it.visible = true;
  if (isNew) it.enabled = true;
  const QString folder = ResolveImageFolder();
  if (!folder.isEmpty()) {
    LookUpIconFiles(i, folder);
    LoadItemIcon(i);
  } else {
    it.iconFile.clear();
    it.iconOverFile.clear();
    it.iconDisFile.clear();
    it.hasFileIcon = false;
    UseBuiltInIcon(i);
  }
  Relayout();
  // Must follow the storing of the key, which SetItemCheckable searches for. Passing false also
  // unticks an existing item, and for IMPRESORA or COMPARTIR it changes the flag held by the dock.
  SetItemCheckable(key, checkable);
  return true;
}

bool Dock::SetItemIcon(const QString&, const QString&) { return false; }

void Dock::SetItemBadge(const QString& tag, int count) {
  const int i = IndexOfKey(tag);
  if (i < 0) return;
  // A negative count is stored as 0. A badge does not alter the layout, so the host is asked only
  // to place the decorations of this button.
  items_[static_cast<size_t>(i)].badge = std::max(0, count);
  if (host_) host_->placeChrome(i);
}

void Dock::SetItemAttention(const QString& tag, bool attention, Color color) {
  const int i = IndexOfKey(tag);
  if (i < 0) return;
  Item& it = items_[static_cast<size_t>(i)];
  it.attention = attention;
  // A colour of -1 means keep the current one, so the mark can be switched off and on without
  // repeating its colour.
  if (color != -1) it.attentionColor = color;
  if (host_) host_->placeChrome(i);
}

bool Dock::ItemAttention(const QString& tag) const {
  const int i = IndexOfKey(tag);
  return i >= 0 && item(i).attention;
}

void Dock::SetItemVisible(const QString& tag, bool visible) {
  const int i = IndexOfKey(tag);
  // An unchanged value stops here and costs no relayout.
  if (i < 0 || item(i).visible == visible) return;
  items_[static_cast<size_t>(i)].visible = visible;
  if (!visible && active_ == i) active_ = -1;
  Relayout();
}

bool Dock::ItemVisible(const QString& tag) const {
  const int i = IndexOfKey(tag);
  return i >= 0 && item(i).visible;
}

void Dock::SetItemEnabled(const QString& tag, bool enabled) {
  const int i = IndexOfKey(tag);
  if (i < 0 || item(i).enabled == enabled) return;
  items_[static_cast<size_t>(i)].enabled = enabled;
  if (!enabled) {
    if (active_ == i) active_ = -1;
    if (hover_ == i) hover_ = -1;
  }
  // Unlike visibility, this leaves the other buttons where they are, so redrawing the one button
  // is enough.
  RefreshItem(i);
}

bool Dock::ItemEnabled(const QString& tag) const {
  const int i = IndexOfKey(tag);
  return i >= 0 && item(i).enabled;
}

// Selects without a click: the host's onClick is not called. A missing, hidden or disabled item is
// ignored and the earlier selection stays.
void Dock::SetActive(const QString& tag) {
  const int i = IndexOfKey(tag);
  if (i < 0 || !item(i).visible || !item(i).enabled) return;
  active_ = i;
  Relayout();
}

void Dock::SetItemCheckable(const QString& tag, bool checkable) {
  const int i = IndexOfKey(tag);
  if (i < 0) return;
  const QString k = ucase(trim(tag));
  if (k == QLatin1String("IMPRESORA")) {
    impresoraCheckable_ = checkable;
    // Here and below, an item that stops being checkable loses its tick, so the tick does not come
    // back when it is made checkable again.
    if (!checkable) impresoraChecked_ = false;
  } else if (k == QLatin1String("COMPARTIR")) {
    compartirCheckable_ = checkable;
    if (!checkable) compartirChecked_ = false;
  } else {
    Item& it = items_[static_cast<size_t>(i)];
    it.checkable = checkable;
    if (!checkable) it.checked = false;
  }
  RefreshItem(i);
}

bool Dock::ItemCheckable(const QString& tag) const {
  const int i = IndexOfKey(tag);
  return i >= 0 && CheckableAt(i);
}

void Dock::SetItemChecked(const QString& tag, bool checked) {
  const int i = IndexOfKey(tag);
  if (i < 0 || !CheckableAt(i)) return;
  SetCheckedAt(i, checked);
  RefreshItem(i);
}

bool Dock::ItemChecked(const QString& tag) const {
  const int i = IndexOfKey(tag);
  return i >= 0 && CheckedAt(i);
}

bool Dock::GetNamedItem(const QString& key, bool enabledFlag) {
  // Even a read can load the default set, and so call the host, when the dock is empty.
  EnsureDefaultItems();
  return enabledFlag ? ItemEnabled(key) : ItemVisible(key);
}

bool Dock::LetNamedItem(const QString& key, bool enabledFlag, const QVariant& value, const QString& propertyName) {
  // A value with no truth reading is refused before anything changes.
  const auto v = ToTruth(value);
  if (!v) return false;
  EnsureDefaultItems();
  if (enabledFlag) SetItemEnabled(key, *v);
  else SetItemVisible(key, *v);
  // The notice goes out and true is returned once the value is readable, even if no item has this
  // key or the state was already the same.
  notice(propertyName);
  return true;
}

// ---- pointer and keys --------------------------------------------------------

void Dock::RefreshItem(int i) {
  // Tolerates -1 and other indices out of range, so callers can pass an old hover_ or active_
  // without testing it.
  if (i >= 0 && i < count_ && item(i).visible && host_) host_->refreshItem(i);
}

void Dock::SetHover(int i) {
  // An index off the bar, or a disabled dock, counts as no hover at all.
  if (!enabled_ || i < -1) i = -1;
  if (i >= count_) i = -1;
  if (i == hover_) return;
  const int old = hover_;
  // Stored before the refreshes, because itemState compares against hover_ while the host redraws:
  // the old button must already read as left and the new one as entered.
  hover_ = i;
  RefreshItem(old);
  RefreshItem(i);
}

void Dock::ItemClick(int i) {
  if (!enabled_ || i < 0 || i >= count_ || !item(i).visible || !item(i).enabled) return;
  // A copy of the key, so both notifications name the clicked command even if a handler rebuilds
  // the items.
  const QString key = ucase(item(i).key);
  // A check button reports twice. Clicking an unticked IMPRESORA that is checkable stores the
  // tick, calls onCheckClick with IMPRESORA and true, then goes on to select the item and call
  // onClick like a plain button.
  if (CheckableAt(i)) {
    const bool state = !CheckedAt(i);
    SetCheckedAt(i, state);
    if (host_) host_->onCheckClick(key, state);
  }
  const int old = active_;
  active_ = i;
  if (old != i) RefreshItem(old);
  RefreshItem(i);
  QString copy = key;
  if (host_) host_->onClick(copy);
}

void Dock::KeyAnalisis(short keyCode) {
  // Raises the same onClick as the mouse, but neither selects the item nor toggles a tick.
  QString key = KeyForCode(keyCode);
  if (key.isEmpty()) return;
  if (key == QLatin1String("CANCELAR")) {
    // Code 27 has a fallback: with CANCELAR hidden or disabled it acts as CERRAR, and if that is
    // unavailable too, nothing happens. The other codes have no substitute.
    if (!IsItemAvailable(key)) key = IsItemAvailable(QStringLiteral("CERRAR")) ? QStringLiteral("CERRAR") : QString();
  } else if (!IsItemAvailable(key)) {
    key.clear();
  }
  if (key.isEmpty()) return;
  if (host_) host_->onClick(key);
}

// ---- icons -------------------------------------------------------------------

QString Dock::ResolveImageFolder() const {
  // The namespace is spelled out because the bare name would find this member function instead of
  // the free one. Without a host the module folder is passed as empty.
  return activitybar::ResolveImageFolder(imageFolder_, host_ ? host_->moduleFolder() : QString(), plat::programFolder());
}

void Dock::LookUpIconFiles(int i, const QString& folder) {
  Item& it = items_[static_cast<size_t>(i)];
  const QString k = ucase(it.key);
  // With no folder the old paths must go, or LoadItemIcon would go on using a file from the
  // previous folder.
  if (folder.isEmpty()) {
    it.iconFile.clear();
    it.iconOverFile.clear();
    it.iconDisFile.clear();
    return;
  }
  it.iconFile = FindIconFile(folder, k);
  it.iconOverFile = FindIconVariantFile(folder, k, QStringLiteral("over"));
  it.iconDisFile = FindIconVariantFile(folder, k, QStringLiteral("dis"));
}

// Works from iconFile as LookUpIconFiles left it, so that call comes first. A blank path and a
// file no longer there both end in the built-in picture, with different trace lines.
void Dock::LoadItemIcon(int i) {
  if (i < 0 || i >= count_) return;
  Item& it = items_[static_cast<size_t>(i)];
  const QString file = trim(it.iconFile);
  if (file.isEmpty()) {
    it.hasFileIcon = false;
    UseBuiltInIcon(i);
    if (host_) host_->trace(TraceSinPng(it.key));
    return;
  }
  if (!IconFileExists(file)) {
    it.hasFileIcon = false;
    UseBuiltInIcon(i);
    if (host_) host_->trace(TracePngInexistente(it.key, file));
    return;
  }
  // The file is drawn (and decoded) when the item is painted.
  it.hasFileIcon = true;
  // A number outside the built-in range, so CellCaption falls through to the item's own caption.
  cells_[static_cast<size_t>(i)].picture = -1;
  if (host_) host_->trace(TracePngCargado(it.key, file));
}

void Dock::UseBuiltInIcon(int i) {
  if (i < 0 || i > capacity_) return;
  // A key without a picture of its own shows the neutral picture with its
  // own caption, never another command's picture and name.
  const int k = BuiltInIconIndex(item(i).key);
  cells_[static_cast<size_t>(i)].picture = k == -1 ? kNeutralPicture : k;
}

QString Dock::CellCaption(int i) const {
  // The picture decides the caption: while a cell shows a built-in picture, that picture's caption
  // is returned and the one given to AddItem is not. Otherwise the item's caption is used, or an
  // empty text for a slot beyond count_.
  if (i < 0 || i > capacity_) return {};
  const int picture = cells_[static_cast<size_t>(i)].picture;
  if (picture >= 0 && picture < kBuiltInIconCount) return BuiltInIconCaption(picture);
  return i < count_ ? plat::vb::trim(item(i).caption) : QString();
}

void Dock::ApplyBuiltInIcon(int i, const QString& key) {
  if (i < 0 || i > capacity_) return;
  const int idx = BuiltInIconIndex(key);
  // A key without a built-in picture leaves the cell as it is, whereas UseBuiltInIcon would put
  // the neutral picture there.
  if (idx >= 0) cells_[static_cast<size_t>(i)].picture = idx;
}

void Dock::RefreshIcons() {
  // Resolved once for the whole pass, so all the items take their files from the same folder.
  const QString folder = ResolveImageFolder();
  for (int i = 0; i < count_; ++i) {
    LookUpIconFiles(i, folder);
    LoadItemIcon(i);
  }
  Relayout();
}

void Dock::LoadIconsFromFolder(const QString& folder) {
  imageFolder_ = NormalizeFolder(folder);
  RefreshIcons();
}

QString Dock::IconFileToDraw(int i) const {
  if (i < 0 || i >= count_) return {};
  const Item& it = item(i);
  const bool available = it.enabled && enabled_;
  // The hovered and the selected item are treated alike here. If the chosen variant has no file,
  // the plain icon is drawn.
  const QString f = IconFileForState({it.iconFile, it.iconOverFile, it.iconDisFile}, available, i == hover_ || i == active_);
  return f.isEmpty() ? it.iconFile : f;
}

// ---- theme -------------------------------------------------------------------

void Dock::ApplyColorStyle(int style) {
  style_ = NormalizeStyle(style);
  const ThemeColors c = ThemeFor(style_);
  // Replaces colours set by hand. As the context setters and setTheme come through here, custom
  // colours must be applied after them.
  normalBack_ = c.normalBack;
  activeBack_ = c.activeBack;
  activeBar_ = c.activeBar;
  Relayout();
}

void Dock::AplicarEstiloVSCode(bool mostrarTitulos, short) {
  vsCode_ = true;
  layout_.horizontal = false;
  layout_.showCaptions = mostrarTitulos;
  // The look has its own icon size; the size passed is not used.
  iconPx_ = 42;
  iconSize_ = PixelsToTwips(iconPx_);
  // Both heights are above the minimum of 480 that setItemHeight enforces, which this direct write
  // bypasses.
  layout_.itemHeight = layout_.showCaptions ? 520 : 600;
  layout_.itemGap = 0;
  // These colours are written without changing style_, so a later ApplyColorStyle replaces them.
  normalBack_ = kVSCodeColors.normalBack;
  activeBack_ = kVSCodeColors.activeBack;
  activeBar_ = kVSCodeColors.activeBar;
  Relayout();
}

short Dock::StyleFromContext() const { return NormalizeStyle(EstiloPorContexto(contextUser_, contextDb_)); }

// ---- properties --------------------------------------------------------------

void Dock::setEnabled(bool v) {
  enabled_ = v;
  // The hover goes, but the selected item is kept for when the dock is enabled again.
  if (!v) hover_ = -1;
  Relayout();
  notice(QStringLiteral("Enabled"));
}

void Dock::setSoloTitulo(bool v) {
  layout_.soloTitulo = v;
  Relayout();
  notice(QStringLiteral("SoloTitulo"));
}

// The notice carries the name passed in, so several property names can share one setter; the other
// setters with a name parameter work the same way.
void Dock::setShowCaptions(bool v, const char* name) {
  layout_.showCaptions = v;
  Relayout();
  notice(QLatin1String(name));
}

void Dock::setHorizontal(bool v, const char* name) {
  layout_.horizontal = v;
  // Choosing a direction outright ends the automatic one, which stays off until setAutoOrientacion
  // turns it on.
  layout_.autoOrientacion = false;
  Relayout();
  notice(QLatin1String(name));
}

void Dock::setAutoOrientacion(bool v) {
  layout_.autoOrientacion = v;
  Relayout();
  notice(QStringLiteral("AutoOrientacion"));
}

void Dock::setItemHeight(float v) {
  layout_.itemHeight = std::max(v, 480.0f);
  Relayout();
  notice(QStringLiteral("ItemHeight"));
}

void Dock::setItemGap(float v, const char* name) {
  // A gap may be negative, down to -300, which draws the buttons closer together; only setGroupGap
  // stops at 0.
  layout_.itemGap = std::max(v, -300.0f);
  Relayout();
  notice(QLatin1String(name));
}

void Dock::setTopOffset(float v) {
  layout_.topOffset = v;
  Relayout();
  notice(QStringLiteral("TopOffset"));
}

void Dock::setHorizontalStartPad(float v) {
  layout_.horizontalStartPad = std::max(v, -300.0f);
  Relayout();
  notice(QStringLiteral("HorizontalStartPad"));
}

void Dock::setHorizontalGap(float v) {
  layout_.horizontalGap = std::max(v, -300.0f);
  Relayout();
  notice(QStringLiteral("HorizontalGap"));
}

void Dock::setGroupGap(float v) {
  layout_.groupGap = v < 0 ? 0 : v;
  Relayout();
  notice(QStringLiteral("GroupGap"));
}

void Dock::setGroupBreakAfterTag(const QString& v, const char* name) {
  layout_.groupBreakAfterTag = ucase(trim(v));
  Relayout();
  notice(QLatin1String(name));
}

void Dock::setIconSize(float v) {
  // Written as a negation so that NaN is refused along with zero and negative sizes. A refused
  // size gives no relayout and no notice.
  if (!(v > 0)) return;
  iconSize_ = v;
  const int px = TwipsToPixels(v);
  // A size that rounds to 0 pixels or passes 32767 falls back to 42 pixels, while iconSize_ keeps
  // the value given.
  iconPx_ = static_cast<short>(px > 0 && px <= kMaxIndex ? px : 42);
  Relayout();
  notice(QStringLiteral("IconSize"));
}

void Dock::setIconPx(int v) {
  // Capped before the cast so it fits a short: 40000 becomes 32767. Zero and negative values
  // become 42.
  storeIcon(static_cast<short>(v > 0 ? std::min(v, kMaxIndex) : 42));
  Relayout();
  notice(QStringLiteral("IconPx"));
}

// Keeps the two measures in step, with no relayout and no notice; setIconPx adds both.
void Dock::storeIcon(short px) {
  iconPx_ = px < 1 ? 42 : px;
  iconSize_ = PixelsToTwips(iconPx_);
}

void Dock::setImageFolder(const QString& v) {
  imageFolder_ = NormalizeFolder(v);
  RefreshIcons();
  notice(QStringLiteral("ImageFolder"));
}

void Dock::setDebugMode(bool v) {
  debugMode_ = v;
  notice(QStringLiteral("DebugMode"));
}

void Dock::setContextUserName(const QString& v) {
  // Must be stored before the style is chosen, since StyleFromContext reads it.
  contextUser_ = trim(v);
  ApplyColorStyle(StyleFromContext());
  notice(QStringLiteral("ContextUserName"));
}

void Dock::setContextDbName(const QString& v) {
  contextDb_ = trim(v);
  ApplyColorStyle(StyleFromContext());
  notice(QStringLiteral("ContextDbName"));
}

void Dock::storeContext(const QString& user, const QString& db) {
  // Stores the context silently: the colours stay as they are until something asks for
  // StyleFromContext again, such as InitProperties or setTheme.
  contextUser_ = trim(user);
  contextDb_ = trim(db);
}

void Dock::setEstiloVSCode(bool v) {
  vsCode_ = v;
  // Turning the look off only clears the flag; sizes, direction and colours stay as the look left
  // them.
  if (v) AplicarEstiloVSCode(layout_.showCaptions, iconPx_);
  Relayout();
  notice(QStringLiteral("EstiloVSCode"));
}

void Dock::setEstilo(int v) {
  ApplyColorStyle(NormalizeStyle(v));
  notice(QStringLiteral("Estilo"));
}

void Dock::setTheme(int) {
  // The theme follows the user and database context, whatever number is given.
  ApplyColorStyle(StyleFromContext());
  notice(QStringLiteral("Theme"));
}

void Dock::setNormalBackColor(Color c) {
  normalBack_ = c;
  Relayout();
  notice(QStringLiteral("NormalBackColor"));
}

void Dock::setActiveBackColor(Color c) {
  activeBack_ = c;
  Relayout();
  notice(QStringLiteral("ActiveBackColor"));
}

void Dock::setActiveBarColor(Color c) {
  activeBar_ = c;
  Relayout();
  notice(QStringLiteral("ActiveBarColor"));
}

void Dock::setImpresoraCheckable(bool v) {
  impresoraCheckable_ = v;
  if (!v) impresoraChecked_ = false;
  Relayout();
  notice(QStringLiteral("ImpresoraCheckable"));
}

void Dock::setImpresoraChecked(bool v) {
  // A tick is ignored, without a notice, while the button is not checkable, so ImpresoraCheckable
  // has to be set before ImpresoraChecked. The COMPARTIR pair follows the same order.
  if (!impresoraCheckable_) return;
  impresoraChecked_ = v;
  Relayout();
  notice(QStringLiteral("ImpresoraChecked"));
}

void Dock::setCompartirCheckable(bool v) {
  compartirCheckable_ = v;
  if (!v) compartirChecked_ = false;
  Relayout();
  notice(QStringLiteral("CompartirCheckable"));
}

void Dock::setCompartirChecked(bool v) {
  if (!compartirCheckable_) return;
  compartirChecked_ = v;
  Relayout();
  notice(QStringLiteral("CompartirChecked"));
}

void Dock::storeChecks(bool impCheckable, bool impChecked, bool compCheckable, bool compChecked) {
  // Takes the four flags as given, with no relayout or notice and without the setters' rule that a
  // tick needs a checkable button; the caller must pass a consistent set.
  impresoraCheckable_ = impCheckable;
  impresoraChecked_ = impChecked;
  compartirCheckable_ = compCheckable;
  compartirChecked_ = compChecked;
}

void Dock::ActualizarBotones() {
  // Looks the icon files up again, so files added to or removed from the folder since the last
  // pass take effect.
  RefreshIcons();
  Relayout();
}

}  // namespace activitybar
