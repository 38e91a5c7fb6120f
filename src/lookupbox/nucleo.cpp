/*
 * Runs the lookup against the database: connects, prepares a table, searches it and creates new
 * records. PrepararTabla comes first, because it stores the table, columns and filter that
 * Busqueda and CrearRegistro read from the shared members. All of them use the one connection,
 * which AbrirConexion opens on demand and then uses to read the two switches that turn lookups
 * off. Connection errors go through a dialog whose answer decides whether to retry, go on or stop,
 * while CrearRegistro rolls back and reports its own failures.
 */
#include "lookupbox/nucleo.h"

#include "data/sqltexto.h"
#include "data/vbtexto.h"
#include "lookupbox/alta.h"
#include "lookupbox/catalogo.h"
#include "platform/clock.h"
#include "platform/marvik.h"
#include "platform/prompts.h"
#include "platform/vb.h"

#include <QCoreApplication>

#include <functional>

namespace lookupbox {

namespace vb = plat::vb;

namespace {

const QString kFuente = QStringLiteral("BusquedaCodigo");

bool EsMensaje(const QString& campo) {
  for (const char* c :
       {"Mensaje_Respuesta", "Mensaje_Recibido", "Mensaje_Bienvenida", "Mensaje_FueraHorario", "Mensaje_ContactosIgnorados"})
    if (vb::textEquals(campo, QString::fromLatin1(c))) return true;
  return false;
}

// A statement failed: the call's own error, or an error the server listed
// (a batch goes on after a refused statement).
bool HayError(const ado::Connection& c) {
  if (c.lastError().isError()) return true;
  for (const ado::Error& e : c.Errors().list())
    if (e.Number != 0) return true;
  return false;
}

// Gives a failure without an error of its own a generic one; otherwise AbrirConexion's steps would
// take the failed call for a success.
plat::VbError ErrorDe(const plat::VbError& e) {
  if (e.isError()) return e;
  return plat::VbError{ado::kErrUnspecified, QStringLiteral("Unspecified error"), kFuente};
}

}  // namespace

// Returns the value of the first entry whose whole key is "database", in any letter case.
// "Server=x;Database = Ventas;Uid=y" gives " Ventas", as blanks after the "=" are kept. A key such
// as "Mydatabase" is passed over and the search goes on one character later.
std::optional<QString> BaseDeConexion(const QString& cadena) {
  qsizetype desde = 0;
  for (;;) {
    const qsizetype i = cadena.indexOf(QLatin1String("database"), desde, Qt::CaseInsensitive);
    if (i < 0) return std::nullopt;
    desde = i + 1;
    // The word must open an entry: only blanks between it and the previous ";".
    qsizetype a = i;
    while (a > 0 && cadena[a - 1] == u' ') --a;
    if (a > 0 && cadena[a - 1] != u';') continue;
    // ... and be the whole key: only blanks between it and "=".
    qsizetype b = i + 8;
    while (b < cadena.size() && cadena[b] == u' ') ++b;
    if (b >= cadena.size() || cadena[b] != u'=') continue;
    const qsizetype fin = cadena.indexOf(QLatin1Char(';'), b + 1);
    // A length of -1 takes everything to the end, for a last entry without a closing ";".
    return cadena.mid(b + 1, fin < 0 ? -1 : fin - b - 1);
  }
}

int NucleoBusqueda::TratamientoErrores(const plat::VbError& CodErr, std::optional<int> Botones,
                                       const std::optional<QString>& Rutina) {
  // Number 0 means no error: no dialog is shown, and the 0 returned matches none of its answers.
  if (CodErr.number == 0) return 0;
  const QString mensaje = QStringLiteral("Ha ocurrido el Siguiente Error (") + QString::number(CodErr.number) +
                          QStringLiteral(") ") + vb::trim(CodErr.description);
  const QString titulo = CodErr.source + (Rutina ? QStringLiteral(" - ") + *Rutina : QString()) +
                         QStringLiteral(" Aviso al operador!!! ");
  return plat::MsgBox(mensaje, Botones.value_or(plat::vbAbortRetryIgnore | plat::vbCritical), titulo);
}

QString NucleoBusqueda::FieldVal(const QVariant& recFieldVal) {
  if (data::EsNulo(recFieldVal)) return QString();
  return data::TextoDe(recFieldVal);
}

// Works in a fixed order: find the database name, open, select that database, then read the
// settings. Each of the first three steps can be repeated or ignored from the error dialog; any
// other answer ends the method there.
void NucleoBusqueda::AbrirConexion() {
  if (vb::trim(ConnString).isEmpty()) {
    Conectado = false;
    return;
  }
  // One step with the dialog's answers: true to go on with the next step.
  auto paso = [this](const std::function<plat::VbError()>& hacer) {
    for (;;) {
      const plat::VbError e = hacer();
      if (!e.isError()) return true;
      const int r = TratamientoErrores(e);
      // Retry runs the step again from its start, so the step's lambda must be repeatable.
      if (r == plat::vbRetry) continue;
      return r == plat::vbIgnore;
    }
  };
  QString base;
  if (!paso([&] {
        const std::optional<QString> b = BaseDeConexion(ConnString);
        if (!b)
          return plat::VbError{vb::kErrInvalidCall, QStringLiteral("La cadena de conexión no nombra la base de datos"),
                               kFuente};
        base = *b;
        return plat::VbError{};
      }))
    return;
  const bool abrio = paso([&] {
    Conexion.setConnectionString(ConnString);
    if (Conexion.Open(ConnString, QString(), QString())) return plat::VbError{};
    return ErrorDe(Conexion.lastError());
  });
  // An ignored failure does not make the box connected: the next set-up tries again.
  Conectado = Conexion.State() == ado::adStateOpen;
  if (!abrio || !Conectado) return;
  if (!paso([&] {
        if (Conexion.setDefaultDatabase(base)) return plat::VbError{};
        return ErrorDe(Conexion.lastError());
      }))
    return;
  Conexion.setCommandTimeout(60);
  // Read last because sp_Cfg needs the open connection. A setting without a row comes back as a
  // blank, which is not "SI", so that lookup stays enabled.
  DeshabilitarBCArticulos = vb::textEquals(sp_Cfg(QStringLiteral("DeshabilitaBusquedaCodigoArt")), u"SI");
  DeshabilitarBCTodos = vb::textEquals(sp_Cfg(QStringLiteral("DeshabilitaBusquedaCodigo")), u"SI");
}

// Reads one setting through a stored procedure. The results differ on purpose-relevant cases: a
// missing row gives one blank, a null or empty value gives an empty text, and an error that is not
// ignored gives an empty text without touching ValorAux.
QString NucleoBusqueda::sp_Cfg(const QString& Campo, QString* ValorAux) {
  const QString rutina = QStringLiteral("sp_Cfg");
  ado::Command cmd;
  cmd.setActiveConnection(Conexion);
  cmd.setCommandType(ado::adCmdStoredProc);
  cmd.setCommandText(QStringLiteral("sp1_getCfg"));
  cmd.Parameters().Append(cmd.CreateParameter(QStringLiteral("@Campo"), ado::adChar, ado::adParamInput, 50, Campo));
  // Pending events are handled here, so other handlers of the program can run in the middle of
  // this call.
  QCoreApplication::processEvents();
  ado::Recordset rs = cmd.Execute();
  if (cmd.lastError().isError() && TratamientoErrores(cmd.lastError(), std::nullopt, rutina) != plat::vbIgnore)
    return QString();
  QString resultado;
  if (rs.State() != ado::adStateOpen || rs.Eof()) {
    resultado = QStringLiteral(" ");
    if (ValorAux) ValorAux->clear();
  } else {
    resultado = FieldVal(rs.value(QStringLiteral("Valor")));
    if (ValorAux) *ValorAux = FieldVal(rs.value(QStringLiteral("ValorAux")));
  }
  // For the message settings an empty main value is replaced by the auxiliary one, but only when
  // the caller asked for ValorAux.
  if (EsMensaje(Campo) && resultado.isEmpty() && ValorAux && !ValorAux->isEmpty()) resultado = *ValorAux;
  return resultado;
}

void NucleoBusqueda::RestriccionVendedor() {
  // Every user is looked up, a missing one too: a name the suite links to a
  // vendor (even a blank one) only ever sees that vendor's rows.
  const QString usuario = vb::trim(FieldVal(plat::gLibFunciones().ValorCampo(Usuario)));
  // PrepararTabla calls this method before its own connection check, so the connection may still
  // be closed.
  if (!Conectado) AbrirConexion();
  ado::Recordset rs = Conexion.Execute(QStringLiteral("SELECT * FROM ta_USUARIOS WHERE LTRIM(RTRIM(NOMBRE)) = ") +
                                       data::SQLValue(usuario));
  if (rs.State() != ado::adStateOpen || rs.Eof()) return;
  const ado::Field campo = rs.Fields(QStringLiteral("IdVendedor"));
  if (!campo.exists()) return;
  // Appending does not pile up conditions over several set-ups, because PrepararTabla assigns
  // FiltroExtra afresh just before the call.
  FiltroExtra += FiltroVendedor(FieldVal(campo.Value()));
}

PreparacionTabla NucleoBusqueda::PrepararTabla(const QString& tb) {
  PreparacionTabla p;
  p.tb = tb;
  // Returns before any member changes, so the table and columns of the previous set-up stay in
  // place.
  if (DeshabilitarBCTodos) {
    p.detenida = true;
    return p;
  }
  const ResultadoCatalogo c = AplicarCatalogo(tb, Cuenta, DeshabilitarBCArticulos);
  Tabla = c.tabla;
  CampoDescripcion = c.campoDescripcion;
  CampoCodigo = c.campoCodigo;
  p.tb = c.tb;
  p.fecha = c.fecha;
  if (c.articulosApagados) {
    p.detenida = true;
    return p;
  }
  // Has to come before RestriccionVendedor, which adds to this filter; assigned later, it would
  // wipe out the vendor condition.
  FiltroExtra = c.filtroExtra;
  p.disponible = c.disponible;
  if (c.restriccionVendedor) RestriccionVendedor();
  // AltaDisponible below queries the connection without opening it.
  if (!Conectado) AbrirConexion();
  try {
    // Creation needs both columns: a table the catalogue gives none never offers it.
    p.mostrarMas = AltaDisponible() && !CampoCodigo.isEmpty() && !CampoDescripcion.isEmpty();
  } catch (const plat::VbException&) {
    // A failed permission query only hides the creation option; the table can still be searched.
    p.mostrarMas = false;
  }
  return p;
}

// Besides answering, it sets LargoCodigo, the code width CrearRegistro later passes to
// NuevoCodigo. The common width is set first, so a table without a permission entry does not keep
// the previous table's width.
bool NucleoBusqueda::AltaDisponible() {
  LargoCodigo = kLargoCodigoComun;
  const std::optional<PermisoAlta> permiso = PermisoDeTabla(Tabla);
  if (!permiso) return false;
  LargoCodigo = permiso->largo;
  if (vb::trim(FieldVal(plat::gLibFunciones().ValorCampo(Usuario))).isEmpty()) return false;
  ado::Recordset rs = Conexion.Execute(SentenciaPermiso(permiso->tarea, Usuario));
  // Throwing keeps a failed query apart from a refused permission: PrepararTabla hides the option,
  // while CrearRegistro reports a failure.
  if (Conexion.lastError().isError()) throw plat::VbException(Conexion.lastError().number, Conexion.lastError().description);
  return rs.State() == ado::adStateOpen && !rs.Eof();
}

QList<ItemBusqueda> NucleoBusqueda::Busqueda() {
  QList<ItemBusqueda> items;
  if (vb::textEquals(Tabla, u"FECHA")) return items;
  const std::optional<QString> sql = SentenciaBusqueda({Buscar, Tabla, CampoDescripcion, CampoCodigo, FiltroExtra, idLista});
  // The pending text is used up even when no statement results or the connection is closed, so a
  // second call does not repeat the search.
  Buscar.clear();
  if (!sql || Conexion.State() != ado::adStateOpen) return items;
  ado::Recordset rs = Conexion.Execute(*sql);
  if (rs.State() != ado::adStateOpen) return items;
  // Splits the field the same way as SentenciaBusqueda, including the fallback, so the names
  // looked up match the selected columns.
  QStringList columnas = ColumnasDescripcion(CampoDescripcion);
  if (columnas.isEmpty()) columnas << CampoDescripcion;
  // The limit counts items added, not rows read; rows skipped below do not use it up.
  for (; !rs.Eof() && items.size() < kMaxFilasBusqueda; rs.MoveNext()) {
    const ado::Field clave = rs.Fields(CampoCodigo);
    // A row lacking the key column or one of the description columns is skipped whole. This can
    // matter with a price list, whose statement selects fixed columns whatever the members name.
    if (!clave.exists()) continue;
    QStringList partes;
    bool completa = true;
    for (const QString& c : columnas) {
      const ado::Field f = rs.Fields(c);
      if (!f.exists()) completa = false;
      else partes << FieldVal(f.Value());
    }
    if (!completa) continue;
    ItemBusqueda item;
    item.descripcion = partes.join(QLatin1Char(' '));
    item.clave = FieldVal(clave.Value());
    item.texto = TextoItem(item.descripcion, item.clave);
    items << item;
  }
  return items;
}

// Creates a record from the typed text in this order: permission, duplicate check, transaction,
// new code, insert, dependent rows, commit. A blank text, table or column returns the untouched
// default result.
ResultadoAlta NucleoBusqueda::CrearRegistro(const QString& textoCaja) {
  ResultadoAlta r;
  if (vb::trim(textoCaja).isEmpty() || vb::trim(Tabla).isEmpty() || CampoCodigo.isEmpty() || CampoDescripcion.isEmpty())
    return r;
  // The common way out for failures. It also runs before BeginTrans, when there is nothing of this
  // method's to undo. The message ends with r.sentencia, which is still empty until the insert has
  // been built, and the code is cleared so that the caller never receives one that was rolled
  // back.
  auto falla = [&](bool conLineas) {
    if (Conexion.State() == ado::adStateOpen) Conexion.RollbackTrans();
    plat::MsgBox(kMensajeErrorAlta + QStringLiteral("\r\n") + Tabla + (conLineas ? QStringLiteral("\r\n") : QString()) +
                     r.sentencia,
                 plat::vbOKOnly);
    r.estado = EstadoAlta::Fallida;
    r.codigo.clear();
    return r;
  };
  // The permission is asked again for the table actually written: the host
  // may have changed it since the "+" image was shown.
  try {
    // Also refreshes LargoCodigo for the current table, which the new code below depends on.
    if (!AltaDisponible()) {
      r.estado = EstadoAlta::SinPermiso;
      return r;
    }
  } catch (const plat::VbException&) {
    return falla(false);
  }
  const QString descripcion = DescripcionAlta(textoCaja);
  ado::Recordset dup = Conexion.Execute(SentenciaDuplicado(Tabla, CampoDescripcion, descripcion));
  // Checked before the rows are, so that a failed query is not read as "no duplicate".
  if (Conexion.lastError().isError()) return falla(false);
  if (dup.State() == ado::adStateOpen && !dup.Eof()) {
    plat::MsgBox(kMensajeDuplicado, plat::vbOKOnly);
    r.estado = EstadoAlta::Duplicado;
    return r;
  }
  // A negative level means that no transaction started. The keys are read after this point, so
  // choosing the code and inserting it belong to the same transaction.
  if (Conexion.BeginTrans() < 0) return falla(false);
  ado::Recordset claves = Conexion.Execute(SentenciaClaves(Tabla, CampoCodigo));
  if (Conexion.lastError().isError() || claves.State() != ado::adStateOpen) return falla(false);
  QStringList lista;
  for (; !claves.Eof(); claves.MoveNext()) lista << FieldVal(claves.value(0));
  const std::optional<QString> nuevo = NuevoCodigo(lista, LargoCodigo);
  if (!nuevo) return falla(false);  // the next number overflows
  r.codigo = *nuevo;
  r.sentencia = SentenciaAlta(Tabla, CampoCodigo, CampoDescripcion, *nuevo, descripcion, Cuenta, plat::now().date());
  // Starts at -1 so that a count that is never filled in fails the test below, just like an insert
  // of no rows.
  long afectadas = -1;
  Conexion.Execute(r.sentencia, &afectadas);
  if (HayError(Conexion)) return falla(false);
  if (afectadas < 1) return falla(true);
  // Only tables with an entry in InputDeMotivo get these extra rows. They are built from the first
  // template row; an empty template adds nothing and the record is still committed.
  if (const std::optional<TablaInput> input = InputDeMotivo(Tabla)) {
    ado::Recordset plantilla = Conexion.Execute(input->plantilla);
    if (Conexion.lastError().isError()) return falla(false);
    if (plantilla.State() == ado::adStateOpen && !plantilla.Eof()) {
      const QString lote = LoteInputs(*input, *nuevo, [&plantilla](const QString& columna) {
        const ado::Field f = plantilla.Fields(columna);
        return f.exists() ? FieldVal(f.Value()) : QString();
      });
      Conexion.Execute(lote);
      // Checks the error list as well, because a batch can continue past a refused statement and
      // leave a partial result.
      if (HayError(Conexion)) return falla(false);
    }
  }
  // The state becomes Creada only after the commit succeeds; a failed commit goes through the
  // rollback path.
  if (!Conexion.CommitTrans()) return falla(false);
  r.estado = EstadoAlta::Creada;
  return r;
}

}  // namespace lookupbox
