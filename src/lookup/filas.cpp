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
  paginada_ = false;
  total_ = 0;
  paginas_.clear();
  agregado_.clear();
  forma_ = AnalizarSelect(sqlDado);
  QString sql = sqlDado;
  // A statement read a page at a time needs an order its pages follow.
  const bool paginable = forma_.paginable && !forma_.top;
  if ((ordenPrimeraColumna || paginable) && forma_.paginable && !TieneOrdenPropio(sqlDado)) {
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
  if (hayMas_ && paginable) paginar();
  return true;
}

bool FuenteFilas::paginar() {
  const std::optional<QVariant> n = unValor(SentenciaCuenta(original_));
  if (!n) return false;
  bool ok = false;
  const qsizetype total = n->toLongLong(&ok);
  if (!ok || total < qsizetype(filas_.size())) return false;
  paginada_ = true;
  hayMas_ = false;
  total_ = total;
  paginas_.clear();
  paginas_[0] = Pagina{std::move(filas_), ++usos_};
  filas_.clear();
  return true;
}

std::optional<QVariant> FuenteFilas::unValor(const QString& sentencia) const {
  QString sql = sentencia;
  ado::Recordset rs;
  if (!abrir_ || !abrir_(sql, rs) || rs.State() != ado::adStateOpen) return std::nullopt;
  std::optional<QVariant> v;
  if (!rs.Eof() && rs.Fields().Count() > 0) v = rs.value(0);
  rs.Close();
  return v;
}

const std::vector<std::vector<QVariant>>* FuenteFilas::pagina(qsizetype n) const {
  auto it = paginas_.find(n);
  if (it == paginas_.end()) {
    // The least recently used pages make room.
    while (paginas_.size() >= size_t(kPaginasEnMemoria)) {
      auto viejo = paginas_.begin();
      for (auto p = paginas_.begin(); p != paginas_.end(); ++p)
        if (p->second.uso < viejo->second.uso) viejo = p;
      paginas_.erase(viejo);
    }
    QString sql = SentenciaPagina(original_, n * pagina_, pagina_);
    Pagina p;
    // A page the server refused stays empty: its rows read as Null, and it
    // is not asked for again at every paint.
    const_cast<FuenteFilas*>(this)->leer(sql, p.filas, false);
    it = paginas_.emplace(n, std::move(p)).first;
  }
  it->second.uso = ++usos_;
  return &it->second.filas;
}

QVariant FuenteFilas::Valor(qsizetype fila, int columna) const {
  if (!paginada_) return filas_[size_t(fila)][size_t(columna)];
  const auto* p = pagina(fila / pagina_);
  const size_t i = size_t(fila % pagina_);
  if (i >= p->size() || size_t(columna) >= (*p)[i].size()) return ado::Null();
  return (*p)[i][size_t(columna)];
}

qsizetype FuenteFilas::FilasEnMemoria() const {
  qsizetype n = qsizetype(filas_.size());
  for (const auto& [k, p] : paginas_) n += qsizetype(p.filas.size());
  return n;
}

QStringList FuenteFilas::nombres() const {
  QStringList r;
  for (const ColumnaFuente& c : columnas_) r << c.nombre;
  return r;
}

std::optional<qsizetype> FuenteFilas::PosicionCoincidencia(int columna, const QString& prefijo) {
  if (!paginada_ || columna < 0 || columna >= columnas_.size()) return std::nullopt;
  const QStringList n = nombres();
  for (const QString& nombre : n)
    if (nombre.trimmed().isEmpty() || n.count(nombre) > 1) return std::nullopt;
  const std::optional<ItemOrden> orden = PrimerOrden(original_, n);
  if (!orden) return std::nullopt;
  const ColumnaFuente& c = columnas_[columna];
  static const QList<int> texto = {ado::adChar,     ado::adVarChar,      ado::adLongVarChar, ado::adWChar,
                                   ado::adVarWChar, ado::adLongVarWChar, ado::adBSTR};
  const bool esTexto = texto.contains(c.tipo);
  // The first matching row in the statement's order: its value of the
  // order's first column ...
  const QString condicion = CondicionEmpiezaCon(ColumnaFilas(c.nombre), prefijo, EsTipoUnicode(c.tipo), esTexto);
  const QString columnaOrden = ColumnaFilas(n[orden->columna]);
  const QString primera = SentenciaFilasDonde(original_, condicion, n,
                                              QStringLiteral("TOP 1 ") + columnaOrden + QStringLiteral(" AS zq_orden"));
  if (primera.isEmpty()) return std::nullopt;
  QString sql = primera;
  ado::Recordset rs;
  if (!abrir_ || !abrir_(sql, rs) || rs.State() != ado::adStateOpen) return std::nullopt;
  if (rs.Eof()) {
    rs.Close();
    return qsizetype(-1);
  }
  const QVariant valor = rs.value(0);
  rs.Close();
  // ... and how many rows come before that value.
  if (ado::isNull(valor)) return orden->descendente ? std::nullopt : std::optional<qsizetype>(0);
  const std::optional<QString> literal = LiteralValor(valor, columnas_[orden->columna].tipo);
  if (!literal) return std::nullopt;
  const QString antes = orden->descendente ? columnaOrden + QStringLiteral(" > ") + *literal
                                           : QLatin1Char('(') + columnaOrden + QStringLiteral(" < ") + *literal +
                                                 QStringLiteral(" OR ") + columnaOrden + QStringLiteral(" IS NULL)");
  const QString cuenta = SentenciaFilasDonde(original_, antes, n, QStringLiteral("COUNT(*) AS zq_antes"), false);
  if (cuenta.isEmpty()) return std::nullopt;
  const std::optional<QVariant> k = unValor(cuenta);
  if (!k) return std::nullopt;
  return qsizetype(k->toLongLong());
}

bool FuenteFilas::PuedeOrdenarEnServidor() const { return (hayMas_ || paginada_) && forma_.paginable && !forma_.top; }

bool FuenteFilas::Reordenar(int columna, bool descendente) {
  if (!PuedeOrdenarEnServidor() || columna < 0 || columna >= columnas_.size()) return false;
  const QString ordenada = ConOrden(original_, columna + 1, descendente);
  const QString sentencia = sentencia_;
  const QString agregado = agregado_;
  agregado_.clear();
  if (paginada_) {
    // The same rows in another order: the count stands, the pages go.
    QString primera = ConLimite(ordenada, long(pagina_));
    Pagina p;
    if (!leer(primera, p.filas, false)) {
      agregado_ = agregado;
      return false;
    }
    paginas_.clear();
    p.uso = ++usos_;
    paginas_[0] = std::move(p);
    original_ = ordenada;
    return true;
  }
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

std::optional<std::vector<std::vector<QVariant>>> FuenteFilas::TodasLasFilas() {
  QString todo = original_;
  std::vector<std::vector<QVariant>> filas;
  if (!leer(todo, filas, false)) return std::nullopt;
  return filas;
}

bool FuenteFilas::Releer() {
  if (paginada_) {
    const std::optional<QVariant> n = unValor(SentenciaCuenta(original_));
    if (!n) return false;
    total_ = n->toLongLong();
    paginas_.clear();
    return true;
  }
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
  if (!hayMas_ || paginada_) return Cambio::Ninguno;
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
