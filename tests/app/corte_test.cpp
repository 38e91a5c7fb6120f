// A scheduled run killed at each phase of a full backup (kill -9 of the
// program and of everything it started), then the next scheduled runs, then
// a restore of what is off the server: it gives back the data of the last
// run that reported "OK".

#include "support/loopback_servers.h"
#include "support/session_fixture.h"

#include "platform/filefinder.h"
#include "platform/marvik.h"
#include "platform/textfile.h"
#include "session/credenciales.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QThread>

#include <csignal>

namespace {

// Every process under `raiz`, found through /proc.
QList<qint64> Descendientes(qint64 raiz) {
  // Maps a parent pid to its children. The whole table is read from /proc first and the tree is
  // walked afterwards, so one pass over the processes is enough at any depth.
  QMultiHash<qint64, qint64> hijos;
  for (const QString& n : QDir("/proc").entryList(QDir::Dirs)) {
    bool ok = false;
    const qint64 pid = n.toLongLong(&ok);
    if (!ok) continue;
    QFile stat("/proc/" + n + "/stat");
    // A process can end between the listing and this open; it is then left out.
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray t = stat.readAll();
    // The command name sits in parentheses and may itself hold spaces or a ")", so the split
    // starts after the last one. From "12 (a b) S 7 ..." the fields are "S", "7", ..., and index 1
    // is the parent pid.
    const QList<QByteArray> campos = t.mid(t.lastIndexOf(')') + 2).split(' ');
    if (campos.size() > 1) hijos.insert(campos[1].toLongLong(), pid);
  }
  QList<qint64> todos{raiz};
  // The list grows while it is walked, hence an index and a fresh size() on each turn. The result
  // is breadth first with the root at the front, so a caller that kills in this order stops the
  // program before its children.
  for (qsizetype i = 0; i < todos.size(); ++i) todos += hijos.values(todos[i]);
  return todos;
}

// Sets up one database, VENTAS, whose full backup goes to a local folder, a cloud folder and a
// file service. Scripts stand in front of the SQL client and the batch interpreter; the phase in
// the environment tells them where to stop.
class Corte : public sesiontest::BancoSesion {
 protected:
  void SetUp() override {
    BancoSesion::SetUp();
    QDir().mkpath(dir.programFolder());
    QDir().mkpath(dir.file("nube"));
    Opcion("BCK_BASES_VENTAS", "Si - VENTAS", "Ser: LOCALHOST Base: VENTAS Con:  Alias: VENTAS");
    // This row goes into the VENTAS database itself, while Opcion writes to the statistics
    // database. Its key starts with the machine's name in upper case.
    Ejecuta(sesiontest::kBase, "INSERT INTO TA_CONFIGURACION (CLAVE, GRUPO, VALOR, VALORAUX, PoliticaNegocio) VALUES ('" +
                                   plat::gLibSistema().NombrePC().toUpper() + "_DESTINO_BCK', 'DATOS', '" + dir.file("bck") +
                                   "', '', 0)");
    Opcion("ComprimeOriginalBck", "SI");
    Opcion("gDrive_Todos", "SI");
    Opcion("DirectorioGDrive", dir.file("nube"));
    Opcion("FTP_CODIGOCTA", "C1");
    Opcion("BackupFTP", "SI");
    ASSERT_TRUE(servicio.start(dir.file("servicio"))) << servicio.errors().toStdString();
    Opcion("KESTARCHIVOS_USER", "ftpkest-prueba");
    Opcion("KESTARCHIVOS_PASS", "clave-prueba");
    Opcion("KESTCORE_URL", servicio.baseUrl());
    Opcion("KESTCORE_BACKUP_APIKEY", "clave-api-prueba");
    Ejecuta(sesiontest::kBase, "CREATE TABLE CLIENTES (ID int PRIMARY KEY, NOMBRE varchar(50))");
    // The outside programs: the real ones, or a stand-in that stops where
    // the test kills the run (it leaves the server's temporary file as a
    // backup cut short does).
    auto guion = [&](const QString& nombre, const QByteArray& texto) {
      const QString r = dir.write(nombre, "#!/bin/bash\n" + texto);
      QFile::setPermissions(r, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
      return r;
    };
    // The marker file tells Cortada that the phase is reached. The sleep outlasts its 120-second
    // wait, so the run is still inside the phase when it is killed.
    const QByteArray senal = "touch \"$ZQ_PRUEBA_SENAL\"; sleep 600\n";
    // The real client runs first and its exit code is kept in rc, so with an empty phase the
    // script only passes through. The relative file names fall in the directory the client was
    // started in.
    sqlcmd = guion("guiones/sqlcmd",
                   QByteArray(ZQ_ZQSQLCMD) +
                       " \"$@\"; rc=$?\n"
                       "if [ \"$ZQ_PRUEBA_FASE\" = servidor ]; then touch .VENTAS_COMPLETO.BAK.zqtmp-$$; " +
                       senal +
                       "fi\n"
                       // Big enough for the archiver to be run on it.
                       "if [ \"$ZQ_PRUEBA_FASE\" = empaque ]; then truncate -s 734003201 VENTAS_COMPLETO.BAK; fi\n"
                       "exit $rc\n");
    // Only the batch whose last argument ends in BCKDB2.CMD is held, and only after the real
    // interpreter has run it. The kill therefore lands when that batch's work is done but the
    // program has not yet seen it end.
    cmd = guion("guiones/cmd", "if [ \"$ZQ_PRUEBA_FASE\" = nube ] && [[ ${@: -1} == *BCKDB2.CMD ]]; then " + QByteArray(ZQ_ZQCMD) +
                                   " \"$@\"; " + senal + "fi\nexec " + ZQ_ZQCMD + " \"$@\"\n");
    // Takes the next-to-last argument as the archive's path and leaves a temporary file beside it,
    // without packing anything.
    rarParado = guion("guiones/rar", "rar=\"${@: -2:1}\"; touch \"$(dirname \"$rar\")/.zqrar-$$-1.tmp\"; " + senal);
  }
  void Opcion(const QString& clave, const QString& valor, const QString& aux = QString()) {
    // Deleting first keeps one row per key, so the test can change KESTARCHIVOS_URL again and
    // again.
    Ejecuta(session::NombreBaseEstadisticas(), "DELETE FROM TA_CONFIGURACION WHERE CLAVE = '" + clave + "'");
    Ejecuta(session::NombreBaseEstadisticas(),
            "INSERT INTO TA_CONFIGURACION (CLAVE, GRUPO, VALOR, VALORAUX, PoliticaNegocio) VALUES ('" + clave +
                "', 'DATOS', '" + valor + "', '" + aux + "', 0)");
  }
  QProcessEnvironment Entorno(const QString& fase) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ZQ_SQLCMD", sqlcmd);
    env.insert("ZQ_CMD", cmd);
    env.insert("ZQ_RAR", ZQ_ZQRAR);
    env.insert("ZQ_PRUEBA_FASE", fase);
    env.insert("ZQ_PRUEBA_SENAL", dir.file("senal"));
    return env;
  }
  const QStringList kArgs = {"@Server=LOCALHOST;", "@DbName=VENTAS;", "@usuario=VENTAS;"};
  // A scheduled run to its end; its exit code.
  int Programada(bool completo = false) {
    QProcess p;
    p.setProcessEnvironment(Entorno(QString()));
    // Only "|COMPLETO" forces a full; with "1" the program chooses the kind of backup.
    p.start(ZQ_BACKUP_EXE,
            kArgs + QStringList{completo ? "@ParametroAdicional=|COMPLETO;" : "@ParametroAdicional=1;", "kest@"});
    EXPECT_TRUE(p.waitForFinished(120000));
    return p.exitCode();
  }
  // A forced full run killed once it reaches the phase (or, for the
  // upload, once it connects to the file service).
  void Cortada(const QString& fase, QTcpServer* servicio = nullptr) {
    // A marker left by an earlier phase would make this run look as if it had arrived at once.
    QFile::remove(dir.file("senal"));
    QProcess p;
    p.setProcessEnvironment(Entorno(fase));
    p.start(ZQ_BACKUP_EXE, kArgs + QStringList{"@ParametroAdicional=|COMPLETO;", "kest@"});
    ASSERT_TRUE(p.waitForStarted());
    QElapsedTimer t;
    t.start();
    bool llego = false;
    while (!llego && t.elapsed() < 120000 && p.state() == QProcess::Running) {
      // No script reacts to "subida", so there the connection to the silent listener is the
      // signal. The short waitForFinished below paces the loop and also keeps p.state() current,
      // as no event loop is running.
      llego = QFile::exists(dir.file("senal")) || (servicio && servicio->waitForNewConnection(20));
      if (!llego) p.waitForFinished(50);
    }
    ASSERT_TRUE(llego) << fase.toStdString() << " not reached: " << p.readAllStandardError().toStdString();
    // The pids are collected once, before the first kill: orphaned children get another parent and
    // could no longer be found under the program.
    for (const qint64 pid : Descendientes(p.processId())) ::kill(pid_t(pid), SIGKILL);
    p.waitForFinished(10000);
    // A run that ended by itself would have been cut nowhere, and the rest of the phase would
    // prove nothing.
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
  }
  QList<QStringList> Clientes(const QString& base) { return Filas(base, "SELECT ID, NOMBRE FROM CLIENTES ORDER BY ID"); }
  QString Carpeta() const { return dir.file("bck/VENTAS"); }
  // The full archive off the server (cloud folder or file service) and its
  // newest differential, restored as COPIA.
  void Restaura(const QString& nube) {
    const QString completo = plat::findFile(nube, "VENTAS_COMPLETO.RAR");
    ASSERT_FALSE(completo.isEmpty()) << nube.toStdString();
    QString diferencial;
    // Sorted newest first, so the first name without COMPLETO is the latest differential. If there
    // is none, the full is restored alone.
    for (const QString& n : QDir(nube).entryList({"VENTAS_*.RAR"}, QDir::Files, QDir::Time))
      if (!n.contains("COMPLETO", Qt::CaseInsensitive)) {
        diferencial = QDir(nube).filePath(n);
        break;
      }
    Ejecuta(QString(), "IF DB_ID('COPIA') IS NOT NULL DROP DATABASE COPIA");
    // MOVE gives the copy its own data and log files beside the live database. NORECOVERY leaves
    // COPIA open for the differential, whose restore then brings it online.
    Ejecuta(QString(), QStringLiteral("RESTORE DATABASE COPIA FROM DISK = '%1' WITH MOVE 'VENTAS' TO '%2', "
                                      "MOVE 'VENTAS_log' TO '%3', REPLACE, %4")
                           .arg(completo, dir.file("copia.mdf"), dir.file("copia.ldf"),
                                diferencial.isEmpty() ? "RECOVERY" : "NORECOVERY"));
    if (!diferencial.isEmpty())
      Ejecuta(QString(), QStringLiteral("RESTORE DATABASE COPIA FROM DISK = '%1' WITH RECOVERY").arg(diferencial));
  }
  QString Estado() {
    const auto f = Filas(sesiontest::kBase, "SELECT VALOR FROM TA_CONFIGURACION WHERE CLAVE = 'ULTIMO_BCK_ESTADO'");
    return f.isEmpty() ? QString() : f[0][0];
  }
  // C1 is the FTP_CODIGOCTA set in SetUp; the two must change together.
  QString Almacen() const { return QDir(servicio.storage()).filePath("CLIENTES/C1/BACKUP"); }
  QString sqlcmd, cmd, rarParado;
  testsupport::HttpFixture servicio;
};

// Each phase adds a client at each step: Ana before the good full, Luis before the killed run, Eva
// before the repairing run and Rosa before the last. A right restore gives all four, Rosa coming
// from the differential.
TEST_F(Corte, ARunKilledAtAnyPhaseIsRepairedByTheNextAndWhatIsOffTheServerRestores) {
  // A file service that takes the connection and never answers.
  QTcpServer parado;
  ASSERT_TRUE(parado.listen(QHostAddress::LocalHost));
  for (const QString fase : {"servidor", "empaque", "nube", "subida"}) {
    SCOPED_TRACE(fase.toStdString());
    QDir(Carpeta()).removeRecursively();
    QDir(dir.file("nube")).removeRecursively();
    QDir().mkpath(dir.file("nube"));
    QDir(Almacen()).removeRecursively();
    // SetUp leaves this option out, so the first phase also depends on this line.
    Opcion("KESTARCHIVOS_URL", servicio.baseUrl());
    Ejecuta(sesiontest::kBase, "DELETE FROM CLIENTES");
    ASSERT_NO_FATAL_FAILURE(PonArchivador(ZQ_ZQRAR));
    Ejecuta(sesiontest::kBase, "INSERT INTO CLIENTES VALUES (1, 'Ana')");
    ASSERT_EQ(Programada(true), 0);
    ASSERT_EQ(Estado(), "OK");

    Ejecuta(sesiontest::kBase, "INSERT INTO CLIENTES VALUES (2, 'Luis')");
    if (fase == "empaque") {
      ASSERT_NO_FATAL_FAILURE(PonArchivador(rarParado));
    }
    if (fase == "subida") Opcion("KESTARCHIVOS_URL", QStringLiteral("http://127.0.0.1:%1").arg(parado.serverPort()));
    Cortada(fase, fase == "subida" ? &parado : nullptr);
    // The real service and archiver must be back before the next runs, or those would stall at the
    // same point.
    Opcion("KESTARCHIVOS_URL", servicio.baseUrl());
    ASSERT_NO_FATAL_FAILURE(PonArchivador(ZQ_ZQRAR));

    // The next scheduled runs: the first repairs and takes a full, the
    // second rests on it.
    Ejecuta(sesiontest::kBase, "INSERT INTO CLIENTES VALUES (3, 'Eva')");
    const int primera = Programada();
    // The patterns also catch what the scripts leave: ".VENTAS_COMPLETO.BAK.zqtmp-123" matches
    // ".*zqtmp*" and ".zqrar-123-1.tmp" matches ".zq*". QDir::Hidden is needed to list dot names.
    EXPECT_EQ(QDir(Carpeta()).entryList({".zq*", ".*zqtmp*", ".COMPLETO_ANTERIOR", ".CORRIDA_PENDIENTE"},
                                        QDir::Files | QDir::Dirs | QDir::Hidden),
              QStringList());
    Ejecuta(sesiontest::kBase, "INSERT INTO CLIENTES VALUES (4, 'Rosa')");
    const int segunda = Programada();
    // Skips only this phase's restores, so the remaining phases are still tried.
    if (primera != 0 || segunda != 0) {
      ADD_FAILURE() << "a run after the killed one did not end OK: " << primera << " " << segunda;
      continue;
    }
    // The cloud folder and the service's storage are restored separately, as each must be enough
    // without the other.
    for (const QString& fuera : {dir.file("nube"), Almacen()}) {
      SCOPED_TRACE(fuera.toStdString());
      Restaura(fuera);
      EXPECT_EQ(Clientes("COPIA"), Clientes(sesiontest::kBase));
    }
  }
}

}  // namespace
