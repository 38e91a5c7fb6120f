/*
 * Sends one HTTP request with libcurl and blocks until it has an answer, an error or a time-out.
 * EnviarHttp checks the headers, opens the body, sets up the handle and runs the wait loop, which
 * also keeps windows responsive and calls the caller's keep-connection routine. The callbacks
 * share one Estado with that loop: they collect the answer and note when bytes last moved, and the
 * loop judges the time-outs from those notes. Concluir then reduces everything to one error or one
 * status code. Failures are returned in the answer rather than thrown.
 */
#include "remote/http.h"

#include "platform/clock.h"
#include "platform/finprograma.h"

#include <QCoreApplication>
#include <QFile>

#include <curl/curl.h>

#include <exception>
#include <mutex>

namespace remote {
namespace {

// Applied separately to the answer's body, where passing it is an error, and to its header block,
// where further lines are dropped.
constexpr qint64 kMaxCuerpo = 16 * 1024 * 1024;
// Longest sleep between two looks at the clocks, so a time-out may be noticed about this much
// late.
constexpr int kPasoEsperaMs = 250;
constexpr qint64 kEventosCadaMs = 50;
constexpr qint64 kMantenerCadaMs = 60000;

// Working data of one request. It lives on EnviarHttp's stack and libcurl holds raw pointers to
// it, so it must outlive the handle.
struct Estado {
  QFile* archivo = nullptr;
  qint64 porEnviar = 0;  // body bytes not yet handed to libcurl
  bool errorLectura = false;
  QString errorLecturaTexto;
  bool cuerpoDemasiado = false;
  qint64 ultimoEnvioMs = 0;  // last time a body byte went out
  qint64 ultimaRecepcionMs = 0;
  bool cuerpoEnviado = false;
  curl_off_t totalSubida = 0;
  // Starts at -1 so that the first progress call counts as a change even when no byte has moved.
  curl_off_t subidoAntes = -1;
  curl_off_t bajadoAntes = -1;
  RespuestaHttp* r = nullptr;
};

// Hands libcurl the next piece of the file. The length was announced when the file was opened, and
// porEnviar holds the reading to it: bytes added to the file later are not sent. Returning 0 marks
// the normal end.
size_t LeerCuerpo(char* buf, size_t size, size_t n, void* ud) {
  auto* e = static_cast<Estado*>(ud);
  const qint64 pedir = qMin<qint64>(qint64(size * n), e->porEnviar);
  if (pedir <= 0) return 0;
  const qint64 leidos = e->archivo->read(buf, pedir);
  if (leidos <= 0) {
    // The file ended early or failed: the body must never go out short.
    e->errorLectura = true;
    e->errorLecturaTexto = leidos < 0 ? e->archivo->errorString()
                                      : QStringLiteral("el archivo local se acorto durante el envio");
    // libcurl reports just a generic abort for this, so the real reason travels in errorLectura
    // and Concluir looks there first.
    return CURL_READFUNC_ABORT;
  }
  e->porEnviar -= leidos;
  return size_t(leidos);
}

size_t RecibirCuerpo(char* buf, size_t size, size_t n, void* ud) {
  auto* e = static_cast<Estado*>(ud);
  const size_t total = size * n;
  if (e->r->cuerpo.size() + qint64(total) > kMaxCuerpo) {
    // Returning fewer bytes than were offered makes libcurl end the transfer with a write error;
    // the flag lets Concluir say the answer was too large. What had already arrived stays in the
    // answer.
    e->cuerpoDemasiado = true;
    return 0;
  }
  e->r->cuerpo.append(buf, qsizetype(total));
  e->ultimaRecepcionMs = plat::monotonicMs();
  return total;
}

size_t RecibirCabecera(char* buf, size_t size, size_t n, void* ud) {
  auto* e = static_cast<Estado*>(ud);
  const QByteArray linea(buf, qsizetype(size * n));
  int estado = 0;
  QString texto;
  if (LeerLineaEstado(linea, &estado, &texto)) {
    // A new answer (after an interim 100) starts a new header block.
    e->r->cabeceras.clear();
    e->r->estado = estado;
    e->r->textoEstado = texto;
  }
  // A line that no longer fits is dropped, yet its full size is returned below, because a smaller
  // count would end the transfer.
  if (e->r->cabeceras.size() + linea.size() <= kMaxCuerpo) e->r->cabeceras += linea;
  e->ultimaRecepcionMs = plat::monotonicMs();
  return size * n;
}

int Depurar(CURL*, curl_infotype tipo, char* datos, size_t n, void* ud) {
  if (tipo == CURLINFO_HEADER_OUT) static_cast<Estado*>(ud)->r->cabecerasEnviadas.append(datos, qsizetype(n));
  return 0;
}

// libcurl calls this during the transfer, also while nothing moves, so a clock is touched only
// when its counter has changed. Returning 0 lets the transfer go on.
int Progreso(void* ud, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* e = static_cast<Estado*>(ud);
  const qint64 ahora = plat::monotonicMs();
  if (ulnow != e->subidoAntes) {
    e->subidoAntes = ulnow;
    e->ultimoEnvioMs = ahora;
  }
  if (dlnow != e->bajadoAntes) {
    e->bajadoAntes = dlnow;
    e->ultimaRecepcionMs = ahora;
  }
  // Once the whole body is out, the receive clock starts afresh. Otherwise the time of a long
  // upload would count as waiting for the answer.
  if (!e->cuerpoEnviado && ulnow >= e->totalSubida) {
    e->cuerpoEnviado = true;
    e->ultimaRecepcionMs = ahora;
  }
  return 0;
}

// Maps libcurl's outcome to the program's error numbers. Codes not listed keep kRespuestaInvalida,
// set before the switch.
plat::VbError ErrorTransporte(CURLcode c, const char* detalle) {
  long numero = errhttp::kRespuestaInvalida;
  QString texto;
  switch (c) {
    case CURLE_COULDNT_RESOLVE_HOST:
      numero = errhttp::kNombreNoResuelto;
      texto = QStringLiteral("No se pudo resolver el nombre o la direccion del servidor");
      break;
    case CURLE_COULDNT_CONNECT:
      numero = errhttp::kNoConecta;
      texto = QStringLiteral("No se puede establecer una conexion con el servidor");
      break;
    case CURLE_OPERATION_TIMEDOUT:
      numero = errhttp::kTiempoAgotado;
      texto = QStringLiteral("Se agoto el tiempo de espera de la operacion");
      break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      numero = errhttp::kConexionCortada;
      texto = QStringLiteral("La conexion con el servidor termino de forma anormal");
      break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
      numero = errhttp::kSeguridad;
      texto = QStringLiteral("Error de seguridad: el certificado del servidor no es valido");
      break;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      numero = errhttp::kUrlInvalida;
      texto = QStringLiteral("La direccion URL no es valida");
      break;
    default: texto = QStringLiteral("La respuesta del servidor no es valida");
  }
  // The error buffer has the finer detail but may be empty; then libcurl's general text for the
  // code is used.
  const QString extra = QString::fromUtf8(detalle && *detalle ? detalle : curl_easy_strerror(c));
  return {numero, texto + QStringLiteral(" (") + extra + QLatin1Char(')'), QStringLiteral("WinHttp.WinHttpRequest")};
}

// libcurl's global set-up must come before its first handle; call_once keeps two first requests
// from running it together.
void IniciarCurl() {
  static std::once_flag f;
  std::call_once(f, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A value with a line break would end the header and start another.
bool CabecerasValidas(const PeticionHttp& p, RespuestaHttp* r) {
  for (const auto& h : p.cabeceras) {
    // A NUL would cut the line short, as libcurl takes it as a C string, and a colon in the name
    // would move the point where the value starts.
    if (h.second.contains('\r') || h.second.contains('\n') || h.second.contains('\0') || h.first.contains(':')) {
      r->error = {errhttp::kUrlInvalida, QStringLiteral("Cabecera no valida: ") + QString::fromLatin1(h.first),
                  QStringLiteral("WinHttp.WinHttpRequest")};
      return false;
    }
  }
  return true;
}

// Whether the request has a body and how long it is; a body from a file is
// opened here. False (error set) when the file cannot be opened.
bool PrepararCuerpo(const PeticionHttp& p, QFile* archivo, Estado* e, bool* hayCuerpo, curl_off_t* largo) {
  *hayCuerpo = !p.cuerpo.isEmpty() || p.metodo == "POST" || p.metodo == "PUT";
  // A body file takes precedence over p.cuerpo when both are given, and makes the request carry a
  // body whatever its method. An empty POST or PUT also counts as having one, of length 0.
  if (!p.archivoCuerpo.isEmpty()) {
    archivo->setFileName(p.archivoCuerpo);
    if (!archivo->open(QIODevice::ReadOnly)) {
      e->r->error = {errhttp::kArchivoLocal,
                     QStringLiteral("No se pudo abrir el archivo local: ") + archivo->errorString(),
                     QStringLiteral("WinHttp.WinHttpRequest")};
      return false;
    }
    e->archivo = archivo;
    e->porEnviar = archivo->size();
    *hayCuerpo = true;
  }
  *largo = e->archivo ? curl_off_t(e->porEnviar) : curl_off_t(p.cuerpo.size());
  // Progreso compares the bytes sent with this total; without a body it is 0, so the first call
  // already marks the sending as done.
  e->totalSubida = *hayCuerpo ? *largo : 0;
  return true;
}

// Transport: protocols, TLS, no redirects, time-outs and the callbacks that
// fill the answer.
void ConfigurarTransporte(CURL* c, const PeticionHttp& p, const QByteArray& url, Estado* e, char* detalle) {
  curl_easy_setopt(c, CURLOPT_URL, url.constData());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // A 3xx answer goes back to the caller as it is, and headers such as an API key are not repeated
  // to another address.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps libcurl from using signals for its time-outs, which would disturb a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // libcurl writes here until the handle is released, so the buffer belongs to EnviarHttp and not
  // to this function.
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detalle);
  // libcurl has one limit for name lookup and connection together, hence the sum: 5 s and 10 s
  // give 15 s.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(p.tiempos.resolverMs) + long(p.tiempos.conectarMs));
  curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, RecibirCabecera);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, e);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, RecibirCuerpo);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, e);
  // The request head as it went out is only kept when someone looks at it
  // (libcurl's debug path costs time on every block of a large body).
  if (plat::Service<ObservadorHttp>::replaced()) {
    // The debug callback is not called unless verbose mode is on.
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, Depurar);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, e);
  }
  // Progress calls are off by default. Without them cuerpoEnviado would stay false, and a request
  // with a body would never come under the receive time-out.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progreso);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, e);
}

