// CanalFtp against a scripted peer on loopback: what a real server rarely
// does on demand (replies split across packets, a reply that never comes, a
// passive address elsewhere, a cut answered with 426).

#include "remote/canalftp.h"
#include "remote/cftp.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QByteArrayList>
#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <thread>

using remote::CanalFtp;
using remote::FalloFtp;
using remote::RespuestaFtp;

namespace {

// A listening socket on 127.0.0.1 and its port.
int Escuchar(int* puerto) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t l = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), l) != 0 || ::listen(fd, 4) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l) != 0)
    return -1;
  *puerto = ntohs(a.sin_port);
  return fd;
}

// A peer never hangs a test: it waits 5 s at most for a connection or a
// byte (-1 when none came).
int Aceptar(int escucha) {
  pollfd p{escucha, POLLIN, 0};
  if (::poll(&p, 1, 5000) != 1) return -1;
  const int fd = ::accept(escucha, nullptr, nullptr);
  timeval t{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
  return fd;
}

void Enviar(int fd, const QByteArray& b) { (void)::send(fd, b.constData(), size_t(b.size()), MSG_NOSIGNAL); }

QByteArray Linea(int fd) {
  QByteArray l;
  char c = 0;
  while (::recv(fd, &c, 1, 0) == 1 && c != '\n') l += c;
  return l.trimmed();
}

// The peer: accepts one control connection and runs the script on it in a
// thread of its own.
class Par {
 public:
  explicit Par(std::function<void(int control)> guion) {
    escucha_ = Escuchar(&puerto_);
    hilo_ = std::thread([this, guion] {
      const int c = Aceptar(escucha_);
      // One connection only: a second one is refused.
      ::close(escucha_);
      escucha_ = -1;
      ASSERT_GE(c, 0) << "the client never connected";
      guion(c);
      ::close(c);
    });
  }
  ~Par() {
    hilo_.join();
    if (escucha_ >= 0) ::close(escucha_);
  }
  int puerto() const { return puerto_; }

 private:
  int escucha_ = -1;
  int puerto_ = 0;
  std::thread hilo_;
};

// "STOR /f" of the four bytes "hola" in active mode; `dado` turns true
// once they are handed over.
FalloFtp SubirHola(CanalFtp& canal, bool& dado, RespuestaFtp* final) {
  return canal.transferir(
      "STOR /f", false,
      [&](char* buf, qint64) -> qint64 {
        if (dado) return 0;
        dado = true;
        std::memcpy(buf, "hola", 4);
        return 4;
      },
      {}, final);
}

}  // namespace

TEST(CanalFtp, RepliesSplitAcrossPacketsAndLinesAreReadWholeAndInjectedCommandsNeverLeave) {
  Par par([](int c) {
    Enviar(c, "220-bienvenido\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Enviar(c, "220 listo\r\n");
    EXPECT_EQ(Linea(c), QByteArray("NOOP"));
    Enviar(c, "200-uno\r\n201 otro codigo no termina\r\n 200 sangrada tampoco\r\n200");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Enviar(c, " fin\r\n");
    // The refused command never arrives: the next line is the one after it.
    EXPECT_EQ(Linea(c), QByteArray("PWD"));
    Enviar(c, "257 \"/\"\r\n");
    EXPECT_EQ(Linea(c), QByteArray("NOOP"));
    Enviar(c, "200\r\n");  // a bare code is a whole reply
  });
  CanalFtp canal;
  ASSERT_FALSE(canal.conectar("127.0.0.1", par.puerto()).hay());
  RespuestaFtp r;
  ASSERT_FALSE(canal.orden("NOOP", &r).hay());
  EXPECT_EQ(r.codigo, 200);
  EXPECT_EQ(r.texto, QByteArray("200-uno\r\n201 otro codigo no termina\r\n 200 sangrada tampoco\r\n200 fin\r\n"));
  EXPECT_EQ(canal.orden("DELE a\r\nRMD /", &r).codigo, 12004);
  ASSERT_FALSE(canal.orden("PWD", &r).hay());
  EXPECT_EQ(r.codigo, 257);
  canal.tiempos.respuestaMs = 2000;
  ASSERT_FALSE(canal.orden("NOOP", &r).hay());
  EXPECT_EQ(r.codigo, 200);
  EXPECT_TRUE(canal.abierto());
}

// A server that greets with anything but 220 (after an optional 120) is
// refused, with its reply, and the channel closed.
TEST(CanalFtp, OnlyAReadyGreetingOpensTheChannel) {
  struct {
    QByteArray saludo;
    long codigo;
  } casos[] = {{"120 un momento\r\n220 listo\r\n", 0}, {"530 no aqui\r\n", 12003}, {"120 un momento\r\n421 no\r\n", 12003}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.saludo.toStdString());
    Par par([&c](int s) {
      Enviar(s, c.saludo);
      Linea(s);  // until the client closes
    });
    CanalFtp canal;
    const FalloFtp f = canal.conectar("127.0.0.1", par.puerto());
    EXPECT_EQ(f.codigo, c.codigo) << f.detalle.toStdString();
    EXPECT_EQ(canal.abierto(), c.codigo == 0);
    if (c.codigo) {
      EXPECT_TRUE(f.detalle.contains(QString::fromLatin1(c.saludo.right(8).trimmed()))) << f.detalle.toStdString();
    }
    canal.cerrar();
  }
}

