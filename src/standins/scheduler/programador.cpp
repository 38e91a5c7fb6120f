/*
 * Registers recurring tasks with the scheduler this machine has, and runs a task's actions when it
 * fires. Crear keeps the task as a definition file, then registers it as systemd units, a cron.d
 * file or a marked block in the user's crontab; these carry just the executor, "--ejecutar" and
 * the definition's path, from which EjecutarTarea reads the actions back. The id from IdTarea ties
 * definition, units, cron file and block together. UsaSystemd and c_.sistema choose the route in
 * Crear, Eliminar and Listar alike, so a task is found again only under the route that registered
 * it.
 */
#include "standins/scheduler/programador.h"

#include "platform/filefinder.h"
#include "platform/folders.h"
#include "platform/instalacion.h"
#include "platform/textfile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <pwd.h>
#include <unistd.h>

namespace programador {
namespace {

// crearCron writes these two lines around its entry, quitarBloque looks for them as whole lines,
// and the pattern in Listar repeats the first one. A change of wording must be made in both
// places, and blocks already in a crontab would no longer be recognised.
const QString kInicioBloque = QStringLiteral("# ZQ_BACKUP tarea %1 inicio");
const QString kFinBloque = QStringLiteral("# ZQ_BACKUP tarea %1 fin");

QString textoDeBytes(const QByteArray& b) {
  // The two bytes of the UTF-16 mark are skipped and the rest counted in 16-bit units, so 102
  // bytes give 50 units.
  if (b.startsWith("\xFF\xFE")) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(b.constData() + 2), (b.size() - 2) / 2);
  }
  return plat::decodeText(b, plat::TextEncoding::DetectUtf8Bom);
}

// systemd's unit-file quoting: one double-quoted word, "\" and '"' escaped,
// "%" (specifiers) doubled, and "$" (variables) too where the setting
// expands them (ExecStart=; Environment= does not).
QString palabraSystemd(const QString& v, bool variables = true) {
  QString r;
  for (QChar c : v) {
    if (c == QLatin1Char('\\') || c == QLatin1Char('"')) r += QLatin1Char('\\');
    // Adding the character here and again below doubles it: "a$5%" becomes "a$$5%%", or "a$5%%"
    // when `variables` is false.
    if (c == QLatin1Char('%') || (variables && c == QLatin1Char('$'))) r += c;
    r += c;
  }
  return QLatin1Char('"') + r + QLatin1Char('"');
}

// One word for the shell that cron hands its line to: single quotes, a
// quote inside as '\'' ; "%" ends a crontab command, so it is escaped.
QString palabraCron(const QString& v) {
  // The quote closes the word, adds an escaped quote and opens the word again: it's becomes
  // 'it'\''s'.
  QString r = v;
  r.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  r.replace(QLatin1Char('%'), QStringLiteral("\\%"));
  return QLatin1Char('\'') + r + QLatin1Char('\'');
}

// True means that the program ran to its end, whatever its exit code, so callers must look at
// `codigo` too; a crash leaves -1 there. `error` then holds what the program wrote to standard
// error, which can be filled on success.
bool ejecutar(const QString& programa, const QStringList& argumentos, const QByteArray& entrada, QString* salida,
              QString* error, int* codigo) {
  QProcess p;
  p.start(programa, argumentos);
  if (!p.waitForStarted(10000)) {
    if (error) *error = QStringLiteral("no se pudo iniciar %1: %2").arg(programa, p.errorString());
    return false;
  }
  if (!entrada.isNull()) p.write(entrada);
  // Closing the channel gives the program its end of input. Without it "crontab -", which reads
  // its table from there, would wait until the time limit.
  p.closeWriteChannel();
  if (!p.waitForFinished(60000)) {
    // After the kill a second wait collects the process, so the QProcess is not destroyed while
    // its child still runs.
    p.kill();
    p.waitForFinished();
    if (error) *error = QStringLiteral("%1 no terminó a tiempo").arg(programa);
    return false;
  }
  if (salida) *salida = QString::fromLocal8Bit(p.readAllStandardOutput());
  const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
  if (codigo) *codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  if (error) *error = err;
  return true;
}

bool guardarDefinicion(const QString& ruta, const Tarea& t) {
  QDir().mkpath(QFileInfo(ruta).absolutePath());
  // QSettings merges into a file that exists, so the old one goes first; otherwise actions of a
  // longer former list would stay in it.
  QFile::remove(ruta);
  QSettings s(ruta, QSettings::IniFormat);
  s.setValue(QStringLiteral("Tarea/Nombre"), t.nombre);
  s.setValue(QStringLiteral("Tarea/CarpetaPrograma"), t.carpetaPrograma);
  // The hour is kept to the minute, the precision that the timer and cron expressions use:
  // 08:30:45 is saved as 08:30.
  s.setValue(QStringLiteral("Tarea/Inicio"), t.inicio.toString(QStringLiteral("HH:mm")));
  s.setValue(QStringLiteral("Tarea/RepeticionMinutos"), t.repeticionMinutos);
  s.setValue(QStringLiteral("Tarea/LimiteSegundos"), t.limiteSegundos);
  s.setValue(QStringLiteral("Tarea/IgnorarNueva"), t.ignorarNueva);
  s.beginWriteArray(QStringLiteral("Acciones"), int(t.acciones.size()));
  for (int i = 0; i < t.acciones.size(); ++i) {
    s.setArrayIndex(i);
    s.setValue(QStringLiteral("Comando"), t.acciones[i].comando);
    s.setValue(QStringLiteral("Argumentos"), t.acciones[i].argumentos);
  }
  s.endArray();
  // Writes the file now, so that the status below tells whether it reached the disk.
  s.sync();
  return s.status() == QSettings::NoError;
}

