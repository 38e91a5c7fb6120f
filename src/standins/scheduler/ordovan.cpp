/*
 * Decides which task rows are due, starts them one after another and records how they ended.
 * Pasada drives the work: it takes the rows from a Fuente, filters them with EsDebida, builds the
 * command line with ArgumentosFila, and goes back to the Fuente to mark the start, run the program
 * and mark the end. The helpers read no clock; the caller's `ahora` serves for the whole pass.
 */
#include "standins/scheduler/ordovan.h"

#include "standins/scheduler/programador.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace ordovan {
namespace {

// A value the session string carries back as it stands.
bool valorDeSesion(const QString& v) {
  // An empty value is refused too, so an item such as "@Server=;" is not built.
  if (v.isEmpty() || v.trimmed() != v) return false;
  for (QChar c : v)
    if (c == QLatin1Char(';') || c == QLatin1Char('@') || c == QLatin1Char('=') || c.unicode() < 32 || c.unicode() == 127)
      return false;
  return true;
}

// The digit is searched anywhere in the text, so "135" and "1,3,5" both allow a Wednesday (3).
bool diaPermitido(const FilaTarea& f, QDate d) {
  const QString dias = f.dias.trimmed();
  return dias.isEmpty() || dias.contains(QString::number(d.dayOfWeek()));
}

}  // namespace

QString NombreTareaOrdovan(const QString& base) { return QStringLiteral("ORDOVAN_") + base; }

