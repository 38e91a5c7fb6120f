// The text collation is one total order that its users agree on: the
// comparison is antisymmetric and transitive, SQLite's ORDER BY sorts by it,
// and an index lookup (equality and ranges) finds what a full scan and the
// comparison itself find. The input is cut into a few short texts over an
// alphabet of characters that sort around letters or fold in unusual ways
// (case pairs, '_' and brackets, accents, final sigma, long s, the Kelvin
// sign, a character outside the BMP, trailing blanks).
//
// The same input, read over a smaller alphabet, makes texts that are
// compared with a reference of Modern_Spanish_CI_AS written out by hand:
// the letters in their order (ñ its own letter after n, ß as "ss"), each
// form's accent, case not counted, letters first and accents after, the
// hyphen and the apostrophe last.
#include <sqlite3.h>

#include "standins/sqlserver/internal.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const char32_t kAlphabet[] = {U'a',      U'A',      U'b',          U'B',          U'z',      U'Z',      U'_',      U'[',
                              U'\\',     U']',      U'^',          U'`',          U' ',      U'0',      U'9',      U'~',
                              U'\u00f1', U'\u00d1', U'\u00e1',     U'\u00c1',     U'\u00e9', U'\u00df', U'\u212a', U'k',
                              U'\u0130', U'\u0131', U'\u017f',     U's',          U'S',      U'\u03a3', U'\u03c3', U'\u03c2',
                              U'\u00b5', U'\u03bc', U'\U00010400', U'\U00010428', U'\uff5a', U'\u00ff', U'\u0178', U'\u01c5',
                              U'\u01c4', U'\u01c6', U'\t',         U'\u00a0',     U'\ufffd', U'\u2126'};
constexpr size_t kAlphabetSize = sizeof(kAlphabet) / sizeof(kAlphabet[0]);
constexpr int kMaxTexts = 8;
constexpr int kMaxChars = 6;

// Texts from the input: a 0xFF byte ends a text; other bytes pick a
// character (or, after 0xFE, two bytes make any BMP code point).
QList<QByteArray> textsOf(const uint8_t* data, size_t size) {
  QList<QByteArray> out;
  QString cur;
  for (size_t i = 0; i < size && out.size() < kMaxTexts; ++i) {
    if (data[i] == 0xFF || cur.size() >= kMaxChars) {
      out << cur.toUtf8();
      cur.clear();
      if (data[i] == 0xFF) continue;
    }
    if (data[i] == 0xFE && i + 2 < size) {
      char16_t c = static_cast<char16_t>((data[i + 1] << 8) | data[i + 2]);
      if (c >= 0xD800 && c <= 0xDFFF) c = u'?';
      cur += QChar(c);
      i += 2;
      continue;
    }
    const char32_t c = kAlphabet[data[i] % kAlphabetSize];
    cur += QString::fromUcs4(&c, 1);
  }
  if (out.size() < kMaxTexts && !cur.isNull()) out << cur.toUtf8();
  return out;
}

// The reference: every character of its alphabet with its letters (in the
// order of the Spanish alphabet, symbols and digits before them) and its
// accent (0 none, 1 acute, 2 grave, 3 diaeresis).
struct RefChar {
  char16_t c;
  const char* letters;
  int accent;
};
const RefChar kReference[] = {
    {u' ', " ", 0},      {u'-', "", 0},          {u'\'', "", 0},        {u'_', "_", 0},         {u'0', "0", 0},      {u'7', "7", 0},
    {u'a', "a", 0},      {u'A', "a", 0},         {u'\u00e1', "a", 1},    {u'\u00c1', "a", 1}, {u'\u00e0', "a", 2},
    {u'b', "b", 0},      {u'B', "b", 0},         {u'c', "c", 0},         {u'C', "c", 0},      {u'e', "e", 0},
    {u'\u00e9', "e", 1}, {u'\u00c9', "e", 1},    {u'l', "l", 0},         {u'L', "l", 0},      {u'n', "n", 0},
    {u'N', "n", 0},      {u'\u00f1', "\x01", 0}, {u'\u00d1', "\x01", 0}, {u'o', "o", 0},      {u'O', "o", 0},
    {u'\u00f3', "o", 1}, {u'\u00f6', "o", 3},    {u's', "s", 0},         {u'S', "s", 0},      {u'\u00df', "ss", 0},
    {u'u', "u", 0},      {u'\u00fc', "u", 3},    {u'\u00dc', "u", 3},    {u'z', "z", 0},      {u'Z', "z", 0},
};
constexpr size_t kReferenceSize = sizeof(kReference) / sizeof(kReference[0]);

