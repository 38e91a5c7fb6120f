// Restore chains of the embedded server: a full backup and differentials
// taken with changes in between, restored in every order that fits the
// chain, give back exactly the moment of the last backup restored; an order
// that does not fit is refused. Also what a restore may overwrite and what
// a killed backup or restore leaves behind.
#include "standins/sqlserver/changedpages.h"
#include "standins/sqlserver/engine.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace {

const QString kSa = QStringLiteral("clave-sa-cadena");

class Restores : public ::testing::Test {
 public:
  void SetUp() override {
    sqlsrv::InstanceSettings st;
    st.folder = dir.file("instance");
    st.saPassword = kSa;
    st.language = QStringLiteral("us_english");
    instance = sqlsrv::Instance::open(st);
    ASSERT_TRUE(instance);
    sqlsrv::Error err;
    session = instance->connect(QStringLiteral("sa"), kSa, QString(), &err);
    ASSERT_TRUE(session);
    run("CREATE DATABASE PRUEBA");
    run("USE PRUEBA\n"
        "CREATE TABLE T (ID int NOT NULL PRIMARY KEY, V char(8) NOT NULL, TEXTO varchar(400) NULL)\n"
        "CREATE TABLE U (ID int IDENTITY(1,1) NOT NULL PRIMARY KEY, FECHA datetime NULL, IMPORTE decimal(18,4) NULL)\n"
        "CREATE INDEX IX_T_TEXTO ON T (TEXTO)\n"
        "DECLARE @i int = 1\nBEGIN TRAN\nWHILE @i <= 1500\nBEGIN\n"
        "  INSERT INTO T VALUES (@i, 'aaaaaaaa', REPLICATE('t', @i % 190) + CAST(@i AS varchar(10)))\n"
        "  INSERT INTO U (FECHA, IMPORTE) VALUES (DATEADD(day, @i, '20240101'), @i * 1.25)\n"
        "  SET @i = @i + 1\nEND\nCOMMIT\nUSE master");
  }

  void run(const QString& sql) {
    const sqlsrv::BatchResult r = session->execute(sql);
    ASSERT_TRUE(r.ok()) << sql.left(200).toStdString() << ": " << r.errors.value(0).message.toStdString();
  }

  // The numbers of the errors of a batch (empty when it ran clean).
  QList<int> errors(const QString& sql) {
    QList<int> n;
    for (const auto& e : session->execute(sql).errors) n << e.number;
    return n;
  }

  // Every row of every user table of a database, in key order, as text.
  QString content(const QString& db) {
    const sqlsrv::BatchResult names = session->execute("SELECT name FROM [" + db +
                                                       "].dbo.sysobjects WHERE type = 'U' ORDER BY name");
    EXPECT_TRUE(names.ok());
    QString out;
    for (const auto& row : names.resultSets.value(0).rows) {
      const QString table = row.value(0).toString();
      if (table.startsWith(QLatin1String("__zq"))) continue;
      const sqlsrv::BatchResult r = session->execute("SELECT * FROM [" + db + "].dbo.[" + table + "] ORDER BY ID");
      EXPECT_TRUE(r.ok()) << table.toStdString();
      out += table + u'\n';
      for (const auto& cells : r.resultSets.value(0).rows) {
        for (const auto& c : cells) out += c.toString() + u'|';
        out += u'\n';
      }
    }
    return out;
  }

