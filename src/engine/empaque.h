#pragma once
// What a backup run does with the files in the backup folder once the SQL
// Server has written them: packing into archives or volumes, the volumes of
// an archive in order, keeping the previous full backup aside until the new
// one is known good, the archiver in the backup folder for the cloud batch,
// and the deletion of old archives and logs.

#include "engine/ejecutor.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace engine {

// Backup files above this size are split into 700 MB volumes stored
// without compression when the server already compressed them.
inline constexpr qint64 kUmbralVolumenes = 734003200;

struct DatosEmpaque {
  QString carpeta;          // backup folder
  QString carpetaPrograma;  // where RAR.EXE lives
  QString nombre;           // backup name
  bool completo = false;
  bool comprime = false;
  bool compresionServidor = false;
};

// Packs every ".bak" of the folder (compress flag set): server-compressed
// files above the threshold into "-v700m -m0" volumes, at or below it moved
// to the ".rar" name; otherwise "-v800m" volumes with compression. Old
// volumes "<name>_COMPLETO.part*.rar" of a full backup go first. Failing
// steps are passed over, and the ".bak" files not packed are returned
// (names): the archiver ended with an error, or with a warning while the
// backup file is still there (RAR warns when it could not read a file it
// was given, and still writes the archive without it), or no archive is
// there afterwards. What a failed packing wrote ("X.rar", "X.part<n>.rar")
// is deleted: it is not an archive and must never be delivered as one.
// `motivos`, when given, receives why each of them failed, in the same
// order (the archiver's exit code and its last error lines).
QStringList EmpaquetarBackups(const DatosEmpaque& d, QStringList* motivos = nullptr);

// The files that hold the backup "<base>" in the folder (file names): its
// volumes "<base>.part<n>.rar" in order, else "<base>.rar", else
// "<base>.bak"; empty when there is none, or when one of them is empty.
QStringList ArchivosDeBackup(const QString& carpeta, const QString& base);

// The archiver for one backup file, as an argument list (a file name is
// one argument whatever it holds): the archiver of the program folder
// ("RAR.EXE", mapped) with "a -v700m -m0 -df -ep1" (or "a -v800m -df
// -ep1"), X.rar and X.bak.
Proceso ProcesoArchivador(const QString& carpetaPrograma, const QString& rar, const QString& bak, bool volumenes700);

// X.bak with every ".bak" replaced by ".rar" (any case).
QString NombreRar(const QString& bak);

// The volumes of "<base>.part<n>.rar" in the folder, in order: the first
// that the listing gives, then each next number written with at least as
// many digits (part09 -> part10) while it exists. File names, not paths.
QStringList VolumenesDe(const QString& carpeta, const QString& base);

// The next volume's name: the digits between the last "part" and ".rar"
// plus one, zero-padded to their width. Empty when the name has no number.
QString SiguienteVolumen(const QString& nombre);

// The previous full backup, kept in a folder of its own inside the backup
// folder while a new full backup is made.
class CompletoAnterior {
 public:
  // Names (patterns) that make up a full backup: "<name>_COMPLETO.bak",
  // ".rar", ".part*.rar", and with system databases the same for MASTER,
  // MODEL, MSDB and the statistics database.
  static QStringList Patrones(const QString& nombre, bool sistema,
                              const QString& baseEstadisticas = QStringLiteral("QX_ESTADISTICAS"));
  // The folder where they wait: "<folder>/.COMPLETO_ANTERIOR".
  static QString Apartado(const QString& carpeta);

  CompletoAnterior(QString carpeta, QStringList patrones);
  // Moves the matching files aside (first bringing back any left there by
  // a run that was stopped). Returns the names moved.
  QStringList apartar();
  // The new full backup is good: the old one is deleted.
  void descartar();
  // The new full backup failed: its files (whole or partial) are deleted
  // and the old ones come back.
  void restaurar();

 private:
  QStringList coincidencias(const QString& carpeta) const;
  QString carpeta_;
  QStringList patrones_;
};

// The file of a run in progress, in the backup folder: written before the
// server writes anything, removed when the run ends; after a full backup
// only once that full has left the server as configured. Found at the start
// of a run, it says the earlier run never finished or its full backup never
// left the server.
inline const QString kCorridaPendiente = QStringLiteral(".CORRIDA_PENDIENTE");

// Temporary files of the archiver (".zqrar-<pid>-<n>.tmp") and of the SQL
// Server's backup (".<file>.zqtmp-<pid>") whose process is gone: what a
// stopped run left. File names.
QStringList TemporalesHuerfanos(const QString& carpeta);

// Temporary files of the batch interpreter's copies
// (".zqcmd-copia-<pid>-XXXXXX") in a folder, regular files only (never a
// link or a folder), whose process is gone: what a copy that was stopped
// left beside its destination. Deleted.
void QuitarCopiasHuerfanas(const QString& carpeta);

struct Reparacion {
  bool completo = false;    // the run that follows must be a full backup
  QStringList quitados;     // orphan temporary files deleted, stale marker
  QStringList restaurados;  // files of the previous full brought back
};

// What an earlier run left unfinished in the backup folder, repaired: the
// previous full backup waiting in ".COMPLETO_ANTERIOR" comes back (over the
// partial files of the new one), orphan temporary files go, and a
// "completo.txt" with no full backup of `nombre` beside it goes. Any of
// these, or the run-in-progress file, makes the next run a full one.
// `patronesCompleto` as CompletoAnterior::Patrones.
Reparacion RepararCorridaAnterior(const QString& carpeta, const QString& nombre, const QStringList& patronesCompleto);

// The archiver for the cloud batch: RAR.EXE of the program folder, copied
// into the backup folder as "Rar.EXE" unless the copy there is already the
// same file. A different archiver in the backup folder is replaced, never
// run. False (and nothing copied) when the program folder has none.
bool PrepararArchivador(const QString& carpetaPrograma, const QString& carpeta);

// Deletes "*.rar" files 8 or more days old (except names holding
// "COMPLETO", ".exe" or ".txt") and "*.log" files 7 or more days old, days
// counted from their last-write date to `hoy`; files written exactly at
// midnight are kept. Returns the names deleted.
QStringList LimpiarAntiguos(const QString& carpeta, const QDate& hoy);

}  // namespace engine
