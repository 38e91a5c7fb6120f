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
  plat::appendErrorLog(ruta, plat::toCp1252(plat::lineaQxErr(plat::now(), plat::parteRutinaQxErr(
                                                                              QStringLiteral("ConsultaSearch")),
                                                             motivo, QString())));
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
                                  QString* CampoBusqueda, QString* Where, const QString& SentenciaOpcional,
                                  bool TreeView, const QString& ValoresDefault) {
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
  QString masLargo = titulo;
  for (const QString& f : textosAncho) {
    largo = qMax(largo, int(f.size()));
    if (f.size() > masLargo.size()) masLargo = f;
  }
  QTreeView* lista = w->ListView1();
  const int pantalla = (w->screen() ? w->screen()->availableGeometry().width() : 1920) * 15;
  // 120 twips a character, as the suite sizes it for its own small font;
  // never narrower than the longest text takes in the font in use.
  const QFontMetrics fm(w->Modelo().index(0, 0).data(Qt::FontRole).value<QFont>());
  const int texto = qMax(fm.horizontalAdvance(masLargo), lista->fontMetrics().horizontalAdvance(masLargo)) + 48;
  const int ancho = qMin(qMax(AnchoVentanaOpciones(largo, pantalla) / 15, texto), pantalla / 15);
  lista->header()->resizeSection(0, qMax(ancho - 24, 40));
  w->resize(qMax(ancho, w->minimumSizeHint().width()), w->height());
  w->CmbSearch(0)->setGeometry(0, 0, lista->header()->sectionSize(0), w->CmbSearch(0)->height());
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
