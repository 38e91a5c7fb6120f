#pragma once
// The status bar of the program's windows: a row of panels, each a QLabel
// inside a QStatusBar, reached by position (1 = leftmost) or by key. A
// panel's key is its objectName (an unkeyed panel has none); its position
// is kept in the property "panelBarra".
//
// ArmarBarraEstado fills such a bar with the session's facts (version,
// server, database, user, till) and a free message; on its first call for a
// bar it also makes sure that the session's till exists in V_TA_Cajas.

#include <QString>
#include <QStringList>

class QLabel;
class QStatusBar;

namespace session {

// The panels of the main window's bar, in order; the sixth one (the date)
// has no key.
inline const QStringList kPanelesBarraPrincipal = {QStringLiteral("VERSION"),     QStringLiteral("SERVER"),
                                                   QStringLiteral("BASEDEDATOS"), QStringLiteral("USUARIO"),
                                                   QStringLiteral("CAJA"),        QString(),
                                                   QStringLiteral("MENSAJE")};

// Adds one panel at the right end of the bar: an empty label that shows
// its text as plain text. An empty key gives an unkeyed panel.
QLabel* AgregarPanelBarra(QStatusBar& barra, const QString& clave);

// Adds the seven panels of kPanelesBarraPrincipal to an empty bar.
void CrearPanelesBarraPrincipal(QStatusBar& barra);

// The panel at a position (from 1), or with a key (without regard to case);
// null when the bar has none.
QLabel* PanelBarra(const QStatusBar& barra, int posicion);
QLabel* PanelBarra(const QStatusBar& barra, const QString& clave);

// Sets the widths of the seven panels by position to their shares (5, 15,
// 15, 15, 10, 10 and 30 hundredths) of `ancho` pixels, less what the bar
// puts around and between them. A window whose width changes after the bar
// was set up (the main window's menu toggle) shares its new width again, so
// no panel leaves the bar; 0 makes every panel 0 wide, so the bar asks the
// window for no width of its own while the window works out its width.
void RepartirPanelesBarra(QStatusBar& sbBarra, int ancho);

// The program's version as the build gives it.
struct VersionPrograma {
  int mayor = 0;
  int menor = 0;
  int revision = 0;
};
VersionPrograma VersionDelPrograma();

// Sets the message panel (MENSAJE) and, on the first call for the bar (its
// SERVER panel still empty), the widths of the seven panels by position
// (5, 15, 15, 15, 10, 10 and 30 hundredths of the bar's width) and the
// texts and tool tips of VERSION, SERVER, BASEDEDATOS, USUARIO and CAJA from
// the main connection and the session. Leaves the session's till at "1"
// when it was empty, and adds its row to V_TA_Cajas when it has none.
// Nothing is reported: a missing panel or a failing lookup skips its step.
void ArmarBarraEstado(QStatusBar& sbBarra, const QString& mensaje);

}  // namespace session
