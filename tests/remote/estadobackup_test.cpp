// The backup-status report.

#include "banco_remoto.h"
#include "remote/entrega.h"
#include "remote/estadobackup.h"
#include "remote/kestarchivos.h"
#include "support/manual_clock.h"

#include <QUrl>
#include <QUrlQuery>

using namespace remotetest;

namespace {

// Checks the backup-status form from its bytes to its arrival at a local service. Campos gives
// sixteen values in the order of the field names, with reserved characters, a line break and empty
// texts among them; CuerpoEstadoBackup adds the time as the seventeenth field and
// ReportarEstadoBackup posts the body. The Estado tests steer the report by rewriting rows in
// cfg.filas, and judge it by the returned bool, the exchanges in obs and the requests the service
// recorded. The service must be started and handed to UsarServicio before a report can reach it.
QStringList Campos() {
  return {QStringLiteral("C01"),
          QStringLiteral("SRV\\SQL2019"),
          QStringLiteral("VENTAS"),
          QStringLiteral("COMPLETO"),
          QStringLiteral("ADVERTENCIA"),
          QStringLiteral("Backup SQL correcto, pero fallo la subida: a=1 & b | ñ\r\nfin"),
          QStringLiteral("EQUIPO"),
          QString(),
          QString(),
          QStringLiteral("15.0/Express"),
          QStringLiteral("Linux 6.1"),
          QStringLiteral("1.234,5"),
          QStringLiteral("10.5"),
          QStringLiteral("100"),
          QStringLiteral("0.1234"),
          QStringLiteral("2000")};
}

}  // namespace

TEST(CuerpoEstadoBackup, SeventeenFieldsByteForByte) {
  // Empty values keep their name and "=", so the number of fields never depends on the data.
  // Numbers travel as the text they came in: "1.234,5" only has its comma escaped, to "1.234%2C5".
  const QByteArray esperado =
      "idCliente=C01&dbServidor=SRV%5CSQL2019&dbNombre=VENTAS&tipoBackup=COMPLETO&resultado=ADVERTENCIA"
      "&mensaje=Backup%20SQL%20correcto%2C%20pero%20fallo%20la%20subida%3A%20a%3D1%20%26%20b%20%7C%20%C3%B1%0D%0Afin"
      "&hostCliente=EQUIPO&usuarioSql=&instanciaSql=&versionSql=15.0%2FExpress&sistemaOperativo=Linux%206.1"
      "&tamanioBaseMB=1.234%2C5&espacioLibreDiscoGB=10.5&espacioTotalDiscoGB=100&espacioLibreDiscoBckGB=0.1234"
      "&espacioTotalDiscoBckGB=2000&fechaHoraBackup=2026-03-01%2014%3A05%3A09";
  EXPECT_EQ(remote::CuerpoEstadoBackup(Campos(), QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9))), esperado);
}

class Estado : public BancoRemoto {
 protected:
  // The service starts here and not in SetUp because some tests need extra arguments. A failed
  // ASSERT leaves only this helper, so UsarServicio is skipped but the calling test goes on.
  void Arrancar(const QStringList& extra = {}) {
    ASSERT_TRUE(fixture.start(dir.file(QStringLiteral("servicio")), extra)) << fixture.errors().toStdString();
    UsarServicio(fixture);
  }
  testsupport::HttpFixture fixture;
};

TEST_F(Estado, TheReportArrivesWithItsKeyAndDecodesIntact) {
  Arrancar();
  // A fixed clock lets the test rebuild the very body that was sent; with the real one the second
  // could change between the two calls.
  ManualClock reloj(QDateTime(QDate(2026, 3, 1), QTime(2, 0, 7)));
  plat::ScopedClock g(reloj);
  ASSERT_TRUE(remote::ReportarEstadoBackup(Campos()));
  ASSERT_EQ(obs.vistas.size(), 1);
  const QByteArray cuerpo = remote::CuerpoEstadoBackup(Campos(), reloj.now());
  // The whole header is compared, order included. Content-Length counts the encoded body, where
  // "ñ" takes six bytes as %C3%B1.
  EXPECT_EQ(obs.vistas[0].cabecera,
            "POST /api/vb6/backup-status HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(fixture.port()) +
                "\r\nContent-Type: application/x-www-form-urlencoded\r\nX-Api-Key: clave-api-prueba\r\nContent-Length: " +
                QByteArray::number(cuerpo.size()) + "\r\n\r\n");
  const QByteArray log = fixture.log();
  EXPECT_TRUE(log.contains(cuerpo));
  // The service's log keeps no key.
  EXPECT_TRUE(log.contains("\nX-Api-Key: ****\n")) << log.constData();
  EXPECT_FALSE(log.contains(kApiKey.toUtf8()));
  // Form decoding gives back every value, "&", "=" and line breaks included.
  const QUrlQuery q(QString::fromLatin1(cuerpo));
  const QStringList nombres = remote::CamposEstadoBackup();
  // Stops at 16 because Campos has no value for the time, which is checked on its own below.
  // FullyDecoded is needed to turn every escape back, line breaks included.
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(q.queryItemValue(nombres[i], QUrl::FullyDecoded), Campos()[i]) << nombres[i].toStdString();
  EXPECT_EQ(q.queryItemValue(QStringLiteral("fechaHoraBackup"), QUrl::FullyDecoded), QStringLiteral("2026-03-01 02:00:07"));
}

