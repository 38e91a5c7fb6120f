#pragma once
// The texts the data-access class builds, as pure functions: connection
// strings, the restricted-view rewriting, the lookup SELECTs, SQL literals,
// type classifiers, SQL name helpers and the texts of its messages and
// error log. Kept apart from the connection so each can be checked as text.

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

namespace data {

// ------------------------------------------------------------ connection strings

inline const QString kJetOLEDB40 = QStringLiteral("Microsoft.Jet.OLEDB.4.0");
inline const QString kJetOLEDB35 = QStringLiteral("Microsoft.Jet.OLEDB.3.51");
inline const QString kSQLOLEDB = QStringLiteral("SQLOLEDB");
inline const QString kOraOLEDB = QStringLiteral("OraOLEDB.Oracle.1");

// A value as it goes into a connection string. Plain values go in as they
// stand; a value that would be read back otherwise (a ";" in it, a first
// character that opens a quote or brace or is "=", which would read as a
// doubled "=" of the key) is braced by the ODBC rules, "{" + value with "}"
// doubled + "}", so a name or password can never add attributes of its own
// (AtributoConexion, ado::parseConnectionString).
// ValorConexion (names: server, database, login, provider): blanks at its
// edges are not kept; the readers drop them, as the provider does. A braced
// name is braced without them.
// ValorConexionClave (passwords): blanks at its edges are part of it, so a
// password with one is braced and reads back whole.
QString ValorConexion(const QString& value);
QString ValorConexionClave(const QString& value);

struct ParametrosConexion {
  QString servidor;  // "#" anywhere marks an Oracle data source
  QString dbName;
  QString usuario;
  QString password;
  QString extended;  // appended at the very end of SQL Server strings
};

// The string OpenServerADODB builds: Oracle when the server carries "#",
// SQL Server otherwise (with "Connect Timeout=5;" unless the text already
// names one).
QString CadenaConexionServidor(const ParametrosConexion& p);

// What OpenServerADODB opens with: the given string, or (when it is blank)
// the built one.
QString CadenaConexionApertura(const QString& connString, const ParametrosConexion& p);

// The string OpenLocalADODB builds for a Jet database file.
QString CadenaConexionJet(const QString& proveedor, const QString& dbName, const QString& cadenaId, const QString& cadenaPwd,
                          const QString& usuario, const QString& password, const QString& extended);
// The database-password clause appended after a Jet 3031 error: from the
// stored password (no leading blank) or from the operator's answer (with
// one).
QString ClausulaPasswordJet(const QString& password, bool delOperador);

// The value of one attribute of a connection string (case-insensitive key,
// quoted or braced values unquoted); nullopt when absent.
std::optional<QString> AtributoConexion(const QString& connString, const QString& key);
// A connection is an Oracle one by its provider, never because some other
// value (a name, a password) happens to contain the word.
bool EsConexionOracle(const QString& connString);
bool EsProveedorOracle(const QString& provider);

// What ReintentaConectar opens with: the string, with ";Connect Timeout=5"
// added unless it names a connect time-out already.
QString CadenaReconexion(const QString& connString);

// ------------------------------------------------------------ restricted views

// Removes every "@Admin_" marker (any case).
QString QuitaMarcas(QString sql);
// The restricted-view rewriting for a user who is (or is not) an
// administrator, with the MV_ASIENTOS confidentiality switch.
QString SS_TSinonimos(const QString& sql, bool esAdmin, bool confidencialidad);
// What EjecutaConsultaSQL runs: only statements that both create and drop
// an object, and delete nothing, read the restricted views.
QString PreparaSentenciaEjecucion(const QString& sql, bool esAdmin, bool confidencialidad);
// Empties a statement that only makes sense on SQL Server ("SET NOCOUNT",
// "IF NOT EXIST"); returns it.
QString& DescartaSentenciaSQLServer(QString& sql);

// ------------------------------------------------------------ lookup statements

QString SentenciaBuscaMaximo(const QString& tabla, const QString& campo, const std::optional<QString>& condicion);
QString SentenciaBuscaMinimo(const QString& tabla, const QString& campo, const std::optional<QString>& condicion);
QString SentenciaBuscaUltimoCodigo(const QString& tabla, const QString& campo, const QString& condicion);
// The article-code rule of BuscaMaximo: the condition extended to skip codes
// that begin with "0".
QString CondicionSinCeros(const std::optional<QString>& condicion);

// Throws ErrorArgumento when a value that must be a complete SQL literal
// (type codes 7 and "other") is anything else.
QString SentenciaExisteEnTabla(const QString& tabla, const QString& valor, const QString& campo, const QVariant& tipodato,
                               const QString& condicion);
QString SentenciaExisteEnTablaST(const QString& tabla, const QString& valor, const QString& campo, const QVariant& tipodato,
                                 const QString& condicion);
QString SentenciaDatosTabla(const QString& tabla, const QString& valor, const QString& campo, const QVariant& tipodato,
                            const QString& condicion, bool usaTrim);

// The body of a quoted text literal: every single quote doubled.
QString Comillas(const QString& s);
// True for one complete SQL literal: a quoted text (optionally N'...') with
// its inner quotes doubled, a number, NULL, or a #date# without inner "#".
bool EsLiteralSQL(const QString& text);

// ------------------------------------------------------------ literals and types

// The SQL literal of a value. Tipo "'" (default): quoted text, NULL for
// Null; "@": a number with "." as decimal separator, 0 for Null or blank;
// any other: the plain text, NULL for Null.
QString SQLValue(const QVariant& valor, const QString& tipo = QStringLiteral("'"));
QString SQLValue2(const QVariant& valor, const QString& tipo = QStringLiteral("'"));

bool adodate(const QVariant& qtype);
bool ADOText(const QVariant& qtype);
bool ADONumeric(const QVariant& qtype);
bool ADOCurrency(const QVariant& qtype);
bool ADOBoolean(const QVariant& qtype);
QString ADOComilla(const QVariant& qtype);

// ------------------------------------------------------------ SQL name helpers

QString StripOwner(QString& rsTblName);
QString stSTF(QString& rsName, short rnPart);
QString AddBrackets(const QString& rObjName);
// Throw ErrorArgumento where the name asks for a negative length.
QString StripConnect(const QString& rsTblName);
QString StripBrackets(const QString& rsObjName);
QString StripFileName(const QString& rsFileName);

// ------------------------------------------------------------ messages and log

// Text of the connection-error box of OpenServerADODB.
QString TextoErrorConexion(const QString& estadoSql, long numero, const QString& descripcion, long codigoNativo,
                           const QString& proceso, const QString& servidorPrincipal, const QString& usuarioPrincipal);
// The network-loss question of the statement-level recovery.
QString TextoPerdidaRed(const QString& dbPrincipal, const QString& servidorPrincipal);
// The lost-connection question of EvaluaErrorConexion.
QString TextoPerdidaConexion(const QString& servidorPrincipal);

// TratamientoErrores: message, title and routine part.
QString MensajeTratamiento(long numero, const QString& descripcion);
QString ParteRutina(const std::optional<QString>& rutina);
QString TituloTratamiento(const QString& source, const std::optional<QString>& rutina);
// 4 "Reintentar", 5 "Ignorar", 3 "Abortar", 2 "Cancelar", 6 "Sí", 7 "No",
// anything else empty.
QString PalabraRespuesta(int answer);
// One line of QXERR.LOG, CR LF included.
QString LineaLogErrores(const QDateTime& cuando, const QString& parteRutina, const QString& mensaje, int respuesta);

// The text with the password (and any "Pwd=" / "Password=" value of a
// connection string in it) masked, for anything shown or logged.
QString OcultaSecretos(QString text, const QString& password);

}  // namespace data
