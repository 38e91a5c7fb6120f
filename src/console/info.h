#pragma once
// The information window's texts: the system summary and the activity
// spinner with its log line. The window itself only shows them.

#include <QColor>
#include <QString>

namespace console {

struct PasoSpinner {
  QString prefijo;
  QColor color;
};

// The spinner step `paso` (0 to 6).
PasoSpinner Spinner(int paso);

struct DatosSistema {
  int versionMayor = 0, versionMenor = 0;
  QString servidor, base, tamano, versionSql, edicion, pc, usuario;
};

// The summary lines joined by CR LF.
QString TextoInformacion(const DatosSistema& d);

// The activity line: time, " | ", message.
QString LineaActividad(const QString& hora, const QString& mensaje);

// Appends the line to ControlTimer.log in the program folder.
bool RegistrarActividad(const QString& linea);

}  // namespace console

namespace console {
// The size text of the main connection's database ("12.50 MB"), as the
// server's sp_spaceused gives it; empty when it cannot be read.
QString TamanioBaseActual();
}  // namespace console

namespace console {
// The product version and edition of the main connection's server, as its
// SERVERPROPERTY gives them; each is left as it was when it cannot be read.
void DatosServidorActual(QString& version, QString& edicion);
}  // namespace console
