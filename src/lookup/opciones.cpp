#include "lookup/opciones.h"

#include "platform/textfile.h"

#include <QFile>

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
  if (!argumentos.isEmpty() && (argumentos.first().typeId() == QMetaType::QVariantList ||
                                argumentos.first().typeId() == QMetaType::QStringList)) {
    for (const QVariant& v : argumentos.first().toList()) r << textoOpcion(v);
    return r;
  }
  for (const QVariant& v : argumentos) r << textoOpcion(v);
  return r;
}

OpcionMarcada LeerOpcionMarcada(const QString& opcion) {
  return OpcionMarcada{opcion.mid(1), opcion.startsWith(QLatin1Char('1'))};
}

bool ExisteArchivo(const QString& ruta) {
  QFile f(QString(ruta).remove(QLatin1Char('"')));
  if (!f.open(QIODevice::ReadOnly)) return false;
  f.close();
  return true;
}

std::optional<QStringList> LineasArchivo(const QString& ruta) {
  const QString limpia = QString(ruta).remove(QLatin1Char('"'));
  if (!ExisteArchivo(limpia)) return std::nullopt;
  const std::optional<QStringList> l = plat::readLines(limpia, plat::LineEnds::CrLfOrCr, nullptr);
  return l.value_or(QStringList());
}

int AnchoVentanaOpciones(int largoMaximo, int anchoPantalla) {
  const long w = 120L * largoMaximo;
  return w < anchoPantalla ? int(w) : anchoPantalla;
}

}  // namespace lookup
