/*
 * Finds the style number of the bar for a user and a database. EstiloPorContexto drives it: it
 * fills a blank user or database from the ProcessContext, has BuscarSeccionStyles choose a section
 * of the settings file, reads the value there and goes through further fallbacks while it is
 * empty. LeerValorIni does the reading for these steps, with RutaIni locating the file. The
 * environment and command line are captured once by ProcessContext::current and passed along, so
 * the same context can serve several look-ups.
 */
#include "activitybar/modutildockbar.h"

#include "platform/filefinder.h"
#include "platform/folders.h"
#include "platform/inifile.h"
#include "platform/marvik.h"
#include "platform/settingsfile.h"
#include "platform/textfile.h"
#include "platform/vb.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <optional>

namespace activitybar {

using plat::vb::trim;
using plat::vb::ucase;

namespace {

// A first variable that is set but empty still wins, because the test is for being set. A null
// fallback means there is no second name to try.
QString EnvOr(const char* name, const char* fallback) {
  if (qEnvironmentVariableIsSet(name) || !fallback) return qEnvironmentVariable(name);
  return qEnvironmentVariable(fallback);
}

// The leading number of a text rounded half to even, as 16 bits; nullopt
// when it does not fit.
std::optional<short> LeadingInt16(const QString& text) {
  const auto v = plat::vb::toInt16(plat::vb::roundHalfEven(plat::vb::val(text)));
  if (!v) return std::nullopt;
  return static_cast<short>(*v);
}

QString ProgramFolderWithSeparator() { return AgregarBarraFinal(plat::programFolder()); }

bool EndsWithSeparator(const QString& s) { return s.endsWith(QLatin1Char('/')) || s.endsWith(QLatin1Char('\\')); }

}  // namespace

ProcessContext ProcessContext::current() {
  ProcessContext c;
  c.userName = EnvOr("USERNAME", "USER");
  // The library is asked for the computer name only when the variable is not set.
  c.computerName = qEnvironmentVariableIsSet("COMPUTERNAME") ? qEnvironmentVariable("COMPUTERNAME")
                                                             : plat::gLibSistema().NombrePC();
  c.trvDbName = qEnvironmentVariable("TRV_DBNAME");
  c.gDbName = qEnvironmentVariable("GDBNAME");
  c.dbName = qEnvironmentVariable("DBNAME");
  // Qt's argument list needs an application object; without one the command line keeps its
  // default. libraryAvailable is not set in this function either.
  if (QCoreApplication::instance()) c.commandLine = QCoreApplication::arguments().join(QLatin1Char(' '));
  c.libraryUser = plat::gLibSistema().UsuarioPC();
  return c;
}

// A blank path stays empty, since adding a separator would turn it into the root folder.
QString AgregarBarraFinal(const QString& path) {
  const QString t = trim(path);
  if (t.isEmpty()) return {};
  if (EndsWithSeparator(t)) return t;
  return t + QLatin1Char('/');
}

// Yields a non-empty name in every case, which EstiloPorContexto relies on when no user is given.
QString UsuarioActual(const ProcessContext& ctx) {
  const QString u = trim(ctx.userName);
  return u.isEmpty() ? QStringLiteral("DEFAULT") : u;
}

// Only the first occurrence of the key is looked at, in any letter case, and an equals sign must
// follow it, blanks allowed. Example: in app @dbname = "Ventas"; x the rest after the key starts
// with the sign, the value is cut at the semicolon, and removing the quotes leaves Ventas.
QString ValorLineaComando(const QString& commandLine, const QString& key) {
  const QString line = trim(commandLine);
  if (line.isEmpty()) return {};
  const QString k = ucase(trim(key));
  if (k.isEmpty()) return {};
  // The position is found in the upper-cased copy but used on the original line, so ucase has to
  // keep the text's length.
  const qsizetype at = ucase(line).indexOf(k);
  if (at < 0) return {};
  const QString rest = trim(line.mid(at + k.size()));
  if (!rest.startsWith(QLatin1Char('='))) return {};
  QString v = trim(rest.mid(1));
  const qsizetype semi = v.indexOf(QLatin1Char(';'));
  if (semi >= 0) v = trim(v.left(semi));
  // The length test keeps a single quote mark from being taken as both the opening and the closing
  // one.
  if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"'))) v = v.mid(1, v.size() - 2);
  return trim(v);
}

// The command line outranks the environment; a variable holding only blanks is passed over for the
// next.
QString BaseActual(const ProcessContext& ctx) {
  const QString v = ValorLineaComando(ctx.commandLine, QStringLiteral("@DbName"));
  if (!v.isEmpty()) return v;
  for (const QString& e : {ctx.trvDbName, ctx.gDbName, ctx.dbName}) {
    const QString t = trim(e);
    if (!t.isEmpty()) return t;
  }
  return QStringLiteral("DEFAULT");
}

// A name with a separator is taken as a path and used untouched. A bare name that is not found
// still gives the path it would have in the program folder, so a result is no proof that the file
// exists.
QString RutaIni(const QString& file) {
  const QString t = trim(file);
  if (t.isEmpty()) return {};
  if (t.contains(QLatin1Char('/')) || t.contains(QLatin1Char('\\'))) return t;
  // The suite names the file in any letter case; the one that is there counts.
  const QString found = plat::findFile(plat::programFolder(), t);
  return found.isEmpty() ? ProgramFolderWithSeparator() + t : found;
}

// An entry that is present but empty cannot be told from a missing one: both give the default.
// Longer values are cut to 1023 characters.
QString LeerValorIni(const QString& file, const QString& section, const QString& key, const QString& defaultValue) {
  const QString path = RutaIni(file);
  if (path.isEmpty()) return defaultValue;
  const QString v = plat::readIniValue(path, section, key, QString());
  if (v.isEmpty()) return defaultValue;
  return v.left(1023);
}

// Answers 0 to 99 for a usable value, -1 for none and -2 for one that does not fit 16 bits: "3"
// gives 3, "150" gives -1 and "40000" gives -2. BuscarSeccionStyles treats the two negatives
// differently.
short EstiloDeSeccion(const QString& file, const QString& section) {
  if (trim(section).isEmpty()) return -1;
  const QString v = trim(LeerValorIni(file, section, QStringLiteral("Styles"), QString()));
  if (v.isEmpty()) return -1;
  const auto n = LeadingInt16(v);
  if (!n) return -2;
  return (*n >= 0 && *n <= 99) ? *n : -1;
}

// Returns the name as written in the file, without checking that the section holds a Styles entry.
QString PrimeraSeccionStyles(const QString& file) {
  const QString path = RutaIni(file);
  if (path.isEmpty()) return {};
  // A settings file: a FIFO or device is refused, never waited on.
  const std::optional<QByteArray> bytes = plat::readSettingsFile(path);
  if (!bytes) return {};
  const QString text = plat::decodeText(*bytes);
  const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
  for (const QString& raw : lines) {
    const QString line = trim(raw);
    // Three characters are the least a named section can have; "[]" is skipped.
    if (line.size() < 3 || !line.startsWith(QLatin1Char('[')) || !line.endsWith(QLatin1Char(']'))) continue;
    const QString name = line.mid(1, line.size() - 2);
    if (name.size() >= 6 && ucase(name.right(6)) == QLatin1String("STYLES")) return name;
  }
  return {};
}

// The first candidate with a usable value wins, so order is priority. For user ANA, database
// VENTAS and computer PC1 it tries ANAStyles, then PC1|ANAStyles, then ANA_VENTASStyles, and so
// on; the plain user section thus beats the more specific ones.
QString BuscarSeccionStyles(const QString& file, const QString& user, const QString& db, const ProcessContext& ctx) {
  const QString U = ucase(trim(user));
  const QString D = ucase(trim(db));
  const QString PC = ucase(trim(ctx.computerName));
  const QString styles = QStringLiteral("Styles");
  QStringList candidates;
  if (!U.isEmpty()) candidates << U + styles;
  if (!U.isEmpty() && !PC.isEmpty()) candidates << PC + QLatin1Char('|') + U + styles;
  if (!U.isEmpty() && !D.isEmpty()) candidates << U + QLatin1Char('_') + D + styles;
  if (!U.isEmpty() && !D.isEmpty() && !PC.isEmpty()) candidates << PC + QLatin1Char('|') + U + QLatin1Char('_') + D + styles;
  if (!D.isEmpty()) candidates << D + QLatin1Char('_') + D + styles;
  for (const QString& c : candidates) {
    const short n = EstiloDeSeccion(file, c);
    // The empty answer sends EstiloPorContexto on to its later sources.
    if (n == -2) return {};  // a value past 16 bits ends the whole search
    if (n >= 0) return c;
  }
  // With no candidate usable, the first section ending in STYLES is taken, whichever user it is
  // named for.
  return PrimeraSeccionStyles(file);
}

// Indexes 0 to 4 become styles 1 to 5; any other index gives style 2.
short EstiloDesdeIndice(int index) {
  switch (index) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    case 3: return 4;
    case 4: return 5;
    default: return 2;
  }
}

