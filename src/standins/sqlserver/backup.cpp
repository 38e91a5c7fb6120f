// BACKUP DATABASE and RESTORE DATABASE / FILELISTONLY / HEADERONLY /
// VERIFYONLY, for real.
//
// A full backup reads the database file page by page while holding SQLite's
// shared lock on it (writers of any process wait; what is read is one
// committed state), through SQLite's own file handle, and streams the pages
// into a backup set (backupfile.h), compressed with zstd when asked. A full
// backup that is not COPY_ONLY also leaves the database's differential base:
// one hash per 512-byte slice of the file, beside the instance, tied to the
// set's identifier and to the database's creation. A differential backup
// holds the slices whose hash differs from the base (so its size follows the
// change, not the database), and is refused with SQL Server's 3035 when
// there is no base. It reads only the stretches of the file that the
// changed-page map (changedpages.h) says were written since the base, or the
// whole file when the map cannot be trusted; either way the slices it keeps
// are the same.
//
// Durability: a set is flushed to disk (fsync) before success is reported;
// BACKUP WITH INIT writes a new file beside the old one and renames it in; an
// append that fails cuts the file back to its complete sets. A restore writes
// a new file, checks the set's checksum to the end, and only then puts the
// file in place of the database: nothing half-restored is ever attached.
//
// WITH NORECOVERY keeps the restored image apart ("restoring", not attached)
// until a differential or RESTORE ... WITH RECOVERY completes it.
#include <sqlite3.h>
#include <xxhash.h>

#include "platform/fdio.h"
#include "platform/filefinder.h"
#include "platform/rutawindows.h"
#include "standins/sqlserver/backupfile.h"
#include "standins/sqlserver/changedpages.h"
#include "standins/sqlserver/dbuse.h"
#include "standins/sqlserver/backup_internal.h"
#include "standins/sqlserver/internal.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QScopeGuard>
#include <QUrl>
#include <QUuid>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <system_error>
#include <cerrno>
#include <cmath>
#include <optional>
#include <cstring>

namespace sqlsrv::detail {

namespace bf = sqlsrv::backupfile;

using namespace backupio;

namespace {

// ---- messages ----------------------------------------------------------------

struct Text {
  int number;
  const char* english;
  const char* spanish;
};

const Text kTexts[] = {
    {3013, "%1 is terminating abnormally.", "%1 está terminando de forma anómala."},
    {3035,
     "Cannot perform a differential backup for database \"%1\", because a current database backup does not exist. "
     "Perform a full database backup by reissuing BACKUP DATABASE, omitting the WITH DIFFERENTIAL option.",
     "No se puede realizar una copia de seguridad diferencial de la base de datos \"%1\" porque no hay una copia de "
     "seguridad de la base de datos actual. Realice una copia de seguridad completa de la base de datos mediante la "
     "ejecución de BACKUP DATABASE sin la opción WITH DIFFERENTIAL."},
    {3024,
     "You can only perform a full backup of the master database. Use BACKUP DATABASE to back up the entire master database.",
     "Solo se puede realizar una copia de seguridad completa de la base de datos maestra. Use BACKUP DATABASE para realizar una "
     "copia de seguridad de toda la base de datos maestra."},
    {3101, "Exclusive access could not be obtained because the database is in use.",
     "No se pudo obtener acceso exclusivo porque la base de datos está en uso."},
    {3102,
     "RESTORE cannot process database '%1' because it is in use by this session. It is recommended that the master "
     "database be used when performing this operation.",
     "RESTORE no puede procesar la base de datos '%1' porque la está usando esta sesión. Se recomienda usar la base de datos "
     "maestra al realizar esta operación."},
    {3108, "To restore the master database, the server must be running in single-user mode.",
     "Para restaurar la base de datos maestra, el servidor debe ejecutarse en modo de usuario único."},
    {3117, "The log or differential backup cannot be restored because no files are ready to rollforward.",
     "No se puede restaurar la copia de seguridad diferencial o de registro porque no hay archivos preparados para la puesta al día."},
    {3136,
     "This differential backup cannot be restored because the database has not been restored to the correct earlier state.",
     "No se puede restaurar esta copia de seguridad diferencial porque la base de datos no se ha restaurado al estado anterior correcto."},
    {3147, "Backup and restore operations are not allowed on database tempdb.",
     "No se permiten operaciones de copia de seguridad y restauración en la base de datos tempdb."},
    {3154, "The backup set holds a backup of a database other than the existing '%1' database.",
     "El conjunto de copia de seguridad contiene una copia de seguridad de una base de datos distinta de la base de datos '%1' existente."},
    {3159,
     "The tail of the log for the database \"%1\" has not been backed up. Use BACKUP LOG WITH NORECOVERY to backup the log "
     "if it contains work you do not want to lose. Use the WITH REPLACE or WITH STOPAT clause of the RESTORE statement to "
     "just overwrite the contents of the log.",
     "No se ha realizado una copia de seguridad del final del registro de la base de datos \"%1\". Use BACKUP LOG WITH "
     "NORECOVERY para realizar la copia de seguridad del registro si contiene trabajo que no desea perder. Use la cláusula WITH "
     "REPLACE o WITH STOPAT de la instrucción RESTORE para sobrescribir el contenido del registro."},
    {3183, "RESTORE detected an error on page (1:%1) in database \"%2\" as read from the backup set.",
     "RESTORE detectó un error en la página (1:%1) de la base de datos \"%2\" al leerla del conjunto de copia de seguridad."},
    {3189, "Damage to the backup set was detected.", "Se detectaron daños en el conjunto de copia de seguridad."},
    {3201, "Cannot open backup device '%1'. Operating system error %2.",
     "No se puede abrir el dispositivo de copia de seguridad '%1'. Error del sistema operativo %2."},
    {3234, "Logical file '%1' is not part of database '%2'. Use RESTORE FILELISTONLY to list the logical file names.",
     "El archivo lógico '%1' no forma parte de la base de datos '%2'. Use RESTORE FILELISTONLY para mostrar los nombres de "
     "archivo lógicos."},
    {3241, "The media family on device '%1' is incorrectly formed. SQL Server cannot process this media family.",
     "La familia de medios del dispositivo '%1' tiene un formato incorrecto. SQL Server no puede procesar esta familia de medios."},
    {1834, "The file '%1' cannot be overwritten.  It is being used by database '%2'.",
     "El archivo '%1' no se puede sobrescribir. Lo está usando la base de datos '%2'."},
    {3043, "BACKUP '%1' detected an error on page (1:%2) in file '%3'.",
     "BACKUP '%1' detectó un error en la página (1:%2) del archivo '%3'."},
    {3142,
     "File \"%1\" cannot be restored over the existing \"%2\". Reissue the RESTORE statement using WITH REPLACE to "
     "overwrite pre-existing files, or WITH MOVE to identify an alternate location.",
     "El archivo \"%1\" no se puede restaurar sobre el archivo \"%2\" existente. Vuelva a emitir la instrucción RESTORE "
     "con WITH REPLACE para sobrescribir los archivos existentes o con WITH MOVE para identificar una ubicación alternativa."},
    {4038, "Cannot find file ID %1 on device '%2'.", "No se encuentra el Id. de archivo %1 en el dispositivo '%2'."},
    {155, "'%1' is not a recognized %2 option.", "'%1' no es una opción %2 reconocida."},
    {4208,
     "The statement BACKUP LOG is not allowed while the recovery model is SIMPLE. Use BACKUP DATABASE or change the "
     "recovery model using ALTER DATABASE.",
     "No se permite la instrucción BACKUP LOG mientras el modelo de recuperación sea SIMPLE. Use BACKUP DATABASE o cambie el "
     "modelo de recuperación mediante ALTER DATABASE."},
    {-1, "Processed %1 pages for database '%2', file '%3' on file %4.",
     "Se procesaron %1 páginas para la base de datos '%2', archivo '%3' en el archivo %4."},
    {-2, "%1 successfully processed %2 pages in %3 seconds (%4 MB/sec).",
     "%1 procesó correctamente %2 páginas en %3 segundos (%4 MB/s)."},
    {-3, "%1 percent processed.", "%1 por ciento procesado."},
    {-4, "The backup set on file %1 is valid.", "El conjunto de copia de seguridad del archivo %1 es válido."},
};

// Reads a database file through SQLite's own handle while a read
// transaction holds the shared lock: the bytes are one committed state, and
// no second handle on the file is opened or closed behind SQLite's back.
class LockedDatabase {
 public:
  ~LockedDatabase() {
    if (db_) {
      sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
      sqlite3_close_v2(db_);
    }
  }
  // `checked`: pages SQLite itself reads are checked against their checksums
  // (else the file is copied as it is, as a backup without CHECKSUM does).
  bool open(const QString& path, bool checked, QString* error) {
    const QByteArray p = "file:" + QUrl::toPercentEncoding(path, "/") +
                         (checked ? "" : QByteArray("?") + changedpages::kRawParameter + "=1");
    if (sqlite3_open_v2(p.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
      *error = QString::fromUtf8(sqlite3_errmsg(db_));
      return false;
    }
    sqlite3_busy_timeout(db_, 60000);
    // A file in write-ahead-log mode (msdb) keeps its latest commits in the
    // log: they are folded into the file first, and the file is read only
    // under a read transaction that began on an empty log. Such a reader
    // reads the file alone, and no checkpoint writes the file under it; a
    // reader that began on a longer log keeps a checkpoint from emptying it.
    for (int attempt = 0;; ++attempt) {
      if (sqlite3_exec(db_, "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr) != SQLITE_OK ||
          sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file_) != SQLITE_OK || !file_) {
        *error = QString::fromUtf8(sqlite3_errmsg(db_));
        return false;
      }
      unsigned char mode = 0;
      if (file_->pMethods->xRead(file_, &mode, 1, 18) != SQLITE_OK || mode != 2 ||
          QFileInfo(path + QStringLiteral("-wal")).size() == 0)
        break;
      sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
      if (attempt == 20) {
        *error = QStringLiteral("The write-ahead log of %1 could not be folded into it.").arg(path);
        return false;
      }
      // A reader still in the log: once more after it, a minute in all.
      sqlite3_busy_timeout(db_, 3000);
      if (sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) != SQLITE_OK)
        sqlite3_sleep(50);
      sqlite3_busy_timeout(db_, 60000);
    }
    sqlite3_int64 size = 0;
    if (file_->pMethods->xFileSize(file_, &size) != SQLITE_OK) return false;
    size_ = size;
    unsigned char head[100];
    if (size_ >= 100 && file_->pMethods->xRead(file_, head, 100, 0) == SQLITE_OK) {
      pageSize_ = changedpages::pageSizeOf(head);
      pageSums_ = changedpages::pageSumsOn(head);
    }
    if (pageSize_ < 512) pageSize_ = 4096;
    return true;
  }
  bool read(qint64 offset, char* out, qint64 n) { return file_->pMethods->xRead(file_, out, int(n), offset) == SQLITE_OK; }
  // SQLite's file change counter (header bytes 24..27), 0 for an empty file.
  quint32 changeCounter() {
    unsigned char b[4] = {0, 0, 0, 0};
    if (size_ >= 28) file_->pMethods->xRead(file_, b, 4, 24);
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | b[3];
  }
  qint64 size() const { return size_; }
  int pageSize() const { return pageSize_; }
  bool pageSums() const { return pageSums_; }

