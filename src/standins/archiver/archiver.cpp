/*
 * Carries out a RAR-style command line on ZIP data: parseCommandLine fills the options and run
 * starts adding, extracting, listing or testing, with messages sent to a callback and the outcome
 * returned as an exit code. Adding gathers the sources, keeps one per stored name, writes
 * temporary volumes through a VolumeWriter and gives them their final names at the end. For
 * reading, volumesOf finds the volumes and VolumeReader presents them to libarchive as one
 * seekable file. When sources are to be deleted, the new volumes are first read back and synced to
 * disk.
 */
#include "standins/archiver/archiver.h"

#include "platform/cp1252.h"
#include "platform/filefinder.h"
#include "platform/rutawindows.h"
#include "platform/settingsfile.h"
#include "standins/archiver/volumeio.h"
#include "standins/archiver/zipformat.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace archiver {

namespace {

// 1 MiB: the size of the read buffers here, and the amount of central directory gathered before it
// is written out.
constexpr qint64 kBuffer = 1 << 20;

using Out = std::function<void(const QString&)>;

// With these deleters the many early returns below release the libarchive handle without further
// code.
struct ReadDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};
using ReadPtr = std::unique_ptr<archive, ReadDeleter>;
using WritePtr = std::unique_ptr<archive, WriteDeleter>;

QString libError(archive* a) {
  // libarchive returns null here when it has recorded no message.
  const char* e = archive_error_string(a);
  return e ? QString::fromUtf8(e) : QStringLiteral("unknown error");
}

