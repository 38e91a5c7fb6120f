// The item store, the item sets, the item programming interface, hover,
// clicks and function keys of the bar, without its widget.

#include "activitybar/dock.h"
#include "activitybar/iconos.h"

#include "recording_host.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>

using namespace activitybar;

namespace {

// Drives a Dock directly against a recording host. The host logs its callbacks as short texts such
// as "refresh 5" or "click AJUSTES", so a test clears host_.calls, performs one action and
// compares the log, which checks order and absence as well as state. GoogleTest builds a fresh
// fixture for each test, so nothing carries over between them.
class DockTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir_{true};  // no rb774pz.ini, no icon files
  abtest::RecordingHost host_;
  // Keep this member after host_: the dock receives the host's address, and members are built in
  // declaration order and destroyed in reverse, so the host outlives the dock.
  Dock dock_{&host_};
  // Runs after dock_ has been constructed, so the module path is in place for the calls a test
  // makes, but not during the dock's constructor.
  void SetUp() override { host_.module = dir_.file(QStringLiteral("modulo")); }

  // Walks the indexes in ascending order and stops at count(), so the result gives bar order and
  // leaves out unused slots.
  QStringList VisibleKeys() const {
    QStringList k;
    for (int i = 0; i < dock_.count(); ++i)
      if (dock_.item(i).visible) k << dock_.item(i).key;
    return k;
  }
};

TEST_F(DockTest, NewBarHasCapacityEighteenAndNoItems) {
  EXPECT_EQ(dock_.capacity(), 18);
  EXPECT_EQ(dock_.loadedControls(), 18);
  EXPECT_EQ(dock_.count(), 0);
  EXPECT_EQ(dock_.activeIndex(), -1);
  EXPECT_EQ(dock_.hoverIndex(), -1);
  // Before any item is loaded, each built-in cell already holds the picture with its own index.
  for (int i = 0; i < kBuiltInIconCount; ++i) EXPECT_EQ(dock_.cell(i).picture, i);
}

// Growth takes the capacity n to 2n + 1 until it covers the request: 18, 37, 75 and so on. A
// request that already fits, or a negative one, succeeds and leaves the capacity alone.
TEST_F(DockTest, CapacityGrowsByDoublingAndRefusesPastSixteenBits) {
  EXPECT_TRUE(dock_.EnsureCapacity(-1));
  EXPECT_EQ(dock_.capacity(), 18);
  EXPECT_TRUE(dock_.EnsureCapacity(18));
  EXPECT_EQ(dock_.capacity(), 18);
  // One past the capacity is enough to force a step: 2 * 18 + 1 = 37.
  EXPECT_TRUE(dock_.EnsureCapacity(19));
  EXPECT_EQ(dock_.capacity(), 37);
  EXPECT_TRUE(dock_.EnsureCapacity(37));
  EXPECT_EQ(dock_.capacity(), 37);
  EXPECT_TRUE(dock_.EnsureCapacity(38));
  EXPECT_EQ(dock_.capacity(), 75);
  EXPECT_EQ(dock_.loadedControls(), 75);
  // Eight steps run within this one call: 75, 151, 303, 607, 1215, 2431, 4863, 9727, 19455. One
  // more would give 38911, which a signed 16-bit index cannot hold.
  EXPECT_TRUE(dock_.EnsureCapacity(19455));
  EXPECT_EQ(dock_.capacity(), 19455);
  // The next step passes 32767: refused, nothing changed.
  EXPECT_FALSE(dock_.EnsureCapacity(19456));
  EXPECT_EQ(dock_.capacity(), 19455);
  // The capacity is itself a valid index, since slots run from 0 to capacity inclusive. A slot
  // that was never filled is hidden but enabled.
  EXPECT_FALSE(dock_.item(19455).visible);
  EXPECT_TRUE(dock_.item(19455).enabled);
}

TEST_F(DockTest, GrowingKeepsEveryItemAdded) {
  // The last index, 79, lies past 75, so the store grows from 18 through 37 and 75 to 151 while it
  // holds items. The checks below would show any key or caption lost in one of those moves.
  for (int i = 0; i < 80; ++i) ASSERT_TRUE(dock_.AddItem(QStringLiteral("K%1").arg(i), QStringLiteral("Caption %1").arg(i)));
  EXPECT_EQ(dock_.capacity(), 151);
  ASSERT_EQ(dock_.count(), 80);
  for (int i = 0; i < 80; ++i) {
    EXPECT_EQ(dock_.item(i).key, QStringLiteral("K%1").arg(i));
    EXPECT_EQ(dock_.item(i).caption, QStringLiteral("Caption %1").arg(i));
    EXPECT_TRUE(dock_.item(i).visible);
  }
  EXPECT_FALSE(dock_.item(80).visible);
}

