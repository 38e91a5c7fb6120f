// The batch interpreter run as the program runs it: a separate process on a
// batch file written byte for byte as the backup run writes it.
#include "platform/cp1252.h"
#include "support/child_run.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

namespace {

// What one interpreter process left behind. The two streams are kept apart so that a test can
// demand a message on one and silence on the other; both are decoded as UTF-8.
struct Outcome {
  int code = -1;
  QString out, err;
};

// Fixture with a private directory tree and a recorder script that stands in for both the SQL
// client and the archiver. A test lays down a batch with writeBatch, starts the interpreter on it
// with run, then checks the Outcome, what calls() recorded and the files left under dir.
class Interpreter : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir().mkpath(dir.file("bck"));
    // A stand-in client that records how it was started: each argument on
    // its own line, then its password variable.
    recorder = dir.write("bin/recorder", "#!/bin/sh\n"
                                         "{ echo \"== $(basename \"$0\")\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done;"
                                         " echo \"PW=${SQLCMDPASSWORD-<none>}\"; echo \"CWD=$(pwd)\"; } >> \"" +
                                             dir.file("calls.txt").toUtf8() +
                                             "\"\n"
                                             "exit ${REC_EXIT:-0}\n");
    QFile::setPermissions(recorder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }

  // Lines joined with CR LF; a line may carry its own extra CR.
  QString writeBatch(const QString& name, const QStringList& lines) {
    QByteArray bytes;
    // The last line gets its CR LF too. A line passed as "x\r" therefore reaches the file as x CR
    // CR LF, which is how the tests reproduce lines that end in a doubled CR.
    for (const QString& l : lines) bytes += plat::toCp1252(l) + "\r\n";
    return dir.write("bck/" + name, bytes);
  }

  // Starts the interpreter on one batch and blocks until it ends. The options go before the batch
  // path. The environment is the caller's own with the program paths, lock file and password
  // variable replaced, so that results do not depend on the machine the tests run on.
  Outcome run(const QString& batchPath, const QStringList& extraEnv = {}, const QStringList& options = {},
              const QByteArray& input = QByteArray()) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZQ_SQLCMD", clientProgram.isEmpty() ? recorder : clientProgram);
    env.insert("ZQ_RAR", archiverProgram.isEmpty() ? recorder : archiverProgram);
    // Values inherited from the shell that runs the tests must not leak in. Without ZQ_SCHTASKS
    // the batch has no scheduler, and a stray SQLCMDPASSWORD would show up in the recorder's PW=
    // line.
    env.remove("ZQ_SCHTASKS");
    env.remove("SQLCMDPASSWORD");
    // A lock inside the test's own directory keeps a taskkill in a batch away from an instance of
    // the program that happens to be running on this machine.
    env.insert("ZQ_INSTANCE_LOCK", dir.file("instance.lock"));
    // Applied last, so a test can put back a variable removed above or replace one set above. Only
    // the first = splits name from value: "A=b=c" sets A to "b=c".
    for (const QString& kv : extraEnv) env.insert(kv.section(u'=', 0, 0), kv.section(u'=', 1));
    p.setProcessEnvironment(env);
    // The process starts one level above bck. Several batches use relative names without a CD and
    // the tests still look for the results in bck, so these names must resolve in the batch's own
    // folder and not in the starting directory.
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(ZQCMD_EXE), options + QStringList{batchPath});
    // The test is for null, not for empty: with the default argument the input channel is left
    // alone, while an empty but non-null array still closes it. Closing the channel gives the
    // interpreter the end of input, without which a read up to the end would wait.
    if (!input.isNull()) {
      p.write(input);
      p.closeWriteChannel();
    }
    // EXPECT and not ASSERT, because a fatal gtest assertion can only stand in a function
    // returning void.
    EXPECT_TRUE(p.waitForFinished(120000));
    Outcome r;
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
  }

  // Everything recorded since calls.txt was last removed. Tests that loop over cases delete the
  // file first, so that a start from one case cannot satisfy the check of the next.
  QString calls() const { return QString::fromUtf8(dir.read("calls.txt")); }

  testsupport::TempDir dir;
  // While clientProgram or archiverProgram is empty, run falls back to the recorder. A test or a
  // derived fixture sets them to put another program in place.
  QString recorder, clientProgram, archiverProgram;
};

// The password given with -P must vanish from the argument list and arrive in SQLCMDPASSWORD
// instead, with the other arguments unchanged and in their order. The client's exit code 3 must
// come out twice: through %ERRORLEVEL% and as the interpreter's own status.
TEST_F(Interpreter, BackupBatchRunsTheClientWithThePasswordOutOfItsArguments) {
  const QString folder = dir.file("bck");
  const QString bat = writeBatch("BCKDB.CMD",
                                 {"@ECHO OFF", "ECHO *******************************************************************\r",
                                  "ECHO *** REALIZA EL BACKUP DE LA BASE PRUEBA\r",
                                  "ECHO *******************************************************************\r",
                                  "ECHO *** REALIZANDO TAREA DE BACKUP\r", "C:", "CD " + folder,
                                  "SQLcmd.EXE -SMAQUINA\\SQLEXPRESS -d master -U PRUEBA -P secreto -i " + folder +
                                      "/BCKDB.SQL -o BckKEST_05032024071502.LOG\r",
                                  "ECHO %ERRORLEVEL%\r", "\r"});
  const Outcome r = run(bat, {"REC_EXIT=3"});
  EXPECT_EQ(r.code, 3);
  // The extra CR that the ECHO lines carry must not be printed, and the lines end in a plain LF.
  EXPECT_EQ(r.out, QStringLiteral("*******************************************************************\n"
                                  "*** REALIZA EL BACKUP DE LA BASE PRUEBA\n"
                                  "*******************************************************************\n"
                                  "*** REALIZANDO TAREA DE BACKUP\n"
                                  "3\n"));
  // -S stays joined to its value, and the -U argument is followed directly by -i because -P and
  // its value are gone. The CWD line proves that the CD in the batch holds for the programs
  // started after it.
  EXPECT_EQ(calls(), QStringLiteral("== recorder\n-SMAQUINA\\SQLEXPRESS\n-d\nmaster\n-U\nPRUEBA\n-i\n") + folder +
                         "/BCKDB.SQL\n-o\nBckKEST_05032024071502.LOG\nPW=secreto\nCWD=" + folder + "\n");
}

