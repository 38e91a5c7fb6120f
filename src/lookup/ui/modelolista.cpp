/*
 * Feeds a list view from a row source or from fixed texts, keeping order, check marks and typed
 * texts apart from the rows themselves. Marks and typed texts are stored by row key, not by
 * position, so they outlive sorting and rereading, and rows with equal keys share them. Fuente,
 * FilasFijas and Vaciar start from a blank state; agregarFilas then takes rows in, except for a
 * paged source, whose rows are consulted on demand. LeerMarcadas turns the marks into values, by a
 * query on the keys, one pass over the statement or a full reread.
 */
#include "lookup/ui/modelolista.h"

#include "ado/ado.h"
#include "lookup/sentencias.h"
#include "platform/marvik.h"
#include "platform/vb.h"

#include <algorithm>

namespace lookup {

namespace {

// A key as marks are kept by: trimmed, letter case ignored as the code page
// ignores it. Null is its own key, never equal to a text.
QString normalizar(const QVariant& v) {
  if (ado::isNull(v)) return QStringLiteral("\x01");
  return plat::vb::ucase(v.toString().trimmed());
}

// How a cell's value is shown: the first column trimmed; the others show
// codes (numeric texts) in the suite's code form and any other text trimmed.
QString textoCelda(const QVariant& v, int columna) {
  if (ado::isNull(v) || ado::isEmpty(v)) return QString();
  const QString t = v.toString();
  if (columna == 0 || !plat::vb::isNumeric(t)) return t.trimmed();
  return plat::gLibFunciones().FormatoCodigo(t);
}

// Asking the server for many keys at once is one long statement; beyond
// this many the rows are read again instead.
constexpr qsizetype kMaxClavesServidor = 1000;

}  // namespace

ModeloLista::ModeloLista(QObject* parent) : QAbstractTableModel(parent) {}

qsizetype ModeloLista::filasOrigen() const { return fuente_ ? fuente_->Filas() : fijas_.size(); }

// Takes in the source rows from desde on: with 100 rows held and 150 in the source, rows 100 to
// 149 are added. colores_ is indexed by source row, while orden_ lists source rows by shown
// position; new rows go to its end, so a sort has to follow where one applies. A paged source
// keeps neither.
void ModeloLista::agregarFilas(qsizetype desde) {
  if (paginada()) return;
  const qsizetype n = filasOrigen();
  colores_.resize(size_t(n));
  for (qsizetype i = desde; i < n; ++i) {
    colores_[size_t(i)] = colorFila_ ? colorFila_(i) : std::nullopt;
    orden_.push_back(i);
    // Names are needed just for keys listed as checked; under todas_ the list holds the unchecked
    // ones, and without a key column there is no single value to name a row by.
    if (todas_ || excepciones_.isEmpty() || !fuente_ || columnaClave_ < 0) continue;
    // A row that shows a checked key: the key is named by it from now on.
    const QString k = claveFila(i);
    if (excepciones_.contains(k) && !vistas_.contains(k)) {
      // Two forms of the key are kept: the shown text, to report the key if its row disappears,
      // and the raw value, to write it as a literal for the server.
      vistas_.insert(k, textoOrigen(i, columnaClave_));
      crudas_.insert(k, fuente_->Valor(i, columnaClave_));
    }
  }
}

// Fixed rows are keyed by their number, so two rows with the same text are checked separately.
QString ModeloLista::claveFila(qsizetype fila) const {
  if (!fuente_) return QString::number(fila);
  return claveDe([&](int c) { return fuente_->Valor(fila, c); });
}

// Without a key column the whole row is the key, and there letter case and blanks count, unlike in
// normalizar.
QString ModeloLista::claveDe(const std::function<QVariant(int)>& valor) const {
  if (columnaClave_ >= 0) return normalizar(valor(columnaClave_));
  QString clave;
  for (int c = 0; c < int(fuente_->Columnas().size()); ++c) {
    const QVariant v = valor(c);
    // Null and an empty text are different rows.
    clave += ado::isNull(v) ? QStringLiteral("\x01") : v.toString();
    // The separator keeps columns apart: without it the rows (a, bc) and (ab, c) would have the
    // same key.
    clave += QChar(0x1F);
  }
  return clave;
}

void ModeloLista::Fuente(std::unique_ptr<FuenteFilas> fuente, QStringList titulos, int columnaClave,
                         const QStringList& marcadasAlInicio, std::function<std::optional<QColor>(qsizetype)> colorFila) {
  beginResetModel();
  fuente_ = std::move(fuente);
  titulos_ = std::move(titulos);
  fijas_.clear();
  // A key column outside the source's columns counts as none, and then the default marks are
  // ignored.
  columnaClave_ = fuente_ && columnaClave >= 0 && columnaClave < fuente_->Columnas().size() ? columnaClave : -1;
  todas_ = false;
  excepciones_.clear();
  crudas_.clear();
  vistas_.clear();
  editados_.clear();
  iniciales_.clear();
  if (columnaClave_ >= 0)
    for (const QString& d : marcadasAlInicio) {
      const QString k = normalizar(d);
      // Blank defaults are dropped, and so are repeats: "ab " and "AB" make one key, with the
      // first spelling kept in iniciales_.
      if (k.isEmpty() || excepciones_.contains(k)) continue;
      excepciones_.insert(k);
      iniciales_ << d.trimmed();
    }
  colorFila_ = std::move(colorFila);
  ordenCliente_.reset();
  colores_.clear();
  orden_.clear();
  // Has to follow the marks and colorFila_: it colours the rows and records the defaults that the
  // first rows already show.
  agregarFilas(0);
  endResetModel();
}

void ModeloLista::FilasFijas(const QString& titulo, const QStringList& filas, const QList<bool>& marcas) {
  beginResetModel();
  fuente_.reset();
  titulos_ = QStringList{titulo};
  fijas_ = filas;
  columnaClave_ = -1;
  todas_ = false;
  excepciones_.clear();
  crudas_.clear();
  vistas_.clear();
  editados_.clear();
  iniciales_.clear();
  colorFila_ = nullptr;
  ordenCliente_.reset();
  colores_.clear();
  orden_.clear();
  agregarFilas(0);
  // With marks {false, true}, key "1" is inserted. A list of marks shorter than the rows leaves
  // the rest unchecked, and extra marks are ignored.
  for (qsizetype i = 0; i < marcas.size() && i < filas.size(); ++i)
    if (marcas[i]) excepciones_.insert(QString::number(i));
  endResetModel();
}

// The titles are kept, so the columns stay in view over an empty list.
void ModeloLista::Vaciar() {
  beginResetModel();
  fuente_.reset();
  fijas_.clear();
  columnaClave_ = -1;
  todas_ = false;
  excepciones_.clear();
  crudas_.clear();
  vistas_.clear();
  editados_.clear();
  iniciales_.clear();
  ordenCliente_.reset();
  colores_.clear();
  orden_.clear();
  endResetModel();
}

void ModeloLista::setTitulo(int columna, const QString& titulo) {
  if (columna < 0 || columna >= titulos_.size()) return;
  titulos_[columna] = titulo;
  emit headerDataChanged(Qt::Horizontal, columna, columna);
}

// A typed text wins over the source's value. The test for emptiness comes first because building a
// key for every cell shown costs time, above all when the key is the whole row.
QString ModeloLista::textoOrigen(qsizetype fila, int columna) const {
  if (!editados_.isEmpty()) {
    const auto e = editados_.constFind(claveFila(fila));
    if (e != editados_.constEnd()) {
      const auto t = e->constFind(columna);
      if (t != e->constEnd()) return *t;
    }
  }
  if (!fuente_) return columna == 0 ? fijas_.value(fila) : QString();
  return textoCelda(fuente_->Valor(fila, columna), columna);
}

QString ModeloLista::Texto(int fila, int columna) const {
  if (fila < 0 || fila >= rowCount() || columna < 0 || columna >= columnCount()) return QString();
  return textoOrigen(origen(fila), columna);
}

void ModeloLista::setTexto(int fila, int columna, const QString& texto) {
  if (fila < 0 || fila >= rowCount() || columna < 0 || columna >= columnCount()) return;
  // The key comes from the source's value, so typing into the key column does not change which row
  // the text belongs to.
  editados_[claveFila(origen(fila))].insert(columna, texto);
  // Rows of the same key show the same text.
  emit dataChanged(index(0, columna), index(rowCount() - 1, columna));
}

bool ModeloLista::Marcada(int fila) const {
  if (fila < 0 || fila >= rowCount()) return false;
  return marcadaClave(claveFila(origen(fila)));
}

void ModeloLista::setMarcada(int fila, bool marcada) {
  if (fila < 0 || fila >= rowCount()) return;
  const qsizetype o = origen(fila);
  const QString k = claveFila(o);
  // excepciones_ lists the checked keys while todas_ is off and the unchecked ones while it is on,
  // so a change of state adds or removes the key in either case. With todas_ on, unchecking A
  // inserts A and checking it again removes it.
  if (marcadaClave(k) != marcada) {
    if (excepciones_.contains(k)) excepciones_.remove(k);
    else excepciones_.insert(k);
  }
  if (marcada && fuente_ && columnaClave_ >= 0) {
    vistas_.insert(k, textoOrigen(o, columnaClave_));
    crudas_.insert(k, fuente_->Valor(o, columnaClave_));
  }
  avisarMarcas();
}

void ModeloLista::avisarMarcas() {
  // Rows of the same key change together.
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

// vistas_ and crudas_ can keep their entries: LeerMarcadas uses them just for keys still in
// excepciones_.
void ModeloLista::QuitarMarcas() {
  todas_ = false;
  excepciones_.clear();
  iniciales_.clear();
  avisarMarcas();
}

// Swaps the meaning of excepciones_ without reading a row: with 3 keys checked out of a million,
// the same 3 become the unchecked ones.
void ModeloLista::InvertirMarcas() {
  todas_ = !todas_;
  avisarMarcas();
}

// Takes shown texts, as LeerMarcadas gives them in faltan, not normalized keys. The comparison is
// exact, and every key shown with that text is dropped.
void ModeloLista::OlvidarMarcas(const QStringList& claves) {
  for (const QString& c : claves)
    for (auto it = vistas_.begin(); it != vistas_.end();) {
      if (it.value() == c) {
        excepciones_.remove(it.key());
        crudas_.remove(it.key());
        it = vistas_.erase(it);
      } else {
        ++it;
      }
    }
  avisarMarcas();
}

void ModeloLista::setCasillas(bool casillas) {
  // A reset makes the view lose its selection, so a call that changes nothing is left out.
  if (casillas_ == casillas) return;
  beginResetModel();
  casillas_ = casillas;
  endResetModel();
}

// For when the source has replaced its rows: positions and colours are rebuilt and a client sort
// is applied again, while marks and typed texts hold because they go by key.
void ModeloLista::filasNuevas() {
  beginResetModel();
  colores_.clear();
  orden_.clear();
  agregarFilas(0);
  ordenarCliente();
  endResetModel();
}

void ModeloLista::TraerTodo() {
  if (!fuente_ || !fuente_->HayMas()) return;
  // Counted before the read, because the source has grown by the time the view is told: from 200
  // to 500 rows, the inserted range is 200 to 499.
  const qsizetype antes = fuente_->Filas();
  const FuenteFilas::Cambio cambio = fuente_->TraerTodo();
  if (cambio == FuenteFilas::Cambio::Reemplazadas) {
    filasNuevas();
  } else if (cambio == FuenteFilas::Cambio::Agregadas && fuente_->Filas() > antes) {
    // The rows arrive in one block: the view is told once.
    beginInsertRows({}, int(antes), int(fuente_->Filas() - 1));
    agregarFilas(antes);
    endInsertRows();
  }
}

void ModeloLista::ordenarCliente() {
  if (!ordenCliente_) return;
  const int columna = ordenCliente_->first;
  const Qt::SortOrder orden = ordenCliente_->second;
  // Compares the texts as shown, typed ones included. Equal texts give false in both directions,
  // so the stable sort leaves them in their previous order.
  std::stable_sort(orden_.begin(), orden_.end(), [&](qsizetype a, qsizetype b) {
    const int c = QString::localeAwareCompare(textoOrigen(a, columna), textoOrigen(b, columna));
    return orden == Qt::AscendingOrder ? c < 0 : c > 0;
  });
}

// Sorts on the server when the source can, and otherwise here. If the server's reordering fails,
// the list and its order stay as they were.
void ModeloLista::Ordenar(int columna, Qt::SortOrder orden) {
  if (columna < 0 || columna >= columnCount()) return;
  if (fuente_ && fuente_->PuedeOrdenarEnServidor()) {
    if (fuente_->Reordenar(columna, orden == Qt::DescendingOrder)) {
      ordenCliente_.reset();
      filasNuevas();
    }
    return;
  }
  // Rows read after the sort would land at the end, out of order, so all are fetched first.
  TraerTodo();
  emit layoutAboutToBeChanged();
  // Read after the signal, since views may save their selection as persistent indexes while
  // handling it.
  const QModelIndexList antes = persistentIndexList();
  std::vector<qsizetype> viejo = orden_;
  ordenCliente_ = std::pair{columna, orden};
  ordenarCliente();
  // posicion is the inverse of orden_, from source row to new position. If orden_ goes from {0, 1,
  // 2} to {2, 0, 1}, posicion is {1, 2, 0}, and an index on row 2 (source row 2) moves to row 0.
  // Without this the selection would stay on the old positions and point at other rows.
  std::vector<int> posicion(orden_.size());
  for (size_t i = 0; i < orden_.size(); ++i) posicion[size_t(orden_[i])] = int(i);
  QModelIndexList despues;
  for (const QModelIndex& i : antes) despues << index(posicion[size_t(viejo[size_t(i.row())])], i.column());
  changePersistentIndexList(antes, despues);
  emit layoutChanged();
}

// Gives the condition that picks the checked rows on the server, or no value when it cannot be
// written: fixed rows, inverted marks, no key column, too many keys, or a key with no literal. A
// client sort also rules it out, as the source does not know that order.
std::optional<QString> ModeloLista::condicionMarcadas() const {
  if (!fuente_ || todas_ || columnaClave_ < 0 || ordenCliente_) return std::nullopt;
  if (excepciones_.size() > kMaxClavesServidor) return std::nullopt;
  const ColumnaFuente& c = fuente_->Columnas()[columnaClave_];
  const QString columna = ColumnaFilas(c.nombre);
  QStringList valores;
  bool nulos = false;
  for (const QString& k : excepciones_) {
    const auto cruda = crudas_.constFind(k);
    if (cruda == crudas_.constEnd()) continue;  // a default: asked for below by its text
    // In SQL, IN does not match a NULL, so it gets its own IS NULL test.
    if (ado::isNull(*cruda)) {
      nulos = true;
      continue;
    }
    const std::optional<QString> l = LiteralValor(*cruda, c.tipo);
    if (!l) return std::nullopt;
    valores << *l;
  }
  // Defaults no row has shown yet are matched as the list matches them:
  // trimmed (the server compares letter case as it does).
  QStringList iniciales;
  for (const QString& d : iniciales_) {
    const QString k = normalizar(d);
    // A default unchecked since is skipped, and one already shown went in above by its raw value.
    if (!excepciones_.contains(k) || crudas_.contains(k)) continue;
    const std::optional<QString> l = LiteralValor(d, c.tipo);
    if (!l) return std::nullopt;
    iniciales << *l;
  }
  QStringList partes;
  if (!valores.isEmpty())
    partes << columna + QStringLiteral(" IN (") + valores.join(QStringLiteral(", ")) + QLatin1Char(')');
  if (!iniciales.isEmpty())
    partes << QStringLiteral("LTRIM(RTRIM(") + columna + QStringLiteral(")) IN (") + iniciales.join(QStringLiteral(", ")) +
                  QLatin1Char(')');
  if (nulos) partes << columna + QStringLiteral(" IS NULL");
  // With no part to join, a condition that no row meets stands in for an empty one. Otherwise the
  // parts are joined with OR, such as "c IN (x, y) OR c IS NULL".
  if (partes.isEmpty()) return QStringLiteral("1 = 0");
  return partes.join(QStringLiteral(" OR "));
}

// Returns the column's text for each checked row, and in faltan the checked keys whose rows were
// not found. A negative column gives one empty text per row. No value at all means that the
// reading failed, which differs from an empty result.
std::optional<ModeloLista::Marcadas> ModeloLista::LeerMarcadas(int columna) {
  Marcadas r;
  if (!fuente_) {
    for (int i = 0; i < rowCount(); ++i)
      if (Marcada(i)) r.valores << Texto(i, columna);
    return r;
  }
  // Nothing checked: nothing to ask for.
  if (!todas_ && excepciones_.isEmpty()) return r;
  QSet<QString> halladas;
  bool leidas = false;
  // Only the checked rows, asked of the server by their keys.
  if (const std::optional<QString> condicion = condicionMarcadas()) {
    // If this query fails, leidas stays false and one of the two slower ways below does the work.
    if (const auto filas = fuente_->FilasDonde(*condicion)) {
      leidas = true;
      for (const std::vector<QVariant>& f : *filas) {
        const QString k = normalizar(f[size_t(columnaClave_)]);
        // The server may compare letter case and blanks differently, so its rows are tested again
        // by the list's own keys.
        if (!marcadaClave(k)) continue;
        halladas.insert(k);
        const auto e = editados_.constFind(k);
        if (columna >= 0 && e != editados_.constEnd() && e->contains(columna)) r.valores << e->value(columna);
        else r.valores << (columna >= 0 && columna < int(f.size()) ? textoCelda(f[size_t(columna)], columna) : QString());
      }
    }
  }
  if (!leidas && paginada()) {
    // Every row of the statement, read once for the key and the returned
    // column alone; each ticked one goes to the list as it passes.
    QList<int> columnas;
    if (columnaClave_ >= 0) columnas << columnaClave_;
    else
      for (int c = 0; c < int(fuente_->Columnas().size()); ++c) columnas << c;
    if (columna >= 0) columnas << columna;
    // Every key marked, none excepted nor typed into: no key is needed.
    const bool sinClaves = todas_ && excepciones_.isEmpty() && editados_.isEmpty();
    const bool devuelta = columna >= 0 && columna < columnCount();
    const bool ok = fuente_->Recorrer(columnas, [&](const FuenteFilas::ValorFila& valor) {
      // The returned column is most often the key: read once.
      const QVariant clave = columnaClave_ >= 0 ? valor(columnaClave_) : QVariant();
      const auto devolver = [&] { return devuelta ? textoCelda(columna == columnaClave_ ? clave : valor(columna), columna) : QString(); };
      if (sinClaves) {
        r.valores << devolver();
        return;
      }
      const QString k = columnaClave_ >= 0 ? normalizar(clave) : claveDe(valor);
      if (!marcadaClave(k)) return;
      // Keys found matter just for faltan, which is not worked out under todas_; skipping them
      // saves a set as large as the result.
      if (!todas_) halladas.insert(k);
      const auto e = editados_.isEmpty() ? editados_.constEnd() : editados_.constFind(k);
      if (devuelta && e != editados_.constEnd() && e->contains(columna)) r.valores << e->value(columna);
      else r.valores << devolver();
    }, [&](qsizetype filas) {
      // Every row but a few is returned: room for them at once.
      if (todas_) r.valores.reserve(filas);
    });
    // A pass cut short is given up whole, so the caller does not take part of the values for all
    // of them.
    if (!ok) return std::nullopt;
  } else if (!leidas) {
    // Every row again, as the server has them now.
    if (!fuente_->Releer()) return std::nullopt;
    // Positions must be rebuilt before the loop, since orden_ still describes the rows from before
    // the reread.
    filasNuevas();
    for (int i = 0; i < rowCount(); ++i) {
      const QString k = claveFila(origen(i));
      if (!marcadaClave(k)) continue;
      halladas.insert(k);
      r.valores << Texto(i, columna);
    }
  }
  // Just keys that some row has shown can be reported, so a default that matched no row is not
  // listed. Under todas_ the listed keys are unchecked ones, and none is missing.
  if (!todas_)
    for (auto it = vistas_.cbegin(); it != vistas_.cend(); ++it)
      if (excepciones_.contains(it.key()) && !halladas.contains(it.key())) r.faltan << it.value();
  // Sorted so that the report does not depend on how vistas_ orders its keys.
  std::sort(r.faltan.begin(), r.faltan.end());
  return r;
}

int ModeloLista::rowCount(const QModelIndex& parent) const {
  // Qt asks this for cells as parents too; a table's cells have no rows under them.
  if (parent.isValid()) return 0;
  return paginada() ? int(fuente_->Filas()) : int(orden_.size());
}
int ModeloLista::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(titulos_.size()); }

QVariant ModeloLista::data(const QModelIndex& i, int role) const {
  if (!i.isValid() || i.row() >= rowCount()) return {};
  const qsizetype fila = origen(i.row());
  switch (role) {
    case Qt::DisplayRole: return textoOrigen(fila, i.column());
    case Qt::CheckStateRole: {
      if (!casillas_ || i.column() != 0) return {};
      const QString k = claveFila(fila);
      const bool marcada = marcadaClave(k);
      // A checked row shown is named by its key from now on.
      if (marcada && !todas_ && columnaClave_ >= 0 && !vistas_.contains(k)) {
        // For a paged source this is where a default gets its name, as agregarFilas does nothing
        // there. Painting the row is enough, so a const method fills both maps.
        vistas_.insert(k, textoOrigen(fila, columnaClave_));
        crudas_.insert(k, fuente_->Valor(fila, columnaClave_));
      }
      return marcada ? Qt::Checked : Qt::Unchecked;
    }
    case Qt::ForegroundRole: {
      // A paged list has no stored colours, so the function is asked at each painting.
      const std::optional<QColor> c = paginada() ? (colorFila_ ? colorFila_(fila) : std::nullopt) : colores_[size_t(fila)];
      if (c) return *c;
      return {};
    }
    case Qt::FontRole: return negrita_;
    default: return {};
  }
}

bool ModeloLista::setData(const QModelIndex& i, const QVariant& value, int role) {
  if (!i.isValid() || role != Qt::CheckStateRole || !casillas_ || i.column() != 0) return false;
  // Any state but Checked unchecks the row; setMarcada tells the view, so no signal is sent here.
  setMarcada(i.row(), value.toInt() == Qt::Checked);
  return true;
}

Qt::ItemFlags ModeloLista::flags(const QModelIndex& i) const {
  // A flat list: the view lays a million rows out without asking each for
  // children.
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  if (casillas_ && i.column() == 0) f |= Qt::ItemIsUserCheckable;
  return f;
}

QVariant ModeloLista::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return titulos_.value(section);
  return QAbstractTableModel::headerData(section, orientation, role);
}

}  // namespace lookup
