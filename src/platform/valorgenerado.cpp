#include "platform/valorgenerado.h"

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
    const bool control = u < 0x20 || u == 0x7F || c.category() == QChar::Other_Control || u == 0x2028 || u == 0x2029;
    bool prohibido = control || u == u'"' || u == u'<' || u == u'>' || u == u'|';
    if (clase != ClaseValor::Texto && (u == u'*' || u == u'?')) prohibido = true;
    if (clase == ClaseValor::NombreArchivo && (u == u'/' || u == u'\\')) prohibido = true;
    if (prohibido) return problema(QStringLiteral("contiene ") + nombreCaracter(c));
  }
  if (clase == ClaseValor::NombreArchivo &&
      (valor.trimmed() == QLatin1String(".") || valor.trimmed() == QLatin1String("..")))
    return problema(QStringLiteral("no es un nombre de archivo"));
  return std::nullopt;
}

}  // namespace plat
