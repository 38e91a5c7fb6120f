/*
 * Checks how remote::MenuExes and remote::AbrirURL turn a menu target into a started program, an
 * opened address or a prompt. The fixture fills the shared session and database values, puts a
 * recording launcher in place of the real one and scripts the dialogs, so a test can compare
 * program, arguments, environment and prompts. Answers are queued before the call that asks for
 * them. The session text travels as one argument, while the password goes in an environment
 * variable. The last test does without the fixture: it starts a shell script and reads that
 * process's data from /proc.
 */
#include "remote/lanzador.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QThread>

#include <csignal>

#include "data/db_dll.h"
#include "data/session_state.h"
#include "platform/folders.h"
#include "platform/prompts.h"
#include "support/entorno.h"
#include "support/scripted_prompter.h"
#include "session/lineacomando.h"
#include "support/qt_print.h"
#include "support/temp_dir.h"

namespace {

struct Inicio {
  QString programa;
  QStringList argumentos;
  QProcessEnvironment entorno;
};

// Starts nothing: it keeps what it was asked to start or open and answers with pid and
// resultadoUrl, which a test changes beforehand to play a failure.
class LanzadorGrabador final : public remote::Lanzador {
 public:
  qint64 iniciar(const QString& programa, const QStringList& argumentos, const QProcessEnvironment& entornoExtra) override {
    inicios.push_back({programa, argumentos, entornoExtra});
    return pid;
  }
  qint64 abrirUrl(const QString& url) override {
    urls << url;
    return resultadoUrl;
  }
  std::vector<Inicio> inicios;
  QStringList urls;
  qint64 pid = 4242;
  qint64 resultadoUrl = 42;
};

// The session the launcher hands on, set for one test and put back after.
class LanzadorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = data::DBPrincipal().gServidor;
    base_ = data::DBPrincipal().gDBName;
    sesion_ = data::gSesion();
    data::DBPrincipal().gServidor = QStringLiteral("SRV\\SQLEXPRESS");
    data::DBPrincipal().gDBName = QStringLiteral("DEMO");
    data::gSesion().gUsuarioSistema = QStringLiteral("ANA");
    // The ';' is also the separator of the session string, so the exact comparisons show that the
    // password is passed on unescaped.
    data::gSesion().gPasswordSistema = QStringLiteral("s3creta;x");
    data::gSesion().gCaja = QStringLiteral("2");
  }
  void TearDown() override {
    data::DBPrincipal().gServidor = db_;
    data::DBPrincipal().gDBName = base_;
    data::gSesion() = sesion_;
  }
  testsupport::TempDir dir_{true};
  LanzadorGrabador grabador_;
  // Declared after grabador_ because it refers to it: members are destroyed in reverse order, so
  // the service is put back while the recorder still exists.
  plat::ScopedService<remote::Lanzador> guard_{grabador_};
  plat::ScopedScriptedPrompter prompts_;

 private:
  QString db_, base_;
  data::SessionState sesion_;
};

}  // namespace

TEST_F(LanzadorTest, TheSessionStringIsExact) {
  EXPECT_EQ(remote::LineaSesionLanzador(QStringLiteral("1")),
            QStringLiteral(" ; @server=SRV\\SQLEXPRESS; @dbname=DEMO; @usuario=ANA; @Password=s3creta;x"
                           "; @ParametroAdicional=1; kest@ ; @UsuarioLogeado = ANA; @Caja=2;"));
}

