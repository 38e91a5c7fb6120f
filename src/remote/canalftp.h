#pragma once
// CanalFtp: one FTP control connection and the data connections of its
// transfers, over plain TCP (no TLS), kept by the client itself so that a
// transfer the server cuts does not cost the control connection: the
// server's reply to the cut (426, 451...) is read and the next command goes
// on the same login. Only when the server itself closes the control
// connection (or it stops answering) is the channel closed; the caller then
// logs in again.
//
// Contract:
//  - Every wait is bounded: connecting (control and passive data) 15 s, a
//    reply 60 s, accepting an active-mode data connection 60 s, and a data
//    connection on which nothing moves for 60 s has hung. A reply that does
//    not come in time closes the channel (its state is unknown).
//  - Replies are read whole (multi-line replies to their closing line), at
//    most 64 KiB each; a reply 421 closes the channel after it is read.
//  - Commands holding CR, LF or NUL are never sent (they would end the
//    command early and start another).
//  - Passive mode asks EPSV, then PASV, and always connects to the address
//    of the control connection (never to one the server names). Active mode
//    listens on the control connection's own address and offers it by EPRT,
//    then PORT.
//  - Failures carry the client's error numbers (cFTP's): 12007 name not
//    resolved, 12029 cannot connect, 12002 time-out, 12030 connection cut,
//    12017 cancelled, 12003 the server refused (the reply says why), 30 the
//    local side failed, 12004 anything else.
//  - While a transfer waits, `esperando` runs at every turn (the caller
//    yields to the event loop from it) and `cancelado` is asked: true ends
//    the transfer (12017) and closes the channel.

#include <QByteArray>
#include <QString>

#include <functional>

namespace remote {

struct RespuestaFtp {
  int codigo = 0;
  QByteArray texto;  // the whole reply as received (CR LF lines)
};

struct FalloFtp {
  long codigo = 0;  // 0: none
  QString detalle;
  bool hay() const { return codigo != 0; }
};

class CanalFtp {
 public:
  struct Tiempos {
    int conectarMs = 15000;
    int respuestaMs = 60000;
    int aceptarMs = 60000;
    int quietoMs = 60000;  // a data connection that moves nothing this long has hung
  };
  // Hands out bytes of an upload: how many were written into the buffer, 0
  // at the end, -1 when the local side failed (the transfer ends, 30).
  using Fuente = std::function<qint64(char* buf, qint64 max)>;
  // Takes bytes of a download; false when the local side failed.
  using Sumidero = std::function<bool(const char* datos, qint64 n)>;

  CanalFtp() = default;
  ~CanalFtp();
  CanalFtp(const CanalFtp&) = delete;
  CanalFtp& operator=(const CanalFtp&) = delete;

  Tiempos tiempos;
  std::function<void()> esperando;
  std::function<bool()> cancelado;
  // Sees every reply as it is read (the client keeps the last one).
  std::function<void(const RespuestaFtp&)> alResponder;

  bool abierto() const { return control_ >= 0; }
  // Connects and reads the greeting (a reply other than 220 fails, 12003).
  FalloFtp conectar(const QByteArray& host, int puerto);
  // Sends one command and reads its reply. A reply of any code is no
  // failure here; the caller judges it.
  FalloFtp orden(const QByteArray& linea, RespuestaFtp* r);
  // One transfer: the data connection (passive or active), the command
  // ("STOR x", "RETR x", "LIST x"), the bytes from `fuente` or into
  // `sumidero`, and the final reply, which must be 2xx. A refused command
  // fails with 12003, a transfer cut or refused at its end with 12030 (the
  // server's reply in the detail); both leave the channel open where the
  // server keeps it.
  FalloFtp transferir(const QByteArray& orden, bool pasivo, const Fuente& fuente, const Sumidero& sumidero,
                      RespuestaFtp* final);
  // Sends QUIT (without waiting for the answer) and closes.
  void cerrar();

 private:
  FalloFtp leerRespuesta(RespuestaFtp* r);
  FalloFtp enviarLinea(const QByteArray& linea);
  FalloFtp abrirDatos(bool pasivo, bool subida, int* datos, int* escucha);
  FalloFtp aceptar(int escucha, int* datos);
  FalloFtp subir(int datos, const Fuente& fuente, RespuestaFtp* temprana);
  FalloFtp bajar(int datos, const Sumidero& sumidero, RespuestaFtp* final, bool* finalLeida);
  void soltar();  // closes the control socket without a word

  int control_ = -1;
  bool sinEpsv_ = false;   // the server does not offer EPSV: PASV on this connection
  bool cediendo_ = false;  // a transfer runs: waits call `esperando`
  QByteArray pendiente_;  // bytes read from the control connection past the last reply
};

}  // namespace remote
