// The console's windows, offscreen: controls found by name, clicked and
// typed into; what they show and what they save. With ZQ_CAPTURAS naming a
// folder, each window is also saved there as PNG at font sizes 9 and 11.

#include "banco_consola.h"
#include "support/capturas.h"
#include "console/ajustes.h"
#include "console/desatendido.h"
#include "console/ui/consola.h"
#include "console/ui/frmbackup.h"
#include "console/ui/frmdir.h"
#include "console/ui/frminfo.h"
#include "console/ui/frmnube.h"
#include "console/ui/frmtareaprogramada.h"
#include "platform/textfile.h"
#include "platform/clock.h"
#include "platform/regional.h"
#include "session/ui/barraestado.h"
#include "session/ui/fss_statusch.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <functional>
#include <map>
#include <tuple>

namespace {

using namespace console;
using consolatest::BancoConsola;

// Finds a child by its object name and reports the name if it is not there. ASSERT macros cannot
// be used in a function that returns a value, so the failure is noted and the null pointer goes
// back to the caller.
template <class T>
T* Hijo(QWidget& w, const char* nombre) {
  T* c = w.findChild<T*>(QString::fromLatin1(nombre));
  EXPECT_TRUE(c) << nombre;
  return c;
}

void Capturar(QWidget& w, const QString& nombre) { testsupport::CapturarEnTamanos(w, nombre); }

// Sets the same start for each window test: two databases in BASES.TXT, of which VENTAS alone has
// a BCK_ row and so comes up ticked. The connections, the temporary folder, the prompt queue and
// the recording engine come from BancoConsola.
class Ventanas : public BancoConsola {
 protected:
  void SetUp() override {
    // The base comes first, because the folder and the databases filled below are its work.
    BancoConsola::SetUp();
    plat::writeLines(dir.file(QStringLiteral("program/BASES.TXT")),
                     {QStringLiteral("Ventas,VENTAS,VENTAS,xx,LOCALHOST"), QStringLiteral("Otra,OTRA,OTRA,xx,LOCALHOST")});
    Ejecuta(session::NombreBaseEstadisticas(),
            QStringLiteral("INSERT INTO TA_CONFIGURACION (CLAVE, GRUPO, VALOR, VALORAUX, PoliticaNegocio) VALUES "
                           "('BCK_VENTAS', 'DATOS', 'SI', 'LOCALHOST', 0)"));
    // NombreEjecutable hands out a reference to a name shared by the whole process, and that name
    // decides which mode the task window opens in. It is cleared before and after each test so
    // that one test's mode does not reach the next.
    FrmTareaProgramada::NombreEjecutable().clear();
  }
  void TearDown() override {
    FrmTareaProgramada::NombreEjecutable().clear();
    BancoConsola::TearDown();
  }
};

TEST_F(Ventanas, CargaDeLaVentanaPrincipal) {
  FrmBackup v;
  EXPECT_EQ(v.windowTitle(), QStringLiteral("BACKUP para base de Datos SQL Server"));
  auto* tabs = Hijo<QTabWidget>(v, "SSTab1");
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_FALSE(tabs->isTabVisible(1));
  EXPECT_EQ(Hijo<QGroupBox>(v, "Frame2")->title(), QStringLiteral("Informacion: VENTAS"));
  EXPECT_EQ(Hijo<QLabel>(v, "lblBasesSelecionada")->text(), QStringLiteral("VENTAS"));
  EXPECT_EQ(Hijo<QComboBox>(v, "CmbPeriodicidad")->count(), 4);
  EXPECT_FALSE(v.Estado()->isVisible());
  auto* lista = Hijo<QTreeWidget>(v, "lstBases");
  // OTRA is listed too, unticked, because it has no BCK_ row. The rows are indexed below, so their
  // number must be certain first.
  ASSERT_EQ(lista->topLevelItemCount(), 2);
  // Ticked rows first.
  EXPECT_EQ(lista->topLevelItem(0)->text(0), QStringLiteral("VENTAS"));
  EXPECT_EQ(lista->topLevelItem(0)->checkState(0), Qt::Checked);
  // The tag marks the box as an hour field; the destination box is found by its stored name, so
  // both ways of reaching a box must agree.
  EXPECT_EQ(v.TxtFields(1)->property("Tag").toString(), QStringLiteral("FMTHORA"));
  EXPECT_EQ(v.CampoPorNombre(QStringLiteral("DESTINO_BCK")), v.TxtFields(0));
  Capturar(v, QStringLiteral("FrmBackup"));
  // Page 1 is skipped here because it is hidden, and it is shown further down just long enough to
  // be captured.
  for (int i : {2, 3}) {
    tabs->setCurrentIndex(i);
    Capturar(v, QStringLiteral("FrmBackup_pestana%1").arg(i));
  }
  tabs->setTabVisible(1, true);
  tabs->setCurrentIndex(1);
  Capturar(v, QStringLiteral("FrmBackup_restore"));
}

// The bar's seven panels, filled by the load: version, server, database,
// user, till, the date and the message; each one in view. The start asks
// nothing of the operator.
TEST_F(Ventanas, LaBarraDeEstadoMuestraSusPaneles) {
  FrmBackup v;
  v.show();
  // Widths and positions are real only after the window has been laid out, so the test waits for
  // it to be exposed before it measures the panels.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
  auto* barra = Hijo<QStatusBar>(v, "sbStatusBar");
  // Panels are numbered from 1, not from 0.
  const auto texto = [&](int i) { return session::PanelBarra(*barra, i)->text(); };
  const session::VersionPrograma ver = session::VersionDelPrograma();
  EXPECT_EQ(texto(1), QStringLiteral("V.%1.%2.%3").arg(ver.mayor).arg(ver.menor).arg(ver.revision));
  EXPECT_EQ(texto(2), QStringLiteral("Srv: ") + sesiontest::kServidor);
  EXPECT_EQ(texto(3), QStringLiteral("Db: VENTAS"));
  EXPECT_EQ(texto(4), QStringLiteral("Uid: VENTAS"));
  EXPECT_EQ(texto(5), QStringLiteral("1 CAJA 1"));  // the till the bar added
  EXPECT_EQ(texto(6), plat::regional::shortDate(plat::now().date()));
  EXPECT_EQ(texto(7), QString());
  // A panel can be visible and still be squeezed to nothing or pushed past the edge, so its width
  // and its right side are checked as well.
  for (int i = 1; i <= 7; ++i) {
    QLabel* p = session::PanelBarra(*barra, i);
    EXPECT_TRUE(p->isVisible()) << i;
    EXPECT_GT(p->width(), 10) << i;
    EXPECT_LE(p->geometry().right(), barra->width()) << i;
  }
  EXPECT_TRUE(prompts->asked().empty());
  EXPECT_EQ(prompts->unexpected(), 0);
}

// While the backup runs, the status strip shows at its design size.
TEST_F(Ventanas, LaTiraDeEstadoSeVeDuranteElBackup) {
  FrmBackup v;
  v.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
  v.TxtFields(0)->setText(dir.file(QStringLiteral("bck")));
  // Stays an invalid size of -1 by -1 if the strip is never seen, which makes the size checks
  // below fail.
  QSize vista;
  // The page's controls stay where they are when the run starts and ends.
  const auto lugares = [&] {
    QList<QRect> r;
    for (const char* nombre : {"Command2", "Frame2", "CmdEjecutar", "LblInfo"}) {
      auto* w = Hijo<QWidget>(v, nombre);
      // Positions are taken relative to the window, so a shift of a parent container is caught as
      // well as a shift of the control itself.
      r << QRect(w->mapTo(&v, QPoint()), w->size());
    }
    return r;
  };
  QApplication::processEvents();
  const QList<QRect> antes = lugares();
  QList<QRect> durante;
  // The test engine calls this while the backup is under way, the one moment at which the strip
  // can be seen. Events are processed first so that showing the strip has had its effect on the
  // layout before anything is measured.
  motor.durante = [&] {
    QApplication::processEvents();
    if (v.Estado()->isVisible()) vista = v.Estado()->size();
    durante = lugares();
  };
  QTest::mouseClick(Hijo<QPushButton>(v, "CmdEjecutar"), Qt::LeftButton);
  // One call means the hook ran once, so the sizes and places recorded there belong to this run.
  ASSERT_EQ(motor.llamadas.size(), 1);
  EXPECT_GE(vista.width(), 330);
  EXPECT_GE(vista.height(), 68);
  EXPECT_FALSE(v.Estado()->isVisible());
  // Lets the layout settle after the strip has been hidden; without it the places compared could
  // be the earlier ones.
  QApplication::processEvents();
  EXPECT_EQ(durante, antes);
  EXPECT_EQ(lugares(), antes);
}

// The keyboard's tab moves (Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDn, Ctrl+PgUp)
// walk the visible tabs and never open the hidden restore page.
TEST_F(Ventanas, ElTecladoNoAbreLaPaginaOcultaDeRestaurar) {
  FrmBackup v;
  v.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
  auto* tabs = Hijo<QTabWidget>(v, "SSTab1");
  // With Shift held, the Tab key arrives as Key_Backtab, so that is the key to send.
  const std::pair<Qt::Key, Qt::KeyboardModifiers> teclas[] = {{Qt::Key_Tab, Qt::ControlModifier},
                                                              {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier},
                                                              {Qt::Key_PageDown, Qt::ControlModifier},
                                                              {Qt::Key_PageUp, Qt::ControlModifier}};
  for (const auto& [tecla, mods] : teclas) {
    QList<int> vistas;
    // The visible pages are 0, 2 and 3, so five presses go all the way round and pass the gap of
    // page 1 more than once: forwards the walk is 2, 3, 0, 2, 3.
    for (int i = 0; i < 5; ++i) {
      QTest::keyClick(tabs, tecla, mods);
      vistas << tabs->currentIndex();
    }
    EXPECT_FALSE(vistas.contains(1)) << tecla;
    // The Tab moves have to reach both pages beyond the hidden one. For the page keys it is enough
    // that they do not land on it.
    if (tecla == Qt::Key_Tab || tecla == Qt::Key_Backtab) {
      EXPECT_TRUE(vistas.contains(2) && vistas.contains(3)) << tecla;
    }
  }
}

// From inside a text box Ctrl+Tab and Ctrl+Shift+Tab change page at the
// first press, and pass through no box's validation on the way; Ctrl+Enter
// is no advance key either.
TEST_F(Ventanas, CtrlTabCambiaDePaginaDesdeUnaCaja) {
  FrmBackup v;
  v.show();
  // Keyboard focus is given only inside an active window, so the window is made active before any
  // box is asked to take it.
  QApplication::setActiveWindow(&v);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&v));
  auto* tabs = Hijo<QTabWidget>(v, "SSTab1");
  tabs->setCurrentIndex(2);
  QLineEdit* nube = v.TxtFields(13);
  // A folder with a quote in it is a value the validation objects to. If a key below passed
  // through that validation, a prompt would appear and the last check of the test would catch it.
  nube->setText(QStringLiteral("/no/existe/\"x"));
  nube->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return nube->hasFocus(); }));
  QTest::keyClick(nube, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_TRUE(nube->hasFocus());
  QTest::keyClick(nube, Qt::Key_Tab, Qt::ControlModifier);
  // One press goes from page 2 to page 3. A second press needed just to leave the box would show
  // as the index still being 2.
  EXPECT_EQ(tabs->currentIndex(), 3);
  tabs->setCurrentIndex(2);
  nube->setFocus();
  QTest::keyClick(nube, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  // Going back from page 2 skips the hidden page 1.
  EXPECT_EQ(tabs->currentIndex(), 0);
  // From the list too.
  auto* lista = Hijo<QTreeWidget>(v, "lstBases");
  // The list is on page 3, so that page has to be in front before the list can take the focus.
  // From there, the last page, the next one is page 0.
  tabs->setCurrentIndex(3);
  lista->setFocus();
  QTest::keyClick(lista, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(tabs->currentIndex(), 0);
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(prompts->asked().empty()) << prompts->asked().front().text.toStdString();
}

// Thirty databases whose names differ only at their end, on servers that
// differ only by instance: each row shows a text of its own, and the whole
// name is its tip.
TEST_F(Ventanas, NombresParecidosSeDistinguenEnLaLista) {
  QStringList bases;
  // arg replaces every %1 with the same two-digit number, so database, label and server instance
  // of one row end alike: row 7 gets SUCURSAL_NORTE_DISTRIBUIDORA_07 on INSTANCIA07.
  for (int i = 0; i < 30; ++i)
    bases << QStringLiteral("Sucursal %1,SUCURSAL_NORTE_DISTRIBUIDORA_%1,X,xx,SRV-PRODUCCION-01\\INSTANCIA%1")
                 .arg(i, 2, 10, QLatin1Char('0'));
  plat::writeLines(dir.file(QStringLiteral("program/BASES.TXT")), bases);
  FrmBackup v;
  v.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
  Hijo<QTabWidget>(v, "SSTab1")->setCurrentIndex(3);
  auto* lista = Hijo<QTreeWidget>(v, "lstBases");
  // A highlighted row would differ from the others by its colours alone and hide a text that is
  // cut to the same letters, so the current row and the selection are cleared first.
  lista->setCurrentItem(nullptr);
  lista->clearSelection();
  ASSERT_GE(lista->topLevelItemCount(), 30);
  // Both columns hold long names that differ only in their last digits.
  for (const int columna : {0, 2}) {
    QList<QImage> vistas;
    for (int i = 0; i < lista->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = lista->topLevelItem(i);
      EXPECT_EQ(item->toolTip(columna), item->text(columna));
      // The picture is taken from the viewport, so the row has to be scrolled into it and drawn
      // before the grab.
      lista->scrollToItem(item);
      QApplication::processEvents();
      const QRect r = lista->visualRect(lista->indexFromItem(item, columna));
      ASSERT_TRUE(r.isValid());
      vistas << lista->viewport()->grab(r).toImage();
    }
    // Every pair is compared pixel by pixel. If the end of the names were cut off, two rows would
    // give equal pictures even though their stored texts differ. Thirty rows make 435 pairs for
    // each column.
    for (int i = 0; i < vistas.size(); ++i)
      for (int j = i + 1; j < vistas.size(); ++j) EXPECT_NE(vistas[i], vistas[j]) << columna << ": " << i << " y " << j;
  }
}

TEST_F(Ventanas, MenuLateralYSuAnchura) {
  FrmBackup v;
  v.show();
  auto* tabs = Hijo<QTabWidget>(v, "SSTab1");
  QTest::mouseClick(Hijo<QLabel>(v, "Label16_2"), Qt::LeftButton);
  EXPECT_EQ(tabs->currentIndex(), 2);
  // The frame round the picture marks the page in front, and it must have left the picture of the
  // earlier page.
  EXPECT_EQ(Hijo<QLabel>(v, "Image16_2")->frameShape(), QFrame::Box);
  EXPECT_EQ(Hijo<QLabel>(v, "Image16_0")->frameShape(), QFrame::NoFrame);
  QTest::mouseClick(Hijo<QLabel>(v, "Label16_1"), Qt::LeftButton);  // disabled: nothing
  EXPECT_EQ(tabs->currentIndex(), 2);
  // The load left the menu narrow: the design's width, or more where the
  // captions at their full size need it.
  QApplication::processEvents();
  const int angosta = v.width();
  // The width has a lower and an upper limit because the captions depend on the fonts of the
  // machine: from 734 up to 814.
  EXPECT_GE(angosta, 734);
  EXPECT_LE(angosta, 734 + 80);
  EXPECT_EQ(tabs->x(), 64);
  // The picture switches the menu between its two widths. Widening moves the tabs from 64 to 144,
  // so they make room for the 80 extra pixels instead of being covered.
  QTest::mouseClick(Hijo<QLabel>(v, "Picture1"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_GE(v.width(), 807);
  EXPECT_GT(v.width(), angosta);
  EXPECT_EQ(tabs->x(), 144);
  QTest::mouseClick(Hijo<QLabel>(v, "Picture1"), Qt::LeftButton);
  QApplication::processEvents();
  // The second click must return to exactly the width measured before the first, so repeated
  // switching does not let the window grow.
  EXPECT_EQ(v.width(), angosta);
  EXPECT_EQ(tabs->x(), 64);
}

TEST_F(Ventanas, MarcarEnBasesYVolverABackUp) {
  FrmBackup v;
  auto* lista = Hijo<QTreeWidget>(v, "lstBases");
  QTreeWidgetItem* otra = lista->topLevelItem(1);
  ASSERT_EQ(otra->text(0), QStringLiteral("OTRA"));
  // The tick is stored at once, without a save button, and ValorQX reads it back from the
  // database. It is written as "Si", while the fixture's "SI" also counts as ticked, so the letter
  // case of the value does not matter.
  otra->setCheckState(0, Qt::Checked);
  EXPECT_EQ(ValorQX(QStringLiteral("BCK_OTRA")), QStringLiteral("Si"));
  lista->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(ValorQX(QStringLiteral("BCK_VENTAS")), QStringLiteral("No"));
  auto* tabs = Hijo<QTabWidget>(v, "SSTab1");
  // The caption on the first page is checked after leaving that page and coming back to it. VENTAS
  // is gone from it and OTRA is there, so it follows the ticks and not the order of the list.
  tabs->setCurrentIndex(3);
  tabs->setCurrentIndex(0);
  EXPECT_EQ(Hijo<QLabel>(v, "lblBasesSelecionada")->text(), QStringLiteral("OTRA"));
  // A row click fills the entry boxes; the password is never shown.
  QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, lista->visualItemRect(otra).center());
  EXPECT_EQ(Hijo<QLineEdit>(v, "txtBaseNew")->text(), QStringLiteral("OTRA"));
  EXPECT_TRUE(Hijo<QLineEdit>(v, "txtContrasenaNew")->text().isEmpty());
}

TEST_F(Ventanas, EntradasValidanDestinoYHoras) {
  FrmBackup v;
  v.show();
  QLineEdit* destino = v.TxtFields(0);
  destino->setText(QStringLiteral("  "));
  destino->setFocus();
  // The answer is queued before the key is sent, because the prompt appears and is answered while
  // keyClick is still running.
  prompts->queueAnswer(plat::vbOK);
  QTest::keyClick(destino, Qt::Key_Return);
  EXPECT_EQ(prompts->asked().back().text,
            QStringLiteral("Debe informar la carpera de destino del Back-Up, y nombre del Archivo a generar"));
  // The hour filter passes digits and ":" only.
  QLineEdit* lunes = v.TxtFields(1);
  // The box and its group are enabled by hand, since a disabled widget would ignore the typed
  // keys.
  lunes->setEnabled(true);
  Hijo<QGroupBox>(v, "frmDias")->setEnabled(true);
  lunes->clear();
  lunes->setFocus();
  // The "x" and the "a" are dropped one by one as they are typed, and what is left of "0x7:3a0" is
  // "07:30".
  QTest::keyClicks(lunes, QStringLiteral("0x7:3a0"));
  EXPECT_EQ(lunes->text(), QStringLiteral("07:30"));
}

TEST_F(Ventanas, OpcionesFtpYSistema) {
  FrmBackup v;
  // Blanks alone count as an empty system folder, so ticking the option below must fill in the
  // program folder.
  v.TxtFields(15)->setText(QStringLiteral("   "));
  // Ticking FTP also ticks compression, which is why both are read back as "SI" after the save.
  QTest::mouseClick(Hijo<QCheckBox>(v, "ChkFTP"), Qt::LeftButton);
  EXPECT_TRUE(Hijo<QCheckBox>(v, "chkComprimeOriginal")->isChecked());
  QTest::mouseClick(Hijo<QCheckBox>(v, "ChkIncluirSistema"), Qt::LeftButton);
  EXPECT_EQ(v.TxtFields(15)->text(), plat::programFolder());
  QTest::mouseClick(Hijo<QPushButton>(v, "CmdGraba2"), Qt::LeftButton);
  EXPECT_EQ(ValorQX(QStringLiteral("BACKUPFTP")), QStringLiteral("SI"));
  EXPECT_EQ(ValorQX(QStringLiteral("COMPRIMEORIGINALBCK")), QStringLiteral("SI"));
}

TEST_F(Ventanas, ElegirCarpetaCanceladoConservaElDestino) {
  FrmBackup v;
  v.TxtFields(0)->setText(QStringLiteral("/srv/antes"));
  // The handler takes the place of the user: it gets the open dialog, clicks in it and returns the
  // result that the caller sees.
  prompts->queueDialog([](QDialog& d) {
    QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("CmdCancelar")), Qt::LeftButton);
    return int(QDialog::Rejected);
  });
  QTest::mouseClick(Hijo<QPushButton>(v, "cmdBuscar"), Qt::LeftButton);
  EXPECT_EQ(v.TxtFields(0)->text(), QStringLiteral("/srv/antes"));
  // SelPath is shared by every folder dialog. It must be empty after a cancel, so that an earlier
  // choice is not taken for a new one.
  EXPECT_TRUE(FrmDir::SelPath().isEmpty());
  const QString elegida = dir.file(QStringLiteral("elegida"));
  // The folder is created before the dialog is sent to it, so there is something on disk for the
  // tree to show.
  QDir().mkpath(elegida);
  prompts->queueDialog([&](QDialog& d) {
    static_cast<FrmDir&>(d).IrA(elegida);
    Capturar(d, QStringLiteral("FrmDir"));
    QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("CmdAceptar")), Qt::LeftButton);
    return int(QDialog::Accepted);
  });
  QTest::mouseClick(Hijo<QPushButton>(v, "cmdBuscar"), Qt::LeftButton);
  EXPECT_EQ(v.TxtFields(0)->text(), elegida);
}

