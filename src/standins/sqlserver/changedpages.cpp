#include "standins/sqlserver/changedpages.h"
#include "platform/fdio.h"

#include <sqlite3.h>
#include <xxhash.h>

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace sqlsrv::changedpages {

namespace {

// ---- the map file ------------------------------------------------------------
// 128-byte header, then the bitmap. Machine-local state, in host byte order:
//   0 "ZQPGMAP1"   8 u32 flags (1: trusted)   16 base set identifier (40 bytes)
//   56 the file as the last tracked writer left it: u64 device, u64 inode,
//   i64 size, i64 change time (s), i64 change time (ns), u32 change counter

constexpr char kMagic[8] = {'Z', 'Q', 'P', 'G', 'M', 'A', 'P', '1'};
constexpr off_t kHeader = 128;
constexpr off_t kFlagsAt = 8, kGuidAt = 16, kGuidBytes = 40, kStateAt = 56;
constexpr std::uint32_t kTrusted = 1;
const char kSuffix[] = "-zqpages";

struct FileState {
  std::uint64_t dev = 0, ino = 0;
  std::int64_t size = 0, ctimeSec = 0, ctimeNsec = 0;
  std::uint32_t counter = 0;
  bool operator==(const FileState&) const = default;
};
constexpr size_t kStateBytes = 44;

void putState(char* p, const FileState& s) {
  std::memcpy(p, &s.dev, 8);
  std::memcpy(p + 8, &s.ino, 8);
  std::memcpy(p + 16, &s.size, 8);
  std::memcpy(p + 24, &s.ctimeSec, 8);
  std::memcpy(p + 32, &s.ctimeNsec, 8);
  std::memcpy(p + 40, &s.counter, 4);
}

FileState getState(const char* p) {
  FileState s;
  std::memcpy(&s.dev, p, 8);
  std::memcpy(&s.ino, p + 8, 8);
  std::memcpy(&s.size, p + 16, 8);
  std::memcpy(&s.ctimeSec, p + 24, 8);
  std::memcpy(&s.ctimeNsec, p + 32, 8);
  std::memcpy(&s.counter, p + 40, 4);
  return s;
}

// The file as it is now, by its path (never through a descriptor of it).
bool stateOf(const std::string& path, std::uint32_t counter, FileState* s) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  s->dev = std::uint64_t(st.st_dev);
  s->ino = std::uint64_t(st.st_ino);
  s->size = std::int64_t(st.st_size);
  s->ctimeSec = std::int64_t(st.st_ctim.tv_sec);
  s->ctimeNsec = std::int64_t(st.st_ctim.tv_nsec);
  s->counter = counter;
  return true;
}

using plat::preadAll;
using plat::pwriteAll;

struct Header {
  std::uint32_t flags = 0;
  std::string guid;
  FileState state;
};

bool readHeader(int fd, Header* h) {
  char b[kHeader];
  if (!preadAll(fd, b, size_t(kHeader), 0) || std::memcmp(b, kMagic, 8) != 0) return false;
  std::memcpy(&h->flags, b + kFlagsAt, 4);
  h->guid.assign(b + kGuidAt, strnlen(b + kGuidAt, size_t(kGuidBytes)));
  h->state = getState(b + kStateAt);
  return true;
}

std::uint32_t bigEndian32(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// ---- the tracking layer over SQLite's file system ------------------------------

sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;
sqlite3_io_methods g_methods[4];

// What a database file tracks while its connection holds the exclusive lock.
struct Tracking {
  std::string dbPath, mapPath;
  int fd = -1;         // the map, open only while tracking a transaction
  bool dirty = false;  // bits written since the map was last flushed
  std::int64_t startSize = 0, maxEnd = 0;
  std::unordered_map<std::int64_t, unsigned char> known;  // bitmap bytes as written this transaction
  // The page checksums, as the file's header page last read or written says.
  int pageSize = 0;
  bool sums = false;
  bool raw = false;  // opened to copy the bytes as they are (unchecked)
  int lock = SQLITE_LOCK_NONE;  // the connection's lock on the file
  bool checkpoint = false;      // tracking a write outside the exclusive lock, until the next flush
};

// The damaged page the last read of this thread found.
thread_local std::optional<PageDamage> t_damage;

std::uint64_t pageSum(const unsigned char* page, int pageSize) { return XXH3_64bits(page, size_t(pageSize - kSumBytes)); }

std::uint64_t storedSum(const unsigned char* page, int pageSize) {
  std::uint64_t v = 0;
  for (int i = 0; i < kSumBytes; ++i) v |= std::uint64_t(page[pageSize - kSumBytes + i]) << (8 * i);
  return v;
}

void learnHeader(Tracking* t, const void* data, int n, sqlite3_int64 at) {
  if (at != 0 || n < 100) return;
  const auto* p = static_cast<const unsigned char*>(data);
  if (std::memcmp(p, "SQLite format 3", 16) != 0) return;
  t->pageSize = pageSizeOf(p);
  t->sums = pageSumsOn(p);
}

struct TrackedFile {
  sqlite3_file base;
  sqlite3_file* real;
  Tracking* t;
};

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<TrackedFile*>(f)->real; }
Tracking* trackingOf(sqlite3_file* f) { return reinterpret_cast<TrackedFile*>(f)->t; }

std::uint32_t counterOf(sqlite3_file* real) {
  unsigned char b[4] = {0, 0, 0, 0};
  // A file shorter than its header reads as zeros (SQLite's short read).
  real->pMethods->xRead(real, b, 4, 24);
  return bigEndian32(b);
}

// The map cannot be kept up to date: it goes, and a differential compares
// every slice until the next full backup starts a new one.
void dropMap(Tracking* t) {
  ::unlink(t->mapPath.c_str());
  if (t->fd >= 0) ::close(t->fd);
  t->fd = -1;
}

// Marks stretches [first, last] in the map before they are written.
bool mark(Tracking* t, std::int64_t first, std::int64_t last) {
  if (last < first) return true;
  const std::int64_t b0 = first / 8, b1 = last / 8;
  std::vector<char> bytes(size_t(b1 - b0 + 1), 0);
  bool haveAll = true;
  for (std::int64_t b = b0; b <= b1 && haveAll; ++b) {
    const auto it = t->known.find(b);
    if (it == t->known.end()) haveAll = false;
    else bytes[size_t(b - b0)] = char(it->second);
  }
  if (!haveAll) {
    std::fill(bytes.begin(), bytes.end(), 0);
    const ssize_t r = ::pread(t->fd, bytes.data(), bytes.size(), kHeader + b0);
    if (r < 0) return false;  // a short read is the unmarked end of the map
  }
  bool changed = false;
  for (std::int64_t u = first; u <= last; ++u) {
    char& c = bytes[size_t(u / 8 - b0)];
    const char bit = char(1 << (u % 8));
    if (!(c & bit)) {
      c = char(c | bit);
      changed = true;
    }
  }
  if (changed) {
    if (!pwriteAll(t->fd, bytes.data(), bytes.size(), kHeader + b0)) return false;
    t->dirty = true;
  }
  if (bytes.size() <= 64)
    for (std::int64_t b = b0; b <= b1; ++b) t->known[b] = static_cast<unsigned char>(bytes[size_t(b - b0)]);
  return true;
}

// The connection now holds the exclusive lock: track this transaction when
// the map is trusted and the file is as the last tracked writer left it;
// otherwise nobody may trust the map again.
void begin(Tracking* t, sqlite3_file* real) {
  const int fd = ::open(t->mapPath.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  Header h;
  FileState now;
  if (!readHeader(fd, &h) || !(h.flags & kTrusted)) {
    ::close(fd);
    return;
  }
  if (!stateOf(t->dbPath, counterOf(real), &now) || !(now == h.state)) {
    const std::uint32_t untrusted = 0;
    const bool ok = pwriteAll(fd, reinterpret_cast<const char*>(&untrusted), 4, kFlagsAt) && ::fdatasync(fd) == 0;
    ::close(fd);
    if (!ok) ::unlink(t->mapPath.c_str());
    return;
  }
  t->fd = fd;
  t->dirty = false;
  t->startSize = now.size;
  t->maxEnd = 0;
  t->known.clear();
}

// Before the exclusive lock goes: the map records the file as this
// transaction left it.
void finish(Tracking* t, sqlite3_file* real) {
  FileState now;
  char b[kStateBytes];
  const bool ok = (!t->dirty || ::fdatasync(t->fd) == 0) && stateOf(t->dbPath, counterOf(real), &now) &&
                  (putState(b, now), pwriteAll(t->fd, b, kStateBytes, kStateAt));
  if (!ok) {
    dropMap(t);
    return;
  }
  ::close(t->fd);
  t->fd = -1;
  t->known.clear();
}

int tClose(sqlite3_file* f) {
  Tracking* t = trackingOf(f);
  if (t) {
    if (t->fd >= 0) ::close(t->fd);
    delete t;
    reinterpret_cast<TrackedFile*>(f)->t = nullptr;
  }
  sqlite3_file* r = realOf(f);
  return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}
int tRead(sqlite3_file* f, void* out, int n, sqlite3_int64 at) {
  const int rc = realOf(f)->pMethods->xRead(realOf(f), out, n, at);
  Tracking* t = trackingOf(f);
  if (rc != SQLITE_OK || !t) return rc;
  learnHeader(t, out, n, at);
  // A whole page read from the file is checked against its checksum.
  if (t->sums && !t->raw && n == t->pageSize && at % n == 0) {
    const auto* p = static_cast<const unsigned char*>(out);
    const std::uint64_t actual = pageSum(p, n), expected = storedSum(p, n);
    if (actual != expected) {
      t_damage = PageDamage{QFile::decodeName(QByteArray::fromStdString(t->dbPath)), at / n, expected, actual};
      return SQLITE_IOERR_DATA;
    }
  }
  return rc;
}
int tWrite(sqlite3_file* f, const void* data, int n, sqlite3_int64 at) {
  Tracking* t = trackingOf(f);
  // A file in write-ahead-log mode is written without the exclusive lock:
  // by a checkpoint, which copies committed pages from the log into the
  // file (one checkpoint at a time, and no other writer of the file) and
  // flushes the file at its end. It is tracked from its first write to that
  // flush, as a transaction is from lock to unlock.
  if (t && t->fd < 0 && t->lock < SQLITE_LOCK_EXCLUSIVE && !t->checkpoint) {
    t->checkpoint = true;
    begin(t, realOf(f));
  }
  if (t) {
    learnHeader(t, data, n, at);
    // A whole page carries its checksum in the bytes SQLite reserves at its
    // end for the file layer.
    if (t->sums && n == t->pageSize && at % n == 0) {
      auto* p = static_cast<unsigned char*>(const_cast<void*>(data));
      const std::uint64_t sum = pageSum(p, n);
      for (int i = 0; i < kSumBytes; ++i) p[n - kSumBytes + i] = static_cast<unsigned char>(sum >> (8 * i));
    }
  }
  if (t && t->fd >= 0 && n > 0) {
    if (!mark(t, at / kUnit, (at + n - 1) / kUnit)) dropMap(t);
    t->maxEnd = std::max<std::int64_t>(t->maxEnd, at + n);
  }
  return realOf(f)->pMethods->xWrite(realOf(f), data, n, at);
}
int tTruncate(sqlite3_file* f, sqlite3_int64 size) {
  Tracking* t = trackingOf(f);
  if (t && t->fd < 0 && t->lock < SQLITE_LOCK_EXCLUSIVE && !t->checkpoint) {  // as tWrite
    t->checkpoint = true;
    begin(t, realOf(f));
  }
  if (t && t->fd >= 0) {
    // What lay past the new end is gone: if the file grows again, those
    // stretches hold whatever comes, so they count as changed.
    const std::int64_t end = std::max(t->startSize, t->maxEnd);
    if (end > size && !mark(t, size / kUnit, (end - 1) / kUnit)) dropMap(t);
  }
  return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
int tSync(sqlite3_file* f, int flags) {
  Tracking* t = trackingOf(f);
  // The marks reach the disk before the pages they announce.
  if (t && t->fd >= 0 && t->dirty) {
    if (::fdatasync(t->fd) == 0) t->dirty = false;
    else dropMap(t);
  }
  const int rc = realOf(f)->pMethods->xSync(realOf(f), flags);
  if (t && t->checkpoint) {
    if (t->fd >= 0) {
      if (rc == SQLITE_OK) finish(t, realOf(f));
      else dropMap(t);
    }
    t->checkpoint = false;
  }
  return rc;
}
int tFileSize(sqlite3_file* f, sqlite3_int64* size) { return realOf(f)->pMethods->xFileSize(realOf(f), size); }
int tLock(sqlite3_file* f, int level) {
  const int rc = realOf(f)->pMethods->xLock(realOf(f), level);
  Tracking* t = trackingOf(f);
  if (rc == SQLITE_OK && t) t->lock = std::max(t->lock, level);
  if (rc == SQLITE_OK && level == SQLITE_LOCK_EXCLUSIVE && t && t->fd < 0) begin(t, realOf(f));
  return rc;
}
int tUnlock(sqlite3_file* f, int level) {
  Tracking* t = trackingOf(f);
  if (t && t->fd >= 0 && level < SQLITE_LOCK_EXCLUSIVE) finish(t, realOf(f));
  if (t) {
    t->lock = std::min(t->lock, level);
    t->checkpoint = false;
  }
  return realOf(f)->pMethods->xUnlock(realOf(f), level);
}
int tCheckReserved(sqlite3_file* f, int* out) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out); }
int tFileControl(sqlite3_file* f, int op, void* arg) { return realOf(f)->pMethods->xFileControl(realOf(f), op, arg); }
int tSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int tDevice(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }
int tShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, out);
}
int tShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void tShmBarrier(sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
int tShmUnmap(sqlite3_file* f, int deleteFlag) { return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag); }
int tFetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
  // Pages with checksums are read through tRead, which checks them.
  Tracking* t = trackingOf(f);
  if (t && t->sums && !t->raw) {
    *out = nullptr;
    return SQLITE_OK;
  }
  return realOf(f)->pMethods->xFetch(realOf(f), at, n, out);
}
int tUnfetch(sqlite3_file* f, sqlite3_int64 at, void* p) { return realOf(f)->pMethods->xUnfetch(realOf(f), at, p); }

int vOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  auto* tf = reinterpret_cast<TrackedFile*>(f);
  tf->base.pMethods = nullptr;
  tf->real = reinterpret_cast<sqlite3_file*>(tf + 1);
  tf->t = nullptr;
  const int rc = g_real->xOpen(g_real, name, tf->real, flags, outFlags);
  if (rc != SQLITE_OK || !tf->real->pMethods) {
    if (tf->real->pMethods) tf->real->pMethods->xClose(tf->real);
    return rc == SQLITE_OK ? SQLITE_CANTOPEN : rc;
  }
  tf->base.pMethods = &g_methods[std::min(tf->real->pMethods->iVersion, 3)];
  if ((flags & SQLITE_OPEN_MAIN_DB) && name && *name) {
    tf->t = new Tracking;
    tf->t->dbPath = name;
    tf->t->mapPath = tf->t->dbPath + kSuffix;
    tf->t->raw = sqlite3_uri_boolean(name, kRawParameter, 0) != 0;
  }
  return SQLITE_OK;
}
int vDelete(sqlite3_vfs*, const char* name, int syncDir) { return g_real->xDelete(g_real, name, syncDir); }
int vAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return g_real->xAccess(g_real, name, flags, out); }
int vFullPathname(sqlite3_vfs*, const char* name, int n, char* out) { return g_real->xFullPathname(g_real, name, n, out); }
void* vDlOpen(sqlite3_vfs*, const char* name) { return g_real->xDlOpen(g_real, name); }
void vDlError(sqlite3_vfs*, int n, char* out) { g_real->xDlError(g_real, n, out); }
void (*vDlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return g_real->xDlSym(g_real, h, sym); }
void vDlClose(sqlite3_vfs*, void* h) { g_real->xDlClose(g_real, h); }
int vRandomness(sqlite3_vfs*, int n, char* out) { return g_real->xRandomness(g_real, n, out); }
int vSleep(sqlite3_vfs*, int us) { return g_real->xSleep(g_real, us); }
int vCurrentTime(sqlite3_vfs*, double* out) { return g_real->xCurrentTime(g_real, out); }
int vGetLastError(sqlite3_vfs*, int n, char* out) {
  return g_real->xGetLastError ? g_real->xGetLastError(g_real, n, out) : 0;
}
int vCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return g_real->xCurrentTimeInt64(g_real, out); }
int vSetSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr p) { return g_real->xSetSystemCall(g_real, name, p); }
sqlite3_syscall_ptr vGetSystemCall(sqlite3_vfs*, const char* name) { return g_real->xGetSystemCall(g_real, name); }
const char* vNextSystemCall(sqlite3_vfs*, const char* name) { return g_real->xNextSystemCall(g_real, name); }

