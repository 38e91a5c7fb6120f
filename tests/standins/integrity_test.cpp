// The embedded server under damage and contention: errors keep their
// number, severity and state from where they arise; damaged or empty
// database files are named as damage, never recreated; writers wait for each
// other instead of failing.
#include "standins/sqlserver/engine.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>

#include <QHash>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using sqlsrv::BatchResult;
using sqlsrv::Instance;
using sqlsrv::Session;

namespace {

// SetUp opens the instance with this password and connect logs in with it, so the two have to stay
// the same value.
const QString kSa = QStringLiteral("S3cret-sa");

// Each test gets its own server instance in a temporary folder, with an empty DATOS database made
// through a login to master. Tests reach the engine through connect and Session::execute. Those
// about files take the path from databaseFile and change the file directly, and those that need a
// restart reset instance_ and open it again with the same settings, so DATOS then has to come from
// the folder and not from SetUp.
class Integrity : public ::testing::Test {
 protected:
  void SetUp() override {
    sqlsrv::InstanceSettings st;
    st.folder = tmp_.file(QStringLiteral("instance"));
    st.saPassword = kSa;
    st.language = QStringLiteral("us_english");
    QString why;
    instance_ = Instance::open(st, &why);
    ASSERT_TRUE(instance_) << why.toStdString();
    auto admin = connect(QStringLiteral("master"));
    ASSERT_TRUE(admin);
    ASSERT_TRUE(admin->execute(QStringLiteral("CREATE DATABASE DATOS")).ok());
  }

  // Gives a null session when the login is refused. The error is copied out after a successful
  // login as well, so whatever the caller's variable held before is replaced either way.
  std::unique_ptr<Session> connect(const QString& db, sqlsrv::Error* error = nullptr) {
    sqlsrv::Error err;
    auto s = instance_->connect(QStringLiteral("sa"), kSa, db, &err);
    if (error) *error = err;
    return s;
  }

  static QString describe(const BatchResult& r) {
    QStringList out;
    // The message is put in last, so a percent sign followed by a digit inside it is not taken for
    // another place marker.
    for (const auto& e : r.errors) out << QStringLiteral("%1: %2").arg(e.number).arg(e.message);
    return out.join(QStringLiteral("; "));
  }

