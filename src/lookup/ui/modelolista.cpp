#include "lookup/ui/modelolista.h"

#include "ado/ado.h"
#include "platform/marvik.h"
#include "platform/vb.h"

#include <algorithm>
#include <numeric>

namespace lookup {

ModeloLista::ModeloLista(QObject* parent) : QAbstractTableModel(parent) {}

qsizetype ModeloLista::filasOrigen() const { return fuente_ ? fuente_->Filas() : fijas_.size(); }

void ModeloLista::agregarEstados(qsizetype desde) {
  const qsizetype n = filasOrigen();
  estados_.resize(size_t(n));
  for (qsizetype i = desde; i < n; ++i) {
    EstadoFila& e = estados_[size_t(i)];
    e.marcada = marcaInicial_ ? marcaInicial_(i) : false;
    e.color = colorFila_ ? colorFila_(i) : std::nullopt;
    orden_.push_back(i);
    if (pendientes_.isEmpty()) continue;
    const auto it = pendientes_.find(claveFila(i));
    if (it == pendientes_.end()) continue;
    const Pendiente p = it->takeFirst();
    if (it->isEmpty()) pendientes_.erase(it);
    e.marcada = p.marcada;
    for (auto c = p.editados.cbegin(); c != p.editados.cend(); ++c)
      editados_.insert(quint64(i) << 16 | quint64(c.key()), c.value());
  }
}

QString ModeloLista::claveFila(qsizetype fila) const {
  if (!fuente_) return fijas_.value(fila);
  QString clave;
  for (int c = 0; c < int(fuente_->Columnas().size()); ++c) {
    const QVariant& v = fuente_->Valor(fila, c);
    // Null and an empty text are different rows.
    clave += ado::isNull(v) ? QStringLiteral("\x01") : v.toString();
    clave += QChar(0x1F);
  }
  return clave;
}

void ModeloLista::reemplazar(const std::function<bool()>& cambiar) {
  // Only what differs from what a row gets on arrival needs keeping.
  QHash<qsizetype, Pendiente> propios;
  for (qsizetype i = 0; i < qsizetype(estados_.size()); ++i) {
    const bool inicial = marcaInicial_ ? marcaInicial_(i) : false;
    if (estados_[size_t(i)].marcada != inicial) propios[i].marcada = estados_[size_t(i)].marcada;
  }
  for (auto it = editados_.cbegin(); it != editados_.cend(); ++it) {
    const qsizetype fila = qsizetype(it.key() >> 16);
    if (!propios.contains(fila)) propios[fila].marcada = estados_[size_t(fila)].marcada;
    propios[fila].editados.insert(int(it.key() & 0xFFFF), it.value());
  }
  // In row order, so that rows of equal values get their states back in
  // the order they had.
  QList<qsizetype> filas = propios.keys();
  std::sort(filas.begin(), filas.end());
  for (const qsizetype f : filas) pendientes_[claveFila(f)].append(propios.value(f));
  // The source swaps its rows only once the new ones are read whole, so the
  // view never sees half a change.
  if (!cambiar()) {
    // Nothing replaced: the states stay where they were.
    for (const qsizetype f : filas) {
      const QString k = claveFila(f);
      if (!pendientes_[k].isEmpty()) pendientes_[k].removeLast();
      if (pendientes_[k].isEmpty()) pendientes_.remove(k);
    }
    return;
  }
  beginResetModel();
  estados_.clear();
  orden_.clear();
  editados_.clear();
  agregarEstados(0);
  endResetModel();
}

void ModeloLista::Fuente(std::unique_ptr<FuenteFilas> fuente, QStringList titulos,
                         std::function<bool(qsizetype)> marcaInicial,
                         std::function<std::optional<QColor>(qsizetype)> colorFila) {
  beginResetModel();
  fuente_ = std::move(fuente);
  titulos_ = std::move(titulos);
  fijas_.clear();
  pendientes_.clear();
  estados_.clear();
  orden_.clear();
  editados_.clear();
  marcaInicial_ = std::move(marcaInicial);
  colorFila_ = std::move(colorFila);
  agregarEstados(0);
  endResetModel();
}

void ModeloLista::FilasFijas(const QString& titulo, const QStringList& filas, const QList<bool>& marcas) {
  beginResetModel();
  fuente_.reset();
  pendientes_.clear();
  titulos_ = QStringList{titulo};
  fijas_ = filas;
  estados_.clear();
  orden_.clear();
  editados_.clear();
  marcaInicial_ = nullptr;
  colorFila_ = nullptr;
  agregarEstados(0);
  for (qsizetype i = 0; i < marcas.size() && i < qsizetype(estados_.size()); ++i) estados_[size_t(i)].marcada = marcas[i];
  endResetModel();
}

void ModeloLista::Vaciar() {
  beginResetModel();
  fuente_.reset();
  pendientes_.clear();
  fijas_.clear();
  estados_.clear();
  orden_.clear();
  editados_.clear();
  endResetModel();
}

void ModeloLista::setTitulo(int columna, const QString& titulo) {
  if (columna < 0 || columna >= titulos_.size()) return;
  titulos_[columna] = titulo;
  emit headerDataChanged(Qt::Horizontal, columna, columna);
}

QString ModeloLista::textoOrigen(qsizetype fila, int columna) const {
  const auto it = editados_.constFind(quint64(fila) << 16 | quint64(columna));
  if (it != editados_.constEnd()) return *it;
  if (!fuente_) return columna == 0 ? fijas_.value(fila) : QString();
  const QVariant& v = fuente_->Valor(fila, columna);
  if (ado::isNull(v) || ado::isEmpty(v)) return QString();
  const QString t = v.toString();
  // The first column shows the value trimmed; the others show codes (numeric
  // texts) in the suite's code form and any other text trimmed, never
  // padded as a code.
  if (columna == 0 || !plat::vb::isNumeric(t)) return t.trimmed();
  return plat::gLibFunciones().FormatoCodigo(t);
}

QString ModeloLista::Texto(int fila, int columna) const {
  if (fila < 0 || fila >= int(orden_.size()) || columna < 0 || columna >= columnCount()) return QString();
  return textoOrigen(orden_[size_t(fila)], columna);
}

void ModeloLista::setTexto(int fila, int columna, const QString& texto) {
  if (fila < 0 || fila >= int(orden_.size()) || columna < 0 || columna >= columnCount()) return;
  editados_.insert(quint64(orden_[size_t(fila)]) << 16 | quint64(columna), texto);
  emit dataChanged(index(fila, columna), index(fila, columna));
}

bool ModeloLista::Marcada(int fila) const {
  if (fila < 0 || fila >= int(orden_.size())) return false;
  return estados_[size_t(orden_[size_t(fila)])].marcada;
}

void ModeloLista::setMarcada(int fila, bool marcada) {
  if (fila < 0 || fila >= int(orden_.size())) return;
  estados_[size_t(orden_[size_t(fila)])].marcada = marcada;
  emit dataChanged(index(fila, 0), index(fila, 0), {Qt::CheckStateRole});
}

void ModeloLista::QuitarMarcas() {
  marcaInicial_ = nullptr;
  for (auto it = pendientes_.begin(); it != pendientes_.end();) {
    for (Pendiente& p : *it) p.marcada = false;
    it->removeIf([](const Pendiente& p) { return p.editados.isEmpty(); });
    it = it->isEmpty() ? pendientes_.erase(it) : std::next(it);
  }
  for (EstadoFila& e : estados_) e.marcada = false;
  if (!orden_.empty()) emit dataChanged(index(0, 0), index(int(orden_.size()) - 1, 0), {Qt::CheckStateRole});
}

void ModeloLista::setCasillas(bool casillas) {
  if (casillas_ == casillas) return;
  beginResetModel();
  casillas_ = casillas;
  endResetModel();
}

void ModeloLista::TraerTodo() {
  if (!fuente_ || !fuente_->HayMas()) return;
  const qsizetype antes = fuente_->Filas();
  std::optional<FuenteFilas::Cambio> cambio;
  reemplazar([&] {
    cambio = fuente_->TraerTodo();
    return *cambio == FuenteFilas::Cambio::Reemplazadas;
  });
  if (cambio == FuenteFilas::Cambio::Agregadas && fuente_->Filas() > antes) {
    // The rows arrive in one block: the view is told once.
    beginInsertRows({}, int(antes), int(fuente_->Filas() - 1));
    agregarEstados(antes);
    endInsertRows();
  }
}

void ModeloLista::Ordenar(int columna, Qt::SortOrder orden) {
  if (columna < 0 || columna >= columnCount()) return;
  if (fuente_ && fuente_->PuedeOrdenarEnServidor()) {
    const bool desc = orden == Qt::DescendingOrder;
    reemplazar([&] { return fuente_->Reordenar(columna, desc); });
    return;
  }
  TraerTodo();
  emit layoutAboutToBeChanged();
  const QModelIndexList antes = persistentIndexList();
  std::vector<qsizetype> viejo = orden_;
  std::stable_sort(orden_.begin(), orden_.end(), [&](qsizetype a, qsizetype b) {
    const int c = QString::localeAwareCompare(textoOrigen(a, columna), textoOrigen(b, columna));
    return orden == Qt::AscendingOrder ? c < 0 : c > 0;
  });
  std::vector<int> posicion(orden_.size());
  for (size_t i = 0; i < orden_.size(); ++i) posicion[size_t(orden_[i])] = int(i);
  QModelIndexList despues;
  for (const QModelIndex& i : antes) despues << index(posicion[size_t(viejo[size_t(i.row())])], i.column());
  changePersistentIndexList(antes, despues);
  emit layoutChanged();
}

int ModeloLista::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(orden_.size()); }
int ModeloLista::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(titulos_.size()); }

