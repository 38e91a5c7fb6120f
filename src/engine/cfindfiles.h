#pragma once
// cFindFiles: file and drive utilities. The backup run uses
// GetDiskFreeSpace (free and total bytes of the system volume and of the
// backup folder's volume); the rest of the class is the filtered file search
// with its counters and events, and single calls on files and volumes.
//
// Drives here: a Windows drive text ("C", "c:\") names the system volume
// for "C" and no volume for any other letter; a path ("/srv/bck") names the
// volume that holds it. ColDrives lists the mount points of the volumes
// present when the object was made. Icons and the folder dialog belong to
// the desktop (engine/escritorioarchivos.h): DrawIcon, LoadIcon and
// BrowseForFolder go to the windows' layer the program installs, and without
// one draw nothing (false), give no picture and an empty text. GetExecutable
// is the desktop's default application for the file's type.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class cFindFiles {
 public:
  cFindFiles();

  // Events.
  std::function<void(const QString& ruta)> GetFile;
  std::function<void()> InitSearch;
  std::function<void()> EndSearch;

  // Options 0-2: date of creation, last write, last access; 3-5: the time
  // (hours and minutes) of the same; 6-8: date and time. Zero date-time
  // (invalid) when the path is missing or the option unknown.
  QDateTime GetFileDateTime(const QString& sPath, qint32 lOptionDate) const;
  void Find(const QString& sDirPath, const QString& sPattern, const QString& sFilename, qint32 lFindOption,
            QString& rutaEncontrada);
  void StopSearch();
  // Free and total bytes of the volume (0 and 0 when there is none).
  // Always returns 0.
  double GetDiskFreeSpace(const QString& sDrive, double* FreeSpace = nullptr, double* TotalSpace = nullptr) const;
  // The same figures, and whether there were any: false, with the reason in
  // *error, when the text names no volume or the system gives no figures.
  bool EspacioVolumen(const QString& sDrive, double* FreeSpace, double* TotalSpace, QString* error = nullptr) const;
  QString CompactPath(const QString& sPath, qint32 lMaxChar) const;
  // lHdc: a paint device's handle from the windows' layer
  // (engine::ui::ContextoDibujo).
  bool DrawIcon(const QString& SpathFile, qint32 lHdc, qint32 X, qint32 Y, qint32 lWidth, qint32 lHeight) const;
  void GetDriveInfo(const QString& sDrive, qint32& lSerialNumber, QString& sLabel, QString& sFileSystem) const;
  QString GetExecutable(const QString& sPath) const;
  bool DriveIsReady(const QString& sDrive) const;
  // A QPixmap in the variant; bit 0 of lIconSize asks for the small icon.
  QVariant LoadIcon(qint32 lIconSize, const QString& sFilename) const;
  QString GetDriveType(const QString& sDrive) const;
  bool IsDirectory(const QString& sPath) const;
  bool FileExist(const QString& strFile) const;
  QString GetFormatSize(double n_bytes) const;
  QString GetFileType(const QString& sPath) const;
  QString BrowseForFolder(qint32 lHwndOwner, const QString& sTitle) const;
  QString GetFileName(const QString& sPath) const;
  QString GetExtension(const QString& sPath) const;
  QString GetDriveFromPath(const QString& sPath) const;

  const QStringList& ColFiles() const { return colFiles_; }
  const QStringList& ColDrives() const { return colDrives_; }
  // The non-empty entries of the last search's pattern list; empty before
  // the first search.
  QStringList ColExtensions() const;
  qint32 FilesCount() const { return filesCount_; }
  qint32 DirCount() const { return dirCount_; }
  double TotalSize() const { return totalSize_; }

  bool SearchSubDirs = true;
  double MaxFileSize() const { return maxFileSize_; }
  void setMaxFileSize(double v);
  double MinFileSize() const { return minFileSize_; }
  void setMinFileSize(double v);
  QDate DateCreationFrom, DateCreationTo, DateLastModifiedFrom, DateLastModifiedTo, DateLastAccessFrom, DateLastAccessTo;
  qint32 Attributes() const { return attributes_; }
  // Stores the value plus the archive bit (32).
  void setAttributes(qint32 v) { attributes_ = v + 32; }

  // The volume a drive text names (see above); empty when none.
  static QString VolumenDe(const QString& sDrive);

 private:
  void SearchDir(const QString& carpeta, QString& rutaEncontrada);
  bool MatchFileName(const QString& ruta) const;
  void AddFoundFile(const QString& ruta, double tamanio);

  QStringList colFiles_, colDrives_, patrones_;
  bool hayPatrones_ = false;
  qint32 filesCount_ = 0, dirCount_ = 0, attributes_ = 0;
  double totalSize_ = 0, maxFileSize_ = 0, minFileSize_ = 0;
  bool stop_ = false;
  QString filtro_;
  qint32 opcion_ = 0;
};
