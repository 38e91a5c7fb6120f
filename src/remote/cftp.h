#pragma once
// cFTP: the program's FTP client, over its own control connection
// (canalftp.h). One login per connection: the control connection stays open
// between operations, through refused commands and through transfers the
// server cuts (it answers the cut and keeps the connection), so an upload
// job (login, rename probe, store, rename, removal of what a cut left,
// retries) is one login. Only when the server itself closes the control
// connection does the next operation log in again. The current remote
// folder is kept by the client as an absolute path and every command names
// absolute paths, so the server's own idea of the current folder never
// matters.
//
// Contract, as the suite's callers rely on it:
//  - Boolean members return false on failure and record the last error text
//    "<operation> error code: <n> Message: <text>"; when the server refused
//    (code 12003) the text is the server's last reply instead. A successful
//    call leaves the last error text unchanged.
//  - Transfers trim both names in place. FileTransferProgress is raised after
//    every 255-byte block and once at the end: the upload counts from 0 and
//    ends with (size, size); the download counts from 1 and ends with
//    (size + 1, size + 1), as the suite's progress handlers expect.
//  - Uploads: the local file is opened first (a missing local file never
//    touches the remote one) and the remote copy is never deleted. Where the
//    target exists and the account may rename, the bytes go to a temporary
//    name beside it, the remote size is checked (binary transfers), and only
//    then is the temporary file renamed over the target; a failed upload
//    removes the temporary file and leaves the target as it was. A new name
//    is stored directly and the size checked; a failed upload of it removes
//    what it wrote where the account may. Where the account may not rename
//    (store-only accounts) an existing target is never stored over: the
//    upload is refused and says so (the old copy must be removed by hand
//    before a new one can go), since a cut transfer would leave a piece of
//    the new file and no old one. A temporary or partial file the server
//    will not let the client delete is named in Avisos().
//  - A refused command leaves the connection open: one login per
//    connection.
//  - Time-outs: connecting 15 s, a reply 60 s, a transfer that moves
//    nothing for 60 s has hung. Plain FTP (no TLS); passive mode by EPSV or
//    PASV to the control connection's address, active mode by EPRT or PORT.
//  - Names, commands and the login travel in Windows-1252, the suite's
//    code page; replies and listings are read the same way.
//  - Downloads write only the bytes received, to a file that replaces the
//    local one only when the whole remote file has arrived.
//  - Sizes are 64-bit.
//  - OpenConnection throws plat::LibError for a port that is not a number
//    (13, type mismatch) or is above 65535 (6, overflow).
//  - Names holding a line break or NUL are refused (they would end the
//    command early and start another).
// During a transfer the client yields to the Qt event loop about ten times a
// second; CloseConnection called from such an event ends the transfer, which
// then fails.

#include "remote/ftplista.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

#include "remote/canalftp.h"

namespace remote {

class cDirItem {
 public:
  bool ReadOnly = false;
  bool Hidden = false;
  bool System = false;
  bool Directory = false;
  bool Archive = false;
  bool Normal = false;
  bool Temporary = false;
  bool Compressed = false;
  bool Offline = false;
  QDateTime CreationTime;
  QDateTime LastAccessTime;
  QDateTime LastWriteTime;
  qint64 FileSize = 0;
  QString Filename;
};

// A keyed list: the key of an item is its name, compared without regard to
// case; items keep the order in which they were added.
class cDirList {
 public:
  // The new item; nullptr (nothing added) when the name is already there.
  cDirItem* Add(quint32 lAttrib, const QDateTime& creacion, const QDateTime& acceso, const QDateTime& escritura,
                qint64 lFileSize, const QString& sFilename);
  void Clear() { items_.clear(); }
  // Position from 1, or a name; nullptr when missing.
  cDirItem* Item(int posicion);
  cDirItem* Item(const QString& nombre);
  int Count() const { return int(items_.size()); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  QList<std::shared_ptr<cDirItem>> items_;
};

// "<sum in MB> de <size in MB> MB", figures with grouped thousands and two
// decimals ("###,###,###,###.#0").
QString MuestraMB(qint64 sum, qint64 size);

// A Windows FILETIME (100-ns units since 1601-01-01 UTC) as a date serial in
// local time (days since 1899-12-30, time as the fraction).
double FileTimeAFecha(qint64 filetime);

class cFTP : public QObject {
  Q_OBJECT
 public:
  cFTP();
  ~cFTP() override;

