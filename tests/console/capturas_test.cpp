// The console's windows at the suite's two usual font sizes (9 and 11
// points, set per user and database in RB774pz.INI), with long names and
// long texts: every caption, label and button text fits its control. The
// same tests run at a 1.25 scale factor (their own CTest entry). With
// ZQ_CAPTURAS naming a folder, each window is also saved there as a PNG, to
// be looked at.

#include "banco_consola.h"
#include "console/ui/frmbackup.h"
#include "console/ui/frmdir.h"
#include "console/ui/frminfo.h"
#include "console/ui/frmnube.h"
#include "console/ui/frmtareaprogramada.h"
#include "platform/marvik.h"
#include "platform/textfile.h"
#include "session/cfg.h"
#include "session/ui/estilo.h"
#include "session/ui/fss_statusch.h"
#include "support/capturas.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

using namespace console;
using testsupport::TextosCortados;

// Shows the console's windows one at a time over planted data and fails when TextosCortados
// reports any text that does not fit. The base fixture opens the connections first, then SetUp
// writes the font setting, the long database list and the failed-backup texts, so they are in
// place before any window is built. The tests create each window, bring it to the state of
// interest and pass it to Revisar, which shows, captures and measures it. The font size parameter
// reaches three places: the INI file, the capture's name and the failure message.
class Capturas : public consolatest::BancoConsola, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    BancoConsola::SetUp();
    session::RegistrarSustitutosFuentes();
    // The font size is read per user and database, so the section joins both: for a PC user "ana"
    // it is ANA_VENTASFontSize.
    const QString seccion = plat::gLibSistema().UsuarioPC().toUpper() + QStringLiteral("_VENTASFontSize");
    dir.write("program/RB774pz.INI", QStringLiteral("[%1]\r\nFontSize=%2\r\n").arg(seccion).arg(GetParam()).toLatin1());
    // A long list, long names, and a failed last backup with its error.
    QStringList bases{QStringLiteral("Ventas,VENTAS,VENTAS,xx,LOCALHOST")};
    // Plain SQL is used here because the row also needs GRUPO set to DATOS, which the GrabaCfg
    // calls below do not pass.
    Ejecuta(session::NombreBaseEstadisticas(),
            QStringLiteral("INSERT INTO TA_CONFIGURACION (CLAVE, GRUPO, VALOR, VALORAUX, PoliticaNegocio) VALUES "
                           "('BCK_VENTAS', 'DATOS', 'SI', 'LOCALHOST', 0)"));
    // The index is padded to two digits and fills both places: i = 7 gives "Sucursal 07" with
    // SUCURSAL_NORTE_DISTRIBUIDORA_07. With the VENTAS line the file holds 31 lines.
    for (int i = 0; i < 30; ++i)
      bases << QStringLiteral("Sucursal %1,SUCURSAL_NORTE_DISTRIBUIDORA_%1,X,xx,SRV-PRODUCCION-01\\SQLEXPRESS")
                   .arg(i, 2, 10, QLatin1Char('0'));
    plat::writeLines(dir.file(QStringLiteral("program/BASES.TXT")), bases);
    session::GrabaCfg(QStringLiteral("ULTIMO_BCK"), QStringLiteral("17/12/2026 23:59:59"), QString());
    session::GrabaCfg(QStringLiteral("ULTIMO_BCK_ESTADO"), QStringLiteral("ERROR"),
                      QStringLiteral("No se pudo copiar el archivo a la carpeta de la nube: el disco de destino "
                                     "no tiene espacio suficiente para la copia de seguridad completa."));
    FrmTareaProgramada::NombreEjecutable().clear();
  }
  // NombreEjecutable hands out a reference to a value that outlives the fixture, so it is cleared
  // at both ends to keep one test's name out of the next.
  void TearDown() override {
    FrmTareaProgramada::NombreEjecutable().clear();
    BancoConsola::TearDown();
  }
  QString Nombre(const QString& ventana) const { return QStringLiteral("%1-%2").arg(ventana).arg(GetParam()); }
  // A failed ASSERT here leaves this helper alone, not the test that called it, so the remaining
  // windows are still visited.
  void Revisar(QWidget& v, const QString& nombre) {
    v.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    QApplication::processEvents();
    // Captured before the check, so a window with cut texts still leaves its picture.
    testsupport::Capturar(v, Nombre(nombre));
    EXPECT_EQ(TextosCortados(v), QStringList()) << nombre.toStdString() << " a " << GetParam() << " puntos";
  }
};