  // Changes of every kind between two backups: rows flipped (and in the
  // round after, flipped back to the full's bytes), ranges deleted, rows
  // inserted into the room they freed, texts grown and shrunk.
  void changes(int round, QRandomGenerator& gen) {
    QString sql = QStringLiteral("USE PRUEBA\nBEGIN TRAN\n");
    if (round == 1) sql += "UPDATE T SET V = 'bbbbbbbb' WHERE ID BETWEEN 100 AND 140\n";
    if (round == 2) sql += "UPDATE T SET V = 'aaaaaaaa' WHERE ID BETWEEN 100 AND 140\n";
    for (int i = 0; i < 20; ++i) {
      const int id = 200 + int(gen.bounded(1300));
      sql += QStringLiteral("UPDATE T SET V = CASE V WHEN 'aaaaaaaa' THEN 'bbbbbbbb' ELSE 'aaaaaaaa' END WHERE ID = %1\n")
                 .arg(id);
    }
    const int from = 500 + int(gen.bounded(900));
    sql += QStringLiteral("DELETE FROM T WHERE ID BETWEEN %1 AND %2\n").arg(from).arg(from + 60);
    sql += QStringLiteral("DELETE FROM U WHERE ID % 9 = %1\n").arg(round);
    for (int i = 0; i < 70; ++i) {
      const int id = 2000 + round * 100 + i;
      sql += QStringLiteral("INSERT INTO T VALUES (%1, 'cccccccc', REPLICATE('n', %2))\n").arg(id).arg(gen.bounded(380));
      sql += QStringLiteral("INSERT INTO U (FECHA, IMPORTE) VALUES ('20250301 10:%1', %2.0625)\n")
                 .arg(10 + i % 50)
                 .arg(round * 1000 + i);
    }
    for (int i = 0; i < 15; ++i)
      sql += QStringLiteral("UPDATE T SET TEXTO = REPLICATE('g', %1) WHERE ID = %2\n")
                 .arg(gen.bounded(390))
                 .arg(300 + gen.bounded(199));
    sql += "COMMIT\nUSE master";
    run(sql);
  }

  QString restoreSql(const QString& target, const QString& device, bool last, bool recovery) const {
    QString s = "RESTORE DATABASE " + target + " FROM DISK = '" + device + "' WITH ";
    s += last && recovery ? QStringLiteral("RECOVERY") : QStringLiteral("NORECOVERY");
    return s;
  }

  testsupport::TempDir dir;
  std::shared_ptr<sqlsrv::Instance> instance;
  std::unique_ptr<sqlsrv::Session> session;
};

class RestoreChain : public Restores, public ::testing::WithParamInterface<bool> {};

TEST_P(RestoreChain, EveryOrderThatFitsTheChainRestoresExactlyAndOthersAreRefused) {
  const QString with = GetParam() ? QStringLiteral(" WITH INIT, COMPRESSION") : QStringLiteral(" WITH INIT");
  QRandomGenerator gen(33);
  QStringList devices, moments;
  devices << dir.file("full.bak");
  run("BACKUP DATABASE PRUEBA TO DISK = '" + devices.last() + "'" + with);
  moments << content("PRUEBA");
  for (int d = 1; d <= 3; ++d) {
    changes(d, gen);
    devices << dir.file(QStringLiteral("diff%1.bak").arg(d));
    run("BACKUP DATABASE PRUEBA TO DISK = '" + devices.last() + "'" + with + ", DIFFERENTIAL");
    moments << content("PRUEBA");
  }
  ASSERT_NE(moments.at(0), moments.at(3));

  // The full, then any rising sequence of the differentials; the last one
  // either recovers itself or a RESTORE ... WITH RECOVERY follows.
  int chain = 0;
  for (int subset = 0; subset < 8; ++subset) {
    for (bool recoverInLast : {true, false}) {
      const QString target = QStringLiteral("COPIA%1").arg(++chain);
      QList<int> diffs;
      for (int d = 1; d <= 3; ++d)
        if (subset & (1 << (d - 1))) diffs << d;
      QString sql = "RESTORE DATABASE " + target + " FROM DISK = '" + devices.at(0) + "' WITH " +
                    (diffs.isEmpty() && recoverInLast ? "RECOVERY" : "NORECOVERY") + ", MOVE 'PRUEBA' TO '" + target +
                    ".mdf', MOVE 'PRUEBA_log' TO '" + target + "_log.ldf'\n";
      for (int i = 0; i < diffs.size(); ++i)
        sql += restoreSql(target, devices.at(diffs.at(i)), i == diffs.size() - 1, recoverInLast) + u'\n';
      if (!recoverInLast) sql += "RESTORE DATABASE " + target + " WITH RECOVERY\n";
      run(sql);
      const int last = diffs.isEmpty() ? 0 : diffs.last();
      EXPECT_EQ(content(target), moments.at(last)) << "full + " << QString::number(subset).toStdString() << " (bits)";
      run("DROP DATABASE " + target);
    }
  }

  // An older differential after a newer one does not follow it; the newer
  // one stays what the restore gives back.
  run("RESTORE DATABASE ATRAS FROM DISK = '" + devices.at(0) +
      "' WITH NORECOVERY, MOVE 'PRUEBA' TO 'ATRAS.mdf', MOVE 'PRUEBA_log' TO 'ATRAS_log.ldf'\n" +
      restoreSql("ATRAS", devices.at(3), false, false));
  EXPECT_EQ(errors(restoreSql("ATRAS", devices.at(2), true, true)), (QList<int>{3136, 3013}));
  run("RESTORE DATABASE ATRAS WITH RECOVERY");
  EXPECT_EQ(content("ATRAS"), moments.at(3));
}

