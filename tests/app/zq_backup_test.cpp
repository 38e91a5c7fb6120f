// The ZQ_BACKUP program itself, started with a session parameter string
// against the embedded server.

#include "support/session_fixture.h"

#include "platform/filefinder.h"
#include "platform/marvik.h"
#include "session/credenciales.h"
#include "support/loopback_servers.h"
#include "session/finprograma.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <functional>

namespace {

class ProgramaTest : public sesiontest::BancoSesion {
 protected:
  using BancoSesion::Ejecuta;

 protected:
  // `cambios`: variables set ("NOMBRE=valor") or removed ("NOMBRE") for
  // this run only.
  int Ejecuta(const QStringList& argumentos, const QStringList& cambios = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    for (const QString& c : cambios) {
      if (c.contains(u'=')) env.insert(c.section(u'=', 0, 0), c.section(u'=', 1));
      else env.remove(c);
    }
    p.setProcessEnvironment(env);  // the program and temporary folders, the server, the lock
    p.start(QStringLiteral(ZQ_BACKUP_EXE), argumentos);
    EXPECT_TRUE(p.waitForFinished(60000));
    salida = QString::fromLocal8Bit(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }
  QString salida;

  // VENTAS ticked in the list, and the backup folder the settings give this
  // machine.
  void MarcaVentasConDestino() {
    BancoSesion::Ejecuta(
        session::NombreBaseEstadisticas(),
        "INSERT INTO TA_CONFIGURACION (CLAVE, GRUPO, VALOR, VALORAUX, PoliticaNegocio) VALUES ('BCK_BASES_VENTAS', "
        "'DATOS', 'Si - VENTAS', 'Ser: LOCALHOST Base: VENTAS Con:  Alias: ', 0)");
    BancoSesion::Ejecuta(sesiontest::kBase,
                         "INSERT INTO TA_CONFIGURACION (CLAVE, GRUPO, VALOR, VALORAUX, PoliticaNegocio) VALUES ('" +
                             plat::gLibSistema().NombrePC().toUpper() + "_DESTINO_BCK', 'DATOS', '" +
                             dir.file(QStringLiteral("bck")) + "', '', 0)");
  }
};

TEST_F(ProgramaTest, DesatendidoSinBasesMarcadasTerminaBien) {
  // The session string arrives as the scheduler writes it, split in words.
  const int codigo = Ejecuta(
      {"@Server=LOCALHOST;", "@DbName=VENTAS;", "@usuario=VENTAS;", "@ParametroAdicional=1;", "kest@"});
  // Logged in (the most-used settings wrote their colours); nothing ticked.
  EXPECT_EQ(codigo, session::kSalidaOk) << salida.toStdString();
  EXPECT_EQ(Filas(sesiontest::kBase, "SELECT COUNT(*) FROM TA_CONFIGURACION WHERE CLAVE = 'CFONDO'"),
            (QList<QStringList>{{"1"}}));
}

TEST_F(ProgramaTest, DesatendidoRespaldaLaBaseMarcadaYTerminaConSuResultado) {
  MarcaVentasConDestino();
  const int codigo = Ejecuta(
      {"@Server=LOCALHOST;", "@DbName=VENTAS;", "@usuario=VENTAS;", "@ParametroAdicional=|COMPLETO;", "kest@"});
  const auto estado = Filas(sesiontest::kBase, "SELECT VALOR FROM TA_CONFIGURACION WHERE CLAVE = 'ULTIMO_BCK_ESTADO'");
  ASSERT_EQ(estado.size(), 1) << salida.toStdString();
  EXPECT_EQ(codigo, estado[0][0] == "OK" ? session::kSalidaOk : session::kSalidaBackupFallido);
}

// With ComprimeOriginalBck NO the cloud copy's batch packs the backup as
// "<server>_<name>_COMPLETO.RAR"; the upload goes under "..._COMPLETO.rar", a name
// that differs only in letter case and is another file here: the archive
// reaches the file service, and the report goes with its key.
TEST_F(ProgramaTest, SinComprimirElOriginalElArchivoLlegaAlServicioDeArchivos) {
  testsupport::HttpFixture servicio;
  ASSERT_TRUE(servicio.start(dir.file(QStringLiteral("servicio")))) << servicio.errors().toStdString();
  const QString qx = session::NombreBaseEstadisticas();
  MarcaVentasConDestino();
  QDir().mkpath(dir.file(QStringLiteral("nube")));
  const QList<QPair<QString, QString>> opciones = {
      {"ComprimeOriginalBck", "NO"},
      {"gDrive_Todos", "SI"},
      {"DirectorioGDrive", dir.file(QStringLiteral("nube"))},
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
  entorno->set("ZQ_CMD", ZQ_ZQCMD);
  entorno->set("ZQ_RAR", ZQ_ZQRAR);
  entorno->set("ZQ_SQLCMD", ZQ_ZQSQLCMD);
  const int codigo = Ejecuta(
      {"@Server=LOCALHOST;", "@DbName=VENTAS;", "@usuario=VENTAS;", "@ParametroAdicional=|COMPLETO;", "kest@"});
  const QString local = plat::findFile(dir.file(QStringLiteral("bck/VENTAS")),
                                       QStringLiteral("LOCALHOST_VENTAS_COMPLETO.rar"));
  ASSERT_FALSE(local.isEmpty()) << salida.toStdString();
  QFile archivo(local);
  ASSERT_TRUE(archivo.open(QIODevice::ReadOnly));
  const QByteArray datos = archivo.readAll();
  ASSERT_FALSE(datos.isEmpty());
  QFile subido(QDir(servicio.storage()).filePath(QStringLiteral("CLIENTES/C01/BACKUP/LOCALHOST_VENTAS_COMPLETO.rar")));
  ASSERT_TRUE(subido.open(QIODevice::ReadOnly)) << servicio.requests().join(u'\n').toStdString() << "\n"
                                                << salida.toStdString();
  EXPECT_EQ(subido.readAll(), datos);
  // The copy under the remote name is gone; the archive stays.
  EXPECT_EQ(QDir(QFileInfo(local).path()).entryList({QStringLiteral("LOCALHOST_VENTAS_COMPLETO.*")}, QDir::Files),
            QStringList{QFileInfo(local).fileName()});
  EXPECT_TRUE(servicio.requests().contains(QStringLiteral("POST /api/vb6/backup-status")));
  const auto estado = Filas(sesiontest::kBase, "SELECT VALOR FROM TA_CONFIGURACION WHERE CLAVE = 'ULTIMO_BCK_ESTADO'");
  ASSERT_EQ(estado.size(), 1);
  EXPECT_EQ(estado[0][0], QStringLiteral("OK")) << salida.toStdString();
  EXPECT_EQ(codigo, session::kSalidaOk);
}

// What is read after an unattended run that went well: the program said
// nothing on its error output (no window raised where no screen is), the
// client's log of the backup batch holds no server error (the script starts
// with "use master", which every login may), and the error log holds no
// line. The database's login may also tidy the statistics database, as the
// installation's logins may.
TEST_F(ProgramaTest, UnaCorridaDesatendidaBuenaNoDejaAvisosNiErroresEnLosLogs) {
  const QString qx = session::NombreBaseEstadisticas();
  BancoSesion::Ejecuta(qx, "EXEC sp_grantdbaccess 'VENTAS'");
  BancoSesion::Ejecuta(qx, "EXEC sp_addrolemember 'db_owner', 'VENTAS'");
  MarcaVentasConDestino();
  ASSERT_NO_FATAL_FAILURE(PonArchivador(QStringLiteral(ZQ_ZQRAR)));
  entorno->set("ZQ_CMD", ZQ_ZQCMD);
  entorno->set("ZQ_RAR", ZQ_ZQRAR);
  entorno->set("ZQ_SQLCMD", ZQ_ZQSQLCMD);
  const int codigo = Ejecuta(
      {"@Server=LOCALHOST;", "@DbName=VENTAS;", "@usuario=VENTAS;", "@ParametroAdicional=|COMPLETO;", "kest@"});
  const auto estado = Filas(sesiontest::kBase, "SELECT VALOR FROM TA_CONFIGURACION WHERE CLAVE = 'ULTIMO_BCK_ESTADO'");
  ASSERT_EQ(estado, (QList<QStringList>{{"OK"}})) << salida.toStdString();
  EXPECT_EQ(codigo, session::kSalidaOk);

  EXPECT_FALSE(salida.contains(QStringLiteral("raise()"))) << salida.toStdString();

  const QStringList logs =
      QDir(dir.file(QStringLiteral("bck/VENTAS"))).entryList({QStringLiteral("BckKEST_*.LOG")}, QDir::Files);
  ASSERT_EQ(logs.size(), 1);
  QFile cliente(dir.file(QStringLiteral("bck/VENTAS/") + logs.first()));
  ASSERT_TRUE(cliente.open(QIODevice::ReadOnly));
  const QByteArray textoCliente = cliente.readAll();
  EXPECT_FALSE(textoCliente.startsWith("Msg ")) << textoCliente.toStdString();
  EXPECT_FALSE(textoCliente.contains("\nMsg ")) << textoCliente.toStdString();

  QFile errores(plat::tempFolder() + "/QXERR.LOG");
  const QByteArray textoErrores = errores.open(QIODevice::ReadOnly) ? errores.readAll() : QByteArray();
  EXPECT_TRUE(textoErrores.isEmpty()) << textoErrores.toStdString();
}

// A failing unattended run tells of its failure through the prompts alone,
// which log it: the program builds no window on its way (every widget it
// built would be a line of the widget log). The same log fills when the
// program starts attended and opens its main window, so an empty log means
// no widget, not a log that never fills.
TEST_F(ProgramaTest, UnaCorridaDesatendidaFallidaNoConstruyeVentanas) {
  MarcaVentasConDestino();
  const QString widgets = dir.file(QStringLiteral("widgets.log"));
  entorno->set("ZQ_CMD", ZQ_ZQCMD);
  entorno->set("ZQ_SQLCMD", dir.file(QStringLiteral("no-hay-cliente")));  // the backup cannot be made
  entorno->set("LD_PRELOAD", ZQ_CONTADOR_WIDGETS);
  entorno->set("ZQ_WIDGETS_LOG", widgets);
  const int codigo = Ejecuta(
      {"@Server=LOCALHOST;", "@DbName=VENTAS;", "@usuario=VENTAS;", "@ParametroAdicional=|COMPLETO;", "kest@"});
  EXPECT_EQ(codigo, session::kSalidaBackupFallido) << salida.toStdString();
  EXPECT_FALSE(QFileInfo::exists(widgets)) << dir.read(QStringLiteral("widgets.log")).size() / 7 << " widgets";
  QFile errores(plat::tempFolder() + "/QXERR.LOG");
  ASSERT_TRUE(errores.open(QIODevice::ReadOnly));
  EXPECT_TRUE(errores.readAll().contains("Se produjo un error durante el backup"));

  QProcess atendido;
  atendido.start(QStringLiteral(ZQ_BACKUP_EXE), {"@Server=LOCALHOST;", "@DbName=VENTAS;", "@usuario=VENTAS;", "kest@"});
  ASSERT_TRUE(atendido.waitForStarted());
  for (int i = 0; i < 600 && !QFileInfo::exists(widgets) && atendido.state() == QProcess::Running; ++i)
    atendido.waitForFinished(100);
  atendido.kill();
  atendido.waitForFinished();
  EXPECT_TRUE(QFileInfo::exists(widgets)) << atendido.readAllStandardError().toStdString();
}

TEST_F(ProgramaTest, SinConexionTerminaConError) {
  const int codigo = Ejecuta(
      {"@Server=LOCALHOST;", "@DbName=NO_EXISTE;", "@usuario=NO_EXISTE;", "@ParametroAdicional=1;", "kest@"});
  EXPECT_EQ(codigo, session::kSalidaErrorSesion);
  QFile log(plat::tempFolder() + "/QXERR.LOG");
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().contains("VerificaConexion"));
}

// Every way an unattended run ends is told in one line on the error output:
// what happened and, where something was logged, where the log is. A run
// that went well says nothing.
TEST_F(ProgramaTest, CadaFinDeUnaCorridaDesatendidaSeDiceEnUnaLinea) {
  const QStringList desatendida = {"@Server=LOCALHOST;", "@DbName=VENTAS;", "@usuario=VENTAS;", "@ParametroAdicional=1;",
                                   "kest@"};
  const QString log = plat::tempFolder() + QStringLiteral("/QXERR.LOG");
  // The defaults of a home where nothing is (XDG_* would override them).
  const QString vacia = dir.file(QStringLiteral("casa-vacia"));
  QDir().mkpath(vacia);
  const QStringList casaVacia = {"HOME=" + vacia, "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
  const QString claveReal = plat::passwordKeyFile();
  ASSERT_TRUE(QFileInfo::exists(claveReal));
  const struct {
    const char* caso;
    std::function<void()> prepara;
    QStringList argumentos, entorno;
    int codigo;
    QStringList dice;  // what the line holds; empty: no line at all
  } casos[] = {
      {"nada marcado", [] {}, desatendida, {}, session::kSalidaOk, {}},
      {"sin sesion",
       [] {},
       {"@Server=LOCALHOST;", "@DbName=NO_EXISTE;", "@usuario=NO_EXISTE;", "@ParametroAdicional=1;", "kest@"},
       {},
       session::kSalidaErrorSesion,
       {"ZQ_BACKUP: no se inició la sesión (código 1): no se abrió la conexión con la base de datos.",
        " Detalle en " + log + "."}},
      {"otra copia",
       [] {
         QString nombre = QStringLiteral("ZQ_BACKUP");
         ASSERT_FALSE(session::InstanciaPrevia(nombre));  // this process holds the lock now
       },
       desatendida,
       {},
       session::kSalidaInstanciaPrevia,
       {"ZQ_BACKUP: otra copia del programa ya se está ejecutando (código 2, bloqueo " + dir.file("instance.lock") +
        "); esta corrida no hizo nada."}},
      {"backup fallido",
       [this] {
         MarcaVentasConDestino();
         entorno->set("ZQ_SQLCMD", dir.file(QStringLiteral("no-hay-cliente")));
       },
       desatendida,
       {},
       session::kSalidaBackupFallido,
       {"ZQ_BACKUP: el backup no terminó OK (código 4): VENTAS: ERROR", " Detalle en " + log + "."}},
      {"sin clave donde nadie la puso",
       [] {},
       desatendida,
       casaVacia + QStringList{"ZQ_KEY_FILE"},
       session::kSalidaErrorSesion,
       {"(código 1): No se encuentra el archivo de clave",
        "se buscó en " + vacia + "/.config/zq-backup/clave.key, el lugar predeterminado", " Detalle en " + log + "."}},
      {"sin servidor donde nadie lo puso",
       [] {},
       desatendida,
       casaVacia + QStringList{"ZQ_KEY_FILE=" + claveReal, "ZQ_SQLSERVER_DIR"},
       session::kSalidaErrorSesion,
       {"(código 1): No se encuentra el SQL Server embebido",
        "se buscó en " + vacia + "/.local/share/zq-backup/sqlserver, la carpeta predeterminada"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    c.prepara();
    // Started as a service is, without a login session's runtime folder.
    const int codigo = Ejecuta(c.argumentos, c.entorno + QStringList{"XDG_RUNTIME_DIR"});
    session::LiberarInstancia();
    EXPECT_EQ(codigo, c.codigo) << salida.toStdString();
    const QStringList lineas = salida.split(u'\n', Qt::SkipEmptyParts).filter(QStringLiteral("ZQ_BACKUP:"));
    if (c.dice.isEmpty()) {
      EXPECT_TRUE(lineas.isEmpty()) << salida.toStdString();
    } else {
      ASSERT_EQ(lineas.size(), 1) << salida.toStdString();
      for (const QString& d : c.dice) EXPECT_TRUE(lineas[0].contains(d)) << lineas[0].toStdString();
    }
    // Qt had a runtime folder, and none of it was made where nobody chose.
    EXPECT_FALSE(salida.contains(QStringLiteral("XDG_RUNTIME_DIR"))) << salida.toStdString();
    EXPECT_FALSE(QFileInfo::exists(vacia + QStringLiteral("/.local")));
    EXPECT_FALSE(QFileInfo::exists(vacia + QStringLiteral("/.config")));
  }
}

}  // namespace
