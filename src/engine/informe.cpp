/*
 * Works out the report's gigabyte figures, picks the outcome of a backup pass and flattens the
 * report into a list. ResultadoEntrega and ResultadoFallo each overwrite resultado and mensaje, so
 * the last one called decides. CamposInforme copies the struct as it stands and checks nothing, so
 * the outcome must be set before it is called.
 */
#include "engine/informe.h"

#include "platform/regional.h"

#include <algorithm>

namespace engine {

namespace {
// A qint64 is too narrow here: the factor 10000 would overflow it from about 922 TB of bytes
// upwards.
__extension__ typedef __int128 Entero128;
}  // namespace

double GigasDeBytes(double bytes) {
  // In ten-thousandths, as a currency amount holds it; wide enough for any
  // disk a double counts exactly. A byte count is never negative.
  Entero128 v = static_cast<Entero128>(static_cast<qint64>(std::max(bytes, 0.0))) * 10000;
  for (int i = 0; i < 3; ++i) {
    // A remainder of exactly 512 goes to the even quotient: v = 1536 gives q = 1 and becomes 2,
    // while v = 2560 gives q = 2 and stays 2. 1610612736 bytes end as 15000, that is 1.5.
    const Entero128 q = v / 1024, r = v % 1024;
    v = r * 2 > 1024 || (r * 2 == 1024 && q % 2 != 0) ? q + 1 : q;
  }
  return static_cast<double>(static_cast<qint64>(v)) / 10000.0;
}

QString TextoGB(double valor) {
  QString t = plat::regional::numberToSqlText(valor);
  // "0.5" becomes ".5" and "-0.25" becomes "-.25"; a plain "0" has no point and stays.
  if (t.startsWith(QLatin1String("0."))) t.remove(0, 1);
  else if (t.startsWith(QLatin1String("-0."))) t.remove(1, 1);
  return t;
}

QStringList CamposInforme(const InformeBackup& i) {
  // Values are told apart by position alone. The two empty texts hold places eight and nine, so
  // that versionEdicion stays tenth.
  return {i.codigoCliente,
          i.servidor,
          i.base,
          i.completo ? QStringLiteral("COMPLETO") : QStringLiteral("DIFERENCIAL"),
          i.resultado,
          i.mensaje,
          i.equipo,
          QString(),
          QString(),
          i.versionEdicion,
          i.versionSistema,
          i.tamanio,
          TextoGB(i.cLibre),
          TextoGB(i.cTotal),
          TextoGB(i.dLibre),
          TextoGB(i.dTotal)};
}

void ResultadoEntrega(InformeBackup& i, const QString& erroresSubida, const QStringList& sistemaFallido,
                      const QStringList& otrosFallos) {
  if (erroresSubida.isEmpty() && sistemaFallido.isEmpty() && otrosFallos.isEmpty()) {
    i.resultado = QStringLiteral("OK");
    i.mensaje = QStringLiteral("CORRECTO");
    return;
  }
  i.resultado = QStringLiteral("ADVERTENCIA");
  QStringList partes;
  if (!sistemaFallido.isEmpty())
    partes << QStringLiteral("Backup SQL correcto, pero fallo el backup de: ") + sistemaFallido.join(QStringLiteral(", "));
  // Finished texts go between the databases and the upload, giving for example "...el backup de:
  // master, msdb | <otro fallo> | ...la subida: <error>".
  partes << otrosFallos;
  if (!erroresSubida.isEmpty()) partes << QStringLiteral("Backup SQL correcto, pero fallo la subida: ") + erroresSubida;
  i.mensaje = partes.join(QStringLiteral(" | "));
}

void ResultadoFallo(InformeBackup& i, const QString& logCliente, const QString& sinIniciar) {
  i.resultado = QStringLiteral("ERROR");
  i.mensaje = sinIniciar.isEmpty()
                  ? QStringLiteral("Fallo la ejecucion del backup, revisar log local: ") + logCliente
                  : QStringLiteral("Fallo la ejecucion del backup, no se pudo iniciar el lote: ") + sinIniciar;
}

}  // namespace engine
