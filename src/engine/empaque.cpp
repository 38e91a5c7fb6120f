/*
 * Packs the backup files of a folder into .rar archives and keeps that folder consistent between
 * runs. EmpaquetarBackups renames or archives each .bak and then checks the result through
 * ArchivosDeBackup, which also follows the numbered volumes. CompletoAnterior moves the previous
 * full into a hidden subfolder, from where it is either discarded or put back.
 * RepararCorridaAnterior uses these same pieces to undo what an interrupted run left behind and
 * tells whether the next backup must be full. The rest brings the archiver into the backup folder
 * and deletes old archives and logs.
 */
#include "engine/empaque.h"

#include "engine/rutinas.h"
#include "platform/filefinder.h"
#include "platform/marvik.h"
#include "platform/sinenlaces.h"
#include "session/fileutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

QString ruta(const QString& carpeta, const QString& nombre) { return QDir(carpeta).filePath(nombre); }

// The folder that holds the previous full aside: a real folder, never a
// link (its files are moved back and it is removed with what it holds).
bool esApartado(const QString& apartado) { return !plat::EsEnlace(apartado) && QFileInfo(apartado).isDir(); }

// Sizes are compared first, so contents are read only when they agree, in blocks of 1 MiB to keep
// large files out of memory. A file that cannot be opened counts as different.
bool mismosBytes(const QString& a, const QString& b) {
  QFile fa(a), fb(b);
  if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size()) return false;
  while (!fa.atEnd()) {
    if (fa.read(1 << 20) != fb.read(1 << 20)) return false;
  }
  return true;
}

// A process that runs: one that has ended but was not yet reaped by its
// parent (a zombie, state "Z" or "X") writes nothing more.
bool procesoVivo(qint64 pid) {
  if (pid <= 0) return false;
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray t = stat.readAll();
  // The process name stands in parentheses and may itself hold blanks or ")", so the last one is
  // sought: in "123 (a) b) S 1" the state S is two places after it. A line that cannot be parsed
  // counts as running, which keeps the file.
  const qsizetype fin = t.lastIndexOf(')');
  const char estado = fin >= 0 && fin + 2 < t.size() ? t.at(fin + 2) : '?';
  return estado != 'Z' && estado != 'X';
}

}  // namespace

QString NombreRar(const QString& bak) {
  QString r = bak;
  return r.replace(QStringLiteral(".bak"), QStringLiteral(".rar"), Qt::CaseInsensitive);
}

Proceso ProcesoArchivador(const QString& carpetaPrograma, const QString& rar, const QString& bak, bool volumenes700) {
  // A backup the server already compressed is only stored (-m0), in volumes of 700 MB; others are
  // compressed, in volumes of 800 MB. -df deletes the .bak once archived and -ep1 leaves the
  // folder out of the stored name.
  const QStringList opciones = volumenes700 ? QStringList{QStringLiteral("-v700m"), QStringLiteral("-m0")}
                                            : QStringList{QStringLiteral("-v800m")};
  Proceso p = ProcesoDePrograma(plat::gLibFunciones().BarraFinal(carpetaPrograma) + QStringLiteral("RAR.EXE"),
                           QStringList{QStringLiteral("a")} + opciones +
                               QStringList{QStringLiteral("-df"), QStringLiteral("-ep1"), rar, bak});
  // Without the output, motivoArchivador would have only the exit code to explain a failure.
  p.guardarSalida = true;
  return p;
}

