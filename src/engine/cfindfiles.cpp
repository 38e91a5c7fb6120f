/*
 * Runs a filtered file search and answers single questions about files and volumes on Linux paths
 * or Windows drive texts. Find checks the name, resets the counters, splits the patterns and hands
 * each starting folder to SearchDir, which applies the filters and recurses; names that pass
 * MatchFileName reach the counters, the GetFile event and the result list through AddFoundFile.
 * Size, date and attribute filters are object state, so they must be set before Find and stay for
 * the next search. The volume calls share VolumenDe, which turns a drive text into a path the
 * system can query.
 */
#include "engine/cfindfiles.h"

#include "engine/escritorioarchivos.h"
#include "platform/filefinder.h"
#include "platform/prompts.h"
#include "platform/regional.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>

#include <sys/statvfs.h>

namespace {

// Pending events run here, so a handler can call StopSearch in the middle of a search. It can also
// change this object's filters, or start a second Find that resets the counters of the one under
// way.
void cederEventos() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

// Windows' attribute word of an entry: 16 folder, 32 archive (every file
// here), 1 read-only, 2 hidden.
qint32 atributos(const QFileInfo& fi) {
  qint32 a = fi.isDir() ? 16 : 32;
  if (!fi.isWritable()) a |= 1;
  if (fi.isHidden()) a |= 2;
  return a;
}

}  // namespace

cFindFiles::cFindFiles() {
  for (const QStorageInfo& v : QStorageInfo::mountedVolumes())
    if (v.isValid() && v.isReady()) colDrives_ << v.rootPath();
}

// Gives a path to query, not a mount point: an existing "/srv/bck" comes back unchanged. "c" is
// completed to "c:\" and gives the root; "D" becomes "D:\" and gives an empty text, which callers
// take as no volume.
QString cFindFiles::VolumenDe(const QString& sDrive) {
  QString d = sDrive;
  // A folder answers for its own volume: the disk figures come from the path
  // itself, which works where no mount table names the volume (a chroot).
  if (d.contains(u'/')) return QFileInfo::exists(d) ? d : QString();
  // The drive text is completed as the system call wants it: "C" becomes
  // "C:\"; "C:" becomes "C::\", which names nothing.
  if (d.right(2) != QLatin1String(":\\")) d += QStringLiteral(":\\");
  if (d.size() == 3 && d.at(0).toUpper() == u'C') return QDir::rootPath();
  return QString();
}

double cFindFiles::GetDiskFreeSpace(const QString& sDrive, double* FreeSpace, double* TotalSpace) const {
  EspacioVolumen(sDrive, FreeSpace, TotalSpace);
  return 0;
}

// Both figures are written even on failure, as 0, so only the result tells a full volume from one
// that could not be read. Each pointer may be null.
bool cFindFiles::EspacioVolumen(const QString& sDrive, double* FreeSpace, double* TotalSpace, QString* error) const {
  double libre = 0, total = 0;
  bool leido = false;
  const QString vol = VolumenDe(sDrive);
  struct statvfs st {};
  if (vol.isEmpty()) {
    if (error) *error = QStringLiteral("ningun volumen corresponde a \"%1\"").arg(sDrive);
  } else if (::statvfs(QFile::encodeName(vol).constData(), &st) != 0) {
    if (error) *error = QStringLiteral("%1: %2").arg(vol, QString::fromLocal8Bit(std::strerror(errno)));
  } else {
    // The volume's free blocks, not only what is left to an unprivileged caller.
    libre = static_cast<double>(st.f_bfree) * static_cast<double>(st.f_frsize);
    // Block counts are in units of f_frsize. The factors become double before multiplying:
    // 2,000,000 blocks of 4096 give 8,192,000,000 bytes, beyond a 32-bit integer.
    total = static_cast<double>(st.f_blocks) * static_cast<double>(st.f_frsize);
    leido = true;
  }
  if (FreeSpace) *FreeSpace = libre;
  if (TotalSpace) *TotalSpace = total;
  return leido;
}

// The remainder of op by 3 picks the timestamp and its range picks the form: 4 gives remainder 1,
// the last write, and falls in 3-5, so only its time is returned. A file system that records no
// creation time answers with the last write.
QDateTime cFindFiles::GetFileDateTime(const QString& sPath, qint32 op) const {
  const QFileInfo fi(sPath);
  if (!fi.exists() || op < 0 || op > 8) return {};
  QDateTime t;
  switch (op % 3) {
    case 0: t = fi.birthTime().isValid() ? fi.birthTime() : fi.lastModified(); break;
    case 1: t = fi.lastModified(); break;
    default: t = fi.lastRead(); break;
  }
  t = t.toLocalTime();
  if (op <= 2) return QDateTime(t.date(), QTime(0, 0));
  // A time without a date is carried on 30 December 1899, day zero of the Windows automation date.
  if (op <= 5) return QDateTime(QDate(1899, 12, 30), QTime(t.time().hour(), t.time().minute()));
  return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second()));
}