TEST_F(LanzadorTest, RoutesEachKindOfTarget) {
  const QString carpeta = QDir(plat::programFolder()).absolutePath() + u'/';
  struct Caso {
    QString destino;
    QString programa;  // empty: no program started
    QString url;       // address opened, if any
    // Empty means the value is not checked after the call.
    QString destinoDespues;
  } casos[] = {
      {QStringLiteral("SHELL:PROG"), carpeta + QStringLiteral("PROG"), {}, QStringLiteral("SHELL:PROG")},
      {QStringLiteral("PROG2"), carpeta + QStringLiteral("PROG2"), {}, QStringLiteral("PROG2")},
      {QStringLiteral("shell:C:\\Tools\\app.exe"), QStringLiteral("C:/Tools/app.exe"), {}, {}},
      {QStringLiteral("C:\\Tools\\app.exe"), QStringLiteral("C:/Tools/app.exe"), {}, {}},
      {QStringLiteral("shell:http://localhost:5055/ventas"),
       {},
       QStringLiteral("http://SRV:5055/ventas"),
       QStringLiteral("http://SRV:5055/ventas")},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.destino.toStdString());
    // One recorder serves all the cases; without clearing it, the second program would make the
    // count 2.
    grabador_.inicios.clear();
    grabador_.urls.clear();
    QString destino = c.destino, adicional = QStringLiteral("1");
    qint64 pid = 0;
    // destino goes in by reference and may come back rewritten: for the localhost address, the
    // host becomes SRV, the part of gServidor before the backslash, and the port 5055 stays.
    remote::MenuExes(destino, adicional, pid);
    if (!c.programa.isEmpty()) {
      ASSERT_EQ(grabador_.inicios.size(), 1u);
      EXPECT_EQ(grabador_.inicios[0].programa, c.programa);
      EXPECT_EQ(pid, 4242);
    } else {
      EXPECT_TRUE(grabador_.inicios.empty());
      EXPECT_EQ(grabador_.urls, QStringList{c.url});
      // An opened address reports 1 as its pid, not the 42 the recorder returned.
      EXPECT_EQ(pid, 1);
    }
    if (!c.destinoDespues.isEmpty()) {
      EXPECT_EQ(destino, c.destinoDespues);
    }
  }
  EXPECT_EQ(prompts_->asked().size(), 0u);
}

TEST_F(LanzadorTest, ThePasswordTravelsInTheEnvironmentNotTheArguments) {
  QString destino = QStringLiteral("SHELL:PROG"), adicional = QStringLiteral("abc def");
  qint64 pid = 0;
  remote::MenuExes(destino, adicional, pid);
  // MenuExes shortens the caller's own string: "abc def" comes back as "def", and that is also
  // what @ParametroAdicional carries.
  EXPECT_EQ(adicional, QStringLiteral("def"));
  ASSERT_EQ(grabador_.inicios.size(), 1u);
  const Inicio& i = grabador_.inicios[0];
  // The @Password key keeps its place with nothing after it, unlike the string LineaSesionLanzador
  // builds, which holds the value.
  EXPECT_EQ(i.argumentos, QStringList{QStringLiteral(" ; @server=SRV\\SQLEXPRESS; @dbname=DEMO; @usuario=ANA; @Password="
                                                     "; @ParametroAdicional=def; kest@ ; @UsuarioLogeado = ANA; @Caja=2;")});
  EXPECT_EQ(i.entorno.value(QString::fromLatin1(session::kVariablePasswordSesion)), QStringLiteral("s3creta;x"));
}

TEST_F(LanzadorTest, AProgramThatDoesNotStartIsReportedOnce) {
  // A pid of 0 is how the launcher says that nothing started.
  grabador_.pid = 0;
  prompts_->queueAnswer(plat::vbIgnore);  // the error dialog: go on
  prompts_->queueAnswer(plat::vbOK);      // "Opcion no Implementada!"
  QString destino = QStringLiteral("SHELL:NOESTA"), adicional;
  qint64 pid = 0;
  remote::MenuExes(destino, adicional, pid);
  EXPECT_EQ(pid, 0);
  ASSERT_EQ(prompts_->asked().size(), 2u);
  EXPECT_EQ(prompts_->asked()[1].text, QStringLiteral("Opcion no Implementada!\rComuniquese con su proveedor de sistemas"));
  EXPECT_EQ(prompts_->asked()[1].title, QStringLiteral("Atencion"));
}

