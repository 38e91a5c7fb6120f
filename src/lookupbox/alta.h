#pragma once
// Direct creation of a code-table row from the lookup text box, as text and
// decisions: which tables allow it and under which task, the width and value
// of a new code, the stored description, the question Enter asks and the
// statements that write the new row and, for a sales or purchase motive, its
// eight input rows.
//
// Values reach the statements only as quoted literals with their single
// quotes doubled; table and column names come from the catalogue and from
// the fixed lists here, never from typed text.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

namespace lookupbox {

inline constexpr int kLargoCodigoComun = 4;
inline constexpr int kLargoCodigoMantenimientos = 25;
inline constexpr int kLargoDescripcion = 50;

struct PermisoAlta {
  QString tarea;                  // the task code that grants creation ("D010301", ...)
  int largo = kLargoCodigoComun;  // width of a new code
};
// The permission entry of a table (letter case ignored); nothing for a table
// that allows no creation.
std::optional<PermisoAlta> PermisoDeTabla(const QString& tabla);

// The query of the user's task (the user name as typed, untrimmed).
QString SentenciaPermiso(const QString& tarea, const QString& usuario);

// The code after the greatest numeric key among `claves` (a key counts when,
// trimmed, it is all digits), right-aligned with blanks to `largo`; a longer
// number stays whole. No numeric key gives 1. Nothing when the next number
// would pass the range of a 32-bit integer.
std::optional<QString> NuevoCodigo(const QStringList& claves, int largo);

// The stored form of a typed description: trimmed, cut or blank-filled to
// 50 characters, without commas and apostrophes.
QString DescripcionAlta(const QString& texto);

// The question Enter asks before a creation.
QString PreguntaAlta(const QString& tabla);

// The duplicate check: rows whose trimmed description equals `descripcion`
// trimmed (the description as it will be stored).
QString SentenciaDuplicado(const QString& tabla, const QString& campoDescripcion, const QString& descripcion);
// The keys the numbering reads.
QString SentenciaClaves(const QString& tabla, const QString& campoCodigo);

// The insert of the new row, by table (letter case ignored).
QString SentenciaAlta(const QString& tabla, const QString& campoCodigo, const QString& campoDescripcion,
                      const QString& codigo, const QString& descripcion, const QString& cuenta, QDate hoy);

// A sales or purchase motive: its input table and the template query.
struct TablaInput {
  QString tabla;         // as written in the inserts
  QString plantilla;     // the template query
  QStringList columnas;  // every column after the motive and CondIva
  QString columnaMotivo;
};
std::optional<TablaInput> InputDeMotivo(const QString& tabla);

// The batch of the eight input rows of a new motive: CR LF before each
// insert, CondIva "   1" to "   8", every later value read from the
// template row by its column name (`valor`, Null as an empty text).
QString LoteInputs(const TablaInput& t, const QString& codigo, const std::function<QString(const QString&)>& valor);

inline const QString kMensajeDuplicado = QStringLiteral("El detalle ingresado ya existe, seleccionelo de la lista");
inline const QString kMensajeErrorAlta = QStringLiteral(
    "ERROR EN EL ALTA DIRECTA, UTILICE LA OPCION DEL MENÚ CORRESPONDIENTE.");

}  // namespace lookupbox
