#include "standins/sqlcmd/batches.h"

#include "platform/cp1252.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>

namespace sqlcmd {

QString decodeScript(const QByteArray& bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
  if (bytes.startsWith("\xFF\xFE")) {
    QStringDecoder d(QStringDecoder::Utf16LE);
    return d(bytes.mid(2));
  }
  if (bytes.startsWith("\xFE\xFF")) {
    QStringDecoder d(QStringDecoder::Utf16BE);
    return d(bytes.mid(2));
  }
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8(bytes);
  if (!utf8.hasError()) return text;
  return plat::fromCp1252(bytes);
}

QList<Batch> splitBatches(const QString& script) {
  static const QRegularExpression go(QStringLiteral("^\\s*go(?:\\s+([1-9][0-9]{0,8}))?\\s*$"),
                                     QRegularExpression::CaseInsensitiveOption);
  QList<Batch> batches;
  QStringList current;
  auto finish = [&](int repeat) {
    const QString text = current.join(QLatin1Char('\n'));
    if (!text.trimmed().isEmpty()) batches.append({text, repeat});
    current.clear();
  };
  QStringList lines = script.split(QLatin1Char('\n'));
  for (QString& l : lines) {
    if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    const QRegularExpressionMatch m = go.match(l);
    if (m.hasMatch()) finish(m.captured(1).isEmpty() ? 1 : m.captured(1).toInt());
    else current << l;
  }
  finish(1);
  return batches;
}

}  // namespace sqlcmd
