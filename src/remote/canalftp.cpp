/*
 * Runs FTP over non-blocking sockets, with poll giving every wait a time limit. conectar opens the
 * control connection and must succeed before transferir, which opens a data connection, sends the
 * command, moves the bytes through a source or sink callback and then collects the final reply.
 * All replies pass through leerRespuesta, which keeps bytes beyond the current reply in pendiente_
 * for the next one. When the state of the control connection can no longer be known, soltar drops
 * it along with that buffer, and the caller has to connect again. While cediendo_ is set, waits
 * are cut short so that the esperando and cancelado callbacks get their turn.
 */
#include "remote/canalftp.h"

#include "platform/clock.h"
#include "platform/cp1252.h"

#include <QRegularExpression>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace remote {
namespace {

// Limit on one reply, finished lines and unread bytes together, so that a server that never ends
// its reply cannot fill memory.
constexpr qsizetype kRespuestaMax = 64 * 1024;
// Longest single wait during a transfer, and so roughly the longest delay before a cancellation is
// noticed.
constexpr int kTurnoMs = 100;
// Uploads: blocks of 64 KiB, and at most this much data left unsent in the
// data connection's socket. The socket would otherwise hold megabytes that
// are sent later, each time the peer's window opens: on a peer of the same
// machine that work falls on the peer's processor (a peer busy writing the
// file to disk then took about a quarter longer). Bytes in flight on the
// network are not limited by it; much less than this left the peer short of
// data whenever the machine was busy.
constexpr qint64 kBloqueSubida = 64 * 1024;
constexpr int kSinEnviarMax = 512 * 1024;
constexpr qint64 kBloqueBajada = 512 * 1024;

QString Sistema(int e) { return QStringLiteral("(") + QString::fromLocal8Bit(std::strerror(e)) + QLatin1Char(')'); }

QString Texto(const RespuestaFtp& r) {
  // Reply bytes are decoded as Windows-1252; trimming removes the line end that leerRespuesta
  // adds.
  return QStringLiteral("(") + plat::fromCp1252(r.texto.trimmed()) + QLatin1Char(')');
}

void SinBloqueo(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL, 0) | O_NONBLOCK); }

// Leaves -1 behind, so closing the same variable twice is harmless; transferir relies on this when
// it closes early and its guard closes again.
void Cerrar(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Connects a non-blocking socket to one address within `ms`; the socket or -1
// (errno set).
int ConectarA(const sockaddr* a, socklen_t largo, int ms, bool subida) {
  const int fd = ::socket(a->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  SinBloqueo(fd);
  if (subida) {
    // Set before connecting, so it holds from the first byte sent.
    const int n = kSinEnviarMax;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &n, sizeof n);  // where refused, the system default
  }
  if (::connect(fd, a, largo) == 0) return fd;
  if (errno != EINPROGRESS) {
    // close may change errno, and conectar and abrirDatos read it to tell a timeout from other
    // failures.
    const int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  pollfd p{fd, POLLOUT, 0};
  const int r = ::poll(&p, 1, ms);
  int error = 0;
  socklen_t l = sizeof error;
  // A socket becomes writable when the attempt ends, whether it succeeded or failed, so SO_ERROR
  // has to give the outcome. No event within ms counts as ETIMEDOUT, which the callers turn into
  // 12002.
  if (r <= 0) {
    error = r == 0 ? ETIMEDOUT : errno;
  } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &l) != 0) {
    error = errno;
  }
  if (error != 0) {
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// A line break inside a command would end it early and make the server read the rest as another
// command.
bool LineaValida(const QByteArray& l) { return !l.contains('\r') && !l.contains('\n') && !l.contains('\0'); }

// Two ends on the same machine (the port aside).
bool MismaDireccion(const sockaddr_storage& a, const sockaddr_storage& b) {
  if (a.ss_family != b.ss_family) return false;
  if (a.ss_family == AF_INET6)
    return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(&a)->sin6_addr,
                       &reinterpret_cast<const sockaddr_in6*>(&b)->sin6_addr, sizeof(in6_addr)) == 0;
  return reinterpret_cast<const sockaddr_in*>(&a)->sin_addr.s_addr ==
         reinterpret_cast<const sockaddr_in*>(&b)->sin_addr.s_addr;
}

}  // namespace

CanalFtp::~CanalFtp() { soltar(); }

