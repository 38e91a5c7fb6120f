// The FTP window and the transfer toast at the suite's two usual font sizes
// (9 and 11 points, set per user and database in RB774pz.INI), with long
// names: every caption, label and button text fits its control. The same
// tests run at a 1.25 scale factor (their own CTest entry). With
// ZQ_CAPTURAS naming a folder, each window is also saved there as a PNG.

#include "banco_remoto.h"
#include "data/db_dll.h"
#include "remote/ui/frmmainftp.h"
#include "remote/ui/pantallaventanas.h"
#include "session/ui/estilo.h"
#include "support/capturas.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTreeWidget>

using namespace remotetest;

namespace {

class VentanaFtpTamanos : public BancoRemoto, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.file(QStringLiteral("config")));
    session::RegistrarSustitutosFuentes();
    const QString seccion = plat::gLibSistema().UsuarioPC().toUpper() + QStringLiteral("_VENTASFontSize");
    dir.write("program/RB774pz.INI", QStringLiteral("[%1]\r\nFontSize=%2\r\n").arg(seccion).arg(GetParam()).toLatin1());
    data::DBPrincipal().gDBName = QStringLiteral("VENTAS");
  }
  void TearDown() override { data::DBPrincipal().gDBName.clear(); }
  void Revisar(QWidget& v, const QString& nombre) {
    v.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    QApplication::processEvents();
    testsupport::Capturar(v, QStringLiteral("%1-%2").arg(nombre).arg(GetParam()));
    EXPECT_EQ(testsupport::TextosCortados(v), QStringList()) << nombre.toStdString() << " a " << GetParam();
  }
};

TEST_P(VentanaFtpTamanos, LaVentanaFtpConectadaConNombresLargos) {
  const QString raiz = dir.file(QStringLiteral("ftp"));
  testsupport::FtpFixture servidor;
  ASSERT_TRUE(servidor.start(raiz, kUsuario, kClave)) << servidor.errors().toStdString();
  QDir().mkpath(raiz + QStringLiteral("/SUCURSAL_NORTE_DISTRIBUIDORA"));
  for (int i = 1; i <= 25; ++i)
    Escribir(QDir(raiz).filePath(
                 QStringLiteral("VENTAS_COPIA_DE_SEGURIDAD_20261217_COMPLETO.part%1.rar").arg(i, 2, 10, QLatin1Char('0'))),
             "x");
  remote::ui::frmMainFTP v(nullptr, servidor.port());
  Revisar(v, QStringLiteral("frmMainFTP"));
  v.findChild<QLineEdit*>(QStringLiteral("txtServer"))->setText(QStringLiteral("127.0.0.1"));
  v.findChild<QLineEdit*>(QStringLiteral("txtUser"))->setText(kUsuario);
  v.findChild<QLineEdit*>(QStringLiteral("txtPassword"))->setText(kClave);
  QTest::mouseClick(v.findChild<QPushButton*>(QStringLiteral("cmdConnect")), Qt::LeftButton);
  ASSERT_EQ(v.findChild<QTreeWidget*>(QStringLiteral("lv"))->topLevelItemCount(), 27);
  Revisar(v, QStringLiteral("frmMainFTP_conectada"));
}

TEST_P(VentanaFtpTamanos, ElAvisoDeTransferencia) {
  remote::ui::PantallaVentanas pantalla;
  pantalla.actualizarAviso(QStringLiteral("Enviando..."), QStringLiteral("Enviando copia al servidor FTP"),
                           QStringLiteral("VENTAS_COPIA_DE_SEGURIDAD_20261217_COMPLETO.part01.rar"));
  pantalla.progresoAviso(100, 40);
  pantalla.textoProgresoAviso(QStringLiteral("40 de 100 KB"));
  Revisar(*pantalla.aviso(), QStringLiteral("FrmNotificacionRecepcioon"));
}

INSTANTIATE_TEST_SUITE_P(Tamanos, VentanaFtpTamanos, ::testing::Values(9, 11));

}  // namespace