// The caller's headers in order, and none of libcurl's own beyond Host and
// Content-Length.
curl_slist* ListaCabeceras(const PeticionHttp& p, bool hayCuerpo) {
  QList<QByteArray> lineas;
  for (const auto& [nombre, valor] : p.cabeceras) lineas << nombre + ": " + valor;
  // A name with nothing after the colon switches off libcurl's own header; one the caller gave
  // with a value still goes out. Without "Expect:", libcurl could hold back a large body while
  // waiting for an interim 100.
  lineas << "Accept:"
         << "Expect:"
         << "User-Agent:";
  // When the caller names no content type, libcurl's form type for posts is suppressed, so the
  // body goes out unlabelled instead of mislabelled.
  if (hayCuerpo && !p.cabeceras.isEmpty()) {
    bool tieneTipo = false;
    for (const auto& h : p.cabeceras) tieneTipo |= h.first.compare("content-type", Qt::CaseInsensitive) == 0;
    if (!tieneTipo) lineas << "Content-Type:";
  } else if (hayCuerpo) {
    lineas << "Content-Type:";
  }
  curl_slist* cab = nullptr;
  // libcurl copies each line, so the local list may go, but the returned one must stay until the
  // transfer is over. EnviarHttp frees it.
  for (const QByteArray& l : lineas) cab = curl_slist_append(cab, l.constData());
  return cab;
}