void CanalFtp::soltar() {
  Cerrar(control_);
  // Bytes left from the old connection would otherwise be read as the first reply of the next one.
  pendiente_.clear();
}

void CanalFtp::cerrar() {
  // A courtesy only: the send does not wait, and neither its result nor the server's answer is
  // looked at.
  if (control_ >= 0) (void)::send(control_, "QUIT\r\n", 6, MSG_NOSIGNAL | MSG_DONTWAIT);
  soltar();
}

FalloFtp CanalFtp::conectar(const QByteArray& nombre, int puerto) {
  soltar();
  // Whether EPSV is refused belongs to one server, so each new connection tries it again.
  sinEpsv_ = false;
  QByteArray host = nombre;
  // IPv6 literals may come in brackets, which getaddrinfo does not accept: "[::1]" becomes "::1".
  if (host.startsWith('[') && host.endsWith(']')) host = host.mid(1, host.size() - 2);
  addrinfo pista{};
  pista.ai_family = AF_UNSPEC;
  pista.ai_socktype = SOCK_STREAM;
  addrinfo* lista = nullptr;
  if (host.isEmpty() || ::getaddrinfo(host.constData(), QByteArray::number(puerto).constData(), &pista, &lista) != 0)
    return {12007, QStringLiteral("(no se pudo resolver ") + QString::fromLatin1(host) + QLatin1Char(')')};
  // One limit for all addresses of the host, counted after name resolution. An address that uses
  // it up leaves 0 ms for those after it.
  const qint64 limite = plat::monotonicMs() + tiempos.conectarMs;
  int error = ECONNREFUSED;
  for (addrinfo* a = lista; a && control_ < 0; a = a->ai_next) {
    const int resta = int(qMax<qint64>(0, limite - plat::monotonicMs()));
    control_ = ConectarA(a->ai_addr, a->ai_addrlen, resta, false);
    // Saved at once because freeaddrinfo may change errno; the error of the last address tried is
    // the one reported.
    if (control_ < 0) error = errno;
  }
  ::freeaddrinfo(lista);
  if (control_ < 0) return {error == ETIMEDOUT ? 12002L : 12029L, Sistema(error)};
  RespuestaFtp r;
  FalloFtp f = leerRespuesta(&r);
  if (!f.hay() && r.codigo == 120) f = leerRespuesta(&r);  // "ready in a moment"
  // leerRespuesta has already dropped the connection in the cases where it fails.
  if (f.hay()) return f;
  if (r.codigo != 220) {
    soltar();
    return {12003, Texto(r)};
  }
  return {};
}

FalloFtp CanalFtp::enviarLinea(const QByteArray& linea) {
  if (control_ < 0) return {12030, QStringLiteral("(no hay conexion de control)")};
  if (!LineaValida(linea)) return {12004, QStringLiteral("(orden no valida)")};
  const QByteArray datos = linea + "\r\n";
  qsizetype hecho = 0;
  // The limit covers the whole line, however many partial sends it takes.
  const qint64 limite = plat::monotonicMs() + tiempos.respuestaMs;
  while (hecho < datos.size()) {
    // MSG_NOSIGNAL turns a connection closed by the server into an error here instead of a SIGPIPE
    // that would end the process.
    const ssize_t n = ::send(control_, datos.constData() + hecho, size_t(datos.size() - hecho), MSG_NOSIGNAL);
    if (n > 0) {
      hecho += n;
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      const int e = errno;
      soltar();
      return {12030, Sistema(e)};
    }
    pollfd p{control_, POLLOUT, 0};
    if (::poll(&p, 1, int(qMax<qint64>(0, limite - plat::monotonicMs()))) == 0) {
      soltar();
      return {12002, QStringLiteral("(el servidor no recibe)")};
    }
  }
  return {};
}

