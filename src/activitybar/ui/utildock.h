/*
 * Puts a Dock model on screen as a Qt widget and exposes it to a window through properties,
 * invokable methods and signals. Named-property writes go straight to the Dock, which answers
 * through the DockHost overrides: some concern layout and refreshing, others become Qt signals.
 * The window addresses items by key, while the widget and the DockHost calls partly work with item
 * positions, where -1 means none. The last layout is kept beside the model, so that what was laid
 * out can be looked up after the fact.
 */
#pragma once
// UtilDock: the activity bar control. A strip of keyed command items (a cell
// with its icon, a caption, a badge, an optional check box and an attention
// mark) that a window places along one of its edges and drives by item keys
// ("NUEVO", "GRABAR", ...). The control paints everything itself; a click or
// a pointer movement anywhere on an item's cell, icon, caption or badge
// counts for that item.
//
// Contract:
//  - Every public property of the suite's control is a Q_PROPERTY with the
//    suite's name; every setter sends propertyChanged with the persisted
//    name(s) it changes. The named-item properties (NuevoEnabled, ...) and
//    ConTitulo and Enabled take any value with a truth reading; another
//    value is refused and changes nothing.
//  - click(BTag) after a click on an available item, preceded by
//    CheckClick(BTag, Checked) for a checkable one; KeyAnalisis raises click
//    for the suite's function keys (Windows key codes).
//  - The form theming reaches the control by its "Theme" property and by
//    ApplyColorStyle(short) through the meta-object system.
//  - Nothing the control does raises an error toward its host.
//  - A new control holds no items; InitProperties (a newly placed control)
//    or ReadProperties (a control restored from a saved form) set it up.
//
// Colours are 0x00BBGGRR values; lengths are twips (15 to a pixel).

#include "activitybar/dock.h"
#include "activitybar/persistencia.h"

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QVariant>
#include <QWidget>

#include <vector>

