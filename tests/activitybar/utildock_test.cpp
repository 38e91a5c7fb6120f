// The painted control: its properties by name, clicks, hover, keys and
// focus, the form theming reaching it, and screenshots of the demo form
// (written to $ZQ_CAPTURAS when set).

#include "activitybar/ui/utildock.h"

#include "session/ui/estilo.h"
#include "support/entorno.h"
#include "support/temp_dir.h"
#include "ui_demobarra.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace activitybar;

namespace {

// Drives the UtilDock widget from outside, by property name, method call or Qt event, and reads
// the outcome from its signals, from dock() for item state and the active and hover index, from
// lastLayout() for geometry, or from the pixels of grab(). The fixture gives its tests a fresh bar
// and logs click and CheckClick in one list, so that their order can be compared. Tests that need
// a parent form, the focus or a particular environment build their own bars instead. Icon files
// come from Png, which draws a coloured disc and returns it as encoded bytes to be written to the
// temporary directory. Layout geometry counts 15 units to the pixel and is divided by 15 before it
// is used as a widget position.
QByteArray Png(int w, int h, QColor c) {
  QImage img(w, h, QImage::Format_ARGB32);
  // A new QImage starts with undefined pixels, so without this fill the area outside the disc
  // would be random.
  img.fill(Qt::transparent);
  // Comparing squared distances avoids a square root. For w = 64, 64 x 64 / 5 = 819, so pixels up
  // to about 28 from the centre are filled.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((x - w / 2) * (x - w / 2) + (y - h / 2) * (y - h / 2) < w * w / 5) img.setPixelColor(x, y, c);
  QByteArray bytes;
  QBuffer buf(&bytes);
  // QImage::save needs a device that is already open for writing; the encoded data lands in bytes.
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return bytes;
}

// The members are built in the order they are declared, so the temporary directory exists before
// the bar is constructed and is removed after the bar is gone.
class UtilDockTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir_{true};
  UtilDock bar_;
  QStringList events_;
  void SetUp() override {
    bar_.resize(640, 66);
    bar_.InitProperties();
    // Connected after InitProperties, so the log starts with what the test itself causes.
    QObject::connect(&bar_, &UtilDock::click, [this](const QString& k) { events_ << "click " + k; });
    QObject::connect(&bar_, &UtilDock::CheckClick,
                     [this](const QString& k, bool c) { events_ << QStringLiteral("check %1 %2").arg(k).arg(c); });
  }
  // Asks for the rectangle at each call, because showing an item or resizing the bar can move the
  // others. The result is in widget pixels.
  QPoint Centre(int i) const { return bar_.itemRect(i).center(); }
  // A pointer movement without a button, as the window system sends it.
  void Move(const QPoint& p) {
    QMouseEvent ev(QEvent::MouseMove, p, bar_.mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers before it returns, so a test can read hoverIndex() on the next line
    // without running the event loop.
    QCoreApplication::sendEvent(&bar_, &ev);
  }
};

TEST_F(UtilDockTest, EveryPublicPropertyByName) {
  const QStringList names{"SoloTitulo",
                          "ShowCaptions",
                          "MostrarTitulo",
                          "ConTitulo",
                          "Horizontal",
                          "ModoHorizontal",
                          "AutoOrientacion",
                          "Enabled",
                          "ItemHeight",
                          "ItemGap",
                          "TopOffset",
                          "TopBotones",
                          "ButtonGap",
                          "HorizontalStartPad",
                          "HorizontalGap",
                          "SeparacionBotones",
                          "GroupGap",
                          "GroupBreakAfterTag",
                          "GroupBreakTag",
                          "IconSize",
                          "IconPx",
                          "TamanoIcono",
                          "ImageFolder",
                          "DebugMode",
                          "ContextUserName",
                          "ContextDbName",
                          "EstiloVSCode",
                          "Estilo",
                          "Theme",
                          "NormalBackColor",
                          "ActiveBackColor",
                          "ActiveBarColor",
                          "ImpresoraCheckable",
                          "ImpresoraChecked",
                          "CompartirCheckable",
                          "CompartirChecked",
                          "NuevoEnabled",
                          "NuevoVisible",
                          "ConsultaEnabled",
                          "consultarVisible",
                          "CausEnabled",
                          "CausVisible",
                          "ProcesarIAEnabled",
                          "UnidadNegocioVisible"};
  const QMetaObject* mo = bar_.metaObject();
  for (const QString& n : names) {
    const int idx = mo->indexOfProperty(n.toLatin1().constData());
    // Ends the test at the first missing name, since an index of -1 leads to no property to
    // examine.
    ASSERT_GE(idx, 0) << n.toStdString();
    EXPECT_TRUE(mo->property(idx).isWritable()) << n.toStdString();
  }
  int named = 0;
  // Starts at the class's own properties. Counting from 0 would take in QWidget's updatesEnabled,
  // which also ends in "Enabled", and the total would be off.
  for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
    const QString n = QString::fromLatin1(mo->property(i).name());
    if (n.endsWith(QLatin1String("Enabled")) || n.endsWith(QLatin1String("Visible"))) ++named;
  }
  EXPECT_EQ(named, 48 + 1);  // the named items and the control's Enabled

