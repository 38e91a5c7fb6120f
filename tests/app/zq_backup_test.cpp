// The ZQ_BACKUP program itself, started with a session parameter string
// against the embedded server.

#include "support/session_fixture.h"

#include "platform/marvik.h"
#include "session/finprograma.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace {

class ProgramaTest : public sesiontest::BancoSesion {
 protected:
  using BancoSesion::Ejecuta;
 protected:
  int Ejecuta(const QStringList& argumentos) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);  // the program and temporary folders, the server, the lock
    p.start(QStringLiteral(ZQ_BACKUP_EXE), argumentos);
    EXPECT_TRUE(p.waitForFinished(60000));
    salida = QString::fromLocal8Bit(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }
  QString salida;
};

TEST_F(ProgramaTest, DesatendidoSinBasesMarcadasTerminaBien) {
  // The session string arrives as the scheduler writes it, split in words.
  const int codigo = Ejecuta({"@Server=LOCALHOST;", "@DbName=VENTAS;", "@usuario=VENTAS;",
                              "@ParametroAdicional=1;", "kest@"});
  // Logged in (the most-used settings wrote their colours); nothing ticked.
  EXPECT_EQ(codigo, session::kSalidaOk) << salida.toStdString();
  EXPECT_EQ(Filas(sesiontest::kBase, "SELECT COUNT(*) FROM TA_CONFIGURACION WHERE CLAVE = 'CFONDO'"),
            (QList<QStringList>{{"1"}}));
}

TEST_F(ProgramaTest, DesatendidoRespaldaLaBaseMarcadaYTerminaConSuResultado) {
  BancoSesion::Ejecuta(session::NombreBaseEstadisticas(),
          "INSERT INTO TA_CONFIGURACION (CLAVE, GRUPO, VALOR, VALORAUX, PoliticaNegocio) VALUES ('BCK_BASES_VENTAS', "
          "'DATOS', 'Si - VENTAS', 'Ser: LOCALHOST Base: VENTAS Con:  Alias: ', 0)");
  // The backup folder the settings give this machine.
  BancoSesion::Ejecuta(sesiontest::kBase, "INSERT INTO TA_CONFIGURACION (CLAVE, GRUPO, VALOR, VALORAUX, PoliticaNegocio) VALUES ('" +
                                              plat::gLibSistema().NombrePC().toUpper() + "_DESTINO_BCK', 'DATOS', '" +
                                              dir.file(QStringLiteral("bck")) + "', '', 0)");
  const int codigo = Ejecuta({"@Server=LOCALHOST;", "@DbName=VENTAS;", "@usuario=VENTAS;",
                              "@ParametroAdicional=|COMPLETO;", "kest@"});
  const auto estado = Filas(sesiontest::kBase, "SELECT VALOR FROM TA_CONFIGURACION WHERE CLAVE = 'ULTIMO_BCK_ESTADO'");
  ASSERT_EQ(estado.size(), 1) << salida.toStdString();
  EXPECT_EQ(codigo, estado[0][0] == "OK" ? session::kSalidaOk : session::kSalidaBackupFallido);
}

TEST_F(ProgramaTest, SinConexionTerminaConError) {
  const int codigo = Ejecuta({"@Server=LOCALHOST;", "@DbName=NO_EXISTE;", "@usuario=NO_EXISTE;",
                              "@ParametroAdicional=1;", "kest@"});
  EXPECT_EQ(codigo, session::kSalidaErrorSesion);
  QFile log(plat::tempFolder() + "/QXERR.LOG");
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().contains("VerificaConexion"));
}

}  // namespace
