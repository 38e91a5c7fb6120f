#include "lookup/ui/modelolista.h"

#include "ado/ado.h"
#include "platform/marvik.h"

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
  }
}

void ModeloLista::Fuente(std::unique_ptr<FuenteFilas> fuente, QStringList titulos,
                         std::function<bool(qsizetype)> marcaInicial,
                         std::function<std::optional<QColor>(qsizetype)> colorFila) {
  beginResetModel();
  fuente_ = std::move(fuente);
  titulos_ = std::move(titulos);
  fijas_.clear();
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
  // The first column shows the value trimmed; the others in the suite's
  // code form.
  if (columna == 0) return t.trimmed();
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
  // The rows arrive in one block: the view is told once.
  beginResetModel();
  const FuenteFilas::Cambio c = fuente_->TraerTodo();
  if (c == FuenteFilas::Cambio::Reemplazadas) {
    estados_.clear();
    orden_.clear();
    editados_.clear();
    agregarEstados(0);
  } else if (c == FuenteFilas::Cambio::Agregadas) {
    agregarEstados(antes);
  }
  endResetModel();
}

void ModeloLista::Ordenar(int columna, Qt::SortOrder orden) {
  if (columna < 0 || columna >= columnCount()) return;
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
    case Qt::DisplayRole:
      return textoOrigen(fila, i.column());
    case Qt::CheckStateRole:
      if (casillas_ && i.column() == 0) return e.marcada ? Qt::Checked : Qt::Unchecked;
      return {};
    case Qt::ForegroundRole:
      if (e.color) return *e.color;
      return {};
    case Qt::FontRole:
      return negrita_;
    default:
      return {};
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
