// BACKUP and RESTORE on the embedded server, driven as the backup run drives
// them: scripts through the command-line client, a separate process.
#include "standins/sqlserver/backupfile.h"
#include "standins/sqlserver/engine.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/resource.h>

#include <csignal>

namespace {

// Password shared by both ways in: sql() hands it to each client process through the environment,
// and tests that open the instance themselves connect with it, so both must use the same value on
// the same folder.
const QString kSa = QStringLiteral("clave-sa-backup");

// What one client process left behind. out mixes its standard output and standard error, so a
// message is found there whichever stream it was printed on.
struct Client {
  int code = -1;
  QString out;
};

// Fixture with one server folder per test. Each sql() call is a new process, so only files carry
// state from one call to the next: databases, backups and the instance's own data. USE, SET
// LANGUAGE and variables last for one script at most, which is why scripts repeat USE PRUEBA.
class Backup : public ::testing::Test {
 protected:
  void SetUp() override {
    // GO ends the first batch, so PRUEBA exists before USE names it. The rest is one batch because
    // @i must stay in scope for the loop. It leaves 400 clients with IDs 1 to 400, a count later
    // tests look for. ALTA comes from GETDATE(), so contents differ between runs and are compared
    // with a fresh read, not with fixed text.
    const Client c = sql(
        "CREATE DATABASE PRUEBA\nGO\nUSE PRUEBA\n"
        "CREATE TABLE CLIENTES (ID int NOT NULL PRIMARY KEY, NOMBRE nvarchar(60) NULL, SALDO float NULL, ALTA datetime NULL)\n"
        "CREATE TABLE CONFIG (CLAVE varchar(30) NOT NULL PRIMARY KEY, VALOR varchar(100) NULL, VALORAUX varchar(255) NULL)\n"
        "INSERT INTO CONFIG VALUES ('ULTIMO_BCK', NULL, NULL)\n"
        "INSERT INTO CONFIG VALUES ('ULTIMO_BCK_ESTADO', 'INICIADO', '')\n"
        "DECLARE @i int\nSET @i = 1\n"
        "WHILE @i <= 400\nBEGIN\n"
        "  INSERT INTO CLIENTES VALUES (@i, N'Cliente ñandú ' + CAST(@i AS varchar(10)), @i * 1.5, GETDATE())\n"
        "  SET @i = @i + 1\nEND\n");
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
    // half-built database.
    ASSERT_EQ(c.code, 0) << c.out.toStdString();
  }

  // Runs a script to its end in a new client process and returns its exit code and output. The
  // script goes through a UTF-8 file, so non-ASCII text and several batches need no command-line
  // quoting. extra is added after the fixed arguments, as with -o for a log file.
  Client sql(const QString& script, const QStringList& extra = {}) const {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZQ_SQLSERVER_DIR", dir.file("sqlserver"));
    env.insert("ZQ_SQLSERVER_SA_PASSWORD", kSa);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    p.setProcessChannelMode(QProcess::MergedChannels);
    const QString file = dir.write(QStringLiteral("script.sql"), script.toUtf8());
    p.start(QStringLiteral(ZQSQLCMD_EXE), QStringList{"-E", "-i", file} + extra);
    // Waits up to five minutes. This is EXPECT because ASSERT returns without a value and can't be
    // used in a function that returns one. QProcess buffers the output while waiting, so readAll()
    // below still gets all of it.
    EXPECT_TRUE(p.waitForFinished(300000));
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
  }

  // Every row of every table of a database, in key order, as text.
  QString content(const QString& db) const {
    // The database name isn't selected, so the text for a restored copy can equal the text for its
    // source. NOCOUNT keeps row-count lines out, and ORDER BY makes the row order repeatable.
    const Client c = sql("SET NOCOUNT ON\nSELECT * FROM [" + db +
                         "].dbo.CLIENTES ORDER BY ID\n"
                         "SELECT * FROM [" +
                         db + "].dbo.CONFIG ORDER BY CLAVE\n");
    EXPECT_EQ(c.code, 0);
    return c.out;
  }

  QString bak(const QString& name) const { return dir.file(name); }

