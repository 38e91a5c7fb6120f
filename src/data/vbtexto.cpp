/*
 * Gives variant field values their text form, with EsNulo deciding first what counts as Null so
 * that TextoDe can format the rest by type.
 */
#include "data/vbtexto.h"

#include "platform/regional.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace data {

QString ReemplazarCI(QString text, const QString& what, const QString& with) {
  // QString::replace with an empty search text would insert the new text around every character.
  if (what.isEmpty()) return text;
  return text.replace(what, with, Qt::CaseInsensitive);
}

bool EsNulo(const QVariant& v) {
  if (!v.isValid()) return false;  // Empty, never assigned
  const int id = v.metaType().id();
  // A null QString is an empty text here, not Null.
  return id == QMetaType::Nullptr || (v.isNull() && id != QMetaType::QString);
}

QString TextoDe(const QVariant& v) {
  if (EsNulo(v)) return QString();
  switch (v.metaType().id()) {
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float: return plat::regional::numberToSqlText(v.toDouble());
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime: {
      const QDateTime dt = v.toDateTime();
      // Midnight exactly counts as a date without a time: 00:00:00 is dropped, 00:00:01 is
      // written.
      if (dt.time() == QTime(0, 0)) return dt.date().toString(QStringLiteral("dd/MM/yyyy"));
      return dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    default: return v.toString();
  }
}

bool MismoCodigo(const QVariant& code, int value) {
  // 8 and "8" both become "8", while a Null code becomes an empty text and matches no number.
  return TextoDe(code).compare(QString::number(value), Qt::CaseInsensitive) == 0;
}

}  // namespace data
