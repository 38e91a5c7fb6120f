// The settings stored with the host window: names, order, skipped defaults
// and what wins when a saved form is loaded.

#include "activitybar/persistencia.h"

#include "recording_host.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace activitybar;

namespace {

// A store that also writes down every call, in order.
class RecordingBag : public MemoryPropertyBag {
 public:
  // Holds the name of each write call, including those whose value the base class then drops as a
  // default. Comparing it with pairs() tells what was offered from what was kept.
  QStringList writes, reads;
  QVariant read(const QString& name, const QVariant& def) override {
    reads << name;
    return MemoryPropertyBag::read(name, def);
  }
  void write(const QString& name, const QVariant& value, const QVariant& def) override {
    writes << name;
    MemoryPropertyBag::write(name, value, def);
  }
};

class Persistencia : public ::testing::Test {
 protected:
  // host_ must outlive dock_ and the docks made by Loaded, since they all point to it.
  testsupport::TempDir dir_{true};
  abtest::RecordingHost host_;
  Dock dock_{&host_};
  void SetUp() override { dock_.InitProperties(); }
  // Loads into a newly built dock that has not been through InitProperties, so whatever the tests
  // see was set by the constructor or by LoadProperties, never carried over from dock_.
  Dock Loaded(RecordingBag& bag) {
    Dock d(&host_);
    LoadProperties(d, bag);
    return d;
  }
};

TEST_F(Persistencia, SavesEveryNameInOrderAndSkipsDefaults) {
  RecordingBag bag;
  // These five settings are brought to the values the saver treats as defaults; otherwise they
  // would be stored and the check on pairs() below would find more than the item flags.
  dock_.setIconPx(32);
  dock_.setEstilo(2);
  dock_.setNormalBackColor(RGB(52, 52, 52));
  dock_.setActiveBackColor(RGB(64, 64, 64));
  dock_.setActiveBarColor(RGB(255, 255, 255));
  SaveProperties(dock_, bag);
  // The list is compared as a whole, so order counts as well as spelling. Aliases such as ItemGap,
  // ButtonGap and SeparacionBotones are each written under their own name.
  QStringList expected{"Enabled",
                       "ShowCaptions",
                       "SoloTitulo",
                       "MostrarTitulo",
                       "ConTitulo",
                       "Horizontal",
                       "ModoHorizontal",
                       "AutoOrientacion",
                       "ItemHeight",
                       "ItemGap",
                       "ButtonGap",
                       "SeparacionBotones",
                       "TopOffset",
                       "TopBotones",
                       "HorizontalStartPad",
                       "HorizontalGap",
                       "GroupGap",
                       "GroupBreakAfterTag",
                       "GroupBreakTag",
                       "IconSize",
                       "IconPx",
                       "TamanoIcono",
                       "Estilo",
                       "Theme",
                       "NormalBackColor",
                       "ActiveBackColor",
                       "ActiveBarColor",
                       "ImageFolder",
                       "ContextUserName",
                       "ContextDbName",
                       "DebugMode",
                       "EstiloVSCode",
                       "ImpresoraCheckable",
                       "ImpresoraChecked",
                       "CompartirCheckable",
                       "CompartirChecked"};
  // The stems are part of the stored format: the comparison respects letter case, so the
  // lower-case "consultar" must stay as it is.
  for (const char* stem :
       {"Nuevo",    "Borrar",    "Reporte",   "consultar", "Planilla", "Cancelar",      "Grabar",   "Cerrar",
        "Cliente",  "Pedido",    "Remito",    "Cajero",    "Caja",     "UnidadNegocio", "Importar", "ProcesarIA",
        "Pantalla", "Impresora", "Compartir", "Ajustes",   "Cambiar",  "Change",        "Caus"}) {
    // Each stem adds two names, Enabled before Visible: 23 stems give 46 flags after the 36
    // settings.
    expected << QLatin1String(stem) + QStringLiteral("Enabled") << QLatin1String(stem) + QStringLiteral("Visible");
  }
  EXPECT_EQ(bag.writes, expected);
  // All settings at their defaults: only the item flags are stored.
  QStringList stored;
  for (const auto& p : bag.pairs()) stored << p.first;
  // mid(36) skips the settings and leaves the 46 item flags. They are stored whatever their value,
  // true or false.
  EXPECT_EQ(stored, expected.mid(36));
  // An invalid QVariant serves as the default, so a missing name could not pass for a stored true
  // or false.
  EXPECT_EQ(bag.read(QStringLiteral("NuevoVisible"), QVariant()), QVariant(true));
  // There is no CAUS item, and its flag is stored as false; PLANILLA is an item, but hidden by
  // default.
  EXPECT_EQ(bag.read(QStringLiteral("CausEnabled"), QVariant()), QVariant(false));
  EXPECT_EQ(bag.read(QStringLiteral("PlanillaVisible"), QVariant()), QVariant(false));
}

TEST_F(Persistencia, ChangedSettingsAreStoredAndReadBack) {
  dock_.setItemHeight(600);
  dock_.setItemGap(45);
  dock_.setIconPx(32);
  dock_.setHorizontal(true);
  dock_.setGroupBreakAfterTag(QStringLiteral("grabar"));
  dock_.setImpresoraChecked(true);
  dock_.SetItemEnabled(QStringLiteral("BORRAR"), false);
  dock_.SetItemVisible(QStringLiteral("PLANILLA"), true);
  RecordingBag bag;
  SaveProperties(dock_, bag);
  EXPECT_EQ(bag.read(QStringLiteral("ItemHeight"), {}).toFloat(), 600);
  EXPECT_FALSE(bag.contains(QStringLiteral("IconPx")));  // 32 is the stored default
  // IconSize is the same size in twips: 32 * 15 = 480, which is also its default.
  EXPECT_FALSE(bag.contains(QStringLiteral("IconSize")));
  // The changed gap and break key are stored under their aliases too, not only under the main
  // names.
  EXPECT_TRUE(bag.contains(QStringLiteral("ButtonGap")));
  EXPECT_TRUE(bag.contains(QStringLiteral("GroupBreakTag")));

  // Only the stored pairs are copied, so settings skipped as defaults are absent here and the
  // loader has to supply them. That is how iconPx comes back as 32.
  RecordingBag again;
  for (const auto& p : bag.pairs()) again.set(p.first, p.second);
  const Dock d = Loaded(again);
  EXPECT_EQ(d.layout().itemHeight, 600);
  EXPECT_EQ(d.layout().itemGap, 45);
  EXPECT_EQ(d.iconPx(), 32);
  EXPECT_EQ(d.iconSize(), 480);
  EXPECT_TRUE(d.layout().horizontal);
  // Nothing in this test sets AutoOrientacion; choosing the direction explicitly is what turns it
  // off.
  EXPECT_FALSE(d.layout().autoOrientacion);
  // Set as "grabar" and read back in upper case.
  EXPECT_EQ(d.layout().groupBreakAfterTag, QStringLiteral("GRABAR"));
  EXPECT_TRUE(d.impresoraChecked());
  EXPECT_EQ(d.count(), 19);
  EXPECT_FALSE(d.ItemEnabled(QStringLiteral("BORRAR")));
  EXPECT_TRUE(d.ItemVisible(QStringLiteral("PLANILLA")));
}

TEST_F(Persistencia, LoadPrecedenceOfTheAliases) {
  struct Caso {
    QList<QPair<QString, QVariant>> stored;
    float gap;
  };
  // ButtonGap beats SeparacionBotones, and either beats ItemGap. A lone ItemGap of 30 loads as 0,
  // while 45 stays 45. Values below -300 are raised to it, and text holding a number is converted.
  const Caso casos[] = {
      {{}, 0},
      {{{"ItemGap", 30}}, 0},
      {{{"ItemGap", 45}}, 45},
      {{{"ItemGap", 45}, {"ButtonGap", 60}}, 60},
      {{{"ItemGap", 45}, {"SeparacionBotones", 75}}, 75},
      {{{"ButtonGap", 60}, {"SeparacionBotones", 75}}, 60},
      {{{"ItemGap", -500}}, -300},
      {{{"ItemGap", QStringLiteral("50")}}, 50},
      {{{"ItemGap", QStringLiteral("mucho")}}, 0},  // no number: counts as absent
  };
  for (const Caso& c : casos) {
    RecordingBag bag;
    for (const auto& p : c.stored) bag.set(p.first, p.second);
    EXPECT_EQ(Loaded(bag).layout().itemGap, c.gap) << c.stored.size();
  }

  RecordingBag bag;
  bag.set(QStringLiteral("ShowCaptions"), false);
  // The bag is added to step by step: MostrarTitulo overrides ShowCaptions, then ConTitulo
  // overrides both.
  bag.set(QStringLiteral("MostrarTitulo"), true);
  EXPECT_TRUE(Loaded(bag).layout().showCaptions);
  bag.set(QStringLiteral("ConTitulo"), false);
  EXPECT_FALSE(Loaded(bag).layout().showCaptions);

  RecordingBag h;
  h.set(QStringLiteral("ModoHorizontal"), true);
  EXPECT_TRUE(Loaded(h).layout().horizontal);
  RecordingBag t;
  // The alias counts only while the main name is absent: TopBotones gives 77 until TopOffset is
  // stored with 5. The captions above work the other way round, with the alias winning.
  t.set(QStringLiteral("TopBotones"), 77);
  EXPECT_EQ(Loaded(t).layout().topOffset, 77);
  t.set(QStringLiteral("TopOffset"), 5);
  EXPECT_EQ(Loaded(t).layout().topOffset, 5);
  RecordingBag g;
  // The break key is trimmed and upper-cased on loading, and GroupBreakAfterTag then wins over
  // this alias.
  g.set(QStringLiteral("GroupBreakTag"), QStringLiteral(" nuevo "));
  EXPECT_EQ(Loaded(g).layout().groupBreakAfterTag, QStringLiteral("NUEVO"));
  g.set(QStringLiteral("GroupBreakAfterTag"), QStringLiteral("cerrar"));
  EXPECT_EQ(Loaded(g).layout().groupBreakAfterTag, QStringLiteral("CERRAR"));

  // The setters' limits do not apply to stored values.
  RecordingBag raw;
  raw.set(QStringLiteral("ItemHeight"), 300);
  raw.set(QStringLiteral("GroupGap"), -50);
  // The gap's floor still holds for a stored value: -900 becomes -300, just as ItemGap -500 does
  // above.
  raw.set(QStringLiteral("HorizontalGap"), -900);
  const Dock d = Loaded(raw);
  EXPECT_EQ(d.layout().itemHeight, 300);
  EXPECT_EQ(d.layout().groupGap, -50);
  EXPECT_EQ(d.layout().horizontalGap, -300);
}

TEST_F(Persistencia, IconSizeAliases) {
  struct Caso {
    QList<QPair<QString, QVariant>> stored;
    short px;
  };
  // IconSize is in twips, 15 to the pixel, so 630 gives 42. IconPx beats IconSize, and TamanoIcono
  // beats IconPx. With nothing stored the size is 32, but a stored zero or negative size gives 42.
  const Caso casos[] = {
      {{}, 32},
      {{{"IconSize", 630}}, 42},
      {{{"IconSize", 630}, {"IconPx", 20}}, 20},
      {{{"IconPx", 20}, {"TamanoIcono", 24}}, 24},
      {{{"TamanoIcono", 0}}, 42},
      {{{"IconPx", -3}}, 42},
  };
  for (const Caso& c : casos) {
    RecordingBag bag;
    for (const auto& p : c.stored) bag.set(p.first, p.second);
    const Dock d = Loaded(bag);
    EXPECT_EQ(d.iconPx(), c.px) << c.stored.size();
    // Whichever name supplied the size, the twip value must follow the pixels: 20 px gives 300.
    EXPECT_EQ(d.iconSize(), c.px * 15.0f);
  }
}

TEST_F(Persistencia, ThemeColoursAndIconFolderNeverComeFromTheStore) {
  // The ini file has a section for VENTAS, the same database as in the stored context below, so a
  // theme looked up with that context would differ from the one expected.
  dir_.write(QStringLiteral("program/rb774pz.ini"),
             "[KestGestion]\r\nPathSistema=/sistema/kest\r\n[UtilDockBar_VENTAS]\r\nEstilo=3\r\n");
  RecordingBag bag;
  bag.set(QStringLiteral("Estilo"), 5);
  bag.set(QStringLiteral("Theme"), 5);
  bag.set(QStringLiteral("NormalBackColor"), RGB(1, 2, 3));
  // Must be ignored: the folder comes from PathSistema plus img_menu.
  bag.set(QStringLiteral("ImageFolder"), QStringLiteral("/otra/"));
  bag.set(QStringLiteral("ContextUserName"), QStringLiteral(" ana "));
  bag.set(QStringLiteral("ContextDbName"), QStringLiteral("ventas"));
  bag.set(QStringLiteral("CompartirChecked"), true);  // taken even while not checkable
  const Dock d = Loaded(bag);
  // The context was empty when the theme was looked up: the library's
  // default index 0 (theme 1), not the stored context's theme 4.
  EXPECT_EQ(d.style(), 1);
  EXPECT_EQ(d.normalBackColor(), ThemeFor(1).normalBack);
  EXPECT_EQ(d.imageFolder(), QStringLiteral("/sistema/kest/img_menu/"));
  EXPECT_EQ(d.contextUserName(), QStringLiteral("ana"));
  EXPECT_EQ(d.contextDbName(), QStringLiteral("ventas"));
  EXPECT_TRUE(d.compartirChecked());
  EXPECT_FALSE(d.compartirCheckable());
  // Without PathSistema: the program folder's img_menu.
  dir_.write(QStringLiteral("program/rb774pz.ini"), "[KestGestion]\r\nOtra=1\r\n");
  // The ini file was rewritten just above, so this load must read it again and not reuse the
  // earlier path.
  RecordingBag empty;
  EXPECT_EQ(Loaded(empty).imageFolder(), dir_.programFolder() + QStringLiteral("/img_menu/"));
}

TEST_F(Persistencia, LoadingLaysOutOnceAndAppliesTheVSCodeLookLast) {
  RecordingBag bag;
  bag.set(QStringLiteral("EstiloVSCode"), true);
  bag.set(QStringLiteral("ConTitulo"), false);
  bag.set(QStringLiteral("CausEnabled"), true);  // no such item: nothing
  // Built here and not through Loaded, so that the calls made by the constructor can be cleared
  // and only those of LoadProperties are counted.
  Dock d(&host_);
  host_.calls.clear();
  LoadProperties(d, bag);
  EXPECT_EQ(host_.count(QStringLiteral("relayout")), 2);  // the bracket's, then the icon refresh's
  EXPECT_EQ(host_.notices(), QStringList{});
  // The VSCode colours replace the theme's, and the item height becomes 600 although none was
  // stored; applied any earlier, the look could be overwritten by the other settings.
  EXPECT_EQ(d.normalBackColor(), kVSCodeColors.normalBack);
  EXPECT_EQ(d.layout().itemHeight, 600);
  EXPECT_FALSE(d.ItemEnabled(QStringLiteral("CAUS")));
  // The update bracket opened for loading is closed again.
  EXPECT_EQ(d.updateDepth(), 0);
}

TEST(PropertyBag, WriteSkipsTheDefaultWhateverTheNumberType) {
  MemoryPropertyBag bag;
  // A float 520 equals an int 520 here: numbers are compared by value, not by QVariant type.
  bag.write(QStringLiteral("a"), 520.0f, 520);
  bag.write(QStringLiteral("b"), short{32}, 32);
  bag.write(QStringLiteral("c"), false, false);
  bag.write(QStringLiteral("d"), QString(), QString());
  bag.write(QStringLiteral("e"), 0, false);           // a number is not a truth value
  bag.write(QStringLiteral("f"), false, QVariant());  // no default: always stored
  QStringList names;
  for (const auto& p : bag.pairs()) names << p.first;
  EXPECT_EQ(names, (QStringList{"e", "f"}));
  // Stored as "f" and found as "F", so names are read without regard to case; the stored false
  // wins over the default true.
  EXPECT_EQ(bag.read(QStringLiteral("F"), true), QVariant(false));
  // A name that was never stored returns the caller's default.
  EXPECT_EQ(bag.read(QStringLiteral("g"), 7), QVariant(7));
}

}  // namespace
