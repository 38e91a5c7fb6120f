#pragma once
// What cFindFiles asks of the desktop: a file's icon drawn on a paint device
// or made into a picture, the program that opens the file's type, and the
// folder dialog. The class's logic has no windows: the windows' layer
// (engine/ui/escritorioventanas.h) is installed with
// plat::ScopedService<EscritorioArchivos>; until then, and in a run without
// windows, nothing is drawn and no dialog opens (false, empty picture,
// empty text).

#include "platform/servicio.h"

#include <QString>
#include <QVariant>

namespace engine {

class EscritorioArchivos {
 public:
  virtual ~EscritorioArchivos() = default;
  // Draws the icon of the file's type at x, y in ancho x alto on the paint
  // device the handle names; false when the file or the device is missing.
  virtual bool DibujarIcono(const QString& ruta, qint32 dispositivo, qint32 x, qint32 y, qint32 ancho, qint32 alto) = 0;
  // The icon of the file's type as a picture (QPixmap in the variant):
  // small (16 px) when bit 0 of `opciones` is set, else large (32 px).
  virtual QVariant Icono(qint32 opciones, const QString& ruta) = 0;
  // The folder dialog over the window the handle names (or the active
  // one), showing only folders; the chosen path, empty on cancel.
  virtual QString ElegirCarpeta(qint32 duenio, const QString& titulo) = 0;
};

EscritorioArchivos& Escritorio();

// The program that opens files of this one's type: the desktop's default
// application for its MIME type (mimeapps.list in the XDG configuration and
// data folders), as the full path of the program its .desktop entry runs;
// empty when the file is missing or its type has no default.
QString ProgramaPorDefecto(const QString& ruta);

}  // namespace engine
