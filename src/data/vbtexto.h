#pragma once
// What the data layer adds to the language's text rules of plat::vb: the
// case-insensitive replacement its SQL rewriting uses, and the text form of
// a field value, where Null and Empty are the ADO layer's (see EsNulo).

#include <QString>
#include <QVariant>

namespace data {

// Case-insensitive replacement of every occurrence, left to right without
// rescanning what was put in.
QString ReemplazarCI(QString text, const QString& what, const QString& with);

// A value that holds SQL NULL (a null pointer value, or a typed null other
// than a text). An invalid QVariant is Empty (never assigned), not Null.
bool EsNulo(const QVariant& v);

// The ordinary text of a value: numbers as the language writes them in SQL
// text (plat::regional::numberToSqlText), Booleans "True" / "False", dates
// "dd/MM/yyyy" with " HH:mm:ss" when they carry a time, Null and Empty as an
// empty text.
QString TextoDe(const QVariant& v);

// Type codes are compared as the texts of their values, without regard to
// case, so 8 and "8" are the same code.
bool MismoCodigo(const QVariant& code, int value);

// Error thrown by the data layer's own steps when an argument cannot be used
// (the "invalid procedure call or argument" of the suite's code, number 5).
struct ErrorArgumento {
  QString detalle;
};

}  // namespace data
