/*
 * Finds icons for files, draws them or returns them as pixmaps, and asks the user for a folder.
 * Drawing needs a number that a living ContextoDibujo has registered in a table shared by the
 * whole process; the number is turned back into its device at each call. The table has no lock, so
 * contexts must be created, used and destroyed on one thread.
 */
#include "engine/ui/escritorioventanas.h"

#include "platform/prompts.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QWidget>

#include <cstdint>

namespace engine::ui {
namespace {

// Built on first use, so it is ready even for a context made during static initialisation. It
// holds plain pointers and owns no device.
QHash<qint32, QPaintDevice*>& Contextos() {
  static QHash<qint32, QPaintDevice*> c;
  return c;
}

}  // namespace

// The device must outlive this object, because the table keeps its address until the destructor
// runs.
ContextoDibujo::ContextoDibujo(QPaintDevice& dispositivo) {
  static qint32 siguiente = 0;
  // Never 0, which stands for "no device".
  do {
    // Goes from INT32_MAX back to 1 instead of overflowing. The loop then passes over handles
    // still in use: with 1 and 2 alive after the wrap, the next context gets 3.
    siguiente = siguiente == INT32_MAX ? 1 : siguiente + 1;
  } while (Contextos().contains(siguiente));
  handle_ = siguiente;
  Contextos().insert(handle_, &dispositivo);
}

// From here on the number finds nothing, so a late DibujarIcono with it returns false instead of
// using an old pointer.
ContextoDibujo::~ContextoDibujo() { Contextos().remove(handle_); }

QPaintDevice* ContextoDibujo::Dispositivo(qint32 handle) { return Contextos().value(handle, nullptr); }

QIcon IconoDeArchivo(const QString& ruta) {
  const QFileInfo info(ruta);
  if (ruta.isEmpty() || !info.exists()) return QIcon();
  const QMimeType tipo = QMimeDatabase().mimeTypeForFile(info);
  const QStyle::StandardPixmap propio = info.isDir() ? QStyle::SP_DirIcon : QStyle::SP_FileIcon;
  const QIcon delEstilo = QApplication::style() ? QApplication::style()->standardIcon(propio) : QIcon();
  // Tried from specific to general: the type's own icon, the generic one of its family, then the
  // style's file or folder icon.
  return QIcon::fromTheme(tipo.iconName(), QIcon::fromTheme(tipo.genericIconName(), delEstilo));
}

bool EscritorioVentanas::DibujarIcono(const QString& ruta, qint32 dispositivo, qint32 x, qint32 y, qint32 ancho,
                                      qint32 alto) {
  QPaintDevice* d = ContextoDibujo::Dispositivo(dispositivo);
  const QIcon icono = IconoDeArchivo(ruta);
  if (!d || icono.isNull() || ancho <= 0 || alto <= 0) return false;
  QPainter p;
  // Qt allows one active painter per device, so this fails while the caller is still painting on
  // it.
  if (!p.begin(d)) return false;
  icono.paint(&p, QRect(x, y, ancho, alto));
  return p.end();
}

QVariant EscritorioVentanas::Icono(qint32 opciones, const QString& ruta) {
  const QIcon icono = IconoDeArchivo(ruta);
  if (icono.isNull()) return QVariant();
  // Only the lowest bit counts: opciones 3 gives 16 pixels, opciones 2 gives 32.
  const int lado = (opciones & 1) ? 16 : 32;
  return QVariant::fromValue(icono.pixmap(lado, lado));
}

QString EscritorioVentanas::ElegirCarpeta(qint32 duenio, const QString& titulo) {
  // QWidget::find knows only this process's own windows. A foreign or zero handle falls back to
  // the active window, and if there is none the dialog has no parent.
  QWidget* padre = duenio ? QWidget::find(WId(duenio)) : nullptr;
  if (!padre) padre = QApplication::activeWindow();
  QFileDialog dialogo(padre, titulo);
  dialogo.setObjectName(QStringLiteral("BrowseForFolder"));
  dialogo.setFileMode(QFileDialog::Directory);
  dialogo.setOption(QFileDialog::ShowDirsOnly, true);
  // Qt's own dialog: the same in every desktop, and reachable by the tests.
  dialogo.setOption(QFileDialog::DontUseNativeDialog, true);
  if (plat::prompter().runDialog(dialogo, QDialog::Rejected, titulo) != QDialog::Accepted) return QString();
  const QStringList elegidas = dialogo.selectedFiles();
  // Cancelling and accepting with nothing selected look the same to the caller: an empty text.
  return elegidas.isEmpty() ? QString() : QDir::toNativeSeparators(elegidas.first());
}

}  // namespace engine::ui