// Nineteen items fit the initial capacity of 18 because index 18 is usable, so loading them needs
// no growth. Twelve of them start hidden.
TEST_F(DockTest, DefaultItemsShowSevenInOrder) {
  dock_.LoadDefaultItems();
  EXPECT_EQ(dock_.count(), 19);
  EXPECT_EQ(VisibleKeys(), (QStringList{"NUEVO", "BORRAR", "REPORTE", "CONSULTAR", "CANCELAR", "GRABAR", "CERRAR"}));
  EXPECT_EQ(dock_.item(12).caption, QStringLiteral("Unidad de Negocio"));
  EXPECT_EQ(dock_.item(14).toolTip, QStringLiteral("Procesar con inteligencia artificial"));
  for (int i = 0; i < 19; ++i) {
    EXPECT_TRUE(dock_.item(i).enabled);
    EXPECT_EQ(dock_.cell(i).picture, i);
    EXPECT_FALSE(dock_.item(i).hasFileIcon);
  }
  EXPECT_TRUE(dock_.CheckableAt(16));  // IMPRESORA, through ImpresoraCheckable
  // COMPARTIR, at 17, also answers a control-level flag, but that one starts off, unlike the flag
  // of IMPRESORA.
  EXPECT_FALSE(dock_.CheckableAt(17));
}

TEST_F(DockTest, ReportSetThenDefaultSetBringsBackItsOwnCaptionsAndPictures) {
  // Raises the capacity to 75, so the clearing loop further down also covers slots that neither
  // item set uses.
  dock_.EnsureCapacity(40);
  dock_.LoadDefaultItems();
  // Index 2 exists in the report set too, so the -1 expected below shows that loading resets the
  // hover item and does not merely drop an index that went out of range.
  dock_.SetHover(2);
  dock_.LoadDefaultItemsReportes();
  EXPECT_EQ(dock_.count(), 5);
  EXPECT_EQ(dock_.hoverIndex(), -1);
  const char* keys[] = {"PANTALLA", "IMPRESORA", "CONSULTAR", "COMPARTIR", "CERRAR"};
  // The picture follows the key and not the position: CONSULTAR sits at index 2 with picture 3,
  // and CERRAR at index 4 with picture 7.
  const int pics[] = {15, 16, 3, 17, 7};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(dock_.item(i).key, QLatin1String(keys[i]));
    EXPECT_TRUE(dock_.item(i).visible);
    EXPECT_EQ(dock_.cell(i).picture, pics[i]);
  }
  // The smaller set has to blank the slots left over from the larger one, otherwise old keys such
  // as GRABAR would remain past index 4. The bound is inclusive because the slot at capacity
  // exists.
  for (int i = 5; i <= dock_.capacity(); ++i) {
    EXPECT_TRUE(dock_.item(i).key.isEmpty()) << i;
    EXPECT_FALSE(dock_.item(i).visible) << i;
  }
  dock_.LoadDefaultItems();
  EXPECT_EQ(dock_.item(0).caption, QStringLiteral("Nuevo"));
  EXPECT_EQ(dock_.item(1).caption, QStringLiteral("Borrar"));
  EXPECT_EQ(dock_.cell(0).picture, 0);
  EXPECT_EQ(dock_.cell(4).picture, 4);
}

// Check state lives in two places. Ordinary items keep it in their slot, while IMPRESORA and
// COMPARTIR use flags of the control, and the calls by index must pick the right one from the key.
TEST_F(DockTest, CheckStateRouting) {
  dock_.LoadDefaultItems();
  const int imp = dock_.IndexOfKey(QStringLiteral("impresora"));
  const int comp = dock_.IndexOfKey(QStringLiteral("COMPARTIR"));
  dock_.SetItemCheckable(QStringLiteral("AJUSTES"), true);
  EXPECT_TRUE(dock_.CheckableAt(18));
  dock_.SetCheckedAt(18, true);
  EXPECT_TRUE(dock_.CheckedAt(18));
  // IMPRESORA answers the control-level flags, not its slot's.
  EXPECT_TRUE(dock_.CheckableAt(imp));
  dock_.SetCheckedAt(imp, true);
  EXPECT_TRUE(dock_.impresoraChecked());
  EXPECT_FALSE(dock_.item(imp).checked);
  dock_.setCompartirCheckable(true);
  dock_.SetCheckedAt(comp, true);
  EXPECT_TRUE(dock_.compartirChecked());
  // An index equal to count() is already outside the bar: the getters answer false and the setter
  // ignores it.
  EXPECT_FALSE(dock_.CheckableAt(dock_.count()));
  EXPECT_FALSE(dock_.CheckedAt(-1));
  dock_.SetCheckedAt(dock_.count(), true);  // nothing
  // SetItemCheckable in lower case and false clears both flags.
  dock_.SetItemCheckable(QStringLiteral("impresora"), false);
  EXPECT_FALSE(dock_.impresoraCheckable());
  EXPECT_FALSE(dock_.impresoraChecked());
  // Setting a checked flag while not checkable does nothing, no notice.
  host_.calls.clear();
  dock_.setImpresoraChecked(true);
  EXPECT_FALSE(dock_.impresoraChecked());
  EXPECT_TRUE(host_.calls.isEmpty());
}

