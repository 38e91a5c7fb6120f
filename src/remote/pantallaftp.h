#pragma once
// What the FTP client and the FTP batch show: the transfer toast (caption,
// title, line of information, progress), the interactive FTP window, which
// the batch opens for an empty job and closes at the end of a job, and the
// client's hidden message window.
//
// The logic has no windows; the program installs the window target's
// implementation (remote_ui) with plat::ScopedService<PantallaFTP>. Until
// then, and in a run without a display, nothing is shown and the calls only
// keep the last texts (so a run without windows behaves the same).

#include "platform/servicio.h"

#include <QString>

namespace remote {

class PantallaFTP {
 public:
  virtual ~PantallaFTP() = default;
  // Sets the toast's caption, LblTitulo and LblInfo, in that order.
  virtual void actualizarAviso(const QString& caption, const QString& titulo, const QString& info) = 0;
  // Slides the toast in (mode 0) / out and releases it (mode 1).
  virtual void mostrarAviso() = 0;
  virtual void cerrarAviso() = 0;
  // The toast's progress bar (pb) and LblProgreso.
  virtual void progresoAviso(qint64 maximo, qint64 valor) = 0;
  virtual void textoProgresoAviso(const QString& texto) = 0;
  // The interactive FTP window (frmMainFTP): shown without waiting / closed.
  virtual void abrirVentanaFTP() = 0;
  virtual void cerrarVentanaFTP() = 0;
  // The client's message window (FrmMsg) receives the server's reply after
  // an extended error: its lblArchivo takes the text and is repainted. The
  // window is loaded when needed and never shown.
  virtual void respuestaServidor(const QString& texto) = 0;
};

// The implementation in force.
PantallaFTP& Pantalla();

}  // namespace remote
