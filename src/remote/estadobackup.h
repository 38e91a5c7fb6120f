#pragma once
// The backup-status report to the central web application: one form post to
// UrlCore() + "/api/vb6/backup-status" with the "X-Api-Key" header. Best
// effort: a failure is only a false result, nothing is shown or logged.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace remote {

// The names of the seventeen form fields, in order.
const QStringList& CamposEstadoBackup();

// The form body: the sixteen given values (missing ones sent empty) and the
// seventeenth, the date and time "yyyy-MM-dd hh:mm:ss", each encoded with
// CodificarUrl.
QByteArray CuerpoEstadoBackup(const QStringList& campos, const QDateTime& momento);

// Sends the report of the sixteen fields (field 17 is made here, from the
// program's clock). True when the service answered 200 to 299. More than
// sixteen values is a caller's mistake and sends nothing; so is an empty API
// key (none configured, or one the key file cannot decode).
bool ReportarEstadoBackup(const QStringList& campos);

}  // namespace remote
