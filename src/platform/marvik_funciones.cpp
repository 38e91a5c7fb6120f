// Funciones: texts, numbers, paths and the generic error dialog; the global
// objects of the library; Entorno.

#include "platform/marvik.h"

#include "platform/detail/blancos.h"
#include "platform/folders.h"
#include "platform/prompts.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>

#include <climits>
#include <cmath>

namespace plat {
namespace {

constexpr int kCodeWidth = 4;  // the code form when no width is given

bool isSeparator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

// The leading number of a text as a currency value: blanks first, an
// optional sign, digits, and one decimal mark ("." or ","); reading stops
// at anything else. Rounded to four decimals, half to even, as currency is.
// The value counted in ten-thousandths, exactly; nothing when it lies beyond
// currency's range (`*digits` then holds the number's own digits).
std::optional<qint64> scaledCurrencyOf(const QString& text, QString* digits = nullptr) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n && detail::isBlankOrTab(text.at(i))) ++i;
  bool negative = false;
  if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
    negative = text.at(i) == QLatin1Char('-');
    ++i;
  }
  QString whole, fraction;
  while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128) whole += text.at(i++);
  if (i < n && (text.at(i) == QLatin1Char('.') || text.at(i) == QLatin1Char(','))) {
    ++i;
    while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128) fraction += text.at(i++);
  }
  while (whole.size() > 1 && whole.front() == QLatin1Char('0')) whole.remove(0, 1);
  if (whole.isEmpty()) whole = QStringLiteral("0");
  if (digits) *digits = (negative ? QStringLiteral("-") : QString()) + whole + QLatin1Char('.') + fraction;
  // Currency holds -922337203685477.5808 to 922337203685477.5807: at most
  // 15 whole digits, and the scaled count must fit in 64 bits.
  if (whole.size() > 15) return std::nullopt;
  // Scaled by 10^4 with half-to-even rounding on the digits themselves, so
  // no binary fraction creeps in. 15 digits x 10^4 + 10^4 fits unsigned.
  unsigned long long scaled = whole.toULongLong() * 10000ULL;
  scaled += (fraction + QStringLiteral("0000")).left(4).toULongLong();
  if (fraction.size() > 4) {
    const int next = fraction.at(4).digitValue();
    bool restNonZero = false;
    for (qsizetype k = 5; k < fraction.size(); ++k)
      if (fraction.at(k) != QLatin1Char('0')) restNonZero = true;
    if (next > 5 || (next == 5 && (restNonZero || (scaled % 2) != 0))) ++scaled;
  }
  const unsigned long long limit = static_cast<unsigned long long>(LLONG_MAX) + (negative ? 1ULL : 0ULL);
  if (scaled > limit) return std::nullopt;
  if (!negative) return static_cast<qint64>(scaled);
  return scaled == limit ? LLONG_MIN : -static_cast<qint64>(scaled);
}

double currencyOf(const QString& text) {
  QString digits;
  if (const auto scaled = scaledCurrencyOf(text, &digits)) return static_cast<double>(*scaled) / 10000.0;
  // Beyond currency's range: the nearest double is all that can be given.
  return digits.toDouble();
}

}  // namespace

QString Funciones::LargoFijo(const QString& text, int width) const {
  if (width <= 0) return QString();
  if (text.size() >= width) return text.left(width);
  return text + QString(width - text.size(), QLatin1Char(' '));
}

double Funciones::ValorNumerico(const QString& text) const { return currencyOf(text); }

std::optional<qint64> Funciones::ValorMoneda(const QString& text) const { return scaledCurrencyOf(text); }

long Funciones::ValorEntero(const QString& text) const {
  const double v = std::nearbyint(currencyOf(text));  // half to even
  if (v >= static_cast<double>(LONG_MAX)) return LONG_MAX;
  if (v <= static_cast<double>(LONG_MIN)) return LONG_MIN;
  return static_cast<long>(v);
}

QVariant Funciones::ValorCampo(const QVariant& value) const {
  if (!value.isValid() || value.isNull()) return QString(QLatin1String(""));
  return value;
}

