/*
 * Runs one FTP job described by a string of keys and values ended by semicolons. EjecutarFTP
 * prepares the caller's flag and folder and hands the job to Trabajo, which reads the keys with
 * LeerClaveFtp, connects, and then downloads, uploads or deletes according to the file and
 * direction requested. Steps that may raise a run-time error go through paso, where the operator
 * decides how to go on. Failures that are only reported gather in one list shared by the whole
 * process, which IncidenciasFtp returns and the next job clears.
 */
#include "remote/ejecutarftp.h"

#include "platform/filefinder.h"
#include "platform/folders.h"
#include "platform/marvik.h"
#include "platform/prompts.h"
#include "platform/textfile.h"
#include "remote/ajustes.h"
#include "remote/cftp.h"
#include "remote/ftplista.h"
#include "remote/pantallaftp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <functional>
#include <optional>

namespace remote {
namespace {

const QString kSubiendo = QStringLiteral("||FTP Subiendo||");
const QString kDescargando = QStringLiteral("||FTP Descargando||");

// Thrown by paso when the operator ends the job. It is not a LibError, so an enclosing paso lets
// it through and only ejecutar catches it.
struct FinTrabajo {};

// One list for the process, created on first use; it holds the last job's messages until
// EjecutarFTP clears it.
QStringList& incidencias() {
  static QStringList l;
  return l;
}

// Lets the toast repaint between files; without an application object there is no event loop to
// serve.
void Ceder() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

plat::LibError Desborde() { return plat::LibError({6, QStringLiteral("Overflow"), QStringLiteral("SWFTPc")}); }

// One job from start to end: it owns its FTP client, so the connection lasts no longer than the
// job.
class Trabajo {
 public:
  // The parameters and folder are copied, but the flag stays a reference to the caller's variable,
  // which must outlive the job.
  Trabajo(const QString& params, bool& fallo, QString& carpeta) : params_(params), fallo_(fallo), carpeta_(carpeta) {}

  void ejecutar() {
    try {
      // Each key has its own step, so an operator who ignores a malformed one leaves only that
      // member empty and the rest are still read.
      paso([&] { download_ = LeerClaveFtp(params_, QStringLiteral("DOWNLOAD")); });
      paso([&] { server_ = LeerClaveFtp(params_, QStringLiteral("SERVER")); });
      paso([&] { usuario_ = LeerClaveFtp(params_, QStringLiteral("USUARIO")); });
      paso([&] { password_ = LeerClaveFtp(params_, QStringLiteral("PASSWORD")); });
      paso([&] { puerto_ = LeerClaveFtp(params_, QStringLiteral("PUERTO")); });
      paso([&] { archivo_ = LeerClaveFtp(params_, QStringLiteral("ARCHIVO")); });
      paso([&] { dirweb_ = LeerClaveFtp(params_, QStringLiteral("DIRWEB")); });
      paso([&] { dirdestino_ = LeerClaveFtp(params_, QStringLiteral("DIRDESTINO")); });
      paso([&] { proxy_ = LeerClaveFtp(params_, QStringLiteral("PROXY")); });
      paso([&] { proxypass_ = LeerClaveFtp(params_, QStringLiteral("PROXYPASS")); });
      if (puerto_.trimmed().isEmpty()) puerto_ = QStringLiteral("21");
      ftp_.OcultarMsg = true;
      ftp_.pProxyName = proxy_;
      ftp_.pProxyPass = proxypass_;
      // The client starts in active mode and ASCII, so both settings are needed before the first
      // transfer; binary is also the type for which an upload's remote size is checked.
      ftp_.SetModePassive();
      ftp_.SetTransferBinary();
      bool conectado = false;
      paso([&] { conectado = conectar(); });
      if (conectado) modo();
      else incidencias() << QStringLiteral("no se pudo conectar con ") + server_ + QStringLiteral(": ") +
                                ftp_.GetLastErrorMessage();
      // Collected at the end of the job, and again on the path where the operator stops it, so
      // that files left on the server are reported in both cases.
      incidencias() << ftp_.Avisos();
    } catch (const FinTrabajo&) {
      incidencias() << ftp_.Avisos();
      return;  // the operator ended the job: the toast stays as it is
    }
    Pantalla().cerrarAviso();
    Pantalla().cerrarVentanaFTP();
  }

