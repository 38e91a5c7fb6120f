#pragma once
// Delivery of one archive of a backup run to the maker's servers: the file
// web service first; when that fails the reason goes to
// "KestArchivosError.log" beside the archive and to the run's upload errors
// (`erroresSubida`, texts joined by " | ", emptied by the caller at the start
// of the delivery), and, when the FTP companion file "QXFTP.exe" lies in the
// folder, the archive goes by FTP (EjecutarFTP with "ComandosI.txt").
// A blank client code uploads nothing: after its message that goes to the
// upload errors too (not to the log file), so the run does not report an
// upload that never happened.
// Nothing here stops the run; messages go through the prompts (a run
// without a person logs them and never waits).
//
// Settings (rows of the statistics database, read as they stand on every
// call): FTP_CODIGOCTA (the client code), FTP_SERVER, FTP_USER, FTP_PASS.
// A row FTP_SERVER that is present but empty takes the installation's FTP
// host and default user and password (ajustes.h). The port is 21.

#include "remote/estadobackup.h"

#include <QString>
#include <QStringList>

namespace remote {

// Which way the archive left: the file service, the FTP fallback (every
// file of its job stored whole; the service's failure stays in
// erroresSubida), or not at all (the FTP job's failure is added to
// erroresSubida too).
enum class ViaSubida { Ninguna, Servicio, Ftp };

ViaSubida SubirArchivoBackup(const QString& archivo, const QString& nombreRemoto, const QString& extension,
                             bool esVolumen, const QString& carpeta, QString& erroresSubida);

// The remote file name: base (empty: "Backup_" + today's short date) + "." +
// the extension without any ".".
QString NombreRemotoBackup(const QString& nombreRemoto, const QString& extension);

// The FTP job string of the fallback, keys in the order the FTP batch expects.
QString ParametrosFtpRespaldo(const QString& servidor, const QString& usuario, const QString& clave, const QString& dirWeb,
                              const QString& carpeta);

}  // namespace remote
