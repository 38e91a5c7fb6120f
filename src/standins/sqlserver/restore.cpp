// RESTORE DATABASE / FILELISTONLY / HEADERONLY / VERIFYONLY, and the
// restores kept apart by WITH NORECOVERY until a differential or RESTORE ...
// WITH RECOVERY completes them.
//
// A restore writes a new file, checks the set's checksum to the end, and
// only then puts the file in place of the database: nothing half-restored is
// ever attached.
#include "platform/fdio.h"
#include "platform/rutawindows.h"
#include "standins/sqlserver/backup_internal.h"
#include "standins/sqlserver/backupfile.h"
#include "standins/sqlserver/changedpages.h"
#include "standins/sqlserver/internal.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QScopeGuard>
#include <QUuid>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sqlsrv::detail {

namespace bf = sqlsrv::backupfile;
using namespace backupio;

namespace {

// A restore kept apart by WITH NORECOVERY: the image, the page hashes of the
// full backup it came from (the differential base it will have), and what
// the database will be once recovered. Once a differential is applied, the
// image also keeps, in its undo file, the full's bytes of every slice a
// differential overwrote: a differential holds the slices that differ from
// the full, so the next one goes onto the full's bytes, not onto the slices
// the one before left (a slice changed back since is in neither).
struct Pending {
  QString baseGuid;
  qint64 baseLsn = 0;
  QString databaseName, dataName, logName, dataLogical, logLogical, recovery;
  int pageSize = 4096;
  qint64 baseBytes = 0;   // the full's file size
  qint64 appliedLsn = 0;  // the last differential applied, 0 for none
};

bool savePending(InstanceImpl& inst, const QString& target, const Pending& p) {
  QJsonObject o;
  o["baseGuid"] = p.baseGuid;
  o["baseLsn"] = double(p.baseLsn);
  o["databaseName"] = p.databaseName;
  o["dataName"] = p.dataName;
  o["logName"] = p.logName;
  o["dataLogical"] = p.dataLogical;
  o["logLogical"] = p.logLogical;
  o["recovery"] = p.recovery;
  o["pageSize"] = p.pageSize;
  o["baseBytes"] = double(p.baseBytes);
  o["appliedLsn"] = double(p.appliedLsn);
  QSaveFile f(pendingPathFor(inst, target, ".json"));
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(QJsonDocument(o).toJson());
  return f.commit();
}

bool loadPending(InstanceImpl& inst, const QString& target, Pending* p) {
  QFile f(pendingPathFor(inst, target, ".json"));
  if (!f.open(QIODevice::ReadOnly) || !QFileInfo::exists(pendingPathFor(inst, target, ".mdf"))) return false;
  const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
  p->baseGuid = o["baseGuid"].toString();
  p->baseLsn = qint64(o["baseLsn"].toDouble());
  p->databaseName = o["databaseName"].toString();
  p->dataName = o["dataName"].toString();
  p->logName = o["logName"].toString();
  p->dataLogical = o["dataLogical"].toString();
  p->logLogical = o["logLogical"].toString();
  p->recovery = o["recovery"].toString();
  p->pageSize = o["pageSize"].toInt();
  p->baseBytes = qint64(o["baseBytes"].toDouble());
  p->appliedLsn = qint64(o["appliedLsn"].toDouble());
  return !p->baseGuid.isEmpty() && !p->dataName.isEmpty();
}

void dropPending(InstanceImpl& inst, const QString& target) {
  for (const char* ext : {".json", ".mdf", ".base", ".undo"}) QFile::remove(pendingPathFor(inst, target, ext));
}

// The undo file: "ZQUNDO01", then (u32 slice number, kBlock bytes) records
// of the full's bytes of the slices differentials overwrote.
constexpr char kUndoMagic[] = "ZQUNDO01";

bool loadUndo(const QString& path, std::map<quint32, QByteArray>* undo) {
  undo->clear();
  QFile f(path);
  if (!f.exists()) return true;
  if (!f.open(QIODevice::ReadOnly) || f.read(8) != QByteArray(kUndoMagic, 8)) return false;
  const qint64 record = 4 + kBlock;
  if ((f.size() - 8) % record != 0) return false;
  for (qint64 left = (f.size() - 8) / record; left > 0; --left) {
    const QByteArray r = f.read(record);
    if (r.size() != record) return false;
    const quint32 no = quint8(r[0]) | (quint32(quint8(r[1])) << 8) | (quint32(quint8(r[2])) << 16) |
                       (quint32(quint8(r[3])) << 24);
    (*undo)[no] = r.mid(4);
  }
  return true;
}

bool saveUndo(const QString& path, const std::map<quint32, QByteArray>& undo) {
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(kUndoMagic, 8) != 8) return false;
  for (const auto& [no, bytes] : undo) {
    const char le[4] = {char(no & 0xff), char((no >> 8) & 0xff), char((no >> 16) & 0xff), char((no >> 24) & 0xff)};
    if (f.write(le, 4) != 4 || f.write(bytes) != bytes.size()) return false;
  }
  return f.commit();
}