// The control-level flags can be set with no matching item on the bar, but the members that take a
// key look the item up first and do nothing, or answer false, when it is missing.
TEST_F(DockTest, CheckMembersNeedTheItem) {
  dock_.AddItem(QStringLiteral("OTRO"), QStringLiteral("Otro"));
  dock_.setImpresoraChecked(true);
  dock_.SetItemCheckable(QStringLiteral("IMPRESORA"), false);  // no such item: nothing
  EXPECT_TRUE(dock_.impresoraCheckable());
  EXPECT_TRUE(dock_.impresoraChecked());
  dock_.setCompartirCheckable(true);
  dock_.setCompartirChecked(true);
  EXPECT_FALSE(dock_.ItemChecked(QStringLiteral("COMPARTIR")));
  dock_.SetItemChecked(QStringLiteral("OTRO"), true);  // not checkable: nothing
  EXPECT_FALSE(dock_.ItemChecked(QStringLiteral("OTRO")));
  dock_.SetItemCheckable(QStringLiteral("otro"), true);
  dock_.SetItemChecked(QStringLiteral("OTRO"), true);
  EXPECT_TRUE(dock_.ItemChecked(QStringLiteral("otro")));
  // Taking checkable away also unchecks the item, so a checked item that cannot be checked is not
  // left behind.
  dock_.SetItemCheckable(QStringLiteral("OTRO"), false);
  EXPECT_FALSE(dock_.item(0).checked);
}

// Relayout calls inside a bracket are only remembered. The depth goes to 2 here, so the first
// EndUpdate sends nothing and the second sends one layout for the three requests.
TEST_F(DockTest, UpdateBracketsCollapseLayouts) {
  host_.calls.clear();
  dock_.BeginUpdate();
  dock_.BeginUpdate();
  dock_.Relayout();
  dock_.Relayout();
  dock_.Relayout();
  dock_.EndUpdate();
  EXPECT_EQ(host_.count("relayout"), 0);
  dock_.EndUpdate();
  EXPECT_EQ(host_.count("relayout"), 1);
  // If the depth went below 0 here, later brackets would no longer balance. It stays at 0, so the
  // Relayout that follows reaches the host at once.
  dock_.EndUpdate();  // unmatched: stays at 0
  EXPECT_EQ(dock_.updateDepth(), 0);
  dock_.Relayout();
  EXPECT_EQ(host_.count("relayout"), 2);
}

// Adding a key that exists, compared without case or outer blanks, rewrites that item in place.
// Key, caption and tooltip are replaced and the item is shown again, while its enabled state and
// badge survive.
TEST_F(DockTest, AddItemUpdatesAnExistingKey) {
  dock_.LoadDefaultItems();
  dock_.SetItemEnabled(QStringLiteral("NUEVO"), false);
  dock_.SetItemVisible(QStringLiteral("NUEVO"), false);
  dock_.SetItemBadge(QStringLiteral("NUEVO"), 4);
  EXPECT_TRUE(dock_.AddItem(QStringLiteral("  nuevo "), QStringLiteral(" Alta "), QStringLiteral("   ")));
  EXPECT_EQ(dock_.count(), 19);
  const Item& it = dock_.item(0);
  // The key is stored trimmed but in the case given. The caption keeps its blanks, and a tooltip
  // of blanks alone is replaced by the caption.
  EXPECT_EQ(it.key, QStringLiteral("nuevo"));
  EXPECT_EQ(it.caption, QStringLiteral(" Alta "));
  EXPECT_EQ(it.toolTip, QStringLiteral(" Alta "));
  EXPECT_TRUE(it.visible);
  EXPECT_FALSE(it.enabled);
  EXPECT_EQ(it.badge, 4);
  EXPECT_TRUE(dock_.AddItem(QStringLiteral("NUEVO"), QStringLiteral("x"), QStringLiteral(" tip ")));
  EXPECT_EQ(dock_.item(0).toolTip, QStringLiteral(" tip "));
  EXPECT_FALSE(dock_.AddItem(QStringLiteral("   "), QStringLiteral("x")));
  EXPECT_FALSE(dock_.AddItem(QString(), QStringLiteral("x")));
  EXPECT_EQ(dock_.count(), 19);
  EXPECT_EQ(dock_.IndexOfKey(QStringLiteral("  ")), -1);
}

