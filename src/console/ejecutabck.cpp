#include "console/ejecutabck.h"

#include "console/motor.h"
#include "console/textos.h"
#include "data/db_dll.h"
#include "platform/marvik.h"
#include "platform/finprograma.h"
#include "platform/servicio.h"
#include "platform/sinenlaces.h"
#include "platform/vb.h"
#include "session/estado.h"
#include "session/finprograma.h"
#include "session/verificaconexion.h"

#include <QDir>

namespace console {

QString CarpetaRespaldo(const QString& destino, const QString& base) {
  return plat::gLibFunciones().BarraFinal(destino) + base;
}

QList<ResultadoRespaldo> EjecutaBckFilas(const QList<FilaRespaldo>& filas, const QString& destino, bool completo,
                                         const std::optional<QString>& rechazo) {
  QList<ResultadoRespaldo> resultados;
  bool preparada = false;
  data::SessionState& g = data::gSesion();
  const qsizetype n = filas.size();
  for (qsizetype i = 0; i < n; ++i) {
    const FilaRespaldo& f = filas[i];
    if (!f.marcada) continue;
    ResultadoRespaldo r{f.base, QStringLiteral("ERROR"), QString()};
    // With no destination the folder would be the bare database name, made
    // wherever the program happens to run: refused as the run refuses it.
    if (destino.trimmed().isEmpty()) {
      r.error = QStringLiteral("debe informar el destino del backup");
      resultados << r;
      continue;
    }
    const std::optional<QString> linea = LineaBackupBase(f.servidor, f.base);
    if (!linea) {
      // No session, so no configuration table to record it in: the error
      // log says which row was left out, and why.
      r.error = QStringLiteral("El nombre de la base o del servidor no es valido para iniciar una sesion");
      const auto visible = [](QString t) {
        return t.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
      };
      plat::RegistrarEnLogErrores(QStringLiteral("EjecutaBck"), r.error + QStringLiteral(" (base ") + visible(f.base) +
                                                                    QStringLiteral(", servidor ") + visible(f.servidor) +
                                                                    u')');
      resultados << r;
      continue;
    }
    g.gParametroAdicional = *linea;
    data::DBPrincipal().gOpenFlag = false;
    bool abierta = false;
    try {
      session::ContenerFinPrograma contener;
      QString cadena;
      session::VerificaConexion(false, g.gParametroAdicional, cadena, 3);
      abierta = data::DBPrincipal().gOpenFlag;
    } catch (const plat::FinPrograma&) {
      // The session start wrote its reason, when it had one, into the error
      // log (QXERR.LOG) before it ended; this database's row says the
      // connection failed, and the next database goes on.
    }
    if (!abierta || !plat::vb::textEquals(data::DBPrincipal().gDBName, f.base)) {
      r.error = QStringLiteral("No se pudo conectar con la base ") + f.base + QStringLiteral(" en ") + f.servidor;
      resultados << r;
      continue;
    }
    MotorBackup& motor = plat::Service<MotorBackup>::get();
    if (!rechazo && !preparada) {
      // Made or tightened once, before the first backup; a folder that is
      // not to be trusted is left alone here, and each run refuses it.
      preparada = true;
      for (const QString& a : plat::PrepararCarpetaConfiable(destino).ajustadas)
        plat::RegistrarEnLogErrores(QStringLiteral("EjecutaBck"),
                                    QStringLiteral("La carpeta ") + a +
                                        QStringLiteral(" la podian leer otras cuentas: se dejo solo para la cuenta (0700)"));
    }
    QString carpeta = CarpetaRespaldo(destino, f.base);
    QString alias = f.alias;
    // This database's settings, once for its run.
    const engine::AjustesBackup ajustes = engine::LeerAjustes();
    const SalidaMotor salida = rechazo ? motor.Rechazar(ajustes, *rechazo)
                                       : motor.EjecutarBackupBase(ajustes, carpeta, false, alias, completo);
    QString aux;
    r.estado = plat::vb::trim(engine::LeerEstadoBackup(&aux));
    r.error = plat::vb::trim(aux);
    // The table says whether the server made the backup; a copy, packing or
    // upload that failed after it shows only in the run's report.
    if (r.estado.compare(QStringLiteral("OK"), Qt::CaseInsensitive) == 0 && !salida.resultado.isEmpty() &&
        salida.resultado.compare(QStringLiteral("OK"), Qt::CaseInsensitive) != 0) {
      r.estado = salida.resultado;
      r.error = salida.mensaje;
    }
    resultados << r;
  }
  return resultados;
}

bool TodoCorrecto(const QList<ResultadoRespaldo>& r) {
  for (const ResultadoRespaldo& x : r)
    if (x.estado.compare(QStringLiteral("OK"), Qt::CaseInsensitive) != 0) return false;
  return true;
}

}  // namespace console