TEST_F(Estado, OnlyTwoHundredsAreSuccess) {
  struct Caso {
    const char* forzado;
    bool ok;
  } casos[] = {{"status=204", true},  {"status=299", true},  {"status=302", false},
               {"status=403", false}, {"status=500", false}, {"status=199", false}};
  // The forced status is a start argument, so each row gets a service and a folder of its own.
  for (const Caso& c : casos) {
    testsupport::HttpFixture f;
    ASSERT_TRUE(
        f.start(dir.file(QString::fromLatin1(c.forzado)), {QStringLiteral("--force"), QString::fromLatin1(c.forzado)}));
    UsarServicio(f);
    EXPECT_EQ(remote::ReportarEstadoBackup(Campos()), c.ok) << c.forzado;
  }
}

TEST_F(Estado, FailuresAreSilentFalse) {
  Arrancar();
  cfg.filas[QStringLiteral("KESTCORE_BACKUP_APIKEY")] = QStringLiteral("otra");
  EXPECT_FALSE(remote::ReportarEstadoBackup(Campos()));  // 401
  cfg.filas[QStringLiteral("KESTCORE_BACKUP_APIKEY")] = QStringLiteral("a\r\nX-Otro: 1");
  EXPECT_FALSE(remote::ReportarEstadoBackup(Campos()));  // refused before sending
  // The one request is the one answered 401: the key with a line break, which would have added a
  // header of its own, never left.
  EXPECT_EQ(fixture.requests().size(), 1);
  // Nothing listens on this port, so the connection itself fails.
  cfg.filas[QStringLiteral("KESTCORE_URL")] = QStringLiteral("http://127.0.0.1:%1").arg(testsupport::FreePort());
  EXPECT_FALSE(remote::ReportarEstadoBackup(Campos()));
  cfg.filas[QStringLiteral("KESTCORE_URL")] = QStringLiteral("ftp://127.0.0.1/");
  EXPECT_FALSE(remote::ReportarEstadoBackup(Campos()));
  EXPECT_TRUE(prompts->asked().empty());
}

TEST_F(Estado, AServiceThatNeverAnswersEndsAtTheReceiveTimeOut) {
  Arrancar({QStringLiteral("--hang"), QStringLiteral("status")});
  EXPECT_FALSE(remote::ReportarEstadoBackup(Campos()));
  ASSERT_EQ(obs.vistas.size(), 1);
  // An exchange that was begun and failed is recorded with its error; a refusal before sending
  // leaves obs.vistas empty.
  EXPECT_TRUE(obs.vistas[0].error);
}

TEST_F(Estado, AnHttpsAddressNeverFallsBackToPlainHttp) {
  // A plain-HTTP peer on an https address: the TLS handshake fails, nothing is sent.
  Arrancar();
  // Replaces the address set by Arrancar but keeps its port, so a second try over plain HTTP would
  // show up in the service's requests.
  cfg.filas[QStringLiteral("KESTCORE_URL")] = QStringLiteral("https://127.0.0.1:%1").arg(fixture.port());
  EXPECT_FALSE(remote::ReportarEstadoBackup(Campos()));
  EXPECT_TRUE(fixture.requests().isEmpty());
}

// The API key and the file service's password go only to an https address
// or to this machine's loopback: any other host a row names gets nothing,
// and the refusal names the setting.
TEST_F(Estado, SecretsNeverGoInClearToAHostARowNames) {
  Arrancar();
  // The refused loopback rows carry the port of the running service, so a request let through by
  // mistake would arrive there and fail the last check.
  const QString puerto = QString::number(QUrl(fixture.baseUrl()).port());
  // The host must match as a whole: "127.0.0.1.invalid" merely begins like the loopback. The
  // scheme counts too, so the loopback address is refused with ftp or with no scheme.
  const struct {
    QString url;
    bool admitida;
  } casos[] = {
      {"http://127.0.0.1:" + puerto, true},
      {"http://localhost:" + puerto, true},
      {"https://core.example", true},
      {"http://core.invalid:" + puerto, false},
      {"http://127.0.0.1.invalid:" + puerto, false},
      {"ftp://127.0.0.1:" + puerto, false},
      {"127.0.0.1:" + puerto, false},
  };
  for (const auto& c : casos) EXPECT_EQ(remote::DestinoDeSecretos(c.url), c.admitida) << c.url.toStdString();
  for (const auto& c : casos) {
    if (c.admitida) continue;
    SCOPED_TRACE(c.url.toStdString());
    // Cleared for each row, so the check for emptiness below covers just this row's report and
    // login.
    obs.vistas.clear();
    cfg.filas[QStringLiteral("KESTCORE_URL")] = c.url;
    cfg.filas[QStringLiteral("KESTARCHIVOS_URL")] = c.url;
    remote::ReiniciarSesionArchivos();
    EXPECT_FALSE(remote::ReportarEstadoBackup(Campos()));
    EXPECT_FALSE(remote::LoginArchivos());
    EXPECT_TRUE(remote::UltimoErrorArchivos().contains(QStringLiteral("KESTARCHIVOS_URL")))
        << remote::UltimoErrorArchivos().toStdString();
    EXPECT_TRUE(obs.vistas.isEmpty()) << obs.lineas().join(u'\n').toStdString();
  }
  EXPECT_TRUE(fixture.requests().isEmpty()) << fixture.requests().join(u'\n').toStdString();
}