// The built-in picture is looked up by key, so GRABAR gets picture 6 even at index 0. A key
// without one gets the neutral picture, which does not count as an icon image.
TEST_F(DockTest, AddItemPicksTheBuiltInPicture) {
  dock_.ClearItems();
  dock_.AddItem(QStringLiteral("GRABAR"), QStringLiteral("Grabar"));  // index 0, picture 6
  dock_.AddItem(QStringLiteral("OTRA"), QStringLiteral("Otra"));      // no picture: the neutral one
  EXPECT_EQ(dock_.cell(0).picture, 6);
  EXPECT_EQ(dock_.cell(1).picture, kNeutralPicture);
  EXPECT_EQ(dock_.CellCaption(0), QStringLiteral("Grabar"));
  EXPECT_EQ(dock_.CellCaption(1), QStringLiteral("Otra"));
  EXPECT_TRUE(dock_.HasIconImage(0));
  EXPECT_FALSE(dock_.HasIconImage(1));
  EXPECT_FALSE(dock_.HasIconImage(2));
  // At any index a key without a picture shows the neutral one.
  for (int i = 2; i < 25; ++i) dock_.AddItem(QStringLiteral("X%1").arg(i), QStringLiteral("x%1").arg(i));
  EXPECT_EQ(dock_.cell(18).picture, kNeutralPicture);
  EXPECT_EQ(dock_.cell(24).picture, kNeutralPicture);
  EXPECT_EQ(dock_.CellCaption(24), QStringLiteral("x24"));
  EXPECT_EQ(host_.traces.last(), QStringLiteral("Tag=X24 sin PNG. Se usa icono base."));
  EXPECT_FALSE(dock_.SetItemIcon(QStringLiteral("X2"), QStringLiteral("/tmp/a.png")));
}

TEST_F(DockTest, BadgeAttentionVisibleEnabledActive) {
  dock_.LoadDefaultItems();
  host_.calls.clear();
  dock_.SetItemBadge(QStringLiteral("borrar"), -5);
  // A negative badge is stored as 0. The host is asked to redraw that item's chrome, with no
  // relayout.
  EXPECT_EQ(dock_.item(1).badge, 0);
  EXPECT_EQ(host_.calls, QStringList{"chrome 1"});
  dock_.SetItemAttention(QStringLiteral("BORRAR"), true);
  EXPECT_EQ(dock_.item(1).attentionColor, kAttentionDefault);
  dock_.SetItemAttention(QStringLiteral("BORRAR"), true, RGB(1, 2, 3));
  EXPECT_EQ(dock_.item(1).attentionColor, RGB(1, 2, 3));
  EXPECT_TRUE(dock_.ItemAttention(QStringLiteral("borrar")));
  EXPECT_FALSE(dock_.ItemAttention(QStringLiteral("NADA")));

  // Equal value: nothing at all.
  dock_.SetActive(QStringLiteral("GRABAR"));
  host_.calls.clear();
  dock_.SetItemVisible(QStringLiteral("GRABAR"), true);
  EXPECT_TRUE(host_.calls.isEmpty());
  // Hiding the active item clears it; the hovered one stays.
  dock_.SetHover(6);
  dock_.SetItemVisible(QStringLiteral("GRABAR"), false);
  EXPECT_EQ(dock_.activeIndex(), -1);
  EXPECT_EQ(dock_.hoverIndex(), 6);
  // Hiding an item moves its neighbours, so it ends in a relayout, whereas disabling one leaves
  // the geometry alone.
  EXPECT_EQ(host_.calls.last(), QStringLiteral("relayout"));

  // Disabling clears both; it repaints the item only.
  dock_.SetActive(QStringLiteral("CERRAR"));
  dock_.SetHover(7);
  host_.calls.clear();
  dock_.SetItemEnabled(QStringLiteral("CERRAR"), false);
  EXPECT_EQ(dock_.activeIndex(), -1);
  EXPECT_EQ(dock_.hoverIndex(), -1);
  // The item was both active and hovered, yet clearing the two costs a single repaint.
  EXPECT_EQ(host_.calls, QStringList{"refresh 7"});
  host_.calls.clear();
  dock_.SetItemEnabled(QStringLiteral("CERRAR"), false);
  EXPECT_TRUE(host_.calls.isEmpty());

  // SetActive on hidden, disabled or missing items changes nothing.
  dock_.SetActive(QStringLiteral("NUEVO"));
  dock_.SetActive(QStringLiteral("GRABAR"));
  dock_.SetActive(QStringLiteral("CERRAR"));
  dock_.SetActive(QStringLiteral("NADA"));
  EXPECT_EQ(dock_.activeIndex(), 0);
}

