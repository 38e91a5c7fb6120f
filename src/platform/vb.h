#pragma once
// Small helpers with the exact semantics of the suite's original language:
// blank-only trimming, leading-number reading, integer conversions that round
// half to even and overflow at 16 or 32 bits, text comparison without regard
// to case, twips and colours.
//
// Conversions report failure with the language's own error numbers (6
// "Overflow", 13 "Type mismatch"), so a caller can hand them straight to the
// error dialog through error().

#include "platform/vberror.h"

#include <QColor>
#include <QString>
#include <QStringView>

#include <optional>

namespace plat::vb {

// ---- errors ---------------------------------------------------------------

inline constexpr long kErrInvalidCall = 5;
inline constexpr long kErrOverflow = 6;
inline constexpr long kErrTypeMismatch = 13;
inline constexpr long kErrFileNotFound = 53;
inline constexpr long kErrDeviceIO = 57;
inline constexpr long kErrDiskFull = 61;
inline constexpr long kErrInputPastEnd = 62;
inline constexpr long kErrPermissionDenied = 70;
inline constexpr long kErrPathFileAccess = 75;
inline constexpr long kErrPathNotFound = 76;

// The language's standard description of a run-time error number ("Overflow",
// "File not found", ...); "Application-defined or object-defined error" for a
// number it does not know.
QString errorDescription(long number);

// An error value with that number, its standard description and `source`.
VbError error(long number, const QString& source = {});

// ---- text -----------------------------------------------------------------

// Removes blanks (U+0020) only: tabs, line breaks and other white space stay.
QString trim(const QString& text);
QString ltrim(const QString& text);
QString rtrim(const QString& text);

// Upper case as the suite's Windows-1252 text has it (the language's UCase on
// the suite's files, which is the code page's own upper-casing): a-z, à-þ but
// ÷, and the four small letters of the 0x80 row (š, œ, ž and ÿ, whose
// capitals Š, Œ, Ž and Ÿ the code page holds there too), each to its one
// capital. Everything else stays as it is: ß (whose capital is two letters),
// µ (whose capital lies outside the code page), and any character beyond the
// code page, so the result is storable wherever the text was.
QString ucase(const QString& text);

// Equality and ordering without regard to letter case (the language's text
// comparison). Accented letters stay distinct from plain ones.
bool textEquals(QStringView a, QStringView b);
int textCompare(QStringView a, QStringView b);

// Position (0-based) of `needle` in `haystack` from `from`, letter case
// ignored the way the code page ignores it: two characters match when they
// are equal or have the same ucase. Characters beyond the code page match
// only themselves (the long s is no "s", the Kelvin sign no "K"). -1 when
// absent or the needle is empty.
qsizetype indexOfCp1252Text(QStringView haystack, QStringView needle, qsizetype from = 0);

// 1-based position of `needle` in `haystack` at or after `start` (1-based), or
// 0 when absent. An empty needle gives `start` when start <= length + 1.
// start < 1 gives 0 (the language raises error 5 there; nothing here needs it).
int inStr(int start, QStringView haystack, QStringView needle, Qt::CaseSensitivity cs = Qt::CaseSensitive);
// inStr from position 1, without regard to case.
int inStrText(QStringView haystack, QStringView needle);

// ---- numbers --------------------------------------------------------------

// The leading number of a text (the language's Val): blanks, tabs and line
// feeds are skipped wherever they stand; then an optional sign, digits with
// at most one "." and an optional exponent ("E" or "D", optional sign,
// digits) are read up to the first character that does not fit. "&H" reads
// hexadecimal, "&O" octal; up to 4 hexadecimal digits (or octal up to 0xFFFF)
// give a signed 16-bit value, up to 8 a signed 32-bit value, as the language
// does ("&HFFFF" is -1, "&H10000" is 65536). No number gives 0. A value past
// the range of a double gives +/-infinity (the language raises Overflow).
// Never uses the regional decimal separator: "." always.
double val(QStringView text);

// Rounds to the nearest whole number, halves to the even neighbour
// (0.5 -> 0, 1.5 -> 2, 2.5 -> 2, -2.5 -> -2), as the language's integer
// conversions do.
double roundHalfEven(double value);

// The language's CInt and CLng of a number: round half to even, then
// nullopt when the result is outside -32768..32767 (resp. 32 bits) or the
// value is not finite; the caller raises kErrOverflow.
std::optional<qint16> toInt16(double value);
std::optional<qint32> toInt32(double value);

// A whole text read as a number (the language's CDbl of a text and its
// IsNumeric): blanks around it are allowed; then an optional sign, digits
// with at most one "." (at least one digit in all), an optional exponent, or
// "&H"/"&O" with digits as in val(). Anything else, and a blank text, is
// nullopt. "." is the decimal separator; digit grouping is not accepted.
std::optional<double> toNumber(QStringView text);
bool isNumeric(QStringView text);

// CInt and CLng of a text: toNumber, then toInt16/toInt32. On failure
// *errorNumber (when given) is kErrTypeMismatch for a text that is no number
// and kErrOverflow for one out of range.
std::optional<qint16> toInt16(QStringView text, long* errorNumber = nullptr);
std::optional<qint32> toInt32(QStringView text, long* errorNumber = nullptr);

// CBool of a text: "True"/"False" and "Verdadero"/"Falso" (any case, blanks
// around allowed), or a number (non-zero is true). Anything else is nullopt
// (kErrTypeMismatch).
std::optional<bool> toBool(QStringView text);

// The language's Str of a number: a leading blank for zero and positive
// values, "-" for negative ones; "." as the decimal separator whatever the
// regional settings; up to 15 significant digits, no digit grouping, no zero
// before the point of a value between -1 and 1 (" .5", "-.25", " 0").
// Exponent form from 1E+15 up and below 1E-04: " 1E+15", " 1.5E-05".
// Trim it for SQL text and other files that need a bare number.
QString str(double value);

// ---- screen units and colours ----------------------------------------------

inline constexpr int kTwipsPerPixel = 15;
// Twips to pixels, rounded to the nearest pixel (halves away from zero).
int twipsToPixels(int twips);
int pixelsToTwips(int pixels);

// A colour as the suite keeps it: 0x00BBGGRR (red in the lowest byte). A value
// with the high bit set (0x80000000 | index) names a system colour by its
// Windows index, for example 0x8000000F for button faces.
using Color = quint32;

constexpr Color rgb(int r, int g, int b) { return static_cast<Color>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16)); }
constexpr bool isSystemColor(Color c) { return (c & 0x80000000u) != 0; }
constexpr int redOf(Color c) { return static_cast<int>(c & 0xFF); }
constexpr int greenOf(Color c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int blueOf(Color c) { return static_cast<int>((c >> 16) & 0xFF); }

// The colour to paint with. System colours come from the application's
// palette (button face, window, window text, highlight, ...); an index with no
// counterpart gives the palette's window colour.
QColor toQColor(Color c);
// An opaque 0x00BBGGRR value of a QColor (alpha is dropped).
Color fromQColor(const QColor& c);

}  // namespace plat::vb