void ConfigurarMetodo(CURL* c, const PeticionHttp& p, Estado* e, bool hayCuerpo, curl_off_t largo) {
  if (hayCuerpo) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // This changes just the verb: a PUT is sent with the mechanics of a POST, including the
    // announced length.
    if (p.metodo != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, p.metodo.constData());
    // The explicit length is needed for a file, and lets an in-memory body contain NUL bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, largo);
    if (e->archivo) {
      curl_easy_setopt(c, CURLOPT_READFUNCTION, LeerCuerpo);
      curl_easy_setopt(c, CURLOPT_READDATA, e);
      curl_easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024L);
    } else {
      // libcurl keeps this pointer without copying the data, so the request must stay unchanged
      // until EnviarHttp returns.
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, p.cuerpo.constData());
    }
  } else if (p.metodo != "GET") {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, p.metodo.constData());
  }
}

// The keep-connection routine: a failed connection check never ends the
// wait; the error log keeps what went wrong.
void MantenerConexion(const PeticionHttp& p) {
  // Exceptions outside std::exception are not caught and leave through Esperar and EnviarHttp.
  try {
    p.mantenerConexion();
  } catch (const std::exception& falla) {
    plat::RegistrarEnLogErrores(QStringLiteral("EnviarHttp"), QStringLiteral("No se pudo mantener la conexion: ") +
                                                                  QString::fromLocal8Bit(falla.what()));
  }
}

