// zqsqlcmd: the SQL Server command-line client as the suite's batch files
// call it, running T-SQL scripts on the embedded server.
//
//   zqsqlcmd [-S server] [-d database] [-U login [-P password] | -E]
//            [-i file[,file...]]... | -Q "query"  [-o file] [-b]
//
// The script is cut into batches at lines that hold only "GO" (optionally
// followed by a repeat count); each batch runs on one session, in order.
// Output is the client's: result sets as columns under a line of dashes and
// "(N rows affected)", informational messages (PRINT) as they are, errors as
// "Msg <n>, Level <s>, State <st>, Server <name>, Line <l>" and the message.
//
// The password comes from -P, else the SQLCMDPASSWORD environment variable,
// else (at a terminal) a prompt without echo. It is never printed.
//
// -E (a trusted connection) has no operating-system logins to map to on the
// embedded server: it logs in as "sa" only when the installation gives the
// server's administrator password (ZQ_SQLSERVER_SA_PASSWORD), and fails with
// the server's login error otherwise, so nobody becomes administrator just by
// leaving the login out.
//
// The server is the embedded instance in ZQ_SQLSERVER_DIR or the
// installation's "Servidor/CarpetaEmbebido" (else its default folder); -S
// names it and is accepted whatever it says.
//
// Exit code: 0 when the script ran (errors of its statements only show in
// the output), 1 with -b after the first batch that raised an error (the
// rest of the script is not run), and 1 when the command line is wrong, an
// input or output file cannot be used or the login fails.

#include "platform/cp1252.h"
#include "platform/instalacion.h"
#include "platform/sinenlaces.h"
#include "standins/sqlcmd/batches.h"
#include "standins/sqlserver/engine.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSysInfo>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include <pwd.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitError = 1;

struct Options {
  QString server;
  QString database;
  QString user;
  std::optional<QString> password;
  bool trusted = false;
  bool stopOnError = false;
  QStringList inputs;
  QString output;
  std::optional<QString> query;
  bool help = false;
};

// Where the client's output goes: the -o file (Windows-1252 with CR LF line
// ends, as the suite reads its client logs) or standard output.
class Output {
 public:
  // Never through a link at the file's name, and only over a regular file
  // with one name: the log lands where it is named or nowhere.
  bool open(const QString& path, QString* why) {
    const int fd = plat::AbrirParaEscribirSinEnlaces(path, false, -1, why);
    if (fd < 0 || !file_.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
      if (fd >= 0) ::close(fd);
      return false;
    }
    toFile_ = true;
    return true;
  }
  void write(const QString& text) {
    if (toFile_) {
      QString t = text;
      t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
      const QByteArray b = plat::toCp1252(t);
      if (file_.write(b) != b.size()) failed_ = true;
    } else {
      const QByteArray b = text.toLocal8Bit();
      if (std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), stdout) != static_cast<size_t>(b.size()))
        failed_ = true;
    }
  }
  void line(const QString& text = QString()) { write(text + QLatin1Char('\n')); }
  void flush() {
    if (toFile_) {
      if (!file_.flush()) failed_ = true;
    } else if (std::fflush(stdout) != 0) {
      failed_ = true;
    }
  }
  // A full disk or a closed pipe: the output is incomplete, so the run
  // cannot count as done.
  bool failed() const { return failed_; }
  QString reason() const { return toFile_ ? file_.errorString() : QString::fromLocal8Bit(std::strerror(errno)); }

 private:
  QFile file_;
  bool toFile_ = false;
  bool failed_ = false;
};

void complain(const QString& text) {
  const QByteArray b = (text + QLatin1Char('\n')).toLocal8Bit();
  std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), stderr);
}

void usage() {
  complain(QStringLiteral("usage: zqsqlcmd [-S server] [-d database] [-U login [-P password] | -E]\n"
                          "                [-i inputfile[,inputfile...]] | [-Q \"query\"] [-o outputfile] [-b]\n"
                          "  -S server      server name (the embedded server answers to any name)\n"
                          "  -d database    database to start in\n"
                          "  -U login       SQL login\n"
                          "  -P password    password (else SQLCMDPASSWORD, else a prompt at a terminal)\n"
                          "  -E             trusted connection (the administrator, only when\n"
                          "                 ZQ_SQLSERVER_SA_PASSWORD is set)\n"
                          "  -i inputfile   script to run, batches separated by GO lines\n"
                          "  -o outputfile  write the output there\n"
                          "  -b             on an error, stop and exit with code 1\n"
                          "  -Q \"query\"     run the query and exit"));
}

