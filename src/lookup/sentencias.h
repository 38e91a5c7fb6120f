#pragma once
// The statements of the record lookups, as pure functions: what the lookup
// class runs for a table name, a stored mask or a given statement; the
// server search (F5) of the list and tree windows; the re-query by a date
// column; the table a statement reads; the shortage report; the program
// the New button starts; the stock colour of an article row; and the paging
// of a statement that lets a window show its first rows without reading the
// whole result.
//
// Safety: names and filters taken from the mask file are checked (an
// identifier, a column list, a filter expression without statement
// separators, comments or statement keywords) before they reach SQL; a mask
// that fails is refused with the lookup's "configure the query" message.
// Text typed by the operator reaches SQL only as a string literal with its
// quotes doubled (data::SQLValue).

#include "lookup/mascaras.h"

#include <QDateTime>
#include <QVariant>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace lookup {

// ---------------------------------------------------------------- checks

// One name: letters, digits, "_", "@", "#", "$" (not starting with a
// digit or "$"), or a bracketed name without "]"; parts joined by ".".
bool EsIdentificadorSQL(const QString& nombre);
// A mask's column list: identifiers or "*" joined by ","; blank items are
// allowed (they only make a statement the server refuses).
bool EsListaColumnas(const QString& lista);
// A condition without ";", comments, unbalanced quotes, brackets or
// parentheses, and without a statement keyword (EXEC, INSERT, UPDATE,
// DELETE, DROP, UNION, ...) where a statement could start: after a complete
// operand, or at an operand's place when a word follows it. A column that
// shares a keyword's name ("Backup = 0") passes. `motivo` says why a
// condition is refused.
bool EsFiltroSeguro(const QString& filtro, QString* motivo = nullptr);

// ---------------------------------------------------------------- ConsultaSearch

inline const QString kMensajeConfigurar = QStringLiteral("Debe configurar la consulta para esta tabla");

// The condition as the lookup rewrites it: a trimmed text longer than one
// character that does not start with "(" becomes " (" & where & ") ".
QString NormalizarWhere(const QString& where);
// The row limit from the configured "TopConsArt": its leading number
// rounded half to even; 1000 when that is 0 or less (no statement can ask
// for a negative number of rows).
long LimiteFilas(const QString& topConsArt);

struct PeticionConsulta {
  QString sql;            // a table or view name, or a whole SELECT
  QString where;          // in/out: rewritten as the caller sees it
  QString campoBusqueda;  // in/out: filled in when the builder finds one
  QString sentenciaOpcional;
  long limite = 1000;
  bool usarMascaras = false;
};
struct FuentesConsulta {
  bool archivoMascarasExiste = false;
  // The mask of a table (nullopt: none, or the file cannot be read).
  std::function<std::optional<MascaraEncontrada>(const QString& tabla)> buscarMascara;
  // The column names of a table in their order (nullopt: they cannot be
  // read).
  std::function<std::optional<QStringList>(const QString& tabla)> columnasTabla;
};
struct ResultadoConsulta {
  bool mostrarVentana = true;  // false: kMensajeConfigurar is due and nothing changes
  QString motivoRechazo;       // a refused mask: which field and why, for the log
  QString sentencia;
  bool ordenarPorLwv = true;  // the list sorts itself: the statement has no ORDER BY
};
// Builds the statement; `p.where` and `p.campoBusqueda` change as the
// caller's variables do. On a refused mask nothing in `p` changes.
ResultadoConsulta ArmarConsulta(PeticionConsulta& p, const FuentesConsulta& f);

// Adds a condition (with or without a leading WHERE) to a statement: with
// AND when the statement already has its own WHERE (its condition put in
// parentheses first, so that an OR in it cannot swallow the new one), else
// with WHERE, and always before a closing ORDER BY / GROUP BY tail.
// A set operation (UNION, EXCEPT, INTERSECT) gets the condition in each of
// its SELECTs.
QString AgregarCondicion(const QString& sentencia, const QString& condicion);
// A caller's condition without its leading WHERE, also when the lookup has
// already put it in parentheses ("(WHERE x)" gives "(x)").
QString CondicionSinWhere(const QString& condicion);

// ---------------------------------------------------------------- windows

// The table of a statement: the word after its first "from" (letter case
// ignored, even inside a longer word); empty when there is none.
QString TablaDeSentencia(const QString& sql);

// F5 of the list window. The pattern is the typed text (contains mode:
// "%" & blanks as "%" & "%"; prefix mode: "*" as "%" then "%"); the head
// keeps an existing WHERE's condition in parentheses before " and ".
struct BusquedaServidor {
  QString sql;        // the new statement
  QString sqlBase;    // the head the next F5 builds on
  QString sqlOrden;   // the ORDER BY / GROUP BY tail
  QString textoCaja;  // what the search box shows before it is emptied
};
// The pattern is written as a Unicode literal (N'...') when the column is a
// Unicode one or the text holds characters outside the code page, so that
// the server never sees them turned into "?".
BusquedaServidor SentenciaF5(const QString& sql, const QString& campo, const QString& texto, bool modoContiene,
                             bool columnaUnicode = false);
// F5 of the tree window: `Descripcion` LIKE "%" & text & "%".
BusquedaServidor SentenciaF5Arbol(const QString& sql, const QString& sqlBase, const QString& texto,
                                  bool columnaUnicode = false);
// A text as an SQL literal: N'...' when asked or when the text needs it.
QString LiteralTexto(const QString& texto, bool unicode = false);
// Whether an ADO field type holds Unicode text.
bool EsTipoUnicode(int tipoAdo);