// Also used on a folder, where syncing puts renamed entries on disk. A folder cannot be opened for
// writing, so the descriptor is read-only, which is enough for fsync.
bool syncFile(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// ---- volumes ---------------------------------------------------------------

QString archiveBase(const QString& archive) {
  // Gives the path without its volume ending, so a whole archive and its parts share one base:
  // "/d/copia.part02.rar" and "/d/copia.rar" both become "/d/copia". Any other extension stays in
  // the name.
  const QFileInfo fi(archive);
  QString name = fi.fileName();
  static const QRegularExpression part(QStringLiteral("\\.part\\d+\\.rar$"), QRegularExpression::CaseInsensitiveOption);
  name.remove(part);
  if (name.endsWith(QStringLiteral(".rar"), Qt::CaseInsensitive)) name.chop(4);
  return fi.path() + u'/' + name;
}

using io::ReadAhead;
using io::VolumeWriter;

// Reads a list of volumes as one file, with seeking (the ZIP reader goes to
// the central directory at the end first).
struct VolumeReader {
  QStringList paths;
  QList<qint64> starts;  // offset of each volume
  qint64 total = 0;
  qint64 pos = 0;
  int open = -1;
  QFile file;
  QByteArray buf = QByteArray(kBuffer, Qt::Uninitialized);

  // Must succeed before the reader is opened. Volumes of 100, 100 and 30 bytes give the starts 0,
  // 100 and 200 and a total of 230. A missing volume gives false.
  bool init() {
    for (const QString& p : paths) {
      starts << total;
      const QFileInfo fi(p);
      if (!fi.isFile()) return false;
      total += fi.size();
    }
    return true;
  }

  static la_ssize_t read(archive* a, void* self, const void** out) {
    auto* r = static_cast<VolumeReader*>(self);
    if (r->pos >= r->total) return 0;
    // The volume is the last one that starts at or before the position. With starts 0, 100 and
    // 200, position 150 finds index 2 as the first start beyond it, so volume 1 is read from
    // offset 50.
    int v = int(std::upper_bound(r->starts.begin(), r->starts.end(), r->pos) - r->starts.begin()) - 1;
    if (v != r->open) {
      r->file.close();
      r->file.setFileName(r->paths.at(v));
      if (!r->file.open(QIODevice::ReadOnly)) {
        archive_set_error(a, EIO, "cannot open volume");
        return -1;
      }
      r->open = v;
    }
    const qint64 off = r->pos - r->starts.at(v);
    // Seeking and skipping change only the joined position, so the real file is moved here, when
    // data is wanted.
    if (r->file.pos() != off && !r->file.seek(off)) return -1;
    // A read stops at the end of its volume; the next call finds the following volume through the
    // new position.
    const qint64 n = r->file.read(r->buf.data(), r->buf.size());
    if (n < 0) return -1;
    if (n == 0) return 0;  // a volume shorter than when it was listed
    r->pos += n;
    *out = r->buf.constData();
    return la_ssize_t(n);
  }

  static la_int64_t seek(archive*, void* self, la_int64_t offset, int whence) {
    auto* r = static_cast<VolumeReader*>(self);
    // An offset from the end is normally negative: with a total of 230, -22 leads to 208. The
    // total itself is allowed as a position, and a read there reports the end.
    qint64 to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? r->pos + offset : r->total + offset;
    if (to < 0 || to > r->total) return ARCHIVE_FATAL;
    r->pos = to;
    return to;
  }

  static la_int64_t skip(archive*, void* self, la_int64_t request) {
    auto* r = static_cast<VolumeReader*>(self);
    // Cut at the end of the data; the caller learns from the result how much was really skipped.
    const qint64 n = std::min<qint64>(request, r->total - r->pos);
    r->pos += n;
    return n;
  }
};

// libarchive keeps the address of the reader, so it must outlive the returned handle; callers
// declare it first for that reason. Only the seekable ZIP format is enabled, so other data fails
// to open. On failure the message is stored and null returned.
ReadPtr openReader(VolumeReader& vr, QString* error) {
  ReadPtr a(archive_read_new());
  archive_read_support_format_zip_seekable(a.get());
  archive_read_set_read_callback(a.get(), &VolumeReader::read);
  archive_read_set_seek_callback(a.get(), &VolumeReader::seek);
  archive_read_set_skip_callback(a.get(), &VolumeReader::skip);
  archive_read_set_callback_data(a.get(), &vr);
  if (archive_read_open1(a.get()) != ARCHIVE_OK) {
    *error = libError(a.get());
    return nullptr;
  }
  return a;
}

// ---- sources ---------------------------------------------------------------

struct Source {
  QString path;  // on disk
  QString name;  // in the archive, "/" separated
};

// Stored names never climb out of the folder they are extracted to.
QString cleanName(QString name) {
  // "../a//./b.txt" becomes "a/b.txt", and a leading "/" disappears too. A name made of nothing
  // but such parts ends up empty, so callers have to skip empty names.
  QStringList parts = name.split(u'/', Qt::SkipEmptyParts);
  parts.removeAll(QStringLiteral("."));
  parts.removeAll(QStringLiteral(".."));
  return parts.join(u'/');
}

// The pattern picks files only; with recursion the folders are entered whatever their names. The
// name prefix grows by one folder per level, so stored names mirror the tree below the starting
// point.
void walk(const QString& folder, const QString& pattern, bool recurse, const QString& namePrefix, QList<Source>* out) {
  for (const QString& n : plat::listFolder(folder, pattern, plat::ListKinds::Files))
    out->append({folder + u'/' + n, cleanName(namePrefix + n)});
  if (!recurse) return;
  for (const QString& d : plat::listFolder(folder, QStringLiteral("*"), plat::ListKinds::Folders)) {
    if (QFileInfo(folder + u'/' + d).isSymLink()) continue;  // no loops through links
    walk(folder + u'/' + d, pattern, recurse, namePrefix + d + u'/', out);
  }
}

// The files one argument names. `found` is false when nothing matched.
void collect(const QString& spec, const Options& o, QList<Source>* out, bool* found) {
  // Cases are tried in this order: a mask, an existing folder, a file, and last, with -r, a plain
  // name looked for in the folders below.
  const QString mapped = plat::mapWindowsPath(spec);
  const QString full = QDir::cleanPath(QDir::current().absoluteFilePath(mapped));
  const QFileInfo fi(full);
  // The name a file keeps: without -ep1 the path as given (never absolute);
  // with -ep1 only what lies below the argument's folder.
  QString givenFolder = QFileInfo(mapped).path();
  // QFileInfo gives "." for a path without a folder, which must not become part of the stored
  // name.
  if (givenFolder == u".") givenFolder.clear();
  // An argument mapped to "datos/a.txt" is stored as "datos/a.txt", or with -ep1 as "a.txt".
  const QString prefix = o.excludeBasePath || givenFolder.isEmpty() ? QString() : givenFolder + u'/';
  // The list is shared by all arguments, so a match shows as growth since this point.
  const qsizetype before = out->size();
  const QString pattern = fi.fileName();
  const QString folder = plat::findFolderPath(fi.path());
  if (pattern.contains(u'*') || pattern.contains(u'?')) {
    if (!folder.isEmpty()) walk(folder, pattern, o.recurse, prefix, out);
  } else if (const QString dir = plat::findFolderPath(full); !dir.isEmpty() && QFileInfo(dir).isDir()) {
    // A folder is taken whole even without -r, and its own name stays in front of its files even
    // with -ep1.
    walk(dir, QStringLiteral("*"), true, prefix + QFileInfo(dir).fileName() + u'/', out);
  } else if (!folder.isEmpty()) {
    // The stored name uses the spelling of the file found, not that of the argument.
    if (const QString f = plat::findFile(folder, pattern); !f.isEmpty())
      out->append({f, cleanName(prefix + QFileInfo(f).fileName())});
    else if (o.recurse) walk(folder, pattern, true, prefix, out);
  }
  *found = out->size() > before;
}

bool readList(const QString& spec, QStringList* specs) {
  const QString path = plat::findFilePath(plat::mapWindowsPath(spec));
  // A list file is read as a settings file: a FIFO or a device is refused.
  const std::optional<QByteArray> bytes = path.isEmpty() ? std::nullopt : plat::readSettingsFile(path);
  if (!bytes) return false;
  const QString text = plat::fromCp1252(*bytes);
  for (QString line : text.split(u'\n')) {
    // Trimming also removes the carriage return left by Windows line ends.
    line = line.trimmed();
    if (!line.isEmpty()) specs->append(line);
  }
  return true;
}

// Copies the unpacked data of the current entry; its header must already be written to the target.
// A write that takes fewer bytes than given counts as a failure.
bool copyData(archive* from, archive* to, QString* error) {
  QByteArray buf(kBuffer, Qt::Uninitialized);
  for (;;) {
    const la_ssize_t n = archive_read_data(from, buf.data(), size_t(buf.size()));
    if (n < 0) {
      *error = libError(from);
      return false;
    }
    if (n == 0) return true;
    if (archive_write_data(to, buf.constData(), size_t(n)) != n) {
      *error = libError(to);
      return false;
    }
  }
}

// Reads every entry of the volumes to its end: the ZIP reader checks each
// file's CRC-32 as its data ends.
int testVolumes(const QStringList& volumes, const Out& out, bool list) {
  VolumeReader vr;
  vr.paths = volumes;
  QString error;
  if (!vr.init()) {
    out(QStringLiteral("Cannot open %1").arg(volumes.value(0)));
    return kOpenError;
  }
  ReadPtr a = openReader(vr, &error);
  if (!a) {
    out(QStringLiteral("%1: %2").arg(volumes.value(0), error));
    return kCrcError;
  }
  QByteArray buf(kBuffer, Qt::Uninitialized);
  archive_entry* e = nullptr;
  int rc;
  while ((rc = archive_read_next_header(a.get(), &e)) == ARCHIVE_OK) {
    const QString name = QString::fromUtf8(archive_entry_pathname_utf8(e) ? archive_entry_pathname_utf8(e) : "");
    // The data is read for a listing too, so a damaged entry ends the listing with an error.
    for (;;) {
      const la_ssize_t n = archive_read_data(a.get(), buf.data(), size_t(buf.size()));
      if (n < 0) {
        out(QStringLiteral("%1: %2").arg(name, libError(a.get())));
        return kCrcError;
      }
      if (n == 0) break;
    }
    // The name is filled in last, because a "%1" inside it would otherwise be taken for a place to
    // fill. Sizes are right-aligned to 12 characters.
    out(list ? QStringLiteral("%1 %2").arg(archive_entry_size(e), 12).arg(name)
             : QStringLiteral("Testing %1  OK").arg(name));
  }
  // The loop ends on any result but OK; only the regular end of the archive counts as success.
  if (rc != ARCHIVE_EOF) {
    out(QStringLiteral("%1: %2").arg(volumes.value(0), libError(a.get())));
    return kCrcError;
  }
  return kOk;
}

// The size and time of a source when its reading began: a change by the
// end means that the bytes read for the checksum and the bytes copied into
// the archive may not be the same.
struct FileState {
  qint64 size = 0;
  timespec mtime{};
};

// Asks the open descriptor rather than the path, so the answer concerns the file being read even
// if its name now belongs to another.
bool stateOf(int fd, FileState* s) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  s->size = st.st_size;
  s->mtime = st.st_mtim;
  return true;
}