// A letter's place: symbols, digits, then a..n, ñ, o..z.
int letterRank(char l) {
  if (l == '\x01') return 1000 + 2 * ('n' - 'a') + 1;
  if (l >= 'a' && l <= 'z') return 1000 + 2 * (l - 'a');
  if (l >= '0' && l <= '9') return 500 + l;
  return l;
}

int referenceCompare(const QString& a, const QString& b) {
  // The hyphen and the apostrophe weigh only after letters and accents:
  // where they stand among the letters, then which one (apostrophe first).
  auto keys = [](QString s, std::vector<int>* letters, std::vector<int>* accents, std::vector<int>* specials) {
    while (s.endsWith(u' ')) s.chop(1);
    for (const QChar c : s) {
      if (c == u'\'' || c == u'-') {
        specials->push_back(int(letters->size()));
        specials->push_back(c == u'\'' ? 1 : 2);
        continue;
      }
      for (const RefChar& r : kReference) {
        if (r.c != c.unicode()) continue;
        for (const char* l = r.letters; *l; ++l) {
          letters->push_back(letterRank(*l));
          accents->push_back(0);
        }
        if (r.accent) accents->push_back(r.accent);
      }
    }
  };
  std::vector<int> la, aa, sa, lb, ab, sb;
  keys(a, &la, &aa, &sa);
  keys(b, &lb, &ab, &sb);
  if (la != lb) return la < lb ? -1 : 1;
  if (aa != ab) return aa < ab ? -1 : 1;
  if (sa != sb) return sa < sb ? -1 : 1;
  return 0;
}

QList<QString> referenceTextsOf(const uint8_t* data, size_t size) {
  QList<QString> out;
  QString cur;
  for (size_t i = 0; i < size && out.size() < kMaxTexts; ++i) {
    if (data[i] == 0xFF || cur.size() >= kMaxChars) {
      out << cur;
      cur.clear();
      if (data[i] == 0xFF) continue;
    }
    cur += QChar(kReference[data[i] % kReferenceSize].c);
  }
  if (out.size() < kMaxTexts && !cur.isNull()) out << cur;
  return out;
}

