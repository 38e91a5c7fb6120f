// Connection strings: any text parses without a crash in both readers, and
// any value built into a string by the program reads back whole (names
// without their edge blanks).
#include "ado/ado.h"
#include "data/sqltexto.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString s = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const ado::ConnectionStringParts parts = ado::parseConnectionString(s);
  (void)ado::chooseBackend(parts);
  (void)ado::maskPassword(s);
  (void)data::AtributoConexion(s, QStringLiteral("Pwd"));
  // Round trip: the input as every value of a string the program builds.
  // ("#" in the server makes an Oracle string, without a server key.)
  const QString servidor = s.contains(QLatin1Char('#')) ? QStringLiteral("SRV") : s;
  const data::ParametrosConexion p{servidor, s, s, s, QString()};
  const QString built = data::CadenaConexionServidor(p);
  const ado::ConnectionStringParts back = ado::parseConnectionString(built);
  // Names lose their edge blanks, as the provider drops them; the password
  // keeps every character.
  if (back.server != servidor.trimmed() || back.database != s.trimmed() || back.user != s.trimmed() || back.password != s)
    abort();
  if (data::AtributoConexion(built, QStringLiteral("Pwd")) != s) abort();
  const QString oracle = data::CadenaConexionServidor({QStringLiteral("#ORA"), s, s, s, QString()});
  if (ado::parseConnectionString(oracle).password != s) abort();
  // The ODBC string keeps the password whole too.
  const ado::ConnectionStringParts odbc = ado::parseConnectionString(
      ado::sqlServerOdbcString(back, QStringLiteral("FreeTDS")));
  if (odbc.password != s) abort();
  return 0;
}
