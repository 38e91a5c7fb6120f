// A database found damaged is refused (926) from then on in this process,
// but only while it stands: a new database of the same name opens without
// restarting the server.
#include "standins/sqlserver/engine.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>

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

}  // namespace