// Reads exactly one reply, from buffered bytes first and then from the socket. A code such as 550
// is no failure here: the result reports only transport trouble, and callers must check r->codigo
// themselves.
FalloFtp CanalFtp::leerRespuesta(RespuestaFtp* r) {
  *r = {};
  const qint64 limite = plat::monotonicMs() + tiempos.respuestaMs;
  int codigo = -1;
  for (;;) {
    qsizetype fin;
    while ((fin = pendiente_.indexOf('\n')) >= 0) {
      QByteArray linea = pendiente_.left(fin);
      pendiente_.remove(0, fin + 1);
      while (linea.endsWith('\r')) linea.chop(1);
      const bool digitos = linea.size() >= 3 && std::isdigit(uchar(linea[0])) && std::isdigit(uchar(linea[1])) &&
                           std::isdigit(uchar(linea[2]));
      // Nothing before a reply's first line counts.
      if (codigo < 0 && !digitos) continue;
      r->texto += linea + "\r\n";
      bool termina = false;
      if (codigo < 0) {
        codigo = linea.left(3).toInt();
        // "220 Ready" or a bare "220" is complete at once; "220-Welcome" opens a reply of several
        // lines.
        termina = linea.size() == 3 || linea[3] != '-';
      } else {
        // Only the opening code followed by a blank, or standing alone, ends a reply of several
        // lines: after "211-Features", neither " SIZE" nor "211-More" does, but "211 End" does.
        termina = digitos && linea.left(3).toInt() == codigo && (linea.size() == 3 || linea[3] == ' ');
      }
      if (termina) {
        r->codigo = codigo;
        if (alResponder) alResponder(*r);
        // alResponder has already seen the reply, and the caller still receives code 421, but the
        // next command finds no connection.
        if (codigo == 421) soltar();  // the server is closing the connection
        return {};
      }
    }
    if (r->texto.size() + pendiente_.size() > kRespuestaMax) {
      soltar();
      return {12004, QStringLiteral("(respuesta del servidor demasiado larga)")};
    }
    // poll ignores a negative descriptor and would only wait out the whole time limit.
    if (control_ < 0) return {12030, QStringLiteral("(no hay conexion de control)")};
    const qint64 resta = limite - plat::monotonicMs();
    if (resta <= 0) {
      soltar();
      return {12002, QStringLiteral("(el servidor no respondio)")};
    }
    pollfd p{control_, POLLIN, 0};
    // During a transfer the wait is cut into turns; otherwise one poll covers all the time left.
    const int listo = ::poll(&p, 1, int(qMin<qint64>(resta, cediendo_ ? kTurnoMs : resta)));
    if (cediendo_ && esperando) esperando();
    // A transfer called off while its reply is awaited ends now; what the
    // server still sends would be out of step, so the connection goes too.
    if (cediendo_ && cancelado && cancelado()) {
      soltar();
      return {12017, {}};
    }
    // The end of a turn is no failure; the limit is checked again at the top of the loop.
    if (listo <= 0) continue;
    char buf[4096];
    const ssize_t n = ::recv(control_, buf, sizeof buf, 0);
    if (n > 0) {
      pendiente_.append(buf, n);
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      // Taken before soltar, whose close may change errno. A result of 0 means the server closed
      // its end, and errno then says nothing.
      const int e = n == 0 ? 0 : errno;
      soltar();
      return {12030, e ? Sistema(e) : QStringLiteral("(el servidor cerro la conexion)")};
    }
  }
}

FalloFtp CanalFtp::orden(const QByteArray& linea, RespuestaFtp* r) {
  *r = {};
  if (!LineaValida(linea)) return {12004, QStringLiteral("(orden no valida)")};
  const FalloFtp f = enviarLinea(linea);
  if (f.hay()) return f;
  return leerRespuesta(r);
}

