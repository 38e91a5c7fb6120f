// The restore page's work against the embedded server's real BACKUP and
// RESTORE: a backup made on the server gives its data back into a new
// database (registered, with its own login) and in place.

#include "banco_consola.h"
#include "console/lista.h"
#include "console/login.h"
#include "console/restaurar.h"
#include "console/textos.h"
#include "data/basestxt.h"
#include "session/basesarchivo.h"
#include "support/entorno.h"

#include <QDir>

namespace {

using namespace console;
using consolatest::BancoConsola;

class Restauracion : public BancoConsola {
 protected:
  void SetUp() override {
    BancoConsola::SetUp();
    if (HasFatalFailure()) return;
    Ejecuta(sesiontest::kBase, QStringLiteral("INSERT INTO TA_CONFIGURACION (CLAVE, GRUPO, VALOR, VALORAUX, "
                                              "PoliticaNegocio) VALUES ('MARCA', 'DATOS', 'antes', '', 0)"));
    archivo = dir.file(QStringLiteral("bck d'x/VENTAS_COMPLETO.BAK"));
    QDir().mkpath(dir.file(QStringLiteral("bck d'x")));
    auto s = Sa();
    const sqlsrv::BatchResult r = s->execute(QStringLiteral("BACKUP DATABASE VENTAS TO DISK = ") + LiteralSql(archivo) +
                                             QStringLiteral(" WITH INIT"));
    ASSERT_TRUE(r.ok()) << "the backup the restores start from: " << r.errors.value(0).message.toStdString();
    rutaBases = dir.file(QStringLiteral("program/BASES.TXT"));
    // Restoring and creating logins take an administrator on the main
    // connection, as the restore page is used.
    data::DB_Dll& db = data::DBPrincipal();
    db.gCnn.Close();
    db.gUsuario = QStringLiteral("sa");
    db.gUserPassWord = sesiontest::kSa;
    db.OpenServerADODB(false, 3, QString(), false, false);
    ASSERT_TRUE(db.gOpenFlag);
    servicios.existeDB = [this](QString* motivo) { return ExisteDB(rutaBases, datos.base, nullptr, motivo); };
    servicios.registrarUsuario = [](const QString& b) { return RegistrarUsuario(b); };
    servicios.cargarCombo = [this] { ++recargas; };
    datos.archivo = archivo;
    datos.servidor = sesiontest::kServidor;
  }

  QString Marca(const QString& base) {
    return Filas(base, QStringLiteral("SELECT VALOR FROM TA_CONFIGURACION WHERE CLAVE = 'MARCA'")).value(0).value(0);
  }

  QString BaseActual() {
    ado::Recordset rs = data::DBPrincipal().gCnn.Execute(QStringLiteral("SELECT DB_NAME() AS B"));
    return rs.State() == ado::adStateOpen ? rs.value(QStringLiteral("B")).toString().toUpper() : QString();
  }

