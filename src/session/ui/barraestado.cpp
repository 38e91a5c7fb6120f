#include "session/ui/barraestado.h"

#include "data/db_dll.h"
#include "data/sqltexto.h"
#include "data/vbtexto.h"
#include "platform/finprograma.h"
#include "platform/marvik.h"
#include "platform/vb.h"
#include "session/estado.h"
#include "session/ui/estilo.h"

#include <QFont>
#include <QLabel>
#include <QLayout>
#include <QResizeEvent>
#include <QSizeGrip>
#include <QStatusBar>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <iterator>

#ifndef ZQ_VERSION_MAYOR
#define ZQ_VERSION_MAYOR 0
#endif
#ifndef ZQ_VERSION_MENOR
#define ZQ_VERSION_MENOR 0
#endif
#ifndef ZQ_VERSION_REVISION
#define ZQ_VERSION_REVISION 0
#endif

namespace session {
namespace {

namespace vb = plat::vb;

constexpr const char* kPropiedadPosicion = "panelBarra";

// Shares of the bar's width, by position.
constexpr double kProporciones[] = {0.05, 0.15, 0.15, 0.15, 0.10, 0.10, 0.30};

void PonerTexto(QLabel* panel, const QString& texto) {
  if (panel) panel->setText(texto);
}

// Tool tips are shown as rich text when they look like it; a value that
// came from outside (a till code, a description) is shown as it stands.
void PonerAyuda(QLabel* panel, const QString& texto) {
  if (!panel) return;
  if (Qt::mightBeRichText(texto))
    panel->setToolTip(QStringLiteral("<p style='white-space:pre'>") + texto.toHtmlEscaped() + QStringLiteral("</p>"));
  else panel->setToolTip(texto);
}

// The bar's width in twips. A bar whose window has not been shown yet has
// not been laid out; its window's layout is run first so that the width is
// the one it will be shown with.
int AnchoEnTwips(QStatusBar& barra) {
  if (!barra.isVisible()) {
    if (QWidget* ventana = barra.window(); ventana && ventana->layout()) ventana->layout()->activate();
  }
  return vb::pixelsToTwips(barra.width());
}

// The description of the till whose trimmed code equals the trimmed
// `caja`, in `tabla`; empty when there is none or the lookup failed. The
// bar only decorates the window: a database without the till table (or a
// user without its view) gets an empty description, never an error box at
// every start nor a line in the error log. The statement is the data
// layer's single-value lookup with its restricted-view and Oracle rewriting.
QString DescripcionCaja(const QString& tabla, const QString& caja) {
  data::DB_Dll& db = data::DBPrincipal();
  if (!db.gOpenFlag) return {};
  try {
    const QString sql = db.ORACLE_Dicc(
        db.SS_TSinonimos(data::SentenciaDatosTabla(tabla, caja, QStringLiteral("IdCajas"), 8, QString(), true)));
    ado::Recordset rs;
    if (!rs.Open(sql, db.gCnn, ado::adOpenForwardOnly, ado::adLockReadOnly, -1)) return {};
    if (rs.Bof() || rs.Eof()) return {};
    const QVariant v = rs.value(QStringLiteral("Descripcion"));
    if (rs.lastError().isError() || v.isNull()) return {};
    return v.toString();
  } catch (const data::ErrorArgumento& e) {
    // A code the statement cannot carry is a fault of ours, not a missing
    // till: the bar stays empty and the error log says why.
    plat::RegistrarEnLogErrores(QStringLiteral("DescripcionCaja"), e.detalle);
    return {};
  }
}

// The room the bar gives its panels, in pixels: its width less what it puts
// around and between them (the leading gap, the gaps between panels, the
// size grip). Measured by laying the panels out one pixel wide, which always
// fits, so the shares below add up to the room and the last panel keeps its
// right edge in view.
int EspacioPaneles(QStatusBar& barra, const QList<QLabel*>& paneles) {
  QLabel* ultimo = nullptr;
  for (QLabel* p : paneles) {
    p->setFixedWidth(1);
    if (p->isVisibleTo(&barra)) ultimo = p;
  }
  if (!ultimo || !barra.layout()) return barra.width();
  barra.layout()->invalidate();
  barra.layout()->activate();
  int visibles = 0;
  for (QLabel* p : paneles) visibles += p->isVisibleTo(&barra) ? 1 : 0;
  // What precedes and separates the panels.
  const int entre = ultimo->geometry().right() + 1 - visibles;
  // What follows the last one: the size grip and the pixel before it, when
  // the bar has one (it may not be shown yet).
  int limite = barra.width();
  if (const auto* agarre = barra.findChild<QSizeGrip*>(); agarre && barra.isSizeGripEnabled())
    limite -= agarre->sizeHint().width() + 1;
  return std::max(0, limite - entre);
}

constexpr const char* kNombreReparto = "qt_repartoPaneles";

// Once the bar is set up, its panels share its width again whenever it
// changes, so none runs off the bar's end.
class RepartoAlCambiarAncho final : public QObject {
 public:
  explicit RepartoAlCambiarAncho(QStatusBar* barra) : QObject(barra), barra_(barra) {
    setObjectName(QLatin1String(kNombreReparto));
  }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == barra_ && e->type() == QEvent::Resize && !repartiendo_) {
      const auto* r = static_cast<QResizeEvent*>(e);
      if (r->size().width() != r->oldSize().width()) {
        repartiendo_ = true;
        RepartirPanelesBarra(*barra_, r->size().width());
        repartiendo_ = false;
      }
    }
    return false;
  }

