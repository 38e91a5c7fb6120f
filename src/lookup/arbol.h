#pragma once
// The tree lookup's logic without a window: the family statement, the keys
// and texts of the nodes, where each row hangs (the family builder by the
// parent code computed in SQL, the generic builder by the longest key
// already in the tree that is a prefix of the row's key, letter case
// ignored), and the incremental search over the nodes' texts.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <optional>

namespace lookup {

inline const QString kClaveRaiz = QStringLiteral("A");
inline const QString kTextoRaiz = QStringLiteral("Consulta...");
// How many levels below a ticked node its tick reaches.
inline constexpr int kNivelesTilde = 6;

// The family statement (the parent code computed by a correlated subquery
// over the families view, never rewritten to a restricted view).
QString SentenciaFamilias();
// The load chooses the family builder for statements naming the families view.
bool EsSentenciaFamilias(const QString& sql);

struct NodoArbol {
  QString clave;
  QString texto;
  QString padre;  // key of the parent node
};

// Key and text of a row: "A" & code, and code & " - " & description.
// nullopt for a Null code (its key cannot be made).
std::optional<NodoArbol> NodoDeFila(const QVariant& codigo, const QVariant& descripcion);

// A tree under construction: the nodes in the order they were added, the
// root first. Adding fails (false) when the key exists already or the
// parent does not. The parent search looks up each prefix of the key
// (longest first) instead of visiting every node: the same answer as a visit
// in the tree's order, without its cost growing with the square of the rows.
class ArbolClaves {
 public:
  ArbolClaves();
  bool Agregar(const NodoArbol& n);
  // The generic builder's parent: the longest key present that is a prefix
  // of `clave` (an equal-length later key does not replace an earlier one).
  QString PadreAutomatico(const QString& clave) const;
  const QList<NodoArbol>& Nodos() const { return nodos_; }

 private:
  QList<NodoArbol> nodos_;
  QSet<QString> claves_;
  // Lower-case key -> the first key added with that spelling, so that the
  // parent search looks only at the prefixes of the new key.
  QHash<QString, QString> porMinusculas_;
};

// The family builder's parent key: "A" & relative, "A" when it is Null or empty.
QString PadreFamilia(const QVariant& relativo);

// A node's code: its key without the leading "A".
QString CodigoDeClave(const QString& clave);

// Whether the typed text selects a node of this text: it begins the code part
// (before the first hyphen) or the description part (after it), each trimmed,
// letter case ignored; the text itself is not trimmed.
bool CoincideNodo(const QString& textoNodo, const QString& buscado);

}  // namespace lookup