  // Created after the lookups, so it records just the notices of the four assignments that follow.
  QSignalSpy notices(&bar_, &UtilDock::propertyChanged);
  EXPECT_TRUE(bar_.setProperty("TopBotones", 200.0f));
  EXPECT_TRUE(bar_.setProperty("SeparacionBotones", 15.0f));
  EXPECT_TRUE(bar_.setProperty("TamanoIcono", short{24}));
  EXPECT_TRUE(bar_.setProperty("NuevoEnabled", QStringLiteral("Falso")));
  QStringList names2;
  for (const auto& a : notices) names2 << a.at(0).toString();
  // An alias sends two notices, first for the property it stands for and then for itself.
  // NuevoEnabled is no alias here and sends one; its text "Falso" is read as false.
  EXPECT_EQ(names2, (QStringList{"TopOffset", "TopBotones", "ButtonGap", "SeparacionBotones", "IconPx", "TamanoIcono",
                                 "NuevoEnabled"}));
  EXPECT_EQ(bar_.property("TopOffset").toFloat(), 200);
  // ItemGap was not set directly: it reads the value given through SeparacionBotones.
  EXPECT_EQ(bar_.property("ItemGap").toFloat(), 15);
  // TamanoIcono was set to 24 pixels, and IconSize reports the same size in layout units: 24 x 15
  // = 360.
  EXPECT_EQ(bar_.property("IconSize").toFloat(), 360);
  EXPECT_FALSE(bar_.property("NuevoEnabled").toBool());
  // A value with no truth reading changes nothing.
  bar_.setProperty("NuevoVisible", QStringLiteral("quizas"));
  EXPECT_TRUE(bar_.property("NuevoVisible").toBool());
  // ConTitulo, ShowCaptions and MostrarTitulo are three names for one setting, so writing the
  // number 0 to one makes the other two read false.
  bar_.setProperty("ConTitulo", 0);
  EXPECT_FALSE(bar_.property("ShowCaptions").toBool());
  EXPECT_EQ(bar_.property("MostrarTitulo"), QVariant(false));
}

TEST_F(UtilDockTest, ClickingAnItemRaisesCheckClickThenClick) {
  // The item is shown first so that it has a place on the bar to click. Its index is then looked
  // up by key rather than assumed.
  bar_.SetItemVisible(QStringLiteral("IMPRESORA"), true);
  const int imp = bar_.dock().IndexOfKey(QStringLiteral("IMPRESORA"));
  QSignalSpy clicks(&bar_, &UtilDock::click);
  QTest::mouseClick(&bar_, Qt::LeftButton, {}, Centre(imp));
  // Both signals go into the same list, so this comparison also fixes their order: a CheckClick
  // handler runs before the click handler. The 1 is the state after the click.
  EXPECT_EQ(events_, (QStringList{"check IMPRESORA 1", "click IMPRESORA"}));
  EXPECT_TRUE(bar_.ImpresoraChecked());
  EXPECT_EQ(bar_.dock().activeIndex(), imp);
  ASSERT_EQ(clicks.size(), 1);
  EXPECT_EQ(clicks.at(0).at(0).toString(), QStringLiteral("IMPRESORA"));
  events_.clear();
  QTest::mouseClick(&bar_, Qt::LeftButton, {}, Centre(0));
  // NUEVO is not checkable, so its click leaves a single entry.
  EXPECT_EQ(events_, QStringList{"click NUEVO"});
  // A press on one item and a release on another is no click.
  events_.clear();
  QTest::mousePress(&bar_, Qt::LeftButton, {}, Centre(0));
  QTest::mouseRelease(&bar_, Qt::LeftButton, {}, Centre(1));
  QTest::mouseClick(&bar_, Qt::RightButton, {}, Centre(1));
  QTest::mouseClick(&bar_, Qt::LeftButton, {}, QPoint(630, 60));  // the background
  EXPECT_TRUE(events_.isEmpty());
}

