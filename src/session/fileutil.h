#pragma once
// File tests, file copy and the server's clock.

#include <QDateTime>
#include <QString>

namespace session {

// A readable file at the path, with every double quote removed first.
bool ExisteArchivo(const QString& RutaArchivo);
// A readable file at the path taken literally.
bool ArchivoAccesible(const QString& RutaArchivo);
// Copies the source over the destination (created or replaced). The copy is
// made beside the destination and takes its place only when complete, so a
// failure leaves the destination as it was. Any size.
bool CopiarArchivo(const QString& ArchivoOrigen, const QString& ArchivoDestino);
// The database server's date and time to the second; when it cannot be read,
// FECHAOPERHASTA (with UTILIZARFECHADIA) or the workstation's clock.
QDateTime FechaServidor();

}  // namespace session