// The folder dialog shows the folder it opens on, once every folder on the
// way has been listed (in the background) and the rows have moved, whether
// the folder was set before the window showed or after; "Disco:" names the
// drive that holds it.
TEST_F(Ventanas, ElDialogoDeCarpetasMuestraLaCarpetaActual) {
  const QString base = dir.file(QStringLiteral("muchas"));
  // The folders run from c000 to c119, so c090 lies far down the list and is out of sight unless
  // the tree scrolls to it. The folder "dentro" below it adds one more level that has to be
  // listed.
  for (int i = 0; i < 120; ++i) QDir().mkpath(base + QStringLiteral("/c%1").arg(i, 3, 10, QLatin1Char('0')));
  QDir().mkpath(base + QStringLiteral("/c090/dentro"));
  for (const bool antes : {true, false}) {
    FrmDir d;
    if (antes) d.IrA(base + QStringLiteral("/c090/dentro"));
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    if (!antes) d.IrA(base + QStringLiteral("/c090/dentro"));
    auto* arbol = Hijo<QTreeView>(d, "Dir1");
    // A valid rectangle alone is not enough, because a row that has been scrolled away has one
    // too. Its centre must also fall inside the viewport.
    const auto aLaVista = [&] {
      const QRect r = arbol->visualRect(arbol->currentIndex());
      return r.isValid() && arbol->viewport()->rect().contains(r.center());
    };
    // The listings come in the background: wait for the 120 folders beside
    // the current one's parent, however loaded the machine is.
    const auto listado = [&] {
      const QModelIndex actual = arbol->currentIndex();
      return actual.isValid() && arbol->model()->rowCount(actual.parent().parent()) >= 120;
    };
    // The two waits are kept apart: a long one for the listing, which depends on the disk, and a
    // short one for the scrolling that follows it.
    ASSERT_TRUE(QTest::qWaitFor(listado, 20000)) << antes;
    EXPECT_TRUE(QTest::qWaitFor(aLaVista, 5000)) << antes;
    EXPECT_EQ(d.CarpetaActual(), base + QStringLiteral("/c090/dentro"));
    const QString disco = QDir::cleanPath(Hijo<QComboBox>(d, "Drive1")->currentText());
    // The drive has to be the root or a folder above the base. The added "/" keeps a drive such as
    // /mnt/a from matching /mnt/ab.
    EXPECT_TRUE(disco == QLatin1String("/") || base.startsWith(disco + QLatin1Char('/')))
        << disco.toStdString() << " para " << base.toStdString();
    // A folder outside the home folder is not on the home folder's drive.
    if (!base.startsWith(QDir::homePath() + QLatin1Char('/'))) {
      EXPECT_NE(disco, QDir::cleanPath(QDir::homePath()));
    }
  }
}

