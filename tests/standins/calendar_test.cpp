// Dates and times of the embedded server are plain calendar values, as SQL
// Server's datetime is: whatever time zone the machine is in, a time that
// a daylight-saving change skips or repeats there is stored, read, added to
// and counted like any other. Run under zones whose changes fall inside the
// day (Madrid) and at midnight (Santiago, Asunción), in the server itself
// and through the command-line client.
#include "standins/sqlserver/engine.h"
#include "support/entorno.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <QProcess>
#include <QProcessEnvironment>

#include <ctime>

namespace {

const char* const kZones[] = {"Europe/Madrid", "America/Santiago", "America/Asuncion", "UTC"};

// The machine's zone for as long as the object lives.
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) : zona_("TZ", zone) { tzset(); }

 private:
  // Members go in reverse order: the variable is put back, then read again.
  struct ReleeZona {
    ~ReleeZona() { tzset(); }
  } relee_;
  testsupport::ScopedEnv zona_;
};

struct Case {
  const char* expr;
  const char* shown;  // as the client shows the value
};

// Times skipped or repeated by a change in one of the zones: Madrid skips
// 2023-03-26 02:00-03:00 and repeats 2023-10-29 02:00-03:00; Santiago skips
// the midnight hour of 2023-09-03, Asunción that of 2023-10-01.
const Case kCases[] = {
    {"CAST('2023-03-26 02:30:00' AS datetime)", "2023-03-26 02:30:00.000"},
    {"CAST('2023-09-03' AS datetime)", "2023-09-03 00:00:00.000"},
    {"CAST('20231001 00:30' AS datetime)", "2023-10-01 00:30:00.000"},
    {"CAST('2023-09-03T00:59:59.997' AS datetime)", "2023-09-03 00:59:59.997"},
    {"CAST(45170 AS datetime)", "2023-09-03 00:00:00.000"},
    {"CAST(45009.1 AS datetime)", "2023-03-26 02:24:00.000"},
    {"CONVERT(varchar(20), CAST('2023-03-26 02:30:29.999' AS smalldatetime), 120)", "2023-03-26 02:31:00"},
    {"DATEADD(hour, 1, '2023-03-26 01:30')", "2023-03-26 02:30:00.000"},
    {"DATEADD(minute, 30, '2023-09-02 23:45')", "2023-09-03 00:15:00.000"},
    {"DATEADD(day, 1, '2023-09-02')", "2023-09-03 00:00:00.000"},
    {"DATEADD(month, 1, '2023-08-03')", "2023-09-03 00:00:00.000"},
    {"DATEADD(second, -1, '2023-10-01 01:00')", "2023-10-01 00:59:59.000"},
    {"CAST('2023-09-03' AS datetime) + 1", "2023-09-04 00:00:00.000"},
    {"DATEDIFF(hour, '2023-03-26 00:00', '2023-03-26 12:00')", "12"},
    {"DATEDIFF(minute, '2023-10-29 01:30', '2023-10-29 03:30')", "120"},
    {"DATEDIFF(second, '2023-09-02 23:59:59', '2023-09-03 01:00:00')", "3601"},
    {"DATEDIFF(day, '2023-09-02 23:00', '2023-09-03 00:30')", "1"},
    {"DATEPART(hour, '2023-03-26 02:30')", "2"},
    {"CONVERT(varchar(30), CAST('2023-09-03 00:15' AS datetime), 120)", "2023-09-03 00:15:00"},
    {"(SELECT COUNT(*) FROM C WHERE T >= '2023-03-26 02:00' AND T < '2023-03-26 03:00')", "1"},
    {"(SELECT CONVERT(varchar(30), MIN(T), 121) FROM C)", "2023-03-26 02:30:00.000"},
    {"(SELECT COUNT(*) FROM C WHERE T IS NOT NULL)", "4"},
};

// What the calendar table holds: one time skipped in each zone and one
// repeated, written by an INSERT ... SELECT.
const char* const kSetup = "CREATE TABLE C (T datetime NULL) "
                           "INSERT INTO C (T) SELECT '2023-03-26 02:30' UNION ALL SELECT '2023-09-03 00:00' "
                           "UNION ALL SELECT '2023-10-01 00:30' UNION ALL SELECT '2023-10-29 02:30'";

class CalendarInServer : public ::testing::Test {
 protected:
  testsupport::TempDir tmp_;
};