std::optional<Tarea> leerDefinicion(const QString& ruta) {
  // QSettings treats an absent file as an empty one, so this test is what tells a missing
  // definition from an empty task.
  if (!QFileInfo::exists(ruta)) return std::nullopt;
  QSettings s(ruta, QSettings::IniFormat);
  Tarea t;
  t.nombre = s.value(QStringLiteral("Tarea/Nombre")).toString();
  t.carpetaPrograma = s.value(QStringLiteral("Tarea/CarpetaPrograma")).toString();
  t.inicio = QTime::fromString(s.value(QStringLiteral("Tarea/Inicio")).toString(), QStringLiteral("HH:mm"));
  t.repeticionMinutos = s.value(QStringLiteral("Tarea/RepeticionMinutos")).toInt();
  // A definition without this key gets 72 hours, that is 259200 seconds. A stored 0 stays 0, which
  // EjecutarTarea takes as no limit.
  t.limiteSegundos = s.value(QStringLiteral("Tarea/LimiteSegundos"), 72 * 3600).toLongLong();
  t.ignorarNueva = s.value(QStringLiteral("Tarea/IgnorarNueva"), true).toBool();
  const int n = s.beginReadArray(QStringLiteral("Acciones"));
  for (int i = 0; i < n; ++i) {
    s.setArrayIndex(i);
    t.acciones.append({s.value(QStringLiteral("Comando")).toString(), s.value(QStringLiteral("Argumentos")).toString()});
  }
  s.endArray();
  return t;
}

QString junto(const QString& nombre) {
  // The folder of the program can be asked for only once the application object exists. Without it
  // the bare name is returned, and starting it then depends on the PATH.
  const QString propio = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
  return propio.isEmpty() ? nombre : propio + QLatin1Char('/') + nombre;
}

}  // namespace

// Looks for the path as given, then without its ".exe": "bin\Rar.exe" is tried as "bin/Rar.exe"
// and then as "bin/Rar". When neither is found the converted path comes back, not an empty one, so
// a failed start can name it.
QString ProgramaLocal(const QString& comando) {
  QString ruta = comando.trimmed();
  ruta.replace(QLatin1Char('\\'), QLatin1Char('/'));
  const QString hallado = plat::findFilePath(ruta);
  if (!hallado.isEmpty()) return hallado;
  if (ruta.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive)) {
    const QString sin = plat::findFilePath(ruta.left(ruta.size() - 4));
    if (!sin.isEmpty()) return sin;
  }
  return ruta;
}

std::optional<qint64> SegundosDuracion(const QString& texto) {
  // Days, hours, minutes and seconds are accepted, as whole numbers in that order; years, months,
  // weeks and fractions are not.
  static const QRegularExpression re(QStringLiteral("^P(?:([0-9]+)D)?(?:T(?:([0-9]+)H)?(?:([0-9]+)M)?(?:([0-9]+)S)?)?$"));
  const QRegularExpressionMatch m = re.match(texto.trimmed());
  // Since every part is optional, the pattern also matches "P", "PT" and "P1DT", which name no
  // amount or leave the time part empty; they are refused here.
  if (!m.hasMatch() || texto.trimmed() == QStringLiteral("P") || texto.trimmed().endsWith(QLatin1Char('T')))
    return std::nullopt;
  // A part that is absent is an empty capture and counts as 0: "P1DT2H30M" gives 86400 + 7200 +
  // 1800 = 95400.
  return m.captured(1).toLongLong() * 86400 + m.captured(2).toLongLong() * 3600 + m.captured(3).toLongLong() * 60 +
         m.captured(4).toLongLong();
}

