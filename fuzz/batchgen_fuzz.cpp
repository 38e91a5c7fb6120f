// Random setting values (folders, backup name, server, database, system
// folder, cloud folder) through the generators of the backup's batch files
// and into the batch interpreter, with a recording program runner: values
// the check refuses are never written; what is written starts no program
// but the client and the archiver the interpreter maps (the client alone
// with the password), and changes no file outside the backup and cloud
// folders. "@F" in a value stands for a file outside them, "@W" for the
// work folder, so the fuzzer can aim at both.
#include "engine/generadores.h"
#include "platform/marvik.h"
#include "platform/servicio.h"
#include "platform/textfile.h"
#include "standins/batch/interpreter.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

const QString kClient = QStringLiteral("/nonexistent/zq-client");
const QString kArchiver = QStringLiteral("/nonexistent/zq-archiver");
const QString kPassword = QStringLiteral("pw\" %x% ^;");

class Recorder final : public batch::ProgramRunner {
 public:
  std::optional<int> run(const batch::ProgramStart& s) override {
    if (s.program != kClient && s.program != kArchiver) abort();
    const bool hasPassword = s.environment.value(QStringLiteral("SQLCMDPASSWORD")) == kPassword;
    if (hasPassword != (s.program == kClient)) abort();
    for (const QString& a : s.args)
      if (a.contains(kPassword)) abort();
    return 0;
  }
};

QTemporaryDir& root() {
  static QTemporaryDir d;
  return d;
}

std::map<QString, QByteArray> snapshot(const QString& top, const QStringList& excluded) {
  std::map<QString, QByteArray> r;
  QDirIterator it(top, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString f = it.next();
    bool skip = false;
    for (const QString& e : excluded)
      if (f == e || f.startsWith(e + u'/')) skip = true;
    if (skip) continue;
    r[f] = QFileInfo(f).isFile() ? QCryptographicHash::hash(plat::readBytes(f).value_or("?"), QCryptographicHash::Md5) : "d";
  }
  return r;
}

// A file written plainly (no sync to the disk: the inputs are thrown away).
void put(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

// Inside `top` once cleaned (a folder the input names must be one of ours).
bool inside(const QString& path, const QString& top) {
  const QString c = QDir::cleanPath(path);
  return c == top || c.startsWith(top + u'/');
}

// A relative folder that names the same place to the file system and to the
// interpreter.
bool oneMeaning(const QString& folder) {
  if (folder.contains(u'\\')) return false;
  for (const QString& part : folder.split(u'/', Qt::SkipEmptyParts)) {
    if (part == QLatin1String(".") || part == QLatin1String("..")) continue;
    if (part.endsWith(u' ') || part.endsWith(u'.')) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication app(*argc, *argv);
  std::freopen("/dev/null", "w", stdout);  // the batches' ECHO lines
  static Recorder recorder;
  static plat::ScopedService<batch::ProgramRunner> guard(recorder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  const QString work = root().filePath(QStringLiteral("w"));
  const QString outside = work + QStringLiteral("/fuera/archivo");
  QStringList f = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)).split(QChar(0));
  while (f.size() < 6) f << QString();
  for (QString& v : f) v.replace(QStringLiteral("@F"), outside).replace(QStringLiteral("@W"), work);
  // The interpreter reads paths as the suite's own system does (a backslash
  // separates folders, blanks and dots at the end of a name are dropped), the
  // file system does not: such a folder is one place to the program and
  // another to its batch files, so "nothing outside the folder" has no one
  // meaning. The destination is whatever folder the operator picks; this
  // target checks what the generated files do inside the folder they name.
  if (!oneMeaning(f[0]) || !oneMeaning(f[1])) return 0;
  const QString folder = work + QStringLiteral("/bck/") + f[0];
  const QString cloud = work + QStringLiteral("/nube/") + f[1];
  const QString& name = f[2];
  const QString& server = f[3];
  const QString& base = f[4];
  const QString& system = f[5];
  if (!inside(folder, work + QStringLiteral("/bck")) || !inside(cloud, work + QStringLiteral("/nube"))) return 0;

  QDir(work).removeRecursively();
  QDir().mkpath(work + QStringLiteral("/fuera"));
  put(outside, "intacto");
  put(work + QStringLiteral("/fuera/PROG.KEY"), "clave");

  engine::DatosBatch b;
  b.carpeta = folder;
  b.rutaBatch = QDir(folder).filePath(QStringLiteral("BCKDB.CMD"));
  b.rutaScript = QDir(folder).filePath(QStringLiteral("BCKDB.SQL"));
  b.log = QStringLiteral("BckKEST_01012025090507.LOG");
  b.cliente = (flags & 1) ? QStringLiteral("OSQL.EXE") : QStringLiteral("SQLcmd.EXE");
  b.servidor = server;
  b.base = base;
  b.sistema = flags & 2;
  engine::DatosCopiaNube d;
  d.carpeta = folder;
  d.nube = plat::gLibFunciones().BarraFinal(cloud);
  d.nombre = name;
  d.sufijo = (flags & 4) ? QStringLiteral("COMPLETO") : QStringLiteral("LUNES_95");
  d.base = base;
  d.comprime = flags & 8;
  d.compresionServidor = flags & 16;
  d.completo = flags & 4;
  d.incluirDbMaestras = flags & 32;
  d.incluirSistema = flags & 64;
  if (flags & 128) d.volumenes = {name + QStringLiteral("_") + d.sufijo + QStringLiteral(".part1.rar")};
  const bool batchOk = !engine::ProblemaDatos(b);
  const bool cloudOk = !engine::ProblemaDatos(d);
  if (b.sistema && engine::ProblemaCarpetaSistema(system)) b.sistema = false;
  if (!batchOk && !cloudOk) return 0;
  if (!QDir().mkpath(folder) || !QDir().mkpath(cloud)) return 0;
  const QString realFolder = QDir(folder).canonicalPath(), realCloud = QDir(cloud).canonicalPath();
  if (!inside(realFolder, work) || !inside(realCloud, work)) return 0;
  if (cloudOk) put(QDir(folder).filePath(name + u'_' + d.sufijo + QStringLiteral(".RAR")), "archivo");

  const auto before = snapshot(work, {realFolder, realCloud});
  batch::ProgramTable table{kClient, kArchiver, QString(), QString()};
  table.clientPassword = kPassword;
  if (batchOk) {
    if (b.sistema) put(QDir(folder).filePath(QStringLiteral("SISTEMA.LST")), engine::ArchivoListaSistema(system));
    put(b.rutaBatch, engine::ArchivoBatch(b));
    batch::Interpreter(table).runFile(b.rutaBatch);
  }
  if (cloudOk) {
    const QString path = QDir(folder).filePath(QStringLiteral("BCKDB2.CMD"));
    put(path, engine::ArchivoCopiaNube(d));
    batch::Interpreter(table).runFile(path);
  }
  if (snapshot(work, {realFolder, realCloud}) != before) abort();
  return 0;
}