TEST_F(Ventanas, EjecutarRespaldaLasMarcadasYRefresca) {
  FrmBackup v;
  v.TxtFields(0)->setText(dir.file(QStringLiteral("bck")));
  QTest::mouseClick(Hijo<QPushButton>(v, "CmdEjecutar"), Qt::LeftButton);
  ASSERT_EQ(motor.llamadas.size(), 1);
  // Each recorded call starts with the database and goes on with its target. OTRA is not ticked,
  // so VENTAS is the one database run, and its target begins with the folder typed above.
  EXPECT_TRUE(motor.llamadas[0].startsWith(QStringLiteral("VENTAS|") + dir.file(QStringLiteral("bck/VENTAS"))));
  // The button is usable again and the strip hidden, so a second run can be started from the same
  // window.
  EXPECT_TRUE(Hijo<QPushButton>(v, "CmdEjecutar")->isEnabled());
  EXPECT_FALSE(v.Estado()->isVisible());
  EXPECT_EQ(v.UltimosResultados().size(), 1);
  // The destination was saved before the run.
  EXPECT_EQ(LeerAjustes().destino, dir.file(QStringLiteral("bck")));
}

// Every key of the settings' table has one value: the stored one is what
// the main window shows, what a backup started there is handed, and what
// the window's save leaves in the store. The cases go by the stored names,
// so a key the table spells otherwise, or one added to it without a case
// here, fails.
TEST_F(Ventanas, LaVentanaYUnaCorridaVenElMismoValorDeCadaAjuste) {
  const QString qx = session::NombreBaseEstadisticas();
  const QString app = sesiontest::kBase;
  const QString pc = PrefijoPC();
  using Vista = std::function<QString(FrmBackup&)>;  // the window's value; null: not shown
  // The index is captured by value because the returned function is called after caja has ended.
  const auto caja = [](int i) -> Vista { return [i](FrmBackup& v) { return v.TxtFields(i)->text(); }; };
  const auto marca = [](const char* nombre) -> Vista {
    return [nombre](FrmBackup& v) {
      return Hijo<QCheckBox>(v, nombre)->isChecked() ? QStringLiteral("SI") : QStringLiteral("NO");
    };
  };
  // The stored text and the value expected from it are separate fields because they can differ:
  // the password is stored encrypted and read back plain, and "si" is read back as "SI".
  struct Caso {
    QString nombre, base, guardado;
    QString valor;  // in the record, as engine::TextoAjuste gives it
    Vista ventana;
  };
  // The value is taken from the list the combo box is filled with, so the box is able to show it.
  const QString periodicidad = EntradasPeriodicidad()[3];
  const QList<Caso> casos = {
      {pc + "HORALUNES", app, "01:10", "01:10", caja(1)},
      {pc + "HORAMARTES", app, "02:20", "02:20", caja(2)},
      {pc + "HORAMIERCOLES", app, "03:30", "03:30", caja(3)},
      {pc + "HORAJUEVES", app, "04:40", "04:40", caja(4)},
      {pc + "HORAVIERNES", app, "05:50", "05:50", caja(5)},
      {pc + "HORASABADO", app, "06:00", "06:00", caja(6)},
      {pc + "HORADOMINGO", app, "07:05", "07:05", caja(7)},
      {pc + "DESTINO_BCK", app, dir.file("bck"), dir.file("bck"), caja(0)},
      {"CARPETA_SISTEMA", app, dir.file("sistema"), dir.file("sistema"), caja(15)},
      {"VersionSQL", app, "11.0", "11.0", nullptr},
      {"eMailPeriodicidad", qx, periodicidad, periodicidad,
       [](FrmBackup& v) { return Hijo<QComboBox>(v, "CmbPeriodicidad")->currentText(); }},
      {"CuentaGMAIL", qx, "copias@ejemplo.com", "copias@ejemplo.com", caja(11)},
      {"ContrasenaGMAIL", qx, plat::gLibFunciones().Encriptar("s3creta"), "s3creta", caja(12)},
      {"DirectorioGDrive", qx, dir.file("nube"), dir.file("nube"), caja(13)},
      {"eMailInformes", qx, "informes@ejemplo.com", "informes@ejemplo.com", caja(14)},
      {"FTP_CODIGOCTA", qx, "CTA-77", "CTA-77",
       [](FrmBackup& v) { return Hijo<QLabel>(v, "lblNombreCarpeta")->text().section(QStringLiteral("es: "), 1); }},
      {"RecibirINFO", qx, "SI", "SI", marca("ChkRecibirINFO")},
      {"IncluirDbMaestras", qx, "si", "SI", marca("ChkBdMaestras")},
      {"IncluirSistema", qx, "NO", "NO", marca("ChkIncluirSistema")},
      // Ticking FTP ticks compression on the window; the stored "NO" still shows.
      {"ComprimeOriginalBck", qx, "NO", "NO", marca("chkComprimeOriginal")},
      {"gDrive_Todos", qx, "SI", "SI", marca("chkTodos")},
      {"BackupFTP", qx, "SI", "SI", marca("ChkFTP")},
  };
  // Any earlier row of the same key is deleted first, so that the value read back can come from
  // this insert alone.
  for (const Caso& c : casos) {
    Ejecuta(c.base, QStringLiteral("DELETE FROM TA_CONFIGURACION WHERE CLAVE = '%1'").arg(c.nombre));
    Config(c.base, c.nombre, QStringLiteral("DATOS"), c.guardado);
  }
  // Looks up the case by the name the engine stores the key under, and returns null when there is
  // none, which the loop below turns into a failure.
  const auto caso = [&](const engine::ClaveAjuste& k) -> const Caso* {
    for (const Caso& c : casos)
      if (c.nombre == engine::NombreGuardado(k)) return &c;
    return nullptr;
  };
  // Equal counts, together with the lookup of every key below, leave no case without a key: one
  // for a key dropped from the table would fail here.
  EXPECT_EQ(casos.size(), qsizetype(engine::kClavesAjustes.size()));

  // The window reads the settings while it is being built, so it is created after the store has
  // been filled.
  FrmBackup v;
  // What the window shows is noted before the run, so the comparison is with what was loaded and
  // not with what the save may have changed.
  std::map<QString, QString> enVentana;
  for (const Caso& c : casos)
    if (c.ventana) enVentana[c.nombre] = c.ventana(v);
  // The click saves the settings and starts the engine, which keeps the record it was handed. That
  // gives the other two values to compare: the record and the settings read back afterwards.
  QTest::mouseClick(Hijo<QPushButton>(v, "CmdEjecutar"), Qt::LeftButton);
  ASSERT_EQ(motor.ajustes.size(), 1u);
  const AjustesBackup guardados = LeerAjustes();
  for (const engine::ClaveAjuste& k : engine::kClavesAjustes) {
    const QString nombre = engine::NombreGuardado(k);
    SCOPED_TRACE(nombre.toStdString());
    const Caso* c = caso(k);
    ASSERT_TRUE(c) << "no case for the stored name";
    // VersionSQL has no control on the window and is checked in the record and the store alone.
    if (c->ventana) {
      EXPECT_EQ(enVentana[nombre], c->valor);
    }
    EXPECT_EQ(engine::TextoAjuste(k, motor.ajustes[0]), c->valor);
    EXPECT_EQ(engine::TextoAjuste(k, guardados), c->valor);
  }
  // The save marks no row as a business policy.
  for (const QString& base : {app, qx})
    EXPECT_EQ(Filas(base, QStringLiteral("SELECT CLAVE FROM TA_CONFIGURACION WHERE PoliticaNegocio <> 0")),
              QList<QStringList>())
        << base.toStdString();
}

