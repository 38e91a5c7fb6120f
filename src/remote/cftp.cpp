/*
 * Carries out FTP operations as commands on one CanalFtp, keeping the login, the current remote
 * folder, the last error and the state of a running transfer. An operation checks that nothing is
 * in transfer, that the connection was opened and that its text fits on one command line; listo()
 * then logs in again if the channel was lost. Uploads and downloads hand CanalFtp callbacks that
 * move the bytes, count them in a Transferencia and raise progress. Waits run the event loop, so
 * handlers can call back into the object in mid-transfer: enTransferencia_ and cerrarPedido_ exist
 * for that.
 */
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

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace remote {
namespace {

// The step in which progress is reported. It sets neither the size of a read nor that of a write.
constexpr qint64 kBloque = 255;
// Shared by two throttles: how often the event loop runs and how often the on-screen notice is
// refreshed.
constexpr qint64 kCedeCadaMs = 100;
constexpr qint64 kListaMax = 64 * 1024 * 1024;  // a listing this large is not a listing

// 12003 has no text of its own because RecordError shows the server's reply for it; with no reply
// to show, it falls to the default.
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

// Checked here so that the caller gets error 87 before anything is sent. Empty text passes.
bool NombreValido(const QString& n) {
  for (const QChar c : n)
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0) return false;
  return true;
}

// Names, commands and the login go out in the suite's code page, as its
// other programs hand them to the server; replies are read the same way.
QByteArray Bytes(const QString& texto) { return plat::toCp1252(texto); }

// Runs the event loop at most once every 100 ms, measured by the caller's own `ultimo`. Handlers
// run from here may call the same cFTP again, which is why its operations ask ocupado() first and
// CloseConnection only leaves a request during a transfer.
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
  // A link is followed to its target, since renaming over the link itself would replace it by a
  // plain file and leave the target old.
  explicit ArchivoNuevo(const QString& destino) {
    const QFileInfo info(destino);
    destino_ = info.isSymLink() ? info.symLinkTarget() : destino;
  }
  ~ArchivoNuevo() { descartar(); }
  ArchivoNuevo(const ArchivoNuevo&) = delete;
  ArchivoNuevo& operator=(const ArchivoNuevo&) = delete;

  QFile& archivo() { return f_; }
  // Tries up to 16 random names in the target's own folder, so that the final rename stays within
  // one directory. For /a/b.txt a name looks like /a/.b.txt.zq-0012ab34.part. NewOnly refuses an
  // existing file, so a clash only costs another turn. It may be called again after returning
  // false, as bajar does.
  bool open() {
    const QFileInfo info(destino_);
    for (int intento = 0; intento < 16; ++intento) {
      f_.setFileName(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                     QStringLiteral(".zq-%1.part").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
      if (f_.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        // The rename puts a new file in place of the old one, so the old permissions are copied
        // over first.
        if (info.exists()) f_.setPermissions(QFile::permissions(destino_));
        return true;
      }
      if (!QFileInfo::exists(f_.fileName())) return false;  // not a clash of names: the folder refuses
    }
    return false;
  }
  // Closing writes out what QFile still buffers, so a full disk may show only here; the error is
  // checked before the rename lets the new file replace the old. Each message is saved before
  // descartar, whose own calls could overwrite it.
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
    // From here on the destructor's descartar does nothing.
    hecho_ = true;
    return true;
  }
  // Can be called more than once: the emptied name turns later calls into no-ops.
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
  // An upload sets `leer` and a download sets `escribir`; the other stays null.
  QFile* leer = nullptr;
  QFile* escribir = nullptr;
  // Fixed before the transfer starts. The copy counts as whole only if `hechos` ends equal to it.
  qint64 tamanio = 0;
  qint64 hechos = 0;   // bytes that went through
  qint64 bloques = 0;  // 255-byte blocks reported
  qint64 base = 0;     // 0 upload, 1 download
  bool eventos = true;
  bool errorLocal = false;
  QString errorLocalTexto;
  qint64 ultimoCede = 0;
  qint64 ultimoAviso = 0;

  // Raises one signal for each full block completed since the last call. With 600 of 1000 bytes
  // through, completos = min(2, 3) = 2, so sums 255 and 510 have been raised. The rest that fills
  // no block is covered by the closing signal of subir or bajar.
  void informar() {
    const qint64 completos = qMin(hechos / kBloque, tamanio / kBloque);
    // Nobody to tell: the blocks are counted, not raised one by one (four
    // million of them in a gigabyte).
    if (!ftp->OcultarMsg && !(eventos && ftp->isSignalConnected(QMetaMethod::fromSignal(&cFTP::FileTransferProgress))))
      bloques = qMax(bloques, completos);
    while (bloques < completos) {
      ++bloques;
      // `base` shifts a download's sums by one: its first block reports 256, an upload's 255.
      const qint64 sum = base + bloques * kBloque;
      if (eventos) emit ftp->FileTransferProgress(sum, tamanio);
      if (ftp->OcultarMsg) {
        const qint64 ahora = plat::monotonicMs();
        // Between refreshes the notice is skipped, except for the last block of this call, so it
        // does not lag behind the bytes counted.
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

// ---- cDirList ----

cDirItem* cDirList::Add(quint32 a, const QDateTime& creacion, const QDateTime& acceso, const QDateTime& escritura,
                        qint64 lFileSize, const QString& sFilename) {
  // Names are unique without regard to case: adding "A.TXT" after "a.txt" returns nullptr and
  // leaves the list as it was. The bits of `a` are the Windows file attributes, so 0x11 is a
  // read-only directory. The returned pointer belongs to the list.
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

// Positions count from 1; 0 or anything past the end gives nullptr.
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
  // The English locale fixes the point as decimal mark and groups thousands: 524288 bytes read
  // ".50" and 1610612736 bytes read "1,536.00".
  auto mb = [](qint64 v) {
    const double m = double(v) / 1024.0 / 1024.0;
    QString t = QLocale(QLocale::English).toString(m, 'f', 2);
    if (t.startsWith(QStringLiteral("0."))) t.remove(0, 1);  // no leading zero below 1
    return t;
  };
  return mb(sum) + QStringLiteral(" de ") + mb(size) + QStringLiteral(" MB");
}

// Turns 100-ns units since 1601 UTC into days since 1899-12-30 on the local clock, the time of day
// being the fraction. In a zone at UTC, 116444736000000000 gives 25569.0, which is 1970-01-01.
// Anything finer than a millisecond is dropped.
double FileTimeAFecha(qint64 filetime) {
  // 1601-01-01 UTC to 1970-01-01 UTC in 100-ns units.
  constexpr qint64 kHasta1970 = 116444736000000000LL;
  const qint64 msUtc = (filetime - kHasta1970) / 10000;
  const QDateTime utc = QDateTime::fromMSecsSinceEpoch(msUtc, Qt::UTC);
  const QDateTime local = utc.toLocalTime();
  // The local date and time are relabelled as UTC so that both ends of the subtraction share one
  // scale; otherwise zone or daylight-saving offsets would shift the fraction.
  const QDateTime comoUtc(local.date(), local.time(), Qt::UTC);
  const QDateTime base(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
  return double(base.msecsTo(comoUtc)) / 86400000.0;
}

// ---- cFTP ----

cFTP::cFTP() : canal_(std::make_unique<CanalFtp>()) {
  // Every reply lands in ultimaRespuesta_ before orden() returns, and RecordError relies on that
  // to show the right text for 12003. The three callbacks capture `this`, which owns the channel.
  canal_->alResponder = [this](const RespuestaFtp& r) { ultimaRespuesta_ = plat::fromCp1252(r.texto); };
  canal_->cancelado = [this] { return cerrarPedido_; };
  canal_->esperando = [this] { Ceder(ultimoCede_); };
}

cFTP::~cFTP() {
  cerrarPedido_ = false;
  cerrarCanal();
}

// Ends the session, not just the socket. When the server drops the connection abierta_ stays true
// and listo() logs in again; after this call operations fail with 6 until OpenConnection succeeds.
void cFTP::cerrarCanal() {
  canal_->cerrar();
  abierta_ = false;
}

// Creates the list on first use. GetDirectoryListing drops it when it starts a new listing, which
// ends references taken from here.
cDirList& cFTP::Directory() {
  if (!lista_) lista_ = std::make_unique<cDirList>();
  return *lista_;
}

// For 12003 the server's reply is the whole message, and `operacion` and `detalle` are left out.
// Other codes read like "FtpOpenFile:PutFile error code: 2 Message: ..." with the detail at the
// end. A later success does not reset ultimoCodigo_, so code that tests it must clear it first.
void cFTP::RecordError(long codigo, const QString& operacion, const QString& detalle) {
  ultimoCodigo_ = codigo;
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

void cFTP::RecordFallo(const FalloFtp& f, const QString& operacion) { RecordError(f.codigo, operacion, f.detalle); }

// Makes an absolute path by text alone, without asking the server. With carpeta_ "/a/b",
// "../c/./d" gives "/a/c/d", and ".." at the root stays at the root. Commands carry such full
// paths, so they still hold after a new login, which starts in whatever folder the server chooses.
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

FalloFtp cFTP::entrar() {
  // A new connection knows nothing of an earlier TYPE, so the remembered one must go or tipo()
  // would skip sending it.
  tipoCanal_ = 0;
  if (FalloFtp f = canal_->conectar(Bytes(servidor_), puerto_); f.hay()) return f;
  RespuestaFtp r;
  FalloFtp f = canal_->orden("USER " + Bytes(usuario_), &r);
  // 331 asks for the password; a 230 straight after USER means the login is already complete and
  // PASS is not sent.
  if (!f.hay() && r.codigo == 331) {
    f = canal_->orden("PASS " + Bytes(clave_), &r);
    if (!f.hay() && r.codigo != 230 && r.codigo != 202) f = {12003, {}};
  } else if (!f.hay() && r.codigo != 230) {
    f = {12003, {}};  // refused, or an account asked for (none is kept)
  }
  // A channel left open without a login would look ready to listo(), which only asks whether it is
  // open.
  if (f.hay()) canal_->cerrar();
  return f;
}

FalloFtp cFTP::listo() {
  // A control connection the server closed is opened again with the same
  // login; while it stays open, every operation goes on the one login.
  if (canal_->abierto()) return {};
  return entrar();
}

// Sends TYPE only when it differs from the last one accepted. The new type is remembered after a
// 2xx reply, so a refused change is asked for again next time.
FalloFtp cFTP::tipo(char t) {
  if (tipoCanal_ == t) return {};
  RespuestaFtp r;
  if (FalloFtp f = canal_->orden(QByteArray("TYPE ") + t, &r); f.hay()) return f;
  if (r.codigo / 100 != 2) return {12003, {}};
  tipoCanal_ = t;
  return {};
}

// Guards against calls that arrive from the event loop during a transfer: a second command on the
// same control connection would mix its reply with the transfer's.
bool cFTP::ocupado(const QString& operacion) {
  if (!enTransferencia_) return false;
  RecordError(12110, operacion);
  return true;
}

bool cFTP::comandos(const QStringList& lineas, const QString& operacion) {
  if (ocupado(operacion)) return false;
  if (!abierta_) {
    RecordError(6, operacion);
    return false;
  }
  // All lines are checked before the first is sent, so a bad RNTO name cannot leave the server
  // with a lone RNFR.
  for (const QString& l : lineas) {
    if (!NombreValido(l)) {
      RecordError(87, operacion);
      return false;
    }
  }
  if (FalloFtp f = listo(); f.hay()) {
    RecordFallo(f, operacion);
    return false;
  }
  for (const QString& l : lineas) {
    RespuestaFtp r;
    if (FalloFtp f = canal_->orden(Bytes(l), &r); f.hay()) {
      RecordFallo(f, operacion);
      return false;
    }
    // Accepted: 1xx to 3xx (RNFR answers 350). A refused command leaves
    // the connection as it was.
    if (r.codigo >= 400) {
      RecordError(12003, operacion);
      return false;
    }
  }
  return true;
}

void cFTP::CloseConnection() {
  if (!abierta_) return;
  if (enTransferencia_) {
    cerrarPedido_ = true;  // the running transfer stops at its next turn
    return;
  }
  cerrarCanal();
}

// Carries out a close asked for during a transfer, once the channel has returned from it. The flag
// is cleared in any case, or the next transfer would be cancelled at once. enviar and bajar copy
// it beforehand to tell a cancellation from a failure.
void cFTP::terminarSiPedido() {
  if (cerrarPedido_) cerrarCanal();
  cerrarPedido_ = false;
}

// Marks the object busy for exactly as long as the channel works. Callers leave the callback for
// the unused direction empty, and must call terminarSiPedido() afterwards.
FalloFtp cFTP::transferir(const QByteArray& orden, const CanalFtp::Fuente& fuente, const CanalFtp::Sumidero& sumidero) {
  enTransferencia_ = true;
  ultimoCede_ = plat::monotonicMs();
  RespuestaFtp final;
  const FalloFtp f = canal_->transferir(orden, pasivo_, fuente, sumidero, &final);
  enTransferencia_ = false;
  return f;
}

bool cFTP::OpenConnection(const QString& sServer, const QString& sUser, const QString& sPassword, const QVariant& sPort) {
  CloseConnection();
  // During a transfer the close above is only a request, so no new login can start yet; the caller
  // has to open again once the transfer has ended.
  if (enTransferencia_) return false;
  // The port: a number; any TCP port is taken (the suite's 16-bit signed
  // limit refused every port above 32767), larger values overflow.
  bool ok = false;
  const QString textoPuerto = sPort.toString().trimmed();
  const double valor = textoPuerto.toDouble(&ok);
  if (!ok) throw plat::LibError({13, QStringLiteral("Type mismatch"), QStringLiteral("cFTP")});
  if (valor > 65535.5 || valor < -32768.5) throw plat::LibError({6, QStringLiteral("Overflow"), QStringLiteral("cFTP")});
  // Fractions are rounded, so "21.6" means port 22. Zero and negative ports reach the check below
  // and are refused there with 12029, without connecting.
  puerto_ = int(std::lround(valor));
  servidor_ = sServer;
  usuario_ = sUser;
  clave_ = sPassword;
  carpeta_ = QStringLiteral("/");
  if (!NombreValido(sServer + sUser + sPassword) || puerto_ <= 0) {
    RecordError(puerto_ <= 0 ? 12029 : 87, QStringLiteral("InternetConnect"));
    return false;
  }
  FalloFtp f = entrar();
  RespuestaFtp r;
  if (!f.hay()) f = canal_->orden("PWD", &r);
  if (!f.hay() && r.codigo >= 400) f = {12003, {}};
  if (f.hay()) {
    RecordFallo(f, QStringLiteral("InternetConnect"));
    cerrarCanal();
    return false;
  }
  abierta_ = true;
  // PWD answers with the path in quotes, any quote inside it doubled: 257 "/a ""b""" gives /a "b".
  // If the reply does not match, the folder stays "/".
  static const QRegularExpression re(QStringLiteral("257 \"((?:[^\"]|\"\")*)\""));
  const QRegularExpressionMatch m = re.match(ultimaRespuesta_);
  if (m.hasMatch()) carpeta_ = resolver(m.captured(1).replace(QStringLiteral("\"\""), QStringLiteral("\"")));
  return true;
}

QString cFTP::GetFTPDirectory() const {
  if (!abierta_) return {};
  return carpeta_;
}

// carpeta_ moves only after the server accepts CWD, so a refused change leaves relative names
// resolving as before.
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

// Walks the path level by level from the root: "x/y" visits /x, then /x/y. If the whole path could
// not be entered at first, each level is also created. The results of single steps are not looked
// at, since MKD on a level that already exists is refused; such a refusal stays as the last error.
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

// Returns the size, -1 when the server gives none, or -2 when it could not be asked. Only -2
// records an error, and subir depends on telling the two apart.
qint64 cFTP::GetFTPFileSize(const QString& sFile) {
  if (ocupado(QStringLiteral("FtpFindFirstFile"))) return -2;
  if (!abierta_) {
    RecordError(6, QStringLiteral("FtpFindFirstFile"));
    return -2;
  }
  if (!NombreValido(sFile)) {
    RecordError(87, QStringLiteral("FtpFindFirstFile"));
    return -2;
  }
  RespuestaFtp r;
  FalloFtp f = listo();
  if (!f.hay()) f = tipo('I');  // sizes are bytes
  if (!f.hay()) f = canal_->orden("SIZE " + Bytes(resolver(sFile)), &r);
  if (f.hay()) {
    RecordFallo(f, QStringLiteral("FtpFindFirstFile"));
    return -2;
  }
  // No such file, or a server that does not tell sizes.
  if (r.codigo != 213) return -1;
  bool ok = false;
  // Skips the code and its space: "213 1048576" gives 1048576.
  const qint64 largo = r.texto.mid(4).trimmed().toLongLong(&ok);
  return ok && largo >= 0 ? largo : -1;
}

// The result belongs to this object and lasts until the next listing. nullptr means either a
// failure, which records an error, or that no entry matched, which does not.
cDirList* cFTP::GetDirectoryListing(const QString& sFilter) {
  if (ocupado(QStringLiteral("FtpFindFirstFile"))) return nullptr;
  lista_.reset();
  if (!abierta_) {
    RecordError(6, QStringLiteral("FtpFindFirstFile"));
    return nullptr;
  }
  QByteArray cuerpo;
  bool demasiado = false;
  FalloFtp f = listo();
  if (!f.hay()) f = tipo('A');
  if (!f.hay())
    f = transferir("LIST " + Bytes(carpeta_), {}, [&](const char* datos, qint64 n) {
      // Tested before appending, so the buffer never exceeds the limit. Returning false ends the
      // transfer as a local failure; the flag lets the code below report 12004 with its own text
      // instead.
      demasiado = cuerpo.size() + n > kListaMax;
      if (!demasiado) cuerpo.append(datos, qsizetype(n));
      return !demasiado;
    });
  terminarSiPedido();
  if (f.hay()) {
    RecordFallo(demasiado ? FalloFtp{12004, QStringLiteral("(listado demasiado grande)")} : f,
                QStringLiteral("FtpFindFirstFile"));
    return nullptr;
  }
  const QString filtro = sFilter.trimmed();
  // "*.*" means everything, as on Windows; taken as a plain wildcard it would miss names without a
  // dot.
  const bool todo = filtro.isEmpty() || filtro == QStringLiteral("*.*") || filtro == QStringLiteral("*");
  const QRegularExpression patron(QRegularExpression::wildcardToRegularExpression(todo ? QStringLiteral("*") : filtro),
                                  QRegularExpression::CaseInsensitiveOption);
  for (const EntradaLista& e : LeerListaFtp(cuerpo, plat::now().date())) {
    if (!todo && !patron.match(e.nombre).hasMatch()) continue;
    // An entry has a single date, which fills all three. Directory() creates the list at the first
    // match, hence the null check after the loop.
    Directory().Add(e.atributos, e.modificado, e.modificado, e.modificado, e.tamanio, e.nombre);
  }
  if (!lista_ || lista_->Count() == 0) return nullptr;
  return lista_.get();
}

bool cFTP::enviar(Transferencia& t, const QString& ruta) {
  FalloFtp f = listo();
  if (!f.hay()) f = tipo(tipo_ == 2 ? 'I' : 'A');
  if (!f.hay())
    f = transferir("STOR " + Bytes(ruta),
                   [&t](char* buf, qint64 max) -> qint64 {
                     // The size measured at the start is the limit: a file that grows meanwhile is
                     // sent only up to it, and 0 here ends the upload.
                     const qint64 pedir = qMin(max, t.tamanio - t.hechos);
                     if (pedir <= 0) return 0;
                     const qint64 leidos = t.leer->read(buf, pedir);
                     if (leidos <= 0) {
                       // The file ended early or failed: the copy must never go out short.
                       t.errorLocal = true;
                       t.errorLocalTexto = leidos < 0 ? t.leer->errorString() : QStringLiteral("el archivo local se acorto");
                       return -1;
                     }
                     t.hechos += leidos;
                     t.informar();
                     return leidos;
                   },
                   {});
  // Copied before terminarSiPedido() clears it.
  const bool cerrado = cerrarPedido_;
  terminarSiPedido();
  if (f.hay() || t.hechos != t.tamanio) {
    // The local error comes first because it holds the file's own message, while the channel
    // reports only that the local side failed.
    if (t.errorLocal) RecordError(30, QStringLiteral("InternetWriteFile"), t.errorLocalTexto);
    else if (cerrado) RecordError(12017, QStringLiteral("InternetWriteFile"));
    else if (f.hay()) RecordFallo(f, QStringLiteral("InternetWriteFile"));
    else RecordError(12030, QStringLiteral("InternetWriteFile"));
    return false;
  }
  // Only binary uploads are compared with the server's size, since ASCII mode may change line ends
  // and so the length. An answer of -1 or -2 counts as a mismatch too.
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

// A clean-up after the real outcome is known: a failed delete goes to avisos_ and the earlier
// error text is put back. After a cancelled transfer the session is already closed, so the delete
// fails and the leftover is named there.
void cFTP::quitarRemoto(const QString& ruta) {
  const QString guardado = ultimoError_;
  if (!comandos({QStringLiteral("DELE ") + ruta}, QStringLiteral("DeleteFTPFile")))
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
  if (!abierta_) {
    RecordError(6, operacionAbrir);
    return false;
  }
  if (!NombreValido(remoto)) {
    RecordError(87, operacionAbrir);
    return false;
  }
  const QString destino = resolver(remoto);
  const qsizetype barra = destino.lastIndexOf(QLatin1Char('/'));
  // For /d/a.txt this is /d/.zq-a.txt.part. It sits in the same folder as the target and is the
  // same each time, so a retry writes over an earlier leftover instead of adding another.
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
  // The size could not be asked (the connection failed): its error stands.
  if (previo == -2) return false;
  // Cleared so that a 12003 found after the probe can only come from the probe.
  ultimoCodigo_ = 0;
  const bool porTemporal = previo != -1 && comandos({QStringLiteral("RNFR ") + destino, QStringLiteral("RNTO ") + destino},
                                                    QStringLiteral("RenameFTPFile"));
  // Only a rename the server refused (12003) says what the account may do;
  // a connection that failed during the probe keeps its own error.
  if (previo != -1 && !porTemporal && ultimoCodigo_ != 12003) return false;
  ultimoError_ = guardado;
  if (!abierta_) {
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
      // A second pass needs counters from zero and the file rewound. Its signals are off because
      // listeners have already seen the progress of the first pass.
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
  // Refusals met on the way to a finished upload are not errors for the caller, so the text from
  // before the call comes back.
  ultimoError_ = guardado;
  // Closes the progress at exactly the full size: 600 bytes report 255, 510 and then 600. An empty
  // file reports only (0, 0).
  if (eventos) {
    t.hechos = t.tamanio;
    t.informar();
    emit FileTransferProgress(t.tamanio, t.tamanio);
  }
  if (OcultarMsg) Pantalla().progresoAviso(t.tamanio, t.tamanio);
  Pantalla().textoProgresoAviso(MuestraMB(t.tamanio, t.tamanio));
  return true;
}

// Trims the caller's own strings, which are passed by reference. A blank name returns false
// without recording an error.
bool cFTP::FTPUploadFile(QString& sLocal, QString& sRemote) {
  sLocal = sLocal.trimmed();
  sRemote = sRemote.trimmed();
  if (sLocal.isEmpty() || sRemote.isEmpty()) return false;
  return subir(sLocal, sRemote, true, QStringLiteral("FtpOpenFile:PutFile"));
}

bool cFTP::SimpleFTPPutFile(const QString& sLocal, const QString& sRemote) {
  return subir(sLocal, sRemote, false, QStringLiteral("SimpleFtpPutFile"));
}

// The size is asked first because completeness is judged by it. A missing file, an empty one or a
// failed query returns false before anything local is touched.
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
    // With `eventos` the user is asked: answer 4 goes round the loop and tries to open again, any
    // other gives up. Without it nobody is asked and error 2 is recorded.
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
  FalloFtp f = listo();
  if (!f.hay()) f = tipo(tipo_ == 2 ? 'I' : 'A');
  if (!f.hay())
    f = transferir("RETR " + Bytes(resolver(remoto)), {}, [&t](const char* datos, qint64 n) {
      // A short write, such as on a full disk, stops the transfer; the message is kept here
      // because the channel does not know it.
      if (t.escribir->write(datos, n) != n) {
        t.errorLocal = true;
        t.errorLocalTexto = t.escribir->errorString();
        return false;
      }
      t.hechos += n;
      t.informar();
      return true;
    });
  const bool cerrado = cerrarPedido_;
  terminarSiPedido();
  const QString operacion = eventos ? QStringLiteral("InternetReadFile") : QStringLiteral("SimpleFtpGetFile");
  // The byte count is checked even when the server reports success, so a short file is not renamed
  // over the old one.
  if (f.hay() || t.hechos != tamanio) {
    destino.descartar();
    if (t.errorLocal) RecordError(30, operacion, t.errorLocalTexto);
    else if (cerrado) RecordError(12017, operacion);
    else if (!f.hay())
      RecordError(12030, operacion, QStringLiteral("(llegaron %1 de %2 bytes)").arg(t.hechos).arg(tamanio));
    else RecordFallo(f, operacion);
    return false;
  }
  if (!destino.commit()) {
    RecordError(30, operacion, destino.errorString());
    return false;
  }
  if (eventos) {
    // Keeps the download's offset of one: 1000 bytes make 3 blocks and a rest of 235, so 1 + 765 +
    // 235 = 1001. Passing it as both values shows the progress as complete.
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
