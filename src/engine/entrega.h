#pragma once
// Where a finished backup goes beyond the local folder: the upload of one
// archive (the upload dispatch) and the status report of one pass of a run.
// The run reaches both through this interface
// (plat::Service<engine::Entrega>::get()); tests install their own with
// plat::ScopedService.
//
// The default delivers nothing: an upload appends a clear error text to
// erroresSubida and the report answers false, so a run without the remote
// delivery ends "ADVERTENCIA" rather than claiming an upload that never
// happened.

#include "platform/servicio.h"

#include <QString>
#include <QStringList>

namespace engine {

// Which way an archive left the server.
enum class Via {
  Ninguna,   // it did not leave
  Servicio,  // the file web service took it
  Ftp,       // the service failed; the FTP fallback stored it whole
};

class Entrega {
 public:
  virtual ~Entrega() = default;
  // Uploads one archive (or one volume of it) and says which way it left.
  // The failures on the way (a service that failed before the FTP fallback
  // delivered included) are appended to erroresSubida, joined by " | ";
  // nothing is thrown.
  virtual Via SubirArchivoBackup(const QString& archivo, const QString& nombreRemoto, const QString& extension,
                                 bool esVolumen, const QString& carpeta, QString& erroresSubida) = 0;
  // Sends the sixteen values of one status report, in order. True when the
  // service took it; the run does not look at the answer.
  virtual bool ReportarEstadoBackup(const QStringList& campos) = 0;
};

// The program's implementation in force.
inline Entrega& entrega() { return plat::Service<Entrega>::get(); }

// Appends an error text to a " | "-joined list.
void AgregarError(QString& lista, const QString& error);

}  // namespace engine