TEST_F(Ventanas, UnaCarpetaQueNoCabeEnLosArchivosDelBackupNoSeGrabaNiRespalda) {
  FrmBackup v;
  v.TxtFields(0)->setText(dir.file(QStringLiteral("bck")));
  // A good destination is run first. It leaves a known value in the store and one call in the
  // record, against which the refused attempts are measured.
  QTest::mouseClick(Hijo<QPushButton>(v, "CmdEjecutar"), Qt::LeftButton);
  ASSERT_EQ(motor.llamadas.size(), 1);
  // Cleared so that the two prompts to come are counted from zero.
  prompts->clear();
  prompts->queueAnswer(plat::vbOK);
  prompts->queueAnswer(plat::vbOK);
  // The first folder has a quote that would close the path in a batch line, the second a line
  // break that would start another command. Each uses up one of the answers queued above.
  for (const QString& malo : {dir.file(QStringLiteral("x\" >/tmp/y \"")), dir.file(QStringLiteral("bck\nCOPY a b"))}) {
    v.TxtFields(0)->setText(malo);
    QTest::mouseClick(Hijo<QPushButton>(v, "CmdEjecutar"), Qt::LeftButton);
  }
  // Still the one call from the good run: neither folder got as far as the engine.
  EXPECT_EQ(motor.llamadas.size(), 1);
  ASSERT_EQ(prompts->asked().size(), 2u);
  EXPECT_TRUE(prompts->asked()[0].text.contains(QStringLiteral("\"DESTINO_BCK\" no se puede usar")))
      << prompts->asked()[0].text.toStdString();
  // The refused texts were not stored over the good destination either.
  EXPECT_EQ(LeerAjustes().destino, dir.file(QStringLiteral("bck")));
  EXPECT_TRUE(Hijo<QPushButton>(v, "CmdEjecutar")->isEnabled());
}

