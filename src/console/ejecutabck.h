#pragma once
// The backup request: every ticked database of the list, one after the
// other, each re-pointing the session to that database and running the
// engine's backup of it.
//
// Each row's session string carries no password: the session start takes
// the database's stored credentials. A row whose session cannot be started
// (an unreachable server, a database that does not open, a name that does
// not fit a session string) is skipped with the outcome "ERROR"; it never
// backs up the database of the row before it. The outcome of a row that ran
// is what the run recorded in the database's configuration table
// (ULTIMO_BCK_ESTADO of the table the session chose), unless the run's own
// report of a recorded "OK" said "ADVERTENCIA" or "ERROR" (packing, cloud
// copy or upload failed): then that, with the report's message.

#include <QList>
#include <QString>

#include <optional>

namespace console {

struct FilaRespaldo {
  QString base;      // the row text
  QString servidor;  // sub-item 2
  QString alias;     // sub-item 4
  bool marcada = false;
};

struct ResultadoRespaldo {
  QString base;
  QString estado;  // "OK", "ADVERTENCIA", "ERROR", ...
  QString error;   // the recorded error text, or why the row was skipped
};

// The backup folder of a database: the destination with one trailing
// separator and the database's name.
QString CarpetaRespaldo(const QString& destino, const QString& base);

// Runs the ticked rows in order. `completo` forces full backups. The
// session's gParametroAdicional holds each row's string before its session
// start, as the session start reads it.
// With `rechazo` (why the destination is refused), no backup runs: each
// row's database records that error and reports it (MotorBackup::Rechazar).
// The destination is made private (0700) when it is made, or tightened to
// 0700 when it is the account's own and others could read it (noted once
// in the error log).
QList<ResultadoRespaldo> EjecutaBckFilas(const QList<FilaRespaldo>& filas, const QString& destino, bool completo,
                                         const std::optional<QString>& rechazo = std::nullopt);

// Every outcome "OK".
bool TodoCorrecto(const QList<ResultadoRespaldo>& r);

}  // namespace console