// Reads the document in one pass. `ruta` holds the names of the open elements, `accion` the Exec
// being read, which joins the task at its end tag. Elements it does not know are passed over, and
// one bad value refuses the whole task. If there are several StartBoundary elements, the last one
// sets the hour.
std::optional<Tarea> LeerTareaXml(const QByteArray& bytes, QString* error) {
  QXmlStreamReader x(textoDeBytes(bytes));
  Tarea t;
  bool hayInicio = false;
  QStringList ruta;
  Accion accion;
  while (!x.atEnd()) {
    x.readNext();
    if (x.isStartElement()) {
      ruta << x.name().toString();
      const QString n = x.name().toString();
      // A fresh action for each Exec, so one without Arguments does not inherit those of the
      // action before.
      if (n == QStringLiteral("Exec")) accion = Accion{};
      if (n == QStringLiteral("StartBoundary")) {
        const QString v = x.readElementText();
        // readElementText has already consumed the end tag, so the end-element branch will not see
        // it and the name must be taken off here. The other calls below need the same; a missed
        // one would leave a stale name in `ruta`.
        ruta.removeLast();
        const qsizetype tpos = v.indexOf(QLatin1Char('T'));
        // The eight characters after the "T" are the time, so the date, and a zone after the
        // seconds, play no part: a value ending in "T08:30:00+02:00" gives 08:30.
        const QTime h = QTime::fromString(tpos >= 0 ? v.mid(tpos + 1, 8) : QString(), QStringLiteral("HH:mm:ss"));
        if (!h.isValid()) {
          if (error) *error = QStringLiteral("hora de inicio no valida: ") + v;
          return std::nullopt;
        }
        t.inicio = h;
        hayInicio = true;
      } else if (n == QStringLiteral("Interval") && ruta.contains(QStringLiteral("Repetition"))) {
        const QString v = x.readElementText();
        ruta.removeLast();
        const auto s = SegundosDuracion(v);
        // The schedule works in whole minutes: "PT1H30M" gives 90, while "PT90S" and "PT0S" are
        // refused.
        if (!s || *s % 60 != 0 || *s <= 0) {
          if (error) *error = QStringLiteral("intervalo de repeticion no valido: ") + v;
          return std::nullopt;
        }
        t.repeticionMinutos = int(*s / 60);
      } else if (n == QStringLiteral("ExecutionTimeLimit")) {
        const QString v = x.readElementText();
        ruta.removeLast();
        const auto s = SegundosDuracion(v);
        if (!s) {
          if (error) *error = QStringLiteral("limite de ejecucion no valido: ") + v;
          return std::nullopt;
        }
        t.limiteSegundos = *s;
      } else if (n == QStringLiteral("MultipleInstancesPolicy")) {
        // Any policy other than IgnoreNew lets runs overlap, since EjecutarTarea then takes no
        // lock.
        t.ignorarNueva = x.readElementText().trimmed() == QStringLiteral("IgnoreNew");
        ruta.removeLast();
      } else if (n == QStringLiteral("Command")) {
        accion.comando = x.readElementText();
        ruta.removeLast();
      } else if (n == QStringLiteral("Arguments")) {
        accion.argumentos = x.readElementText();
        ruta.removeLast();
      }
    } else if (x.isEndElement()) {
      if (x.name() == QStringLiteral("Exec")) {
        if (accion.comando.trimmed().isEmpty()) {
          if (error) *error = QStringLiteral("una accion no tiene comando");
          return std::nullopt;
        }
        t.acciones.append(accion);
      }
      if (!ruta.isEmpty()) ruta.removeLast();
    }
  }
  // The loop also ends at a syntax error, so this must be tested before what was read up to there
  // is trusted as a whole task.
  if (x.hasError()) {
    if (error) *error = QStringLiteral("XML no valido: ") + x.errorString();
    return std::nullopt;
  }
  if (!hayInicio || t.acciones.isEmpty()) {
    if (error) *error = QStringLiteral("la tarea no tiene hora de inicio o acciones");
    return std::nullopt;
  }
  return t;
}

// Turns the start and the repetition into an OnCalendar expression, or nullopt when no single
// pattern that repeats daily can express it. With no repetition the task runs once a day at its
// hour. Its tests must match those in CamposCron, so that both schedulers accept the same tasks.
std::optional<QString> ExpresionCalendario(const Tarea& t) {
  const int h = t.inicio.hour();
  const int m = t.inicio.minute();
  const int i = t.repeticionMinutos;
  auto dos = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  if (i <= 0) return QStringLiteral("*-*-* ") + dos(h) + QLatin1Char(':') + dos(m) + QStringLiteral(":00");
  // A divisor of 60 repeats within every hour, so just the minute's remainder matters: from 08:20
  // every 15 minutes gives 20 % 15 = 5 and "*-*-* *:05/15:00", which runs at 5, 20, 35 and 50
  // past, also in the hours before 08:20.
  if (60 % i == 0)
    return QStringLiteral("*-*-* *:") + dos(m % i) + QLatin1Char('/') + QString::number(i) + QStringLiteral(":00");
  // Whole hours that divide the day: from 09:30 every 120 minutes, the step is 2 and 9 % 2 = 1, so
  // "*-*-* 01/2:30:00" runs at 01:30, 03:30 and so on, through 09:30.
  if (i % 60 == 0 && 1440 % i == 0) {
    const int paso = i / 60;
    return QStringLiteral("*-*-* ") + dos(h % paso) + QLatin1Char('/') + QString::number(paso) + QLatin1Char(':') + dos(m) +
           QStringLiteral(":00");
  }
  // 45 or 90 minutes end here: 45 does not divide the hour and 90 is not a whole number of hours.
  return std::nullopt;
}

std::optional<QString> CamposCron(const Tarea& t) {
  const int h = t.inicio.hour();
  const int m = t.inicio.minute();
  const int i = t.repeticionMinutos;
  if (i <= 0) return QStringLiteral("%1 %2 * * *").arg(m).arg(h);
  // Cron needs the range written out before the step: 08:20 every 15 minutes becomes "5-59/15 * *
  // * *", the minutes 5, 20, 35 and 50.
  if (60 % i == 0) return QStringLiteral("%1-59/%2 * * * *").arg(m % i).arg(i);
  if (i % 60 == 0 && 1440 % i == 0) return QStringLiteral("%1 %2-23/%3 * * *").arg(m).arg(h % (i / 60)).arg(i / 60);
  return std::nullopt;
}

