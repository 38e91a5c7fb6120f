// The installation helper that stores a database's SQL password: what it
// writes is what the session start reads back.

#include "platform/instalacion.h"
#include "platform/marvik.h"
#include "session/credenciales.h"
#include "support/entorno.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include "platform/inifile.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <functional>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the real helper as a child process, then reads the result back with the session code in
// this process. Both find the same ini and key file through the environment: dir redirects the
// program folder, clave names the key file, and Graba passes that environment on to the child.
class Credencial : public ::testing::Test {
 protected:
  void SetUp() override { clave.emplace("ZQ_KEY_FILE", dir.file("clave.key")); }
  void TearDown() override { clave.reset(); }

  // Sends the password on standard input and returns the exit code, or -1 after a crash, so that a
  // crash can't pass for the refusal code 1. Passwords containing "s3creta" are also looked for in
  // both output streams on every run.
  int Graba(const QStringList& args, const QByteArray& entrada, QString* err = nullptr) {
    QProcess p;
    p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());  // program folder and key of the test
    p.start(QStringLiteral(ZQCREDENCIAL_EXE), args);
    EXPECT_TRUE(p.waitForStarted(10000));
    p.write(entrada);
    // Signals the end of the input; a helper that reads up to it would otherwise wait until the
    // time-out.
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(30000));
    const QByteArray salida = p.readAllStandardOutput() + p.readAllStandardError();
    EXPECT_FALSE(salida.contains("s3creta")) << salida.toStdString();
    if (err) *err = QString::fromUtf8(salida);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }

  testsupport::TempDir dir{true};
  std::optional<testsupport::ScopedEnv> clave;
};

TEST_F(Credencial, LaClaveGrabadaEsLaQueLeeElInicioDeSesion) {
  ASSERT_EQ(Graba({"LOCALHOST", "DEMO"}, "s3creta-1\n"), 0);
  // The line end isn't part of the password, be it LF or CRLF: this one must read back as "otra".
  ASSERT_EQ(Graba({"LOCALHOST", "OTRA"}, "otra\r\n"), 0);
  // Storing again replaces the entry of that server and database.
  ASSERT_EQ(Graba({"LOCALHOST", "DEMO"}, "s3creta-2\n"), 0);
  EXPECT_EQ(session::PasswordBaseDatos("LOCALHOST", "DEMO"), "s3creta-2");
  EXPECT_EQ(session::PasswordBaseDatos("localhost", "demo"), "s3creta-2");
  EXPECT_EQ(session::PasswordBaseDatos("LOCALHOST", "OTRA"), "otra");
  // Never stored in the clear.
  const QByteArray ini = dir.read("program/ZQ_BACKUP.ini");
  // read() returns nothing for a missing file, which would let the next check pass without proving
  // anything.
  EXPECT_FALSE(ini.isEmpty());
  EXPECT_FALSE(ini.contains("s3creta"));
}

TEST_F(Credencial, SinClaveOArgumentosNoGrabaNada) {
  QString err;
  // Empty input, a missing database and a blank one are each refused with 1, and none of them may
  // leave an ini behind.
  EXPECT_EQ(Graba({"LOCALHOST", "DEMO"}, "", &err), 1);
  EXPECT_TRUE(err.contains("no password")) << err.toStdString();
  EXPECT_EQ(Graba({"LOCALHOST"}, "s3creta\n"), 1);
  EXPECT_EQ(Graba({"LOCALHOST", " "}, "s3creta\n"), 1);
  EXPECT_FALSE(QFile::exists(dir.file("program/ZQ_BACKUP.ini")));
}

