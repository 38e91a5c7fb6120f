/*
 * Asks the operator what to do about an error, keeps the answer in QXERR.LOG, and opens files or
 * web addresses through the session services. ManejoError writes its log line only once the box is
 * answered, so the line carries both the error and the answer. EjecutarArchivo checks the target
 * first and returns a refusal as a VbError value instead of throwing it.
 */
#include "session/manejoerror.h"
#include "platform/programa.h"

#include "platform/cp1252.h"
#include "platform/errorlog.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/lineaqxerr.h"
#include "platform/prompts.h"
#include "session/servicios.h"
#include "session/utilidades.h"

#include <QFileInfo>
#include <QUrl>

#include <cstdio>

namespace session {

QString RutaQxErrLog() {
  const QString carpeta = plat::tempFolder();
  if (!carpeta.isEmpty()) return carpeta + QStringLiteral("/QXERR.LOG");
  // Never a log beside the root or any folder others can write: no log.
  static bool dicho = false;
  // The flag limits the notice to once per process, as each ManejoError call asks for this path
  // again.
  if (!dicho) std::fputs("ZQ_BACKUP: no private temporary folder could be made; QXERR.LOG is not written\n", stderr);
  dicho = true;
  return QString();
}

int ManejoError(const plat::VbError& CodErr, std::optional<int> Botones, std::optional<QString> Rutina) {
  // The log is opened before the error number is looked at, so it exists
  // after every call.
  const QString rutaLog = RutaQxErrLog();
  plat::appendErrorLog(rutaLog, {});
  const QString mensaje = QStringLiteral("Ha ocurrido el Siguiente Error (") + QString::number(CodErr.number) +
                          QStringLiteral(") ") + vbTrim(CodErr.description);
  const QString sufijo = Rutina ? QStringLiteral(" - ") + *Rutina : QString();
  const QString titulo = CodErr.source + sufijo + QStringLiteral(" Aviso al operador!!! - 2 ");
  const int botones = Botones.value_or(plat::vbCritical | plat::vbAbortRetryIgnore);
  if (CodErr.number == 0) return 0;

  const int respuesta = plat::prompter().messageBox(mensaje, botones, titulo);

  const QDateTime ahora = plat::now();
  // Without a routine this part stays empty; with "Carga" it is "- Carga".
  const QString parteRutina = Rutina ? vbRTrim(QStringLiteral("- ") + *Rutina) : QString();
  plat::appendErrorLog(rutaLog, plat::toCp1252(
                                    plat::lineaQxErr(ahora, parteRutina, mensaje, plat::palabraRespuestaQxErr(respuesta))));
  return respuesta;
}

plat::VbError EjecutarArchivo(const QString& archivo, bool minimizado) {
  const int mostrar = minimizado ? 6 : 1;
  const bool web = archivo.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
                   archivo.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
  if (web) {
    const QUrl url(archivo, QUrl::StrictMode);
    // The host is tested apart, since a valid URL may have none.
    if (!url.isValid() || url.host().isEmpty())
      return {5, QStringLiteral("Dirección no válida: ") + archivo, plat::NombrePrograma()};
  } else {
    const QFileInfo info(archivo);
    // A relative path is refused even when it exists, so the result never depends on the current
    // folder.
    if (archivo.isEmpty() || !info.isAbsolute() || !info.exists())
      return {53, QStringLiteral("No se encontró el archivo: ") + archivo, plat::NombrePrograma()};
  }
  servicios().AbrirShell(archivo, mostrar);
  return {};
}

}  // namespace session
