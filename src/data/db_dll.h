#pragma once
// DB_Dll, the suite's data-access class: one instance owns one connection
// with the parameters it was opened with, and offers on it everything the
// rest of the program does with a database (opening, statements and
// recordsets, single-value lookups, literals, schema tests, name helpers,
// the Oracle dialect, the error log and transparent reconnection).
//
// Errors follow the suite's rules: every operation traps its own failures
// and resolves them through a dialog, a flag or its result. A statement run
// with EjecutaConsultaSQL never raises; a caller that must know whether it
// failed reads gCnn.Errors() of the same instance, which always lists the
// failure.

#include "data/sqltexto.h"
#include "platform/programa.h"
#include "ado/ado.h"
#include "platform/finprograma.h"
#include "platform/marvik.h"
#include "platform/servicio.h"
#include "platform/vberror.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace data {

class DB_Dll;

// ------------------------------------------------------------ services

// Ending the program at once when the connection is lost for good (or the
// operator chose "Cerrar Sistema"): no further statement of the interrupted
// operation runs. The reason goes to QXERR.LOG and the program ends with
// exit code 1 (platform/finprograma.h: the caller never continues).
using plat::FinPrograma;
[[noreturn]] void TerminarPrograma();

// The connection dialog, shown modally by OpenServerADODB. It is given the
// current values and answers whether the operator accepted, with the
// database, server and platform (0 SQL Server, above 0 Oracle) chosen and
// the application user and password typed; the caller keeps those two as
// the session's (gUsuarioSistema, gPasswordSistema).
struct DatosAcceso {
  QString dbName;
  QString servidor;
  QString userId;    // the application user
  QString password;  // the application password
  int plataforma = 0;
};
struct RespuestaAcceso {
  bool aceptar = false;
  QString dbName;
  QString servidor;
  int plataforma = 0;
  QString usuario;   // TxtUserId as typed
  QString password;  // TxtUserPassword as typed
};
// Reached with plat::Service<DialogoAcceso>::get(). The base class is a
// program without the window (nobody can answer): it counts as cancelled.
// The window layer installs the real dialog for the program's run.
class DialogoAcceso {
 public:
  virtual ~DialogoAcceso() = default;
  virtual RespuestaAcceso Pedir(const DatosAcceso& datos) { return {}; }
};

// The stored SQL password of a suite database (the session's credential
// lookup), reached with plat::Service<ClavesBases>::get(). The base class
// knows none: an empty password. The session start installs its own.
class ClavesBases {
 public:
  virtual ~ClavesBases() = default;
  virtual QString PasswordBaseDatos(const QString& servidor, const QString& dbName) { return {}; }
};
// The password the installed credential lookup gives.
QString PasswordBaseDatos(const QString& servidor, const QString& dbName);

// The four process-wide instances, created on first use.
DB_Dll& DBPrincipal();
DB_Dll& DBVerificacion();
DB_Dll& DBRemota();
DB_Dll& DBEstadisticas();

// An error that reaches the caller (the lookups that handle none).
struct ErrorBD {
  plat::VbError error;
};

// The public variables of DB_Dll, kept in one struct so that an instance is
// put back to its first-use state by assigning a new one (DB_Dll::Reiniciar):
// a variable added here is reset with the rest.
struct VariablesDB_Dll {
  bool gOpenFlag = false;
  QVariant gIgnoraPassWord;
  ado::Connection gCnn;
  ado::Recordset glrcs;
  QVariant gCursorLocation;
  QString gProveedor;
  QString gDsn;
  QString gServidor;
  QString gDBName;
  QString gUsuario;
  bool gEsAdmin = false;
  QString gUserPassWord;
  QString gConnString;
  QString gExtended;
  QString gLogErr;
  bool ParametrosSQL = false;
};

class DB_Dll : public VariablesDB_Dll {
 public:
  DB_Dll();
  ~DB_Dll();
  DB_Dll(const DB_Dll&) = delete;
  DB_Dll& operator=(const DB_Dll&) = delete;

  plat::DialogoArchivos& CmdDlg();