  QString archivo, rutaBases;
  DatosRestauracion datos;
  ServiciosRestauracion servicios;
  int recargas = 0;
};

TEST_F(Restauracion, EnBaseNuevaDevuelveLosDatosYLaRegistra) {
  std::optional<testsupport::ScopedEnv> temp(std::in_place, "TEMP", dir.tempFolder());
  datos.tipo = TipoRestauracion::Nueva;
  datos.base = QStringLiteral("NUEVA");
  datos.ubicacionDatos = dir.file(QStringLiteral("datos/NUEVA.mdf"));
  datos.ubicacionLog = dir.file(QStringLiteral("datos/NUEVA_log.ldf"));
  QDir().mkpath(dir.file(QStringLiteral("datos")));
  prompts->queueAnswer(plat::vbYes);  // -Confirma la restauracion de los datos?
  prompts->queueAnswer(plat::vbOK);   // Restauracion Finalizada!!!
  const bool ok = Restaurar(datos, servicios);
  temp.reset();
  ASSERT_TRUE(ok) << (prompts->asked().empty() ? std::string() : prompts->asked().back().text.toStdString());
  EXPECT_EQ(Marca(QStringLiteral("NUEVA")), QStringLiteral("antes"));
  EXPECT_EQ(BasesDelArchivo(rutaBases), QStringList{QStringLiteral("NUEVA")});
  EXPECT_EQ(recargas, 1);
  const QString clave = session::PasswordBaseDatos(sesiontest::kServidor, QStringLiteral("NUEVA"));
  EXPECT_FALSE(clave.isEmpty());
  EXPECT_TRUE(ExisteBaseDeDatos(sesiontest::kServidor, QStringLiteral("NUEVA"), QStringLiteral("NUEVA"), clave));
  // The login script's USE does not leave the main connection in the copy,
  // where "Aplicar" would then write this workstation's settings.
  EXPECT_EQ(BaseActual(), sesiontest::kBase);
  // A second restore into the same name is refused: it exists now.
  prompts->queueAnswer(plat::vbOK);
  EXPECT_FALSE(Restaurar(datos, servicios));
  EXPECT_EQ(prompts->asked().back().text, QStringLiteral("La base de datos ingresada ya existe!!!"));
}

// The in-place statement carries no REPLACE: the server takes it over a
// database in the simple recovery model (an Express installation's
// default); under the full model it asks for the log's tail first.
TEST_F(Restauracion, EnOrigenDejaLaBaseComoEstabaYVuelveAElla) {
  Ejecuta(QString(), QStringLiteral("ALTER DATABASE VENTAS SET RECOVERY SIMPLE"));
  Ejecuta(sesiontest::kBase, QStringLiteral("UPDATE TA_CONFIGURACION SET VALOR = 'despues' WHERE CLAVE = 'MARCA'"));
  datos.tipo = TipoRestauracion::Origen;
  for (int i = 0; i < 3; ++i) prompts->queueAnswer(plat::vbYes);
  prompts->queueAnswer(plat::vbOK);
  ASSERT_TRUE(Restaurar(datos, servicios)) << prompts->asked().back().text.toStdString();
  EXPECT_EQ(Marca(sesiontest::kBase), QStringLiteral("antes"));
  // The main connection is back on its database.
  ado::Recordset rs = data::DBPrincipal().gCnn.Execute(QStringLiteral("SELECT DB_NAME() AS B"));
  ASSERT_EQ(rs.State(), ado::adStateOpen);
  EXPECT_EQ(rs.value(QStringLiteral("B")).toString().toUpper(), sesiontest::kBase);
}

TEST_F(Restauracion, SobreLaBaseExistenteQueEsLaActual) {
  Ejecuta(sesiontest::kBase, QStringLiteral("UPDATE TA_CONFIGURACION SET VALOR = 'despues' WHERE CLAVE = 'MARCA'"));
  datos.tipo = TipoRestauracion::Existente;
  datos.base = sesiontest::kBase;     // the database the main connection is in
  prompts->queueAnswer(plat::vbYes);  // -Confirma la restauracion de los datos?
  prompts->queueAnswer(plat::vbYes);  // IMPORTANTE: ...
  prompts->queueAnswer(plat::vbOK);   // Restauracion Finalizada!!!
  ASSERT_TRUE(Restaurar(datos, servicios)) << prompts->asked().back().text.toStdString();
  EXPECT_EQ(prompts->asked().back().text, QStringLiteral("Restauracion Finalizada!!!"));
  EXPECT_EQ(Marca(sesiontest::kBase), QStringLiteral("antes"));
  EXPECT_EQ(BaseActual(), sesiontest::kBase);
}

// A copy restored by a login that could not create the copy's own login is
// registered without a password: it cannot be reached, which is said as
// such, not as a missing database.
TEST_F(Restauracion, SobreUnaCopiaSinContrasenaGuardadaDiceQueFaltaLaContrasena) {
  Ejecuta(QString(), QStringLiteral("CREATE DATABASE COPIA"));
  bool oracle = false;
  data::gArchivoBases() = rutaBases;
  ASSERT_EQ(session::AgregarBaseArchivo(QStringLiteral("COPIA"), QStringLiteral("COPIA"), QStringLiteral("COPIA"), QString(),
                                        sesiontest::kServidor, data::gSesion().gIpBases, oracle)
                .number,
            0);
  datos.tipo = TipoRestauracion::Existente;
  datos.base = QStringLiteral("COPIA");
  prompts->queueAnswer(plat::vbOK);
  EXPECT_FALSE(Restaurar(datos, servicios));
  const QString dicho = prompts->asked().back().text;
  EXPECT_TRUE(dicho.startsWith(QStringLiteral("No se pudo conectar con la base de datos COPIA: no hay una contraseña "
                                              "guardada para esa copia")))
      << dicho.toStdString();
  EXPECT_TRUE(dicho.contains(QStringLiteral("zqcredencial LOCALHOST COPIA"))) << dicho.toStdString();
  // A database that is not there is still said to be missing.
  datos.base = QStringLiteral("NINGUNA");
  prompts->queueAnswer(plat::vbOK);
  EXPECT_FALSE(Restaurar(datos, servicios));
  EXPECT_EQ(prompts->asked().back().text, QStringLiteral("La base de datos es Inexistente!!!"));
}

TEST_F(Restauracion, EnOrigenBajoRecuperacionCompletaInformaElErrorYNoTocaLaBase) {
  Ejecuta(QString(), QStringLiteral("ALTER DATABASE VENTAS SET RECOVERY FULL"));
  Ejecuta(sesiontest::kBase, QStringLiteral("UPDATE TA_CONFIGURACION SET VALOR = 'despues' WHERE CLAVE = 'MARCA'"));
  datos.tipo = TipoRestauracion::Origen;
  for (int i = 0; i < 3; ++i) prompts->queueAnswer(plat::vbYes);
  prompts->queueAnswer(plat::vbOK);
  EXPECT_FALSE(Restaurar(datos, servicios));
  EXPECT_NE(prompts->asked().back().text, QStringLiteral("Restauracion Finalizada!!!"));
  EXPECT_TRUE(prompts->asked().back().text.endsWith(QStringLiteral("(-2147217900)")));
  EXPECT_EQ(Marca(sesiontest::kBase), QStringLiteral("despues"));
  ado::Recordset rs = data::DBPrincipal().gCnn.Execute(QStringLiteral("SELECT DB_NAME() AS B"));
  ASSERT_EQ(rs.State(), ado::adStateOpen);
  EXPECT_EQ(rs.value(QStringLiteral("B")).toString().toUpper(), sesiontest::kBase);
}

TEST_F(Restauracion, UnNoCancelaSinEnviarNada) {
  Ejecuta(sesiontest::kBase, QStringLiteral("UPDATE TA_CONFIGURACION SET VALOR = 'despues' WHERE CLAVE = 'MARCA'"));
  datos.tipo = TipoRestauracion::Origen;
  prompts->queueAnswer(plat::vbYes);
  prompts->queueAnswer(plat::vbNo);
  prompts->queueAnswer(plat::vbOK);
  EXPECT_FALSE(Restaurar(datos, servicios));
  EXPECT_EQ(prompts->asked().back().text, QStringLiteral("Restauracion Cancelada!!!"));
  EXPECT_EQ(Marca(sesiontest::kBase), QStringLiteral("despues"));
}

TEST_F(Restauracion, UnArchivoQueNoEsBackupSeInforma) {
  datos.tipo = TipoRestauracion::Existente;
  datos.base = sesiontest::kBase;
  datos.archivo = dir.write(QStringLiteral("basura.bak"), QByteArray(4096, 'x'));
  prompts->queueAnswer(plat::vbYes);
  prompts->queueAnswer(plat::vbYes);
  prompts->queueAnswer(plat::vbOK);
  EXPECT_FALSE(Restaurar(datos, servicios));
  const plat::PromptRecord& ultimo = prompts->asked().back();
  EXPECT_NE(ultimo.text, QStringLiteral("Restauracion Finalizada!!!"));
  EXPECT_FALSE(ultimo.text.isEmpty());
}

class SinServidor : public BancoConsola {};

TEST_F(SinServidor, UnArchivoInexistenteNoHaceNadaMas) {
  DatosRestauracion d;
  d.archivo = dir.file(QStringLiteral("no.bak"));
  d.servidor = QStringLiteral("OTRO");
  prompts->queueAnswer(plat::vbOK);
  EXPECT_FALSE(Restaurar(d, {}));
  ASSERT_EQ(prompts->asked().size(), 1u);
  EXPECT_EQ(prompts->asked()[0].text, QStringLiteral("El archivo especificado no existe!!!"));
  EXPECT_EQ(data::DBPrincipal().gServidor, sesiontest::kServidor);
}

TEST_F(SinServidor, UnServidorQueNoAbreVuelveAlAnterior) {
  DatosRestauracion d;
  d.archivo = dir.write(QStringLiteral("x.bak"), "x");
  d.servidor = QStringLiteral("NOEXISTE");
  d.usuario = QStringLiteral("sa");
  prompts->queueAnswer(plat::vbOK);
  EXPECT_FALSE(Restaurar(d, {}));
  EXPECT_EQ(prompts->asked().back().text,
            QStringLiteral("No se puede conectar al Servidor Destino..., verifique su nombre de usuario o password"));
  const data::DB_Dll& db = data::DBPrincipal();
  EXPECT_EQ(db.gServidor, sesiontest::kServidor);
  EXPECT_EQ(db.gDBName, sesiontest::kBase);
  EXPECT_TRUE(db.gOpenFlag);
}

}  // namespace