// Parses the command line the way the client does: options are one letter
// after "-", a value either attached ("-Sserver") or the next argument.
std::optional<Options> parseArguments(const QStringList& args, QString* why) {
  Options o;
  const QString flags = QStringLiteral("Eb");
  const QString valued = QStringLiteral("SdUPioQ");
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args.at(i);
    if (a == QLatin1String("-?")) {
      o.help = true;
      continue;
    }
    if (a.size() < 2 || a.at(0) != QLatin1Char('-')) {
      *why = QStringLiteral("Sqlcmd: '%1': Unexpected argument. Enter '-?' for help.").arg(a);
      return std::nullopt;
    }
    const QChar c = a.at(1);
    if (flags.contains(c) && a.size() == 2) {
      if (c == QLatin1Char('E')) o.trusted = true;
      else o.stopOnError = true;
      continue;
    }
    if (!valued.contains(c)) {
      *why = QStringLiteral("Sqlcmd: '%1': Unknown Option. Enter '-?' for help.").arg(a);
      return std::nullopt;
    }
    QString value = a.mid(2);
    if (value.isEmpty()) {
      if (i + 1 >= args.size()) {
        *why = QStringLiteral("Sqlcmd: '-%1': Missing argument. Enter '-?' for help.").arg(c);
        return std::nullopt;
      }
      value = args.at(++i);
    }
    switch (c.unicode()) {
      case 'S': o.server = value; break;
      case 'd': o.database = value; break;
      case 'U': o.user = value; break;
      case 'P': o.password = value; break;
      case 'i':
        for (const QString& f : value.split(QLatin1Char(',')))
          if (!f.trimmed().isEmpty()) o.inputs << f.trimmed();
        break;
      case 'o': o.output = value; break;
      case 'Q': o.query = value; break;
      default: break;
    }
  }
  if (o.trusted && (!o.user.isEmpty() || o.password)) {
    *why = QStringLiteral("Sqlcmd: The -E and the -U/-P options are mutually exclusive.");
    return std::nullopt;
  }
  if (!o.inputs.isEmpty() && o.query) {
    *why = QStringLiteral("Sqlcmd: The -i and the -Q options are mutually exclusive.");
    return std::nullopt;
  }
  return o;
}

bool isNumeric(QMetaType::Type t) {
  return t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::Double || t == QMetaType::UInt ||
         t == QMetaType::ULongLong || t == QMetaType::Short || t == QMetaType::Bool;
}

// A value as the client shows it (exact numbers with their scale: 10.50).
QString display(const sqlsrv::Value& v, const sqlsrv::Column& col) {
  if (!v.isValid() || v.isNull()) return QStringLiteral("NULL");
  if (col.precision > 0 && (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)) {
    // Whole numbers as their digits: past 2^53 a double would change them.
    QString text = QString::number(v.toLongLong());
    if (col.scale > 0) text += u'.' + QString(col.scale, u'0');
    return text;
  }
  // Past what a double carries, an exact number comes as its own digits.
  if (col.precision > 0 && v.typeId() == QMetaType::QString) return v.toString();
  if (col.precision > 0 && v.canConvert<double>()) {
    // The double stands for the exact value whose shortest text it has:
    // written from that text, not from the binary fraction (which shows
    // 100000000000000.1 as ...0.0938 at four decimals).
    const double d = v.toDouble();
    char buf[400];
    const auto written = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    if (written.ec != std::errc()) return QString::number(d, 'f', col.scale);
    QString text = QString::fromLatin1(buf, written.ptr - buf);
    const qsizetype point = text.indexOf(u'.');
    const qsizetype decimals = point < 0 ? 0 : text.size() - point - 1;
    if (decimals > col.scale) return QString::number(d, 'f', col.scale);
    if (col.scale > 0) text += (point < 0 ? QStringLiteral(".") : QString()) + QString(col.scale - decimals, u'0');
    return text;
  }
  switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', 17);
    case QMetaType::Float: return QString::number(v.toDouble(), 'g', 9);
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    case QMetaType::QByteArray: return QStringLiteral("0x") + QString::fromLatin1(v.toByteArray().toHex().toUpper());
    default: return v.toString();
  }
}

// Longest text the client shows of a large value (varchar(max) and alike).
constexpr int kMaxVarWidth = 256;

