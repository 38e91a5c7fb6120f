#include "data/sqltexto.h"
#include "data/vbtexto.h"
#include "platform/marvik.h"
#include "platform/regional.h"

#include <cmath>

namespace data {

QString SQLValue(const QVariant& valor, const QString& tipo) {
  QString abre, cierra, texto;
  if (tipo.compare(QStringLiteral("@"), Qt::CaseInsensitive) == 0) {
    double n = 0;
    if (!EsNulo(valor)) {
      switch (valor.metaType().id()) {
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::Long: case QMetaType::ULong:
        case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::UShort:
        case QMetaType::Double: case QMetaType::Float:
          n = valor.toDouble();
          break;
        default:
          n = plat::gLibFunciones().ValorNumerico(TextoDe(valor));
      }
    }
    // A currency value keeps four decimals.
    n = std::nearbyint(n * 10000.0) / 10000.0;
    texto = plat::regional::numberToSqlText(n);
    texto.replace(QLatin1Char(','), QLatin1Char('.'));
    return texto;
  }
  if (tipo == QLatin1String("'")) abre = cierra = QStringLiteral("'");
  if (EsNulo(valor)) return QStringLiteral("NULL");
  texto = TextoDe(valor);
  if (abre == QLatin1String("'")) texto = Comillas(texto);
  return abre + texto + cierra;
}

QString SQLValue2(const QVariant& valor, const QString& tipo) { return SQLValue(valor, tipo); }

}  // namespace data
