#pragma once
// A test on the embedded server: a fresh instance in a temporary folder, a
// session of its administrator, and a database of the test's own made and
// in use. Subclasses call open() from their SetUp.
#include "standins/sqlserver/engine.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

class EmbeddedDb : public ::testing::Test {
 protected:
  void open(const QString& database) {
    sqlsrv::InstanceSettings st;
    st.folder = tmp_.file(QStringLiteral("instance"));
    st.saPassword = QStringLiteral("S3cret-sa");
    QString why;
    instance_ = sqlsrv::Instance::open(st, &why);
    ASSERT_TRUE(instance_) << why.toStdString();
    sqlsrv::Error err;
    s_ = instance_->connect(QStringLiteral("sa"), st.saPassword, QStringLiteral("master"), &err);
    ASSERT_TRUE(s_) << err.message.toStdString();
    const sqlsrv::BatchResult r = s_->execute(QStringLiteral("CREATE DATABASE %1\nUSE %1").arg(database));
    ASSERT_TRUE(r.ok()) << r.errors.first().message.toStdString();
  }

  TempDir tmp_;
  std::shared_ptr<sqlsrv::Instance> instance_;
  std::unique_ptr<sqlsrv::Session> s_;
};

}  // namespace testsupport