TEST_F(CalendarInServer, TimesThatAZoneSkipsOrRepeatsAreOrdinaryValues) {
  for (const char* zone : kZones) {
    SCOPED_TRACE(zone);
    ScopedZone tz(zone);
    sqlsrv::InstanceSettings st;
    st.folder = tmp_.file(QStringLiteral("instance-%1").arg(QString::fromLatin1(zone).replace(u'/', u'-')));
    st.saPassword = QStringLiteral("S3cret-sa");
    QString why;
    const auto instance = sqlsrv::Instance::open(st, &why);
    ASSERT_TRUE(instance) << why.toStdString();
    sqlsrv::Error err;
    const auto s = instance->connect(QStringLiteral("sa"), st.saPassword, QStringLiteral("master"), &err);
    ASSERT_TRUE(s) << err.message.toStdString();
    sqlsrv::BatchResult r = s->execute(QStringLiteral("CREATE DATABASE CAL\nUSE CAL\nSET DATEFORMAT ymd ") +
                                       QLatin1String(kSetup));
    ASSERT_TRUE(r.ok()) << r.errors.first().message.toStdString();
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.expr);
      r = s->execute(QStringLiteral("SELECT %1").arg(QLatin1String(c.expr)));
      ASSERT_TRUE(r.ok()) << r.errors.first().message.toStdString();
      ASSERT_EQ(r.resultSets.size(), 1);
      const QVariant v = r.resultSets.first().rows.value(0).value(0);
      const QString shown = v.typeId() == QMetaType::QDateTime
                                ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                                : v.toString();
      // (smalldatetime shows no milliseconds.)
      EXPECT_TRUE(shown.startsWith(QLatin1String(c.shown))) << shown.toStdString();
    }
    // Read back by a caller: the stored fields, every row.
    r = s->execute(QStringLiteral("SELECT T FROM C ORDER BY T"));
    ASSERT_TRUE(r.ok());
    QStringList read;
    for (const auto& row : r.resultSets.first().rows)
      read << row.first().toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    EXPECT_EQ(read.join(u','), QStringLiteral("2023-03-26 02:30,2023-09-03 00:00,2023-10-01 00:30,2023-10-29 02:30"));
    // A caller's own date (a parameter) keeps its fields too.
    r = s->execute(QStringLiteral("SELECT CONVERT(varchar(30), DATEADD(day, 0, @d), 121)"),
                   {{QStringLiteral("@d"), QDateTime(QDate(2023, 9, 2), QTime(23, 30)), false}});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.resultSets.first().rows.value(0).value(0).toString(), QStringLiteral("2023-09-02 23:30:00.000"));
  }
}

TEST_F(CalendarInServer, TheClientShowsThePlainCalendarInEveryZone) {
  const QString folder = tmp_.file(QStringLiteral("client"));
  auto run = [&](const char* zone, const QString& db, const QString& query) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZQ_SQLSERVER_DIR"), folder);
    env.insert(QStringLiteral("ZQ_SQLSERVER_SA_PASSWORD"), QStringLiteral("S3cret-sa"));
    env.insert(QStringLiteral("TZ"), QString::fromLatin1(zone));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(ZQSQLCMD_EXE), {QStringLiteral("-E"), QStringLiteral("-d"), db, QStringLiteral("-Q"), query});
    EXPECT_TRUE(p.waitForFinished(60000));
    return QString::fromUtf8(p.readAll());
  };
  // Written under one zone, read under the others.
  const QString setup = run("America/Santiago", QStringLiteral("master"), QStringLiteral("CREATE DATABASE CAL"));
  ASSERT_FALSE(setup.contains(QLatin1String("Msg "))) << setup.toStdString();
  const QString table = run("America/Santiago", QStringLiteral("CAL"),
                            QStringLiteral("SET DATEFORMAT ymd ") + QLatin1String(kSetup));
  ASSERT_FALSE(table.contains(QLatin1String("Msg "))) << table.toStdString();
  for (const char* zone : kZones) {
    SCOPED_TRACE(zone);
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.expr);
      const QString out = run(zone, QStringLiteral("CAL"),
                              QStringLiteral("SET NOCOUNT ON SET DATEFORMAT ymd SELECT %1 AS V").arg(QLatin1String(c.expr)));
      EXPECT_EQ(out.split(u'\n').value(2).trimmed(), QLatin1String(c.shown)) << out.toStdString();
    }
  }
}

}  // namespace