// With several patterns the entries have lost their "*.", so "*.zip;*.bak" gives "zip" and "bak";
// a single "*.zip" is returned whole.
QStringList cFindFiles::ColExtensions() const {
  QStringList r;
  for (const QString& p : patrones_)
    if (!p.isEmpty()) r << p;
  return r;
}

// 0 means no limit. A maximum below the minimum is refused and leaves no upper limit, not the
// previous one; equal bounds are accepted.
void cFindFiles::setMaxFileSize(double v) {
  if (v != 0 && minFileSize_ != 0 && v < minFileSize_) {
    plat::MsgBox(QStringLiteral("El valor máximo no puede ser menor al valor mínimo. cambie el valor de MinFileSize."),
                 plat::vbExclamation);
    maxFileSize_ = 0;
    return;
  }
  maxFileSize_ = v;
}

// The bound being set is the one dropped on conflict. To move a range from 100-200 up to 300-400,
// the maximum must be set first, since a minimum of 300 against 200 would be cleared.
void cFindFiles::setMinFileSize(double v) {
  if (v != 0 && maxFileSize_ != 0 && v > maxFileSize_) {
    plat::MsgBox(QStringLiteral("El valor mínimo no puede ser mayor al valor máximo. Cambie el valor de MaxFileSize."),
                 plat::vbExclamation);
    minFileSize_ = 0;
    return;
  }
  minFileSize_ = v;
}

void cFindFiles::Find(const QString& sDirPath, const QString& sPattern, const QString& sFilename, qint32 lFindOption,
                      QString& rutaEncontrada) {
  // The name is checked before any state is reset, so a refused search keeps the previous results
  // and counters.
  for (const QChar c : QStringLiteral("*|><?:/\\")) {
    if (sFilename.contains(c)) {
      plat::MsgBox(QStringLiteral("El nombre de archivo no puede contener ninguno de estos caracteres : / \\ * ? : | < > "),
                   plat::vbCritical, QStringLiteral("Error en nombre de archivo"));
      if (EndSearch) EndSearch();
      return;
    }
  }
  filesCount_ = dirCount_ = 0;
  totalSize_ = 0;
  stop_ = false;
  filtro_ = sFilename;
  opcion_ = lFindOption;
  colFiles_.clear();
  QString lista = sPattern;
  // The added separator makes the split always yield at least two parts, the last one empty and
  // then removed. "*.zip;*.bak" ends as two entries, "*.zip" as one, and an empty pattern as one
  // empty entry, replaced by "*.*".
  if (!lista.endsWith(u';')) lista += u';';
  patrones_ = lista.split(u';');
  if (patrones_.size() > 1 && patrones_.last().isEmpty()) patrones_.removeLast();
  if (patrones_.size() > 1) {
    for (QString& p : patrones_) p.remove(QStringLiteral("*."));
  } else if (patrones_.value(0).isEmpty()) {
    patrones_ = {QStringLiteral("*.*")};
  }
  hayPatrones_ = true;
  // Raised after the reset, so a StopSearch called from this handler holds and no folder is
  // searched.
  if (InitSearch) InitSearch();
  if (!sDirPath.isEmpty()) {
    SearchDir(sDirPath, rutaEncontrada);
  } else {
    for (const QString& d : colDrives_) {
      cederEventos();
      // A search over the drives leaves the caller's rutaEncontrada untouched; its finds are read
      // from ColFiles or GetFile.
      QString descartada;
      SearchDir(d, descartada);
    }
    cederEventos();
    if (EndSearch) EndSearch();
    stop_ = false;
  }
}

void cFindFiles::StopSearch() {
  cederEventos();
  stop_ = true;
}