TEST_F(LanzadorTest, BrowserTargetsWithoutABrowserSayWhichTarget) {
  {
    // The variable is replaced only inside this block, so the msedgeX case below runs with the
    // usual PATH.
    testsupport::ScopedEnv sinNavegador("PATH", dir_.path());  // no browser anywhere
    for (const char* t : {"shell:msedge --app=https://x", "MSEDGE"}) {
      SCOPED_TRACE(t);
      prompts_->clear();
      prompts_->queueAnswer(plat::vbOK);
      QString destino = QString::fromLatin1(t), adicional;
      qint64 pid = 0;
      remote::MenuExes(destino, adicional, pid);
      EXPECT_EQ(pid, 0);
      ASSERT_EQ(prompts_->asked().size(), 1u);
      EXPECT_TRUE(prompts_->asked()[0].text.startsWith(QStringLiteral("No se pudo abrir Microsoft Edge.\r\n")));
    }
  }
  // "msedgeX" is a program of the suite, not the browser.
  QString destino = QStringLiteral("msedgeX"), adicional;
  qint64 pid = 0;
  remote::MenuExes(destino, adicional, pid);
  // Only the last path component is compared, since the program folder comes before it.
  EXPECT_EQ(grabador_.inicios.back().programa.section(u'/', -1), QStringLiteral("msedgeX"));
}

TEST_F(LanzadorTest, AbrirUrlOfBlanksAsksTheShellForNothing) {
  remote::AbrirURL(QStringLiteral("   "));
  EXPECT_TRUE(grabador_.urls.isEmpty());
  ASSERT_EQ(prompts_->asked().size(), 1u);
  EXPECT_EQ(prompts_->asked()[0].text, QStringLiteral("URL vacia"));
  // 31 counts as a failure, whereas the default 42 passes without a prompt; the message quotes the
  // code and the address with its outer blanks trimmed.
  grabador_.resultadoUrl = 31;
  remote::AbrirURL(QStringLiteral(" http://a/ "));
  EXPECT_EQ(prompts_->asked().back().text, QStringLiteral("No se pudo abrir la URL: http://a/\r\nCodigo: 31"));
}

// The real launcher: the started program's command line, which every user
// of the machine can read, holds no password.
TEST(Lanzador, NoPasswordInTheStartedProcessCommandLine) {
  testsupport::TempDir dir(true);
  // The script sleeps so that the process is still there when its /proc entries are read.
  const QString programa = dir.write(QStringLiteral("program/PROG"), "#!/bin/sh\nsleep 5\n");
  QFile::setPermissions(programa, QFile::permissions(programa) | QFile::ExeOwner);
  const data::SessionState antes = data::gSesion();
  data::gSesion().gPasswordSistema = QStringLiteral("ClaveSecreta123");
  QString destino = QStringLiteral("SHELL:PROG"), adicional = QStringLiteral("1");
  qint64 pid = 0;
  remote::MenuExes(destino, adicional, pid);
  // Restored before the assertions, because a failing ASSERT leaves the test at once and would
  // leave the changed password for later tests.
  data::gSesion() = antes;
  ASSERT_GT(pid, 1);
  // Gives the child time to become the script; until it does, /proc can still show the command
  // line of the process that launched it.
  QThread::msleep(200);
  QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
  ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
  const QByteArray linea = cmdline.readAll();
  // Finding the parameter proves that this is the session's command line, which gives the missing
  // password below its meaning.
  EXPECT_TRUE(linea.contains("@ParametroAdicional=1"));
  EXPECT_FALSE(linea.contains("ClaveSecreta123"));
  QFile entorno(QStringLiteral("/proc/%1/environ").arg(pid));
  ASSERT_TRUE(entorno.open(QIODevice::ReadOnly));
  EXPECT_TRUE(entorno.readAll().contains("ZQ_SESION_PASSWORD=ClaveSecreta123"));
  ::kill(static_cast<pid_t>(pid), SIGTERM);
}
