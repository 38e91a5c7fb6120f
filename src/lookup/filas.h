#pragma once
// The rows of a lookup statement, read lazily: the first page comes from the
// statement limited to a few hundred rows, so a window shows its first rows
// as fast on a million-row table as on a small one.
//
// A plain SELECT without a row limit of its own is then read a page at a
// time, in its order (its own ORDER BY, or its first column's): the server
// counts its rows once, and each page is asked for when a row of it is
// needed, a few dozen pages kept at most; no more of a million rows is ever
// held. Any other statement (a limited one, TOP PERCENT, WITH TIES, set
// operators) has its rest read, in one more run of the whole statement, only
// when the window needs it (the user scrolls past the page, a search finds a
// match beyond it, a sort of every row).
//
// When that second run does not begin with the rows already shown (another
// session added a row that sorts first, an order with ties the server
// breaks differently), its rows replace them: the rows held are always
// those of one run of the statement (Cambio::Reemplazadas); what the user
// did to the rows is kept by their keys, not here.
//
// Searching and sorting beyond the rows read go to the server: where the
// first row that begins with a text stands, or whether any does, is asked
// of the server, and a sort of a statement without its own row limit is the
// statement run again with an ORDER BY on that column.
//
// Reading goes through an opener (the data-access class's AbrirRecordset in
// the program) that may rewrite the statement as it runs it; sentencia()
// gives the whole statement as the data layer ran it.

#include "ado/ado.h"
#include "lookup/sentencias.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace lookup {

struct ColumnaFuente {
  QString nombre;
  int tipo = 0;
  long tamano = 0;
};

class FuenteFilas {
 public:
  // Opens `sql` (rewritten in place as run) on `rs`; false when it did not open.
  using Abridor = std::function<bool(QString& sql, ado::Recordset& rs)>;

  static constexpr int kPrimeraPagina = 200;

  FuenteFilas(Abridor abrir, int primeraPagina = kPrimeraPagina);

  // Runs the first page. False when the statement did not open (no columns,
  // no rows). With `ordenPrimeraColumna`, a statement without its own ORDER
  // BY is read ordered by its first column where the server can do it
  // (OrdenadaPorServidor()); elsewhere the caller sorts what it read whole.
  bool Abrir(const QString& sql, bool ordenPrimeraColumna = false);
  bool OrdenadaPorServidor() const { return !agregado_.isEmpty(); }
  const QList<ColumnaFuente>& Columnas() const { return columnas_; }
  // Rows of the list: every row of a statement read a page at a time, else
  // those read so far.
  qsizetype Filas() const { return paginada_ ? total_ : qsizetype(filas_.size()); }
  // A row beyond the end of a paged statement (it lost rows since it was
  // counted) reads as Null.
  QVariant Valor(qsizetype fila, int columna) const;
  bool HayMas() const { return hayMas_; }
  bool Paginada() const { return paginada_; }
  // Rows held in memory now.
  qsizetype FilasEnMemoria() const;
  static constexpr int kPaginasEnMemoria = 50;

  enum class Cambio { Ninguno, Agregadas, Reemplazadas };
  // Reads the rest of the result.
  Cambio TraerTodo();
  // Runs the whole statement again, its rows replacing those held (a paged
  // statement is counted again and its pages dropped); false (rows
  // unchanged) when the server could not run it.
  bool Releer();
  // Every row of the whole statement, read once for the caller and not kept:
  // only the values of `columnas` are read where the statement can be
  // nested (the others then read as Null), and each row is given to `cada`
  // (a column's value by its number) in the statement's order, never held
  // as a row; false when the server did not run it. `cuantas`, when given,
  // hears first how many rows come.
  using ValorFila = std::function<QVariant(int columna)>;
  bool Recorrer(const QList<int>& columnas, const std::function<void(const ValorFila&)>& cada,
                const std::function<void(qsizetype)>& cuantas = {});
  // The rows of the whole statement that meet `condicion` (naming columns
  // by ColumnaFilas), in the statement's order, without reading the others;
  // nullopt when the statement cannot be nested or the server refused it.
  std::optional<std::vector<std::vector<QVariant>>> FilasDonde(const QString& condicion);

  // Whether a sort can be left to the server: rows remain to be read and the
  // statement has no row limit of its own (a limited one is read whole and
  // sorted by the caller: its rows are the same in any order).
  bool PuedeOrdenarEnServidor() const;
  // Runs the statement again ordered by `columna` (from 0) and reads its
  // first page; false (rows unchanged) when the server could not run it.
  bool Reordenar(int columna, bool descendente);
  // Whether a row not read yet may begin with `prefijo` in `columna`:
  // false when the server says no row of the whole statement does; nullopt
  // when it cannot be asked (not a text column, a column without a usable
  // name, a statement that cannot be nested, a failure).
  std::optional<bool> HayCoincidencia(int columna, const QString& prefijo);
  // Of a paged statement: where (from 0) the first row that begins with
  // `prefijo` in `columna` stands, or near before it (rows that tie in the
  // order come first); -1 when no row does; nullopt when it cannot be asked.
  std::optional<qsizetype> PosicionCoincidencia(int columna, const QString& prefijo);

  // The whole statement as the data layer runs it.
  QString Sentencia() const { return sentencia_; }

 private:
  bool leer(QString& sql, std::vector<std::vector<QVariant>>& filas, bool columnas);
  bool leerPrimeraPagina(const QString& sql, std::optional<long> top);
  // Counts the rows of a paged statement; false when it cannot be paged.
  bool paginar();
  // A row of a paged statement, read with its page when not held; null
  // beyond the rows the server has.
  const std::vector<QVariant>* fila(qsizetype f) const;
  void guardar(qsizetype desde, std::vector<std::vector<QVariant>> filas) const;
  QStringList nombres() const;
  // The columns (from 1) that break ties in an order: those the server can
  // order by.
  QList<int> desempate() const;
  std::optional<QVariant> unValor(const QString& sql) const;

  Abridor abrir_;
  int pagina_;
  QString original_;  // the whole statement (with the order of a server sort)
  FormaSelect forma_;
  QString agregado_;  // the ORDER BY added for the first column
  QString desempate_;  // the columns added at the end of the order to break its ties
  QString sentencia_;
  QList<ColumnaFuente> columnas_;
  std::vector<std::vector<QVariant>> filas_;
  bool hayMas_ = false;
  // A paged statement: its row count and the runs of rows held, by their
  // first row, each with the moment it was last used.
  bool paginada_ = false;
  qsizetype total_ = 0;
  struct Pagina {
    std::vector<std::vector<QVariant>> filas;
    quint64 uso = 0;
  };
  mutable std::map<qsizetype, Pagina> paginas_;
  mutable quint64 usos_ = 0;
};

}  // namespace lookup
