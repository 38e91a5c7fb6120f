/*
 * Writes and reads backup sets laid end to end in one file, each a checksummed JSON header,
 * length-prefixed chunks and a fixed-size trailer. The writer fills a chunk buffer, flushes it
 * when full, and keeps running sizes and a running hash that go into the trailer. Listing hops
 * over chunks by their lengths and checks headers and trailers, yielding the offsets a reader
 * needs. The reader then hashes the same bytes again and compares hash and sizes at the end, so
 * payload is proven intact only once a read has returned 0.
 */
#include "standins/sqlserver/backupfile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <xxhash.h>
#include <zstd.h>

#include <cstring>

namespace sqlsrv::backupfile {

namespace {

constexpr char kSetMagic[] = "ZQBKSET1";
constexpr char kEndMagic[] = "ZQBKEND1";
// Eight bytes of magic and six 8-byte numbers: 8 + 6 * 8 = 56. The numbers start at offsets 8, 16,
// 24, 32, 40 and 48, which the readers below use directly.
constexpr qint64 kTrailer = 56;

// Shifting byte by byte fixes the order on disk whatever the machine's own: 258 is stored as 02 01
// 00 00.
void putU32(QByteArray* b, quint32 v) {
  for (int i = 0; i < 4; ++i) b->append(char((v >> (8 * i)) & 0xff));
}
void putU64(QByteArray* b, quint64 v) {
  for (int i = 0; i < 8; ++i) b->append(char((v >> (8 * i)) & 0xff));
}
// The cast to quint8 matters where char is signed: a byte of 0xff would otherwise widen to -1 and
// set all the higher bits.
quint32 getU32(const char* p) {
  quint32 v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | quint8(p[i]);
  return v;
}
quint64 getU64(const char* p) {
  quint64 v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | quint8(p[i]);
  return v;
}

// An invalid date becomes an empty string, which parses back to an invalid date, so an unset date
// survives the round trip.
QString dateText(const QDateTime& d) { return d.isValid() ? d.toString(Qt::ISODateWithMs) : QString(); }
QDateTime dateFrom(const QJsonValue& v) { return QDateTime::fromString(v.toString(), Qt::ISODateWithMs); }

// A short read counts as failure, whether the file ended or the device gave an error; callers
// cannot tell the two apart.
bool readExactly(QFile& f, char* out, qint64 n) { return f.read(out, n) == n; }

}  // namespace

std::uint64_t pageHash(const char* data, qint64 size) { return XXH3_64bits(data, size_t(size)); }

// The finish time, the sizes and the pages in the set are left out because they are not known
// until the payload has been written; the trailer carries them. The key names must match those in
// decodeHeader.
QByteArray encodeHeader(const SetHeader& h) {
  QJsonObject o;
  o["backupName"] = h.backupName;
  o["description"] = h.description;
  o["kind"] = int(h.kind);
  o["compressed"] = h.compressed;
  o["copyOnly"] = h.copyOnly;
  o["databaseName"] = h.databaseName;
  o["serverName"] = h.serverName;
  o["machineName"] = h.machineName;
  o["userName"] = h.userName;
  o["recoveryModel"] = h.recoveryModel;
  o["softwareVersion"] = h.softwareVersion;
  o["databaseCreated"] = dateText(h.databaseCreated);
  o["started"] = dateText(h.started);
  o["setGuid"] = h.setGuid;
  o["baseGuid"] = h.baseGuid;
  o["familyGuid"] = h.familyGuid;
  // JSON numbers are doubles here, so 64-bit values come back exact only up to 2^53.
  o["firstLsn"] = double(h.firstLsn);
  o["lastLsn"] = double(h.lastLsn);
  o["baseLsn"] = double(h.baseLsn);
  o["pageSize"] = h.pageSize;
  o["pageCount"] = double(h.pageCount);
  QJsonArray files;
  for (const FileEntry& f : h.files) {
    QJsonObject e;
    e["logicalName"] = f.logicalName;
    e["physicalName"] = f.physicalName;
    e["type"] = f.type;
    e["size"] = double(f.size);
    e["fileId"] = f.fileId;
    files.append(e);
  }
  o["files"] = files;
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// On false, *h may already be partly overwritten. Fields that come from the trailer or from the
// set's place in the file are left for listSets to fill.
bool decodeHeader(const QByteArray& json, SetHeader* h) {
  QJsonParseError err;
  const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject()) return false;
  const QJsonObject o = doc.object();
  // A missing kind reads as 0 and is refused, so the cast below yields only the two declared
  // values.
  const int kind = o["kind"].toInt();
  if (kind != int(Kind::Full) && kind != int(Kind::Differential)) return false;
  h->kind = Kind(kind);
  h->backupName = o["backupName"].toString();
  h->description = o["description"].toString();
  h->compressed = o["compressed"].toBool();
  h->copyOnly = o["copyOnly"].toBool();
  h->databaseName = o["databaseName"].toString();
  h->serverName = o["serverName"].toString();
  h->machineName = o["machineName"].toString();
  h->userName = o["userName"].toString();
  h->recoveryModel = o["recoveryModel"].toString();
  h->softwareVersion = o["softwareVersion"].toString();
  h->databaseCreated = dateFrom(o["databaseCreated"]);
  h->started = dateFrom(o["started"]);
  h->setGuid = o["setGuid"].toString();
  h->baseGuid = o["baseGuid"].toString();
  h->familyGuid = o["familyGuid"].toString();
  h->firstLsn = qint64(o["firstLsn"].toDouble());
  h->lastLsn = qint64(o["lastLsn"].toDouble());
  h->baseLsn = qint64(o["baseLsn"].toDouble());
  h->pageSize = o["pageSize"].toInt();
  h->pageCount = qint64(o["pageCount"].toDouble());
  // A power of two shares no bit with its predecessor: 4096 & 4095 is 0, while 5000 & 4999 is not.
  // With at most 2^40 pages of at most 2^16 bytes, page count times page size stays within 2^56
  // and cannot overflow a qint64.
  if (h->databaseName.isEmpty() || h->pageSize < 512 || h->pageSize > 65536 || (h->pageSize & (h->pageSize - 1)) != 0 ||
      h->pageCount < 0 || h->pageCount > (qint64(1) << 40))
    return false;
  h->files.clear();
  for (const QJsonValue& v : o["files"].toArray()) {
    const QJsonObject e = v.toObject();
    FileEntry f;
    f.logicalName = e["logicalName"].toString();
    f.physicalName = e["physicalName"].toString();
    f.type = e["type"].toString();
    f.size = qint64(e["size"].toDouble());
    f.fileId = e["fileId"].toInt();
    h->files.append(f);
  }
  return true;
}

QList<SetHeader> listSets(QFile& file, qint64* tailOffset, SetError* tailError) {
  QList<SetHeader> sets;
  const qint64 size = file.size();
  qint64 pos = 0;
  // Stays None when the loop ends exactly at the end of the file, which includes an empty file.
  SetError why = SetError::None;
  while (pos < size) {
    if (!file.seek(pos)) {
      why = SetError::Io;
      break;
    }
    char head[12];
    if (!readExactly(file, head, 12)) {
      why = SetError::Truncated;
      break;
    }
    if (std::memcmp(head, kSetMagic, 8) != 0) {
      why = SetError::NotABackup;
      break;
    }
    // Widened to 64 bits before the sums below, so a huge stored length cannot wrap around and
    // pass the size check.
    const qint64 len = getU32(head + 8);
    if (len <= 0 || len > kMaxHeader || pos + 12 + len + 8 > size) {
      why = len > kMaxHeader ? SetError::NotABackup : SetError::Truncated;
      break;
    }
    // The header checksum covers magic, length and JSON together, so the same run of bytes is put
    // together again before hashing.
    QByteArray block(head, 12);
    const QByteArray json = file.read(len);
    char sum[8];
    if (json.size() != len || !readExactly(file, sum, 8)) {
      why = SetError::Truncated;
      break;
    }
    block += json;
    SetHeader h;
    if (XXH3_64bits(block.constData(), size_t(block.size())) != getU64(sum) || !decodeHeader(json, &h)) {
      why = SetError::NotABackup;
      break;
    }
    h.offset = pos;
    // Magic and length take 12 bytes and the checksum 8: a set at 0 with 500 bytes of JSON has its
    // payload at 520.
    h.payloadOffset = pos + 12 + len + 8;
    // Chunks are skipped by their lengths; only the trailer is read.
    qint64 p = h.payloadOffset;
    bool ok = true;
    for (;;) {
      char l[4];
      if (!file.seek(p) || !readExactly(file, l, 4)) {
        ok = false;
        break;
      }
      const qint64 n = getU32(l);
      p += 4;
      if (n == 0) break;
      if (n > kMaxChunk || p + n > size) {
        ok = false;
        break;
      }
      p += n;
    }
    char t[kTrailer];
    if (!ok || !file.seek(p) || !readExactly(file, t, kTrailer)) {
      why = SetError::Truncated;
      break;
    }
    // This proves the trailer itself. The payload hash at offset 40 is not compared here, since
    // that would mean reading every chunk; SetReader does it.
    if (std::memcmp(t, kEndMagic, 8) != 0 || XXH3_64bits(t, kTrailer - 8) != getU64(t + kTrailer - 8)) {
      why = SetError::Damaged;
      break;
    }
    h.storedSize = qint64(getU64(t + 8));
    h.rawSize = qint64(getU64(t + 16));
    h.finished = QDateTime::fromMSecsSinceEpoch(qint64(getU64(t + 24)));
    h.pagesInSet = qint64(getU64(t + 32));
    h.endOffset = p + kTrailer;
    h.position = int(sets.size()) + 1;
    sets.append(h);
    pos = h.endOffset;
  }
  // Without a complete set the offset is 0, even if the file holds other bytes.
  if (tailOffset) *tailOffset = sets.isEmpty() ? 0 : sets.last().endOffset;
  if (tailError) *tailError = why;
  return sets;
}

// ---- writer ------------------------------------------------------------------

struct SetWriter::Impl {
  QFile* file = nullptr;
  bool compressed = false;
  int level = 3;
  ZSTD_CCtx* cctx = nullptr;
  XXH3_state_t* hash = nullptr;
  // The chunk being filled: allocated once and reused, so that a payload fed
  // in small pieces (a differential's slices) costs a copy each, never a
  // reallocation or fresh memory to fault in.
  QByteArray raw, out;
  qint64 used = 0, chunk = kRawChunk;
  bool failed = false;
  ~Impl() {
    if (cctx) ZSTD_freeCCtx(cctx);
    if (hash) XXH3_freeState(hash);
  }
};

// A constructor has no result to return, so a failed header write or allocation is kept in
// `failed` and shows at the first write() or at finish().
SetWriter::SetWriter(QFile& file, const SetHeader& header, int zstdLevel) : d_(std::make_unique<Impl>()) {
  d_->file = &file;
  d_->compressed = header.compressed;
  d_->level = zstdLevel;
  d_->hash = XXH3_createState();
  XXH3_64bits_reset(d_->hash);
  if (d_->compressed) d_->cctx = ZSTD_createCCtx();
  d_->chunk = d_->compressed ? kRawChunk : kPlainChunk;
  // Sized in full at once; `used`, not the array's size, tells how much of it is filled.
  d_->raw.resize(d_->chunk);
  const QByteArray json = encodeHeader(header);
  QByteArray block(kSetMagic, 8);
  putU32(&block, quint32(json.size()));
  block += json;
  putU64(&block, XXH3_64bits(block.constData(), size_t(block.size())));
  d_->failed = file.write(block) != block.size() || (d_->compressed && !d_->cctx) || !d_->hash;
}

SetWriter::~SetWriter() = default;

// Writes the buffered bytes as one chunk, and with `last` the zero length that ends the chunks. An
// empty buffer writes no chunk, because its length of 0 would read as that end mark.
bool SetWriter::flushChunk(bool last) {
  Impl& d = *d_;
  if (d.used > 0) {
    const char* data = d.raw.constData();
    qint64 n = d.used;
    if (d.compressed) {
      // ZSTD_compressBound gives the worst case, so incompressible data still fits in a single
      // call.
      d.out.resize(qsizetype(ZSTD_compressBound(size_t(d.used))));
      const size_t c = ZSTD_compressCCtx(d.cctx, d.out.data(), size_t(d.out.size()), d.raw.constData(), size_t(d.used),
                                         d.level);
      if (ZSTD_isError(c)) return false;
      data = d.out.constData();
      n = qint64(c);
    }
    QByteArray len;
    putU32(&len, quint32(n));
    // The hash takes the prefix and the bytes as stored, after compression; SetReader::fill must
    // feed it in the same order.
    XXH3_64bits_update(d.hash, len.constData(), 4);
    XXH3_64bits_update(d.hash, data, size_t(n));
    if (d.file->write(len) != 4 || d.file->write(data, n) != n) return false;
    stored_ += 4 + n;
    d.used = 0;
  }
  if (last) {
    QByteArray zero;
    putU32(&zero, 0);
    XXH3_64bits_update(d.hash, zero.constData(), 4);
    if (d.file->write(zero) != 4) return false;
    stored_ += 4;
  }
  return true;
}

// 600 KiB fed to an uncompressed set flushes at 256 and 512 KiB and leaves 88 KiB for finish(). A
// failed flush is remembered, so later calls refuse to go on with a broken set.
bool SetWriter::write(const char* data, qint64 size) {
  Impl& d = *d_;
  if (d.failed) return false;
  while (size > 0) {
    const qint64 n = std::min<qint64>(size, d.chunk - d.used);
    std::memcpy(d.raw.data() + d.used, data, size_t(n));
    d.used += n;
    data += n;
    size -= n;
    raw_ += n;
    if (d.used == d.chunk && !flushChunk(false)) {
      d.failed = true;
      return false;
    }
  }
  return true;
}

// Call once, after the last write(). The flush must come before the trailer is built, as it
// completes both the hash and stored_, which counts the prefixes and the end mark: the 600 KiB
// above give 614400 + 3 * 4 + 4 = 614416.
bool SetWriter::finish(const QDateTime& finished, qint64 pagesInSet) {
  Impl& d = *d_;
  if (d.failed || !flushChunk(true)) return false;
  QByteArray t(kEndMagic, 8);
  putU64(&t, quint64(stored_));
  putU64(&t, quint64(raw_));
  putU64(&t, quint64(finished.toMSecsSinceEpoch()));
  putU64(&t, quint64(pagesInSet));
  putU64(&t, XXH3_64bits_digest(d.hash));
  putU64(&t, XXH3_64bits(t.constData(), size_t(t.size())));
  return d.file->write(t) == t.size();
}

// ---- reader ------------------------------------------------------------------

struct SetReader::Impl {
  QFile* file = nullptr;
  SetHeader header;
  ZSTD_DCtx* dctx = nullptr;
  XXH3_state_t* hash = nullptr;
  QByteArray stored, raw;
  qint64 rawPos = 0;
  qint64 pos = 0;  // in the file
  qint64 rawTotal = 0, storedTotal = 0;
  bool done = false;
  ~Impl() {
    if (dctx) ZSTD_freeDCtx(dctx);
    if (hash) XXH3_freeState(hash);
  }
};

// The header must come from listSets: its payload and end offsets steer the reading.
SetReader::SetReader(QFile& file, const SetHeader& header) : d_(std::make_unique<Impl>()) {
  d_->file = &file;
  d_->header = header;
  d_->pos = header.payloadOffset;
  d_->hash = XXH3_createState();
  XXH3_64bits_reset(d_->hash);
  if (header.compressed) d_->dctx = ZSTD_createDCtx();
}

SetReader::~SetReader() = default;

qint64 SetReader::fill() {
  Impl& d = *d_;
  if (error_ != SetError::None) return -1;
  auto fail = [this](SetError e) {
    error_ = e;
    return qint64(-1);
  };
  // Loops rather than tests once, so a chunk that unpacks to nothing is passed over and not taken
  // for the end.
  while (d.rawPos == d.raw.size()) {
    if (d.done) return 0;
    char l[4];
    // Seeks to its own position each time, so other use of the same QFile between calls does no
    // harm.
    if (!d.file->seek(d.pos) || !readExactly(*d.file, l, 4)) return fail(SetError::Truncated);
    const qint64 n = getU32(l);
    XXH3_64bits_update(d.hash, l, 4);
    d.pos += 4;
    d.storedTotal += 4;
    if (n == 0) {
      char t[kTrailer];
      if (!readExactly(*d.file, t, kTrailer)) return fail(SetError::Truncated);
      // The end is reported only if the trailer is intact and its hash and both sizes agree with
      // what was read.
      if (std::memcmp(t, kEndMagic, 8) != 0 || XXH3_64bits(t, kTrailer - 8) != getU64(t + kTrailer - 8) ||
          getU64(t + 40) != XXH3_64bits_digest(d.hash) || qint64(getU64(t + 8)) != d.storedTotal ||
          qint64(getU64(t + 16)) != d.rawTotal)
        return fail(SetError::Damaged);
      d.done = true;
      return 0;
    }
    if (n > kMaxChunk || d.pos + n > d.header.endOffset) return fail(SetError::Damaged);
    d.stored.resize(n);
    if (!readExactly(*d.file, d.stored.data(), n)) return fail(SetError::Truncated);
    XXH3_64bits_update(d.hash, d.stored.constData(), size_t(n));
    d.pos += n;
    d.storedTotal += n;
    if (d.header.compressed) {
      if (!d.dctx) return fail(SetError::Io);
      // Also the limit for one frame: zstd reports an error if it unpacks to more, and that
      // becomes Damaged. Lowering kRawChunk would make sets already written with larger chunks
      // unreadable.
      d.raw.resize(kRawChunk);
      const size_t r = ZSTD_decompressDCtx(d.dctx, d.raw.data(), size_t(d.raw.size()), d.stored.constData(), size_t(n));
      if (ZSTD_isError(r)) return fail(SetError::Damaged);
      d.raw.resize(qsizetype(r));
    } else {
      // The used-up raw buffer becomes the next `stored`, so its memory can be reused.
      d.raw.swap(d.stored);
    }
    d.rawPos = 0;
    d.rawTotal += d.raw.size();
  }
  return d.raw.size() - d.rawPos;
}

// May return less than `max`, as it never crosses a chunk boundary; callers that need an exact
// count must loop.
qint64 SetReader::read(char* out, qint64 max) {
  const qint64 waiting = fill();
  if (waiting <= 0) return waiting;
  Impl& d = *d_;
  const qint64 n = std::min<qint64>(max, waiting);
  std::memcpy(out, d.raw.constData() + d.rawPos, size_t(n));
  d.rawPos += n;
  return n;
}

qint64 SetReader::takeChunk(QByteArray* buffer) {
  const qint64 waiting = fill();
  if (waiting <= 0) return waiting;
  Impl& d = *d_;
  if (d.rawPos == 0) {
    // The whole chunk: the buffers change hands, nothing is copied.
    buffer->swap(d.raw);
    // Set after the swap, from the size of the caller's old buffer now held in raw, so that those
    // bytes count as consumed and the next fill() loads a chunk.
    d.rawPos = d.raw.size();
  } else {
    *buffer = QByteArray(d.raw.constData() + d.rawPos, waiting);
    d.rawPos = d.raw.size();
  }
  return waiting;
}

}  // namespace sqlsrv::backupfile
