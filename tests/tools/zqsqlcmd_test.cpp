// The command-line client stand-in, run as the batch files run it: a
// separate process on a private embedded server.

#include "platform/cp1252.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <unistd.h>

namespace {

// Entorno() hands this value to the child process and InicioDeSesion searches the output for it,
// so both must go on using the same constant for the password check to mean anything.
const QString kSa = QStringLiteral("clave-sa-prueba");

struct Salida {
  // Stays -1 when the client did not end normally, so a crash can never pass for the 0 or 1 the
  // tests expect.
  int codigo = -1;
  QString out;
  QString err;
};

// Each run is a new process, so what one run leaves for the next lives only in files under dir.
// That lets a test call Ejecuta() or Script() several times and find the tables SetUp() created.
class ClienteSql : public ::testing::Test {
 protected:
  // Logs in with -E, which takes the sa password from Entorno(). With -b a failing batch turns
  // into a non-zero exit code, and the ASSERT then keeps the test body from running on a
  // half-built database. The last batch has no closing GO and runs at the end of the text. T is
  // created in PRUEBA because of the USE in that same batch.
  void SetUp() override {
    // Every test gets its own server with a database and a login of its own.
    const Salida s = Ejecuta({"-E", "-b", "-Q",
                              "CREATE DATABASE PRUEBA\n"
                              "GO\n"
                              "EXEC sp_addlogin 'PRUEBA', 'clave-prueba', 'PRUEBA'\n"
                              "GO\n"
                              "USE PRUEBA\n"
                              "EXEC sp_grantdbaccess 'PRUEBA'\n"
                              "EXEC sp_addrolemember 'db_owner', 'PRUEBA'\n"
                              "CREATE TABLE T (ID int NOT NULL, NOMBRE varchar(10) NULL)\n"});
    ASSERT_EQ(s.codigo, 0) << s.out.toStdString() << s.err.toStdString();
  }

  QProcessEnvironment Entorno() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The server's files go below the test's own directory, which is also where the
    // damaged-database test looks for PRUEBA.mdf.
    env.insert("ZQ_SQLSERVER_DIR", dir.file("sqlserver"));
    env.insert("ZQ_SQLSERVER_SA_PASSWORD", kSa);
    // A password left in the developer's shell would otherwise reach the client and change the
    // login cases. InicioDeSesion sets the variable again where a case needs it.
    env.remove("SQLCMDPASSWORD");
    return env;
  }

  // Runs the client to its end and collects both streams afterwards; QProcess buffers them during
  // the wait, so a long output does not block the child. The limits are 10 seconds to start and 60
  // to finish, and passing one marks the test as failed without leaving the function.
  Salida Ejecuta(const QStringList& args, const QProcessEnvironment& env, const QByteArray& entrada = {}) const {
    QProcess p;
    p.setProcessEnvironment(env);
    // Relative names in the arguments, such as no-existe.sql, are resolved inside the temporary
    // directory and not where the tests were started.
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(ZQSQLCMD_EXE), args);
    EXPECT_TRUE(p.waitForStarted(10000));
    if (!entrada.isEmpty()) p.write(entrada);
    // Gives the child its end of input once the pending data is written. A client reading its
    // script from standard input would otherwise wait until the time limit.
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    Salida s;
    s.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Console output is decoded as UTF-8, unlike the -o log, which the tests read as Windows-1252
    // bytes.
    s.out = QString::fromUtf8(p.readAllStandardOutput());
    s.err = QString::fromUtf8(p.readAllStandardError());
    return s;
  }
  Salida Ejecuta(const QStringList& args) const { return Ejecuta(args, Entorno()); }

  // Runs a script file as the backup batch does: attached option values,
  // the database's login, master as the database.
  Salida Script(const QByteArray& texto, const QStringList& extra = {}) const {
    const QString ruta = dir.write(QStringLiteral("script.sql"), texto);
    // The session starts in master, so a script that needs T must begin with USE PRUEBA. The extra
    // options go last, which is how tests add -b or -o.
    return Ejecuta(QStringList{"-SLOCALHOST", "-d", "master", "-U", "PRUEBA", "-P", "clave-prueba", "-i", ruta} + extra);
  }

  testsupport::TempDir dir;
};