 private:
  bool pageSums_ = false;
  sqlite3* db_ = nullptr;
  sqlite3_file* file_ = nullptr;
  qint64 size_ = 0;
  int pageSize_ = 4096;
};

}  // namespace

namespace backupio {

QString text(const QString& language, int number, const QStringList& args) {
  const bool spanish = language.startsWith(QLatin1String("Span"), Qt::CaseInsensitive) ||
                       language.startsWith(QLatin1String("Espa"), Qt::CaseInsensitive);
  for (const Text& t : kTexts) {
    if (t.number != number) continue;
    QString s = QString::fromUtf8(spanish ? t.spanish : t.english);
    for (int i = 0; i < args.size(); ++i) s.replace(QStringLiteral("%%1").arg(i + 1), args.at(i));
    return s;
  }
  return QString();
}

// ---- files -------------------------------------------------------------------

bool syncPath(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool syncFile(QFile& f) { return f.flush() && ::fsync(f.handle()) == 0; }

QString hexName(const QString& name) { return QString::fromLatin1(name.toLower().toUtf8().toHex()); }

// ---- temporary files ---------------------------------------------------------

void holdWhileWritten(int fd) { ::flock(fd, LOCK_EX | LOCK_NB); }

namespace {

QString notesFolder(const QString& instanceFolder) { return instanceFolder + QStringLiteral("/backup-temp"); }

// A note being written; renamed to its own name once whole.
constexpr char kPartSuffix[] = ".part";

// Whether the process `pid` that wrote `path` is gone and nothing holds the
// file: a live writer (or another process that took its number) keeps it.
bool writerGone(const QString& path, qint64 pid) {
  if (pid <= 0 || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH) return false;
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

}  // namespace

QString noteTemp(InstanceImpl& inst, const QString& database, const QString& temp) {
  static std::atomic<int> sequence{0};
  const QString folder = notesFolder(inst.folder());
  QDir().mkpath(folder);
  const QString note = folder + QStringLiteral("/%1.%2.%3.note").arg(hexName(database)).arg(::getpid()).arg(++sequence);
  // Written whole under another name and renamed in, so that no note ever
  // names part of a path. It is not flushed: it is read after a kill, which
  // keeps what the process wrote; and it is not a change anyone was told is
  // kept (the backup it names is flushed and renamed in before that).
  const QByteArray part = QFile::encodeName(note + QLatin1String(kPartSuffix));
  const QByteArray text = temp.toUtf8();
  const int fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return QString();
  const bool written = plat::writeAll(fd, text.constData(), text.size());
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(part.constData(), QFile::encodeName(note).constData()) != 0) {
    ::unlink(part.constData());
    return QString();
  }
  return note;
}

void dropTempNote(const QString& note) {
  if (!note.isEmpty()) QFile::remove(note);
}

void removeLeftovers(const QString& instanceFolder, const QString& database) {
  const QString prefix = database.isEmpty() ? QString() : hexName(database) + u'.';
  const QDir notes(notesFolder(instanceFolder));
  for (const QString& name : notes.entryList({prefix + QStringLiteral("*.note")}, QDir::Files | QDir::Hidden)) {
    QFile f(notes.filePath(name));
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QString temp = QString::fromUtf8(f.read(4096));
    f.close();
    if (!writerGone(temp, name.section(u'.', 1, 1).toLongLong())) continue;
    QFile::remove(temp);
    QFile::remove(notes.filePath(name));
  }
  // A note its writer never finished: the temporary file comes after it.
  for (const QString& name :
       notes.entryList({prefix + QStringLiteral("*.note") + QLatin1String(kPartSuffix)}, QDir::Files | QDir::Hidden))
    if (writerGone(notes.filePath(name), name.section(u'.', 1, 1).toLongLong())) QFile::remove(notes.filePath(name));
  const QDir restoring(instanceFolder + QStringLiteral("/restoring"));
  for (const QString& name :
       restoring.entryList({prefix + QStringLiteral("*.zqrestore-*"), prefix + QStringLiteral("*.zqdiff-*")},
                           QDir::Files | QDir::Hidden)) {
    const QString path = restoring.filePath(name);
    if (writerGone(path, name.section(u'-', -1).toLongLong())) QFile::remove(path);
  }
}

// ---- differential base -------------------------------------------------------

bool saveBaseMap(const QString& path, const BaseMap& m) {
  QDir().mkpath(QFileInfo(path).path());
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  QJsonObject o;
  o["baseGuid"] = m.baseGuid;
  o["baseLsn"] = double(m.baseLsn);
  o["created"] = m.created;
  o["pageSize"] = m.pageSize;
  const QByteArray json = QJsonDocument(o).toJson(QJsonDocument::Compact);
  const quint32 len = quint32(json.size());
  f.write("ZQBASE02", 8);
  f.write(reinterpret_cast<const char*>(&len), 4);
  f.write(json);
  f.write(reinterpret_cast<const char*>(m.hashes.constData()), qint64(m.hashes.size()) * 8);
  return f.commit();
}

bool loadBaseMap(const QString& path, BaseMap* m, bool withHashes) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) && loadBaseMap(f, m, withHashes);
}

bool loadBaseMap(QFile& f, BaseMap* m, bool withHashes) {
  if (!f.seek(0)) return false;
  const QByteArray head = f.read(12);
  if (head.size() != 12 || !head.startsWith("ZQBASE02")) return false;
  quint32 len = 0;
  std::memcpy(&len, head.constData() + 8, 4);
  if (len > (1u << 20)) return false;
  const QJsonObject o = QJsonDocument::fromJson(f.read(len)).object();
  m->baseGuid = o["baseGuid"].toString();
  m->baseLsn = qint64(o["baseLsn"].toDouble());
  m->created = o["created"].toString();
  m->pageSize = o["pageSize"].toInt();
  m->hashesAt = 12 + qint64(len);
  const qint64 rest = f.size() - m->hashesAt;
  if (rest < 0 || rest % 8 != 0 || m->baseGuid.isEmpty()) return false;
  m->hashCount = rest / 8;
  m->hashes.clear();
  if (!withHashes) return true;
  m->hashes.resize(m->hashCount);
  return f.read(reinterpret_cast<char*>(m->hashes.data()), rest) == rest;
}

bool readBaseHashes(QFile& file, const BaseMap& m, qint64 first, qint64 n, QList<quint64>* out) {
  const qint64 k = std::max<qint64>(0, std::min(n, m.hashCount - first));
  out->resize(k);
  if (k == 0) return true;
  // One positioned read of the descriptor: a differential asks once per
  // window of stretches it reads, and a seek and a buffered read cost more.
  return plat::preadAll(file.handle(), reinterpret_cast<char*>(out->data()), k * 8, m.hashesAt + first * 8);
}

// ---- statement glue ----------------------------------------------------------

// The first error of a failed BACKUP/RESTORE, then SQL Server's closing 3013.
[[noreturn]] void failWith(SessionImpl* s, const StmtP& st, const QString& statement, int number, const QString& message) {
  s->addError(Error{number, 16, 1, st->line, message});
  throw makeError(3013, text(s->language(), 3013, {statement}));
}

QString databaseNamed(SessionImpl* s, const StmtP& st) {
  QString name = st->target.value(0);
  if (name.startsWith(u'@')) name = valueText(s->variable(name) ? s->variable(name)->value : QVariant());
  return name;
}

// A device path of the script as a path of this machine. A bare file name
// goes to the instance's Backup folder, as SQL Server's default backup
// directory; an existing file is found without regard to letter case.
QString devicePath(InstanceImpl& inst, const QString& given) {
  QString p = plat::mapWindowsPath(given.trimmed());
  if (p.isEmpty()) return p;
  if (!p.startsWith(u'/')) {
    QDir().mkpath(inst.folder() + QStringLiteral("/Backup"));
    p = inst.folder() + QStringLiteral("/Backup/") + p;
  }
  p = QDir::cleanPath(p);
  const QString found = plat::findFilePath(p);
  if (!found.isEmpty()) return found;
  const QString folder = plat::findFolderPath(QFileInfo(p).path());
  return folder.isEmpty() ? p : folder + u'/' + QFileInfo(p).fileName();
}

QString osError(const QString& language, int code) {
  const bool spanish = language.startsWith(QLatin1String("Espa"), Qt::CaseInsensitive) ||
                       language.startsWith(QLatin1String("Span"), Qt::CaseInsensitive);
  if (code == 3)
    return spanish ? QStringLiteral("3(El sistema no puede encontrar la ruta especificada.)")
                   : QStringLiteral("3(The system cannot find the path specified.)");
  if (code == 5) return spanish ? QStringLiteral("5(Acceso denegado.)") : QStringLiteral("5(Access is denied.)");
  if (code == 112)
    return spanish ? QStringLiteral("112(No hay espacio suficiente en el disco.)")
                   : QStringLiteral("112(There is not enough space on the disk.)");
  return spanish ? QStringLiteral("2(El sistema no puede encontrar el archivo especificado.)")
                 : QStringLiteral("2(The system cannot find the file specified.)");
}

Options parseOptions(SessionImpl* s, const StmtP& st, bool backup, const QString& statement) {
  Options o;
  static const QStringList ignoredBackup = {"NOINIT",        "NOFORMAT",    "SKIP",
                                            "NOSKIP",        "NOUNLOAD",    "UNLOAD",
                                            "REWIND",        "NOREWIND",    "CONTINUE_AFTER_ERROR",
                                            "STOP_ON_ERROR", "BUFFERCOUNT", "MAXTRANSFERSIZE",
                                            "BLOCKSIZE",     "MEDIANAME",   "MEDIADESCRIPTION",
                                            "EXPIREDATE",    "RETAINDAYS"};
  static const QStringList ignoredRestore = {"NOUNLOAD",
                                             "UNLOAD",
                                             "REWIND",
                                             "NOREWIND",
                                             "CHECKSUM",
                                             "NO_CHECKSUM",
                                             "CONTINUE_AFTER_ERROR",
                                             "STOP_ON_ERROR",
                                             "BUFFERCOUNT",
                                             "MAXTRANSFERSIZE",
                                             "BLOCKSIZE",
                                             "KEEP_REPLICATION",
                                             "ENABLE_BROKER",
                                             "NEW_BROKER"};
  for (const auto& [key, value] : st->options) {
    const QVariant v = value ? s->evaluate(value) : QVariant();
    if (key == u"STATS") {
      o.stats = value ? valueText(v).toInt() : 10;
    } else if (backup && (key == u"INIT" || key == u"FORMAT")) {
      o.init = true;
    } else if (backup && key == u"DIFFERENTIAL") {
      o.differential = true;
    } else if (backup && key == u"COMPRESSION") {
      o.compression = true;
    } else if (backup && key == u"NO_COMPRESSION") {
      o.compression = false;
    } else if (backup && key == u"CHECKSUM") {
      o.checksum = true;
    } else if (backup && key == u"NO_CHECKSUM") {
      o.checksum = false;
    } else if (backup && key == u"COPY_ONLY") {
      o.copyOnly = true;
    } else if (backup && key == u"NAME") {
      o.name = valueText(v);
    } else if (backup && key == u"DESCRIPTION") {
      o.description = valueText(v);
    } else if (!backup && key == u"FILE") {
      bool ok = false;
      o.file = valueText(v).toInt(&ok);
      if (!ok) o.file = 0;
    } else if (!backup && key == u"REPLACE") {
      o.replace = true;
    } else if (!backup && key == u"RECOVERY") {
      o.recovery = true;
    } else if (!backup && key == u"NORECOVERY") {
      o.recovery = false;
    } else if (!(backup ? ignoredBackup : ignoredRestore).contains(key)) {
      failWith(s, st, statement, 155,
               text(s->language(), 155, {key, backup ? QStringLiteral("BACKUP") : QStringLiteral("RESTORE")}));
    }
  }
  return o;
}

QString basePathFor(InstanceImpl& inst, const QString& database) {
  return inst.folder() + QStringLiteral("/backup-base/") + hexName(database) + QStringLiteral(".base");
}

QString pendingPathFor(InstanceImpl& inst, const QString& database, const char* ext) {
  return inst.folder() + QStringLiteral("/restoring/") + hexName(database) + QLatin1String(ext);
}

// Reads exactly n bytes of payload; 0 at its clean end, -1 on error.
qint64 readPayload(bf::SetReader& r, char* out, qint64 n) {
  qint64 got = 0;
  while (got < n) {
    const qint64 k = r.read(out + got, n - got);
    if (k < 0) return -1;
    if (k == 0) break;
    got += k;
  }
  if (got == 0) {
    char probe;
    return r.read(&probe, 1) == 0 ? 0 : -1;
  }
  return got == n ? n : -1;
}

void statsMessages(SessionImpl* s, int stats, qint64 done, qint64 total, int* lastShown) {
  if (stats <= 0 || total <= 0) return;
  const int pct = int(done * 100 / total);
  while (*lastShown + stats <= pct && *lastShown + stats <= 100) {
    *lastShown += stats;
    s->addMessage(text(s->language(), -3, {QString::number(*lastShown)}));
  }
}

void doneMessages(SessionImpl* s, const QString& statement, const QString& db, const QString& logical, int position,
                  qint64 pages, qint64 bytes, qint64 ms) {
  s->addMessage(text(s->language(), -1, {QString::number(pages), db, logical, QString::number(position)}));
  const double secs = std::max<double>(double(ms) / 1000.0, 0.001);
  s->addMessage(text(s->language(), -2,
                     {statement, QString::number(pages), QString::number(secs, 'f', 3),
                      QString::number(double(bytes) / 1048576.0 / secs, 'f', 3)}));
}

// True when any session of any process has the database as its current one.
bool databaseInUse(InstanceImpl& inst, const QString& database) { return DatabaseUse::inUse(inst.folder(), database); }

}  // namespace backupio

