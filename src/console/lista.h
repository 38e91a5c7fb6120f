#pragma once
// The database list of the console: which databases the backup request
// walks. Rows come from the registered connections of BASES.TXT (ticked when
// the statistics configuration's key "BCK_" + database says "SI" for that
// server) and from the configuration rows "BCK_BASES_" + database that the
// operator added. Ticking and unticking, adding and removing write the
// configuration at once; the list itself is never saved.
//
// A tick is the word "SI" (any letter case): a value "Si - VENTAS" ticks,
// "NO - CASINO" does not. A database that cannot be reached keeps its name
// and gets a note in its status column. The status of another database is
// read from the configuration table its own session would use.
//
// The per-database login's password never goes into the configuration: the
// operator's typed password is stored, encoded, in the installation's
// credentials, and the configuration row keeps an empty "Con:" part.

#include <QList>
#include <QString>

#include <functional>

namespace console {

struct FilaLista {
  QString texto;     // the database
  QString informe;   // "Informe Backup"
  QString servidor;  // "Server"
  QString tilde;     // "si", "Si", "SI-BASE" or empty
  QString alias;     // "Alias"
  QString enTxt;     // "SI" file row, "NO" configuration row, "" added
  bool marcada = false;
};

struct ListaBases {
  QList<FilaLista> filas;
  QString seleccionadas;  // the ticked databases, ", " between them
  QString error;          // why BASES.TXT could not be read (empty: it was, or there is none)
};

// "SI" in any letter case, alone or before " - ".
bool EsMarca(const QString& valor);

// The status text of the current database: "Ultimo backup:" ... " Estado: "
// ... " Error: " ... from the main connection's configuration.
QString InformeActual();

// Test-opens DBVerificacion on a database with its stored credentials (the
// port of the server text dropped); on success `informe` gets its status
// text. False when it cannot be opened.
bool VerificarBase(const QString& base, QString servidor, QString* informe);

// The fill. `bases` is the path of BASES.TXT; `verificar` stands for
// VerificarBase (tests replace it).
ListaBases LeerBases(const QString& bases,
                     const std::function<bool(const QString&, const QString&, QString*)>& verificar = VerificarBase);

// The parts of a configuration row's auxiliary value
// "Ser: <server> Base: <database> Con: <password> Alias: <alias>".
// The database is the whole text between " Base: " and the " Con:" that
// follows it, trimmed: a name with blanks ("MI BASE") is kept whole, since
// it is also the login the backup run signs in with. When the name itself
// holds " Con:", `clave` (the row's key, "BCK_BASES_" + database) tells
// which marker ends it; without a match the first one does. A value
// without " Con:" ends the name at " Alias:" or at its end.
struct PartesBaseConfig {
  QString base, servidor, alias;
};
PartesBaseConfig LeerValorAuxBase(const QString& valorAux, const QString& clave = QString());

// The operator ticked or unticked a row: writes its keys. True when the row
// leaves the list (an unticked configuration row).
bool MarcarFila(FilaLista& fila, bool marcada);

// Adding a database ("&Agregar ").
enum class ResultadoAgregar { FaltanDatos, ValorNoValido, ConexionFallida, AliasGrabado, Agregada };
// Tests a connection with the typed server, database and password (a private
// connection: the main one stays where it is). On success: for a file row
// (`baseEnTxt`) only the alias key; otherwise the configuration row and the
// typed password among the stored credentials. `fila` receives the new row.
// A server, database or alias that the backup's generated files cannot take
// (plat::ProblemaValorGenerado: the alias and the database name each one
// file name) gives ValorNoValido, before any connection, with the reason in
// `problema`.
ResultadoAgregar AgregarBase(const QString& servidor, const QString& base, const QString& password, const QString& alias,
                             bool baseEnTxt, FilaLista* fila, QString* problema = nullptr);

// Removes the configuration row of an added database.
void EliminarBase(const QString& base);

// A connection with these parts opens (a private connection, closed again).
bool ExisteBaseDeDatos(const QString& servidor, const QString& base, const QString& usuario, const QString& password,
                       const QString& proveedor = QStringLiteral("SQLOLEDB"));

// The restore page's check: the database opens, looked up in BASES.TXT (its
// login and stored password) or with its stored credentials on the main
// connection's server; a database found only that way is appended to
// BASES.TXT. `agregada` tells whether a line was appended. A line of
// BASES.TXT without a password takes the database's stored credentials;
// when there are none either and the connection fails, `motivo` says so
// (the copy cannot be reached, which does not mean it is missing).
bool ExisteDB(const QString& rutaBases, const QString& base, bool* agregada = nullptr, QString* motivo = nullptr);

// The databases of BASES.TXT, in file order.
QStringList BasesDelArchivo(const QString& rutaBases);

}  // namespace console