void installOnce() {
  g_real = sqlite3_vfs_find(nullptr);
  if (!g_real) return;
  for (int v = 1; v <= 3; ++v) {
    sqlite3_io_methods& m = g_methods[v];
    m.iVersion = v;
    m.xClose = tClose;
    m.xRead = tRead;
    m.xWrite = tWrite;
    m.xTruncate = tTruncate;
    m.xSync = tSync;
    m.xFileSize = tFileSize;
    m.xLock = tLock;
    m.xUnlock = tUnlock;
    m.xCheckReservedLock = tCheckReserved;
    m.xFileControl = tFileControl;
    m.xSectorSize = tSectorSize;
    m.xDeviceCharacteristics = tDevice;
    if (v >= 2) {
      m.xShmMap = tShmMap;
      m.xShmLock = tShmLock;
      m.xShmBarrier = tShmBarrier;
      m.xShmUnmap = tShmUnmap;
    }
    if (v >= 3) {
      m.xFetch = tFetch;
      m.xUnfetch = tUnfetch;
    }
  }
  g_methods[0] = g_methods[1];
  g_vfs = *g_real;
  g_vfs.iVersion = std::min(g_real->iVersion, 3);
  g_vfs.szOsFile = int(sizeof(TrackedFile)) + g_real->szOsFile;
  g_vfs.pNext = nullptr;
  g_vfs.zName = "zqtrack";
  g_vfs.pAppData = nullptr;
  g_vfs.xOpen = vOpen;
  g_vfs.xDelete = vDelete;
  g_vfs.xAccess = vAccess;
  g_vfs.xFullPathname = vFullPathname;
  g_vfs.xDlOpen = vDlOpen;
  g_vfs.xDlError = vDlError;
  g_vfs.xDlSym = vDlSym;
  g_vfs.xDlClose = vDlClose;
  g_vfs.xRandomness = vRandomness;
  g_vfs.xSleep = vSleep;
  g_vfs.xCurrentTime = vCurrentTime;
  g_vfs.xGetLastError = vGetLastError;
  if (g_vfs.iVersion >= 2) g_vfs.xCurrentTimeInt64 = vCurrentTimeInt64;
  if (g_vfs.iVersion >= 3) {
    g_vfs.xSetSystemCall = vSetSystemCall;
    g_vfs.xGetSystemCall = vGetSystemCall;
    g_vfs.xNextSystemCall = vNextSystemCall;
  }
  sqlite3_vfs_register(&g_vfs, 1);
}

}  // namespace

