#pragma once
// What the shared services need of the main connection: run a statement the
// way the data-access class does (never raising; failures land in the
// provider error list), read and clear that list, read one value, add one
// row through an updatable recordset, and the connection's name and string.
//
// The program's main connection sits behind it; tests install their own.

#include "platform/servicio.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace session {

// One entry of the provider error list.
struct ErrorProveedor {
  long numero = 0;  // provider number
  long nativo = 0;  // the server's native number (208, 547, 2627, ...)
  QString estadoSQL;
  QString descripcion;
};

class ConexionSQL {
 public:
  virtual ~ConexionSQL() = default;
  // Runs one statement or batch; never raises, never shows a dialog. A
  // failure leaves the provider error list filled.
  virtual void ejecutar(const QString& sql) = 0;
  virtual QList<ErrorProveedor> errores() const = 0;
  virtual void limpiarErrores() = 0;
  // The first column of the first row of a query; nothing when the query
  // failed or gave no row.
  virtual std::optional<QVariant> primerValor(const QString& consulta) = 0;
  // Opens `consulta` as an updatable recordset, adds one row with the given
  // column values and saves it. False when any step failed.
  virtual bool agregarFila(const QString& consulta, const QList<QPair<QString, QVariant>>& valores) = 0;
  virtual QString nombreBase() const = 0;      // the database name
  virtual QString cadenaConexion() const = 0;  // the connection string as opened
};

// The main connection as the shared services see it: DBPrincipal unless a
// plat::ScopedService<ConexionSQL> installs another (tests).
inline ConexionSQL& conexionPrincipal() { return plat::Service<ConexionSQL>::get(); }

}  // namespace session
