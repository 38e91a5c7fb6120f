// Whole backup runs on the embedded server through the real stand-ins: the
// batch interpreter, the SQL Server client and the archiver. Nothing of the
// run is replaced but the delivery (recorded) and, for the full disk, a
// file-size limit put on the started programs.

#include "banco_backup.h"

#include "engine/decision.h"
#include "engine/empaque.h"
#include "platform/filefinder.h"
#include "platform/textfile.h"
#include "support/server_fixtures.h"
#include "support/manual_clock.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>

using namespace backuptest;

namespace {

// Runs every program under a file-size limit, as a full disk would stop it.
class ConLimiteDeArchivo final : public engine::Ejecutor {
 public:
  explicit ConLimiteDeArchivo(qint64 bytes) : bytes_(bytes) {}
  engine::FinProceso ejecutar(const engine::Proceso& p, qint64 limite) override {
    engine::Proceso q = p;
    q.programa = QStringLiteral("/usr/bin/prlimit");
    q.argumentos = QStringList{QStringLiteral("--fsize=%1").arg(bytes_), QStringLiteral("--"), p.programa} + p.argumentos;
    return plat::DefaultService<engine::Ejecutor>::get().ejecutar(q, limite);
  }

 private:
  qint64 bytes_;
};

class Extremo : public BancoBackup {
 protected:
  void SetUp() override {
    BancoBackup::SetUp();
    entorno->set("ZQ_CMD", ZQ_ZQCMD);
    entorno->set("ZQ_RAR", ZQ_ZQRAR);
    entorno->set("ZQ_SQLCMD", ZQ_ZQSQLCMD);
    ASSERT_NO_FATAL_FAILURE(PonArchivador(ZQ_ZQRAR));
  }
  QString Carpeta() const { return bck.file("mis backups/VENTAS"); }
  QString En(const QString& nombre) const { return QDir(Carpeta()).filePath(nombre); }
  QList<QStringList> Clientes(const QString& base) { return Filas(base, "SELECT ID, NOMBRE FROM CLIENTES ORDER BY ID"); }
  // A row of random text the backup cannot shrink.
  void Relleno(int id, int bytes) {
    QByteArray r(bytes / 2, Qt::Uninitialized);
    for (char& c : r) c = char(QRandomGenerator::global()->bounded(256));
    Ejecuta(kBase, "IF OBJECT_ID('dbo.RELLENO', 'U') IS NULL CREATE TABLE RELLENO (ID int PRIMARY KEY, DATOS varchar(max))");
    Ejecuta(kBase, QStringLiteral("INSERT INTO RELLENO VALUES (%1, '%2')").arg(id).arg(QString::fromLatin1(r.toHex())));
  }
};

}  // namespace

TEST_F(Extremo, FullThenDifferentialAreDeliveredAndRestoreTheData) {
  Opcion("ComprimeOriginalBck", "SI");
  Opcion("gDrive_Todos", "SI");
  Opcion("DirectorioGDrive", bck.file("nube"));
  Opcion("BackupFTP", "SI");
  QDir().mkpath(bck.file("nube"));
  Corre(Carpeta(), false, "VENTAS");  // nothing there yet: a full backup
  ASSERT_EQ(entrega.informes.size(), 1u);
  EXPECT_EQ(entrega.informes[0].mid(3, 3), (QStringList{"COMPLETO", "OK", "CORRECTO"}));
  EXPECT_EQ(Estado(), "OK");
  EXPECT_TRUE(QFile::exists(En("completo.txt")));
  const QString completo = plat::findFile(Carpeta(), "VENTAS_COMPLETO.RAR");
  ASSERT_FALSE(completo.isEmpty());
  EXPECT_FALSE(plat::findFile(bck.file("nube"), "VENTAS_COMPLETO.RAR").isEmpty());
  EXPECT_EQ(entrega.subidas, QStringList{completo});
  // The cloud copy ran: its batch is gone, the backup batch stays.
  EXPECT_TRUE(QFile::exists(En("BCKDB.CMD")));
  for (const char* n : {"BCKDB2.CMD", "BCKDB.SQL", "Resultado.log", "VENTAS_COMPLETO.BAK"})
    EXPECT_TRUE(plat::findFile(Carpeta(), n).isEmpty()) << n;
  EXPECT_FALSE(QFileInfo::exists(engine::CompletoAnterior::Apartado(Carpeta())));

  Ejecuta(kBase, "INSERT INTO CLIENTES VALUES (3, 'Eva')");
  Ejecuta(kBase, "UPDATE CLIENTES SET NOMBRE = 'Ana Maria' WHERE ID = 1");
  const auto esperado = Clientes(kBase);
  Corre(Carpeta(), false, "VENTAS");
  ASSERT_EQ(entrega.informes.size(), 2u);
  EXPECT_EQ(entrega.informes[1].mid(3, 3), (QStringList{"DIFERENCIAL", "OK", "CORRECTO"}));
  const QStringList diferenciales = QDir(Carpeta()).entryList({"VENTAS_" + engine::DiaSemana(Hoy()) + "_*.rar"},
                                                              QDir::Files);
  ASSERT_EQ(diferenciales.size(), 1);
  const QString diferencial = En(diferenciales.first());
  EXPECT_LT(QFileInfo(diferencial).size(), QFileInfo(completo).size());
  EXPECT_TRUE(QFile::exists(completo));

  // Full then differential into another database give back the data.
  Ejecuta(QString(), QStringLiteral("RESTORE DATABASE COPIA FROM DISK = '%1' WITH MOVE 'VENTAS' TO '%2', "
                                    "MOVE 'VENTAS_log' TO '%3', NORECOVERY")
                         .arg(completo, bck.file("copia.mdf"), bck.file("copia.ldf")));
  Ejecuta(QString(), QStringLiteral("RESTORE DATABASE COPIA FROM DISK = '%1' WITH RECOVERY").arg(diferencial));
  EXPECT_EQ(Clientes("COPIA"), esperado);
}

