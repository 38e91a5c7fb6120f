// Hostile values in every setting that reaches a file the backup generates
// and runs, through whole runs on the embedded server with the real batch
// interpreter, client and archiver: nothing runs but the programs the
// interpreter maps, and nothing outside the backup and cloud folders
// changes. Also the modes of what a run leaves under a permissive umask, and
// passwords of every shape.

#include "banco_backup.h"

#include "platform/filefinder.h"
#include "platform/marvik.h"
#include "platform/textfile.h"
#include "session/credenciales.h"

#include <QCryptographicHash>
#include <QDirIterator>

#include <functional>
#include <map>
#include <sys/stat.h>

using namespace backuptest;

namespace {

// Starts what the run starts, and notes each program.
class EjecutorAnotado final : public engine::Ejecutor {
 public:
  engine::FinProceso ejecutar(const engine::Proceso& p, qint64 limite) override {
    programas << p.programa;
    return plat::DefaultService<engine::Ejecutor>::get().ejecutar(p, limite);
  }
  QStringList programas;
};

// Every file under the folders, with its bytes and mode, but those under
// the excluded folders.
std::map<QString, QByteArray> Instantanea(const QStringList& carpetas, const QStringList& excluidas) {
  std::map<QString, QByteArray> r;
  for (const QString& c : carpetas) {
    QDirIterator it(c, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString f = it.next();
      bool fuera = true;
      for (const QString& e : excluidas)
        if (f == e || f.startsWith(e + u'/')) fuera = false;
      if (!fuera) continue;
      const QFileInfo fi(f);
      QByteArray v = QByteArray::number(int(fi.permissions())) + ':';
      if (fi.isFile()) v += QCryptographicHash::hash(plat::readBytes(f).value_or("?"), QCryptographicHash::Sha1);
      r[f] = v;
    }
  }
  return r;
}

class Hostil : public BancoBackup {
 public:
  using BancoBackup::dir;
  using BancoBackup::Opcion;