  QVariant pProxyName;  // kept; the system's proxy settings apply
  QVariant pProxyPass;
  bool OcultarMsg = false;  // quiet: the transfers drive the toast

  cDirList& Directory();
  QString GetLastErrorMessage() const { return ultimoError_; }
  void CloseConnection();
  bool SimpleFTPPutFile(const QString& sLocal, const QString& sRemote);
  bool RenameFTPFile(const QString& sExisting, const QString& sNewName);
  bool CreateFTPDirectory(const QString& sDirectory);
  bool RemoveFTPDirectory(const QString& sDirectory);
  bool DeleteFTPFile(const QString& sRemote);
  bool OpenConnection(const QString& sServer, const QString& sUser, const QString& sPassword, const QVariant& sPort = 21);
  bool FTPUploadFile(QString& sLocal, QString& sRemote);
  bool FTPDownloadFile(QString& sLocal, QString& sRemote);
  bool SimpleFTPGetFile(const QString& sLocal, const QString& sRemote);
  QString GetFTPDirectory() const;
  bool SetFTPDirectory(const QString& sDir);
  void FtpCreaArbolDirectorios(const QString& sDir);
  // Size of a remote file; -1 when there is no such file, -2 on other errors.
  qint64 GetFTPFileSize(const QString& sFile);
  // The listing of the current folder, filtered by a wildcard pattern ("*.*"
  // and "*" give everything); nullptr when nothing matched or it failed
  // (Directory() is then empty). Names repeated without regard to case keep
  // their first entry.
  cDirList* GetDirectoryListing(const QString& sFilter);
  void SetTransferASCII() { tipo_ = 1; }
  void SetTransferBinary() { tipo_ = 2; }
  void SetModeActive() { pasivo_ = false; }
  void SetModePassive() { pasivo_ = true; }

  // Opened and not closed by the caller (the control connection itself may
  // have to be opened again by the next operation).
  bool conectado() const { return abierta_; }
  // The control connection is open now: the next operation needs no login.
  bool controlAbierto() const { return abierta_ && canal_->abierto(); }
  // What the uploads of this client left on the server
  // that they could not remove (one text each).
  QStringList Avisos() const { return avisos_; }
  // The server's last reply (for the tests and the error texts).
  QString ultimaRespuesta() const { return ultimaRespuesta_; }

 signals:
  void FileTransferProgress(qint64 lCurrentBytes, qint64 lTotalBytes);

 private:
  struct Transferencia;
  void RecordError(long codigo, const QString& operacion, const QString& detalle = {});
  void RecordFallo(const FalloFtp& f, const QString& operacion);
  QString resolver(const QString& ruta) const;
  FalloFtp entrar();
  FalloFtp listo();
  FalloFtp tipo(char t);
  FalloFtp transferir(const QByteArray& orden, const CanalFtp::Fuente& fuente, const CanalFtp::Sumidero& sumidero);
  bool ocupado(const QString& operacion);
  bool comandos(const QStringList& lineas, const QString& operacion);
  bool subir(QString local, QString remoto, bool eventos, const QString& operacionAbrir);
  bool enviar(Transferencia& t, const QString& ruta);
  void quitarRemoto(const QString& ruta);
  bool bajar(const QString& local, const QString& remoto, bool eventos);
  void terminarSiPedido();
  void cerrarCanal();

  std::unique_ptr<CanalFtp> canal_;
  bool abierta_ = false;  // OpenConnection succeeded and CloseConnection was not called
  char tipoCanal_ = 0;    // the TYPE in force on the control connection
  qint64 ultimoCede_ = 0;
  QString servidor_, usuario_, clave_;
  int puerto_ = 21;
  int tipo_ = 1;
  bool pasivo_ = false;
  QString carpeta_ = QStringLiteral("/");
  QString ultimoError_;
  long ultimoCodigo_ = 0;  // the code of the error recorded last
  QString ultimaRespuesta_;
  std::unique_ptr<cDirList> lista_;
  bool enTransferencia_ = false;
  bool cerrarPedido_ = false;
  QStringList avisos_;
};

}  // namespace remote
