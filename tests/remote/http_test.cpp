// The keep-connection routine of a long request: what it throws.

#include "remote/http.h"

#include "platform/clock.h"
#include "platform/finprograma.h"
#include "platform/folders.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>

#include <stdexcept>

namespace {

// A monotonic count that runs a minute ahead on every few reads, so the
// once-a-minute routine comes round within a real second.
class RelojApurado final : public plat::Clock {
 public:
  QDateTime now() const override { return QDateTime::currentDateTime(); }
  qint64 monotonicMs() const override { return ms_ += 20000; }

 private:
  mutable qint64 ms_ = 0;
};

// A request to a peer that takes the connection and never answers; it ends
// at the receive time-out of the fast clock.
remote::PeticionHttp PeticionSinRespuesta(const QTcpServer& mudo) {
  remote::PeticionHttp p;
  p.url = QStringLiteral("http://127.0.0.1:%1/lento").arg(mudo.serverPort());
  p.tiempos = {5000, 5000, 5000000, 400000};
  return p;
}

TEST(EnviarHttpMantenerConexion, UnaFallaQuedaEnElLogYLaEsperaSigue) {
  testsupport::TempDir dir(true);
  QTcpServer mudo;
  ASSERT_TRUE(mudo.listen(QHostAddress::LocalHost));
  RelojApurado reloj;
  plat::ScopedClock guarda(reloj);

  remote::PeticionHttp p = PeticionSinRespuesta(mudo);
  int llamadas = 0;
  p.mantenerConexion = [&] {
    ++llamadas;
    throw std::runtime_error("servidor caido");
  };
  const remote::RespuestaHttp r = remote::EnviarHttp(p);
  EXPECT_GE(llamadas, 2);  // the wait went on after the first failure
  EXPECT_EQ(r.error.number, remote::errhttp::kTiempoAgotado);
  QFile log(plat::tempFolder() + "/QXERR.LOG");
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QByteArray texto = log.readAll();
  EXPECT_TRUE(texto.contains("EnviarHttp")) << texto.toStdString();
  EXPECT_TRUE(texto.contains("servidor caido")) << texto.toStdString();
}

TEST(EnviarHttpMantenerConexion, ElFinDelProgramaTerminaLaPeticionYLlegaAlQueLlama) {
  testsupport::TempDir dir(true);
  QTcpServer mudo;
  ASSERT_TRUE(mudo.listen(QHostAddress::LocalHost));
  RelojApurado reloj;
  plat::ScopedClock guarda(reloj);

  remote::PeticionHttp p = PeticionSinRespuesta(mudo);
  p.mantenerConexion = [] { throw plat::FinPrograma{7}; };
  try {
    remote::EnviarHttp(p);
    ADD_FAILURE() << "the end of the program was swallowed";
  } catch (const plat::FinPrograma& fin) {
    EXPECT_EQ(fin.codigo, 7);
  }
}

}  // namespace
