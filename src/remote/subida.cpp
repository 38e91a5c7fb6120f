/*
 * Sends one backup archive under its remote name, trying the HTTP file service first and an FTP
 * job second. SubirArchivoBackup reads the settings, places a copy with the remote name in the
 * working folder, and both routes send that copy, which is deleted at the end. Failures are
 * collected in the caller's erroresSubida and mostly also in the log, while the returned ViaSubida
 * tells which route worked.
 */
#include "remote/subida.h"

#include "platform/clock.h"
#include "platform/filefinder.h"
#include "platform/folders.h"
#include "platform/marvik.h"
#include "platform/prompts.h"
#include "platform/regional.h"
#include "platform/textfile.h"
#include "remote/ajustes.h"
#include "remote/ejecutarftp.h"
#include "remote/entrega.h"
#include "remote/kestarchivos.h"
#include "session/fileutil.h"

#include <QFile>

#include <sys/stat.h>

namespace remote {
namespace {

// The same file on disk: the same path, or the same device and inode (a
// name that differs only in letter case is another file here).
bool MismoArchivo(const QString& a, const QString& b) {
  // Equal paths need no disk access, so they match even when the file does not exist.
  if (a == b) return true;
  struct stat sa {
  }, sb{};
  // When either file cannot be examined they count as different; that is the usual case of a copy
  // not yet made, and the copy then goes ahead.
  if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The log line carries the time, the text added to erroresSubida does not. Earlier errors are
// kept: "a" followed by "b" becomes "a | b".
void Anotar(const QString& carpeta, QString& erroresSubida, const QString& error) {
  const QString linea = plat::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" - ") + error;
  plat::appendLine(plat::pathForWriting(carpeta, QStringLiteral("KestArchivosError.log")), linea);
  if (!erroresSubida.isEmpty()) erroresSubida += QStringLiteral(" | ");
  erroresSubida += error;
}

}  // namespace

QString NombreRemotoBackup(const QString& nombreRemoto, const QString& extension) {
  QString base = nombreRemoto;
  if (base.isEmpty()) base = QStringLiteral("Backup_") + plat::regional::shortDate(plat::now().date());
  QString ext = extension;
  // Every dot goes, not just a leading one, so "zip" and ".zip" both end as "Datos.zip" for the
  // base "Datos".
  ext.remove(QLatin1Char('.'));
  return base + QLatin1Char('.') + ext;
}

// Builds the job as KEY=value; pieces without escaping anything. A ';' inside a value would
// therefore split it, which is why the caller tests the values with ValorQueAlteraTrabajo before
// running the job.
QString ParametrosFtpRespaldo(const QString& servidor, const QString& usuario, const QString& clave, const QString& dirWeb,
                              const QString& carpeta) {
  return QStringLiteral("DOWNLOAD=NO;PUERTO=21;SERVER=") + servidor + QStringLiteral(";USUARIO=") + usuario +
         QStringLiteral(";PASSWORD=") + clave + QStringLiteral(";ARCHIVO=ComandosI.txt;DIRWEB=") + dirWeb +
         QStringLiteral(";DIRDESTINO=") + carpeta + QStringLiteral(";");
}

ViaSubida SubirArchivoBackup(const QString& archivo, const QString& nombreRemoto, const QString& extension,
                             bool esVolumen, const QString& carpeta, QString& erroresSubida) {
  Q_UNUSED(esVolumen);  // a volume goes under its own name like any archive
  const QString codigo = LeerCfgQX(QStringLiteral("FTP_CODIGOCTA"));
  QString servidor = LeerCfgQX(QStringLiteral("FTP_SERVER"));
  QString usuario = LeerCfgQX(QStringLiteral("FTP_USER"));
  QString clave = LeerCfgQX(QStringLiteral("FTP_PASS"));

  // File names are joined straight onto this folder further down, so it has to end in a separator.
  // An empty carpeta means the program's folder.
  const QString dir = plat::gLibFunciones().BarraFinal(carpeta.isEmpty() ? plat::programFolder() : carpeta);
  // The code is part of the remote directory and of the service call, so the check comes before
  // any copy is made.
  if (codigo.trimmed().isEmpty()) {
    plat::MsgBox(QStringLiteral("Debe configurar el codigo de cliente!\r\nComuniquese con Marvik Plus."),
                 plat::vbInformation | plat::vbOKOnly, QStringLiteral("Aviso"));
    // Nothing went up: the run's report must not say it did.
    if (!erroresSubida.isEmpty()) erroresSubida += QStringLiteral(" | ");
    erroresSubida += QStringLiteral("Falta el codigo de cliente; no se subio ") + archivo;
    return ViaSubida::Ninguna;
  }
  const QString remoto = NombreRemotoBackup(nombreRemoto, extension);
  const QString copia = dir + remoto;
  // False when the archive already lies in the folder under its remote name. The flag also guards
  // the deletions: without it they would remove the archive itself instead of a temporary copy.
  const bool copiado = !MismoArchivo(archivo, copia);
  // A copy that failed must not leave an older file of that name to be sent
  // in its place: the upload then fails on the missing file.
  if (copiado && !session::CopiarArchivo(archivo, copia)) QFile::remove(copia);

  // An empty server replaces all three values together, so a host from one source is never paired
  // with the user or password of the other.
  if (servidor.isEmpty()) {
    servidor = AjusteEntrega(QStringLiteral("HostFTP"));
    usuario = AjusteEntrega(QStringLiteral("UsuarioPorDefecto"));
    clave = SecretoEntrega(QStringLiteral("PasswordPorDefecto"));
  }
  const QString dirWeb = QStringLiteral("CLIENTES/") + codigo + QStringLiteral("/BACKUP/");

  // Assumes the service succeeds; a failure resets this to Ninguna, and only a completed FTP job
  // raises it to Ftp.
  ViaSubida via = ViaSubida::Servicio;
  if (!SubirArchivoHTTP(copia, codigo, remoto)) {
    via = ViaSubida::Ninguna;
    const QString error = UltimoErrorArchivos();
    Anotar(dir, erroresSubida, error);
    // QXFTP.exe is not started here. Its presence only decides whether the fallback is tried; the
    // job itself runs through Lote().
    const QString qxftp = plat::findFile(dir, QStringLiteral("QXFTP.exe"));
    if (!qxftp.isEmpty() && session::ArchivoAccesible(qxftp)) {
      // A value that would change the job string's meaning (a ";", or a key's
      // name that the batch would find first) is not sent.
      const QString params = ParametrosFtpRespaldo(servidor, usuario, clave, dirWeb, dir);
      // Gives the key whose value is unacceptable, or an empty text when all five pass; that name
      // goes into the error text below.
      const QString malo = ValorQueAlteraTrabajo(params, {{QStringLiteral("SERVER"), servidor},
                                                          {QStringLiteral("USUARIO"), usuario},
                                                          {QStringLiteral("PASSWORD"), clave},
                                                          {QStringLiteral("DIRWEB"), dirWeb},
                                                          {QStringLiteral("DIRDESTINO"), dir}});
      if (clave.isEmpty()) {
        // Never a login with an empty password.
        Anotar(dir, erroresSubida,
               QStringLiteral("No se envio por FTP: falta la contraseña FTP (FTP_PASS o Entrega/PasswordPorDefecto)"));
      } else if (!malo.isEmpty()) {
        Anotar(dir, erroresSubida,
               QStringLiteral("No se envio por FTP: el valor de ") + malo +
                   QStringLiteral(" contiene ';' o el nombre de una clave del trabajo FTP"));
      } else {
        // The list named by ARCHIVO in the job string. The old one is removed first so that it
        // holds exactly one name, the copy's, and nothing left from an earlier job.
        const QString lista = plat::pathForWriting(dir, QStringLiteral("ComandosI.txt"));
        QFile::remove(lista);
        plat::writeLines(lista, {remoto});
        // Starts as failed, so the job counts as sent only if the call clears it.
        bool fallo = true;
        QString carpetaFtp = dir;
        Lote().ejecutar(params, fallo, carpetaFtp);
        const QString incidencias = IncidenciasFtp().join(QStringLiteral("; "));
        // A job can succeed and still leave incidents; they are noted without changing the result.
        if (!fallo) {
          via = ViaSubida::Ftp;
          if (!incidencias.isEmpty()) Anotar(dir, erroresSubida, QStringLiteral("FTP: ") + incidencias);
        } else {
          Anotar(dir, erroresSubida,
                 QStringLiteral("Tampoco se envio por FTP: ") + remoto +
                     (incidencias.isEmpty() ? QString() : QStringLiteral(" (") + incidencias + u')'));
        }
      }
    } else {
      plat::MsgBox(QStringLiteral("No se pudo subir por HTTP:\r\n") + error +
                       QStringLiteral("\r\n\r\nTampoco se encuentra el cliente FTP QxFTP (respaldo) en:\r\n") + dir +
                       QStringLiteral("QXFTP.exe\r\n\r\nComuniquelo a su proveedor de sistemas."),
                   plat::vbInformation | plat::vbOKOnly, QStringLiteral("Aviso"));
    }
  }
  // Waits until both routes are done, because the FTP job sends this same copy.
  if (copiado && session::ArchivoAccesible(copia)) QFile::remove(copia);
  return via;
}

}  // namespace remote