TEST_F(DockTest, ClearItemsResetsEverySlot) {
  dock_.EnsureCapacity(38);
  for (int i = 0; i < 30; ++i) dock_.AddItem(QStringLiteral("K%1").arg(i), QStringLiteral("c"));
  dock_.SetActive(QStringLiteral("K3"));
  dock_.SetHover(4);
  dock_.ClearItems();
  EXPECT_EQ(dock_.capacity(), 75);
  EXPECT_EQ(dock_.count(), 0);
  EXPECT_EQ(dock_.activeIndex(), -1);
  EXPECT_EQ(dock_.hoverIndex(), -1);
  for (int i = 0; i <= dock_.capacity(); ++i) EXPECT_TRUE(dock_.item(i).key.isEmpty());
}

// Reading or writing a named property on an empty bar first loads the default items. The bool
// after the key selects the enabled state when true and the visible state when false.
TEST_F(DockTest, NamedItemPropertiesLoadTheDefaultsFirst) {
  EXPECT_FALSE(dock_.GetNamedItem(QStringLiteral("CAJA"), false));
  EXPECT_EQ(dock_.count(), 19);
  dock_.ClearItems();
  host_.calls.clear();
  EXPECT_TRUE(dock_.LetNamedItem(QStringLiteral("GRABAR"), false, false, QStringLiteral("GrabarVisible")));
  EXPECT_EQ(dock_.count(), 19);
  EXPECT_FALSE(dock_.ItemVisible(QStringLiteral("GRABAR")));
  EXPECT_EQ(host_.notices(), QStringList{"GrabarVisible"});
  // Both pairs of CONSULTAR name the same item.
  EXPECT_TRUE(dock_.LetNamedItem(QStringLiteral("CONSULTAR"), true, 0, QStringLiteral("ConsultaEnabled")));
  EXPECT_FALSE(dock_.GetNamedItem(QStringLiteral("CONSULTAR"), true));
  // A missing key changes nothing, yet the notice goes out.
  EXPECT_TRUE(dock_.LetNamedItem(QStringLiteral("CAUS"), true, true, QStringLiteral("CausEnabled")));
  EXPECT_EQ(host_.notices().last(), QStringLiteral("CausEnabled"));

  struct Valor {
    QVariant v;
    bool ok;
    bool result;
  };
  // Text is trimmed and accepts Spanish words as well as numbers, and a nonzero number is true, so
  // 2.5 and " -1 " both give true. In the refused rows, result only sets the starting state.
  const Valor valores[] = {
      {true, true, true},
      {QStringLiteral("Falso"), true, false},
      {QStringLiteral("verdadero"), true, true},
      {QStringLiteral(" -1 "), true, true},
      {2.5, true, true},
      {QStringLiteral("0"), true, false},
      {QStringLiteral("tal vez"), false, false},
      {QVariantList{}, false, false},
  };
  for (const Valor& v : valores) {
    // Starts from the opposite of the expected state, so an accepted value must really change the
    // item and a refused one must leave it as it was.
    dock_.SetItemEnabled(QStringLiteral("NUEVO"), !v.result);
    const QStringList before = host_.notices();
    EXPECT_EQ(dock_.LetNamedItem(QStringLiteral("NUEVO"), true, v.v, QStringLiteral("NuevoEnabled")), v.ok)
        << v.v.toString().toStdString();
    if (v.ok) EXPECT_EQ(dock_.ItemEnabled(QStringLiteral("NUEVO")), v.result);
    else {
      EXPECT_EQ(dock_.ItemEnabled(QStringLiteral("NUEVO")), !v.result);
      EXPECT_EQ(host_.notices(), before);
    }
  }
  // A refused value on an empty bar loads nothing either.
  dock_.ClearItems();
  EXPECT_FALSE(dock_.LetNamedItem(QStringLiteral("NUEVO"), true, QStringLiteral("x"), QStringLiteral("NuevoEnabled")));
  EXPECT_EQ(dock_.count(), 0);
  // The generic members never load the defaults.
  dock_.SetItemVisible(QStringLiteral("NUEVO"), true);
  EXPECT_EQ(dock_.count(), 0);
}

