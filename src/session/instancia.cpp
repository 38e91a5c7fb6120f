#include "session/instancia.h"

#include <QDir>
#include <QLockFile>

#include <memory>
#include <optional>

namespace session {
namespace {

struct EstadoInstancia {
  std::unique_ptr<QLockFile> bloqueo;
  std::optional<bool> previa;
};

EstadoInstancia& estado() {
  static EstadoInstancia e;
  return e;
}

}  // namespace

QString RutaBloqueoInstancia() {
  const QString env = qEnvironmentVariable("ZQ_INSTANCE_LOCK");
  if (!env.isEmpty()) return env;
  return QDir::tempPath() + QStringLiteral("/zq-backup-instance.lock");
}

bool InstanciaPrevia(QString& nombreEjecutable) {
  if (!nombreEjecutable.contains(QStringLiteral(".exe"), Qt::CaseInsensitive))
    nombreEjecutable += QStringLiteral(".exe");
  EstadoInstancia& e = estado();
  if (e.previa) return *e.previa;
  auto lock = std::make_unique<QLockFile>(RutaBloqueoInstancia());
  // A running holder is never treated as stale however long it runs; only a
  // holder whose process is gone (or is another program) loses the lock.
  lock->setStaleLockTime(0);
  if (lock->tryLock(0)) {
    e.bloqueo = std::move(lock);
    e.previa = false;
    return false;
  }
  switch (lock->error()) {
    case QLockFile::LockFailedError:
      e.previa = true;
      return true;
    default:
      // No permission, unknown error: the test itself failed; skip it.
      e.previa = false;
      return false;
  }
}

void LiberarInstancia() {
  EstadoInstancia& e = estado();
  if (e.bloqueo) e.bloqueo->unlock();
  e.bloqueo.reset();
  e.previa.reset();
}

}  // namespace session