// A reply that does not come in time closes the channel; so does 421.
TEST(CanalFtp, ASilentServerOrA421ClosesTheChannel) {
  for (const bool silencio : {true, false}) {
    SCOPED_TRACE(silencio ? "silencio" : "421");
    Par par([silencio](int c) {
      Enviar(c, "220 listo\r\n");
      EXPECT_EQ(Linea(c), QByteArray("NOOP"));
      if (!silencio) Enviar(c, "421 cerrando\r\n");
      Linea(c);  // until the client closes
    });
    CanalFtp canal;
    canal.tiempos.respuestaMs = 300;
    ASSERT_FALSE(canal.conectar("127.0.0.1", par.puerto()).hay());
    RespuestaFtp r;
    const FalloFtp f = canal.orden("NOOP", &r);
    EXPECT_EQ(f.codigo, silencio ? 12002 : 0);
    EXPECT_EQ(r.codigo, silencio ? 0 : 421);
    EXPECT_FALSE(canal.abierto());
  }
}

// The passive address a server names is never used: the data connection
// goes to the control connection's address (here the named one is
// unreachable, so a client that followed it would fail).
TEST(CanalFtp, PassiveModeConnectsOnlyToTheControlConnectionsAddress) {
  int puertoDatos = 0;
  const int escuchaDatos = Escuchar(&puertoDatos);
  Par par([&](int c) {
    Enviar(c, "220 listo\r\n");
    EXPECT_EQ(Linea(c), QByteArray("EPSV"));
    Enviar(c, "500 no\r\n");
    EXPECT_EQ(Linea(c), QByteArray("PASV"));
    Enviar(c, QStringLiteral("227 Entering Passive Mode (192,0,2,1,%1,%2).\r\n")
                  .arg(puertoDatos / 256)
                  .arg(puertoDatos % 256)
                  .toLatin1());
    EXPECT_EQ(Linea(c), QByteArray("RETR /f"));
    const int d = Aceptar(escuchaDatos);
    Enviar(c, "150 va\r\n");
    Enviar(d, "los datos");
    ::close(d);
    Enviar(c, "226 hecho\r\n");
    // EPSV is not asked again on this connection.
    EXPECT_EQ(Linea(c), QByteArray("PASV"));
    Enviar(c, "227 (192,0,2,1,1,1)\r\n");
    Linea(c);
  });
  CanalFtp canal;
  canal.tiempos.conectarMs = 2000;
  ASSERT_FALSE(canal.conectar("127.0.0.1", par.puerto()).hay());
  QByteArray recibido;
  RespuestaFtp final;
  const FalloFtp f = canal.transferir(
      "RETR /f", true, {},
      [&](const char* d, qint64 n) {
        recibido.append(d, qsizetype(n));
        return true;
      },
      &final);
  EXPECT_FALSE(f.hay()) << f.detalle.toStdString();
  EXPECT_EQ(recibido, QByteArray("los datos"));
  EXPECT_EQ(final.codigo, 226);
  canal.transferir(
      "RETR /g", true, {}, [](const char*, qint64) { return true; }, &final);
  canal.cerrar();
  ::close(escuchaDatos);
}

