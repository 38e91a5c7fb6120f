#pragma once
// The Oracle dialect: translation of one SQL Server statement, and the
// script runner that cuts a SQL Server style script into statements and runs
// them one by one on an Oracle connection.

#include <QString>

#include <functional>
#include <optional>

namespace data {

// Translation of a statement that will run on Oracle (the caller decides
// whether the connection is an Oracle one). Throws ErrorArgumento where the
// text cannot be translated (a TOP limit without a blank after it, a quote
// without its closing one).
QString TraduceOracle(const QString& valor);

// Normalises a script in place: SET NOCOUNT and GO removed, line breaks
// made blanks, transaction statements in their short form.
void NormalizaScriptOracle(QString& script);

// Where the first statement of a script starts and where the next one
// starts (0-based; siguiente is the script's length for the last one).
struct TramoScript {
  qsizetype inicio = 0;
  qsizetype siguiente = 0;
};
std::optional<TramoScript> PrimeraSentenciaOracle(const QString& script);

// What the script runner does on the connection.
struct EjecutorOracle {
  std::function<void()> iniciaTransaccion;
  std::function<void()> confirmaTransaccion;
  std::function<void()> deshaceTransaccion;
  // Runs one statement; returns the records it affected. Throws on failure.
  std::function<long(const QString&)> ejecuta;
  std::function<QString(const QString&)> traduce;
};

// Runs the script: normalises it, then executes statement after statement.
// The script variable always holds what is left to run (the failing
// statement included when one throws); the count grows by what each
// statement affected.
void EjecutaScriptOracle(QString& script, long& registrosAfectados, const EjecutorOracle& ejecutor);

}  // namespace data
