#include "lookup/filas.h"

#include "lookup/sentencias.h"

namespace lookup {

FuenteFilas::FuenteFilas(Abridor abrir, int primeraPagina) : abrir_(std::move(abrir)), pagina_(primeraPagina) {}

bool FuenteFilas::leer(QString& sql, std::vector<std::vector<QVariant>>& filas, bool columnas) {
  ado::Recordset rs;
  if (!abrir_ || !abrir_(sql, rs) || rs.State() != ado::adStateOpen) return false;
  const ado::Fields fs = rs.Fields();
  const int n = fs.Count();
  if (columnas) {
    columnas_.clear();
    for (int c = 0; c < n; ++c) {
      const ado::Field f = fs.Item(c);
      columnas_.append(ColumnaFuente{f.Name(), f.Type(), f.DefinedSize()});
    }
  }
  filas.clear();
  if (rs.RecordCount() > 0) filas.reserve(size_t(rs.RecordCount()));
  while (!rs.Eof()) {
    std::vector<QVariant> fila(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) fila[size_t(c)] = rs.value(c);
    filas.push_back(std::move(fila));
    rs.MoveNext();
  }
  rs.Close();
  return true;
}

bool FuenteFilas::Abrir(const QString& sqlDado, bool ordenPrimeraColumna) {
  filas_.clear();
  columnas_.clear();
  hayMas_ = false;
  agregado_.clear();
  FormaSelect forma = AnalizarSelect(sqlDado);
  QString sql = sqlDado;
  if (ordenPrimeraColumna && forma.paginable && !TieneOrdenPropio(sqlDado)) {
    agregado_ = QStringLiteral(" ORDER BY 1");
    sql = sqlDado + agregado_;
  }
  original_ = sql;
  const bool limitar = forma.paginable && (!forma.top || *forma.top > pagina_);
  if (!limitar) {
    sentencia_ = sql;
    const bool ok = leer(sentencia_, filas_, true);
    if (!agregado_.isEmpty() && sentencia_.endsWith(agregado_)) sentencia_.chop(agregado_.size());
    return ok;
  }
  QString pagina = ConLimite(sql, long(pagina_));
  if (!leer(pagina, filas_, true)) {
    sentencia_ = sqlDado;
    return false;
  }
  // The page as run, with the statement's own limit put back (and without
  // the order added here).
  sentencia_ = ConLimite(pagina, forma.top);
  if (!agregado_.isEmpty() && sentencia_.endsWith(agregado_)) sentencia_.chop(agregado_.size());
  hayMas_ = qsizetype(filas_.size()) >= pagina_;
  return true;
}

FuenteFilas::Cambio FuenteFilas::TraerTodo() {
  if (!hayMas_) return Cambio::Ninguno;
  hayMas_ = false;
  QString todo = original_;
  std::vector<std::vector<QVariant>> filas;
  if (!leer(todo, filas, false)) return Cambio::Ninguno;
  bool mismas = filas.size() >= filas_.size();
  for (size_t i = 0; mismas && i < filas_.size(); ++i) mismas = filas[i] == filas_[i];
  if (mismas) {
    for (size_t i = filas_.size(); i < filas.size(); ++i) filas_.push_back(std::move(filas[i]));
    return Cambio::Agregadas;
  }
  filas_ = std::move(filas);
  return Cambio::Reemplazadas;
}

}  // namespace lookup
