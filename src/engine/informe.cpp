#include "engine/informe.h"

#include "platform/regional.h"

namespace engine {

QString TextoGB(double valor) {
  QString t = plat::regional::numberToSqlText(valor);
  if (t.startsWith(QLatin1String("0."))) t.remove(0, 1);
  else if (t.startsWith(QLatin1String("-0."))) t.remove(1, 1);
  return t;
}

QStringList CamposInforme(const InformeBackup& i) {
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
  partes << otrosFallos;
  if (!erroresSubida.isEmpty()) partes << QStringLiteral("Backup SQL correcto, pero fallo la subida: ") + erroresSubida;
  i.mensaje = partes.join(QStringLiteral(" | "));
}

void ResultadoFallo(InformeBackup& i, const QString& logCliente) {
  i.resultado = QStringLiteral("ERROR");
  i.mensaje = QStringLiteral("Fallo la ejecucion del backup, revisar log local: ") + logCliente;
}

}  // namespace engine