  // Root of everything a test writes: scripts and backups lie directly in it, the server's files
  // under sqlserver.
  testsupport::TempDir dir;
};

struct Variant {
  // Becomes the last part of the gtest name, so it may hold only letters, digits and underscores,
  // and must be unique in the suite.
  const char* name;
  // Pasted straight after INIT or DIFFERENTIAL, so a non-empty value must begin with a comma: ",
  // COMPRESSION" gives "WITH INIT, COMPRESSION".
  const char* with;  // extra backup options
  bool oneFile;      // every set in one file (NOINIT, FILE = n)
};
// gtest finds this overload by argument-dependent lookup and prints the variant's name in failures
// instead of the raw bytes of the struct.
void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

// Backup already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class BackupRoundTrip : public Backup, public ::testing::WithParamInterface<Variant> {};

TEST_P(BackupRoundTrip, FullThenDifferentialRestoresTheMomentOfTheDifferential) {
  const Variant v = GetParam();
  const QString full = bak("full.bak");
  const QString diff = v.oneFile ? full : bak("diff.bak");
  const QString with = QString::fromUtf8(v.with);
  // INIT starts the file afresh, making the full backup set 1. The differential below leaves INIT
  // out, so with oneFile it is appended as set 2 instead of overwriting its own base.
  Client c = sql("BACKUP DATABASE PRUEBA TO DISK = '" + full + "' WITH INIT" + with + "\n");
  ASSERT_EQ(c.code, 0) << c.out.toStdString();
  ASSERT_FALSE(c.out.contains("Msg ")) << c.out.toStdString();
  // Touches rows in all three ways. Deleting IDs 391 to 400 and adding ID 1000 leaves 400 - 10 + 1
  // = 391 clients, so the moment of the differential can't be mistaken for that of the full.
  c = sql("USE PRUEBA\nUPDATE CLIENTES SET SALDO = SALDO * 2 WHERE ID % 7 = 0\nDELETE FROM CLIENTES WHERE ID > 390\n"
          "INSERT INTO CLIENTES VALUES (1000, N'Nuevo', NULL, NULL)\n"
          "UPDATE CONFIG SET VALOR = 'OK' WHERE CLAVE = 'ULTIMO_BCK_ESTADO'\n"
          "GO\nBACKUP DATABASE PRUEBA TO DISK = '" +
          diff + "' WITH DIFFERENTIAL" + with + "\n");
  ASSERT_FALSE(c.out.contains("Msg ")) << c.out.toStdString();
  const QString expected = content("PRUEBA");

  // NORECOVERY keeps COPIA in the restoring state so that the differential can still be applied;
  // RECOVERY then brings it online. The MOVE clauses are needed because PRUEBA still uses the file
  // names recorded in the backup.
  c = sql("RESTORE DATABASE COPIA FROM DISK = '" + full +
          "' WITH FILE = 1, NORECOVERY, MOVE 'PRUEBA' TO 'C:\\Datos\\COPIA.mdf', "
          "MOVE 'PRUEBA_log' TO 'C:\\Datos\\COPIA_log.ldf'\n"
          "RESTORE DATABASE COPIA FROM DISK = '" +
          diff + "' WITH FILE = " + (v.oneFile ? "2" : "1") + ", RECOVERY\n");
  ASSERT_FALSE(c.out.contains("Msg ")) << c.out.toStdString();
  EXPECT_EQ(content("COPIA"), expected);
  // Guards the comparison above, which two empty outputs would also pass.
  EXPECT_NE(content("COPIA"), QString());

  // The differential holds the change, not the database.
  QFile f(diff);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const auto sets = sqlsrv::backupfile::listSets(f);
  // sets.last() is the differential in both layouts: the second of two sets in a shared file, or
  // the only set in its own.
  ASSERT_EQ(sets.size(), v.oneFile ? 2 : 1);
  EXPECT_LT(sets.last().pagesInSet * 512 * 2, sets.last().pageCount * sets.last().pageSize);
  EXPECT_EQ(sets.last().compressed, with.contains("COMPRESSION"));

  // The full alone gives back the moment of the full.
  c = sql("RESTORE DATABASE SOLOFULL FROM DISK = '" + full +
          "' WITH MOVE 'PRUEBA' TO 'SOLOFULL.mdf', "
          "MOVE 'PRUEBA_log' TO 'SOLOFULL_log.ldf'\nSELECT COUNT(*) FROM SOLOFULL.dbo.CLIENTES\n");
  // The count is right-aligned in a column 11 wide, hence eight blanks before 400; the blanks also
  // stop a longer number from matching. No FILE is given, so set 1 is restored even when the
  // differential follows it in the same file.
  EXPECT_TRUE(c.out.contains("        400")) << c.out.toStdString();
}

// Crosses compression with file layout, since a differential in a shared file has to be found
// behind a full set of either kind. The last variant also passes STATS.
INSTANTIATE_TEST_SUITE_P(Variants, BackupRoundTrip,
                         ::testing::Values(Variant{"Plain", "", false}, Variant{"Compressed", ", COMPRESSION", false},
                                           Variant{"SetsInOneFile", "", true},
                                           Variant{"CompressedInOneFile", ", COMPRESSION, STATS = 10", true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Backup, DifferentialWithoutAFullBaseFailsWithTheSpanishTextInTheLog) {
  const QString log = dir.file("BckKEST_01012026000000.LOG");
  // SET LANGUAGE selects the text checked below. @@ERROR is copied by the very next statement
  // because each statement resets it. With -o the output goes to the log, so the test reads that
  // file and not the returned text.
  const Client c = sql("SET LANGUAGE Spanish\nDECLARE @ERROR INT\n"
                       "backup database  [PRUEBA] TO DISK = '" +
                           bak("d.bak") +
                           "' WITH DIFFERENTIAL\n"
                           "SET @ERROR = @@ERROR\nSELECT @ERROR\n",
                       {"-o", log});
  const QString text = QString::fromUtf8(dir.read(QFileInfo(log).fileName()));
  EXPECT_TRUE(text.contains("Msg 3035")) << text.toStdString();
  EXPECT_TRUE(text.contains("porque no hay una copia de seguridad de la base de datos actual")) << text.toStdString();
  EXPECT_TRUE(text.contains("Msg 3013")) << text.toStdString();
  // Requiring a line end right after the number picks out the selected value rather than the 3013
  // inside a message line. Both kinds of line end are accepted.
  EXPECT_TRUE(text.contains("3013\n") || text.contains("3013\r\n")) << text.toStdString();  // @@ERROR after the statement
  // A refused backup must not leave even an empty file behind.
  EXPECT_FALSE(QFile::exists(bak("d.bak")));
}

TEST_F(Backup, DamagedTruncatedOrForeignFilesAreRefusedAndNothingIsAttached) {
  ASSERT_EQ(sql("BACKUP DATABASE PRUEBA TO DISK = '" + bak("ok.bak") + "' WITH INIT\n").code, 0);
  QByteArray good = dir.read("ok.bak");
  QByteArray damaged = good;
  // Flips one bit in the middle and keeps the length, so the set still looks whole and only a
  // check of its content can tell. That is why 3183 is expected here, and 3241 for the files below
  // that can't be read as a set.
  damaged[good.size() / 2] = char(damaged[good.size() / 2] ^ 0x01);
  dir.write("damaged.bak", damaged);
  // Cuts off the last 30 bytes, so the set has its beginning but not its complete end.
  dir.write("truncated.bak", good.left(good.size() - 30));
  dir.write("foreign.bak", "TAPE" + QByteArray(5000, 'x'));
  // Whole, well-formed sets with the header of a real backup whose pages
  // are not the database's: none, as earlier versions wrote from a database
  // file emptied under them, or fewer than the header counts.
  QFile okFile(bak("ok.bak"));
  ASSERT_TRUE(okFile.open(QIODevice::ReadOnly));
  const QList<sqlsrv::backupfile::SetHeader> sets = sqlsrv::backupfile::listSets(okFile);
  ASSERT_EQ(sets.size(), 1);
  // The number is how many pages are really written. empty.bak has 0 pages and a header that says
  // 0, so the two agree and it must be refused for having no database at all; short.bak has 1 page
  // and a header that says 2.
  for (const auto& [name, pages] : {std::pair{"empty.bak", 0}, std::pair{"short.bak", 1}}) {
    sqlsrv::backupfile::SetHeader h = sets.first();
    h.pageCount = pages == 0 ? 0 : pages + 1;
    QFile out(bak(name));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    sqlsrv::backupfile::SetWriter w(out, h, 3);
    const QByteArray payload(pages * h.pageSize, '\0');
    ASSERT_TRUE(w.write(payload.constData(), payload.size()));
    // Finishing with the number of pages really written makes the set complete in form, so the
    // refusal must come from comparing it with what a database needs, not from a missing end.
    ASSERT_TRUE(w.finish(h.finished, pages));
  }
  struct Case {
    const char* file;
    const char* msg;
  } cases[] = {{"damaged.bak", "Msg 3183"},
               {"truncated.bak", "Msg 3241"},
               {"foreign.bak", "Msg 3241"},
               {"missing.bak", "Msg 3201"},
               {"empty.bak", "Msg 3189"},
               {"short.bak", "Msg 3189"}};
  for (const Case& k : cases) {
    // VERIFYONLY must report the same fault as the real restore, otherwise a backup could pass
    // verification and then fail when needed.
    for (const char* statement :
         {"RESTORE DATABASE ROTA FROM DISK = '%1' WITH MOVE 'PRUEBA' TO 'ROTA.mdf', MOVE 'PRUEBA_log' TO 'ROTA_log.ldf'\n",
          "RESTORE VERIFYONLY FROM DISK = '%1'\n"}) {
      // The count runs in the same script, after the refusal, so it also shows that a failed
      // RESTORE doesn't stop the statements after it.
      const Client c = sql(QString::fromLatin1(statement).arg(bak(k.file)) +
                           "SELECT COUNT(*) FROM master.dbo.sysdatabases WHERE name = 'ROTA'\n");
      // Two messages are expected: the specific cause, then the general 3013 that ends a failed
      // backup or restore.
      EXPECT_TRUE(c.out.contains(k.msg)) << k.file << statement << c.out.toStdString();
      EXPECT_TRUE(c.out.contains("Msg 3013")) << k.file << statement;
      EXPECT_FALSE(c.out.contains("es válido") || c.out.contains("is valid")) << k.file << statement;
      EXPECT_TRUE(c.out.contains("          0\n")) << k.file << c.out.toStdString();  // nothing attached
      // A bare file name in MOVE is placed in the server folder, so a leftover would be found
      // there.
      EXPECT_FALSE(QFileInfo::exists(dir.file("sqlserver/ROTA.mdf"))) << k.file;
    }
  }
  // Control case: the untouched file verifies without a message, so the refusals above come from
  // the changes made to the copies.
  EXPECT_FALSE(sql("RESTORE VERIFYONLY FROM DISK = '" + bak("ok.bak") + "'\n").out.contains("Msg "));
}

TEST_F(Backup, RestoreRefusalsFollowSqlServer) {
  ASSERT_EQ(sql("BACKUP DATABASE PRUEBA TO DISK = '" + bak("p.bak") + "'\nCREATE DATABASE OTRA\n").code, 0);
  // The cases run in order on one server, sharing PRUEBA, OTRA and p.bak. Two of them name p.bak
  // as a backup target and must be refused before writing to it, since later restores still read
  // it. FILE = 2 is refused because the file holds a single set, and the USE PRUEBA case because
  // the session itself is in the database.
  struct Case {
    const char* script;
    const char* msg;
  } cases[] = {
      {"RESTORE DATABASE OTRA FROM DISK = '%1'", "Msg 3154"},
      {"RESTORE DATABASE PRUEBA FROM DISK = '%1'", "Msg 3159"},  // same name, full recovery, no REPLACE
      {"RESTORE DATABASE PRUEBA FROM DISK = '%1' WITH FILE = 2", "Msg 4038"},
      {"RESTORE DATABASE PRUEBA FROM DISK = '%1' WITH REPLACE, MOVE 'NOEXISTE' TO 'x.mdf'", "Msg 3234"},
      {"RESTORE DATABASE NUEVA FROM DISK = '%1'", "Msg 1834"},  // PRUEBA's own files are in use
      {"BACKUP DATABASE tempdb TO DISK = '%1'", "Msg 3147"},
      {"RESTORE DATABASE tempdb FROM DISK = '%1'", "Msg 3147"},
      {"BACKUP DATABASE PRUEBA TO DISK = '%1' WITH BOGUS", "Msg 155"},
      {"USE PRUEBA\nRESTORE DATABASE PRUEBA FROM DISK = '%1' WITH REPLACE", "Msg 3102"},
      {"RESTORE DATABASE SUELTA FROM DISK = '%1' WITH FILE = 1, RECOVERY\nRESTORE DATABASE SUELTA WITH RECOVERY", ""},
  };
  for (const Case& k : cases) {
    const Client c = sql(QString::fromUtf8(k.script).arg(bak("p.bak")) + "\n");
    if (*k.msg) {
      EXPECT_TRUE(c.out.contains(k.msg)) << k.script << "\n" << c.out.toStdString();
      EXPECT_TRUE(c.out.contains("Msg 3013")) << k.script;
    }
  }
  // With REPLACE the other database is overwritten by the backup's content.
  const Client c = sql("RESTORE DATABASE OTRA FROM DISK = '" + bak("p.bak") +
                       "' WITH REPLACE, MOVE 'PRUEBA' TO 'OTRA2.mdf', "
                       "MOVE 'PRUEBA_log' TO 'OTRA2_log.ldf'\nSELECT COUNT(*) FROM OTRA.dbo.CLIENTES\n");
  // OTRA was created empty, so 400 clients can only have come from the backup.
  EXPECT_TRUE(c.out.contains("        400")) << c.out.toStdString();
}

TEST_F(Backup, ADatabaseInUseByAnotherConnectionIsNotReplaced) {
  ASSERT_EQ(sql("BACKUP DATABASE PRUEBA TO DISK = '" + bak("p.bak") + "'\n").code, 0);
  // Folder and password must match what sql() puts in the environment, so that this process and
  // the client work on the same instance.
  sqlsrv::InstanceSettings st;
  st.folder = dir.file("sqlserver");
  st.saPassword = kSa;
  auto instance = sqlsrv::Instance::open(st);
  ASSERT_TRUE(instance);
  sqlsrv::Error err;
  // The connection has PRUEBA as its current database and belongs to the test process, while the
  // RESTORE runs in the client. The refusal therefore depends on seeing use across processes.
  auto other = instance->connect(QStringLiteral("sa"), kSa, QStringLiteral("PRUEBA"), &err);
  ASSERT_TRUE(other) << err.message.toStdString();
  Client c = sql("RESTORE DATABASE PRUEBA FROM DISK = '" + bak("p.bak") + "' WITH REPLACE\n");
  EXPECT_TRUE(c.out.contains("Msg 3101")) << c.out.toStdString();
  // Closing the connection is the only change before the same statement is run again. The instance
  // object stays open, so an open instance alone doesn't count as using the database.
  other.reset();
  c = sql("RESTORE DATABASE PRUEBA FROM DISK = '" + bak("p.bak") + "' WITH REPLACE\n");
  EXPECT_FALSE(c.out.contains("Msg ")) << c.out.toStdString();
}

TEST_F(Backup, AnAppendAfterACutShortBackupKeepsOnlyCompleteSets) {
  const QString path = bak("append.bak");
  ASSERT_EQ(sql("BACKUP DATABASE PRUEBA TO DISK = '" + path + "'\n").code, 0);
  // What a backup killed half way leaves at the end of the file.
  const QByteArray one = dir.read("append.bak");
  // One complete set followed by the first half of a copy of it.
  dir.write("append.bak", one + one.left(one.size() / 2));
  // HEADERONLY returns one row per set, so one row means the fragment isn't counted.
  Client c = sql("RESTORE HEADERONLY FROM DISK = '" + path + "'\n");
  EXPECT_TRUE(c.out.contains("(1 rows affected)")) << c.out.toStdString();
  // Without INIT the new set is appended. It has to become number 2, in the place of the fragment;
  // restoring FILE = 2 proves that it can be read from there, not just listed.
  c = sql("BACKUP DATABASE PRUEBA TO DISK = '" + path + "' WITH NAME = 'segunda'\nRESTORE HEADERONLY FROM DISK = '" + path +
          "'\nRESTORE DATABASE DOS FROM DISK = '" + path +
          "' WITH FILE = 2, MOVE 'PRUEBA' TO 'DOS.mdf', "
          "MOVE 'PRUEBA_log' TO 'DOS_log.ldf'\n");
  EXPECT_TRUE(c.out.contains("(2 rows affected)")) << c.out.toStdString();
  EXPECT_TRUE(c.out.contains("segunda")) << c.out.toStdString();
  EXPECT_FALSE(c.out.contains("Msg ")) << c.out.toStdString();
  // A backup to a folder that does not exist leaves no file at all.
  c = sql("BACKUP DATABASE PRUEBA TO DISK = '" + dir.file("no/such/folder/x.bak") + "'\n");
  EXPECT_TRUE(c.out.contains("Msg 3201")) << c.out.toStdString();
  // Checks the topmost missing folder, so creating even part of the path would be noticed.
  EXPECT_FALSE(QFileInfo::exists(dir.file("no")));
}

TEST_F(Backup, ARestoreWhoseFileCannotBeWrittenFailsAndAttachesNothing) {
  // A database of a few MiB, so that its image outgrows the file-size limit
  // set below while the instance's own small files stay within it.
  ASSERT_EQ(sql("USE PRUEBA\nCREATE TABLE RELLENO (ID int NOT NULL PRIMARY KEY, T varchar(8000) NULL)\n"
                "DECLARE @i int\nSET @i = 1\nWHILE @i <= 1000\nBEGIN\n"
                "  INSERT INTO RELLENO VALUES (@i, REPLICATE(CAST(@i AS varchar(10)), 800))\n  SET @i = @i + 1\nEND\n"
                "BACKUP DATABASE PRUEBA TO DISK = '" +
                bak("lleno.bak") + "'\n")
                .code,
            0);
  // Row lengths are 800 times the digits of the ID: 9 x 800 + 90 x 1600 + 900 x 2400 + 3200 =
  // 2,314,400 characters, above the 2,097,152 bytes asked for here and over twice the limit set
  // below.
  ASSERT_GT(QFileInfo(bak("lleno.bak")).size(), 2 << 20);
  // The client inherits both: writes past 1 MiB fail with EFBIG instead of
  // killing it, as a full disk would fail them.
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  void (*oldHandler)(int) = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // again afterwards without privileges.
  small.rlim_cur = 1 << 20;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The output is checked only after the limit and the signal handler are put back. Both belong to
  // the whole test process, and a check that returned early in between would leave them in force
  // for later tests.
  const Client c = sql("RESTORE DATABASE LLENA FROM DISK = '" + bak("lleno.bak") +
                       "' WITH MOVE 'PRUEBA' TO 'LLENA.mdf', "
                       "MOVE 'PRUEBA_log' TO 'LLENA_log.ldf'\n");
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(c.out.contains("Msg 3201")) << c.out.toStdString();
  EXPECT_TRUE(c.out.contains("Msg 3013")) << c.out.toStdString();
  const Client after = sql("SELECT COUNT(*) FROM master.dbo.sysdatabases WHERE name = 'LLENA'\n");
  EXPECT_TRUE(after.out.contains("          0\n")) << after.out.toStdString();
  EXPECT_FALSE(QFileInfo::exists(dir.file("sqlserver/LLENA.mdf")));
  // The failed restore must leave no partial image in the working folder either. A folder that
  // doesn't exist also gives an empty list.
  EXPECT_TRUE(QDir(dir.file("sqlserver/restoring")).entryList(QDir::Files).isEmpty());
  // With room again the same file restores.
  const Client again = sql("RESTORE DATABASE LLENA FROM DISK = '" + bak("lleno.bak") +
                           "' WITH MOVE 'PRUEBA' TO 'LLENA.mdf', "
                           "MOVE 'PRUEBA_log' TO 'LLENA_log.ldf'\nSELECT COUNT(*) FROM LLENA.dbo.RELLENO\n");
  EXPECT_TRUE(again.out.contains("       1000")) << again.out.toStdString();
}

TEST_F(Backup, SystemDatabasesAndHistoryRows) {
  // The fixture has taken no backup before this, so exactly three full backups, type 'D', are in
  // the history. The one of msdb is counted too, although the history is kept in msdb itself.
  Client c = sql("backup database master to disk = '" + bak("MASTER_COMPLETO.BAK") +
                 "'\n"
                 "backup database model to disk = '" +
                 bak("MODEL_COMPLETO.BAK") +
                 "'\n"
                 "backup database msdb to disk = '" +
                 bak("MSDB_COMPLETO.BAK") +
                 "'\n"
                 "SELECT COUNT(*) FROM msdb.dbo.backupset WHERE type = 'D'\n"
                 "SELECT physical_device_name FROM msdb.dbo.backupmediafamily f JOIN msdb.dbo.backupset s "
                 "ON s.media_set_id = f.media_set_id WHERE s.database_name = 'model'\n"
                 "RESTORE FILELISTONLY FROM DISK = '" +
                 bak("MODEL_COMPLETO.BAK") + "'\n");
  EXPECT_FALSE(c.out.contains("Msg ")) << c.out.toStdString();
  EXPECT_TRUE(c.out.contains("          3\n")) << c.out.toStdString();
  EXPECT_TRUE(c.out.contains(bak("MODEL_COMPLETO.BAK"))) << c.out.toStdString();
  EXPECT_TRUE(c.out.contains("modeldev")) << c.out.toStdString();
  EXPECT_TRUE(c.out.contains("modellog")) << c.out.toStdString();
  // master already has a full backup from the script above, so the refusal is about master
  // accepting only full backups, not about a missing base.
  c = sql("BACKUP DATABASE master TO DISK = '" + bak("m.bak") + "' WITH DIFFERENTIAL\n");
  EXPECT_TRUE(c.out.contains("Msg 3024")) << c.out.toStdString();
}

// Backup numbers order restore chains: each backup's is above every earlier
// one's, whichever process took it, and an instance that kept the number in
// master goes on from there. A number that cannot be kept fails the backup.
TEST_F(Backup, BackupNumbersOnlyGrowAndABackupWithoutOneFails) {
  {
    // The block closes both the SQLite handle and the instance before the first client starts, so
    // the clients read the stored number from disk.
    sqlsrv::InstanceSettings settings;
    settings.folder = dir.file("sqlserver");
    settings.saPassword = kSa;
    const auto instance = sqlsrv::Instance::open(settings);  // its file layer keeps master's page checks
    ASSERT_TRUE(instance);
    sqlite3* master = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(settings.folder + "/master.mdf").constData(), &master, SQLITE_OPEN_READWRITE,
                              nullptr),
              SQLITE_OK);
    // Waits up to ten seconds for a lock instead of failing at once while the open instance holds
    // master.
    sqlite3_busy_timeout(master, 10000);
    EXPECT_EQ(sqlite3_exec(master, "INSERT OR REPLACE INTO __zq_instance VALUES ('backup_lsn', '500')", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close_v2(master);
  }
  // Gives -1 when the file can't be opened or doesn't hold exactly one set, a value that matches
  // none of the expected numbers.
  auto firstLsn = [](const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return qint64(-1);
    const auto sets = sqlsrv::backupfile::listSets(f);
    return sets.size() == 1 ? sets.first().firstLsn : qint64(-1);
  };
  QList<qint64> numbers;
  for (const QString name : {"uno.bak", "dos.bak", "tres.bak"}) {  // one client process each
    const Client c = sql("BACKUP DATABASE PRUEBA TO DISK = '" + bak(name) + "' WITH INIT" +
                         (name == QLatin1String("dos.bak") ? ", DIFFERENTIAL" : "") + "\n");
    ASSERT_EQ(c.code, 0) << c.out.toStdString();
    numbers << firstLsn(bak(name));
  }
  // The stored 500 is the last number used, so the backups get 501, 502 and 503, each multiplied
  // by 100,000,000 in the header. The differential in the middle draws from the same sequence as
  // the fulls.
  EXPECT_EQ(numbers, (QList<qint64>{501 * 100000000LL, 502 * 100000000LL, 503 * 100000000LL}));

  const QString sequence = dir.file("sqlserver/backup-sequence");
  ASSERT_TRUE(QFile::remove(sequence));
  // A folder in place of the sequence file makes keeping the number fail even for a privileged
  // user, whom file permissions wouldn't stop.
  ASSERT_TRUE(QDir().mkpath(sequence));
  const Client c = sql("BACKUP DATABASE PRUEBA TO DISK = '" + bak("cuatro.bak") + "' WITH INIT\n");
  EXPECT_TRUE(c.out.contains("Msg 3013")) << c.out.toStdString();
  EXPECT_FALSE(QFileInfo::exists(bak("cuatro.bak")));
}

TEST_F(Backup, AFullBackupTakenWhileAnotherProcessWritesRestoresConsistent) {
  // The writer keeps two tables in step, one transaction per pair of rows.
  ASSERT_EQ(
      sql("USE PRUEBA\nCREATE TABLE A (ID int NOT NULL PRIMARY KEY)\nCREATE TABLE B (ID int NOT NULL PRIMARY KEY)\n").code,
      0);
  // sql() blocks until its client ends, so the writer needs a process of its own to run alongside
  // the backups.
  QProcess writer;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ZQ_SQLSERVER_DIR", dir.file("sqlserver"));
  env.insert("ZQ_SQLSERVER_SA_PASSWORD", kSa);
  writer.setProcessEnvironment(env);
  // Uses its own file name because sql() writes script.sql again for every backup while the writer
  // is running.
  const QString script = dir.write("writer.sql",
                                   "USE PRUEBA\nDECLARE @i int\nSET @i = 1\nWHILE @i <= 1500\nBEGIN\n"
                                   "  BEGIN TRAN\n  INSERT INTO A VALUES (@i)\n  INSERT INTO B VALUES (@i)\n  COMMIT\n"
                                   "  SET @i = @i + 1\nEND\n");
  writer.start(QStringLiteral(ZQSQLCMD_EXE), {"-E", "-i", script});
  ASSERT_TRUE(writer.waitForStarted());
  int taken = 0;
  // Each backup goes to its own file, so each captures a different moment of the writer's
  // progress. How many rows it holds depends on timing, so only the difference between the tables
  // is checked.
  for (int k = 0; k < 4; ++k) {
    const Client c = sql(
        QStringLiteral("BACKUP DATABASE PRUEBA TO DISK = '%1' WITH INIT\n").arg(bak(QStringLiteral("w%1.bak").arg(k))));
    if (!c.out.contains("Msg ")) ++taken;
  }
  ASSERT_TRUE(writer.waitForFinished(300000));
  ASSERT_EQ(taken, 4);
  for (int k = 0; k < 4; ++k) {
    // A and B gain a row in the same transaction, so a consistent image gives 0 whenever it was
    // taken. One that caught the insert into A without its partner in B would give 1.
    const Client c = sql(
        QStringLiteral(
            "RESTORE DATABASE W%1 FROM DISK = '%2' WITH MOVE 'PRUEBA' TO 'W%1.mdf', MOVE 'PRUEBA_log' TO 'W%1_log.ldf'\n"
            "SELECT (SELECT COUNT(*) FROM W%1.dbo.A) - (SELECT COUNT(*) FROM W%1.dbo.B)\n")
            .arg(k)
            .arg(bak(QStringLiteral("w%1.bak").arg(k))));
    EXPECT_FALSE(c.out.contains("Msg ")) << c.out.toStdString();
    EXPECT_TRUE(c.out.contains("          0\n")) << c.out.toStdString();
  }
}

}  // namespace