 private:
  // Runs one step; a run-time error asks the operator: Retry repeats the
  // step, Ignore goes on with the next one, anything else ends the job.
  void paso(const std::function<void()>& f) {
    // A retry calls the same function again from its beginning, so a step must bear being repeated
    // after it failed halfway.
    for (;;) {
      try {
        f();
        return;
      } catch (const plat::LibError& e) {
        // The message shows the members as they stand at the moment of failure, which is why the
        // list upload keeps linea_ on the line in progress.
        const QString texto = QStringLiteral("Error ") + e.error.description + QStringLiteral("\r\nArchivo:") + archivo_ +
                              QStringLiteral("\r\nDest: ") + dirdestino_ + QStringLiteral("\r\nimagen: ") + linea_ +
                              QStringLiteral("\r\nDirWeb ") + dirweb_;
        const int r = plat::MsgBox(texto, plat::vbAbortRetryIgnore, QStringLiteral("Atencion"));
        if (r == plat::vbRetry) continue;
        if (r == plat::vbIgnore) return;
        throw FinTrabajo{};
      }
    }
  }

  // A port that is not a number, or is too large, makes OpenConnection throw instead of returning
  // false, and so reaches the operator through the enclosing paso.
  bool abrir(const QString& servidor) { return ftp_.OpenConnection(servidor, usuario_, password_, puerto_); }

  bool conectar() {
    bool conectado = abrir(server_);
    if (!conectado) {
      const QString respaldo = AjusteEntrega(QStringLiteral("FTPRespaldo"));
      const QString para = AjusteEntrega(QStringLiteral("FTPRespaldoPara"));
      // The second host receives the credentials only for the host it stands in for.
      if (!respaldo.isEmpty() && !para.isEmpty() && server_.trimmed().compare(para, Qt::CaseInsensitive) == 0) {
        // The member itself changes, so a later reconnection in this job goes to the second host
        // first, and messages name that host.
        server_ = respaldo;
        conectado = abrir(server_);
      }
    }
    if (!conectado) return false;
    // The remote folder must be absolute: "web" becomes "/web", and a blank one becomes the root.
    if (dirweb_.trimmed().isEmpty()) dirweb_ = QStringLiteral("/");
    else if (!dirweb_.startsWith(QLatin1Char('/'))) dirweb_.prepend(QLatin1Char('/'));
    // The folders are created before the current one is set; file names given later without a path
    // are resolved against it.
    ftp_.FtpCreaArbolDirectorios(dirweb_);
    ftp_.SetFTPDirectory(dirweb_);
    if (!dirdestino_.isEmpty() && !QFileInfo(dirdestino_).isDir()) {
      // Windows would also mark it hidden and read-only; here a read-only
      // folder could not receive the downloads, so it is only created.
      if (!QDir().mkpath(dirdestino_))
        throw plat::LibError({75, QStringLiteral("Path/File access error"), QStringLiteral("SWFTPc")});
    }
    return true;
  }

  // Before a retry: the connection the failed upload left open serves it
  // (no second login); only one the server closed is opened again.
  bool seguirConectado() {
    if (ftp_.controlAbierto()) return true;
    bool conectado = false;
    paso([&] { conectado = conectar(); });
    return conectado;
  }

  void aviso(const QString& caption, const QString& titulo, const QString& info) {
    Pantalla().actualizarAviso(caption, titulo, info);
  }

  void modo() {
    if (archivo_.compare(QStringLiteral("TODOS"), Qt::CaseInsensitive) == 0) {
      if (download_.compare(QStringLiteral("SI"), Qt::CaseInsensitive) == 0) bajarCarpeta();
      else subirCarpeta();
    } else if (archivo_.compare(QStringLiteral("ComandosI.txt"), Qt::CaseInsensitive) == 0) {
      subirLista();
    } else {
      unArchivo();
    }
  }

  void unArchivo() {
    // The two parts are joined as they are, so the local folder must already end in a separator.
    QString local = dirdestino_ + archivo_;
    if (download_.compare(QStringLiteral("SI"), Qt::CaseInsensitive) == 0) {
      aviso(kDescargando, QStringLiteral("Descargando Información"), QStringLiteral("Descargando ") + archivo_);
      Pantalla().mostrarAviso();
      paso([&] { ftp_.FTPDownloadFile(local, archivo_); });
    } else if (download_.compare(QStringLiteral("NO"), Qt::CaseInsensitive) == 0) {
      aviso(kSubiendo, QStringLiteral("Subiendo Información"), QStringLiteral("Subiendo ") + archivo_);
      Pantalla().mostrarAviso();
      // The client trims both names in place, hence the local copy and the member passed as
      // variables.
      paso([&] { ftp_.FTPUploadFile(local, archivo_); });
    } else if (download_.compare(QStringLiteral("BORRAR"), Qt::CaseInsensitive) == 0) {
      paso([&] { ftp_.DeleteFTPFile(archivo_); });
    }
  }

