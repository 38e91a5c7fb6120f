#pragma once
// Lib_FrmCons3Tree, the tree lookup window: the rows of a statement whose
// first column is a hierarchical code, each hanging under its parent code
// (the family builder for the product families, the generic builder by the
// longest code already in the tree that begins the row's code). The user
// finds a node by typing, narrows the statement with F5, ticks nodes (a
// tick reaches six levels below the node; the root's reaches every node)
// and accepts or cancels; the window then hides and the caller reads the
// results.

#include "lookup/arbol.h"

#include <QDialog>
#include <QHash>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace Ui {
class Lib_FrmCons3Tree;
}

namespace lookup {

class Lib_FrmCons3Tree : public QDialog {
  Q_OBJECT
 public:
  explicit Lib_FrmCons3Tree(QWidget* parent = nullptr);
  ~Lib_FrmCons3Tree() override;

  QString sql;
  QString CampoDevuelto;
  bool CheckBoxes = false;
  QVariant ValorDevuelto;
  std::optional<QStringList> Valores = QStringList();
  std::optional<QStringList> CmpsDevueltos;

  // The load: builds the tree from the public state.
  void Cargar();
  void ArmarTreeVFamilias();
  void Aceptar();
  void Cancelar();
  void NuevaBusqueda();

  QTreeWidget* TreeV() const;
  QComboBox* CmbSearch() const;
  QTreeWidgetItem* Nodo(const QString& clave) const { return nodos_.value(clave); }

 protected:
  bool eventFilter(QObject* obj, QEvent* ev) override;
  void closeEvent(QCloseEvent* ev) override;
  void reject() override { Cancelar(); }

 private:
  void armarTreeVAutomatico();
  // Common part of both builders; `padre` gives a row's parent key.
  void armar(const QString& rutina, bool familias);
  void busqueda();
  void f5();
  void propagar(QTreeWidgetItem* nodo, int niveles);
  QString codigoSeleccionado() const;

  std::unique_ptr<Ui::Lib_FrmCons3Tree> ui;
  QHash<QString, QTreeWidgetItem*> nodos_;
  QString mSqlBase;
  QString mSqlOrden;
  bool propagando_ = false;
};

}  // namespace lookup
