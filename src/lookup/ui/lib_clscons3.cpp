#include "lookup/ui/lib_clscons3.h"

#include "data/db_dll.h"
#include "lookup/mascaras.h"
#include "lookup/opciones.h"
#include "lookup/sentencias.h"
#include "lookup/ui/lib_frmcons3.h"
#include "lookup/ui/lib_frmcons3tree.h"
#include "platform/clock.h"
#include "platform/cp1252.h"
#include "platform/errorlog.h"
#include "platform/lineaqxerr.h"
#include "platform/prompts.h"
#include "session/manejoerror.h"
#include "session/verificaconexion.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeView>

#include <memory>

namespace lookup {

namespace {

// A refused mask is said in the error log (the one the suite's support
// reads) and on the program's diagnostics, so that whoever configures the
// masks can see which field to mend.
void RegistrarRechazo(const QString& motivo) {
  qWarning().noquote() << motivo;
  const QString ruta = session::RutaQxErrLog();
  if (ruta.isEmpty()) return;
  plat::appendErrorLog(ruta,
                       plat::toCp1252(plat::lineaQxErr(plat::now(), plat::parteRutinaQxErr(QStringLiteral("ConsultaSearch")),
                                                       motivo, QString())));
}

// The width the first column needs to show every row whole, as the view's
// delegate lays a cell out: the row's font, its check box, the margins.
int AnchoFilas(QTreeView* lista) {
  QAbstractItemModel* modelo = lista->model();
  QStyleOptionViewItem op;
  op.initFrom(lista);
  op.widget = lista;
  op.font = lista->font();
  op.fontMetrics = lista->fontMetrics();
  op.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  op.decorationSize = lista->iconSize().isValid()
                          ? lista->iconSize()
                          : QSize(lista->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, lista),
                                  lista->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, lista));
  int ancho = 0;
  for (int fila = 0; fila < modelo->rowCount(); ++fila) {
    const QModelIndex i = modelo->index(fila, 0);
    ancho = qMax(ancho, lista->itemDelegateForIndex(i)->sizeHint(op, i).width());
  }
  return ancho;
}

}  // namespace

Lib_ClsCons3::Lib_ClsCons3(const LectorCfg& cfg) : cfg_(cfg) {
  const ConfigConsultas c = LeerConfigConsultas(cfg);
  MuestraStock = c.MuestraStock;
  StkNivel1 = c.StkNivel[0];
  StkNivel2 = c.StkNivel[1];
  StkNivel3 = c.StkNivel[2];
  StkNivel4 = c.StkNivel[3];
  mUsaConsultaLike = c.UsaConsultaLike;
}

void Lib_ClsCons3::ConsultaSearch(const QString& sql, std::optional<QStringList>* cmpsDevueltos, const QString& Clave,
                                  QString* CampoBusqueda, QString* Where, const QString& SentenciaOpcional, bool TreeView,
                                  const QString& ValoresDefault) {
  PeticionConsulta p;
  p.sql = sql;
  p.where = Where ? *Where : QString();
  p.campoBusqueda = CampoBusqueda ? *CampoBusqueda : QString();
  p.sentenciaOpcional = SentenciaOpcional;
  p.limite = LimiteFilas(LeerTopConsArt(cfg_));
  p.usarMascaras = gUsarMascarasConsultas;
  FuentesConsulta f;
  f.archivoMascarasExiste = !gRutaMascaraConsultas.isEmpty() && QFileInfo(gRutaMascaraConsultas).isFile();
  const QString ruta = gRutaMascaraConsultas;
  f.buscarMascara = [ruta](const QString& t) { return BuscarMascara(ruta, t); };
  f.columnasTabla = [](const QString& t) -> std::optional<QStringList> {
    data::DB_Dll& db = data::DBPrincipal();
    ado::Recordset rs;
    if (!db.AbrirRecordset(QStringLiteral("select top 1 * from ") + t, rs, nullptr, 0, 1, -1, true) ||
        rs.State() != ado::adStateOpen)
      return std::nullopt;
    QStringList nombres;
    for (int i = 0; i < rs.Fields().Count(); ++i) nombres << rs.Fields().Item(i).Name();
    db.CierraRecordset(rs);
    return nombres;
  };
  const ResultadoConsulta r = ArmarConsulta(p, f);
  if (Where) *Where = p.where;
  if (CampoBusqueda) *CampoBusqueda = p.campoBusqueda;
  if (!r.mostrarVentana) {
    if (!r.motivoRechazo.isEmpty()) RegistrarRechazo(r.motivoRechazo);
    plat::MsgBox(kMensajeConfigurar, plat::vbInformation, QStringLiteral("Aviso al operador"));
    return;
  }

  if (TreeView) {
    auto w = std::make_unique<Lib_FrmCons3Tree>(QApplication::activeWindow());
    w->sql = r.sentencia;
    w->CampoDevuelto = CampoDevuelto;
    w->CheckBoxes = Checks;
    Valores = std::nullopt;
    w->Cargar();
    w->exec();
    ValorDevuelto = w->ValorDevuelto;
    Valores = w->Valores;
    Checks = false;
  } else {
    auto w = std::make_unique<Lib_FrmCons3>(QApplication::activeWindow());
    w->StkNivel1 = StkNivel1;
    w->StkNivel2 = StkNivel2;
    w->StkNivel3 = StkNivel3;
    w->StkNivel4 = StkNivel4;
    w->MuestraStock = MuestraStock;
    w->CfgUsaConsultaLIKE = mUsaConsultaLike;
    w->OrdenarPorLwv = r.ordenarPorLwv;
    w->FiltroInicial = Clave;
    w->CampoBusqueda = p.campoBusqueda;
    if (gConnString.isEmpty()) gConnString = data::DBPrincipal().gConnString;
    w->sql = r.sentencia;
    w->gConnString = gConnString;
    w->CampoDevuelto = CampoDevuelto;
    w->CheckBoxes = Checks;
    w->UsaCantidades = UsaCantidades;
    w->ValoresDefault = ValoresDefault;
    Valores = QStringList();
    Cantidades = QStringList();
    w->CmpsDevueltos = cmpsDevueltos ? *cmpsDevueltos : std::nullopt;
    w->Cargar();
    w->Valores = Valores;
    w->Cantidades = Cantidades;
    // A check list starts with nothing checked, whatever the defaults name.
    if (Checks) w->Modelo().QuitarMarcas();
    w->exec();
    Checks = false;
    Valores = w->Valores;
    Cantidades = w->Cantidades;
    ValorDevuelto = w->ValorDevuelto;
    w->CampoDevuelto.clear();
    w->Descargar();
  }
  CampoDevuelto.clear();
  if (cmpsDevueltos) {
    if (*cmpsDevueltos) (*cmpsDevueltos)->clear();
    *cmpsDevueltos = std::nullopt;
  }
}