QVariant ModeloLista::data(const QModelIndex& i, int role) const {
  if (!i.isValid() || i.row() >= int(orden_.size())) return {};
  const qsizetype fila = orden_[size_t(i.row())];
  const EstadoFila& e = estados_[size_t(fila)];
  switch (role) {
    case Qt::DisplayRole: return textoOrigen(fila, i.column());
    case Qt::CheckStateRole:
      if (casillas_ && i.column() == 0) return e.marcada ? Qt::Checked : Qt::Unchecked;
      return {};
    case Qt::ForegroundRole:
      if (e.color) return *e.color;
      return {};
    case Qt::FontRole: return negrita_;
    default: return {};
  }
}

bool ModeloLista::setData(const QModelIndex& i, const QVariant& value, int role) {
  if (!i.isValid() || role != Qt::CheckStateRole || !casillas_ || i.column() != 0) return false;
  setMarcada(i.row(), value.toInt() == Qt::Checked);
  return true;
}

Qt::ItemFlags ModeloLista::flags(const QModelIndex& i) const {
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (casillas_ && i.column() == 0) f |= Qt::ItemIsUserCheckable;
  return f;
}

QVariant ModeloLista::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return titulos_.value(section);
  return QAbstractTableModel::headerData(section, orientation, role);
}

}  // namespace lookup
