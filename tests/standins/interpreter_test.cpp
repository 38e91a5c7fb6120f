// The batch interpreter run as the program runs it: a separate process on a
// batch file written byte for byte as the backup run writes it.
#include "platform/cp1252.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSysInfo>

#include <csignal>

namespace {

struct Outcome {
  int code = -1;
  QString out, err;
};

class Interpreter : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir().mkpath(dir.file("bck"));
    // A stand-in client that records how it was started: each argument on
    // its own line, then its password variable.
    recorder = dir.write("bin/recorder",
                         "#!/bin/sh\n"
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
    for (const QString& l : lines) bytes += plat::toCp1252(l) + "\r\n";
    return dir.write("bck/" + name, bytes);
  }

  Outcome run(const QString& batchPath, const QStringList& extraEnv = {}, const QStringList& options = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZQ_SQLCMD", clientProgram.isEmpty() ? recorder : clientProgram);
    env.insert("ZQ_RAR", archiverProgram.isEmpty() ? recorder : archiverProgram);
    env.remove("ZQ_SCHTASKS");
    env.remove("SQLCMDPASSWORD");
    env.insert("ZQ_INSTANCE_LOCK", dir.file("instance.lock"));
    for (const QString& kv : extraEnv) env.insert(kv.section(u'=', 0, 0), kv.section(u'=', 1));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(ZQCMD_EXE), options + QStringList{batchPath});
    EXPECT_TRUE(p.waitForFinished(120000));
    Outcome r;
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
  }

  QString calls() const { return QString::fromUtf8(dir.read("calls.txt")); }

  testsupport::TempDir dir;
  QString recorder, clientProgram, archiverProgram;
};

TEST_F(Interpreter, BackupBatchRunsTheClientWithThePasswordOutOfItsArguments) {
  const QString folder = dir.file("bck");
  const QString bat = writeBatch(
      "BCKDB.CMD",
      {"@ECHO OFF", "ECHO *******************************************************************\r",
       "ECHO *** REALIZA EL BACKUP DE LA BASE PRUEBA\r", "ECHO *******************************************************************\r",
       "ECHO *** REALIZANDO TAREA DE BACKUP\r", "C:", "CD " + folder,
       "SQLcmd.EXE -SMAQUINA\\SQLEXPRESS -d master -U PRUEBA -P secreto -i " + folder +
           "/BCKDB.SQL -o BckKEST_05032024071502.LOG\r",
       "ECHO %ERRORLEVEL%\r", "\r"});
  const Outcome r = run(bat, {"REC_EXIT=3"});
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.out, QStringLiteral("*******************************************************************\n"
                                  "*** REALIZA EL BACKUP DE LA BASE PRUEBA\n"
                                  "*******************************************************************\n"
                                  "*** REALIZANDO TAREA DE BACKUP\n"
                                  "3\n"));
  EXPECT_EQ(calls(), QStringLiteral("== recorder\n-SMAQUINA\\SQLEXPRESS\n-d\nmaster\n-U\nPRUEBA\n-i\n") + folder +
                         "/BCKDB.SQL\n-o\nBckKEST_05032024071502.LOG\nPW=secreto\nCWD=" + folder + "\n");
}

TEST_F(Interpreter, EveryClientAndArchiverSpellingReachesItsProgram) {
  const QString bat = writeBatch("T.CMD", {"@echo off", "OSQL.EXE -Pjunto -i C:\\x\\s.sql", "sqlcmd -E", "RAR a -r SISTEMA.RAR @SISTEMA.LST",
                                           "Rar.exe t X.rar", "\"" + dir.file("bin") + "/RAR.EXE\" l \"C:\\a b\\X.rar\""});
  const Outcome r = run(bat);
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  const QString c = calls();
  EXPECT_TRUE(c.contains("-i\n/x/s.sql\nPW=junto\n")) << c.toStdString();
  EXPECT_TRUE(c.contains("-E\nPW=<none>\n")) << c.toStdString();
  EXPECT_TRUE(c.contains("a\n-r\nSISTEMA.RAR\n@SISTEMA.LST\nPW=<none>")) << c.toStdString();
  EXPECT_TRUE(c.contains("l\n/a b/X.rar\n")) << c.toStdString();
  EXPECT_EQ(c.count("== recorder"), 5);
}