TEST_F(Ventanas, ConsolaDesatendidaTerminaConElResultado) {
  // This flag marks the session as started by the scheduler, with no operator present.
  data::gSesion().gEsAutomatico = true;
  Config(sesiontest::kBase, PrefijoPC() + QStringLiteral("DESTINO_BCK"), QStringLiteral("DATOS"),
         dir.file(QStringLiteral("bck")));
  ConsolaBackup c;
  // Cargar comes before the mark and the run, since it brings in the stored settings and the
  // ticked databases that EjecutaBck uses.
  c.Cargar();
  c.MarcarCompleto(true);
  c.EjecutaBck();
  EXPECT_EQ(c.CodigoSalida(), 0);
  EXPECT_TRUE(motor.llamadas.value(0).contains(QStringLiteral("|completo|")));
  // The engine now reports a failure and the same console is asked again. The exit code has to
  // follow the latest run and not stay at the 0 of the first.
  motor.estado = QStringLiteral("ERROR");
  c.EjecutaBck();
  EXPECT_EQ(c.CodigoSalida(), session::kSalidaBackupFallido);
  // The unattended run built no window.
  EXPECT_EQ(c.Ventana(), nullptr);
}

// A stored destination that can never reach a batch file backs up
// nothing: each ticked database records and reports why, and the scheduler
// sees a failure, not an exit of 0. A refused cloud folder leaves the
// backups to run (each run leaves out the copy itself). Neither is saved
// back.
TEST_F(Ventanas, ConsolaDesatendidaConUnAjusteRechazadoTerminaConFallo) {
  data::gSesion().gEsAutomatico = true;
  const QString clave = PrefijoPC() + QStringLiteral("DESTINO_BCK");
  // One unattended request with this destination: its exit code and first
  // outcome; the runs it asked for are in motor.llamadas.
  const auto pedir = [&](const QString& destino) {
    // The row is replaced, not added to, so each request finds exactly one destination.
    Ejecuta(sesiontest::kBase, QStringLiteral("DELETE FROM TA_CONFIGURACION WHERE CLAVE = '%1'").arg(clave));
    Config(sesiontest::kBase, clave, QStringLiteral("DATOS"), destino);
    motor.llamadas.clear();
    // An answer is kept ready in case the request shows a message, as nobody is there to close it.
    prompts->queueAnswer(plat::vbOK);
    ConsolaBackup c;
    c.Cargar();
    c.EjecutaBck();
    // value(0) gives an empty outcome when there are no results, so the comparison below fails
    // instead of reading past the end.
    return std::pair{c.CodigoSalida(), c.UltimosResultados().value(0).estado};
  };
  // One destination has a line break in it and the other a folder name of 120 characters. Both are
  // refused, the second for its length and not for its characters.
  for (const QString& destino : {dir.file(QStringLiteral("bck\nCOPY a b")), dir.file(QString(120, QLatin1Char('x')))}) {
    SCOPED_TRACE(destino.left(60).toStdString());
    const auto [codigo, estado] = pedir(destino);
    ASSERT_FALSE(motor.llamadas.isEmpty());
    // The engine is still called for each ticked database, but with a refusal that names the
    // setting, so every database gets its own record of why it was not backed up.
    for (const QString& l : motor.llamadas)
      EXPECT_TRUE(l.contains(QStringLiteral("|rechazo|")) && l.contains(QStringLiteral("DESTINO_BCK"))) << l.toStdString();
    EXPECT_EQ(codigo, session::kSalidaBackupFallido);
    EXPECT_EQ(estado, QStringLiteral("ERROR"));
    EXPECT_EQ(LeerAjustes().destino, destino);  // read back whole: never cut
  }
  // The quote makes the cloud folder unusable, while the destination in the request below is good,
  // so any refusal recorded now would be due to the cloud folder.
  Config(session::NombreBaseEstadisticas(), QStringLiteral("DirectorioGDrive"), QStringLiteral("DATOS"),
         QStringLiteral("nube\" >x \""));
  pedir(dir.file(QStringLiteral("bck")));
  ASSERT_FALSE(motor.llamadas.isEmpty());
  EXPECT_FALSE(motor.llamadas[0].contains(QStringLiteral("|rechazo|"))) << motor.llamadas[0].toStdString();
}

