// The changed-page map that lets a differential backup read only what was
// written since its base: which stretches it reads, and that a full plus a
// differential always gives back the exact file, whoever wrote it and how.
#include "standins/sqlserver/backupfile.h"
#include "standins/sqlserver/changedpages.h"
#include "standins/sqlserver/engine.h"

#include "support/temp_dir.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstring>
#include <functional>

namespace {

namespace cp = sqlsrv::changedpages;
constexpr qint64 U = cp::kUnit;

QByteArray mapOf(std::initializer_list<int> units, int bytes = 4) {
  QByteArray m(bytes, '\0');
  for (int u : units) m[u / 8] = char(m.at(u / 8) | (1 << (u % 8)));
  return m;
}

TEST(ChangedPages, RunsCoverTheMarkedStretchesAndEverythingPastTheBase) {
  struct Case {
    const char* what;
    QByteArray map;
    qint64 file, base, maxRun;
    QList<cp::Run> runs;
  } cases[] = {
      {"nothing written", mapOf({}), 8 * U, 8 * U, 4 * U, {}},
      {"one stretch", mapOf({3}), 8 * U, 8 * U, 4 * U, {{3 * U, U}}},
      {"neighbours join", mapOf({1, 2, 3, 6}), 8 * U, 8 * U, 4 * U, {{U, 3 * U}, {6 * U, U}}},
      {"a run stops at its limit", mapOf({0, 1, 2, 3, 4}), 8 * U, 8 * U, 2 * U, {{0, 2 * U}, {2 * U, 2 * U}, {4 * U, U}}},
      {"grown past the base", mapOf({}), 6 * U, 4 * U, 8 * U, {{4 * U, 2 * U}}},
      {"a stretch only partly in the base", mapOf({}), 4 * U, 3 * U + 512, 8 * U, {{3 * U, U}}},
      {"a short last stretch", mapOf({}), 2 * U + 1024, 2 * U, 8 * U, {{2 * U, 1024}}},
      {"marks past a shrunk file", mapOf({1, 9}), 4 * U, 4 * U, 8 * U, {{U, U}}},
      {"marks past the map's end", mapOf({}, 1), 12 * U, 12 * U, 8 * U, {}},
      {"bit 7 of a byte", mapOf({7, 8}), 12 * U, 12 * U, 8 * U, {{7 * U, 2 * U}}},
  };
  for (const Case& c : cases) EXPECT_EQ(cp::runsToRead(c.map, c.file, c.base, c.maxRun), c.runs) << c.what;
}

// One embedded instance, a database filled past a few hundred pages.
class ChangedPagesBackup : public ::testing::Test {
 public:
  void SetUp() override {
    sqlsrv::InstanceSettings st;
    st.folder = dir.file("instance");
    st.saPassword = QStringLiteral("clave-sa");
    instance = sqlsrv::Instance::open(st);
    ASSERT_TRUE(instance);
    sqlsrv::Error err;
    session = instance->connect(QStringLiteral("sa"), st.saPassword, QString(), &err);
    ASSERT_TRUE(session);
    run("CREATE DATABASE PRUEBA");
    run("USE PRUEBA\nCREATE TABLE T (ID int NOT NULL PRIMARY KEY, TEXTO varchar(400) NULL)\n"
        "DECLARE @i int\nSET @i = 1\nBEGIN TRAN\nWHILE @i <= 3000\nBEGIN\n"
        "  INSERT INTO T VALUES (@i, REPLICATE('x', 200) + CAST(@i AS varchar(10)))\n  SET @i = @i + 1\nEND\nCOMMIT\nUSE master");
    dataFile = instance->databaseFile(QStringLiteral("PRUEBA"));
  }

  void run(const QString& sql) {
    const sqlsrv::BatchResult r = session->execute(sql);
    ASSERT_TRUE(r.ok()) << sql.toStdString() << ": " << r.errors.value(0).message.toStdString();
  }

  // Writes to the database file with plain SQLite: through the tracking
  // layer (the process default) or around it (SQLite's own "unix").
  void sqliteWrite(const char* sql, const char* vfs) const {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(dataFile.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, vfs), SQLITE_OK);
    // The server's text comparison (no case, trailing blanks ignored), which
    // VACUUM needs to read the table definitions.
    sqlite3_create_collation(db, "NOCASE_RTRIM", SQLITE_UTF8, nullptr,
                             [](void*, int n1, const void* a, int n2, const void* b) {
                               const QString x = QString::fromUtf8(static_cast<const char*>(a), n1).trimmed();
                               const QString y = QString::fromUtf8(static_cast<const char*>(b), n2).trimmed();
                               return x.compare(y, Qt::CaseInsensitive);
                             });
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }

  quint32 counter() const {
    QFile f(dataFile);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray h = f.read(28);
    return (quint32(quint8(h.at(24))) << 24) | (quint32(quint8(h.at(25))) << 16) | (quint32(quint8(h.at(26))) << 8) |
           quint8(h.at(27));
  }

  QString setGuid(const QString& bak) const {
    QFile f(bak);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return sqlsrv::backupfile::listSets(f).value(0).setGuid;
  }

