/*
 * Opens a server instance in a temporary folder, connects as sa and runs one SELECT, each step
 * asserted before the next one uses its result.
 */
#include "platform/sqlserver/engine.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

TEST(SqlServerSmoke, ConnectAndSelect) {
  testsupport::TempDir tmp;
  sqlsrv::InstanceSettings st;
  st.folder = tmp.file("inst");
  st.saPassword = "secret";
  QString why;
  auto inst = sqlsrv::Instance::open(st, &why);
  ASSERT_TRUE(inst) << why.toStdString();
  sqlsrv::Error err;
  auto s = inst->connect("sa", "secret", "", &err);
  ASSERT_TRUE(s) << err.message.toStdString();
  // Covers both meanings of +: addition and concatenation.
  auto r = s->execute("SELECT 1 + 1 AS two, 'a' + 'b' AS ab");
  ASSERT_TRUE(r.ok()) << r.errors.first().message.toStdString();
  ASSERT_EQ(r.resultSets.size(), 1);
  EXPECT_EQ(r.resultSets[0].rows[0][0].toInt(), 2);
  EXPECT_EQ(r.resultSets[0].rows[0][1].toString(), "ab");
}
