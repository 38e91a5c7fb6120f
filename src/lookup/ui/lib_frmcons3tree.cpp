/*
 * Builds a tree of coded rows, lets the user search and tick it, and turns the choice into the
 * public result fields. Cargar resets the list of values and picks a builder; both builders end in
 * armar, which runs the statement and files the nodes by key in nodos_. That hash holds bare item
 * pointers, so wherever the tree is cleared it is cleared too. F5 rewrites sql and goes through
 * Cargar again. Aceptar reads the current or ticked nodes, Cancelar wipes the results, and both
 * then hide the window.
 */
#include "lookup/ui/lib_frmcons3tree.h"

#include "ui_lib_frmcons3tree.h"

#include <QHeaderView>

#include "ado/ado.h"
#include "data/db_dll.h"
#include "lookup/sentencias.h"
#include "platform/marvik.h"
#include "platform/prompts.h"
#include "platform/vb.h"
#include "session/manejoerror.h"
#include "session/ui/estilo.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidget>

namespace vb = plat::vb;

namespace lookup {

Lib_FrmCons3Tree::Lib_FrmCons3Tree(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::Lib_FrmCons3Tree>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  setModal(true);
  // A long text widens its column and the tree scrolls sideways to it.
  ui->TreeV->header()->setStretchLastSection(false);
  ui->TreeV->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  ui->TreeV->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Typed keys normally reach the box's inner line edit, not the box, so eventFilter has to watch
  // both.
  ui->CmbSearch->installEventFilter(this);
  ui->CmbSearch->lineEdit()->installEventFilter(this);
  connect(ui->CmbSearch, &QComboBox::editTextChanged, this, [this] { busqueda(); });
  connect(ui->CmbSearch, &QComboBox::activated, this, [this] { busqueda(); });
  connect(ui->TreeV, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* n, int) {
    // propagar sets check states, which emits itemChanged again; the flag stops those nested
    // calls, which would restart the level count at every child.
    if (propagando_ || !CheckBoxes) return;
    propagando_ = true;
    // The root stands for every record: its tick reaches them all.
    propagar(n, n == nodos_.value(kClaveRaiz) ? -1 : kNivelesTilde);
    propagando_ = false;
  });
  connect(ui->TreeV, &QTreeWidget::itemDoubleClicked, this, [this] { Aceptar(); });
  connect(ui->CmdAceptar, &QPushButton::clicked, this, [this] { Aceptar(); });
  connect(ui->CmdCancelar, &QPushButton::clicked, this, [this] { Cancelar(); });
  connect(ui->CmdNueva, &QPushButton::clicked, this, [this] { NuevaBusqueda(); });
}

Lib_FrmCons3Tree::~Lib_FrmCons3Tree() = default;

QTreeWidget* Lib_FrmCons3Tree::TreeV() const { return ui->TreeV; }
QComboBox* Lib_FrmCons3Tree::CmbSearch() const { return ui->CmbSearch; }

void Lib_FrmCons3Tree::Cargar() {
  Valores = QStringList();
  ui->TreeV->clear();
  nodos_.clear();
  mSqlBase = sql;
  if (EsSentenciaFamilias(sql)) ArmarTreeVFamilias();
  else armarTreeVAutomatico();
  session::AplicarEstiloFormulario(*this, true);
}

void Lib_FrmCons3Tree::ArmarTreeVFamilias() { armar(QStringLiteral("ArmarTreeVFamilias"), true); }
void Lib_FrmCons3Tree::armarTreeVAutomatico() { armar(QStringLiteral("ArmarTreeVAutomatico"), false); }

