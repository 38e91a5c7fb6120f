#pragma once
// The text and number rules the data layer's SQL builders are written
// against: blanks-only trimming, case-insensitive search and replace, the
// leading-number reading of a text and the plain text form of a value.

#include <QString>
#include <QVariant>

namespace data {

// Spaces only, both ends (tabs and line breaks stay).
QString Trim(const QString& s);
// Case-insensitive containment and replacement of every occurrence, left to
// right without rescanning what was put in.
bool Contiene(const QString& text, const QString& what);
QString ReemplazarCI(QString text, const QString& what, const QString& with);

// The leading number of a text: blanks, tabs and line feeds are ignored
// wherever they stand; optional sign, digits, one "." and an exponent (E or
// D); "&H"/"&O" read hexadecimal and octal. No number gives 0.
double Val(const QString& text);

// A double as text: at most 15 significant digits, "." as the decimal
// separator, no grouping, exponent as "1E+20".
QString NumeroATexto(double value);

// A value that holds SQL NULL (a null pointer value, or a typed null other
// than a text). An invalid QVariant is Empty (never assigned), not Null.
bool EsNulo(const QVariant& v);

// The ordinary text of a value: numbers by NumeroATexto, Booleans "True" /
// "False", dates "dd/MM/yyyy" with " HH:mm:ss" when they carry a time, Null
// and Empty as an empty text.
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
