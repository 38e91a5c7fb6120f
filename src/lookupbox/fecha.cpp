/*
 * Holds the date logic of the box: month names, the month grid, and the reading and masked typing
 * of a date. ArmarAlmanaque fills the grid, TextoDia turns a clicked day into text, and
 * TeclaMascara computes the new text and caret for one key. The functions keep no state between
 * calls, so the caller passes in the current text and caret each time.
 */
#include "lookupbox/fecha.h"

#include "platform/marvik.h"
#include "platform/regional.h"
#include "platform/vb.h"

#include <QRegularExpression>

namespace lookupbox {

namespace vb = plat::vb;

namespace {

const char* const kMeses[] = {"Enero", "Febrero", "Marzo",      "Abril",   "Mayo",      "Junio",
                              "Julio", "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre"};

bool EsDigito(QChar c) { return c >= u'0' && c <= u'9'; }

// Positions (from 1) of the two slashes of the mask.
bool EsBarra(int posicion) { return posicion == 3 || posicion == 6; }

}  // namespace

QString NombreMes(int mes) {
  if (mes < 1 || mes > 12) return QString();
  return QString::fromLatin1(kMeses[mes - 1]);
}

int Nromes(const QString& nombre) {
  for (int m = 1; m <= 12; ++m)
    if (vb::textEquals(nombre, QString::fromLatin1(kMeses[m - 1]))) return m;
  return 0;
}

int CantidadDeDiasDelmes(int mes, int anio) {
  if (mes == 12) return 31;
  const QDate primero(anio, mes, 1);
  if (!primero.isValid()) return 0;
  // Counting to the first of the next month takes care of leap years: February 2024 gives 29.
  return int(primero.daysTo(primero.addMonths(1)));
}

Almanaque ArmarAlmanaque(int mes, int anio) {
  Almanaque celdas{};
  const QDate primero(anio, mes, 1);
  if (!primero.isValid()) return celdas;
  // Qt numbers Monday 1 to Sunday 7, and the remainder moves Sunday to 0. May 2026 starts on a
  // Friday, so the offset is 5 and its 31 days fill cells 5 to 35. The largest case, 6 + 31 = 37,
  // still fits in the 42 cells.
  const int desplazamiento = primero.dayOfWeek() % 7;  // Sunday 0 .. Saturday 6
  const int dias = CantidadDeDiasDelmes(mes, anio);
  for (int i = 0; i < kBotonesDia; ++i) {
    if (i < desplazamiento || i > desplazamiento + dias - 1) continue;
    CeldaDia& c = celdas[size_t(i)];
    c.caption = QString::number(i - desplazamiento + 1);
    c.habilitado = true;
    const int columna = i % 7;
    c.color = (columna == 0 || columna == 6) ? ColorDia::Rojo : ColorDia::Azul;
  }
  return celdas;
}

int IndCaption(const Almanaque& celdas, const QString& caption) {
  for (int i = 0; i < kBotonesDia; ++i)
    if (vb::textEquals(celdas[size_t(i)].caption, caption)) return i;
  return 0;
}

QString TextoDia(const QString& caption, const QString& nombreMes, const QString& anio) {
  const QString dia = vb::trim(caption);
  return (dia.size() < 2 ? QString(2 - dia.size(), QLatin1Char('0')) + dia : dia) + QLatin1Char('/') +
         QString::number(Nromes(nombreMes)) + QLatin1Char('/') + vb::trim(anio);
}

std::optional<QDate> FechaCompleta(const QString& texto) {
  const QString t = vb::trim(texto);
  // Stricter than EsFechaEntera: "05/3/2026" has 9 characters and gives nothing here.
  if (t.size() != kLargoFecha) return std::nullopt;
  const std::optional<QDateTime> f = plat::regional::parseDateTime(t);
  if (!f) return std::nullopt;
  return f->date();
}

bool EsFechaEntera(const QString& texto) {
  static const QRegularExpression forma(QStringLiteral("^\\d{1,2}/\\d{1,2}/(\\d{2}|\\d{4})$"));
  const QString t = vb::trim(texto);
  // The pattern fixes the layout, and the parser then rejects days that do not exist.
  return forma.match(t).hasMatch() && plat::regional::parseDateTime(t).has_value();
}

EdicionMascara TeclaMascara(const QString& texto, int caret, int tecla, int largoMaximo) {
  // p counts characters from 1, so carets 0 and 1 both address the first one. A digit typed at
  // caret 3 skips the slash, is written at position 4 and returns caret 5.
  int p = caret < 1 ? 1 : caret;
  QString w = plat::gLibFunciones().LargoFijo(texto, kLargoFecha);
  w[2] = u'/';
  w[5] = u'/';
  auto pon = [&w](int pos, QChar c) {
    if (pos >= 1 && pos <= w.size()) w[pos - 1] = c;
  };
  if (tecla >= '0' && tecla <= '9') {
    if (p == 3) p = 4;
    else if (p == 6) p = 7;
    pon(p, QChar(tecla));
    p = p < largoMaximo ? p + 1 : caret;
  } else if (tecla == 8) {
    // Backspace on a slash erases the digit before it: caret 6 blanks position 5 and returns 4.
    if (p == 3) p = 2;
    else if (p == 6) p = 5;
    pon(p, u' ');
    p = p >= 2 ? p - 1 : caret;
  } else if (tecla == 13) {
    const QString anio = vb::trim(texto.section(QLatin1Char('/'), 2));
    // Enter empties the text unless it is a date whose year has two or four characters.
    if (!plat::regional::isDate(texto) || anio.size() > 4 || anio.size() == 3 || anio.size() < 2) w.clear();
  }
  // Runs for every key, so a character that is neither a digit nor one of the two slashes becomes
  // a blank.
  for (int i = 0; i < w.size(); ++i)
    if (!EsBarra(i + 1) && !EsDigito(w[i])) w[i] = u' ';
  return {w, p};
}

}  // namespace lookupbox
