#pragma once
// The standard HTTP request of the web-service clients, over libcurl.
//
// One request per call (nothing reused between requests apart from libcurl's
// own connection cache, which is per call too), HTTP/1.1, redirects never
// followed (a 302 reaches the caller as 302), TLS certificates and host names
// verified for https, only http and https addresses accepted. The request
// head is exactly: the request line, "Host", then the caller's headers in the
// caller's order, then "Content-Length" when there is a body; nothing else.
//
// Four time-outs as the suite's request object has them: resolve and connect
// (together bound the connection), send (no byte of the body could be sent
// for that long) and receive (no byte of the answer arrived for that long
// once the body was sent). A body can come from memory or stream from a file
// with constant memory at any size; a file that cannot be read to its end
// fails the request, it never goes out short.
//
// While the request runs the wait yields to the Qt event loop four times a
// second (windows stay alive) and, when asked, calls the keep-connection
// routine once a minute (the main database connection during long uploads).

#include "platform/servicio.h"
#include "remote/respuestahttp.h"
#include "platform/vberror.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

namespace remote {

struct TiemposHttp {
  int resolverMs = 5000;
  int conectarMs = 5000;
  int enviarMs = 15000;
  int recibirMs = 30000;
};

// The time-outs in force; tests shorten them through ScopedService.
class PoliticaTiempos {
 public:
  virtual ~PoliticaTiempos() = default;
  virtual TiemposHttp estandar() const { return {}; }
  virtual TiemposHttp subida() const { return {10000, 10000, 60000, 3600000}; }
};
PoliticaTiempos& Tiempos();

struct PeticionHttp {
  QByteArray metodo = "GET";
  QString url;
  QList<QPair<QByteArray, QByteArray>> cabeceras;  // sent in this order
  QByteArray cuerpo;                               // body from memory...
  QString archivoCuerpo;                           // ...or streamed from this file (opened by EnviarHttp)
  TiemposHttp tiempos;
  // Called once a minute while waiting (empty: never). An exception it
  // throws goes to the error log and the wait goes on; the end of the program
  // (plat::FinPrograma) ends the request and passes on to the caller.
  std::function<void()> mantenerConexion;
};

// Numbers of the transport errors, as the suite's request object raised them.
namespace errhttp {
inline constexpr long kTiempoAgotado = -2147012894;      // 12002 time-out
inline constexpr long kNombreNoResuelto = -2147012889;   // 12007 name not resolved
inline constexpr long kNoConecta = -2147012867;          // 12029 cannot connect
inline constexpr long kConexionCortada = -2147012866;    // 12030 connection aborted
inline constexpr long kSeguridad = -2147012721;          // 12175 TLS failure
inline constexpr long kUrlInvalida = -2147012891;        // 12005 invalid URL
inline constexpr long kRespuestaInvalida = -2147012744;  // 12152 invalid answer
inline constexpr long kArchivoLocal = 75;                // local file read error
}  // namespace errhttp

struct RespuestaHttp {
  // The transport failed before a complete answer (error set; estado 0).
  plat::VbError error;
  bool cuerpoEnviado = false;    // every byte of the body went out
  int estado = 0;                // status code of the answer
  QString textoEstado;           // reason phrase of its status line
  QByteArray cabeceras;          // raw header block of the answer (CR LF lines)
  QByteArray cuerpo;             // the answer's body (at most 16 MiB kept)
  QByteArray cabecerasEnviadas;  // the request head as it went out (kept only while an ObservadorHttp is installed)
  bool ok() const { return !error.isError(); }
};

RespuestaHttp EnviarHttp(const PeticionHttp& peticion);

// Sees every request and its answer after it ends (tests, diagnostics). The
// program's own observer does nothing.
class ObservadorHttp {
 public:
  virtual ~ObservadorHttp() = default;
  virtual void terminada(const PeticionHttp& peticion, const RespuestaHttp& respuesta) = 0;
};

}  // namespace remote