QString Lib_ClsCons3::picker(const QString& titulo, const QStringList& filas, const QList<bool>& marcas, bool casillas,
                             bool tomarValores, const QStringList& textosAncho) {
  auto w = std::make_unique<Lib_FrmCons3>(QApplication::activeWindow());
  w->Cargar();
  w->setWindowTitle(titulo);
  w->findChild<QPushButton*>(QStringLiteral("CmdNueva"))->setVisible(false);
  w->OrdenarPorLwv = true;
  w->sql.clear();
  w->gConnString.clear();
  w->CampoDevuelto = titulo;
  w->CheckBoxes = casillas;
  w->Modelo().setCasillas(casillas);
  w->Modelo().FilasFijas(titulo, filas, marcas);
  int largo = int(titulo.size());
  for (const QString& f : textosAncho) largo = qMax(largo, int(f.size()));
  QTreeView* lista = w->ListView1();
  QHeaderView* cabecera = lista->header();
  const int pantalla = (w->screen() ? w->screen()->availableGeometry().width() : 1920) * 15;
  // 120 twips a letter, as the suite sizes the window for its own small
  // font; the column is never narrower than its rows and its title take in
  // the fonts in use, which a count of letters cannot tell, nor than its
  // search box needs to be typed in.
  const int regla = AnchoVentanaOpciones(largo, pantalla) / 15;
  const int columna = qMax(qMax(regla - 24, w->anchoMinimoColumna()), qMax(AnchoFilas(lista), cabecera->sectionSizeHint(0)));
  // The list shows the whole column beside its frame and its bar, as far as
  // the screen has room (beyond that it scrolls sideways); the window takes
  // the rule's width or more, and the column and its search box fill the
  // list.
  w->ensurePolished();
  const int barra = lista->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, lista);
  lista->setMinimumWidth(qMin(columna + 2 * lista->frameWidth() + barra, pantalla / 15 * 9 / 10));
  w->resize(qMax(regla, w->minimumSizeHint().width()), w->height());
  w->ColumnaUnica(columna);
  w->repaint();
  w->exec();
  QString r;
  if (tomarValores) Valores = w->Valores;
  else r = w->ValorDevuelto.toString();
  w->Descargar();
  return r;
}

QString Lib_ClsCons3::CheckOpciones(const QString& Titulo, const QVariantList& Opc) {
  QStringList filas;
  QList<bool> marcas;
  const QStringList opciones = ListaOpciones(Opc);
  for (const QString& o : opciones) {
    const OpcionMarcada m = LeerOpcionMarcada(o);
    filas << m.texto;
    marcas << m.marcada;
  }
  // The width counts each whole option, flag included.
  picker(Titulo, filas, marcas, true, true, opciones);
  return QString();
}

QString Lib_ClsCons3::MenuOpciones(const QString& Titulo, const QVariantList& Opc) {
  const QStringList opciones = ListaOpciones(Opc);
  return picker(Titulo, opciones, {}, false, false, opciones);
}

QString Lib_ClsCons3::ConsultaDesdeArchivo(const QString& Titulo, const QString& QueArchivo, const QString&) {
  const std::optional<QStringList> lineas = LineasArchivo(QueArchivo);
  if (!lineas) {
    plat::MsgBox(QStringLiteral("No existe el archivo ") + QueArchivo + QStringLiteral(" que desea consultar consulta "),
                 plat::vbOKOnly, QApplication::applicationName());
    return QString();
  }
  return picker(Titulo, *lineas, {}, false, false, *lineas);
}

Lib_ClsCons3& gConsulta() {
  static Lib_ClsCons3 c;
  static session::PreparacionConsultas vista;
  const session::PreparacionConsultas& s = session::gConsultaSesion();
  if (s.gConnString != vista.gConnString || s.gUsarMascarasConsultas != vista.gUsarMascarasConsultas ||
      s.gRutaMascaraConsultas != vista.gRutaMascaraConsultas) {
    vista = s;
    c.gConnString = s.gConnString;
    c.gUsarMascarasConsultas = s.gUsarMascarasConsultas;
    c.gRutaMascaraConsultas = s.gRutaMascaraConsultas;
  }
  return c;
}

}  // namespace lookup
