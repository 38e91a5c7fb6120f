#pragma once
// The activity bar's state and behaviour without any widget: the item store
// (keyed items in display order with caption, tooltip, icon files, visible,
// enabled, badge, attention mark and check state), its growth, the built-in
// item sets, the item programming interface, hover, clicks and function
// keys, icon look-up, the properties with their limits and the theme from
// the user and database context.
//
// The control that shows a Dock implements DockHost: it lays out and paints
// when asked, repaints one item, hears the property-changed notices and
// raises the click events to its own host.
//
// Contract: nothing here throws toward the host. A refused call answers
// false and changes nothing (an empty key, a store that cannot grow past
// 16-bit indices, a named-item value that is no truth value). The
// IMPRESORA and COMPARTIR items keep their check state in control-level
// flags. Layout requests made while an update bracket is open collapse into
// one, run when the bracket closes.

#include "activitybar/iconos.h"
#include "activitybar/layout.h"
#include "activitybar/tema.h"

#include <QString>
#include <QVariant>

#include <vector>

namespace activitybar {

class DockHost {
 public:
  virtual ~DockHost() = default;
  // Lays out and repaints the whole bar.
  virtual void relayout() {}
  // Repaints one visible item (its look and its chrome).
  virtual void refreshItem(int index) {}
  // Re-places and redraws one item's chrome (badge, attention mark).
  virtual void placeChrome(int index) {}
  // The value behind a persisted property name changed.
  virtual void onPropertyChanged(const QString& name) {}
  // The item's key in upper case; the host may change its copy.
  virtual void onClick(QString& key) {}
  virtual void onCheckClick(const QString& key, bool checked) {}
  // One line of icon loading.
  virtual void trace(const QString& line) {}
  // The folder of the module that shows the control ("" when none).
  virtual QString moduleFolder() const { return {}; }
};

struct Item {
  QString key;
  QString caption;
  QString toolTip;
  QString iconFile, iconOverFile, iconDisFile;
  bool visible = false;
  bool enabled = true;
  int badge = 0;
  bool attention = false;
  Color attentionColor = kAttentionDefault;
  bool checkable = false;
  bool checked = false;
  bool hasFileIcon = false;
};

// The picture of a key without a built-in one: a neutral drawing that
// carries the item's own caption.
inline constexpr int kNeutralPicture = kBuiltInIconCount;

// What the cell of a slot shows when the item has no icon file.
struct Cell {
  int picture = -1;  // built-in picture, kNeutralPicture, -1 none
  QString storedCaption;
};

// Windows virtual-key codes that KeyAnalisis maps.
inline constexpr short kKeyEscape = 27;
inline constexpr short kKeyF2 = 113;

// The key a function key stands for ("" when none): Esc CANCELAR, F2 GRABAR,
// F3 NUEVO, F4 REPORTE, F5 CONSULTAR, F6 PLANILLA, F10 BORRAR.
QString KeyForCode(short keyCode);

// The named items whose flags are properties and persisted, in order.
struct NamedItem {
  const char* stem;  // property names: stem + "Enabled" / "Visible"
  const char* key;
};
const std::vector<NamedItem>& NamedItems();           // the 23 persisted ones
const std::vector<NamedItem>& NamedItemProperties();  // the 24 property pairs

class Dock {
 public:
  explicit Dock(DockHost* host = nullptr);
  void setHost(DockHost* host) { host_ = host; }

  // ---- store ----
  int count() const { return count_; }
  int capacity() const { return capacity_; }
  int loadedControls() const { return loadedControls_; }
  int activeIndex() const { return active_; }
  int hoverIndex() const { return hover_; }
  const Item& item(int i) const { return items_[static_cast<size_t>(i)]; }
  const Cell& cell(int i) const { return cells_[static_cast<size_t>(i)]; }
  // The caption drawn under the cell's picture: the built-in picture's own,
  // or the item's caption under the neutral picture.
  QString CellCaption(int i) const;
  // Makes slot n exist: 18 at first, then 2u + 1 until n fits. False (and
  // nothing changed) when that passes 32767.
  bool EnsureCapacity(int n);
  bool CheckableAt(int i) const;
  bool CheckedAt(int i) const;
  void SetCheckedAt(int i, bool value);
  int IndexOfKey(const QString& key) const;
  bool IsItemAvailable(const QString& key) const;
  bool HasIconImage(int i) const;

  void BeginUpdate();
  void EndUpdate();
  int updateDepth() const { return updateDepth_; }
  void Relayout();

  // ---- life cycle ----
  // First-time property set-up of a newly placed control.
  void InitProperties();
  void LostFocus();

  // ---- item sets ----
  void LoadDefaultItems();
  void LoadDefaultItemsReportes();
  void LoadVSCodeSample();
  void EnsureDefaultItems();

  // ---- item programming interface ----
  void ClearItems();
  bool AddItem(const QString& tag, const QString& caption, const QString& toolTip = {}, bool checkable = false);
  bool SetItemIcon(const QString& tag, const QString& file);
  void SetItemBadge(const QString& tag, int count);
  void SetItemAttention(const QString& tag, bool attention, Color color = -1);
  bool ItemAttention(const QString& tag) const;
  void SetItemVisible(const QString& tag, bool visible);
  bool ItemVisible(const QString& tag) const;
  void SetItemEnabled(const QString& tag, bool enabled);
  bool ItemEnabled(const QString& tag) const;
  void SetActive(const QString& tag);
  void SetItemCheckable(const QString& tag, bool checkable);
  bool ItemCheckable(const QString& tag) const;
  void SetItemChecked(const QString& tag, bool checked);
  bool ItemChecked(const QString& tag) const;
  // The named-item properties (NuevoEnabled...): defaults loaded first on an
  // empty bar. The setter answers false for a value with no truth reading.
  bool GetNamedItem(const QString& key, bool enabledFlag);
  bool LetNamedItem(const QString& key, bool enabledFlag, const QVariant& value, const QString& propertyName);

