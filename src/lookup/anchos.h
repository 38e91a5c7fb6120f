#pragma once
// The column-width file CONSULTASLEN.VTQ: one line per table, two quoted
// fields separated by a comma: the table name and its column widths in
// twips, each followed by "|" ("VT_CLIENTES","2400|1200|960|"). Windows-1252,
// CR LF. Table names compare without regard to letter case.
//
// Reading applies every line of the table in file order (the last wins);
// widths beyond the list's columns are ignored, and a line with fewer widths
// than columns sets what it has and ends the reading. Any failure ends the
// reading silently with what was applied so far.
//
// Writing keeps the other tables' lines in their order and puts the table's
// new line last; the file is replaced in one step (a reader never sees a
// half-written file), through CONSULTASLEN.AUX beside it.

#include "platform/vberror.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lookup {

inline const QString kArchivoAnchos = QStringLiteral("CONSULTASLEN.VTQ");
inline const QString kArchivoAnchosAux = QStringLiteral("CONSULTASLEN.AUX");

// The table name the widths are kept under ("Stk_ma_articulos" shares the
// widths of VT_MA_ARTICULOS).
QString TablaAnchos(const QString& tabla);

// One line: its two fields; nullopt when it is not in that form.
std::optional<std::pair<QString, QString>> LeerLineaAnchos(const QString& linea);
QString LineaAnchos(const QString& tabla, const QList<double>& anchos);

// The widths to apply for `columnas` columns from the file's text: index i
// holds the width of column i, or nullopt where the file sets none.
QList<std::optional<double>> AnchosDeTexto(const QString& texto, const QString& tabla, int columnas);
QList<std::optional<double>> LeerAnchosColumnas(const QString& ruta, const QString& tabla, int columnas);

// The new text of the file: the other tables' lines, then this one.
QString TextoConAnchos(const QString& textoAnterior, const QString& tabla, const QList<double>& anchos);
plat::VbError GrabarAnchosColumnas(const QString& ruta, const QString& tabla, const QList<double>& anchos);

}  // namespace lookup