// An upload the server cuts and answers with 426: the transfer fails as
// cut, with the reply, and the channel goes on serving commands.
TEST(CanalFtp, AnUploadTheServerCutsLeavesTheChannelOpen) {
  int puertoDatos = 0;
  const int escuchaDatos = Escuchar(&puertoDatos);
  Par par([&](int c) {
    Enviar(c, "220 listo\r\n");
    EXPECT_EQ(Linea(c), QByteArray("EPSV"));
    Enviar(c, QStringLiteral("229 Entering Extended Passive Mode (|||%1|)\r\n").arg(puertoDatos).toLatin1());
    EXPECT_EQ(Linea(c), QByteArray("STOR /f"));
    const int d = Aceptar(escuchaDatos);
    Enviar(c, "150 va\r\n");
    char buf[1000];
    ::recv(d, buf, sizeof buf, MSG_WAITALL);
    ::close(d);
    Enviar(c, "426 Connection closed; transfer aborted.\r\n");
    EXPECT_EQ(Linea(c), QByteArray("DELE /f"));
    Enviar(c, "250 borrado\r\n");
  });
  CanalFtp canal;
  ASSERT_FALSE(canal.conectar("127.0.0.1", par.puerto()).hay());
  const QByteArray bloque(64 * 1024, 'x');
  qint64 dados = 0;
  RespuestaFtp final;
  const FalloFtp f = canal.transferir(
      "STOR /f", true,
      [&](char* buf, qint64 max) -> qint64 {
        if (dados >= 64 * 1024 * 1024) return 0;
        const qint64 n = qMin<qint64>(max, bloque.size());
        std::memcpy(buf, bloque.constData(), size_t(n));
        dados += n;
        return n;
      },
      {}, &final);
  EXPECT_EQ(f.codigo, 12030);
  EXPECT_TRUE(f.detalle.contains(QStringLiteral("426 Connection closed"))) << f.detalle.toStdString();
  EXPECT_LT(dados, 64 * 1024 * 1024);
  EXPECT_TRUE(canal.abierto());
  RespuestaFtp r;
  ASSERT_FALSE(canal.orden("DELE /f", &r).hay());
  EXPECT_EQ(r.codigo, 250);
  ::close(escuchaDatos);
}