  // Back to the state of a new instance: the connection is closed and every
  // variable, counter and helper is as a new instance has it. The process-wide
  // instances live for the whole run; tests put them back between cases.
  void Reiniciar();

  // ---------------------------------------------------------- lookups
  // Condicion: nullptr when not given; a given one may be extended in place.
  QVariant BuscaMaximo(const QString& QueTabla, const QString& QueCampo, const QVariant& Tipo = QVariant(),
                       QString* Condicion = nullptr);
  QVariant BuscaMinimo(const QString& QueTabla, const QString& QueCampo, const QVariant& Tipo = QVariant(),
                       QString* Condicion = nullptr);
  QVariant BuscaUltimoCodigo(const QString& QueTabla, const QString& QueCampo, const QVariant& Tipo = 8,
                             const QString& Condicion = QString());

  // ---------------------------------------------------------- opening
  void OpenServerADODB(bool PideParametrosSQL = false, long lCursor = 3, const QString& ConnString = QString(),
                       bool ValidaAdmin = true, bool MuestraError = true);
  void OpenLocalADODB(const QString& ConnString = QString(), const QString& CadenaID = QStringLiteral("User Id"),
                      const QString& CadenaPWD = QStringLiteral("Password"));

  bool ExisteEnTablaST(const QString& Tabla, const QString& ValorBuscado, const QString& Campo = QStringLiteral("Codigo"),
                       ado::Recordset* LRCS = nullptr, const QVariant& Tipodato = 8, const QString& Condicion = QString(),
                       bool SoloLectura = false);
  bool ExisteEnTabla(const QString& Tabla, const QString& ValorBuscado, const QString& Campo = QStringLiteral("Codigo"),
                     ado::Recordset* LRCS = nullptr, const QVariant& Tipodato = 8, const QString& Condicion = QString(),
                     bool SoloLectura = true);
  QVariant DatosTabla(const QString& Tabla, const QString& ValorBuscado, const QString& CampoDevuelto,
                      const QString& Campo = QStringLiteral("Codigo"), const QVariant& Tipodato = 8,
                      const QString& Condicion = QString(), bool UsaTrim = true, bool IgnoraError = false);

  bool adodate(const QVariant& Qtype) const { return data::adodate(Qtype); }
  QString ADOComilla(const QVariant& Qtype) const { return data::ADOComilla(Qtype); }
  bool ADOText(const QVariant& Qtype) const { return data::ADOText(Qtype); }
  bool ADONumeric(const QVariant& Qtype) const { return data::ADONumeric(Qtype); }
  bool ADOCurrency(const QVariant& Qtype) const { return data::ADOCurrency(Qtype); }
  bool ADOBoolean(const QVariant& Qtype) const { return data::ADOBoolean(Qtype); }

  // ---------------------------------------------------------- statements
  void CierraRecordset(ado::Recordset& LrcsTemp);

  // Kept in the interface; they do nothing.
  void QConsulta(const QString&, QVariant&, const QString&, const QString&, const QString& = QStringLiteral("Codigo"),
                 const QVariant& = QVariant()) {}
  void QGridConsulta(const QString&, const QString&, const QString&, const QVariant& = QVariant(),
                     const QVariant& = QVariant()) {}

  QString stSTF(QString& rsName, short rnPart) const { return data::stSTF(rsName, rnPart); }
  QString AddBrackets(const QString& rObjName) const { return data::AddBrackets(rObjName); }
  QString StripConnect(const QString& rsTblName) const { return data::StripConnect(rsTblName); }
  QString StripBrackets(const QString& rsObjName) const { return data::StripBrackets(rsObjName); }
  QString StripOwner(QString& rsTblName) const { return data::StripOwner(rsTblName); }
  QString StripFileName(const QString& rsFileName) const { return data::StripFileName(rsFileName); }