TEST_F(UtilDockTest, DisabledControlIgnoresThePointerButNotTheKeys) {
  bar_.setProperty("Enabled", false);
  Move(Centre(1));
  QTest::mouseClick(&bar_, Qt::LeftButton, {}, Centre(1));
  // -1 means that no item is hovered. The move over item 1 had no effect, and neither did the
  // click after it.
  EXPECT_EQ(bar_.dock().hoverIndex(), -1);
  EXPECT_TRUE(events_.isEmpty());
  // Keys take another path than the pointer and still raise clicks with the control disabled.
  // Eight codes go in and six clicks come out, so not every code has an action.
  for (short code : {27, 113, 114, 115, 116, 117, 121, 112}) bar_.KeyAnalisis(code);
  EXPECT_EQ(events_, (QStringList{"click CANCELAR", "click GRABAR", "click NUEVO", "click REPORTE", "click CONSULTAR",
                                  "click BORRAR"}));
}

// A host hands its Qt key events over; they reach KeyAnalisis in the key
// numbering the lookup windows use.
TEST_F(UtilDockTest, QtKeysReachKeyAnalisis) {
  for (const Qt::Key k : {Qt::Key_F2, Qt::Key_Escape, Qt::Key_F3, Qt::Key_A}) {
    QKeyEvent ev(QEvent::KeyPress, k, Qt::NoModifier);
    // Qt numbers Escape and the function keys from 0x01000000 upwards, far from codes such as 27
    // and 113, so this overload has to translate before it can act. The A key raises nothing.
    bar_.KeyAnalisis(&ev);
  }
  EXPECT_EQ(events_, (QStringList{"click GRABAR", "click CANCELAR", "click NUEVO"}));
}

// An item whose key has no picture reads its own caption, and a click on it
// raises its own key.
TEST_F(UtilDockTest, ItemWithoutPictureShowsItsOwnCaption) {
  // Emptying the bar first gives the two new items the indexes 0 and 1 that the checks below use.
  bar_.dock().ClearItems();
  bar_.AddItem(QStringLiteral("NUEVO"), QStringLiteral("Nuevo"));
  bar_.AddItem(QStringLiteral("CHK"), QStringLiteral("Marcar"));
  EXPECT_EQ(bar_.dock().CellCaption(1), QStringLiteral("Marcar"));
  QTest::mouseClick(&bar_, Qt::LeftButton, {}, Centre(1));
  EXPECT_EQ(events_, QStringList{"click CHK"});
}

// A disabled item with a built-in picture is drawn in the disabled colour.
TEST_F(UtilDockTest, DisabledBuiltInItemIsGreyed) {
  // Counts the pixels of the first cell that have exactly the grey an enabled picture is drawn in.
  // It grabs the bar anew at each call, so the second count sees the repainted item. Blended edge
  // pixels do not match, which is why the checks ask for some or none and not for a fixed number.
  const auto tinta = [this] {
    const QImage img = bar_.grab().toImage();
    const QRect cell = bar_.itemRect(0);
    int n = 0;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence the <=
    // in both loops.
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left(); x <= cell.right(); ++x)
        if (img.pixelColor(x, y) == QColor(218, 218, 218)) ++n;
    return n;
  };
  // Shows that the colour is there to begin with; otherwise the zero expected after disabling
  // would also pass on an empty cell.
  EXPECT_GT(tinta(), 0);
  bar_.SetItemEnabled(QStringLiteral("NUEVO"), false);
  EXPECT_EQ(tinta(), 0);
}