// The console without a window does what the window's request does: the
// same settings saved (texts cut to the boxes, the system folder filled,
// the options the load takes from the store), the same databases backed up
// in the same order.
TEST_F(Ventanas, LaConsolaSinVentanaGrabaYRespaldaComoLaVentana) {
  data::gSesion().gEsAutomatico = true;
  OtraBase(QStringLiteral("CENTRAL"));
  const QString qx = session::NombreBaseEstadisticas();
  const QString pc = PrefijoPC();
  // Several of these values are altered by the load: "07:30:15" is cut to "07:30", and the account
  // of 160 letters to 150. FTP is on with compression off, a pair that a click on the window would
  // not leave standing.
  const QList<std::tuple<QString, QString, QString>> ajustes = {
      {sesiontest::kBase, pc + QStringLiteral("DESTINO_BCK"), dir.file(QStringLiteral("bck"))},
      {sesiontest::kBase, pc + QStringLiteral("HORALUNES"), QStringLiteral("06:45")},
      {sesiontest::kBase, pc + QStringLiteral("HORAMARTES"), QStringLiteral("07:30:15")},
      {qx, QStringLiteral("IncluirSistema"), QStringLiteral("SI")},
      {qx, QStringLiteral("CuentaGMAIL"), QString(160, QLatin1Char('a'))},
      {qx, QStringLiteral("eMailPeriodicidad"), QStringLiteral("  Semanalmente   S ")},
      {qx, QStringLiteral("BackupFTP"), QStringLiteral("SI")},
      {qx, QStringLiteral("ComprimeOriginalBck"), QStringLiteral("NO")},
  };
  const QStringList escritas = {pc + QStringLiteral("DESTINO_BCK"), QStringLiteral("CARPETA_SISTEMA")};
  // Brings the store back to the same state before each half. The first half saves its settings,
  // so without this the second would start from values already cut and filled in.
  const auto preparar = [&] {
    for (const QString& base : {sesiontest::kBase, qx})
      Ejecuta(base, QStringLiteral("DELETE FROM TA_CONFIGURACION WHERE CLAVE LIKE '%1HORA%' OR CLAVE IN ('%2', "
                                   "'eMailPeriodicidad', 'CuentaGMAIL', 'ContrasenaGMAIL', 'DirectorioGDrive', "
                                   "'eMailInformes', 'IncluirDbMaestras', 'IncluirSistema', 'ComprimeOriginalBck', "
                                   "'gDrive_Todos', 'BackupFTP')")
                        .arg(pc, escritas.join(QStringLiteral("', '"))));
    for (const auto& [base, clave, valor] : ajustes) Config(base, clave, QStringLiteral("DATOS"), valor);
    // The rows were changed by plain SQL, past the settings cache, so the cache is emptied or the
    // old values would still be read.
    session::CfgCacheReiniciar();
    motor.llamadas.clear();
  };
  // A database the operator added, after the ticked one of BASES.TXT.
  Ejecuta(qx, QStringLiteral(
                  "INSERT INTO TA_CONFIGURACION (CLAVE, GRUPO, VALOR, VALORAUX, PoliticaNegocio) VALUES "
                  "('BCK_BASES_CENTRAL', 'DATOS', 'Si - CENTRAL', 'Ser: LOCALHOST Base: CENTRAL Con:  Alias: C1', 0)"));
  // The request leaves the main connection on its last database: the
  // settings are read back on VENTAS.
  const auto foto = [&] {
    // The connection is reset and opened again on VENTAS, and the table name and the cache are set
    // anew, so both halves are read back under the same conditions.
    sesiontest::ReiniciaDB(data::DBPrincipal());
    AbrePrincipal();
    data::gSesion().gTablaConfig = QStringLiteral("TA_CONFIGURACION");
    session::CfgCacheReiniciar();
    const AjustesBackup a = LeerAjustes();
    // The order matters to the indexes used below: seven texts at 0 to 6, seven hours at 7 to 13,
    // five options at 14 to 18, and then one entry for each engine call.
    QStringList f{a.destino,          a.carpetaSistema, a.cuentaGmail, a.contrasenaGmail,
                  a.directorioGDrive, a.emailInformes,  a.periodicidad};
    for (const QString& h : a.horas) f << h;
    for (bool b : {a.ftp, a.bdMaestras, a.incluirSistema, a.comprimeOriginal, a.gdriveTodos})
      f << (b ? QStringLiteral("SI") : QStringLiteral("NO"));
    return f + motor.llamadas;
  };

  preparar();
  {
    // The window lives in a block of its own, so it is gone before the snapshot is taken and the
    // second half starts.
    FrmBackup v;
    v.EjecutaBck();
  }
  const QStringList ventana = foto();
  preparar();
  ConsolaDesatendida sinVentana;
  sinVentana.EjecutaBck();
  EXPECT_EQ(foto(), ventana);
  // Not two runs that did nothing alike.
  ASSERT_EQ(ventana.size(), 19 + 2);
  EXPECT_EQ(ventana[1], plat::programFolder());
  EXPECT_EQ(ventana[2].size(), 150);
  // Index 8 is Tuesday's hour, the second one after the seven texts.
  EXPECT_EQ(ventana[8], QStringLiteral("07:30"));
  EXPECT_EQ(ventana[17], QStringLiteral("NO"));  // ComprimeOriginalBck, though FTP ticks it on the window
  EXPECT_TRUE(ventana[19].startsWith(QStringLiteral("VENTAS|"))) << ventana[19].toStdString();
  EXPECT_TRUE(ventana[20].startsWith(QStringLiteral("CENTRAL|"))) << ventana[20].toStdString();
  EXPECT_EQ(sinVentana.CodigoSalida(), 0);
}