namespace {

// Why the archiver failed, in its own words: its exit code and the last
// lines it wrote that are not progress ("Adding … OK", "Done").
QString motivoArchivador(int codigo, const QString& salida) {
  QStringList lineas;
  for (const QString& l : salida.split(u'\n', Qt::SkipEmptyParts)) {
    const QString t = l.trimmed();
    if (t.isEmpty() || t == QLatin1String("Done") ||
        (t.startsWith(QLatin1String("Adding")) && t.endsWith(QLatin1String(" OK"))))
      continue;
    lineas << t;
  }
  QString r = codigo < 0 ? QStringLiteral("el archivador no termino por si mismo")
                         : QStringLiteral("el archivador termino con el codigo %1").arg(codigo);
  // The last three remaining lines are kept: of five, the third to the fifth.
  if (!lineas.isEmpty()) r += QStringLiteral(": ") + lineas.mid(std::max<qsizetype>(0, lineas.size() - 3)).join(QStringLiteral("; "));
  return r;
}

}  // namespace

// Returns the .bak names that could not be packed; `motivos`, when given, gains one reason for
// each, in the same order.
QStringList EmpaquetarBackups(const DatosEmpaque& d, QStringList* motivos) {
  QStringList fallidos;
  // Old volumes go first, even when nothing is to be compressed. If five existed and the new
  // archive had three, VolumenesDe would run on into the old fourth and fifth.
  if (d.completo) {
    for (const QString& n : plat::listFolder(d.carpeta, d.nombre + QStringLiteral("_COMPLETO.part*.rar"))) {
      const QString r = ruta(d.carpeta, n);
      if (session::ArchivoAccesible(r)) plat::BorrarArchivoComun(r);
    }
  }
  if (!d.comprime) return fallidos;
  for (const QString& n : plat::listFolder(d.carpeta, QStringLiteral("*.bak"))) {
    const QString bak = ruta(d.carpeta, n);
    const QString rar = NombreRar(bak);
    bool empaquetado = false;
    QString motivo;
    try {
      QString error;
      std::optional<Proceso> archivador;
      if (d.compresionServidor) {
        // QFile::rename does not overwrite, so an archive of that name has to go before the .bak
        // can take its place.
        if (session::ArchivoAccesible(rar)) plat::BorrarArchivoComun(rar);
        if (TamanioArchivo(bak) <= kUmbralVolumenes) {
          empaquetado = QFile::rename(bak, rar);
          if (!empaquetado) motivo = QStringLiteral("no se pudo renombrar a ") + QFileInfo(rar).fileName();
        } else {
          archivador = ProcesoArchivador(d.carpetaPrograma, rar, bak, true);
        }
      } else {
        archivador = ProcesoArchivador(d.carpetaPrograma, rar, bak, false);
      }
      if (archivador) {
        int codigo = -1;
        QString salida;
        EjecutarProcesoYEsperar(*archivador, error, &codigo, &salida);
        // 0 is success; 1 only a warning, which leaves the archive without
        // a file it could not read unless that file was archived and
        // deleted (-df).
        empaquetado = codigo == 0 || (codigo == 1 && !QFileInfo::exists(bak));
        if (!empaquetado) motivo = error.isEmpty() ? motivoArchivador(codigo, salida) : error;
      }
    } catch (const plat::LibError& e) {
      // An archiver that cannot start leaves the backup file as it is.
      motivo = e.error.description;
    }
    const QString base = QFileInfo(rar).completeBaseName();
    if (empaquetado) {
      const QStringList hechos = ArchivosDeBackup(d.carpeta, base);
      // The exit code alone is not enough: no file, an empty volume or a remaining .bak as the
      // only find also counts as failure.
      empaquetado = !hechos.isEmpty() && !hechos.first().endsWith(QLatin1String(".bak"), Qt::CaseInsensitive);
      if (!empaquetado) motivo = QStringLiteral("el archivador no dejo ningun archivo");
    }
    if (!empaquetado) {
      fallidos << n;
      if (motivos) *motivos << motivo;
      // A partial archive is removed so that it cannot pass for a backup later; the .bak itself is
      // not touched here.
      for (const QString& p : {base + QStringLiteral(".rar"), base + QStringLiteral(".part*.rar")})
        for (const QString& r : plat::listFolder(d.carpeta, p)) plat::BorrarArchivoComun(ruta(d.carpeta, r));
    }
  }
  return fallidos;
}