  // Declared before instance_ so that it is destroyed after it: the instance lets go of its files
  // before the folder goes away.
  testsupport::TempDir tmp_;
  std::shared_ptr<Instance> instance_;
};

TEST_F(Integrity, AnErrorKeepsTheNumberSeverityAndStateItWasRaisedWith) {
  auto s = connect(QStringLiteral("DATOS"));
  ASSERT_TRUE(s);
  struct Case {
    const char* sql;
    int number, severity, state;
  };
  const Case cases[] = {
      // Raised inside a T-SQL function that SQLite runs.
      {"SELECT CAST('x1' AS int)", 245, 16, 1},
      {"SELECT 1 / 0", 8134, 16, 1},
      // Raised by the batch with its own state.
      {"RAISERROR('propio %s', 16, 7, 'texto')", 50000, 16, 7},
      {"RAISERROR('grave', 18, 3)", 50000, 18, 3},
      // From SQLite's constraint codes (a key violation is severity 14).
      {"CREATE TABLE U (A int PRIMARY KEY)\nINSERT INTO U VALUES (1)\nINSERT INTO U VALUES (1)", 2627, 14, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const BatchResult r = s->execute(QString::fromUtf8(c.sql));
    // Exactly one error, also for the key violation case, whose first two statements must succeed.
    // The check is fatal because first() below needs a list that is not empty.
    ASSERT_EQ(r.errors.size(), 1) << describe(r).toStdString();
    EXPECT_EQ(r.errors.first().number, c.number);
    EXPECT_EQ(r.errors.first().severity, c.severity);
    EXPECT_EQ(r.errors.first().state, c.state);
    EXPECT_FALSE(r.errors.first().message.contains(QLatin1String("|"))) << r.errors.first().message.toStdString();
  }
}

// The values sit on ties and limits. 1.005 and 2.675 have no exact binary form and are stored
// slightly below the tie, so rounding them as doubles would give 1.00 and 2.67. 99.995 becomes
// 100.00, which still fits the five digits of decimal(5,2), while 999.995 becomes 1000.00, which
// needs six and must give 8115. Integer targets that are too small answer with 220 instead.
TEST_F(Integrity, ExactNumbersRoundHalfAwayFromZeroAndOverflowAsSqlServer) {
  auto s = connect(QStringLiteral("DATOS"));
  ASSERT_TRUE(s);
  struct Case {
    const char* expr;
    double value;  // when no error
    // Zero means the cast must succeed and give value; any other number is the expected error, and
    // value is then not read.
    int error;
  };
  const Case cases[] = {
      {"CAST(1.005 AS decimal(10,2))", 1.01, 0},
      {"CAST(123.456 AS decimal(5,2))", 123.46, 0},
      {"CAST(-0.125 AS decimal(5,2))", -0.13, 0},
      {"CAST(99.995 AS decimal(5,2))", 100.0, 0},
      {"CAST('2.675' AS decimal(10,2))", 2.68, 0},
      {"CAST(0.00005 AS money)", 0.0001, 0},
      {"CAST(1.5e3 AS numeric(6,1))", 1500.0, 0},
      {"CAST(12345.6 AS decimal(5,2))", 0, 8115},
      {"CAST(999.995 AS decimal(5,2))", 0, 8115},
      {"CAST(300000 AS smallmoney)", 0, 8115},
      {"CAST(300 AS tinyint)", 0, 220},
      {"CAST(70000 AS smallint)", 0, 220},
      {"CAST(255 AS tinyint)", 255, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    const BatchResult r = s->execute(QStringLiteral("SELECT %1 AS V").arg(QString::fromUtf8(c.expr)));
    if (c.error) {
      ASSERT_EQ(r.errors.size(), 1);
      EXPECT_EQ(r.errors.first().number, c.error);
      // A failed cast has no row to read, so the value check is left out.
      continue;
    }
    ASSERT_TRUE(r.ok()) << describe(r).toStdString();
    EXPECT_DOUBLE_EQ(r.resultSets.first().rows.first().first().toDouble(), c.value);
  }
}

// Each word is looked up twice by equality and twice by prefix, once on the bare column, which
// IX_W_V can serve, and once on V + N'', an expression the index on V does not cover. If the index
// order and the comparison rules disagreed, the two counts of a pair would differ.
TEST_F(Integrity, TextsHaveOneOrderSoIndexLookupsFindWhatScansFind) {
  auto s = connect(QStringLiteral("DATOS"));
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->execute(QStringLiteral("CREATE TABLE W (V nvarchar(10) NOT NULL)\nCREATE INDEX IX_W_V ON W (V)")).ok());
  // Every word of up to three letters over characters that sort around the
  // letters: before the fix '_' came after 'Z' among ASCII texts and
  // before 'a' among the others.
  const QString alphabet = QStringLiteral("ab_\u00f1Z[");
  // The six characters make 36 pairs, and each pair is also taken with three endings, which gives
  // 144 different words.
  QStringList words;
  for (QChar a : alphabet)
    for (QChar b : alphabet) {
      words << QString(a) + b;
      for (QChar c : QStringLiteral("_\u00f1z")) words << QString(a) + b + c;
    }
  QStringList values;
  for (const QString& w : words) values << QStringLiteral("(N'%1')").arg(QString(w).replace(u'\'', QStringLiteral("''")));
  ASSERT_TRUE(s->execute(QStringLiteral("INSERT INTO W VALUES ") + values.join(u',')).ok());
  int misses = 0;
  for (const QString& w : words) {
    const QString lit = QStringLiteral("N'%1'").arg(w);
    // The bracket has to be escaped before the underscore, because escaping the underscore adds
    // brackets of its own. The word _[ becomes _[[] and then [_][[]; in the other order the
    // brackets around the underscore would be escaped again and the pattern would match something
    // else.
    const QString like = QStringLiteral("N'%1%'").arg(
        QString(w).replace(u'[', QStringLiteral("[[]")).replace(u'_', QStringLiteral("[_]")));
    const BatchResult r = s->execute(QStringLiteral("SELECT (SELECT COUNT(*) FROM W WHERE V = %1), "
                                                    "(SELECT COUNT(*) FROM W WHERE V + N'' = %1), "
                                                    "(SELECT COUNT(*) FROM W WHERE V LIKE %2), "
                                                    "(SELECT COUNT(*) FROM W WHERE V + N'' LIKE %2)")
                                         .arg(lit, like));
    ASSERT_TRUE(r.ok()) << describe(r).toStdString();
    const auto& row = r.resultSets.first().rows.first();
    // Equal counts are not enough: zero on both sides would agree while both lookups miss a word
    // that was inserted. Hence the lower limit of one.
    if (row.at(0).toInt() != row.at(1).toInt() || row.at(0).toInt() < 1) ++misses;
    // A prefix can match several rows: ab finds itself and its three longer words, so the two
    // counts are compared with each other and not with a fixed number.
    if (row.at(2).toInt() != row.at(3).toInt() || row.at(2).toInt() < 1) ++misses;
  }
  EXPECT_EQ(misses, 0);
  // ORDER BY agrees with the pairwise comparison.
  const BatchResult sorted = s->execute(QStringLiteral("SELECT V FROM W ORDER BY V"));
  ASSERT_TRUE(sorted.ok());
  QStringList order;
  for (const auto& row : sorted.resultSets.first().rows) order << row.first().toString();
  // Each row is compared with the one before it, so the loop starts at 1. Equal neighbours are
  // allowed, which is why the comparison is <= and not <.
  for (qsizetype i = 1; i < order.size(); ++i) {
    const BatchResult c = s->execute(
        QStringLiteral("SELECT CASE WHEN N'%1' <= N'%2' THEN 1 ELSE 0 END").arg(order.at(i - 1), order.at(i)));
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.resultSets.first().rows.first().first().toInt(), 1)
        << order.at(i - 1).toStdString() << " / " << order.at(i).toStdString();
  }
}

TEST_F(Integrity, TheBatchRecordsWhatItProducedInOrder) {
  auto s = connect(QStringLiteral("DATOS"));
  ASSERT_TRUE(s);
  // The failing SELECT stands last, so the statements before it must leave their events although
  // the batch ends in an error. CREATE TABLE leaves none, and the SELECT that works leaves a
  // result set without a separate row count: five statements, four events.
  const BatchResult r = s->execute(QStringLiteral("CREATE TABLE T (A int)\n"
                                                  "PRINT 'uno'\n"
                                                  "INSERT INTO T VALUES (1)\n"
                                                  "SELECT A FROM T\n"
                                                  "SELECT A FROM NO_EXISTE_AUN\n"));
  using K = BatchResult::Event::Kind;
  QList<K> kinds;
  for (const auto& e : r.events) kinds << e.kind;
  EXPECT_EQ(kinds, (QList<K>{K::Message, K::RowsAffected, K::ResultSet, K::Error})) << describe(r).toStdString();
  // Under NOCOUNT the first UPDATE still leaves an event, only marked as not counted. T holds the
  // single row inserted above, so the second UPDATE affects one.
  const BatchResult hidden = s->execute(
      QStringLiteral("SET NOCOUNT ON\nUPDATE T SET A = 2\nSET NOCOUNT OFF\nUPDATE T SET A = 3"));
  ASSERT_EQ(hidden.events.size(), 2);
  EXPECT_FALSE(hidden.events.at(0).counted);
  EXPECT_TRUE(hidden.events.at(1).counted);
  EXPECT_EQ(hidden.events.at(1).rows, 1);
}

// A database file damaged while the server was down.
struct Damage {
  const char* name;
  // Gets the file already open for reading and writing, with the position at its start.
  std::function<void(QFile&)> harm;
};

TEST_F(Integrity, ADamagedOrEmptyDatabaseFileIsRefusedAndNotRecreated) {
  // The path is used after the instance has been replaced too; it stays right because every
  // reopening uses the same settings.
  const QString file = instance_->databaseFile(QStringLiteral("DATOS"));
  {
    auto s = connect(QStringLiteral("DATOS"));
    ASSERT_TRUE(s);
    ASSERT_TRUE(
        s->execute(QStringLiteral("CREATE TABLE T (A int, B varchar(200))\n"
                                  "DECLARE @i int = 0\n"
                                  "WHILE @i < 300 BEGIN INSERT INTO T VALUES (@i, REPLICATE('x', 200)) SET @i = @i + 1 END"))
            .ok());
  }
  // Taken once the session above has ended. Each case starts from this sound copy, so the damage
  // of one does not carry over to the next.
  QFile::copy(file, tmp_.file(QStringLiteral("sano.mdf")));
  // The header text is written from offset 0 and is longer than the 16 bytes with which SQLite
  // marks its files. The cut is rounded down to a whole page: 19 pages are 77824 bytes, half is
  // 38912, and the file keeps 36864, or 9 pages. Its header stays intact, so only the missing
  // pages can give it away.
  const Damage cases[] = {
      {"empty", [](QFile& f) { f.resize(0); }},
      {"header", [](QFile& f) { f.write("not a database header at all"); }},
      {"cut in half", [](QFile& f) { f.resize((f.size() / 2) / 4096 * 4096); }},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    // QFile::copy does not overwrite an existing file, so the old one has to go first.
    QFile::remove(file);
    ASSERT_TRUE(QFile::copy(tmp_.file(QStringLiteral("sano.mdf")), file));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    {
      // The inner block closes the file, so the damage is written out before its size is taken and
      // the server opens it.
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::ReadWrite));
      c.harm(f);
    }
    const qint64 damagedSize = QFileInfo(file).size();
    // A fresh server process sees the damage first.
    sqlsrv::InstanceSettings st = instance_->settings();
    instance_.reset();
    QString why;
    instance_ = Instance::open(st, &why);
    // One damaged database must not keep the instance from opening; the refusal comes at the login
    // to that database.
    ASSERT_TRUE(instance_) << why.toStdString();
    sqlsrv::Error err;
    EXPECT_FALSE(connect(QStringLiteral("DATOS"), &err));
    EXPECT_EQ(err.number, 5172) << err.message.toStdString();
    EXPECT_TRUE(err.message.contains(file)) << err.message.toStdString();
    // Marked suspect: the next login is refused as SQL Server refuses it.
    EXPECT_FALSE(connect(QStringLiteral("DATOS"), &err));
    EXPECT_EQ(err.number, 926);
    // Reaching it from another database names the damage too.
    auto m = connect(QStringLiteral("master"));
    ASSERT_TRUE(m);
    const BatchResult r = m->execute(QStringLiteral("SELECT COUNT(*) FROM DATOS.dbo.T"));
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.errors.first().number == 926 || r.errors.first().number == 5172) << describe(r).toStdString();
    EXPECT_EQ(QFileInfo(file).size(), damagedSize);  // nothing was made over it
  }
}