TEST_F(Ventanas, TareaProgramadaCopiaLaHoraALaVentanaPrincipal) {
  // An ordinary program name opens the task window in its general mode; the next test sets the
  // name that switches it to the other one.
  FrmTareaProgramada::NombreEjecutable() = QStringLiteral("Copia");
  FrmBackup v;
  const QString carpeta = dir.file(QStringLiteral("bck"));
  // The folder is made beforehand, because TAREA.CMD and tarea.xml are written into the
  // destination.
  QDir().mkpath(carpeta);
  v.TxtFields(0)->setText(carpeta);
  v.TxtFields(1)->setText(QString());
  // The dialog is opened by the click further down, so everything done to it is written here
  // beforehand. Its answers are queued inside the handler, right before the click that needs them.
  prompts->queueDialog([&](QDialog& d) {
    auto& t = static_cast<FrmTareaProgramada&>(d);
    EXPECT_EQ(t.windowTitle(), QStringLiteral("PROGRAMADOR DE TAREAS"));
    EXPECT_EQ(t.TxtFields(0)->text(), QStringLiteral("Copia"));
    // Opened with an empty Monday hour: Aceptar refuses it.
    EXPECT_TRUE(t.TxtFields(3)->text().isEmpty());
    prompts->queueAnswer(plat::vbOK);
    QTest::mouseClick(t.findChild<QPushButton*>(QStringLiteral("CmdAceptar")), Qt::LeftButton);
    EXPECT_EQ(prompts->asked().back().text, QStringLiteral("Corrija o ingrese una hora valida"));
    QTest::mouseClick(t.findChild<QCheckBox*>(QStringLiteral("ChkCompleto")), Qt::LeftButton);
    EXPECT_TRUE(t.TxtFields(1)->text().contains(QStringLiteral("@ParametroAdicional=|COMPLETO;")));
    // One digit is enough for the hour: "6:45" is accepted and reaches the main window as "06:45".
    t.TxtFields(3)->setText(QStringLiteral("6:45"));
    QTest::mouseClick(t.findChild<QPushButton*>(QStringLiteral("CmdAceptar")), Qt::LeftButton);
    EXPECT_TRUE(t.UltimoResultado().registrada);
    Capturar(t, QStringLiteral("FrmTareaProgramada"));
    // The dialog ends as rejected although the task has been registered. The hours must reach the
    // main window all the same, so the copy cannot hang on the dialog's result.
    return int(QDialog::Rejected);
  });
  QTest::mouseClick(Hijo<QPushButton>(v, "CmdTarea"), Qt::LeftButton);
  // The single hour of the task goes to all seven days, including Monday, which was empty before.
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(v.TxtFields(i)->text(), QStringLiteral("06:45")) << i;
  // The hour is in the store as well, not just in the boxes; index 6 is Sunday, the last of the
  // week.
  EXPECT_EQ(LeerAjustes().horas[6], QStringLiteral("06:45"));
  EXPECT_EQ(lotes.archivos, QStringList{carpeta + QStringLiteral("/TAREA.CMD")});
  // The task file is read back from disk to make sure that no password element was written into
  // it.
  EXPECT_FALSE(QString::fromLatin1(dir.read(QStringLiteral("bck/tarea.xml"))).contains(QStringLiteral("Password")));
}