// Covers the forms of the separator: lower case, with a repeat count, and padded with blanks. "go
// 2" runs the first batch twice, which is why two insert counts come first and the later SELECT,
// UPDATE and COUNT all see 2 rows.
TEST_F(ClienteSql, LotesSeparadosPorGoConResultadosMensajesYFilas) {
  const Salida s = Script("USE PRUEBA\r\n"
                          "INSERT INTO T VALUES (1, 'uno')\r\n"
                          "go 2\r\n"
                          "PRINT 'hecho'\r\n"
                          "SELECT ID, NOMBRE FROM T WHERE NOMBRE = 'uno'\r\n"
                          "  GO  \r\n"
                          "UPDATE T SET NOMBRE = NULL WHERE ID = 1\r\n"
                          "GO\r\n"
                          "SET NOCOUNT ON\r\n"
                          "SELECT COUNT(*) AS N FROM T\r\n");
  EXPECT_EQ(s.codigo, 0) << s.err.toStdString();
  // Columns have a fixed width: an int takes 11 characters aligned right, a varchar(10) takes 10
  // aligned left and padded, with one blank between them. The final result has no count line
  // because its batch sets NOCOUNT ON.
  EXPECT_EQ(s.out, "\n(1 rows affected)\n"
                   "\n(1 rows affected)\n"
                   "hecho\n"
                   "ID          NOMBRE    \n"
                   "----------- ----------\n"
                   "          1 uno       \n"
                   "          1 uno       \n"
                   "\n(2 rows affected)\n"
                   "\n(2 rows affected)\n"
                   "N          \n"
                   "-----------\n"
                   "          2\n");
}

TEST_F(ClienteSql, UnErrorSeMuestraYSoloConBDetieneElScript) {
  const QByteArray script = "PRINT 'antes'\n"
                            "SELECT * FROM NO_EXISTE\n"
                            "GO\n"
                            "PRINT 'despues'\n";
  struct Caso {
    QStringList opciones;
    int codigo;
    // Whether the batch after the failing one is expected to run.
    bool sigue;
  };
  for (const Caso& c : {Caso{{}, 0, true}, Caso{{"-b"}, 1, false}}) {
    SCOPED_TRACE(c.opciones.join(' ').toStdString());
    const Salida s = Script(script, c.opciones);
    EXPECT_EQ(s.codigo, c.codigo);
    EXPECT_TRUE(s.out.startsWith("antes\nMsg 208, Level 16, State 1, Server ")) << s.out.toStdString();
    // Lines are counted within the batch, and the failing SELECT is the second line of its batch.
    EXPECT_TRUE(s.out.contains(", Line 2\n")) << s.out.toStdString();
    EXPECT_TRUE(s.out.contains("'NO_EXISTE'"));
    EXPECT_EQ(s.out.contains("despues"), c.sigue);
  }
}

TEST_F(ClienteSql, SalidaAArchivoEnWindows1252ConCrLf) {
  // The suite writes its scripts in Windows-1252; the log comes back the same.
  const Salida s = Script(plat::toCp1252("PRINT 'canción'\nSELECT 1 AS X FROM NO_EXISTE\n"),
                          {"-o", dir.file("BckKEST.LOG")});
  // The script does fail with Msg 208, but without -b an SQL error leaves the exit code at 0.
  EXPECT_EQ(s.codigo, 0);
  EXPECT_TRUE(s.out.isEmpty()) << s.out.toStdString();
  const QByteArray log = dir.read("BckKEST.LOG");
  EXPECT_TRUE(log.startsWith(plat::toCp1252("canción\r\nMsg 208, Level 16, State 1, Server "))) << log.toStdString();
  EXPECT_TRUE(log.endsWith("\r\n"));
  EXPECT_FALSE(log.contains("\r\r"));
  // Equal counts mean every line feed follows a carriage return: "a\r\nb\n" would give 2 against
  // 1. The check before it catches the opposite slip, a carriage return added to a line that
  // already had one.
  EXPECT_EQ(log.count('\n'), log.count("\r\n"));
}

