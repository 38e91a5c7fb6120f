#pragma once
// BusquedaCodigo, the lookup text box: a host places it where the user must
// enter the code of a record of one of the suite's tables, names the table
// with BusquedaDisponible and reads `codigo` when CodigoElegido is raised.
// Typing searches the table (up to 100 matches in the list below the box);
// Enter, a double click, the confirm image or Esc confirm; the "+" image
// creates the typed description as a new row where the user may. With the
// table "FECHA" the box takes a dd/mm/yyyy date over a fixed mask and shows
// a month calendar.
//
// The logic lives in lookupbox (NucleoBusqueda and the pure helpers); this
// class wires the child controls (objectNames TxtBusqueda, LstBusqueda,
// IMGOK, imgMas, ImgX, Calendar, CmbMes, CmbAño, OptDia_0..41,
// LblDesc_0..6) to it. Every value starts empty each time the box is made;
// nothing is persisted.

#include "lookupbox/fecha.h"
#include "lookupbox/nucleo.h"

#include <QString>
#include <QVariant>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class QButtonGroup;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace Ui {
class BusquedaCodigo;
}

namespace lookupbox {

class BusquedaCodigo : public QWidget {
  Q_OBJECT
  // Public variables.
  Q_PROPERTY(QString Buscar READ Buscar WRITE setBuscar)
  Q_PROPERTY(QString TextoIngresado READ TextoIngresado WRITE setTextoIngresado)
  Q_PROPERTY(QString codigo READ codigo WRITE setCodigo)
  Q_PROPERTY(QString CodigoNoConfirmado READ CodigoNoConfirmado WRITE setCodigoNoConfirmado)
  Q_PROPERTY(QString CodigoAnt READ CodigoAnt WRITE setCodigoAnt)
  Q_PROPERTY(QString idLista READ idLista WRITE setIdLista)
  Q_PROPERTY(QString Cuenta READ Cuenta WRITE setCuenta)
  Q_PROPERTY(QString Usuario READ Usuario WRITE setUsuario)
  Q_PROPERTY(QString TablaEspecial READ TablaEspecial WRITE setTablaEspecial)
  Q_PROPERTY(QString CampoEspecial READ CampoEspecial WRITE setCampoEspecial)
  Q_PROPERTY(QString CodigoEspecial READ CodigoEspecial WRITE setCodigoEspecial)
  Q_PROPERTY(bool DeshabilitarBCArticulos READ DeshabilitarBCArticulos WRITE setDeshabilitarBCArticulos)
  Q_PROPERTY(bool DeshabilitarBCTodos READ DeshabilitarBCTodos WRITE setDeshabilitarBCTodos)
  Q_PROPERTY(QString FechaCalendario READ FechaCalendario WRITE setFechaCalendario)
  // Properties: gConnString and ConnString are two names of one value.
  Q_PROPERTY(QString gConnString READ gConnString WRITE setGConnString)
  Q_PROPERTY(QString ConnString READ gConnString WRITE setGConnString)
  Q_PROPERTY(QString Tabla READ Tabla WRITE setTabla)
  Q_PROPERTY(int SelStartInicial READ SelStartInicial WRITE setSelStartInicial)

 public:
  explicit BusquedaCodigo(QWidget* parent = nullptr);
  ~BusquedaCodigo() override;

#define ZQ_VARIABLE(T, nombre, set)      \
  T nombre() const { return n_.nombre; } \
  void set(const T& v) { n_.nombre = v; }
  ZQ_VARIABLE(QString, Buscar, setBuscar)
  ZQ_VARIABLE(QString, TextoIngresado, setTextoIngresado)
  ZQ_VARIABLE(QString, codigo, setCodigo)
  ZQ_VARIABLE(QString, CodigoNoConfirmado, setCodigoNoConfirmado)
  ZQ_VARIABLE(QString, CodigoAnt, setCodigoAnt)
  ZQ_VARIABLE(QString, idLista, setIdLista)
  ZQ_VARIABLE(QString, Cuenta, setCuenta)
  ZQ_VARIABLE(QString, Usuario, setUsuario)
  ZQ_VARIABLE(QString, TablaEspecial, setTablaEspecial)
  ZQ_VARIABLE(QString, CampoEspecial, setCampoEspecial)
  ZQ_VARIABLE(QString, CodigoEspecial, setCodigoEspecial)
  ZQ_VARIABLE(bool, DeshabilitarBCArticulos, setDeshabilitarBCArticulos)
  ZQ_VARIABLE(bool, DeshabilitarBCTodos, setDeshabilitarBCTodos)
  ZQ_VARIABLE(QString, FechaCalendario, setFechaCalendario)
  ZQ_VARIABLE(QString, Tabla, setTabla)
  ZQ_VARIABLE(int, SelStartInicial, setSelStartInicial)
#undef ZQ_VARIABLE
  QString gConnString() const { return n_.ConnString; }
  void setGConnString(const QString& s) { n_.ConnString = s; }

  // Methods a host may call.
  bool AltaDisponible();
  // Sets the lookup up for a table; may rewrite TB to the table used.
  bool BusquedaDisponible(QString& TB);
  void CargarCalendario();
  void AbrirConexion();
  void Busqueda();
  void ObtieneCodigo(bool DesdeTxt = false);
  int TratamientoErrores(const plat::VbError& CodErr, std::optional<int> Botones = std::nullopt,
                         const std::optional<QString>& Rutina = std::nullopt);
  QString FmtLeerCodigo(const QString& codigo, std::optional<int> Largo = std::nullopt) const;
  QString FieldVal(const QVariant& recFieldVal) const;
  // The date mask of a text box whose "Tag" property is "FECHA"; KeyAscii
  // becomes 0 there (the key never reaches the box itself).
  void ClsDatosOk(QLineEdit* Textos, int& KeyAscii);
  int IndCaption(const QVariant& Caption) const;
  void CargarMesAnio();
  void ArmarAlmanaque(int Mes, int anio);
  void Seleccionar(int DIA, bool Asignar = false);
  QString NombreMes(int Nromes) const;
  int Nromes(const QString& NombreMes) const;
  int CantidadDeDiasDelmes(int Mes, int anio) const;
  QString sp_Cfg(const QString& Campo, QString* ValorAux = nullptr);

  // The logic behind the box (its state, connection and search).
  NucleoBusqueda& nucleo() { return n_; }

 signals:
  void CodigoElegido();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void AplicarAspecto();
  void Distribuir();
  void CrearCalendario();
  void CambioTexto();
  void TeclaEnter();
  void CrearAlta();
  void ClickLista();
  void Confirmar();
  void ClickDia(int i);
  void DobleClickDia(int i);
  void CambioMesAnio();
  void LimpiarYConfirmar();
  bool CalendarioVisible() const;
  void PonerTexto(const QString& texto);

  std::unique_ptr<Ui::BusquedaCodigo> ui_;
  NucleoBusqueda n_;
  QComboBox* cmbAnio_ = nullptr;
  std::array<QPushButton*, kBotonesDia> dias_{};
  std::array<QLabel*, 7> etiquetas_{};
  QButtonGroup* grupoDias_ = nullptr;
  Almanaque almanaque_{};
  std::array<ColorDia, kBotonesDia> colores_{};
  bool omitirBusqueda_ = false;
  bool calendarioListo_ = false;
  bool distribuyendo_ = false;
};

}  // namespace lookupbox