// Recognises leftovers by the process number in their names, such as ".zqrar-1234-1.tmp" or
// ".ventas.zqtmp-1234". If another process has since taken that number, the file stays until a
// later call finds the number free.
QStringList TemporalesHuerfanos(const QString& carpeta) {
  static const QRegularExpression archivador(QStringLiteral("^\\.zqrar-(\\d+)-\\d+\\.tmp$"));
  static const QRegularExpression servidor(QStringLiteral("^\\..+\\.zqtmp-(\\d+)$"));
  QStringList r;
  for (const QString& n : plat::listFolder(carpeta, QStringLiteral(".*"), plat::ListKinds::Files)) {
    QRegularExpressionMatch m = archivador.match(n);
    if (!m.hasMatch()) m = servidor.match(n);
    if (!m.hasMatch()) continue;
    // A process of that number still running may be writing it.
    if (procesoVivo(m.captured(1).toLongLong())) continue;
    r << n;
  }
  return r;
}

void QuitarCopiasHuerfanas(const QString& carpeta) {
  static const QRegularExpression copia(QStringLiteral("^\\.zqcmd-copia-(\\d+)-[A-Za-z0-9]{6}$"));
  // An empty path would make QDir work on the current folder.
  if (carpeta.trimmed().isEmpty()) return;
  QDir d(carpeta);
  // The names begin with a dot, so without QDir::Hidden none would be listed.
  for (const QString& n : d.entryList({QStringLiteral(".zqcmd-copia-*")}, QDir::Files | QDir::Hidden | QDir::System)) {
    const QRegularExpressionMatch m = copia.match(n);
    if (!m.hasMatch() || procesoVivo(m.captured(1).toLongLong())) continue;
    const QByteArray ruta = QFile::encodeName(d.filePath(n));
    struct stat st {};
    // lstat looks at the link and not at its target, so only regular files owned by the effective
    // user are unlinked.
    if (::lstat(ruta.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    ::unlink(ruta.constData());
  }
}

// The order matters: the old full returns first, then temporaries go, and the marker is judged
// last, against the archives that are in the folder by then.
Reparacion RepararCorridaAnterior(const QString& carpeta, const QString& nombre, const QStringList& patronesCompleto) {
  Reparacion rep;
  if (carpeta.trimmed().isEmpty() || !QFileInfo(carpeta).isDir()) return rep;
  rep.completo = !plat::findFile(carpeta, kCorridaPendiente).isEmpty();
  const QString apartado = CompletoAnterior::Apartado(carpeta);
  if (esApartado(apartado)) {
    rep.completo = true;
    // The list is taken before restaurar, which removes the folder it is read from.
    rep.restaurados = plat::listFolder(apartado);
    CompletoAnterior(carpeta, patronesCompleto).restaurar();
  }
  for (const QString& n : TemporalesHuerfanos(carpeta)) {
    if (plat::BorrarArchivoComun(ruta(carpeta, n))) rep.quitados << n;
    // A leftover proves the earlier run was cut short, so a full is required even if the file
    // could not be deleted.
    rep.completo = true;
  }
  const QString marcador = plat::findFile(carpeta, QStringLiteral("completo.txt"));
  // A marker without a usable full would let DecidirTipo choose a differential that has nothing to
  // rest on.
  if (!marcador.isEmpty() && ArchivosDeBackup(carpeta, nombre.trimmed() + QStringLiteral("_COMPLETO")).isEmpty()) {
    if (plat::BorrarArchivoComun(marcador)) rep.quitados << QFileInfo(marcador).fileName();
    rep.completo = true;
  }
  return rep;
}

// Volumes take precedence over a single .rar, and that over a .bak. The answer is all or nothing:
// with a good part1 and a part2 of 0 bytes the list comes back empty, as if there were no backup.
QStringList ArchivosDeBackup(const QString& carpeta, const QString& base) {
  QStringList r = VolumenesDe(carpeta, base);
  if (r.isEmpty()) {
    for (const QString& ext : {QStringLiteral(".rar"), QStringLiteral(".bak")}) {
      const QString f = plat::findFile(carpeta, base + ext);
      if (!f.isEmpty()) {
        r << QFileInfo(f).fileName();
        break;
      }
    }
  }
  for (const QString& n : r)
    if (QFileInfo(ruta(carpeta, n)).size() <= 0) return {};
  return r;
}

QString SiguienteVolumen(const QString& nombre) {
  static const QRegularExpression re(QStringLiteral("^(.*part)(\\d+)(\\.rar)$"), QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = re.match(nombre);
  if (!m.hasMatch()) return QString();
  const QString digitos = m.captured(2);
  const qlonglong n = digitos.toLongLong() + 1;
  // The digit count is a minimum width: part09 leads to part10, part1 to part2 and part9 to
  // part10. A name that is no volume gives an empty string, which ends the walk in VolumenesDe.
  return m.captured(1) + QStringLiteral("%1").arg(n, int(digitos.size()), 10, QLatin1Char('0')) + m.captured(3);
}

QStringList VolumenesDe(const QString& carpeta, const QString& base) {
  QStringList v;
  const QStringList lista = plat::listFolder(carpeta, base + QStringLiteral(".part*.rar"));
  if (lista.isEmpty()) return v;
  QString actual = lista.first();
  // Starts at the first name listed and stops at the first gap: with parts 1, 2 and 4, only 1 and
  // 2 are returned. The check for a repeated name keeps the walk from going round forever.
  while (!actual.isEmpty()) {
    const QString encontrado = plat::findFile(carpeta, actual);
    if (encontrado.isEmpty() || v.contains(QFileInfo(encontrado).fileName())) break;
    v << QFileInfo(encontrado).fileName();
    actual = SiguienteVolumen(v.last());
  }
  return v;
}

// Each base yields three patterns, so a plain run has 3 and one with the system databases 15, from
// five bases.
QStringList CompletoAnterior::Patrones(const QString& nombre, bool sistema, const QString& baseEstadisticas) {
  QStringList bases{nombre + QStringLiteral("_COMPLETO")};
  if (sistema)
    bases << QStringLiteral("MASTER_COMPLETO") << QStringLiteral("MODEL_COMPLETO") << QStringLiteral("MSDB_COMPLETO")
          << baseEstadisticas + QStringLiteral("_COMPLETO");
  QStringList p;
  for (const QString& b : bases)
    p << b + QStringLiteral(".bak") << b + QStringLiteral(".rar") << b + QStringLiteral(".part*.rar");
  return p;
}

// The folder lies inside the backup folder, so setting files aside is normally a rename and needs
// no room for a second copy.
QString CompletoAnterior::Apartado(const QString& carpeta) { return ruta(carpeta, QStringLiteral(".COMPLETO_ANTERIOR")); }

CompletoAnterior::CompletoAnterior(QString carpeta, QStringList patrones)
    : carpeta_(std::move(carpeta)), patrones_(std::move(patrones)) {}

QStringList CompletoAnterior::coincidencias(const QString& carpeta) const {
  QStringList r;
  for (const QString& p : patrones_)
    for (const QString& n : plat::listFolder(carpeta, p))
      if (!r.contains(n)) r << n;
  return r;
}

// Returns the names that were really moved, which can be fewer than those that matched. An empty
// list also means there was no earlier full to set aside.
QStringList CompletoAnterior::apartar() {
  const QString apartado = Apartado(carpeta_);
  // A run stopped halfway left the old backup aside: it comes back first,
  // unless a file of that name is in the folder again.
  if (esApartado(apartado)) {
    for (const QString& n : plat::listFolder(apartado))
      if (plat::findFile(carpeta_, n).isEmpty()) QFile::rename(ruta(apartado, n), ruta(carpeta_, n));
    QDir(apartado).removeRecursively();
  }
  const QStringList nombres = coincidencias(carpeta_);
  if (nombres.isEmpty()) return nombres;
  // Made private; a link in its place is never followed: nothing is moved.
  if (plat::EsEnlace(apartado)) return {};
  QDir().mkdir(apartado, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QStringList movidos;
  for (const QString& n : nombres)
    if (QFile::rename(ruta(carpeta_, n), ruta(apartado, n))) movidos << n;
  return movidos;
}

// After this the previous full is gone and restaurar has nothing to put back, so it belongs after
// the new full is known to be good.
void CompletoAnterior::descartar() {
  if (esApartado(Apartado(carpeta_))) QDir(Apartado(carpeta_)).removeRecursively();
}

void CompletoAnterior::restaurar() {
  const QString apartado = Apartado(carpeta_);
  // This check comes before any deletion: with nothing set aside, the full in the folder is left
  // alone.
  if (!esApartado(apartado)) return;
  // The new files go first, because rename does not overwrite and extra volumes of the failed full
  // would mix with the old ones.
  for (const QString& n : coincidencias(carpeta_)) plat::BorrarArchivoComun(ruta(carpeta_, n));
  for (const QString& n : plat::listFolder(apartado)) QFile::rename(ruta(apartado, n), ruta(carpeta_, n));
  QDir(apartado).removeRecursively();
}

bool PrepararArchivador(const QString& carpetaPrograma, const QString& carpeta) {
  const QString programa = plat::findFile(carpetaPrograma, QStringLiteral("RAR.EXE"));
  if (programa.isEmpty() || !session::ArchivoAccesible(programa)) return false;
  const QString local = plat::findFile(carpeta, QStringLiteral("RAR.EXE"));
  if (!local.isEmpty() && mismosBytes(programa, local)) return true;
  // An existing copy keeps the spelling it has, so the new one replaces it instead of landing
  // beside it.
  const QString destino = local.isEmpty() ? ruta(carpeta, QStringLiteral("Rar.EXE")) : local;
  if (!session::CopiarArchivo(programa, destino)) return false;
  // The execute permission has to come along: ProgramaMapeado uses the named file only when it is
  // executable.
  QFile::setPermissions(destino, QFile::permissions(programa));
  return true;
}

QStringList LimpiarAntiguos(const QString& carpeta, const QDate& hoy) {
  QStringList borrados;
  auto pasada = [&](const QString& patron, int dias, bool saltarNombres) {
    for (const QString& n : plat::listFolder(carpeta, patron)) {
      const QString r = ruta(carpeta, n);
      if (plat::EsEnlace(r)) continue;  // only the backups' own files, never what a link names
      if (saltarNombres &&
          (n.contains(QLatin1String("COMPLETO"), Qt::CaseInsensitive) ||
           n.contains(QLatin1String(".exe"), Qt::CaseInsensitive) || n.contains(QLatin1String(".txt"), Qt::CaseInsensitive)))
        continue;
      const QDateTime escrito = QFileInfo(r).lastModified();
      // A file without a valid date, or stamped exactly 00:00:00, is passed over whatever its age.
      if (!escrito.isValid() || (escrito.time().hour() == 0 && escrito.time().minute() == 0 && escrito.time().second() == 0))
        continue;
      // A name is reported only if its deletion succeeded.
      if (escrito.date().daysTo(hoy) >= dias && plat::BorrarArchivoComun(r)) borrados << n;
    }
  };
  // Of files written on 1 March, an archive goes from the 9th (8 days) and a log from the 8th (7
  // days). The name filter applies to archives only, so fulls are never removed by age here.
  pasada(QStringLiteral("*.rar"), 8, true);
  pasada(QStringLiteral("*.log"), 7, false);
  return borrados;
}

}  // namespace engine