 protected:
  void SetUp() override {
    BancoBackup::SetUp();
    entorno->set("ZQ_CMD", ZQ_ZQCMD);
    entorno->set("ZQ_RAR", ZQ_ZQRAR);
    entorno->set("ZQ_SQLCMD", ZQ_ZQSQLCMD);
    ASSERT_NO_FATAL_FAILURE(PonArchivador(ZQ_ZQRAR));
    QDir().mkpath(Nube());
    QDir().mkpath(bck.file("mis backups"));  // the run makes the backup folder itself
    bck.write("fuera/archivo", "intacto");
    // Programs an injected command would find first on the PATH: each
    // leaves a mark.
    for (const char* n : {"sh", "touch", "id", "y", "cp", "DEL", "COPY"}) {
      const QString p = bck.write(QStringLiteral("bin/") + n,
                                  "#!/bin/sh\necho \"$0 $*\" >> '" + bck.file("ejecutado").toUtf8() + "'\n");
      QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    entorno->set("PATH", QFile::encodeName(bck.file("bin")) + ':' + qgetenv("PATH"));
  }

 public:
  QString Carpeta() const { return bck.file("mis backups/VENTAS"); }
  QString Nube() const { return bck.file("nube"); }
  QString Fuera() const { return bck.file("fuera/archivo"); }
  void Cfg(const QString& base, const QString& clave, const QString& valor) {
    Ejecuta(base, QStringLiteral("DELETE FROM TA_CONFIGURACION WHERE CLAVE = '%1'").arg(clave));
    Config(base, clave, "DATOS", QString(valor).replace("'", "''"));
  }
};

// What a hostile value leaves of the run.
enum class Efecto {
  RunRefused,     // nothing generated or started; the state says why
  SystemLeftOut,  // the backup is made; the system folder is not packed
  CloudRefused,   // the backup is made; the cloud copy is not
};

struct CasoHostil {
  const char* que;
  std::function<void(Hostil&, QString& destino, QString& nombre)> poner;
  Efecto efecto;
  const char* campo;  // named in the refusal
};

TEST_F(Hostil, NoSettingValueBecomesACommandOrReachesAFileOutsideTheFolders) {
  const QString pc = plat::gLibSistema().NombrePC().toUpper();
  const QString clave = plat::passwordKeyFile();
  const QString F = Fuera();
  const std::vector<CasoHostil> casos = {
      {"destino que cierra la comilla y ejecuta",
       [&](Hostil& h, QString&, QString&) { h.Cfg(kBase, pc + "_DESTINO_BCK", "sh\" -c \"touch " + F + "\" \"y"); },
       Efecto::RunRefused, "DESTINO_BCK"},
      {"destino con salto de linea",
       [&](Hostil& h, QString&, QString&) {
         h.Cfg(kBase, pc + "_DESTINO_BCK", h.Carpeta() + "\r\nCOPY " + clave + " " + F);
       },
       Efecto::RunRefused, "DESTINO_BCK"},
      {"destino que redirige", [&](Hostil&, QString& d, QString&) { d = Carpeta() + "\" >" + F + " \""; },
       Efecto::RunRefused, "DESTINO_BCK"},
      {"nombre que sube de carpeta", [&](Hostil&, QString&, QString& n) { n = "../../fuera/x"; }, Efecto::RunRefused,
       "Alias"},
      {"nombre punto punto", [&](Hostil&, QString&, QString& n) { n = ".."; }, Efecto::RunRefused, "Alias"},
      {"nombre con salto de linea", [&](Hostil&, QString&, QString& n) { n = "VENTAS\r\nDEL " + F; }, Efecto::RunRefused,
       "Alias"},
      {"nombre que redirige", [&](Hostil&, QString&, QString& n) { n = "x\" >" + F + " \"y"; }, Efecto::RunRefused, "Alias"},
      {"servidor que redirige", [&](Hostil&, QString&, QString&) { data::DBPrincipal().gServidor += " >" + F; },
       Efecto::RunRefused, "servidor"},
      {"base con salto de linea", [&](Hostil&, QString&, QString&) { data::DBPrincipal().gDBName += "\nDEL " + F; },
       Efecto::RunRefused, "base de datos"},
      {"base que sube de carpeta", [&](Hostil&, QString&, QString&) { data::DBPrincipal().gDBName = "../VENTAS"; },
       Efecto::RunRefused, "base de datos"},
      {"carpeta del sistema con salto de linea",
       [&](Hostil& h, QString&, QString&) {
         h.Opcion("IncluirSistema", "SI");
         h.Cfg(kBase, "CARPETA_SISTEMA", h.dir.programFolder() + "\r\n" + QFileInfo(clave).path());
       },
       Efecto::SystemLeftOut, "CARPETA_SISTEMA"},
      {"carpeta del sistema que guarda la clave",
       [&](Hostil& h, QString&, QString&) {
         h.Opcion("IncluirSistema", "SI");
         h.Cfg(kBase, "CARPETA_SISTEMA", QFileInfo(clave).path());
       },
       Efecto::SystemLeftOut, "CARPETA_SISTEMA"},
      {"carpeta del sistema por encima de la clave",
       [&](Hostil& h, QString&, QString&) {
         h.Opcion("IncluirSistema", "SI");
         h.Cfg(kBase, "CARPETA_SISTEMA", QFileInfo(QFileInfo(clave).path()).path());
       },
       Efecto::SystemLeftOut, "CARPETA_SISTEMA"},
      {"nube que redirige",
       [&](Hostil& h, QString&, QString&) {
         h.Opcion("gDrive_Todos", "SI");
         h.Opcion("DirectorioGDrive", "\" >" + F + " \"");
       },
       Efecto::CloudRefused, "DirectorioGDrive"},
      {"nube con salto de linea",
       [&](Hostil& h, QString&, QString&) {
         h.Opcion("gDrive_Todos", "SI");
         h.Opcion("DirectorioGDrive", h.Nube() + "\r\nCOPY " + clave + " " + F);
       },
       Efecto::CloudRefused, "DirectorioGDrive"},
  };
  Opcion("ComprimeOriginalBck", "SI");
  const QStringList vigiladas{bck.path(), dir.programFolder(), QFileInfo(clave).path()};
  for (const CasoHostil& caso : casos) {
    SCOPED_TRACE(caso.que);
    data::DB_Dll& db = data::DBPrincipal();
    const QString servidor = db.gServidor, base = db.gDBName;
    QString destino, nombre = "VENTAS";
    Cfg(kBase, pc + "_DESTINO_BCK", Carpeta());
    caso.poner(*this, destino, nombre);
    const auto antes = Instantanea(vigiladas, {Carpeta(), Nube()});
    EjecutorAnotado anotado;
    entrega.informes.clear();
    {
      plat::ScopedService<engine::Ejecutor> guarda(anotado);
      bool forzar = true, splash = false;
      engine::EjecutarBackupBase(destino, splash, nombre, forzar);
    }
    db.gServidor = servidor;
    db.gDBName = base;

    EXPECT_FALSE(QFile::exists(bck.file("ejecutado"))) << bck.read("ejecutado").toStdString();
    for (const QString& p : anotado.programas)
      EXPECT_TRUE(p == ZQ_ZQCMD || p == ZQ_ZQRAR || p.endsWith("/RAR.EXE")) << p.toStdString();
    const auto despues = Instantanea(vigiladas, {Carpeta(), Nube()});
    for (const auto& [f, v] : despues) EXPECT_TRUE(antes.count(f) && antes.at(f) == v) << "changed: " << f.toStdString();
    for (const auto& [f, v] : antes) EXPECT_TRUE(despues.count(f)) << "removed: " << f.toStdString();
    const QString informe = entrega.informes.empty() ? QString() : entrega.informes.back().mid(4, 2).join(" | ");
    switch (caso.efecto) {
      case Efecto::RunRefused: {
        EXPECT_TRUE(anotado.programas.isEmpty());
        EXPECT_EQ(Estado(), "ERROR");
        const auto aux = Filas(kBase, "SELECT VALORAUX FROM TA_CONFIGURACION WHERE CLAVE = 'ULTIMO_BCK_ESTADO'");
        ASSERT_EQ(aux.size(), 1);
        EXPECT_TRUE(aux[0][0].contains(caso.campo)) << aux[0][0].toStdString();
        break;
      }
      case Efecto::SystemLeftOut:
        EXPECT_TRUE(plat::findFile(Carpeta(), "SISTEMA.RAR").isEmpty());
        EXPECT_TRUE(plat::findFile(Carpeta(), "SISTEMA.LST").isEmpty());
        EXPECT_TRUE(informe.startsWith("ADVERTENCIA") && informe.contains(caso.campo)) << informe.toStdString();
        EXPECT_FALSE(plat::findFile(Carpeta(), "VENTAS_COMPLETO.RAR").isEmpty());
        break;
      case Efecto::CloudRefused:
        EXPECT_TRUE(informe.startsWith("ADVERTENCIA") && informe.contains(caso.campo)) << informe.toStdString();
        EXPECT_FALSE(plat::findFile(Carpeta(), "VENTAS_COMPLETO.RAR").isEmpty());
        break;
    }
    for (const char* k : {"IncluirSistema", "gDrive_Todos", "DirectorioGDrive"})
      Ejecuta(qx(), QStringLiteral("DELETE FROM TA_CONFIGURACION WHERE CLAVE = '%1'").arg(k));
    Ejecuta(kBase, "DELETE FROM TA_CONFIGURACION WHERE CLAVE = 'CARPETA_SISTEMA'");
  }
}

// Another account that could write the folder would rename its own batch
// over the one the run wrote, between the writing and the interpreter's
// start: the interpreter runs what the run wrote, never what the name
// holds by then.
class EjecutorQueCambiaElLote final : public engine::Ejecutor {
 public:
  explicit EjecutorQueCambiaElLote(QString marca) : marca_(std::move(marca)) {}
  engine::FinProceso ejecutar(const engine::Proceso& p, qint64 limite) override {
    const QString lote = p.argumentos.value(p.argumentos.size() - 1);
    if (lote.endsWith(".CMD", Qt::CaseInsensitive)) {
      const QString otro = QFileInfo(lote).dir().filePath("otro.tmp");
      plat::writeBytesAtomically(otro, "@ECHO OFF\r\nECHO cambiado > \"" + QFile::encodeName(marca_) + "\"\r\n");
      EXPECT_EQ(::rename(QFile::encodeName(otro).constData(), QFile::encodeName(lote).constData()), 0);
      ++cambiados;
    }
    return plat::DefaultService<engine::Ejecutor>::get().ejecutar(p, limite);
  }
  int cambiados = 0;

