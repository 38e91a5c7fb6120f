#pragma once
// Sets or clears an environment variable for the life of the object and puts
// back what was there before (set, to its old value, or unset). Guards nest.
// Every suite changes the environment through this, so a test never leaks a
// setting into the next one.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

namespace testsupport {

class ScopedEnv {
 public:
  // A null value clears the variable for the scope.
  ScopedEnv(const char* name, const QByteArray& value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    if (value.isNull())
      qunsetenv(name);
    else
      qputenv(name, value);
  }
  ScopedEnv(const char* name, const QString& value)
      : ScopedEnv(name, value.isNull() ? QByteArray() : QFile::encodeName(value)) {}
  ScopedEnv(const char* name, const char* value) : ScopedEnv(name, value ? QByteArray(value) : QByteArray()) {}
  ~ScopedEnv() {
    if (had_)
      qputenv(name_, old_);
    else
      qunsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

}  // namespace testsupport