// How much of a restored image may wait in memory before the kernel is
// asked to start writing it out.
constexpr qint64 kWriteBehind = 8 << 20;

// Writes a restore's chunks to its file, in order, on a thread of its own,
// asking the kernel to start each stretch on its way to disk, while the
// reader checks and hashes the next chunk. A few chunks wait at the most, so
// memory stays the same at any size; their buffers go back to the reader.
class ChunkWriter {
 public:
  explicit ChunkWriter(int fd) : fd_(fd), thread_([this] { loop(); }) {}
  ~ChunkWriter() { finish(); }
  ChunkWriter(const ChunkWriter&) = delete;
  ChunkWriter& operator=(const ChunkWriter&) = delete;

  // Queues `chunk` and leaves in *spare a buffer free for the next read
  // (empty when none is free yet). False once a write has failed.
  bool put(QByteArray&& chunk, QByteArray* spare) {
    std::unique_lock<std::mutex> lock(m_);
    room_.wait(lock, [this] { return failed_ || qsizetype(queue_.size()) < kWaiting; });
    if (failed_) return false;
    queue_.push_back(std::move(chunk));
    if (!free_.empty()) {
      *spare = std::move(free_.back());
      free_.pop_back();
    } else {
      *spare = QByteArray();
    }
    work_.notify_one();
    return true;
  }

  // Waits until every queued chunk is written; false when one was not.
  bool finish() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    work_.notify_one();
    if (thread_.joinable()) thread_.join();
    return !failed_;
  }

 private:
  static constexpr qsizetype kWaiting = 4;

  void loop() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      work_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;
      QByteArray chunk = std::move(queue_.front());
      queue_.pop_front();
      const bool skip = failed_;
      lock.unlock();
      bool ok = true;
      if (!skip) {
        ok = plat::writeAll(fd_, chunk.constData(), chunk.size());
        written_ += chunk.size();
        if (ok && written_ - flushedTo_ >= kWriteBehind) {
          ::sync_file_range(fd_, flushedTo_, written_ - flushedTo_, SYNC_FILE_RANGE_WRITE);
          flushedTo_ = written_;
        }
      }
      lock.lock();
      if (!ok) failed_ = true;
      if (free_.size() < std::size_t(kWaiting)) free_.push_back(std::move(chunk));
      room_.notify_one();
    }
  }

  const int fd_;
  std::mutex m_;
  std::condition_variable work_, room_;
  std::deque<QByteArray> queue_;
  std::vector<QByteArray> free_;
  bool stop_ = false, failed_ = false;
  qint64 written_ = 0, flushedTo_ = 0;  // the writing thread's own
  std::thread thread_;
};

int setErrorNumber(bf::SetError e) {
  switch (e) {
    case bf::SetError::Damaged: return 3183;
    case bf::SetError::Io: return 3201;
    default: return 3241;
  }
}

QString setErrorText(const QString& language, bf::SetError e, const QString& path, const QString& db, qint64 page) {
  if (e == bf::SetError::Damaged) return text(language, 3183, {QString::number(page), db});
  if (e == bf::SetError::Io) return text(language, 3201, {path, osError(language, 5)});
  return text(language, 3241, {path});
}

// Whether a set can give a database back. One of no pages is not a backup
// (earlier versions wrote such sets from a database file emptied under
// them), and a full set holds the whole file.
bool holdsADatabase(const bf::SetHeader& h) {
  if (h.pageCount <= 0 || h.pageSize < 512) return false;
  return h.kind != bf::Kind::Full || h.rawSize == h.pageCount * h.pageSize;
}

void attachRestored(SessionImpl* s, const StmtP& st, const QString& statement, const QString& target, const QString& image,
                    const Pending& p, const BaseMap& base);