// Makes a name that can serve as unit, cron file and definition at once. Letters are lowered
// first, so names that differ just in case are the same task. Other bytes become "-" and two hex
// digits, and "-" itself is doubled, which keeps different names apart: "a b" gives "a-20b", and
// "a-20b" gives "a--20b". No dot or slash is left, and cron skips files in cron.d whose names have
// a dot.
QString IdTarea(const QString& nombre) {
  QString r = QStringLiteral("zq-backup-");
  for (char b : nombre.trimmed().toLower().toUtf8()) {
    const unsigned char c = static_cast<unsigned char>(b);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') r += QLatin1Char(char(c));
    else if (c == '-') r += QStringLiteral("--");
    else r += QStringLiteral("-%1").arg(c, 2, 16, QLatin1Char('0'));
  }
  return r;
}

// Joins arguments into one line that QProcess::splitCommand, used by EjecutarTarea, takes apart
// again. An argument with blanks or quotes is quoted: a"b becomes "a"""b".
QString LineaArgumentos(const QStringList& argumentos) {
  QStringList partes;
  for (const QString& a : argumentos) {
    bool simple = !a.isEmpty();
    for (QChar c : a)
      if (c.isSpace() || c == QLatin1Char('"')) simple = false;
    if (simple) {
      partes << a;
    } else {
      // Inside quotes three quotes stand for one.
      QString q = a;
      q.replace(QLatin1Char('"'), QStringLiteral("\"\"\""));
      partes << QLatin1Char('"') + q + QLatin1Char('"');
    }
  }
  return partes.join(QLatin1Char(' '));
}

Configuracion Configuracion::DeInstalacion() {
  Configuracion c;
  auto valor = [](const char* clave) { return plat::ValorInstalacion(QLatin1String(clave)).toString().trimmed(); };
  // Any other text leaves the mode at its default, for which UsaSystemd asks the system itself.
  const QString modo = valor("Programador/Modo").toLower();
  if (modo == QStringLiteral("systemd")) c.modo = Modo::Systemd;
  else if (modo == QStringLiteral("crontab")) c.modo = Modo::Crontab;
  if (!valor("Programador/Systemctl").isEmpty()) c.systemctl = valor("Programador/Systemctl");
  if (!valor("Programador/Crontab").isEmpty()) c.crontab = valor("Programador/Crontab");
  if (!valor("Programador/Loginctl").isEmpty()) c.loginctl = valor("Programador/Loginctl");
  const QString ambito = valor("Programador/Ambito").toLower();
  // The scope is the system's when the setting says so, or when it does not say "usuario" and the
  // process has root's rights; an unknown word counts as no setting.
  c.sistema = ambito == QStringLiteral("sistema") || (ambito != QStringLiteral("usuario") && ::geteuid() == 0);
  const passwd* pw = ::getpwuid(::getuid());
  if (pw) c.usuario = QString::fromLocal8Bit(pw->pw_name);
  // HOME comes before the account's entry, so the folder can differ from the one in the password
  // database.
  c.hogar = qEnvironmentVariable("HOME").trimmed();
  if (c.hogar.isEmpty() && pw) c.hogar = QFile::decodeName(pw->pw_dir);
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  c.carpetaUnidades = valor("Programador/CarpetaUnidades");
  if (c.carpetaUnidades.isEmpty())
    c.carpetaUnidades = c.sistema ? QStringLiteral("/etc/systemd/system") : config + QStringLiteral("/systemd/user");
  // Another root moves the cron.d folder, and also where demonioCron and cronEnEjecucion look. It
  // is applied before CarpetaCron, so that a folder set explicitly still wins.
  if (!valor("Programador/RaizSistema").isEmpty()) {
    c.raiz = valor("Programador/RaizSistema");
    c.carpetaCron = QDir(c.raiz).filePath(QStringLiteral("etc/cron.d"));
  }
  if (!valor("Programador/CarpetaCron").isEmpty()) c.carpetaCron = valor("Programador/CarpetaCron");
  c.carpetaTareas = valor("Programador/CarpetaTareas");
  if (c.carpetaTareas.isEmpty()) c.carpetaTareas = config + QStringLiteral("/zq-backup/tareas");
  // For the executor the environment comes before the installation's setting; for the interpreter
  // below it is the other way round, with Programas/Interprete as a further choice. Both end at a
  // program beside this one.
  c.ejecutor = qEnvironmentVariable("ZQ_SCHTASKS").trimmed();
  if (c.ejecutor.isEmpty()) c.ejecutor = valor("Programador/Ejecutor");
  if (c.ejecutor.isEmpty()) c.ejecutor = junto(QStringLiteral("zqschtasks"));
  c.interprete = valor("Programador/InterpreteLotes");
  if (c.interprete.isEmpty()) c.interprete = qEnvironmentVariable("ZQ_CMD").trimmed();
  if (c.interprete.isEmpty()) c.interprete = valor("Programas/Interprete");
  if (c.interprete.isEmpty()) c.interprete = junto(QStringLiteral("zqcmd"));
  return c;
}

