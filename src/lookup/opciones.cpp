/*
 * Prepares what the pickers show: it turns arguments into texts, splits off a check flag, reads a
 * file's lines and computes a width. LineasArchivo first tests that the file opens, so one that
 * does not gives nullopt, while one that opens but cannot be read as settings gives an empty list.
 */
#include "lookup/opciones.h"

#include "platform/settingsfile.h"
#include "platform/textfile.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace lookup {

namespace {
QString textoOpcion(const QVariant& v) {
  if (v.typeId() == QMetaType::QString) return v.toString();
  if (v.canConvert<QString>() && v.isValid() && !v.isNull()) return v.toString();
  return QString();
}
}  // namespace

QStringList ListaOpciones(const QVariantList& argumentos) {
  QStringList r;
  if (!argumentos.isEmpty() &&
      (argumentos.first().typeId() == QMetaType::QVariantList || argumentos.first().typeId() == QMetaType::QStringList)) {
    for (const QVariant& v : argumentos.first().toList()) r << textoOpcion(v);
    return r;
  }
  for (const QVariant& v : argumentos) r << textoOpcion(v);
  return r;
}

// The first character is dropped whatever it is: "1Rojo" gives "Rojo" marked, "0Rojo" gives "Rojo"
// unmarked, and an empty option stays empty and unmarked.
OpcionMarcada LeerOpcionMarcada(const QString& opcion) {
  return OpcionMarcada{opcion.mid(1), opcion.startsWith(QLatin1Char('1'))};
}

bool ExisteArchivo(const QString& ruta) {
  // Opened without blocking: a FIFO under the name is never waited on.
  const int fd = ::open(QFile::encodeName(QString(ruta).remove(QLatin1Char('"'))).constData(),
                        O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::optional<QStringList> LineasArchivo(const QString& ruta) {
  const QString limpia = QString(ruta).remove(QLatin1Char('"'));
  if (!ExisteArchivo(limpia)) return std::nullopt;
  // A list is a settings file: not a regular file, or too large, reads as
  // no lines.
  const std::optional<QStringList> l = plat::readSettingsLines(limpia, plat::LineEnds::CrLfOrCr, nullptr);
  return l.value_or(QStringList());
}

int AnchoVentanaOpciones(int largoMaximo, int anchoPantalla) {
  // Computed as long and narrowed only when below the screen's width: 20 characters ask for 2400.
  const long w = 120L * largoMaximo;
  return w < anchoPantalla ? int(w) : anchoPantalla;
}

}  // namespace lookup