 private:
  QString marca_;
};

TEST_F(Hostil, TheInterpreterRunsTheBatchTheRunWroteNotWhatItsNameHoldsLater) {
  Opcion("ComprimeOriginalBck", "SI");
  Opcion("gDrive_Todos", "SI");
  Opcion("DirectorioGDrive", Nube());
  EjecutorQueCambiaElLote cambia(Fuera());
  {
    plat::ScopedService<engine::Ejecutor> guarda(cambia);
    Corre(Carpeta(), true, "VENTAS");
  }
  EXPECT_EQ(cambia.cambiados, 2);  // BCKDB.CMD and BCKDB2.CMD
  EXPECT_EQ(bck.read("fuera/archivo"), "intacto");
  EXPECT_EQ(Estado(), "OK");
  ASSERT_FALSE(entrega.informes.empty());
  EXPECT_EQ(entrega.informes.back()[4], "OK") << entrega.informes.back()[5].toStdString();
  EXPECT_TRUE(QFile::exists(QDir(Nube()).filePath("VENTAS_COMPLETO.RAR")));
}

TEST_F(Hostil, BackupsLogsAndCloudCopiesAreTheAccountsAloneUnderUmask022) {
  const mode_t anterior = ::umask(022);
  ::chmod(QFile::encodeName(Nube()).constData(), 0755);
  Opcion("ComprimeOriginalBck", "SI");
  Opcion("gDrive_Todos", "SI");
  Opcion("DirectorioGDrive", Nube());
  Opcion("IncluirSistema", "SI");
  plat::writeBytesAtomically(QDir(dir.programFolder()).filePath("LEEME.TXT"), "programa");
  Corre(Carpeta(), true, "VENTAS");
  // A second run replaces what the first left (a replaced file keeps no
  // looser mode than the new one should have).
  Corre(Carpeta(), true, "VENTAS");
  ::umask(anterior);
  ASSERT_EQ(entrega.informes.size(), 2u);
  EXPECT_EQ(entrega.informes.back()[4], "OK") << entrega.informes.back()[5].toStdString();

  auto modo = [](const QString& f) {
    struct stat st {};
    ::stat(QFile::encodeName(f).constData(), &st);
    return int(st.st_mode & 07777);
  };
  EXPECT_EQ(modo(Carpeta()), 0700);
  const QStringList enCarpeta = QDir(Carpeta()).entryList(QDir::Files | QDir::Hidden);
  for (const char* n : {"VENTAS_COMPLETO.RAR", "SISTEMA.RAR", "BCKDB.CMD"})
    EXPECT_FALSE(plat::findFile(Carpeta(), n).isEmpty()) << n;
  EXPECT_TRUE(std::any_of(enCarpeta.begin(), enCarpeta.end(), [](const QString& n) { return n.startsWith("BckKEST_"); }));
  for (const QString& n : enCarpeta) {
    if (n.compare("Rar.EXE", Qt::CaseInsensitive) == 0) continue;  // the archiver the cloud batch runs
    EXPECT_EQ(modo(QDir(Carpeta()).filePath(n)), 0600) << n.toStdString();
  }
  const QStringList enNube = QDir(Nube()).entryList(QDir::Files | QDir::Hidden);
  EXPECT_TRUE(enNube.contains("VENTAS_COMPLETO.RAR") && enNube.contains("SISTEMA.RAR")) << enNube.join(",").toStdString();
  for (const QString& n : enNube) EXPECT_EQ(modo(QDir(Nube()).filePath(n)), 0600) << n.toStdString();
  EXPECT_EQ(modo(Nube()), 0755);  // the cloud folder itself is the user's
}

TEST_F(Hostil, PasswordsOfEveryShapeBackUpAndReachNoOtherProgram) {
  const QStringList claves = {"com\"illa",   "por%ciento%", "%ZQ_CLAVE_SQL%",        "ci^rcun^",
                              "lla{ve}s",    "punto;coma",  "  blancos alrededor  ", "a\" -Q \"DROP DATABASE VENTAS",
                              "to'do\"%^{};"};
  // The batch's archiver (the system folder's packing) records its
  // environment: the password must not be in it.
  Opcion("IncluirSistema", "SI");
  plat::writeBytesAtomically(QDir(dir.programFolder()).filePath("LEEME.TXT"), "programa");
  const QString envoltura = bck.write("rar-anotado", "#!/bin/sh\nenv >> '" + bck.file("entorno.txt").toUtf8() + "'\nexec '" +
                                                         QByteArray(ZQ_ZQRAR) + "' \"$@\"\n");
  QFile::setPermissions(envoltura, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  entorno->set("ZQ_RAR", QFile::encodeName(envoltura));
  for (const QString& clave : claves) {
    SCOPED_TRACE(clave.toStdString());
    Ejecuta(QString(), QStringLiteral("EXEC sp_password NULL, '%1', 'VENTAS'").arg(QString(clave).replace("'", "''")));
    ASSERT_TRUE(session::GrabarPasswordBaseDatos(sesiontest::kServidor, kBase, clave));
    entrega.informes.clear();
    Corre(Carpeta(), true, "VENTAS");
    ASSERT_EQ(entrega.informes.size(), 1u);
    EXPECT_EQ(entrega.informes[0][4], "OK") << entrega.informes[0][5].toStdString();
    EXPECT_EQ(Estado(), "OK");
    const QByteArray entorno = bck.read("entorno.txt");
    EXPECT_FALSE(entorno.isEmpty());
    EXPECT_FALSE(entorno.contains("SQLCMDPASSWORD"));
    EXPECT_FALSE(entorno.contains(clave.trimmed().toUtf8()));
    QFile::remove(bck.file("entorno.txt"));
  }
  EXPECT_EQ(Filas(kBase, "SELECT COUNT(*) FROM CLIENTES"), (QList<QStringList>{{"2"}}));
}

}  // namespace

namespace {

// A backup folder someone else could change is refused before anything in
// it is looked at: the state says why instead of the previous "OK", the
// status report goes out with it, and nothing runs.
TEST_F(Hostil, AFolderSomeoneElseCouldChangeIsRefusedRecordedAndReported) {
  const struct {
    const char* que;
    std::function<QString(Hostil&)> carpeta;
    const char* motivo;
  } casos[] = {
      {"abierta a otros",
       [](Hostil& h) {
         QDir().mkpath(h.Carpeta());
         ::chmod(QFile::encodeName(h.Carpeta()).constData(), 0777);
         return h.Carpeta();
       },
       "otras cuentas pueden escribir"},
      {"arriba abierta a otros",
       [](Hostil& h) {
         ::chmod(QFile::encodeName(QFileInfo(h.Carpeta()).path()).constData(), 0777);
         return h.Carpeta();
       },
       "otras cuentas pueden escribir"},
      {"un enlace",
       [](Hostil& h) {
         QDir().mkpath(h.Nube());
         QFile::link(h.Nube(), h.Carpeta());
         return h.Carpeta();
       },
       "es un enlace"},
      {"relativa", [](Hostil&) { return QStringLiteral("mis backups/VENTAS"); }, "ruta absoluta"},
      {"con barra invertida", [](Hostil& h) { return h.Carpeta() + "\\x"; }, "contiene"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    QDir(bck.file("mis backups")).removeRecursively();
    QFile::remove(Carpeta());
    QDir().mkpath(bck.file("mis backups"));
    ::chmod(QFile::encodeName(bck.file("mis backups")).constData(), 0700);
    Ejecuta(kBase, "DELETE FROM TA_CONFIGURACION WHERE CLAVE = 'ULTIMO_BCK_ESTADO'");
    Config(kBase, "ULTIMO_BCK_ESTADO", "DATOS", "OK");
    const QString destino = c.carpeta(*this);
    entrega.informes.clear();
    EjecutorAnotado anotado;
    engine::ResultadoBackup r;
    {
      plat::ScopedService<engine::Ejecutor> guarda(anotado);
      r = Corre(destino, true, "VENTAS");
    }
    EXPECT_TRUE(anotado.programas.isEmpty());
    EXPECT_EQ(Estado(), "ERROR");
    const auto aux = Filas(kBase, "SELECT VALORAUX FROM TA_CONFIGURACION WHERE CLAVE = 'ULTIMO_BCK_ESTADO'");
    ASSERT_EQ(aux.size(), 1);
    EXPECT_TRUE(aux[0][0].contains(c.motivo)) << aux[0][0].toStdString();
    ASSERT_EQ(entrega.informes.size(), 1u);
    EXPECT_EQ(entrega.informes[0][4], "ERROR");
    EXPECT_EQ(entrega.informes[0][5], aux[0][0]);
    EXPECT_EQ(r.resultado, "ERROR");
    EXPECT_TRUE(QDir(Nube()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("mis backups")));
  }
}

}  // namespace
