// Date mode: month names, month grids and the dd/mm/yyyy typing mask.
#include "lookupbox/fecha.h"

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace lookupbox {
namespace {

// Months count from 1 to 12. A number outside that range gives an empty name, and a name that is
// not a Spanish month gives 0, so 0 stands for no month in both directions. Letter case is ignored
// when reading a name.
TEST(Fecha, MonthNamesAndLengths) {
  EXPECT_EQ(NombreMes(3), "Marzo");
  EXPECT_EQ(NombreMes(13), "");
  EXPECT_EQ(NombreMes(0), "");
  EXPECT_EQ(Nromes(QStringLiteral("marzo")), 3);
  EXPECT_EQ(Nromes(QStringLiteral("March")), 0);
  EXPECT_EQ(CantidadDeDiasDelmes(2, 2024), 29);
  EXPECT_EQ(CantidadDeDiasDelmes(2, 2026), 28);
  EXPECT_EQ(CantidadDeDiasDelmes(12, 2026), 31);
  EXPECT_EQ(CantidadDeDiasDelmes(4, 2026), 30);
}

// The grid's first column is Sunday, and a day sits at the weekday of the 1st plus the day less
// one. Here the 1st is a Sunday, so day 31 is at 0 + 30. Saturdays and Sundays are red, the other
// days blue.
TEST(Fecha, March2026StartsOnSunday) {
  const Almanaque m = ArmarAlmanaque(3, 2026);
  EXPECT_EQ(m[0].caption, "1");
  EXPECT_EQ(m[0].color, ColorDia::Rojo);
  EXPECT_EQ(m[1].caption, "2");
  EXPECT_EQ(m[1].color, ColorDia::Azul);
  EXPECT_EQ(m[6].caption, "7");
  EXPECT_EQ(m[6].color, ColorDia::Rojo);
  EXPECT_EQ(m[30].caption, "31");
  // Buttons past the end of the month keep a "." as caption, are disabled and turn black, so
  // nothing of a month drawn earlier shows through.
  for (int i = 31; i < kBotonesDia; ++i) {
    EXPECT_EQ(m[size_t(i)].caption, ".");
    EXPECT_FALSE(m[size_t(i)].habilitado);
    EXPECT_EQ(m[size_t(i)].color, ColorDia::Negro);
  }
}

// The 1st is a Saturday, six places in, so day 31 lands at 6 + 30 = 36, and 36 / 7 = 5 is the
// sixth row.
TEST(Fecha, August2026UsesAllSixRows) {
  const Almanaque m = ArmarAlmanaque(8, 2026);
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(m[size_t(i)].habilitado) << i;
  EXPECT_EQ(m[6].caption, "1");
  EXPECT_EQ(m[6].color, ColorDia::Rojo);  // Saturday
  EXPECT_EQ(m[36].caption, "31");
  EXPECT_TRUE(m[36].habilitado);
  EXPECT_EQ(m[36].color, ColorDia::Azul);  // Monday
  EXPECT_FALSE(m[37].habilitado);
  // The result is a button index, not a day. A caption that is not in the grid gives 0, as day 31
  // does in April, and 0 is also the index of the first button.
  EXPECT_EQ(IndCaption(m, QStringLiteral("1")), 6);
  EXPECT_EQ(IndCaption(ArmarAlmanaque(4, 2026), QStringLiteral("31")), 0);
}

// TextoDia pads the day to two digits but not the month, and trims the year. FechaCompleta is
// stricter about its input: it wants two-digit day and month and a day that exists.
TEST(Fecha, DayTextAndCompleteDates) {
  EXPECT_EQ(TextoDia(QStringLiteral("5"), QStringLiteral("Marzo"), QStringLiteral(" 2026 ")), "05/3/2026");
  EXPECT_EQ(TextoDia(QStringLiteral("15"), QStringLiteral("Diciembre"), QStringLiteral("2026")), "15/12/2026");
  EXPECT_EQ(FechaCompleta(QStringLiteral("15/03/2026")), QDate(2026, 3, 15));
  EXPECT_FALSE(FechaCompleta(QStringLiteral("5/3/2026")));
  EXPECT_FALSE(FechaCompleta(QStringLiteral("31/02/2026")));
}

// Types keys into the mask as the box does, caret and all.
EdicionMascara Teclea(EdicionMascara e, const QString& teclas, int largo = 10) {
  // Text and caret of one key feed the next, so an error in the caret shows up in the digits that
  // follow.
  for (const QChar c : teclas) e = TeclaMascara(e.texto, e.caret, c.unicode(), largo);
  return e;
}

TEST(Fecha, TypingDigitsSkipsTheSlashes) {
  EXPECT_EQ(Teclea({}, QStringLiteral("15032026")).texto, "15/03/2026");
  // the box's set-up leaves a maximum of 50: the same text comes out
  EXPECT_EQ(Teclea({}, QStringLiteral("15032026"), 50).texto, "15/03/2026");
  // letters and signs leave the text as it was, normalised
  const EdicionMascara e = Teclea({}, QStringLiteral("1a-5"));
  // The 1 goes to position 0, the letter and the sign are dropped, and the 5 goes to position 1.
  // The caret then jumps over the slash at position 2 and rests on 3.
  EXPECT_EQ(e.texto, "15/  /    ");
  EXPECT_EQ(e.caret, 3);
}

// Backspace (8) puts a blank in place of a digit, so the mask keeps its ten characters and its
// slashes. With the caret at 6 the character before it is a slash, and the digit at 4 is blanked
// instead.
TEST(Fecha, BackspaceAndEnter) {
  EdicionMascara e{QStringLiteral("15/03/2026"), 10};
  e = TeclaMascara(e.texto, e.caret, 8, 10);
  EXPECT_EQ(e.texto, "15/03/202 ");
  EXPECT_EQ(e.caret, 9);
  e = TeclaMascara(QStringLiteral("15/03/2026"), 6, 8, 10);  // over the second slash
  EXPECT_EQ(e.texto, "15/0 /2026");
  // Enter (13) keeps the text if it is a date and empties it otherwise. A two-digit year followed
  // by blanks passes; a three-digit one does not.
  EXPECT_EQ(TeclaMascara(QStringLiteral("15/03/2026"), 10, 13, 10).texto, "15/03/2026");
  EXPECT_EQ(TeclaMascara(QStringLiteral("15/03/26  "), 8, 13, 10).texto, "15/03/26  ");
  EXPECT_EQ(TeclaMascara(QStringLiteral("15/03/202 "), 9, 13, 10).texto, "");
  EXPECT_EQ(TeclaMascara(QStringLiteral("31/02/2026"), 10, 13, 10).texto, "");
}

}  // namespace
}  // namespace lookupbox

namespace {

// This check is looser than FechaCompleta: outer blanks, one-digit days and months and two-digit
// years are accepted. That lets through the "05/3/2026" TextoDia writes. The order must be day,
// month, year with slashes and no time behind.
TEST(Fecha, WholeDatesOnly) {
  for (const char* bien : {"15/03/2026", "05/3/2026", "29/02/2024", " 1/1/2026 ", "31/12/99"})
    EXPECT_TRUE(lookupbox::EsFechaEntera(QString::fromUtf8(bien))) << bien;
  for (const char* mal : {"", "31/02/2026", "29/02/2025", "99/99/9999", "00/00/", "  /  /    ", "hola mundo", "15/03/202",
                          "15-03-2026", "15/03", "15/03/2026 10:00", "2026/03/15"})
    EXPECT_FALSE(lookupbox::EsFechaEntera(QString::fromUtf8(mal))) << mal;
}

}  // namespace
