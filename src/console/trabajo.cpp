/*
 * Builds the backup job script for the database of the connection from DBPrincipal, runs it there
 * and returns the message for the operator; the log's logical name is read first because the job
 * shrinks that file.
 */
#include "console/trabajo.h"

#include "console/textos.h"
#include "data/db_dll.h"

namespace console {

QString ArchivoLogPrincipal() {
  data::DB_Dll& db = data::DBPrincipal();
  QString log;
  ado::Recordset rs = db.gCnn.Execute(QStringLiteral("EXEC SP_HELPFILE"));
  if (rs.State() != ado::adStateOpen) return log;
  while (!rs.Eof()) {
    // With several log files the last one listed wins; with none the result stays empty.
    if (rs.value(QStringLiteral("USAGE")).toString().trimmed().compare(QStringLiteral("LOG ONLY"), Qt::CaseInsensitive) == 0)
      log = rs.value(QStringLiteral("Name")).toString().trimmed();
    rs.MoveNext();
  }
  db.CierraRecordset(rs);
  return log;
}

QString GenerarTrabajoSQL(const QString& destino, const std::array<QString, 7>& horas) {
  data::DB_Dll& db = data::DBPrincipal();
  const QString script = ScriptTrabajo(DatosTrabajo{db.gDBName, destino, ArchivoLogPrincipal(), horas});
  db.gCnn.Execute(script);
  const ado::Errors& e = db.gCnn.Errors();
  // The first error with a nonzero number decides the message; entries with number 0 are skipped.
  for (const ado::Error& x : e.list())
    if (x.Number != 0)
      return x.Description + QStringLiteral("\r\nCompruebe la ruta especificada\r\nNo se aplicaron los Cambios");
  return QStringLiteral("Proceso Finalizado");
}

}  // namespace console