int cmp(const QByteArray& a, const QByteArray& b) {
  const int c = sqlsrv::detail::collateTexts(a.constData(), int(a.size()), b.constData(), int(b.size()));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

struct Db {
  sqlite3* db = nullptr;
  sqlite3_stmt *begin = nullptr, *commit = nullptr, *clear = nullptr, *insert = nullptr, *sorted = nullptr;
  sqlite3_stmt* lookups = nullptr;
  Db() {
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) abort();
    sqlsrv::detail::registerCollation(db);
    const QByteArray create = QByteArray("CREATE TABLE T (v TEXT COLLATE ") + sqlsrv::detail::kCollation +
                              "); CREATE INDEX IX ON T (v);";
    if (sqlite3_exec(db, create.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) abort();
    sqlite3_exec(db, "PRAGMA journal_mode = OFF", nullptr, nullptr, nullptr);
    prepare("BEGIN", &begin);
    prepare("COMMIT", &commit);
    prepare("DELETE FROM T", &clear);
    prepare("INSERT INTO T VALUES (?1)", &insert);
    prepare("SELECT v FROM T INDEXED BY IX ORDER BY v", &sorted);
    // For every text, in the order inserted: how many equal it through the
    // index and through a scan, how many sort before it, and at most it.
    prepare("SELECT (SELECT count(*) FROM T INDEXED BY IX WHERE v = p.v), "
            "(SELECT count(*) FROM T NOT INDEXED WHERE v = p.v), "
            "(SELECT count(*) FROM T INDEXED BY IX WHERE v < p.v), "
            "(SELECT count(*) FROM T INDEXED BY IX WHERE v <= p.v) FROM T AS p NOT INDEXED ORDER BY p.rowid",
            &lookups);
  }
  void prepare(const char* sql, sqlite3_stmt** st) {
    if (sqlite3_prepare_v2(db, sql, -1, st, nullptr) != SQLITE_OK) {
      fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
      abort();
    }
  }
  static void run(sqlite3_stmt* st) {
    while (sqlite3_step(st) == SQLITE_ROW) {
    }
    sqlite3_reset(st);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Db d;
  // The order is the reference's.
  const QList<QString> plain = referenceTextsOf(data, size);
  for (const QString& x : plain)
    for (const QString& y : plain)
      if (cmp(x.toUtf8(), y.toUtf8()) != referenceCompare(x, y)) {
        fprintf(stderr, "'%s' vs '%s': %d, reference %d\n", qPrintable(x), qPrintable(y), cmp(x.toUtf8(), y.toUtf8()),
                referenceCompare(x, y));
        abort();
      }
  const QList<QByteArray> texts = textsOf(data, size);
  const qsizetype n = texts.size();
  // The comparison: antisymmetric, and transitive for < and for =.
  int c[kMaxTexts][kMaxTexts];
  for (qsizetype i = 0; i < n; ++i)
    for (qsizetype j = 0; j < n; ++j) c[i][j] = cmp(texts[i], texts[j]);
  for (qsizetype i = 0; i < n; ++i) {
    if (c[i][i] != 0) abort();
    for (qsizetype j = 0; j < n; ++j) {
      if (c[i][j] != -c[j][i]) abort();
      for (qsizetype k = 0; k < n; ++k) {
        if (c[i][j] <= 0 && c[j][k] <= 0 && c[i][k] > 0) abort();
        if (c[i][j] == 0 && c[j][k] == 0 && c[i][k] != 0) abort();
      }
    }
  }
  Db::run(d.begin);
  Db::run(d.clear);
  for (const QByteArray& t : texts) {
    sqlite3_bind_text(d.insert, 1, t.constData(), int(t.size()), SQLITE_STATIC);
    Db::run(d.insert);
  }
  // ORDER BY through the index sorts by the comparison.
  QList<QByteArray> order;
  while (sqlite3_step(d.sorted) == SQLITE_ROW)
    order << QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(d.sorted, 0)), sqlite3_column_bytes(d.sorted, 0));
  sqlite3_reset(d.sorted);
  if (order.size() != n) abort();
  for (qsizetype i = 1; i < order.size(); ++i)
    if (cmp(order[i - 1], order[i]) > 0) abort();
  // Lookups through the index find what the scan and the comparison find.
  qsizetype p = 0;
  for (; sqlite3_step(d.lookups) == SQLITE_ROW; ++p) {
    if (p >= n) abort();
    int equal = 0, less = 0;
    for (qsizetype t = 0; t < n; ++t) {
      equal += c[t][p] == 0;
      less += c[t][p] < 0;
    }
    if (sqlite3_column_int(d.lookups, 0) != equal || sqlite3_column_int(d.lookups, 1) != equal) abort();
    if (sqlite3_column_int(d.lookups, 2) != less || sqlite3_column_int(d.lookups, 3) != less + equal) abort();
  }
  sqlite3_reset(d.lookups);
  if (p != n) abort();
  Db::run(d.commit);
  return 0;
}