 private:
  QStatusBar* barra_;
  bool repartiendo_ = false;
};

}  // namespace

QLabel* AgregarPanelBarra(QStatusBar& barra, const QString& clave) {
  int posicion = 0;
  for (QLabel* l : barra.findChildren<QLabel*>())
    if (l->property(kPropiedadPosicion).isValid()) posicion = std::max(posicion, l->property(kPropiedadPosicion).toInt());
  // The panels are parts of the bar, not controls of the window: the
  // window's theming leaves them (and their font) alone.
  barra.setProperty("ControlCompuesto", true);
  auto* panel = new QLabel(&barra);
  panel->setObjectName(clave);
  panel->setTextFormat(Qt::PlainText);
  // Each panel is set off by a sunken bevel, as the suite's bars show them.
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel->setIndent(0);  // narrow panels keep their text in view
  // The panels take the windows' face and size (ArmarBarraEstado sets them
  // again once the session names the configured ones).
  panel->setFont(FuenteFormulario());
  panel->setProperty(kPropiedadPosicion, posicion + 1);
  barra.addWidget(panel);
  return panel;
}

void CrearPanelesBarraPrincipal(QStatusBar& barra) {
  for (const QString& clave : kPanelesBarraPrincipal) AgregarPanelBarra(barra, clave);
}

QLabel* PanelBarra(const QStatusBar& barra, int posicion) {
  for (QLabel* l : barra.findChildren<QLabel*>()) {
    const QVariant p = l->property(kPropiedadPosicion);
    if (p.isValid() && p.toInt() == posicion) return l;
  }
  return nullptr;
}

QLabel* PanelBarra(const QStatusBar& barra, const QString& clave) {
  if (clave.isEmpty()) return nullptr;
  for (QLabel* l : barra.findChildren<QLabel*>())
    if (l->property(kPropiedadPosicion).isValid() && vb::textEquals(l->objectName(), clave)) return l;
  return nullptr;
}

void RepartirPanelesBarra(QStatusBar& sbBarra, int ancho) {
  QList<QLabel*> paneles;
  for (int i = 0; i < static_cast<int>(std::size(kProporciones)); ++i)
    if (QLabel* panel = PanelBarra(sbBarra, i + 1)) paneles << panel;
  // Each panel's share is of the room the panels have, so all seven fit.
  const int espacio = ancho <= 0 ? 0 : std::min(EspacioPaneles(sbBarra, paneles), ancho);
  int anchos[std::size(kProporciones)];
  for (int i = 0; i < static_cast<int>(std::size(kProporciones)); ++i)
    anchos[i] = static_cast<int>(std::floor(espacio * kProporciones[i]));
  // The short panels (version, server, database, user, till, date) are
  // read in full on a narrow bar or in a large font too: what a share lacks
  // comes from the message's, which keeps at least half of its own.
  QLabel* mensaje = PanelBarra(sbBarra, 7);
  const int ultimo = static_cast<int>(std::size(kProporciones)) - 1;
  if (mensaje && espacio > 0) {
    int cedible = anchos[ultimo] / 2;
    for (int i = 0; i < ultimo && cedible > 0; ++i) {
      QLabel* panel = PanelBarra(sbBarra, i + 1);
      if (!panel || panel->text().isEmpty()) continue;
      // Its text with half a letter of air on each side, inside the bevel.
      const int necesita = panel->fontMetrics().horizontalAdvance(panel->text()) + 2 * panel->frameWidth() +
                           panel->fontMetrics().averageCharWidth();
      const int falta = std::min(necesita - anchos[i], cedible);
      if (falta > 0) {
        anchos[i] += falta;
        anchos[ultimo] -= falta;
        cedible -= falta;
      }
    }
  }
  for (int i = 0; i < static_cast<int>(std::size(kProporciones)); ++i)
    if (QLabel* panel = PanelBarra(sbBarra, i + 1)) panel->setFixedWidth(anchos[i]);
  // The bar asks its window for the new room at once, not at the next pass.
  if (sbBarra.layout()) {
    sbBarra.layout()->invalidate();
    sbBarra.layout()->activate();
  }
  sbBarra.updateGeometry();
}