TEST_F(Integrity, CheckdbReportsADamagedPageAndPassesASoundDatabase) {
  const QString file = instance_->databaseFile(QStringLiteral("DATOS"));
  {
    auto s = connect(QStringLiteral("DATOS"));
    ASSERT_TRUE(s);
    ASSERT_TRUE(
        s->execute(QStringLiteral("CREATE TABLE T (A int PRIMARY KEY, B varchar(200))\n"
                                  "CREATE INDEX IX_T_B ON T (B)\n"
                                  "DECLARE @i int = 0\n"
                                  "WHILE @i < 400 BEGIN INSERT INTO T VALUES (@i, REPLICATE('y', 150)) SET @i = @i + 1 END"))
            .ok());
    const BatchResult sound = s->execute(QStringLiteral("DBCC CHECKDB"));
    ASSERT_TRUE(sound.ok()) << describe(sound).toStdString();
    ASSERT_FALSE(sound.messages.isEmpty());
    EXPECT_TRUE(sound.messages.first().contains(QLatin1String("0 allocation errors and 0 consistency errors")));
  }
  {
    // Scribble over the middle of the file, past the header page.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qint64 pageSize = 4096;
    // Counted from zero, so any result above zero leaves the header page alone. With 30 pages this
    // gives page 15, at byte 61440. The 400 rows, with B stored in both the table and its index,
    // make the file far larger than two pages.
    const qint64 page = f.size() / pageSize / 2;
    f.seek(page * pageSize);
    f.write(QByteArray(int(pageSize), '\xA5'));
  }
  auto m = connect(QStringLiteral("master"));
  ASSERT_TRUE(m);
  const BatchResult r = m->execute(QStringLiteral("DBCC CHECKDB('DATOS')"));
  ASSERT_FALSE(r.ok());
  bool named = false;
  // Which of these numbers comes up depends on what the overwritten page held, so one match among
  // the errors is enough.
  for (const auto& e : r.errors) named = named || e.number == 8939 || e.number == 8989 || e.number == 824;
  EXPECT_TRUE(named) << describe(r).toStdString();
  for (const auto& e : r.errors) EXPECT_NE(e.number, 11) << e.message.toStdString();
}