void Lib_FrmCons3Tree::armar(const QString& rutina, bool familias) {
  ui->TreeV->clear();
  nodos_.clear();
  ArbolClaves claves;
  auto* raiz = new QTreeWidgetItem(ui->TreeV, QStringList{kTextoRaiz});
  nodos_.insert(kClaveRaiz, raiz);
  raiz->setExpanded(true);
  // The family builder puts its own statement in place of the one in sql.
  if (familias) sql = SentenciaFamilias();
  data::DB_Dll& db = data::DBPrincipal();
  ado::Recordset rs;
  // A statement that does not open is reported and leaves the tree with the root alone.
  if (!db.AbrirRecordset(sql, rs, &db.gCnn, 0, 1, -1, true) || rs.State() != ado::adStateOpen) {
    session::ManejoError(plat::VbError{ado::adErrObjectClosed,
                                       QStringLiteral("Operation is not allowed when the object is closed."),
                                       QStringLiteral("ADODB.Recordset")},
                         std::nullopt, rutina);
    return;
  }
  // The rows are copied out at once, so the recordset can be closed before the loop, which may
  // stop to ask the operator.
  const QList<QVariantList> filas = rs.GetRows();  // [column][row]
  rs.Close();
  if (filas.isEmpty() || filas[0].isEmpty()) return;
  const qsizetype n = filas[0].size();
  for (qsizetype r = 0; r < n; ++r) {
    const QVariant descripcion = filas.size() > 1 ? filas[1][r] : QVariant();
    std::optional<NodoArbol> nodo = NodoDeFila(filas[0][r], descripcion);
    // PadreAutomatico works from the keys added so far, so row order matters: code 0101 hangs
    // under 01 only if the row of 01 came earlier.
    if (nodo)
      nodo->padre = familias ? PadreFamilia(filas.size() > 2 ? filas[2][r] : QVariant())
                             : claves.PadreAutomatico(nodo->clave);
    // A Null code, a duplicate key or a parent that is not in the tree: the
    // operator retries the step, skips the row or ends the building.
    bool agregado = false;
    // Agregar is tried again on every turn. Answer 4 repeats the step, 5 leaves the loop with
    // agregado false so the row is skipped, and another answer ends the building with the nodes
    // made so far.
    while (!(agregado = nodo && claves.Agregar(*nodo))) {
      const QString que = !nodo ? QStringLiteral("Invalid use of Null")
                                : QStringLiteral("La clave no es única en la colección: ") + nodo->clave;
      const int resp = session::ManejoError(plat::VbError{!nodo ? 94 : 35602, que, QStringLiteral("TreeView")}, std::nullopt,
                                            rutina);
      if (resp == 4) continue;
      if (resp == 5) break;
      return;
    }
    if (!agregado) continue;
    auto* item = new QTreeWidgetItem(nodos_.value(nodo->padre), QStringList{nodo->texto});
    // codigoSeleccionado and Aceptar get the node's code from this key, not from the text shown.
    item->setData(0, Qt::UserRole, nodo->clave);
    if (CheckBoxes) item->setCheckState(0, Qt::Unchecked);
    nodos_.insert(nodo->clave, item);
  }
  if (CheckBoxes) {
    // By now the root has children; without the flag, giving it a check state would run propagar
    // over the whole tree.
    propagando_ = true;
    raiz->setCheckState(0, Qt::Unchecked);
    propagando_ = false;
  }
}

// Copies the node's state, ticked or not, to its descendants. niveles counts the levels still to
// do: 2 reaches children and grandchildren, then the call with 0 returns; -1 is passed on
// unchanged and so runs down to the leaves.
void Lib_FrmCons3Tree::propagar(QTreeWidgetItem* nodo, int niveles) {
  if (niveles == 0) return;
  for (int i = 0; i < nodo->childCount(); ++i) {
    QTreeWidgetItem* h = nodo->child(i);
    h->setCheckState(0, nodo->checkState(0));
    propagar(h, niveles < 0 ? -1 : niveles - 1);
  }
}

// Walks the nodes in tree order, root included, and selects the first match; without a match the
// current node stays.
void Lib_FrmCons3Tree::busqueda() {
  const QString t = ui->CmbSearch->currentText();
  for (QTreeWidgetItemIterator it(ui->TreeV); *it; ++it) {
    if (!CoincideNodo((*it)->text(0), t)) continue;
    ui->TreeV->setCurrentItem(*it);
    ui->TreeV->scrollToItem(*it);
    return;
  }
}

void Lib_FrmCons3Tree::f5() {
  ui->CmbSearch->setProperty("campo", QStringLiteral("Descripcion"));
  const BusquedaServidor b = SentenciaF5Arbol(sql, mSqlBase, ui->CmbSearch->currentText());
  mSqlOrden = b.sqlOrden;
  // Comes after the statement is built, since that takes its text from this box.
  ui->CmbSearch->setEditText(QString());
  sql = b.sql;
  mSqlBase = b.sqlBase;
  Cargar();
}

void Lib_FrmCons3Tree::NuevaBusqueda() {
  if (EsSentenciaFamilias(sql)) ArmarTreeVFamilias();
  else armarTreeVAutomatico();
}

// The root carries no key in its data, so it is told by its pointer; with no current node the code
// is empty.
QString Lib_FrmCons3Tree::codigoSeleccionado() const {
  const QTreeWidgetItem* n = ui->TreeV->currentItem();
  if (!n) return QString();
  return CodigoDeClave(n == nodos_.value(kClaveRaiz) ? kClaveRaiz : n->data(0, Qt::UserRole).toString());
}

