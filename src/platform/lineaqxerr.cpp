/*
 * Turns an error and its answer into one log line: the first two functions prepare the routine and
 * answer texts that lineaQxErr joins, and no state is shared, so the accent choice is passed to
 * both palabraRespuestaQxErr and lineaQxErr.
 */
#include "platform/lineaqxerr.h"

#include "platform/vb.h"

#include <QLocale>

namespace plat {

QString parteRutinaQxErr(const QString& rutina) {
  // Without this return an empty label would leave a lone "-" after the trim.
  if (rutina.isEmpty()) return {};
  return vb::rtrim(QStringLiteral("- ") + rutina);
}

QString palabraRespuestaQxErr(int respuesta, bool acentuado) {
  switch (respuesta) {
    case 4: return QStringLiteral("Reintentar");
    case 5: return QStringLiteral("Ignorar");
    case 3: return QStringLiteral("Abortar");
    case 2: return QStringLiteral("Cancelar");
    case 6: return acentuado ? QStringLiteral("Sí") : QStringLiteral("Si");
    case 7: return QStringLiteral("No");
    default: return {};
  }
}

QString lineaQxErr(const QDateTime& cuando, const QString& parteRutina, const QString& mensaje, const QString& palabra,
                   bool acentuado) {
  const QLocale c = QLocale::c();
  // An empty routine part leaves two blanks between "Rutina:" and "Mensaje".
  return c.toString(cuando.date(), QStringLiteral("MM-dd-yyyy")) + QLatin1Char(' ') +
         c.toString(cuando.time(), QStringLiteral("HH:mm:ss")) + QStringLiteral(" Rutina: ") + vb::trim(parteRutina) +
         QStringLiteral(" Mensaje ") + vb::trim(mensaje) +
         (acentuado ? QStringLiteral(" Respondió : ") : QStringLiteral(" Respondio : ")) + palabra + QStringLiteral("\r\n");
}

}  // namespace plat