// A table's only int key is SQLite's row id (no index beside the table);
// what SQL Server refuses there is still refused, NULL above all, which
// SQLite would otherwise number.
TEST_F(Integrity, AnIntKeyKeptAsTheRowIdRefusesWhatSqlServerRefuses) {
  auto s = connect(QStringLiteral("DATOS"));
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->execute(QStringLiteral("CREATE TABLE K (ID int PRIMARY KEY, V varchar(10) NULL)\n"
                                        "CREATE TABLE K2 (ID int NOT NULL, V int NULL, CONSTRAINT PK_K2 PRIMARY KEY (ID))\n"
                                        "CREATE TABLE K3 (ID int NOT NULL DEFAULT 42 PRIMARY KEY, V int NULL)\n"
                                        "INSERT INTO K VALUES (1, 'uno')\nINSERT INTO K2 VALUES (1, 1)"))
                  .ok());
  struct Case {
    const char* sql;
    int error;  // 0: runs
  } cases[] = {
      {"INSERT INTO K VALUES (NULL, 'a')", 515},
      {"INSERT INTO K (V) VALUES ('b')", 515},
      {"INSERT INTO K DEFAULT VALUES", 515},
      {"INSERT INTO K SELECT NULL, 'c'", 515},
      {"INSERT INTO K2 (ID, V) SELECT V + NULL, V FROM K2", 515},
      {"UPDATE K SET ID = NULL WHERE ID = 1", 515},
      {"INSERT INTO K VALUES (1, 'otro')", 2627},
      {"INSERT INTO K2 VALUES (1, 2)", 2627},
      {"INSERT INTO K VALUES ('7', 'siete')", 0},
      {"INSERT INTO K VALUES (DEFAULT, 'd')", 515},
      {"INSERT INTO K3 (V) VALUES (5)", 0},
      {"INSERT INTO K2 SELECT ID + 10, V FROM K2", 0},
  };
  for (const Case& c : cases) {
    const BatchResult r = s->execute(QString::fromUtf8(c.sql));
    EXPECT_EQ(r.errors.isEmpty() ? 0 : r.errors.first().number, c.error) << c.sql << ": " << describe(r).toStdString();
  }
  const BatchResult rows = s->execute(
      QStringLiteral("SELECT ID, V FROM K ORDER BY ID\nSELECT ID FROM K3\nSELECT COUNT(*) FROM K2"));
  ASSERT_TRUE(rows.ok()) << describe(rows).toStdString();
  ASSERT_EQ(rows.resultSets.at(0).rows.size(), 2);
  EXPECT_EQ(rows.resultSets.at(0).rows.at(1).at(0).toInt(), 7);
  // value(0) gives an empty default when the row is missing, so a missing row shows up as a failed
  // comparison and not as an access out of range.
  EXPECT_EQ(rows.resultSets.at(1).rows.value(0).value(0).toInt(), 42);
  EXPECT_EQ(rows.resultSets.at(2).rows.value(0).value(0).toInt(), 2);
  // The keys are the tables' row ids: no index stands beside them.
  s.reset();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(instance_->databaseFile(QStringLiteral("DATOS")).toUtf8().constData(), &db, SQLITE_OPEN_READONLY,
                            nullptr),
            SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  // SQLite lists the index it makes by itself for a PRIMARY KEY here too, so a count of zero shows
  // that the key is the row id and not a column with an index beside it.
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name IN ('K', 'K2')", -1,
                               &st, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 0);
  // The statement has to be finalized first, because sqlite3_close refuses to close a connection
  // that still has one.
  sqlite3_finalize(st);
  sqlite3_close(db);
}

