// The one check of values that reach the backup's generated files.

#include "platform/valorgenerado.h"

#include <gtest/gtest.h>

namespace {

using plat::ClaseValor;

TEST(ValorGenerado, RefusesWhatWouldEndALineQuoteOrRedirectAndPathsOutOfAName) {
  struct Caso {
    QString valor;
    ClaseValor clase;
    const char* dice;  // nullptr: accepted
  } casos[] = {
      {"/srv/mis backups/VENTAS", ClaseValor::Carpeta, nullptr},
      {"C:\\Backups\\100% & Co (1)", ClaseValor::Carpeta, nullptr},
      {"/srv/o'brien/^{};", ClaseValor::Carpeta, nullptr},
      {"", ClaseValor::Carpeta, nullptr},
      {"/srv/bck\r\nCOPY x y", ClaseValor::Carpeta, "retorno de carro"},
      {"/srv/bck\nDEL x", ClaseValor::Carpeta, "salto de linea"},
      {QString("/srv/bck") + QChar(0x2028) + "x", ClaseValor::Carpeta, "salto de linea"},
      {"/srv/b\tck", ClaseValor::Carpeta, "tabulador"},
      {QString("/srv/b") + QChar(0x1b) + "ck", ClaseValor::Carpeta, "caracter de control"},
      {"sh\" -c \"id\" \"y", ClaseValor::Carpeta, "el caracter \""},
      {"/srv/bck >/etc/x", ClaseValor::Carpeta, "el caracter >"},
      {"/srv/bck <x", ClaseValor::Carpeta, "el caracter <"},
      {"/srv/bck | x", ClaseValor::Carpeta, "el caracter |"},
      {"/srv/*", ClaseValor::Carpeta, "el caracter *"},
      {"/srv/b?", ClaseValor::Carpeta, "el caracter ?"},
      {"VENTAS 2024.v1", ClaseValor::NombreArchivo, nullptr},
      {"...", ClaseValor::NombreArchivo, nullptr},
      {"../x", ClaseValor::NombreArchivo, "el caracter /"},
      {"..\\x", ClaseValor::NombreArchivo, "el caracter \\"},
      {"..", ClaseValor::NombreArchivo, "no es un nombre de archivo"},
      {" . ", ClaseValor::NombreArchivo, "no es un nombre de archivo"},
      {"PC1\\SQLEXPRESS", ClaseValor::Texto, nullptr},
      {"tcp:host,1433 *?", ClaseValor::Texto, nullptr},
      {"host\" -Q \"x", ClaseValor::Texto, "el caracter \""},
      {"host\r\n", ClaseValor::Texto, "retorno de carro"},
      // What Windows-1252 holds passes; what it cannot would become "?".
      {QString::fromUtf8("/srv/año €uro"), ClaseValor::Carpeta, nullptr},
      {QString::fromUtf8("/srv/bck\u2713"), ClaseValor::Carpeta, "U+2713"},
      {QString::fromUtf8("VENTAS_\u4e2d"), ClaseValor::NombreArchivo, "U+4e2d"},
      {QString::fromUtf8("host\u0394"), ClaseValor::Texto, "U+0394"},
  };
  for (const Caso& c : casos) {
    const auto p = plat::ProblemaValorGenerado("CAMPO", c.valor, c.clase);
    // The assertion ends the test at the first row with the wrong verdict, so below it a problem
    // is present exactly when the row has a fragment to look for.
    ASSERT_EQ(p.has_value(), c.dice != nullptr) << c.valor.toStdString();
    if (!p) continue;
    // The match is case-sensitive, so code points must be reported with lower-case hex digits, as
    // in U+4e2d.
    EXPECT_TRUE(p->contains(QLatin1String(c.dice))) << p->toStdString();
    EXPECT_TRUE(p->contains("\"CAMPO\"")) << p->toStdString();
  }
}

}  // namespace
