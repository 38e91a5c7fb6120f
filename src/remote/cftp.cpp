#include "remote/cftp.h"

#include "platform/clock.h"
#include "platform/cp1252.h"
#include "platform/marvik.h"
#include "remote/pantallaftp.h"
#include "session/manejoerror.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QUrl>

#include <curl/curl.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <mutex>

namespace remote {
namespace {

constexpr qint64 kBloque = 255;
constexpr qint64 kCedeCadaMs = 100;
constexpr int kEsperaMaxMs = 10;
constexpr int kEsperaSinSocketMs = 1;
// Uploads: blocks of libcurl's own default size, and at most this much data
// left unsent in the data connection's socket. The socket would otherwise
// hold megabytes that are sent later, each time the peer's window opens: on
// a peer of the same machine that work falls on the peer's processor (a peer
// busy writing the file to disk then took about a quarter longer). Bytes in
// flight on the network are not limited by it; much less than this left the
// peer short of data whenever the machine was busy.
constexpr long kBloqueSubida = 64L * 1024L;
constexpr int kSinEnviarMax = 512 * 1024;

void IniciarCurl() {
  static std::once_flag f;
  std::call_once(f, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QString TextoSistema(long codigo) {
  switch (codigo) {
    case 2: return QStringLiteral("El sistema no puede encontrar el archivo especificado.");
    case 5: return QStringLiteral("Acceso denegado.");
    case 6: return QStringLiteral("Controlador no valido: no hay conexion abierta.");
    case 30: return QStringLiteral("El sistema no puede leer el archivo local.");
    case 87: return QStringLiteral("El parametro no es correcto.");
    case 12002: return QStringLiteral("Se agoto el tiempo de espera de la operacion.");
    case 12004: return QStringLiteral("Error interno.");
    case 12007: return QStringLiteral("No se pudo resolver el nombre del servidor.");
    case 12017: return QStringLiteral("La operacion fue cancelada.");
    case 12029: return QStringLiteral("No se puede establecer una conexion con el servidor.");
    case 12110: return QStringLiteral("Ya hay una transferencia en curso en esta conexion.");
    case 12030: return QStringLiteral("La conexion con el servidor termino de forma anormal.");
    default: return QStringLiteral("Error desconocido.");
  }
}

long CodigoWinInet(CURLcode c) {
  switch (c) {
    case CURLE_COULDNT_RESOLVE_HOST: return 12007;
    case CURLE_COULDNT_CONNECT: return 12029;
    case CURLE_OPERATION_TIMEDOUT: return 12002;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING: return 12030;
    case CURLE_ABORTED_BY_CALLBACK: return 12017;
    case CURLE_READ_ERROR: return 30;
    case CURLE_LOGIN_DENIED:
    case CURLE_QUOTE_ERROR:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_UPLOAD_FAILED:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_FTP_COULDNT_SET_TYPE:
    case CURLE_FTP_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_COULDNT_USE_REST:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_PRET_FAILED: return 12003;
    default: return 12004;
  }
}

bool NombreValido(const QString& n) {
  for (const QChar c : n)
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0) return false;
  return true;
}

// Names, commands and the login go out in the suite's code page, as its
// other programs hand them to the server; replies are read the same way.
QByteArray Bytes(const QString& texto) { return plat::toCp1252(texto); }

size_t Cabecera(char* buf, size_t size, size_t n, void* ud) {
  static_cast<cFTP*>(ud)->alRecibirLinea(QByteArray(buf, qsizetype(size * n)));
  return size * n;
}

// The commands as they go out, to pair each one with its reply.
int Depurar(CURL*, curl_infotype tipo, char* datos, size_t n, void* ud) {
  if (tipo == CURLINFO_HEADER_OUT) static_cast<cFTP*>(ud)->alEnviarOrden(QByteArray(datos, qsizetype(n)));
  return 0;
}

int SocketSubida(void*, curl_socket_t s, curlsocktype) {
  const int n = kSinEnviarMax;
  ::setsockopt(s, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &n, sizeof n);  // where refused, the system default
  return CURL_SOCKOPT_OK;
}

size_t Descartar(char*, size_t size, size_t n, void*) { return size * n; }

size_t Acumular(char* buf, size_t size, size_t n, void* ud) {
  auto* b = static_cast<QByteArray*>(ud);
  if (b->size() > 64 * 1024 * 1024) return 0;  // a listing this large is not a listing
  b->append(buf, qsizetype(size * n));
  return size * n;
}

int ProgresoLista(void* ud, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<cFTP*>(ud)->cierrePedido() ? 1 : 0;
}

void Ceder(qint64& ultimo) {
  const qint64 ahora = plat::monotonicMs();
  if (ahora - ultimo < kCedeCadaMs) return;
  ultimo = ahora;
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

// A download's file: written under a temporary name beside the target and
// renamed over it only once complete, so until then the old file stays as it
// was; dropped unless committed. The rename is atomic; the bytes are left to
// the system's write-back like any other program's output (waiting for the
// disk would make a download as slow as the disk).
class ArchivoNuevo {
 public:
  explicit ArchivoNuevo(const QString& destino) {
    const QFileInfo info(destino);
    destino_ = info.isSymLink() ? info.symLinkTarget() : destino;
  }
  ~ArchivoNuevo() { descartar(); }
  ArchivoNuevo(const ArchivoNuevo&) = delete;
  ArchivoNuevo& operator=(const ArchivoNuevo&) = delete;

  QFile& archivo() { return f_; }
  bool open() {
    const QFileInfo info(destino_);
    for (int intento = 0; intento < 16; ++intento) {
      f_.setFileName(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                     QStringLiteral(".zq-%1.part").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
      if (f_.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (info.exists()) f_.setPermissions(QFile::permissions(destino_));
        return true;
      }
      if (!QFileInfo::exists(f_.fileName())) return false;  // not a clash of names: the folder refuses
    }
    return false;
  }
  bool commit() {
    f_.close();
    if (f_.error() != QFileDevice::NoError) {
      error_ = f_.errorString();
      descartar();
      return false;
    }
    if (std::rename(QFile::encodeName(f_.fileName()).constData(), QFile::encodeName(destino_).constData()) != 0) {
      error_ = QString::fromLocal8Bit(std::strerror(errno));
      descartar();
      return false;
    }
    hecho_ = true;
    return true;
  }
  void descartar() {
    if (hecho_ || f_.fileName().isEmpty()) return;
    f_.close();
    QFile::remove(f_.fileName());
    f_.setFileName(QString());
  }
  QString errorString() const { return error_.isEmpty() ? f_.errorString() : error_; }

 private:
  QString destino_;
  QFile f_;
  QString error_;
  bool hecho_ = false;
};

}  // namespace

// One block transfer: its local file, counters and progress.
struct cFTP::Transferencia {
  cFTP* ftp = nullptr;
  QFile* leer = nullptr;
  QFile* escribir = nullptr;
  qint64 tamanio = 0;
  qint64 hechos = 0;   // bytes that went through
  qint64 bloques = 0;  // 255-byte blocks reported
  qint64 base = 0;     // 0 upload, 1 download
  bool eventos = true;
  bool errorLocal = false;
  QString errorLocalTexto;
  qint64 ultimoCede = 0;
  qint64 ultimoAviso = 0;

  void informar() {
    const qint64 completos = qMin(hechos / kBloque, tamanio / kBloque);
    // Nobody to tell: the blocks are counted, not raised one by one (four
    // million of them in a gigabyte).
    if (!ftp->OcultarMsg && !(eventos && ftp->isSignalConnected(QMetaMethod::fromSignal(&cFTP::FileTransferProgress))))
      bloques = qMax(bloques, completos);
    while (bloques < completos) {
      ++bloques;
      const qint64 sum = base + bloques * kBloque;
      if (eventos) emit ftp->FileTransferProgress(sum, tamanio);
      if (ftp->OcultarMsg) {
        const qint64 ahora = plat::monotonicMs();
        if (ahora - ultimoAviso >= kCedeCadaMs || bloques == completos) {
          ultimoAviso = ahora;
          Pantalla().progresoAviso(tamanio, sum);
          if (base == 0) Pantalla().textoProgresoAviso(MuestraMB(sum, tamanio));
        }
      }
    }
    Ceder(ultimoCede);
  }
};

namespace {

size_t LeerLocal(char* buf, size_t size, size_t n, void* ud) {
  auto* t = static_cast<cFTP::Transferencia*>(ud);
  if (t->ftp->cierrePedido()) return CURL_READFUNC_ABORT;
  const qint64 pedir = qMin<qint64>(qint64(size * n), t->tamanio - t->hechos);
  if (pedir <= 0) return 0;
  const qint64 leidos = t->leer->read(buf, pedir);
  if (leidos <= 0) {
    t->errorLocal = true;
    t->errorLocalTexto = leidos < 0 ? t->leer->errorString() : QStringLiteral("el archivo local se acorto");
    return CURL_READFUNC_ABORT;
  }
  t->hechos += leidos;
  t->informar();
  return size_t(leidos);
}

size_t EscribirLocal(char* buf, size_t size, size_t n, void* ud) {
  auto* t = static_cast<cFTP::Transferencia*>(ud);
  if (t->ftp->cierrePedido()) return 0;
  const qint64 total = qint64(size * n);
  if (t->escribir->write(buf, total) != total) {
    t->errorLocal = true;
    t->errorLocalTexto = t->escribir->errorString();
    return 0;
  }
  t->hechos += total;
  t->informar();
  return size * n;
}

}  // namespace

// ---- cDirList ----

cDirItem* cDirList::Add(quint32 a, const QDateTime& creacion, const QDateTime& acceso, const QDateTime& escritura,
                        qint64 lFileSize, const QString& sFilename) {
  if (Item(sFilename)) return nullptr;
  auto it = std::make_shared<cDirItem>();
  it->ReadOnly = a & 0x1;
  it->Hidden = a & 0x2;
  it->System = a & 0x4;
  it->Directory = a & 0x10;
  it->Archive = a & 0x20;
  it->Normal = a & 0x80;
  it->Temporary = a & 0x100;
  it->Compressed = a & 0x800;
  it->Offline = a & 0x1000;
  it->CreationTime = creacion;
  it->LastAccessTime = acceso;
  it->LastWriteTime = escritura;
  it->FileSize = lFileSize;
  it->Filename = sFilename;
  items_ << it;
  return it.get();
}

cDirItem* cDirList::Item(int posicion) {
  if (posicion < 1 || posicion > items_.size()) return nullptr;
  return items_[posicion - 1].get();
}

cDirItem* cDirList::Item(const QString& nombre) {
  for (const auto& it : items_)
    if (it->Filename.compare(nombre, Qt::CaseInsensitive) == 0) return it.get();
  return nullptr;
}

// ---- helpers ----

QString MuestraMB(qint64 sum, qint64 size) {
  auto mb = [](qint64 v) {
    const double m = double(v) / 1024.0 / 1024.0;
    QString t = QLocale(QLocale::English).toString(m, 'f', 2);
    if (t.startsWith(QStringLiteral("0."))) t.remove(0, 1);  // no leading zero below 1
    return t;
  };
  return mb(sum) + QStringLiteral(" de ") + mb(size) + QStringLiteral(" MB");
}

double FileTimeAFecha(qint64 filetime) {
  // 1601-01-01 UTC to 1970-01-01 UTC in 100-ns units.
  constexpr qint64 kHasta1970 = 116444736000000000LL;
  const qint64 msUtc = (filetime - kHasta1970) / 10000;
  const QDateTime utc = QDateTime::fromMSecsSinceEpoch(msUtc, Qt::UTC);
  const QDateTime local = utc.toLocalTime();
  const QDateTime comoUtc(local.date(), local.time(), Qt::UTC);
  const QDateTime base(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
  return double(base.msecsTo(comoUtc)) / 86400000.0;
}

// ---- cFTP ----

cFTP::cFTP() { IniciarCurl(); }

cFTP::~cFTP() {
  cerrarPedido_ = false;
  cerrarCurl();
}

void cFTP::cerrarCurl() {
  if (h_) curl_easy_cleanup(h_);
  // The open connection lives in the multi handle's cache: this ends it.
  if (m_) curl_multi_cleanup(m_);
  h_ = nullptr;
  m_ = nullptr;
}

cDirList& cFTP::Directory() {
  if (!lista_) lista_ = std::make_unique<cDirList>();
  return *lista_;
}

void cFTP::alEnviarOrden(const QByteArray& orden) {
  QByteArray o = orden;
  while (o.endsWith('\n') || o.endsWith('\r')) o.chop(1);
  if (o.startsWith("PASS ")) o = "PASS";  // never kept
  if (intercambios_.size() >= 64) intercambios_.removeFirst();
  intercambios_.append({o, QString()});
}

void cFTP::alRecibirLinea(const QByteArray& linea) {
  QString l = plat::fromCp1252(linea);
  while (l.endsWith(QLatin1Char('\n')) || l.endsWith(QLatin1Char('\r'))) l.chop(1);
  const bool codigo = l.size() >= 3 && l[0].isDigit() && l[1].isDigit() && l[2].isDigit();
  // A reply starts with its code; lines outside one are libcurl's own
  // (the "Content-Length:" and the like it makes up for a size query).
  if (respuestaEnCurso_.isEmpty() && !codigo) return;
  respuestaEnCurso_ += l + QStringLiteral("\r\n");
  // A reply ends with a line of three digits and a blank.
  if (codigo && (l.size() == 3 || l[3] == QLatin1Char(' '))) {
    ultimaRespuesta_ = respuestaEnCurso_;
    respuestaEnCurso_.clear();
    if (!intercambios_.isEmpty() && intercambios_.last().respuesta.isEmpty())
      intercambios_.last().respuesta = ultimaRespuesta_;
  }
}

void cFTP::RecordError(long codigo, const QString& operacion, const QString& detalle) {
  if (codigo == 12003 && !ultimaRespuesta_.isEmpty()) {
    ultimoError_ = ultimaRespuesta_;
    // Out of quiet mode the reply also goes to the (hidden) message window.
    if (!OcultarMsg) Pantalla().respuestaServidor(ultimaRespuesta_);
    return;
  }
  QString texto = TextoSistema(codigo);
  if (!detalle.isEmpty()) texto += QLatin1Char(' ') + detalle;
  ultimoError_ = operacion + QStringLiteral(" error code: ") + QString::number(codigo) + QStringLiteral(" Message: ") +
                 texto;
}

void cFTP::RecordCurl(int codigoCurl, const QString& operacion) {
  const auto c = CURLcode(codigoCurl);
  RecordError(CodigoWinInet(c), operacion,
              QStringLiteral("(") + QString::fromUtf8(curl_easy_strerror(c)) + QLatin1Char(')'));
}

QString cFTP::resolver(const QString& ruta) const {
  const QString completa = ruta.startsWith(QLatin1Char('/')) ? ruta : carpeta_ + QLatin1Char('/') + ruta;
  QStringList partes;
  for (const QString& p : completa.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (p == QStringLiteral(".")) continue;
    if (p == QStringLiteral("..")) {
      if (!partes.isEmpty()) partes.removeLast();
      continue;
    }
    partes << p;
  }
  return QLatin1Char('/') + partes.join(QLatin1Char('/'));
}

QByteArray cFTP::url(const QString& ruta, bool carpeta) const {
  QString host = servidor_;
  if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
    host = QLatin1Char('[') + host + QLatin1Char(']');
  QByteArray u = "ftp://" + Bytes(host).toPercentEncoding("[]:") + ':' + QByteArray::number(puerto_) + "/%2F";
  const QStringList partes = ruta.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (int i = 0; i < partes.size(); ++i) {
    if (i > 0) u += '/';
    u += Bytes(partes[i]).toPercentEncoding();
  }
  if (carpeta && !partes.isEmpty()) u += '/';
  return u;
}

void cFTP::preparar(const QByteArray& u) {
  curl_easy_reset(h_);
  curl_easy_setopt(h_, CURLOPT_URL, u.constData());
  curl_easy_setopt(h_, CURLOPT_PROTOCOLS_STR, "ftp");
  const QByteArray us = Bytes(usuario_), cl = Bytes(clave_);
  curl_easy_setopt(h_, CURLOPT_USERNAME, us.constData());
  curl_easy_setopt(h_, CURLOPT_PASSWORD, cl.constData());
  curl_easy_setopt(h_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h_, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
  curl_easy_setopt(h_, CURLOPT_FTP_RESPONSE_TIMEOUT, 60L);
  // A transfer that moves nothing for a minute has hung.
  curl_easy_setopt(h_, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h_, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(h_, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
  curl_easy_setopt(h_, CURLOPT_HEADERFUNCTION, Cabecera);
  curl_easy_setopt(h_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(h_, CURLOPT_DEBUGFUNCTION, Depurar);
  curl_easy_setopt(h_, CURLOPT_DEBUGDATA, this);
  curl_easy_setopt(h_, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(h_, CURLOPT_WRITEFUNCTION, Descartar);
  curl_easy_setopt(h_, CURLOPT_TRANSFERTEXT, tipo_ == 1 ? 1L : 0L);
  if (!pasivo_) curl_easy_setopt(h_, CURLOPT_FTPPORT, "-");
  curl_easy_setopt(h_, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h_, CURLOPT_XFERINFOFUNCTION, ProgresoLista);
  curl_easy_setopt(h_, CURLOPT_XFERINFODATA, this);
}

int cFTP::ejecutar() {
  // libcurl's own blocking loop waits up to a second whenever it has nothing
  // to watch, which it does after the passive-mode reply on a reused control
  // connection: every transfer after the first one started a second late.
  // This loop never sleeps longer than kEsperaMaxMs; while bytes move, the
  // sockets wake it long before that. When libcurl watches no socket at all
  // (that same moment: the data connection is still to be opened) it has work
  // to do at once, and the loop only yields the processor for a moment.
  enTransferencia_ = true;
  curl_multi_add_handle(m_, h_);
  CURLcode resultado = CURLE_OK;
  for (;;) {
    int activos = 0;
    const CURLMcode mc = curl_multi_perform(m_, &activos);
    bool terminado = false;
    int quedan = 0;
    while (CURLMsg* msg = curl_multi_info_read(m_, &quedan)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == h_) {
        resultado = msg->data.result;
        terminado = true;
      }
    }
    if (terminado) break;
    if (mc != CURLM_OK || activos == 0) {
      resultado = mc == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_RECV_ERROR;
      break;
    }
    fd_set lee, escribe, excepcion;
    FD_ZERO(&lee);
    FD_ZERO(&escribe);
    FD_ZERO(&excepcion);
    int mayor = -1;
    curl_multi_fdset(m_, &lee, &escribe, &excepcion, &mayor);
    long espera = kEsperaMaxMs;
    long reloj = -1;
    if (curl_multi_timeout(m_, &reloj) == CURLM_OK && reloj >= 0) espera = qMin(espera, reloj);
    if (mayor < 0) espera = qMin(espera, long(kEsperaSinSocketMs));
    curl_multi_poll(m_, nullptr, 0, int(espera), nullptr);
  }
  curl_multi_remove_handle(m_, h_);
  enTransferencia_ = false;
  return int(resultado);
}

void cFTP::terminarSiPedido() {
  if (cerrarPedido_) cerrarCurl();
  cerrarPedido_ = false;
}

bool cFTP::ocupado(const QString& operacion) {
  if (!enTransferencia_) return false;
  RecordError(12110, operacion);
  return true;
}

bool cFTP::comandos(const QStringList& lineas, const QString& operacion) {
  if (ocupado(operacion)) return false;
  if (!h_) {
    RecordError(6, operacion);
    return false;
  }
  for (const QString& l : lineas) {
    if (!NombreValido(l)) {
      RecordError(87, operacion);
      return false;
    }
  }
  preparar(url(QStringLiteral("/"), true));
  // Each command marked "*": libcurl treats a refused command as the end of
  // the control connection otherwise, and the next operation logged in
  // again (the password sent once more each time). The replies are checked
  // here instead.
  curl_slist* lista = nullptr;
  QList<QByteArray> ordenes;
  for (const QString& l : lineas) {
    ordenes << Bytes(l);
    lista = curl_slist_append(lista, ("*" + ordenes.last()).constData());
  }
  curl_easy_setopt(h_, CURLOPT_QUOTE, lista);
  curl_easy_setopt(h_, CURLOPT_NOBODY, 1L);
  intercambios_.clear();
  const int c = ejecutar();
  curl_slist_free_all(lista);
  terminarSiPedido();
  if (c != CURLE_OK) {
    RecordCurl(c, operacion);
    return false;
  }
  qsizetype desde = 0;
  for (const QByteArray& orden : ordenes) {
    while (desde < intercambios_.size() && intercambios_[desde].orden != orden) ++desde;
    if (desde == intercambios_.size()) {
      RecordError(12004, operacion);
      return false;
    }
    const QString& r = intercambios_[desde].respuesta;
    // Accepted: 1xx to 3xx (RNFR answers 350).
    if (r.size() < 3 || !r[0].isDigit() || r[0] > QLatin1Char('3')) {
      ultimaRespuesta_ = r;
      RecordError(12003, operacion);
      return false;
    }
    ++desde;
  }
  return true;
}

void cFTP::CloseConnection() {
  if (!h_) return;
  if (enTransferencia_) {
    cerrarPedido_ = true;  // the running transfer stops at its next block
    return;
  }
  cerrarCurl();
}

bool cFTP::OpenConnection(const QString& sServer, const QString& sUser, const QString& sPassword, const QVariant& sPort) {
  CloseConnection();
  if (enTransferencia_) return false;
  // The port: a number; any TCP port is taken (the suite's 16-bit signed
  // limit refused every port above 32767), larger values overflow.
  bool ok = false;
  const QString textoPuerto = sPort.toString().trimmed();
  const double valor = textoPuerto.toDouble(&ok);
  if (!ok) throw plat::LibError({13, QStringLiteral("Type mismatch"), QStringLiteral("cFTP")});
  if (valor > 65535.5 || valor < -32768.5) throw plat::LibError({6, QStringLiteral("Overflow"), QStringLiteral("cFTP")});
  puerto_ = int(std::lround(valor));
  servidor_ = sServer;
  usuario_ = sUser;
  clave_ = sPassword;
  carpeta_ = QStringLiteral("/");
  if (!NombreValido(sServer + sUser + sPassword) || puerto_ <= 0) {
    RecordError(puerto_ <= 0 ? 12029 : 87, QStringLiteral("InternetConnect"));
    return false;
  }
  h_ = curl_easy_init();
  m_ = curl_multi_init();
  preparar(url(QStringLiteral("/"), true));
  curl_slist* pwd = curl_slist_append(nullptr, "PWD");
  curl_easy_setopt(h_, CURLOPT_QUOTE, pwd);
  curl_easy_setopt(h_, CURLOPT_NOBODY, 1L);
  const int c = ejecutar();
  curl_slist_free_all(pwd);
  if (c != CURLE_OK) {
    RecordCurl(c, QStringLiteral("InternetConnect"));
    cerrarCurl();
    return false;
  }
  static const QRegularExpression re(QStringLiteral("257 \"((?:[^\"]|\"\")*)\""));
  const QRegularExpressionMatch m = re.match(ultimaRespuesta_);
  if (m.hasMatch()) carpeta_ = resolver(m.captured(1).replace(QStringLiteral("\"\""), QStringLiteral("\"")));
  return true;
}

QString cFTP::GetFTPDirectory() const {
  if (!h_) return {};
  return carpeta_;
}

bool cFTP::SetFTPDirectory(const QString& sDir) {
  const QString destino = resolver(sDir);
  if (!comandos({QStringLiteral("CWD ") + destino}, QStringLiteral("FtpSetCurrentDirectory"))) return false;
  carpeta_ = destino;
  return true;
}

bool cFTP::CreateFTPDirectory(const QString& d) {
  return comandos({QStringLiteral("MKD ") + resolver(d)}, QStringLiteral("CreateFTPDirectory"));
}
bool cFTP::RemoveFTPDirectory(const QString& d) {
  return comandos({QStringLiteral("RMD ") + resolver(d)}, QStringLiteral("RemoveFTPDirectory"));
}
bool cFTP::DeleteFTPFile(const QString& r) {
  return comandos({QStringLiteral("DELE ") + resolver(r)}, QStringLiteral("DeleteFTPFile"));
}
bool cFTP::RenameFTPFile(const QString& a, const QString& b) {
  return comandos({QStringLiteral("RNFR ") + resolver(a), QStringLiteral("RNTO ") + resolver(b)},
                  QStringLiteral("RenameFTPFile"));
}

void cFTP::FtpCreaArbolDirectorios(const QString& sDir) {
  const bool existe = SetFTPDirectory(sDir);
  QString ruta;
  for (const QString& pieza : sDir.split(QLatin1Char('/'))) {
    if (pieza.trimmed().isEmpty()) continue;
    ruta += QLatin1Char('/') + pieza.trimmed();
    if (existe) {
      SetFTPDirectory(ruta);
    } else {
      SetFTPDirectory(ruta);
      CreateFTPDirectory(ruta.trimmed());
      SetFTPDirectory(ruta);
    }
  }
}

qint64 cFTP::GetFTPFileSize(const QString& sFile) {
  if (ocupado(QStringLiteral("FtpFindFirstFile"))) return -2;
  if (!h_) {
    RecordError(6, QStringLiteral("FtpFindFirstFile"));
    return -2;
  }
  if (!NombreValido(sFile)) {
    RecordError(87, QStringLiteral("FtpFindFirstFile"));
    return -2;
  }
  preparar(url(resolver(sFile), false));
  curl_easy_setopt(h_, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(h_, CURLOPT_TRANSFERTEXT, 0L);
  const int c = ejecutar();
  terminarSiPedido();
  if (c == CURLE_REMOTE_FILE_NOT_FOUND) return -1;
  if (c != CURLE_OK) {
    RecordCurl(c, QStringLiteral("FtpFindFirstFile"));
    return -2;
  }
  curl_off_t largo = -1;
  curl_easy_getinfo(h_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &largo);
  return largo < 0 ? -1 : qint64(largo);
}

cDirList* cFTP::GetDirectoryListing(const QString& sFilter) {
  if (ocupado(QStringLiteral("FtpFindFirstFile"))) return nullptr;
  lista_.reset();
  if (!h_) {
    RecordError(6, QStringLiteral("FtpFindFirstFile"));
    return nullptr;
  }
  preparar(url(carpeta_, true));
  QByteArray cuerpo;
  curl_easy_setopt(h_, CURLOPT_WRITEFUNCTION, Acumular);
  curl_easy_setopt(h_, CURLOPT_WRITEDATA, &cuerpo);
  curl_easy_setopt(h_, CURLOPT_TRANSFERTEXT, 1L);
  const int c = ejecutar();
  terminarSiPedido();
  if (c != CURLE_OK) {
    RecordCurl(c, QStringLiteral("FtpFindFirstFile"));
    return nullptr;
  }
  const QString filtro = sFilter.trimmed();
  const bool todo = filtro.isEmpty() || filtro == QStringLiteral("*.*") || filtro == QStringLiteral("*");
  const QRegularExpression patron(QRegularExpression::wildcardToRegularExpression(todo ? QStringLiteral("*") : filtro),
                                  QRegularExpression::CaseInsensitiveOption);
  for (const EntradaLista& e : LeerListaFtp(cuerpo, plat::now().date())) {
    if (!todo && !patron.match(e.nombre).hasMatch()) continue;
    Directory().Add(e.atributos, e.modificado, e.modificado, e.modificado, e.tamanio, e.nombre);
  }
  if (!lista_ || lista_->Count() == 0) return nullptr;
  return lista_.get();
}

bool cFTP::enviar(Transferencia& t, const QString& ruta) {
  preparar(url(ruta, false));
  curl_easy_setopt(h_, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(h_, CURLOPT_INFILESIZE_LARGE, curl_off_t(t.tamanio));
  curl_easy_setopt(h_, CURLOPT_READFUNCTION, LeerLocal);
  curl_easy_setopt(h_, CURLOPT_READDATA, &t);
  curl_easy_setopt(h_, CURLOPT_UPLOAD_BUFFERSIZE, kBloqueSubida);
  curl_easy_setopt(h_, CURLOPT_SOCKOPTFUNCTION, SocketSubida);
  const int c = ejecutar();
  const bool cerrado = cerrarPedido_;
  terminarSiPedido();
  if (c != CURLE_OK || t.hechos != t.tamanio) {
    if (t.errorLocal) RecordError(30, QStringLiteral("InternetWriteFile"), t.errorLocalTexto);
    else if (cerrado) RecordError(12017, QStringLiteral("InternetWriteFile"));
    else RecordCurl(c == CURLE_OK ? CURLE_PARTIAL_FILE : c, QStringLiteral("InternetWriteFile"));
    return false;
  }
  if (tipo_ == 2) {
    const QString guardado = ultimoError_;
    const qint64 remoto64 = GetFTPFileSize(ruta);
    if (remoto64 != t.tamanio) {
      ultimoError_ = guardado;
      RecordError(12030, QStringLiteral("InternetWriteFile2"),
                  QStringLiteral("(el servidor tiene %1 de %2 bytes)").arg(remoto64).arg(t.tamanio));
      return false;
    }
  }
  return true;
}

void cFTP::quitarRemoto(const QString& ruta) {
  const QString guardado = ultimoError_;
  if (!h_ || !comandos({QStringLiteral("DELE ") + ruta}, QStringLiteral("DeleteFTPFile")))
    avisos_ << QStringLiteral("el servidor FTP no dejo borrar ") + ruta + QStringLiteral(" (debe borrarse a mano)");
  ultimoError_ = guardado;
}

bool cFTP::subir(QString local, QString remoto, bool eventos, const QString& operacionAbrir) {
  // The local file first: a missing one never touches the remote.
  QFile f(local);
  if (!f.open(QIODevice::ReadOnly)) {
    RecordError(2, operacionAbrir, local);
    return false;
  }
  if (ocupado(operacionAbrir)) return false;
  if (!h_) {
    RecordError(6, operacionAbrir);
    return false;
  }
  if (!NombreValido(remoto)) {
    RecordError(87, operacionAbrir);
    return false;
  }
  const QString destino = resolver(remoto);
  const qsizetype barra = destino.lastIndexOf(QLatin1Char('/'));
  const QString temporal = destino.left(barra + 1) + QStringLiteral(".zq-") + destino.mid(barra + 1) +
                           QStringLiteral(".part");
  const QString guardado = ultimoError_;
  // The way depends on what the account may do. An existing copy is never
  // deleted: where the account may rename it (renaming it onto itself
  // says so without touching anything), the new bytes go to a temporary
  // name and are renamed over it once complete; where it may not, nothing
  // is stored over it (a cut transfer would leave a piece of the new file
  // and no old one). A new name is stored directly: there is nothing to
  // keep.
  const qint64 previo = GetFTPFileSize(destino);
  const bool porTemporal = previo != -1 && comandos({QStringLiteral("RNFR ") + destino, QStringLiteral("RNTO ") + destino},
                                                    QStringLiteral("RenameFTPFile"));
  ultimoError_ = guardado;
  if (!h_) {
    RecordError(6, operacionAbrir);
    return false;
  }
  if (previo != -1 && !porTemporal) {
    RecordError(5, operacionAbrir,
                QStringLiteral("la cuenta FTP no permite renombrar: no se reemplaza ") + destino +
                    QStringLiteral(", que se conserva; debe borrarse a mano para que se suba la copia nueva"));
    return false;
  }
  Transferencia t;
  t.ftp = this;
  t.leer = &f;
  t.tamanio = f.size();
  t.eventos = eventos;
  t.ultimoCede = plat::monotonicMs();
  if (OcultarMsg) Pantalla().progresoAviso(t.tamanio, 0);
  if (porTemporal) {
    if (!enviar(t, temporal)) {
      quitarRemoto(temporal);
      return false;
    }
    const QString antes = ultimoError_;
    if (!comandos({QStringLiteral("RNFR ") + temporal, QStringLiteral("RNTO ") + destino},
                  QStringLiteral("InternetWriteFile2"))) {
      // A server that renames but not over an existing file: the bytes are
      // stored over it directly, then the temporary file goes.
      ultimoError_ = antes;
      Transferencia otra;
      otra.ftp = this;
      otra.leer = &f;
      otra.tamanio = t.tamanio;
      otra.eventos = false;
      otra.ultimoCede = plat::monotonicMs();
      // Cut short, the target holds a piece: the whole new copy under the
      // temporary name is then kept, and named.
      if (!f.seek(0) || !enviar(otra, destino)) {
        avisos_ << QStringLiteral("la copia nueva entera quedo en ") + temporal + QStringLiteral(" (") + destino +
                       QStringLiteral(" quedo incompleto)");
        return false;
      }
      quitarRemoto(temporal);
    }
  } else if (!enviar(t, destino)) {
    if (previo == -1) quitarRemoto(destino);  // only what this upload wrote
    return false;
  }
  ultimoError_ = guardado;
  if (eventos) {
    t.hechos = t.tamanio;
    t.informar();
    emit FileTransferProgress(t.tamanio, t.tamanio);
  }
  if (OcultarMsg) Pantalla().progresoAviso(t.tamanio, t.tamanio);
  Pantalla().textoProgresoAviso(MuestraMB(t.tamanio, t.tamanio));
  return true;
}

bool cFTP::FTPUploadFile(QString& sLocal, QString& sRemote) {
  sLocal = sLocal.trimmed();
  sRemote = sRemote.trimmed();
  if (sLocal.isEmpty() || sRemote.isEmpty()) return false;
  return subir(sLocal, sRemote, true, QStringLiteral("FtpOpenFile:PutFile"));
}

bool cFTP::SimpleFTPPutFile(const QString& sLocal, const QString& sRemote) {
  return subir(sLocal, sRemote, false, QStringLiteral("SimpleFtpPutFile"));
}

bool cFTP::bajar(const QString& local, const QString& remoto, bool eventos) {
  const qint64 tamanio = GetFTPFileSize(remoto);
  if (tamanio <= 0) return false;
  if (OcultarMsg && eventos) Pantalla().progresoAviso(tamanio, 0);
  ArchivoNuevo destino(local);
  for (;;) {
    if (destino.open()) break;
    if (!eventos) {
      RecordError(2, QStringLiteral("SimpleFtpGetFile"), local);
      return false;
    }
    const int r = session::ManejoError({75, QStringLiteral("Error de acceso a la ruta o el archivo: ") + local,
                                        QStringLiteral("cFTP")},
                                       std::nullopt, QStringLiteral("ftpdownloadfile"));
    if (r != 4) return false;
  }
  Transferencia t;
  t.ftp = this;
  t.escribir = &destino.archivo();
  t.tamanio = tamanio;
  t.base = 1;
  t.eventos = eventos;
  t.ultimoCede = plat::monotonicMs();
  preparar(url(resolver(remoto), false));
  curl_easy_setopt(h_, CURLOPT_WRITEFUNCTION, EscribirLocal);
  curl_easy_setopt(h_, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h_, CURLOPT_BUFFERSIZE, 512L * 1024L);
  const int c = ejecutar();
  const bool cerrado = cerrarPedido_;
  terminarSiPedido();
  const QString operacion = eventos ? QStringLiteral("InternetReadFile") : QStringLiteral("SimpleFtpGetFile");
  if (c != CURLE_OK || t.hechos != tamanio) {
    destino.descartar();
    if (t.errorLocal) RecordError(30, operacion, t.errorLocalTexto);
    else if (cerrado) RecordError(12017, operacion);
    else if (c == CURLE_OK)
      RecordError(12030, operacion, QStringLiteral("(llegaron %1 de %2 bytes)").arg(t.hechos).arg(tamanio));
    else RecordCurl(c, operacion);
    return false;
  }
  if (!destino.commit()) {
    RecordError(30, operacion, destino.errorString());
    return false;
  }
  if (eventos) {
    const qint64 sum = 1 + t.bloques * kBloque + tamanio % kBloque;
    emit FileTransferProgress(sum, sum);
  }
  return true;
}

bool cFTP::FTPDownloadFile(QString& sLocal, QString& sRemote) {
  sLocal = sLocal.trimmed();
  sRemote = sRemote.trimmed();
  if (sLocal.isEmpty() || sRemote.isEmpty()) return false;
  return bajar(sLocal, sRemote, true);
}

bool cFTP::SimpleFTPGetFile(const QString& sLocal, const QString& sRemote) { return bajar(sLocal, sRemote, false); }

}  // namespace remote