void cFindFiles::SearchDir(const QString& carpetaDada, QString& rutaEncontrada) {
  // The stop flag is tested only on entering a folder, so a stop requested during a listing lets
  // that folder finish and prevents the next ones.
  if (stop_) return;
  cederEventos();
  QString carpeta = carpetaDada;
  if (!carpeta.endsWith(u'/')) carpeta += u'/';
  QStringList subcarpetas;
  if (SearchSubDirs) {
    for (const QString& n : plat::listFolder(carpeta, QStringLiteral("*"), plat::ListKinds::Folders)) {
      subcarpetas << n;
      ++dirCount_;
    }
  }
  // A listing takes one pattern, so with several everything is listed and the extension is
  // compared below, ignoring case.
  const QString patron = patrones_.size() > 1 ? QStringLiteral("*.*") : patrones_.value(0);
  for (const QString& n : plat::listFolder(carpeta, patron, plat::ListKinds::FilesAndFolders)) {
    const QFileInfo fi(carpeta + n);
    const double tamanio = fi.isDir() ? 0 : static_cast<double>(fi.size());
    const QDate creada = (fi.birthTime().isValid() ? fi.birthTime() : fi.lastModified()).toLocalTime().date();
    const QDate escrita = fi.lastModified().toLocalTime().date();
    const QDate leida = fi.lastRead().toLocalTime().date();
    // Both limits are inclusive whole local days, and an invalid date leaves its side open.
    auto fuera = [](const QDate& f, const QDate& desde, const QDate& hasta) {
      return (desde.isValid() && f < desde) || (hasta.isValid() && f > hasta);
    };
    // Folders count as size 0, so any positive minimum excludes them.
    if (minFileSize_ != 0 && tamanio < minFileSize_) continue;
    if (maxFileSize_ != 0 && tamanio > maxFileSize_) continue;
    // The whole word must be equal, not just contain the bits: setAttributes(1) stores 33, which a
    // read-only file matches but a read-only hidden one (35) does not.
    if (attributes_ != 0 && attributes_ != atributos(fi)) continue;
    if (fuera(creada, DateCreationFrom, DateCreationTo) || fuera(escrita, DateLastModifiedFrom, DateLastModifiedTo) ||
        fuera(leida, DateLastAccessFrom, DateLastAccessTo))
      continue;
    bool candidato = patrones_.size() == 1;
    if (!candidato) {
      const QString ext = GetExtension(fi.filePath()).toLower();
      for (const QString& p : patrones_)
        if (p.toLower() == ext) candidato = true;
    }
    if (candidato) {
      // The first candidate ends this folder's search, subfolders included.
      AddFoundFile(fi.filePath(), tamanio);
      rutaEncontrada = fi.filePath();
      return;
    }
  }
  for (const QString& s : subcarpetas) {
    QString descartada;
    SearchDir(carpeta + s + u'/', descartada);
  }
}

// Option 1 looks for the text anywhere in the name without its last extension; other options want
// the whole name. For "Ventas_2.bak", the filter "ventas" matches only under option 1. An empty
// filter matches every file under option 1 and none otherwise.
bool cFindFiles::MatchFileName(const QString& ruta) const {
  if (QFileInfo(ruta).isDir()) return false;
  QString titulo = GetFileName(ruta).toLower();
  if (titulo.contains(u'.')) titulo = titulo.left(titulo.lastIndexOf(u'.'));
  if (opcion_ == 1) return titulo.contains(filtro_.toLower());
  return !filtro_.isEmpty() && titulo.trimmed() == filtro_.trimmed().toLower();
}

void cFindFiles::AddFoundFile(const QString& ruta, double tamanio) {
  if (!MatchFileName(ruta)) return;
  totalSize_ += tamanio;
  ++filesCount_;
  // The handler sees counters that already include this file, while ColFiles does not hold it yet.
  if (GetFile) GetFile(ruta);
  colFiles_ << ruta;
}

// Keeps the file name and shortens the folder part. With lMaxChar 20, 19 characters remain:
// "/srv/backups/daily/base.zip" keeps 19 - 3 - 8 - 1 = 7 leading characters and gives
// "/srv/ba.../base.zip".
QString cFindFiles::CompactPath(const QString& sPath, qint32 lMaxChar) const {
  if (lMaxChar <= 1) return QString();
  const int max = lMaxChar - 1;  // the terminator counts
  if (max >= 256) return QString();
  if (sPath.size() <= max) return sPath;
  const QString nombre = sPath.section(u'/', -1);
  if (nombre.size() + 3 >= max) return nombre.left(std::max(0, max - 3)) + QStringLiteral("...");
  return sPath.left(max - 3 - nombre.size() - 1) + QStringLiteral(".../") + nombre;
}