VersionPrograma VersionDelPrograma() { return {ZQ_VERSION_MAYOR, ZQ_VERSION_MENOR, ZQ_VERSION_REVISION}; }

void ArmarBarraEstado(QStatusBar& sbBarra, const QString& mensaje) {
  // The suite kept the width in a 16-bit number of twips; a wider bar
  // (above 2,184 pixels) is measured in full here instead of failing.
  const int ancho = AnchoEnTwips(sbBarra);

  PonerTexto(PanelBarra(sbBarra, QStringLiteral("MENSAJE")), mensaje);
  // The panels in the configured face and size (FontSize of RB774pz.INI).
  const QFont fuente = FuenteFormulario();
  for (int i = 1; i <= static_cast<int>(std::size(kProporciones)); ++i)
    if (QLabel* panel = PanelBarra(sbBarra, i); panel && panel->font() != fuente) panel->setFont(fuente);

  // Set up by an earlier call: only the message changes.
  if (QLabel* servidor = PanelBarra(sbBarra, QStringLiteral("SERVER")); servidor && !servidor->text().isEmpty()) return;

  RepartirPanelesBarra(sbBarra, vb::twipsToPixels(ancho));
  if (!sbBarra.findChild<QObject*>(QLatin1String(kNombreReparto), Qt::FindDirectChildrenOnly))
    sbBarra.installEventFilter(new RepartoAlCambiarAncho(&sbBarra));

  data::DB_Dll& db = data::DBPrincipal();
  data::SessionState& g = data::gSesion();

  PonerTexto(PanelBarra(sbBarra, QStringLiteral("SERVER")), QStringLiteral("Srv: ") + db.gServidor);
  PonerTexto(PanelBarra(sbBarra, QStringLiteral("USUARIO")),
             QStringLiteral("Uid: ") + (g.gUsuarioSistema.isEmpty() ? db.gUsuario : g.gUsuarioSistema));
  const QString base = QStringLiteral("Db: ") + db.gDBName;
  PonerTexto(PanelBarra(sbBarra, QStringLiteral("BASEDEDATOS")), base);
  PonerAyuda(PanelBarra(sbBarra, QStringLiteral("BASEDEDATOS")), base);

  if (g.gCaja.isEmpty()) g.gCaja = QStringLiteral("1");

  // The till table itself (not the user's restricted view) decides whether
  // the till exists.
  if (vb::trim(DescripcionCaja(QStringLiteral("@Admin_V_TA_Cajas"), g.gCaja)).isEmpty()) {
    // The code comes from the command line: both values go in as quoted
    // literals.
    const QString codigo = plat::gLibFunciones().FormatoCodigo(vb::trim(g.gCaja), 4);
    QString alta = QStringLiteral("INSERT INTO @Admin_V_TA_Cajas (IDCAJAS, DESCRIPCION) VALUES (") + db.SQLValue(codigo) +
                   QStringLiteral(", ") + db.SQLValue(QStringLiteral("CAJA ") + g.gCaja) + QStringLiteral(")");
    db.EjecutaConsultaSQL(alta);
  }

  PonerTexto(PanelBarra(sbBarra, QStringLiteral("CAJA")),
             g.gCaja + QLatin1Char(' ') + DescripcionCaja(QStringLiteral("V_TA_Cajas"), g.gCaja));

  const VersionPrograma v = VersionDelPrograma();
  PonerTexto(PanelBarra(sbBarra, QStringLiteral("VERSION")),
             QStringLiteral("V.%1.%2.%3").arg(v.mayor).arg(v.menor).arg(v.revision));

  for (const char* clave : {"SERVER", "USUARIO", "BASEDEDATOS", "CAJA"})
    if (QLabel* panel = PanelBarra(sbBarra, QString::fromLatin1(clave))) PonerAyuda(panel, panel->text());
  // The same shares, now that the version's text is known.
  RepartirPanelesBarra(sbBarra, vb::twipsToPixels(ancho));
}

}  // namespace session