TEST_F(DockTest, HoverRepaintsTheOldItemThenTheNew) {
  dock_.LoadDefaultItems();
  dock_.SetHover(2);
  host_.calls.clear();
  dock_.SetHover(5);
  EXPECT_EQ(host_.calls, (QStringList{"refresh 2", "refresh 5"}));
  host_.calls.clear();
  dock_.SetHover(5);
  EXPECT_TRUE(host_.calls.isEmpty());
  dock_.SetHover(-7);
  EXPECT_EQ(dock_.hoverIndex(), -1);
  // 19 equals count() and is out of range, so it clears the hover item. 18 is the last index and
  // is accepted even though AJUSTES is hidden by default.
  dock_.SetHover(19);
  EXPECT_EQ(dock_.hoverIndex(), -1);
  dock_.SetHover(18);
  EXPECT_EQ(dock_.hoverIndex(), 18);
  dock_.setEnabled(false);  // clears the hover item
  EXPECT_EQ(dock_.hoverIndex(), -1);
  // While the control is disabled a hover request is refused, not stored for later: the index is
  // still -1 afterwards.
  dock_.SetHover(3);
  EXPECT_EQ(dock_.hoverIndex(), -1);
  dock_.setEnabled(true);
  dock_.SetHover(3);
  dock_.SetActive(QStringLiteral("NUEVO"));
  dock_.LostFocus();
  EXPECT_EQ(dock_.hoverIndex(), -1);
  EXPECT_EQ(dock_.activeIndex(), -1);
}

// A click on a checkable item toggles it and reports the check first, then repaints the previously
// active item and the new one, and raises the click last. A click handler therefore already sees
// the new check and active state.
TEST_F(DockTest, ClickRaisesCheckClickThenClick) {
  dock_.LoadDefaultItems();
  dock_.SetItemVisible(QStringLiteral("IMPRESORA"), true);
  dock_.SetItemCheckable(QStringLiteral("Ajustes"), true);
  dock_.SetItemVisible(QStringLiteral("ajustes"), true);
  dock_.SetActive(QStringLiteral("NUEVO"));
  host_.calls.clear();
  dock_.ItemClick(18);
  EXPECT_EQ(host_.calls, (QStringList{"check AJUSTES 1", "refresh 0", "refresh 18", "click AJUSTES"}));
  EXPECT_EQ(dock_.activeIndex(), 18);
  host_.calls.clear();
  dock_.ItemClick(18);  // again: unchecks, repaints once more
  // The item was already active, so there is no previous item to repaint and one refresh is
  // enough.
  EXPECT_EQ(host_.calls, (QStringList{"check AJUSTES 0", "refresh 18", "click AJUSTES"}));
  // IMPRESORA toggles the control-level flag.
  host_.calls.clear();
  dock_.ItemClick(16);
  EXPECT_TRUE(dock_.impresoraChecked());
  EXPECT_EQ(host_.calls.first(), QStringLiteral("check IMPRESORA 1"));
  // A handler that changes its text does not change the key.
  host_.renameClickTo = QStringLiteral("OTRA");
  dock_.ItemClick(0);
  EXPECT_EQ(dock_.item(0).key, QStringLiteral("NUEVO"));
  host_.renameClickTo.clear();
  // Hidden, disabled, out of range, or the control disabled: ignored.
  dock_.SetItemEnabled(QStringLiteral("BORRAR"), false);
  host_.calls.clear();
  // Index 1 is BORRAR, just disabled, 4 is hidden, and 19 equals count().
  for (int i : {1, 4, -1, 19}) dock_.ItemClick(i);
  EXPECT_TRUE(host_.calls.isEmpty());
  dock_.setEnabled(false);
  host_.calls.clear();
  dock_.ItemClick(0);
  EXPECT_TRUE(host_.calls.isEmpty());
}

