// Any file given to RESTORE as a backup device: its sets are listed and
// read to the end without a crash, a hang or memory growing with a length
// the file claims; a set read to its end has passed its checksum.
#include "standins/sqlserver/backupfile.h"

#include <QFile>
#include <QTemporaryFile>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryFile file;
  if (!file.isOpen() && !file.open()) abort();
  file.resize(0);
  file.seek(0);
  file.write(reinterpret_cast<const char*>(data), qint64(size));
  file.flush();
  namespace bf = sqlsrv::backupfile;
  bf::SetError tail = bf::SetError::None;
  qint64 end = -1;
  const QList<bf::SetHeader> sets = bf::listSets(file, &end, &tail);
  if (end < 0 || end > qint64(size)) abort();
  QByteArray buf(64 * 1024, Qt::Uninitialized);
  bool handOver = size % 2 == 1;  // either way first, by the input
  for (const bf::SetHeader& h : sets) {
    if (h.endOffset > qint64(size) || h.payloadOffset > h.endOffset) abort();
    bf::SetReader r(file, h);
    qint64 total = 0, n;
    if (handOver) {
      // As a restore reads: whole chunks handed over, after a short read
      // that leaves the first chunk started.
      QByteArray chunk;
      n = r.read(buf.data(), 100);
      if (n > 0) total += n;
      while (n > 0 && (n = r.takeChunk(&chunk)) > 0) {
        if (chunk.size() != n) abort();
        total += n;
      }
    } else {
      while ((n = r.read(buf.data(), buf.size())) > 0) total += n;
    }
    if (n == 0 && total != h.rawSize) abort();  // a set read whole is the size its trailer says
    handOver = !handOver;
  }
  return 0;
}