// Without check boxes, CampoDevuelto decides the table in which the current code is looked up, and
// ValorDevuelto gets that column's value, or an empty text when no record is found. Another
// CampoDevuelto leaves ValorDevuelto as it was. With check boxes, the ticked codes go to Valores
// in tree order.
void Lib_FrmCons3Tree::Aceptar() {
  data::DB_Dll& db = data::DBPrincipal();
  auto buscar = [&](const QString& tabla, const QString& campo, const QString& codigo, QVariant* valor) {
    ado::Recordset rs;
    if (!db.ExisteEnTabla(tabla, codigo, campo, &rs, 8, QString(), true)) return false;
    *valor = plat::gLibFunciones().ValorCampo(rs.value(CampoDevuelto));
    db.CierraRecordset(rs);
    return true;
  };
  if (!CheckBoxes) {
    const QString codigo = codigoSeleccionado();
    QVariant v;
    if (vb::textEquals(CampoDevuelto, u"IDFAMILIA")) {
      ValorDevuelto = buscar(QStringLiteral("@admin_V_TA_FAMILIAS"), QStringLiteral("IDFAMILIA"), codigo, &v)
                          ? v
                          : QVariant(QString());
    } else if (vb::textEquals(CampoDevuelto, u"IDPOSICION")) {
      ValorDevuelto = buscar(QStringLiteral("MA_POSICIONES"), QStringLiteral("IDPOSICION"), codigo, &v)
                          ? v
                          : QVariant(QString());
    } else if (vb::textEquals(CampoDevuelto, u"CODIGO")) {
      // The second table is asked only when the first lacks the code, so a code present in both
      // gives the record of TA_CCOSTO.
      if (buscar(QStringLiteral("TA_CCOSTO"), QStringLiteral("CODIGO"), codigo, &v) ||
          buscar(QStringLiteral("MA_CUENTAS"), QStringLiteral("CODIGO"), codigo, &v))
        ValorDevuelto = v;
      else ValorDevuelto = QString();
    }
  } else {
    // An earlier Cancelar leaves no list to append to.
    if (!Valores) Valores = QStringList();
    const QTreeWidgetItem* raiz = nodos_.value(kClaveRaiz);
    for (QTreeWidgetItemIterator it(ui->TreeV); *it; ++it) {
      // The root holds no record: its tick stands for the codes below it.
      if (*it == raiz || (*it)->checkState(0) != Qt::Checked) continue;
      const QString codigo = CodigoDeClave((*it)->data(0, Qt::UserRole).toString());
      if (vb::textEquals(CampoDevuelto, u"IDFAMILIA") || vb::textEquals(CampoDevuelto, u"CODIGO")) {
        // These codes come straight from the node; an IDPOSICION is looked up instead, and left
        // out when not found.
        Valores->append(codigo.trimmed());
      } else if (vb::textEquals(CampoDevuelto, u"IDPOSICION")) {
        QVariant v;
        if (buscar(QStringLiteral("MA_POSICIONES"), QStringLiteral("IDPOSICION"), codigo, &v)) Valores->append(v.toString());
      }
    }
  }
  hide();
}

// Valores without a value tells a cancel from an accept with nothing ticked, which leaves an empty
// list. Escape also ends here, through reject.
void Lib_FrmCons3Tree::Cancelar() {
  ValorDevuelto = QString();
  CmpsDevueltos = std::nullopt;
  Valores = std::nullopt;
  hide();
}

bool Lib_FrmCons3Tree::eventFilter(QObject* obj, QEvent* ev) {
  if ((obj == ui->CmbSearch || obj == ui->CmbSearch->lineEdit()) && ev->type() == QEvent::KeyPress) {
    const int k = static_cast<QKeyEvent*>(ev)->key();
    if (k == Qt::Key_F5) {
      f5();
      return true;
    }
    if (k == Qt::Key_Down || k == Qt::Key_Up || k == Qt::Key_PageDown || k == Qt::Key_PageUp) {
      // The key is spent on moving the focus, so the first press does not move the selection in
      // the tree.
      ui->TreeV->setFocus();
      return true;
    }
  }
  return QDialog::eventFilter(obj, ev);
}

void Lib_FrmCons3Tree::closeEvent(QCloseEvent* ev) {
  ev->accept();
  // Frees the items: a pointer got from Nodo is dead after a close, and the tree stays empty until
  // it is built again.
  ui->TreeV->clear();
  nodos_.clear();
  hide();
}

}  // namespace lookup
