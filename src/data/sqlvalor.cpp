#include "data/sqltexto.h"
#include "data/vbtexto.h"
#include "platform/marvik.h"
#include "platform/regional.h"

#include <cmath>
#include <optional>

namespace data {

namespace {

// Currency's limits in ten-thousandths, as doubles and as whole numbers.
constexpr long double kMaxMoneda = 922337203685477.5807L;
constexpr long long kMaxEnteroMoneda = 922337203685477LL;

bool EsEntero(const QVariant& v) {
  switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: return true;
    default: return false;
  }
}

bool EsReal(const QVariant& v) { return v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float; }

double ValorDoble(const QVariant& valor) {
  if (EsEntero(valor) || EsReal(valor)) return valor.toDouble();
  return plat::gLibFunciones().ValorNumerico(TextoDe(valor));
}

// The value as currency (ten-thousandths): a text is read digit by digit, a
// number is rounded to four decimals half to even; nothing beyond the range.
std::optional<qint64> ValorMonedaDe(const QVariant& valor) {
  if (valor.metaType().id() == QMetaType::ULongLong || valor.metaType().id() == QMetaType::ULong) {
    const qulonglong n = valor.toULongLong();
    if (n > static_cast<qulonglong>(kMaxEnteroMoneda)) return std::nullopt;
    return static_cast<qint64>(n) * 10000;
  }
  if (EsEntero(valor)) {
    const qlonglong n = valor.toLongLong();
    if (n > kMaxEnteroMoneda || n < -kMaxEnteroMoneda) return std::nullopt;
    return n * 10000;
  }
  if (EsReal(valor)) {
    const long double escalado = std::nearbyint(static_cast<long double>(valor.toDouble()) * 10000.0L);
    if (!(std::fabs(escalado) <= kMaxMoneda * 10000.0L)) return std::nullopt;
    return static_cast<qint64>(escalado);
  }
  return plat::gLibFunciones().ValorMoneda(TextoDe(valor));
}

}  // namespace

QString SQLValue(const QVariant& valor, const QString& tipo) {
  QString abre, cierra, texto;
  if (tipo.compare(QStringLiteral("@"), Qt::CaseInsensitive) == 0) {
    const std::optional<qint64> moneda = EsNulo(valor) ? std::optional<qint64>(0) : ValorMonedaDe(valor);
    // Currency keeps its four decimals and its whole part digit for digit; a
    // number beyond currency's range can only be written as the double it is.
    if (moneda) return plat::regional::currencyToSqlText(*moneda);
    texto = plat::regional::numberToSqlText(ValorDoble(valor));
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
