/*
 * Covers the helpers that touch the desktop: machine and user names, starting programs and
 * documents, keyboard handling in entry boxes, and the file dialog. For EjecutarShell, small shell
 * scripts take the place of the opener or program and record the arguments they receive; since
 * they run as separate processes, the tests wait for the recorded file. A result above 32 means
 * something was started, and the lower values in the tables are refusals. The entry box tests use
 * a real window, because focus movement needs one.
 */
#include "platform/folders.h"
#include "platform/marvik.h"
#include "platform/prompts.h"
#include "support/entorno.h"
#include "support/scripted_prompter.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLineEdit>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest/QTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::ScopedEnv;

// A script that writes its arguments, one a line, into `out`.
QString recorder(const testsupport::TempDir& tmp, const QString& name, const QString& out) {
  // The arguments go to a ".part" file that is then renamed. The waiting test looks only for the
  // final name, so it cannot read a half-written list.
  const QString path = tmp.write(name, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + QFile::encodeName(out) + ".part\"\nmv \"" +
                                           QFile::encodeName(out) + ".part\" \"" + QFile::encodeName(out) + "\"\n");
  chmod(QFile::encodeName(path).constData(), 0700);
  return path;
}

// Polls for up to ten seconds. If the file never appears, opening it fails and the placeholder
// line is returned, so the comparison fails with a readable message instead of hanging.
QStringList waitForLines(const QString& path) {
  QDeadlineTimer deadline(10000);
  while (!QFile::exists(path) && !deadline.hasExpired()) QThread::msleep(10);
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("<nothing recorded>")};
  QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
  // The script ends each argument with a line break, which leaves one empty piece after the split.
  // Only that last piece is dropped, so an empty argument elsewhere still shows.
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

}  // namespace

