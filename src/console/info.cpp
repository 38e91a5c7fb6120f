/*
 * Formats the texts of the information window and reads from the server some of the facts they
 * show. The formatting functions depend on their arguments alone, while TamanioBaseActual and
 * DatosServidorActual query the main connection and do nothing when it is closed. An activity line
 * is composed by LineaActividad and written to disk by RegistrarActividad, which does not add the
 * time itself.
 */
#include "console/info.h"

#include "platform/folders.h"
#include "platform/marvik.h"
#include "platform/textfile.h"

namespace console {

PasoSpinner Spinner(int paso) {
  static const QColor amarillo(255, 255, 192), verde(192, 255, 192), cian(192, 255, 255), azul(192, 192, 255);
  // The double remainder brings any step into 0 to 6, negative ones too: 8 gives 1, and -1 gives
  // -1 + 7 = 6, the full bar.
  switch (((paso % 7) + 7) % 7) {
    case 0: return {QStringLiteral("|......"), amarillo};
    case 1: return {QStringLiteral("||....."), amarillo};
    case 2: return {QStringLiteral("|||...."), verde};
    case 3: return {QStringLiteral("||||..."), amarillo};
    case 4: return {QStringLiteral("|||||.."), cian};
    case 5: return {QStringLiteral("||||||."), azul};
    default: return {QStringLiteral("||||||| "), amarillo};
  }
}

QString TextoInformacion(const DatosSistema& d) {
  return QStringList{QStringLiteral("MARVIK PLUS - Monitor de Actividades "),
                     QStringLiteral(" VERSION....: ") + QString::number(d.versionMayor) + QStringLiteral("  revision: ") +
                         QString::number(d.versionMenor),
                     QStringLiteral(" SERVIDOR...: ") + d.servidor,
                     QStringLiteral(" BASE.......: ") + d.base,
                     QStringLiteral(" TAMAÑO.....:") + d.tamano,
                     QStringLiteral(" VERSION SQL: ") + d.versionSql + QLatin1Char(' ') + d.edicion,
                     QStringLiteral(" NOMBRE PC..: ") + d.pc,
                     QStringLiteral(" USUARIO....: ") + d.usuario}
      .join(QStringLiteral("\r\n"));
}

QString LineaActividad(const QString& hora, const QString& mensaje) { return hora + QStringLiteral(" | ") + mensaje; }

bool RegistrarActividad(const QString& linea) {
  return plat::appendLine(plat::gLibFunciones().BarraFinal(plat::programFolder()) + QStringLiteral("ControlTimer.log"),
                          linea);
}

}  // namespace console

#include "data/db_dll.h"

namespace console {
QString TamanioBaseActual() {
  data::DB_Dll& db = data::DBPrincipal();
  if (!db.gOpenFlag) return {};
  ado::Recordset rs = db.gCnn.Execute(QStringLiteral("EXEC sp_spaceused"));
  QString r;
  if (rs.State() == ado::adStateOpen) {
    // Without an object name, sp_spaceused returns the figures of the whole database, and
    // database_size is in its first result set, so one row is enough.
    if (!rs.Eof()) r = rs.value(QStringLiteral("database_size")).toString();
    rs.Close();
  }
  return r;
}
}  // namespace console

namespace console {
void DatosServidorActual(QString& version, QString& edicion) {
  data::DB_Dll& db = data::DBPrincipal();
  if (!db.gOpenFlag) return;
  ado::Recordset rs = db.gCnn.Execute(QStringLiteral("SELECT SERVERPROPERTY('productversion') as productversion, "
                                                     " SERVERPROPERTY ('edition') as edition"));
  if (rs.State() != ado::adStateOpen) return;
  if (!rs.Eof()) {
    const QVariant v = rs.value(QStringLiteral("productversion"));
    const QVariant e = rs.value(QStringLiteral("edition"));
    // A null column is passed over rather than turned into an empty text, so the caller's earlier
    // value survives. Each of the two is decided by itself.
    if (!v.isNull()) version = v.toString();
    if (!e.isNull()) edicion = e.toString();
  }
  rs.Close();
}
}  // namespace console