  // SentenciaSQL is rewritten in place (restricted views, markers removed;
  // consumed by the Oracle script runner).
  void EjecutaConsultaSQL(QString& SentenciaSQL, long* RecordsAffected = nullptr, ado::Recordset* LRCS = nullptr);
  void EjecutaConsultaSQL(const QString& SentenciaSQL) {
    QString s = SentenciaSQL;
    EjecutaConsultaSQL(s);
  }
  void EjecutaConsultaRSQL(QString& SentenciaSQL, long* RecordsAffected = nullptr, ado::Recordset* LRCS = nullptr);
  // Returns whether LRCS is open afterwards.
  bool AbrirRecordset(QString& SentenciaSQL, ado::Recordset& LRCS, const ado::Connection* Conexionactiva = nullptr,
                      long CursorType = 0, long LockType = 1, long Options = -1, bool ConvOracle = true);
  bool AbrirRecordset(const QString& SentenciaSQL, ado::Recordset& LRCS, const ado::Connection* Conexionactiva = nullptr,
                      long CursorType = 0, long LockType = 1, long Options = -1, bool ConvOracle = true) {
    QString s = SentenciaSQL;
    return AbrirRecordset(s, LRCS, Conexionactiva, CursorType, LockType, Options, ConvOracle);
  }

  // Oracle dialect (throws ErrorArgumento where a text cannot be translated).
  QString ORACLE_Dicc(const QString& valor);

  QString pJETOLEDB40() const { return kJetOLEDB40; }
  QString pJETOLEDB35() const { return kJetOLEDB35; }
  QString pSQLOLEDB() const { return kSQLOLEDB; }

  QString SQLValue2(const QVariant& valor, const QString& Tipo = QStringLiteral("'")) const {
    return data::SQLValue2(valor, Tipo);
  }
  QString SQLValue(const QVariant& valor, const QString& Tipo = QStringLiteral("'")) const {
    return data::SQLValue(valor, Tipo);
  }

  // ---------------------------------------------------------- schema
  void AddField(const QString& Tabla, const QString& Campo, const QString& Tipo, bool PermiteNulos,
                const std::optional<QString>& ValorDefault = std::nullopt);
  bool ExisteTablaDB(const QString& Tabla);
  bool ExisteCampoDB(const QString& Tabla, const QString& Campo);
  bool VerCampoDB(const QString& Tabla, const QString& Campo, bool Agregar = true, const QString& Tipo = QString(),
                  bool PermiteNulos = false, const std::optional<QString>& ValorDefault = std::nullopt);

  QString SS_TSinonimos(const QString& sql) const;

  // ---------------------------------------------------------- errors and reconnection
  QVariant ArchivoErrores() const { return gLogErr; }
  void setArchivoErrores(const QVariant& vNewValue) { gLogErr = vNewValue.toString(); }
  // The path the error log is written to.
  QString RutaLogErrores() const;
  int TratamientoErrores(const plat::VbError& CodErr, std::optional<int> Botones = std::nullopt,
                         const std::optional<QString>& Rutina = std::nullopt);
  bool AsegurarConexion();
  bool ReintentaConectar();

 private:
  friend struct PruebaDB_Dll;

  int EvaluaErrorConexion(long numero, short& contador, const QString& rutina);
  bool IntentosReconexion(short intentos, const QString& texto);
  QString EjecutaScriptOracle(QString& script, long& registros);
  enum class Recuperacion { Reintentar, Omitir };
  // conexion: the instance whose connection ran the statement (this one
  // when null).
  Recuperacion RecuperaSentencia(char variante, short& contador, DB_Dll* conexion = nullptr);
  void PreguntaPerdidaRed();
  bool PasoDialogo();
  void LeeAdministradorEnSilencio();
  // A failure as the suite's error object, with any password masked.
  plat::VbError ErrorDe(const plat::VbError& e) const;
  plat::VbError UltimoErrorConexion() const;

  // What an instance keeps for itself besides its public variables.
  struct Interno {
    std::unique_ptr<plat::DialogoArchivos> cmdDlg;
    short contadorRecordset = 0;
    short contadorConexion = 0;
    bool preguntaEnPantalla = false;
    // Reopen attempts made by ReintentaConectar over the instance's life: how
    // often a recovery went back to the server is part of its contract.
    int reaperturas = 0;
  };
  Interno interno_;
  plat::Funciones fun_;
};

}  // namespace data
