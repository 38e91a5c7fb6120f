// The collation of every text: the modern Spanish order, case-insensitive
// and accent-sensitive, trailing blanks ignored (the instance's
// Modern_Spanish_CI_AS). Texts compare first on their letters alone (a and
// á are the same letter there, ñ is a letter of its own after n), then on
// their accents; case never counts. Symbols sort before digits, digits
// before letters, Latin letters before other scripts. The hyphen and the
// apostrophe weigh only after all that (carps, cars, car's, car-s), as in
// the Windows sorts: compound names and O'... sort among their letters. Full-width forms are
// their ordinary letters, ß is "ss", æ "ae" and œ "oe". One total order:
// indexes, scans, sorts, comparisons and LIKE's ranges all use it.
#include <sqlite3.h>

#include "standins/sqlserver/internal.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <atomic>
#include <vector>

namespace sqlsrv::detail {

namespace {

// Where the groups of first-level weights start.
constexpr quint32 kSymbols = 0x100;
constexpr quint32 kDigits = 0x20000;
constexpr quint32 kLatin = 0x30000;
constexpr quint32 kOtherLetters = 0x40000;
constexpr quint32 kBeyondBmp = 0x100000;
constexpr quint32 kLast = 0xFFFFFFFF;  // U+FFFF: after every text (the end of LIKE's prefix ranges)
constexpr quint32 kPlain = 1;          // second-level weight of a character without accent

// What one character weighs: one or two letters (ß is two) and its accent.
struct Weight {
  quint32 first = 0;    // 0: an accent alone, no letter
  quint32 second = 0;   // the second letter of an expansion, else 0
  quint32 accent = 0;   // 0: none
  quint32 special = 0;  // the hyphen's and apostrophe's own weight (they have no other)
};

// The characters that weigh only on the last level, and their order there.
quint32 specialWeight(char32_t c) {
  switch (c) {
    case U'\'':
    case 0xFF07: return 1;
    case U'-':
    case 0xFF0D: return 2;
    default: return 0;
  }
}

quint32 accentWeight(char32_t mark) {
  // The usual accents in the order the Windows sorts give them; others after.
  static const char32_t order[] = {0x0301, 0x0300, 0x0306, 0x0302, 0x030C, 0x030A, 0x0308,
                                   0x030B, 0x0303, 0x0307, 0x0327, 0x0328, 0x0304};
  for (quint32 i = 0; i < sizeof(order) / sizeof(order[0]); ++i)
    if (order[i] == mark) return kPlain + 1 + i;
  return 0x100 + mark;
}

bool isMark(char32_t c) {
  const QChar::Category cat = QChar::category(c);
  return cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing;
}

quint32 latinWeight(char32_t lower) { return kLatin + 2 * (lower - U'a'); }

Weight weightOf(char32_t c) {
  Weight w;
  if (c == 0xFFFF) {
    w.first = kLast;
    return w;
  }
  if (const quint32 special = specialWeight(c)) {
    w.special = special;
    return w;
  }
  if (c < 0x80 && !((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9'))) {
    w.first = kSymbols + c;
    return w;
  }
  if (c >= 0xD800 && c <= 0xDFFF) {  // a lone surrogate
    w.first = kSymbols + c;
    return w;
  }
  if (isMark(c)) {
    w.accent = accentWeight(c);
    return w;
  }
  // The letter and its accents: the canonical decomposition, and the plain
  // letter of a full-width or half-width form.
  QString parts = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_D);
  if (parts.size() == 1 && (QChar::decompositionTag(c) == QChar::Wide || QChar::decompositionTag(c) == QChar::Narrow))
    parts = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD);
  const QList<uint> points = parts.toUcs4();
  char32_t base = QChar::toCaseFolded(static_cast<char32_t>(points.value(0)));
  quint32 accent = 0;
  for (qsizetype i = 1; i < points.size(); ++i) {
    if (base == U'n' && points.at(i) == 0x0303 && accent == 0) {
      base = 0xF1;  // ñ: a letter of its own
      continue;
    }
    // (Only the first accent counts; a letter with two is rare enough.)
    if (accent == 0) accent = accentWeight(points.at(i));
  }
  // Letters with a stroke weigh as their plain letter with an accent.
  switch (base) {
    case 0xF8:
      base = U'o';
      accent = accentWeight(0x0338);
      break;  // ø
    case 0x111:
      base = U'd';
      accent = accentWeight(0x0335);
      break;  // đ
    case 0x142:
      base = U'l';
      accent = accentWeight(0x0335);
      break;  // ł
    default: break;
  }
  w.accent = accent;
  if (base >= U'a' && base <= U'z') {
    w.first = latinWeight(base);
  } else if (base == 0xF1) {
    w.first = latinWeight(U'n') + 1;
  } else if (base == 0xDF) {  // ß
    w.first = w.second = latinWeight(U's');
  } else if (base == 0xE6) {  // æ
    w.first = latinWeight(U'a');
    w.second = latinWeight(U'e');
  } else if (base == 0x153) {  // œ
    w.first = latinWeight(U'o');
    w.second = latinWeight(U'e');
  } else if (QChar::category(base) == QChar::Number_DecimalDigit && QChar::digitValue(base) >= 0) {
    w.first = kDigits + static_cast<quint32>(QChar::digitValue(base));
  } else if (QChar::isLetter(base)) {
    w.first = (base > 0xFFFF ? kBeyondBmp : kOtherLetters) + base;
  } else {
    w.first = (base > 0xFFFF ? kBeyondBmp : kSymbols) + base;
  }
  return w;
}

// The weights of the characters of the basic plane, each page of 256 made
// when first needed (by whichever thread gets there first).
const Weight* weightPage(char32_t c) {
  static std::atomic<const Weight*> pages[256] = {};
  std::atomic<const Weight*>& slot = pages[c >> 8];
  const Weight* page = slot.load(std::memory_order_acquire);
  if (page) return page;
  auto* made = new Weight[256];
  for (char32_t i = 0; i < 256; ++i) made[i] = weightOf((c & 0xFF00) | i);
  const Weight* expected = nullptr;
  if (slot.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) return made;
  delete[] made;
  return expected;
}

Weight weightAt(char32_t c) {
  if (c < 0x10000) return weightPage(c)[c & 0xFF];
  Weight w;
  w.first = kBeyondBmp + QChar::toCaseFolded(c);
  return w;
}

// A text's weights on the three levels. The last holds, for each hyphen
// and apostrophe, the count of letter weights before it and its weight.
struct Keys {
  std::vector<quint32> letters;
  std::vector<quint32> accents;
  std::vector<quint32> specials;
};

void keysOf(QStringView s, Keys* k) {
  k->letters.clear();
  k->accents.clear();
  k->specials.clear();
  for (qsizetype i = 0; i < s.size(); ++i) {
    char32_t c = s.at(i).unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
      c = QChar::surrogateToUcs4(s.at(i).unicode(), s.at(i + 1).unicode());
      ++i;
    }
    // A letter weighs plain on the second level and its accent after it,
    // as the letter written with a separate accent does.
    const Weight w = weightAt(c);
    if (w.first) {
      k->letters.push_back(w.first);
      k->accents.push_back(kPlain);
    }
    if (w.accent) k->accents.push_back(w.accent);
    if (w.second) {
      k->letters.push_back(w.second);
      k->accents.push_back(kPlain);
    }
    if (w.special) {
      k->specials.push_back(quint32(k->letters.size()));
      k->specials.push_back(w.special);
    }
  }
}

template <typename T>
int lexicographic(const std::vector<T>& a, const std::vector<T>& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The first-level weights of the ASCII characters (case folded).
const quint32* asciiWeights() {
  static const std::vector<quint32> table = [] {
    std::vector<quint32> t(128);
    for (char32_t c = 0; c < 128; ++c) t[c] = weightOf(c).first;
    return t;
  }();
  return table.data();
}

int compareViews(QStringView a, QStringView b) {
  thread_local Keys ka, kb;
  keysOf(a, &ka);
  keysOf(b, &kb);
  if (const int letters = lexicographic(ka.letters, kb.letters)) return letters;
  if (const int accents = lexicographic(ka.accents, kb.accents)) return accents;
  return lexicographic(ka.specials, kb.specials);
}

int collate(void*, int n1, const void* p1, int n2, const void* p2) {
  const auto* a = static_cast<const unsigned char*>(p1);
  const auto* b = static_cast<const unsigned char*>(p2);
  while (n1 > 0 && a[n1 - 1] == ' ') --n1;
  while (n2 > 0 && b[n2 - 1] == ' ') --n2;
  // Plain ASCII without hyphen or apostrophe gives one letter weight per
  // character and no accent: while both texts are plain, the first letter
  // weight that differs decides whatever follows it, and where one text
  // ends the longer wins if its rest is plain too. Read in one pass.
  auto plain = [](unsigned char c) { return c < 0x80 && c != '\'' && c != '-'; };
  const quint32* w = asciiWeights();
  const int n = qMin(n1, n2);
  int i = 0;
  for (; i < n; ++i) {
    const unsigned char ca = a[i], cb = b[i];
    if (!plain(ca) || !plain(cb)) break;
    if (ca == cb) continue;
    const quint32 wa = w[ca], wb = w[cb];
    if (wa != wb) return wa < wb ? -1 : 1;
  }
  if (i == n) {
    bool resto = true;
    for (int j = n; j < n1 && resto; ++j) resto = plain(a[j]);
    for (int j = n; j < n2 && resto; ++j) resto = plain(b[j]);
    if (resto) return n1 == n2 ? 0 : (n1 < n2 ? -1 : 1);
  }
  const QString sa = QString::fromUtf8(reinterpret_cast<const char*>(a), n1);
  const QString sb = QString::fromUtf8(reinterpret_cast<const char*>(b), n2);
  return compareViews(sa, sb);
}

}  // namespace

int collateTexts(const char* a, int na, const char* b, int nb) { return collate(nullptr, na, a, nb, b); }

int collateChars(QChar a, QChar b) {
  const Weight wa = weightAt(a.unicode()), wb = weightAt(b.unicode());
  if (wa.first != wb.first) return wa.first < wb.first ? -1 : 1;
  if (wa.second != wb.second) return wa.second < wb.second ? -1 : 1;
  if (wa.accent != wb.accent) return wa.accent < wb.accent ? -1 : 1;
  if (wa.special != wb.special) return wa.special < wb.special ? -1 : 1;
  return 0;
}

void registerCollation(sqlite3* db) { sqlite3_create_collation_v2(db, kCollation, SQLITE_UTF8, nullptr, collate, nullptr); }

}  // namespace sqlsrv::detail