// A failing query counts as a change. Nanoseconds are compared as well, so a change within the
// same second can be noticed.
bool unchanged(int fd, const FileState& before) {
  FileState now;
  return stateOf(fd, &now) && now.size == before.size && now.mtime.tv_sec == before.mtime.tv_sec &&
         now.mtime.tv_nsec == before.mtime.tv_nsec;
}

QString writeError(const Options& o, const QString& why) {
  return QStringLiteral("Write error in %1: %2").arg(o.archive, why.isEmpty() ? QStringLiteral("unknown error") : why);
}

// The checksum is taken a cache-sized piece at a time, right after it is read.
constexpr qint64 kChunk = 256 << 10;
// The data of files from this size on starts on a page of the volume.
constexpr qint64 kAlignFrom = 1 << 20;
constexpr int kPage = 4096;

// A new archive of stored files, written here rather than by libarchive so
// that the checksum is no longer in the way of the copy: the kernel copies
// each file's data into the volumes on the copier's thread while this one
// reads the same bytes and takes their CRC-32 (libdeflate's, several times
// faster than zlib's); the CRC then goes into the file's local header,
// which went out with a zero in its place. A file whose size or time moved
// meanwhile is a read error: what was copied may not be what was summed.
int writeStored(const QList<Source>& files, const Options& o, VolumeWriter& w, QList<Source>* added, bool* warned,
                const Out& out) {
  auto fail = [&](const QString& why, int code) {
    out(why);
    return code;
  };
  // Kept until the end, since the central directory repeats them after the data of the last file.
  std::vector<zip::Entry> entries;
  QByteArray chunk(kChunk, Qt::Uninitialized);
  for (const Source& s : files) {
    const int fd = ::open(QFile::encodeName(s.path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      out(QStringLiteral("Cannot open %1").arg(s.path));
      *warned = true;
      continue;
    }
    // The copier may still be reading the source: it is closed only after.
    const auto closeSource = qScopeGuard([&] {
      // Runs on each way out of this loop pass, including the failures below.
      w.settle();
      ::close(fd);
    });
    zip::Entry e;
    e.name = s.name.toUtf8();
    FileState before;
    // ZIP holds the name length in 16 bits, so the limit applies to the UTF-8 bytes and not to the
    // characters. Such a file is skipped with a warning and the others go on.
    if (!stateOf(fd, &before) || e.name.size() > zip::kMax16) {
      out(QStringLiteral("Cannot open %1").arg(s.path));
      *warned = true;
      continue;
    }
    e.size = before.size;
    // Taken before the header is written, so it marks where the header begins; the checksum is
    // patched in relative to it.
    e.offset = w.total;
    e.mtime = before.mtime.tv_sec;
    // Up to here a bad file is merely skipped. Once its header is in the archive it cannot be
    // taken back, so any later failure gives up the whole archive.
    if (!w.put(zip::localHeader(e, e.size >= kAlignFrom ? kPage : 0)) || !w.copyFrom(fd, 0, e.size))
      return fail(writeError(o, w.error), kCreateError);
    quint32 crc = 0;
    const bool read = io::crcOfFile(fd, e.size, chunk, &crc);
    // The copy must be over before the file's state is compared, or a change during the rest of
    // the copy would go unnoticed.
    const bool copied = w.settle();
    if (!read || !unchanged(fd, before)) return fail(QStringLiteral("Read error in %1").arg(s.path), kOpenError);
    if (!copied) return fail(writeError(o, w.error), kCreateError);
    e.crc = crc;
    // ZIP numbers are little-endian: a checksum of 0x12345678 is written as 78 56 34 12.
    const char le[4] = {char(crc & 0xFF), char((crc >> 8) & 0xFF), char((crc >> 16) & 0xFF), char(crc >> 24)};
    const QByteArray crcBytes(le, 4);
    if (!w.patch(e.offset + zip::kLocalCrcAt, crcBytes)) return fail(writeError(o, w.error), kCreateError);
    entries.push_back(std::move(e));
    added->append(s);
    out(QStringLiteral("Adding    %1  OK").arg(s.name));
  }
  const qint64 cdOffset = w.total;
  QByteArray cd;
  for (const zip::Entry& e : entries) {
    cd += zip::centralHeader(e);
    // Written in pieces so that an archive of very many files does not hold its whole directory in
    // memory.
    if (cd.size() >= kBuffer) {
      if (!w.put(cd)) return fail(writeError(o, w.error), kCreateError);
      cd.clear();
    }
  }
  // The order counts: the last piece of the directory is written before its length is worked out,
  // so the total already includes it. A directory that starts at 5000 and brings the total to 5300
  // has length 300.
  if (!w.put(cd) || !w.put(zip::endRecords(qint64(entries.size()), cdOffset, w.total - cdOffset)) || !w.finish())
    return fail(writeError(o, w.error), kCreateError);
  return kOk;
}

// Compressed archives, and stored ones that update an existing archive,
// through libarchive's ZIP writer.
int writeThroughLibarchive(const QList<Source>& files, const QHash<QString, qsizetype>& byName, const QStringList& old,
                           const Options& o, VolumeWriter& w, QList<Source>* added, bool* warned, const Out& out) {
  WritePtr a(archive_write_new());
  archive_write_set_format_zip(a.get());
  // Indexed by the -m digit, which the parser limits to 0 to 5: -m3 gives deflate level 6 and -m5
  // level 9. The first value is not used, because method 0 stores.
  static const int levels[] = {0, 1, 3, 6, 8, 9};
  if (o.method == 0) {
    archive_write_set_format_option(a.get(), "zip", "compression", "store");
  } else {
    archive_write_set_format_option(a.get(), "zip", "compression", "deflate");
    archive_write_set_format_option(a.get(), "zip", "compression-level", QByteArray::number(levels[o.method]).constData());
  }
  // Zero turns blocking off: libarchive passes its output on as it comes instead of gathering and
  // padding fixed-size blocks.
  archive_write_set_bytes_per_block(a.get(), 0);
  if (archive_write_open(a.get(), &w, nullptr, &VolumeWriter::write, nullptr) != ARCHIVE_OK) {
    out(QStringLiteral("Cannot create %1: %2").arg(o.archive, libError(a.get())));
    return kCreateError;
  }
  auto fail = [&](const QString& why, int code) {
    out(why);
    return code;
  };

  // RAR updates an existing archive: what it held stays unless replaced.
  // Only a single-volume archive can be updated.
  std::unique_ptr<VolumeReader> oldReader;
  if (old.size() == 1) {
    oldReader = std::make_unique<VolumeReader>();
    oldReader->paths = old;
    QString error;
    ReadPtr r = oldReader->init() ? openReader(*oldReader, &error) : nullptr;
    if (!r) return fail(QStringLiteral("%1 is not RAR archive").arg(old.first()), kFatal);
    archive_entry* e = nullptr;
    int rc;
    while ((rc = archive_read_next_header(r.get(), &e)) == ARCHIVE_OK) {
      const char* n = archive_entry_pathname_utf8(e);
      // The comparison is exact, so names that differ in letter case are separate entries. The
      // data of a skipped entry needs no reading; asking for the next header passes over it.
      if (n && byName.contains(QString::fromUtf8(n))) continue;
      // Old data is unpacked and written again by the method of this run, so updating with -m0
      // also stores what was compressed before.
      if (archive_write_header(a.get(), e) != ARCHIVE_OK || !copyData(r.get(), a.get(), &error))
        return fail(QStringLiteral("Cannot update %1: %2").arg(old.first(), error.isEmpty() ? libError(a.get()) : error),
                    kFatal);
    }
    if (rc != ARCHIVE_EOF) return fail(QStringLiteral("%1: %2").arg(old.first(), libError(r.get())), kCrcError);
  }

  for (const Source& s : files) {
    QFile in(s.path);
    FileState before;
    if (!in.open(QIODevice::ReadOnly) || !stateOf(in.handle(), &before)) {
      out(QStringLiteral("Cannot open %1").arg(s.path));
      *warned = true;
      continue;
    }
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> e(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname_utf8(e.get(), s.name.toUtf8().constData());
    archive_entry_set_filetype(e.get(), AE_IFREG);
    // Fixed permissions: those of the source are not recorded.
    archive_entry_set_perm(e.get(), 0644);
    archive_entry_set_size(e.get(), before.size);
    archive_entry_set_mtime(e.get(), before.mtime.tv_sec, 0);
    if (archive_write_header(a.get(), e.get()) != ARCHIVE_OK)
      return fail(writeError(o, w.error.isEmpty() ? libError(a.get()) : w.error), kCreateError);
    // The file is read ahead on another thread; with -m0 its bytes are
    // also copied on another, so reading, checksum and copy overlap.
    ReadAhead reader(in.handle(), before.size);
    for (;;) {
      const char* data = nullptr;
      qint64 at = 0;
      const qint64 n = reader.next(&data, &at);
      if (n == 0) break;
      if (n < 0) {
        // The copier may still be using this file, which closes on return, so its work is waited
        // for first.
        w.settle();
        return fail(QStringLiteral("Read error in %1").arg(s.path), kOpenError);
      }
      // Tells the writer which file and offset the bytes come from. It is cleared straight after
      // the write, so that no later output, such as the next header, is linked to this file.
      if (o.method == 0) w.source = {data, n, in.handle(), at};
      const bool written = archive_write_data(a.get(), data, size_t(n)) == n;
      w.source = {};
      if (!written) {
        w.settle();
        return fail(writeError(o, w.error.isEmpty() ? libError(a.get()) : w.error), kCreateError);
      }
    }
    const bool copied = w.settle();
    if (!unchanged(in.handle(), before)) return fail(QStringLiteral("Read error in %1").arg(s.path), kOpenError);
    if (!copied) return fail(writeError(o, w.error), kCreateError);
    added->append(s);
    out(QStringLiteral("Adding    %1  OK").arg(s.name));
  }
  // Closing makes libarchive write the central directory, so the volumes can be finished only
  // afterwards, and an error may still show up here.
  if (archive_write_close(a.get()) != ARCHIVE_OK || w.failed || !w.finish())
    return fail(writeError(o, w.error.isEmpty() ? libError(a.get()) : w.error), kCreateError);
  return kOk;
}

// Until the temporary volumes are complete, neither an existing archive nor a source is touched,
// so a failure up to then costs only the temporary files.
int add(const Options& o, const Out& out) {
  QStringList specs;
  for (const QString& f : o.files) {
    if (f.startsWith(u'@')) {
      if (!readList(f.mid(1), &specs)) {
        out(QStringLiteral("Cannot open %1").arg(f.mid(1)));
        return kOpenError;
      }
    } else {
      specs << f;
    }
  }
  QList<Source> sources;
  bool warned = false;
  for (const QString& s : specs) {
    bool found = false;
    collect(s, o, &sources, &found);
    // A mask that matches nothing is no error (a list names patterns the
    // folder may not have); a named file that is missing is.
    if (!found && !s.contains(u'*') && !s.contains(u'?')) {
      out(QStringLiteral("WARNING: Cannot find %1").arg(s));
      warned = true;
    }
  }
  // One entry per name; the last argument that names it wins.
  QHash<QString, qsizetype> byName;
  QList<Source> unique;
  for (const Source& s : sources) {
    if (s.name.isEmpty()) continue;
    if (auto it = byName.find(s.name); it != byName.end()) {
      // The later source takes the place of the earlier one in the order. With d1/a.txt, b.txt and
      // d2/a.txt all stored without folders, the result is d2/a.txt followed by b.txt.
      unique[*it] = s;
    } else {
      byName.insert(s.name, unique.size());
      unique << s;
    }
  }
  if (unique.isEmpty()) {
    out(QStringLiteral("No files to add"));
    return kNoFiles;
  }
  const QString archivePath = QDir::cleanPath(QDir::current().absoluteFilePath(plat::mapWindowsPath(o.archive)));
  const QString folder = plat::findFolderPath(QFileInfo(archivePath).path());
  if (folder.isEmpty()) {
    out(QStringLiteral("Cannot create %1").arg(o.archive));
    return kCreateError;
  }
  const QString target = plat::pathForWriting(folder, QFileInfo(archivePath).fileName());
  // Looked up before writing starts: the result decides between a new archive and an update, and
  // names the volumes to remove later.
  const QStringList old = volumesOf(target);
  // A folder or mask can take in the archive being replaced. This is refused before any output,
  // since the file would be read as a source and then removed as an old volume.
  for (const Source& s : unique)
    if (QFileInfo(s.path).absoluteFilePath() == QFileInfo(target).absoluteFilePath() || old.contains(s.path)) {
      out(QStringLiteral("Cannot add the archive to itself: %1").arg(s.path));
      return kFatal;
    }

  VolumeWriter w;
  w.folder = folder;
  w.volumeBytes = o.volumeBytes;
  QList<Source> added;
  // A new archive of stored files is written here; compression and the
  // update of an existing archive go through libarchive.
  const int written = o.method == 0 && old.size() != 1
                          ? writeStored(unique, o, w, &added, &warned, out)
                          : writeThroughLibarchive(unique, byName, old, o, w, &added, &warned, out);
  if (written != kOk) {
    w.discard();
    return written;
  }
  auto fail = [&](const QString& why, int code) {
    out(why);
    w.discard();
    return code;
  };

  // The sources go only once the archive is whole, readable and on disk.
  if (o.deleteSources) {
    // The check's own messages are dropped. It runs on the temporary volumes before the old
    // archive is removed, so a failure leaves both the old archive and the sources in place.
    if (const int rc = testVolumes(
            w.temps, [](const QString&) {}, false);
        rc != kOk) {
      w.discard();
      out(QStringLiteral("The archive failed its check; nothing was deleted"));
      return rc;
    }
    for (const QString& t : w.temps)
      if (!syncFile(t)) return fail(QStringLiteral("Write error in %1").arg(o.archive), kCreateError);
  }
  // The whole old set goes, because the new one may be shorter: three new volumes beside an old
  // part4 and part5 would be read as one series of five.
  for (const QString& v : old) QFile::remove(v);
  const int total = int(w.temps.size());
  for (int i = 0; i < total; ++i) {
    const QString finalName = total == 1 ? target : volumeName(target, i + 1, total);
    QFile::remove(finalName);
    if (!QFile::rename(w.temps.at(i), finalName))
      return fail(QStringLiteral("Cannot create %1").arg(finalName), kCreateError);
  }
  if (o.deleteSources) {
    // The new names must be on disk before the sources go; otherwise a power failure could lose
    // both.
    syncFile(folder);
    // Goes through the files really written, so one skipped with a warning is not deleted.
    for (const Source& s : added)
      if (!QFile::remove(s.path)) {
        out(QStringLiteral("Cannot delete %1").arg(s.path));
        warned = true;
      }
  }
  out(QStringLiteral("Done"));
  return warned ? kWarning : kOk;
}

int extract(const Options& o, const Out& out) {
  const QStringList volumes = volumesOf(QDir::current().absoluteFilePath(plat::mapWindowsPath(o.archive)));
  if (volumes.isEmpty()) {
    out(QStringLiteral("Cannot open %1").arg(o.archive));
    return kOpenError;
  }
  // For extraction the first name after the archive is the destination folder; further names are
  // not looked at.
  QString dest = o.files.isEmpty() ? QDir::currentPath() : QDir::current().absoluteFilePath(plat::mapWindowsPath(o.files.first()));
  if (!QDir().mkpath(dest)) {
    out(QStringLiteral("Cannot create %1").arg(dest));
    return kCreateError;
  }
  VolumeReader vr;
  vr.paths = volumes;
  QString error;
  ReadPtr a = vr.init() ? openReader(vr, &error) : nullptr;
  if (!a) {
    out(QStringLiteral("%1: %2").arg(volumes.first(), error));
    return kCrcError;
  }
  QByteArray buf(kBuffer, Qt::Uninitialized);
  archive_entry* e = nullptr;
  int rc;
  while ((rc = archive_read_next_header(a.get(), &e)) == ARCHIVE_OK) {
    const char* raw = archive_entry_pathname_utf8(e);
    QString name = cleanName(QString::fromUtf8(raw ? raw : ""));
    if (archive_entry_filetype(e) == AE_IFDIR) {
      // Folder entries matter for "x", which also recreates empty folders; "e" puts the files in
      // one place.
      if (o.command == 'x' && !name.isEmpty()) QDir().mkpath(dest + u'/' + name);
      continue;
    }
    if (archive_entry_filetype(e) != AE_IFREG || name.isEmpty()) continue;  // no links, devices or odd names
    // "a/b/c.txt" becomes "c.txt". Without a slash the search gives -1, so the cut starts at 0 and
    // the name stays whole. Of two files with the same last part, the later replaces the earlier.
    if (o.command == 'e') name = name.mid(name.lastIndexOf(u'/') + 1);
    const QString path = dest + u'/' + name;
    // An archive need not have entries for its folders, so they are made for each file.
    QDir().mkpath(QFileInfo(path).path());
    QFile::remove(path);  // a link in the way is replaced, never followed
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      out(QStringLiteral("Cannot create %1").arg(path));
      return kCreateError;
    }
    for (;;) {
      const la_ssize_t n = archive_read_data(a.get(), buf.data(), size_t(buf.size()));
      if (n < 0) {
        f.close();
        // A file whose data is damaged is not left behind half written; files extracted before it
        // stay.
        f.remove();
        out(QStringLiteral("%1: %2").arg(name, libError(a.get())));
        return kCrcError;
      }
      if (n == 0) break;
      if (f.write(buf.constData(), n) != n) {
        out(QStringLiteral("Write error in %1").arg(path));
        return kCreateError;
      }
    }
    f.close();
    f.setFileTime(QDateTime::fromSecsSinceEpoch(archive_entry_mtime(e)), QFileDevice::FileModificationTime);
    out(QStringLiteral("Extracting  %1  OK").arg(name));
  }
  if (rc != ARCHIVE_EOF) {
    out(QStringLiteral("%1: %2").arg(volumes.first(), libError(a.get())));
    return kCrcError;
  }
  out(QStringLiteral("All OK"));
  return kOk;
}

}  // namespace