// One byte flipped inside a row's data, where SQLite's own structure checks
// see nothing: the page's checksum does.
TEST_F(Integrity, AByteFlippedInsideARowFailsItsPageChecksumOnReadCheckdbAndBackupWithChecksum) {
  const QString file = instance_->databaseFile(QStringLiteral("DATOS"));
  {
    auto s = connect(QStringLiteral("DATOS"));
    ASSERT_TRUE(s);
    // Each row gets a text that can be found in the raw file: for 200, RIGHT('0000200', 5) is
    // 00200, so B starts with FILA00200.
    ASSERT_TRUE(
        s
            ->execute(QStringLiteral(
                "CREATE TABLE T (A int PRIMARY KEY, B varchar(200))\n"
                "DECLARE @i int = 0\n"
                "WHILE @i < 400 BEGIN INSERT INTO T VALUES (@i, 'FILA' + RIGHT('0000' + CAST(@i AS varchar(5)), 5) + REPLICATE('y', 100)) SET @i = @i + 1 END"))
            .ok());
    // The same backup must succeed before the damage, so that its later failure can be put down to
    // the changed byte.
    const BatchResult sound = s->execute(QStringLiteral("BACKUP DATABASE DATOS TO DISK = '%1' WITH INIT, CHECKSUM")
                                             .arg(tmp_.file(QStringLiteral("sano.bak"))));
    ASSERT_TRUE(sound.ok()) << describe(sound).toStdString();
  }
  qint64 page = 0;
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray all = f.readAll();
    const qint64 at = all.indexOf("FILA00200");
    // indexOf gives -1 when the text is absent, and the offset arithmetic below would then point
    // at the wrong place.
    ASSERT_GT(at, 0);
    // Pages are counted from zero: an offset from 8192 to 12287 is page 2, which the messages must
    // name as (1:2).
    page = at / 4096;
    // Skips the four letters of FILA, so the first digit is the one replaced and the length stays
    // the same.
    f.seek(at + 4);
    f.write("9");  // FILA90200: still a well-formed row
  }
  const QString pageName = QStringLiteral("(1:%1)").arg(page);
  auto m = connect(QStringLiteral("master"));
  ASSERT_TRUE(m);

  const BatchResult backup = m->execute(QStringLiteral("BACKUP DATABASE DATOS TO DISK = '%1' WITH INIT, CHECKSUM")
                                            .arg(tmp_.file(QStringLiteral("danado.bak"))));
  // The first error names the page and the second ends the backup; no backup file may be left
  // behind.
  ASSERT_EQ(backup.errors.size(), 2) << describe(backup).toStdString();
  EXPECT_EQ(backup.errors.at(0).number, 3043);
  EXPECT_TRUE(backup.errors.at(0).message.contains(pageName)) << describe(backup).toStdString();
  EXPECT_EQ(backup.errors.at(1).number, 3013);
  EXPECT_FALSE(QFileInfo::exists(tmp_.file(QStringLiteral("danado.bak"))));

  const BatchResult check = m->execute(QStringLiteral("DBCC CHECKDB('DATOS')"));
  ASSERT_FALSE(check.ok());
  EXPECT_EQ(check.errors.first().number, 8939);
  EXPECT_TRUE(check.errors.first().message.contains(pageName)) << describe(check).toStdString();
  // The page error comes first and the totals last. One damaged page has to count as one
  // consistency error.
  EXPECT_EQ(check.errors.last().number, 8989);
  EXPECT_TRUE(check.errors.last().message.contains(QLatin1String("0 allocation errors and 1 consistency errors")))
      << describe(check).toStdString();

  // A fresh process reads the page from the file.
  sqlsrv::InstanceSettings st = instance_->settings();
  // The session goes before the instance it belongs to, and both before the reopening, so that no
  // page still held in memory can answer the SELECT below.
  m.reset();
  instance_.reset();
  instance_ = Instance::open(st);
  ASSERT_TRUE(instance_);
  m = connect(QStringLiteral("master"));
  ASSERT_TRUE(m);
  const BatchResult read = m->execute(QStringLiteral("SELECT B FROM DATOS.dbo.T WHERE A = 200"));
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.errors.first().number, 824);
  EXPECT_TRUE(read.errors.first().message.contains(pageName)) << describe(read).toStdString();
  EXPECT_TRUE(read.errors.first().message.contains(QLatin1String("'DATOS'"))) << describe(read).toStdString();
}

