#pragma once
// The windows' layer of cFindFiles (engine/escritorioarchivos.h): a file's
// icon is the desktop icon theme's icon for its MIME type (the style's file
// or folder icon where the theme has none), drawn on a paint device or made
// into a QPixmap; the folder dialog is Qt's, run through the prompter (a run
// without a display answers Cancel). The program installs it:
//   engine::ui::EscritorioVentanas escritorio;
//   plat::ScopedService<engine::EscritorioArchivos> g(escritorio);
//
// A paint device reaches DrawIcon by a handle, as a device context does:
// ContextoDibujo gives one for as long as it lives.

#include "engine/escritorioarchivos.h"

#include <QIcon>

class QPaintDevice;

namespace engine::ui {

class ContextoDibujo {
 public:
  explicit ContextoDibujo(QPaintDevice& dispositivo);
  ~ContextoDibujo();
  ContextoDibujo(const ContextoDibujo&) = delete;
  ContextoDibujo& operator=(const ContextoDibujo&) = delete;
  qint32 Handle() const { return handle_; }
  // The device of a live handle; nullptr for any other number.
  static QPaintDevice* Dispositivo(qint32 handle);

 private:
  qint32 handle_;
};

// The icon of the file's type; a null icon when the file does not exist.
QIcon IconoDeArchivo(const QString& ruta);

class EscritorioVentanas final : public EscritorioArchivos {
 public:
  bool DibujarIcono(const QString& ruta, qint32 dispositivo, qint32 x, qint32 y, qint32 ancho, qint32 alto) override;
  QVariant Icono(qint32 opciones, const QString& ruta) override;
  QString ElegirCarpeta(qint32 duenio, const QString& titulo) override;
};

}  // namespace engine::ui
