// The backup run with its outside programs replaced where a test needs a
// behaviour the real ones cannot be made to show (a log that always says
// there is no base, a program that hangs).

#include "banco_backup.h"

#include "engine/decision.h"
#include "engine/empaque.h"
#include "engine/generadores.h"
#include "platform/folders.h"
#include "platform/textfile.h"
#include "support/manual_clock.h"

#include <QElapsedTimer>
#include <functional>
#include <QRegularExpression>

using namespace backuptest;

namespace {

// Writes the client log that the batch names, with the server's message
// that a differential backup has no base, and nothing else.
class ClienteSinBase final : public engine::Ejecutor {
 public:
  engine::FinProceso ejecutar(const engine::Proceso& p, qint64) override {
    procesos.push_back(p);
    const QString batch = p.argumentos.isEmpty() ? QString() : p.argumentos.last();
    batches << QString::fromLatin1(plat::readBytes(batch).value_or(QByteArray()));
    const QString texto = batches.last();
    const qsizetype i = texto.indexOf(" -o ");
    if (i >= 0) {
      const QString log = texto.mid(i + 4).section(QRegularExpression("\\s"), 0, 0);
      plat::writeLines(QDir(p.carpeta).filePath(log),
                       {"Msg 3035, Level 16, State 1, Server SRV, Line 15",
                        "No se puede realizar una copia de seguridad diferencial de la base de datos 'VENTAS' porque no "
                        "hay una copia de seguridad de la base de datos actual."});
    }
    engine::FinProceso f;
    f.iniciado = true;
    f.codigo = 0;
    return f;
  }
  std::vector<engine::Proceso> procesos;
  QStringList batches;
};

// Stands for a batch that backed up and packed a differential into two
// volumes: records "OK" as the script would and leaves the volumes.
class DiferencialEnVolumenes final : public engine::Ejecutor {
 public:
  explicit DiferencialEnVolumenes(std::function<void()> registrarOk) : registrarOk_(std::move(registrarOk)) {}
  engine::FinProceso ejecutar(const engine::Proceso& p, qint64) override {
    const QString dir = p.carpeta;
    for (const QString& n : QDir(dir).entryList({"VENTAS_*.SQL", "BCKDB.SQL"}, QDir::Files)) {
      const QString script = QString::fromLatin1(plat::readBytes(QDir(dir).filePath(n)).value_or(QByteArray()));
      const qsizetype i = script.indexOf("SET @RUTA = '");
      if (i < 0) continue;
      const QString bak = script.mid(i + 13).section(u'\'', 0, 0);
      const QString base = bak.left(bak.size() - 4);
      plat::writeBytesAtomically(base + ".part1.rar", "uno");
      plat::writeBytesAtomically(base + ".part2.rar", "dos");
    }
    registrarOk_();
    engine::FinProceso f;
    f.iniciado = true;
    f.codigo = 0;
    return f;
  }

 private:
  std::function<void()> registrarOk_;
};

// Stands for the programs of a run: the backup batch writes the backup file
// the script names (through `bak`) and records "OK"; the cloud batch and
// the archiver do what the test says.
class ProgramasSimulados final : public engine::Ejecutor {
 public:
  std::function<void(const QString& ruta)> bak;
  std::function<void()> registrarOk;
  std::function<int(const engine::Proceso&)> archivador = [](const engine::Proceso&) { return 0; };
  std::function<void(const QString& carpeta)> nube = [](const QString&) {};
  engine::FinProceso ejecutar(const engine::Proceso& p, qint64) override {
    engine::FinProceso f;
    f.iniciado = true;
    f.codigo = 0;
    const QString primero = p.argumentos.isEmpty() ? QString() : p.argumentos.last();
    if (primero.endsWith("BCKDB.CMD", Qt::CaseInsensitive)) {
      const QString script = QString::fromLatin1(plat::readBytes(QDir(p.carpeta).filePath("BCKDB.SQL")).value_or(""));
      bak(script.mid(script.indexOf("SET @RUTA = '") + 13).section(u'\'', 0, 0));
      registrarOk();
    } else if (primero.endsWith("BCKDB2.CMD", Qt::CaseInsensitive)) {
      nube(p.carpeta);
    } else {
      f.codigo = archivador(p);
    }
    return f;
  }
};

}  // namespace