// The re-query of a click on a date column; unchanged when the statement
// already has "order".
QString SentenciaOrdenFecha(const QString& sql, const QString& columna);

// The shortage report of an article.
QString SentenciaFaltante(const QDateTime& cuando, const QString& idArticulo, const QString& descripcion,
                          const QString& usuario);

// What New starts for a table: the program and its additional parameter.
struct ProgramaTabla {
  QString programa;
  QString parametro;
};
ProgramaTabla ProgramaNuevo(const QString& tabla);

// Which of the four stock colours an article row takes (1..4).
int NivelStock(double puntoPedido, double stock);

// ---------------------------------------------------------------- paging

// The row limit a statement's own TOP sets, as read from the statement.
struct FormaSelect {
  bool paginable = false;    // a plain SELECT whose row count can be limited
  qsizetype finPrefijo = 0;  // where the TOP clause goes (after SELECT [DISTINCT|ALL])
  qsizetype finTop = 0;      // end of an existing TOP clause (== finPrefijo when none)
  std::optional<long> top;   // the statement's own TOP n
};
FormaSelect AnalizarSelect(const QString& sql);
// Whether the statement ends in its own ORDER BY (outside subqueries).
bool TieneOrdenPropio(const QString& sql);
// The statement ordered by its `columna`-th column (from 1), descending when
// asked, its own top-level ORDER BY replaced.
QString ConOrden(const QString& sql, int columna, bool descendente);
// The statement with its top-level ORDER BY carried on by `columnas`
// (positions, from 1) that it does not name yet, by position or by name
// among `nombres` (the statement's column names in their order), so that
// rows that tie in its order keep one place from one run to the next. The
// statement unchanged when it has no ORDER BY, or one that is anything but
// positions and names (an expression, OFFSET).
QString ConDesempate(const QString& sql, const QList<int>& columnas, const QStringList& nombres);
// Whether the server can order by a column of this ADO type (long texts
// and binaries it cannot).
bool EsTipoOrdenable(int tipoAdo);
// A statement that returns one row when some row of `sql` has, in its
// column `nombreColumna`, a text that begins (leading blanks aside; letter
// case as the server compares) with `prefijo`, and none otherwise. The
// prefix is matched literally: "%", "_" and "[" are escaped as
// one-character sets. Written so that an index on the column answers it.
QString SentenciaHayCoincidencia(const QString& sql, const QString& nombreColumna, const QString& prefijo, bool unicode);

// The rows of `sql` that meet `condicion`, which names the statement's
// columns as zq_filas.[name]: the statement nested as a derived table, its
// own top-level ORDER BY kept at the end (so the rows come in its order).
// Empty when the statement cannot be nested (not a plain SELECT, or one
// with its own TOP, whose rows a condition inside would change), or when
// its order names anything but its `columnas` (by name or position), which
// the outer statement could not repeat.
// `seleccion` is what the outer statement selects; without `conOrden` it
// has no ORDER BY.
QString SentenciaFilasDonde(const QString& sql, const QString& condicion, const QStringList& columnas,
                            const QString& seleccion = QStringLiteral("*"), bool conOrden = true);
// The statement without its top-level ORDER BY.
QString SinOrden(const QString& sql);
// A column of a statement nested by SentenciaFilasDonde.
QString ColumnaFilas(const QString& nombre);

// Paging of a statement without its own row limit, in the order it ends
// with: its row count, and `filas` rows from row `desde` (from 0).
QString SentenciaCuenta(const QString& sql);
QString SentenciaPagina(const QString& sql, qsizetype desde, int filas);
// The statement in the reverse of its order (each item of its top-level
// ORDER BY, a position or a name, turned the other way); empty when an item
// is anything else.
QString OrdenInverso(const QString& sql);
// The first item of the statement's own top-level ORDER BY: the column (by
// position or a name among `columnas`, from 0) and its direction; nullopt
// when there is none or it is an expression.
struct ItemOrden {
  int columna = 0;
  bool descendente = false;
};
std::optional<ItemOrden> PrimerOrden(const QString& sql, const QStringList& columnas);
// A condition on a column written as SQL (`columna`) that holds when its
// text begins (leading blanks aside; letter case as the server compares)
// with `prefijo`, taken literally. Non-text columns are compared as the
// text the server makes of them.
QString CondicionEmpiezaCon(const QString& columna, const QString& prefijo, bool unicode, bool texto = true);
// Of a number column (`columna` written as SQL): the values whose text, as
// the list shows a number (its digits, a point and a minus sign, no
// exponent nor padding), begins with `prefijo`, as ranges the server
// compares as numbers (an index on the column serves them, and no value is
// turned into text); nullopt when no such text begins with `prefijo` the
// way a number's does (a leading zero, a lone point, letters, blanks).
std::optional<QString> CondicionNumeroEmpiezaCon(const QString& columna, const QString& prefijo);
// Whether an ADO field type holds a number.
bool EsTipoNumero(int tipoAdo);
// A value read from the server as an SQL literal of its ADO type; nullopt
// where the type has none that compares safely (dates, binaries).
std::optional<QString> LiteralValor(const QVariant& v, int tipoAdo);

// The statement limited to `filas` rows (the smaller of its own TOP and
// `filas`), or with its TOP clause replaced by `top` (none: removed).
QString ConLimite(const QString& sql, std::optional<long> top);

}  // namespace lookup