// Runs the request to its end. Returns true when a send or receive time-out
// ended it; otherwise *resultado is libcurl's outcome.
bool Esperar(CURLM* m, const PeticionHttp& p, Estado* e, bool hayCuerpo, CURLcode* resultado) {
  const qint64 inicio = plat::monotonicMs();
  // Both clocks start now, so the first idle period is measured from the start of the request.
  e->ultimoEnvioMs = inicio;
  e->ultimaRecepcionMs = inicio;
  qint64 ultimaConexion = inicio;
  qint64 ultimosEventos = inicio;
  for (;;) {
    int activos = 0;
    curl_multi_perform(m, &activos);
    int quedan = 0;
    bool terminado = false;
    while (CURLMsg* msg = curl_multi_info_read(m, &quedan)) {
      if (msg->msg == CURLMSG_DONE) {
        *resultado = msg->data.result;
        terminado = true;
      }
    }
    if (terminado || activos == 0) return false;
    const qint64 ahora = plat::monotonicMs();
    // Says that the time allowed for connecting has passed, not that a connection exists. Until
    // then libcurl's own connect limit rules: with 5 s and 10 s, a send limit of 3 s cannot act
    // before 15 s.
    const bool conectado = ahora - inicio > p.tiempos.resolverMs + p.tiempos.conectarMs;
    // The limits measure silence, not total time: a slow upload may last hours while bytes keep
    // moving. The send limit holds until the body is out, the receive limit from then on.
    if (!e->cuerpoEnviado && hayCuerpo && ahora - e->ultimoEnvioMs > p.tiempos.enviarMs && conectado) return true;
    if ((e->cuerpoEnviado || !hayCuerpo) && ahora - e->ultimaRecepcionMs > p.tiempos.recibirMs && conectado)
      return true;
    // Wakes early when a socket has something to do.
    curl_multi_poll(m, nullptr, 0, kPasoEsperaMs, nullptr);
    // Windows stay alive: pending events run at least four times a second.
    if (QCoreApplication::instance() && plat::monotonicMs() - ultimosEventos >= kEventosCadaMs) {
      // Window handlers can run here, in the middle of the request, so callers must be ready for
      // their own code to be entered again.
      QCoreApplication::processEvents();
      ultimosEventos = plat::monotonicMs();
    }
    if (p.mantenerConexion && plat::monotonicMs() - ultimaConexion > kMantenerCadaMs) {
      // Runs on this thread, and the transfer does not advance until it returns. The interval is
      // counted from its end.
      MantenerConexion(p);
      ultimaConexion = plat::monotonicMs();
    }
  }
}

