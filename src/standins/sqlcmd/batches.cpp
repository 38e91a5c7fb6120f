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
  // Only a line whose first non-blank letter is a G can be a GO line: the
  // others (nearly all of a long script) skip the pattern.
  auto isGo = [](QStringView line, int* repeat) {
    const QStringView t = line.trimmed();
    if (t.size() < 2 || (t.front() != u'g' && t.front() != u'G')) return false;
    const QRegularExpressionMatch m = go.match(line);
    if (!m.hasMatch()) return false;
    *repeat = m.captured(1).isEmpty() ? 1 : m.captured(1).toInt();
    return true;
  };
  QList<Batch> batches;
  // A batch is the lines between GO lines, taken from the script in one
  // piece, each line's CR of a CR LF end dropped.
  auto finish = [&](qsizetype from, qsizetype to, int repeat) {
    QString text = script.mid(from, to - from);
    if (text.contains(u'\r')) {
      text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
      if (text.endsWith(u'\r')) text.chop(1);
    }
    if (!text.trimmed().isEmpty()) batches.append({text, repeat});
  };
  qsizetype batchStart = 0;
  for (qsizetype at = 0; at <= script.size();) {
    qsizetype end = script.indexOf(u'\n', at);
    if (end < 0) end = script.size();
    QStringView line = QStringView(script).mid(at, end - at);
    if (line.endsWith(u'\r')) line.chop(1);
    int repeat = 1;
    if (isGo(line, &repeat)) {
      finish(batchStart, at > batchStart ? at - 1 : batchStart, repeat);
      batchStart = end + 1;
    }
    at = end + 1;
  }
  if (batchStart < script.size()) finish(batchStart, script.size(), 1);
  return batches;
}

}  // namespace sqlcmd
