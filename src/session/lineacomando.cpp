/*
 * Cuts a session parameter string into its values and offers the start-up's timing helpers.
 * ParsearLineaComando reads each key through ValorClave or ValorClavePassword, which both clean
 * what ValorCrudoClave finds. TomarPasswordDelEntorno fills in a password the string left absent
 * or empty, so it needs the parsed parameters first.
 */
#include "session/lineacomando.h"

#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/secretoentorno.h"
#include "platform/vb.h"

#include <QDateTime>
#include <QFile>
#include <QTextStream>
#include <QTime>

#include <cmath>

namespace session {

namespace vb = plat::vb;

namespace {

// The trace is a developer's tool; it stays off in every build.
constexpr bool kLogPerfActivo = false;

}  // namespace

std::optional<QString> ValorCrudoClave(const QString& linea, const QString& clave) {
  // Letter case is ignored as the code page ignores it: a character beyond
  // it (the long s, the Kelvin sign) never stands for a letter of a key.
  const qsizetype p = vb::indexOfCp1252Text(linea, clave);
  if (p < 0 || clave.isEmpty()) return std::nullopt;
  // For "@Server=a;@DbName=b" and the key "@Server", p is 0, inicio 7 and fin 9, so the result is
  // "=a": the equals sign stays for the callers to remove.
  const qsizetype inicio = p + clave.size();
  const qsizetype fin = linea.indexOf(QLatin1Char(';'), p);
  if (fin < 0) return linea.mid(inicio);
  return linea.mid(inicio, fin - inicio);
}

std::optional<QString> ValorClave(const QString& linea, const QString& clave) {
  auto crudo = ValorCrudoClave(linea, clave);
  if (!crudo) return std::nullopt;
  QString v = *crudo;
  v.remove(QLatin1Char('='));
  return vb::trim(v);
}

std::optional<QString> ValorClavePassword(const QString& linea, const QString& clave) {
  auto crudo = ValorCrudoClave(linea, clave);
  if (!crudo) return std::nullopt;
  // The trim comes first so that blanks before the separating "=" do not hide it: " = a=b" gives
  // "a=b", where ValorClave would give "ab".
  QString v = vb::trim(*crudo);
  if (v.startsWith(QLatin1Char('='))) v = vb::trim(v.mid(1));
  return v;
}

ParametrosSesion ParsearLineaComando(const QString& linea) {
  ParametrosSesion p;
  p.parametroAdicional = ValorClave(linea, QStringLiteral("@ParametroAdicional")).value_or(QString());
  p.menu = ValorClave(linea, QStringLiteral("@Menu")).value_or(QString());
  p.servidor = ValorClave(linea, QStringLiteral("@Server")).value_or(QString());
  p.baseDatos = ValorClave(linea, QStringLiteral("@DbName")).value_or(QString());
  p.usuario = ValorClave(linea, QStringLiteral("@Usuario")).value_or(QString());
  p.usuarioLogeado = ValorClave(linea, QStringLiteral("@UsuarioLogeado"));
  p.password = ValorClavePassword(linea, QStringLiteral("@Password"));
  p.caja = ValorClave(linea, QStringLiteral("@Caja"));
  return p;
}

void TomarPasswordDelEntorno(ParametrosSesion& p) {
  const std::optional<QString> clave = plat::TomarSecretoDelEntorno(kVariablePasswordSesion);
  if (!clave) return;
  if (!p.password || p.password->isEmpty()) p.password = *clave;
}

QString LineaComandoDelPrograma(const QStringList& argumentos) { return argumentos.mid(1).join(QLatin1Char(' ')); }

QString ObtieneIP(const QString& servidor) {
  QString s = servidor;
  // The part up to the "/" goes before the colon is looked for, so a colon ahead of the "/" cannot
  // cut the host.
  const qsizetype barra = s.indexOf(QLatin1Char('/'));
  if (barra >= 0) s = s.mid(barra + 1);
  const qsizetype dosPuntos = s.indexOf(QLatin1Char(':'));
  if (dosPuntos >= 0) s = s.left(dosPuntos);
  return s;
}

float Timer() { return static_cast<float>(plat::now().time().msecsSinceStartOfDay()) / 1000.0f; }

float SegundosTranscurridos(float inicio) {
  const float d = Timer() - inicio;
  // Tested before the sign, so that a tiny negative rounding difference reads as 0 and not as
  // nearly a whole day. Late in the day neighbouring float values lie about 0.008 s apart.
  if (std::fabs(d) < 0.01f) return 0.0f;
  // Midnight has passed: from 86399.5 to 0.5 the difference is -86399, which becomes 1 second.
  if (d < 0.0f) return d + 86400.0f;
  return d;
}

void LogPerf(const QString& etiqueta, float inicio, const QString& detalle) {
  if constexpr (!kLogPerfActivo) {
    return;
  } else {
    QString linea = plat::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" | PERF | ") + etiqueta;
    // A negative start leaves the elapsed time out of the line.
    if (inicio >= 0.0f)
      linea += QStringLiteral(" | ") + QString::number(SegundosTranscurridos(inicio), 'f', 3) + QLatin1Char('s');
    if (!vb::trim(detalle).isEmpty()) linea += QStringLiteral(" | ") + detalle;
    QFile f(plat::programFolder() + QStringLiteral("/QXPERF.LOG"));
    if (!f.open(QIODevice::Append | QIODevice::Text)) return;
    QTextStream(&f) << linea << '\n';
  }
}

}  // namespace session