TEST_P(Capturas, VentanaPrincipalEnCadaPestana) {
  FrmBackup v;
  auto* tabs = v.findChild<QTabWidget*>(QStringLiteral("SSTab1"));
  Revisar(v, QStringLiteral("FrmBackup"));
  for (int i : {2, 3}) {
    tabs->setCurrentIndex(i);
    Revisar(v, QStringLiteral("FrmBackup_pestana%1").arg(i));
  }
  // The menu wide, and the status strip during a run.
  tabs->setCurrentIndex(0);
  QTest::mouseClick(v.findChild<QLabel*>(QStringLiteral("Picture1")), Qt::LeftButton);
  v.TxtFields(0)->setText(dir.file(QStringLiteral("bck")));
  motor.durante = [&] { Revisar(v, QStringLiteral("FrmBackup_menu_y_tira")); };
  QTest::mouseClick(v.findChild<QPushButton*>(QStringLiteral("CmdEjecutar")), Qt::LeftButton);
  // Proves that the hook ran; without a recorded run the capture inside it would be skipped
  // unnoticed.
  ASSERT_EQ(motor.llamadas.size(), 1);
  motor.durante = nullptr;
  // The restore page, as the code that shows it would.
  tabs->setTabVisible(1, true);
  tabs->setCurrentIndex(1);
  Revisar(v, QStringLiteral("FrmBackup_restore"));
  v.hide();
}

TEST_P(Capturas, DialogosDeLaConsola) {
  {
    FrmDir d;
    d.IrA(dir.file(QStringLiteral("program")));
    Revisar(d, QStringLiteral("FrmDir"));
  }
  {
    FrmTareaProgramada t;
    Revisar(t, QStringLiteral("FrmTareaProgramada"));
  }
  {
    // Set before the window is constructed; CargarTarea takes this name, whatever its case, as the
    // automatic-task mode.
    FrmTareaProgramada::NombreEjecutable() = QStringLiteral("zq_backup");
    FrmTareaProgramada t;
    Revisar(t, QStringLiteral("FrmTareaProgramada_ordovan"));
    FrmTareaProgramada::NombreEjecutable().clear();
  }
  {
    FrmNube n;
    Revisar(n, QStringLiteral("FrmNube"));
  }
}

TEST_P(Capturas, InformacionYSplashDeDatos) {
  {
    FrmInfo2 i;
    Revisar(i, QStringLiteral("FrmInfo2"));
    i.findChild<QCheckBox*>(QStringLiteral("ChkActividad"))->click();
    i.Aviso(QStringLiteral("Copia de seguridad de SUCURSAL_NORTE_DISTRIBUIDORA_07 terminada"), false);
    i.Aviso(QStringLiteral("Comprimiendo"), true);
    Revisar(i, QStringLiteral("FrmInfo2_actividad"));
    i.accept();
  }
  {
    FrmSplashDatos s;
    const char* const datos[] = {"Articulos",  "Precios",    "Listas",   "Cuentas", "CuentasAdic", "Rubros",  "Cajas",
                                 "U. Negocio", "Ejercicios", "Unidades", "Marcas",  "Familias",    "Monedas", "Vendedores"};
    // The bound must equal the number of names in the array, 14. Row 0 alone gets a state text, so
    // filled and empty states appear together.
    for (int k = 0; k < 14; ++k)
      s.ActualizarInfo(k, QString::fromLatin1(datos[k]), k ? QString() : QStringLiteral("Enviando Datos"),
                       QStringLiteral("1"));
    Revisar(s, QStringLiteral("FrmSplashDatos"));
  }
  {
    FrmMvVentas m;
    Revisar(m, QStringLiteral("FrmMvVentas"));
  }
}

INSTANTIATE_TEST_SUITE_P(Tamanos, Capturas, ::testing::Values(9, 11));

}  // namespace
