#pragma once
// Sets or clears an environment variable for the life of the object and puts
// back what was there before (set, to its old value, or unset). Guards nest.
// Every suite changes the environment through this, so a test never leaks a
// setting into the next one.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <initializer_list>
#include <list>
#include <utility>

namespace testsupport {

class ScopedEnv {
 public:
  // A null value clears the variable for the scope.
  ScopedEnv(const char* name, const QByteArray& value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    set(value);
  }
  ScopedEnv(const char* name, const QString& value) : ScopedEnv(name, encode(value)) {}
  ScopedEnv(const char* name, const char* value) : ScopedEnv(name, value ? QByteArray(value) : QByteArray()) {}
  // Leaves the variable as it is for now (a test gives it values with set()).
  explicit ScopedEnv(const char* name) : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {}
  ~ScopedEnv() {
    if (had_) qputenv(name_.constData(), old_);
    else qunsetenv(name_.constData());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // Gives the variable another value (null: clears it) within the same
  // scope; the end of the scope still puts back what was there first.
  void set(const QByteArray& value) {
    if (value.isNull()) qunsetenv(name_.constData());
    else qputenv(name_.constData(), value);
  }
  void set(const QString& value) { set(encode(value)); }
  void set(const char* value) { set(value ? QByteArray(value) : QByteArray()); }

  const QByteArray& name() const { return name_; }

 private:
  static QByteArray encode(const QString& value) { return value.isNull() ? QByteArray() : QFile::encodeName(value); }

  QByteArray name_;
  bool had_;
  QByteArray old_;
};

// Several variables for one scope, set in order and put back in reverse
// order; a null value clears its variable.
class ScopedEnvs {
 public:
  ScopedEnvs() = default;
  ScopedEnvs(std::initializer_list<std::pair<const char*, QByteArray>> vars) {
    for (const auto& [name, value] : vars) set(name, value);
  }
  ScopedEnvs(const ScopedEnvs&) = delete;
  ScopedEnvs& operator=(const ScopedEnvs&) = delete;
  ~ScopedEnvs() {
    while (!guards_.empty()) guards_.pop_back();
  }

  // Sets one more variable (or gives one already set here another value).
  void set(const char* name, const QByteArray& value) {
    for (ScopedEnv& g : guards_) {
      if (g.name() == name) {
        g.set(value);
        return;
      }
    }
    guards_.emplace_back(name, value);
  }
  void set(const char* name, const QString& value) { set(name, value.isNull() ? QByteArray() : QFile::encodeName(value)); }
  void set(const char* name, const char* value) { set(name, value ? QByteArray(value) : QByteArray()); }

 private:
  std::list<ScopedEnv> guards_;
};

}  // namespace testsupport
