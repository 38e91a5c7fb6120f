#pragma once
// Recording stand-ins for the system's scheduler commands in a test folder:
// "systemctl" (answers, logs every call, lists the zq-backup timers of the
// unit folder), "crontab" (-l / - over a file), "loginctl" (reports the
// lingering the test chose). Tests point the scheduler stand-in at them,
// directly or through the installation settings, so no test ever touches
// the real timers or crontab.

#include "platform/instalacion.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QString>

namespace testsupport {

class ProgramadorGrabador {
 public:
  ProgramadorGrabador(const TempDir& dir, const QString& carpeta, const QString& permanencia = QStringLiteral("no"))
      : dir_(dir), carpeta_(carpeta) {
    ordenes = dir.file(carpeta + QStringLiteral("/ordenes.log"));
    unidades = dir.file(carpeta + QStringLiteral("/unidades"));
    tareas = dir.file(carpeta + QStringLiteral("/tareas"));
    cron = dir.file(carpeta + QStringLiteral("/cron.d"));
    tablaCron = dir.file(carpeta + QStringLiteral("/crontab.txt"));
    crontab = ejecutable(QStringLiteral("crontab"),
                         QStringLiteral("#!/bin/sh\necho \"crontab $*\" >> '%1'\nif [ \"$1\" = -l ]; then\n  [ -f '%2' ] "
                                        "|| { echo 'no crontab for prueba' >&2; exit 1; }\n  cat '%2'\nelif [ \"$1\" = "
                                        "- ]; then\n  cat > '%2'\nfi\n")
                             .arg(ordenes, tablaCron));
    systemctl = ejecutable(
        QStringLiteral("systemctl"),
        QStringLiteral("#!/bin/sh\necho \"systemctl $*\" >> '%1'\ncase \" $* \" in *\" list-unit-files \"*)\n  for f "
                       "in '%2'/zq-backup-*.timer; do [ -f \"$f\" ] && echo \"$(basename \"$f\") enabled "
                       "enabled\"; done;;\nesac\nexit 0\n")
            .arg(ordenes, unidades));
    loginctl = ejecutable(QStringLiteral("loginctl"),
                          QStringLiteral("#!/bin/sh\necho \"loginctl $*\" >> '%1'\necho %2\n").arg(ordenes, permanencia));
  }

  // The installation settings that send the program's scheduler here:
  // `modo` automatico|systemd|crontab, `ambito` usuario|sistema.
  void EnInstalacion(const QString& modo, const QString& ambito) const {
    plat::GrabarValorInstalacion(QStringLiteral("Programador/Modo"), modo);
    plat::GrabarValorInstalacion(QStringLiteral("Programador/Ambito"), ambito);
    plat::GrabarValorInstalacion(QStringLiteral("Programador/Systemctl"), systemctl);
    plat::GrabarValorInstalacion(QStringLiteral("Programador/Crontab"), crontab);
    plat::GrabarValorInstalacion(QStringLiteral("Programador/Loginctl"), loginctl);
    plat::GrabarValorInstalacion(QStringLiteral("Programador/CarpetaUnidades"), unidades);
    plat::GrabarValorInstalacion(QStringLiteral("Programador/CarpetaCron"), cron);
    plat::GrabarValorInstalacion(QStringLiteral("Programador/CarpetaTareas"), tareas);
  }

  QString Ordenes() const {
    QFile f(ordenes);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  QString TablaCron() const {
    QFile f(tablaCron);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

  QString systemctl, crontab, loginctl;
  QString unidades, tareas, cron, tablaCron, ordenes;

 private:
  QString ejecutable(const QString& nombre, const QString& texto) const {
    const QString ruta = dir_.write(carpeta_ + QStringLiteral("/bin/") + nombre, texto.toUtf8());
    QFile::setPermissions(ruta, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return ruta;
  }

  const TempDir& dir_;
  QString carpeta_;
};

}  // namespace testsupport