// Program names must match whatever their case, with or without .EXE, and with a quoted folder in
// front.
TEST_F(Interpreter, EveryClientAndArchiverSpellingReachesItsProgram) {
  // The last line names a RAR.EXE that does not exist in bin, where only the recorder lies, so the
  // file name alone has to select the archiver. -Pjunto covers a password joined to its switch.
  const QString bat = writeBatch("T.CMD", {"@echo off", "OSQL.EXE -Pjunto -i C:\\x\\s.sql", "sqlcmd -E",
                                           "RAR a -r SISTEMA.RAR @SISTEMA.LST", "Rar.exe t X.rar",
                                           "\"" + dir.file("bin") + "/RAR.EXE\" l \"C:\\a b\\X.rar\""});
  const Outcome r = run(bat);
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  const QString c = calls();
  // A Windows path in an argument loses its drive letter and has its backslashes turned round:
  // C:\x\s.sql arrives as /x/s.sql.
  EXPECT_TRUE(c.contains("-i\n/x/s.sql\nPW=junto\n")) << c.toStdString();
  EXPECT_TRUE(c.contains("-E\nPW=<none>\n")) << c.toStdString();
  EXPECT_TRUE(c.contains("a\n-r\nSISTEMA.RAR\n@SISTEMA.LST\nPW=<none>")) << c.toStdString();
  EXPECT_TRUE(c.contains("l\n/a b/X.rar\n")) << c.toStdString();
  // Five command lines, five starts. This count is also the only check on the "Rar.exe t X.rar"
  // line.
  EXPECT_EQ(c.count("== recorder"), 5);
}

// Follows the error level through a chain of COPY, MOVE and DEL, with each value appended to a log
// by the batch itself, and checks the files that result.
TEST_F(Interpreter, CopyAndMoveSetTheErrorLevelTheCloudBatchWritesToItsLog) {
  dir.write("bck/X_LUNES.RAR", "archivo");
  dir.write("bck/old.bak", "x");
  dir.write("bck/OTHER.BAK", "y");
  dir.write("bck/keep.txt", "z");
  QDir().mkpath(dir.file("nube"));
  const QString f = dir.file("bck") + "/";
  // The quotes are part of the values of ORIG and DEST, so they are still there when COPY expands
  // them and protect a path with spaces. The second COPY runs after an unknown command and over an
  // existing file, so it must both reset the level and overwrite without asking. MOVE names the
  // file in another case than it has on disk.
  const QString bat = writeBatch("BCKDB2.CMD", {"@ECHO OFF", "CD " + dir.file("bck"), "SET ORIG=\"" + f + "X_LUNES.RAR\"",
                                                "SET DEST=\"" + dir.file("nube") + "/X_LUNES.RAR\"", "COPY %ORIG% %DEST%",
                                                "echo %errorlevel% > Resultado.log", "type nothing", "COPY %ORIG% %DEST%",
                                                "echo %errorlevel% >> Resultado.log", "COPY missing.rar %DEST%",
                                                "echo %errorlevel% >> Resultado.log", "MOVE /Y x_lunes.rar renamed.rar",
                                                "echo %errorlevel% >> Resultado.log", "DEL *.BAK", "DEL NOPE.TXT",
                                                "echo %errorlevel% >> Resultado.log"});
  const Outcome r = run(bat);
  // The values are, in order: first COPY 0, repeated COPY 0, COPY of a missing file 1, MOVE 0, and
  // DEL 0 although NOPE.TXT was not there. The space before > belongs to the echoed text, hence "0
  // " before the CR LF.
  EXPECT_EQ(dir.read("bck/Resultado.log"), QByteArray("0 \r\n0 \r\n1 \r\n0 \r\n0 \r\n"));
  EXPECT_EQ(dir.read("nube/X_LUNES.RAR"), QByteArray("archivo"));
  EXPECT_EQ(dir.read("bck/renamed.rar"), QByteArray("archivo"));
  EXPECT_FALSE(QFile::exists(dir.file("bck/X_LUNES.RAR")));
  EXPECT_FALSE(QFile::exists(dir.file("bck/old.bak")));
  // The pattern *.BAK has to take both old.bak and OTHER.BAK, so wildcards ignore case, while
  // keep.txt stays.
  EXPECT_FALSE(QFile::exists(dir.file("bck/OTHER.BAK")));
  EXPECT_TRUE(QFile::exists(dir.file("bck/keep.txt")));
  EXPECT_TRUE(r.err.contains("'type' no se reconoce como un comando interno o externo")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("No se pudo encontrar NOPE.TXT")) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("        1 archivo(s) copiado(s).")) << r.out.toStdString();
}

