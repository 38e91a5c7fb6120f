#pragma once
// A test bed on the embedded SQL Server that needs no window: a private
// program and temporary folder, a fresh server instance with the
// application database VENTAS and the statistics database (each with its
// own login, named after it, and the password stored in the installation
// settings), the session layer's services, the test playing the program
// itself, and the session's shared state put back around every test. The
// session test bed (support/session_fixture.h) puts scripted prompts and
// the session's windows on top.

#include "data/db_dll.h"
#include "data/session_state.h"
#include "platform/folders.h"
#include "platform/marvik.h"
#include "standins/sqlserver/engine.h"
#include "session/cfg.h"
#include "session/cfgmasusadas.h"
#include "session/credenciales.h"
#include "session/entrada.h"
#include "session/estado.h"
#include "session/finprograma.h"
#include "session/instancia.h"
#include "session/verificaconexion.h"
#include "support/entorno.h"
#include "support/nombre_programa.h"
#include "support/qt_print.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <memory>
#include <optional>

namespace sesiontest {

inline const QString kBase = QStringLiteral("VENTAS");
inline const QString kClaveBase = QStringLiteral("clave-de-ventas");
inline const QString kServidor = QStringLiteral("LOCALHOST");
inline const QString kSa = QStringLiteral("sa-de-prueba");

// The batches of a script, split at lines that read "GO".
inline QStringList Lotes(const QString& script) {
  QStringList lotes;
  QString actual;
  for (const QString& linea : script.split(QLatin1Char('\n'))) {
    if (linea.trimmed().compare(QStringLiteral("GO"), Qt::CaseInsensitive) == 0) {
      if (!actual.trimmed().isEmpty()) lotes << actual;
      actual.clear();
    } else if (!linea.trimmed().startsWith(QStringLiteral("--"))) {
      actual += linea + QLatin1Char('\n');
    }
  }
  if (!actual.trimmed().isEmpty()) lotes << actual;
  return lotes;
}

inline void ReiniciaDB(data::DB_Dll& db) { db.Reiniciar(); }

class BancoServidor : public ::testing::Test {
 protected:
  void SetUp() override {
    entorno.emplace();
    entorno->set("ZQ_SQLSERVER_DIR", dir.file("sqlserver"));
    entorno->set("ZQ_INSTANCE_LOCK", dir.file("instance.lock"));
    sqlsrv::InstanceSettings st;
    st.folder = dir.file("sqlserver");
    st.saPassword = kSa;
    QString por;
    instancia = sqlsrv::Instance::open(st, &por);
    ASSERT_TRUE(instancia) << por.toStdString();
    CreaBase(kBase, kClaveBase, QStringLiteral("tablas_aplicacion.sql"));
    CreaBase(session::NombreBaseEstadisticas(), QStringLiteral("clave-de-estadisticas"),
             QStringLiteral("tablas_estadisticas.sql"));
    ReiniciaTodo();
    servicios.emplace();
    // The tests run as the program itself.
    comoElPrograma.emplace(QStringLiteral("ZQ_BACKUP"));
  }
  void TearDown() override {
    ReiniciaTodo();
    session::LiberarInstancia();
    comoElPrograma.reset();
    entorno.reset();
    servicios.reset();
  }

  void ReiniciaTodo() {
    for (data::DB_Dll* db : {&data::DBPrincipal(), &data::DBVerificacion(), &data::DBRemota(), &data::DBEstadisticas()})
      ReiniciaDB(*db);
    data::gSesion() = data::SessionState{};
    session::gMasUsadas() = session::MasUsadas{};
    session::CfgCacheReiniciar();
    session::CfgCacheForzarHabilitada(std::nullopt);
  }

  std::unique_ptr<sqlsrv::Session> Sa(const QString& base = QString()) {
    sqlsrv::Error e;
    auto s = instancia->connect(QStringLiteral("sa"), kSa, base, &e);
    EXPECT_TRUE(s) << e.message.toStdString();
    return s;
  }

  sqlsrv::BatchResult Ejecuta(const QString& base, const QString& sql) {
    auto s = Sa(base);
    if (!s) return {};
    sqlsrv::BatchResult r = s->execute(sql);
    EXPECT_TRUE(r.ok()) << sql.toStdString() << ": "
                        << (r.errors.isEmpty() ? std::string() : r.errors.first().message.toStdString());
    return r;
  }

