#pragma once
// Date mode of the lookup text box: the Spanish month names, the month grid
// of 42 day buttons (six rows of seven, Sunday first), the fixed
// "dd/mm/yyyy" typing mask and the reading of a typed date.
//
// Pure logic: the widget applies the grid to its buttons and the mask's
// result to its text box.

#include <QDate>
#include <QString>

#include <array>
#include <optional>

namespace lookupbox {

inline constexpr int kBotonesDia = 42;
inline constexpr int kLargoFecha = 10;
// Years the year list offers.
inline constexpr int kPrimerAnio = 1930;
inline constexpr int kUltimoAnio = 2049;

// "Enero" .. "Diciembre"; anything else gives an empty text.
QString NombreMes(int mes);
// The number of a month name, without regard to letter case; 0 for any other text.
int Nromes(const QString& nombre);
// Days of a month; 31 for December; 0 for a month or year that is no date.
int CantidadDeDiasDelmes(int mes, int anio);

enum class ColorDia { Negro, Azul, Rojo };

struct CeldaDia {
  QString caption = QStringLiteral(".");  // the day number, or "." for a blank cell
  bool habilitado = false;
  ColorDia color = ColorDia::Negro;
};
using Almanaque = std::array<CeldaDia, kBotonesDia>;

// The grid of a month: the first day in the first row under its weekday,
// Saturdays and Sundays red, other days blue, blank cells black and disabled.
// An invalid month or year gives only blank cells.
Almanaque ArmarAlmanaque(int mes, int anio);

// Index of the first cell whose caption equals `caption` (letter case
// ignored); 0 when none does.
int IndCaption(const Almanaque& celdas, const QString& caption);

// The text a day click writes: the day with two digits, the month number
// without a leading zero and the year text trimmed ("05/3/2026").
QString TextoDia(const QString& caption, const QString& nombreMes, const QString& anio);

// A typed date when `texto`, trimmed, is 10 characters and a valid date.
std::optional<QDate> FechaCompleta(const QString& texto);

// Whether a text, trimmed, is a whole date that exists: day and month of
// one or two digits and a year of two or four, separated by "/"
// ("05/3/2026", "29/02/2024"); "31/02/2026", "99/99/9999", "00/00/" or any
// other text is not.
bool EsFechaEntera(const QString& texto);

// One key in the date mask. `caret` is the box's caret (from 0); `tecla`
// the character code (8 Backspace, 13 Enter, digits, anything else).
struct EdicionMascara {
  QString texto;
  int caret = 0;
};
EdicionMascara TeclaMascara(const QString& texto, int caret, int tecla, int largoMaximo);

}  // namespace lookupbox