TEST_F(DockTest, FunctionKeysRaiseClickForAvailableItems) {
  dock_.LoadDefaultItems();
  // PLANILLA is hidden by default, and a key raises a click only for an item that is visible and
  // enabled.
  dock_.SetItemVisible(QStringLiteral("PLANILLA"), true);
  struct Caso {
    short code;
    const char* click;
  };
  const Caso casos[] = {{27, "CANCELAR"},  {113, "GRABAR"}, {114, "NUEVO"}, {115, "REPORTE"}, {116, "CONSULTAR"},
                        {117, "PLANILLA"}, {121, "BORRAR"}, {112, nullptr}, {118, nullptr},   {119, nullptr},
                        {120, nullptr},    {122, nullptr},  {0, nullptr},   {13, nullptr}};
  for (const Caso& c : casos) {
    host_.calls.clear();
    dock_.KeyAnalisis(c.code);
    // Comparing the whole log also shows that a key raises the click without a repaint or a check
    // notice, unlike a mouse click through ItemClick.
    if (c.click) EXPECT_EQ(host_.calls, QStringList{QStringLiteral("click ") + QLatin1String(c.click)}) << c.code;
    else EXPECT_TRUE(host_.calls.isEmpty()) << c.code;
  }
  // Esc falls back to CERRAR; other keys have no fallback.
  dock_.SetItemVisible(QStringLiteral("CANCELAR"), false);
  dock_.SetItemEnabled(QStringLiteral("GRABAR"), false);
  host_.calls.clear();
  dock_.KeyAnalisis(27);
  dock_.KeyAnalisis(113);
  // The one click comes from code 27, which moved on to CERRAR because CANCELAR is hidden. Code
  // 113 added nothing, since GRABAR is disabled.
  EXPECT_EQ(host_.calls, QStringList{"click CERRAR"});
  dock_.SetItemEnabled(QStringLiteral("CERRAR"), false);
  host_.calls.clear();
  dock_.KeyAnalisis(27);
  EXPECT_TRUE(host_.calls.isEmpty());
  // Keys work while the control is disabled, and change no state.
  dock_.setEnabled(false);
  host_.calls.clear();
  dock_.KeyAnalisis(114);
  EXPECT_EQ(host_.calls, QStringList{"click NUEVO"});
  EXPECT_EQ(dock_.activeIndex(), -1);
}

TEST_F(DockTest, PropertyLimitsAndNotices) {
  // Setters and getters are kept as callables so that each row runs inside the loop, after the log
  // is cleared. An empty notices list means the setter must stay silent.
  struct Caso {
    std::function<void()> set;
    std::function<double()> get;
    double expected;
    QStringList notices;
  };
  // The rows share one dock and depend on their order. setIconPx(32) stores size 480, at 15 units
  // a pixel, and the two rows after it expect the refused sizes 0 and -5 to leave that in place.
  // Further down, 637.5 / 15 = 42.5 rounds to 42 and 652.5 / 15 = 43.5 rounds to 44, while 5 / 15
  // rounds to 0 and falls back to 42.
  const std::vector<Caso> casos{
      {[&] { dock_.setItemHeight(300); }, [&] { return dock_.layout().itemHeight; }, 480, {"ItemHeight"}},
      {[&] { dock_.setItemHeight(600); }, [&] { return dock_.layout().itemHeight; }, 600, {"ItemHeight"}},
      {[&] { dock_.setItemGap(-500); }, [&] { return dock_.layout().itemGap; }, -300, {"ItemGap"}},
      {[&] { dock_.setItemGap(-299, "ButtonGap"); }, [&] { return dock_.layout().itemGap; }, -299, {"ButtonGap"}},
      {[&] { dock_.setHorizontalStartPad(-301); },
       [&] { return dock_.layout().horizontalStartPad; },
       -300,
       {"HorizontalStartPad"}},
      {[&] { dock_.setHorizontalGap(-400); }, [&] { return dock_.layout().horizontalGap; }, -300, {"HorizontalGap"}},
      {[&] { dock_.setGroupGap(-50); }, [&] { return dock_.layout().groupGap; }, 0, {"GroupGap"}},
      {[&] { dock_.setTopOffset(-999); }, [&] { return dock_.layout().topOffset; }, -999, {"TopOffset"}},
      {[&] { dock_.setIconPx(0); }, [&] { return dock_.iconPx(); }, 42, {"IconPx"}},
      {[&] { dock_.setIconPx(32); }, [&] { return dock_.iconSize(); }, 480, {"IconPx"}},
      {[&] { dock_.setIconSize(0); }, [&] { return dock_.iconSize(); }, 480, {}},
      {[&] { dock_.setIconSize(-5); }, [&] { return dock_.iconPx(); }, 32, {}},
      {[&] { dock_.setIconSize(637.5); }, [&] { return dock_.iconPx(); }, 42, {"IconSize"}},  // 42.5: even
      {[&] { dock_.setIconSize(652.5); }, [&] { return dock_.iconPx(); }, 44, {"IconSize"}},  // 43.5: even
      {[&] { dock_.setIconSize(5); }, [&] { return dock_.iconPx(); }, 42, {"IconSize"}},      // 0 px: 42
  };
  for (size_t n = 0; n < casos.size(); ++n) {
    host_.calls.clear();
    casos[n].set();
    EXPECT_EQ(casos[n].get(), casos[n].expected) << n;
    EXPECT_EQ(host_.notices(), casos[n].notices) << n;
  }
  // The tag is stored trimmed and in upper case.
  dock_.setGroupBreakAfterTag(QStringLiteral("  nuevo "), "GroupBreakTag");
  EXPECT_EQ(dock_.layout().groupBreakAfterTag, QStringLiteral("NUEVO"));
  // Setting the orientation explicitly turns the automatic one off.
  dock_.setHorizontal(false);
  EXPECT_FALSE(dock_.layout().autoOrientacion);
  dock_.setImageFolder(QStringLiteral("  /x/y "));
  EXPECT_EQ(dock_.imageFolder(), QStringLiteral("/x/y/"));
  // A blank folder stays empty. Adding the final slash to it would turn it into the root folder.
  dock_.setImageFolder(QStringLiteral("  "));
  EXPECT_EQ(dock_.imageFolder(), QString());
}

