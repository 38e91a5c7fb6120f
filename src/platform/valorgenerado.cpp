/*
 * Walks a value one UTF-16 unit at a time and returns a Spanish message about the first one
 * refused, or nothing when the value passes. Control characters, the double quote and redirection
 * signs are refused for every class, wildcards and slashes depending on the class. Each unit meets
 * the code page test last, so the more specific messages win.
 */
#include "platform/valorgenerado.h"

#include "platform/cp1252.h"

namespace plat {
namespace {

QString nombreCaracter(QChar c) {
  switch (c.unicode()) {
    case u'\r': return QStringLiteral("un retorno de carro");
    case u'\n': return QStringLiteral("un salto de linea");
    case u'\t': return QStringLiteral("un tabulador");
    case 0x2028:
    case 0x2029:
    case 0x85: return QStringLiteral("un salto de linea");
    default: break;
  }
  if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control)
    return QStringLiteral("un caracter de control (codigo %1)").arg(c.unicode());
  return QStringLiteral("el caracter %1").arg(c);
}

}  // namespace

std::optional<QString> ProblemaValorGenerado(const QString& campo, const QString& valor, ClaseValor clase) {
  auto problema = [&](const QString& que) {
    return QStringLiteral("El valor de \"%1\" no se puede usar: %2. Corrijalo en la configuracion.").arg(campo, que);
  };
  for (const QChar c : valor) {
    const char16_t u = c.unicode();
    // U+2028 and U+2029 are separators, not Other_Control, so they need their own test; U+0085 is
    // caught by its category.
    const bool control = u < 0x20 || u == 0x7F || c.category() == QChar::Other_Control || u == 0x2028 || u == 0x2029;
    bool prohibido = control || u == u'"' || u == u'<' || u == u'>' || u == u'|';
    if (clase != ClaseValor::Texto && (u == u'*' || u == u'?')) prohibido = true;
    if (clase == ClaseValor::NombreArchivo && (u == u'/' || u == u'\\')) prohibido = true;
    if (prohibido) return problema(QStringLiteral("contiene ") + nombreCaracter(c));
    // The generated files are Windows-1252: a character it cannot hold
    // would be written as "?", a wildcard to COPY and DEL.
    if (!isCp1252(QString(c)))
      return problema(QStringLiteral("contiene el caracter %1 (U+%2), que los archivos generados no pueden guardar")
                          .arg(c)
                          .arg(u, 4, 16, QLatin1Char('0')));
  }
  // Compares the trimmed value, so " .. " is refused as well, while "a..b" passes.
  if (clase == ClaseValor::NombreArchivo &&
      (valor.trimmed() == QLatin1String(".") || valor.trimmed() == QLatin1String("..")))
    return problema(QStringLiteral("no es un nombre de archivo"));
  return std::nullopt;
}

}  // namespace plat