INSTANTIATE_TEST_SUITE_P(Compression, RestoreChain, ::testing::Bool(),
                         [](const auto& p) { return p.param ? std::string("Compressed") : std::string("Plain"); });

TEST_F(Restores, AFileThatIsNotTheDatabasesOwnIsOverwrittenOnlyWithReplaceAndNeverDropped) {
  const QString full = dir.file("full.bak");
  run("BACKUP DATABASE PRUEBA TO DISK = '" + full + "' WITH INIT");
  run("CREATE DATABASE OTRA");
  const QString folder = dir.file("instance");
  const QString stranger = folder + "/ajeno.dat";
  {
    QFile f(stranger);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("datos de otro");
  }
  const QString otherData = instance->databaseFile("OTRA");
  const QString otherMap = otherData + "-zqpages";
  run("BACKUP DATABASE OTRA TO DISK = '" + dir.file("otra.bak") + "' WITH INIT");  // OTRA's page map is there
  ASSERT_TRUE(QFileInfo::exists(otherMap));
  const QString otherMapName = QFileInfo(otherMap).fileName();
  // Files kept beside a data file of that name, which no database owns.
  const QStringList companions = {sqlsrv::changedpages::mapPathFor(folder + "/nueva-mapa.mdf"), folder + "/nueva-journal.mdf-journal",
                                  folder + "/nueva-wal.mdf-wal", folder + "/nueva-shm.mdf-shm"};
  for (const QString& c : companions) {
    QFile f(c);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ajeno");
  }

  struct Case {
    const char* what;
    QString data;
    bool replace;
    QList<int> errors;
  } cases[] = {
      {"a file nobody owns", "ajeno.dat", false, {3142, 3013}},
      {"a page map nobody owns beside the new file", "nueva-mapa.mdf", false, {3142, 3013}},
      {"a journal nobody owns beside the new file", "nueva-journal.mdf", false, {3142, 3013}},
      {"a write-ahead log nobody owns beside the new file", "nueva-wal.mdf", false, {3142, 3013}},
      {"shared memory nobody owns beside the new file", "nueva-shm.mdf", false, {3142, 3013}},
      {"another database's data file", QFileInfo(otherData).fileName(), true, {1834, 3013}},
      {"another database's page map", otherMapName, false, {1834, 3013}},
      {"another database's page map, with REPLACE", otherMapName, true, {1834, 3013}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errors("RESTORE DATABASE NUEVA FROM DISK = '" + full + "' WITH MOVE 'PRUEBA' TO '" + c.data +
                     "', MOVE 'PRUEBA_log' TO 'NUEVA_log.ldf'" + (c.replace ? ", REPLACE" : "")),
              c.errors)
        << c.what;
    EXPECT_FALSE(instance->databases().contains("NUEVA", Qt::CaseInsensitive)) << c.what;
  }
  EXPECT_EQ(QFile(stranger).size(), 13);
  EXPECT_TRUE(QFileInfo::exists(otherMap));
  for (const QString& f : companions) EXPECT_EQ(QFile(f).size(), 5) << f.toStdString();

  // Restoring over its own files needs no REPLACE, a file nobody owns does.
  run("ALTER DATABASE PRUEBA SET RECOVERY SIMPLE");
  run("RESTORE DATABASE PRUEBA FROM DISK = '" + full + "'");
  run("RESTORE DATABASE NUEVA FROM DISK = '" + full +
      "' WITH MOVE 'PRUEBA' TO 'ajeno.dat', MOVE 'PRUEBA_log' TO 'NUEVA_log.ldf', REPLACE");
  EXPECT_EQ(content("NUEVA"), content("PRUEBA"));
  run("DROP DATABASE NUEVA");
  EXPECT_FALSE(QFileInfo::exists(stranger));  // REPLACE made it NUEVA's own
  EXPECT_TRUE(QFileInfo::exists(otherData));
  EXPECT_TRUE(QFileInfo::exists(otherMap));
}