TEST_F(Ventanas, TareaEnModoOrdovan) {
  // This name switches the window to its other mode, in which the title, the task name and the
  // hour come already filled in.
  FrmTareaProgramada::NombreEjecutable() = QStringLiteral("zq_backup");
  FrmTareaProgramada t;
  EXPECT_EQ(t.windowTitle(), QStringLiteral("PROGRAMAR BACKUP EN ORDOVAN"));
  EXPECT_EQ(t.TxtFields(0)->text(), QStringLiteral("BACKUP_DIARIO"));
  EXPECT_EQ(t.TxtFields(3)->text(), QStringLiteral("00:01"));
  // isHidden tells whether the button was hidden on purpose. isVisible would be false for every
  // control here, since the window has not been shown yet.
  EXPECT_TRUE(t.findChild<QPushButton*>(QStringLiteral("CmdTareas"))->isHidden());
  EXPECT_EQ(t.findChild<QCheckBox*>(QStringLiteral("chkBckMas"))->checkState(), Qt::PartiallyChecked);
  // In this mode the parameter line is a single field with no server or database, and ticking and
  // unticking takes its value to "|COMPLETO" and back to "1".
  QTest::mouseClick(t.findChild<QCheckBox*>(QStringLiteral("ChkCompleto")), Qt::LeftButton);
  EXPECT_EQ(t.TxtFields(1)->text(), QStringLiteral("@ParametroAdicional=|COMPLETO;"));
  QTest::mouseClick(t.findChild<QCheckBox*>(QStringLiteral("ChkCompleto")), Qt::LeftButton);
  EXPECT_EQ(t.TxtFields(1)->text(), QStringLiteral("@ParametroAdicional=1;"));
  t.show();
  t.TxtFields(3)->clear();
  t.TxtFields(3)->setFocus();
  // The same kind of filter as on the main window: "1x2:3y4" loses its letters and leaves "12:34".
  QTest::keyClicks(t.TxtFields(3), QStringLiteral("1x2:3y4"));
  EXPECT_EQ(t.TxtFields(3)->text(), QStringLiteral("12:34"));
  Capturar(t, QStringLiteral("FrmTareaProgramada_ordovan"));
}

TEST_F(Ventanas, NubeProponeYGuardaAlCerrar) {
  {
    FrmNube n;
    // The window proposes a Google Drive folder as soon as it opens, before anything has been
    // clicked.
    EXPECT_TRUE(Hijo<QLabel>(n, "LblRutaDrive")->text().endsWith(QStringLiteral("Google Drive")));
    // The click on the Dropbox button leads to two steps, the folder dialog and then a question,
    // so both are queued before it. With the dialog cancelled, the question shows an empty folder,
    // and a yes to it must still leave the label empty.
    prompts->queueDialog([](QDialog& d) {
      QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("CmdCancelar")), Qt::LeftButton);
      return int(QDialog::Rejected);
    });
    prompts->queueAnswer(plat::vbYes);
    QTest::mouseClick(Hijo<QPushButton>(n, "CmdCfgDropbox"), Qt::LeftButton);
    EXPECT_EQ(prompts->asked().back().text, QStringLiteral("El directorio seleccionado es \r\n¿Es correcto?"));
    EXPECT_TRUE(Hijo<QLabel>(n, "LblRutaDropbox")->text().isEmpty());
    Capturar(n, QStringLiteral("FrmNube"));
    // Closing the window is what saves, even by way of reject. The values are therefore read from
    // the store after the block ends.
    n.reject();
  }
  EXPECT_TRUE(ValorQX(QStringLiteral("RUTAGDRIVE")).endsWith(QStringLiteral("Google Drive")));
  EXPECT_EQ(ValorQX(QStringLiteral("RUTADROPBOX")), QString());
}

TEST_F(Ventanas, InformacionYActividad) {
  FrmInfo2 i;
  EXPECT_TRUE(Hijo<QLabel>(i, "LblMensaje")->text().contains(QStringLiteral(" BASE.......: VENTAS")));
  // The connected server's version and edition.
  const auto servidor = Filas(sesiontest::kBase, "SELECT SERVERPROPERTY('productversion'), SERVERPROPERTY('edition')");
  ASSERT_EQ(servidor.size(), 1);
  EXPECT_FALSE(servidor[0][0].isEmpty());
  EXPECT_TRUE(Hijo<QLabel>(i, "LblMensaje")
                  ->text()
                  .contains(QStringLiteral(" VERSION SQL: ") + servidor[0][0] + u' ' + servidor[0][1] + u'\n'));
  EXPECT_FALSE(MostrarActividad());
  i.Aviso(QStringLiteral("oculto"), false);  // the spinner moves all the same
  // The first notice moved the spinner from 0 to 1 although it was not shown. The next one takes
  // it to 2, and four more bring it round to 0.
  EXPECT_EQ(i.PasoSpinnerActual(), 1);
  // The box sets the same process-wide switch that MostrarActividad reads, so notices are listed
  // from here on.
  QTest::mouseClick(Hijo<QCheckBox>(i, "ChkActividad"), Qt::LeftButton);
  EXPECT_TRUE(MostrarActividad());
  i.Aviso(QStringLiteral("secundario"), true);
  EXPECT_EQ(Hijo<QLabel>(i, "LblInfo")->text(), QStringLiteral("|||.... secundario"));
  for (int k = 0; k < 4; ++k) i.Aviso(QStringLiteral("x"), false);
  EXPECT_EQ(i.PasoSpinnerActual(), 0);
  // Five of the six notices: the first one came before activity was switched on and is not in the
  // list.
  EXPECT_EQ(Hijo<QListWidget>(i, "LstActividad")->count(), 5);
  // The notices go to a log file in the program folder too, each line ending in a carriage return
  // and a line feed.
  EXPECT_TRUE(QString::fromLatin1(dir.read(QStringLiteral("program/ControlTimer.log")))
                  .contains(QStringLiteral(" | secundario\r\n")));
  Capturar(i, QStringLiteral("FrmInfo2"));
  // Closing the window switches the activity off again, so later work does not go on reporting to
  // a window that is gone.
  i.accept();
  EXPECT_FALSE(MostrarActividad());
}

TEST_F(Ventanas, SplashDeDatosMuestraLosQueSeActualizan) {
  FrmSplashDatos s;
  // The blanks around " 10 " are trimmed before the value is shown. The title is set here and must
  // outlast the next call, which passes an empty one.
  s.ActualizarInfo(0, QStringLiteral(" 10 "), QStringLiteral("Enviando"), QStringLiteral("2"));
  s.ActualizarInfo(3, QStringLiteral("Cuentas"), QString(), QStringLiteral("9"));
  for (int k = 0; k < 14; ++k)
    EXPECT_EQ(!s.findChild<QLabel*>(QStringLiteral("LblDato_%1").arg(k))->isHidden(), k == 0 || k == 3) << k;
  EXPECT_EQ(Hijo<QLabel>(s, "LblDato_0")->text(), QStringLiteral("10"));
  EXPECT_EQ(Hijo<QLabel>(s, "LblTitulo")->text(), QStringLiteral("Enviando"));
  EXPECT_TRUE(s.Timer1()->isActive());
  // The interval is in milliseconds, one minute in all.
  EXPECT_EQ(s.Timer1()->interval(), 60000);
  // An update of entry 0 starts a new round and hides entry 3, whereas the update of 3 after 0
  // further up left both in view. The order of the calls therefore matters.
  s.ActualizarInfo(0, QStringLiteral("x"), QString(), QStringLiteral("1"));
  EXPECT_TRUE(Hijo<QLabel>(s, "LblDato_3")->isHidden());
  Capturar(s, QStringLiteral("FrmSplashDatos"));
}

}  // namespace