TEST_F(BancoBackup, AnEmptyBackupFileRecordedOkIsAFailureAndKeepsThePreviousFull) {
  bck.write("VENTAS_COMPLETO.RAR", "el ultimo completo");
  ProgramasSimulados programas;
  programas.bak = [](const QString& ruta) { plat::writeBytesAtomically(ruta, QByteArray()); };
  programas.registrarOk = [this] {
    Ejecuta(kBase, "UPDATE TA_CONFIGURACION SET VALOR = 'OK' WHERE CLAVE = 'ULTIMO_BCK_ESTADO'");
  };
  plat::ScopedService<engine::Ejecutor> guarda(programas);
  entorno->set("ZQ_CMD", "/bin/true");
  const engine::ResultadoBackup r = Corre(bck.path(), true, "VENTAS");
  ASSERT_EQ(entrega.informes.size(), 1u);
  EXPECT_EQ(entrega.informes[0][4], "ERROR");
  EXPECT_EQ(bck.read("VENTAS_COMPLETO.RAR"), "el ultimo completo");
  EXPECT_FALSE(QFile::exists(bck.file("VENTAS_COMPLETO.BAK")));
  EXPECT_FALSE(QFile::exists(bck.file("completo.txt")));
  EXPECT_EQ(Estado(), "ERROR");
  EXPECT_EQ(r.resultado, "ERROR");
}