TEST_F(UtilDockTest, HoverFollowsThePointerOverAvailableItems) {
  Move(Centre(2));
  EXPECT_EQ(bar_.dock().hoverIndex(), 2);
  bar_.SetItemEnabled(QStringLiteral("BORRAR"), false);
  Move(Centre(1));
  // Item 1 is BORRAR, now disabled. Moving onto it must clear the hover, not leave it on item 2
  // where the pointer was before.
  EXPECT_EQ(bar_.dock().hoverIndex(), -1);
  Move(Centre(3));
  EXPECT_EQ(bar_.dock().hoverIndex(), 3);
  Move(QPoint(630, 60));
  EXPECT_EQ(bar_.dock().hoverIndex(), -1);
  EXPECT_EQ(bar_.itemAt(QPoint(-5, -5)), -1);
}

TEST_F(UtilDockTest, CaptionAndBadgeOfAnItemCountForIt) {
  dir_.write(QStringLiteral("iconos/GRABAR.png"), Png(64, 64, Qt::green));
  bar_.LoadIconsFromFolder(dir_.file(QStringLiteral("iconos")));
  bar_.resize(80, 500);  // a column: the caption lies under the cell
  const int g = bar_.dock().IndexOfKey(QStringLiteral("GRABAR"));
  ASSERT_TRUE(bar_.dock().item(g).hasFileIcon);
  const ItemGeometry& geo = bar_.lastLayout().items[static_cast<size_t>(g)];
  // These two conditions make the test meaningful: with a hidden caption, or one drawn on the
  // cell, the point below would hit the cell itself and prove nothing about the caption.
  ASSERT_TRUE(geo.captionShown);
  ASSERT_FALSE(geo.captionOnCell);
  // Dividing by 15 turns layout units into the widget pixels that itemAt and the mouse events
  // expect.
  const QPoint caption(static_cast<int>(geo.caption.center().x() / 15), static_cast<int>(geo.caption.center().y() / 15));
  EXPECT_EQ(bar_.itemAt(caption), g);
  QTest::mouseClick(&bar_, Qt::LeftButton, {}, caption);
  EXPECT_EQ(events_, QStringList{"click GRABAR"});
  bar_.SetItemBadge(QStringLiteral("GRABAR"), 7);
  // Read from lastLayout() again, because setting a badge can change the layout; geo refers to the
  // earlier one and is not used past this point.
  const QRectF badge = bar_.lastLayout().items[static_cast<size_t>(g)].badge;
  EXPECT_EQ(bar_.itemAt(QPoint(static_cast<int>(badge.center().x() / 15), static_cast<int>(badge.center().y() / 15))), g);
}

TEST_F(UtilDockTest, LosingFocusClearsActiveAndHover) {
  QWidget window;
  // The window is the parent and deletes both the bar and the line edit when it goes out of scope,
  // so neither needs a delete.
  auto* bar = new UtilDock(&window);
  bar->InitProperties();
  auto* edit = new QLineEdit(&window);
  edit->move(0, 400);
  window.show();
  // Keyboard focus needs a visible window, so the test stops here if the window is never exposed.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->itemRect(2).center());
  EXPECT_EQ(bar->dock().activeIndex(), 2);
  // The bar must hold the focus before the line edit takes it, or there would be no focus loss to
  // react to.
  bar->setFocus();
  edit->setFocus();
  QCoreApplication::processEvents();
  EXPECT_EQ(bar->dock().activeIndex(), -1);
  EXPECT_EQ(bar->dock().hoverIndex(), -1);
}