// QWidget has to stay the first base, because moc expects the QObject side of a class with
// Q_OBJECT to come first. DockHost is inherited privately: the control can hand itself to the Dock
// as its host, but outside code cannot convert a UtilDock to a DockHost and call relayout or
// onClick on it. The overrides are private as well, and the Dock still reaches them because
// virtual calls go through the base class.
class UtilDock : public QWidget, private activitybar::DockHost {
  Q_OBJECT
  Q_PROPERTY(QVariant NuevoEnabled READ NuevoEnabled WRITE setNuevoEnabled)
  Q_PROPERTY(QVariant NuevoVisible READ NuevoVisible WRITE setNuevoVisible)
  Q_PROPERTY(QVariant BorrarEnabled READ BorrarEnabled WRITE setBorrarEnabled)
  Q_PROPERTY(QVariant BorrarVisible READ BorrarVisible WRITE setBorrarVisible)
  Q_PROPERTY(QVariant ReporteEnabled READ ReporteEnabled WRITE setReporteEnabled)
  Q_PROPERTY(QVariant ReporteVisible READ ReporteVisible WRITE setReporteVisible)
  Q_PROPERTY(QVariant ConsultaEnabled READ ConsultaEnabled WRITE setConsultaEnabled)
  Q_PROPERTY(QVariant ConsultaVisible READ ConsultaVisible WRITE setConsultaVisible)
  Q_PROPERTY(QVariant consultarEnabled READ consultarEnabled WRITE setconsultarEnabled)
  Q_PROPERTY(QVariant consultarVisible READ consultarVisible WRITE setconsultarVisible)
  Q_PROPERTY(QVariant PlanillaEnabled READ PlanillaEnabled WRITE setPlanillaEnabled)
  Q_PROPERTY(QVariant PlanillaVisible READ PlanillaVisible WRITE setPlanillaVisible)
  Q_PROPERTY(QVariant CancelarEnabled READ CancelarEnabled WRITE setCancelarEnabled)
  Q_PROPERTY(QVariant CancelarVisible READ CancelarVisible WRITE setCancelarVisible)
  Q_PROPERTY(QVariant GrabarEnabled READ GrabarEnabled WRITE setGrabarEnabled)
  Q_PROPERTY(QVariant GrabarVisible READ GrabarVisible WRITE setGrabarVisible)
  Q_PROPERTY(QVariant CerrarEnabled READ CerrarEnabled WRITE setCerrarEnabled)
  Q_PROPERTY(QVariant CerrarVisible READ CerrarVisible WRITE setCerrarVisible)
  Q_PROPERTY(QVariant ClienteEnabled READ ClienteEnabled WRITE setClienteEnabled)
  Q_PROPERTY(QVariant ClienteVisible READ ClienteVisible WRITE setClienteVisible)
  Q_PROPERTY(QVariant PedidoEnabled READ PedidoEnabled WRITE setPedidoEnabled)
  Q_PROPERTY(QVariant PedidoVisible READ PedidoVisible WRITE setPedidoVisible)
  Q_PROPERTY(QVariant RemitoEnabled READ RemitoEnabled WRITE setRemitoEnabled)
  Q_PROPERTY(QVariant RemitoVisible READ RemitoVisible WRITE setRemitoVisible)
  Q_PROPERTY(QVariant CajeroEnabled READ CajeroEnabled WRITE setCajeroEnabled)
  Q_PROPERTY(QVariant CajeroVisible READ CajeroVisible WRITE setCajeroVisible)
  Q_PROPERTY(QVariant CajaEnabled READ CajaEnabled WRITE setCajaEnabled)
  Q_PROPERTY(QVariant CajaVisible READ CajaVisible WRITE setCajaVisible)
  Q_PROPERTY(QVariant UnidadNegocioEnabled READ UnidadNegocioEnabled WRITE setUnidadNegocioEnabled)
  Q_PROPERTY(QVariant UnidadNegocioVisible READ UnidadNegocioVisible WRITE setUnidadNegocioVisible)
  Q_PROPERTY(QVariant ImportarEnabled READ ImportarEnabled WRITE setImportarEnabled)
  Q_PROPERTY(QVariant ImportarVisible READ ImportarVisible WRITE setImportarVisible)
  Q_PROPERTY(QVariant ProcesarIAEnabled READ ProcesarIAEnabled WRITE setProcesarIAEnabled)
  Q_PROPERTY(QVariant ProcesarIAVisible READ ProcesarIAVisible WRITE setProcesarIAVisible)
  Q_PROPERTY(QVariant PantallaEnabled READ PantallaEnabled WRITE setPantallaEnabled)
  Q_PROPERTY(QVariant PantallaVisible READ PantallaVisible WRITE setPantallaVisible)
  Q_PROPERTY(QVariant ImpresoraEnabled READ ImpresoraEnabled WRITE setImpresoraEnabled)
  Q_PROPERTY(QVariant ImpresoraVisible READ ImpresoraVisible WRITE setImpresoraVisible)
  Q_PROPERTY(QVariant CompartirEnabled READ CompartirEnabled WRITE setCompartirEnabled)
  Q_PROPERTY(QVariant CompartirVisible READ CompartirVisible WRITE setCompartirVisible)
  Q_PROPERTY(QVariant AjustesEnabled READ AjustesEnabled WRITE setAjustesEnabled)
  Q_PROPERTY(QVariant AjustesVisible READ AjustesVisible WRITE setAjustesVisible)
  Q_PROPERTY(QVariant CambiarEnabled READ CambiarEnabled WRITE setCambiarEnabled)
  Q_PROPERTY(QVariant CambiarVisible READ CambiarVisible WRITE setCambiarVisible)
  Q_PROPERTY(QVariant ChangeEnabled READ ChangeEnabled WRITE setChangeEnabled)
  Q_PROPERTY(QVariant ChangeVisible READ ChangeVisible WRITE setChangeVisible)
  Q_PROPERTY(QVariant CausEnabled READ CausEnabled WRITE setCausEnabled)
  Q_PROPERTY(QVariant CausVisible READ CausVisible WRITE setCausVisible)
  Q_PROPERTY(bool SoloTitulo READ SoloTitulo WRITE setSoloTitulo)
  Q_PROPERTY(bool ShowCaptions READ ShowCaptions WRITE setShowCaptions)
  Q_PROPERTY(bool MostrarTitulo READ MostrarTitulo WRITE setMostrarTitulo)
  Q_PROPERTY(QVariant ConTitulo READ ConTitulo WRITE setConTitulo)
  Q_PROPERTY(bool Horizontal READ Horizontal WRITE setHorizontal)
  Q_PROPERTY(bool ModoHorizontal READ ModoHorizontal WRITE setModoHorizontal)
  Q_PROPERTY(bool AutoOrientacion READ AutoOrientacion WRITE setAutoOrientacion)
  Q_PROPERTY(QVariant Enabled READ Enabled WRITE setEnabled)
  Q_PROPERTY(float ItemHeight READ ItemHeight WRITE setItemHeight)
  Q_PROPERTY(float ItemGap READ ItemGap WRITE setItemGap)
  Q_PROPERTY(float TopOffset READ TopOffset WRITE setTopOffset)
  Q_PROPERTY(float TopBotones READ TopBotones WRITE setTopBotones)
  Q_PROPERTY(float ButtonGap READ ButtonGap WRITE setButtonGap)
  Q_PROPERTY(float HorizontalStartPad READ HorizontalStartPad WRITE setHorizontalStartPad)
  Q_PROPERTY(float HorizontalGap READ HorizontalGap WRITE setHorizontalGap)
  Q_PROPERTY(float SeparacionBotones READ SeparacionBotones WRITE setSeparacionBotones)
  Q_PROPERTY(float GroupGap READ GroupGap WRITE setGroupGap)
  Q_PROPERTY(QString GroupBreakAfterTag READ GroupBreakAfterTag WRITE setGroupBreakAfterTag)
  Q_PROPERTY(QString GroupBreakTag READ GroupBreakTag WRITE setGroupBreakTag)
  Q_PROPERTY(float IconSize READ IconSize WRITE setIconSize)
  Q_PROPERTY(short IconPx READ IconPx WRITE setIconPx)
  Q_PROPERTY(short TamanoIcono READ TamanoIcono WRITE setTamanoIcono)
  Q_PROPERTY(QString ImageFolder READ ImageFolder WRITE setImageFolder)
  Q_PROPERTY(bool DebugMode READ DebugMode WRITE setDebugMode)
  Q_PROPERTY(QString ContextUserName READ ContextUserName WRITE setContextUserName)
  Q_PROPERTY(QString ContextDbName READ ContextDbName WRITE setContextDbName)
  Q_PROPERTY(bool EstiloVSCode READ EstiloVSCode WRITE setEstiloVSCode)
  Q_PROPERTY(short Estilo READ Estilo WRITE setEstilo)
  Q_PROPERTY(short Theme READ Theme WRITE setTheme)
  Q_PROPERTY(qint32 NormalBackColor READ NormalBackColor WRITE setNormalBackColor)
  Q_PROPERTY(qint32 ActiveBackColor READ ActiveBackColor WRITE setActiveBackColor)
  Q_PROPERTY(qint32 ActiveBarColor READ ActiveBarColor WRITE setActiveBarColor)
  Q_PROPERTY(bool ImpresoraCheckable READ ImpresoraCheckable WRITE setImpresoraCheckable)
  Q_PROPERTY(bool ImpresoraChecked READ ImpresoraChecked WRITE setImpresoraChecked)
  Q_PROPERTY(bool CompartirCheckable READ CompartirCheckable WRITE setCompartirCheckable)
  Q_PROPERTY(bool CompartirChecked READ CompartirChecked WRITE setCompartirChecked)