TEST(Sistema, NamesAndTemporaryFolder) {
  testsupport::TempDir tmp(true);
  const plat::Sistema s;
  EXPECT_FALSE(s.NombrePC().isEmpty());
  // The machine name is expected without its domain part.
  EXPECT_FALSE(s.NombrePC().contains('.'));
  // The expected name comes from the user database by effective user id, so it does not depend on
  // variables such as USER.
  const passwd* pw = getpwuid(geteuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(s.UsuarioPC(), QString::fromLocal8Bit(pw->pw_name));
  EXPECT_EQ(s.CarpetaTemporal(), plat::tempFolder());
  EXPECT_TRUE(s.CarpetaTemporal().startsWith(tmp.tempFolder()));
}

TEST(Sistema, EjecutarShellOpensDocumentsFoldersAndWebPagesWithTheOpener) {
  testsupport::TempDir tmp;
  const QString out = tmp.file("abierto.txt");
  // The command carries an option of its own, which must reach the script as a separate argument
  // ahead of the target.
  ScopedEnv opener("ZQ_OPEN_COMMAND", QFile::encodeName(recorder(tmp, "abrir.sh", out)) + " --nuevo");
  const QString doc = tmp.write("mi informe.txt", "hola");
  const plat::Sistema s;

  // Targets are normalised before the opener sees them: surrounding quotes go, a blank in a web
  // address becomes %20, the scheme is put in lower case and a file URL becomes a plain path.
  const struct {
    QString target;
    QString opened;
  } cases[] = {
      {"\"" + doc + "\"", doc},  // the quotes a caller puts around a name with blanks
      {tmp.path(), tmp.path()},
      {"https://example.com/a b?x=1", "https://example.com/a%20b?x=1"},
      {"HTTP://example.com", "http://example.com"},
      {QUrl::fromLocalFile(doc).toString(), doc},
  };
  for (const auto& c : cases) {
    // Without this, waitForLines would find the previous row's recording at once and compare
    // against it.
    QFile::remove(out);
    const qint64 r = s.EjecutarShell(0, "", c.target, "", "", 1);
    EXPECT_GT(r, 32) << c.target.toStdString();
    EXPECT_EQ(waitForLines(out), QStringList({"--nuevo", c.opened})) << c.target.toStdString();
  }
}

TEST(Sistema, EjecutarShellRefusesWhatItShouldNotOpen) {
  testsupport::TempDir tmp;
  const QString out = tmp.file("abierto.txt");
  ScopedEnv opener("ZQ_OPEN_COMMAND", QFile::encodeName(recorder(tmp, "abrir.sh", out)));
  const plat::Sistema s;
  // The result tells the refusals apart: 2 for an empty or missing target or an address without a
  // host, 31 for a scheme or verb that is not handled, and 3 for a working folder that does not
  // exist.
  const struct {
    QString target;
    QString verb;
    QString folder;
    qint64 expected;
  } cases[] = {
      {"", "", "", 2},
      {"  ", "", "", 2},
      {tmp.file("no existe.txt"), "", "", 2},
      {"javascript:alert(1)", "", "", 31},
      {"ftp://example.com/x", "", "", 31},
      {"mailto:a@b.c", "", "", 31},
      {"https://", "", "", 2},
      {tmp.path(), "print", "", 31},
      {tmp.path(), "", tmp.file("no/existe"), 3},
      {"-x", "", "", 2},  // never an option for the opener
  };
  for (const auto& c : cases)
    EXPECT_EQ(s.EjecutarShell(0, c.verb, c.target, "", c.folder, 1), c.expected) << c.target.toStdString();
  // The opener would have written this file, so its absence shows that the refusals came before
  // anything was started.
  EXPECT_FALSE(QFile::exists(out));

  // Overrides the same variable a second time. This object is destroyed before the first one, so
  // the two settings unwind in order.
  ScopedEnv none("ZQ_OPEN_COMMAND", QFile::encodeName(tmp.file("no-hay-abridor")));
  // The folder itself could be opened; the result is 31 because the opener command does not exist.
  EXPECT_EQ(s.EjecutarShell(0, "", tmp.path(), "", "", 1), 31);
}

TEST(Sistema, EjecutarShellStartsAProgramWithItsParametersAndGivesItsId) {
  testsupport::TempDir tmp;
  const QString out = tmp.file("args.txt");
  const QString program = recorder(tmp, "programa", out);
  const plat::Sistema s;
  // The parameters are split at blanks, with quotes holding a piece together, and no shell reads
  // them: "$HOME;x" arrives literally, neither expanded nor cut at the semicolon.
  const qint64 pid = s.EjecutarShell(0, "open", program, "uno \"dos tres\" $HOME;x", "", 1);
  EXPECT_GT(pid, 32);
  EXPECT_EQ(waitForLines(out), QStringList({"uno", "dos tres", "$HOME;x"}));

  // A document that merely has the execute bit goes to the opener instead.
  const QString opened = tmp.file("abierto.txt");
  ScopedEnv opener("ZQ_OPEN_COMMAND", QFile::encodeName(recorder(tmp, "abrir.sh", opened)));
  const QString doc = tmp.write("notas.txt", "texto");
  chmod(QFile::encodeName(doc).constData(), 0700);
  EXPECT_GT(s.EjecutarShell(0, "", doc, "", "", 1), 32);
  EXPECT_EQ(waitForLines(opened), QStringList({doc}));
}

// Entry boxes of a window, shown offscreen.
class EntryBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* layout = new QVBoxLayout(&window_);
    for (int i = 0; i < 4; ++i) {
      // The window owns the boxes and deletes them with itself; boxes_ only borrows the pointers.
      boxes_[i] = new QLineEdit(&window_);
      boxes_[i]->setObjectName(QStringLiteral("TxtFields%1").arg(i));
      layout->addWidget(boxes_[i]);
    }
    boxes_[0]->setProperty("DataField", "DESTINO_BCK");
    // Box 1 alone carries the hour tag, and box 2 gets no DataField at all, which the lookup test
    // relies on.
    boxes_[1]->setProperty("DataField", "HoraLunes");
    boxes_[1]->setProperty("Tag", "FMTHORA");
    boxes_[3]->setProperty("DataField", "HoraMartes");
    window_.show();
    // Qt reports a focus widget only inside the active window, so the focus checks need this and
    // the wait below.
    QApplication::setActiveWindow(&window_);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }
  QWidget window_;
  QLineEdit* boxes_[4] = {};
  const plat::Controles c_{};
};

TEST_F(EntryBoxes, EntryKeysMoveTheFocusAlongTheChain) {
  // Both plain character codes (13, 9) and Qt key values are accepted, since callers may hold
  // either.
  EXPECT_TRUE(c_.EsTeclaAvance(13));
  EXPECT_TRUE(c_.EsTeclaAvance(9));
  EXPECT_TRUE(c_.EsTeclaAvance(Qt::Key_Return));
  EXPECT_TRUE(c_.EsTeclaAvance(Qt::Key_Enter));
  EXPECT_TRUE(c_.EsTeclaAvance(Qt::Key_Tab));
  EXPECT_FALSE(c_.EsTeclaAvance(Qt::Key_A));
  EXPECT_FALSE(c_.EsTeclaAvance(Qt::Key_Escape));

  boxes_[2]->setEnabled(false);
  boxes_[0]->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), boxes_[0]);
  c_.Avanzar(13);
  EXPECT_EQ(QApplication::focusWidget(), boxes_[1]);
  c_.Avanzar(Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), boxes_[3]);  // the disabled box is passed over
  c_.Avanzar(Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), boxes_[0]);  // round to the first
  // Up and Backtab walk backwards: from the first box round to the last, and then past the
  // disabled box 2 to box 1.
  c_.Avanzar(Qt::Key_Up);
  EXPECT_EQ(QApplication::focusWidget(), boxes_[3]);
  c_.Avanzar(Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), boxes_[1]);
}

