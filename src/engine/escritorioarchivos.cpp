#include "engine/escritorioarchivos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace engine {
namespace {

class SinEscritorio final : public EscritorioArchivos {
 public:
  bool DibujarIcono(const QString&, qint32, qint32, qint32, qint32, qint32) override { return false; }
  QVariant Icono(qint32, const QString&) override { return QVariant(); }
  QString ElegirCarpeta(qint32, const QString&) override { return QString(); }
};

QStringList Carpetas(const char* variable, const QString& porDefecto, bool varias) {
  const QString valor = qEnvironmentVariable(variable);
  if (valor.isEmpty()) return {porDefecto};
  return varias ? valor.split(QLatin1Char(':'), Qt::SkipEmptyParts) : QStringList{valor};
}

// The folders that may hold mimeapps.list, most important first.
QStringList CarpetasMimeapps() {
  const QString casa = QDir::homePath();
  QStringList r;
  r << Carpetas("XDG_CONFIG_HOME", casa + QStringLiteral("/.config"), false);
  r << Carpetas("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"), true);
  for (const QString& d : Carpetas("XDG_DATA_HOME", casa + QStringLiteral("/.local/share"), false))
    r << d + QStringLiteral("/applications");
  for (const QString& d : Carpetas("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"), true))
    r << d + QStringLiteral("/applications");
  return r;
}

QStringList CarpetasAplicaciones() {
  const QString casa = QDir::homePath();
  QStringList r;
  for (const QString& d : Carpetas("XDG_DATA_HOME", casa + QStringLiteral("/.local/share"), false))
    r << d + QStringLiteral("/applications");
  for (const QString& d : Carpetas("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"), true))
    r << d + QStringLiteral("/applications");
  return r;
}

// The entries of one key of a group of a desktop-style file ("a;b;").
QStringList Valores(const QString& archivo, const QString& grupo, const QString& clave) {
  QFile f(archivo);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  bool dentro = false;
  while (!f.atEnd()) {
    const QString linea = QString::fromUtf8(f.readLine()).trimmed();
    if (linea.startsWith(QLatin1Char('['))) {
      dentro = linea == QLatin1Char('[') + grupo + QLatin1Char(']');
      continue;
    }
    if (!dentro) continue;
    const qsizetype igual = linea.indexOf(QLatin1Char('='));
    if (igual > 0 && linea.left(igual).trimmed() == clave)
      return linea.mid(igual + 1).trimmed().split(QLatin1Char(';'), Qt::SkipEmptyParts);
  }
  return {};
}

// The .desktop file of an application id, by the XDG rule: a "-" in the id
// may stand for a subfolder.
QString ArchivoEscritorio(const QString& id) {
  for (const QString& carpeta : CarpetasAplicaciones()) {
    const QString directo = carpeta + QLatin1Char('/') + id;
    if (QFileInfo(directo).isFile()) return directo;
    const QString conCarpetas = carpeta + QLatin1Char('/') + QString(id).replace(QLatin1Char('-'), QLatin1Char('/'));
    if (QFileInfo(conCarpetas).isFile()) return conCarpetas;
  }
  return {};
}

// The program an entry's Exec line starts, found on the PATH when it is a
// bare name; empty when it cannot be found.
QString ProgramaDeEntrada(const QString& desktop) {
  const QStringList exec = Valores(desktop, QStringLiteral("Desktop Entry"), QStringLiteral("Exec"));
  if (exec.isEmpty()) return {};
  QString primero = exec.join(QLatin1Char(';')).trimmed();
  // The first word (a quoted first word keeps its blanks).
  if (primero.startsWith(QLatin1Char('"'))) {
    const qsizetype fin = primero.indexOf(QLatin1Char('"'), 1);
    primero = fin > 0 ? primero.mid(1, fin - 1) : primero.mid(1);
  } else {
    primero = primero.section(QLatin1Char(' '), 0, 0);
  }
  if (primero.isEmpty()) return {};
  if (QDir::isAbsolutePath(primero)) return QFileInfo(primero).isExecutable() ? primero : QString();
  return QStandardPaths::findExecutable(primero);
}

}  // namespace

EscritorioArchivos& Escritorio() { return plat::Service<EscritorioArchivos>::get(); }

QString ProgramaPorDefecto(const QString& ruta) {
  const QFileInfo info(ruta);
  if (ruta.isEmpty() || !info.exists()) return {};
  const QMimeType tipo = QMimeDatabase().mimeTypeForFile(info);
  QStringList tipos{tipo.name()};
  tipos << tipo.aliases() << tipo.allAncestors();
  // The first type with a default that names an installed application,
  // its own before those it derives from.
  for (const QString& t : tipos) {
    for (const QString& carpeta : CarpetasMimeapps()) {
      const QString lista = carpeta + QStringLiteral("/mimeapps.list");
      if (!QFileInfo(lista).isFile()) continue;
      for (const QString& id : Valores(lista, QStringLiteral("Default Applications"), t)) {
        const QString desktop = ArchivoEscritorio(id);
        if (desktop.isEmpty()) continue;
        const QString programa = ProgramaDeEntrada(desktop);
        if (!programa.isEmpty()) return programa;
      }
    }
  }
  return {};
}

}  // namespace engine

template <>
engine::EscritorioArchivos& plat::DefaultService<engine::EscritorioArchivos>::get() {
  static engine::SinEscritorio s;
  return s;
}
