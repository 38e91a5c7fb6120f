#pragma once
// One look for every window of the program: a colour palette chosen by a
// style number, one font face and size, flat buttons tinted by what they do,
// and the matching theme on any activity bar the window hosts. The style and
// the font are per user and per database, kept in the suite's RB774pz.INI.
//
// The suite's control kinds and the Qt classes that stand for them
// (NombreTipoControl): a widget may name its kind itself with the dynamic
// property "TipoControl" (a .ui file sets it where the class alone is not
// enough, e.g. a QLabel that is a picture: "Image"). Otherwise:
//
//   QPushButton                               CommandButton
//   QLabel                                    Label
//   QLineEdit, QTextEdit, QPlainTextEdit      TextBox
//   QGroupBox; a bare QFrame that is no line  Frame
//   QCheckBox                                 CheckBox
//   QRadioButton                              OptionButton
//   QComboBox                                 ComboBox
//   QListWidget / QListView                   ListBox
//   QTreeWidget / QTreeView                   ListView
//   QTableWidget / QTableView                 MSFlexGrid
//   QTabWidget                                SSTab
//   a class that inherits UtilDock            UtilDock
//   a class that inherits UtilDockBar         UtilDockBar
//   anything else                             its Qt class name (left alone)
//
// Controls are the named widgets of the window, in creation order; the parts
// Qt builds inside a composite control (a combo box's list, a spin box's
// line edit, a view's viewport, a tab widget's bar and page stack) are not
// controls of their own. The pages of a tab widget are no containers: a
// control on a page sits in the tab widget itself.
//
// Property model: a colour that neither the control nor a container has set
// in its palette is the Windows system colour of that role (a text box's
// back colour is the window-background system colour, not white). Back
// style opaque = autoFillBackground. Flat appearance and single border are
// kept in the dynamic properties "Appearance" (0 flat) and "BorderStyle"
// (1 fixed single); flat buttons are QPushButton::isFlat() with their face
// filled in the tint. The window's cancel button is the QPushButton with the
// dynamic property "Cancel" set to true; its default button is the one with
// isDefault().

#include "session/ui/colores.h"

#include <QFont>
#include <QString>

class QWidget;
class QPushButton;

namespace session {

// The style number of the latest theming call; 4 unless configured.
extern short gEstilo;

struct PaletaEstilo {
  qint32 fondoFormulario;
  qint32 fondoCampo;
  qint32 fondoCabecera;
  qint32 texto;
  qint32 textoMarco;
  qint32 caraBoton;
  qint32 textoBoton;
  qint32 lineasGrilla;
  qint32 lineasCabecera;
};

// The palette of a style; style 1 gives the window named FRMMDI (any case)
// its own dark form back.
PaletaEstilo PaletaParaEstilo(short estilo, const QString& nombreVentana = {});

// Button tints, mixed into the button face with kFactorTinte.
inline constexpr qint32 kTinteAceptar = ColorRGB(46, 160, 67);
inline constexpr qint32 kTinteCancelar = ColorRGB(196, 57, 57);
inline constexpr float kFactorTinte = 0.55f;

// A flat button's focus frame: a line this far inside its edge; a caption
// keeps clear of it by kRellenoFocoBoton in all (both sides, the line and a
// pixel of air on each).
inline constexpr int kMargenFoco = 2;
inline constexpr int kRellenoFocoBoton = 2 * (kMargenFoco + 1 + 2);

// Themes the window. `estiloForzado` 0 or more replaces the configured style.
// The keys are read under the main connection's database name (empty until
// the session start has named one).
void AplicarEstiloFormulario(QWidget& ventana, bool botonesPlanos, short estiloForzado = -1);

// The configured face and size of the windows' controls (what the theming
// gives them), for windows whose parts are not controls of their own.
QFont FuenteFormulario();

// Shows the text on the suite's start-up windows ("frmsplash", "frmmdi") and,
// with `ceder`, lets pending events run once.
void MostrarEstadoInicio(const QString& texto, bool ceder);

// True when a container of the control, up to 15 levels, is a tab widget.
bool EstaEnSSTab(const QWidget* control);

// 1 accept-like, 2 cancel-like, 0 neutral.
short RolBoton(const QPushButton* boton);

// Each channel f x (tint - base) + base, rounded half to even.
qint32 MezclarColor(qint32 base, qint32 tinte, float factor);

// Luminance (0.299 R + 0.587 G + 0.114 B) below 140. A system colour is
// judged by the colour it paints.
bool EsColorOscuro(qint32 color);

// The activity-bar theme that goes with a style.
short TemaBarra(short estilo);

// The suite's name for the kind of control (see the table above).
QString NombreTipoControl(const QWidget* control);

// The control's colour of a role as the suite sees it: the RGB value when the
// control or one of its containers set it, else the system colour of the role.
qint32 LeerColor(const QWidget* control, int rolPaleta);
// Sets a role's colour of the control (text roles keep their disabled look).
void PonerColor(QWidget* control, int rolPaleta, qint32 color);

// Font faces of the suite that this system may lack get a substitute.
void RegistrarSustitutosFuentes();

}  // namespace session