TEST_F(EntryBoxes, HourFilterKeepsTheShapeHhNn) {
  // What counts is the text the key would produce, not the key alone. A 3 after "08" would make
  // "083" and is refused, while a colon makes "08:" and passes. Typing 1 at the end of "08:30" is
  // refused, but with everything selected it replaces the text and passes. A colon at position 1
  // of "830" gives "8:30".
  struct Case {
    const char* text;
    int cursor;  // -1: the whole text selected
    char typed;
    bool passes;
  } cases[] = {
      {"", 0, '0', true},    {"0", 1, '8', true},      {"08", 2, '3', false},   {"08", 2, ':', true},
      {"08:", 3, '3', true}, {"08:30", 5, '1', false}, {"08:3", 4, ':', false}, {"", 0, 'a', false},
      {"1", 1, '.', false},  {"08:30", -1, '1', true}, {"830", 1, ':', true},   {"8:30", 0, '1', true},
  };
  for (const Case& c : cases) {
    boxes_[1]->setText(c.text);
    if (c.cursor < 0) boxes_[1]->selectAll();
    else boxes_[1]->setCursorPosition(c.cursor);
    int code = c.typed;
    // The key code goes in and out through the same variable: it is set to 0 when the key is to be
    // swallowed and otherwise left alone.
    c_.FiltrarTecla(boxes_[1], code);
    EXPECT_EQ(code, c.passes ? c.typed : 0) << c.text << " + " << c.typed;
  }
  // Editing keys always pass; boxes without the tag take anything.
  for (int code : {8, 13, 22}) {
    int k = code;
    c_.FiltrarTecla(boxes_[1], k);
    EXPECT_EQ(k, code);
  }
  int k = 'a';
  c_.FiltrarTecla(boxes_[0], k);
  EXPECT_EQ(k, 'a');
  // The tag is compared without regard to case and read on each call, so the box that accepted the
  // letter just before now refuses it.
  boxes_[0]->setProperty("Tag", "fmthora");
  c_.FiltrarTecla(boxes_[0], k);
  EXPECT_EQ(k, 0);
}

TEST_F(EntryBoxes, IndiceCampoFindsTheBoxByItsDataField) {
  // The null entry is skipped but keeps its place, so the result remains an index into the
  // caller's list: HoraMartes is at 4, not 3.
  const QList<QWidget*> controls = {boxes_[0], boxes_[1], nullptr, boxes_[2], boxes_[3]};
  EXPECT_EQ(c_.IndiceCampo("DESTINO_BCK", controls), 0);
  EXPECT_EQ(c_.IndiceCampo("horalunes", controls), 1);
  EXPECT_EQ(c_.IndiceCampo("HoraMartes", controls), 4);
  EXPECT_EQ(c_.IndiceCampo("HoraDomingo", controls), -1);
  // Box 2 has no DataField, and an empty name must not match it.
  EXPECT_EQ(c_.IndiceCampo("", controls), -1);
  EXPECT_EQ(c_.IndiceCampo("DESTINO_BCK", {}), -1);
}

TEST(DialogoArchivos, FilterAndNoDialogWithoutAPerson) {
  // The input alternates descriptions and patterns, split at "|". Semicolons between patterns
  // become blanks, pairs are joined with ";;", and a description with no pattern after it yields
  // no filter.
  const struct {
    const char* filtro;
    const char* qt;
  } cases[] = {
      {"Base de Datos de Microsoft Access |*.MDB", "Base de Datos de Microsoft Access (*.MDB)"},
      {"Copias|*.bak;*.zip|Todos|*.*", "Copias (*.bak *.zip);;Todos (*.*)"},
      {"", ""},
      {"Solo descripcion", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::qtNameFilter(c.filtro), c.qt) << c.filtro;

  plat::ScopedScriptedPrompter s;
  plat::DialogoArchivos d;
  d.TituloDialogo = "Buscar Base de Datos";
  d.Filtro = "Base de Datos de Microsoft Access |*.MDB";
  d.NombreArchivo = "previo.mdb";
  d.MostrarAbrir();
  EXPECT_TRUE(d.FueCancelado);
  // A cancelled dialog leaves the earlier file name in place, so callers must look at FueCancelado
  // and not at whether the name is empty.
  EXPECT_EQ(d.NombreArchivo, "previo.mdb");
}