TEST_F(Interpreter, CopyAndMoveSetTheErrorLevelTheCloudBatchWritesToItsLog) {
  dir.write("bck/X_LUNES.RAR", "archivo");
  dir.write("bck/old.bak", "x");
  dir.write("bck/OTHER.BAK", "y");
  dir.write("bck/keep.txt", "z");
  QDir().mkpath(dir.file("nube"));
  const QString f = dir.file("bck") + "/";
  const QString bat = writeBatch(
      "BCKDB2.CMD",
      {"@ECHO OFF", "CD " + dir.file("bck"), "SET ORIG=\"" + f + "X_LUNES.RAR\"", "SET DEST=\"" + dir.file("nube") + "/X_LUNES.RAR\"",
       "COPY %ORIG% %DEST%", "echo %errorlevel% > Resultado.log", "type nothing", "COPY %ORIG% %DEST%",
       "echo %errorlevel% >> Resultado.log", "COPY missing.rar %DEST%", "echo %errorlevel% >> Resultado.log",
       "MOVE /Y x_lunes.rar renamed.rar", "echo %errorlevel% >> Resultado.log", "DEL *.BAK", "DEL NOPE.TXT",
       "echo %errorlevel% >> Resultado.log"});
  const Outcome r = run(bat);
  EXPECT_EQ(dir.read("bck/Resultado.log"), QByteArray("0 \r\n0 \r\n1 \r\n0 \r\n0 \r\n"));
  EXPECT_EQ(dir.read("nube/X_LUNES.RAR"), QByteArray("archivo"));
  EXPECT_EQ(dir.read("bck/renamed.rar"), QByteArray("archivo"));
  EXPECT_FALSE(QFile::exists(dir.file("bck/X_LUNES.RAR")));
  EXPECT_FALSE(QFile::exists(dir.file("bck/old.bak")));
  EXPECT_FALSE(QFile::exists(dir.file("bck/OTHER.BAK")));
  EXPECT_TRUE(QFile::exists(dir.file("bck/keep.txt")));
  EXPECT_TRUE(r.err.contains("'type' no se reconoce como un comando interno o externo")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("No se pudo encontrar NOPE.TXT")) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("        1 archivo(s) copiado(s).")) << r.out.toStdString();
}

TEST_F(Interpreter, ConditionsExitAndUnknownProgramsBehaveAsWindows) {
  struct Case {
    QStringList lines;
    int code;
    const char* out;
  } cases[] = {
      {{"@echo off", "notepad.exe x", "echo %errorlevel%"}, 9009, "9009\n"},
      {{"@echo off", "SCHTASKS /Delete /TN X /F"}, 9009, ""},
      {{"@echo off", "exit /b 7", "echo never"}, 7, ""},
      {{"@echo off", "notepad", "IF ERRORLEVEL 9009 echo alto", "IF NOT ERRORLEVEL 9010 echo bajo", "IF ERRORLEVEL 9010 echo no"},
       9009, "alto\nbajo\n"},
      {{"@echo off", "IF EXIST *.CMD echo hay", "IF NOT EXIST nada.txt echo falta", "IF EXIST nada.txt echo no"}, 0, "hay\nfalta\n"},
      {{"@echo off", "set ZQVARPRUEBA=uno", "set zqvarprueba", "set ZQVARPRUEBA=", "echo [%ZqVarPrueba%]"}, 0, "ZQVARPRUEBA=uno\n[]\n"},
      {{"@echo off", "ECHO.", "echo", "echo on", "echo x"}, 0, "\nECHO está desactivado.\n"},
      {{"@echo off", "CD /D C:\\no\\such\\folder", "echo %errorlevel%", "EXIT"}, 1, "1\n"},
  };
  for (const Case& c : cases) {
    const Outcome r = run(writeBatch("C.CMD", c.lines));
    EXPECT_EQ(r.code & 0xff, c.code & 0xff) << c.lines.join(" | ").toStdString();
    if (c.lines.contains("echo on")) {
      EXPECT_TRUE(r.out.startsWith(QString::fromUtf8(c.out))) << r.out.toStdString();
      EXPECT_TRUE(r.out.contains(">echo x\nx\n")) << r.out.toStdString();  // with echo on the command is shown first
    } else {
      EXPECT_EQ(r.out, QString::fromUtf8(c.out)) << c.lines.join(" | ").toStdString();
    }
  }
}

