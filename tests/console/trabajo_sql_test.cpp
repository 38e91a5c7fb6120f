// The Agent job the main window can leave on the main connection's server,
// run for real on the embedded server: what lands in msdb, that a second run
// replaces the job instead of adding one, and that a server refusal reaches
// the operator's report instead of "Proceso Finalizado".

#include "console/trabajo.h"
#include "banco_consola.h"

#include <gtest/gtest.h>

namespace {

using consolatest::BancoConsola;

// Index 0 is Monday and index 6 Sunday. An empty text leaves that day switched off, while "00:00"
// is a real hour: both store a start time of 0, and only the enabled column tells Tuesday from
// Sunday.
const std::array<QString, 7> kHoras{
    QStringLiteral("08:30"), QString(), QStringLiteral("07:05"), QString(), QString(), QStringLiteral("23:59"),
    QStringLiteral("00:00")};

class TrabajoSql : public BancoConsola {
 protected:
  // Sorted by the weekday bit, in which Sunday is 1, Monday 2 and Saturday 64. The rows therefore
  // start on Sunday although kHoras starts on Monday: the row for kHoras[i] is i + 1, and
  // kHoras[6] is row 0.
  QList<QStringList> Programaciones() {
    return Filas(QStringLiteral("msdb"),
                 QStringLiteral("SELECT s.name, s.enabled, s.freq_type, s.freq_interval, s.active_start_time "
                                "FROM sysschedules s JOIN sysjobschedules js ON js.schedule_id = s.schedule_id "
                                "JOIN sysjobs j ON j.job_id = js.job_id WHERE j.name = 'BACKUP_VENTAS' "
                                "ORDER BY s.freq_interval"));
  }
};

TEST_F(TrabajoSql, DejaElTrabajoConSuPasoYUnaProgramacionPorDia) {
  EXPECT_EQ(console::GenerarTrabajoSQL(QStringLiteral("C:\\BACKUP"), kHoras), QStringLiteral("Proceso Finalizado"));

  const auto trabajo = Filas(QStringLiteral("msdb"),
                             QStringLiteral("SELECT name, owner_login_name, enabled, notify_level_eventlog FROM sysjobs"));
  // The row is indexed next, so a missing job has to stop the test here.
  ASSERT_EQ(trabajo.size(), 1);
  EXPECT_EQ(trabajo[0],
            (QStringList{QStringLiteral("BACKUP_VENTAS"), QStringLiteral("sa"), QStringLiteral("1"), QStringLiteral("2")}));

  const auto paso = Filas(QStringLiteral("msdb"),
                          QStringLiteral("SELECT step_id, step_name, subsystem, database_name, command FROM sysjobsteps"));
  ASSERT_EQ(paso.size(), 1);
  // The command, the fifth column, is left out of this comparison and searched for its telling
  // parts below.
  EXPECT_EQ(paso[0].mid(0, 4),
            (QStringList{QStringLiteral("1"), QStringLiteral("BACKUP"), QStringLiteral("TSQL"), QStringLiteral("VENTAS")}));
  const QString orden = paso[0][4];
  // One file a weekday in the destination folder.
  EXPECT_TRUE(orden.contains(QStringLiteral("SET @RUTA = 'C:\\BACKUP\\VENTAS_LUNES'"))) << orden.toStdString();
  EXPECT_TRUE(orden.contains(QStringLiteral("SET @RUTA = 'C:\\BACKUP\\VENTAS_DOMINGO'"))) << orden.toStdString();
  // The log file named by the server itself.
  const QString log = console::ArchivoLogPrincipal();
  // With an empty name the pattern below would shrink to the opening of the SHRINKFILE call and
  // match whatever file the step names.
  ASSERT_FALSE(log.isEmpty());
  EXPECT_TRUE(orden.contains(QStringLiteral("DBCC SHRINKFILE (N'%1')").arg(log))) << orden.toStdString();

  // The columns are name, enabled, frequency type, weekday bit and start time. Type 8 is weekly,
  // and the time is a number read as HHMMSS, so leading zeros go: 07:05 is 7 * 10000 + 5 * 100 =
  // 70500 and 23:59 is 235900. Days without an hour keep their row, disabled.
  const QList<QStringList> esperadas{
      {QStringLiteral("BKP_DOMINGO"), QStringLiteral("1"), QStringLiteral("8"), QStringLiteral("1"), QStringLiteral("0")},
      {QStringLiteral("BKP_LUNES"), QStringLiteral("1"), QStringLiteral("8"), QStringLiteral("2"), QStringLiteral("83000")},
      {QStringLiteral("BKP_MARTES"), QStringLiteral("0"), QStringLiteral("8"), QStringLiteral("4"), QStringLiteral("0")},
      {QStringLiteral("BKP_MIERCOLES"), QStringLiteral("1"), QStringLiteral("8"), QStringLiteral("8"),
       QStringLiteral("70500")},
      {QStringLiteral("BKP_JUEVES"), QStringLiteral("0"), QStringLiteral("8"), QStringLiteral("16"), QStringLiteral("0")},
      {QStringLiteral("BKP_VIERNES"), QStringLiteral("0"), QStringLiteral("8"), QStringLiteral("32"), QStringLiteral("0")},
      {QStringLiteral("BKP_SABADO"), QStringLiteral("1"), QStringLiteral("8"), QStringLiteral("64"),
       QStringLiteral("235900")},
  };
  EXPECT_EQ(Programaciones(), esperadas);
  // Server id 0 is the local server, which makes this a local job that a later run may replace.
  EXPECT_EQ(Filas(QStringLiteral("msdb"), QStringLiteral("SELECT server_id FROM sysjobservers")),
            (QList<QStringList>{{QStringLiteral("0")}}));
}

TEST_F(TrabajoSql, UnaSegundaVezReemplazaElTrabajo) {
  ASSERT_EQ(console::GenerarTrabajoSQL(QStringLiteral("/a/"), kHoras), QStringLiteral("Proceso Finalizado"));
  // All seven hours start out empty, so Tuesday, index 1, is the one day left enabled after the
  // second run.
  std::array<QString, 7> otras{};
  otras[1] = QStringLiteral("10:15");
  ASSERT_EQ(console::GenerarTrabajoSQL(QStringLiteral("/b/"), otras), QStringLiteral("Proceso Finalizado"));

  EXPECT_EQ(Filas(QStringLiteral("msdb"), QStringLiteral("SELECT COUNT(*) FROM sysjobs")),
            (QList<QStringList>{{QStringLiteral("1")}}));
  EXPECT_EQ(Filas(QStringLiteral("msdb"), QStringLiteral("SELECT COUNT(*) FROM sysjobsteps")),
            (QList<QStringList>{{QStringLiteral("1")}}));
  const auto p = Programaciones();
  // A day without an hour still has its schedule, so seven rows are expected whatever the hours
  // are, and p[2] below is sure to exist.
  ASSERT_EQ(p.size(), 7);
  for (const QStringList& f : p)
    EXPECT_EQ(f[1], f[0] == QStringLiteral("BKP_MARTES") ? QStringLiteral("1") : QStringLiteral("0"))
        << f.join('|').toStdString();
  // Row 2 is Tuesday because Sunday comes first in the query; 10:15 is stored as 101500.
  EXPECT_EQ(p[2][4], QStringLiteral("101500"));
}

TEST_F(TrabajoSql, UnRechazoDelServidorLlegaAlInformeYNoDejaNada) {
  // A multiserver job of the same name: the script refuses to replace it
  // and rolls back.
  ASSERT_EQ(console::GenerarTrabajoSQL(QStringLiteral("/a/"), kHoras), QStringLiteral("Proceso Finalizado"));
  // An id other than 0 makes the job look as if it came from another server, which is the case the
  // script refuses.
  Ejecuta(QStringLiteral("msdb"), QStringLiteral("UPDATE sysjobservers SET server_id = 7"));

  const QString informe = console::GenerarTrabajoSQL(QStringLiteral("/b/"), kHoras);
  // Only the start, which holds the server's message, and the fixed closing lines are compared;
  // what the report has between them is left free.
  EXPECT_TRUE(informe.startsWith(QStringLiteral("No se puede importar el trabajo 'BACKUP_VENTAS'")))
      << informe.toStdString();
  EXPECT_TRUE(informe.endsWith(QStringLiteral("\r\nCompruebe la ruta especificada\r\nNo se aplicaron los Cambios")))
      << informe.toStdString();
  // The earlier job stands as it was.
  EXPECT_EQ(Filas(QStringLiteral("msdb"), QStringLiteral("SELECT COUNT(*) FROM sysjobs")),
            (QList<QStringList>{{QStringLiteral("1")}}));
  // The seven links are neither gone nor doubled, so the refused run left no half-made schedule
  // behind.
  EXPECT_EQ(Filas(QStringLiteral("msdb"), QStringLiteral("SELECT COUNT(*) FROM sysjobschedules")),
            (QList<QStringList>{{QStringLiteral("7")}}));
}

}  // namespace
