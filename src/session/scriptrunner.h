#pragma once
// The SQL script runner: reads a script file (Windows-1252, lines ended by
// CR LF or a lone CR), cuts it into batches at "GO" or "/" lines, asks for
// the installation's unlock word before any line that drops or truncates a
// table, and runs the batches on the main connection in passes while some
// batch fails because an object it names does not exist yet (at most 20).
// Errors worth reporting go to Script<h><m><s>.TXT in the per-user
// temporary folder. A line mode runs INSERT lines one at a time instead.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace session {

// Runs the script; ClaveValidada is read and, after a correct unlock word,
// set for the caller. The progress goes to Formulario's "picStatus" box
// through the operator windows (session/avisos.h).
void EjecutarScript(const QString& RutaScript, QWidget* Formulario, const QString& FiltroSentencia, bool& ClaveValidada,
                    bool InsertPorLinea);

// The pieces of the runner, exposed for their own use and tests.

// The lines of a script file: CR LF or a lone CR ends a line, a lone LF
// stays in the text; a line starting (blanks aside) with a UTF-8 byte-order
// mark loses it and its blanks.
QStringList LeerLineasScript(const QByteArray& contenido);
// A batch separator: "GO" or "/" alone on the line (blanks aside, any case).
bool EsSeparadorLote(const QString& linea);
// A line that drops or truncates a table (the exempt work tables aside).
bool EsLineaProtegida(const QString& linea);
// The date and database macros filled in.
QString ExpandirMacros(const QString& sentencia, const QDateTime& ahora, const QString& baseDatos);
// "Script" + hour + minute + second (no leading zeros) + ".TXT".
QString NombreLogScript(const QTime& hora);

}  // namespace session