TEST_F(Extremo, MissingClientEndsInAnErrorReportNamingTheLog) {
  entorno->set("ZQ_SQLCMD", QFile::encodeName(bck.file("no-existe/zqsqlcmd")));
  Corre(Carpeta(), true, "VENTAS");
  ASSERT_EQ(entrega.informes.size(), 1u);
  EXPECT_EQ(entrega.informes[0][4], "ERROR");
  EXPECT_TRUE(entrega.informes[0][5].startsWith("Fallo la ejecucion del backup, revisar log local: BckKEST_"));
  EXPECT_TRUE(entrega.informes[0][5].endsWith(".LOG"));
  EXPECT_EQ(Estado(), "INICIADO");
}

TEST_F(Extremo, DifferentialWithoutBaseRestartsOnceAsAFullBackup) {
  // A marker and a full archive the server knows nothing of.
  QDir().mkpath(Carpeta());
  plat::writeBytesAtomically(En("completo.txt"), {});
  plat::writeBytesAtomically(En("VENTAS_COMPLETO.RAR"), "de otra instalacion");
  Corre(Carpeta(), false, "VENTAS");
  ASSERT_EQ(entrega.informes.size(), 2u);
  EXPECT_EQ(entrega.informes[0].mid(3, 2), (QStringList{"DIFERENCIAL", "ERROR"}));
  EXPECT_EQ(entrega.informes[1].mid(3, 2), (QStringList{"COMPLETO", "OK"}));
  EXPECT_EQ(Estado(), "OK");
}

TEST_F(Extremo, FullDiskEndsInErrorAndKeepsThePreviousFull) {
  Opcion("ComprimeOriginalBck", "SI");
  Relleno(10, 2 << 20);
  Corre(Carpeta(), true, "VENTAS");
  ASSERT_EQ(entrega.informes.back()[4], "OK");
  const QString anterior = plat::findFile(Carpeta(), "VENTAS_COMPLETO.RAR");
  ASSERT_FALSE(anterior.isEmpty());
  const QByteArray bytes = plat::readBytes(anterior).value_or(QByteArray());
  ASSERT_GT(bytes.size(), 256 << 10);

  ConLimiteDeArchivo lleno(256 << 10);
  plat::ScopedService<engine::Ejecutor> guarda(lleno);
  Corre(Carpeta(), true, "VENTAS");
  ASSERT_EQ(entrega.informes.size(), 2u);
  EXPECT_EQ(entrega.informes[1][4], "ERROR");
  EXPECT_TRUE(plat::readBytes(anterior).value_or(QByteArray()) == bytes);
  EXPECT_TRUE(plat::findFile(Carpeta(), "VENTAS_COMPLETO.BAK").isEmpty());
  // The next run decides by the previous full archive, not by a marker of
  // the full backup that failed.
  EXPECT_FALSE(QFile::exists(En("completo.txt")));
}

