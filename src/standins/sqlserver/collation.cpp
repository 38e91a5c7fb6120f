// The collation of every text: case-insensitive, trailing blanks ignored,
// one total order (texts are compared folded to lower case).
#include <sqlite3.h>

#include "standins/sqlserver/internal.h"

namespace sqlsrv::detail {

namespace {

int collate(void*, int n1, const void* p1, int n2, const void* p2) {
  const auto* a = static_cast<const unsigned char*>(p1);
  const auto* b = static_cast<const unsigned char*>(p2);
  while (n1 > 0 && a[n1 - 1] == ' ') --n1;
  while (n2 > 0 && b[n2 - 1] == ' ') --n2;
  bool ascii = true;
  for (int i = 0; i < n1 && ascii; ++i)
    if (a[i] >= 0x80) ascii = false;
  for (int i = 0; i < n2 && ascii; ++i)
    if (b[i] >= 0x80) ascii = false;
  if (ascii) {
    const int n = qMin(n1, n2);
    for (int i = 0; i < n; ++i) {
      int ca = a[i], cb = b[i];
      // Folded to lower case, as the comparison of other texts folds: one
      // order for every text ('_' sorts before letters in both).
      if (ca >= 'A' && ca <= 'Z') ca += 32;
      if (cb >= 'A' && cb <= 'Z') cb += 32;
      if (ca != cb) return ca < cb ? -1 : 1;
    }
    return n1 == n2 ? 0 : (n1 < n2 ? -1 : 1);
  }
  const QString sa = QString::fromUtf8(reinterpret_cast<const char*>(a), n1);
  const QString sb = QString::fromUtf8(reinterpret_cast<const char*>(b), n2);
  const int c = QString::compare(sa, sb, Qt::CaseInsensitive);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

int collateTexts(const char* a, int na, const char* b, int nb) { return collate(nullptr, na, a, nb, b); }

void registerCollation(sqlite3* db) {
  sqlite3_create_collation_v2(db, kCollation, SQLITE_UTF8, nullptr, collate, nullptr);
}

}  // namespace sqlsrv::detail