// A failed COPY must leave the destination's former content untouched, so the new content may not
// be written straight over it.
TEST_F(Interpreter, ACopyCutShortByAFullDiskLeavesTheOlderFileWhole) {
  // The cloud folder holds last week's archive; this week's copy over it
  // runs out of room (a file-size limit, as a full disk: writes fail).
  dir.write("bck/X_COMPLETO.RAR", QByteArray(3 << 20, 'n'));
  dir.write("bck/Y_COMPLETO.RAR", QByteArray(3 << 20, 'm'));
  dir.write("nube/X_COMPLETO.RAR", "la semana pasada");
  dir.write("nube/Y_COMPLETO.RAR", "la semana pasada");
  const QString bat = writeBatch("BCKDB2.CMD",
                                 {"@ECHO OFF", "CD " + dir.file("bck"), "COPY X_COMPLETO.RAR " + dir.file("nube"),
                                  "echo %errorlevel% > Resultado.log",
                                  "MOVE /Y Y_COMPLETO.RAR " + dir.file("nube") + "/Y_COMPLETO.RAR",
                                  "echo %errorlevel% >> Resultado.log"});
  QProcess p;
  p.setWorkingDirectory(dir.path());
  // The limit is 1048576 bytes and the archives are 3 << 20 = 3145728, so a copy fails after a
  // third of the data. Passing the limit normally raises SIGXFSZ and ends the process; an ignored
  // signal stays ignored across exec, so the write returns an error to the interpreter instead.
  // Inside the script "$0" is the interpreter and "$1" the batch.
  p.start("/bin/sh", {"-c", "trap '' XFSZ; exec /usr/bin/prlimit --fsize=1048576 -- \"$0\" \"$1\"", ZQCMD_EXE, bat});
  ASSERT_TRUE(p.waitForFinished(60000));
  // The COPY reports 1. The MOVE reports 0 although its file is just as large, because renaming
  // writes no file data.
  EXPECT_EQ(dir.read("bck/Resultado.log"), QByteArray("1 \r\n0 \r\n"));
  EXPECT_EQ(dir.read("nube/X_COMPLETO.RAR"), QByteArray("la semana pasada"));
  // Within one file system a move is one rename: nothing to run out of.
  EXPECT_EQ(dir.read("nube/Y_COMPLETO.RAR"), QByteArray(3 << 20, 'm'));
  // Hidden files are counted as well, so a partial file left over from the failed copy would make
  // this more than two.
  EXPECT_EQ(QDir(dir.file("nube")).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// Runs small batches and compares output and exit status. They cover unknown programs, EXIT, IF
// with ERRORLEVEL and EXIST, SET, ECHO and a CD that fails.
TEST_F(Interpreter, ConditionsExitAndUnknownProgramsBehaveAsWindows) {
  struct Case {
    QStringList lines;
    int code;
    const char* out;
  } cases[] = {
      {{"@echo off", "notepad.exe x", "echo %errorlevel%"}, 9009, "9009\n"},
      {{"@echo off", "SCHTASKS /Delete /TN X /F"}, 9009, ""},
      {{"@echo off", "exit /b 7", "echo never"}, 7, ""},
      {{"@echo off", "notepad", "IF ERRORLEVEL 9009 echo alto", "IF NOT ERRORLEVEL 9010 echo bajo",
        "IF ERRORLEVEL 9010 echo no"},
       9009,
       "alto\nbajo\n"},
      {{"@echo off", "IF EXIST *.CMD echo hay", "IF NOT EXIST nada.txt echo falta", "IF EXIST nada.txt echo no"},
       0,
       "hay\nfalta\n"},
      {{"@echo off", "set ZQVARPRUEBA=uno", "set zqvarprueba", "set ZQVARPRUEBA=", "echo [%ZqVarPrueba%]"},
       0,
       "ZQVARPRUEBA=uno\n[]\n"},
      {{"@echo off", "ECHO.", "echo", "echo on", "echo x"}, 0, "\nECHO está desactivado.\n"},
      {{"@echo off", "CD /D C:\\no\\such\\folder", "echo %errorlevel%", "EXIT"}, 1, "1\n"},
  };
  // IF ERRORLEVEL n holds when the level is n or higher: at 9009 the test for 9009 prints alto,
  // the one for 9010 does not hold and its NOT form prints bajo. "set NAME=" removes the variable,
  // and an undefined name expands to nothing, hence []. EXIT without a number ends with the level
  // the failed CD left, 1.
  for (const Case& c : cases) {
    const Outcome r = run(writeBatch("C.CMD", c.lines));
    // A process status here keeps only one byte, so both sides are cut to it: 9009 is compared as
    // 9009 & 0xff = 49.
    EXPECT_EQ(r.code & 0xff, c.code & 0xff) << c.lines.join(" | ").toStdString();
    // Once echo is on, the output also carries a prompt in front of the command. This case
    // therefore checks only the beginning and the shown command, not the whole text.
    if (c.lines.contains("echo on")) {
      EXPECT_TRUE(r.out.startsWith(QString::fromUtf8(c.out))) << r.out.toStdString();
      EXPECT_TRUE(r.out.contains(">echo x\nx\n")) << r.out.toStdString();  // with echo on the command is shown first
    } else {
      EXPECT_EQ(r.out, QString::fromUtf8(c.out)) << c.lines.join(" | ").toStdString();
    }
  }
}

// Checks levels that do not fit the one byte of an exit status. Inside the batch the full signed
// number must be kept and compared; only on leaving is it squeezed into a byte.
TEST_F(Interpreter, ErrorLevelsPastAByteAndBelowZeroCompareAsWindowsDoes) {
  // A client ended by a signal: Windows' level for a console closed under
  // it, below zero.
  const QString killed = dir.write("bin/killed", "#!/bin/sh\nkill -9 $$\n");
  // The script sends SIGKILL to its own pid, so it ends with a signal and has no exit code to hand
  // on.
  QFile::setPermissions(killed, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  struct Case {
    const char* what;
    QStringList lines;
    QString client;  // empty: the recorder
    QStringList env;
    const char* out;
    // Usually the level's low byte: 300 gives 300 - 256 = 44, and -1073741510, which is
    // 0xC000013A, gives 0x3a. A level other than zero whose low byte is zero, such as 256, 512 or
    // -256, must become 255, or the caller would take it for success.
    int status;  // this system's exit status of the interpreter
  } cases[] = {
      {"a program's 255",
       {"@echo off", "SQLcmd.EXE -i x", "echo %ERRORLEVEL%", "IF ERRORLEVEL 255 echo alto", "IF ERRORLEVEL 256 echo no",
        "IF NOT ERRORLEVEL 256 echo bajo", "IF ERRORLEVEL -5 echo sobre-negativo"},
       {},
       {"REC_EXIT=255"},
       "255\nalto\nbajo\nsobre-negativo\n",
       255},
      {"a negative level",
       {"@echo off", "SQLcmd.EXE", "echo %ERRORLEVEL%", "IF ERRORLEVEL 1 echo no", "IF ERRORLEVEL 0 echo no",
        "IF NOT ERRORLEVEL 0 echo negativo", "IF ERRORLEVEL -1073741510 echo igual", "IF ERRORLEVEL -1073741509 echo no"},
       killed,
       {},
       "-1073741510\nnegativo\nigual\n",
       0x3a},
      {"EXIT 256 is no success", {"@echo off", "exit /b 256", "echo never"}, {}, {}, "", 255},
      {"EXIT 512", {"@echo off", "exit 512"}, {}, {}, "", 255},
      {"EXIT -256", {"@echo off", "exit /b -256"}, {}, {}, "", 255},
      {"EXIT -1", {"@echo off", "exit /b -1"}, {}, {}, "", 255},
      {"EXIT 300 keeps its low byte", {"@echo off", "exit /b 300"}, {}, {}, "", 300 & 0xff},
      {"EXIT 0", {"@echo off", "exit /b 0"}, {}, {}, "", 0},
  };
  // The negative case pins the comparison to signed numbers: -1073741510 is below 0, so IF
  // ERRORLEVEL 0 fails. It meets its own value, but not -1073741509, which is one higher.
  for (const Case& c : cases) {
    // Assigned on each pass, so that the case after the one with the killed client goes back to
    // the recorder.
    clientProgram = c.client;
    const Outcome r = run(writeBatch("N.CMD", c.lines), c.env);
    EXPECT_EQ(r.out, QString::fromUtf8(c.out)) << c.what;
    EXPECT_EQ(r.code, c.status) << c.what;
  }
}

// A bad IF must be detected before anything on its line runs, even when its condition is false,
// and must end the whole batch.
TEST_F(Interpreter, AMalformedIfEndsTheBatchWithTheSyntaxErrorAndRunsNothing) {
  // nada.txt does not exist, so the NOT EXIST conditions hold: a parser that started the command
  // before checking the parentheses would leave a record. "IF ERRORLEVEL 1" is the opposite case,
  // since the level is 0 and the line is still an error for want of a command.
  const char* bad[] = {
      "IF ERRORLEVEL 1",
      "IF NOT ERRORLEVEL 0",  // no command, whatever the condition says
      "IF ERRORLEVEL",
      "IF ERRORLEVEL uno SQLcmd.EXE -i a",
      "IF",
      "IF NOT",
      "IF EXIST",
      "IF EXIST C:\\bck",
      "IF NOT EXIST nada.txt (SQLcmd.EXE -i a",
      "IF NOT EXIST nada.txt (SQLcmd.EXE -i a) SQLcmd.EXE -i b",
      "IF NOT EXIST nada.txt ((SQLcmd.EXE -i a)",
      "IF NOT EXIST nada.txt SQLcmd.EXE -i a ^",
      "IF NOT EXIST nada.txt )",
      "IF NOT EXIST nada.txt ()",
  };
  for (const char* line : bad) {
    // The check at the end of the loop is that this file does not exist, so a record from an
    // earlier pass must not survive.
    QFile::remove(dir.file("calls.txt"));
    // The line under test sits between two echoes. "antes" shows that the batch got that far; the
    // missing "despues" and the missing client record show that nothing after the error ran.
    const Outcome r = run(
        writeBatch("M.CMD", {"@echo off", "echo antes", QString::fromUtf8(line), "echo despues", "SQLcmd.EXE -i c"}));
    EXPECT_EQ(r.out, "antes\n") << line;
    EXPECT_TRUE(r.err.contains("La sintaxis del comando no es correcta.")) << line << ": " << r.err.toStdString();
    EXPECT_EQ(r.code, 255) << line;
    EXPECT_FALSE(QFile::exists(dir.file("calls.txt"))) << line;
  }
  // The same command in parentheses on one line is a whole IF.
  QFile::remove(dir.file("calls.txt"));
  // Parentheses inside quotes do not close the block, so "a (1).sql" stays one argument. In "(
  // echo (si) )" the inner pair belongs to the text and only the last one closes, with the space
  // before it dropped.
  const Outcome r = run(writeBatch("P.CMD", {"@echo off", "IF NOT EXIST nada.txt (SQLcmd.EXE -i \"a (1).sql\")",
                                             "IF EXIST nada.txt (echo no)", "IF ERRORLEVEL 0 ( echo (si) )"}));
  EXPECT_EQ(r.out, "(si)\n");
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(calls().contains("-i\na (1).sql\n")) << calls().toStdString();
}

// run removes ZQ_SCHTASKS, so this test has to supply it; with it, SCHTASKS starts the configured
// program instead of giving 9009 as in the conditions test.
TEST_F(Interpreter, SchedulerRunsOnlyWhenConfigured) {
  const QString bat = writeBatch("TAREA.CMD", {"SCHTASKS /Delete /TN KestBCK /F",
                                               "SCHTASKS /Create /TN KestBCK /xml C:\\bck\\tarea.xml"});
  const Outcome r = run(bat, {"ZQ_SCHTASKS=" + recorder});
  EXPECT_EQ(r.code, 0);
  // Switches that begin with a slash pass through unchanged, while the path after /xml is
  // translated from C:\bck\tarea.xml to /bck/tarea.xml.
  EXPECT_TRUE(calls().contains("/Create\n/TN\nKestBCK\n/xml\n/bck/tarea.xml\n")) << calls().toStdString();
}

// Database names and passwords end up in batch lines, so characters that mean something to a shell
// or to the batch language must stay plain text wherever the batch puts them.
TEST_F(Interpreter, HostileNamesRunNothingElseAndStayWhole) {
  const QStringList names = {"a & touch PWNED", "a && touch PWNED", "a | touch PWNED", "a;touch PWNED",  "`touch PWNED`",
                             "$(touch PWNED)",  "a ^& touch PWNED", "a'b\"c",          "a\ttouch PWNED", "%PATH%x"};
  for (const QString& n : names) {
    QFile::remove(dir.file("calls.txt"));
    // The same name is used bare in an ECHO and in double quotes as the user and the password,
    // because the two places are parsed by different rules.
    const QString bat = writeBatch("H.CMD",
                                   {"@ECHO OFF", "ECHO *** REALIZA EL BACKUP DE LA BASE " + n + "\r",
                                    "CD " + dir.file("bck"),
                                    "SQLcmd.EXE -SSRV -d master -U \"" + n + "\" -P \"" + n + "\" -i BCKDB.SQL -o x.LOG\r"});
    const Outcome r = run(bat);
    // A command that slipped through would create PWNED in its current directory, which can be the
    // starting one or bck after the CD, so both are looked at.
    EXPECT_FALSE(QFile::exists(dir.file("PWNED")) || QFile::exists(dir.file("bck/PWNED"))) << n.toStdString();
    // %PATH%x is left out of the comparisons of exact text because the variable is expanded. The
    // name with a double quote is left out only below, where it would end the quoted argument
    // early.
    if (!n.contains(u'%')) {
      EXPECT_EQ(r.out, "*** REALIZA EL BACKUP DE LA BASE " + n + "\n") << n.toStdString();
    }
    if (!n.contains(u'"') && !n.contains(u'%')) {
      EXPECT_TRUE(calls().contains("-U\n" + n + "\n-i\n")) << calls().toStdString();
      EXPECT_TRUE(calls().contains("PW=" + n + "\n")) << calls().toStdString();
    }
  }
}

// taskkill may end a process only if the image asked for is this program's, the lock file is
// acceptable and actually held, and the pid in it belongs to such an image. The steps below break
// one condition at a time, then meet them all.
TEST_F(Interpreter, TaskkillEndsOnlyThisProgramsOwnInstance) {
  // A process that looks like the running program (its image is ZQ_BACKUP)
  // holding the instance lock as the program does (flock, its pid in the
  // file), and a stranger of another name.
  const QString fake = dir.file("bin/ZQ_BACKUP");
  // A copy of flock under the program's name gives a process whose image is ZQ_BACKUP. It takes
  // the lock, runs sleep as its child and stays alive holding the lock until that ends.
  ASSERT_TRUE(QFile::copy("/usr/bin/flock", fake));
  QFile::setPermissions(fake, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  const QString lock = dir.file("instance.lock");
  QProcess own, stranger;
  own.start(fake, {"-n", lock, "/bin/sleep", "60"});
  stranger.start("/bin/sleep", {"60"});
  ASSERT_TRUE(own.waitForStarted() && stranger.waitForStarted());
  // flock creates the lock file itself, a moment after the process starts. The loop waits up to
  // 100 times 20 ms, about two seconds, because lockFor must rewrite the file flock holds and not
  // create one before it.
  for (int i = 0; i < 100 && !QFile::exists(lock); ++i) QThread::msleep(20);
  // Puts a pid into the held lock file and sets its mode. The mode is set on every call, so a call
  // without one also undoes the wider permissions of an earlier step.
  auto lockFor = [&](qint64 pid, QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner) {
    QFile f(lock);  // rewritten in place: the held lock stays on this file
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray::number(pid) + "\n");
    f.close();
    QFile::setPermissions(lock, mode);
  };
  const QString bat = writeBatch("CerrarExe.CMD", {"taskkill /F /IM ZQ_BACKUP.exe"});

  lockFor(stranger.processId());  // a lock naming another program's process
  Outcome r = run(bat);
  EXPECT_EQ(r.code, 128);
  // A false result is what is wanted: the process is still running 200 ms after the batch ended.
  EXPECT_FALSE(stranger.waitForFinished(200));
  // No earlier copy of the program to end: nothing went wrong, nothing is
  // said (CerrarExe.CMD before every daily run).
  EXPECT_EQ(r.err, QString());
  EXPECT_FALSE(r.out.contains(QStringLiteral("no se encontr"))) << r.out.toStdString();

  // Another image name gets the same level 128, but here the message does appear, even though a
  // sleep process really is running.
  const QString other = writeBatch("Otro.CMD", {"taskkill /F /IM sleep.exe"});
  r = run(other);
  EXPECT_EQ(r.code, 128);
  EXPECT_FALSE(stranger.waitForFinished(200));
  EXPECT_TRUE(r.err.contains(QStringLiteral("ERROR: no se encontró el proceso \"sleep.exe\"."))) << r.err.toStdString();

  // The right pid in a lock others may write, or in the old shared place,
  // is not believed.
  lockFor(own.processId(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::WriteOther);
  EXPECT_EQ(run(bat).code, 128);
  const QString shared = QDir::tempPath() + "/zq-backup-instance.lock";
  // If the shared file already exists it may belong to something in use, so it is neither
  // rewritten nor removed; only a file made here is deleted again.
  const bool hadShared = QFile::exists(shared);
  if (!hadShared) {
    QFile f(shared);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::number(own.processId()) + "\n");
  }
  r = run(bat, {"ZQ_INSTANCE_LOCK="});
  if (!hadShared) QFile::remove(shared);
  EXPECT_EQ(r.code, 128);
  EXPECT_FALSE(own.waitForFinished(200));

  // Now everything agrees: the right pid, the owner-only mode and a lock that is held. This must
  // come last, since it ends the process the earlier steps rely on.
  lockFor(own.processId());
  r = run(bat);
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(own.waitForFinished(5000));
  // Qt reports CrashExit for a process ended by a signal, which tells this apart from flock
  // finishing on its own.
  EXPECT_EQ(own.exitStatus(), QProcess::CrashExit);
  // Nobody holds the lock any more: the pid in it is nobody's to end.
  stranger.kill();
  stranger.waitForFinished();
}

// With --password-stdin the password comes from the input channel and may reach the SQL client
// only, not the archiver and not a variable the batch can print.
TEST_F(Interpreter, ThePasswordOnTheStandardInputReachesTheClientAlone) {
  const QString bat = writeBatch("BCKDB.CMD", {"@ECHO OFF", "SQLcmd.EXE -SSRV -d master -U PRUEBA -i s.sql -o x.log",
                                               "RAR a -r SISTEMA.RAR @SISTEMA.LST", "ECHO [%SQLCMDPASSWORD%]"});
  // The first password has spaces at both ends, a quote, a %PATH% and other special characters. It
  // must arrive byte for byte, so it may be neither trimmed nor expanded.
  for (const QByteArray& pw : {QByteArray("  co\"mi%PATH%lla ^{};  "), QByteArray("simple")}) {
    QFile::remove(dir.file("calls.txt"));
    const Outcome r = run(bat, {"SQLCMDPASSWORD=heredada"}, {"--password-stdin"}, pw);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "[]\n");
    const QString c = calls();
    EXPECT_TRUE(c.contains("-o\nx.log\nPW=" + QString::fromUtf8(pw) + "\n")) << c.toStdString();
    EXPECT_TRUE(c.contains("@SISTEMA.LST\nPW=<none>\n")) << c.toStdString();
  }
}

// A link at a name the batch writes, copies or deletes (or a second name
// of another file) is refused with "Acceso denegado." and stays as it is;
// what it points to is never written, read for a copy or deleted.
TEST_F(Interpreter, NothingIsWrittenCopiedOrDeletedThroughALink) {
  const QString ajeno = dir.write("fuera/ajeno.log", "de otro\r\n");
  // Sets the mode explicitly so that the later check for 0644 does not depend on the umask of the
  // account running the tests.
  ASSERT_EQ(::chmod(QFile::encodeName(ajeno).constData(), 0644), 0);
  struct Caso {
    const char* que;
    QStringList lineas;
  };
  const std::vector<Caso> casos = {
      {"> sobre un enlace", {"ECHO x > Resultado.log"}},
      {">> sobre un enlace", {"echo %errorlevel% >> Resultado.log"}},
      {"> de un programa", {"SQLcmd.EXE -SSRV -i s.sql > Resultado.log"}},
      {"> sobre un segundo nombre", {"ECHO x > duro.txt"}},
      {"COPY sobre un enlace", {"COPY propio.txt Resultado.log"}},
      {"COPY desde un enlace", {"COPY Resultado.log " + dir.file("copia.log")}},
      {"MOVE sobre un enlace", {"MOVE /Y propio.txt Resultado.log"}},
      {"DEL de un enlace", {"DEL Resultado.log"}},
      {"DEL con comodin", {"DEL *.log"}},
  };
  // bck is rebuilt for each case, so a link that one case damaged or removed cannot change the
  // outcome of the next.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    QDir(dir.file("bck")).removeRecursively();
    QDir().mkpath(dir.file("bck"));
    dir.write("bck/propio.txt", "propio");
    // Two routes to the same foreign file: Resultado.log is a symbolic link and duro.txt a hard
    // link. The second is no link to look at, only a regular file with more than one name.
    ASSERT_TRUE(QFile::link(ajeno, dir.file("bck/Resultado.log")));
    ASSERT_EQ(::link(QFile::encodeName(ajeno).constData(), QFile::encodeName(dir.file("bck/duro.txt")).constData()), 0);
    const Outcome r = run(writeBatch("L.CMD", QStringList{"@ECHO OFF"} + c.lineas));
    EXPECT_TRUE(r.err.contains("Acceso denegado.")) << r.err.toStdString();
    EXPECT_EQ(dir.read("fuera/ajeno.log"), "de otro\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(ajeno).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    // The file's own name and duro.txt make two; the symbolic link does not count. A lower number
    // would mean that one of the names was deleted or replaced.
    EXPECT_EQ(st.st_nlink, 2u);
    EXPECT_TRUE(QFileInfo(dir.file("bck/Resultado.log")).isSymLink());
    EXPECT_FALSE(QFile::exists(dir.file("copia.log")));
    ::unlink(QFile::encodeName(dir.file("bck/duro.txt")).constData());
  }
}

// Handed over open, the batch that runs is the one that was written, even
// when its name is replaced before the interpreter starts.
TEST_F(Interpreter, TheBatchHandedOverOpenRunsWhateverHappensToItsName) {
  const QString bat = writeBatch("BCKDB.CMD", {"@ECHO OFF", "ECHO escrito>marca.txt"});
  // Opened without O_CLOEXEC, so the descriptor stays open in the child under the same number,
  // which is what --batch-fd is given.
  const int fd = ::open(QFile::encodeName(bat).constData(), O_RDONLY);  // inherited by the interpreter
  ASSERT_GE(fd, 0);
  const QString otro = writeBatch("OTRO.CMD", {"@ECHO OFF", "ECHO cambiado>marca.txt"});
  // rename puts another file at the name, while the open descriptor still refers to the first one.
  // From here on the two ways of reaching the batch lead to different content.
  ASSERT_EQ(::rename(QFile::encodeName(otro).constData(), QFile::encodeName(bat).constData()), 0);
  Outcome r = run(bat, {}, {"--batch-fd", QString::number(fd)});
  ::close(fd);
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(dir.read("bck/marca.txt"), "escrito\r\n");
  // By name, the file now there runs; a descriptor that is no file is refused.
  r = run(bat);
  EXPECT_EQ(dir.read("bck/marca.txt"), "cambiado\r\n");
  r = run(bat, {}, {"--batch-fd", "999"});
  EXPECT_NE(r.code, 0);
  EXPECT_EQ(dir.read("bck/marca.txt"), "cambiado\r\n");
}

// A client must not outlive an interpreter that is killed outright. run cannot be used here
// because it waits for the interpreter to end by itself.
TEST_F(Interpreter, ProgramsItStartedDieWithTheInterpreter) {
  // exec replaces the shell with sleep under the same pid, so the number written to the file is
  // that of the process whose end is checked later.
  const QString client = dir.write("bin/lento", "#!/bin/sh\necho $$ > '" + dir.file("pid").toUtf8() + "'\nexec sleep 60\n");
  QFile::setPermissions(client, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QString bat = writeBatch("BCKDB.CMD", {"SQLcmd.EXE -i s.sql"});
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ZQ_SQLCMD", client);
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(ZQCMD_EXE), {bat});
  ASSERT_TRUE(p.waitForStarted());
  qint64 pid = 0;
  // Waits up to 250 times 20 ms, about five seconds, for the client to write its pid. An empty or
  // half-made file converts to 0, so the loop goes on; the check for more than 0 afterwards also
  // keeps a 0 from reaching kill.
  for (int i = 0; i < 250 && pid <= 0; ++i) {
    QThread::msleep(20);
    pid = dir.read("pid").trimmed().toLongLong();
  }
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)));
  ::kill(pid_t(p.processId()), SIGKILL);
  // SIGKILL cannot be caught, so the interpreter has no chance to clean up; the end of its client
  // must have been arranged beforehand. Waiting here collects the process before the client is
  // looked for.
  p.waitForFinished();
  bool gone = false;
  for (int i = 0; i < 250 && !gone; ++i) {
    QThread::msleep(20);
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    const QByteArray stat = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    gone = stat.isEmpty() || stat.contains(") Z ");  // gone, or a zombie waiting for init
  }
  EXPECT_TRUE(gone);
  // Keeps a failed test from leaving a process asleep for the rest of its minute.
  if (!gone) ::kill(pid_t(pid), SIGKILL);
}

