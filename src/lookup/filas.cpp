#include "lookup/filas.h"

#include <algorithm>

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
  desempate_.clear();
  forma_ = AnalizarSelect(sqlDado);
  QString sql = sqlDado;
  // A statement read a page at a time needs an order its pages follow.
  const bool paginable = forma_.paginable && !forma_.top;
  if ((ordenPrimeraColumna || paginable) && forma_.paginable && !TieneOrdenPropio(sqlDado)) {
    agregado_ = QStringLiteral(" ORDER BY 1");
    sql = sqlDado + agregado_;
  }
  if (paginable) {
    // Rows that tie in that order are told apart by the other columns, so
    // that each stands on one page whichever run reads it: the columns are
    // asked of the server first (no row is read for that).
    QString sonda = ConLimite(sqlDado, 0);
    std::vector<std::vector<QVariant>> ninguna;
    if (leer(sonda, ninguna, true)) {
      const QString desempatada = ConDesempate(sql, desempate(), nombres());
      if (desempatada.size() > sql.size() && desempatada.startsWith(sql)) {
        desempate_ = desempatada.mid(sql.size());
        agregado_ += desempate_;
        sql = desempatada;
      }
    }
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
  guardar(0, std::move(filas_));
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

void FuenteFilas::guardar(qsizetype desde, std::vector<std::vector<QVariant>> filas) const {
  paginas_.erase(desde);
  // The least recently used rows make room.
  while (paginas_.size() >= size_t(kPaginasEnMemoria)) {
    auto viejo = paginas_.begin();
    for (auto p = paginas_.begin(); p != paginas_.end(); ++p)
      if (p->second.uso < viejo->second.uso) viejo = p;
    paginas_.erase(viejo);
  }
  paginas_.emplace(desde, Pagina{std::move(filas), ++usos_});
}

const std::vector<QVariant>* FuenteFilas::fila(qsizetype f) const {
  // Rows are held in runs from where they were read (a page, or where a
  // search put the first match): the run that starts last at or before the
  // row, else the row's page.
  const auto cubre = [f](std::map<qsizetype, Pagina>::const_iterator it) {
    return f >= it->first && f < it->first + qsizetype(it->second.filas.size());
  };
  auto it = paginas_.upper_bound(f);
  if (it != paginas_.begin() && cubre(std::prev(it))) {
    --it;
  } else {
    const qsizetype desde = f / pagina_ * pagina_;
    it = paginas_.find(desde);
    if (it == paginas_.end()) {
      const qsizetype hasta = qMin(desde + pagina_, total_);
      // A page in the second half is read from the end, in the reverse
      // order: the server then passes over fewer rows to reach it (it sorts
      // every row it skips when no index serves the order).
      const QString inverso = desde >= total_ / 2 ? OrdenInverso(original_) : QString();
      QString sql = inverso.isEmpty() ? SentenciaPagina(original_, desde, pagina_)
                                      : SentenciaPagina(inverso, total_ - hasta, int(qMax<qsizetype>(1, hasta - desde)));
      std::vector<std::vector<QVariant>> filas;
      // A page the server refused stays empty: its rows read as Null, and
      // it is not asked for again at every paint.
      const_cast<FuenteFilas*>(this)->leer(sql, filas, false);
      if (!inverso.isEmpty()) std::reverse(filas.begin(), filas.end());
      guardar(desde, std::move(filas));
      it = paginas_.find(desde);
    }
    if (!cubre(it)) return nullptr;  // beyond the rows the server still has
  }
  const_cast<Pagina&>(it->second).uso = ++usos_;
  return &it->second.filas[size_t(f - it->first)];
}

QVariant FuenteFilas::Valor(qsizetype f, int columna) const {
  if (!paginada_) return filas_[size_t(f)][size_t(columna)];
  const std::vector<QVariant>* r = fila(f);
  if (!r || size_t(columna) >= r->size()) return ado::Null();
  return (*r)[size_t(columna)];
}

qsizetype FuenteFilas::FilasEnMemoria() const {
  qsizetype n = qsizetype(filas_.size());
  for (const auto& [k, p] : paginas_) n += qsizetype(p.filas.size());
  return n;
}

QList<int> FuenteFilas::desempate() const {
  QList<int> r;
  for (int c = 0; c < columnas_.size(); ++c)
    if (EsTipoOrdenable(columnas_[c].tipo)) r << c + 1;
  return r;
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
  // A number typed into a number column is compared as a number: no value
  // is turned into text.
  const std::optional<QString> numero =
      EsTipoNumero(c.tipo) ? CondicionNumeroEmpiezaCon(ColumnaFilas(c.nombre), prefijo) : std::nullopt;
  const QString condicion =
      numero ? *numero : CondicionEmpiezaCon(ColumnaFilas(c.nombre), prefijo, EsTipoUnicode(c.tipo), esTexto);
  const QString columnaOrden = ColumnaFilas(n[orden->columna]);
  // The first matching row in the statement's order: its value of the
  // order's first column ...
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
  if (ado::isNull(valor)) return orden->descendente ? std::nullopt : std::optional<qsizetype>(0);
  const std::optional<QString> literal = LiteralValor(valor, columnas_[orden->columna].tipo);
  if (!literal) return std::nullopt;
  // ... the rows from that value on, read in the same pass as they will
  // show ...
  const QString desde = orden->descendente ? QLatin1Char('(') + columnaOrden + QStringLiteral(" <= ") + *literal +
                                                 QStringLiteral(" OR ") + columnaOrden + QStringLiteral(" IS NULL)")
                                           : columnaOrden + QStringLiteral(" >= ") + *literal;
  QString pagina = SentenciaFilasDonde(original_, desde, n, QStringLiteral("TOP %1 *").arg(pagina_));
  std::vector<std::vector<QVariant>> filas;
  const bool leida = !pagina.isEmpty() && leer(pagina, filas, false);
  // ... and how many rows come before that value: the rest of the count
  // when those rows end the list (no row counted again), else counted.
  qsizetype k = 0;
  if (leida && qsizetype(filas.size()) < pagina_) {
    k = qMax<qsizetype>(0, total_ - qsizetype(filas.size()));
  } else {
    const QString antes = orden->descendente ? columnaOrden + QStringLiteral(" > ") + *literal
                                             : QLatin1Char('(') + columnaOrden + QStringLiteral(" < ") + *literal +
                                                   QStringLiteral(" OR ") + columnaOrden + QStringLiteral(" IS NULL)");
    const QString cuenta = SentenciaFilasDonde(original_, antes, n, QStringLiteral("COUNT(*) AS zq_antes"), false);
    if (cuenta.isEmpty()) return std::nullopt;
    const std::optional<QVariant> antesDe = unValor(cuenta);
    if (!antesDe) return std::nullopt;
    k = qsizetype(antesDe->toLongLong());
  }
  if (leida) guardar(k, std::move(filas));
  return k;
}

bool FuenteFilas::PuedeOrdenarEnServidor() const { return (hayMas_ || paginada_) && forma_.paginable && !forma_.top; }

bool FuenteFilas::Reordenar(int columna, bool descendente) {
  if (!PuedeOrdenarEnServidor() || columna < 0 || columna >= columnas_.size()) return false;
  const QString ordenSolo = ConOrden(original_, columna + 1, descendente);
  const QString ordenada = ConDesempate(ordenSolo, desempate(), nombres());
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
    guardar(0, std::move(p.filas));
    original_ = ordenada;
    desempate_ = ordenada.mid(ordenSolo.size());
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
  desempate_ = ordenada.mid(ordenSolo.size());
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

bool FuenteFilas::Recorrer(const QList<int>& columnas, const std::function<void(const ValorFila&)>& cada,
                           const std::function<void(qsizetype)>& cuantas) {
  // The columns asked for, by their names in the nested statement.
  QStringList nombres, elegidas;
  bool anidable = true;
  for (const ColumnaFuente& c : columnas_) {
    if (c.nombre.trimmed().isEmpty() || nombres.contains(c.nombre, Qt::CaseInsensitive)) anidable = false;
    nombres << c.nombre;
  }
  QList<int> donde(columnas_.size(), -1);
  for (const int c : columnas)
    if (c >= 0 && c < columnas_.size() && donde[c] < 0) {
      donde[c] = int(elegidas.size());
      elegidas << ColumnaFilas(columnas_[c].nombre);
    }
  // Every row is read once, whatever place rows that tie take: the order
  // without the columns that break ties, which an index on its own column
  // serves alone.
  QString todo = original_;
  if (!desempate_.isEmpty() && todo.endsWith(desempate_)) todo.chop(desempate_.size());
  QString sql = anidable && !elegidas.isEmpty()
                    ? SentenciaFilasDonde(todo, QStringLiteral("1 = 1"), nombres, elegidas.join(QStringLiteral(", ")))
                    : QString();
  if (sql.isEmpty()) {
    // Not nested: every column, each where the statement has it.
    sql = todo;
    for (int c = 0; c < donde.size(); ++c) donde[c] = c;
  }
  ado::Recordset rs;
  if (!abrir_ || !abrir_(sql, rs) || rs.State() != ado::adStateOpen) return false;
  const int n = rs.Fields().Count();
  if (cuantas) cuantas(qMax(0L, rs.RecordCount()));
  const ValorFila valor = [&](int c) {
    const int i = c >= 0 && c < donde.size() ? donde[c] : -1;
    return i >= 0 && i < n ? rs.value(i) : ado::Null();
  };
  while (!rs.Eof()) {
    cada(valor);
    rs.MoveNext();
  }
  rs.Close();
  return true;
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
