#pragma once
// The one line format of the suite's error-answer log QXERR.LOG, which other
// programs of the suite read: every writer (the error dialogs, the end of the
// program after a start-up error, the unattended answers) builds its lines
// here, so the file never holds two formats.
//
//   MM-dd-yyyy HH:mm:ss Rutina: <routine part> Mensaje <message> Respondio : <word>
//
// The date and time are fixed forms whatever the regional settings. The
// routine part is "- " and the routine label, or nothing; the message and
// the routine part lose their edge blanks. The data-access class's twin
// writes " Respondió : " with its accent. Each line ends in CR LF; the
// message is written as the box showed it.

#include <QDateTime>
#include <QString>

namespace plat {

// "- " + the label with trailing blanks removed; nothing for an empty label.
QString parteRutinaQxErr(const QString& rutina);

// The word of an answer code: 4 "Reintentar", 5 "Ignorar", 3 "Abortar",
// 2 "Cancelar", 6 "Si" ("Sí" with the accent), 7 "No"; anything else empty.
QString palabraRespuestaQxErr(int respuesta, bool acentuado = false);

QString lineaQxErr(const QDateTime& cuando, const QString& parteRutina, const QString& mensaje, const QString& palabra,
                   bool acentuado = false);

}  // namespace plat