// The width of a column: its type's display width (text and binary columns
// by their defined size), at least the column name.
int columnWidth(const sqlsrv::Column& col, const QList<QStringList>& shown, int index) {
  int width = 0;
  switch (col.type) {
    case QMetaType::Bool: width = 1; break;
    case QMetaType::Int: width = 11; break;
    case QMetaType::LongLong: width = 20; break;
    case QMetaType::Double: width = col.precision > 0 ? col.precision + 2 : 24; break;
    case QMetaType::QDateTime: width = 23; break;
    case QMetaType::QDate: width = 10; break;
    case QMetaType::QByteArray: width = col.definedSize > 0 && col.definedSize <= 8000 ? 2 + 2 * col.definedSize : 0; break;
    default: width = col.definedSize > 0 && col.definedSize <= 8000 ? col.definedSize : 0; break;
  }
  if (width == 0) {
    // Unknown or large size: as wide as the longest value shown.
    for (const QStringList& r : shown) width = std::max(width, int(r.at(index).size()));
    width = std::min(std::max(width, 4), kMaxVarWidth);
  }
  return std::max(width, int(col.name.size()));
}

void writeResultSet(Output& out, const sqlsrv::ResultSet& rs, bool counted) {
  QList<QStringList> shown;
  for (const auto& row : rs.rows) {
    QStringList r;
    for (qsizetype c = 0; c < rs.columns.size(); ++c)
      r << display(c < row.size() ? row.at(c) : sqlsrv::Value(), rs.columns.at(c));
    shown << r;
  }
  QList<int> widths;
  for (qsizetype c = 0; c < rs.columns.size(); ++c) widths << columnWidth(rs.columns.at(c), shown, int(c));
  QStringList header, dashes;
  for (qsizetype c = 0; c < rs.columns.size(); ++c) {
    header << rs.columns.at(c).name.leftJustified(widths.at(c));
    dashes << QString(widths.at(c), QLatin1Char('-'));
  }
  out.line(header.join(QLatin1Char(' ')));
  out.line(dashes.join(QLatin1Char(' ')));
  for (qsizetype r = 0; r < shown.size(); ++r) {
    QStringList cells;
    for (qsizetype c = 0; c < rs.columns.size(); ++c) {
      const QString v = shown.at(r).at(c).left(widths.at(c));
      const bool right = isNumeric(rs.columns.at(c).type) && rs.rows.at(r).value(c).isValid() &&
                         !rs.rows.at(r).value(c).isNull();
      cells << (right ? v.rightJustified(widths.at(c)) : v.leftJustified(widths.at(c)));
    }
    out.line(cells.join(QLatin1Char(' ')));
  }
  if (counted) {
    out.line();
    out.line(QStringLiteral("(%1 rows affected)").arg(rs.rows.size()));
  }
}

void writeError(Output& out, const sqlsrv::Error& e, const QString& server) {
  out.line(QStringLiteral("Msg %1, Level %2, State %3, Server %4, Line %5")
               .arg(e.number)
               .arg(e.severity)
               .arg(e.state)
               .arg(server)
               .arg(e.line));
  out.line(e.message);
}

// What a batch produced, in the order it happened: messages, result sets,
// errors, and "(n rows affected)" after every statement that touched rows
// while SET NOCOUNT was off.
void writeInOrder(Output& out, const sqlsrv::BatchResult& r, const QString& server) {
  using Kind = sqlsrv::BatchResult::Event::Kind;
  for (const sqlsrv::BatchResult::Event& ev : r.events) {
    switch (ev.kind) {
      case Kind::Message: out.line(r.messages.value(ev.index)); break;
      case Kind::ResultSet:
        if (ev.index >= 0 && ev.index < r.resultSets.size()) writeResultSet(out, r.resultSets.at(ev.index), ev.counted);
        break;
      case Kind::Error:
        if (ev.index >= 0 && ev.index < r.errors.size()) writeError(out, r.errors.at(ev.index), server);
        break;
      case Kind::RowsAffected:
        if (ev.counted) {
          out.line();
          out.line(QStringLiteral("(%1 rows affected)").arg(ev.rows));
        }
        break;
    }
  }
}

// The server's name in error lines: the embedded instance's machine name,
// as it answers @@SERVERNAME.
QString serverName(const sqlsrv::InstanceSettings& settings) {
  if (!settings.machineName.trimmed().isEmpty()) return settings.machineName.trimmed().toUpper();
  return QSysInfo::machineHostName().section(QLatin1Char('.'), 0, 0).toUpper();
}

QString operatingSystemUser() {
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) return QString::fromLocal8Bit(pw->pw_name);
  return qEnvironmentVariable("USER");
}