TEST_F(BancoBackup, PackingOrCloudCopyThatFailedIsNotReportedAsGood) {
  QDir().mkpath(bck.file("nube"));
  plat::writeBytesAtomically(QDir(dir.programFolder()).filePath("RAR.EXE"), "rar");
  Opcion("ComprimeOriginalBck", "SI");
  Opcion("DirectorioGDrive", bck.file("nube"));
  struct {
    const char* nombre;
    int codigoArchivador;  // the archiver's exit code; it leaves the source
    bool nubeActiva;       // "gDrive_Todos"
    bool nubeCopia;        // the cloud batch writes a level of 0
    const char* mensaje;   // part of the report's message; nullptr: "OK"
  } casos[] = {
      {"all good", 0, true, true, nullptr},
      {"archiver warning with the backup unread", 1, false, false, "fallo el empaquetado de: VENTAS_COMPLETO.BAK"},
      {"archiver fatal error", 2, false, false,
       "fallo el empaquetado de: VENTAS_COMPLETO.BAK (el archivador termino con el codigo 2)"},
      // What was not made is not copied: no cloud batch runs for it.
      {"archiver fatal error with the cloud copy on", 2, true, false, "fallo el empaquetado"},
      {"cloud batch that copied nothing", 0, true, false, "fallo la copia a la nube"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    Opcion("gDrive_Todos", c.nubeActiva ? "SI" : "NO");
    entrega.informes.clear();
    ProgramasSimulados programas;
    // Above the threshold: the archiver runs even on a compressed backup.
    programas.bak = [](const QString& ruta) {
      QFile f(ruta);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      ASSERT_TRUE(f.resize(engine::kUmbralVolumenes + 1));
    };
    programas.registrarOk = [this] {
      Ejecuta(kBase, "UPDATE TA_CONFIGURACION SET VALOR = 'OK' WHERE CLAVE = 'ULTIMO_BCK_ESTADO'");
    };
    programas.archivador = [&](const engine::Proceso& p) {
      const QString rar = p.argumentos.value(p.argumentos.size() - 2);
      plat::writeBytesAtomically(rar, "PK");
      if (c.codigoArchivador == 0) QFile::remove(p.argumentos.last());
      return c.codigoArchivador;
    };
    int lotesNube = 0;
    programas.nube = [&](const QString& carpeta) {
      ++lotesNube;
      if (c.nubeCopia) plat::appendLine(QDir(carpeta).filePath("Resultado.log"), "0 ");
    };
    plat::ScopedService<engine::Ejecutor> guarda(programas);
    entorno->set("ZQ_CMD", "/bin/true");
    const engine::ResultadoBackup r = Corre(bck.path(), true, "VENTAS");
    ASSERT_EQ(entrega.informes.size(), 1u);
    if (!c.mensaje) {
      EXPECT_EQ(entrega.informes[0].mid(4, 2), (QStringList{"OK", "CORRECTO"}));
    } else {
      EXPECT_EQ(entrega.informes[0][4], "ADVERTENCIA");
      EXPECT_TRUE(entrega.informes[0][5].contains(c.mensaje)) << entrega.informes[0][5].toStdString();
      EXPECT_EQ(r.resultado, "ADVERTENCIA");
    }
    if (c.codigoArchivador != 0) {
      EXPECT_FALSE(entrega.informes[0][5].contains("nube")) << entrega.informes[0][5].toStdString();
      EXPECT_EQ(lotesNube, 0);
    }
    for (const QString& n : QDir(bck.path()).entryList({"VENTAS_COMPLETO*"}, QDir::Files)) QFile::remove(bck.file(n));
  }
}

TEST_F(BancoBackup, ACloudCopyThatGivesUpEarlyRunsNoBatchAndSaysWhy) {
  Opcion("ComprimeOriginalBck", "SI");
  Opcion("gDrive_Todos", "SI");
  Opcion("DirectorioGDrive", bck.file("nube"));
  struct {
    const char* nombre;
    bool configurada;  // "DirectorioGDrive" holds a folder
    bool carpetaNube;  // the configured cloud folder exists
    bool archivador;   // RAR.EXE in the program folder
    const char* motivo;
  } casos[] = {
      {"no cloud folder configured", false, false, true, "no hay carpeta configurada"},
      {"cloud folder missing", true, false, true, "no existe la carpeta"},
      {"archiver missing", true, true, false, "falta el archivo Rar.exe"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    entrega.informes.clear();
    Ejecuta(qx(), "UPDATE TA_CONFIGURACION SET VALOR = '" + (c.configurada ? bck.file("nube") : QString()) +
                      "' WHERE CLAVE = 'DirectorioGDrive'");
    if (c.carpetaNube) QDir().mkpath(bck.file("nube"));
    const QString rar = QDir(dir.programFolder()).filePath("RAR.EXE");
    QFile::remove(rar);
    QFile::remove(bck.file("Rar.EXE"));
    if (c.archivador) plat::writeBytesAtomically(rar, "rar");
    ProgramasSimulados programas;
    int lotes = 0;
    programas.bak = [&](const QString& ruta) {
      ++lotes;
      plat::writeBytesAtomically(ruta, "backup");
    };
    programas.registrarOk = [this] {
      Ejecuta(kBase, "UPDATE TA_CONFIGURACION SET VALOR = 'OK' WHERE CLAVE = 'ULTIMO_BCK_ESTADO'");
    };
    int nube = 0;
    programas.nube = [&](const QString&) { ++nube; };
    plat::ScopedService<engine::Ejecutor> guarda(programas);
    entorno->set("ZQ_CMD", "/bin/true");
    Corre(bck.path(), true, "VENTAS");
    // Neither the cloud batch nor the backup batch written before it runs.
    EXPECT_EQ(lotes, 1);
    EXPECT_EQ(nube, 0);
    ASSERT_EQ(entrega.informes.size(), 1u);
    EXPECT_EQ(entrega.informes[0][4], "ADVERTENCIA");
    EXPECT_TRUE(entrega.informes[0][5].contains(c.motivo)) << entrega.informes[0][5].toStdString();
    // No full that stayed on the server is taken as the base of the next.
    EXPECT_FALSE(QFile::exists(bck.file("completo.txt")));
    EXPECT_TRUE(QFile::exists(bck.file(engine::kCorridaPendiente)));
  }
}

TEST_F(BancoBackup, EveryVolumeOfADifferentialIsUploaded) {
  bck.write("completo.txt", {});
  bck.write("VENTAS_COMPLETO.RAR", "base");
  Opcion("ComprimeOriginalBck", "SI");
  Opcion("BackupFTP", "SI");
  DiferencialEnVolumenes batch(
      [this] { Ejecuta(kBase, "UPDATE TA_CONFIGURACION SET VALOR = 'OK' WHERE CLAVE = 'ULTIMO_BCK_ESTADO'"); });
  plat::ScopedService<engine::Ejecutor> guarda(batch);
  entorno->set("ZQ_CMD", "/bin/true");
  Corre(bck.path(), false, "VENTAS");
  ASSERT_EQ(entrega.informes.size(), 1u);
  EXPECT_EQ(entrega.informes[0].mid(3, 3), (QStringList{"DIFERENCIAL", "OK", "CORRECTO"}));
  ASSERT_EQ(entrega.remotos.size(), 2);
  EXPECT_TRUE(entrega.remotos[0].endsWith(".part1*"));
  EXPECT_TRUE(entrega.remotos[1].endsWith(".part2*"));
}

TEST_F(BancoBackup, NoBaseRestartHappensOnceAndKeepsTheLastFullArchive) {
  bck.write("completo.txt", {});
  bck.write("VENTAS_COMPLETO.RAR", "el ultimo completo");
  ClienteSinBase cliente;
  plat::ScopedService<engine::Ejecutor> guarda(cliente);
  entorno->set("ZQ_CMD", "/bin/true");
  Corre(bck.path(), false, "VENTAS");
  // A differential, refused; one full in its place; then the run ends.
  ASSERT_EQ(entrega.informes.size(), 2u);
  EXPECT_EQ(entrega.informes[0][3], "DIFERENCIAL");
  EXPECT_EQ(entrega.informes[1][3], "COMPLETO");
  EXPECT_EQ(entrega.informes[0][4], "ERROR");
  EXPECT_EQ(entrega.informes[1][4], "ERROR");
  EXPECT_EQ(cliente.procesos.size(), 2u);
  // The last full archive is still there: the new full never became good.
  EXPECT_EQ(bck.read("VENTAS_COMPLETO.RAR"), "el ultimo completo");
  EXPECT_EQ(Estado(), "INICIADO");
}

TEST_F(BancoBackup, TheBatchStartsAsTheInterpretersArgumentWithThePasswordOnItsInput) {
  ClienteSinBase cliente;
  plat::ScopedService<engine::Ejecutor> guarda(cliente);
  entorno->set("ZQ_CMD", "/bin/true");
  Corre(bck.path(), true);
  ASSERT_FALSE(cliente.procesos.empty());
  const engine::Proceso& p = cliente.procesos.front();
  EXPECT_EQ(p.programa, "/bin/true");
  // The batch goes as it was written, open (the interpreter inherits the
  // descriptor and never looks the name up again); the path only names it.
  ASSERT_GE(p.descriptorHeredado, 0);
  EXPECT_EQ(p.argumentos, (QStringList{"--password-stdin", "--batch-fd", QString::number(p.descriptorHeredado),
                                       QDir(bck.path()).filePath("BCKDB.CMD")}));
  EXPECT_EQ(p.entrada, sesiontest::kClaveBase.toUtf8());
  EXPECT_TRUE(p.entornoExtra.isEmpty());
  EXPECT_FALSE(cliente.batches.front().contains(sesiontest::kClaveBase));
  EXPECT_TRUE(cliente.batches.front().contains(" -U VENTAS -i "));
}

TEST_F(BancoBackup, HungBatchEndsAtTheTimeLimitWithAnErrorReport) {
  ASSERT_TRUE(plat::GrabarValorInstalacion("Backup/TiempoLimiteSegundos", 2));
  const QString colgado = bck.write("colgado.sh", "#!/bin/sh\nsleep 600\n");
  QFile::setPermissions(colgado, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  entorno->set("ZQ_CMD", QFile::encodeName(colgado));
  QElapsedTimer t;
  t.start();
  Corre(bck.file("destino"), true);
  EXPECT_LT(t.elapsed(), 30000);
  ASSERT_EQ(entrega.informes.size(), 1u);
  EXPECT_EQ(entrega.informes[0][4], "ERROR");
  bool avisado = false;
  for (const auto& r : prompts->asked()) avisado = avisado || r.text.contains("tiempo limite");
  EXPECT_TRUE(avisado);
}

TEST_F(BancoBackup, UnattendedRunWithoutDestinationLogsTheMessageAndReturns) {
  const QString log = bck.file("QXERR.LOG");
  {
    plat::UnattendedPrompter desatendido(log);
    plat::ScopedPrompter guarda(desatendido);
    Corre(QString());
  }
  EXPECT_TRUE(entrega.informes.empty());
  EXPECT_EQ(Estado(), "INICIADO");
  EXPECT_TRUE(QString::fromLatin1(bck.read("QXERR.LOG")).contains("debe informar el destino del backup"));
}

TEST_F(BancoBackup, ScheduledRunNeverOpensAMessageBoxEvenWithADisplay) {
  // Interactive prompts in force, as on a desktop; a real box would wait.
  struct Escritorio final : plat::Prompter {
    int messageBox(const QString&, int, const QString&) override { return ++abiertas, plat::vbOK; }
    std::optional<QString> inputBox(const QString&, const QString&, const QString&) override {
      ++abiertas;
      return std::nullopt;
    }
    int runDialog(QObject&, int d, const QString&) override { return ++abiertas, d; }
    bool interactive() const override { return true; }
    int abiertas = 0;
  } escritorio;
  {
    plat::ScopedPrompter guarda(escritorio);
    data::gSesion().gEsAutomatico = true;
    Corre(QString());
    EXPECT_EQ(&plat::prompter(), &escritorio);
  }
  EXPECT_EQ(escritorio.abiertas, 0);
  EXPECT_TRUE(QString::fromLatin1(plat::readBytes(QDir(plat::tempFolder()).filePath("QXERR.LOG")).value_or(""))
                  .contains("debe informar el destino del backup"));
}

TEST_F(BancoBackup, DefaultNameIsWrittenBackAndTheConfiguredFolderIsUsed) {
  ClienteSinBase cliente;
  plat::ScopedService<engine::Ejecutor> guarda(cliente);
  entorno->set("ZQ_CMD", "/bin/true");
  Config(kBase, plat::gLibSistema().NombrePC().toUpper() + "_DESTINO_BCK", "DATOS", bck.path());
  QString destino, nombre;
  bool splash = false, forzar = true;
  engine::EjecutarBackupBase(destino, splash, nombre, forzar);
  EXPECT_EQ(nombre, sesiontest::kServidor + "_" + kBase);
  // The full backup failed: no marker claims it was made.
  EXPECT_FALSE(QFile::exists(bck.file("completo.txt")));
  // The batch, the script and the result log are gone; the client log stays.
  EXPECT_FALSE(QFile::exists(bck.file("BCKDB.CMD")));
  EXPECT_FALSE(QFile::exists(bck.file("BCKDB.SQL")));
  EXPECT_FALSE(QDir(bck.path()).entryList({"BckKEST_*.LOG"}, QDir::Files).isEmpty());
}

namespace {

// A delivery whose upload raises a library error instead of reporting it.
class EntregaQueLanza final : public engine::Entrega {
 public:
  engine::Via SubirArchivoBackup(const QString&, const QString&, const QString&, bool, const QString&,
                                 QString&) override {
    throw plat::LibError({53, QStringLiteral("File not found"), QStringLiteral("Subida")});
  }
  bool ReportarEstadoBackup(const QStringList&) override { return true; }
};

// The system volume answers; the backup folder's has no figures (a volume
// gone from under the folder, which no folder here can be made to show).
class DiscoSinCifras final : public engine::EspacioDiscos {
 public:
  bool Leer(const QString& unidad, double& libre, double& total, QString& error) override {
    if (unidad.startsWith("c:", Qt::CaseInsensitive)) return EspacioDiscos::Leer(unidad, libre, total, error);
    error = QStringLiteral("volumen desmontado");
    return false;
  }
};

}  // namespace

TEST_F(BancoBackup, UploadErrorsAndUnreadDiskFiguresReachTheRunsResult) {
  Opcion("BackupFTP", "SI");
  ProgramasSimulados programas;
  programas.bak = [](const QString& ruta) { plat::writeBytesAtomically(ruta, "copia"); };
  programas.registrarOk = [this] {
    Ejecuta(kBase, "UPDATE TA_CONFIGURACION SET VALOR = 'OK' WHERE CLAVE = 'ULTIMO_BCK_ESTADO'");
  };
  plat::ScopedService<engine::Ejecutor> guarda(programas);
  entorno->set("ZQ_CMD", "/bin/true");
  DiscoSinCifras disco;
  plat::ScopedService<engine::EspacioDiscos> guardaDisco(disco);
  EntregaQueLanza lanza;
  struct {
    const char* nombre;
    engine::Entrega* entrega;
    const char* error;  // part of the upload errors
  } casos[] = {
      // Nothing packed the backup: the delivery reports the archive missing.
      {"the delivery reports the failure", &entrega, "no existe VENTAS_COMPLETO.RAR"},
      {"the delivery raises a library error", &lanza, "File not found"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    plat::ScopedService<engine::Entrega> guardaEntrega(*c.entrega);
    const engine::ResultadoBackup r = Corre(bck.path(), true, "VENTAS");
    EXPECT_EQ(r.resultado, "ADVERTENCIA");
    EXPECT_TRUE(r.erroresSubida.contains(c.error)) << r.erroresSubida.toStdString();
    ASSERT_EQ(r.incidencias.size(), 1) << r.incidencias.join(" / ").toStdString();
    EXPECT_TRUE(r.incidencias[0].contains("volumen desmontado"));
    for (const QString& n : QDir(bck.path()).entryList({"VENTAS_COMPLETO*"}, QDir::Files)) QFile::remove(bck.file(n));
  }
  EXPECT_TRUE(QString::fromLatin1(plat::readBytes(QDir(plat::tempFolder()).filePath("QXERR.LOG")).value_or(""))
                  .contains("volumen desmontado"));
}

// A run works from the settings it was handed when it started: a setting
// changed while the backup batch runs counts from the next run, and no part
// of the run sees the new value before then.
TEST_F(BancoBackup, ASettingChangedDuringARunCountsFromTheNextRun) {
  Opcion("BackupFTP", "SI");
  Opcion("FTP_CODIGOCTA", "CTA-ANTES");
  ProgramasSimulados programas;
  programas.bak = [](const QString& ruta) { plat::writeBytesAtomically(ruta, "copia"); };
  programas.registrarOk = [this] {
    Ejecuta(kBase, "UPDATE TA_CONFIGURACION SET VALOR = 'OK' WHERE CLAVE = 'ULTIMO_BCK_ESTADO'");
    Ejecuta(qx(), "UPDATE TA_CONFIGURACION SET VALOR = 'NO' WHERE CLAVE = 'BackupFTP'");
    Ejecuta(qx(), "UPDATE TA_CONFIGURACION SET VALOR = 'CTA-DESPUES' WHERE CLAVE = 'FTP_CODIGOCTA'");
  };
  plat::ScopedService<engine::Ejecutor> guarda(programas);
  entorno->set("ZQ_CMD", "/bin/true");

  Corre(bck.path(), true, "VENTAS");
  ASSERT_EQ(entrega.informes.size(), 1u);
  EXPECT_EQ(entrega.informes[0][0], "CTA-ANTES");
  EXPECT_FALSE(entrega.subidas.isEmpty()) << "the upload asked for when the run started";

  entrega.subidas.clear();
  Corre(bck.path(), true, "VENTAS");
  ASSERT_EQ(entrega.informes.size(), 2u);
  EXPECT_EQ(entrega.informes[1][0], "CTA-DESPUES");
  EXPECT_TRUE(entrega.subidas.isEmpty()) << entrega.subidas.join(", ").toStdString();
}