namespace {

QDateTime createdTime(const QString& created) {
  QDateTime d = QDateTime::fromString(created, Qt::ISODateWithMs);
  if (!d.isValid()) d = QDateTime::fromString(created, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
  if (!d.isValid()) d = QDateTime::fromString(created, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  return d;
}

QString newGuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// The backup sequence: every backup of the instance takes the next number,
// in the order the backups start, in every process sharing the instance, and
// a number once handed out is never handed out again, even after a power
// cut (restore chains compare them). It is kept in a file of its own: one
// flush per backup, where a commit into master took four. Two slots, each
// with its check, take the numbers in turn, so that the write of one never
// touches the highest number kept. Instances that kept the number in master
// go on from there.
struct SequenceNumber {
  qint64 lsn = 0;  // 0: none could be taken
  // Whether the number reached the disk. The flush runs while the backup
  // reads and writes its pages; the next number waits for it (the lock on
  // the file goes with the flush), and the backup is kept only once it is.
  std::future<bool> kept;
};

SequenceNumber nextLsn(InstanceImpl& inst) {
  constexpr int kSlot = 16;
  auto check = [](quint64 v) { return quint64(XXH3_64bits_withSeed(&v, sizeof v, 0x7a71736e)); };
  const QString folder = inst.folder();
  const QByteArray path = QFile::encodeName(folder + QStringLiteral("/backup-sequence"));
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  auto fail = [fd] {
    ::close(fd);  // also lets go of the lock
    return SequenceNumber{};
  };
  if (::flock(fd, LOCK_EX) != 0) return fail();
  quint64 last = 0;
  char kept[2 * kSlot] = {};
  const ssize_t got = ::pread(fd, kept, sizeof kept, 0);
  if (got < 0) return fail();
  for (int i = 0; i + kSlot <= got; i += kSlot) {
    quint64 v = 0, sum = 0;
    std::memcpy(&v, kept + i, 8);
    std::memcpy(&sum, kept + i + 8, 8);
    if (sum == check(v)) last = std::max(last, v);
  }
  const auto rows = inst.catalogQuery(QStringLiteral("SELECT value FROM __zq_instance WHERE key = 'backup_lsn'"));
  if (!rows.isEmpty()) last = std::max<quint64>(last, quint64(std::max<qlonglong>(0, rows.first().first().toLongLong())));
  const quint64 next = last + 1;
  char slot[kSlot];
  const quint64 sum = check(next);
  std::memcpy(slot, &next, 8);
  std::memcpy(slot + 8, &sum, 8);
  if (!plat::pwriteAll(fd, slot, kSlot, qint64(next % 2) * kSlot)) return fail();
  SequenceNumber n;
  n.lsn = qint64(next) * 100000000LL;
  // A new file is kept only once its folder's entry is.
  auto flush = [fd, fresh = got == 0, folder] {
    const bool ok = ::fdatasync(fd) == 0 && (!fresh || syncPath(folder));
    ::close(fd);
    return ok;
  };
  try {
    n.kept = std::async(std::launch::async, flush);
  } catch (const std::system_error&) {  // no thread to spare: flushed here
    std::promise<bool> now;
    now.set_value(flush());
    n.kept = now.get_future();
  }
  return n;
}

bool recordBackupInMsdb(SessionImpl* msdb, const bf::SetHeader& h, const QString& device);

// ---- BACKUP: what is asked -----------------------------------------------------

// A BACKUP statement with everything checked that needs nothing opened.
struct BackupRequest {
  QString statement;  // "BACKUP DATABASE", as the messages name it
  DatabaseInfo info;
  Options o;
  QString path;  // the device, as a path of this machine
};

BackupRequest backupRequest(SessionImpl* s, const StmtP& st, bool inTransaction) {
  InstanceImpl& inst = s->instance();
  const QString& language = s->language();
  BackupRequest rq;
  const QString what = st->words.value(0);
  rq.statement = QStringLiteral("BACKUP ") + what;
  const QString name = databaseNamed(s, st);
  if (name.trimmed().compare(QLatin1String("tempdb"), Qt::CaseInsensitive) == 0)
    failWith(s, st, rq.statement, 3147, text(language, 3147));
  if (!inst.findDatabase(name, &rq.info)) throw makeError(911, serverMessage(911, language, {name}));
  if (inTransaction)
    failWith(s, st, rq.statement, 3021,
             QStringLiteral("Cannot perform a backup or restore operation within a transaction."));
  if (what == u"LOG") {
    if (rq.info.recovery.compare(QLatin1String("SIMPLE"), Qt::CaseInsensitive) == 0)
      failWith(s, st, rq.statement, 4208, text(language, 4208));
    throw makeError(3013, text(language, 3013, {rq.statement}) +
                              QStringLiteral(" The embedded server keeps no transaction log to back up."));
  }
  rq.o = parseOptions(s, st, true, rq.statement);
  if (st->disks.size() != 1)
    throw makeError(3013, text(language, 3013, {rq.statement}) + QStringLiteral(" One backup device per statement."));
  rq.path = devicePath(inst, valueText(s->evaluate(st->disks.first())));
  if (rq.path.isEmpty()) failWith(s, st, rq.statement, 3201, text(language, 3201, {rq.path, osError(language, 3)}));
  const bool isMaster = rq.info.name.compare(QLatin1String("master"), Qt::CaseInsensitive) == 0;
  if (rq.o.differential && isMaster) failWith(s, st, rq.statement, 3024, text(language, 3024));
  return rq;
}

// ---- BACKUP: what is read ------------------------------------------------------

// The database file under SQLite's shared lock, and the differential base
// it has. The base's hashes are read later from the same open file (a full
// backup may put a new one in place meanwhile), and only those a
// differential compares.
struct BackupSource {
  std::unique_ptr<LockedDatabase> db;
  QString basePath;
  QFile baseFile;
  BaseMap base;
  bool haveBase = false;
};

void openSource(SessionImpl* s, const StmtP& st, const BackupRequest& rq, BackupSource* src) {
  InstanceImpl& inst = s->instance();
  const QString& language = s->language();
  const DatabaseInfo& info = rq.info;
  // What no session can read is never written as a good backup: the file
  // is looked at as a connection looks at it, before it is opened and again
  // under the lock that keeps every commit out of it while it is read.
  auto refuseDamaged = [&] {
    if (inst.isSuspect(info.name)) failWith(s, st, rq.statement, 926, serverMessage(926, language, {info.name}));
    if (const QString damage = fileDamage(info.dataFile); !damage.isEmpty()) {
      inst.markSuspect(info.name);
      failWith(s, st, rq.statement, 5172, serverMessage(5172, language, {info.dataFile, damage}));
    }
  };
  refuseDamaged();
  src->db = std::make_unique<LockedDatabase>();
  QString why;
  changedpages::takeDamage();
  if (!src->db->open(info.dataFile, rq.o.checksum, &why)) {
    if (const std::optional<changedpages::PageDamage> d = changedpages::takeDamage())
      failWith(s, st, rq.statement, 3043, text(language, 3043, {info.name, QString::number(d->page), info.dataFile}));
    throw makeError(3013, text(language, 3013, {rq.statement}) + u' ' + why);
  }
  refuseDamaged();
  src->basePath = basePathFor(inst, info.name);
  src->baseFile.setFileName(src->basePath);
  src->haveBase = src->baseFile.open(QIODevice::ReadOnly) && loadBaseMap(src->baseFile, &src->base, false) &&
                  src->base.created == info.created && src->base.pageSize == src->db->pageSize();
  if (rq.o.differential && !src->haveBase) failWith(s, st, rq.statement, 3035, text(language, 3035, {info.name}));
}

// ---- BACKUP: where it is written -----------------------------------------------

// The device: appended to (NOINIT, an existing backup file) or written anew
// beside the old one and renamed in (INIT, or a new file).
struct BackupDevice {
  QString path, folder;
  bool append = false;
  QFile out;
  qint64 appendAt = 0;  // where the complete sets end
  int position = 1;     // of the new set
  QString temp, tempNote;

  // A set not kept leaves the device as it was: an append is cut back to
  // the complete sets, a new file goes with its note.
  void abandon() {
    if (append) {
      out.resize(appendAt);
      out.close();
    } else {
      out.close();
      QFile::remove(temp);
      dropTempNote(tempNote);
    }
  }
};

void openDevice(SessionImpl* s, const StmtP& st, const BackupRequest& rq, BackupDevice* dev) {
  const QString& language = s->language();
  const QString& path = rq.path;
  dev->path = path;
  dev->folder = plat::findFolderPath(QFileInfo(path).path());
  if (dev->folder.isEmpty()) failWith(s, st, rq.statement, 3201, text(language, 3201, {path, osError(language, 3)}));
  dev->append = !rq.o.init && QFileInfo(path).isFile() && QFileInfo(path).size() > 0;
  if (dev->append) {
    dev->out.setFileName(path);
    if (!dev->out.open(QIODevice::ReadWrite))
      failWith(s, st, rq.statement, 3201, text(language, 3201, {path, osError(language, 5)}));
    bf::SetError tail = bf::SetError::None;
    const QList<bf::SetHeader> sets = bf::listSets(dev->out, &dev->appendAt, &tail);
    if (sets.isEmpty() && tail == bf::SetError::NotABackup)
      failWith(s, st, rq.statement, 3241, text(language, 3241, {path}));
    dev->position = int(sets.size()) + 1;
    // What follows the complete sets is what an earlier failed backup left:
    // it goes, so the new set follows a complete one.
    if (!dev->out.resize(dev->appendAt) || !dev->out.seek(dev->appendAt))
      failWith(s, st, rq.statement, 3202, QStringLiteral("Write on \"%1\" failed: %2").arg(path, dev->out.errorString()));
  } else {
    dev->temp = dev->folder + u'/' + QStringLiteral(".%1.zqtmp-%2").arg(QFileInfo(path).fileName()).arg(::getpid());
    dev->tempNote = noteTemp(s->instance(), rq.info.name, dev->temp);
    dev->out.setFileName(dev->temp);
    if (!dev->out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      dropTempNote(dev->tempNote);
      failWith(s, st, rq.statement, 3201, text(language, 3201, {path, osError(language, 5)}));
    }
    holdWhileWritten(dev->out.handle());
  }
}

// The set's header, as HEADERONLY and msdb's history show it.
bf::SetHeader setHeader(SessionImpl* s, const BackupRequest& rq, const BackupSource& src, qint64 lsn) {
  InstanceImpl& inst = s->instance();
  const DatabaseInfo& info = rq.info;
  const bool differential = rq.o.differential;
  bf::SetHeader h;
  h.backupName = rq.o.name;
  h.description = rq.o.description;
  h.kind = differential ? bf::Kind::Differential : bf::Kind::Full;
  h.compressed = rq.o.compression;
  h.copyOnly = rq.o.copyOnly;
  h.databaseName = info.name;
  h.serverName = inst.machineName();
  h.machineName = inst.machineName();
  h.userName = s->login();
  h.recoveryModel = info.recovery.toUpper();
  h.softwareVersion = inst.settings().productVersion;
  h.databaseCreated = createdTime(info.created);
  h.started = inst.now();
  h.setGuid = newGuid();
  h.baseGuid = differential ? src.base.baseGuid : h.setGuid;
  h.familyGuid =
      QUuid::createUuidV5(QUuid(), info.name.toLower() + u'|' + info.created).toString(QUuid::WithoutBraces).toUpper();
  h.firstLsn = lsn;
  h.lastLsn = h.firstLsn + 1;
  h.baseLsn = differential ? src.base.baseLsn : h.firstLsn;
  h.pageSize = src.db->pageSize();
  h.pageCount = src.db->size() / h.pageSize;
  h.files = {{info.dataLogical, info.dataFile, QStringLiteral("D"), src.db->size(), 1},
             {info.logLogical, info.logFile, QStringLiteral("L"), QFileInfo(info.logFile).size(), 2}};
  return h;
}

// ---- BACKUP: the pages ---------------------------------------------------------

// Copies the pages of the one committed state the source holds into the
// set: every byte for a full backup (with the hashes that make the next
// differential base), the slices that differ from the base for a
// differential. Any failure is the statement's (failWith).
class PageCopy {
 public:
  PageCopy(SessionImpl* s, const StmtP& st, const BackupRequest& rq, BackupSource& src, const QString& device,
           bf::SetWriter& w)
      : s_(s), st_(st), rq_(rq), src_(src), device_(device), w_(w), pageSize_(src.db->pageSize()) {}

  // `keepHashes`: the set becomes the differential base.
  void full(qint64 total, bool keepHashes) {
    if (keepHashes) newHashes.reserve(total / kBlock);
    for (qint64 off = 0; off < total; off += kReadChunk) {
      const qint64 n = std::min(kReadChunk, total - off);
      read(off, n);
      if (keepHashes)
        for (qint64 p = 0; p < n; p += kBlock) newHashes.append(bf::pageHash(buf_.constData() + p, kBlock));
      if (!w_.write(buf_.constData(), n)) writeFailed();
      pagesInSet += n / pageSize_;
      statsMessages(s_, rq_.o.stats, off + n, total, &shown_);
    }
  }

  // With a trusted changed-page map (`changed`), only the stretches written
  // since the base are read, and only their hashes; without one, the whole
  // file and every hash. Either way the same slices are kept.
  void differential(qint64 total, const std::optional<QByteArray>& changed) {
    const BaseMap& base = src_.base;
    QList<changedpages::Run> runs;
    if (changed) {
      runs = changedpages::runsToRead(*changed, total, base.hashCount * kBlock, kChangedRun);
    } else {
      readHashes(0, base.hashCount);
      for (qint64 off = 0; off < total; off += kReadChunk) runs.append({off, std::min(kReadChunk, total - off)});
    }
    for (const changedpages::Run& run : runs) {
      read(run.offset, run.length);
      const qint64 first = run.offset / kBlock, end = (run.offset + run.length + kBlock - 1) / kBlock;
      if (changed && (first < firstHash_ || end > hashesEnd_)) readHashes(first, std::max(end - first, kHashWindow));
      writeChanged(run.offset, run.length);
      statsMessages(s_, rq_.o.stats, run.offset + run.length, total, &shown_);
    }
  }

  qint64 pagesInSet = 0;  // pages of a full set, slices of a differential
  QList<quint64> newHashes;

 private:
  // The base's hashes are read a window at a time: the stretches a
  // differential reads lie close together, and one read serves many.
  static constexpr qint64 kHashWindow = 8192;
  // The longest stretch a differential with a changed-page map reads at a
  // time: every page of the buffer it touches is a page fault to pay, and
  // the stretches are short.
  static constexpr qint64 kChangedRun = 64 << 10;

  [[noreturn]] void writeFailed() {
    failWith(s_, st_, rq_.statement, 3202,
             QStringLiteral("Write on \"%1\" failed: %2").arg(device_, osError(s_->language(), 112)));
  }

  void read(qint64 off, qint64 n) {
    const DatabaseInfo& info = rq_.info;
    if (!src_.db->read(off, buf_.data(), n))
      failWith(s_, st_, rq_.statement, 3203, QStringLiteral("Read on \"%1\" failed.").arg(info.dataFile));
    // WITH CHECKSUM: every whole page read matches its checksum, or nothing
    // of the backup is kept.
    if (rq_.o.checksum && src_.db->pageSums())
      for (qint64 p = (pageSize_ - off % pageSize_) % pageSize_; p + pageSize_ <= n; p += pageSize_)
        if (!changedpages::pageSound(buf_.constData() + p, pageSize_))
          failWith(s_, st_, rq_.statement, 3043,
                   text(s_->language(), 3043, {info.name, QString::number((off + p) / pageSize_), info.dataFile}));
  }

  // The base's hashes of slices [first, first + n): `hashes_` then holds
  // those the base has, from slice `firstHash_` on.
  void readHashes(qint64 first, qint64 n) {
    if (!readBaseHashes(src_.baseFile, src_.base, first, n, &hashes_))
      failWith(s_, st_, rq_.statement, 3203, QStringLiteral("Read on \"%1\" failed.").arg(src_.basePath));
    firstHash_ = first;
    hashesEnd_ = first + n;
  }

  // The slices of the stretch just read whose hash differs from the base's.
  void writeChanged(qint64 off, qint64 n) {
    for (qint64 p = 0; p < n; p += kBlock) {
      const qint64 block = (off + p) / kBlock;
      const quint64 hash = bf::pageHash(buf_.constData() + p, kBlock);
      const qint64 i = block - firstHash_;
      if (i >= 0 && i < hashes_.size() && hashes_.at(i) == hash) continue;
      const quint32 no = quint32(block);
      const char le[4] = {char(no & 0xff), char((no >> 8) & 0xff), char((no >> 16) & 0xff), char((no >> 24) & 0xff)};
      if (!w_.write(le, 4) || !w_.write(buf_.constData() + p, kBlock)) writeFailed();
      ++pagesInSet;
    }
  }

  SessionImpl* s_;
  const StmtP& st_;
  const BackupRequest& rq_;
  BackupSource& src_;
  const QString& device_;
  bf::SetWriter& w_;
  const int pageSize_;
  QByteArray buf_{kReadChunk, Qt::Uninitialized};
  QList<quint64> hashes_;
  qint64 firstHash_ = 0, hashesEnd_ = 0;
  int shown_ = 0;
};

}  // namespace

// ---- BACKUP --------------------------------------------------------------------

void SessionImpl::doBackup(const StmtP& st) {
  const BackupRequest rq = backupRequest(this, st, tranCount_ > 0);
  const QString& statement = rq.statement;
  const DatabaseInfo& info = rq.info;
  const Options& o = rq.o;
  removeLeftovers(instance_->folder(), info.name);

  // Numbered before the database is locked: backing up master must not
  // hold the lock the catalogue needs to count.
  SequenceNumber sequence = nextLsn(*instance_);
  if (sequence.lsn <= 0)
    throw makeError(3013, text(language_, 3013, {statement}) +
                              QStringLiteral(" The backup sequence number cannot be kept in %1.").arg(instance_->folder()));
  BackupSource src;
  openSource(this, st, rq, &src);
  BackupDevice dev;
  openDevice(this, st, rq, &dev);
  // From here on a failure leaves the device as it was.
  auto undo = qScopeGuard([&dev] { dev.abandon(); });

  QElapsedTimer timer;
  timer.start();
  bf::SetHeader h = setHeader(this, rq, src, sequence.lsn);
  bf::SetWriter w(dev.out, h, 3);
  PageCopy copy(this, st, rq, src, dev.path, w);
  const qint64 total = h.pageCount * h.pageSize;
  const quint32 counter = src.db->changeCounter();
  const bool keepHashes = !o.differential && !o.copyOnly;  // the set becomes the next base
  if (o.differential) {
    copy.differential(total, changedpages::changedSince(info.dataFile, src.base.baseGuid, counter));
  } else {
    copy.full(total, keepHashes);
    // The changed-page map starts anew with the new base, under the same
    // lock as the bytes just read. Without it a differential compares every
    // slice.
    if (keepHashes && !changedpages::reset(info.dataFile, h.setGuid, counter)) changedpages::forget(info.dataFile);
  }
  const QDateTime finished = instance_->now();
  if (!sequence.kept.get())
    failWith(this, st, statement, 3202,
             QStringLiteral("Write on \"%1\" failed: %2")
                 .arg(instance_->folder() + QStringLiteral("/backup-sequence"), osError(language_, 5)));
  if (!w.finish(finished, copy.pagesInSet) || !syncFile(dev.out))
    failWith(this, st, statement, 3202, QStringLiteral("Write on \"%1\" failed: %2").arg(dev.path, osError(language_, 112)));
  dev.out.close();
  src.db.reset();  // the database is free again (msdb's history is written next, maybe into itself)
  if (!dev.append) {
    if (::rename(QFile::encodeName(dev.temp).constData(), QFile::encodeName(dev.path).constData()) != 0)
      failWith(this, st, statement, 3201, text(language_, 3201, {dev.path, osError(language_, 5)}));
    dropTempNote(dev.tempNote);
  }
  undo.dismiss();
  syncPath(dev.folder);

  if (keepHashes) {
    BaseMap m;
    m.baseGuid = h.setGuid;
    m.baseLsn = h.firstLsn;
    m.created = info.created;
    m.pageSize = h.pageSize;
    m.hashes = std::move(copy.newHashes);
    saveBaseMap(src.basePath, m);
  }
  h.position = dev.position;
  h.finished = finished;
  h.rawSize = w.rawBytes();
  h.storedSize = w.storedBytes();
  h.pagesInSet = copy.pagesInSet;
  // A session that failed to write (a transaction left open, msdb gone)
  // is not used again.
  if (SessionImpl* msdb = historySession(); msdb && !recordBackupInMsdb(msdb, h, dev.path)) history_.reset();
  const qint64 pagesShown = o.differential ? (copy.pagesInSet * kBlock + h.pageSize - 1) / h.pageSize : copy.pagesInSet;
  doneMessages(this, statement, info.name, info.dataLogical, dev.position, pagesShown, w.rawBytes(), timer.elapsed());
}

namespace {

// msdb's history of backups, as the restore page and peers read it. A
// failure here does not undo the backup, which is already on disk.
bool recordBackupInMsdb(SessionImpl* msdb, const bf::SetHeader& h, const QString& device) {
  // One transaction: one commit to wait for, not one per row. The session
  // is in msdb only while it writes (a database some session is in cannot
  // be restored).
  const QString sql = QStringLiteral(
      "USE msdb\n"
      "BEGIN TRAN\n"
      "IF OBJECT_ID('dbo.backupmediaset', 'U') IS NULL\n"
      "CREATE TABLE backupmediaset (media_set_id int IDENTITY(1,1) NOT NULL PRIMARY KEY, media_uuid nvarchar(36) NULL, "
      "media_family_count tinyint NULL, name nvarchar(128) NULL, description nvarchar(255) NULL, "
      "software_name nvarchar(128) NULL, is_compressed bit NULL)\n"
      "IF OBJECT_ID('dbo.backupmediafamily', 'U') IS NULL\n"
      "CREATE TABLE backupmediafamily (media_set_id int NOT NULL, family_sequence_number tinyint NOT NULL, "
      "media_family_id nvarchar(36) NULL, logical_device_name nvarchar(128) NULL, physical_device_name nvarchar(260) NULL, "
      "device_type tinyint NULL, physical_block_size int NULL, mirror tinyint NOT NULL DEFAULT 0)\n"
      "IF OBJECT_ID('dbo.backupset', 'U') IS NULL\n"
      "CREATE TABLE backupset (backup_set_id int IDENTITY(1,1) NOT NULL PRIMARY KEY, backup_set_uuid nvarchar(36) NOT NULL, "
      "media_set_id int NOT NULL, first_family_number tinyint NULL, first_media_number smallint NULL, "
      "last_family_number tinyint NULL, last_media_number smallint NULL, software_major_version tinyint NULL, "
      "software_minor_version tinyint NULL, software_build_version smallint NULL, name nvarchar(128) NULL, "
      "description nvarchar(255) NULL, user_name nvarchar(128) NULL, database_name nvarchar(128) NULL, "
      "server_name nvarchar(128) NULL, machine_name nvarchar(128) NULL, type char(1) NULL, position int NULL, "
      "backup_start_date datetime NULL, backup_finish_date datetime NULL, backup_size bigint NULL, "
      "compressed_backup_size bigint NULL, first_lsn bigint NULL, last_lsn bigint NULL, checkpoint_lsn bigint NULL, "
      "database_backup_lsn bigint NULL, differential_base_lsn bigint NULL, differential_base_guid nvarchar(36) NULL, "
      "database_creation_date datetime NULL, recovery_model nvarchar(60) NULL, is_copy_only bit NULL, "
      "has_backup_checksums bit NULL, is_damaged bit NULL)\n"
      "INSERT INTO backupmediaset (media_uuid, media_family_count, software_name, is_compressed) "
      "VALUES (@media, 1, N'Microsoft SQL Server', @compressed)\n"
      "DECLARE @ms int\n"
      "SET @ms = @@IDENTITY\n"
      "INSERT INTO backupmediafamily (media_set_id, family_sequence_number, media_family_id, physical_device_name, "
      "device_type, physical_block_size) VALUES (@ms, 1, @media, @device, 2, 512)\n"
      "INSERT INTO backupset (backup_set_uuid, media_set_id, first_family_number, first_media_number, last_family_number, "
      "last_media_number, software_major_version, software_minor_version, software_build_version, name, description, "
      "user_name, database_name, server_name, machine_name, type, position, backup_start_date, backup_finish_date, "
      "backup_size, compressed_backup_size, first_lsn, last_lsn, checkpoint_lsn, database_backup_lsn, "
      "differential_base_lsn, differential_base_guid, database_creation_date, recovery_model, is_copy_only, "
      "has_backup_checksums, is_damaged) VALUES (@set, @ms, 1, 1, 1, 1, @major, @minor, @build, @name, @description, "
      "@user, @db, @server, @machine, @type, @position, @started, @finished, @size, @stored, @first, @last, @first, "
      "@baselsn, @baselsn, @baseguid, @created, @recovery, @copyonly, 1, 0)\n"
      "COMMIT TRAN\n"
      "USE master\n");
  const QStringList version = h.softwareVersion.split(u'.');
  auto dt = [](const QDateTime& d) { return QVariant(d.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))); };
  const BatchResult r = msdb->execute(
      sql, {{QStringLiteral("@media"), newGuid()},
            {QStringLiteral("@compressed"), h.compressed ? 1 : 0},
            {QStringLiteral("@device"), device},
            {QStringLiteral("@set"), h.setGuid},
            {QStringLiteral("@major"), version.value(0).toInt()},
            {QStringLiteral("@minor"), version.value(1).toInt()},
            {QStringLiteral("@build"), version.value(2).toInt()},
            {QStringLiteral("@name"), h.backupName.isEmpty() ? QVariant() : QVariant(h.backupName)},
            {QStringLiteral("@description"), h.description.isEmpty() ? QVariant() : QVariant(h.description)},
            {QStringLiteral("@user"), h.userName},
            {QStringLiteral("@db"), h.databaseName},
            {QStringLiteral("@server"), h.serverName},
            {QStringLiteral("@machine"), h.machineName},
            {QStringLiteral("@type"), h.kind == backupfile::Kind::Differential ? QStringLiteral("I") : QStringLiteral("D")},
            {QStringLiteral("@position"), h.position},
            {QStringLiteral("@started"), dt(h.started)},
            {QStringLiteral("@finished"), dt(h.finished)},
            {QStringLiteral("@size"), h.rawSize},
            {QStringLiteral("@stored"), h.storedSize},
            {QStringLiteral("@first"), h.firstLsn},
            {QStringLiteral("@last"), h.lastLsn},
            {QStringLiteral("@baselsn"), h.baseLsn},
            {QStringLiteral("@baseguid"), h.baseGuid},
            {QStringLiteral("@created"), dt(h.databaseCreated)},
            {QStringLiteral("@recovery"), h.recoveryModel},
            {QStringLiteral("@copyonly"), h.copyOnly ? 1 : 0}});
  return r.ok();
}

}  // namespace

