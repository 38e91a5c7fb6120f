/*
 * Database access for the suite over ADO-style connections: it opens server and Jet databases,
 * runs statements, opens recordsets, looks up values, checks the schema and reopens lost
 * connections. Much of the work is written as numbered steps run by PorPasos, where a failing step
 * goes to a handler that answers retry, skip or leave. Statement text is usually adapted for
 * synonyms and Oracle before it reaches gCnn. An open must come first, because it stores
 * gConnString, which ReintentaConectar and AsegurarConexion reuse later. The outcome of an open or
 * reconnection is shared through gOpenFlag, while login data and rights settings come from
 * gSesion(). Several methods also consult DBPrincipal(), whatever instance they are called on.
 */
#include "data/db_dll.h"
#include "platform/programa.h"

#include "platform/errorlog.h"

#include "data/oracle.h"
#include "data/reconexion.h"
#include "data/session_state.h"
#include "data/vbtexto.h"
#include "platform/clock.h"
#include "platform/cp1252.h"
#include "platform/folders.h"
#include "platform/prompts.h"
#include "platform/vb.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdlib>

namespace data {

namespace vb = plat::vb;

// ------------------------------------------------------------ hooks and instances

void TerminarPrograma() {
  // Exit code 1: the session is gone, as when it could not start.
  plat::TerminarPrograma(1, QStringLiteral("La conexión con la base de datos se perdió"));
}

QString PasswordBaseDatos(const QString& servidor, const QString& dbName) {
  return plat::Service<ClavesBases>::get().PasswordBaseDatos(servidor, dbName);
}

// Created on first use and kept for the whole run (never destroyed, so no
// exit-time ordering can close a connection under a late user).
DB_Dll& DBPrincipal() {
  static DB_Dll* p = new DB_Dll;
  return *p;
}
// Each accessor has its own static pointer, so this is a different object from the main one:
// opening, resetting or losing one instance leaves the connection of the others as it was.
DB_Dll& DBVerificacion() {
  static DB_Dll* p = new DB_Dll;
  return *p;
}
DB_Dll& DBRemota() {
  static DB_Dll* p = new DB_Dll;
  return *p;
}
DB_Dll& DBEstadisticas() {
  static DB_Dll* p = new DB_Dll;
  return *p;
}

// ------------------------------------------------------------ steps

namespace {

// Reintentar runs the step at the current index again, Seguir goes on with the one after it, and
// Salir leaves at once, so later steps, closing steps included, do not run.
enum class Decision { Reintentar, Seguir, Salir };
using Fallo = std::optional<plat::VbError>;

constexpr int kAdStateOpen = ado::adStateOpen;

// Gives a bad-argument exception the shape of VB error 5, so that PorPasos can hand it to the same
// handler as a database error.
plat::VbError ErrorArg(const ErrorArgumento& a) {
  return {5, a.detalle.isEmpty() ? QStringLiteral("Invalid procedure call or argument") : a.detalle,
          QStringLiteral("DB_Dll")};
}

// Runs numbered steps in order, the way the suite's routines trap their
// errors: a failing step goes to the handler, which retries it (or the step
// it sets), skips to the next one, or leaves. A step may also end the
// routine early through `fin`.
template <class Paso, class Manejo>
void PorPasos(int n, bool& fin, Paso paso, Manejo manejo) {
  // The handler receives this index by reference, so it can move it and answer Reintentar to
  // resume somewhere else. OpenServerADODB does so to go from step 3 or 4 back to step 2.
  int i = 0;
  while (i < n && !fin) {
    Fallo err;
    // Just these two exception types become step errors; another exception type leaves PorPasos
    // and reaches the caller of the routine.
    try {
      err = paso(i);
    } catch (const ErrorArgumento& a) {
      err = ErrorArg(a);
    } catch (const ErrorBD& b) {
      err = b.error;
    }
    if (!err) {
      ++i;
      continue;
    }
    switch (manejo(*err, i)) {
      case Decision::Reintentar: continue;
      case Decision::Seguir: ++i; continue;
      case Decision::Salir: return;
    }
  }
}

// For places where a call has already reported failure. If the error object carries no error, an
// unspecified one takes its place, because number 0 would make TratamientoErrores return without a
// message. The result is never empty, which is why callers may use value() on it directly.
// EvaluaErrorConexion treats the unspecified number as a lost connection.
Fallo Si(const plat::VbError& e) {
  if (e.isError()) return e;
  return plat::VbError{ado::kErrUnspecified, QStringLiteral("Unspecified error"), QStringLiteral("DB_Dll")};
}

// Equivalent of the error ADO raises when a closed recordset is read, for checks that look at the
// state first instead of provoking it.
plat::VbError ErrorCerrado() {
  return {ado::adErrObjectClosed, QStringLiteral("Operation is not allowed when the object is closed."),
          QStringLiteral("ADODB.Recordset")};
}

// A wait that keeps the window events flowing; it ends early when one of the
// given buttons is pressed.
void Espera(int ms) {
  // Without an application object there is no event loop to run, so the function returns
  // immediately and no time passes.
  if (!QCoreApplication::instance()) return;
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Pending events run inside this call, so a slot may enter the same DB_Dll again before the
// current operation has finished.
void CederEventos() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

}  // namespace

// ------------------------------------------------------------ class

DB_Dll::DB_Dll() = default;
DB_Dll::~DB_Dll() = default;

// The cast selects the base class, so the first assignment resets just the inherited variables;
// interno_, with its counters and the file dialog, has to be reset separately. Open objects are
// closed beforehand, while their state can still be asked.
void DB_Dll::Reiniciar() {
  if (gCnn.State() == kAdStateOpen) gCnn.Close();
  if (glrcs.State() == kAdStateOpen) glrcs.Close();
  static_cast<VariablesDB_Dll&>(*this) = VariablesDB_Dll{};
  interno_ = Interno{};
}

// The dialog is created on first use and kept, so a title or filter set by one caller is still
// there for the next. Reiniciar drops it, and a reference obtained earlier must not be used after
// that.
plat::DialogoArchivos& DB_Dll::CmdDlg() {
  if (!interno_.cmdDlg) interno_.cmdDlg = std::make_unique<plat::DialogoArchivos>();
  return *interno_.cmdDlg;
}

// Works on a copy and masks the password in the description; number and source stay, since the
// handlers decide by the number. The mask uses the current gUserPassWord, so the call has to come
// before that field changes.
plat::VbError DB_Dll::ErrorDe(const plat::VbError& e) const {
  plat::VbError r = e;
  r.description = OcultaSecretos(r.description, gUserPassWord);
  return r;
}

plat::VbError DB_Dll::UltimoErrorConexion() const { return ErrorDe(gCnn.lastError()); }

QString DB_Dll::SS_TSinonimos(const QString& sql) const {
  return data::SS_TSinonimos(sql, gEsAdmin, gSesion().gSSConfidencialidad);
}

// The decision rests on gConnString, so that field must be set before text is translated; for a
// connection that is not Oracle the text comes back unchanged.
QString DB_Dll::ORACLE_Dicc(const QString& valor) {
  if (!EsConexionOracle(gConnString)) return valor;
  return TraduceOracle(valor);
}

// ------------------------------------------------------------ opening

bool DB_Dll::PasoDialogo() {
  // Shows the dialog filled with the current values and copies the answer into the session and
  // this instance. Cancelling changes gOpenFlag alone, so the earlier login survives. Nothing is
  // opened here: the caller has to rebuild gConnString afterwards for the new values to count.
  const RespuestaAcceso r = plat::Service<DialogoAcceso>::get().Pedir(
      DatosAcceso{gDBName, gServidor, gSesion().gUsuarioSistema, gSesion().gPasswordSistema, 0});
  if (!r.aceptar) {
    gOpenFlag = false;
    return false;
  }
  gOpenFlag = true;
  // The login typed in the dialog is the session's from now on.
  gSesion().gUsuarioSistema = r.usuario;
  gSesion().gPasswordSistema = r.password;
  gDBName = r.dbName;
  gServidor = r.servidor;
  // The suite's login rule: the SQL login of a database is its name; its
  // password is the stored credential, never derived from the name.
  gUsuario = gDBName;
  // The password is looked up before the # mark is added below, so the key is the server name
  // exactly as the dialog returned it.
  gUserPassWord = PasswordBaseDatos(gServidor, gDBName);
  if (r.plataforma > 0) {
    gProveedor = kOraOLEDB;
    // The mark is added once at most: a server ORA1 becomes #ORA1, and #ORA1 stays as it is when
    // the dialog is accepted a second time.
    if (!gServidor.contains(QLatin1Char('#'))) gServidor = QStringLiteral("#") + gServidor;
  } else {
    gProveedor = DBPrincipal().pSQLOLEDB();
  }
  return true;
}

// Step 0 settles the connection string, step 1 may replace it through the dialog, step 2 opens,
// step 3 selects the database and step 4 reads the administrator flag. Nothing is returned:
// callers look at gOpenFlag, which is false after a cancelled dialog or an abandoned error.
void DB_Dll::OpenServerADODB(bool PideParametrosSQL, long lCursor, const QString& ConnString, bool ValidaAdmin,
                             bool MuestraError) {
  // Allows a single close and retry when the connection turns out to be open already; a second
  // error of that kind is treated like the rest, so the handler cannot loop on it.
  bool reintentado = false;
  // Set in advance because the successful path does not set it again; PasoDialogo and abandonar
  // are what turn it off.
  gOpenFlag = true;
  if (gProveedor.isEmpty()) gProveedor = kSQLOLEDB;
  // Reads the fields at the moment of the call, so running it after the dialog picks up the new
  // login. It also replaces a string the caller passed in ConnString, which cannot contain the
  // values just typed.
  const auto construir = [this] {
    gConnString = CadenaConexionServidor({gServidor, gDBName, gUsuario, gUserPassWord, gExtended});
  };
  // Also closes a connection that did open but failed in a later step, so gOpenFlag false is not
  // left beside an open gCnn. It returns Salir so the handler can end with it directly.
  const auto abandonar = [this] {
    gOpenFlag = false;
    if (gCnn.State() == kAdStateOpen) gCnn.Close();
    return Decision::Salir;
  };
  // Index of the open step in the switch below; it has to move with that case if steps are added
  // or reordered.
  constexpr int kAbrir = 2;
  bool fin = false;
  int pasoFallido = 0;
  PorPasos(
      5, fin,
      [&](int i) -> Fallo {
        switch (i) {
          case 0:
            if (vb::trim(ConnString).isEmpty()) construir();
            else gConnString = ConnString;
            return {};
          case 1:
            if (!PideParametrosSQL) return {};
            if (!PasoDialogo()) {
              fin = true;
              return {};
            }
            construir();
            return {};
          case kAbrir:
            // Old entries are removed first, because the handler takes a non-empty collection as
            // the provider's report on this attempt. The time-out and the cursor location are set
            // before Open so that they apply to it.
            gCnn.Errors().Clear();
            gCnn.setConnectionTimeout(3);
            gCnn.setCursorLocation(int(lCursor));
            if (!gCnn.Open(gConnString, QString(), QString())) return Si(UltimoErrorConexion());
            return {};
          case 3:
            // Administrator rights are never granted without looking at the
            // user's row: with no check asked for, gEsAdmin stays as it is.
            if (!ValidaAdmin || vb::trim(gDBName).isEmpty()) return {};
            if (!gCnn.setDefaultDatabase(gDBName)) return Si(UltimoErrorConexion());
            return {};
          default: {
            if (!ValidaAdmin || vb::trim(gDBName).isEmpty()) return {};
            if (!MuestraError) {
              // A silent open checks silently: no dialog, and no rights
              // when the user's row cannot be read.
              LeeAdministradorEnSilencio();
              return {};
            }
            if (!DBPrincipal().ExisteTablaDB(QStringLiteral("TA_USUARIOS"))) return {};
            const QVariant v = DatosTabla(QStringLiteral("ta_usuarios"), gSesion().gUsuarioSistema,
                                          QStringLiteral("Administrador"), QStringLiteral("nombre"), 8, QString(), true,
                                          false);
            // The text 1 gives true. A user without a row comes back as empty text, whose numeric
            // value is 0, so the flag becomes false.
            gEsAdmin = vb::val(TextoDe(v)) == 1;
            return {};
          }
        }
      },
      [&](const plat::VbError& e, int& i) -> Decision {
        pasoFallido = i;
        // A silent open shows no box from this handler: an already open connection is closed and
        // tried once more, and other errors leave with gOpenFlag false.
        if (!MuestraError) {
          if (e.number == ado::adErrObjectOpen && !reintentado) {
            reintentado = true;
            gCnn.Close();
            return Decision::Reintentar;
          }
          return abandonar();
        }
        // A provider error offers the login dialog again. Answering No, or cancelling that dialog,
        // abandons the open; otherwise the string is rebuilt and tried with no limit, since each
        // turn needs the operator's consent.
        if (gCnn.Errors().Count() > 0) {
          const ado::Error x = gCnn.Errors().Item(0);
          const int r = plat::MsgBox(TextoErrorConexion(x.SQLState, x.Number, OcultaSecretos(x.Description, gUserPassWord),
                                                        x.NativeError, plat::NombrePrograma(), DBPrincipal().gServidor,
                                                        DBPrincipal().gUsuario),
                                     plat::vbCritical | plat::vbYesNo, QStringLiteral(" Error de Conexion a Base de Datos"));
          if (r != plat::vbYes) return abandonar();
          gCnn.Errors().Clear();
          if (!PasoDialogo()) return abandonar();
          construir();
          // New values mean a new connection: a step after the open starts
          // again from the open.
          if (pasoFallido > kAbrir) {
            if (gCnn.State() == kAdStateOpen) gCnn.Close();
            // This is the loop's own index. If selecting the database failed in step 3, the retry
            // therefore runs step 2 with the new string and then comes to step 3 again.
            i = kAbrir;
          }
          return Decision::Reintentar;
        }
        if (e.number == ado::adErrObjectOpen && !reintentado) {
          reintentado = true;
          gCnn.Close();
          return Decision::Reintentar;
        }
        plat::MsgBox(ErrorDe(e).description, plat::vbOKOnly, QString());
        return abandonar();
      });
}

// Opens its own recordset directly instead of calling DatosTabla, whose path through
// AbrirRecordset can bring up questions and reconnection windows.
void DB_Dll::LeeAdministradorEnSilencio() {
  const QString sql = ORACLE_Dicc(SS_TSinonimos(SentenciaDatosTabla(QStringLiteral("ta_usuarios"), gSesion().gUsuarioSistema,
                                                                    QStringLiteral("nombre"), 8, QString(), true)));
  ado::Recordset rs;
  // A missing users table (or any failure) leaves gEsAdmin as it was.
  if (!rs.Open(sql, gCnn, ado::adOpenForwardOnly, ado::adLockReadOnly, -1)) return;
  if (rs.Bof()) {
    gEsAdmin = false;
    return;
  }
  const QVariant v = rs.value(QStringLiteral("Administrador"));
  // Once a row exists the flag is assigned in every case: a column that cannot be read gives
  // false, while a query that could not be opened returned above without touching it.
  gEsAdmin = !rs.lastError().isError() && vb::val(TextoDe(fun_.ValorCampo(v))) == 1;
}

// Each turn of the loop builds the string and tries to open it. The loop ends on success, on a
// cancelled file dialog or on an error that is reported. gConnString is stored on success alone,
// so a failed attempt does not replace the string used for reconnecting.
void DB_Dll::OpenLocalADODB(const QString& ConnString, const QString& CadenaID, const QString& CadenaPWD) {
  // A wrong database password is asked (or taken from gUserPassWord) at most
  // this many times before it is reported like any other error.
  constexpr int kIntentosClave = 3;
  int intentosClave = 0;
  // Assigned, not appended to, at each password attempt, so a rejected password does not remain in
  // the string beside the next one.
  QString clausula;
  const auto pasoArchivo = [this]() -> bool {
    auto& dlg = CmdDlg();
    dlg.TituloDialogo = QStringLiteral("Buscar Base de Datos");
    dlg.Filtro = QStringLiteral("Base de Datos de Microsoft Access |*.MDB");
    dlg.MostrarAbrir();
    if (dlg.FueCancelado) return false;
    gDBName = dlg.NombreArchivo;
    return true;
  };
  for (;;) {
    if (vb::trim(gDBName).isEmpty() && !pasoArchivo()) return;
    const QString cadena = (ConnString.isEmpty() ? CadenaConexionJet(gProveedor, gDBName, CadenaID, CadenaPWD, gUsuario,
                                                                     gUserPassWord, gExtended)
                                                 : ConnString) +
                           clausula;
    if (gCnn.Open(cadena, QString(), QString())) {
      gConnString = cadena;
      return;
    }
    const plat::VbError e = UltimoErrorConexion();
    const QString estado = gCnn.Errors().Count() > 0 ? gCnn.Errors().Item(0).SQLState : QString();
    // For these three states the operator picks another file and the loop starts again. No counter
    // is needed, because cancelling the dialog ends the method.
    if (estado == QLatin1String("3024") || estado == QLatin1String("3051") || estado == QLatin1String("3044")) {
      if (!pasoArchivo()) return;
      continue;
    }
    // The counter grows only for this state, because the comparison on its left is evaluated
    // first. Failures 1, 2 and 3 each get a new password clause; the fourth makes the test 4 <= 3
    // false and goes on to the message below.
    if (estado == QLatin1String("3031") && ++intentosClave <= kIntentosClave) {
      const QVariant& ignora = gIgnoraPassWord;
      // The setting is a variant: null or unset means ask the operator, while a true value or a
      // non-zero number such as -1 means use gUserPassWord without asking.
      const bool usarGuardada = !EsNulo(ignora) && ignora.isValid() && (ignora.toBool() || vb::val(TextoDe(ignora)) != 0);
      if (usarGuardada) {
        clausula = ClausulaPasswordJet(gUserPassWord, false);
      } else {
        clausula = ClausulaPasswordJet(plat::InputBox(QStringLiteral("ingrese el password:"),
                                                      QStringLiteral("Password Access")),
                                       true);
      }
      continue;
    }
    plat::MsgBox(QString::number(e.number) + QStringLiteral("  ") + e.description, plat::vbCritical, QString());
    return;
  }
}

// ------------------------------------------------------------ statements and recordsets

void DB_Dll::CierraRecordset(ado::Recordset& LrcsTemp) {
  bool fin = false;
  PorPasos(
      1, fin,
      [&](int) -> Fallo {
        // A recordset that is already closed counts as success, so callers may pass one that was
        // never opened.
        if (LrcsTemp.State() != ado::adStateClosed && !LrcsTemp.Close()) return Si(ErrorDe(LrcsTemp.lastError()));
        return {};
      },
      [&](const plat::VbError& e, int&) -> Decision {
        if (e.number == ado::adErrIllegalOperation) {
          // A pending edit: cancel it and close, whatever comes of it.
          LrcsTemp.CancelUpdate();
          if (LrcsTemp.State() != ado::adStateClosed) LrcsTemp.Close();
          return Decision::Salir;
        }
        const int r = TratamientoErrores(e, std::nullopt, QStringLiteral("CierraRecordset"));
        // There is a single step, so Ignore and Abort both end the routine, and the recordset may
        // still be open; just Retry tries to close it again.
        return r == plat::vbRetry ? Decision::Reintentar : r == plat::vbIgnore ? Decision::Seguir : Decision::Salir;
      });
}

// Lends this connection to the script runner as a set of callbacks. They throw ErrorBD on failure,
// which PorPasos catches in the two methods that execute statements. The returned text is empty;
// the row count travels through registros.
QString DB_Dll::EjecutaScriptOracle(QString& script, long& registros) {
  EjecutorOracle ej;
  ej.iniciaTransaccion = [this] {
    // BeginTrans reports the nesting level, so a negative value is the sign of failure, unlike the
    // boolean results of commit and rollback.
    if (gCnn.BeginTrans() < 0) throw ErrorBD{Si(UltimoErrorConexion()).value()};
  };
  ej.confirmaTransaccion = [this] {
    if (!gCnn.CommitTrans()) throw ErrorBD{Si(UltimoErrorConexion()).value()};
  };
  ej.deshaceTransaccion = [this] {
    if (!gCnn.RollbackTrans()) throw ErrorBD{Si(UltimoErrorConexion()).value()};
  };
  ej.ejecuta = [this](const QString& s) -> long {
    long n = -1;
    gCnn.Execute(s, &n, -1);
    if (gCnn.lastError().isError()) throw ErrorBD{UltimoErrorConexion()};
    // A count left at -1, meaning unknown, is passed on as 0, so the script runner does not
    // receive a negative number of rows.
    return n < 0 ? 0 : n;
  };
  ej.traduce = [this](const QString& s) { return ORACLE_Dicc(s); };
  // The namespace is required: without it the name would resolve to this same member function.
  data::EjecutaScriptOracle(script, registros, ej);
  // When this is the sole entry it is removed, so callers that read the collection after the
  // script do not find an error there. With other entries present the list is kept whole.
  if (gCnn.Errors().Count() == 1 && gCnn.Errors().Item(0).Number == 265929) gCnn.Errors().Clear();
  return QString();
}

namespace {

// A failure is always listed in the connection's error collection, so a
// caller that reads it after a statement never takes a failure for a
// success (a closed connection raises without a provider error).
void ListaFallo(ado::Connection& cnn, const plat::VbError& e) {
  // An existing entry is kept, because it holds the provider's native number, on which the
  // handlers decide. After this call Item(0) is sure to exist, so they may read it without
  // checking the count.
  if (cnn.Errors().Count() > 0) return;
  ado::Error x;
  x.Number = e.number;
  x.Description = e.description;
  x.Source = e.source;
  cnn.Errors().append(x);
}

}  // namespace

// Shows no message for a failed statement: the caller learns of it from gCnn.Errors().
// SentenciaSQL is also an output, since the prepared text replaces what the caller passed. On an
// Oracle connection LRCS is not assigned.
void DB_Dll::EjecutaConsultaSQL(QString& SentenciaSQL, long* RecordsAffected, ado::Recordset* LRCS) {
  long local = 0;
  long& registros = RecordsAffected ? *RecordsAffected : local;
  short contador = 0;
  // Preparation happens before the steps, so a retry after a reconnection runs the same prepared
  // text and does not prepare it twice.
  SentenciaSQL = PreparaSentenciaEjecucion(SentenciaSQL, gEsAdmin, gSesion().gSSConfidencialidad);
  bool fin = false;
  PorPasos(
      1, fin,
      [&](int) -> Fallo {
        if (EsConexionOracle(gCnn.ConnectionString())) {
          EjecutaScriptOracle(SentenciaSQL, registros);
          return {};
        }
        long n = -1;
        ado::Recordset rs = gCnn.Execute(SentenciaSQL, &n, -1);
        if (gCnn.lastError().isError()) return UltimoErrorConexion();
        registros = n;
        if (LRCS) *LRCS = rs;
        // A truncation (8152) fails the statement and stays listed for the
        // caller; it is never cleared into a success.
        return {};
      },
      [&](const plat::VbError& e, int&) -> Decision {
        ListaFallo(gCnn, e);
        // A statement with transaction text is not repeated on a new connection: the server drops
        // the open transaction with the old session, so a repeat would run without the work that
        // came before it.
        if (vb::inStrText(SentenciaSQL, QStringLiteral("TRANS")) > 0) return Decision::Salir;
        // For this native error RecuperaSentencia reopens the connection, and the step runs again
        // only if it allows it; other errors leave at once.
        if (gCnn.Errors().Item(0).NativeError == 11)
          return RecuperaSentencia('B', contador) == Recuperacion::Reintentar ? Decision::Reintentar : Decision::Salir;
        return Decision::Salir;
      });
}

// Unlike EjecutaConsultaSQL, this one checks the connection before executing and tells the
// operator about failures, but it does not reconnect and repeat a statement that has failed.
void DB_Dll::EjecutaConsultaRSQL(QString& SentenciaSQL, long* RecordsAffected, ado::Recordset* LRCS) {
  long local = 0;
  long& registros = RecordsAffected ? *RecordsAffected : local;
  SentenciaSQL = PreparaSentenciaEjecucion(SentenciaSQL, gEsAdmin, gSesion().gSSConfidencialidad);
  bool fin = false;
  PorPasos(
      1, fin,
      [&](int) -> Fallo {
        if (EsConexionOracle(gCnn.ConnectionString())) {
          EjecutaScriptOracle(SentenciaSQL, registros);
          return {};
        }
        if (!AsegurarConexion()) {
          plat::MsgBox(QStringLiteral("No hay conexión con el servidor. Intentá de nuevo en unos segundos."),
                       plat::vbExclamation | plat::vbOKOnly, QString());
          // Ends the routine without going through the handler, so no second message follows;
          // registros and LRCS keep the values they had.
          fin = true;
          return {};
        }
        long n = -1;
        ado::Recordset rs = gCnn.Execute(SentenciaSQL, &n, -1);
        if (gCnn.lastError().isError()) return UltimoErrorConexion();
        registros = n;
        if (LRCS) *LRCS = rs;
        return {};
      },
      [&](const plat::VbError& e, int&) -> Decision {
        ListaFallo(gCnn, e);
        const bool trans = vb::inStrText(SentenciaSQL, QStringLiteral("TRANS")) > 0;
        if (!trans && gCnn.Errors().Item(0).NativeError == 8152) return Decision::Salir;
        // Errors with these numbers, and errors of statements that contain TRANS, bring up no box.
        // They are not lost: ListaFallo has already made sure the connection's collection holds an
        // entry.
        static const long silenciosos[] = {ado::kErrUnspecified, ado::kErrIntegrity, ado::kErrNoTable, ado::kErrInCommand};
        const bool silencioso = std::find(std::begin(silenciosos), std::end(silenciosos), e.number) != std::end(silenciosos);
        if (!silencioso && !trans)
          plat::MsgBox(e.description, plat::vbCritical | plat::vbOKOnly, QStringLiteral("Aviso al operador!!!"));
        return Decision::Salir;
      });
}

// The result tells whether LRCS ended up open, whatever the operator answered on the way. The
// caller's SentenciaSQL is left with the synonyms applied. A retry resumes at the failing step, so
// a failed open does not apply them a second time.
bool DB_Dll::AbrirRecordset(QString& SentenciaSQL, ado::Recordset& LRCS, const ado::Connection* Conexionactiva,
                            long CursorType, long LockType, long Options, bool ConvOracle) {
  bool sinConexion = false;
  // Quiet reconnections of this call. A failure that a fresh connection does
  // not cure would otherwise be retried for ever (the recovery resets its
  // counter after every reconnection), hanging an unattended run.
  constexpr int kReconexionesPorLlamada = 3;
  int reconexiones = 0;
  bool fin = false;
  PorPasos(
      6, fin,
      [&](int i) -> Fallo {
        switch (i) {
          case 0: CierraRecordset(LRCS); return {};
          case 1:
            // Every recordset here is a client-side static one already.
            return {};
          case 2: SentenciaSQL = SS_TSinonimos(SentenciaSQL); return {};
          // The answer is only noted here; step 4 turns it into an error, so that the handler
          // below deals with it. The check concerns gCnn, also when the caller passes another
          // connection.
          case 3: sinConexion = !AsegurarConexion(); return {};
          case 4:
            if (sinConexion)
              return plat::VbError{ado::kErrNoConnection, QStringLiteral("No hay conexión con la base de datos."),
                                   QStringLiteral("DB_Dll")};
            return {};
          default: {
            const ado::Connection& cnn = Conexionactiva ? *Conexionactiva : gCnn;
            QString texto = SentenciaSQL;
            // The translation goes into a local copy, so a repeated open starts again from the
            // untranslated text and the caller does not receive Oracle syntax.
            if (ConvOracle && EsConexionOracle(gCnn.ConnectionString())) texto = ORACLE_Dicc(SentenciaSQL);
            if (!LRCS.Open(texto, cnn, int(CursorType), int(LockType), Options)) return Si(ErrorDe(LRCS.lastError()));
            CederEventos();
            return {};
          }
        }
      },
      [&](const plat::VbError& e, int&) -> Decision {
        switch (EvaluaErrorConexion(e.number, interno_.contadorRecordset, QStringLiteral("AbrirRecordset"))) {
          case 1:
            // Successful reconnections 1, 2 and 3 repeat the step in silence. The fourth breaks
            // out to the error dialog, where a person, or the unattended answer, decides.
            if (++reconexiones <= kReconexionesPorLlamada) return Decision::Reintentar;
            break;
          case 2: TerminarPrograma();
          default: break;
        }
        const int r = fun_.DialogoError(e, std::nullopt, QStringLiteral("AbrirRecordset"));
        return r == plat::vbRetry ? Decision::Reintentar : r == plat::vbIgnore ? Decision::Seguir : Decision::Salir;
      });
  return LRCS.State() == kAdStateOpen;
}

// ------------------------------------------------------------ lookups

namespace {

// No row: the recordset stands at its beginning-of-file mark. A closed one
// cannot be asked.
Fallo SinFilas(const ado::Recordset& rs, bool& sinFilas) {
  if (rs.State() != kAdStateOpen) return ErrorCerrado();
  sinFilas = rs.Bof();
  return {};
}

}  // namespace

// Runs the query once, or twice for V_MA_ARTICULOS when the maximum starts with a zero. With
// 00123, the condition is narrowed by CondicionSinCeros, handed back through Condicion, and the
// query repeated; the second result is accepted as it is. No row gives an invalid QVariant, type 7
// the field's own value, other types a number. A failed open throws ErrorBD instead of asking.
QVariant DB_Dll::BuscaMaximo(const QString& QueTabla, const QString& QueCampo, const QVariant& Tipo, QString* Condicion) {
  std::optional<QString> condicion;
  if (Condicion) condicion = *Condicion;
  bool repetido = false;
  for (;;) {
    ado::Recordset rs;
    if (!rs.Open(SentenciaBuscaMaximo(QueTabla, QueCampo, condicion), gCnn, 0, 1, -1))
      throw ErrorBD{Si(ErrorDe(rs.lastError())).value()};
    if (rs.Bof()) return QVariant();
    rs.MoveFirst();
    const QVariant v = fun_.ValorCampo(rs.value(QStringLiteral("MAYOR")));
    if (!repetido && QueTabla.compare(QStringLiteral("V_MA_ARTICULOS"), Qt::CaseInsensitive) == 0 &&
        vb::trim(TextoDe(v)).startsWith(QLatin1Char('0'))) {
      condicion = CondicionSinCeros(condicion);
      if (Condicion) *Condicion = *condicion;
      repetido = true;
      rs.Close();
      continue;
    }
    if (MismoCodigo(Tipo, 7)) return v;
    return vb::val(TextoDe(v));
  }
}

// One pass, with the type argument ignored: the result is a number, or an invalid QVariant when
// there is no row, so callers can tell nothing found from a minimum of 0. A failed open throws
// ErrorBD.
QVariant DB_Dll::BuscaMinimo(const QString& QueTabla, const QString& QueCampo, const QVariant&, QString* Condicion) {
  std::optional<QString> condicion;
  if (Condicion) condicion = *Condicion;
  ado::Recordset rs;
  if (!rs.Open(SentenciaBuscaMinimo(QueTabla, QueCampo, condicion), gCnn, 0, 1, -1))
    throw ErrorBD{Si(ErrorDe(rs.lastError())).value()};
  QVariant r;
  if (!rs.Bof()) {
    rs.MoveFirst();
    r = vb::val(TextoDe(fun_.ValorCampo(rs.value(QStringLiteral("MENOR")))));
  }
  rs.Close();
  return r;
}

// Follows the same path as BuscaMinimo, but reads the column MAYOR, so the sentence builder must
// keep that alias. Codes come back as numbers, which drops leading zeros: 0045 returns 45.
QVariant DB_Dll::BuscaUltimoCodigo(const QString& QueTabla, const QString& QueCampo, const QVariant&,
                                   const QString& Condicion) {
  ado::Recordset rs;
  if (!rs.Open(SentenciaBuscaUltimoCodigo(QueTabla, QueCampo, Condicion), gCnn, 0, 1, -1))
    throw ErrorBD{Si(ErrorDe(rs.lastError())).value()};
  QVariant r;
  if (!rs.Bof()) {
    rs.MoveFirst();
    r = vb::val(TextoDe(fun_.ValorCampo(rs.value(QStringLiteral("MAYOR")))));
  }
  rs.Close();
  return r;
}

// Yes simply returns, and the caller's loop goes on trying; another answer ends the program.
void DB_Dll::PreguntaPerdidaRed() {
  const int r = plat::MsgBox(TextoPerdidaRed(DBPrincipal().gDBName, DBPrincipal().gServidor),
                             plat::vbCritical | plat::vbYesNo, QStringLiteral("AVISO AL OPERADOR"));
  if (r != plat::vbYes) TerminarPrograma();
}

// Reintentar means the connection is open again and the statement may be repeated; Omitir leaves
// the error to the caller. The counter belongs to the caller's current operation. When the first
// reopening succeeds it goes 1, 2, 3, so two repeats are granted and the third recovery gives
// Omitir, which stops a statement that keeps failing on fresh connections.
DB_Dll::Recuperacion DB_Dll::RecuperaSentencia(char variante, short& contador, DB_Dll* conexion) {
  // Only the provider's network error of the connection the statement ran
  // on starts a recovery, and that connection is the one reopened.
  DB_Dll& db = conexion ? *conexion : *this;
  if (db.gCnn.Errors().Count() == 0 || db.gCnn.Errors().Item(0).NativeError != 11) return Recuperacion::Omitir;
  db.ReintentaConectar();
  if (db.gOpenFlag) return ++contador < 3 ? Recuperacion::Reintentar : Recuperacion::Omitir;
  // Variant A asks the operator after each failed attempt in this loop, and a success still counts
  // against the limit of three.
  if (variante == 'A') {
    for (;;) {
      db.ReintentaConectar();
      if (db.gOpenFlag) return ++contador < 3 ? Recuperacion::Reintentar : Recuperacion::Omitir;
      PreguntaPerdidaRed();
    }
  }
  // The other variant counts failures instead. Starting from 0, the first two failed attempts here
  // go straight on and the third asks; from then on every failure asks. A success inside this loop
  // is returned without being counted.
  for (;;) {
    db.ReintentaConectar();
    if (db.gOpenFlag) return Recuperacion::Reintentar;
    if (++contador < 3) continue;
    PreguntaPerdidaRed();
  }
}

namespace {

// Maps a message box answer to a step decision. Abort, and the 0 that TratamientoErrores returns
// for an empty error, both leave the routine.
Decision RespuestaBusqueda(int r) {
  return r == plat::vbRetry ? Decision::Reintentar : r == plat::vbIgnore ? Decision::Seguir : Decision::Salir;
}

// The lookups' error box: Retry repeats the failed step, Ignore skips it.
Decision PreguntaBusqueda(const plat::VbError& e) {
  return RespuestaBusqueda(
      plat::MsgBox(e.description, plat::vbCritical | plat::vbAbortRetryIgnore, QStringLiteral("Aviso al Operador")));
}

// Opens a lookup forward-only and read-only, unless the caller passed a
// recordset of its own to edit through: then its cursor and lock stay.
bool AbreBusqueda(ado::Recordset& rs, const QString& sql, ado::Connection& cnn, bool delLlamador, bool soloLectura) {
  int ct = ado::adOpenForwardOnly, lt = ado::adLockReadOnly;
  if (delLlamador && !soloLectura) {
    ct = rs.CursorType();
    lt = rs.LockType();
  }
  return rs.Open(sql, cnn, ct, lt, -1);
}

// Whether the lookup found a row; a recordset of the lookup's own is closed.
Fallo HayFilas(ado::Recordset& rs, bool delLlamador, bool& resultado) {
  bool sinFilas = true;
  if (auto f = SinFilas(rs, sinFilas)) return f;
  resultado = !sinFilas;
  // A recordset supplied by the caller stays open, because the caller reads or edits the found row
  // through it.
  if (!delLlamador) rs.Close();
  return {};
}

}  // namespace

// Builds the query, adapts it, opens it and looks for a row. False means no row was found, but it
// is also the result when the operator leaves or skips after an error, so it does not prove that
// the value is absent.
bool DB_Dll::ExisteEnTabla(const QString& Tabla, const QString& ValorBuscado, const QString& Campo, ado::Recordset* LRCS,
                           const QVariant& Tipodato, const QString& Condicion, bool SoloLectura) {
  bool resultado = false;
  short contador = 0;
  QString sql;
  ado::Recordset propio;
  ado::Recordset& rs = LRCS ? *LRCS : propio;
  bool fin = false;
  PorPasos(
      5, fin,
      [&](int i) -> Fallo {
        switch (i) {
          case 0: sql = SentenciaExisteEnTabla(Tabla, ValorBuscado, Campo, Tipodato, Condicion); return {};
          case 1: sql = SS_TSinonimos(sql); return {};
          case 2:
            if (LRCS) {
              // A recordset that is still open cannot be opened again, so whatever the caller had
              // in it is closed before the lookup.
              if (rs.State() != ado::adStateClosed && !rs.Close()) return Si(ErrorDe(rs.lastError()));
            } else {
              sql = ORACLE_Dicc(sql);
            }
            return {};
          case 3:
            if (!AbreBusqueda(rs, sql, gCnn, LRCS != nullptr, SoloLectura)) return Si(ErrorDe(rs.lastError()));
            return {};
          default: return HayFilas(rs, LRCS != nullptr, resultado);
        }
      },
      [&](const plat::VbError& e, int&) -> Decision {
        if (RecuperaSentencia('A', contador) == Recuperacion::Reintentar) return Decision::Reintentar;
        return PreguntaBusqueda(e);
      });
  return resultado;
}

bool DB_Dll::ExisteEnTablaST(const QString& Tabla, const QString& ValorBuscado, const QString& Campo, ado::Recordset* LRCS,
                             const QVariant& Tipodato, const QString& Condicion, bool SoloLectura) {
  bool resultado = false;
  short contador = 0;
  QString sql;
  ado::Recordset propio;
  ado::Recordset& rs = LRCS ? *LRCS : propio;
  // The main connection, whatever instance is asked.
  ado::Connection& cnn = DBPrincipal().gCnn;
  bool fin = false;
  PorPasos(
      4, fin,
      [&](int i) -> Fallo {
        switch (i) {
          case 0: sql = SentenciaExisteEnTablaST(Tabla, ValorBuscado, Campo, Tipodato, Condicion); return {};
          case 1:
            if (LRCS && rs.State() != ado::adStateClosed && !rs.Close()) return Si(ErrorDe(rs.lastError()));
            return {};
          case 2:
            if (!AbreBusqueda(rs, sql, cnn, LRCS != nullptr, SoloLectura)) return Si(ErrorDe(rs.lastError()));
            return {};
          default: return HayFilas(rs, LRCS != nullptr, resultado);
        }
      },
      [&](const plat::VbError& e, int&) -> Decision {
        // The main instance is passed along because the query ran on its connection: its error
        // list must be examined, and it is the one to reopen.
        if (RecuperaSentencia('A', contador, &DBPrincipal()) == Recuperacion::Reintentar) return Decision::Reintentar;
        return PreguntaBusqueda(e);
      });
  return resultado;
}

// Returns one column of the first matching row as text. Empty text stands for no row or an ignored
// error, whereas an invalid QVariant is left when the connection is not open or an error makes the
// routine leave before a value was read.
QVariant DB_Dll::DatosTabla(const QString& Tabla, const QString& ValorBuscado, const QString& CampoDevuelto,
                            const QString& Campo, const QVariant& Tipodato, const QString& Condicion, bool UsaTrim,
                            bool IgnoraError) {
  QVariant resultado;
  short contador = 0;
  QString sql;
  ado::Recordset rs;
  bool fin = false;
  PorPasos(
      4, fin,
      [&](int i) -> Fallo {
        switch (i) {
          case 0: sql = SentenciaDatosTabla(Tabla, ValorBuscado, Campo, Tipodato, Condicion, UsaTrim); return {};
          case 1:
            // The result is not tested here because step 2 finds a recordset that did not open and
            // raises the closed-object error. AbrirRecordset has its own reconnection and error
            // dialog, which come before this handler and do not depend on IgnoraError.
            AbrirRecordset(sql, rs, &gCnn, 0, 1, -1, true);
            if (!gOpenFlag) fin = true;
            return {};
          case 2: {
            bool sinFilas = true;
            if (auto f = SinFilas(rs, sinFilas)) return f;
            if (sinFilas) {
              resultado = QString();
              return {};
            }
            const QVariant v = rs.value(CampoDevuelto);
            if (rs.lastError().isError()) return ErrorDe(rs.lastError());
            resultado = TextoDe(fun_.ValorCampo(v));
            return {};
          }
          default:
            if (rs.State() != ado::adStateClosed) rs.Close();
            return {};
        }
      },
      [&](const plat::VbError& e, int&) -> Decision {
        if (IgnoraError) {
          resultado = QString();
          return Decision::Salir;
        }
        if (RecuperaSentencia('B', contador) == Recuperacion::Reintentar) return Decision::Reintentar;
        return PreguntaBusqueda(e);
      });
  return resultado;
}

// ------------------------------------------------------------ schema

namespace {

// Whether the schema rowset that `abrir` opens lists `nombre` in its column
// `columna` (both trimmed, letter case ignored).
template <class Abrir>
bool ExisteEnEsquema(Abrir abrir, const QString& columna, const QString& nombre) {
  bool resultado = false;
  ado::Recordset rs;
  bool fin = false;
  PorPasos(
      2, fin,
      [&](int i) -> Fallo {
        if (i == 0) return abrir(rs);
        if (rs.State() != kAdStateOpen) return ErrorCerrado();
        // The rowset is compared row by row and the scan stops at the first match; an empty rowset
        // leaves the answer false.
        for (; !rs.Eof(); rs.MoveNext()) {
          if (vb::textEquals(vb::trim(TextoDe(rs.value(columna))), vb::trim(nombre))) {
            resultado = true;
            break;
          }
        }
        return {};
      },
      [&](const plat::VbError& e, int&) -> Decision {
        // This is a free function with no instance of its own, so the main one shows and logs the
        // error. Ignoring or aborting leaves the answer false.
        return RespuestaBusqueda(DBPrincipal().TratamientoErrores(e, std::nullopt, QStringLiteral("VerificaCampos")));
      });
  return resultado;
}

}  // namespace

// Asks for the schema rowset of tables without a filter and compares the names here, which is how
// differences in case and outer spaces are tolerated.
bool DB_Dll::ExisteTablaDB(const QString& Tabla) {
  return ExisteEnEsquema(
      [this](ado::Recordset& rs) -> Fallo {
        rs = gCnn.OpenSchema(ado::adSchemaTables);
        if (rs.State() != kAdStateOpen) return Si(UltimoErrorConexion());
        return {};
      },
      QStringLiteral("TABLE_NAME"), Tabla);
}

bool DB_Dll::ExisteCampoDB(const QString& Tabla, const QString& Campo) {
  // With an Oracle provider on the main instance the field is taken as present without looking, so
  // VerCampoDB does not try to add it with the ALTER TABLE below.
  if (EsProveedorOracle(DBPrincipal().gProveedor)) return true;
  return ExisteEnEsquema(
      [&](ado::Recordset& rs) -> Fallo {
        // The restrictions follow ADO's order for columns: catalog, schema, table, column. The
        // empty variants leave schema and column open, so the rowset lists the fields of this
        // table in gDBName.
        rs = gCnn.OpenSchema(ado::adSchemaColumns, {gDBName, QVariant(), Tabla, QVariant()});
        if (rs.State() != kAdStateOpen) return Si(UltimoErrorConexion());
        return {};
      },
      QStringLiteral("COLUMN_NAME"), Campo);
}

// Table T, field C, type int, no nulls and default 0 give ALTER TABLE dbo.T ADD C int Not Null
// CONSTRAINT DF_T_C DEFAULT (0), apart from spacing. The default is inserted as written, so a text
// value must arrive with its SQL quotes. SQL Server needs a default to add a Not Null column to a
// table that has rows.
void DB_Dll::AddField(const QString& Tabla, const QString& Campo, const QString& Tipo, bool PermiteNulos,
                      const std::optional<QString>& ValorDefault) {
  const QString nulos = PermiteNulos ? QStringLiteral(" Null ") : QStringLiteral(" Not Null ");
  const QString defecto = ValorDefault
                              ? QStringLiteral(" CONSTRAINT DF_") + vb::trim(Tabla) + QStringLiteral("_") + vb::trim(Campo) +
                                    QStringLiteral(" DEFAULT (") + *ValorDefault + QStringLiteral(")")
                              : QString();
  QString sql = QStringLiteral("ALTER TABLE dbo.") + Tabla + QStringLiteral(" ADD ") + Campo + QStringLiteral(" ") + Tipo +
                nulos + defecto;
  EjecutaConsultaSQL(sql);
}

bool DB_Dll::VerCampoDB(const QString& Tabla, const QString& Campo, bool Agregar, const QString& Tipo, bool PermiteNulos,
                        const std::optional<QString>& ValorDefault) {
  if (!ExisteTablaDB(Tabla)) return true;
  // The schema is consulted before Agregar is looked at, and the column is added only when it is
  // missing and Agregar is set. A missing table was left alone above, not created.
  if (!ExisteCampoDB(Tabla, Campo) && Agregar) AddField(Tabla, Campo, Tipo, PermiteNulos, ValorDefault);
  return true;
}

// ------------------------------------------------------------ error treatment

QString DB_Dll::RutaLogErrores() const {
  // A configured path wins; otherwise the log goes to the program folder, with the slash added
  // only when it is missing, so /app and /app/ both give /app/QXERR.LOG.
  if (!gLogErr.isEmpty()) return gLogErr;
  QString carpeta = plat::programFolder();
  if (!carpeta.endsWith(QLatin1Char('/'))) carpeta += QLatin1Char('/');
  return carpeta + QStringLiteral("QXERR.LOG");
}

int DB_Dll::TratamientoErrores(const plat::VbError& CodErr, std::optional<int> Botones,
                               const std::optional<QString>& Rutina) {
  const QString ruta = RutaLogErrores();
  // The password of the connection never reaches the screen or the log.
  const QString mensaje = OcultaSecretos(MensajeTratamiento(CodErr.number, CodErr.description), gUserPassWord);
  const QString titulo = TituloTratamiento(CodErr.source, Rutina);
  const int botones = Botones.value_or(plat::vbCritical | plat::vbAbortRetryIgnore);
  // An error with number 0 is no error: there is neither box nor log line, and the callers turn
  // the returned 0 into leaving the routine.
  if (CodErr.number == 0) return 0;
  const int respuesta = plat::MsgBox(mensaje, botones, titulo);
  const QDateTime ahora = plat::now();
  // The line is written after the box closes because it records the operator's answer as well.
  plat::appendErrorLog(ruta, plat::toCp1252(LineaLogErrores(ahora, ParteRutina(Rutina), mensaje, respuesta)));
  return respuesta;
}

// ------------------------------------------------------------ reconnection

bool DB_Dll::ReintentaConectar() {
  // A single attempt to reopen, without messages. The returned value and gOpenFlag agree on every
  // exit, which lets callers look at either one.
  ++interno_.reaperturas;
  gOpenFlag = false;
  QString cadena = gConnString;
  // The command time-out in force (the configured one on the main
  // connection) comes back once the connection is reopened.
  const int timeoutVigente = gCnn.CommandTimeout();
  // The connection may still report itself open after the network has gone, so it is closed first;
  // opening it while open would be an error.
  if (gCnn.State() != ado::adStateClosed) gCnn.Close();
  // The string of the last successful setup is preferred; the connection's own is the fallback.
  // With neither there is nothing to reopen, and the attempt fails without waiting.
  if (cadena.isEmpty()) cadena = gCnn.ConnectionString();
  if (cadena.isEmpty()) return false;
  cadena = CadenaReconexion(cadena);
  gCnn.setConnectionTimeout(5);
  // The short command time-out applies only while reopening. Both exits after Open put the earlier
  // value back, and a new exit added between them must do the same.
  gCnn.setCommandTimeout(10);
  if (!gCnn.Open(cadena, QString(), QString())) {
    gCnn.setCommandTimeout(timeoutVigente);
    gOpenFlag = false;
    return false;
  }
  gCnn.setCommandTimeout(timeoutVigente);
  gOpenFlag = gCnn.State() == kAdStateOpen;
  return gOpenFlag;
}

// Step 0 opens gCnn if it is not open, and step 1 copies the state to gOpenFlag and the result. No
// statement is sent, so a connection that reports itself open is accepted, and a broken network
// shows up in the statement that follows.
bool DB_Dll::AsegurarConexion() {
  bool resultado = false;
  bool fin = false;
  PorPasos(
      2, fin,
      [&](int i) -> Fallo {
        if (i == 0) {
          if (gCnn.State() != kAdStateOpen && !gCnn.Open(gConnString, QString(), QString()))
            return Si(UltimoErrorConexion());
          return {};
        }
        gOpenFlag = gCnn.State() == kAdStateOpen;
        resultado = gOpenFlag;
        return {};
      },
      [&](const plat::VbError& e, int&) -> Decision {
        switch (EvaluaErrorConexion(e.number, interno_.contadorConexion, QStringLiteral("AsegurarConexion"))) {
          // By now the recovery has opened gCnn, so repeating step 0 finds it open and passes on
          // to step 1.
          case 1: return Decision::Reintentar;
          case 2: TerminarPrograma();
          default: break;
        }
        if (fun_.DialogoError(e, std::nullopt, QStringLiteral("AsegurarConexion")) == plat::vbRetry)
          return Decision::Reintentar;
        resultado = false;
        return Decision::Salir;
      });
  return resultado;
}

// Returns 0 when the error is not about the connection or a question is already on screen, 1 when
// the connection is back and the step may be repeated, and 2 when the operator declines or the
// attempts fail, on which the callers end the program. Each caller passes its own counter, which
// limits the quiet attempts and returns to 0 after a success.
int DB_Dll::EvaluaErrorConexion(long numero, short& contador, const QString& rutina) {
  if (numero != ado::adErrObjectClosed && numero != ado::adErrInvalidConnection && numero != ado::kErrUnspecified) return 0;
  if (contador < 2) {
    ++contador;
    if (ReintentaConectar()) {
      contador = 0;
      return 1;
    }
  }
  // A message box lets events run, and an event that touches the database can come back here. The
  // flag makes that nested call return 0 instead of stacking a second question on the first.
  if (interno_.preguntaEnPantalla) return 0;
  interno_.preguntaEnPantalla = true;
  const int r = plat::MsgBox(TextoPerdidaConexion(DBPrincipal().gServidor), plat::vbCritical | plat::vbYesNo,
                             QStringLiteral("Conexión a la base de datos"));
  interno_.preguntaEnPantalla = false;
  if (r != plat::vbYes) return 2;
  if (IntentosReconexion(10, rutina)) {
    contador = 0;
    return 1;
  }
  return 2;
}

bool DB_Dll::IntentosReconexion(short intentos, const QString& texto) {
  ProgresoReconexion& ventana = plat::Service<ProgresoReconexion>::get();
  // Nobody to press a button: one cycle of tries, then give up, so an
  // unattended run never waits for ever.
  if (plat::prompter().unattended() || !QCoreApplication::instance() || !ventana.Disponible()) {
    for (int i = 1; i <= intentos; ++i) {
      if (ReintentaConectar()) return true;
      // With 10 attempts the pauses add up to about 5 seconds, on top of the time each failed open
      // takes.
      Espera(500);
    }
    return false;
  }
  bool resultado = false;
  // With a window the cycles repeat until a connection is made or the operator cancels; running
  // out of attempts only starts another cycle. The window's retry button leaves the inner loop
  // early, with the same effect.
  for (;;) {
    ventana.Inicio(QStringLiteral("Intentando reconectar con el servidor...") + QLatin1Char('\n') + texto);
    CederEventos();
    resultado = false;
    for (int i = 1; i <= intentos; ++i) {
      // The buttons are checked before each attempt, so a press during the pause takes effect
      // without waiting for another connection time-out.
      if (ventana.CancelarPedido() || ventana.ReintentarPedido()) break;
      ventana.Intento(i, intentos);
      CederEventos();
      if (ReintentaConectar()) {
        resultado = true;
        break;
      }
      ventana.Esperar(500);
    }
    // gOpenFlag was set by the last ReintentaConectar, so it ends the loop after a success. A
    // cancel pressed during a successful attempt still returns true, because resultado is already
    // set.
    if (ventana.CancelarPedido() || gOpenFlag) break;
    intentos = 10;
  }
  ventana.Fin();
  return resultado;
}

}  // namespace data

// Default used when the program installs no progress window: IntentosReconexion asks it through
// Disponible() whether a window can be shown. The definition stands outside namespace data because
// a specialization must be declared in a namespace that encloses plat.
template <>
data::ProgresoReconexion& plat::DefaultService<data::ProgresoReconexion>::get() {
  static data::ProgresoReconexion sinVentana;
  return sinVentana;
}

// Default access dialog, a plain DialogoAcceso object shared for the whole run; PasoDialogo treats
// its answer like that of a real window and goes on only if aceptar is set.
template <>
data::DialogoAcceso& plat::DefaultService<data::DialogoAcceso>::get() {
  static data::DialogoAcceso sinVentana;
  return sinVentana;
}

// Default source for PasswordBaseDatos: a plain ClavesBases object, so stored credentials depend
// on the program providing its own service.
template <>
data::ClavesBases& plat::DefaultService<data::ClavesBases>::get() {
  static data::ClavesBases ninguna;
  return ninguna;
}