// The server's refusal of a login, in the server's language.
sqlsrv::Error loginFailed(const sqlsrv::InstanceSettings& settings, const QString& login) {
  const QString text = settings.language.compare(QLatin1String("Spanish"), Qt::CaseInsensitive) == 0
                           ? QStringLiteral("Error de inicio de sesión del usuario '%1'.")
                           : QStringLiteral("Login failed for user '%1'.");
  return sqlsrv::Error{18456, 14, 1, 1, text.arg(login)};
}

// Asks for the password at a terminal without echoing it.
QString promptPassword() {
  if (!isatty(STDIN_FILENO)) return QString();
  std::fputs("Password: ", stderr);
  std::fflush(stderr);
  termios old{};
  const bool restore = tcgetattr(STDIN_FILENO, &old) == 0;
  if (restore) {
    termios quiet = old;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  std::getline(std::cin, line);
  if (restore) tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
  std::fputs("\n", stderr);
  return QString::fromLocal8Bit(line.c_str());
}

int run(const QStringList& args) {
  QString why;
  const std::optional<Options> parsed = parseArguments(args, &why);
  if (!parsed) {
    complain(why);
    return kExitError;
  }
  const Options& o = *parsed;
  if (o.help) {
    usage();
    return kExitOk;
  }

  // The whole script is read before anything runs.
  QString script;
  if (o.query) {
    script = *o.query;
  } else if (!o.inputs.isEmpty()) {
    for (const QString& path : o.inputs) {
      QFile f(path);
      if (!f.open(QIODevice::ReadOnly)) {
        complain(QStringLiteral("Sqlcmd: '%1': Invalid filename.").arg(path));
        return kExitError;
      }
      // Each file ends its last batch.
      script += sqlcmd::decodeScript(f.readAll()) + QStringLiteral("\nGO\n");
    }
  } else {
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
      complain(QStringLiteral("Sqlcmd: Error: the standard input cannot be read."));
      return kExitError;
    }
    script = sqlcmd::decodeScript(in.readAll());
  }

  Output out;
  if (!o.output.isEmpty() && !out.open(o.output, &why)) {
    complain(QStringLiteral("Sqlcmd: Error: Error occurred while opening or operating on file %1 (Reason: %2).")
                 .arg(o.output, why));
    return kExitError;
  }

  sqlsrv::InstanceSettings settings;
  settings.folder = plat::UbicacionInstalacion(plat::Ubicacion::CarpetaServidor);
  if (settings.folder.isEmpty()) settings.folder = sqlsrv::Instance::defaultFolder();
  settings.saPassword = qEnvironmentVariable("ZQ_SQLSERVER_SA_PASSWORD");
  const QString server = serverName(settings);
  std::shared_ptr<sqlsrv::Instance> instance = sqlsrv::Instance::open(settings, &why);
  if (!instance) {
    out.line(QStringLiteral("Sqlcmd: Error: The embedded SQL Server could not be started: %1").arg(why));
    out.flush();
    return kExitError;
  }

  QString login;
  QString password;
  bool unmappedTrusted = false;
  if (o.trusted || o.user.isEmpty()) {
    if (!settings.saPassword.isEmpty()) {
      login = QStringLiteral("sa");
      password = settings.saPassword;
    } else {
      login = operatingSystemUser();
      unmappedTrusted = true;
    }
  } else {
    login = o.user;
    if (o.password) password = *o.password;
    else if (qEnvironmentVariableIsSet("SQLCMDPASSWORD")) password = qEnvironmentVariable("SQLCMDPASSWORD");
    else password = promptPassword();
  }

  sqlsrv::Error loginError;
  std::unique_ptr<sqlsrv::Session> session;
  if (!unmappedTrusted) session = instance->connect(login, password, o.database, &loginError);
  if (!session) {
    if (unmappedTrusted || loginError.number == 0) {
      // The operating-system user has no login on the embedded server.
      loginError = loginFailed(instance->settings(), login);
    }
    writeError(out, loginError, server);
    out.flush();
    return kExitError;
  }

  for (const sqlcmd::Batch& b : sqlcmd::splitBatches(script)) {
    bool failed = false;
    for (int k = 0; k < b.repeat; ++k) {
      const sqlsrv::BatchResult r = session->execute(b.text);
      writeInOrder(out, r, server);
      out.flush();
      if (!r.errors.isEmpty()) failed = true;
    }
    if (out.failed()) break;
    if (failed && o.stopOnError) return kExitError;
  }
  if (out.failed()) {
    complain(QStringLiteral("Sqlcmd: Error: Error occurred while opening or operating on file %1 (Reason: %2).")
                 .arg(o.output.isEmpty() ? QStringLiteral("stdout") : o.output, out.reason()));
    return kExitError;
  }
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("zqsqlcmd"));
  return run(args);
}
