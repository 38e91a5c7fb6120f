/*
 * Drives the error dialog and the shell opener against scripted answers, a stopped clock and a
 * temporary folder. Each dialog case queues the operator's answer first, calls ManejoError, and
 * then checks three results of that one call: the value returned, the prompt that was recorded,
 * and the bytes added to the file at RutaQxErrLog. The opener case replaces the shell hook with a
 * recorder, so a refused target shows as an error and as an entry missing from the list. The
 * remaining cases make the log's path unusable and check that the answer still comes back or that
 * nothing else is written.
 */
#include "session/manejoerror.h"

#include "ado/ado.h"
#include "support/entorno.h"
#include "support/servicios_prueba.h"

#include "platform/prompts.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

using namespace session;

namespace {

// An unreadable file and an empty one both give an empty array, so cases that must tell them apart
// also ask QFile::exists or the size.
QByteArray leer(const QString& ruta) {
  QFile f(ruta);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Members are built in this order and destroyed in reverse: the clock is declared before its guard
// so that it outlives it, and the folder outlives everything that may write into it.
class ErrorDialog : public ::testing::Test {
 protected:
  testsupport::TempDir dir{true};
  testsession::ServiciosPrueba serv;
  ManualClock reloj{QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2))};
  plat::ScopedClock guardaReloj{reloj};
  plat::ScopedScriptedPrompter prompts;
};

}  // namespace

TEST_F(ErrorDialog, AnswersTitlesAndLogLines) {
  struct Caso {
    std::optional<int> botones;
    std::optional<QString> rutina;
    int respuesta;
    const char* titulo;
    const char* linea;
  };
  // The title keeps the routine name as given while the log line trims it: "Ejecutar  " gives "Src
  // - Ejecutar   Aviso" (two spaces of its own plus the separator) but "- Ejecutar Mensaje" in the
  // log. With no routine the dash disappears from both. The last row answers vbOK, for which the
  // log has no word and leaves the reply blank.
  const Caso casos[] = {
      {std::nullopt, QString("Cfg"), plat::vbIgnore, "Src - Cfg Aviso al operador!!! - 2 ",
       "03-05-2024 09:07:02 Rutina: - Cfg Mensaje Ha ocurrido el Siguiente Error (13) No coinciden los tipos "
       "Respondio : Ignorar\r\n"},
      {std::nullopt, std::nullopt, plat::vbRetry, "Src Aviso al operador!!! - 2 ",
       "03-05-2024 09:07:02 Rutina:  Mensaje Ha ocurrido el Siguiente Error (13) No coinciden los tipos "
       "Respondio : Reintentar\r\n"},
      {std::nullopt, QString("Ejecutar  "), plat::vbAbort, "Src - Ejecutar   Aviso al operador!!! - 2 ",
       "03-05-2024 09:07:02 Rutina: - Ejecutar Mensaje Ha ocurrido el Siguiente Error (13) No coinciden los tipos "
       "Respondio : Abortar\r\n"},
      {5, QString("Conexion Base Remota"), plat::vbCancel, "Src - Conexion Base Remota Aviso al operador!!! - 2 ",
       "03-05-2024 09:07:02 Rutina: - Conexion Base Remota Mensaje Ha ocurrido el Siguiente Error (13) No "
       "coinciden los tipos Respondio : Cancelar\r\n"},
      {plat::vbYesNo, std::nullopt, plat::vbOK, "Src Aviso al operador!!! - 2 ",
       "03-05-2024 09:07:02 Rutina:  Mensaje Ha ocurrido el Siguiente Error (13) No coinciden los tipos "
       "Respondio : \r\n"},
  };
  // The blanks around the description are there to be trimmed: neither the prompt nor the log
  // shows them.
  const plat::VbError e{13, "  No coinciden los tipos  ", "Src"};
  // Collects the lines of all the cases, because the log is appended to on each call and is
  // compared once, after the loop.
  QByteArray esperado;
  for (const auto& c : casos) {
    // Forgets the previous case's prompt; otherwise the count of one below would fail from the
    // second case on.
    prompts->clear();
    prompts->queueAnswer(c.respuesta);
    EXPECT_EQ(ManejoError(e, c.botones, c.rutina), c.respuesta);
    ASSERT_EQ(prompts->asked().size(), 1u);
    EXPECT_EQ(prompts->asked()[0].text, "Ha ocurrido el Siguiente Error (13) No coinciden los tipos");
    EXPECT_EQ(prompts->asked()[0].title, QString::fromUtf8(c.titulo));
    // Without a button argument the dialog falls back to style 18; a given one, such as 5, is
    // passed on unchanged.
    EXPECT_EQ(prompts->asked()[0].style, c.botones.value_or(18));
    esperado += c.linea;
  }
  EXPECT_EQ(leer(RutaQxErrLog()), esperado);
  EXPECT_TRUE(RutaQxErrLog().startsWith(dir.tempFolder()));
}