  // The rows of a query as texts (NULL as "<null>").
  QList<QStringList> Filas(const QString& base, const QString& sql) {
    const sqlsrv::BatchResult r = Ejecuta(base, sql);
    QList<QStringList> filas;
    if (r.resultSets.isEmpty()) return filas;
    for (const auto& f : r.resultSets.first().rows) {
      QStringList t;
      for (const QVariant& v : f) {
        if (!v.isValid() || v.isNull()) t << QStringLiteral("<null>");
        else if (v.typeId() == QMetaType::Bool) t << (v.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
        else t << v.toString();
      }
      filas << t;
    }
    return filas;
  }

  void CreaBase(const QString& nombre, const QString& clave, const QString& script) {
    Ejecuta(QString(), QStringLiteral("CREATE DATABASE ") + nombre);
    Ejecuta(QString(), QStringLiteral("EXEC sp_addlogin '%1', '%2', '%1'").arg(nombre, clave));
    Ejecuta(nombre, QStringLiteral("EXEC sp_grantdbaccess '%1'").arg(nombre));
    Ejecuta(nombre, QStringLiteral("EXEC sp_addrolemember 'db_owner', '%1'").arg(nombre));
    for (const QString& lote : Lotes(QString::fromUtf8(testsupport::readSample(script)))) Ejecuta(nombre, lote);
    ASSERT_TRUE(session::GrabarPasswordBaseDatos(kServidor, nombre, clave));
  }

  void AgregaUsuario(const QString& nombre, const QString& sistema, const QString& clave, bool admin) {
    Ejecuta(kBase, QStringLiteral("INSERT INTO TA_USUARIOS (NOMBRE, SISTEMA, Password, Administrador) VALUES "
                                  "('%1', '%2', '%3', %4)")
                       .arg(QString(nombre).replace("'", "''"), sistema, plat::gLibFunciones().Encriptar(clave),
                            admin ? "1" : "0"));
  }

  // Sets a key: the row before it goes, so a later call is what the store
  // reads (it reads a key's first row).
  void Config(const QString& base, const QString& clave, const QString& grupo, const QString& valor) {
    Ejecuta(base, QStringLiteral("DELETE FROM TA_CONFIGURACION WHERE CLAVE = '%1'").arg(clave));
    Ejecuta(base, QStringLiteral("INSERT INTO TA_CONFIGURACION (CLAVE, GRUPO, VALOR, VALORAUX, PoliticaNegocio) "
                                 "VALUES ('%1', '%2', '%3', '', 0)")
                      .arg(clave, grupo, valor));
  }

  // Puts an archiver where the run looks for it (RAR.EXE in the program
  // folder), replacing any there, runnable by its owner only.
  void PonArchivador(const QString& programa) {
    QDir().mkpath(dir.programFolder());
    const QString rar = QDir(dir.programFolder()).filePath(QStringLiteral("RAR.EXE"));
    QFile::remove(rar);
    ASSERT_TRUE(QFile::copy(programa, rar)) << programa.toStdString();
    QFile::setPermissions(rar, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  // Opens DBPrincipal (and the statistics connection) as the session start
  // does, on VENTAS, without a login check.
  void AbrePrincipal() {
    data::DB_Dll& db = data::DBPrincipal();
    db.gServidor = kServidor;
    db.gDBName = kBase;
    db.gUsuario = kBase;
    db.gUserPassWord = kClaveBase;
    db.OpenServerADODB(false, 3, QString(), false, false);
    ASSERT_TRUE(db.gOpenFlag) << db.gCnn.lastError().description.toStdString();
  }

  QString Linea(const QString& resto = QString()) const {
    return QStringLiteral("@Server=%1; @DbName=%2; @Usuario=%2; ").arg(kServidor, kBase) + resto;
  }

  testsupport::TempDir dir{true};
  std::optional<testsupport::ScopedEnvs> entorno;
  std::optional<session::ServiciosSesion> servicios;
  std::optional<NombreProgramaFijo> comoElPrograma;
  std::shared_ptr<sqlsrv::Instance> instancia;
};

}  // namespace sesiontest
