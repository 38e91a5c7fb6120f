// Packing decisions at the size threshold, volumes in order, the previous
// full backup kept aside, the archiver for the cloud batch, housekeeping.

#include "engine/ejecutor.h"
#include "engine/empaque.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/wait.h>
#include <unistd.h>

using namespace engine;

namespace {

// Records what would run instead of running it.
class EjecutorAnotador final : public Ejecutor {
 public:
  // Answers as a started process that ended with code 0, but writes and deletes nothing. A test
  // using it can check whether and how the archiver was called, not whether packing succeeded.
  FinProceso ejecutar(const Proceso& p, qint64) override {
    procesos.push_back(p);
    FinProceso f;
    f.iniciado = true;
    f.codigo = 0;
    return f;
  }
  std::vector<Proceso> procesos;
};

// Gives the file its length with resize and writes no data, so on a file system with sparse files
// the gigabyte-sized cases take almost no disk space or time. A failed ASSERT here leaves only
// this helper; the calling test goes on.
void disperso(const QString& ruta, qint64 tamanio) {
  QFile f(ruta);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_TRUE(f.resize(tamanio));
}

// setFileTime needs an open file, and ReadWrite opens it without truncating. WriteOnly would empty
// it, and the cleanup test later reads back the contents of a file dated here.
void fecha(const QString& ruta, const QDateTime& t) {
  QFile f(ruta);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
}

}  // namespace

