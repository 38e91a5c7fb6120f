// The whole unattended full run ("|COMPLETO") in a program that links no Qt
// Widgets: the program's services as main() installs them, with the console
// that has no window; the session start from the program's command line on
// the embedded server; the backup through the real stand-ins (batch
// interpreter, SQL Server client, archiver); the cloud copy; the upload and
// the status report to the loopback file service; the outcome recorded "OK"
// and the exit code.

#include "support/banco_servidor.h"

#include "app/programa.h"
#include "console/desatendido.h"
#include "platform/filefinder.h"
#include "support/loopback_servers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

using sesiontest::kBase;

class BackupDesatendidoSinVentanas : public sesiontest::BancoServidor {
 protected:
  void SetUp() override {
    BancoServidor::SetUp();
    // The session layer's services come with the program's, below.
    servicios.reset();
    entorno->set("ZQ_CMD", ZQ_ZQCMD);
    entorno->set("ZQ_RAR", ZQ_ZQRAR);
    entorno->set("ZQ_SQLCMD", ZQ_ZQSQLCMD);
  }
  QString Valor(const QString& base, const QString& clave) {
    const auto f = Filas(base, QStringLiteral("SELECT VALOR FROM TA_CONFIGURACION WHERE CLAVE = '%1'").arg(clave));
    return f.isEmpty() ? QStringLiteral("<sin fila>") : f[0][0];
  }
};

TEST_F(BackupDesatendidoSinVentanas, ElProgramaNoCargaLaBibliotecaDeVentanas) {
  QProcess ldd;
  ldd.start(QStringLiteral("ldd"), {QCoreApplication::applicationFilePath()});
  ASSERT_TRUE(ldd.waitForFinished(30000));
  const QString bibliotecas = QString::fromLocal8Bit(ldd.readAllStandardOutput());
  ASSERT_TRUE(bibliotecas.contains(QStringLiteral("libQt6Core"))) << bibliotecas.toStdString();
  EXPECT_FALSE(bibliotecas.contains(QStringLiteral("libQt6Widgets"))) << bibliotecas.toStdString();
}

TEST_F(BackupDesatendidoSinVentanas, RespaldaEmpaquetaCopiaSubeYTerminaConOK) {
  // The command line (main.cpp) is the scheduler's unattended full run.
  ASSERT_TRUE(QCoreApplication::arguments().contains(QStringLiteral("@ParametroAdicional=|COMPLETO;")));
  testsupport::HttpFixture servicio;
  ASSERT_TRUE(servicio.start(dir.file(QStringLiteral("servicio")))) << servicio.errors().toStdString();
  const QString qx = session::NombreBaseEstadisticas();
  // VENTAS ticked in the console's list, and this machine's backup folder.
  Ejecuta(qx, "INSERT INTO TA_CONFIGURACION (CLAVE, GRUPO, VALOR, VALORAUX, PoliticaNegocio) VALUES ('BCK_BASES_VENTAS', "
              "'DATOS', 'Si - VENTAS', 'Ser: LOCALHOST Base: VENTAS Con:  Alias: ', 0)");
  Config(kBase, plat::gLibSistema().NombrePC().toUpper() + QStringLiteral("_DESTINO_BCK"), QStringLiteral("DATOS"),
         dir.file(QStringLiteral("bck")));
  const QString nube = dir.file(QStringLiteral("nube"));
  QDir().mkpath(nube);
  const QList<QPair<QString, QString>> opciones = {
      {"ComprimeOriginalBck", "SI"},
      {"gDrive_Todos", "SI"},
      {"DirectorioGDrive", nube},
      {"BackupFTP", "SI"},
      {"FTP_CODIGOCTA", "C01"},
      {"KESTARCHIVOS_URL", servicio.baseUrl()},
      {"KESTARCHIVOS_USER", "ftpkest-prueba"},
      {"KESTARCHIVOS_PASS", "clave-prueba"},
      {"KESTCORE_URL", servicio.baseUrl()},
      {"KESTCORE_BACKUP_APIKEY", "clave-api-prueba"},
  };
  for (const auto& [clave, valor] : opciones) Config(qx, clave, QStringLiteral("DATOS"), valor);
  ASSERT_NO_FATAL_FAILURE(PonArchivador(QStringLiteral(ZQ_ZQRAR)));

  // main()'s services without its windows.
  console::ConsolaDesatendida consola;
  app::ServiciosPrograma programa(consola);
  const session::ResultadoEntrada fin = session::Main();

  EXPECT_FALSE(fin.enEjecucion);
  EXPECT_EQ(fin.codigo, session::kSalidaOk);
  ASSERT_EQ(consola.UltimosResultados().size(), 1);
  EXPECT_EQ(consola.UltimosResultados()[0].base, kBase);
  EXPECT_EQ(consola.UltimosResultados()[0].estado, QStringLiteral("OK"))
      << consola.UltimosResultados()[0].error.toStdString();
  EXPECT_EQ(Valor(kBase, QStringLiteral("ULTIMO_BCK_ESTADO")), QStringLiteral("OK"));
  // Packed by the run, copied to the cloud folder, uploaded with the same bytes.
  const QString carpeta = dir.file(QStringLiteral("bck/VENTAS"));
  const QString local = plat::findFile(carpeta, QStringLiteral("LOCALHOST_VENTAS_COMPLETO.rar"));
  ASSERT_FALSE(local.isEmpty()) << QDir(carpeta).entryList().join(u' ').toStdString();
  QFile archivo(local);
  ASSERT_TRUE(archivo.open(QIODevice::ReadOnly));
  const QByteArray datos = archivo.readAll();
  ASSERT_FALSE(datos.isEmpty());
  const QString copia = plat::findFile(nube, QStringLiteral("LOCALHOST_VENTAS_COMPLETO.rar"));
  ASSERT_FALSE(copia.isEmpty()) << QDir(nube).entryList().join(u' ').toStdString();
  QFile enNube(copia);
  ASSERT_TRUE(enNube.open(QIODevice::ReadOnly));
  EXPECT_EQ(enNube.readAll(), datos);
  QFile subido(QDir(servicio.storage()).filePath(QStringLiteral("CLIENTES/C01/BACKUP/LOCALHOST_VENTAS_COMPLETO.rar")));
  ASSERT_TRUE(subido.open(QIODevice::ReadOnly)) << servicio.requests().join(u'\n').toStdString();
  EXPECT_EQ(subido.readAll(), datos);
  EXPECT_TRUE(servicio.requests().contains(QStringLiteral("POST /api/vb6/backup-status")));
  // A full backup that left the server: the next run may rest a
  // differential on it.
  EXPECT_TRUE(QFile::exists(QDir(carpeta).filePath(QStringLiteral("completo.txt"))));
}

}  // namespace