// Listar builds this same path from an id, so folder, id and extension must stay in step with it.
QString RutaDefinicion(const Configuracion& c, const QString& nombre) {
  return c.carpetaTareas + QLatin1Char('/') + IdTarea(nombre) + QStringLiteral(".tarea");
}

QString CarpetaProgramaDefinicion(const QString& rutaDefinicion) {
  const auto t = leerDefinicion(rutaDefinicion);
  return t ? t->carpetaPrograma : QString();
}

Programador::Programador(Configuracion c) : c_(std::move(c)) {}

// Runs systemctl against the system's manager or, with "--user", the user's own. A start that
// failed and a nonzero exit both give false; when the program said nothing, the message gives its
// exit code.
bool Programador::systemctl(const QStringList& argumentos, QString* salida, QString* error) {
  int codigo = -1;
  QString err;
  const QStringList ambito = c_.sistema ? QStringList() : QStringList{QStringLiteral("--user")};
  if (!ejecutar(c_.systemctl, ambito + argumentos, QByteArray(), salida, &err, &codigo)) {
    if (error) *error = err;
    return false;
  }
  if (codigo != 0) {
    if (error) *error = err.isEmpty() ? QStringLiteral("systemctl terminó con el código %1").arg(codigo) : err;
    return false;
  }
  return true;
}

bool Programador::UsaSystemd() {
  if (c_.modo == Configuracion::Modo::Systemd) return true;
  if (c_.modo == Configuracion::Modo::Crontab) return false;
  // Asked once and kept, so one object does not change route between calls. show-environment needs
  // an answer from the manager, so it also fails where systemctl is installed but no systemd is
  // running.
  if (!systemd_) systemd_ = systemctl({QStringLiteral("show-environment")}, nullptr, nullptr);
  return *systemd_;
}

Resultado Programador::Crear(const Tarea& t) {
  if (t.nombre.trimmed().isEmpty()) return {false, QStringLiteral("ERROR: falta el nombre de la tarea."), {}};
  const QString id = IdTarea(t.nombre);
  const QString definicion = RutaDefinicion(c_, t.nombre);
  Tarea registrada = t;
  // The scheduler starts the executor without the environment of this process, so the program's
  // folder is kept in the definition; EjecutarTarea hands it on as ZQ_PROGRAM_DIR.
  if (registrada.carpetaPrograma.isEmpty()) registrada.carpetaPrograma = plat::programFolder();
  // Saved before registering, since a timer may fire as soon as it is enabled and the executor
  // needs the file by then.
  if (!guardarDefinicion(definicion, registrada))
    return {false, QStringLiteral("ERROR: no se pudo guardar la definicion de la tarea en ") + definicion, {}};
  Resultado r = UsaSystemd() ? crearSystemd(registrada, id, definicion)
                : c_.sistema ? crearCronSistema(registrada, id, definicion)
                             : crearCron(registrada, id, definicion);
  if (!r.ok) QFile::remove(definicion);
  return r;
}

Resultado Programador::crearSystemd(const Tarea& t, const QString& id, const QString& definicion) {
  const auto calendario = ExpresionCalendario(t);
  if (!calendario) return {false, QStringLiteral("ERROR: la repeticion de la tarea no es compatible."), {}};
  QDir().mkpath(c_.carpetaUnidades);
  // A line break in the name would start a new setting in the unit, and "%", "$" and "\" can have
  // a meaning there, so they are dropped from the description.
  const QString descripcion = QStringLiteral("ZQ_BACKUP tarea ") +
                              QString(t.nombre).remove(QRegularExpression(QStringLiteral("[\\x00-\\x1f%$\\\\]")));
  // A system service runs as root with neither HOME nor a user's
  // environment unless its unit says whose it is.
  QString cuenta;
  if (c_.sistema) {
    const QString usuario = c_.usuario.isEmpty() ? QString::number(::getuid()) : c_.usuario;
    cuenta = QStringLiteral("User=") + QString(usuario).replace(QLatin1Char('%'), QStringLiteral("%%")) + QLatin1Char('\n');
    if (!c_.hogar.isEmpty())
      cuenta += QStringLiteral("Environment=") + palabraSystemd(QStringLiteral("HOME=") + c_.hogar, false) +
                QLatin1Char('\n');
  }
  // With Type=oneshot the service counts as starting until the executor ends, so systemd does not
  // start a second run beside it.
  const QString servicio = QStringLiteral("[Unit]\nDescription=") + descripcion +
                           QStringLiteral("\n\n[Service]\nType=oneshot\n") + cuenta + QStringLiteral("ExecStart=") +
                           palabraSystemd(c_.ejecutor) + QStringLiteral(" --ejecutar ") + palabraSystemd(definicion) +
                           QLatin1Char('\n');
  // The timer names no unit, so systemd pairs it with the service of the same name: both files
  // must use `id`. Persistent makes up for a run missed while the machine was off.
  const QString timer = QStringLiteral("[Unit]\nDescription=") + descripcion + QStringLiteral("\n\n[Timer]\nOnCalendar=") +
                        *calendario + QStringLiteral("\nPersistent=true\n\n[Install]\nWantedBy=timers.target\n");
  plat::VbError e;
  if (!plat::writeBytesAtomically(c_.carpetaUnidades + QLatin1Char('/') + id + QStringLiteral(".service"), servicio.toUtf8(),
                                  &e) ||
      !plat::writeBytesAtomically(c_.carpetaUnidades + QLatin1Char('/') + id + QStringLiteral(".timer"), timer.toUtf8(), &e))
    return {false, QStringLiteral("ERROR: ") + e.description, {}};
  QString error;
  // The reload must come first, or the manager would not know the new files. "--now" starts the
  // timer at once; enabling alone would wait for the next start of timers.target.
  if (!systemctl({QStringLiteral("daemon-reload")}, nullptr, &error) ||
      !systemctl({QStringLiteral("enable"), QStringLiteral("--now"), id + QStringLiteral(".timer")}, nullptr, &error)) {
    // Both files go, so a registration that failed is not found later by Eliminar, which looks for
    // the timer file.
    QFile::remove(c_.carpetaUnidades + QLatin1Char('/') + id + QStringLiteral(".service"));
    QFile::remove(c_.carpetaUnidades + QLatin1Char('/') + id + QStringLiteral(".timer"));
    return {false, QStringLiteral("ERROR: ") + error, {}};
  }
  return {true, QStringLiteral("CORRECTO: se creó correctamente la tarea programada \"%1\".").arg(t.nombre),
          c_.sistema ? QString() : avisoPermanencia()};
}