 public:
  // With a parent given, Qt's ownership applies: the parent deletes the control, so a caller must
  // not delete it a second time after the parent is gone. Without one, the caller owns it.
  explicit UtilDock(QWidget* parent = nullptr);
  ~UtilDock() override;

  // First-time property set-up of a newly placed control: defaults, the
  // context theme and the default items.
  void InitProperties();
  // The saved form's settings (load) and saving them.
  void ReadProperties(activitybar::PropertyBag& bag);
  // Const, so saving cannot alter the settings or items it writes out; the bag is the object that
  // changes. A setting added to one of the two bag methods needs its counterpart in the other
  // under the same name, or it will not survive a save and reload.
  void WriteProperties(activitybar::PropertyBag& bag) const;

  // Q_INVOKABLE makes the method callable by name at run time. Such a call matches the parameter
  // type as well as the name: with Q_ARG, a caller must pass a short, because an int argument
  // looks for ApplyColorStyle(int) and finds nothing. Changing the parameter type therefore breaks
  // callers by name without any compile error.
  Q_INVOKABLE void ApplyColorStyle(short nStyle);
  // Default arguments also count for calls by name, since moc registers a shorter form for each
  // one that can be left out. This method can be invoked with no argument, with the bool alone, or
  // with both; with none it runs as (true, 32).
  Q_INVOKABLE void AplicarEstiloVSCode(bool MostrarTitulos = true, short TamIconoPx = 32);
  Q_INVOKABLE void LoadDefaultItems();
  Q_INVOKABLE void LoadDefaultItemsReportes();
  Q_INVOKABLE void ClearItems();
  // BTag is the key that the other item methods and the click signal use for this item. The two
  // defaults give calls by name three forms, with two, three or four arguments. The bool result is
  // the sole direct answer to the caller, as the control raises no error toward its host.
  Q_INVOKABLE bool AddItem(const QString& BTag, const QString& BCaption, const QString& BToolTip = QString(),
                           bool bCheckable = false);
  Q_INVOKABLE bool SetItemIcon(const QString& BTag, const QString& zFile);
  Q_INVOKABLE void SetItemBadge(const QString& BTag, int nCount);
  // The default -1 cannot be mistaken for a colour. Colours here are 0x00BBGGRR and so run from 0
  // to 0xFFFFFF, with 0 already taken by black; a red mark is 0x0000FF, that is 255. Using 0 as
  // the "no colour given" value would make black impossible to ask for.
  Q_INVOKABLE void SetItemAttention(const QString& BTag, bool bAttention, int nColor = -1);
  Q_INVOKABLE bool ItemAttention(const QString& BTag) const;
  // Takes the same arguments as SetItemAttention, including -1 for no colour given, so the two
  // calls are easy to swap by mistake without the compiler noticing.
  Q_INVOKABLE void SetItemAviso(const QString& BTag, bool bAviso, int nColor = -1);
  Q_INVOKABLE bool ItemAviso(const QString& BTag) const;
  // This pair and the Enabled pair below work for a key chosen at run time and take a plain bool.
  // The named properties further down have their key fixed in the code and pass a QVariant, which
  // can be refused.
  Q_INVOKABLE void SetItemVisible(const QString& BTag, bool bVisible);
  Q_INVOKABLE bool ItemVisible(const QString& BTag) const;
  Q_INVOKABLE void SetItemEnabled(const QString& BTag, bool bEnabled);
  Q_INVOKABLE bool ItemEnabled(const QString& BTag) const;
  Q_INVOKABLE void SetActive(const QString& BTag);
  // This overload is the one that can be invoked by name; the QKeyEvent overload is plain C++.
  // That one takes its event as const, so it cannot call accept() or ignore() on it, and the
  // decision whether the key is used up stays with the host's keyPressEvent.
  Q_INVOKABLE void KeyAnalisis(short KeyCode);
  // The same for a key as Qt delivers it (a host's keyPressEvent), through
  // the Windows key numbering the lookup windows use (plat::CodigoTeclaVK).
  void KeyAnalisis(const QKeyEvent* event);
  Q_INVOKABLE void LoadVSCodeSample();
  Q_INVOKABLE void LoadIconsFromFolder(const QString& zFolder);
  Q_INVOKABLE void RefreshIcons();
  Q_INVOKABLE void SetItemCheckable(const QString& BTag, bool bCheckable);
  Q_INVOKABLE bool ItemCheckable(const QString& BTag) const;
  Q_INVOKABLE void SetItemChecked(const QString& BTag, bool bChecked);
  Q_INVOKABLE bool ItemChecked(const QString& BTag) const;
  Q_INVOKABLE void ActualizarBotones();

