// Any text given to the embedded SQL Server as a batch gives rows or errors:
// never a crash, a hang or an exception escaping the engine.
#include "standins/sqlserver/engine.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

sqlsrv::Session* session() {
  static QTemporaryDir dir;
  static std::shared_ptr<sqlsrv::Instance> instance;
  static std::unique_ptr<sqlsrv::Session> s;
  if (!s) {
    sqlsrv::InstanceSettings st;
    st.folder = dir.filePath(QStringLiteral("instance"));
    st.saPassword = QStringLiteral("fuzz-password");
    instance = sqlsrv::Instance::open(st);
    if (!instance) abort();
    sqlsrv::Error err;
    s = instance->connect(QStringLiteral("sa"), QStringLiteral("fuzz-password"), QString(), &err);
    if (!s) abort();
    s->execute(QStringLiteral("CREATE DATABASE FUZZ"));
    s->execute(QStringLiteral("USE FUZZ\nCREATE TABLE T (Id int IDENTITY(1,1) PRIMARY KEY, Nombre varchar(20), Alta datetime)\n"
                              "INSERT INTO T (Nombre, Alta) VALUES ('uno', GETDATE())"));
  }
  return s.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sqlsrv::Session* s = session();
  s->setCommandTimeout(2);
  const QString batch = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  // Statements that would throw the fixture away are left out.
  const QString upper = batch.toUpper();
  if (upper.contains(QLatin1String("DROP")) || upper.contains(QLatin1String("USE")) || upper.contains(QLatin1String("TRAN")))
    return 0;
  const sqlsrv::BatchResult r = s->execute(batch);
  for (const auto& e : r.errors)
    if (e.message.isNull()) abort();
  if (s->inTransaction()) s->execute(QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK"));
  return 0;
}