int Funciones::ContarPalabras(const QString& text) const {
  int words = 0;
  bool inWord = false;
  for (const QChar c : text) {
    if (detail::isBlankOrTab(c)) {
      inWord = false;
    } else if (!inWord) {
      inWord = true;
      ++words;
    }
  }
  return words;
}

QString Funciones::QuitarCaracteres(const QString& text, const QString& c1, const QString& c2, const QString& c3) const {
  QString out = text;
  for (const QString* c : {&c1, &c2, &c3})
    if (!c->isEmpty()) out.remove(*c, Qt::CaseSensitive);
  return out;
}

QString Funciones::Reemplazar(const QString& text, const QString& searched, const QString& replacement) const {
  if (searched.isEmpty()) return text;
  QString out = text;
  return out.replace(searched, replacement, Qt::CaseSensitive);
}

QString Funciones::ReemplazarTexto(const QString& text, const QString& searched, const QString& replacement) const {
  return Reemplazar(text, searched, replacement);
}

QString Funciones::FormatoCodigo(const QString& code, std::optional<int> width) const {
  const QString trimmed = detail::trimBlanksAndTabs(code);
  const int w = width.value_or(kCodeWidth);
  if (w <= 0 || trimmed.size() >= w) return trimmed;  // a code is never cut
  return QString(w - trimmed.size(), QLatin1Char(' ')) + trimmed;
}

int Funciones::DialogoError(const VbError& error, std::optional<int> buttons, const QString& routine) const {
  QString text = QStringLiteral("Error %1: %2").arg(error.number).arg(error.description);
  if (!routine.isEmpty()) text += QStringLiteral("\nRutina: ") + routine;
  if (!error.source.isEmpty()) text += QStringLiteral("\nOrigen: ") + error.source;
  const int style = buttons.value_or(vbAbortRetryIgnore | vbCritical);
  return prompter().messageBox(text, style, QStringLiteral("Error"));
}

QString Funciones::BarraFinal(const QString& path) const {
  if (path.isEmpty()) return QString();
  qsizetype end = path.size();
  while (end > 0 && isSeparator(path.at(end - 1))) --end;
  return path.left(end) + QLatin1Char('/');
}

void Funciones::PartirRuta(const QString& path, QString* folder, QString* file, QString* extension, QString* drive) const {
  qsizetype cut = path.size();
  while (cut > 0 && !isSeparator(path.at(cut - 1))) --cut;
  const QString name = path.mid(cut);
  if (folder) *folder = path.left(cut);
  if (file) *file = name;
  if (extension) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    *extension = dot > 0 ? name.mid(dot + 1) : QString();
  }
  if (!drive) return;
  drive->clear();
  if (detail::trimBlanksAndTabs(path).isEmpty()) return;
  static const QRegularExpression letter(QStringLiteral("^[A-Za-z]:(?:[\\\\/]|$)"));
  if (letter.match(path).hasMatch()) {
    // A Windows drive path names no volume here; its drive is its letter.
    *drive = path.left(2);
    return;
  }
  // The volume of the nearest existing folder on the way up.
  QString probe = QDir::cleanPath(QFileInfo(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))).absoluteFilePath());
  while (!QFileInfo::exists(probe)) {
    const QString up = QFileInfo(probe).path();
    if (up == probe) break;
    probe = up;
  }
  const QStorageInfo volume(probe);
  if (volume.isValid()) *drive = volume.rootPath();
}

void Funciones::PrepararFormulario(QWidget* window, bool option) const {
  // The suite's library adjusts its own windows here; the program's windows
  // are laid out by their forms, so there is nothing left to prepare.
}

// ------------------------------------------------------------------ Entorno

void Entorno::AsignarCarpeta(const QString& folder) { folder_ = folder; }

QString Entorno::Carpeta() const { return folder_.isEmpty() ? programFolder() : folder_; }

// ---------------------------------------------------------- global objects

Funciones& gLibFunciones() {
  static Funciones f;
  return f;
}
Sistema& gLibSistema() {
  static Sistema s;
  return s;
}
ArchivoIni& gLibIni() {
  static ArchivoIni i;
  return i;
}
Controles& gLibControles() {
  static Controles c;
  return c;
}
Entorno& gLibEntorno() {
  static Entorno e;
  return e;
}

}  // namespace plat
