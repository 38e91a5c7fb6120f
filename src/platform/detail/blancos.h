#pragma once
// Blanks and tabs: the white space that INI names and values and the utility
// library's codes and paths ignore at their edges (line breaks stay). Not
// for use outside the platform layer.

#include <QString>

namespace plat::detail {

inline bool isBlankOrTab(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

inline QString trimBlanksAndTabs(const QString& s) {
  qsizetype b = 0, e = s.size();
  while (b < e && isBlankOrTab(s.at(b))) ++b;
  while (e > b && isBlankOrTab(s.at(e - 1))) --e;
  return s.mid(b, e - b);
}

}  // namespace plat::detail