TEST_F(Credencial, GrabacionesEnParaleloConservanTodasLasEntradas) {
  std::vector<std::unique_ptr<QProcess>> procesos;
  // All ten helpers are started before the first is waited for, so their updates of the one ini
  // can overlap. An update that overwrote another's would lose an entry.
  for (int i = 0; i < 10; ++i) {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    p->start(QStringLiteral(ZQCREDENCIAL_EXE), {"LOCALHOST", QString("BASE%1").arg(i)});
    ASSERT_TRUE(p->waitForStarted(10000));
    p->write(QByteArray("clave-") + QByteArray::number(i) + "\n");
    p->closeWriteChannel();
    procesos.push_back(std::move(p));
  }
  for (auto& p : procesos) {
    ASSERT_TRUE(p->waitForFinished(60000));
    EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
  }
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(session::PasswordBaseDatos("LOCALHOST", QString("BASE%1").arg(i)), QString("clave-%1").arg(i)) << i;
  const QByteArray ini = dir.read("program/ZQ_BACKUP.ini");
  EXPECT_EQ(plat::iniValue(ini, "Credenciales", "size"), "10");
  // The size key plus thirty keys for the ten entries; a lost or doubled entry would change the
  // count.
  EXPECT_EQ(plat::iniKeys(ini, "Credenciales").size(), 31);
}

TEST_F(Credencial, LoQueNoCambiaQuedaByteAByteYUnArchivoIlegibleNoSeReescribe) {
  const QByteArray previo = "; instalacion de prueba\r\n[Acceso]\r\nWebFabricante = srv ; nota\r\n\r\n[Credenciales]\r\n"
                            "size=0\r\n";
  dir.write("program/ZQ_BACKUP.ini", previo);
  ASSERT_EQ(Graba({"LOCALHOST", "DEMO"}, "s3creta\n"), 0);
  const QByteArray ahora = dir.read("program/ZQ_BACKUP.ini");
  // The last 8 bytes of previo are "size=0" with its CRLF, the one line that has to change. All
  // before it must stay identical, comment and blank line included.
  EXPECT_TRUE(ahora.startsWith(previo.left(previo.size() - 8))) << ahora.toStdString();
  // The semicolon inside a value belongs to the value and doesn't start a comment.
  EXPECT_EQ(plat::iniValue(ahora, "Acceso", "WebFabricante"), "srv ; nota");
  EXPECT_EQ(session::PasswordBaseDatos("LOCALHOST", "DEMO"), "s3creta");

  // 2 KB of garbage before valid content: refused, the file left as it is.
  QByteArray basura;
  // A fixed seed gives the same 2048 bytes on each run, so a failure can be repeated; quint32
  // arithmetic wraps by definition.
  quint32 x = 12345;
  for (int i = 0; i < 2048; ++i) {
    x = x * 1103515245u + 12345u;
    basura.append(char((x >> 16) & 0xFF));
  }
  dir.write("program/ZQ_BACKUP.ini", basura + "\r\n" + ahora);
  QString err;
  EXPECT_EQ(Graba({"LOCALHOST", "OTRA"}, "s3creta\n", &err), 1);
  EXPECT_TRUE(err.contains("could not be stored")) << err.toStdString();
  EXPECT_EQ(dir.read("program/ZQ_BACKUP.ini"), basura + "\r\n" + ahora);
}

TEST_F(Credencial, SinLaClaveNoSeCreaOtraMientrasHayaValoresCifrados) {
  ASSERT_EQ(Graba({"LOCALHOST", "DEMO"}, "s3creta\n"), 0);
  // The DEMO entry was encrypted with this key. A newly made key couldn't read it, so the helper
  // must refuse and ask for the old one to be restored.
  ASSERT_TRUE(QFile::remove(dir.file("clave.key")));
  QString err;
  EXPECT_EQ(Graba({"LOCALHOST", "OTRA"}, "otra\n", &err), 1);
  EXPECT_TRUE(err.contains("Falta el archivo de clave")) << err.toStdString();
  EXPECT_TRUE(err.contains("Restaure")) << err.toStdString();
  EXPECT_FALSE(QFile::exists(dir.file("clave.key")));
}