  void bajarCarpeta() {
    // When the listing fails or matches nothing, Directory() is empty and the loops below do
    // nothing.
    ftp_.GetDirectoryListing(QStringLiteral("*.*"));
    QList<QString> nombres;
    for (const auto& it : ftp_.Directory())
      if (!it->Directory) nombres << it->Filename.trimmed();
    // Each name is a copy because the download trims its argument in place.
    for (QString nombre : nombres) {
      // A name that would leave the download folder is refused.
      if (!NombreLocalSeguro(nombre)) continue;
      QString local = dirdestino_ + nombre;
      paso([&] { ftp_.FTPDownloadFile(local, nombre); });
    }
  }

  void subirCarpeta() {
    const QStringList nombres =
        QDir(dirdestino_).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    for (QString nombre : nombres) {
      aviso(kSubiendo, QStringLiteral("Subiendo Información"), QStringLiteral("Subiendo ") + nombre);
      Pantalla().mostrarAviso();
      Ceder();
      QString local = dirdestino_ + nombre;
      bool ok = false;
      paso([&] { ok = ftp_.FTPUploadFile(local, nombre); });
      // A refused upload gets one second attempt, provided the connection is still open or can be
      // reopened; only if that also fails is the file recorded, and the loop moves on to the next
      // one.
      if (!ok) {
        aviso(kSubiendo, QStringLiteral("Subiendo "), QStringLiteral("** FALLO  ") + nombre);
        const bool conectado = seguirConectado();
        if (conectado) paso([&] { ok = ftp_.FTPUploadFile(local, nombre); });
        if (!ok) incidencias() << nombre + QStringLiteral(": ") + ftp_.GetLastErrorMessage();
        Pantalla().mostrarAviso();
      }
      Ceder();
    }
  }

  void subirLista() {
    const QString separador = carpeta_.endsWith(QLatin1Char('/')) || carpeta_.endsWith(QLatin1Char('\\'))
                                  ? QString()
                                  : QStringLiteral("/");
    // The list file is looked for in the job's folder, not in the local folder that holds the
    // files it names. From here on archivo_ is the full path, which is also what error messages
    // show.
    archivo_ = carpeta_ + separador + archivo_;
    QStringList lineas;
    paso([&] {
      plat::VbError e;
      const QString ruta = plat::findFilePath(archivo_);
      // If the search finds no path, the name is tried as written, so a missing file ends in error
      // 53 below.
      auto leidas = plat::readLines(ruta.isEmpty() ? archivo_ : ruta, plat::LineEnds::CrLfOrCr, &e,
                                    plat::TextEncoding::Cp1252);
      if (!leidas) throw plat::LibError({53, QStringLiteral("File not found"), QStringLiteral("SWFTPc")});
      lineas = *leidas;
    });
    // Retrying raises the same error again; ignoring it goes on with the first 32767 lines, the
    // limit applied just below.
    if (lineas.size() > 32767) paso([] { throw Desborde(); });
    const int total = int(qMin<qsizetype>(lineas.size(), 32767));
    const QString de = QStringLiteral(" de ") + QString::number(total);
    for (int i = 1; i <= total; ++i) {
      linea_ = lineas[i - 1];
      // Empty lines are skipped but still counted, so the progress figures match positions in the
      // list.
      if (linea_.isEmpty()) continue;
      const QString titulo = QStringLiteral("Subiendo ") + QString::number(i) + de;
      aviso(kSubiendo, titulo, QStringLiteral("Subiendo ") + linea_);
      Pantalla().mostrarAviso();
      Ceder();
      // The line itself goes as the remote name: the client trims it in
      // place, and the messages and the retry below use it trimmed.
      QString local = dirdestino_ + linea_;
      bool ok = false;
      paso([&] { ok = ftp_.FTPUploadFile(local, linea_); });
      if (ok) fallo_ = false;
      if (!ok) {
        aviso(kSubiendo, titulo, QStringLiteral("** FALLO  ") + linea_);
        const bool conectado = seguirConectado();
        if (conectado) {
          aviso(kSubiendo, titulo, QStringLiteral("** REINTENTANDO  ") + linea_);
          // Built again because the first attempt trimmed linea_ and may have changed the local
          // name too.
          local = dirdestino_ + linea_;
          paso([&] { ok = ftp_.FTPUploadFile(local, linea_); });
          if (ok) {
            fallo_ = false;
            aviso(kSubiendo, titulo, QStringLiteral("** OK  ") + linea_);
          }
        }
        if (!ok) incidencias() << linea_ + QStringLiteral(": ") + ftp_.GetLastErrorMessage();
        Pantalla().mostrarAviso();
      }
      Ceder();
    }
    // Cleared so that an error message from a later step does not name the last line.
    linea_.clear();
  }

