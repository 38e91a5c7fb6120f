#pragma once
// BASES.TXT, the registered connections that the suite's programs share: one
// entry per database and server, five comma-separated fields per entry
// (description, database, login, encoded password, server), Windows-1252
// text with CR LF line ends.
//
// The server field may start with "#" (an Oracle data source) and may end in
// "/address:port" or ":port". Other programs and people write the file too,
// so the reader takes what they write: fields counted across line ends,
// quoted fields with commas inside, CR LF or a lone CR (or a lone LF, for a
// file edited on Linux) as line end.

#include "platform/vberror.h"

#include <QString>

#include <optional>

namespace data {

struct EntradaBase {
  QString descripcion;
  QString baseDatos;
  QString login;
  QString password;  // encoded (plat::Funciones::Encriptar)
  QString servidor;
};

// Reads entries one after the other, five fields each, as the suite's
// programs do with their line-input routine:
//  - a field ends at a comma or a line end; blanks before it are skipped and
//    blanks after an unquoted field dropped;
//  - a field that starts with a double quote runs to the closing quote and
//    may hold commas; what follows the closing quote up to the next comma or
//    line end is dropped;
//  - an empty line is one empty field;
//  - fields are counted across line ends, so a line with four fields takes
//    its fifth from the next line, and a sixth field starts the next entry.
class LectorBases {
 public:
  explicit LectorBases(QString texto);

  // The file as text (Windows-1252). nullopt and *error set when it cannot be
  // read (53 when it does not exist; 75 when it is not a regular file or is
  // larger than plat::kSettingsFileLimit).
  static std::optional<LectorBases> Abrir(const QString& ruta, plat::VbError* error = nullptr);

  // No more text to read.
  bool Fin() const;

  // The next entry. False with error 62 ("Input past end of file") when the
  // text ends before its fifth field; the fields read until then stay in
  // *entrada and the rest are empty.
  bool Leer(EntradaBase* entrada, plat::VbError* error = nullptr);

 private:
  bool LeerCampo(QString* campo);

  QString texto_;
  qsizetype pos_ = 0;
};

// The program folder's BASES.TXT as the connection dialog uses it: the file
// of that name whatever its letter case, or the exact spelling when there is
// none yet.
QString RutaBasesPrograma();

// Module settings of the writer. gArchivoBases: the file it appends to; blank
// means the program folder's BASES.TXT, which is stored here on first use.
// gPuertoBases: the port written after ":" at the end of the server field
// (nothing in this program sets it).
QString& gArchivoBases();
QString& gPuertoBases();

// True when the text can stand as one field of an entry: Windows-1252 only,
// no comma, double quote or control character (line breaks included).
bool ValorCampoBasesValido(const QString& valor);

// What AgregarBaseArchivo writes for an entry: the fields trimmed and joined
// by commas, the server preceded by "#" for Oracle and followed by the
// suffix ("/address:port" when an address is given, ":port" when only a port
// is, nothing when neither). `passwordCodificado` is already encoded.
QString LineaEntradaBase(const QString& descripcion, const QString& baseDatos, const QString& login,
                         const QString& passwordCodificado, const QString& servidor, const QString& direccion, bool oracle,
                         const QString& puerto);

// Appends one entry to the file at `ruta` (found without regard to letter
// case; created with mode 0600 when missing). The password is encoded here;
// the plain one is never written. When the file's last line does not end in
// a line break, a single CR goes in front of the new line so the two entries
// stay apart. Values that cannot be stored so that they read back the same
// (ValorCampoBasesValido) are refused with error 5 and nothing is written;
// file errors come back with the language's file error numbers.
plat::VbError AgregarEntradaBases(const QString& ruta, const QString& descripcion, const QString& baseDatos,
                                  const QString& login, const QString& password, const QString& servidor,
                                  const QString& direccion, bool oracle, const QString& puerto);

// The writer of the registered-connections file with its module settings:
// appends to gArchivoBases (set to the program folder's BASES.TXT when
// blank) with gPuertoBases as the port. The error, if any, is the caller's
// to handle.
plat::VbError AgregarBaseArchivo(const QString& descripcion, const QString& baseDatos, const QString& login,
                                 const QString& password, const QString& servidor, const QString& direccion, bool& oracle);

}  // namespace data
