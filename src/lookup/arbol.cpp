/*
 * Builds the lookup tree as plain data, with no window involved. A row becomes a node without a
 * parent, the caller fills that in from PadreFamilia or PadreAutomatico, and Agregar then accepts
 * it only if the parent is already there, so parents must be added before their children.
 */
#include "lookup/arbol.h"

#include "ado/ado.h"

namespace lookup {

// The subquery picks as parent the greatest code that is both smaller and shorter: for "0102" it
// passes over "0101", which is as long, and takes "01". Ordering by IdFamilia brings that parent
// out before its children, as Agregar requires.
QString SentenciaFamilias() {
  return QStringLiteral("SELECT     TOP 100 PERCENT IdFamilia, Descripcion, ") +
         QStringLiteral("(SELECT     TOP 1 idfamilia FROM @Admin_v_ta_familias a  ") +
         QStringLiteral(" Where a.IdFamilia < b.IdFamilia And (Len(LTrim(RTrim(a.IdFamilia))) < "
                        "Len(LTrim(RTrim(b.IdFamilia)))) ") +
         QStringLiteral(" ORDER BY idfamilia DESC) AS [relative] FROM dbo.V_TA_FAMILIAS b Where IdFamilia<>'' ORDER "
                        "BY IdFamilia");
}

bool EsSentenciaFamilias(const QString& sql) { return sql.contains(QStringLiteral("v_ta_familias"), Qt::CaseInsensitive); }

std::optional<NodoArbol> NodoDeFila(const QVariant& codigo, const QVariant& descripcion) {
  if (ado::isNull(codigo) || ado::isEmpty(codigo)) return std::nullopt;
  const QString c = codigo.toString();
  // A Null description still gives a node: code "01" becomes key "A01" with text "01 - ".
  const QString d = ado::isNull(descripcion) ? QString() : descripcion.toString();
  return NodoArbol{kClaveRaiz + c, c + QStringLiteral(" - ") + d, QString()};
}

ArbolClaves::ArbolClaves() {
  nodos_.append(NodoArbol{kClaveRaiz, kTextoRaiz, QString()});
  claves_.insert(kClaveRaiz);
  porMinusculas_.insert(kClaveRaiz.toLower(), kClaveRaiz);
}

bool ArbolClaves::Agregar(const NodoArbol& n) {
  // Keys are unique exactly, as a tree's keys are.
  if (claves_.contains(n.clave) || !claves_.contains(n.padre)) return false;
  nodos_.append(n);
  claves_.insert(n.clave);
  // Of two keys that differ only in letter case the earlier one answers.
  if (!porMinusculas_.contains(n.clave.toLower())) porMinusculas_.insert(n.clave.toLower(), n.clave);
  return true;
}

QString ArbolClaves::PadreAutomatico(const QString& clave) const {
  const QString minusculas = clave.toLower();
  // With A, A01 and A0102 present, "A010203" is tried at lengths 7 and 6 before "A0102" answers.
  // The root "A" catches any other key that NodoDeFila makes.
  for (qsizetype largo = clave.size(); largo >= 1; --largo) {
    const auto it = porMinusculas_.constFind(minusculas.left(largo));
    if (it != porMinusculas_.constEnd()) return *it;
  }
  return QString();
}

QString PadreFamilia(const QVariant& relativo) {
  if (ado::isNull(relativo) || ado::isEmpty(relativo)) return kClaveRaiz;
  return kClaveRaiz + relativo.toString();
}

QString CodigoDeClave(const QString& clave) { return clave.mid(1); }

bool CoincideNodo(const QString& textoNodo, const QString& buscado) {
  QString codigo, descripcion;
  const qsizetype guion = textoNodo.indexOf(QLatin1Char('-'));
  auto recortar = [](const QString& s) {
    qsizetype a = 0, z = s.size();
    while (a < z && s.at(a) == QLatin1Char(' ')) ++a;
    while (z > a && s.at(z - 1) == QLatin1Char(' ')) --z;
    return s.mid(a, z - a);
  };
  // Without a hyphen the whole text counts as description and the code stays empty. An empty
  // search matches every node.
  if (guion < 0) {
    descripcion = recortar(textoNodo);
  } else {
    codigo = recortar(textoNodo.left(guion));
    descripcion = recortar(textoNodo.mid(guion + 1));
  }
  const qsizetype n = buscado.size();
  return codigo.left(n).compare(buscado, Qt::CaseInsensitive) == 0 ||
         descripcion.left(n).compare(buscado, Qt::CaseInsensitive) == 0;
}

}  // namespace lookup
