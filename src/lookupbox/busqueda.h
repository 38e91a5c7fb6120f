#pragma once
// The lookup text box's incremental search and its confirmation decisions,
// as text and pure decisions: the statement a search runs, the list items it
// makes, the width form of codes and what Enter does.
//
// Typed text and the price-list code enter a statement only as quoted
// literals with their single quotes doubled (data::SQLValue); table names,
// column names and the extra filter come from the catalogue or the host.

#include <QString>
#include <QStringList>

#include <optional>

namespace lookupbox {

inline constexpr int kMaxFilasBusqueda = 100;
// Blanks between a list item's description and its key.
inline constexpr int kSeparacionItem = 50;

struct ParametrosBusqueda {
  QString buscar;  // the pending search text
  QString tabla;
  QString campoDescripcion;  // one column, or several separated by ","
  QString campoCodigo;
  QString filtroExtra;
  QString idLista;  // a price list: search that list's articles
};

// The LIKE pattern of a search text: every blank becomes "%", and "%" goes
// at both ends ("pa ca" -> "%pa%ca%").
QString PatronBusqueda(const QString& buscar);

// The statement of one search; nothing when the text or the table is empty
// or the table is "FECHA" (date mode searches nothing).
std::optional<QString> SentenciaBusqueda(const ParametrosBusqueda& p);

// The description columns of a description field ("A,B" -> A and B).
QStringList ColumnasDescripcion(const QString& campoDescripcion);

// A list item as shown: the description, 50 blanks and the key.
QString TextoItem(const QString& descripcion, const QString& clave);
// The description an item puts in the text box: all but its last 50
// characters, trimmed.
QString DescripcionDeItem(const QString& texto);

// A code right-aligned in `largo` characters when it is numeric (a longer
// one keeps its leftmost characters), otherwise trimmed. The width is the
// code's own length as passed when `largo` is missing or not above 0.
QString FmtLeerCodigo(const QString& codigo, std::optional<int> largo = std::nullopt);

// What Enter in the text box does.
enum class AccionEnter { Confirmar, OfrecerAlta };
AccionEnter DecidirEnter(bool masVisible, int itemsLista, const QString& texto);

// The value a list confirmation gives: the item's key, trimmed and whole.
// Nothing for a blank key (an empty key confirms nothing).
std::optional<QString> ClaveConfirmada(const QString& clave);

}  // namespace lookupbox