TEST_F(ErrorDialog, ZeroShowsNothingButCreatesTheLog) {
  EXPECT_FALSE(QFile::exists(RutaQxErrLog()));
  // Number 0 means no error: the call returns 0 without asking, yet the log is still opened, which
  // leaves a file of zero bytes.
  EXPECT_EQ(ManejoError(plat::VbError{0, "x", "y"}), 0);
  EXPECT_TRUE(prompts->asked().empty());
  EXPECT_TRUE(QFile::exists(RutaQxErrLog()));
  EXPECT_EQ(QFileInfo(RutaQxErrLog()).size(), 0);
}

TEST_F(ErrorDialog, AccentsAreWrittenInWindows1252AndLinksAreNotFollowed) {
  prompts->queueAnswer(plat::vbYes);
  // The accented letters must come out as one byte each, F1 and F3, where UTF-8 would write two.
  ManejoError(plat::VbError{ado::kErrInCommand, "Conexión", "S"}, plat::vbYesNo, QString("Año"));
  EXPECT_TRUE(
      leer(RutaQxErrLog())
          .endsWith("Rutina: - A\xF1o Mensaje Ha ocurrido el Siguiente Error (-2147217900) Conexi\xF3n Respondio : Si\r\n"));
  // A planted link in place of the log is not written through.
  QFile::remove(RutaQxErrLog());
  const QString victima = dir.file("victima.txt");
  dir.write("victima.txt", "intacto");
  // Creating a link fails if the name is taken, hence the removal of the first log above.
  ASSERT_TRUE(QFile::link(victima, RutaQxErrLog()));
  prompts->queueAnswer(plat::vbIgnore);
  EXPECT_EQ(ManejoError(plat::VbError{5, "x", "s"}), plat::vbIgnore);
  EXPECT_EQ(leer(victima), "intacto");
}

TEST(ShellOpener, OpensFilesFoldersAndWebAddressesOnly) {
  testsupport::TempDir dir;
  testsession::ServiciosPrueba serv;
  QList<QPair<QString, int>> abiertos;
  // Records what reaches the shell and reports success with a nonzero value.
  serv.abrirShell = [&](const QString& d, int m) {
    abiertos.append({d, m});
    return qint64(42);
  };
  const QString carpeta = dir.file("dos palabras");
  QDir().mkpath(carpeta);
  const QString archivo = dir.write("dos palabras/log 1.TXT", "x");
  // The flag selects the window mode handed to the shell: true arrives as 6 and false as 1.
  EXPECT_FALSE(EjecutarArchivo(carpeta, true).isError());
  EXPECT_FALSE(EjecutarArchivo(archivo, false).isError());
  EXPECT_FALSE(EjecutarArchivo("https://example.com/a%20b", true).isError());
  // From here on each target is refused: a bare program name, a file: address, a quoted path with
  // more text after it, a path that does not exist, and an empty string. The exact comparison of
  // the list proves that none of them reached the hook.
  EXPECT_TRUE(EjecutarArchivo("Taskschd.msc", true).isError());
  EXPECT_TRUE(EjecutarArchivo("file:///etc/passwd", true).isError());
  EXPECT_TRUE(EjecutarArchivo("\"" + archivo + "\" ; rm -rf x", true).isError());
  EXPECT_TRUE(EjecutarArchivo(dir.file("no existe"), true).isError());
  EXPECT_TRUE(EjecutarArchivo("", true).isError());
  const QList<QPair<QString, int>> esperado = {{carpeta, 6}, {archivo, 1}, {"https://example.com/a%20b", 6}};
  EXPECT_EQ(abiertos, esperado);
}

TEST_F(ErrorDialog, WithoutAPrivateFolderNoLogIsWrittenAnywhere) {
  // Every name the temporary folder could take is already something else.
  const QString base = dir.file("ocupada");
  QDir().mkpath(base);
  // The folder name carries the user id. The plain name and its suffixes 1 to 999 are all created
  // as ordinary files, so 1000 candidates are taken before the variable points here.
  const QString nombre = QString("zq-backup-%1").arg(::getuid());
  QFile(base + "/" + nombre).open(QIODevice::WriteOnly);
  for (int i = 1; i < 1000; ++i) QFile(base + "/" + nombre + "-" + QString::number(i)).open(QIODevice::WriteOnly);
  testsupport::ScopedEnv ocupada("ZQ_TEMP_DIR", base);
  // An empty folder joined to the file name would land in the root, so its state is noted
  // beforehand and compared afterwards; a file already there does not upset the result.
  const bool habia = QFile::exists("/QXERR.LOG");
  EXPECT_EQ(RutaQxErrLog(), "");
  prompts->queueAnswer(plat::vbAbort);
  EXPECT_EQ(ManejoError({13, "x", "Src"}), plat::vbAbort);
  EXPECT_EQ(QFile::exists("/QXERR.LOG"), habia);
  EXPECT_EQ(QFile::exists(QDir::currentPath() + "/QXERR.LOG"), false);
}

TEST_F(ErrorDialog, ALinkNamedQxerrLogIsNotFollowed) {
  const QString destino = dir.write("destino", "intacto");
  // No log has been written yet, so the parent folder may be absent, and the link needs it.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(RutaQxErrLog()).path()));
  ASSERT_TRUE(QFile::link(destino, RutaQxErrLog()));
  prompts->queueAnswer(plat::vbAbort);
  ManejoError({13, "x", "Src"});
  EXPECT_EQ(leer(destino), "intacto");
}