// Each source is tried only while the value is still empty. If none has one, the text "4" is used,
// which becomes style 5.
short EstiloPorContexto(const QString& user, const QString& db, const ProcessContext& ctx) {
  const QString file = QString::fromLatin1(kIniFile);
  QString U = ucase(trim(user));
  if (U.isEmpty()) U = ucase(UsuarioActual(ctx));
  QString D = ucase(trim(db));
  if (D.isEmpty()) D = ucase(BaseActual(ctx));
  const QString section = BuscarSeccionStyles(file, U, D, ctx);
  QString v;
  if (!section.isEmpty()) v = trim(LeerValorIni(file, section, QStringLiteral("Styles"), QString()));
  if (v.isEmpty() && ctx.libraryAvailable) {
    // The default passed here is "0", which is not empty: if the library answers with it, the
    // sources below are not tried and the style is 1.
    v = trim(plat::gLibIni().LeerIni(file, ucase(ctx.libraryUser) + QStringLiteral("Styles"), QStringLiteral("Styles"),
                                     QStringLiteral("0")));
  }
  if (v.isEmpty()) v = trim(LeerValorIni(file, QStringLiteral("UtilDockBar_") + D, QStringLiteral("Estilo"), QString()));
  if (v.isEmpty()) v = QStringLiteral("4");
  // A value past 16 bits counts as index 0, giving style 1, whereas one that fits but is out of
  // range, such as 7, gives style 2.
  const short n = LeadingInt16(v).value_or(0);
  return EstiloDesdeIndice(n);
}

}  // namespace activitybar