// Prepares the data connection before the transfer command goes out. In passive mode *datos comes
// back connected; in active mode *escucha is listening, and aceptar completes the connection
// later. The caller owns both descriptors, also on failure.
FalloFtp CanalFtp::abrirDatos(bool pasivo, bool subida, int* datos, int* escucha) {
  sockaddr_storage propia{}, par{};
  socklen_t lp = sizeof propia, lpar = sizeof par;
  if (::getsockname(control_, reinterpret_cast<sockaddr*>(&propia), &lp) != 0 ||
      ::getpeername(control_, reinterpret_cast<sockaddr*>(&par), &lpar) != 0)
    return {12030, Sistema(errno)};
  RespuestaFtp r;
  if (pasivo) {
    int puerto = -1;
    if (!sinEpsv_) {
      if (FalloFtp f = orden("EPSV", &r); f.hay()) return f;
      // The three opening delimiters and the closing one must be the same character: "(|||50000|)"
      // gives port 50000.
      static const QRegularExpression epsv(QStringLiteral("\\(([!-~])\\1\\1(\\d{1,5})\\1\\)"));
      const QRegularExpressionMatch m = epsv.match(QString::fromLatin1(r.texto));
      if (r.codigo == 229 && m.hasMatch()) puerto = m.captured(2).toInt();
      else if (r.codigo < 500) return {12003, Texto(r)};
      else sinEpsv_ = true;  // not offered: PASV from now on
    }
    if (puerto < 0) {
      if (FalloFtp f = orden("PASV", &r); f.hay()) return f;
      static const QRegularExpression pasv(QStringLiteral("(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3})"));
      const QRegularExpressionMatch m = pasv.match(QString::fromLatin1(r.texto.mid(4)));
      if (r.codigo != 227 || !m.hasMatch()) return {12003, Texto(r)};
      // The port comes as two bytes, high one first: 195,80 is 195 * 256 + 80 = 50000.
      puerto = m.captured(5).toInt() * 256 + m.captured(6).toInt();
    }
    // The patterns also let through values that are no port, such as 300,0, which would be 76800
    // and lose its top bits in quint16.
    if (puerto <= 0 || puerto > 65535) return {12003, Texto(r)};
    // The address of the control connection, never one the server names.
    if (par.ss_family == AF_INET6) reinterpret_cast<sockaddr_in6*>(&par)->sin6_port = htons(quint16(puerto));
    else reinterpret_cast<sockaddr_in*>(&par)->sin_port = htons(quint16(puerto));
    *datos = ConectarA(reinterpret_cast<sockaddr*>(&par), lpar, tiempos.conectarMs, subida);
    // The reply text would not help here, since the server agreed and only the connection attempt
    // failed.
    if (*datos < 0) return {errno == ETIMEDOUT ? 12002L : 12029L, Sistema(errno)};
    return {};
  }
  // Active: listen on the control connection's own address.
  if (propia.ss_family == AF_INET6) reinterpret_cast<sockaddr_in6*>(&propia)->sin6_port = 0;
  else reinterpret_cast<sockaddr_in*>(&propia)->sin_port = 0;
  *escucha = ::socket(propia.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 lets the system choose a free one, and the second getsockname reads it back into propia
  // for the command below.
  if (*escucha < 0 || ::bind(*escucha, reinterpret_cast<sockaddr*>(&propia), lp) != 0 || ::listen(*escucha, 1) != 0 ||
      ::getsockname(*escucha, reinterpret_cast<sockaddr*>(&propia), &lp) != 0)
    return {12004, Sistema(errno)};
  char texto[INET6_ADDRSTRLEN] = {0};
  int puerto = 0;
  const bool v6 = propia.ss_family == AF_INET6;
  if (v6) {
    const auto* a = reinterpret_cast<sockaddr_in6*>(&propia);
    ::inet_ntop(AF_INET6, &a->sin6_addr, texto, sizeof texto);
    puerto = ntohs(a->sin6_port);
  } else {
    const auto* a = reinterpret_cast<sockaddr_in*>(&propia);
    ::inet_ntop(AF_INET, &a->sin_addr, texto, sizeof texto);
    puerto = ntohs(a->sin_port);
  }
  const QByteArray direccion(texto);
  if (FalloFtp f = orden("EPRT |" + QByteArray(v6 ? "2" : "1") + '|' + direccion + '|' + QByteArray::number(puerto) + '|', &r);
      f.hay())
    return f;
  // PORT can only express IPv4 addresses, so for IPv6 a refused EPRT is final.
  if (r.codigo >= 500 && !v6) {
    QByteArray port = direccion;
    port.replace('.', ',');
    // The reverse of the PASV sum: port 50000 is sent as 195,80.
    port += ',' + QByteArray::number(puerto / 256) + ',' + QByteArray::number(puerto % 256);
    if (FalloFtp f = orden("PORT " + port, &r); f.hay()) return f;
  }
  // Judges the last command sent, which is PORT if EPRT was refused and EPRT otherwise.
  if (r.codigo / 100 != 2) return {12003, Texto(r)};
  return {};
}

// Waits for the server to connect back in active mode, watching the control connection as well,
// because a refusal arrives there and not on the listening socket.
FalloFtp CanalFtp::aceptar(int escucha, int* datos) {
  const qint64 limite = plat::monotonicMs() + tiempos.aceptarMs;
  for (;;) {
    // The control connection stays open here; transferir drops it when it sees 12017.
    if (cancelado && cancelado()) return {12017, {}};
    const qint64 resta = limite - plat::monotonicMs();
    if (resta <= 0) {
      soltar();
      return {12002, QStringLiteral("(el servidor no abrio la conexion de datos)")};
    }
    pollfd p[2] = {{escucha, POLLIN, 0}, {control_, POLLIN, 0}};
    ::poll(p, 2, int(qMin<qint64>(resta, kTurnoMs)));
    if (esperando) esperando();
    if (p[1].revents) {
      // The server gave up on the data connection.
      RespuestaFtp r;
      if (FalloFtp f = leerRespuesta(&r); f.hay()) return f;
      // This failure came as a complete reply, so the control connection is still in step and is
      // kept.
      if (r.codigo >= 400) return {12003, Texto(r)};
    }
    if (p[0].revents & POLLIN) {
      sockaddr_storage de{}, servidor{};
      socklen_t ld = sizeof de, ls = sizeof servidor;
      *datos = ::accept4(escucha, reinterpret_cast<sockaddr*>(&de), &ld, SOCK_CLOEXEC | SOCK_NONBLOCK);
      // Only the server may open the data connection: anyone else who finds
      // the port open would read the upload or write the download.
      if (*datos >= 0 && (::getpeername(control_, reinterpret_cast<sockaddr*>(&servidor), &ls) != 0 ||
                          !MismaDireccion(de, servidor))) {
        ::close(*datos);
        *datos = -1;
        // Goes back to waiting under the same limit, so strangers cannot prolong it.
        continue;
      }
      if (*datos >= 0) {
        const int n = kSinEnviarMax;
        ::setsockopt(*datos, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &n, sizeof n);
        return {};
      }
      // A client that vanished between poll and accept4 gives EAGAIN, and the wait goes on.
      if (errno != EAGAIN && errno != EINTR) return {12029, Sistema(errno)};
    }
  }
}

// Bytes from desde up to enBuf are read but not yet sent. The source is asked again only when the
// two meet, so a slow peer never causes unsent data to be overwritten.
FalloFtp CanalFtp::subir(int datos, const Fuente& fuente, RespuestaFtp* temprana) {
  QByteArray buf(kBloqueSubida, Qt::Uninitialized);
  qint64 enBuf = 0, desde = 0;
  bool fin = false;
  qint64 movido = plat::monotonicMs();
  for (;;) {
    if (cancelado && cancelado()) return {12017, {}};
    if (desde == enBuf && !fin) {
      // The source returns the bytes it stored, 0 at the end or a negative value on failure, which
      // becomes code 30.
      const qint64 n = fuente(buf.data(), buf.size());
      if (n < 0) return {30, {}};
      fin = n == 0;
      enBuf = n;
      desde = 0;
    }
    // An empty source ends here on the first pass, and closing the data connection then gives the
    // server an empty file.
    if (desde == enBuf && fin) return {};
    pollfd p[2] = {{datos, POLLOUT, 0}, {control_, POLLIN, 0}};
    ::poll(p, 2, kTurnoMs);
    if (esperando) esperando();
    if (p[1].revents) {
      // A reply in the middle of an upload: the server ended it (426, 451,
      // 452...) or closed the control connection.
      if (FalloFtp f = leerRespuesta(temprana); f.hay()) return {12030, f.detalle};
      return {12030, Texto(*temprana)};
    }
    if (p[0].revents) {
      const ssize_t n = ::send(datos, buf.constData() + desde, size_t(enBuf - desde), MSG_NOSIGNAL);
      if (n > 0) {
        // A send may take only part of the block: after 20000 of 65536 bytes, the next pass offers
        // the remaining 45536.
        desde += n;
        movido = plat::monotonicMs();
      } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        return {12030, Sistema(errno)};
      }
    }
    // Limits the time without progress, not the length of the transfer, since each successful send
    // restarts it.
    if (plat::monotonicMs() - movido > tiempos.quietoMs) return {12002, QStringLiteral("(la transferencia se detuvo)")};
  }
}