// The number is padded to the width of the total: volume 3 of 12 is ".part03.rar", and volume 3 of
// 5 is ".part3.rar".
QString volumeName(const QString& archive, int index, int total) {
  const int digits = int(QString::number(total).size());
  return archiveBase(archive) + QStringLiteral(".part%1.rar").arg(index, digits, 10, QChar(u'0'));
}

QStringList volumesOf(const QString& archive) {
  const QFileInfo fi(archive);
  const QString folder = plat::findFolderPath(fi.path());
  if (folder.isEmpty()) return {};
  static const QRegularExpression part(QStringLiteral("\\.part\\d+\\.rar$"), QRegularExpression::CaseInsensitiveOption);
  // A plain name that exists is a single-volume archive and wins over a numbered series of the
  // same base. A name that already has a part ending goes straight to the series, so any volume
  // leads to the whole set.
  if (!part.match(fi.fileName()).hasMatch())
    if (const QString f = plat::findFile(folder, fi.fileName()); !f.isEmpty()) return {f};
  const QString base = QFileInfo(archiveBase(archive)).fileName();
  std::map<int, QString> byNumber;
  for (const QString& n : plat::listFolder(folder, base + QStringLiteral(".part*.rar"), plat::ListKinds::Files)) {
    // Skips the base and the 5 characters of ".part"; the 9 also leaves out ".rar". For base
    // "copia", "copia.part02.rar" has 16 characters, so 2 are taken from position 10: "02".
    const QString middle = n.mid(base.size() + 5, n.size() - base.size() - 9);
    bool ok = false;
    const int k = middle.toInt(&ok);
    // toInt would accept a sign, so "+2" is refused separately. The map sorts by value, placing 10
    // after 9, and keeps the first file when "1" and "01" both occur.
    if (ok && k > 0 && !middle.startsWith(u'-') && !middle.startsWith(u'+')) byNumber.emplace(k, folder + u'/' + n);
  }
  QStringList out;
  int expect = 1;
  for (const auto& [k, path] : byNumber) {
    // The numbers must run from 1 without a gap: parts 1, 2 and 4 give an empty list, which
    // callers report as an archive that cannot be opened.
    if (k != expect++) return {};
    out << path;
  }
  return out;
}

