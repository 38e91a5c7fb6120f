// Delivery settings and the percent-encoder.

#include "banco_remoto.h"
#include "remote/entrega.h"

using namespace remotetest;

// Pins down the percent-encoder with a table of inputs, then the getters for addresses and
// credentials. The settings tests write to two stores, installation values (plain or through
// GrabarSecreto) and rows in cfg.filas, and call the getters again after each change. A non-blank
// row wins over the installation value, so each expectation depends on what the same test wrote
// before it.
TEST(CodificarUrl, EncodesEachCodeUnitAsTheSuiteDoes) {
  // The rows sit on both sides of each change in length: 0x7F gives one byte and 0x80 two, 0x7FF
  // gives two and 0x800 three. The last row differs from standard UTF-8, which would give one
  // four-byte sequence: the halves D83D and DE00 become ED A0 BD and ED B8 80.
  struct Caso {
    QString entrada;
    QString salida;
  } casos[] = {
      {QString(), QString()},
      {QStringLiteral("AZaz09-._~"), QStringLiteral("AZaz09-._~")},
      {QStringLiteral(" "), QStringLiteral("%20")},
      {QStringLiteral("+=&/:"), QStringLiteral("%2B%3D%26%2F%3A")},
      {QStringLiteral("\r\n"), QStringLiteral("%0D%0A")},
      {QString(QChar(0x7F)), QStringLiteral("%7F")},
      {QString(QChar(0xF1)), QStringLiteral("%C3%B1")},  // ñ
      {QString(QChar(0x80)), QStringLiteral("%C2%80")},
      {QString(QChar(0x7FF)), QStringLiteral("%DF%BF")},
      {QString(QChar(0x800)), QStringLiteral("%E0%A0%80")},
      {QString(QChar(0x20AC)), QStringLiteral("%E2%82%AC")},  // €
      {QString(QChar(0xFFFF)), QStringLiteral("%EF%BF%BF")},
      // Outside the BMP: each half of the pair on its own, three bytes each.
      {QString::fromUcs4(U"\U0001F600"), QStringLiteral("%ED%A0%BD%ED%B8%80")},
  };
  for (const Caso& c : casos) EXPECT_EQ(remote::CodificarUrl(c.entrada), c.salida) << c.entrada.toStdString();
}

class Ajustes : public BancoRemoto {};

TEST_F(Ajustes, BaseUrlsLoseOneTrailingSlashAndBlankRowsTakeTheDefault) {
  ASSERT_TRUE(plat::GrabarValorInstalacion(QStringLiteral("Entrega/HostCore"), QStringLiteral("core.example")));
  ASSERT_TRUE(plat::GrabarValorInstalacion(QStringLiteral("Entrega/HostArchivosPublico"), QStringLiteral("pub.example")));
  EXPECT_EQ(remote::UrlCore(), QStringLiteral("https://core.example"));  // missing row
  cfg.filas[QStringLiteral("KESTCORE_URL")] = QStringLiteral("   ");
  EXPECT_EQ(remote::UrlCore(), QStringLiteral("https://core.example"));
  // Blanks go before the slash does: untrimmed, this value ends in a space and its slash would not
  // be last.
  cfg.filas[QStringLiteral("KESTCORE_URL")] = QStringLiteral(" http://a.b/ ");
  EXPECT_EQ(remote::UrlCore(), QStringLiteral("http://a.b"));
  cfg.filas[QStringLiteral("KESTCORE_URL")] = QStringLiteral("http://a.b//");
  EXPECT_EQ(remote::UrlCore(), QStringLiteral("http://a.b/"));
  EXPECT_EQ(remote::UrlArchivos(), QStringLiteral("http://pub.example:8080"));
  cfg.filas[QStringLiteral("KESTARCHIVOS_URL")] = QStringLiteral("http://x:1/");
  EXPECT_EQ(remote::UrlArchivos(), QStringLiteral("http://x:1"));
}

TEST_F(Ajustes, TheMakersWorkstationUsesTheInternalHostWhateverTheCaseOfItsName) {
  ASSERT_TRUE(plat::GrabarValorInstalacion(QStringLiteral("Entrega/HostArchivosPublico"), QStringLiteral("pub.example")));
  ASSERT_TRUE(plat::GrabarValorInstalacion(QStringLiteral("Entrega/HostArchivosInterno"), QStringLiteral("10.0.0.5")));
  // Upper case makes the stored name differ from the machine's own whenever that has small
  // letters, so the match below must ignore case.
  ASSERT_TRUE(
      plat::GrabarValorInstalacion(QStringLiteral("Entrega/EquipoInterno"), plat::gLibSistema().NombrePC().toUpper()));
  EXPECT_EQ(remote::UrlArchivos(), QStringLiteral("http://10.0.0.5:8080"));
  ASSERT_TRUE(plat::GrabarValorInstalacion(QStringLiteral("Entrega/EquipoInterno"), QStringLiteral("OTRO-EQUIPO")));
  EXPECT_EQ(remote::UrlArchivos(), QStringLiteral("http://pub.example:8080"));
}

TEST_F(Ajustes, NoCredentialIsBuiltInAndStoredOnesAreEncoded) {
  EXPECT_EQ(remote::UsuarioArchivos(), QString());
  EXPECT_EQ(remote::ClaveArchivos(), QString());
  EXPECT_EQ(remote::ApiKeyCore(), QString());
  // With no host stored the result is empty, not a bare scheme or port.
  EXPECT_EQ(remote::UrlArchivos(), QString());
  EXPECT_EQ(remote::UrlCore(), QString());
  ASSERT_TRUE(plat::GrabarValorInstalacion(QStringLiteral("Entrega/UsuarioPorDefecto"), QStringLiteral("ftpkest")));
  GrabarSecreto(QStringLiteral("PasswordPorDefecto"), QStringLiteral("57093316"));
  GrabarSecreto(QStringLiteral("ApiKeyCore"), QStringLiteral("Rq4T+Ci/Bw6="));
  EXPECT_EQ(remote::UsuarioArchivos(), QStringLiteral("ftpkest"));
  EXPECT_EQ(remote::ClaveArchivos(), QStringLiteral("57093316"));
  EXPECT_EQ(remote::ApiKeyCore(), QStringLiteral("Rq4T+Ci/Bw6="));
  EXPECT_FALSE(dir.read(QStringLiteral("program/ZQ_BACKUP.ini")).contains("57093316"));
  // A row wins over the default and is taken as it stands, apart from its edges.
  cfg.filas[QStringLiteral("KESTARCHIVOS_PASS")] = QStringLiteral(" a b ");
  EXPECT_EQ(remote::ClaveArchivos(), QStringLiteral("a b"));
}