TEST_F(Credencial, LosProblemasDeLaClaveSeNombranEnStderr) {
  ASSERT_EQ(Graba({"LOCALHOST", "DEMO"}, "s3creta\n"), 0);
  const QString clave = dir.file("clave.key");
  const QByteArray buena = dir.read("clave.key");
  const QByteArray c = QFile::encodeName(clave);
  struct Caso {
    const char* que;
    std::function<bool()> preparar;
    const char* dice;
  };
  // The cases run in order on the same path, each starting from what the previous one left. Each
  // spoils one property of the key file, and dice is the fragment the error must contain.
  const Caso casos[] = {
      {"wrong size",
       [&] {
         dir.write("clave.key", buena.left(10));
         return true;
       },
       "mide 10 bytes"},
      {"mode",
       [&] {
         // The good content goes back first, so that the mode is the only thing wrong.
         dir.write("clave.key", buena);
         return ::chmod(c.constData(), 0644) == 0;
       },
       "0600"},
      {"link",
       [&] {
         dir.write("otra.key", buena);
         QFile::remove(clave);
         return QFile::link(dir.file("otra.key"), clave);
       },
       "es un enlace"},
      {"foreign owner",
       [&] {
         // The link from the previous case has to go first, or the write would follow it into
         // otra.key.
         QFile::remove(clave);
         dir.write("clave.key", buena);
         ::chmod(c.constData(), 0600);
         return ::geteuid() == 0 && ::chown(c.constData(), 65534, 65534) == 0;
       },
       "pertenece a otro usuario"},
  };
  for (const Caso& k : casos) {
    // Changing the owner needs root, so that case alone may be skipped; a failed preparation of
    // any other ends the test.
    if (!k.preparar()) {
      ASSERT_STREQ(k.que, "foreign owner") << "only a file of another account needs root";
      continue;
    }
    QString err;
    EXPECT_EQ(Graba({"LOCALHOST", "DEMO"}, "s3creta\n", &err), 1) << k.que;
    EXPECT_TRUE(err.contains(k.dice)) << k.que << ": " << err.toStdString();
  }
}

}  // namespace

namespace {

TEST_F(Credencial, AjusteDeInstalacionCodificadoSalvoEnClaro) {
  ASSERT_EQ(Graba({"--ajuste", "Entrega/ApiKeyCore"}, "clave-api-1\n"), 0);
  ASSERT_EQ(Graba({"--ajuste", "Entrega/UsuarioPorDefecto", "--claro"}, "demo\n"), 0);
  const QByteArray ini = dir.read("program/ZQ_BACKUP.ini");
  EXPECT_FALSE(ini.contains("clave-api-1"));
  EXPECT_TRUE(ini.contains("UsuarioPorDefecto=demo"));
  const QString codificada = plat::ValorInstalacion(QStringLiteral("Entrega/ApiKeyCore")).toString();
  // A failed decoding becomes an empty string and so fails the comparison.
  EXPECT_EQ(plat::gLibFunciones().Desencriptar(codificada).value_or(QString()), QStringLiteral("clave-api-1"));
  EXPECT_EQ(Graba({"--ajuste", "Entrega/X", "--otra"}, "v\n"), 1);
}

TEST_F(Credencial, UnAjusteEnClaroQueNoCabeEnLosArchivosGeneradosNoSeGraba) {
  // One value for each kind of trouble: quotes with a redirection, a carriage return inside the
  // text, a control character and a pipe. The final newline just ends the input.
  for (const QByteArray& v : {QByteArray("/srv/x\" >/etc/y \"\n"), QByteArray("/srv/x\rCOPY a b\n"), QByteArray("QX\x01\n"),
                              QByteArray("a|b\n")}) {
    QString err;
    EXPECT_EQ(Graba({"--ajuste", "Restauracion/CarpetaDatos", "--claro"}, v, &err), 1) << v.toStdString();
    EXPECT_TRUE(err.contains("\"Restauracion/CarpetaDatos\" no se puede usar")) << err.toStdString();
  }
  EXPECT_FALSE(QFile::exists(dir.file("program/ZQ_BACKUP.ini")));
  // A secret reaches no generated file: any text is stored, encoded.
  EXPECT_EQ(Graba({"--ajuste", "Entrega/ApiKeyCore"}, "a\"b|c>d\n"), 0);
}

}  // namespace