  testsupport::TempDir dir;
  std::shared_ptr<sqlsrv::Instance> instance;
  std::unique_ptr<sqlsrv::Session> session;
  QString dataFile;
};

TEST_F(ChangedPagesBackup, TrackedWritesAreMarkedAndUntouchedStretchesAreNot) {
  const QString full = dir.file("full.bak");
  run("BACKUP DATABASE PRUEBA TO DISK = '" + full + "' WITH INIT");
  const QString guid = setGuid(full);
  std::optional<QByteArray> map = cp::changedSince(dataFile, guid, counter());
  ASSERT_TRUE(map);
  EXPECT_EQ(map->count('\0'), map->size());  // nothing written yet

  run("UPDATE PRUEBA.dbo.T SET TEXTO = 'cambiado' WHERE ID = 1500");
  map = cp::changedSince(dataFile, guid, counter());
  ASSERT_TRUE(map);
  const qint64 units = QFileInfo(dataFile).size() / U;
  qint64 marked = 0;
  for (qint64 u = 0; u < units; ++u) marked += cp::isMarked(*map, u);
  EXPECT_GE(marked, 2);  // the row's page and the header page at least
  EXPECT_LT(marked * 10, units);
  EXPECT_TRUE(cp::isMarked(*map, 0));  // the header page holds the change counter

  // Another base, or a file changed since, is not this map's business.
  EXPECT_FALSE(cp::changedSince(dataFile, guid + "0", counter()));
  EXPECT_FALSE(cp::changedSince(dataFile, guid, counter() + 1));
  // A COPY_ONLY backup keeps the base and its map; a full one starts anew.
  run("BACKUP DATABASE PRUEBA TO DISK = '" + dir.file("copy.bak") + "' WITH INIT, COPY_ONLY");
  EXPECT_TRUE(cp::changedSince(dataFile, guid, counter()));
  run("BACKUP DATABASE PRUEBA TO DISK = '" + full + "' WITH INIT");
  EXPECT_FALSE(cp::changedSince(dataFile, guid, counter()));
  EXPECT_TRUE(cp::changedSince(dataFile, setGuid(full), counter()));
}