TEST_F(Extremo, RepeatedBackupNameReplacesTheOldFile) {
  Corre(Carpeta(), true, "VENTAS");  // the base
  ManualClock reloj(plat::now());
  plat::ScopedClock guarda(reloj);
  Corre(Carpeta(), false, "VENTAS");
  Ejecuta(kBase, "INSERT INTO CLIENTES VALUES (4, 'Rosa')");
  Corre(Carpeta(), false, "VENTAS");  // same minute: the same file name
  ASSERT_EQ(entrega.informes.size(), 3u);
  const QString bak = En("VENTAS_" + engine::SufijoArchivo(engine::DiaSemana(Hoy()), reloj.now()) + ".BAK");
  ASSERT_TRUE(QFile::exists(bak));
  EXPECT_EQ(Filas(QString(), QStringLiteral("RESTORE HEADERONLY FROM DISK = '%1'").arg(bak)).size(), 1);
}

TEST_F(Extremo, TheStatisticsDatabaseIsBackedUpAndDeliveredWithTheSystemDatabases) {
  CreaBase("CENTRAL", "clave-central", "tablas_estadisticas.sql");
  {
    auto s = Sa("CENTRAL");
    ASSERT_TRUE(sqlsrv::installFixture(*s, "sp_insertaControl").ok());
  }
  data::SessionState& ses = data::gSesion();
  ses.gServidorRemoto = sesiontest::kServidor;
  ses.gBaseRemota = "CENTRAL";
  ses.gUsuarioRemoto = "CENTRAL";
  ses.gPasswordRemoto = "clave-central";
  Opcion("ComprimeOriginalBck", "SI");
  Opcion("gDrive_Todos", "SI");
  Opcion("DirectorioGDrive", bck.file("nube"));
  Opcion("IncluirDbMaestras", "SI");
  Opcion("IncluirSistema", "SI");
  Opcion("BackupFTP", "SI");
  QDir().mkpath(bck.file("nube"));
  plat::writeBytesAtomically(QDir(dir.programFolder()).filePath("LEEME.TXT"), "programa");
  // The database holding the program's own settings, under the one name
  // the installation gives it, is saved with the system databases.
  ASSERT_EQ(qx(), "QX_ESTADISTICAS");
  Corre(Carpeta(), true, "VENTAS");
  ASSERT_EQ(entrega.informes.size(), 1u);
  EXPECT_EQ(entrega.informes[0].mid(4, 2), (QStringList{"OK", "CORRECTO"})) << entrega.informes[0][5].toStdString();
  const QString copia = plat::findFile(bck.file("nube"), "QX_ESTADISTICAS.RAR");
  ASSERT_FALSE(copia.isEmpty());
  EXPECT_FALSE(plat::findFile(bck.file("nube"), "SISTEMA.RAR").isEmpty());
  // What went up: the database's archive, then one archive per system
  // database, none of them a volume.
  EXPECT_EQ(entrega.remotos, (QStringList{"VENTAS_COMPLETO", "MASTER_COMPLETO", "MODEL_COMPLETO", "MSDB_COMPLETO",
                                          "QX_ESTADISTICAS_COMPLETO", "SISTEMA"}));
  // The cloud copy gives the settings back.
  Ejecuta(QString(), QStringLiteral("RESTORE DATABASE QX_COPIA FROM DISK = '%1' WITH MOVE 'QX_ESTADISTICAS' TO '%2', "
                                    "MOVE 'QX_ESTADISTICAS_log' TO '%3'")
                         .arg(copia, bck.file("qx.mdf"), bck.file("qx.ldf")));
  EXPECT_EQ(Filas("QX_COPIA", "SELECT VALOR FROM TA_CONFIGURACION WHERE CLAVE = 'DirectorioGDrive'"),
            (QList<QStringList>{{bck.file("nube")}}));
  const auto eventos = Filas("CENTRAL", "SELECT Tipo, MensajeError FROM CONTROL_BACKUP ORDER BY IdRegistro");
  ASSERT_EQ(eventos.size(), 2);
  EXPECT_EQ(eventos[1], (QStringList{"F", "Finalizada Copia a GDrive"}));
}