FalloFtp CanalFtp::bajar(int datos, const Sumidero& sumidero, RespuestaFtp* final, bool* finalLeida) {
  QByteArray buf(kBloqueBajada, Qt::Uninitialized);
  qint64 movido = plat::monotonicMs();
  for (;;) {
    if (cancelado && cancelado()) return {12017, {}};
    // Once the final reply is read the control slot becomes -1, which poll ignores. Otherwise a
    // server closing that connection would keep waking the loop and cause another reply to be
    // awaited.
    pollfd p[2] = {{datos, POLLIN, 0}, {*finalLeida ? -1 : control_, POLLIN, 0}};
    ::poll(p, 2, kTurnoMs);
    if (esperando) esperando();
    if (p[1].revents) {
      // The final reply can come before the last bytes are read.
      if (FalloFtp f = leerRespuesta(final); f.hay()) return f;
      *finalLeida = true;
    }
    if (p[0].revents) {
      const ssize_t n = ::recv(datos, buf.data(), size_t(buf.size()), 0);
      if (n > 0) {
        // A sink that refuses data ends the download with code 30; transferir then closes the data
        // connection and still reads the server's reply, so the next command starts in step.
        if (!sumidero(buf.constData(), n)) return {30, {}};
        movido = plat::monotonicMs();
      } else if (n == 0) {
        // The server closing the data connection marks the end of the file; whether the file is
        // complete shows only in the final reply.
        return {};
      } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        return {12030, Sistema(errno)};
      }
    }
    if (plat::monotonicMs() - movido > tiempos.quietoMs) return {12002, QStringLiteral("(la transferencia se detuvo)")};
  }
}

