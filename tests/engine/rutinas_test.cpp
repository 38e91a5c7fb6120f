// Starting programs and waiting for them, file sizes, time stamps, lines.

#include "engine/ejecutor.h"
#include "engine/rutinas.h"

#include "platform/marvik.h"
#include "support/child_run.h"
#include "support/entorno.h"
#include "support/manual_clock.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <cerrno>
#include <unistd.h>

using namespace engine;

// A run of blanks separates once, an empty pair of quotes still counts as an argument, and a
// doubled quote inside quotes stands for one literal quote.
TEST(LineaComando, QuotesGroupWordsAndBatchFilesGoToTheInterpreter) {
  EXPECT_EQ(PartirLineaComando("\"/opt/a b/RAR.EXE\" a -v700m  \"/x y/z.rar\" w"),
            (QStringList{"/opt/a b/RAR.EXE", "a", "-v700m", "/x y/z.rar", "w"}));
  EXPECT_EQ(PartirLineaComando("a \"\" \"say \"\"hi\"\"\""), (QStringList{"a", "", "say \"hi\""}));
  // ZQ_CMD names the interpreter. The batch path then becomes its only argument and the batch's
  // own folder the working folder.
  testsupport::ScopedEnv interprete("ZQ_CMD", "/opt/zq/zqcmd");
  const Proceso p = ProcesoDeLinea("/srv/mis backups/BCKDB.CMD");
  const Proceso q = ProcesoDeLinea("\"/srv/mis backups/BCKDB.CMD\"");
  // Unquoted, the blank splits the path as Windows would: the run quotes it.
  EXPECT_EQ(p.programa, "/srv/mis");
  EXPECT_EQ(q.programa, "/opt/zq/zqcmd");
  EXPECT_EQ(q.argumentos, QStringList{"/srv/mis backups/BCKDB.CMD"});
  EXPECT_EQ(q.carpeta, "/srv/mis backups");
}

