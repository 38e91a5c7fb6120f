#include "session/manejoerror.h"
#include "platform/programa.h"

#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/prompts.h"
#include "session/servicios.h"
#include "session/utilidades.h"

#include <QFileInfo>
#include <QLocale>
#include <QUrl>

namespace session {
namespace {

QString palabraRespuesta(int respuesta) {
  switch (respuesta) {
    case plat::vbRetry: return QStringLiteral("Reintentar");
    case plat::vbIgnore: return QStringLiteral("Ignorar");
    case plat::vbAbort: return QStringLiteral("Abortar");
    case plat::vbCancel: return QStringLiteral("Cancelar");
    case plat::vbYes: return QStringLiteral("Si");
    case plat::vbNo: return QStringLiteral("No");
    default: return QString();
  }
}

}  // namespace

QString RutaQxErrLog() { return plat::tempFolder() + QStringLiteral("/QXERR.LOG"); }

int ManejoError(const plat::VbError& CodErr, std::optional<int> Botones, std::optional<QString> Rutina) {
  // The log is opened before the error number is looked at, so it exists
  // after every call.
  ArchivoAnexo log(RutaQxErrLog());
  const QString mensaje = QStringLiteral("Ha ocurrido el Siguiente Error (") + QString::number(CodErr.number) +
                          QStringLiteral(") ") + vbTrim(CodErr.description);
  const QString sufijo = Rutina ? QStringLiteral(" - ") + *Rutina : QString();
  const QString titulo = CodErr.source + sufijo + QStringLiteral(" Aviso al operador!!! - 2 ");
  const int botones = Botones.value_or(plat::vbCritical | plat::vbAbortRetryIgnore);
  if (CodErr.number == 0) return 0;

  const int respuesta = plat::prompter().messageBox(mensaje, botones, titulo);

  const QDateTime ahora = plat::now();
  const QString parteRutina = Rutina ? vbRTrim(QStringLiteral("- ") + *Rutina) : QString();
  const QString linea = QLocale::c().toString(ahora.date(), QStringLiteral("MM-dd-yyyy")) + QLatin1Char(' ') +
                        QLocale::c().toString(ahora.time(), QStringLiteral("HH:mm:ss")) +
                        QStringLiteral(" Rutina: ") + parteRutina + QStringLiteral(" Mensaje ") +
                        vbTrim(mensaje) + QStringLiteral(" Respondio : ") + palabraRespuesta(respuesta) +
                        QStringLiteral("\r\n");
  log.escribir(linea);
  return respuesta;
}

plat::VbError EjecutarArchivo(const QString& archivo, bool minimizado) {
  const int mostrar = minimizado ? 6 : 1;
  const bool web = archivo.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
                   archivo.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
  if (web) {
    const QUrl url(archivo, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
      return {5, QStringLiteral("Dirección no válida: ") + archivo, plat::NombrePrograma()};
  } else {
    const QFileInfo info(archivo);
    if (archivo.isEmpty() || !info.isAbsolute() || !info.exists())
      return {53, QStringLiteral("No se encontró el archivo: ") + archivo, plat::NombrePrograma()};
  }
  servicios().abrirShell(archivo, mostrar);
  return {};
}

}  // namespace session
