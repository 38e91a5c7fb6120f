#pragma once
// The lookup text box's own side of the database: its connection (opened
// from the host's connection text, never the host's connection), the two
// switches read from the suite's configuration, its error dialog, the search
// it runs, the creation permission and direct creation.
//
// NucleoBusqueda holds the state the box's parts share; the widget
// (ui/busquedacodigo.h) exposes it to the host and applies the results to
// its child controls. Prompts go through platform/prompts.h.

#include "ado/ado.h"
#include "lookupbox/busqueda.h"
#include "platform/vberror.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace lookupbox {

// The database a connection text names: the value of its "Database" key
// (found without regard to case, at the start of an entry), up to the next
// ";" or the end of the text; blanks after "=" stay part of the name.
// Nothing when no entry is "Database".
std::optional<QString> BaseDeConexion(const QString& cadena);

// A list item of a search.
struct ItemBusqueda {
  QString texto;  // as shown: description, 50 blanks, key
  QString descripcion;
  QString clave;
};

// What table set-up decided (the widget shows or hides its parts by it).
struct PreparacionTabla {
  bool disponible = false;
  bool detenida = false;    // switched off: the set-up stopped before the connection
  bool fecha = false;       // date mode
  bool mostrarMas = false;  // the "+" image of direct creation
  QString tb;               // the caller's name after the catalogue's rewrites
};

enum class EstadoAlta { NadaHecho, SinPermiso, Duplicado, Fallida, Creada };
struct ResultadoAlta {
  EstadoAlta estado = EstadoAlta::NadaHecho;
  QString codigo;     // the new code with its leading blanks
  QString sentencia;  // the insert of the new row (for the failure message)
};

class NucleoBusqueda {
 public:
  // Public variables of the box (the host reads and writes them).
  QString Buscar, TextoIngresado, codigo, CodigoNoConfirmado, CodigoAnt, idLista, Cuenta, Usuario;
  QString TablaEspecial, CampoEspecial, CodigoEspecial, FechaCalendario;
  bool DeshabilitarBCArticulos = false;
  bool DeshabilitarBCTodos = false;
  // Properties.
  QString ConnString;
  QString Tabla;
  int SelStartInicial = 0;

  // State shared by the box's parts.
  QString CampoDescripcion, CampoCodigo, FiltroExtra;
  int LargoCodigo = 0;
  ado::Connection Conexion;
  bool Conectado = false;

  // Opens the box's connection from ConnString and reads the two switches.
  // Failures go to TratamientoErrores: Retry repeats the step, Ignore goes
  // on, anything else ends here. Conectado is True only once the
  // connection is open.
  void AbrirConexion();
  // The value of a configuration key through sp1_getCfg: " " when the key has
  // no row (ValorAux then empty), empty when the call failed.
  QString sp_Cfg(const QString& Campo, QString* ValorAux = nullptr);
  // The error dialog: 0 without showing anything for error number 0,
  // otherwise the button pressed (3 Abort, 4 Retry, 5 Ignore, ...).
  int TratamientoErrores(const plat::VbError& CodErr, std::optional<int> Botones = std::nullopt,
                         const std::optional<QString>& Rutina = std::nullopt);
  // A field's value as text; Null as an empty text.
  static QString FieldVal(const QVariant& recFieldVal);

  // Table set-up after the tag: the catalogue, the vendor restriction, the
  // connection and the creation permission.
  PreparacionTabla PrepararTabla(const QString& tb);

  // Sets LargoCodigo for Tabla and answers whether Usuario may create its
  // rows. Throws plat::VbException when the permission cannot be read.
  bool AltaDisponible();

  // Runs the search of Buscar on the current table (Buscar is then emptied;
  // date mode searches nothing and keeps it). Failures give no items.
  QList<ItemBusqueda> Busqueda();

  // Direct creation from the box's text: the permission again, the duplicate
  // check, the new code, the row and (for a motive) its input rows, written
  // in one transaction. Its messages are shown here; nothing is written
  // unless everything was.
  ResultadoAlta CrearRegistro(const QString& textoCaja);

 private:
  void RestriccionVendedor();
};

}  // namespace lookupbox
