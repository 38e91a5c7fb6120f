/*
 * Reads the kernel release and asks the SQL Server for its version, size and log name over the
 * shared DBPrincipal connection, which nothing here opens. DatosServidorSQL and TamanioBase give
 * up silently and leave their outputs alone, so callers must set starting values first.
 * NombreLogicoLog throws instead when its query gives no open recordset, and returns an empty text
 * only when no file matches.
 */
#include "engine/sondas.h"

#include "data/db_dll.h"
#include "platform/marvik.h"
#include "platform/regional.h"

#include <QRegularExpression>

#include <sys/utsname.h>

namespace engine {

QString VersionDeRelease(const QString& release) {
  static const QRegularExpression re(QStringLiteral("^\\s*(\\d+)(?:\\.(\\d+))?"));
  const QRegularExpressionMatch m = re.match(release);
  double v = 0;
  // The minor number counts as hundredths, which keeps 6.1 ("6.01") apart from 6.10 ("6.10"). A
  // missing minor is captured as an empty text, which converts to 0, so "10" gives 10.00.
  if (m.hasMatch()) v = m.captured(1).toInt() + m.captured(2).toInt() / 100.0;
  return plat::regional::formatNumber(v, u"Fixed");
}

QString VersionWindows() {
  struct utsname u {};
  // An empty release matches no number, so a failed uname gives the same "0.00" form.
  if (::uname(&u) != 0) return VersionDeRelease(QString());
  return VersionDeRelease(QString::fromLocal8Bit(u.release));
}

namespace {

bool abierta(data::DB_Dll& db) { return db.gCnn.State() == ado::adStateOpen; }

// `ok` tells a missing or NULL value from an empty text, since both come back as an empty QString.
QString texto(const QVariant& v, bool* ok) {
  *ok = v.isValid() && !ado::isNull(v);
  return *ok ? v.toString() : QString();
}

}  // namespace

void DatosServidorSQL(QString& version, QString& edicion, QString& maquina) {
  data::DB_Dll& db = data::DBPrincipal();
  if (!abierta(db)) return;
  ado::Recordset rs = db.gCnn.Execute(QStringLiteral("SELECT SERVERPROPERTY('productversion') as productversion, ") +
                                      QStringLiteral(" SERVERPROPERTY ('productlevel') as productlevel, ") +
                                      QStringLiteral(" SERVERPROPERTY ('edition') as edition, ") +
                                      QStringLiteral(" SERVERPROPERTY('MachineName') as MachineName"));
  // Covers both a failed query and an answer without rows; past this point the single row can be
  // read.
  if (rs.State() != ado::adStateOpen || rs.Eof()) return;
  bool ok = false;
  QString t = texto(rs.Fields(QStringLiteral("productversion")).Value(), &ok);
  // Tested value by value, so a NULL edition does not stop the machine name from being taken.
  if (ok) version = t;
  t = texto(rs.Fields(QStringLiteral("edition")).Value(), &ok);
  if (ok) edicion = t;
  t = texto(rs.Fields(QStringLiteral("MachineName")).Value(), &ok);
  if (ok) maquina = t;
  rs.Close();
}

QString NombreLogicoLog() {
  data::DB_Dll& db = data::DBPrincipal();
  ado::Recordset rs = db.gCnn.Execute(QStringLiteral("select * from dbo.sysfiles"));
  if (rs.State() != ado::adStateOpen) {
    plat::VbError e = db.gCnn.lastError();
    // The connection may have recorded no error; a stand-alone one is built then, so that the
    // exception always carries a number and a text.
    if (!e.isError()) e = plat::VbError{3704, QStringLiteral("No se pudo leer dbo.sysfiles"), {}};
    throw plat::LibError(e);
  }
  QString nombre;
  // Runs through to the last row without stopping at a match, so with two log files the later
  // row's name is returned.
  while (!rs.Eof()) {
    const QString archivo = plat::gLibFunciones().ValorCampo(rs.Fields(QStringLiteral("Filename")).Value()).toString();
    // Only the last three characters are compared, so "D:\datos\base_log.ldf" matches; a name of
    // three characters or fewer never does.
    if (archivo.size() > 3 && archivo.right(3).compare(QLatin1String("LDF"), Qt::CaseInsensitive) == 0)
      nombre = plat::gLibFunciones().ValorCampo(rs.Fields(QStringLiteral("Name")).Value()).toString();
    rs.MoveNext();
  }
  rs.Close();
  return nombre;
}

void TamanioBase(QString& tamanio) {
  data::DB_Dll& db = data::DBPrincipal();
  if (!abierta(db)) return;
  // Called without an object name, sp_spaceused reports on the whole database, and its first
  // result set holds the size column.
  ado::Recordset rs = db.gCnn.Execute(QStringLiteral("sp_spaceused"), nullptr, ado::adCmdStoredProc);
  if (rs.State() != ado::adStateOpen || rs.Eof()) return;
  bool ok = false;
  const QString t = texto(rs.Fields(QStringLiteral("DATABASE_SIZE")).Value(), &ok);
  if (ok) tamanio = t;
  rs.Close();
}

}  // namespace engine