bool parseCommandLine(const QStringList& args, Options* o, QString* error) {
  *o = Options{};
  if (args.isEmpty()) {
    *error = QStringLiteral("No command given");
    return false;
  }
  const QString cmd = args.first().toLower();
  // The length test is needed as well, because "ax" and an empty text are also contained in the
  // list of letters.
  if (cmd.size() != 1 || !QStringLiteral("axetl").contains(cmd)) {
    *error = QStringLiteral("Unknown command %1").arg(args.first());
    return false;
  }
  o->command = char(cmd.at(0).toLatin1());
  bool switches = true;
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString& a = args.at(i);
    // After "--" everything is a name, which allows names that begin with "-". A lone "-" is a
    // name in any case.
    if (switches && a == u"--") {
      switches = false;
      continue;
    }
    if (switches && a.startsWith(u'-') && a.size() > 1) {
      const QString s = a.mid(1).toLower();
      if (s == u"df") {
        o->deleteSources = true;
      } else if (s == u"ep1") {
        o->excludeBasePath = true;
      } else if (s == u"r") {
        o->recurse = true;
      } else if (s == u"y" || s == u"o+") {
        // answers yes / overwrites: nothing here ever asks
      } else if (s.size() == 2 && s.at(0) == u'm' && s.at(1) >= u'0' && s.at(1) <= u'5') {
        o->method = s.at(1).digitValue();
      } else if (s.startsWith(u'v') && s.size() > 2 && (s.back() == u'm' || s.back() == u'k')) {
        bool ok = false;
        // "-v100m" leaves "100" once the letter at either end is dropped, which gives 104857600
        // bytes.
        const qint64 n = s.mid(1, s.size() - 2).toLongLong(&ok);
        // The limit of 2^40 keeps the product in range: times 1048576 it is 2^60, which still fits
        // 64 bits.
        if (!ok || n <= 0 || n > (qint64(1) << 40)) {
          *error = QStringLiteral("Wrong volume size %1").arg(a);
          return false;
        }
        o->volumeBytes = n * (s.back() == u'm' ? 1048576 : 1024);
      } else {
        *error = QStringLiteral("Unknown option %1").arg(a);
        return false;
      }
      continue;
    }
    // The first name is the archive and the later ones are files; switches may stand between them.
    if (o->archive.isEmpty()) {
      o->archive = a;
    } else {
      o->files << a;
    }
  }
  if (o->archive.isEmpty()) {
    *error = QStringLiteral("No archive name given");
    return false;
  }
  // Only the last part of the path is tested, so "dir.v1/copia" still becomes "dir.v1/copia.rar".
  if (!QFileInfo(plat::mapWindowsPath(o->archive)).fileName().contains(u'.')) o->archive += QStringLiteral(".rar");
  if (o->command == 'a' && o->files.isEmpty()) {
    *error = QStringLiteral("No files to add");
    return false;
  }
  return true;
}

// Expects options from parseCommandLine, which admits just the five letters handled here; any
// other command value gives the usage code. Relative paths are resolved against the current
// folder.
int run(const Options& o, const Out& out) {
  switch (o.command) {
    case 'a': return add(o, out);
    case 'x':
    case 'e': return extract(o, out);
    case 't':
    case 'l': {
      const QStringList volumes = volumesOf(QDir::current().absoluteFilePath(plat::mapWindowsPath(o.archive)));
      if (volumes.isEmpty()) {
        out(QStringLiteral("Cannot open %1").arg(o.archive));
        return kOpenError;
      }
      const int rc = testVolumes(volumes, out, o.command == 'l');
      if (rc == kOk && o.command == 't') out(QStringLiteral("All OK"));
      return rc;
    }
    default: return kUsage;
  }
}

}  // namespace archiver