// RESTORE HEADERONLY: one row per set on the device.
ResultSet headerOnly(const QList<bf::SetHeader>& sets) {
  static const QStringList cols = {"BackupName",
                                   "BackupDescription",
                                   "BackupType",
                                   "ExpirationDate",
                                   "Compressed",
                                   "Position",
                                   "DeviceType",
                                   "UserName",
                                   "ServerName",
                                   "DatabaseName",
                                   "DatabaseVersion",
                                   "DatabaseCreationDate",
                                   "BackupSize",
                                   "FirstLSN",
                                   "LastLSN",
                                   "CheckpointLSN",
                                   "DatabaseBackupLSN",
                                   "BackupStartDate",
                                   "BackupFinishDate",
                                   "SortOrder",
                                   "CodePage",
                                   "UnicodeLocaleId",
                                   "UnicodeComparisonStyle",
                                   "CompatibilityLevel",
                                   "SoftwareVendorId",
                                   "SoftwareVersionMajor",
                                   "SoftwareVersionMinor",
                                   "SoftwareVersionBuild",
                                   "MachineName",
                                   "Flags",
                                   "BindingID",
                                   "RecoveryForkID",
                                   "Collation",
                                   "FamilyGUID",
                                   "HasBulkLoggedData",
                                   "IsSnapshot",
                                   "IsReadOnly",
                                   "IsSingleUser",
                                   "HasBackupChecksums",
                                   "IsDamaged",
                                   "BeginsLogChain",
                                   "HasIncompleteMetaData",
                                   "IsForceOffline",
                                   "IsCopyOnly",
                                   "FirstRecoveryForkID",
                                   "ForkPointLSN",
                                   "RecoveryModel",
                                   "DifferentialBaseLSN",
                                   "DifferentialBaseGUID",
                                   "BackupTypeDescription",
                                   "BackupSetGUID",
                                   "CompressedBackupSize"};
  ResultSet rs;
  for (const QString& c : cols) rs.columns << Column{c, QMetaType::QString, 128};
  for (const bf::SetHeader& h : sets) {
    const QStringList v = h.softwareVersion.split(u'.');
    const bool diff = h.kind == bf::Kind::Differential;
    rs.rows << QList<Value>{h.backupName.isEmpty() ? QVariant() : QVariant(h.backupName),
                            h.description.isEmpty() ? QVariant() : QVariant(h.description),
                            int(h.kind),
                            QVariant(),
                            h.compressed ? 1 : 0,
                            h.position,
                            2,
                            h.userName,
                            h.serverName,
                            h.databaseName,
                            661,
                            h.databaseCreated,
                            h.rawSize,
                            h.firstLsn,
                            h.lastLsn,
                            h.firstLsn,
                            h.baseLsn,
                            h.started,
                            h.finished,
                            52,
                            0,
                            3082,
                            196609,
                            150,
                            4608,
                            v.value(0).toInt(),
                            v.value(1).toInt(),
                            v.value(2).toInt(),
                            h.machineName,
                            512,
                            h.familyGuid,
                            h.familyGuid,
                            QString::fromLatin1(kCollationName),
                            h.familyGuid,
                            0,
                            0,
                            0,
                            0,
                            1,
                            0,
                            0,
                            0,
                            0,
                            h.copyOnly ? 1 : 0,
                            h.familyGuid,
                            QVariant(),
                            h.recoveryModel,
                            diff ? QVariant(h.baseLsn) : QVariant(),
                            diff ? QVariant(h.baseGuid) : QVariant(),
                            diff ? QStringLiteral("Database Differential") : QStringLiteral("Database"),
                            h.setGuid,
                            h.storedSize};
  }
  for (int i : {2,  4,  5,  6,  10, 12, 13, 14, 15, 16, 19, 20, 21, 22, 23, 24,
                25, 26, 27, 29, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 47, 51})
    rs.columns[i].type = QMetaType::LongLong;
  for (int i : {11, 17, 18}) rs.columns[i].type = QMetaType::QDateTime;
  return rs;
}

// RESTORE FILELISTONLY: the files of one set.
ResultSet fileListOnly(const bf::SetHeader& h) {
  static const QStringList cols = {"LogicalName",
                                   "PhysicalName",
                                   "Type",
                                   "FileGroupName",
                                   "Size",
                                   "MaxSize",
                                   "FileId",
                                   "CreateLSN",
                                   "DropLSN",
                                   "UniqueId",
                                   "ReadOnlyLSN",
                                   "ReadWriteLSN",
                                   "BackupSizeInBytes",
                                   "SourceBlockSize",
                                   "FileGroupId",
                                   "LogGroupGUID",
                                   "DifferentialBaseLSN",
                                   "DifferentialBaseGUID",
                                   "IsReadOnly",
                                   "IsPresent",
                                   "TDEThumbprint"};
  ResultSet rs;
  for (const QString& c : cols) rs.columns << Column{c, QMetaType::QString, 260};
  for (int i : {4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 16, 18, 19}) rs.columns[i].type = QMetaType::LongLong;
  for (const bf::FileEntry& fe : h.files) {
    const bool data = fe.type == u"D";
    rs.rows << QList<Value>{
        fe.logicalName,
        fe.physicalName,
        fe.type,
        data ? QVariant(QStringLiteral("PRIMARY")) : QVariant(),
        fe.size,
        qint64(35184372080640LL),
        fe.fileId,
        0,
        0,
        QUuid::createUuidV5(QUuid(h.familyGuid), fe.logicalName).toString(QUuid::WithoutBraces).toUpper(),
        0,
        0,
        data ? h.rawSize : 0,
        512,
        data ? 1 : 0,
        QVariant(),
        h.baseLsn,
        h.baseGuid,
        0,
        1,
        QVariant()};
  }
  return rs;
}