// Two independent choices are checked. A backup the server compressed is renamed up to and
// including the threshold, and one byte more sends it to the archiver with -m0 and 700m volumes.
// One the server did not compress goes to the archiver with 800m volumes and no -m0.
TEST(Empaque, ThresholdChoosesVolumesOrRenameAndCompressionChoosesSwitches) {
  struct {
    const char* nombre;
    bool compresionServidor;
    qint64 tamanio;
    const char* switches;  // nullptr: moved to .rar without the archiver
  } casos[] = {
      {"exactly the threshold, server compressed", true, kUmbralVolumenes, nullptr},
      {"one byte more, server compressed", true, kUmbralVolumenes + 1, "-v700m -m0 -df -ep1"},
      {"600 MB, server compressed", true, 600LL << 20, nullptr},
      {"2 GB, not compressed", false, 2LL << 30, "-v800m -df -ep1"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    testsupport::TempDir dir;
    dir.write("prog/RAR.EXE", "");
    disperso(dir.file("VENTAS_COMPLETO.BAK"), c.tamanio);
    EjecutorAnotador anotador;
    // Declared after the recorder, so it is destroyed first and the service registration ends
    // while the object it refers to still exists.
    plat::ScopedService<Ejecutor> guarda(anotador);
    // The result is ignored on purpose: the recorder makes no archive, so in the archiver cases
    // the returned list says nothing useful. The last three flags are full backup, compress, and
    // compressed by the server.
    EmpaquetarBackups({dir.path(), dir.file("prog"), "VENTAS", true, true, c.compresionServidor});
    if (!c.switches) {
      EXPECT_TRUE(anotador.procesos.empty());
      EXPECT_FALSE(QFile::exists(dir.file("VENTAS_COMPLETO.BAK")));
      // The size must match to the byte, which shows that the .rar is the backup itself under a
      // new name and not an archive made from it.
      EXPECT_EQ(QFileInfo(dir.file("VENTAS_COMPLETO.rar")).size(), c.tamanio);
    } else {
      ASSERT_EQ(anotador.procesos.size(), 1u);
      // The order matters: command, switches, archive, then source. For "-v700m -m0 -df -ep1" that
      // makes 1 + 4 + 2 = 7 arguments. ArchivadorSimulado finds its two paths by counting from the
      // end of this same line.
      const QStringList esperado = QStringList{"a"} + QString(c.switches).split(' ') +
                                   QStringList{dir.file("VENTAS_COMPLETO.rar"), dir.file("VENTAS_COMPLETO.BAK")};
      EXPECT_EQ(anotador.procesos[0].argumentos, esperado);
    }
  }
}

// Plays an archiver: writes what it is told into the archive named on its
// line, deletes the source or not, and ends with the code given.
class ArchivadorSimulado final : public Ejecutor {
 public:
  // Takes the archive from the last but one argument and the source from the last, so it needs a
  // line of at least two arguments. It reports a started process in every case; the outcomes
  // differ only in the files written, the source and the code.
  FinProceso ejecutar(const Proceso& p, qint64) override {
    const QString rar = p.argumentos.value(p.argumentos.size() - 2), bak = p.argumentos.last();
    for (const auto& [sufijo, bytes] : salida) {
      // Cuts the four characters of ".rar" before adding the suffix: VENTAS_COMPLETO.rar with
      // ".part1.rar" becomes VENTAS_COMPLETO.part1.rar.
      QFile f(rar.left(rar.size() - 4) + sufijo);
      if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    }
    // Stands for the effect of the -df switch, set apart from the exit code so that a test can
    // combine a deleted source with a failure, or a kept one with success.
    if (borraOrigen) QFile::remove(bak);
    FinProceso f;
    f.iniciado = true;
    f.codigo = codigo;
    return f;
  }
  std::vector<std::pair<QString, QByteArray>> salida;  // suffix after X, contents
  bool borraOrigen = false;
  int codigo = 0;
};

// The exit code alone does not decide. Code 1 counts as packed when the archive is there and the
// source is gone, but not when the source was left; code 0 counts as failed when nothing was
// written or when one volume of the set is empty.
TEST(Empaque, OnlyAWholeArchiveCountsAsPacked) {
  // An end-of-archive record with no entries, 4 + 18 = 22 bytes. The file is not empty, so a check
  // for zero length alone would let it through.
  const QByteArray zipVacio("PK\x05\x06" + QByteArray(18, '\0'));
  struct {
    const char* nombre;
    std::vector<std::pair<QString, QByteArray>> salida;
    bool borraOrigen;
    int codigo;
    bool empaquetado;
  } casos[] = {
      {"archived, source deleted", {{".rar", "zip"}}, true, 0, true},
      {"two volumes", {{".part1.rar", "a"}, {".part2.rar", "b"}}, true, 0, true},
      // RAR's warning when it could not read the file: an archive without it.
      {"warning, source left, empty archive", {{".rar", zipVacio}}, false, 1, false},
      {"warning after archiving and deleting", {{".rar", "zip"}}, true, 1, true},
      {"fatal error, partial volume left", {{".part1.rar", "a"}}, false, 2, false},
      {"killed", {}, false, -1, false},
      {"success claimed, nothing written", {}, false, 0, false},
      {"success claimed, empty volume", {{".part1.rar", "a"}, {".part2.rar", ""}}, true, 0, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    testsupport::TempDir dir;
    dir.write("VENTAS_COMPLETO.BAK", "backup");
    ArchivadorSimulado archivador;
    archivador.salida = c.salida;
    archivador.borraOrigen = c.borraOrigen;
    archivador.codigo = c.codigo;
    plat::ScopedService<Ejecutor> guarda(archivador);
    // With server compression off even this six-byte backup goes through the archiver; with it on,
    // a file this small would just be renamed and the simulated outcomes would never be used.
    const QStringList fallidos = EmpaquetarBackups({dir.path(), dir.file("prog"), "VENTAS", true, true, false});
    EXPECT_EQ(fallidos.isEmpty(), c.empaquetado) << fallidos.join(',').toStdString();
    // What a failed archiver wrote is no archive: nothing of it stays to be
    // delivered, and the backup file it did not take stays.
    if (!c.empaquetado) {
      // The pattern covers both forms, the single .rar and the .partN.rar volumes, so a partial
      // set is noticed whatever shape it has.
      EXPECT_EQ(QDir(dir.path()).entryList({"VENTAS_COMPLETO*.rar"}, QDir::Files), QStringList());
      // Packing must not delete the source itself after a failure. In the empty volume case the
      // simulated archiver already removed it, so there the file is expected to be gone.
      EXPECT_EQ(QFile::exists(dir.file("VENTAS_COMPLETO.BAK")), !c.borraOrigen);
    }
  }
  // The server's compressed backup moved to its new name is packed.
  testsupport::TempDir dir;
  dir.write("VENTAS_LUNES_95.bak", "comprimido");
  // The simulated archiver went out of scope with the loop and no program folder exists here, so
  // an empty list of failures shows that the rename needs neither. The first flag is false because
  // this is a differential.
  EXPECT_TRUE(EmpaquetarBackups({dir.path(), dir.file("prog"), "VENTAS", false, true, true}).isEmpty());
  EXPECT_EQ(ArchivosDeBackup(dir.path(), "VENTAS_LUNES_95"), QStringList{"VENTAS_LUNES_95.rar"});
}

TEST(Empaque, NothingIsPackedWithoutTheCompressFlagButOldFullVolumesGo) {
  testsupport::TempDir dir;
  dir.write("VENTAS_COMPLETO.BAK", "x");
  dir.write("VENTAS_COMPLETO.part1.rar", "old");
  dir.write("VENTAS_LUNES_95.part1.rar", "diff");
  EjecutorAnotador anotador;
  plat::ScopedService<Ejecutor> guarda(anotador);
  // Full backup on, compress off. Old volumes of the full go even though no archive will replace
  // them, while the volumes of the differential are outside what a full run clears.
  EmpaquetarBackups({dir.path(), dir.file("prog"), "VENTAS", true, false, false});
  EXPECT_TRUE(anotador.procesos.empty());
  EXPECT_TRUE(QFile::exists(dir.file("VENTAS_COMPLETO.BAK")));
  EXPECT_FALSE(QFile::exists(dir.file("VENTAS_COMPLETO.part1.rar")));
  EXPECT_TRUE(QFile::exists(dir.file("VENTAS_LUNES_95.part1.rar")));
}

// The number keeps its width and grows when it must: 09 and 9 both lead to 10, and 001 leads to
// 002. The case of the extension is kept, and a name without a part number has no successor, given
// as an empty string.
TEST(Volumenes, WalkGoesFromPart09ToPart10AndStopsAtAGap) {
  EXPECT_EQ(SiguienteVolumen("X_COMPLETO.part09.rar"), "X_COMPLETO.part10.rar");
  EXPECT_EQ(SiguienteVolumen("X_COMPLETO.part9.rar"), "X_COMPLETO.part10.rar");
  EXPECT_EQ(SiguienteVolumen("X.part001.RAR"), "X.part002.RAR");
  EXPECT_EQ(SiguienteVolumen("X_COMPLETO.rar"), "");
  testsupport::TempDir dir;
  // Pads to two digits, so the names run from part01 to part12. With part13 absent, the part14
  // written next lies beyond the gap and must not be counted.
  for (int i = 1; i <= 12; ++i) dir.write(QStringLiteral("V_COMPLETO.part%1.rar").arg(i, 2, 10, QLatin1Char('0')), "v");
  dir.write("V_COMPLETO.part14.rar", "stray");
  const QStringList v = VolumenesDe(dir.path(), "V_COMPLETO");
  ASSERT_EQ(v.size(), 12);
  EXPECT_EQ(v.at(8), "V_COMPLETO.part09.rar");
  EXPECT_EQ(v.at(9), "V_COMPLETO.part10.rar");
  EXPECT_TRUE(VolumenesDe(dir.path(), "OTRO").isEmpty());
}

TEST(CompletoAnteriorTest, PreviousFullWaitsAsideUntilTheNewOneIsGood) {
  testsupport::TempDir dir;
  dir.write("VENTAS_COMPLETO.part1.rar", "viejo1");
  dir.write("VENTAS_COMPLETO.part2.rar", "viejo2");
  dir.write("MASTER_COMPLETO.RAR", "m");
  dir.write("VENTAS_LUNES_95.RAR", "d");
  // With true the patterns also take in the system databases' full backups, which is why
  // MASTER_COMPLETO.RAR is the third file moved beside the two VENTAS volumes. Differentials match
  // neither way.
  CompletoAnterior a(dir.path(), CompletoAnterior::Patrones("VENTAS", true));
  EXPECT_EQ(a.apartar().size(), 3);
  EXPECT_FALSE(QFile::exists(dir.file("VENTAS_COMPLETO.part1.rar")));
  EXPECT_TRUE(QFile::exists(dir.file("VENTAS_LUNES_95.RAR")));
  // The new backup failed halfway: its partial file goes, the old comes back.
  dir.write("VENTAS_COMPLETO.BAK", "parcial");
  // Restoring does two things: it removes what the failed run left under the full backup's name,
  // then the old files return. Without the removal, a partial .BAK would lie beside a good
  // archive.
  a.restaurar();
  EXPECT_FALSE(QFile::exists(dir.file("VENTAS_COMPLETO.BAK")));
  EXPECT_EQ(dir.read("VENTAS_COMPLETO.part2.rar"), "viejo2");
  EXPECT_TRUE(QFile::exists(dir.file("MASTER_COMPLETO.RAR")));
  EXPECT_FALSE(QFileInfo::exists(CompletoAnterior::Apartado(dir.path())));
  // A good one: the old one is gone for good.
  a.apartar();
  dir.write("VENTAS_COMPLETO.rar", "nuevo");
  // Either restaurar or descartar closes what apartar opened. Here only the files set aside are
  // dropped; the archive now in the live folder must come through untouched.
  a.descartar();
  EXPECT_FALSE(QFile::exists(dir.file("VENTAS_COMPLETO.part1.rar")));
  EXPECT_EQ(dir.read("VENTAS_COMPLETO.rar"), "nuevo");
}

TEST(CompletoAnteriorTest, ARunStoppedHalfwayGetsItsOldBackupBack) {
  testsupport::TempDir dir;
  dir.write(".COMPLETO_ANTERIOR/VENTAS_COMPLETO.rar", "viejo");
  CompletoAnterior a(dir.path(), CompletoAnterior::Patrones("VENTAS", false));
  // Nothing is in the live folder, only in the folder a stopped run left behind. apartar must
  // report that file as set aside and keep it, or the only full backup would be lost before
  // restaurar could return it.
  EXPECT_EQ(a.apartar(), QStringList{"VENTAS_COMPLETO.rar"});
  a.restaurar();
  EXPECT_EQ(dir.read("VENTAS_COMPLETO.rar"), "viejo");
}

TEST(Archivador, OnlyTheProgramFoldersArchiverRuns) {
  testsupport::TempDir dir;
  // None in the program folder: nothing is fetched from anywhere else.
  dir.write("bck/Rar.EXE", "ajeno");
  // A file of the right name in the backup folder does not count as an archiver: without one in
  // the program folder the answer is false.
  EXPECT_FALSE(PrepararArchivador(dir.file("prog"), dir.file("bck")));
  dir.write("prog/RAR.EXE", "bueno");
  // A different one in the backup folder is replaced.
  EXPECT_TRUE(PrepararArchivador(dir.file("prog"), dir.file("bck")));
  EXPECT_EQ(dir.read("bck/Rar.EXE"), "bueno");
  // The same one stays.
  EXPECT_TRUE(PrepararArchivador(dir.file("prog"), dir.file("bck")));
  // The two folders spell the name differently, Rar.EXE and RAR.EXE. On a case-sensitive file
  // system a plain copy would leave both, so a count of one shows that the existing file was
  // replaced.
  EXPECT_EQ(QDir(dir.file("bck")).entryList(QDir::Files).size(), 1);
}

TEST(Limpieza, OldDifferentialsAndLogsGoFullArchivesAndMidnightFilesStay) {
  testsupport::TempDir dir;
  // A fixed day makes the ages exact. Archives go at 8 days and stay at 7; logs go at 7 and stay
  // at 6. For example, 8 days back with 23:30 gives 4 January 2026, 23:30.
  const QDate hoy(2026, 1, 12);
  struct {
    const char* nombre;
    int dias;
    QTime hora;
    bool queda;
  } casos[] = {
      {"X_COMPLETO.part1.rar", 30, QTime(3, 0), true}, {"MASTER_COMPLETO.RAR", 30, QTime(3, 0), true},
      {"X_LUNES_2330.RAR", 8, QTime(23, 30), false},   {"SISTEMA.RAR", 9, QTime(4, 0), false},
      {"X_LUNES_2330b.RAR", 7, QTime(23, 30), true},   {"BckKEST_1.LOG", 7, QTime(1, 0), false},
      {"BckKEST_2.LOG", 6, QTime(1, 0), true},         {"X_MARTES_0.RAR", 20, QTime(0, 0), true},
      {"Rar.exe.rar", 20, QTime(5, 0), true},          {"notas.txt.rar", 20, QTime(5, 0), true},
  };
  for (const auto& c : casos) {
    dir.write(c.nombre, "x");
    fecha(dir.file(c.nombre), QDateTime(hoy.addDays(-c.dias), c.hora));
  }
  // Links old enough and named like a backup or a log are not the folder's
  // own: they stay, and so does what they point to.
  const QString ajeno = dir.write("fuera/ajeno.rar", "de otro");
  // The target gets the old date, so an age read through either link is 30 days and would call for
  // deletion. Only noticing that they are links saves them.
  fecha(ajeno, QDateTime(hoy.addDays(-30), QTime(3, 0)));
  QFile::link(ajeno, dir.file("X_LUNES_ENLACE.RAR"));
  QFile::link(ajeno, dir.file("BckKEST_ENLACE.LOG"));
  LimpiarAntiguos(dir.path(), hoy);
  for (const auto& c : casos) EXPECT_EQ(QFile::exists(dir.file(c.nombre)), c.queda) << c.nombre;
  // isSymLink looks at the link itself, where exists would follow it and answer for the target.
  EXPECT_TRUE(QFileInfo(dir.file("X_LUNES_ENLACE.RAR")).isSymLink());
  EXPECT_TRUE(QFileInfo(dir.file("BckKEST_ENLACE.LOG")).isSymLink());
  EXPECT_EQ(dir.read("fuera/ajeno.rar"), "de otro");
}

TEST(Reparacion, WhatAStoppedRunLeftIsRepairedAndTheNextRunIsAFull) {
  // The test's own process id is certain to be running, so a temporary file carrying it must be
  // kept.
  const QString vivo = QString::number(QCoreApplication::applicationPid());
  // Above the highest process id Linux hands out, so no running process can have it by chance.
  const QString muerto = QStringLiteral("999999999");
  struct {
    const char* nombre;
    std::vector<std::pair<QString, QByteArray>> archivos;  // seeded
    // Whether the next run must be a full one. Any trace of an interrupted run asks for it, even
    // with the marker and the full archive both in place, as the orphan and run in progress cases
    // show.
    bool completo;
    QStringList quedan;  // files in the folder afterwards (sorted)
  } casos[] = {
      {"a clean folder",
       {{"completo.txt", ""}, {"VENTAS_COMPLETO.rar", "c"}},
       false,
       {"VENTAS_COMPLETO.rar", "completo.txt"}},
      {"the previous full waiting aside, a partial new one",
       {{".COMPLETO_ANTERIOR/VENTAS_COMPLETO.part1.rar", "v1"},
        {".COMPLETO_ANTERIOR/VENTAS_COMPLETO.part2.rar", "v2"},
        {"VENTAS_COMPLETO.BAK", "parcial"}},
       true,
       {"VENTAS_COMPLETO.part1.rar", "VENTAS_COMPLETO.part2.rar"}},
      {"orphan temporary files of dead processes go, a live one stays",
       {{"completo.txt", ""},
        {"VENTAS_COMPLETO.rar", "c"},
        {".zqrar-" + muerto + "-1.tmp", "a"},
        {".VENTAS_LUNES_95.BAK.zqtmp-" + muerto, "b"},
        {".zqrar-" + vivo + "-1.tmp", "c"}},
       true,
       {".zqrar-" + vivo + "-1.tmp", "VENTAS_COMPLETO.rar", "completo.txt"}},
      {"a marker without a full backup beside it",
       {{"completo.txt", ""}, {"VENTAS_LUNES_95.rar", "d"}},
       true,
       {"VENTAS_LUNES_95.rar"}},
      {"a run in progress",
       {{"completo.txt", ""}, {"VENTAS_COMPLETO.rar", "c"}, {kCorridaPendiente, "COMPLETO"}},
       true,
       {kCorridaPendiente, "VENTAS_COMPLETO.rar", "completo.txt"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    testsupport::TempDir dir;
    for (const auto& [n, b] : c.archivos) dir.write(n, b);
    const Reparacion r = RepararCorridaAnterior(dir.path(), "VENTAS", CompletoAnterior::Patrones("VENTAS", false));
    EXPECT_EQ(r.completo, c.completo);
    // Hidden is needed because the temporary files begin with a dot; without it, neither an orphan
    // left behind nor a live one wrongly removed would show.
    QStringList quedan = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    quedan.sort();
    QStringList esperado = c.quedan;
    esperado.sort();
    EXPECT_EQ(quedan, esperado);
    EXPECT_FALSE(QFileInfo::exists(CompletoAnterior::Apartado(dir.path())));
  }
}

TEST(Reparacion, ATemporaryFileOfAProcessThatEndedIsAnOrphanEvenBeforeItIsReaped) {
  // A child that has ended and was not waited for yet: still listed by the
  // system, writing nothing more.
  const pid_t zombi = ::fork();
  // _exit ends the child at once, without running exit handlers or flushing buffers inherited from
  // the test process, and without going on into the rest of the test.
  if (zombi == 0) ::_exit(0);
  ASSERT_GT(zombi, 0);
  for (int i = 0; i < 500 && !QFile(QStringLiteral("/proc/%1/stat").arg(zombi)).open(QIODevice::ReadOnly); ++i)
    ::usleep(1000);
  QByteArray estado;
  // Polls for up to about half a second, since the child may not have ended yet. In /proc/PID/stat
  // the state letter follows the command name in parentheses, so ") Z " marks a zombie.
  for (int i = 0; i < 500; ++i) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(zombi));
    if (f.open(QIODevice::ReadOnly)) estado = f.readAll();
    if (estado.contains(") Z ")) break;
    ::usleep(1000);
  }
  testsupport::TempDir dir;
  const QString vivo = QString::number(QCoreApplication::applicationPid());
  for (const QString& n : {".zqrar-" + QString::number(zombi) + "-1.tmp", QStringLiteral(".zqrar-0-1.tmp"),
                           ".X.BAK.zqtmp-" + vivo, ".zqrar-" + vivo + "-2.tmp", QStringLiteral(".zqrar-x-1.tmp")})
    dir.write(n, "t");
  // Must come before waitpid. Once reaped, the child vanishes from /proc and this would only
  // repeat the case of a process that no longer exists.
  QStringList huerfanos = TemporalesHuerfanos(dir.path());
  huerfanos.sort();
  ::waitpid(zombi, nullptr, 0);
  // Confirms that the child really was a zombie when the folder was examined; otherwise the next
  // check would prove nothing about that state.
  EXPECT_TRUE(estado.contains(") Z ")) << estado.constData();
  // Process id 0 counts as ended, while a name with "x" in place of the number is not taken for a
  // temporary file of ours and is left out. The 0 sorts first because no real id starts with that
  // digit.
  EXPECT_EQ(huerfanos, (QStringList{".zqrar-0-1.tmp", ".zqrar-" + QString::number(zombi) + "-1.tmp"}));
}

// A failed pack says why, in the archiver's own words (the real program is
// started, its output read back), never just that it failed.
TEST(Empaque, AFailedPackSaysWhyInTheArchiversWords) {
  struct {
    const char* nombre;
    const char* guion;  // the archiver (a shell script); nullptr: none installed
    QStringList dice;   // parts of the reason
    QStringList calla;  // what the reason leaves out
  } casos[] = {
      {"a fatal error",
       "echo 'Adding    VENTAS_COMPLETO.BAK  OK'\necho 'Cannot create VENTAS_COMPLETO.rar: No space left on device' >&2\n"
       "exit 9\n",
       {"codigo 9", "No space left on device"},
       {"Adding"}},
      {"a warning with the backup unread", "echo 'Read error in VENTAS_COMPLETO.BAK'\nexit 1\n",
       {"codigo 1", "Read error in VENTAS_COMPLETO.BAK"},
       {}},
      {"success claimed, nothing written", "exit 0\n", {"no dejo ningun archivo"}, {}},
      {"killed", "kill -9 $$\n", {"no termino por si mismo"}, {"codigo"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    testsupport::TempDir dir;
    dir.write("VENTAS_COMPLETO.BAK", "backup");
    dir.write("prog/RAR.EXE", QByteArray("#!/bin/sh\n") + c.guion);
    // The execute bit lets the system start the script, and the read bit lets /bin/sh read it. No
    // executor is put in place here, so the default one really launches it.
    QFile(dir.file("prog/RAR.EXE")).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QStringList motivos;
    const QStringList fallidos =
        EmpaquetarBackups({dir.path(), dir.file("prog"), "VENTAS", true, true, false}, &motivos);
    ASSERT_EQ(fallidos, QStringList{"VENTAS_COMPLETO.BAK"});
    // One reason for each failed file; this stops the test before motivos[0] is read from an empty
    // list.
    ASSERT_EQ(motivos.size(), 1);
    // The reason may come from either stream: the fatal error is written to standard error, the
    // read warning to standard output. Progress lines such as "Adding" are left out, and a killed
    // archiver has no exit code to quote.
    for (const QString& d : c.dice) EXPECT_TRUE(motivos[0].contains(d)) << motivos[0].toStdString();
    for (const QString& d : c.calla) EXPECT_FALSE(motivos[0].contains(d)) << motivos[0].toStdString();
  }
}
