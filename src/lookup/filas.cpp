#include "lookup/filas.h"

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

bool FuenteFilas::leerPrimeraPagina(const QString& sql, std::optional<long> top) {
  QString pagina = ConLimite(sql, long(pagina_));
  std::vector<std::vector<QVariant>> filas;
  if (!leer(pagina, filas, true)) return false;
  filas_ = std::move(filas);
  // The page as run, with the statement's own limit put back (and without
  // the order added here).
  sentencia_ = ConLimite(pagina, top);
  if (!agregado_.isEmpty() && sentencia_.endsWith(agregado_)) sentencia_.chop(agregado_.size());
  hayMas_ = qsizetype(filas_.size()) >= pagina_;
  return true;
}

bool FuenteFilas::Abrir(const QString& sqlDado, bool ordenPrimeraColumna) {
  filas_.clear();
  columnas_.clear();
  hayMas_ = false;
  agregado_.clear();
  forma_ = AnalizarSelect(sqlDado);
  QString sql = sqlDado;
  if (ordenPrimeraColumna && forma_.paginable && !TieneOrdenPropio(sqlDado)) {
    agregado_ = QStringLiteral(" ORDER BY 1");
    sql = sqlDado + agregado_;
  }
  original_ = sql;
  const bool limitar = forma_.paginable && (!forma_.top || *forma_.top > pagina_);
  if (!limitar) {
    sentencia_ = sql;
    const bool ok = leer(sentencia_, filas_, true);
    if (!agregado_.isEmpty() && sentencia_.endsWith(agregado_)) sentencia_.chop(agregado_.size());
    return ok;
  }
  if (!leerPrimeraPagina(sql, forma_.top)) {
    sentencia_ = sqlDado;
    return false;
  }
  return true;
}

bool FuenteFilas::PuedeOrdenarEnServidor() const { return hayMas_ && forma_.paginable && !forma_.top; }

bool FuenteFilas::Reordenar(int columna, bool descendente) {
  if (!PuedeOrdenarEnServidor() || columna < 0 || columna >= columnas_.size()) return false;
  const QString ordenada = ConOrden(original_, columna + 1, descendente);
  const QString sentencia = sentencia_;
  const QString agregado = agregado_;
  agregado_.clear();
  if (!leerPrimeraPagina(ordenada, std::nullopt)) {
    agregado_ = agregado;
    sentencia_ = sentencia;
    return false;
  }
  // The statement as the window knows it stays the one it gave.
  sentencia_ = sentencia;
  original_ = ordenada;
  return true;
}

std::optional<bool> FuenteFilas::HayCoincidencia(int columna, const QString& prefijo) {
  if (!hayMas_ || !forma_.paginable || columna < 0 || columna >= columnas_.size()) return std::nullopt;
  const ColumnaFuente& c = columnas_[columna];
  static const QList<int> texto = {ado::adChar,     ado::adVarChar,      ado::adLongVarChar, ado::adWChar,
                                   ado::adVarWChar, ado::adLongVarWChar, ado::adBSTR};
  if (!texto.contains(c.tipo) || c.nombre.trimmed().isEmpty()) return std::nullopt;
  for (int i = 0; i < columnas_.size(); ++i)
    if (i != columna && columnas_[i].nombre.compare(c.nombre, Qt::CaseInsensitive) == 0) return std::nullopt;
  QString sql = SentenciaHayCoincidencia(original_, c.nombre, prefijo, EsTipoUnicode(c.tipo));
  ado::Recordset rs;
  if (!abrir_ || !abrir_(sql, rs) || rs.State() != ado::adStateOpen) return std::nullopt;
  const bool hay = !rs.Eof();
  rs.Close();
  return hay;
}

bool FuenteFilas::Releer() {
  QString todo = original_;
  std::vector<std::vector<QVariant>> filas;
  if (!leer(todo, filas, false)) return false;
  filas_ = std::move(filas);
  hayMas_ = false;
  return true;
}

std::optional<std::vector<std::vector<QVariant>>> FuenteFilas::FilasDonde(const QString& condicion) {
  QStringList nombres;
  for (const ColumnaFuente& c : columnas_) {
    // A derived table needs every column named once.
    if (c.nombre.trimmed().isEmpty() || nombres.contains(c.nombre, Qt::CaseInsensitive)) return std::nullopt;
    nombres << c.nombre;
  }
  QString sql = SentenciaFilasDonde(original_, condicion, nombres);
  if (sql.isEmpty()) return std::nullopt;
  ado::Recordset rs;
  if (!abrir_ || !abrir_(sql, rs) || rs.State() != ado::adStateOpen) return std::nullopt;
  // The nested statement must give the columns the rows were read with.
  const ado::Fields fs = rs.Fields();
  if (fs.Count() != columnas_.size()) {
    rs.Close();
    return std::nullopt;
  }
  std::vector<std::vector<QVariant>> filas;
  while (!rs.Eof()) {
    std::vector<QVariant> fila(static_cast<size_t>(fs.Count()));
    for (int c = 0; c < fs.Count(); ++c) fila[size_t(c)] = rs.value(c);
    filas.push_back(std::move(fila));
    rs.MoveNext();
  }
  rs.Close();
  return filas;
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