QString Programador::avisoPermanencia() {
  // A user's timers stop with his manager, at his last logout, unless he
  // lingers.
  QString salida;
  int codigo = -1;
  // Silent only on a clear "yes": with no user name, a loginctl that fails or any other answer,
  // the warning is given.
  if (!c_.usuario.isEmpty() &&
      ejecutar(c_.loginctl,
               {QStringLiteral("show-user"), c_.usuario, QStringLiteral("--property=Linger"), QStringLiteral("--value")},
               QByteArray(), &salida, nullptr, &codigo) &&
      codigo == 0 && salida.trimmed() == QStringLiteral("yes"))
    return {};
  const QString u = c_.usuario.isEmpty() ? QStringLiteral("<usuario>") : c_.usuario;
  return QStringLiteral("ADVERTENCIA: el temporizador del usuario %1 solo se ejecuta mientras ese usuario tenga una "
                        "sesion abierta. Para que se ejecute siempre, un administrador debe habilitar la permanencia "
                        "del usuario: loginctl enable-linger %1")
      .arg(u);
}

namespace {
// Where distributions install the cron daemon, under the system's root.
constexpr const char* kDemoniosCron[] = {"usr/sbin/cron", "usr/sbin/crond", "sbin/cron", "sbin/crond", "usr/bin/crond"};
}  // namespace

// Returns the first of the known places that holds an executable file, under c_.raiz, or an empty
// text. It tells whether cron is installed, not whether it runs; cronEnEjecucion answers that.
QString Programador::demonioCron() const {
  for (const char* d : kDemoniosCron) {
    const QFileInfo f(QDir(c_.raiz).filePath(QLatin1String(d)));
    if (f.isFile() && f.isExecutable()) return f.filePath();
  }
  return {};
}

bool Programador::cronEnEjecucion() const {
  const QDir proc(QDir(c_.raiz).filePath(QStringLiteral("proc")));
  for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool numero = false;
    pid.toLongLong(&numero);
    // Process folders in proc are the ones named by a number; the rest, such as "sys", are passed
    // over.
    if (!numero) continue;
    QFile comm(proc.filePath(pid + QStringLiteral("/comm")));
    // A process may end between the listing and this open, so a file that cannot be read just
    // means going on to the next.
    if (!comm.open(QIODevice::ReadOnly)) continue;
    const QByteArray nombre = comm.read(64).trimmed();
    if (nombre == "cron" || nombre == "crond") return true;
  }
  return false;
}

Resultado Programador::crearCronSistema(const Tarea& t, const QString& id, const QString& definicion) {
  const auto campos = CamposCron(t);
  if (!campos) return {false, QStringLiteral("ERROR: la repeticion de la tarea no es compatible."), {}};
  const QString demonio = demonioCron();
  // Checked before the file is written, so a machine without cron gets an error, not a task that
  // nothing would run.
  if (demonio.isEmpty()) {
    QStringList buscados;
    for (const char* d : kDemoniosCron) buscados << QDir(c_.raiz).filePath(QLatin1String(d));
    return {false,
            QStringLiteral("ERROR: no hay programador que ejecute la tarea: no responde ningun administrador systemd y "
                           "no hay un servicio cron instalado (se busco en %1). Instale uno (apt-get install cron) o "
                           "ejecute bajo systemd.")
                .arg(buscados.join(QStringLiteral(", "))),
            {}};
  }
  // Lines in cron.d have a user after the five time fields, here root; a user's own crontab, as in
  // crearCron, has none. SHELL fixes the shell that palabraCron quotes for, and cron needs the
  // final line break to accept the last line.
  const QString texto = QStringLiteral("# ZQ_BACKUP tarea %1\nSHELL=/bin/sh\n").arg(id) + *campos +
                        QStringLiteral(" root ") + palabraCron(c_.ejecutor) + QStringLiteral(" --ejecutar ") +
                        palabraCron(definicion) + QLatin1Char('\n');
  QDir().mkpath(c_.carpetaCron);
  plat::VbError e;
  if (!plat::writeBytesAtomically(c_.carpetaCron + QLatin1Char('/') + id, texto.toUtf8(), &e))
    return {false, QStringLiteral("ERROR: ") + e.description, {}};
  // An installed daemon that is not running gives a warning, not an error: the file stays and
  // takes effect once cron starts.
  const QString aviso =
      cronEnEjecucion()
          ? QString()
          : QStringLiteral("ADVERTENCIA: el servicio cron (%1) esta instalado pero no se esta ejecutando: la tarea no "
                           "se ejecutara hasta que se inicie (service cron start).")
                .arg(demonio);
  return {true, QStringLiteral("CORRECTO: se creó correctamente la tarea programada \"%1\".").arg(t.nombre), aviso};
}