TEST_F(ChangedPagesBackup, FullPlusDifferentialIsTheExactFileWhateverWroteIt) {
  // A program without the layer does not keep page checksums: the file it
  // writes here is one from before them (not marked as having them).
  sqliteWrite("PRAGMA application_id = 0", "unix");
  {
    QFile f(dataFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_FALSE(cp::pageSumsOn(reinterpret_cast<const unsigned char*>(f.read(100).constData())));
  }
  struct Case {
    const char* what;
    std::function<void(ChangedPagesBackup&, const QString& full)> write;
    bool trusted;  // the map may still be used for the differential
  } cases[] = {
      {"the engine",
       [](ChangedPagesBackup& t, const QString&) { t.run("UPDATE PRUEBA.dbo.T SET TEXTO = 'uno' WHERE ID % 50 = 0"); },
       true},
      {"SQLite through the layer",
       [](ChangedPagesBackup& t, const QString&) { t.sqliteWrite("UPDATE T SET TEXTO = 'dos' WHERE ID % 40 = 0", nullptr); },
       true},
      {"shrunk and grown again",
       [](ChangedPagesBackup& t, const QString&) {
         t.sqliteWrite("DELETE FROM T WHERE ID > 200; VACUUM;", nullptr);
         t.sqliteWrite("INSERT INTO T SELECT ID + 5000, 'z' || TEXTO FROM T", nullptr);
       },
       true},
      // A checkpoint writes the file itself without SQLite's exclusive lock.
      {"SQLite through the layer, folding its write-ahead log into the file",
       [](ChangedPagesBackup& t, const QString&) {
         t.sqliteWrite("PRAGMA journal_mode = WAL; UPDATE T SET TEXTO = 'ocho' WHERE ID % 35 = 0; "
                       "PRAGMA wal_checkpoint(TRUNCATE); UPDATE T SET TEXTO = 'nueve' WHERE ID % 45 = 0; "
                       "PRAGMA wal_checkpoint(PASSIVE); PRAGMA journal_mode = DELETE;",
                       nullptr);
       },
       true},
      {"SQLite around the layer",
       [](ChangedPagesBackup& t, const QString&) { t.sqliteWrite("UPDATE T SET TEXTO = 'tres' WHERE ID % 30 = 0", "unix"); },
       false},
      {"around the layer, then the engine",
       [](ChangedPagesBackup& t, const QString&) {
         t.sqliteWrite("UPDATE T SET TEXTO = 'cuatro' WHERE ID = 7", "unix");
         t.run("UPDATE PRUEBA.dbo.T SET TEXTO = 'cinco' WHERE ID = 2900");
       },
       false},
      {"bytes rewritten in place by another program",
       [](ChangedPagesBackup& t, const QString&) {
         // File times move in clock ticks: this program writes a tick later.
         QThread::msleep(30);
         QFile f(t.dataFile);
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         const QByteArray page = f.read(4096);
         ASSERT_TRUE(f.seek(0));
         f.write(page);
       },
       false},
      {"a restore over it",
       [](ChangedPagesBackup& t, const QString& full) {
         t.run("UPDATE PRUEBA.dbo.T SET TEXTO = 'seis' WHERE ID % 20 = 0");
         t.run("RESTORE DATABASE PRUEBA FROM DISK = '" + full + "' WITH REPLACE");
         t.run("UPDATE PRUEBA.dbo.T SET TEXTO = 'siete' WHERE ID % 25 = 0");
       },
       false},
      // Last: it leaves the file no longer a whole database. The file is cut
      // short and extended again inside one transaction, as SQLite does not
      // but the layer must still see: zeros where pages were.
      {"cut short and extended again",
       [](ChangedPagesBackup& t, const QString&) {
         sqlite3* db = nullptr;
         ASSERT_EQ(sqlite3_open_v2(t.dataFile.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
         ASSERT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
         sqlite3_file* f = nullptr;
         ASSERT_EQ(sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f), SQLITE_OK);
         sqlite3_int64 size = 0;
         f->pMethods->xFileSize(f, &size);
         EXPECT_EQ(f->pMethods->xTruncate(f, size / 2 + 512), SQLITE_OK);
         EXPECT_EQ(f->pMethods->xTruncate(f, size), SQLITE_OK);
         sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       },
       true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString full = dir.file(QStringLiteral("full%1.bak").arg(n));
    const QString diff = dir.file(QStringLiteral("diff%1.bak").arg(n));
    const QString copy = QStringLiteral("COPIA%1").arg(n++);
    run("BACKUP DATABASE PRUEBA TO DISK = '" + full + "' WITH INIT");
    c.write(*this, full);
    EXPECT_EQ(bool(cp::changedSince(dataFile, setGuid(full), counter())), c.trusted);
    run("BACKUP DATABASE PRUEBA TO DISK = '" + diff + "' WITH INIT, DIFFERENTIAL");
    run("RESTORE DATABASE " + copy + " FROM DISK = '" + full + "' WITH NORECOVERY, MOVE 'PRUEBA' TO '" + copy +
        ".mdf', MOVE 'PRUEBA_log' TO '" + copy +
        "_log.ldf'\n"
        "RESTORE DATABASE " +
        copy + " FROM DISK = '" + diff + "' WITH RECOVERY");
    QFile original(dataFile), restored(instance->databaseFile(copy));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    ASSERT_TRUE(restored.open(QIODevice::ReadOnly));
    const QByteArray want = original.readAll(), got = restored.readAll();
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
  }
}

// A differential holds the slices that differ from its base and nothing
// else, over a file many times larger than what it reads of the base's
// hashes at a time, with changes spread from its first page to its last.
TEST_F(ChangedPagesBackup, ADifferentialHoldsExactlyTheSlicesThatChangedAcrossALargeFile) {
  for (int i = 0; i < 5; ++i) sqliteWrite("INSERT INTO T SELECT ID + (SELECT max(ID) FROM T), TEXTO FROM T", nullptr);
  ASSERT_GT(QFileInfo(dataFile).size(), 16 << 20);
  const QString full = dir.file("large-full.bak"), diff = dir.file("large-diff.bak");
  run("BACKUP DATABASE PRUEBA TO DISK = '" + full + "' WITH INIT");
  QFile f(dataFile);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray before = f.readAll();
  f.close();
  run("UPDATE PRUEBA.dbo.T SET TEXTO = 'cambio ' + TEXTO WHERE ID % 97 = 0");
  run("INSERT INTO PRUEBA.dbo.T VALUES (1000000, 'al final')");
  ASSERT_TRUE(cp::changedSince(dataFile, setGuid(full), counter()));
  run("BACKUP DATABASE PRUEBA TO DISK = '" + diff + "' WITH INIT, DIFFERENTIAL");

  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray after = f.readAll();
  qint64 changed = 0;
  for (qint64 at = 0; at + 512 <= after.size(); at += 512)
    changed += at + 512 > before.size() || std::memcmp(before.constData() + at, after.constData() + at, 512) != 0;
  QFile d(diff);
  ASSERT_TRUE(d.open(QIODevice::ReadOnly));
  const QList<sqlsrv::backupfile::SetHeader> sets = sqlsrv::backupfile::listSets(d);
  ASSERT_EQ(sets.size(), 1);
  EXPECT_GT(changed, 1000);
  EXPECT_EQ(sets.first().pagesInSet, changed);

  run("RESTORE DATABASE GRANDE FROM DISK = '" + full +
      "' WITH NORECOVERY, MOVE 'PRUEBA' TO 'GRANDE.mdf', MOVE 'PRUEBA_log' TO 'GRANDE_log.ldf'\n"
      "RESTORE DATABASE GRANDE FROM DISK = '" +
      diff + "' WITH RECOVERY");
  QFile restored(instance->databaseFile(QStringLiteral("GRANDE")));
  ASSERT_TRUE(restored.open(QIODevice::ReadOnly));
  EXPECT_TRUE(restored.readAll() == after);
}

}  // namespace