// A power cut as the disk sees it: the removal of a rollback journal is on
// the disk only once its folder was flushed after it. This layer over
// SQLite's file system keeps what every journal held when it was removed
// without that flush, so the test can put it back as the power cut would.
class UnflushedRemovals {
 public:
  // The current default has to be looked up before the constructor registers the layer in its
  // place.
  UnflushedRemovals() : under_(sqlite3_vfs_find(nullptr)) {
    std::lock_guard lock(mutex_);
    active_ = this;
    // The copy brings along every function of the real file system, so only the deletion needs
    // replacing. The name must be its own for the registration, and pNext is the link SQLite uses
    // for its own list.
    layer_ = *under_;
    layer_.zName = "zq-power-cut";
    layer_.pNext = nullptr;
    layer_.xDelete = remove;
    sqlite3_vfs_register(&layer_, 1);
  }
  ~UnflushedRemovals() {
    // The real file system becomes the default again before the layer is taken out. Connections
    // opened through the layer keep a pointer to layer_, so they must be closed by then.
    sqlite3_vfs_register(under_, 1);
    sqlite3_vfs_unregister(&layer_);
    std::lock_guard lock(mutex_);
    active_ = nullptr;
  }
  // Puts back every journal whose removal never reached the disk; how many.
  int powerCut() {
    std::lock_guard lock(mutex_);
    for (auto it = lost_.cbegin(); it != lost_.cend(); ++it) {
      QFile f(it.key());
      if (!f.open(QIODevice::WriteOnly) || f.write(it.value()) != it.value().size()) return -1;
    }
    return int(lost_.size());
  }