  // ---- pointer and keys ----
  void SetHover(int i);
  void ItemClick(int i);
  void KeyAnalisis(short keyCode);
  void RefreshItem(int i);

  // ---- icons ----
  QString ResolveImageFolder() const;
  void RefreshIcons();
  void LoadIconsFromFolder(const QString& folder);
  // The file to draw for the item now (state variant, else the plain file).
  QString IconFileToDraw(int i) const;

  // ---- theme ----
  void ApplyColorStyle(int style);
  void AplicarEstiloVSCode(bool mostrarTitulos = true, short tamIconoPx = 32);
  short StyleFromContext() const;
  short style() const { return style_; }
  Color normalBackColor() const { return normalBack_; }
  Color activeBackColor() const { return activeBack_; }
  Color activeBarColor() const { return activeBar_; }
  Color barBackColor() const { return BarBackColor(layout_.soloTitulo, normalBack_, style_); }
  ThemeState themeState() const { return {layout_.soloTitulo, style_, normalBack_, activeBack_}; }
  ItemState itemState(int i) const;

  // ---- properties (setters as the host's property pages call them) ----
  const LayoutProps& layout() const { return layout_; }
  std::vector<LayoutItem> layoutItems() const;
  bool enabled() const { return enabled_; }
  void setEnabled(bool v);
  void setSoloTitulo(bool v);
  void setShowCaptions(bool v, const char* notice = "ShowCaptions");
  void setHorizontal(bool v, const char* notice = "Horizontal");
  void setAutoOrientacion(bool v);
  void setItemHeight(float v);
  void setItemGap(float v, const char* notice = "ItemGap");
  void setTopOffset(float v);
  void setHorizontalStartPad(float v);
  void setHorizontalGap(float v);
  void setGroupGap(float v);
  void setGroupBreakAfterTag(const QString& v, const char* notice = "GroupBreakAfterTag");
  short iconPx() const { return iconPx_; }
  float iconSize() const { return iconSize_; }
  void setIconSize(float v);
  void setIconPx(int v);
  QString imageFolder() const { return imageFolder_; }
  void setImageFolder(const QString& v);
  bool debugMode() const { return debugMode_; }
  void setDebugMode(bool v);
  QString contextUserName() const { return contextUser_; }
  QString contextDbName() const { return contextDb_; }
  void setContextUserName(const QString& v);
  void setContextDbName(const QString& v);
  bool estiloVSCode() const { return vsCode_; }
  void setEstiloVSCode(bool v);
  void setEstilo(int v);
  void setTheme(int v);
  void setNormalBackColor(Color c);
  void setActiveBackColor(Color c);
  void setActiveBarColor(Color c);
  bool impresoraCheckable() const { return impresoraCheckable_; }
  bool impresoraChecked() const { return impresoraChecked_; }
  bool compartirCheckable() const { return compartirCheckable_; }
  bool compartirChecked() const { return compartirChecked_; }
  void setImpresoraCheckable(bool v);
  void setImpresoraChecked(bool v);
  void setCompartirCheckable(bool v);
  void setCompartirChecked(bool v);
  void ActualizarBotones();
  // Sends a property-changed notice (for the names that only forward).
  void notice(const QString& name);

  // Raw stores for the loading of persisted properties (no limits, no
  // notice, no relayout).
  LayoutProps& layoutStore() { return layout_; }
  void storeEnabled(bool v) { enabled_ = v; }
  void storeIcon(short px);
  void storeImageFolder(const QString& v) { imageFolder_ = v; }
  void storeContext(const QString& user, const QString& db);
  void storeDebugMode(bool v) { debugMode_ = v; }
  void storeVSCode(bool v) { vsCode_ = v; }
  void storeChecks(bool impCheckable, bool impChecked, bool compCheckable, bool compChecked);

 private:
  void ResetItemSlot(int i);
  void AddDefaultItem(const QString& key, const QString& caption, const QString& toolTip);
  void LoadItemIcon(int i);
  void UseBuiltInIcon(int i);
  void ApplyBuiltInIcon(int i, const QString& key);
  void LookUpIconFiles(int i, const QString& folder);

  DockHost* host_;
  std::vector<Item> items_;
  std::vector<Cell> cells_;
  int count_ = 0;
  int capacity_ = 0;
  int loadedControls_ = 0;
  int active_ = -1;
  int hover_ = -1;
  int updateDepth_ = 0;
  bool relayoutPending_ = false;

  LayoutProps layout_;
  bool enabled_ = true;
  short style_ = 2;
  bool vsCode_ = false;
  Color normalBack_ = RGB(42, 42, 42);
  Color activeBack_ = RGB(59, 59, 59);
  Color activeBar_ = RGB(204, 204, 204);
  short iconPx_ = 42;
  float iconSize_ = 630;
  QString imageFolder_;
  bool debugMode_ = false;
  QString contextUser_, contextDb_;
  bool impresoraCheckable_ = true, impresoraChecked_ = false;
  bool compartirCheckable_ = false, compartirChecked_ = false;
};

}  // namespace activitybar