// The answer: the first failure that ended the request, or the status code.
void Concluir(CURL* c, const Estado& e, bool hayCuerpo, bool agotado, CURLcode resultado, const char* detalle,
              RespuestaHttp* r) {
  // Tells the caller whether a failed request had already gone out whole, in which case the server
  // may have acted on it.
  r->cuerpoEnviado = e.cuerpoEnviado || !hayCuerpo;
  // The order matters: a failed file read or an oversized answer also leaves a libcurl error in
  // resultado, so the specific causes are tested before the general one.
  if (agotado) {
    r->error = {errhttp::kTiempoAgotado, QStringLiteral("Se agoto el tiempo de espera de la operacion"),
                QStringLiteral("WinHttp.WinHttpRequest")};
  } else if (e.errorLectura) {
    r->error = {errhttp::kArchivoLocal, QStringLiteral("Error leyendo el archivo local: ") + e.errorLecturaTexto,
                QStringLiteral("WinHttp.WinHttpRequest")};
  } else if (e.cuerpoDemasiado) {
    r->error = {errhttp::kRespuestaInvalida, QStringLiteral("La respuesta del servidor es demasiado grande"),
                QStringLiteral("WinHttp.WinHttpRequest")};
  } else if (resultado != CURLE_OK) {
    r->error = ErrorTransporte(resultado, detalle);
  }
  if (!r->error.isError()) {
    long codigo = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &codigo);
    r->estado = int(codigo);
  } else {
    // A status line may have arrived before the failure; clearing it keeps an interrupted 200 from
    // passing for success. Headers and body received so far remain.
    r->estado = 0;
    r->textoEstado.clear();
  }
}

}  // namespace

PoliticaTiempos& Tiempos() { return plat::Service<PoliticaTiempos>::get(); }

RespuestaHttp EnviarHttp(const PeticionHttp& p) {
  IniciarCurl();
  RespuestaHttp r;
  if (!CabecerasValidas(p, &r)) {
    plat::Service<ObservadorHttp>::get().terminada(p, r);
    return r;
  }
  // The state, file, error buffer and URL text are declared before the guard below, so they are
  // destroyed after the handles that point to them.
  Estado e;
  e.r = &r;
  QFile archivo;
  bool hayCuerpo = false;
  curl_off_t largo = 0;
  if (!PrepararCuerpo(p, &archivo, &e, &hayCuerpo, &largo)) return r;

  CURL* c = curl_easy_init();
  char detalle[CURL_ERROR_SIZE] = {0};
  const QByteArray url = p.url.toUtf8();
  ConfigurarTransporte(c, p, url, &e, detalle);
  curl_slist* cab = ListaCabeceras(p, hayCuerpo);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, cab);
  ConfigurarMetodo(c, p, &e, hayCuerpo, largo);

  CURLM* m = curl_multi_init();
  curl_multi_add_handle(m, c);
  // Released on every way out: the end of the program can unwind through
  // the keep-connection routine.
  struct Liberar {
    CURLM* m;
    CURL* c;
    curl_slist* cab;
    ~Liberar() {
      // The request must leave the multi handle before either is cleaned up, and the header list
      // goes last because the request still refers to it.
      curl_multi_remove_handle(m, c);
      curl_multi_cleanup(m);
      curl_easy_cleanup(c);
      curl_slist_free_all(cab);
    }
  } liberar{m, c, cab};
  CURLcode resultado = CURLE_OK;
  const bool agotado = Esperar(m, p, &e, hayCuerpo, &resultado);
  // Reads the status from the handle, so it must run before the guard releases it.
  Concluir(c, e, hayCuerpo, agotado, resultado, detalle, &r);
  plat::Service<ObservadorHttp>::get().terminada(p, r);
  return r;
}

}  // namespace remote

namespace {
// Default observer, so EnviarHttp can report each outcome without testing whether anyone listens.
class SinObservador final : public remote::ObservadorHttp {
 public:
  void terminada(const remote::PeticionHttp&, const remote::RespuestaHttp&) override {}
};
}  // namespace

template <>
remote::ObservadorHttp& plat::DefaultService<remote::ObservadorHttp>::get() {
  static SinObservador o;
  return o;
}

template <>
remote::PoliticaTiempos& plat::DefaultService<remote::PoliticaTiempos>::get() {
  // Created on first use and shared from then on, so a change made through Tiempos() affects later
  // requests.
  static remote::PoliticaTiempos t;
  return t;
}
