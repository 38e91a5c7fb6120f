#pragma once
// The lookup text box's table catalogue: a table name given by the host turns
// into the table actually searched, its description and key columns, the
// extra condition of the search and whether the lookup is available.
//
// Pure text work: nothing here touches a connection or a window. The caller
// (the box's set-up) applies the result, opens the connection, asks the
// vendor restriction (RestriccionVendedor) and the creation permission.
//
// Name tests compare the name exactly as passed (not trimmed), without
// regard to letter case; derived key names keep the letter case of the name
// ("v_ta_rubros" gives "IDrubro"). Every set-up starts from empty columns, so
// a table outside the catalogue never searches with the previous table's
// columns.

#include <QString>

namespace lookupbox {

struct ResultadoCatalogo {
  bool disponible = false;           // the set-up's answer
  bool fecha = false;                // "FECHA": date mode
  bool articulosApagados = false;    // article lookups switched off: stop at once
  bool restriccionVendedor = false;  // customers / suppliers: ask the vendor filter
  QString tabla;                     // the table searched
  QString tb;                        // the caller's name after the catalogue's rewrites
  QString campoDescripcion;          // may list several columns ("PATENTE,TIPO_VEHICULO,...")
  QString campoCodigo;
  QString filtroExtra;  // appended after the search condition
};

// Runs the catalogue and the rules that follow it on `tb`. `cuenta` is the
// account of the phone lookup (it enters that derived table as a quoted
// literal); `articulosApagados` is the switch of article lookups.
ResultadoCatalogo AplicarCatalogo(const QString& tb, const QString& cuenta, bool articulosApagados);

// The derived table of the phone lookup for an account (trimmed, quoted).
QString TablaTelefonos(const QString& cuenta);

// The condition appended to the customers' and suppliers' filter for a
// user linked to a vendor; empty when the vendor code is blank.
QString FiltroVendedor(const QString& idVendedor);

}  // namespace lookupbox