 private:
  // SQLite sets syncDir when the folder must be flushed after the deletion. Without it the journal
  // is read into lost_ first, because the real deletion at the end takes the content away. A
  // journal that cannot be opened is not recorded, and files with other endings are just passed
  // on.
  static int remove(sqlite3_vfs*, const char* name, int syncDir) {
    std::lock_guard lock(mutex_);
    UnflushedRemovals* self = active_;
    const QString path = QString::fromUtf8(name);
    if (path.endsWith(QLatin1String("-journal"))) {
      // A flushed folder keeps every removal made in it so far.
      if (syncDir) {
        // The loop head has no increment: erase already gives the next entry, and std::next moves
        // past the ones in other folders.
        for (auto it = self->lost_.begin(); it != self->lost_.end();)
          it = QFileInfo(it.key()).path() == QFileInfo(path).path() ? self->lost_.erase(it) : std::next(it);
      } else if (QFile f(path); f.open(QIODevice::ReadOnly)) {
        // A later removal of the same journal replaces the earlier content, so only the last one
        // can come back.
        self->lost_.insert(path, f.readAll());
      }
    }
    return self->under_->xDelete(self->under_, name, syncDir);
  }

  // Guards active_ and lost_, which remove may reach from any thread that uses SQLite.
  static inline std::mutex mutex_;
  static inline UnflushedRemovals* active_ = nullptr;
  sqlite3_vfs* under_;
  sqlite3_vfs layer_{};
  QHash<QString, QByteArray> lost_;
};