// RESTORE VERIFYONLY: the set read to its end, every checksum checked.
void verifySet(SessionImpl* s, const StmtP& st, const QString& statement, const QString& path, QFile& f,
               const bf::SetHeader& h, int file) {
  bf::SetReader r(f, h);
  QByteArray buf(kReadChunk, Qt::Uninitialized);
  qint64 n;
  while ((n = r.read(buf.data(), buf.size())) > 0) {
  }
  if (n < 0)
    failWith(s, st, statement, setErrorNumber(r.error()), setErrorText(s->language(), r.error(), path, h.databaseName, 1));
  s->addMessage(text(s->language(), -4, {QString::number(file)}));
}

// RESTORE DATABASE x WITH RECOVERY: brings a database left restoring online.
void recoverPending(SessionImpl* s, const StmtP& st, const QString& statement, const QString& target) {
  InstanceImpl& inst = s->instance();
  Pending p;
  if (!loadPending(inst, target, &p)) {
    if (inst.findDatabase(target, nullptr)) return;
    failWith(s, st, statement, 3117, text(s->language(), 3117));
  }
  BaseMap base;
  loadBaseMap(pendingPathFor(inst, target, ".base"), &base);
  attachRestored(s, st, statement, target, pendingPathFor(inst, target, ".mdf"), p, base);
  dropPending(inst, target);
}

// One RESTORE DATABASE from one backup set of the device.
struct RestoreJob {
  SessionImpl* s;
  const StmtP& st;
  QString statement, target, path;  // path: the device
  QFile& f;
  const bf::SetHeader& h;
  bool replace, recovery;
  int stats;
  QElapsedTimer timer = {};  // started as the restore begins

  [[noreturn]] void fail(int number, const QString& message) const { failWith(s, st, statement, number, message); }
  [[noreturn]] void writeFailed(const QString& file) const {
    fail(3201, text(s->language(), 3201, {file, osError(s->language(), 112)}));
  }
};

void applyDifferential(const RestoreJob& job);
void restoreFull(const RestoreJob& job);

}  // namespace