TEST_F(UtilDockTest, FormThemingReachesTheBar) {
  QWidget form;
  form.setObjectName(QStringLiteral("frmPrueba"));
  auto* bar = new UtilDock(&form);
  bar->setObjectName(QStringLiteral("UtilDock1"));
  bar->InitProperties();
  // The theming code knows controls by a type name, so the bar has to report its own for the
  // form's style to reach it.
  EXPECT_EQ(session::NombreTipoControl(bar), QStringLiteral("UtilDock"));
  QSignalSpy notices(bar, &UtilDock::propertyChanged);
  // No style configured: style 4, whose bar theme is 5.
  session::AplicarEstiloFormulario(form, true);
  EXPECT_EQ(bar->Theme(), 5);
  EXPECT_EQ(bar->NormalBackColor(), ThemeFor(5).normalBack);
  ASSERT_GE(notices.size(), 1);
  EXPECT_EQ(notices.at(0).at(0).toString(), QStringLiteral("Theme"));
  session::AplicarEstiloFormulario(form, true, 2);
  // In the cases tested the bar's theme is the form's style plus one: style 4 gives 5, 2 gives 3
  // and 0 gives 1.
  EXPECT_EQ(bar->Estilo(), 3);
  session::AplicarEstiloFormulario(form, true, 0);
  EXPECT_EQ(bar->Estilo(), 1);
  EXPECT_EQ(bar->ActiveBarColor(), ThemeFor(1).activeBar);
}

TEST(UtilDockFuente, CaptionFontOfTheUserAndDatabase) {
  testsupport::TempDir dir(true);
  // The user and database names select the INI section: "ana" and "Ventas" in capitals, joined by
  // an underscore and followed by "Font", give [ANA_VENTASFont]. They must be set before a bar is
  // created.
  testsupport::ScopedEnvs entorno{{"USERNAME", "ana"}, {"TRV_DBNAME", "Ventas"}};
  {
    UtilDock sinIni;
    EXPECT_EQ(sinIni.captionFontFamily(), QStringLiteral("Segoe UI"));
  }
  // The spaces around Tahoma must be trimmed, and the section of the other database must not be
  // picked up.
  dir.write(QStringLiteral("program/RB774pz.INI"), "[ANA_VENTASFont]\r\nFont= Tahoma \r\n[ANA_OTRAFont]\r\nFont=Arial\r\n");
  {
    UtilDock conIni;
    EXPECT_EQ(conIni.captionFontFamily(), QStringLiteral("Tahoma"));
  }
  // This overwrites the file. An empty font name counts as none, so the bar returns to its default
  // family.
  dir.write(QStringLiteral("program/RB774pz.INI"), "[ANA_VENTASFont]\r\nFont=\r\n");
  {
    UtilDock vacio;
    EXPECT_EQ(vacio.captionFontFamily(), QStringLiteral("Segoe UI"));
  }
}

TEST_F(UtilDockTest, CorruptIconPaintsTheEmptyBox) {
  dir_.write(QStringLiteral("iconos/NUEVO.png"), "not an image");
  bar_.LoadIconsFromFolder(dir_.file(QStringLiteral("iconos")));
  // The flag says that a file was found for the key, not that it could be decoded, so painting has
  // to cope with an icon that yields no picture.
  EXPECT_TRUE(bar_.dock().item(0).hasFileIcon);
  const QImage img = bar_.grab().toImage();
  // Color keeps red in the lowest byte, then green, then blue, so the comparison below takes the
  // theme colour apart byte by byte to build a QColor.
  const QRect cell = bar_.itemRect(0);
  // The box shows the item's background only.
  EXPECT_EQ(img.pixelColor(cell.center()),
            QColor(ThemeFor(bar_.Theme()).normalBack & 0xFF, (ThemeFor(bar_.Theme()).normalBack >> 8) & 0xFF,
                   (ThemeFor(bar_.Theme()).normalBack >> 16) & 0xFF));
}

// Screenshots of the demo form: a row and a column in every theme, the VS
// Code look and title-only mode, at font sizes 9 and 11.
class Capturas : public ::testing::TestWithParam<int> {};

