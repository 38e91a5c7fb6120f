#pragma once
// The rows of the list lookup window as a Qt item model: the rows of a
// lazy row source (the window reads the rest when the view scrolls to the
// end of them, or when a search, a sort or a "mark all" needs every row) or rows the caller gives
// (the pickers), with per-row check marks, cells the user edits (the
// quantity column), the article rows' stock colour and the list's own sort.

#include "lookup/filas.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lookup {

class ModeloLista : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit ModeloLista(QObject* parent = nullptr);

  // Columns and rows of a source (the model keeps it); `marcaInicial` says
  // whether a row starts checked, `colorFila` the colour of a row (none: not
  // coloured). Both are asked once per row, as the row arrives.
  void Fuente(std::unique_ptr<FuenteFilas> fuente, QStringList titulos,
              std::function<bool(qsizetype fila)> marcaInicial = {},
              std::function<std::optional<QColor>(qsizetype fila)> colorFila = {});
  // One column of given rows (the pickers).
  void FilasFijas(const QString& titulo, const QStringList& filas, const QList<bool>& marcas = {});
  void Vaciar();

  FuenteFilas* Origen() const { return fuente_.get(); }
  QStringList Titulos() const { return titulos_; }
  void setTitulo(int columna, const QString& titulo);

  // Row texts as shown (position in the current order; Null as empty text).
  QString Texto(int fila, int columna) const;
  void setTexto(int fila, int columna, const QString& texto);
  bool Marcada(int fila) const;
  void setMarcada(int fila, bool marcada);
  void setCasillas(bool casillas);
  // Every row unchecked, the rows still to be read too.
  void QuitarMarcas();
  bool Casillas() const { return casillas_; }
  void setFuenteNegrita(const QFont& f) { negrita_ = f; }

  // Reads every remaining row of the source. When the source's rows come
  // back other than those held (see FuenteFilas), the check marks and typed
  // texts the user gave are carried over to the rows with the same values.
  void TraerTodo();
  // Sorts by a column (the list's own sort): on the server when rows remain
  // to be read and the statement allows it (its first page in the new
  // order), else among every row, read first.
  void Ordenar(int columna, Qt::SortOrder orden);
  void sort(int column, Qt::SortOrder order) override { Ordenar(column, order); }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  struct EstadoFila {
    bool marcada = false;
    std::optional<QColor> color;
  };
  // What the user did to a row that is no longer held (its rows were
  // replaced), waiting for a row with the same values.
  struct Pendiente {
    bool marcada = false;
    QHash<int, QString> editados;  // column -> text
  };
  qsizetype filasOrigen() const;
  void agregarEstados(qsizetype desde);
  QString claveFila(qsizetype fila) const;
  // Keeps what the user did to the rows held, replaces them with `cambiar`
  // and gives it back to the new rows of the same values.
  void reemplazar(const std::function<bool()>& cambiar);
  QString textoOrigen(qsizetype fila, int columna) const;

  std::unique_ptr<FuenteFilas> fuente_;
  QStringList titulos_;
  QStringList fijas_;
  std::vector<EstadoFila> estados_;              // by source row
  std::vector<qsizetype> orden_;                 // position -> source row
  QHash<quint64, QString> editados_;             // source row << 16 | column -> text
  QHash<QString, QList<Pendiente>> pendientes_;  // row values -> states, in row order
  std::function<bool(qsizetype)> marcaInicial_;
  std::function<std::optional<QColor>(qsizetype)> colorFila_;
  bool casillas_ = false;
  QFont negrita_;
};

}  // namespace lookup