TEST(LineaComando, ArchiverIsTheNamedProgramWhenItIsOneElseTheMappedArchiver) {
  testsupport::TempDir dir;
  testsupport::ScopedEnv archivador("ZQ_RAR", "/opt/zq/zqrar");
  EXPECT_EQ(ProgramaMapeado(dir.file("RAR.EXE")), "/opt/zq/zqrar");  // missing
  // The path asked for stays the same from here on; only the file changes, now present and
  // executable, so the different answer comes from the disk and not from the name.
  dir.write("RAR.EXE", "#!/bin/sh\n");
  QFile::setPermissions(dir.file("RAR.EXE"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_EQ(ProgramaMapeado(dir.file("RAR.EXE")), dir.file("RAR.EXE"));
  // A bare name without folder or extension also reaches the mapped archiver, whatever its case.
  EXPECT_EQ(ProgramaMapeado("Rar"), "/opt/zq/zqrar");
}

class Espera : public ::testing::Test {
 protected:
  // The limit is set to one second so that the hanging program below ends quickly; TiempoLimiteMs
  // turns it into 1000.
  void SetUp() override { dir.write("program/ZQ_BACKUP.ini", "[Backup]\r\nTiempoLimiteSegundos=1\r\n"); }
  testsupport::TempDir dir{true};
};

// True means the program ended in time, not that it succeeded: exit code 3 still counts. The error
// text keeps its earlier content, so callers must look at the result and not at the text.
TEST_F(Espera, WaitsForTheProgramAndIgnoresItsExitCode) {
  EXPECT_EQ(TiempoLimiteMs(), 1000);
  QString linea = "/bin/sh -c \"exit 3\"", error = "sin tocar";
  EXPECT_TRUE(EjecutarYEsperar(linea, error));
  EXPECT_EQ(error, "sin tocar");
}

TEST_F(Espera, PasswordTravelsInTheEnvironment) {
  QProcessEnvironment env;
  env.insert("SQLCMDPASSWORD", "s3creta");
  // After splitting, each doubled quote is a plain one and the shell receives printf %s
  // "$SQLCMDPASSWORD". The shell expands the variable itself, so the command line carries only its
  // name and not the password.
  QString linea = QStringLiteral("/bin/sh -c \"printf %s \"\"$SQLCMDPASSWORD\"\" > '%1'\"").arg(dir.file("pw.txt")), error;
  ASSERT_TRUE(EjecutarYEsperar(linea, error, env));
  EXPECT_EQ(dir.read("pw.txt"), "s3creta");
}

// A program that cannot be started throws, while one that runs past the limit returns false, so a
// caller has to handle both.
TEST_F(Espera, MissingProgramRaisesToTheCaller) {
  QString linea = dir.file("no-existe.exe") + " a b", error;
  EXPECT_THROW(EjecutarYEsperar(linea, error), plat::LibError);
}

TEST_F(Espera, HungProgramEndsAtTheTimeLimitWithWhatItStarted) {
  // The child starts a grandchild (as the interpreter starts the client);
  // both end at the limit.
  QString linea = QStringLiteral("/bin/sh -c \"sleep 300 & echo $! > '%1'; wait\"").arg(dir.file("nieto.pid")), error;
  QElapsedTimer t;
  t.start();
  EXPECT_FALSE(EjecutarYEsperar(linea, error));
  // The bound is loose for slow machines, yet far below the 300 seconds of the sleep, so waiting
  // for the grandchild to finish by itself would fail here.
  EXPECT_LT(t.elapsed(), 20000);
  EXPECT_TRUE(error.contains("tiempo limite")) << error.toStdString();
  const pid_t nieto = dir.read("nieto.pid").trimmed().toInt();
  // An empty or unreadable pid file would give 0, and with no /proc/0 the check below would pass
  // without having looked at any process.
  ASSERT_GT(nieto, 0);
  // Ended: gone, or a zombie nobody has reaped yet.
  auto vivo = [&] {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(nieto));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray estado = stat.readAll();
    // The program name stands in parentheses in this file and may contain blanks or parentheses
    // itself, so the last ") " is searched; the state letter follows it.
    const qsizetype i = estado.lastIndexOf(") ");
    return i >= 0 && estado.mid(i + 2, 1) != "Z";
  };
  // The grandchild may take a moment to vanish after the call returns, so it gets up to 100 waits
  // of 20 ms, about two seconds.
  for (int i = 0; i < 100 && vivo(); ++i) QThread::msleep(20);
  EXPECT_FALSE(vivo());
}

TEST(Archivos, SizeIsExactBeyondFourGigabytesAndMinusOneWhenUnreadable) {
  // Root can read a file whatever its permission bits say, so the last check only means something
  // under an ordinary account.
  if (!testsupport::runsHere(testsupport::Child::UnprivilegedAccount)) return;
  testsupport::TempDir dir;
  QFile f(dir.file("grande.bak"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Five times 2^30 plus one byte. Cut to 32 bits it would read 1073741825, and the odd byte also
  // reveals a size that was rounded.
  ASSERT_TRUE(f.resize(5368709121LL));  // sparse
  f.close();
  EXPECT_EQ(TamanioArchivo(dir.file("grande.bak")), 5368709121.0);
  EXPECT_EQ(TamanioArchivo(dir.file("falta.bak")), -1);
  EXPECT_EQ(TamanioArchivo(dir.path()), -1);
  EXPECT_EQ(TamanioArchivo(QString()), -1);
  dir.write("cerrado.bak", "abc");
  // Leaves the owner write permission only: the file exists and has three bytes, but it cannot be
  // opened for reading and so counts as unreadable.
  QFile::setPermissions(dir.file("cerrado.bak"), QFileDevice::WriteOwner);
  EXPECT_EQ(TamanioArchivo(dir.file("cerrado.bak")), -1);
}

TEST(Archivos, TimeStampHasFourteenDigits) {
  ManualClock reloj(QDateTime(QDate(2025, 1, 1), QTime(9, 5, 7)));
  plat::ScopedClock guarda(reloj);
  EXPECT_EQ(MarcaTiempo(), "01012025090507");
  // Day and month differ here, unlike in the first date, so this is the case that proves the day
  // comes first.
  reloj.set(QDateTime(QDate(2024, 3, 5), QTime(7, 15, 2)));
  EXPECT_EQ(MarcaTiempo(), "05032024071502");
  // An invalid date and time gives the fixed text "123", so fourteen digits can be relied on only
  // while the clock reading is valid.
  reloj.set(QDateTime());
  EXPECT_EQ(MarcaTiempo(), "123");
}

// The last argument chooses between replacing the file (true) and appending to it (false). Every
// line ends in CR LF, even an empty one, and the ñ takes the single byte F1 instead of the two it
// has in UTF-8.
TEST(Archivos, LinesAreAppendedOrReplacedInWindows1252) {
  testsupport::TempDir dir;
  GrabarLinea(dir.file("a.log"), "uno", false);
  GrabarLinea(dir.file("a.log"), QString::fromUtf8("año"), false);
  EXPECT_EQ(dir.read("a.log"), QByteArray("uno\r\na\xF1o\r\n"));
  GrabarLinea(dir.file("a.log"), QString(), true);
  EXPECT_EQ(dir.read("a.log"), QByteArray("\r\n"));
  // The folder does not exist; the call must return without throwing, so a log that cannot be
  // written does not stop its caller.
  GrabarLinea(dir.file("no/existe/a.log"), "x", false);  // passed over
}