// msdb keeps its latest commits in a write-ahead log: a backup of it holds
// them all, and a restore of it (over itself or as another database) gives
// them back; msdb goes on taking history after, into its log again.
TEST_F(Restores, MsdbWithCommitsInItsLogIsBackedUpAndRestoredWhole) {
  const QString folder = dir.file("instance");
  run("BACKUP DATABASE PRUEBA TO DISK = '" + dir.file("prueba.bak") + "' WITH INIT");
  run("USE msdb\nCREATE TABLE NOTAS (ID int NOT NULL PRIMARY KEY, V varchar(100) NULL)\nDECLARE @i int = 1\n"
      "WHILE @i <= 300\nBEGIN\n  INSERT INTO NOTAS VALUES (@i, REPLICATE('n', @i % 90))\n  SET @i = @i + 1\nEND\nUSE master");
  ASSERT_GT(QFileInfo(folder + "/MSDBData.mdf-wal").size(), 0);  // the rows are in the log, not yet in the file
  auto rows = [&](const QString& db) {
    const sqlsrv::BatchResult r = session->execute("SELECT count(*), sum(first_lsn) FROM [" + db +
                                                   "].dbo.backupset\n"
                                                   "SELECT * FROM [" +
                                                   db + "].dbo.NOTAS ORDER BY ID");
    EXPECT_TRUE(r.ok()) << r.errors.value(0).message.toStdString();
    QString out;
    for (const auto& set : r.resultSets)
      for (const auto& cells : set.rows) {
        for (const auto& c : cells) out += c.toString() + u'|';
        out += u'\n';
      }
    return out;
  };
  const QString before = rows("msdb");
  ASSERT_TRUE(before.startsWith("1|")) << before.toStdString();
  const QString bak = dir.file("msdb.bak");
  run("BACKUP DATABASE msdb TO DISK = '" + bak + "' WITH INIT");

  run("RESTORE DATABASE COPIA FROM DISK = '" + bak +
      "' WITH MOVE 'MSDBData' TO 'copia.mdf', MOVE 'MSDBLog' TO 'copia_log.ldf'");
  EXPECT_EQ(rows("COPIA"), before);

  run("INSERT INTO msdb.dbo.NOTAS VALUES (1000, 'despues')");
  run("RESTORE DATABASE msdb FROM DISK = '" + bak + "'");
  EXPECT_EQ(rows("msdb"), before);
  run("BACKUP DATABASE PRUEBA TO DISK = '" + dir.file("prueba2.bak") + "' WITH INIT");
  EXPECT_TRUE(rows("msdb").startsWith("2|"));
  EXPECT_GT(QFileInfo(folder + "/MSDBData.mdf-wal").size(), 0);  // in its log again
}

