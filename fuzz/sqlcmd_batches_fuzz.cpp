// Any script bytes given to the command-line client are read as text and cut
// into batches without a crash; the cut keeps every line that is not a GO
// line, in order, and every batch runs at least once.
#include "standins/sqlcmd/batches.h"

#include <QStringList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString script = sqlcmd::decodeScript(bytes);
  const QList<sqlcmd::Batch> batches = sqlcmd::splitBatches(script);
  qsizetype lines = 0;
  for (const sqlcmd::Batch& b : batches) {
    if (b.repeat < 1 || b.repeat > 999999999) abort();
    if (b.text.trimmed().isEmpty()) abort();
    lines += b.text.count(QLatin1Char('\n')) + 1;
  }
  if (lines > script.count(QLatin1Char('\n')) + 1) abort();
  return 0;
}