void SessionImpl::doRestore(const StmtP& st) {
  const QString what = st->words.value(0);
  const QString statement = what == u"DATABASE" ? QStringLiteral("RESTORE DATABASE") : QStringLiteral("RESTORE ") + what;
  if (tranCount_ > 0)
    failWith(this, st, statement, 3021,
             QStringLiteral("Cannot perform a backup or restore operation within a transaction."));
  const Options o = parseOptions(this, st, false, statement);
  QString target;
  if (what == u"DATABASE") {
    target = databaseNamed(this, st).trimmed();
    if (target.compare(QLatin1String("tempdb"), Qt::CaseInsensitive) == 0)
      failWith(this, st, statement, 3147, text(language_, 3147));
    if (target.compare(QLatin1String("master"), Qt::CaseInsensitive) == 0)
      failWith(this, st, statement, 3108, text(language_, 3108));
    if (st->disks.isEmpty()) {
      if (o.recovery) recoverPending(this, st, statement, target);
      return;
    }
  }
  if (st->disks.size() != 1)
    throw makeError(3013, text(language_, 3013, {statement}) + QStringLiteral(" One backup device per statement."));
  const QString path = devicePath(*instance_, valueText(scalar(st->disks.first())));
  QFile f(path);
  if (path.isEmpty() || !QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
    failWith(this, st, statement, 3201, text(language_, 3201, {path, osError(language_, 2)}));
  bf::SetError tail = bf::SetError::None;
  const QList<bf::SetHeader> sets = bf::listSets(f, nullptr, &tail);
  if (sets.isEmpty()) failWith(this, st, statement, setErrorNumber(tail), setErrorText(language_, tail, path, QString(), 1));

  if (what == u"HEADERONLY") {
    addResultSet(headerOnly(sets));
    return;
  }
  if (o.file < 1 || o.file > sets.size())
    failWith(this, st, statement, 4038, text(language_, 4038, {QString::number(o.file), path}));
  const bf::SetHeader& h = sets.at(o.file - 1);
  if (what == u"FILELISTONLY") {
    addResultSet(fileListOnly(h));
    return;
  }
  if ((what == u"VERIFYONLY" || what == u"DATABASE") && !holdsADatabase(h))
    failWith(this, st, statement, 3189, text(language_, 3189));
  if (what == u"VERIFYONLY") {
    verifySet(this, st, statement, path, f, h, o.file);
    return;
  }
  if (what != u"DATABASE")
    throw makeError(3013, text(language_, 3013, {statement}) + QStringLiteral(" RESTORE %1 is not supported.").arg(what));

  RestoreJob job{this, st, statement, target, path, f, h, o.replace, o.recovery, o.stats};
  job.timer.start();
  if (h.kind == bf::Kind::Differential) applyDifferential(job);
  else restoreFull(job);
}

namespace {

// ---- a differential --------------------------------------------------------------

// Copies the image kept apart into `out` and takes it back to the full: its
// bytes where an earlier differential wrote, and its size (what lay past it
// came from that differential). Returns the full's size.
qint64 copyFullImage(const RestoreJob& job, const QString& image, const Pending& p,
                     const std::map<quint32, QByteArray>& undo, QFile& out) {
  const QString& language = job.s->language();
  {
    QFile in(image);
    if (!in.open(QIODevice::ReadOnly)) job.fail(3201, text(language, 3201, {image, osError(language, 2)}));
    QByteArray buf(kReadChunk, Qt::Uninitialized);
    for (qint64 n; (n = in.read(buf.data(), buf.size())) != 0;)
      if (n < 0 || out.write(buf.constData(), n) != n) job.writeFailed(out.fileName());
  }
  const qint64 baseBytes = p.baseBytes > 0 ? p.baseBytes : out.size();
  for (const auto& [no, bytes] : undo)
    if (!out.seek(qint64(no) * kBlock) || out.write(bytes) != bytes.size()) job.writeFailed(out.fileName());
  if (p.appliedLsn > 0 && !out.resize(baseBytes)) job.writeFailed(out.fileName());
  return baseBytes;
}

// Writes the differential's slices over the full's bytes in `out`, keeping
// in *undo the full's bytes of each slice before its first overwrite.
// Returns the slices written.
qint64 applySlices(const RestoreJob& job, qint64 baseBytes, std::map<quint32, QByteArray>* undo, QFile& out) {
  const bf::SetHeader& h = job.h;
  const int pageSize = h.pageSize;
  bf::SetReader r(job.f, h);
  qint64 applied = 0;
  int shown = 0;
  QByteArray slice(kBlock, Qt::Uninitialized), old(kBlock, Qt::Uninitialized);
  for (;;) {
    char le[4];
    const qint64 k = readPayload(r, le, 4);
    if (k == 0) break;
    const qint64 no = quint8(le[0]) | (quint8(le[1]) << 8) | (quint8(le[2]) << 16) | (qint64(quint8(le[3])) << 24);
    if (k < 0 || readPayload(r, slice.data(), kBlock) != kBlock || no * kBlock >= h.pageCount * pageSize) {
      const bf::SetError e = r.error() == bf::SetError::None ? bf::SetError::Damaged : r.error();
      job.fail(setErrorNumber(e), setErrorText(job.s->language(), e, job.path, h.databaseName, no * kBlock / pageSize));
    }
    if ((no + 1) * kBlock <= baseBytes && !undo->count(quint32(no))) {
      if (!out.seek(no * kBlock) || out.read(old.data(), kBlock) != kBlock) job.writeFailed(out.fileName());
      (*undo)[quint32(no)] = old;
    }
    if (!out.seek(no * kBlock) || out.write(slice.constData(), kBlock) != kBlock) job.writeFailed(out.fileName());
    ++applied;
    statsMessages(job.s, job.stats, applied, std::max<qint64>(h.pagesInSet, 1), &shown);
  }
  return applied;
}

// A differential onto a restore kept apart by WITH NORECOVERY, written into
// a copy of its image that takes the image's place once whole.
void applyDifferential(const RestoreJob& job) {
  InstanceImpl& inst = job.s->instance();
  const QString& language = job.s->language();
  const bf::SetHeader& h = job.h;
  const int pageSize = h.pageSize;
  Pending p;
  if (!loadPending(inst, job.target, &p)) job.fail(3117, text(language, 3117));
  // A differential of another base, or one older than the one already
  // applied, does not follow what is restored.
  if (p.baseGuid != h.baseGuid || p.pageSize != pageSize || h.firstLsn < p.appliedLsn) job.fail(3136, text(language, 3136));
  const QString image = pendingPathFor(inst, job.target, ".mdf");
  const QString undoPath = pendingPathFor(inst, job.target, ".undo");
  std::map<quint32, QByteArray> undo;
  if (!loadUndo(undoPath, &undo)) job.fail(3136, text(language, 3136));
  const QString temp = image + QStringLiteral(".zqdiff-%1").arg(::getpid());
  QFile::remove(temp);
  QFile out(temp);
  if (!out.open(QIODevice::ReadWrite | QIODevice::NewOnly))
    job.fail(3201, text(language, 3201, {temp, osError(language, 5)}));
  holdWhileWritten(out.handle());
  // Until the copy takes the image's place, a failure takes it away.
  auto dropCopy = qScopeGuard([&] {
    out.close();
    QFile::remove(temp);
  });
  const qint64 baseBytes = copyFullImage(job, image, p, undo, out);
  const qint64 applied = applySlices(job, baseBytes, &undo, out);
  if (!out.resize(h.pageCount * pageSize) || !syncFile(out)) job.writeFailed(temp);
  out.close();
  if (!job.recovery) {
    // The undo file may hold more slices than the image has taken (a
    // crash between the two): those hold the full's bytes all the same.
    p.appliedLsn = h.firstLsn;
    p.baseBytes = baseBytes;
    if (!saveUndo(undoPath, undo) ||
        ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(image).constData()) != 0 ||
        !savePending(inst, job.target, p))
      job.fail(3201, text(language, 3201, {image, osError(language, 5)}));
    dropCopy.dismiss();
  } else {
    dropCopy.dismiss();
    BaseMap base;
    loadBaseMap(pendingPathFor(inst, job.target, ".base"), &base);
    attachRestored(job.s, job.st, job.statement, job.target, temp, p, base);
    dropPending(inst, job.target);
  }
  doneMessages(job.s, job.statement, h.databaseName, p.dataLogical, h.position, (applied * kBlock + pageSize - 1) / pageSize,
               applied * kBlock, job.timer.elapsed());
}

// ---- a full backup -----------------------------------------------------------------

// The files a full restore writes (by name, in the instance folder), and
// the database it replaces, if any.
struct RestoreFiles {
  bool exists = false;
  DatabaseInfo existing;
  bf::FileEntry dataEntry, logEntry;
  QString dataName, logName;
};

// Another database's files, and the files kept beside its data file, are in
// use, REPLACE or not.
void refuseFilesInUse(const RestoreJob& job, const RestoreFiles& rf) {
  InstanceImpl& inst = job.s->instance();
  for (const DatabaseInfo& other : inst.allDatabases()) {
    if (rf.exists && other.name.compare(rf.existing.name, Qt::CaseInsensitive) == 0) continue;
    const QString theirData = QFileInfo(other.dataFile).fileName();
    const QStringList theirs = {theirData,
                                QFileInfo(other.logFile).fileName(),
                                QFileInfo(changedpages::mapPathFor(other.dataFile)).fileName(),
                                theirData + QStringLiteral("-journal"),
                                theirData + QStringLiteral("-wal"),
                                theirData + QStringLiteral("-shm")};
    for (const QString& mine : {rf.dataName, rf.logName})
      for (const QString& their : theirs)
        if (their.compare(mine, Qt::CaseInsensitive) == 0)
          job.fail(1834, text(job.s->language(), 1834, {inst.folder() + u'/' + mine, other.name}));
  }
}

// Without REPLACE, a file that is there and is not this database's own is
// not overwritten.
void refuseForeignFiles(const RestoreJob& job, const RestoreFiles& rf) {
  const QString folder = job.s->instance().folder();
  const QString& language = job.s->language();
  const QList<std::pair<QString, QString>> mine = {{rf.dataEntry.logicalName, rf.dataName},
                                                   {rf.logEntry.logicalName, rf.logName}};
  for (const auto& [logical, name] : mine) {
    const QString there = folder + u'/' + name;
    const bool own = rf.exists && (QFileInfo(rf.existing.dataFile).fileName() == name ||
                                   QFileInfo(rf.existing.logFile).fileName() == name);
    if (!own && QFileInfo::exists(there)) job.fail(3142, text(language, 3142, {logical, there}));
  }
  // The files kept beside a data file (its page map, its journal and
  // write-ahead log) are taken or removed with it: beside a data file that
  // is not this database's own, they are someone else's.
  const bool ownData = rf.exists && QFileInfo(rf.existing.dataFile).fileName() == rf.dataName;
  const QString dataThere = folder + u'/' + rf.dataName;
  const QStringList beside = {changedpages::mapPathFor(dataThere), dataThere + QStringLiteral("-journal"),
                              dataThere + QStringLiteral("-wal"), dataThere + QStringLiteral("-shm")};
  for (const QString& there : beside)
    if (!ownData && (QFileInfo::exists(there) || QFileInfo(there).isSymLink()))
      job.fail(3142, text(language, 3142, {rf.dataEntry.logicalName, there}));
}

// The checks SQL Server makes before it touches anything, and the files the
// restore will write.
RestoreFiles restoreFiles(const RestoreJob& job) {
  SessionImpl* s = job.s;
  InstanceImpl& inst = s->instance();
  const QString& language = s->language();
  const bf::SetHeader& h = job.h;
  RestoreFiles rf;
  rf.exists = inst.findDatabase(job.target, &rf.existing);
  const DatabaseInfo& existing = rf.existing;
  if (rf.exists) {
    if (!job.replace && existing.name.compare(h.databaseName, Qt::CaseInsensitive) != 0)
      job.fail(3154, text(language, 3154, {existing.name}));
    if (!job.replace && existing.recovery.compare(QLatin1String("FULL"), Qt::CaseInsensitive) == 0)
      job.fail(3159, text(language, 3159, {existing.name}));
    if (s->currentDatabase().compare(existing.name, Qt::CaseInsensitive) == 0)
      job.fail(3102, text(language, 3102, {existing.name}));
    if (databaseInUse(inst, existing.name)) job.fail(3101, text(language, 3101));
  }
  for (const bf::FileEntry& fe : h.files) (fe.type == u"L" ? rf.logEntry : rf.dataEntry) = fe;
  // MOVE keeps the file name it gives; the files live in the instance folder.
  rf.dataName = rf.exists ? QFileInfo(existing.dataFile).fileName()
                          : QFileInfo(plat::mapWindowsPath(rf.dataEntry.physicalName)).fileName();
  rf.logName = rf.exists ? QFileInfo(existing.logFile).fileName()
                         : QFileInfo(plat::mapWindowsPath(rf.logEntry.physicalName)).fileName();
  for (const auto& [logicalExpr, physicalExpr] : job.st->moves) {
    const QString logical = valueText(s->evaluate(logicalExpr));
    const QString physical = QFileInfo(plat::mapWindowsPath(valueText(s->evaluate(physicalExpr)))).fileName();
    if (logical.compare(rf.dataEntry.logicalName, Qt::CaseInsensitive) == 0) {
      rf.dataName = physical;
    } else if (logical.compare(rf.logEntry.logicalName, Qt::CaseInsensitive) == 0) {
      rf.logName = physical;
    } else {
      job.fail(3234, text(language, 3234, {logical, h.databaseName}));
    }
  }
  if (rf.dataName.isEmpty() || rf.dataName.startsWith(u'.')) rf.dataName = hexName(job.target) + QStringLiteral(".mdf");
  if (rf.logName.isEmpty() || rf.logName.startsWith(u'.')) rf.logName = hexName(job.target) + QStringLiteral("_log.ldf");
  refuseFilesInUse(job, rf);
  if (!job.replace) refuseForeignFiles(job, rf);
  return rf;
}

// Writes the set's pages to `temp`, checked to the end and flushed, with
// the hashes of the differential base the restored database will have
// (*base). Returns the pages written.
qint64 writeImage(const RestoreJob& job, const QString& temp, BaseMap* base) {
  const QString& language = job.s->language();
  const bf::SetHeader& h = job.h;
  const int pageSize = h.pageSize;
  // Written from the reader's chunks by a thread of its own while the next
  // chunk is read and hashed; the kernel is told to start writing each
  // stretch to disk as soon as it is handed over, so the one fsync at the
  // end finds little left to do.
  const int fd = ::open(QFile::encodeName(temp).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd >= 0) holdWhileWritten(fd);
  std::unique_ptr<ChunkWriter> writer;
  // Until the image is whole and on disk, a failure takes it away.
  auto dropImage = qScopeGuard([&] {
    if (writer) writer->finish();  // nothing may write to fd once it is closed
    if (fd >= 0) ::close(fd);
    QFile::remove(temp);
  });
  if (fd < 0) job.fail(3201, text(language, 3201, {temp, osError(language, 5)}));
  writer = std::make_unique<ChunkWriter>(fd);
  base->baseGuid = h.setGuid;
  base->baseLsn = h.firstLsn;
  base->pageSize = pageSize;
  const qint64 total = h.pageCount * pageSize;
  base->hashes.reserve(total / kBlock);
  bf::SetReader r(job.f, h);
  qint64 written = 0;
  int shown = 0;
  QByteArray chunk;
  for (;;) {
    const qint64 k = r.takeChunk(&chunk);
    if (k == 0) break;
    if (k < 0 || k > total - written || k % kBlock != 0) {
      const bf::SetError e = r.error() == bf::SetError::None ? bf::SetError::Damaged : r.error();
      job.fail(setErrorNumber(e), setErrorText(language, e, job.path, h.databaseName, written / pageSize));
    }
    for (qint64 b = 0; b < k; b += kBlock) base->hashes.append(bf::pageHash(chunk.constData() + b, kBlock));
    if (!writer->put(std::move(chunk), &chunk)) job.writeFailed(temp);
    written += k;
    statsMessages(job.s, job.stats, written / pageSize, h.pageCount, &shown);
  }
  const qint64 pages = written / pageSize;
  if (written != total) job.fail(3183, text(language, 3183, {QString::number(pages), h.databaseName}));
  if (!writer->finish()) job.writeFailed(temp);
  if (::fsync(fd) != 0) job.writeFailed(temp);
  dropImage.dismiss();
  ::close(fd);
  statsMessages(job.s, job.stats, 1, 1, &shown);
  return pages;
}

// A full backup: checked before anything is touched, written to an image
// of its own and checked to the end, then attached, or kept apart WITH
// NORECOVERY for the differential that completes it.
void restoreFull(const RestoreJob& job) {
  InstanceImpl& inst = job.s->instance();
  const bf::SetHeader& h = job.h;
  const RestoreFiles rf = restoreFiles(job);
  QDir().mkpath(inst.folder() + QStringLiteral("/restoring"));
  const QString temp = inst.folder() + QStringLiteral("/restoring/%1.zqrestore-%2").arg(hexName(job.target)).arg(::getpid());
  BaseMap base;
  const qint64 pages = writeImage(job, temp, &base);

  Pending p;
  p.baseGuid = h.setGuid;
  p.baseLsn = h.firstLsn;
  p.databaseName = h.databaseName;
  p.dataName = rf.dataName;
  p.logName = rf.logName;
  p.dataLogical = rf.dataEntry.logicalName;
  p.logLogical = rf.logEntry.logicalName;
  p.recovery = h.recoveryModel;
  p.pageSize = h.pageSize;
  p.baseBytes = h.pageCount * h.pageSize;
  if (!job.recovery) {
    dropPending(inst, job.target);
    const QString image = pendingPathFor(inst, job.target, ".mdf");
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(image).constData()) != 0 ||
        !saveBaseMap(pendingPathFor(inst, job.target, ".base"), base) || !savePending(inst, job.target, p)) {
      QFile::remove(temp);
      dropPending(inst, job.target);
      job.fail(3201, text(job.s->language(), 3201, {image, osError(job.s->language(), 5)}));
    }
    syncPath(QFileInfo(image).path());
  } else {
    attachRestored(job.s, job.st, job.statement, job.target, temp, p, base);
    dropPending(inst, job.target);
  }
  doneMessages(job.s, job.statement, h.databaseName, rf.dataEntry.logicalName, h.position, pages, pages * h.pageSize,
               job.timer.elapsed());
}

