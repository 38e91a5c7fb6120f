#pragma once
// The full-or-differential decision of a backup run and the names that
// follow from it.
//
// "Creation date" of the marker completo.txt and of the last full archive is
// the file's last-write date: the run creates both anew (the marker is
// deleted and written again, an archive is a new file or a backup moved to
// its name), and the Linux file systems give no way to set a birth time, so
// a copied or restored folder keeps its dates only this way.

#include <QDate>
#include <QDateTime>
#include <QString>

namespace engine {

inline const QString kCompleto = QStringLiteral("COMPLETO");

// The backup name when none is given: the trimmed server with every "\"
// replaced by "_", "_", the trimmed database.
QString NombreBackupPorDefecto(const QString& servidor, const QString& base);

// The weekday of a date as the run names it: "LUNES" ... "SABADO",
// "DOMINGO" (upper case, no accents).
QString DiaSemana(const QDate& fecha);

// The calendar date a file was last written; invalid when it is missing.
QDate FechaArchivo(const QString& ruta);

struct EntradaDecision {
  QString carpeta;      // backup folder
  QString base;         // trimmed gDBName (the last full archive's prefix)
  QString dia;          // DiaSemana of the server date
  QDate fechaServidor;  // date of the server's clock
  bool forzarCompleto = false;
  // An earlier run did not finish, or its full backup never left the
  // server (RepararCorridaAnterior): a differential now would rest on a
  // full that is nowhere but on the server.
  bool completoPendiente = false;
};

// Steps of the decision. With `desdeReinicio` the run starts again after a
// differential backup without base: the day and force rules are not looked
// at again and the kind starts as `tipoActual`. A pending full makes it
// "COMPLETO" before anything else. Deletes completo.txt where
// the rules say so. Returns the backup kind: "COMPLETO" or the weekday.
QString DecidirTipo(const EntradaDecision& e, bool desdeReinicio = false, const QString& tipoActual = QString());

// "COMPLETO" for a full backup; otherwise kind + "_" + hour + minute of
// `ahora` without leading zeros ("LUNES_95" at 9:05).
QString SufijoArchivo(const QString& tipo, const QDateTime& ahora);

}  // namespace engine