TEST_P(Capturas, DemoFormInEveryTheme) {
  testsupport::TempDir dir(true);
  dir.write(QStringLiteral("iconos/GRABAR.png"), Png(64, 64, QColor(80, 200, 120)));
  dir.write(QStringLiteral("iconos/CERRAR.png"), Png(48, 48, QColor(230, 90, 90)));
  QWidget form;
  Ui::frmDemoBarra ui;
  ui.setupUi(&form);
  QFont f = form.font();
  // The test parameter is the point size. It is set on the form before the bars are initialised,
  // and they inherit it as child widgets.
  f.setPointSize(GetParam());
  form.setFont(f);
  // Gives both bars the same mix of states, so that one picture shows file icons, a checked item,
  // badges, attention, a disabled item and an active one. The count of 120 is above the 99 limit
  // and reads "99+".
  for (UtilDock* bar : {ui.UtilDock1, ui.UtilDock2}) {
    bar->InitProperties();
    bar->LoadIconsFromFolder(dir.file(QStringLiteral("iconos")));
    bar->SetItemVisible(QStringLiteral("IMPRESORA"), true);
    bar->SetItemChecked(QStringLiteral("IMPRESORA"), true);
    bar->SetItemBadge(QStringLiteral("CONSULTAR"), 7);
    bar->SetItemBadge(QStringLiteral("GRABAR"), 120);
    bar->SetItemAttention(QStringLiteral("BORRAR"), true);
    bar->SetItemEnabled(QStringLiteral("CANCELAR"), false);
    bar->SetActive(QStringLiteral("REPORTE"));
    bar->AddItem(QStringLiteral("CHK"), QStringLiteral("Marcar"));
    // Deliberately long, to show how a caption that does not fit is drawn; the check for cut
    // captions below skips it.
    bar->AddItem(QStringLiteral("LARGO"), QStringLiteral("Conciliacion bancaria mensual"));
  }
  ui.UtilDock2->setProperty("ShowCaptions", true);
  // Without the variable this is empty: the form is still grabbed and checked in every look, but
  // no file is written.
  const QString carpeta = qEnvironmentVariable("ZQ_CAPTURAS");
  const auto capturar = [&](const QString& nombre) {
    const QImage img = form.grab().toImage();
    EXPECT_FALSE(img.isNull());
    if (!carpeta.isEmpty()) {
      QDir().mkpath(carpeta);
      img.save(QStringLiteral("%1/barra_%2_%3.png").arg(carpeta, nombre).arg(GetParam()));
    }
  };
  // The cells grow with the font: no caption of the standard items is cut.
  for (UtilDock* bar : {ui.UtilDock1, ui.UtilDock2}) {
    const auto& items = bar->lastLayout().items;
    for (int i = 0; i < int(items.size()); ++i) {
      // An item without a place in the layout has no caption to judge.
      if (!items[size_t(i)].placed || bar->dock().item(i).key == QStringLiteral("LARGO")) continue;
      // A caption that had to be shortened ends in "...", so this fails when a cell is too narrow
      // for the font. The message shows the full and the shortened text.
      EXPECT_FALSE(items[size_t(i)].captionText.endsWith(QStringLiteral("...")))
          << bar->dock().item(i).caption.toStdString() << " -> " << items[size_t(i)].captionText.toStdString();
    }
  }
  for (short tema = 1; tema <= 5; ++tema) {
    ui.UtilDock1->ApplyColorStyle(tema);
    ui.UtilDock2->ApplyColorStyle(tema);
    // Changing the theme must not turn a bar: the first stays a row and the second a column.
    EXPECT_EQ(ui.UtilDock1->lastLayout().horizontal, true);
    EXPECT_EQ(ui.UtilDock2->lastLayout().horizontal, false);
    capturar(QStringLiteral("tema%1").arg(tema));
  }
  ui.UtilDock1->setProperty("EstiloVSCode", true);
  ui.UtilDock2->setProperty("EstiloVSCode", true);
  capturar(QStringLiteral("vscode"));
  // Only the first bar changes for the last picture; the second keeps the look it had in the one
  // before.
  ui.UtilDock1->ApplyColorStyle(2);
  ui.UtilDock1->setProperty("SoloTitulo", true);
  capturar(QStringLiteral("titulos"));
}

// The size is also part of the file name, as in barra_tema1_9.png, so the two runs do not
// overwrite each other's pictures.
INSTANTIATE_TEST_SUITE_P(Fuentes, Capturas, ::testing::Values(9, 11));

}  // namespace