void cFindFiles::GetDriveInfo(const QString& sDrive, qint32& lSerialNumber, QString& sLabel, QString& sFileSystem) const {
  const QString vol = VolumenDe(sDrive.size() == 1 ? sDrive + QStringLiteral(":\\") : sDrive);
  const QStorageInfo si(vol);
  if (vol.isEmpty() || !si.isValid() || !si.isReady()) {
    // Without a volume the texts are 255 null characters, so isEmpty does not detect the failure,
    // and lSerialNumber keeps the caller's value.
    sLabel = QString(255, QChar(0));
    sFileSystem = QString(255, QChar(0));
    return;
  }
  // This number is a hash of the device name, not a serial number read from the disk.
  lSerialNumber = static_cast<qint32>(qHash(si.device()));
  sLabel = si.name();
  sFileSystem = QString::fromLatin1(si.fileSystemType());
}

bool cFindFiles::DriveIsReady(const QString& sDrive) const {
  const QString vol = VolumenDe(sDrive.size() == 1 ? sDrive + QStringLiteral(":\\") : sDrive);
  return !vol.isEmpty() && QStorageInfo(vol).isReady();
}

// The type is deduced from the file system's name; one not listed here counts as a fixed disk.
QString cFindFiles::GetDriveType(const QString& sDrive) const {
  const QString vol = VolumenDe(sDrive);
  if (vol.isEmpty()) return QStringLiteral("DRIVE_NO_ROOT_DIR");
  const QStorageInfo si(vol);
  const QByteArray fs = si.fileSystemType();
  if (fs == "tmpfs" || fs == "ramfs") return QStringLiteral("DRIVE_RAMDISK");
  if (fs == "nfs" || fs == "nfs4" || fs == "cifs" || fs == "smb3" || fs == "sshfs" || fs.startsWith("fuse.sshfs"))
    return QStringLiteral("DRIVE_REMOTE");
  if (fs == "iso9660" || fs == "udf") return QStringLiteral("DRIVE_CDROM");
  return QStringLiteral("DRIVE_FIXED");
}

bool cFindFiles::IsDirectory(const QString& sPath) const { return !sPath.isEmpty() && QFileInfo(sPath).isDir(); }

bool cFindFiles::FileExist(const QString& strFile) const {
  QString f = strFile;
  if (f.size() > 3 && (f.endsWith(u'\\') || f.endsWith(u'/'))) f.chop(1);
  // A volume root is not an entry the find call returns.
  if (f.isEmpty() || f == QLatin1String("/") || (f.size() <= 3 && f.contains(u':'))) return false;
  return QFileInfo::exists(f);
}

// Units are powers of 1024: 1536 bytes is shown as 1.5 KB with two decimals, and below 1024 the
// number is given in bytes.
QString cFindFiles::GetFormatSize(double n) const {
  using plat::regional::formatNumber;
  if (n >= 1073741824.0) return formatNumber(n / 1073741824.0, u"0.00") + QStringLiteral(" GB");
  if (n >= 1048576.0) return formatNumber(n / 1048576.0, u"0.00") + QStringLiteral(" MB");
  if (n >= 1024.0) return formatNumber(n / 1024.0, u"0.00") + QStringLiteral(" KB");
  return plat::regional::numberToText(n) + QStringLiteral(" bytes");
}

QString cFindFiles::GetFileType(const QString& sPath) const {
  return QMimeDatabase().mimeTypeForFile(sPath).comment().left(80);
}

QString cFindFiles::GetFileName(const QString& sPath) const {
  const QFileInfo fi(sPath);
  return fi.exists() ? fi.fileName() : QString();
}

// Only the last path section is examined, so a dot in a folder name does not count. "base.tar.gz"
// gives "gz".
QString cFindFiles::GetExtension(const QString& sPath) const {
  const QString nombre = sPath.section(u'/', -1);
  const qsizetype i = nombre.lastIndexOf(u'.');
  if (i < 0) return QString();
  return nombre.mid(i).remove(u'.');
}

QString cFindFiles::GetDriveFromPath(const QString& sPath) const { return VolumenDe(sPath.contains(u'/') ? sPath : sPath); }

bool cFindFiles::DrawIcon(const QString& SpathFile, qint32 lHdc, qint32 X, qint32 Y, qint32 lWidth,
                          qint32 lHeight) const {
  return engine::Escritorio().DibujarIcono(SpathFile, lHdc, X, Y, lWidth, lHeight);
}

QString cFindFiles::GetExecutable(const QString& sPath) const { return engine::ProgramaPorDefecto(sPath); }

QVariant cFindFiles::LoadIcon(qint32 lIconSize, const QString& sFilename) const {
  return engine::Escritorio().Icono(lIconSize, sFilename);
}

QString cFindFiles::BrowseForFolder(qint32 lHwndOwner, const QString& sTitle) const {
  return engine::Escritorio().ElegirCarpeta(lHwndOwner, sTitle);
}