// Uses a real small file system, unlike the earlier test with a file-size limit, to check the
// message for a full disk, that the remains are cleaned up and that a copy carries the source's
// permissions.
TEST_F(Interpreter, AFullDiskIsReportedAsDiskFullAndACopyTakesTheSourcesMode) {
  // When runsHere answers false, the body below is not run in this process and the test returns
  // without a failure of its own.
  if (!testsupport::runsHere(testsupport::Child::OwnMountNamespace)) return;
  testsupport::SmallDisk disk(64);
  ASSERT_TRUE(disk.ok()) << disk.why().toStdString();
  dir.write("bck/GRANDE.RAR", QByteArray(200 << 10, 'g'));
  dir.write("bck/MOVIDO.RAR", QByteArray(200 << 10, 'm'));
  const QString chico = dir.write("bck/CHICO.RAR", "chico");
  QFile::setPermissions(chico, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // The destination already exists with wider permissions, 0644 against the source's 0600, so the
  // mode check at the end can only pass if the copy really replaces them.
  dir.write("nube/CHICO.RAR", "viejo");
  QFile::setPermissions(dir.file("nube/CHICO.RAR"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
  const QString bat = writeBatch("BCKDB2.CMD", {"@ECHO OFF", "CD " + dir.file("bck"), "COPY GRANDE.RAR " + disk.path(),
                                                "echo %errorlevel% > Resultado.log", "MOVE /Y MOVIDO.RAR " + disk.path(),
                                                "echo %errorlevel% >> Resultado.log", "COPY CHICO.RAR " + dir.file("nube")});
  const Outcome r = run(bat);
  // One message from the COPY and one from the MOVE. A move to another file system cannot be a
  // rename and has to copy, so it can run out of room too.
  EXPECT_EQ(r.err.count("No hay espacio suficiente en el disco."), 2) << r.err.toStdString();
  EXPECT_FALSE(r.err.contains("El sistema no puede encontrar la ruta especificada."));
  EXPECT_EQ(dir.read("bck/Resultado.log"), QByteArray("1 \r\n1 \r\n"));
  // Nothing may stay on the full disk, hidden files included: a cut-off archive there could be
  // taken for a good one.
  EXPECT_TRUE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
  EXPECT_EQ(dir.read("bck/MOVIDO.RAR").size(), 200 << 10);  // the source stays
  EXPECT_EQ(dir.read("nube/CHICO.RAR"), QByteArray("chico"));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(dir.file("nube/CHICO.RAR")).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace

namespace {

// The backup run's own files, byte for byte as it writes them, run with the
// real client and archiver stand-ins on an embedded server.
class BackupBatches : public Interpreter {
 protected:
  // The base SetUp comes first because it makes bck and the recorder; after that both program
  // fields are pointed at the real executables, so calls.txt plays no part in these tests. The
  // database is then prepared by running the client directly.
  void SetUp() override {
    Interpreter::SetUp();
    clientProgram = QStringLiteral(ZQSQLCMD_EXE);
    archiverProgram = QStringLiteral(ZQRAR_EXE);
    // Kept in a field because the setup below and the batches must reach the same server
    // directory: the tests hand this list to run, and without it their client would not find the
    // databases created here.
    env = {"ZQ_SQLSERVER_DIR=" + dir.file("sqlserver"), "ZQ_SQLSERVER_SA_PASSWORD=sa-clave"};
    // The two TA_CONFIG rows have to exist beforehand, since the backup scripts only UPDATE them
    // and an UPDATE that matches no row changes nothing. The login PRUEBA is the one the batches
    // connect with.
    const QString setup = dir.write(
        "setup.sql",
        "CREATE DATABASE PRUEBA\nGO\nCREATE DATABASE QX_ESTADISTICAS\nGO\n"
        "EXEC sp_addlogin N'PRUEBA', 'PRUEBA', 'PRUEBA'\n"
        "EXEC sp_addsrvrolemember N'PRUEBA', sysadmin\nGO\nUSE PRUEBA\n"
        "CREATE TABLE TA_CONFIG (CLAVE varchar(30) NOT NULL PRIMARY KEY, VALOR varchar(100) NULL, VALORAUX varchar(255) NULL)\n"
        "INSERT INTO TA_CONFIG VALUES ('ULTIMO_BCK', NULL, NULL)\n"
        "INSERT INTO TA_CONFIG VALUES ('ULTIMO_BCK_ESTADO', 'INICIADO', '')\n");
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const QString& kv : env) e.insert(kv.section(u'=', 0, 0), kv.section(u'=', 1));
    p.setProcessEnvironment(e);
    // With -b the client ends with a failure code when a statement fails. That makes the exit code
    // check below meaningful; otherwise a broken setup would only show later, in the tests.
    p.start(clientProgram, {"-E", "-b", "-i", setup});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
  }

  QStringList env;
};

// Runs the two batches in the order of a real backup: the first produces the .BAK files and the
// archive of program files, the second packs the backups and copies them to the cloud folder. The
// second depends on what the first leaves in bck.
TEST_F(BackupBatches, FullBackupBatchThenCloudBatchPackAndCopy) {
  const QString folder = dir.file("bck") + "/";
  QDir().mkpath(dir.file("prog/sub"));
  // REPORTE.RPT matches a mask directly, clave.key matches *.KEY only if case is ignored and
  // subfolders are searched, and leame.doc matches no mask and must stay out of the archive.
  dir.write("prog/REPORTE.RPT", "reporte");
  dir.write("prog/sub/clave.key", "clave");
  dir.write("prog/leame.doc", "fuera");
  QDir().mkpath(dir.file("nube"));
  // The script (full backup, no server compression, system databases too).
  QStringList sql = {
      "SET LANGUAGE Spanish",
      "DECLARE @ERROR INT",
      "DECLARE @MENSAJE NVARCHAR(255)",
      "DECLARE @RUTA NVARCHAR(500)",
      "DECLARE @RUTAMASTER NVARCHAR(500)",
      "DECLARE @RUTAMODEL NVARCHAR(500)",
      "DECLARE @RUTAMSDB NVARCHAR(500)",
      "DECLARE @RUTAQX_ESTADISTICAS NVARCHAR(500)",
      "        SET @RUTA = '" + folder + "PRUEBA_COMPLETO.BAK'",
      "        SET @RUTAMASTER = '" + folder + "MASTER_COMPLETO.BAK'",
      "        SET @RUTAMODEL = '" + folder + "MODEL_COMPLETO.BAK'",
      "        SET @RUTAMSDB = '" + folder + "MSDB_COMPLETO.BAK'",
      "        SET @RUTAQX_ESTADISTICAS = '" + folder + "QX_ESTADISTICAS_COMPLETO.BAK'",
      "use master",
      "backup database [PRUEBA] to disk = @RUTA",
      "SET @ERROR = @@ERROR",
      "-- por ultimo reduzco la base y realizo el backup de las bases maestras",
      "-- *************************************************************************",
      "-- TAREAS DE REDUCCION DE LOG Y BASE ---------------------------------------",
      "-- *************************************************************************",
      "USE [PRUEBA]",
      "ALTER DATABASE [PRUEBA]       --- *",
      "SET RECOVERY SIMPLE;",
      "--Reduce el log (en SIMPLE se autotrunca solo, no hace falta BACKUP LOG)",
      "DBCC SHRINKFILE('PRUEBA_log',1) ",
      "---------------------------",
      "---------------------------",
      "--*** QX_ESTADISTICAS *****************************************************",
      "USE QX_ESTADISTICAS                        --- *",
      "ALTER DATABASE  QX_ESTADISTICAS            --- *",
      "SET RECOVERY SIMPLE;",
      "DBCC SHRINKFILE (QX_ESTADISTICAS_log,10)   --- * VER EL NOMBRE LOGICO DEL LOG",
      "--**********************************************************************",
      "-- ANALIZA ERROR ",
      "IF @ERROR<>0 GOTO ERRORBCK",
      "   UPDATE [PRUEBA].dbo.[TA_CONFIG] SET VALOR =  GETDATE (), VALORAUX = '' WHERE CLAVE = 'ULTIMO_BCK'",
      "   UPDATE [PRUEBA].dbo.[TA_CONFIG] SET VALOR = 'OK', VALORAUX = '' WHERE CLAVE = 'ULTIMO_BCK_ESTADO'",
      "   SET @ERROR = NULL",
      "   SET @MENSAJE = 'CORRECTO'",
      "   GOTO FIN",
      "-----------------------",
      "-- SI HAY ERROR ",
      "ERRORBCK:",
      "   SET @MENSAJE = 'ERROR AL REALIZAR EL BACKUP: NRO ' + CAST(@ERROR AS VARCHAR(10))",
      "   UPDATE [PRUEBA].dbo.[TA_CONFIG] SET VALOR = 'ERROR', VALORAUX = @MENSAJE WHERE CLAVE = 'ULTIMO_BCK_ESTADO'",
      "-----------------------",
      "FIN:",
      "use master",
      "backup database master to disk = @RUTAMASTER",
      "backup database model to disk = @RUTAMODEL",
      "backup database msdb to disk = @RUTAMSDB",
      "backup database QX_ESTADISTICAS to disk = @RUTAQX_ESTADISTICAS"};
  // writeBatch serves for the script and the list file too, since it only encodes the lines and
  // ends them with CR LF.
  writeBatch("BCKDB.SQL", sql);
  const QString p = dir.file("prog") + "/";
  writeBatch("SISTEMA.LST", {p + "*.RPT", p + "*.CRT", p + "*.KEY", p + "*.CRS", p + "*.TXT", p + "*.CMD"});
  // The old SISTEMA.RAR is deleted before packing because "RAR a" adds to an archive that is
  // already there. On the first run there is nothing to delete, and the batch must go on
  // regardless.
  const QString bat = writeBatch("BCKDB.CMD",
                                 {"@ECHO OFF", "ECHO *******************************************************************\r",
                                  "ECHO *** REALIZA EL BACKUP DE LA BASE PRUEBA\r",
                                  "ECHO *******************************************************************\r",
                                  "ECHO *** REALIZANDO TAREA DE BACKUP\r", folder.left(2), "CD " + dir.file("bck"),
                                  "SQLcmd.EXE -SMAQUINA -d master -U PRUEBA -P PRUEBA -i " + folder +
                                      "BCKDB.SQL -o BckKEST_05032024071502.LOG\r",
                                  "DEL SISTEMA.RAR", "RAR a -r SISTEMA.RAR @SISTEMA.LST", "ECHO %ERRORLEVEL%\r", "\r"});
  Outcome r = run(bat, env);
  // "Done" is the end of the archiver's output and 0 the level it left, so the check covers the
  // last step only. Whether the SQL part worked is read from the client's log below.
  EXPECT_TRUE(r.out.endsWith("Done\n0\n")) << r.out.toStdString() << r.err.toStdString();
  const QString log = QString::fromUtf8(dir.read("bck/BckKEST_05032024071502.LOG"));
  EXPECT_FALSE(log.contains("Msg ")) << log.toStdString();
  for (const char* f : {"PRUEBA_COMPLETO.BAK", "MASTER_COMPLETO.BAK", "MODEL_COMPLETO.BAK", "MSDB_COMPLETO.BAK",
                        "QX_ESTADISTICAS_COMPLETO.BAK", "SISTEMA.RAR"})
    EXPECT_TRUE(QFile::exists(dir.file("bck/") + f)) << f;

  // The cloud batch without the compress flag: it packs, then copies.
  const QByteArray bakBytes = dir.read("bck/PRUEBA_COMPLETO.BAK");
  const QString cloud = dir.file("nube") + "/";
  // The batch names master_COMPLETO.bak while the script wrote MASTER_COMPLETO.BAK, so the
  // archiver has to find the file whatever its case. ORIG and DEST are set a second time, and the
  // second COPY must use the new values.
  const QString bat2 = writeBatch("BCKDB2.CMD",
                                  {"@ECHO OFF",
                                   "ECHO *******************************************************************\r",
                                   "ECHO *** COMPRIMIENDO EL BACKUP DE LA BASE PRUEBA\r",
                                   "ECHO *******************************************************************\r",
                                   "ECHO *** REALIZANDO TAREA DE COMPRIMIR BACKUP\r",
                                   "CD " + dir.file("bck"),
                                   "RAR a PRUEBA_COMPLETO.RAR " + folder + "PRUEBA_COMPLETO.BAK\r",
                                   "ECHO *** COPIANDO DRIVER CLOUD\r",
                                   "SET ORIG=\"" + folder + "PRUEBA_COMPLETO.RAR\"",
                                   "SET DEST=\"" + cloud + "PRUEBA_COMPLETO.RAR\"",
                                   "COPY %ORIG% %DEST%",
                                   "echo %errorlevel% > Resultado.log",
                                   "\r",
                                   "RAR a master_COMPLETO.RAR " + folder + "master_COMPLETO.bak \r",
                                   "ECHO *** COPIANDO BASES MAESTRAS A DRIVER CLOUD\r",
                                   "SET ORIG=\"" + folder + "master_COMPLETO.RAR\"",
                                   "SET DEST=\"" + cloud + "master.RAR\"",
                                   "COPY %ORIG% %DEST%",
                                   "echo %errorlevel% > Resultado.log",
                                   "\r"});
  r = run(bat2, env);
  // Both results are written with a single >, so the second replaces the first and one line
  // remains. It speaks only for the master copy; the copy of PRUEBA is proved by unpacking it
  // below.
  EXPECT_EQ(dir.read("bck/Resultado.log"), QByteArray("0 \r\n")) << r.err.toStdString();
  EXPECT_TRUE(QFile::exists(dir.file("nube/master.RAR")));
  QProcess x;
  x.start(archiverProgram, {"x", dir.file("nube/PRUEBA_COMPLETO.RAR"), dir.file("out")});
  ASSERT_TRUE(x.waitForFinished(60000));
  // Without -ep1 the name keeps its folder, minus the leading separator.
  EXPECT_EQ(dir.read("out" + folder + "PRUEBA_COMPLETO.BAK"), bakBytes);
  // The same QProcess object can be started again because the extraction has finished. The listing
  // is used to see which files the masks let in.
  x.start(archiverProgram, {"l", dir.file("bck/SISTEMA.RAR")});
  ASSERT_TRUE(x.waitForFinished(60000));
  const QString listing = QString::fromUtf8(x.readAll());
  EXPECT_TRUE(listing.contains("REPORTE.RPT") && listing.contains("sub/clave.key") && !listing.contains("leame.doc"))
      << listing.toStdString();
}

// PRUEBA has just been created and has no full backup, so a differential one must fail. The script
// then takes its ERRORBCK branch, and its last SELECT prints the stored state into the log that -o
// writes.
TEST_F(BackupBatches, DifferentialWithoutBaseLeavesTheNoBaseTextInTheClientLog) {
  const QString folder = dir.file("bck") + "/";
  writeBatch("BCKDB.SQL",
             {"SET LANGUAGE Spanish", "DECLARE @ERROR INT", "DECLARE @RUTA NVARCHAR(500)",
              "        SET @RUTA = '" + folder + "PRUEBA_LUNES_2330.BAK'", "use master",
              "backup database  [PRUEBA] TO DISK = @RUTA WITH DIFFERENTIAL", "SET @ERROR = @@ERROR",
              "IF @ERROR<>0 GOTO ERRORBCK",
              "   UPDATE [PRUEBA].dbo.[TA_CONFIG] SET VALOR = 'OK', VALORAUX = '' WHERE CLAVE = 'ULTIMO_BCK_ESTADO'",
              "   GOTO FIN", "ERRORBCK:",
              "   UPDATE [PRUEBA].dbo.[TA_CONFIG] SET VALOR = 'ERROR', VALORAUX = 'ERROR AL REALIZAR EL BACKUP: NRO ' "
              "+ CAST(@ERROR AS VARCHAR(10)) WHERE CLAVE = 'ULTIMO_BCK_ESTADO'",
              "FIN:", "SELECT VALOR + ' ' + VALORAUX FROM [PRUEBA].dbo.[TA_CONFIG] WHERE CLAVE = 'ULTIMO_BCK_ESTADO'"});
  const QString bat = writeBatch("BCKDB.CMD", {"@ECHO OFF", "CD " + dir.file("bck"),
                                               "SQLcmd.EXE -SMAQUINA -d master -U PRUEBA -P PRUEBA -i " + folder +
                                                   "BCKDB.SQL -o BckKEST_05032024233000.LOG\r",
                                               "ECHO %ERRORLEVEL%\r"});
  // The outcome is dropped on purpose: this test judges the failure by the text in the client's
  // log alone.
  run(bat, env);
  // The log is decoded both ways and the two texts are joined, so the searches below match
  // whichever of the two encodings the client wrote.
  const QString log = plat::fromCp1252(dir.read("bck/BckKEST_05032024233000.LOG")) +
                      QString::fromUtf8(dir.read("bck/BckKEST_05032024233000.LOG"));
  EXPECT_TRUE(log.contains("porque no hay una copia de seguridad de la base de datos actual", Qt::CaseInsensitive))
      << log.toStdString();
  // The first ERROR is the VALOR column, and the rest is VALORAUX, whose own text also starts with
  // ERROR. The number is @@ERROR, saved right after the backup statement because the next
  // statement would reset it.
  EXPECT_TRUE(log.contains("ERROR ERROR AL REALIZAR EL BACKUP: NRO 3013")) << log.toStdString();
}

}  // namespace