TEST_F(ClienteSql, UnaSalidaQueNoSePuedeEscribirEsUnFallo) {
  // A full disk leaves the log incomplete: the run must not end as done.
  if (!QFile::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full";
  // /dev/full can be opened but each write to it fails for lack of space. With so little output, a
  // buffered writer may only meet the error when it flushes or closes, so that result has to count
  // too.
  const Salida s = Script("PRINT 'hola'\nSELECT 1 AS X\n", {"-o", "/dev/full"});
  EXPECT_EQ(s.codigo, 1) << s.err.toStdString();
  EXPECT_TRUE(s.err.contains("/dev/full")) << s.err.toStdString();
}

// The log is written where it is named or nowhere: a link or a second name
// of another file there is refused, and what it points to stays whole.
TEST_F(ClienteSql, ElRegistroNuncaSeEscribeAtravesDeUnEnlace) {
  const QString ajeno = dir.write("fuera/ajeno", "de otro");
  QFile::link(ajeno, dir.file("enlace.LOG"));
  // The target does not exist, so writing through this link would create it; the last check of the
  // test looks for exactly that.
  QFile::link(dir.file("fuera/nuevo"), dir.file("colgante.LOG"));
  // The hard link gets its own copy as target, so damage through it can be told apart from damage
  // through the symbolic link.
  ASSERT_TRUE(QFile::copy(ajeno, dir.file("copia")));
  // QFile::link() makes symbolic links on Unix, so the hard link needs the system call.
  ASSERT_EQ(::link(QFile::encodeName(dir.file("copia")).constData(), QFile::encodeName(dir.file("duro.LOG")).constData()),
            0);
  for (const char* n : {"enlace.LOG", "colgante.LOG", "duro.LOG"}) {
    const Salida s = Script("PRINT 'hola'\n", {"-o", dir.file(n)});
    EXPECT_EQ(s.codigo, 1) << n;
    EXPECT_TRUE(s.err.contains(dir.file(n))) << s.err.toStdString();
  }
  EXPECT_EQ(dir.read("fuera/ajeno"), "de otro");
  EXPECT_EQ(dir.read("copia"), "de otro");
  EXPECT_FALSE(QFile::exists(dir.file("fuera/nuevo")));
}

TEST_F(ClienteSql, ConsultaDeLaLineaDeOrdenes) {
  const Salida s = Ejecuta({"-U", "PRUEBA", "-P", "clave-prueba", "-d", "PRUEBA", "-Q", "SELECT DB_NAME() AS BASE"});
  EXPECT_EQ(s.codigo, 0);
  // The leading line break ties the name to the start of an output line, where the row's value
  // stands.
  EXPECT_TRUE(s.out.contains("\nPRUEBA")) << s.out.toStdString();
  EXPECT_TRUE(s.out.endsWith("\n(1 rows affected)\n"));
}

TEST_F(ClienteSql, InicioDeSesion) {
  const QStringList consulta{"-Q", "SELECT SUSER_SNAME() AS LOGIN"};
  struct Caso {
    const char* nombre;
    QStringList opciones;
    const char* claveEntorno;  // SQLCMDPASSWORD, nullptr: unset
    bool conClaveSa;           // ZQ_SQLSERVER_SA_PASSWORD set
    const char* login;         // who ran the query; nullptr: refused
  };
  // Where both passwords are given, the environment holds the wrong one, so a successful login
  // proves that -P wins.
  const Caso casos[] = {
      {"clave erronea", {"-U", "PRUEBA", "-P", "otra-clave"}, nullptr, true, nullptr},
      {"clave del entorno", {"-U", "PRUEBA"}, "clave-prueba", true, "PRUEBA"},
      {"-P antes que el entorno", {"-UPRUEBA", "-Pclave-prueba"}, "otra-clave", true, "PRUEBA"},
      {"clave erronea del entorno", {"-U", "PRUEBA"}, "otra-clave", true, nullptr},
      {"confianza con clave de sa", {"-E"}, nullptr, true, "sa"},
      {"confianza sin clave de sa", {"-E"}, nullptr, false, nullptr},
      {"sin login ni clave de sa", {}, nullptr, false, nullptr},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    // A fresh environment for each case keeps one case's variables out of the next.
    QProcessEnvironment env = Entorno();
    if (c.claveEntorno) env.insert("SQLCMDPASSWORD", c.claveEntorno);
    if (!c.conClaveSa) env.remove("ZQ_SQLSERVER_SA_PASSWORD");
    const Salida s = Ejecuta(c.opciones + consulta, env);
    if (c.login) {
      EXPECT_EQ(s.codigo, 0) << s.out.toStdString();
      EXPECT_TRUE(s.out.contains(QStringLiteral("\n%1").arg(c.login))) << s.out.toStdString();
    } else {
      // A refused login fails the run even without -b, and never shows a password.
      EXPECT_EQ(s.codigo, 1);
      EXPECT_TRUE(s.out.startsWith("Msg 18456, Level 14, State 1, Server ")) << s.out.toStdString();
      // LOGIN is the column header of the query, so its absence shows that no result was printed.
      EXPECT_FALSE(s.out.contains("otra-clave") || s.out.contains(kSa) || s.out.contains("LOGIN"));
    }
  }
}

TEST_F(ClienteSql, GuionDesdeLaEntradaEstandar) {
  // With neither -i nor -Q the client reads the script from standard input, and the batch after
  // the last GO runs when the input ends.
  const Salida s = Ejecuta({"-U", "PRUEBA", "-P", "clave-prueba", "-d", "PRUEBA"}, Entorno(),
                           "INSERT INTO T VALUES (7, 'siete')\nGO\nSELECT NOMBRE FROM T\n");
  EXPECT_EQ(s.codigo, 0);
  EXPECT_TRUE(s.out.contains("siete")) << s.out.toStdString();
}

TEST_F(ClienteSql, LineaDeOrdenesIncorrectaNoEjecutaNada) {
  struct Caso {
    QStringList opciones;
    const char* mensaje;
  };
  // The cases with a DROP TABLE use -E, a login with the rights to carry it out. If the client ran
  // the query before rejecting the options or opening the log, the table would be gone and the
  // final SELECT would fail under -b.
  const Caso casos[] = {
      {{"-x"}, "'-x': Unknown Option"},
      {{"-U"}, "'-U': Missing argument"},
      {{"-E", "-U", "sa", "-Q", "DROP TABLE PRUEBA.dbo.T"}, "mutually exclusive"},
      {{"-i", "no-existe.sql", "-E"}, "'no-existe.sql': Invalid filename"},
      {{"-E", "-o", "carpeta-que-no-existe/log.txt", "-Q", "DROP TABLE PRUEBA.dbo.T"}, "carpeta-que-no-existe"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.mensaje);
    const Salida s = Ejecuta(c.opciones);
    EXPECT_EQ(s.codigo, 1);
    EXPECT_TRUE(s.err.contains(c.mensaje)) << s.err.toStdString();
  }
  // The table is still there.
  EXPECT_EQ(Ejecuta({"-E", "-b", "-Q", "SELECT * FROM PRUEBA.dbo.T"}).codigo, 0);
}

TEST_F(ClienteSql, MensajesResultadosYErroresSalenEnElOrdenEnQueOcurren) {
  const Salida s = Script("USE PRUEBA\n"
                          "PRINT 'primero'\n"
                          "SELECT 1 AS X FROM NO_EXISTE_AUN\n"
                          "GO\n"
                          "PRINT 'segundo'\n"
                          "INSERT INTO T VALUES (1, 'uno')\n"
                          "RAISERROR('aviso propio', 16, 4)\n"
                          "UPDATE T SET NOMBRE = 'otro'\n"
                          "PRINT 'tercero'\n"
                          "SET NOCOUNT ON\n"
                          "DELETE FROM T\n"
                          "PRINT 'fin'\n");
  EXPECT_EQ(s.codigo, 0) << s.err.toStdString();
  const QString server = s.out.section("Server ", 1, 1).section(',', 0, 0);
  EXPECT_EQ(s.out, QStringLiteral("primero\n"
                                  "Msg 208, Level 16, State 1, Server %1, Line 3\n"
                                  "El nombre de objeto 'NO_EXISTE_AUN' no es válido.\n"
                                  "segundo\n"
                                  "\n(1 rows affected)\n"
                                  "Msg 50000, Level 16, State 4, Server %1, Line 3\n"
                                  "aviso propio\n"
                                  "\n(1 rows affected)\n"
                                  "tercero\n"
                                  "fin\n")
                       .arg(server))
      << s.out.toStdString();
}

// OUTPUT rows are the statement's result: one count, after them; OUTPUT
// INTO shows the statement's count alone.
TEST_F(ClienteSql, LasFilasDeOutputLlevanLaCuentaDeLaSentenciaDetras) {
  const Salida s = Script("USE PRUEBA\n"
                          "INSERT INTO T OUTPUT inserted.ID VALUES (1, 'uno'), (2, 'dos')\n"
                          "DECLARE @v TABLE (ID int)\n"
                          "DELETE FROM T OUTPUT deleted.ID INTO @v WHERE ID = 1\n"
                          "PRINT 'fin'\n");
  EXPECT_EQ(s.codigo, 0) << s.err.toStdString();
  EXPECT_EQ(s.out, "ID         \n"
                   "-----------\n"
                   "          1\n"
                   "          2\n"
                   "\n(2 rows affected)\n"
                   "\n(1 rows affected)\n"
                   "fin\n")
      << s.out.toStdString();
}

TEST_F(ClienteSql, ElRegistroLlevaLosMensajesEnElIdiomaDeLaSesion) {
  // The backup run searches its log for the server's own texts.
  const Salida s =
      Script("SET LANGUAGE Spanish\nSELECT * FROM NO_EXISTE\nGO\nSET LANGUAGE us_english\nSELECT * FROM NO_EXISTE\n",
             {"-o", dir.file("BckKEST.LOG")});
  EXPECT_EQ(s.codigo, 0);
  const QString log = plat::fromCp1252(dir.read("BckKEST.LOG"));
  EXPECT_TRUE(log.contains(QRegularExpression(
      "Msg 208, Level 16, State 1, Server [^,]+, Line 2\r\nEl nombre de objeto 'NO_EXISTE' no es válido.\r\n")))
      << log.toStdString();
  EXPECT_TRUE(log.contains(
      QRegularExpression("Msg 208, Level 16, State 1, Server [^,]+, Line 2\r\nInvalid object name 'NO_EXISTE'.\r\n")))
      << log.toStdString();
}

TEST_F(ClienteSql, UnaBaseDeDatosDanadaSeNombraComoDanoNoComoRed) {
  const QString archivo = dir.file("sqlserver/PRUEBA.mdf");
  ASSERT_TRUE(QFile::exists(archivo));
  {
    // The inner block closes the file before the next client process opens the database.
    QFile f(archivo);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Evaluated from left to right, this halves the size and rounds it down to a multiple of 4096:
    // 20480 becomes 10240, then 2 blocks, then 8192.
    f.resize(f.size() / 2 / 4096 * 4096);
  }
  const Salida s = Ejecuta({"-E", "-d", "PRUEBA", "-Q", "SELECT COUNT(*) FROM T"});
  EXPECT_EQ(s.codigo, 1);
  EXPECT_TRUE(s.out.startsWith("Msg 5172, ")) << s.out.toStdString();
  // The damage must not be reported as 4060, SQL Server's number for a database that cannot be
  // opened, nor as message 11.
  EXPECT_FALSE(s.out.contains("Msg 11,") || s.out.contains("Msg 4060,")) << s.out.toStdString();
}

}  // namespace