// What a commit reported as done is still there after a power cut that
// follows it: a single statement's commit and a transaction's alike.
TEST_F(Integrity, ACommittedRowSurvivesAPowerCutRightAfterTheCommit) {
  const sqlsrv::InstanceSettings settings = instance_->settings();
  {
    auto s = connect(QStringLiteral("DATOS"));
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->execute(QStringLiteral("CREATE TABLE T (A int)")).ok());
  }
  // Created after the table, so only the journals of the inserts below are watched, and before the
  // new login, so that the login's connection can go through the layer.
  UnflushedRemovals disk;
  {
    auto s = connect(QStringLiteral("DATOS"));
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->execute(QStringLiteral("INSERT INTO T VALUES (1)")).ok());
    const BatchResult tx = s->execute(QStringLiteral("BEGIN TRAN\nINSERT INTO T VALUES (2)\nINSERT INTO T VALUES (3)\nCOMMIT"));
    ASSERT_TRUE(tx.ok()) << describe(tx).toStdString();
  }
  // The server is down before the journals are put back, as after a power cut, so it finds them
  // only when it opens again.
  instance_.reset();
  // Zero means every journal removal seen was followed by a flush of its folder, so there was
  // nothing to put back.
  EXPECT_EQ(disk.powerCut(), 0);
  QString why;
  instance_ = Instance::open(settings, &why);
  ASSERT_TRUE(instance_) << why.toStdString();
  auto s = connect(QStringLiteral("DATOS"));
  ASSERT_TRUE(s);
  const BatchResult r = s->execute(QStringLiteral("SELECT count(*) FROM T"));
  ASSERT_TRUE(r.ok()) << describe(r).toStdString();
  // One row from the single statement and two from the transaction. A commit rolled back on
  // reopening would leave fewer.
  EXPECT_EQ(r.resultSets.first().rows.first().first().toInt(), 3);
}

TEST_F(Integrity, AWriterWaitsForAnotherTransactionUpToTheLockTimeout) {
  auto a = connect(QStringLiteral("DATOS"));
  auto b = connect(QStringLiteral("DATOS"));
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(a->execute(QStringLiteral("CREATE TABLE T (A int)")).ok());
  ASSERT_TRUE(a->execute(QStringLiteral("BEGIN TRAN\nINSERT INTO T VALUES (1)")).ok());
  // With a lock time-out the second writer gives up with 1222.
  const BatchResult timedOut = b->execute(QStringLiteral("SET LOCK_TIMEOUT 200\nINSERT INTO T VALUES (2)"));
  ASSERT_EQ(timedOut.errors.size(), 1);
  EXPECT_EQ(timedOut.errors.first().number, 1222);
  // Without one it waits until the first commits.
  std::thread committer([&] {
    // Longer than the 200 ms used before: if the old limit were still in force, the insert would
    // fail before the commit.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    a->execute(QStringLiteral("COMMIT"));
  });
  // The limit belongs to the session, so it has to be lifted explicitly; -1 waits without end.
  // Meanwhile only the other thread uses session a.
  const BatchResult waited = b->execute(QStringLiteral("SET LOCK_TIMEOUT -1\nINSERT INTO T VALUES (3)"));
  // Joined before the check, since a std::thread destroyed while still joinable ends the program.
  committer.join();
  EXPECT_TRUE(waited.ok()) << describe(waited).toStdString();
}

TEST_F(Integrity, TwoWritersInALoopLoseNoStatement) {
  {
    auto s = connect(QStringLiteral("DATOS"));
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->execute(QStringLiteral("CREATE TABLE T (A int, W int)")).ok());
  }
  constexpr int kRounds = 150;
  std::atomic<int> failures{0};
  // Each thread logs in for itself, so no session is shared. Failures go to an atomic counter that
  // is checked once both threads are done.
  auto writer = [&](int id) {
    auto s = connect(QStringLiteral("DATOS"));
    if (!s) {
      ++failures;
      return;
    }
    for (int i = 0; i < kRounds; ++i) {
      // The transaction reads before it writes. In SQLite, two connections that both hold a read
      // lock and then want to write block each other, and one is turned away at once, so this
      // order is the hard case for the waiting.
      const BatchResult r = s->execute(
          QStringLiteral("BEGIN TRAN\nSELECT COUNT(*) FROM T\nINSERT INTO T VALUES (%1, %2)\nCOMMIT").arg(i).arg(id));
      if (!r.ok()) ++failures;
    }
  };
  std::thread t1(writer, 1), t2(writer, 2);
  t1.join();
  t2.join();
  EXPECT_EQ(failures.load(), 0);
  auto s = connect(QStringLiteral("DATOS"));
  const BatchResult r = s->execute(QStringLiteral("SELECT COUNT(*) FROM T"));
  ASSERT_TRUE(r.ok());
  // Checked besides the failure count, to catch an insert that was reported as done but lost: 2
  // writers with 150 rounds each must leave 300 rows.
  EXPECT_EQ(r.resultSets.first().rows.first().first().toInt(), 2 * kRounds);
}

}  // namespace