void install() {
  static std::once_flag once;
  std::call_once(once, installOnce);
}

QString mapPathFor(const QString& dataFile) { return dataFile + QLatin1String(kSuffix); }

bool reset(const QString& dataFile, const QString& baseGuid, std::uint32_t changeCounter) {
  const QByteArray guid = baseGuid.toLatin1();
  FileState now;
  if (guid.size() > kGuidBytes || !stateOf(QFile::encodeName(dataFile).toStdString(), changeCounter, &now)) return false;
  char h[kHeader] = {};
  std::memcpy(h, kMagic, 8);
  std::memcpy(h + kFlagsAt, &kTrusted, 4);
  std::memcpy(h + kGuidAt, guid.constData(), size_t(guid.size()));
  putState(h + kStateAt, now);
  const QByteArray path = QFile::encodeName(mapPathFor(dataFile));
  const QByteArray temp = path + ".new-" + QByteArray::number(::getpid());
  const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool ok = pwriteAll(fd, h, size_t(kHeader), 0) && ::fdatasync(fd) == 0;
  ::close(fd);
  if (!ok || ::rename(temp.constData(), path.constData()) != 0) {
    ::unlink(temp.constData());
    return false;
  }
  const int dir = ::open(QFile::encodeName(QFileInfo(dataFile).path()).constData(), O_RDONLY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

std::optional<QByteArray> changedSince(const QString& dataFile, const QString& baseGuid, std::uint32_t changeCounter) {
  QFile f(mapPathFor(dataFile));
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  Header h;
  FileState now;
  if (!readHeader(f.handle(), &h) || !(h.flags & kTrusted) || baseGuid.isEmpty() || h.guid != baseGuid.toStdString() ||
      !stateOf(QFile::encodeName(dataFile).toStdString(), changeCounter, &now) || !(now == h.state))
    return std::nullopt;
  if (!f.seek(kHeader)) return std::nullopt;
  return f.readAll();
}

QList<Run> runsToRead(const QByteArray& map, std::int64_t fileBytes, std::int64_t baseBytes, std::int64_t maxRun) {
  QList<Run> runs;
  for (std::int64_t u = 0; u * kUnit < fileBytes; ++u) {
    const std::int64_t at = u * kUnit;
    if (at + kUnit <= baseBytes && !isMarked(map, u)) continue;
    const std::int64_t n = std::min(kUnit, fileBytes - at);
    if (!runs.isEmpty() && runs.last().offset + runs.last().length == at && runs.last().length + n <= maxRun)
      runs.last().length += n;
    else runs.append({at, n});
  }
  return runs;
}

void forget(const QString& dataFile) { QFile::remove(mapPathFor(dataFile)); }

// ---- page checksums ------------------------------------------------------------

int pageSizeOf(const unsigned char* header) {
  const int ps = (header[16] << 8) | header[17];
  return ps == 1 ? 65536 : ps;
}

bool pageSumsOn(const unsigned char* header) {
  const std::uint32_t id = (std::uint32_t(header[68]) << 24) | (std::uint32_t(header[69]) << 16) |
                           (std::uint32_t(header[70]) << 8) | header[71];
  const int ps = pageSizeOf(header);
  return header[20] == kSumBytes && id == kSumsId && ps >= 512 && ps <= 65536 && (ps & (ps - 1)) == 0;
}

bool pageSound(const char* page, int pageSize, std::uint64_t* expected, std::uint64_t* actual) {
  const auto* p = reinterpret_cast<const unsigned char*>(page);
  const std::uint64_t a = pageSum(p, pageSize), e = storedSum(p, pageSize);
  if (expected) *expected = e;
  if (actual) *actual = a;
  return a == e;
}

bool enablePageSums(sqlite3* db) {
  sqlite3_stmt* st = nullptr;
  bool empty = false;
  if (sqlite3_prepare_v2(db, "PRAGMA main.page_count", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    empty = sqlite3_column_int64(st, 0) == 0;
  sqlite3_finalize(st);
  if (!empty) return false;
  int reserve = kSumBytes;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve) != SQLITE_OK) return false;
  const std::string sql = "PRAGMA main.application_id = " + std::to_string(kSumsId);
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::optional<PageDamage> takeDamage() {
  std::optional<PageDamage> d;
  d.swap(t_damage);
  return d;
}

QList<PageDamage> damagedPages(const QString& dataFile, QString* error) {
  QList<PageDamage> found;
  sqlite3* db = nullptr;
  const QByteArray path = QFile::encodeName(dataFile);
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    if (db) {
      sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
      sqlite3_close_v2(db);
    }
    return found;
  };
  if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    return fail(QString::fromUtf8(sqlite3_errmsg(db)));
  sqlite3_busy_timeout(db, 60000);
  // The pages of one committed state: read under SQLite's shared lock.
  takeDamage();
  const int rc = sqlite3_exec(db, "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    if (std::optional<PageDamage> d = takeDamage()) {
      found << *d;  // the header page itself
      return fail(QString());
    }
    return fail(QString::fromUtf8(sqlite3_errmsg(db)));
  }
  sqlite3_file* file = nullptr;
  sqlite3_int64 size = 0;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
      file->pMethods->xFileSize(file, &size) != SQLITE_OK)
    return fail(QString::fromUtf8(sqlite3_errmsg(db)));
  std::vector<unsigned char> header(100);
  if (size < 100 || file->pMethods->xRead(file, header.data(), 100, 0) != SQLITE_OK || !pageSumsOn(header.data()))
    return fail(QString());
  const int ps = pageSizeOf(header.data());
  std::vector<char> page(size_t(ps), 0);
  for (sqlite3_int64 at = 0; at + ps <= size; at += ps) {
    if (file->pMethods->xRead(file, page.data(), ps, at) == SQLITE_OK) continue;
    if (std::optional<PageDamage> d = takeDamage()) found << *d;
    else return fail(QString::fromUtf8(sqlite3_errmsg(db)));
  }
  return fail(QString());
}

}  // namespace sqlsrv::changedpages