std::optional<QTime> HoraFila(const FilaTarea& f) {
  static const QRegularExpression re(QStringLiteral("^([0-9]{1,2}):([0-9]{1,2})$"));
  const QRegularExpressionMatch m = re.match(f.hora.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  const QTime t(m.captured(1).toInt(), m.captured(2).toInt());
  // The pattern lets "25:70" through; the range check of QTime turns it down.
  if (!t.isValid()) return std::nullopt;
  return t;
}

bool EsDeEsteEquipo(const FilaTarea& f, const QString& equipo) {
  if (!f.habilitada) return false;
  const QString suyo = f.equipo.trimmed();
  return suyo.isEmpty() || suyo.compare(equipo.trimmed(), Qt::CaseInsensitive) == 0;
}

bool EsDebida(const FilaTarea& f, const QDateTime& ahora, const QString& equipo) {
  if (!EsDeEsteEquipo(f, equipo)) return false;
  if (f.tipo.trimmed().compare(QStringLiteral("DIARIA"), Qt::CaseInsensitive) != 0) return false;
  const std::optional<QTime> hora = HoraFila(f);
  if (!hora || !diaPermitido(f, ahora.date())) return false;
  // A recorded next run replaces today's hour. After an 08:00 run `proxima` is a later day, so a
  // second pass at 09:00 does not start the row again.
  if (f.proxima.isValid()) return f.proxima <= ahora;
  return QDateTime(ahora.date(), *hora) <= ahora;
}

QDateTime ProximaEjecucion(const FilaTarea& f, const QDateTime& ahora) {
  const QTime hora = HoraFila(f).value_or(QTime(0, 0));
  // Counting from 1 leaves today out, and 7 reaches the same weekday again: with dias "1" on a
  // Monday, the answer is the next Monday.
  for (int d = 1; d <= 7; ++d) {
    const QDate dia = ahora.date().addDays(d);
    if (diaPermitido(f, dia)) return QDateTime(dia, hora);
  }
  // No weekday digit at all: a week later, so it never comes round daily.
  return QDateTime(ahora.date().addDays(7), hora);
}

std::optional<QStringList> ArgumentosFila(const FilaTarea& f, const QString& servidor, const QString& base) {
  const QStringList propios = QProcess::splitCommand(f.parametros);
  QStringList r;
  // When the row names its own server, `servidor` and `base` are neither added nor checked.
  const bool nombraServidor = f.parametros.contains(QStringLiteral("@server="), Qt::CaseInsensitive);
  if (!nombraServidor) {
    if (!valorDeSesion(servidor) || !valorDeSesion(base)) return std::nullopt;
    r << QStringLiteral("@Server=") + servidor + QLatin1Char(';') << QStringLiteral("@DbName=") + base + QLatin1Char(';')
      << QStringLiteral("@Usuario=") + base + QLatin1Char(';');
  }
  r << propios;
  if (!f.parametros.contains(QStringLiteral("kest@"), Qt::CaseInsensitive)) r << QStringLiteral("kest@");
  return r;
}

ResultadoPasada Pasada(Fuente& fuente, const QString& servidor, const QString& base, const QString& equipo,
                       const QDateTime& ahora) {
  ResultadoPasada r;
  QString error;
  const std::optional<QList<FilaTarea>> filas = fuente.Filas(&error);
  if (!filas) {
    r.codigo = 1;
    r.mensajes << QStringLiteral("No se pueden leer las tareas automaticas de %1: %2").arg(base, error);
    return r;
  }
  bool quedan = false;
  for (const FilaTarea& f : *filas) {
    // Noted before the due test, so a row that waits for another day still keeps the job
    // registered.
    if (EsDeEsteEquipo(f, equipo)) quedan = true;
    if (!EsDebida(f, ahora, equipo)) continue;
    const std::optional<QStringList> argumentos = ArgumentosFila(f, servidor, base);
    if (!argumentos) {
      r.codigo = 1;
      r.mensajes << QStringLiteral("%1: el servidor o la base no se pueden pasar en la linea de sesion").arg(f.codigo);
      continue;
    }
    fuente.MarcarInicio(f);
    r.iniciadas << f.codigo;
    QString porque;
    // Widened before multiplying: 35792 minutes in milliseconds no longer fit an int.
    const qint64 limite = f.timeoutMinutos > 0 ? qint64(f.timeoutMinutos) * 60 * 1000 : 0;
    const int codigo = fuente.Ejecutar(f.ejecutable, *argumentos, f.directorio, limite, &porque);
    // The next date is set after a failure as well, so a failed row waits for its next allowed
    // day.
    fuente.MarcarFin(f, codigo, ProximaEjecucion(f, ahora));
    if (codigo != 0) {
      r.codigo = codigo > 0 ? codigo : 1;
      r.mensajes << QStringLiteral("%1 termino con el codigo %2%3")
                        .arg(f.codigo)
                        .arg(codigo)
                        .arg(porque.isEmpty() ? QString() : QStringLiteral(": ") + porque);
    }
  }
  if (!quedan) {
    fuente.Retirar();
    r.retirada = true;
  }
  return r;
}

int EjecutarPrograma(const QString& programa, const QStringList& argumentos, const QString& carpeta, qint64 limiteMs,
                     QString* error) {
  const QString local = programador::ProgramaLocal(programa);
  QString dir = carpeta.trimmed();
  dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (dir.isEmpty() || !QFileInfo(dir).isDir()) dir = QFileInfo(local).absolutePath();
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedChannels);
  p.setWorkingDirectory(dir);
  // A group of its own, so that the limit also ends what it started.
  p.setChildProcessModifier([] { ::setpgid(0, 0); });
  p.start(local, argumentos);
  if (!p.waitForStarted(30000)) {
    if (error) *error = QStringLiteral("no se pudo iniciar %1: %2").arg(local, p.errorString());
    return -1;
  }
  // The wait takes an int of milliseconds, so a longer limit is cut to INT_MAX, about 24 days; -1
  // waits without end.
  if (!p.waitForFinished(limiteMs > 0 ? int(std::min<qint64>(limiteMs, INT_MAX)) : -1)) {
    // The child leads its own group, so its pid is also the group's number, and a negative pid
    // signals the whole group. Zero is left out because kill(0) would signal this process's own
    // group.
    const pid_t grupo = static_cast<pid_t>(p.processId());
    if (grupo > 0) ::kill(-grupo, SIGTERM);
    if (!p.waitForFinished(5000)) {
      if (grupo > 0) ::kill(-grupo, SIGKILL);
      p.waitForFinished(5000);
    }
    if (error) *error = QStringLiteral("supero su tiempo limite y se detuvo");
    return 124;
  }
  // A program ended by a signal gives -1, which Pasada reports as 1.
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

}  // namespace ordovan
