#pragma once
// The status report of one pass of a backup run: its sixteen values, the
// outcome and message of a delivered or failed backup, and the gigabyte
// figures as the report writes them.

#include <QString>
#include <QStringList>

namespace engine {

struct InformeBackup {
  QString codigoCliente, servidor, base;
  bool completo = false;
  QString resultado;  // "OK", "ADVERTENCIA", "ERROR"
  QString mensaje;
  QString equipo, versionEdicion, versionSistema, tamanio;
  double cLibre = 0, cTotal = 0, dLibre = 0, dTotal = 0;
};

// Bytes as gigabytes the way the report computes them: the byte count as a
// currency amount (four decimals), divided by 1024 three times, each
// quotient rounded to four decimals half to even on its exact value.
double GigasDeBytes(double bytes);

// A figure with "." as decimal separator, no grouping, no trailing zeros and
// no zero before the point ("57.1234", "120", ".5").
QString TextoGB(double valor);

// The sixteen values in the report's order.
QStringList CamposInforme(const InformeBackup& i);

// Outcome of a delivered backup: "OK"/"CORRECTO" when nothing failed;
// otherwise "ADVERTENCIA" with "Backup SQL correcto, pero fallo la subida: "
// + the upload errors, and with the system databases whose backup is
// missing named ("Backup SQL correcto, pero fallo el backup de: master").
// `otrosFallos` are further finished texts of what failed (packing, cloud
// copy), each one more part of the message.
void ResultadoEntrega(InformeBackup& i, const QString& erroresSubida, const QStringList& sistemaFallido,
                      const QStringList& otrosFallos = {});

// Outcome of a failed backup: "ERROR" with the client log's name; when the
// backup batch could not even be started, with why instead (no log was
// written to look at).
void ResultadoFallo(InformeBackup& i, const QString& logCliente, const QString& sinIniciar = QString());

}  // namespace engine