// Active mode where the server refuses EPRT: PORT offers the control
// connection's own address, the server connects there, and while the final
// reply is slow to come the waiting goes on yielding.
TEST(CanalFtp, ActiveModeFallsBackToPortAndKeepsYieldingUntilTheFinalReply) {
  QByteArray recibido;
  {
    Par par([&](int c) {
      Enviar(c, "220 listo\r\n");
      EXPECT_TRUE(Linea(c).startsWith("EPRT |1|127.0.0.1|"));
      Enviar(c, "500 no\r\n");
      const QList<QByteArray> n = Linea(c).mid(5).split(',');
      ASSERT_EQ(n.size(), 6);
      EXPECT_EQ(n.mid(0, 4).join('.'), QByteArray("127.0.0.1"));
      Enviar(c, "200 bien\r\n");
      EXPECT_EQ(Linea(c), QByteArray("STOR /f"));
      Enviar(c, "150 va\r\n");
      const int d = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(quint16(n[4].toInt() * 256 + n[5].toInt()));
      ASSERT_EQ(::connect(d, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
      char buf[64];
      ssize_t leidos = 0;
      while ((leidos = ::recv(d, buf, sizeof buf, 0)) > 0) recibido.append(buf, qsizetype(leidos));
      ::close(d);
      std::this_thread::sleep_for(std::chrono::milliseconds(600));
      Enviar(c, "226 hecho\r\n");
      Linea(c);
    });
    CanalFtp canal;
    ASSERT_FALSE(canal.conectar("127.0.0.1", par.puerto()).hay());
    bool dado = false;
    int esperasTrasElFin = 0;
    canal.esperando = [&] { esperasTrasElFin += dado ? 1 : 0; };
    RespuestaFtp final;
    const FalloFtp f = SubirHola(canal, dado, &final);
    EXPECT_FALSE(f.hay()) << f.detalle.toStdString();
    EXPECT_EQ(final.codigo, 226);
    EXPECT_GE(esperasTrasElFin, 3);
  }  // the peer has ended: what it received can be read
  EXPECT_EQ(recibido, QByteArray("hola"));
}

// Active mode: a data connection from another address than the server's
// is closed unread and unwritten; the server's own one gets the upload.
TEST(CanalFtp, ActiveModeTakesTheDataConnectionOnlyFromTheServersAddress) {
  QByteArray recibido, alExtrano = "nada";
  {
    Par par([&](int c) {
      Enviar(c, "220 listo\r\n");
      const QList<QByteArray> n = Linea(c).split('|');  // EPRT |1|addr|port|
      ASSERT_EQ(n.size(), 5);
      Enviar(c, "200 bien\r\n");
      EXPECT_EQ(Linea(c), QByteArray("STOR /f"));
      Enviar(c, "150 va\r\n");
      const auto conectarDesde = [&](const char* origen) {
        const int d = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in o{};
        o.sin_family = AF_INET;
        ::inet_pton(AF_INET, origen, &o.sin_addr);
        EXPECT_EQ(::bind(d, reinterpret_cast<sockaddr*>(&o), sizeof o), 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(quint16(n[3].toInt()));
        EXPECT_EQ(::connect(d, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        timeval t{5, 0};
        ::setsockopt(d, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
        return d;
      };
      // Someone else on the machine's other loopback address is first.
      const int extrano = conectarDesde("127.0.0.2");
      char buf[64];
      alExtrano.clear();
      ssize_t leidos = 0;
      while ((leidos = ::recv(extrano, buf, sizeof buf, 0)) > 0) alExtrano.append(buf, qsizetype(leidos));
      ::close(extrano);
      const int d = conectarDesde("127.0.0.1");
      while ((leidos = ::recv(d, buf, sizeof buf, 0)) > 0) recibido.append(buf, qsizetype(leidos));
      ::close(d);
      Enviar(c, "226 hecho\r\n");
      Linea(c);
    });
    CanalFtp canal;
    ASSERT_FALSE(canal.conectar("127.0.0.1", par.puerto()).hay());
    bool dado = false;
    RespuestaFtp final;
    const FalloFtp f = SubirHola(canal, dado, &final);
    EXPECT_FALSE(f.hay()) << f.detalle.toStdString();
    EXPECT_EQ(final.codigo, 226);
  }
  EXPECT_EQ(alExtrano, QByteArray());
  EXPECT_EQ(recibido, QByteArray("hola"));
}

// A transfer called off while its final reply is awaited ends at once
// (and drops the connection, whose replies would be out of step), not at
// the reply's time limit.
TEST(CanalFtp, CancellingWhileTheFinalReplyIsAwaitedEndsTheTransferAtOnce) {
  Par par([&](int c) {
    Enviar(c, "220 listo\r\n");
    const QList<QByteArray> n = Linea(c).split('|');  // EPRT |1|addr|port|
    ASSERT_EQ(n.size(), 5);
    Enviar(c, "200 bien\r\n");
    Linea(c);  // STOR
    Enviar(c, "150 va\r\n");
    const int d = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(n[3].toInt()));
    ASSERT_EQ(::connect(d, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    char buf[64];
    while (::recv(d, buf, sizeof buf, 0) > 0) {
    }
    ::close(d);
    Linea(c);  // no final reply: waits until the client lets go
  });
  CanalFtp canal;
  canal.tiempos.respuestaMs = 20000;
  ASSERT_FALSE(canal.conectar("127.0.0.1", par.puerto()).hay());
  bool dado = false;
  int esperas = 0;
  canal.esperando = [&] { esperas += dado ? 1 : 0; };
  canal.cancelado = [&] { return esperas >= 5; };
  RespuestaFtp final;
  const FalloFtp f = SubirHola(canal, dado, &final);
  EXPECT_EQ(f.codigo, 12017) << f.detalle.toStdString();
  EXPECT_FALSE(canal.abierto());
}

// An upload over a file whose rename probe is cut by the server: the
// failure is the connection's, never "the account may not rename" (which
// would have the operator delete a good copy by hand).
TEST(CanalFtp, AConnectionLostDuringTheRenameProbeIsNoRefusedRename) {
  Par par([&](int c) {
    Enviar(c, "220 listo\r\n");
    for (;;) {
      const QByteArray l = Linea(c);
      if (l.isEmpty() || l.startsWith("RNFR")) return;  // the server goes away
      if (l.startsWith("USER")) Enviar(c, "331 clave\r\n");
      else if (l.startsWith("PASS")) Enviar(c, "230 dentro\r\n");
      else if (l.startsWith("SIZE")) Enviar(c, "213 10\r\n");
      else if (l.startsWith("PWD")) Enviar(c, "257 \"/\"\r\n");
      else Enviar(c, "200 bien\r\n");
    }
  });
  remote::cFTP ftp;
  ftp.SetTransferBinary();
  ftp.SetModePassive();
  ASSERT_TRUE(ftp.OpenConnection(QStringLiteral("127.0.0.1"), QStringLiteral("u"), QStringLiteral("c"), par.puerto()))
      << ftp.GetLastErrorMessage().toStdString();
  testsupport::TempDir dir;
  QString local = dir.write("V.rar", "nuevo");
  QString remoto = QStringLiteral("V.rar");
  EXPECT_FALSE(ftp.FTPUploadFile(local, remoto));
  EXPECT_FALSE(ftp.GetLastErrorMessage().contains(QStringLiteral("no permite renombrar")))
      << ftp.GetLastErrorMessage().toStdString();
}

// The client's login and a control connection the server closes: a server
// that takes the user without a password gets none; after the server closes
// the connection the next command logs in again, and fails as the login
// does (here the server is gone) instead of passing for done.
TEST(CanalFtp, TheClientLogsInAgainOnlyAfterTheServerClosedAndFailsWithTheLogin) {
  Par par([](int c) {
    Enviar(c, "220 listo\r\n");
    EXPECT_EQ(Linea(c), QByteArray("USER invitado"));
    Enviar(c, "230 sin clave\r\n");
    EXPECT_EQ(Linea(c), QByteArray("PWD"));
    Enviar(c, "257 \"/\"\r\n");
    EXPECT_EQ(Linea(c), QByteArray("DELE /a"));
    Enviar(c, "421 adios\r\n");
  });
  remote::cFTP ftp;
  ftp.OcultarMsg = true;
  ASSERT_TRUE(ftp.OpenConnection(QStringLiteral("127.0.0.1"), QStringLiteral("invitado"), QStringLiteral("clave"),
                                 par.puerto()))
      << ftp.GetLastErrorMessage().toStdString();
  EXPECT_TRUE(ftp.controlAbierto());
  EXPECT_FALSE(ftp.DeleteFTPFile(QStringLiteral("a")));
  EXPECT_TRUE(ftp.GetLastErrorMessage().startsWith(QStringLiteral("421 adios"))) << ftp.GetLastErrorMessage().toStdString();
  EXPECT_FALSE(ftp.controlAbierto());
  EXPECT_TRUE(ftp.conectado());
  EXPECT_FALSE(ftp.CreateFTPDirectory(QStringLiteral("b")));
  EXPECT_TRUE(ftp.GetLastErrorMessage().startsWith(QStringLiteral("CreateFTPDirectory error code: 12029 ")))
      << ftp.GetLastErrorMessage().toStdString();
}
