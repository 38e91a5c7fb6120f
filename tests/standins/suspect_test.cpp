// A database found damaged is refused (926) from then on in this process,
// but only while it stands: a new database of the same name opens without
// restarting the server.
#include "standins/sqlserver/engine.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using sqlsrv::BatchResult;
using sqlsrv::Instance;
using sqlsrv::Session;

namespace {

const QString kSa = QStringLiteral("S3cret-sa");

class Suspect : public ::testing::Test {
 protected:
  void SetUp() override {
    st_.folder = tmp_.file(QStringLiteral("instance"));
    st_.saPassword = kSa;
    st_.language = QStringLiteral("us_english");
    Reopen();
    auto admin = connect(QStringLiteral("master"));
    ASSERT_TRUE(admin);
    Run(*admin, QStringLiteral("CREATE DATABASE DATOS"));
    auto s = connect(QStringLiteral("DATOS"));
    ASSERT_TRUE(s);
    Run(*s, QStringLiteral("CREATE TABLE T (A int)\nINSERT INTO T VALUES (41)\nINSERT INTO T VALUES (1)"));
  }

  void Reopen() {
    instance_.reset();
    QString why;
    instance_ = Instance::open(st_, &why);
    ASSERT_TRUE(instance_) << why.toStdString();
  }

  std::unique_ptr<Session> connect(const QString& db, sqlsrv::Error* error = nullptr) {
    sqlsrv::Error err;
    auto s = instance_->connect(QStringLiteral("sa"), kSa, db, &err);
    if (error) *error = err;
    return s;
  }

  static void Run(Session& s, const QString& sql) {
    const BatchResult r = s.execute(sql);
    ASSERT_TRUE(r.ok()) << sql.toStdString() << ": " << r.errors.first().message.toStdString();
  }

  // Damages the data file and lets a fresh server find it: the first login
  // names the damage, the next one is refused as suspect.
  void Damage() {
    const QString file = instance_->databaseFile(QStringLiteral("DATOS"));
    instance_.reset();
    {
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::ReadWrite));
      f.write("not a database header at all");
    }
    Reopen();
    sqlsrv::Error err;
    ASSERT_FALSE(connect(QStringLiteral("DATOS"), &err));
    ASSERT_EQ(err.number, 5172) << err.message.toStdString();
    ASSERT_FALSE(connect(QStringLiteral("DATOS"), &err));
    ASSERT_EQ(err.number, 926) << err.message.toStdString();
  }

  testsupport::TempDir tmp_;
  sqlsrv::InstanceSettings st_;
  std::shared_ptr<Instance> instance_;
};

TEST_F(Suspect, ANewDatabaseOfTheDroppedOnesNameStartsSound) {
  ASSERT_NO_FATAL_FAILURE(Damage());
  auto admin = connect(QStringLiteral("master"));
  ASSERT_TRUE(admin);
  ASSERT_NO_FATAL_FAILURE(Run(*admin, QStringLiteral("DROP DATABASE DATOS")));
  ASSERT_NO_FATAL_FAILURE(Run(*admin, QStringLiteral("CREATE DATABASE datos")));
  sqlsrv::Error err;
  auto s = connect(QStringLiteral("DATOS"), &err);
  ASSERT_TRUE(s) << err.number << " " << err.message.toStdString();
  Run(*s, QStringLiteral("CREATE TABLE N (A int)"));
}