// Returns the crontab as lines without the empty ones at its end, so escribirCrontab can add one
// final line break without the table growing at each rewrite.
bool Programador::leerCrontab(QStringList* lineas, QString* error) {
  QString salida, err;
  int codigo = -1;
  if (!ejecutar(c_.crontab, {QStringLiteral("-l")}, QByteArray(), &salida, &err, &codigo)) {
    if (error) *error = err;
    return false;
  }
  if (codigo != 0) {
    // No crontab yet is an empty one.
    if (err.contains(QStringLiteral("no crontab"), Qt::CaseInsensitive)) {
      lineas->clear();
      return true;
    }
    if (error) *error = err.isEmpty() ? QStringLiteral("crontab -l terminó con el código %1").arg(codigo) : err;
    return false;
  }
  *lineas = salida.split(QLatin1Char('\n'));
  while (!lineas->isEmpty() && lineas->last().isEmpty()) lineas->removeLast();
  return true;
}

// Replaces the whole crontab with `lineas`, so the list must hold the user's other entries too, as
// leerCrontab returned them.
bool Programador::escribirCrontab(const QStringList& lineas, QString* error) {
  QString err;
  int codigo = -1;
  const QByteArray texto = (lineas.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
  if (!ejecutar(c_.crontab, {QStringLiteral("-")}, texto, nullptr, &err, &codigo)) {
    if (error) *error = err;
    return false;
  }
  if (codigo != 0) {
    if (error) *error = err.isEmpty() ? QStringLiteral("crontab - terminó con el código %1").arg(codigo) : err;
    return false;
  }
  return true;
}

namespace {
// Removes the block of `id`; true when there was one.
bool quitarBloque(QStringList& lineas, const QString& id) {
  const QString inicio = kInicioBloque.arg(id);
  const QString fin = kFinBloque.arg(id);
  const qsizetype a = lineas.indexOf(inicio);
  if (a < 0) return false;
  qsizetype b = lineas.indexOf(fin, a);
  // When the end marker is gone, just the start line is removed; cutting to the end of the list
  // could take the user's own entries.
  if (b < 0) b = a;
  lineas.remove(a, b - a + 1);
  return true;
}
}  // namespace

Resultado Programador::crearCron(const Tarea& t, const QString& id, const QString& definicion) {
  const auto campos = CamposCron(t);
  if (!campos) return {false, QStringLiteral("ERROR: la repeticion de la tarea no es compatible."), {}};
  QStringList lineas;
  QString error;
  // A failed read must stop here: writing replaces the whole table, and going on with an empty
  // list would erase the user's other entries.
  if (!leerCrontab(&lineas, &error)) return {false, QStringLiteral("ERROR: ") + error, {}};
  // Taking out the old block first makes a repeated registration replace the task rather than run
  // it twice.
  quitarBloque(lineas, id);
  lineas << kInicioBloque.arg(id)
         << *campos + QLatin1Char(' ') + palabraCron(c_.ejecutor) + QStringLiteral(" --ejecutar ") + palabraCron(definicion)
         << kFinBloque.arg(id);
  if (!escribirCrontab(lineas, &error)) return {false, QStringLiteral("ERROR: ") + error, {}};
  return {true, QStringLiteral("CORRECTO: se creó correctamente la tarea programada \"%1\".").arg(t.nombre), {}};
}

Resultado Programador::Eliminar(const QString& nombre) {
  const QString id = IdTarea(nombre);
  const QString noExiste = QStringLiteral("ERROR: El sistema no puede encontrar el archivo especificado.");
  QString error;
  // The branches mirror the choice in Crear. What counts as existing is the registration itself
  // (cron file, timer or block), not the definition.
  if (!UsaSystemd() && c_.sistema) {
    if (!QFile::remove(c_.carpetaCron + QLatin1Char('/') + id)) return {false, noExiste, {}};
  } else if (UsaSystemd()) {
    const QString timer = c_.carpetaUnidades + QLatin1Char('/') + id + QStringLiteral(".timer");
    if (!QFileInfo::exists(timer)) return {false, noExiste, {}};
    // The result is not looked at: the unit files are removed even when disabling fails, and the
    // reload afterwards decides the outcome.
    systemctl({QStringLiteral("disable"), QStringLiteral("--now"), id + QStringLiteral(".timer")}, nullptr, &error);
    QFile::remove(timer);
    QFile::remove(c_.carpetaUnidades + QLatin1Char('/') + id + QStringLiteral(".service"));
    if (!systemctl({QStringLiteral("daemon-reload")}, nullptr, &error))
      return {false, QStringLiteral("ERROR: ") + error, {}};
  } else {
    QStringList lineas;
    if (!leerCrontab(&lineas, &error)) return {false, QStringLiteral("ERROR: ") + error, {}};
    if (!quitarBloque(lineas, id)) return {false, noExiste, {}};
    if (!escribirCrontab(lineas, &error)) return {false, QStringLiteral("ERROR: ") + error, {}};
  }
  // Last, so that when a step above fails the definition is still there, and Listar can show the
  // task by its name.
  QFile::remove(RutaDefinicion(c_, nombre));
  return {true, QStringLiteral("CORRECTO: la tarea programada \"%1\" se eliminó correctamente.").arg(nombre), {}};
}

QStringList Programador::Listar(QString* error) {
  QStringList ids;
  if (UsaSystemd()) {
    QString salida;
    if (!systemctl({QStringLiteral("list-unit-files"), QStringLiteral("--no-legend"), QStringLiteral("zq-backup-*.timer")},
                   &salida, error))
      return {};
    for (const QString& l : salida.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      // The first column is the unit's name; chopping the six characters of ".timer" leaves the
      // id.
      const QString unidad = l.simplified().section(QLatin1Char(' '), 0, 0);
      if (unidad.endsWith(QStringLiteral(".timer"))) ids << unidad.chopped(6);
    }
  } else if (c_.sistema) {
    for (const QString& f : QDir(c_.carpetaCron).entryList({QStringLiteral("zq-backup-*")}, QDir::Files, QDir::Name))
      ids << f;
  } else {
    QStringList lineas;
    if (!leerCrontab(&lineas, error)) return {};
    static const QRegularExpression re(QStringLiteral("^# ZQ_BACKUP tarea (\\S+) inicio$"));
    for (const QString& l : lineas) {
      const auto m = re.match(l);
      if (m.hasMatch()) ids << m.captured(1);
    }
  }
  // The names come from the kept definitions.
  QStringList nombres;
  for (const QString& id : ids) {
    const auto t = leerDefinicion(c_.carpetaTareas + QLatin1Char('/') + id + QStringLiteral(".tarea"));
    // An id is a one-way, lowered form of the name, so the name is read from the definition;
    // without one the id is listed in its place.
    nombres << (t ? t->nombre : id);
  }
  return nombres;
}

int EjecutarTarea(const QString& rutaDefinicion, const Configuracion& c, QString* error) {
  const auto t = leerDefinicion(rutaDefinicion);
  if (!t) {
    if (error) *error = QStringLiteral("no se puede leer la definicion ") + rutaDefinicion;
    return 1;
  }
  QLockFile candado(rutaDefinicion + QStringLiteral(".lock"));
  if (t->ignorarNueva) {
    // With QLockFile's usual limit of 30 seconds, a long run could be taken for an abandoned one;
    // 0 turns off that judgement by age. The lock goes when `candado` leaves scope, on any return.
    candado.setStaleLockTime(0);
    if (!candado.tryLock(0)) return 0;  // the previous run still runs
  }
  // One deadline covers the actions together: with a limit of 3600 seconds and a first action that
  // took 3000, the second has 600 left. Zero or less gives -1, which means no limit.
  QDeadlineTimer plazo(t->limiteSegundos > 0 ? t->limiteSegundos * 1000 : -1);
  QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
  if (!t->carpetaPrograma.isEmpty()) entorno.insert(QStringLiteral("ZQ_PROGRAM_DIR"), t->carpetaPrograma);
  int codigo = 0;
  for (const Accion& a : t->acciones) {
    QString programa = ProgramaLocal(a.comando);
    QStringList argumentos = QProcess::splitCommand(a.argumentos);
    // This system cannot start a batch file itself, so the interpreter is started with the batch's
    // path as its argument.
    if (programa.endsWith(QStringLiteral(".cmd"), Qt::CaseInsensitive)) {
      argumentos = QStringList{programa};
      programa = c.interprete;
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.setProcessEnvironment(entorno);
    const QString carpeta = QFileInfo(programa).absolutePath();
    if (QFileInfo(carpeta).isDir()) p.setWorkingDirectory(carpeta);
    p.start(programa, argumentos);
    if (!p.waitForStarted(30000)) {
      if (error) *error = QStringLiteral("no se pudo iniciar %1: %2").arg(programa, p.errorString());
      codigo = 1;
      // An action that cannot start does not stop the ones after it, and the code returned in the
      // end is that of the last action.
      continue;
    }
    // The remaining time is cut to what an int holds, and a deadline already past gives 0, so the
    // wait ends at once.
    if (!p.waitForFinished(plazo.isForever() ? -1 : int(std::min<qint64>(plazo.remainingTime(), INT_MAX)))) {
      p.kill();
      p.waitForFinished();
      if (error) *error = QStringLiteral("la tarea superó su tiempo limite y se detuvo");
      // Unlike a failed start, running out of time ends the task: the actions left are not
      // started.
      return 124;
    }
    codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : 1;
  }
  return codigo;
}

}  // namespace programador
