#pragma once
// EjecutarFTP: one FTP job described by a parameter string
// "KEY=value;KEY=value;..." (keys DOWNLOAD, SERVER, USUARIO, PASSWORD,
// PUERTO, ARCHIVO, DIRWEB, DIRDESTINO, PROXY, PROXYPASS): the upload,
// download or deletion of one file, the download or upload of every file of
// a folder, or the upload of every file named in a list file
// ("ComandosI.txt"). Run on the caller's thread; progress in the transfer
// toast (pantallaftp.h).
//
// A key is found anywhere in the string, without regard to case; its value
// starts one character after the key and runs to the next ";". A value can
// therefore never hold ";" (callers refuse such values: see
// ValorQueAlteraTrabajo).
//
// `fallo` starts true and becomes false only when a file of the list mode
// arrives. An empty string opens the interactive FTP window instead.
// Run-time errors (a key without its ";", a port that is not a number, a
// missing list file...) ask Abort/Retry/Ignore titled "Atencion" through the
// prompts (unattended: Abort, which ends the job).
//
// A failed upload is tried once more on the same login while the server
// keeps the control connection open; only one the server closed is opened
// again (a new login) for the retry.
//
// When the connection fails and the installation names a second host for the
// job's server (Entrega/FTPRespaldo for Entrega/FTPRespaldoPara), the job
// connects to that host with the same user, password and port. A name
// given by the server that would leave the download folder is not
// downloaded.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "platform/servicio.h"

namespace remote {

void EjecutarFTP(const QString& Params, bool& Fallo, QString& Carpeta);

// What the last job started by EjecutarFTP could not do, or did otherwise
// than asked, one text each in order: a connection that failed, an upload
// that failed and why, a temporary file the server would not let it
// delete. Emptied when a job starts.
QStringList IncidenciasFtp();

// How the upload dispatch hands a job to the batch; the program's own runs
// EjecutarFTP. Tests put themselves in between to read the job string.
class LoteFtp {
 public:
  virtual ~LoteFtp() = default;
  virtual void ejecutar(const QString& params, bool& fallo, QString& carpeta) = 0;
};
LoteFtp& Lote();

// The value of a key as the job reads it. Throws plat::LibError 5 when no
// ";" follows the key, 6 when a position passes 32767.
QString LeerClaveFtp(const QString& params, const QString& clave);

// The first key (of `esperados`, in order) whose value, read back from the
// job string as the batch reads it, is not the value put in. Empty when the
// keys the job acts on say exactly what was meant (PROXY and PROXYPASS
// change nothing, so a value that holds those words is no hijack).
QString ValorQueAlteraTrabajo(const QString& params, const QList<QPair<QString, QString>>& esperados);

}  // namespace remote
