#pragma once
// The rows of a lookup statement, read lazily: the first page comes from the
// statement limited to a few hundred rows, so a window shows its first rows
// as fast on a million-row table as on a small one; the rest is read, in one
// more run of the whole statement, only when the window needs it (the user
// scrolls past the page, a search finds nothing in it, a sort or an accept
// of every checked row). A statement that cannot be limited (not a plain
// SELECT, TOP PERCENT, WITH TIES, set operators) is read whole at once.
//
// When the second run does not begin with the rows already shown (an order
// with ties the server breaks differently), its rows replace them: the rows
// held are always those of one run of the statement.
//
// Reading goes through an opener (the data-access class's AbrirRecordset in
// the program) that may rewrite the statement as it runs it; sentencia()
// gives the whole statement as the data layer ran it.

#include "ado/ado.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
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
  qsizetype Filas() const { return qsizetype(filas_.size()); }
  const QVariant& Valor(qsizetype fila, int columna) const { return filas_[size_t(fila)][size_t(columna)]; }
  bool HayMas() const { return hayMas_; }

  enum class Cambio { Ninguno, Agregadas, Reemplazadas };
  // Reads the rest of the result.
  Cambio TraerTodo();

  // The whole statement as the data layer runs it.
  QString Sentencia() const { return sentencia_; }

 private:
  bool leer(QString& sql, std::vector<std::vector<QVariant>>& filas, bool columnas);

  Abridor abrir_;
  int pagina_;
  QString original_;
  QString agregado_;  // the ORDER BY added for the first column
  QString sentencia_;
  QList<ColumnaFuente> columnas_;
  std::vector<std::vector<QVariant>> filas_;
  bool hayMas_ = false;
};

}  // namespace lookup
