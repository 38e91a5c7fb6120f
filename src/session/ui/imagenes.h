#pragma once
// The pictures of the operator windows, drawn at run time so that no image
// file has to travel with the program.

#include <QPixmap>

namespace session::imagenes {

// The message box's icon slots: 0 stop, 1 information, 2 question,
// 3 exclamation, 4 neutral notice.
QPixmap IconoAviso(int slot, QSize tamano);

// Frame n (1 to 12) of the progress banner's spinner.
QPixmap CuadroEspera(int n, QSize tamano);

// Picture n (1 to 4) of the backup splash's clock: the hand at 12, 3, 6, 9.
QPixmap Reloj(int n, QSize tamano);

// The status strip: its fixed left icon (a database), its right icon (the
// backup archive), one frame of the moving document, and picture `indice`
// (0 to 2) of the strip's extra sets (`juego` 2 to 14).
QPixmap IconoBaseDatos(QSize tamano);
QPixmap IconoArchivo(QSize tamano);
QPixmap CuadroDocumento(QSize tamano);
QPixmap CuadroJuego(int juego, int indice, QSize tamano);

}  // namespace session::imagenes