// Puts a checked image in place of the database (or as a new one) and
// records it in the catalogue, with the differential base it now has.
void attachRestored(SessionImpl* s, const StmtP& st, const QString& statement, const QString& target, const QString& image,
                    const Pending& p, const BaseMap& base) {
  InstanceImpl& inst = s->instance();
  const QString& language = s->language();
  const QString folder = inst.folder();
  DatabaseInfo existing;
  const bool exists = inst.findDatabase(target, &existing);
  if (exists && s->currentDatabase().compare(existing.name, Qt::CaseInsensitive) == 0)
    failWith(s, st, statement, 3102, text(language, 3102, {existing.name}));
  if (exists && databaseInUse(inst, existing.name)) failWith(s, st, statement, 3101, text(language, 3101));
  // This session lets go of its own attachment of the old file.
  s->forgetDatabase(target);
  const QString dataPath = folder + u'/' + p.dataName;
  const QString logPath = folder + u'/' + p.logName;
  ExclusiveDatabase lock;
  if (exists && !lock.lock(existing.dataFile)) failWith(s, st, statement, 3101, text(language, 3101));
  // Nothing left beside the file by the one it replaces (or by one of the
  // same name) is read into it.
  for (const char* left : {"-journal", "-wal", "-shm"}) QFile::remove(dataPath + QLatin1String(left));
  if (::rename(QFile::encodeName(image).constData(), QFile::encodeName(dataPath).constData()) != 0)
    failWith(s, st, statement, 3201, text(language, 3201, {dataPath, osError(language, 5)}));
  syncPath(folder);
  // A new file: what any map knew of the old one no longer holds.
  changedpages::forget(dataPath);
  QFile log(logPath);
  if (log.open(QIODevice::WriteOnly | QIODevice::Append)) log.close();
  if (exists && existing.dataFile != dataPath) QFile::remove(existing.dataFile);
  if (exists && existing.logFile != logPath) QFile::remove(existing.logFile);
  const QString created = isoDateTime(s->instance().now());
  const QString recoveryModel = p.recovery.isEmpty() ? QStringLiteral("FULL") : p.recovery;
  if (exists) {
    inst.catalogExec(QStringLiteral("UPDATE __zq_databases SET data_logical = ?1, data_file = ?2, log_logical = ?3, "
                                    "log_file = ?4, created = ?5, recovery = ?6 WHERE name = ?7"),
                     {p.dataLogical, p.dataName, p.logLogical, p.logName, created, recoveryModel, existing.name});
  } else {
    const auto maxId = inst.catalogQuery(QStringLiteral("SELECT ifnull(max(dbid), 4) FROM __zq_databases"));
    const int dbid = qMax(5, maxId.isEmpty() ? 5 : maxId.first().first().toInt() + 1);
    inst.catalogExec(QStringLiteral("INSERT INTO __zq_databases VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"),
                     {target, dbid, p.dataLogical, p.dataName, p.logLogical, p.logName, created, recoveryModel});
  }
  BaseMap m = base;
  m.created = created;
  if (!m.baseGuid.isEmpty()) saveBaseMap(basePathFor(inst, target), m);
}

}  // namespace

}  // namespace sqlsrv::detail
