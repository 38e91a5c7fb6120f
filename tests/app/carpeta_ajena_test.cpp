// The backup folder is the account's alone: whole unattended runs of the
// program with the real batch interpreter, client and archiver, against a
// backup folder that someone else could change (directly, through a folder
// above it or through a link), links at the names the run writes, refused
// settings, and the modes of what a run makes under umask 022.

#include "support/session_fixture.h"

#include "platform/filefinder.h"
#include "platform/folders.h"
#include "platform/marvik.h"
#include "session/finprograma.h"
#include "support/loopback_servers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QUrl>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

mode_t modo(const QString& ruta) {
  struct stat st {};
  ::lstat(QFile::encodeName(ruta).constData(), &st);
  return st.st_mode & 07777;
}

class CarpetaDelBackup : public sesiontest::BancoSesion {
 protected:
  void SetUp() override {
    BancoSesion::SetUp();
    ASSERT_TRUE(servicio.start(dir.file(QStringLiteral("servicio")))) << servicio.errors().toStdString();
    QDir().mkpath(Nube());
    const QList<QPair<QString, QString>> opciones = {
        {"ComprimeOriginalBck", "SI"},
        {"gDrive_Todos", "SI"},
        {"DirectorioGDrive", Nube()},
        {"IncluirSistema", "SI"},
        {"BackupFTP", "SI"},
        {"FTP_CODIGOCTA", "C01"},
        {"KESTARCHIVOS_URL", servicio.baseUrl()},
        {"KESTARCHIVOS_USER", "ftpkest-prueba"},
        {"KESTARCHIVOS_PASS", "clave-prueba"},
        {"KESTCORE_URL", servicio.baseUrl()},
        {"KESTCORE_BACKUP_APIKEY", "clave-api-prueba"},
    };
    for (const auto& [clave, valor] : opciones) Config(qx(), clave, QStringLiteral("DATOS"), valor);
    Ejecuta(qx(), "INSERT INTO TA_CONFIGURACION (CLAVE, GRUPO, VALOR, VALORAUX, PoliticaNegocio) VALUES "
                  "('BCK_BASES_VENTAS', 'DATOS', 'Si - VENTAS', 'Ser: LOCALHOST Base: VENTAS Con:  Alias: ', 0)");
    ASSERT_NO_FATAL_FAILURE(PonArchivador(QStringLiteral(ZQ_ZQRAR)));
    entorno->set("ZQ_CMD", ZQ_ZQCMD);
    entorno->set("ZQ_RAR", ZQ_ZQRAR);
    entorno->set("ZQ_SQLCMD", ZQ_ZQSQLCMD);
    dir.write(QStringLiteral("program/LEEME.TXT"), "programa");  // what the system's packing takes
    ajeno = dir.write(QStringLiteral("fuera/ajeno"), "de otro\n");
    ::chmod(QFile::encodeName(ajeno).constData(), 0644);
  }

  QString qx() const { return session::NombreBaseEstadisticas(); }
  QString Nube() const { return dir.file(QStringLiteral("nube")); }
  QString Destino() const { return dir.file(QStringLiteral("bck")); }
  QString Carpeta() const { return dir.file(QStringLiteral("bck/VENTAS")); }

  void PonDestino(const QString& destino) {
    const QString clave = plat::gLibSistema().NombrePC().toUpper() + QStringLiteral("_DESTINO_BCK");
    Ejecuta(sesiontest::kBase, QStringLiteral("DELETE FROM TA_CONFIGURACION WHERE CLAVE = '%1'").arg(clave));
    Config(sesiontest::kBase, clave, QStringLiteral("DATOS"), QString(destino).replace(u'\'', QStringLiteral("''")));
  }