// Another process may replace msdb only while no connection of any process
// has it open. A session opened here meanwhile (which looks the file over
// for damage first) keeps this process's hold on it: the other process's
// restore is refused, and the history written here next is in the msdb
// every process reads.
TEST_F(Restores, MsdbInUseHereIsNotReplacedByAnotherProcess) {
  const QString bak = dir.file("msdb.bak");
  run("BACKUP DATABASE msdb TO DISK = '" + bak + "' WITH INIT");
  sqlsrv::Error err;
  auto another = instance->connect(QStringLiteral("sa"), kSa, QString(), &err);
  ASSERT_TRUE(another);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ZQ_SQLSERVER_DIR", dir.file("instance"));
  env.insert("ZQ_SQLSERVER_SA_PASSWORD", kSa);
  auto client = [&](const QString& sql) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ZQSQLCMD_EXE), {"-E", "-b", "-Q", sql});
    EXPECT_TRUE(p.waitForFinished(60000));
    return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()));
  };
  const auto [code, out] = client("RESTORE DATABASE msdb FROM DISK = '" + bak + "'");
  EXPECT_EQ(code, 1) << out.toStdString();
  EXPECT_TRUE(out.contains("Msg 3101,")) << out.toStdString();  // in use

  run("BACKUP DATABASE PRUEBA TO DISK = '" + dir.file("prueba.bak") + "' WITH INIT");
  const auto [counted, rows] = client("SELECT 'N=' + CAST(count(*) AS varchar(10)) FROM msdb.dbo.backupset");
  EXPECT_EQ(counted, 0);
  EXPECT_TRUE(rows.contains("N=2")) << rows.toStdString();
}

// A client killed (kill -9) among backups that write msdb's history and
// backups of msdb itself: every history row committed before stays, msdb
// is whole, and a new start of the instance reads what its log holds.
TEST_F(Restores, AClientKilledAmongBackupsLeavesMsdbWholeWithEveryCommittedRow) {
  const QString folder = dir.file("instance");
  QString script;
  for (int i = 0; i < 60; ++i)
    script += (i % 4 == 3 ? "BACKUP DATABASE msdb TO DISK = '" + dir.file("msdb.bak") + "' WITH INIT\n"
                          : QStringLiteral("BACKUP DATABASE PRUEBA TO DISK = '%1' WITH INIT\n").arg(dir.file("k.bak")));
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ZQ_SQLSERVER_DIR", folder);
  env.insert("ZQ_SQLSERVER_SA_PASSWORD", kSa);
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(ZQSQLCMD_EXE), {"-E", "-i", dir.write("muchas.sql", script.toUtf8())});
  ASSERT_TRUE(p.waitForStarted());
  auto count = [&] {
    const sqlsrv::BatchResult r = session->execute("SELECT count(*) FROM msdb.dbo.backupset");
    return r.ok() && !r.resultSets.isEmpty() ? r.resultSets.first().rows.value(0).value(0).toInt() : 0;
  };
  int seen = 0;
  QElapsedTimer waited;
  waited.start();
  while ((seen = count()) < 6 && waited.elapsed() < 60000 && p.state() == QProcess::Running) QThread::msleep(5);
  ::kill(pid_t(p.processId()), SIGKILL);
  ASSERT_TRUE(p.waitForFinished(60000));
  ASSERT_GE(seen, 6);
  ASSERT_LT(seen, 60) << "the client ended before it was killed";

  const int kept = count();
  EXPECT_GE(kept, seen);
  run("DBCC CHECKDB('msdb')");
  // A new start, the log as the killed client and this process left it.
  session.reset();
  instance.reset();
  ASSERT_TRUE(QFileInfo::exists(folder + "/MSDBData.mdf-wal"));
  sqlsrv::InstanceSettings st;
  st.folder = folder;
  st.saPassword = kSa;
  instance = sqlsrv::Instance::open(st);
  ASSERT_TRUE(instance);
  sqlsrv::Error err;
  session = instance->connect(QStringLiteral("sa"), kSa, QString(), &err);
  ASSERT_TRUE(session);
  EXPECT_EQ(count(), kept);
  run("DBCC CHECKDB('msdb')");
  run("BACKUP DATABASE PRUEBA TO DISK = '" + dir.file("despues.bak") + "' WITH INIT");
  EXPECT_EQ(count(), kept + 1);
}