TEST_F(Interpreter, SchedulerRunsOnlyWhenConfigured) {
  const QString bat = writeBatch("TAREA.CMD", {"SCHTASKS /Delete /TN KestBCK /F", "SCHTASKS /Create /TN KestBCK /xml C:\\bck\\tarea.xml"});
  const Outcome r = run(bat, {"ZQ_SCHTASKS=" + recorder});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(calls().contains("/Create\n/TN\nKestBCK\n/xml\n/bck/tarea.xml\n")) << calls().toStdString();
}

TEST_F(Interpreter, HostileNamesRunNothingElseAndStayWhole) {
  const QStringList names = {"a & touch PWNED", "a && touch PWNED", "a | touch PWNED", "a;touch PWNED", "`touch PWNED`",
                             "$(touch PWNED)", "a ^& touch PWNED", "a'b\"c", "a\ttouch PWNED", "%PATH%x"};
  for (const QString& n : names) {
    QFile::remove(dir.file("calls.txt"));
    const QString bat =
        writeBatch("H.CMD", {"@ECHO OFF", "ECHO *** REALIZA EL BACKUP DE LA BASE " + n + "\r", "CD " + dir.file("bck"),
                             "SQLcmd.EXE -SSRV -d master -U \"" + n + "\" -P \"" + n + "\" -i BCKDB.SQL -o x.LOG\r"});
    const Outcome r = run(bat);
    EXPECT_FALSE(QFile::exists(dir.file("PWNED")) || QFile::exists(dir.file("bck/PWNED"))) << n.toStdString();
    if (!n.contains(u'%')) {
      EXPECT_EQ(r.out, "*** REALIZA EL BACKUP DE LA BASE " + n + "\n") << n.toStdString();
    }
    if (!n.contains(u'"') && !n.contains(u'%')) {
      EXPECT_TRUE(calls().contains("-U\n" + n + "\n-i\n")) << calls().toStdString();
      EXPECT_TRUE(calls().contains("PW=" + n + "\n")) << calls().toStdString();
    }
  }
}

TEST_F(Interpreter, TaskkillEndsOnlyThisProgramsOwnInstance) {
  // A process that looks like the running program (its image is ZQ_BACKUP)
  // holding the instance lock, and a stranger of another name.
  const QString fake = dir.file("bin/ZQ_BACKUP");
  ASSERT_TRUE(QFile::copy("/bin/sleep", fake));
  QFile::setPermissions(fake, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  QProcess own, stranger;
  own.start(fake, {"60"});
  stranger.start("/bin/sleep", {"60"});
  ASSERT_TRUE(own.waitForStarted() && stranger.waitForStarted());
  auto lockFor = [&](qint64 pid) {
    dir.write("instance.lock", QByteArray::number(pid) + "\nZQ_BACKUP\n" + QSysInfo::machineHostName().toUtf8() + "\n");
  };
  const QString bat = writeBatch("CerrarExe.CMD", {"taskkill /F /IM ZQ_BACKUP.exe"});

  lockFor(stranger.processId());  // a lock naming another program's process
  Outcome r = run(bat);
  EXPECT_EQ(r.code, 128);
  EXPECT_FALSE(stranger.waitForFinished(200));

  const QString other = writeBatch("Otro.CMD", {"taskkill /F /IM sleep.exe"});
  r = run(other);
  EXPECT_EQ(r.code, 128);
  EXPECT_FALSE(stranger.waitForFinished(200));

  lockFor(own.processId());
  r = run(bat);
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(own.waitForFinished(5000));
  EXPECT_EQ(own.exitStatus(), QProcess::CrashExit);
  stranger.kill();
  stranger.waitForFinished();
}

}  // namespace
