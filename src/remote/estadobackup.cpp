/*
 * Builds the backup report as a form body and posts it to the central web application. The field
 * names and the caller's values are paired by position, with the date and time added last from the
 * program's clock. The key and the destination are checked before a request is made, so a refused
 * report never reaches the network. The caller gets a single true or false, whichever step stopped
 * the report.
 */
#include "remote/estadobackup.h"

#include "platform/clock.h"
#include "platform/finprograma.h"
#include "remote/entrega.h"
#include "remote/http.h"

namespace remote {

// The order is part of the contract: CuerpoEstadoBackup pairs name i with value i for 0 to 15 and
// takes index 16 for the date. Inserting or moving a name shifts what the callers' values mean.
const QStringList& CamposEstadoBackup() {
  static const QStringList k = {QStringLiteral("idCliente"),
                                QStringLiteral("dbServidor"),
                                QStringLiteral("dbNombre"),
                                QStringLiteral("tipoBackup"),
                                QStringLiteral("resultado"),
                                QStringLiteral("mensaje"),
                                QStringLiteral("hostCliente"),
                                QStringLiteral("usuarioSql"),
                                QStringLiteral("instanciaSql"),
                                QStringLiteral("versionSql"),
                                QStringLiteral("sistemaOperativo"),
                                QStringLiteral("tamanioBaseMB"),
                                QStringLiteral("espacioLibreDiscoGB"),
                                QStringLiteral("espacioTotalDiscoGB"),
                                QStringLiteral("espacioLibreDiscoBckGB"),
                                QStringLiteral("espacioTotalDiscoBckGB"),
                                QStringLiteral("fechaHoraBackup")};
  return k;
}

QByteArray CuerpoEstadoBackup(const QStringList& campos, const QDateTime& momento) {
  const QStringList& nombres = CamposEstadoBackup();
  QString cuerpo;
  // Sixteen pairs go out even for a shorter list: with three values, the fields from "tipoBackup"
  // on are sent as "name=". Values past the sixteenth would be ignored here.
  for (int i = 0; i < 16; ++i) {
    if (i > 0) cuerpo += QLatin1Char('&');
    cuerpo += nombres[i] + QLatin1Char('=') + CodificarUrl(i < campos.size() ? campos[i] : QString());
  }
  // The blank and colons are encoded too: "2024-03-05 07:08:09" travels as
  // "2024-03-05%2007%3A08%3A09".
  cuerpo += QLatin1Char('&') + nombres[16] + QLatin1Char('=') +
            CodificarUrl(momento.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  // Nothing is lost in Latin-1, since the names and the output of CodificarUrl are plain ASCII.
  return cuerpo.toLatin1();
}

bool ReportarEstadoBackup(const QStringList& campos) {
  if (campos.size() > 16) return false;
  // Never a report without its key (a key file that cannot open the stored
  // one gives nothing: that is named in the error log).
  const QString apiKey = ApiKeyCore();
  if (apiKey.isEmpty()) return false;
  // An empty address fails this check as well, so an unconfigured host ends here with a line in
  // the error log.
  if (!DestinoDeSecretos(UrlCore())) {
    plat::RegistrarEnLogErrores(QStringLiteral("ReportarEstadoBackup"),
                                QStringLiteral("La direccion de KestCore (KESTCORE_URL: ") + UrlCore() +
                                    QStringLiteral(") no es https ni de este equipo; no se envia la clave de API ni el "
                                                   "informe"));
    return false;
  }
  PeticionHttp p;
  p.metodo = "POST";
  p.url = UrlCore() + QStringLiteral("/api/vb6/backup-status");
  p.tiempos = Tiempos().estandar();
  // The content type has to be given here, because EnviarHttp suppresses libcurl's default one.
  p.cabeceras = {{"Content-Type", "application/x-www-form-urlencoded"}, {"X-Api-Key", apiKey.toUtf8()}};
  p.cuerpo = CuerpoEstadoBackup(campos, plat::now());
  const RespuestaHttp r = EnviarHttp(p);
  // Redirects are not followed, so a 302 answer counts as a failed report.
  return r.ok() && r.estado >= 200 && r.estado < 300;
}

}  // namespace remote