  const QString params_;
  bool& fallo_;
  const QString carpeta_;
  cFTP ftp_;
  QString download_, server_, usuario_, password_, puerto_, archivo_, dirweb_, dirdestino_, proxy_, proxypass_;
  QString linea_;
};

}  // namespace

// Finds the first place where the key's text occurs, ignoring case, and takes what lies between
// the character after it and the next semicolon. In "SERVER=host;" the key is at 0 and the
// semicolon at 11, so the value starts at 7 and is "host". An absent key gives an empty text; a
// key with no semicolon after it raises error 5.
QString LeerClaveFtp(const QString& params, const QString& clave) {
  const qsizetype i = params.indexOf(clave, 0, Qt::CaseInsensitive);
  if (i < 0) return {};
  // Positions counted from 1 must fit in 16 signed bits, for the key as for the semicolon.
  if (i + 1 > 32767) throw Desborde();
  const qsizetype fin = params.indexOf(QLatin1Char(';'), i + clave.size());
  if (fin < 0) throw plat::LibError({5, QStringLiteral("Invalid procedure call or argument"), QStringLiteral("SWFTPc")});
  if (fin + 1 > 32767) throw Desborde();
  const qsizetype desde = i + clave.size() + 1;
  // Happens when the semicolon follows the key at once, leaving no room for the separator.
  if (fin < desde) throw plat::LibError({5, QStringLiteral("Invalid procedure call or argument"), QStringLiteral("SWFTPc")});
  return params.mid(desde, fin - desde);
}

// Reads the parameters back as the job will and returns the first key whose value differs from the
// expected one, or an empty text if they all agree. In "SERVER=miusuario;USUARIO=ana;" the search
// for USUARIO stops inside the host name and raises error 5, which becomes nullopt, differs from
// "ana", and so returns "USUARIO".
QString ValorQueAlteraTrabajo(const QString& params, const QList<QPair<QString, QString>>& esperados) {
  auto leer = [&](const QString& clave) -> std::optional<QString> {
    try {
      return LeerClaveFtp(params, clave);
    } catch (const plat::LibError&) {
      return std::nullopt;
    }
  };
  // Only the keys the job acts on: PROXY and PROXYPASS are read but change
  // nothing, so a value that holds those words (a host or folder named
  // "proxy") hijacks nothing.
  for (const auto& [clave, valor] : esperados)
    if (leer(clave) != valor) return clave;
  return {};
}

QStringList IncidenciasFtp() { return incidencias(); }

void EjecutarFTP(const QString& Params, bool& Fallo, QString& Carpeta) {
  // An empty folder is filled in for the caller too, since the argument is a reference.
  if (Carpeta.isEmpty()) Carpeta = plat::gLibFunciones().BarraFinal(plat::programFolder());
  // The flag starts as failed, and within a job only the list upload lowers it, after a file has
  // been stored.
  Fallo = true;
  incidencias().clear();
  // Blank parameters open the FTP window instead of running a job; the flag stays true.
  if (Params.trimmed().isEmpty()) {
    Pantalla().abrirVentanaFTP();
    return;
  }
  Trabajo t(Params, Fallo, Carpeta);
  t.ejecutar();
}

LoteFtp& Lote() { return plat::Service<LoteFtp>::get(); }

}  // namespace remote

namespace {
// Adapts the free function to the LoteFtp interface, so callers that go through Lote() reach
// EjecutarFTP.
class LotePropio final : public remote::LoteFtp {
 public:
  void ejecutar(const QString& params, bool& fallo, QString& carpeta) override {
    remote::EjecutarFTP(params, fallo, carpeta);
  }
};
}  // namespace

// Written outside namespace remote because a specialisation of a plat template must stand in plat
// or in a scope that encloses it.
template <>
remote::LoteFtp& plat::DefaultService<remote::LoteFtp>::get() {
  // Static, so the reference returned stays valid after the call.
  static LotePropio l;
  return l;
}