TEST_F(DockTest, ThemesStyleAndVSCodeLook) {
  // Themes run from 1 to 5, and a number outside that range falls back to theme 2.
  for (int n : {0, 6, -1}) {
    dock_.ApplyColorStyle(n);
    EXPECT_EQ(dock_.style(), 2);
    EXPECT_EQ(dock_.normalBackColor(), RGB(42, 42, 42));
  }
  dock_.ApplyColorStyle(4);
  EXPECT_EQ(dock_.activeBarColor(), RGB(35, 75, 150));
  dock_.setEstilo(3);
  EXPECT_EQ(dock_.style(), 3);
  dock_.setEstilo(9);
  EXPECT_EQ(dock_.style(), 2);
  // Theme re-applies the context theme (no INI here: theme 1), whatever is given.
  dock_.setTheme(3);
  EXPECT_EQ(dock_.style(), 1);
  // Gap and icon size are moved off their defaults first, so the values checked below must have
  // been written by the look itself.
  dock_.setItemGap(50);
  dock_.setIconPx(20);
  dock_.setEstiloVSCode(true);
  EXPECT_EQ(dock_.style(), 1);  // kept
  // The look replaces the colours but not the theme number, so style() does not tell which colours
  // are in use.
  EXPECT_EQ(dock_.normalBackColor(), RGB(52, 52, 52));
  EXPECT_EQ(dock_.iconPx(), 42);  // the look's own size
  EXPECT_EQ(dock_.layout().itemGap, 0);
  EXPECT_EQ(dock_.layout().itemHeight, 520);
  dock_.AplicarEstiloVSCode(false, 10);
  EXPECT_EQ(dock_.layout().itemHeight, 600);
  EXPECT_FALSE(dock_.layout().showCaptions);
  // Off keeps the look's colours until a theme is applied.
  dock_.setEstiloVSCode(false);
  EXPECT_EQ(dock_.normalBackColor(), RGB(52, 52, 52));
}

TEST_F(DockTest, InitPropertiesSetsTheDefaults) {
  // Two properties are changed beforehand, so the checks show that InitProperties restores them
  // and does not merely find them untouched.
  dock_.setItemGap(50);
  dock_.setImpresoraCheckable(false);
  dock_.InitProperties();
  EXPECT_EQ(dock_.layout().itemGap, 0);
  EXPECT_EQ(dock_.iconPx(), 42);
  // Follows from the icon size in pixels: 42 * 15 = 630.
  EXPECT_EQ(dock_.iconSize(), 630);
  EXPECT_TRUE(dock_.impresoraCheckable());
  EXPECT_EQ(dock_.count(), 19);
  EXPECT_EQ(dock_.style(), 1);  // the context theme without an INI file
}

TEST_F(DockTest, VSCodeSampleShowsItsOwnCaptions) {
  dock_.LoadVSCodeSample();
  ASSERT_EQ(dock_.count(), 6);
  EXPECT_EQ(dock_.item(2).caption, QStringLiteral("Source"));
  EXPECT_EQ(dock_.item(5).toolTip, QStringLiteral("Asistente"));
  // None of its keys has a picture: each shows its own caption, never the
  // name of the built-in picture of its slot.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(dock_.cell(i).picture, kNeutralPicture);
    EXPECT_EQ(dock_.CellCaption(i), dock_.item(i).caption);
    EXPECT_FALSE(dock_.CheckableAt(i));
  }
}

}  // namespace