// A file emptied or overwritten under a running server is never backed up
// as a good (empty) backup: BACKUP names the damage (5172, then 926 once
// the database is suspect) and closes with 3013, writes no device and
// records nothing in msdb; sys.databases calls the database SUSPECT.
TEST_F(Suspect, ADamagedFileIsNeverBackedUp) {
  struct Case {
    const char* database;
    QByteArray contents;  // what the data file is left holding
  };
  const Case cases[] = {{"VACIADA", QByteArray()}, {"PISADA", QByteArray(8192, 'x')}};
  auto admin = connect(QStringLiteral("master"));
  ASSERT_TRUE(admin);
  // A sound database backs up (and starts msdb's history).
  Run(*admin, QStringLiteral("BACKUP DATABASE DATOS TO DISK = '%1' WITH INIT, CHECKSUM")
                  .arg(tmp_.file(QStringLiteral("datos.bak"))));
  for (const Case& c : cases) {
    const QString db = QLatin1String(c.database);
    SCOPED_TRACE(c.database);
    Run(*admin, QStringLiteral("CREATE DATABASE %1\nUSE %1\nCREATE TABLE T (A int)\nINSERT INTO T VALUES (1)\nUSE master").arg(db));
    {
      QFile f(instance_->databaseFile(db));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      ASSERT_EQ(f.write(c.contents), c.contents.size());
    }
    const QString device = tmp_.file(db + QStringLiteral(".bak"));
    for (const int first : {5172, 926}) {
      const BatchResult r =
          admin->execute(QStringLiteral("BACKUP DATABASE %1 TO DISK = '%2' WITH INIT, CHECKSUM").arg(db, device));
      ASSERT_EQ(r.errors.size(), 2);
      EXPECT_EQ(r.errors.at(0).number, first) << r.errors.at(0).message.toStdString();
      EXPECT_EQ(r.errors.at(1).number, 3013);
      EXPECT_FALSE(QFile::exists(device));
    }
    const BatchResult state = admin->execute(
        QStringLiteral("SELECT state_desc FROM sys.databases WHERE name = '%1'\n"
                       "SELECT count(*) FROM msdb.dbo.backupset WHERE database_name = '%1'\n"
                       "SELECT state_desc FROM sys.databases WHERE name = 'DATOS'")
            .arg(db));
    ASSERT_TRUE(state.ok()) << state.errors.first().message.toStdString();
    ASSERT_EQ(state.resultSets.size(), 3);
    EXPECT_EQ(state.resultSets.at(0).rows.value(0).value(0).toString(), QStringLiteral("SUSPECT"));
    EXPECT_EQ(state.resultSets.at(1).rows.value(0).value(0).toInt(), 0);
    EXPECT_EQ(state.resultSets.at(2).rows.value(0).value(0).toString(), QStringLiteral("ONLINE"));
  }
}

// The record locks this process holds on `file`, as the kernel lists them
// (what other processes see).
int locksHeldOn(const QString& file) {
  struct stat st {};
  if (::stat(QFile::encodeName(file).constData(), &st) != 0) return -1;
  QFile f(QStringLiteral("/proc/locks"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  int n = 0;
  // "1: POSIX  ADVISORY  WRITE 1234 08:01:56789 1073741825 1073741825"
  for (const QString& line : QTextStream(&f).readAll().split(u'\n')) {
    const QStringList w = line.simplified().split(u' ');
    if (w.size() >= 8 && w.at(1) == u"POSIX" && w.at(4).toLongLong() == ::getpid() &&
        w.at(5).section(u':', 2).toULongLong() == quint64(st.st_ino))
      ++n;
  }
  return n;
}

// Looking a database over for damage, as every session that opens it does,
// leaves alone the locks other connections of the process hold on it: a
// transaction under way stays visible to other processes, and so does
// msdb's write-ahead log being in use (without that lock another process
// may take the log for unused, fold it in and remove it under this one).
TEST_F(Suspect, LookingForDamageKeepsTheLocksOfTheProcesssOtherConnections) {
  const QString datos = instance_->databaseFile(QStringLiteral("DATOS"));
  const QString msdb = instance_->databaseFile(QStringLiteral("msdb"));
  auto writer = connect(QStringLiteral("DATOS"));
  ASSERT_TRUE(writer);
  Run(*writer, QStringLiteral("BEGIN TRAN\nINSERT INTO T VALUES (2)"));
  const int held = locksHeldOn(datos), msdbHeld = locksHeldOn(msdb);
  ASSERT_GT(held, 0);
  ASSERT_GT(msdbHeld, 0);
  for (const QString& db : {QStringLiteral("DATOS"), QStringLiteral("master"), QStringLiteral("msdb")}) {
    auto other = connect(db);
    ASSERT_TRUE(other);
    Run(*other, QStringLiteral("SELECT count(*), max(state_desc) FROM master.dbo.sysdatabases"));
    EXPECT_EQ(locksHeldOn(datos), held) << db.toStdString();
    EXPECT_EQ(locksHeldOn(msdb), msdbHeld) << db.toStdString();
  }
  auto reader = connect(QStringLiteral("master"));
  ASSERT_TRUE(reader);
  Run(*reader, QStringLiteral("USE DATOS"));
  EXPECT_EQ(locksHeldOn(datos), held);
  Run(*writer, QStringLiteral("COMMIT"));
}

}  // namespace