// Runs one whole transfer. A non-empty fuente makes it an upload, otherwise the bytes go to
// sumidero. *final holds the server's closing reply when one arrived, also on some failures.
FalloFtp CanalFtp::transferir(const QByteArray& linea, bool pasivo, const Fuente& fuente, const Sumidero& sumidero,
                              RespuestaFtp* final) {
  *final = {};
  if (control_ < 0) return {12030, QStringLiteral("(no hay conexion de control)")};
  if (!LineaValida(linea)) return {12004, QStringLiteral("(orden no valida)")};
  int datos = -1, escucha = -1;
  // Runs on every return. It holds references, so it closes descriptors opened after its creation,
  // and it clears cediendo_ so that later commands wait without callbacks or cancellation.
  struct Soltar {
    int& d;
    int& e;
    bool& c;
    ~Soltar() {
      Cerrar(d);
      Cerrar(e);
      c = false;
    }
  } soltarAlSalir{datos, escucha, cediendo_};
  cediendo_ = true;
  if (FalloFtp f = abrirDatos(pasivo, bool(fuente), &datos, &escucha); f.hay()) return f;
  RespuestaFtp r;
  if (FalloFtp f = orden(linea, &r); f.hay()) return f;
  // Data may flow only after a 1xx reply. Any other is already the final answer, such as 550 for a
  // missing file, and the control connection stays usable.
  if (r.codigo / 100 != 1) {
    *final = r;
    return {12003, Texto(r)};
  }
  // The server connects back only after it has the command, so accepting has to follow orden.
  if (!pasivo) {
    if (FalloFtp f = aceptar(escucha, &datos); f.hay()) {
      if (f.codigo == 12017) soltar();
      return f;
    }
    Cerrar(escucha);
  }
  FalloFtp f;
  bool finalLeida = false;
  if (fuente) {
    f = subir(datos, fuente, final);
    // A reply that subir took in mid-upload was the final one; waiting for another would run into
    // the time limit.
    finalLeida = final->codigo != 0 || !abierto();
  } else {
    f = bajar(datos, sumidero, final, &finalLeida);
  }
  // Closing the data connection ends an upload (the server sees its end)
  // or stops a download the local side could not take.
  Cerrar(datos);
  if (f.codigo == 12017 || f.codigo == 12002) {
    soltar();  // cancelled or hung: the control connection's state is unknown
    return f;
  }
  if (!finalLeida && abierto()) {
    const FalloFtp g = leerRespuesta(final);
    // When both fail, the transfer's own code is kept, since it came first, and the detail of the
    // missing reply is appended.
    if (g.hay()) return f.hay() ? FalloFtp{f.codigo, f.detalle + QLatin1Char(' ') + g.detalle} : g;
    // The server's words often explain a broken data connection better than the system error
    // alone.
    if (f.hay() && f.codigo == 12030) f.detalle += QLatin1Char(' ') + Texto(*final);
  }
  if (f.hay()) return f;
  // The server did not take (or send) the whole file.
  if (final->codigo / 100 != 2) return {12030, Texto(*final)};
  return {};
}

}  // namespace remote
