#pragma once
// The rows of the list lookup window as a Qt item model: the rows of a
// lazy row source (the window reads the rest when the view scrolls to the
// end of them, or when a search or a sort needs every row) or rows the
// caller gives (the pickers), with check marks, cells the user edits (the
// quantity column), the article rows' stock colour and the list's own sort.
//
// Check marks and typed texts belong to a row's key (the value of its key
// column, trimmed, letter case ignored; the whole row where there is no key
// column), never to its place in the list or its other values: a row that
// another session changes, or that comes back at another place when the
// rows are read again, keeps them. "Mark all" is one state (every key
// marked but the exceptions), so it never needs the rows themselves.

#include "lookup/filas.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QSet>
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

  // Columns and rows of a source (the model keeps it). `colorFila` gives the
  // colour of a row (none: not coloured), asked once per row as it arrives.
  // Marks and typed texts are kept by the value of column `columnaClave`
  // (-1: by the whole row); the keys in `marcadasAlInicio` start checked.
  void Fuente(std::unique_ptr<FuenteFilas> fuente, QStringList titulos, int columnaClave = -1,
              const QStringList& marcadasAlInicio = {}, std::function<std::optional<QColor>(qsizetype fila)> colorFila = {});
  // One column of given rows (the pickers); each row is its own key.
  void FilasFijas(const QString& titulo, const QStringList& filas, const QList<bool>& marcas = {});
  void Vaciar();

  FuenteFilas* Origen() const { return fuente_.get(); }
  QStringList Titulos() const { return titulos_; }
  void setTitulo(int columna, const QString& titulo);
  int ColumnaClave() const { return columnaClave_; }

  // Row texts as shown (position in the current order; Null as empty text).
  QString Texto(int fila, int columna) const;
  void setTexto(int fila, int columna, const QString& texto);
  bool Marcada(int fila) const;
  void setMarcada(int fila, bool marcada);
  void setCasillas(bool casillas);
  // Every row unchecked, the rows still to be read too.
  void QuitarMarcas();
  // Every row's mark inverted, the rows still to be read too.
  void InvertirMarcas();
  bool Casillas() const { return casillas_; }
  void setFuenteNegrita(const QFont& f) { negrita_ = f; }

  // Reads every remaining row of the source.
  void TraerTodo();
  // Sorts by a column (the list's own sort): on the server when rows remain
  // to be read and the statement allows it (its first page in the new
  // order), else among every row, read first.
  void Ordenar(int columna, Qt::SortOrder orden);
  void sort(int column, Qt::SortOrder order) override { Ordenar(column, order); }

  // The checked rows as the server has them now, in list order: the texts
  // of `columna` of each, and the keys checked on a row the user saw that
  // the statement no longer returns (shown as the key column showed them).
  // nullopt when the rows could not be read again.
  struct Marcadas {
    QStringList valores;
    QStringList faltan;
  };
  std::optional<Marcadas> LeerMarcadas(int columna);
  // Forgets the marks of these keys (as LeerMarcadas names them).
  void OlvidarMarcas(const QStringList& claves);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  qsizetype filasOrigen() const;
  // A paged source's rows stand in its order, read as they are shown;
  // others' rows are held, in the list's own order.
  bool paginada() const { return fuente_ && fuente_->Paginada(); }
  qsizetype origen(int fila) const { return paginada() ? qsizetype(fila) : orden_[size_t(fila)]; }
  QString claveDe(const std::function<QVariant(int columna)>& valor) const;
  void agregarFilas(qsizetype desde);
  // The key of a source row, as marks and texts are kept by.
  QString claveFila(qsizetype fila) const;
  bool marcadaClave(const QString& clave) const { return todas_ != excepciones_.contains(clave); }
  QString textoOrigen(qsizetype fila, int columna) const;
  // Rows replaced by a new read: the view is reset, the list's own sort
  // applied again.
  void filasNuevas();
  void ordenarCliente();
  void avisarMarcas();
  std::optional<QString> condicionMarcadas() const;

  std::unique_ptr<FuenteFilas> fuente_;
  QStringList titulos_;
  QStringList fijas_;
  std::vector<std::optional<QColor>> colores_;  // by source row (not of a paged source)
  std::vector<qsizetype> orden_;                // position -> source row (not of a paged source)
  int columnaClave_ = -1;
  // Marks: every key is marked when todas_ is set, but the exceptions;
  // else only the exceptions are.
  bool todas_ = false;
  QSet<QString> excepciones_;
  // Of keys checked on a row: its value as read (to ask the server for
  // it) and as shown (to name it).
  mutable QHash<QString, QVariant> crudas_;
  mutable QHash<QString, QString> vistas_;
  // Keys checked before any row showed them (the caller's defaults).
  QStringList iniciales_;
  QHash<QString, QHash<int, QString>> editados_;  // key -> column -> text
  std::function<std::optional<QColor>(qsizetype)> colorFila_;
  std::optional<std::pair<int, Qt::SortOrder>> ordenCliente_;
  bool casillas_ = false;
  QFont negrita_;
};

}  // namespace lookup