// A child process that backs up or restores and is killed half way; the
// next start of the instance, or the next backup of the database, removes
// what it left.
TEST_F(Restores, WhatAKilledBackupOrRestoreLeftIsRemovedAtTheNextStartOrBackup) {
  run("USE PRUEBA\nDECLARE @i int = 0\nBEGIN TRAN\nWHILE @i < 6000\nBEGIN\n"
      "  INSERT INTO T VALUES (10000 + @i, 'dddddddd', REPLICATE('k', 380))\n  SET @i = @i + 1\nEND\nCOMMIT\nUSE master");
  const QString devices = dir.file("dispositivos");
  QDir().mkpath(devices);
  const QString folder = dir.file("instance");

  // A backup killed while it writes its set: the client may write no file
  // past 1 MiB, and SIGXFSZ ends it there.
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ZQ_SQLSERVER_DIR", folder);
  env.insert("ZQ_SQLSERVER_SA_PASSWORD", kSa);
  p.setProcessEnvironment(env);
  p.setChildProcessModifier([] {
    struct rlimit small {};
    ::getrlimit(RLIMIT_FSIZE, &small);
    small.rlim_cur = 1 << 20;
    ::setrlimit(RLIMIT_FSIZE, &small);
    ::signal(SIGXFSZ, SIG_DFL);
  });
  const QString script = dir.write("muere.sql",
                                   ("BACKUP DATABASE PRUEBA TO DISK = '" + devices + "/muere.bak' WITH INIT\n").toUtf8());
  p.start(QStringLiteral(ZQSQLCMD_EXE), {"-E", "-i", script});
  ASSERT_TRUE(p.waitForFinished(60000));
  ASSERT_EQ(p.exitStatus(), QProcess::CrashExit);
  const QStringList left = QDir(devices).entryList({".muere.bak.zqtmp-*"}, QDir::Files | QDir::Hidden);
  ASSERT_EQ(left.size(), 1);
  const QString leftBackup = devices + u'/' + left.first();

  // A restore's files as a killed process leaves them: named with its
  // number, nobody holding them. A live writer's file stays.
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  QDir().mkpath(folder + "/restoring");
  const QString leftRestore = folder + "/restoring/6f747261.zqrestore-" + QString::number(dead);
  const QString leftDiff = folder + "/restoring/6f747261.mdf.zqdiff-" + QString::number(dead);
  for (const QString& path : {leftRestore, leftDiff}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1 << 16, 'x'));
  }
  const QString live = folder + "/restoring/707275656261.zqrestore-" + QString::number(::getpid());
  QFile liveFile(live);
  ASSERT_TRUE(liveFile.open(QIODevice::WriteOnly));
  ASSERT_EQ(::flock(liveFile.handle(), LOCK_EX | LOCK_NB), 0);

  // The next backup of the database removes its own leftovers.
  run("BACKUP DATABASE PRUEBA TO DISK = '" + dir.file("otra.bak") + "' WITH INIT");
  EXPECT_FALSE(QFileInfo::exists(leftBackup));
  EXPECT_TRUE(QFileInfo::exists(leftRestore));  // another database's, the start's business

  // A note its writer was killed writing (before it made its file).
  const QString leftNote = folder + "/backup-temp/707275656261." + QString::number(dead) + ".1.note.part";
  {
    QFile f(leftNote);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QFile::encodeName(devices + "/.ot"));
  }

  // The next start of the instance (another process) removes the rest.
  session.reset();
  QProcess q;
  q.setProcessEnvironment(env);
  q.start(QStringLiteral(ZQSQLCMD_EXE), {"-E", "-Q", "SELECT 1"});
  ASSERT_TRUE(q.waitForFinished(60000));
  EXPECT_FALSE(QFileInfo::exists(leftRestore));
  EXPECT_FALSE(QFileInfo::exists(leftDiff));
  EXPECT_FALSE(QFileInfo::exists(leftNote));
  const QStringList notes = QDir(folder + "/backup-temp").entryList(QDir::Files | QDir::Hidden);
  EXPECT_TRUE(notes.isEmpty()) << notes.join(u' ').toStdString();
  EXPECT_TRUE(QFileInfo::exists(live));
}

}  // namespace