// The system folder's archive is one more archive: one the archiver did not
// finish, or did not make for want of files, is neither copied nor
// uploaded, the copies made before stay, and the outcome says which it was
// (and not that the cloud copy failed).
TEST_F(Extremo, ASystemArchiveThatWasNotMadeIsNotDeliveredAndTheOutcomeSaysWhy) {
  Opcion("ComprimeOriginalBck", "SI");
  Opcion("gDrive_Todos", "SI");
  Opcion("DirectorioGDrive", bck.file("nube"));
  Opcion("IncluirSistema", "SI");
  Opcion("BackupFTP", "SI");
  QDir().mkpath(bck.file("nube"));
  plat::writeBytesAtomically(QDir(dir.programFolder()).filePath("LEEME.TXT"), "programa");
  Corre(Carpeta(), true, "VENTAS");
  ASSERT_EQ(entrega.informes.back().mid(4, 2), (QStringList{"OK", "CORRECTO"})) << entrega.informes.back()[5].toStdString();
  const QString enNube = plat::findFile(bck.file("nube"), "SISTEMA.RAR");
  ASSERT_FALSE(enNube.isEmpty());
  const QByteArray bueno = plat::readBytes(enNube).value_or(QByteArray());
  ASSERT_TRUE(entrega.remotos.contains("SISTEMA"));

  // An archiver that writes a piece of SISTEMA.RAR and ends with a fatal
  // error; every other archive it makes whole.
  const QString cortado = bck.file("rar-cortado");
  plat::writeBytesAtomically(cortado, QByteArray("#!/bin/bash\n"
                                                 "for a in \"$@\"; do if [ \"$a\" = SISTEMA.RAR ]; then\n"
                                                 "  head -c 120 /dev/urandom > SISTEMA.RAR; exit 2; fi; done\n"
                                                 "exec ") +
                                          ZQ_ZQRAR + " \"$@\"\n");
  QFile::setPermissions(cortado, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QDir().mkpath(bck.file("vacia"));
  struct {
    const char* nombre;
    bool archivadorCortado;
    bool carpetaVacia;  // CARPETA_SISTEMA holds nothing SISTEMA.LST names
    const char* motivo;
  } casos[] = {
      {"the archiver fails", true, false, "fallo el empaquetado de SISTEMA.RAR"},
      {"nothing to pack", false, true, "no se hizo el archivo del sistema (SISTEMA.RAR)"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    entorno->set("ZQ_RAR", c.archivadorCortado ? QFile::encodeName(cortado) : QByteArray(ZQ_ZQRAR));
    Ejecuta(kBase, "DELETE FROM TA_CONFIGURACION WHERE CLAVE = 'CARPETA_SISTEMA'");
    Config(kBase, "CARPETA_SISTEMA", "DATOS", c.carpetaVacia ? bck.file("vacia") : dir.programFolder());
    entrega.remotos.clear();
    Corre(Carpeta(), true, "VENTAS");
    const QStringList& informe = entrega.informes.back();
    EXPECT_EQ(informe[4], "ADVERTENCIA");
    EXPECT_TRUE(informe[5].contains(c.motivo)) << informe[5].toStdString();
    EXPECT_FALSE(informe[5].contains("nube")) << informe[5].toStdString();
    EXPECT_EQ(Estado(), "ADVERTENCIA");
    EXPECT_FALSE(entrega.remotos.contains("SISTEMA")) << entrega.remotos.join(',').toStdString();
    EXPECT_TRUE(entrega.remotos.contains("VENTAS_COMPLETO"));
    EXPECT_EQ(plat::readBytes(enNube).value_or(QByteArray()), bueno);
    EXPECT_TRUE(plat::findFile(Carpeta(), "SISTEMA.RAR").isEmpty());
    // The database's own archive still left: the next run may rest on it.
    EXPECT_TRUE(QFile::exists(En("completo.txt")));
  }
}

// A copy to the cloud folder killed halfway leaves its temporary file
// there, named for the interpreter and its process; the next run removes
// it, and nothing that is not such a file of a process that is gone.
TEST_F(Extremo, ACloudCopyKilledHalfwayLeavesNothingAfterTheNextRun) {
  const QString nube = bck.file("nube");
  QDir().mkpath(nube);
  {
    QFile f(bck.file("grande.rar"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.write(QByteArray(4 << 20, 'x')) == (4 << 20));
  }
  plat::writeBytesAtomically(bck.file("COPIA.CMD"),
                             ("COPY \"" + bck.file("grande.rar") + "\" \"" + nube + "/grande.rar\"\r\n").toUtf8());
  // A file-size limit stops the copy with a signal, as kill -9 would.
  QProcess zqcmd;
  zqcmd.start("/usr/bin/prlimit", {"--fsize=1048576", "--", ZQ_ZQCMD, bck.file("COPIA.CMD")});
  ASSERT_TRUE(zqcmd.waitForStarted());
  const qint64 pid = zqcmd.processId();
  ASSERT_TRUE(zqcmd.waitForFinished(60000));
  ASSERT_EQ(zqcmd.exitStatus(), QProcess::CrashExit);
  const QStringList dejados = QDir(nube).entryList(QDir::Files | QDir::Hidden);
  ASSERT_EQ(dejados.size(), 1) << dejados.join(',').toStdString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\.zqcmd-copia-%1-\\w{6}$").arg(pid))
                  .match(dejados.first())
                  .hasMatch())
      << dejados.first().toStdString();
  // Of a process that still runs, a link and a name of another program:
  // left as they are.
  const QString vivo = QStringLiteral(".zqcmd-copia-%1-abcdef").arg(QCoreApplication::applicationPid());
  plat::writeBytesAtomically(QDir(nube).filePath(vivo), "en curso");
  plat::writeBytesAtomically(bck.file("ajeno"), "ajeno");
  ASSERT_TRUE(QFile::link(bck.file("ajeno"), QDir(nube).filePath(QStringLiteral(".zqcmd-copia-1999999-ghijkl"))));
  plat::writeBytesAtomically(QDir(nube).filePath(".zqcopy-XYZ123"), "de otro programa");

  Opcion("ComprimeOriginalBck", "SI");
  Opcion("gDrive_Todos", "SI");
  Opcion("DirectorioGDrive", nube);
  Corre(Carpeta(), true, "VENTAS");
  ASSERT_EQ(entrega.informes.back()[4], "OK") << entrega.informes.back()[5].toStdString();
  QStringList quedan = QDir(nube).entryList(QDir::Files | QDir::Hidden | QDir::System);
  QStringList esperados{".zqcmd-copia-1999999-ghijkl", ".zqcopy-XYZ123", vivo, "VENTAS_COMPLETO.RAR"};
  quedan.sort();
  esperados.sort();
  EXPECT_EQ(quedan, esperados);
  EXPECT_EQ(plat::readBytes(bck.file("ajeno")).value_or(QByteArray()), "ajeno");
}

// A full that left the server only through the FTP fallback has left it:
// the next run rests a differential on it, and the outcome says which way
// it went.
TEST_F(Extremo, AFullDeliveredByTheFtpFallbackLetsTheNextRunBeADifferential) {
  Opcion("ComprimeOriginalBck", "SI");
  Opcion("BackupFTP", "SI");
  struct {
    const char* nombre;
    engine::Via via;
    const char* resultado;
    const char* texto;  // in the report's message
    const char* siguiente;
  } casos[] = {
      {"by the file service", engine::Via::Servicio, "OK", "CORRECTO", "DIFERENCIAL"},
      {"by FTP", engine::Via::Ftp, "ADVERTENCIA", "se entrego por FTP: VENTAS_COMPLETO.rar (servicio caido)",
       "DIFERENCIAL"},
      {"not at all", engine::Via::Ninguna, "ADVERTENCIA", "fallo la subida: servicio caido", "COMPLETO"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    QDir(Carpeta()).removeRecursively();
    entrega.informes.clear();
    entrega.via = c.via;
    Corre(Carpeta(), false, "VENTAS");
    ASSERT_EQ(entrega.informes.size(), 1u);
    EXPECT_EQ(entrega.informes[0].mid(3, 2), (QStringList{"COMPLETO", c.resultado}));
    EXPECT_TRUE(entrega.informes[0][5].contains(c.texto)) << entrega.informes[0][5].toStdString();
    EXPECT_EQ(Estado(), c.resultado);
    entrega.via = engine::Via::Servicio;
    Corre(Carpeta(), false, "VENTAS");
    ASSERT_EQ(entrega.informes.size(), 2u);
    EXPECT_EQ(entrega.informes[1][3], c.siguiente);
  }
}

TEST_F(Extremo, ABatchInterpreterThatCannotStartIsNamedInTheReportAndTheMessage) {
  entorno->set("ZQ_CMD", QFile::encodeName(bck.file("no-existe/zqcmd")));
  Corre(Carpeta(), true, "VENTAS");
  ASSERT_EQ(entrega.informes.size(), 1u);
  EXPECT_EQ(entrega.informes[0][4], "ERROR");
  EXPECT_TRUE(entrega.informes[0][5].startsWith("Fallo la ejecucion del backup, no se pudo iniciar el lote: "))
      << entrega.informes[0][5].toStdString();
  EXPECT_TRUE(entrega.informes[0][5].contains("no-existe/zqcmd"));
  bool avisado = false;
  for (const auto& r : prompts->asked()) avisado = avisado || r.text.contains("No se pudo iniciar el lote del backup");
  EXPECT_TRUE(avisado);
  // The console's table no longer says the run is under way.
  EXPECT_EQ(Estado(), "ERROR");
}

// The same bed on a server without backup compression (an Express
// edition): every backup file goes through the program folder's archiver,
// here a script that records its line and does what the test says.
class ExtremoArchivador : public Extremo {
 protected:
  void SetUp() override {
    sqlsrv::InstanceSettings st;
    st.folder = dir.file("sqlserver");
    st.saPassword = sesiontest::kSa;
    st.edition = "Express Edition (64-bit)";
    express = sqlsrv::Instance::open(st);
    ASSERT_TRUE(express);
    Extremo::SetUp();
    const QString rar = QDir(dir.programFolder()).filePath("RAR.EXE");
    QFile::remove(rar);
    // "parcial": a volume's worth of bytes, then a fatal error, as an
    // archiver stopped by a full disk leaves it. Otherwise the real
    // archiver with the volume size the test gives.
    plat::writeBytesAtomically(rar,
                               QByteArray("#!/bin/bash\n"
                                          "echo \"$*\" >> \"$(dirname \"$0\")/rar.log\"\n"
                                          "if [ -e \"$(dirname \"$0\")/parcial\" ]; then\n"
                                          "  rar=\"${@: -2:1}\"; printf 'PK parte' > \"${rar%.*}.part1.rar\"; exit 2\n"
                                          "fi\n"
                                          "args=(); for a in \"$@\"; do [[ $a == -v* ]] && a=-v${ZQ_PRUEBA_VOLUMEN:-800m}; "
                                          "args+=(\"$a\"); done\n"
                                          "exec ") +
                                   ZQ_ZQRAR + " \"${args[@]}\"\n");
    QFile::setPermissions(rar, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Opcion("ComprimeOriginalBck", "SI");
    Opcion("gDrive_Todos", "SI");
    Opcion("DirectorioGDrive", bck.file("nube"));
    Opcion("BackupFTP", "SI");
    QDir().mkpath(bck.file("nube"));
  }
  void TearDown() override {
    Extremo::TearDown();
    express.reset();
  }
  void Parcial(bool si) {
    const QString f = QDir(dir.programFolder()).filePath("parcial");
    if (si) plat::writeBytesAtomically(f, "");
    else QFile::remove(f);
  }
  // The backup in the archive of the cloud folder, opened as the README
  // says (volumes joined in order, then read as one ZIP), restored as COPIA.
  void RestauraDeLaNube(const QString& base) {
    const QString nube = bck.file("nube");
    QStringList partes = engine::VolumenesDe(nube, base);
    if (partes.isEmpty()) partes << QFileInfo(plat::findFile(nube, base + ".RAR")).fileName();
    QByteArray zip;
    for (const QString& p : partes) zip += plat::readBytes(QDir(nube).filePath(p)).value_or(QByteArray());
    plat::writeBytesAtomically(bck.file("junto.zip"), zip);
    QProcess unzip;
    unzip.start("unzip", {"-o", "-q", bck.file("junto.zip"), "-d", bck.file("fuera")});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    ASSERT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardError().toStdString();
    const QString bak = plat::findFile(bck.file("fuera"), base + ".BAK");
    ASSERT_FALSE(bak.isEmpty());
    Ejecuta(QString(), "IF DB_ID('COPIA') IS NOT NULL DROP DATABASE COPIA");
    Ejecuta(QString(), QStringLiteral("RESTORE DATABASE COPIA FROM DISK = '%1' WITH MOVE 'VENTAS' TO '%2', "
                                      "MOVE 'VENTAS_log' TO '%3', REPLACE")
                           .arg(bak, bck.file("copia.mdf"), bck.file("copia.ldf")));
    QDir(bck.file("fuera")).removeRecursively();
  }
  std::shared_ptr<sqlsrv::Instance> express;
};

TEST_F(ExtremoArchivador, AFailedPackingDeliversNothingAndKeepsThePreviousCopiesOffTheServer) {
  Corre(Carpeta(), true, "VENTAS");
  ASSERT_EQ(entrega.informes.back()[4], "OK") << entrega.informes.back()[5].toStdString();
  const QString enNube = plat::findFile(bck.file("nube"), "VENTAS_COMPLETO.RAR");
  ASSERT_FALSE(enNube.isEmpty());
  const QByteArray anterior = plat::readBytes(enNube).value_or(QByteArray());
  const auto datos = Clientes(kBase);

  Ejecuta(kBase, "INSERT INTO CLIENTES VALUES (7, 'Pia')");
  Parcial(true);
  entrega.subidas.clear();
  Corre(Carpeta(), true, "VENTAS");
  ASSERT_EQ(entrega.informes.size(), 2u);
  EXPECT_EQ(entrega.informes[1][4], "ADVERTENCIA");
  EXPECT_TRUE(entrega.informes[1][5].contains("fallo el empaquetado de: VENTAS_COMPLETO.BAK"))
      << entrega.informes[1][5].toStdString();
  // The console reads the table: it says what the report says.
  EXPECT_EQ(Estado(), "ADVERTENCIA");
  // Nothing of the partial archive left the server or stays to be taken
  // for an archive; the server's backup file stays.
  EXPECT_TRUE(entrega.subidas.isEmpty()) << entrega.subidas.join(',').toStdString();
  EXPECT_EQ(plat::readBytes(enNube).value_or(QByteArray()), anterior);
  EXPECT_TRUE(QDir(bck.file("nube")).entryList({"VENTAS_COMPLETO.part*"}, QDir::Files).isEmpty());
  EXPECT_TRUE(QDir(Carpeta()).entryList({"VENTAS_COMPLETO*.rar"}, QDir::Files).isEmpty());
  EXPECT_TRUE(QFile::exists(En("VENTAS_COMPLETO.BAK")));
  RestauraDeLaNube("VENTAS_COMPLETO");
  EXPECT_EQ(Clientes("COPIA"), datos);

  // That full never left the server: the next scheduled run is a full one.
  Parcial(false);
  Corre(Carpeta(), false, "VENTAS");
  ASSERT_EQ(entrega.informes.size(), 3u);
  EXPECT_EQ(entrega.informes[2].mid(3, 2), (QStringList{"COMPLETO", "OK"})) << entrega.informes[2][5].toStdString();
  EXPECT_EQ(Estado(), "OK");
  RestauraDeLaNube("VENTAS_COMPLETO");
  EXPECT_EQ(Clientes("COPIA"), Clientes(kBase));
}

TEST_F(ExtremoArchivador, AStaleThirdVolumeInTheCloudFolderGoesBeforeANewTwoVolumeSet) {
  Relleno(1, 180 << 10);
  entorno->set("ZQ_PRUEBA_VOLUMEN", "64k");
  Corre(Carpeta(), true, "VENTAS");
  ASSERT_EQ(entrega.informes.back()[4], "OK") << entrega.informes.back()[5].toStdString();
  const QStringList partes = engine::VolumenesDe(Carpeta(), "VENTAS_COMPLETO");
  ASSERT_EQ(partes.size(), 2) << partes.join(',').toStdString();
  // A longer set of an earlier full: three volumes here and in the cloud.
  for (const QString& d : {Carpeta(), bck.file("nube")}) {
    QDir(d).remove("VENTAS_COMPLETO.part1.rar");
    QDir(d).remove("VENTAS_COMPLETO.part2.rar");
    for (int i = 1; i <= 3; ++i)
      plat::writeBytesAtomically(QDir(d).filePath(QStringLiteral("VENTAS_COMPLETO.part%1.rar").arg(i)), "viejo");
  }
  Ejecuta(kBase, "INSERT INTO CLIENTES VALUES (8, 'Ivo')");
  entrega.remotos.clear();
  Corre(Carpeta(), true, "VENTAS");
  ASSERT_EQ(entrega.informes.size(), 2u);
  // The cloud folder holds exactly the new set, which restores.
  EXPECT_EQ(QDir(bck.file("nube")).entryList({"VENTAS_COMPLETO*"}, QDir::Files),
            (QStringList{"VENTAS_COMPLETO.part1.rar", "VENTAS_COMPLETO.part2.rar"}));
  RestauraDeLaNube("VENTAS_COMPLETO");
  EXPECT_EQ(Clientes("COPIA"), Clientes(kBase));
  // Each new volume went up as a volume; the file service cannot be told
  // to drop the old third one, so the outcome says it is there.
  EXPECT_EQ(entrega.remotos, (QStringList{"VENTAS_COMPLETO.part1*", "VENTAS_COMPLETO.part2*"}));
  EXPECT_EQ(entrega.informes[1][4], "ADVERTENCIA");
  EXPECT_TRUE(entrega.informes[1][5].contains("VENTAS_COMPLETO.part3.rar")) << entrega.informes[1][5].toStdString();
  EXPECT_EQ(Estado(), "ADVERTENCIA");
}

// The file service keeps every name it was given. A full set that shrinks
// and grows again (3 volumes, then one archive, then 2 volumes) leaves
// names there that are not of the set in force: every one is named, run
// after run, until a set of that name takes its place.
TEST_F(ExtremoArchivador, EveryStaleNameOnTheFileServiceIsNamedUntilItIsReplaced) {
  Relleno(1, 180 << 10);
  struct {
    const char* volumen;  // the archiver's volume size
    int volumenes;        // of the set it makes (0: one archive)
    QStringList viejos;   // names the outcome gives as stale
  } pasos[] = {
      {"40k", 3, {}},
      {"10m", 0, {"VENTAS_COMPLETO.part1.rar", "VENTAS_COMPLETO.part2.rar", "VENTAS_COMPLETO.part3.rar"}},
      {"64k", 2, {"VENTAS_COMPLETO.part3.rar", "VENTAS_COMPLETO.rar"}},
      {"64k", 2, {"VENTAS_COMPLETO.part3.rar", "VENTAS_COMPLETO.rar"}},
      {"40k", 3, {"VENTAS_COMPLETO.rar"}},
  };
  for (const auto& p : pasos) {
    SCOPED_TRACE(p.volumen);
    entorno->set("ZQ_PRUEBA_VOLUMEN", p.volumen);
    Ejecuta(kBase, "UPDATE CLIENTES SET NOMBRE = NOMBRE + 'x' WHERE ID = 1");
    Corre(Carpeta(), true, "VENTAS");
    const QStringList partes = engine::VolumenesDe(Carpeta(), "VENTAS_COMPLETO");
    ASSERT_EQ(partes.size(), p.volumenes) << partes.join(',').toStdString();
    const QStringList& informe = entrega.informes.back();
    if (p.viejos.isEmpty()) {
      EXPECT_EQ(informe.mid(4, 2), (QStringList{"OK", "CORRECTO"})) << informe[5].toStdString();
      continue;
    }
    EXPECT_EQ(informe[4], "ADVERTENCIA");
    const QString texto = informe[5].section("que deben borrarse: ", 1);
    EXPECT_EQ(texto.split(", "), p.viejos) << informe[5].toStdString();
  }
}

TEST(EmpaqueReal, OneByteOverTheThresholdMakesTwoVolumesThroughTheArchiver) {
  testsupport::TempDir dir;
  const QString rar = dir.file("prog/RAR.EXE");
  QDir().mkpath(dir.file("prog"));
  ASSERT_TRUE(QFile::copy(ZQ_ZQRAR, rar));
  QFile::setPermissions(rar, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  for (const char* n : {"A_COMPLETO.BAK", "B_COMPLETO.BAK"}) {
    QFile f(dir.file(n));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(engine::kUmbralVolumenes + (n[0] == 'A' ? 1 : 0)));  // sparse
  }
  engine::EmpaquetarBackups({dir.path(), dir.file("prog"), "A", true, true, true});
  EXPECT_EQ(engine::VolumenesDe(dir.path(), "A_COMPLETO"), (QStringList{"A_COMPLETO.part1.rar", "A_COMPLETO.part2.rar"}));
  EXPECT_EQ(QFileInfo(dir.file("A_COMPLETO.part1.rar")).size(), 700LL << 20);
  EXPECT_FALSE(QFile::exists(dir.file("A_COMPLETO.BAK")));
  // At the threshold the server's compressed backup only changes its name.
  EXPECT_EQ(QFileInfo(dir.file("B_COMPLETO.rar")).size(), engine::kUmbralVolumenes);
}

// A Sunday always takes a full backup, whatever the marker says, and the
// full of that day is what later differentials rest on.
TEST_F(Extremo, ASundayRunIsAFullBackup) {
  Opcion("ComprimeOriginalBck", "SI");
  Corre(Carpeta(), true, "VENTAS");  // the base, on a weekday
  ASSERT_TRUE(QFile::exists(En("completo.txt")));
  Ejecuta(kBase, "INSERT INTO CLIENTES VALUES (5, 'Sol')");
  const auto esperado = Clientes(kBase);
  {
    ShiftedClock domingo(Qt::Sunday);
    plat::ScopedClock guarda(domingo);
    ASSERT_EQ(engine::DiaSemana(Hoy()), "DOMINGO");
    Corre(Carpeta(), false, "VENTAS");
  }
  ASSERT_EQ(entrega.informes.size(), 2u);
  EXPECT_EQ(entrega.informes[1].mid(3, 2), (QStringList{"COMPLETO", "OK"}));
  const QString completo = plat::findFile(Carpeta(), "VENTAS_COMPLETO.RAR");
  ASSERT_FALSE(completo.isEmpty());
  Ejecuta(QString(), QStringLiteral("RESTORE DATABASE COPIA_DOMINGO FROM DISK = '%1' WITH MOVE 'VENTAS' TO '%2', "
                                    "MOVE 'VENTAS_log' TO '%3'")
                         .arg(completo, bck.file("domingo.mdf"), bck.file("domingo.ldf")));
  EXPECT_EQ(Clientes("COPIA_DOMINGO"), esperado);
}