SessionImpl* SessionImpl::historySession() {
  if (!history_) {
    auto s = std::make_unique<SessionImpl>(instance_, QStringLiteral("sa"));
    Error err;
    if (!s->open(QStringLiteral("master"), &err)) return nullptr;
    history_ = std::move(s);
  }
  return history_.get();
}

void SessionImpl::forgetDatabase(const QString& database) {
  const QString key = database.trimmed().toLower();
  if (key == u"msdb") history_.reset();  // the history's session lets go of it too
  const auto it = aliases_.constFind(key);
  if (it == aliases_.constEnd()) return;
  runSql(QStringLiteral("DETACH DATABASE \"%1\"").arg(it.value()), {}, false);
  aliases_.remove(key);
  clearCaches();
}

QString msdbSetupScript() {
  return QStringLiteral(
      "CREATE TABLE syscategories (category_id int NOT NULL PRIMARY KEY, category_class int NOT NULL, "
      "category_type tinyint NOT NULL, name sysname NOT NULL)\n"
      "INSERT INTO syscategories VALUES (0, 1, 1, N'[Uncategorized (Local)]')\n"
      "INSERT INTO syscategories VALUES (1, 1, 2, N'[Uncategorized (Multi-Server)]')\n"
      "INSERT INTO syscategories VALUES (2, 2, 3, N'[Uncategorized]')\n"
      "INSERT INTO syscategories VALUES (3, 1, 1, N'Database Maintenance')\n"
      "INSERT INTO syscategories VALUES (98, 2, 3, N'Replication')\n"
      "INSERT INTO syscategories VALUES (99, 3, 3, N'[Uncategorized]')\n"
      "CREATE TABLE sysjobs (job_id binary(16) NOT NULL PRIMARY KEY, originating_server_id int NOT NULL DEFAULT 0, "
      "name sysname NOT NULL UNIQUE, enabled tinyint NOT NULL, description nvarchar(512) NULL, start_step_id int NOT NULL, "
      "category_id int NOT NULL, owner_login_name sysname NULL, notify_level_eventlog int NOT NULL, "
      "notify_level_email int NOT NULL, notify_level_netsend int NOT NULL, notify_level_page int NOT NULL, "
      "delete_level int NOT NULL, date_created datetime NOT NULL, date_modified datetime NOT NULL, version_number int NOT NULL)\n"
      "CREATE TABLE sysjobsteps (job_id binary(16) NOT NULL, step_id int NOT NULL, step_name sysname NOT NULL, "
      "subsystem nvarchar(40) NOT NULL, command nvarchar(max) NULL, flags int NOT NULL, additional_parameters nvarchar(max) NULL, "
      "cmdexec_success_code int NOT NULL, on_success_action tinyint NOT NULL, on_success_step_id int NOT NULL, "
      "on_fail_action tinyint NOT NULL, on_fail_step_id int NOT NULL, server sysname NULL, database_name sysname NULL, "
      "database_user_name sysname NULL, retry_attempts int NOT NULL, retry_interval int NOT NULL, os_run_priority int NOT NULL, "
      "output_file_name nvarchar(200) NULL, last_run_outcome int NOT NULL DEFAULT 0, PRIMARY KEY (job_id, step_id))\n"
      "CREATE TABLE sysschedules (schedule_id int IDENTITY(1,1) PRIMARY KEY, name sysname NOT NULL, enabled int NOT NULL, "
      "freq_type int NOT NULL, freq_interval int NOT NULL, freq_subday_type int NOT NULL, freq_subday_interval int NOT NULL, "
      "freq_relative_interval int NOT NULL, freq_recurrence_factor int NOT NULL, active_start_date int NOT NULL, "
      "active_end_date int NOT NULL, active_start_time int NOT NULL, active_end_time int NOT NULL, "
      "date_created datetime NOT NULL, date_modified datetime NOT NULL)\n"
      "CREATE TABLE sysjobschedules (schedule_id int NOT NULL, job_id binary(16) NOT NULL, next_run_date int NOT NULL DEFAULT 0, "
      "next_run_time int NOT NULL DEFAULT 0, PRIMARY KEY (schedule_id, job_id))\n"
      "CREATE TABLE sysjobservers (job_id binary(16) NOT NULL, server_id int NOT NULL, last_run_outcome tinyint NOT NULL DEFAULT 5, "
      "PRIMARY KEY (job_id, server_id))\n");
}

}  // namespace sqlsrv::detail