  // In this block the second argument picks the state: true reads or writes the enabled state,
  // false the visible one. The getters are not const, unlike ItemEnabled and ItemVisible above, so
  // code holding a const UtilDock has to use those instead.
  QVariant NuevoEnabled() { return dock_.GetNamedItem(QStringLiteral("NUEVO"), true); }
  // The value is passed on unconverted, so the Dock decides whether it has a truth reading. The
  // last argument is the property name to report. For example, setNuevoEnabled(false) passes key
  // NUEVO, true for "enabled", the value false and the name NuevoEnabled, and by the contract
  // listeners then get propertyChanged("NuevoEnabled"). A wrong name here would compile and
  // misinform them.
  void setNuevoEnabled(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("NUEVO"), true, v, QStringLiteral("NuevoEnabled"));
  }
  QVariant NuevoVisible() { return dock_.GetNamedItem(QStringLiteral("NUEVO"), false); }
  void setNuevoVisible(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("NUEVO"), false, v, QStringLiteral("NuevoVisible"));
  }
  QVariant BorrarEnabled() { return dock_.GetNamedItem(QStringLiteral("BORRAR"), true); }
  void setBorrarEnabled(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("BORRAR"), true, v, QStringLiteral("BorrarEnabled"));
  }
  QVariant BorrarVisible() { return dock_.GetNamedItem(QStringLiteral("BORRAR"), false); }
  void setBorrarVisible(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("BORRAR"), false, v, QStringLiteral("BorrarVisible"));
  }
  QVariant ReporteEnabled() { return dock_.GetNamedItem(QStringLiteral("REPORTE"), true); }
  void setReporteEnabled(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("REPORTE"), true, v, QStringLiteral("ReporteEnabled"));
  }
  QVariant ReporteVisible() { return dock_.GetNamedItem(QStringLiteral("REPORTE"), false); }
  void setReporteVisible(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("REPORTE"), false, v, QStringLiteral("ReporteVisible"));
  }
  // Consulta and consultar are two property names for one item: both pairs use the key CONSULTAR.
  // Writing ConsultaEnabled = false therefore shows when consultarEnabled is read. Elsewhere in
  // this block the key is the property prefix in capitals; Consulta is the exception, so the key
  // cannot be derived from the name blindly.
  QVariant ConsultaEnabled() { return dock_.GetNamedItem(QStringLiteral("CONSULTAR"), true); }
  void setConsultaEnabled(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("CONSULTAR"), true, v, QStringLiteral("ConsultaEnabled"));
  }
  QVariant ConsultaVisible() { return dock_.GetNamedItem(QStringLiteral("CONSULTAR"), false); }
  void setConsultaVisible(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("CONSULTAR"), false, v, QStringLiteral("ConsultaVisible"));
  }
  // The setters of this second spelling pass their own property name, not the one above. Code that
  // watches the CONSULTAR item by name should listen for both spellings, because a write through
  // one does not hand over the name of the other.
  QVariant consultarEnabled() { return dock_.GetNamedItem(QStringLiteral("CONSULTAR"), true); }
  void setconsultarEnabled(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("CONSULTAR"), true, v, QStringLiteral("consultarEnabled"));
  }
  QVariant consultarVisible() { return dock_.GetNamedItem(QStringLiteral("CONSULTAR"), false); }
  void setconsultarVisible(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("CONSULTAR"), false, v, QStringLiteral("consultarVisible"));
  }
  QVariant PlanillaEnabled() { return dock_.GetNamedItem(QStringLiteral("PLANILLA"), true); }
  void setPlanillaEnabled(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("PLANILLA"), true, v, QStringLiteral("PlanillaEnabled"));
  }
  QVariant PlanillaVisible() { return dock_.GetNamedItem(QStringLiteral("PLANILLA"), false); }
  void setPlanillaVisible(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("PLANILLA"), false, v, QStringLiteral("PlanillaVisible"));
  }
  QVariant CancelarEnabled() { return dock_.GetNamedItem(QStringLiteral("CANCELAR"), true); }
  void setCancelarEnabled(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("CANCELAR"), true, v, QStringLiteral("CancelarEnabled"));
  }
  QVariant CancelarVisible() { return dock_.GetNamedItem(QStringLiteral("CANCELAR"), false); }
  void setCancelarVisible(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("CANCELAR"), false, v, QStringLiteral("CancelarVisible"));
  }
  QVariant GrabarEnabled() { return dock_.GetNamedItem(QStringLiteral("GRABAR"), true); }
  void setGrabarEnabled(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("GRABAR"), true, v, QStringLiteral("GrabarEnabled"));
  }
  QVariant GrabarVisible() { return dock_.GetNamedItem(QStringLiteral("GRABAR"), false); }
  void setGrabarVisible(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("GRABAR"), false, v, QStringLiteral("GrabarVisible"));
  }
  QVariant CerrarEnabled() { return dock_.GetNamedItem(QStringLiteral("CERRAR"), true); }
  void setCerrarEnabled(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("CERRAR"), true, v, QStringLiteral("CerrarEnabled"));
  }
  QVariant CerrarVisible() { return dock_.GetNamedItem(QStringLiteral("CERRAR"), false); }
  void setCerrarVisible(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("CERRAR"), false, v, QStringLiteral("CerrarVisible"));
  }
  QVariant ClienteEnabled() { return dock_.GetNamedItem(QStringLiteral("CLIENTE"), true); }
  void setClienteEnabled(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("CLIENTE"), true, v, QStringLiteral("ClienteEnabled"));
  }
  QVariant ClienteVisible() { return dock_.GetNamedItem(QStringLiteral("CLIENTE"), false); }
  void setClienteVisible(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("CLIENTE"), false, v, QStringLiteral("ClienteVisible"));
  }
  QVariant PedidoEnabled() { return dock_.GetNamedItem(QStringLiteral("PEDIDO"), true); }
  void setPedidoEnabled(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("PEDIDO"), true, v, QStringLiteral("PedidoEnabled"));
  }
  QVariant PedidoVisible() { return dock_.GetNamedItem(QStringLiteral("PEDIDO"), false); }
  void setPedidoVisible(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("PEDIDO"), false, v, QStringLiteral("PedidoVisible"));
  }
  QVariant RemitoEnabled() { return dock_.GetNamedItem(QStringLiteral("REMITO"), true); }
  void setRemitoEnabled(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("REMITO"), true, v, QStringLiteral("RemitoEnabled"));
  }
  QVariant RemitoVisible() { return dock_.GetNamedItem(QStringLiteral("REMITO"), false); }
  void setRemitoVisible(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("REMITO"), false, v, QStringLiteral("RemitoVisible"));
  }
  // CAJERO and CAJA, which follows, are separate keys in spite of the shared beginning. Code that
  // searches keys has to compare them whole.
  QVariant CajeroEnabled() { return dock_.GetNamedItem(QStringLiteral("CAJERO"), true); }
  void setCajeroEnabled(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("CAJERO"), true, v, QStringLiteral("CajeroEnabled"));
  }
  QVariant CajeroVisible() { return dock_.GetNamedItem(QStringLiteral("CAJERO"), false); }
  void setCajeroVisible(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("CAJERO"), false, v, QStringLiteral("CajeroVisible"));
  }
  QVariant CajaEnabled() { return dock_.GetNamedItem(QStringLiteral("CAJA"), true); }
  void setCajaEnabled(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("CAJA"), true, v, QStringLiteral("CajaEnabled"));
  }
  QVariant CajaVisible() { return dock_.GetNamedItem(QStringLiteral("CAJA"), false); }
  void setCajaVisible(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("CAJA"), false, v, QStringLiteral("CajaVisible"));
  }
  QVariant UnidadNegocioEnabled() { return dock_.GetNamedItem(QStringLiteral("UNIDADNEGOCIO"), true); }
  void setUnidadNegocioEnabled(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("UNIDADNEGOCIO"), true, v, QStringLiteral("UnidadNegocioEnabled"));
  }
  QVariant UnidadNegocioVisible() { return dock_.GetNamedItem(QStringLiteral("UNIDADNEGOCIO"), false); }
  void setUnidadNegocioVisible(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("UNIDADNEGOCIO"), false, v, QStringLiteral("UnidadNegocioVisible"));
  }
  QVariant ImportarEnabled() { return dock_.GetNamedItem(QStringLiteral("IMPORTAR"), true); }
  void setImportarEnabled(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("IMPORTAR"), true, v, QStringLiteral("ImportarEnabled"));
  }
  QVariant ImportarVisible() { return dock_.GetNamedItem(QStringLiteral("IMPORTAR"), false); }
  void setImportarVisible(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("IMPORTAR"), false, v, QStringLiteral("ImportarVisible"));
  }
  // The key is written without a break or mixed case: ProcesarIA becomes PROCESARIA, as
  // UnidadNegocio becomes UNIDADNEGOCIO. An item meant to answer to these properties has to be
  // added under that key.
  QVariant ProcesarIAEnabled() { return dock_.GetNamedItem(QStringLiteral("PROCESARIA"), true); }
  void setProcesarIAEnabled(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("PROCESARIA"), true, v, QStringLiteral("ProcesarIAEnabled"));
  }
  QVariant ProcesarIAVisible() { return dock_.GetNamedItem(QStringLiteral("PROCESARIA"), false); }
  void setProcesarIAVisible(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("PROCESARIA"), false, v, QStringLiteral("ProcesarIAVisible"));
  }
  QVariant PantallaEnabled() { return dock_.GetNamedItem(QStringLiteral("PANTALLA"), true); }
  void setPantallaEnabled(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("PANTALLA"), true, v, QStringLiteral("PantallaEnabled"));
  }
  QVariant PantallaVisible() { return dock_.GetNamedItem(QStringLiteral("PANTALLA"), false); }
  void setPantallaVisible(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("PANTALLA"), false, v, QStringLiteral("PantallaVisible"));
  }
  // Impresora and Compartir have two further properties, Checkable and Checked, declared near the
  // end of the property list. Those are plain bools with accessors defined outside the class body,
  // so a change to how named items are handled here does not automatically cover them.
  QVariant ImpresoraEnabled() { return dock_.GetNamedItem(QStringLiteral("IMPRESORA"), true); }
  void setImpresoraEnabled(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("IMPRESORA"), true, v, QStringLiteral("ImpresoraEnabled"));
  }
  QVariant ImpresoraVisible() { return dock_.GetNamedItem(QStringLiteral("IMPRESORA"), false); }
  void setImpresoraVisible(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("IMPRESORA"), false, v, QStringLiteral("ImpresoraVisible"));
  }
  QVariant CompartirEnabled() { return dock_.GetNamedItem(QStringLiteral("COMPARTIR"), true); }
  void setCompartirEnabled(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("COMPARTIR"), true, v, QStringLiteral("CompartirEnabled"));
  }
  QVariant CompartirVisible() { return dock_.GetNamedItem(QStringLiteral("COMPARTIR"), false); }
  void setCompartirVisible(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("COMPARTIR"), false, v, QStringLiteral("CompartirVisible"));
  }
  QVariant AjustesEnabled() { return dock_.GetNamedItem(QStringLiteral("AJUSTES"), true); }
  void setAjustesEnabled(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("AJUSTES"), true, v, QStringLiteral("AjustesEnabled"));
  }
  QVariant AjustesVisible() { return dock_.GetNamedItem(QStringLiteral("AJUSTES"), false); }
  void setAjustesVisible(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("AJUSTES"), false, v, QStringLiteral("AjustesVisible"));
  }
  // Cambiar and Change, which follows, pass different keys, CAMBIAR and CHANGE. Although the words
  // are close in meaning, they are not a pair of aliases like Consulta and consultar.
  QVariant CambiarEnabled() { return dock_.GetNamedItem(QStringLiteral("CAMBIAR"), true); }
  void setCambiarEnabled(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("CAMBIAR"), true, v, QStringLiteral("CambiarEnabled"));
  }
  QVariant CambiarVisible() { return dock_.GetNamedItem(QStringLiteral("CAMBIAR"), false); }
  void setCambiarVisible(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("CAMBIAR"), false, v, QStringLiteral("CambiarVisible"));
  }
  QVariant ChangeEnabled() { return dock_.GetNamedItem(QStringLiteral("CHANGE"), true); }
  void setChangeEnabled(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("CHANGE"), true, v, QStringLiteral("ChangeEnabled"));
  }
  QVariant ChangeVisible() { return dock_.GetNamedItem(QStringLiteral("CHANGE"), false); }
  void setChangeVisible(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("CHANGE"), false, v, QStringLiteral("ChangeVisible"));
  }
  // To add another named item, repeat this group of four functions and add two Q_PROPERTY lines.
  // The key then stands in four places and each property name in its setter's last argument; they
  // are string literals, so the compiler cannot catch a mismatch between them.
  QVariant CausEnabled() { return dock_.GetNamedItem(QStringLiteral("CAUS"), true); }
  void setCausEnabled(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("CAUS"), true, v, QStringLiteral("CausEnabled"));
  }
  QVariant CausVisible() { return dock_.GetNamedItem(QStringLiteral("CAUS"), false); }
  void setCausVisible(const QVariant& v) {
    dock_.LetNamedItem(QStringLiteral("CAUS"), false, v, QStringLiteral("CausVisible"));
  }

  // From here on the accessors are defined outside the class body. A setter may report more than
  // one persisted name, so a listener should act on the name it receives and not expect exactly
  // one signal for a call.
  bool SoloTitulo() const;
  void setSoloTitulo(bool v);
  bool ShowCaptions() const;
  void setShowCaptions(bool v);
  bool MostrarTitulo() const;
  void setMostrarTitulo(bool v);
  // QVariant on both sides, because a value without a truth reading must be told apart from false.
  // The setter returns nothing and a refused value leaves the old state, so a caller that needs to
  // know reads the property back.
  QVariant ConTitulo() const;
  void setConTitulo(const QVariant& v);
  bool Horizontal() const;
  void setHorizontal(bool v);
  bool ModoHorizontal() const;
  void setModoHorizontal(bool v);
  bool AutoOrientacion() const;
  void setAutoOrientacion(bool v);
  // Capital-E Enabled is a different property from QWidget's own "enabled", as Qt property names
  // are case sensitive. The setter also hides QWidget::setEnabled(bool): on a UtilDock,
  // setEnabled(false) turns the bool into a QVariant and comes here, while the same call through a
  // QWidget pointer runs Qt's version, which is not virtual.
  QVariant Enabled() const;
  void setEnabled(const QVariant& v);
  // Lengths are floats because twips need not fall on whole pixels: 480 twips are 480 / 15 = 32
  // pixels, but 500 are 33.33. Callers with pixel sizes multiply by 15 first.
  float ItemHeight() const;
  void setItemHeight(float v);
  float ItemGap() const;
  void setItemGap(float v);
  float TopOffset() const;
  void setTopOffset(float v);
  float TopBotones() const;
  void setTopBotones(float v);
  float ButtonGap() const;
  void setButtonGap(float v);
  float HorizontalStartPad() const;
  void setHorizontalStartPad(float v);
  float HorizontalGap() const;
  void setHorizontalGap(float v);
  float SeparacionBotones() const;
  void setSeparacionBotones(float v);
  float GroupGap() const;
  void setGroupGap(float v);
  QString GroupBreakAfterTag() const;
  void setGroupBreakAfterTag(const QString& v);
  QString GroupBreakTag() const;
  void setGroupBreakTag(const QString& v);
  float IconSize() const;
  void setIconSize(float v);
  short IconPx() const;
  void setIconPx(short v);
  short TamanoIcono() const;
  void setTamanoIcono(short v);
  QString ImageFolder() const;
  void setImageFolder(const QString& v);
  bool DebugMode() const;
  void setDebugMode(bool v);
  QString ContextUserName() const;
  void setContextUserName(const QString& v);
  QString ContextDbName() const;
  void setContextDbName(const QString& v);
  bool EstiloVSCode() const;
  void setEstiloVSCode(bool v);
  short Estilo() const;
  void setEstilo(short v);
  short Theme() const;
  void setTheme(short v);
  // The byte order is the reverse of Qt's QRgb, where red is the high colour byte. The value
  // 0x0000FF is red here but would be blue if given to QColor as it stands, so the red and blue
  // bytes have to be exchanged on the way to a QColor and back.
  qint32 NormalBackColor() const;
  void setNormalBackColor(qint32 v);
  qint32 ActiveBackColor() const;
  void setActiveBackColor(qint32 v);
  qint32 ActiveBarColor() const;
  void setActiveBarColor(qint32 v);
  // For these bool properties Qt converts a value set by name to bool before the setter runs, so
  // the setter never sees the original value. The refusal rule of the QVariant properties has no
  // place here.
  bool ImpresoraCheckable() const;
  void setImpresoraCheckable(bool v);
  bool ImpresoraChecked() const;
  void setImpresoraChecked(bool v);
  bool CompartirCheckable() const;
  void setCompartirCheckable(bool v);
  bool CompartirChecked() const;
  void setCompartirChecked(bool v);

  // The model behind the control, and what was laid out last.
  activitybar::Dock& dock() { return dock_; }
  // Both overloads return the member itself, not a copy, so the reference must not outlive the
  // control. The non-const one lets the holder change the model directly, without passing through
  // the setters of this class.
  const activitybar::Dock& dock() const { return dock_; }
  // Refers to the stored layout, which a later layout pass can replace. Copy what is needed before
  // changing items or sizes if the old geometry still matters.
  const activitybar::BarLayout& lastLayout() const { return layout_; }
  // The caption font face (rb774pz.ini, "<USER>_<DB>Font"/"Font", default "Segoe UI").
  QString captionFontFamily() const { return captionFamily_; }
  // Where item i lies in pixels (its cell, or its caption in title-only
  // mode); empty when it is not laid out.
  QRect itemRect(int i) const;
  // The item under a point, -1 when none.
  int itemAt(const QPoint& p) const;

 signals:
  // Slots connected directly run inside the emit, before the Dock's onClick call returns. A slot
  // that clears or reloads the items therefore does so while the Dock is still in the middle of
  // handling the click.
  void click(const QString& BTag);
  void CheckClick(const QString& BTag, bool Checked);
  // One signal serves the whole property list, and the Q_PROPERTY lines carry no NOTIFY. Property
  // bindings and other users of NOTIFY are not told of changes; a listener connects here and
  // compares the name.
  void propertyChanged(const QString& name);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  // Qt delivers moves without a pressed button only while mouse tracking is on for the widget, so
  // reacting to a pointer that merely passes over an item depends on that setting.
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  // Qt sends the release to the widget that got the press, even when the pointer has since left
  // it. The release point can thus lie on another item or on none, and where the press began does
  // not tell where it ended.
  void mouseReleaseEvent(QMouseEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  // Events pass through here before the specific handlers. Whatever is not dealt with has to go on
  // to QWidget::event, or painting, resizing and mouse handling stop working. Tool tip requests
  // have no handler of their own in QWidget and arrive here.
  bool event(QEvent* e) override;

 private:
  // DockHost
  void relayout() override;
  // The Dock names the item by its position, not its key, so the index holds good only for the
  // present list of items. Qt allows painting on a widget only from its paintEvent, so a refresh
  // has to reach the screen through an update request.
  void refreshItem(int index) override;
  void placeChrome(int index) override;
  // A listener that writes a property from its slot calls back into the Dock before this call has
  // returned. Two properties that set each other need a stop condition, or they can go on without
  // end.
  void onPropertyChanged(const QString& name) override { emit propertyChanged(name); }
  // The key comes as a changeable reference but is emitted as const, so directly connected slots
  // read the Dock's string and are not given a way to alter it. Queued connections get a copy.
  void onClick(QString& key) override { emit click(key); }
  void onCheckClick(const QString& key, bool checked) override { emit CheckClick(key, checked); }
  void trace(const QString& line) override;
  QString moduleFolder() const override;

  void ApplyCaptionFont();
  QFont captionFont(int item) const;
  double baseFontSize() const;
  // Not const, so it may update the per-item drawing records below; builtInPicture is const and
  // can change nothing but the mutable picture store.
  void drawItemIcon(int i);
  // Built-in picture n (or the neutral one) with its caption, drawn in `ink`,
  // the drawing kept clear of `avoid` (a badge), in cell coordinates.
  QPixmap builtInPicture(int n, QSize size, const QString& caption, const QColor& ink, const QRectF& avoid) const;

  // Held by value, so the model lives exactly as long as the control. Base classes are built
  // before members, so the DockHost part already exists when the Dock is constructed.
  activitybar::Dock dock_;
  activitybar::BarLayout layout_;
  // Segoe UI stands until another family is assigned. Qt substitutes another font when the named
  // family is not installed, so text widths can differ between machines.
  QString captionFamily_ = QStringLiteral("Segoe UI");
  std::vector<QImage> drawnIcons_;  // the icon file as last drawn, per item
  std::vector<QRect> drawnIconRects_;
  // Mutable so that const drawing code can store pictures for reuse. The text key must cover
  // everything that alters the result, such as picture number, size, caption, ink and the area to
  // avoid; if ink were left out, a picture drawn for one colour would come back for another.
  mutable QHash<QString, QPixmap> pictures_;
  // An item position, with -1 for none as in itemAt. It does not follow an item around: if the
  // list is replaced between press and release, the same number can mean a different item or none.
  int pressed_ = -1;
};
