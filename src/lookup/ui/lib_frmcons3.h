#pragma once
// Lib_FrmCons3, the list lookup window: runs one SELECT statement and shows
// its rows (read lazily: the first rows appear without reading the whole
// result) with one search box over each column; the user finds rows by
// typing (the first row whose column begins with the text), narrows the
// statement on the server with F5, sorts by a header click, checks rows,
// enters quantities, reports a missing article with F12, opens the table's
// program with New, and accepts or cancels. Accept and Cancel leave their
// results in the public variables and hide the window; the caller reads
// them and destroys the window.

#include "lookup/anchos.h"
#include "lookup/ui/modelolista.h"

#include <QDialog>
#include <QHash>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class QComboBox;
class QTreeView;

namespace Ui {
class Lib_FrmCons3;
}

namespace lookup {

class Lib_FrmCons3 : public QDialog {
  Q_OBJECT
 public:
  explicit Lib_FrmCons3(QWidget* parent = nullptr);
  ~Lib_FrmCons3() override;

  // Public state set by the callers before the load.
  QString sql;
  QString CampoDevuelto;
  std::optional<QStringList> CmpsDevueltos;  // nullopt: no collection
  bool CheckBoxes = false;
  QString ValoresDefault;
  QString FiltroInicial;
  bool OrdenarPorLwv = true;
  bool UsaCantidades = false;
  bool CfgUsaConsultaLIKE = false;
  QString MuestraStock;
  QVariant StkNivel1, StkNivel2, StkNivel3, StkNivel4;
  bool UsarUDBC = false;
  bool GrabarCfg = false;
  QString CampoBusqueda;
  QString gConnString;
  // Results.
  QVariant ValorDevuelto;
  std::optional<QStringList> Valores = QStringList();
  std::optional<QStringList> Cantidades = QStringList();

  // The load: runs `sql` and builds columns, search boxes and rows.
  void Cargar();
  // The window's unload: saves the widths when asked and empties the list.
  void Descargar();

  // 1-based position of the first row whose column `clave` (0 = first)
  // begins with `queValor` (both trimmed, letter case ignored); 0 when none.
  // A text not found in the rows read is first put to the server: only when
  // a row further on has it is the rest of the result read.
  long Busqueda(long clave, const QString& queValor);
  // 1-based index of the column captioned `columna` (trimmed, letter case
  // ignored); 0 when none.
  int IndiceColumna(const QString& columna) const;
  void OrdenarPorFecha(const QString& cual);

  // Controls, for the lookup class and the pickers.
  QComboBox* CmbSearch(int k) const;
  int CantidadBusquedas() const;
  QTreeView* ListView1() const;
  ModeloLista& Modelo() { return modelo_; }
  QString Tabla() const { return mTabla; }
  bool EsArticulos() const { return mEsArticulos; }
  // Accept and cancel as the buttons do.
  void Aceptar();
  void Cancelar();
  // The folder of the column-width file (the program folder when empty).
  QString carpetaAnchos;
  // The narrowest a column may be: its search box still takes a few letters.
  int anchoMinimoColumna() const;
  // The pickers' one column: as wide as the list whatever its size, or
  // `minimo` where that is wider (the list then scrolls sideways).
  void ColumnaUnica(int minimo);

 protected:
  bool eventFilter(QObject* obj, QEvent* ev) override;
  void keyPressEvent(QKeyEvent* ev) override;
  void closeEvent(QCloseEvent* ev) override;

 private:
  void encolumnar();
  void leerAnchos();
  void calcularAncho();
  void ubicarBusquedas();
  void ajustarControles();
  void ajustarColumnaUnica();
  void busquedaCambio(int k);
  void f5(int k);
  void teclaLista(QKeyEvent* ev, bool* consumida);
  bool faltante();
  void clickCabecera(int columna);
  void nuevo();
  void nuevaBusqueda();
  void marcarTodos();
  QString valorColumna(int fila, const QString& columna, QString& ultimo) const;
  QString rutaAnchos() const;

  std::unique_ptr<Ui::Lib_FrmCons3> ui;
  ModeloLista modelo_;
  QList<QComboBox*> busquedas_;
  bool mEsArticulos = false;
  QString mTabla;
  QString mSqlOriginal;
  QString mSqlBase;
  QString mSqlOrden;
  int mIndiceBusqueda = 0;
  bool descargada_ = false;
  bool cargando_ = false;
  Qt::SortOrder orden_ = Qt::AscendingOrder;
  int columnaUnica_ = -1;  // the pickers' column's least width; -1: columns of their own widths
  QHash<int, QString> sinCoincidencia_;  // search box -> a text the whole result has no match for
};

}  // namespace lookup