  // One unattended full run of the program; the previous outcome is "OK".
  int Corre() {
    Ejecuta(sesiontest::kBase, "DELETE FROM TA_CONFIGURACION WHERE CLAVE = 'ULTIMO_BCK_ESTADO'");
    Config(sesiontest::kBase, QStringLiteral("ULTIMO_BCK_ESTADO"), QStringLiteral("DATOS"), QStringLiteral("OK"));
    QFile::remove(servicio.logPath());
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ZQ_BACKUP_EXE),
            {"@Server=LOCALHOST;", "@DbName=VENTAS;", "@usuario=VENTAS;", "@ParametroAdicional=|COMPLETO;", "kest@"});
    EXPECT_TRUE(p.waitForFinished(120000));
    salida = QString::fromLocal8Bit(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }

  QStringList Estado() {
    const auto f = Filas(sesiontest::kBase,
                         "SELECT VALOR, VALORAUX FROM TA_CONFIGURACION WHERE CLAVE = 'ULTIMO_BCK_ESTADO'");
    return f.isEmpty() ? QStringList() : f[0];
  }

  // The status reports the service received, decoded.
  QString Informes() const {
    QByteArray log = servicio.log();
    log.replace('+', ' ');
    return QUrl::fromPercentEncoding(log);
  }
  int CuantosInformes() const { return int(servicio.requests().count(QStringLiteral("POST /api/vb6/backup-status"))); }

  QString ErroresRegistrados() const {
    QFile f(plat::tempFolder() + QStringLiteral("/QXERR.LOG"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
  }

  testsupport::HttpFixture servicio;
  QString ajeno, salida;
};

// Gives a folder to another account: "nobody" as root; an ordinary account
// cannot, and the case is left to the check's own tests.
bool Ceder(const QString& ruta) {
  if (::geteuid() != 0) return false;
  return ::lchown(QFile::encodeName(ruta).constData(), 65534, 65534) == 0;
}

struct Rechazo {
  const char* que;
  std::function<QString(CarpetaDelBackup&, const QString& base)> destino;  // false-y: skipped
  const char* motivo;
};

// A backup folder someone else could change, or a destination that cannot
// be used as it stands: no backup, nothing generated, the error and its
// reason recorded, logged and reported, and the scheduler sees a failure.
TEST_F(CarpetaDelBackup, AFolderSomeoneElseCouldChangeIsRefusedRecordedAndReported) {
  const std::vector<Rechazo> casos = {
      {"abierta a otros",
       [](CarpetaDelBackup&, const QString& b) {
         QDir().mkpath(b + "/bck");
         ::chmod(QFile::encodeName(b + "/bck").constData(), 0777);
         return b + "/bck";
       },
       "otras cuentas pueden escribir en la carpeta"},
      {"una carpeta de arriba abierta a otros",
       [](CarpetaDelBackup&, const QString& b) {
         QDir().mkpath(b + "/compartida/bck");
         ::chmod(QFile::encodeName(b + "/compartida").constData(), 0777);
         return b + "/compartida/bck";
       },
       "otras cuentas pueden escribir en la carpeta"},
      {"de otra cuenta",
       [](CarpetaDelBackup&, const QString& b) {
         QDir().mkpath(b + "/bck");
         return Ceder(b + "/bck") ? b + "/bck" : QString();
       },
       "pertenece a otra cuenta"},
      {"la carpeta de la base es un enlace a otra",
       [](CarpetaDelBackup&, const QString& b) {
         QDir().mkpath(b + "/bck");
         QDir().mkpath(b + "/ajena");
         if (!Ceder(b + "/ajena")) ::chmod(QFile::encodeName(b + "/ajena").constData(), 0777);
         QFile::link(b + "/ajena", b + "/bck/VENTAS");
         return b + "/bck";
       },
       "es un enlace"},
      {"relativa", [](CarpetaDelBackup&, const QString&) { return QStringLiteral("backups"); },
       "ruta completa"},
      {"con barra invertida", [](CarpetaDelBackup&, const QString& b) { return b + "\\bck"; }, "separada con \"/\""},
      {"mas larga que su casilla", [](CarpetaDelBackup&, const QString& b) { return b + "/" + QString(5000, u'x'); },
       "caben 100"},
      {"con salto de linea", [](CarpetaDelBackup&, const QString& b) { return b + "/bck\r\nDEL *.*"; }, "DESTINO_BCK"},
  };
  for (const Rechazo& c : casos) {
    SCOPED_TRACE(c.que);
    const QString base = dir.file(QStringLiteral("caso"));
    QDir(base).removeRecursively();
    QDir().mkpath(base);
    const QString destino = c.destino(*this, base);
    if (destino.isEmpty()) continue;  // needs a second account
    PonDestino(destino);
    const QString erroresAntes = ErroresRegistrados();
    const int codigo = Corre();

    EXPECT_EQ(codigo, session::kSalidaBackupFallido) << salida.toStdString();
    const QStringList estado = Estado();
    ASSERT_EQ(estado.size(), 2);
    EXPECT_EQ(estado[0], "ERROR");
    EXPECT_TRUE(estado[1].contains(QString::fromUtf8(c.motivo))) << estado[1].toStdString();
    EXPECT_EQ(CuantosInformes(), 1) << servicio.requests().join('\n').toStdString();
    EXPECT_TRUE(Informes().contains("ERROR")) << Informes().toStdString();
    EXPECT_TRUE(ErroresRegistrados().size() > erroresAntes.size());
    EXPECT_TRUE(servicio.requests().filter("upload", Qt::CaseInsensitive).isEmpty());
    for (const QString& f : QDir(base).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
      ADD_FAILURE() << "generated: " << f.toStdString();
    const QStringList hechos = QDir(base + "/ajena").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_TRUE(hechos.isEmpty()) << hechos.join(',').toStdString();
    EXPECT_TRUE(QDir(Nube()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("backups")));
  }
}

// A link at each name the run writes or cleans up in the backup folder is
// left as it is, and so is what it points to.
TEST_F(CarpetaDelBackup, ALinkAtANameTheRunWritesIsLeftUntouched) {
  const QStringList nombres = {"Resultado.log", "BCKDB.CMD",  "BCKDB.SQL",   "SISTEMA.LST",
                               ".CORRIDA_PENDIENTE", "BCKDB2.CMD", "completo.txt", "VIEJO_LUNES_1.rar"};
  PonDestino(Destino());
  // Old enough for the housekeeping, were it a backup of its own.
  const struct utimbuf viejo {1000000000, 1000000000};
  ::utime(QFile::encodeName(ajeno).constData(), &viejo);
  for (const QString& n : nombres) {
    SCOPED_TRACE(n.toStdString());
    QDir(Destino()).removeRecursively();
    QDir().mkpath(Carpeta());
    ASSERT_TRUE(QFile::link(ajeno, QDir(Carpeta()).filePath(n)));
    Corre();
    EXPECT_TRUE(QFileInfo(QDir(Carpeta()).filePath(n)).isSymLink());
    EXPECT_EQ(dir.read("fuera/ajeno"), "de otro\n");
    EXPECT_EQ(modo(ajeno), 0644u);
    EXPECT_FALSE(QFile::exists(QDir(Nube()).filePath("ajeno")));
    // A file it could not write is no success.
    if (n != "completo.txt" && n != "VIEJO_LUNES_1.rar") {
      EXPECT_NE(Estado().value(0), "OK");
    }
  }
}

// The refused cloud folder leaves out only the copy; the backup is made
// and uploaded, and the outcome says what was left out.
TEST_F(CarpetaDelBackup, ARefusedCloudFolderOnlySkipsTheCopy) {
  PonDestino(Destino());
  Ejecuta(qx(), "DELETE FROM TA_CONFIGURACION WHERE CLAVE = 'DirectorioGDrive'");
  Config(qx(), QStringLiteral("DirectorioGDrive"), QStringLiteral("DATOS"), Nube() + "\r\nDEL *.*");
  const int codigo = Corre();
  EXPECT_EQ(codigo, session::kSalidaBackupFallido);
  EXPECT_FALSE(plat::findFile(Carpeta(), QStringLiteral("LOCALHOST_VENTAS_COMPLETO.RAR")).isEmpty())
      << salida.toStdString();
  EXPECT_EQ(Estado().value(0), "ADVERTENCIA");
  EXPECT_TRUE(Informes().contains("DirectorioGDrive")) << Informes().toStdString();
  EXPECT_TRUE(QDir(Nube()).isEmpty());
}

// Through the program's own console path under umask 022: the folders it
// makes are 0700, the files of the run 0600, and a backup folder of the
// account's own that others could read is tightened, once on record.
TEST_F(CarpetaDelBackup, WhatTheRunMakesIsTheAccountsAloneUnderUmask022) {
  PonDestino(Destino());
  const mode_t antes = ::umask(022);
  int codigo = Corre();
  EXPECT_EQ(codigo, session::kSalidaOk) << salida.toStdString() << Estado().join('|').toStdString();
  EXPECT_EQ(modo(Destino()), 0700u);
  EXPECT_EQ(modo(Carpeta()), 0700u);
  const QStringList archivos = QDir(Carpeta()).entryList(QDir::Files | QDir::Hidden);
  EXPECT_TRUE(archivos.contains("completo.txt")) << archivos.join(',').toStdString();
  for (const QString& n : archivos) {
    if (n.compare("Rar.EXE", Qt::CaseInsensitive) != 0) {
      EXPECT_EQ(modo(QDir(Carpeta()).filePath(n)), 0600u) << n.toStdString();
    }
  }
  for (const QString& n : QDir(Nube()).entryList(QDir::Files)) EXPECT_EQ(modo(QDir(Nube()).filePath(n)), 0600u);
  EXPECT_TRUE(ErroresRegistrados().isEmpty()) << ErroresRegistrados().toStdString();

  ::chmod(QFile::encodeName(Destino()).constData(), 0755);
  ::chmod(QFile::encodeName(Carpeta()).constData(), 0750);
  codigo = Corre();
  ::umask(antes);
  EXPECT_EQ(codigo, session::kSalidaOk) << salida.toStdString();
  EXPECT_EQ(modo(Destino()), 0700u);
  EXPECT_EQ(modo(Carpeta()), 0700u);
  const QString errores = ErroresRegistrados();
  EXPECT_EQ(errores.count("0700"), 2) << errores.toStdString();
  EXPECT_TRUE(errores.contains(QFileInfo(Destino()).canonicalFilePath()));
}

}  // namespace
