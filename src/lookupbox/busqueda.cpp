/*
 * Turns typed text into the SELECT of a search, and list items and codes into the texts they are
 * shown or stored as. SentenciaBusqueda takes its pattern from PatronBusqueda and its columns from
 * ColumnasDescripcion, then returns one of three statements: price list first, then MA_MODELOS,
 * then the general one. Nothing here keeps state or runs SQL.
 */
#include "lookupbox/busqueda.h"

#include "data/sqltexto.h"
#include "platform/cp1252.h"
#include "platform/vb.h"

namespace lookupbox {

namespace vb = plat::vb;

QString PatronBusqueda(const QString& buscar) {
  QString b = buscar;
  b.replace(QLatin1Char(' '), QLatin1Char('%'));
  return QStringLiteral("%") + b + QStringLiteral("%");
}

QStringList ColumnasDescripcion(const QString& campoDescripcion) {
  QStringList cols;
  for (const QString& c : campoDescripcion.split(QLatin1Char(',')))
    if (!vb::trim(c).isEmpty()) cols << vb::trim(c);
  return cols;
}

std::optional<QString> SentenciaBusqueda(const ParametrosBusqueda& p) {
  if (vb::textEquals(p.tabla, u"FECHA")) return std::nullopt;
  if (p.buscar.isEmpty() || p.tabla.isEmpty()) return std::nullopt;
  // Text outside the code page goes as a Unicode literal: a plain one would
  // reach the server with those characters turned into "?".
  const QString patronTexto = PatronBusqueda(p.buscar);
  const QString patron = (plat::isCp1252(patronTexto) ? QString() : QStringLiteral("N")) + data::SQLValue(patronTexto);
  // A price list overrides the table's own columns: this statement names fixed tables and columns,
  // and p.tabla only has to pass the two tests above.
  if (!vb::trim(p.idLista).isEmpty()) {
    return QStringLiteral(
               "select top 100 DESCRIPCION, v_ma_articulos.IDarticulo from v_ma_articulos inner join v_ma_precios "
               "on v_ma_articulos.idarticulo = v_ma_precios.idarticulo and v_ma_precios.idlista = ") +
           data::SQLValue(FmtLeerCodigo(p.idLista, 4)) + QStringLiteral(" where (v_ma_articulos.idarticulo LIKE ") + patron +
           QStringLiteral(" or Descripcion LIKE ") + patron + QStringLiteral(")  ") + p.filtroExtra +
           QStringLiteral(" order by DESCRIPCION");
  }
  if (vb::textEquals(p.tabla, u"MA_MODELOS")) {
    return QStringLiteral("select top 100 NOMBRE from MA_MODELOS where NOMBRE LIKE ") + patron +
           QStringLiteral(" group by NOMBRE");
  }
  // A description of several columns is searched in each of them and
  // ordered by the first.
  QStringList cols = ColumnasDescripcion(p.campoDescripcion);
  // Keeps at least one element, because cols.first() below needs it even when the field is blank.
  if (cols.isEmpty()) cols << p.campoDescripcion;
  QString condicion;
  for (const QString& c : cols) condicion += c + QStringLiteral(" LIKE ") + patron + QStringLiteral(" or ");
  // The key's test completes the chain after the last " or "; the parentheses added below make the
  // extra filter apply to the whole chain.
  condicion += p.campoCodigo + QStringLiteral(" LIKE ") + patron;
  return QStringLiteral("select top 100 ") + cols.join(QLatin1Char(',')) + QLatin1Char(',') + p.campoCodigo +
         QStringLiteral(" from ") + p.tabla + QStringLiteral(" where (") + condicion + QStringLiteral(")  ") +
         p.filtroExtra + QStringLiteral(" order by ") + cols.first();
}

QString TextoItem(const QString& descripcion, const QString& clave) {
  return descripcion + QString(kSeparacionItem, QLatin1Char(' ')) + clave;
}

QString DescripcionDeItem(const QString& texto) {
  // Dropping 50 characters leaves the description plus as many blanks as the key is long: "abc"
  // with key "12" is 55 long, keeps 5 and trims to "abc". This holds for keys of up to 50
  // characters.
  return vb::trim(texto.left(std::max<qsizetype>(0, texto.size() - kSeparacionItem)));
}

QString FmtLeerCodigo(const QString& codigo, std::optional<int> largo) {
  const int ancho = (largo && *largo > 0) ? *largo : int(codigo.size());
  const QString t = vb::trim(codigo);
  if (!vb::isNumeric(codigo)) return t;
  // With width 4, "12" gets two blanks in front and "12345" becomes "1234".
  if (t.size() >= ancho) return t.left(ancho);
  return QString(ancho - t.size(), QLatin1Char(' ')) + t;
}

AccionEnter DecidirEnter(bool masVisible, int itemsLista, const QString& texto) {
  if (!masVisible || itemsLista > 0 || vb::trim(texto).size() <= 4) return AccionEnter::Confirmar;
  return AccionEnter::OfrecerAlta;
}

std::optional<QString> ClaveConfirmada(const QString& clave) {
  const QString t = vb::trim(clave);
  if (t.isEmpty()) return std::nullopt;
  return t;
}

}  // namespace lookupbox
