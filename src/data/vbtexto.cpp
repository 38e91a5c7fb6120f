#include "data/vbtexto.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>

namespace data {

QString Trim(const QString& s) {
  qsizetype a = 0, b = s.size();
  while (a < b && s.at(a) == QLatin1Char(' ')) ++a;
  while (b > a && s.at(b - 1) == QLatin1Char(' ')) --b;
  return s.mid(a, b - a);
}

bool Contiene(const QString& text, const QString& what) {
  return text.contains(what, Qt::CaseInsensitive);
}

QString ReemplazarCI(QString text, const QString& what, const QString& with) {
  if (what.isEmpty()) return text;
  return text.replace(what, with, Qt::CaseInsensitive);
}

double Val(const QString& text) {
  QString s;
  s.reserve(text.size());
  for (QChar c : text)
    if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n')) s.append(c);
  if (s.size() >= 2 && s.at(0) == QLatin1Char('&')) {
    const QChar k = s.at(1).toUpper();
    int base = k == QLatin1Char('H') ? 16 : k == QLatin1Char('O') ? 8 : 0;
    if (base) {
      qsizetype i = 2;
      double v = 0;
      for (; i < s.size(); ++i) {
        const char16_t c = s.at(i).toLower().unicode();
        int d = -1;
        if (c >= u'0' && c <= u'9') d = c - u'0';
        else if (c >= u'a' && c <= u'f') d = 10 + (c - u'a');
        if (d < 0 || d >= base) break;
        v = v * base + d;
      }
      return v;
    }
  }
  qsizetype i = 0;
  QString num;
  if (i < s.size() && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-'))) num.append(s.at(i++));
  bool digits = false, dot = false;
  while (i < s.size()) {
    const QChar c = s.at(i);
    if (c.isDigit() && c.unicode() < 128) {
      digits = true;
      num.append(c);
    } else if (c == QLatin1Char('.') && !dot) {
      dot = true;
      num.append(c);
    } else {
      break;
    }
    ++i;
  }
  if (!digits) return 0;
  if (i < s.size() && (s.at(i).toUpper() == QLatin1Char('E') || s.at(i).toUpper() == QLatin1Char('D'))) {
    qsizetype j = i + 1;
    QString exp = QStringLiteral("e");
    if (j < s.size() && (s.at(j) == QLatin1Char('+') || s.at(j) == QLatin1Char('-'))) exp.append(s.at(j++));
    const qsizetype start = j;
    while (j < s.size() && s.at(j).isDigit() && s.at(j).unicode() < 128) exp.append(s.at(j++));
    if (j > start) num.append(exp);
  }
  bool ok = false;
  const double v = num.toDouble(&ok);
  return ok ? v : 0;
}

QString NumeroATexto(double value) {
  if (value == 0) return QStringLiteral("0");
  QString t = QString::number(value, 'g', 15);
  const qsizetype e = t.indexOf(QLatin1Char('e'));
  if (e >= 0) t[e] = QLatin1Char('E');
  return t;
}

bool EsNulo(const QVariant& v) {
  if (!v.isValid()) return false;  // Empty, never assigned
  const int id = v.metaType().id();
  return id == QMetaType::Nullptr || (v.isNull() && id != QMetaType::QString);
}

QString TextoDe(const QVariant& v) {
  if (EsNulo(v)) return QString();
  switch (v.metaType().id()) {
    case QMetaType::Bool:
      return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
      return NumeroATexto(v.toDouble());
    case QMetaType::QDate:
      return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QTime:
      return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime: {
      const QDateTime dt = v.toDateTime();
      if (dt.time() == QTime(0, 0)) return dt.date().toString(QStringLiteral("dd/MM/yyyy"));
      return dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    default:
      return v.toString();
  }
}

bool MismoCodigo(const QVariant& code, int value) {
  return TextoDe(code).compare(QString::number(value), Qt::CaseInsensitive) == 0;
}

}  // namespace data
