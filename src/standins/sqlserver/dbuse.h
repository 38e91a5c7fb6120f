#pragma once
// Which databases sessions are using, across processes: a session holds a
// shared lock on its current database's use file (in the instance folder)
// for as long as that database is current, and RESTORE asks for the
// exclusive lock to know whether anyone else is in it (SQL Server's 3101).
// The lock files are never the database files themselves, so SQLite's own
// locks are never disturbed.

#include <QString>

namespace sqlsrv::detail {

class DatabaseUse {
 public:
  DatabaseUse() = default;
  ~DatabaseUse();
  DatabaseUse(const DatabaseUse&) = delete;
  DatabaseUse& operator=(const DatabaseUse&) = delete;

  // Moves the session's use to `database` of the instance in `folder`
  // (an empty database: none).
  void set(const QString& folder, const QString& database);

  // The lock file of a database.
  static QString lockPath(const QString& folder, const QString& database);
  // True when some session (this process or another) holds the database.
  static bool inUse(const QString& folder, const QString& database);

 private:
  int fd_ = -1;
  QString database_;
};

}  // namespace sqlsrv::detail
