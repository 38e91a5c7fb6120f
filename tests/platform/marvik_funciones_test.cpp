/*
 * Feeds tables of inputs to the text, number, code and path helpers behind gLibFunciones() and
 * compares exact results, printing the input of a failing row. Each helper is called with plain
 * values and keeps nothing between rows that the tests rely on. The closing tests differ:
 * DialogoError takes its answers from a scripted prompter's queue, and the Entorno test checks a
 * settable folder and that the global accessors keep returning the same objects.
 */
#include "platform/marvik.h"
#include "platform/folders.h"
#include "platform/prompts.h"
#include "support/scripted_prompter.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStorageInfo>

using plat::gLibFunciones;

// Pads with blanks on the right or cuts on the right until the width is met exactly. A width of
// zero or less gives empty text.
TEST(Funciones, LargoFijo) {
  const struct {
    const char* text;
    int width;
    const char* expected;
  } cases[] = {{"abc", 5, "abc  "}, {"abcdef", 3, "abc"}, {"abc", 3, "abc"}, {"", 2, "  "}, {"x", 0, ""}, {"x", -1, ""}};
  for (const auto& c : cases) EXPECT_EQ(gLibFunciones().LargoFijo(c.text, c.width), c.expected) << c.text << "/" << c.width;
  // The width counts characters, not UTF-8 bytes: this word has five characters in seven bytes, so
  // a byte count would add no blanks.
  EXPECT_EQ(gLibFunciones().LargoFijo(QStringLiteral("ñandú"), 7), QStringLiteral("ñandú  "));
}

TEST(Funciones, ValorNumericoReadsTheLeadingNumberAsCurrency) {
  // Reading stops at the first character that cannot continue the number, so "1.2.3" gives 1.2.
  // The result keeps four decimals, with halves going to the even digit: 0.00005 scaled by 10^4 is
  // 0.5 and becomes 0, 0.00015 is 1.5 and becomes 2, thus 0.0002, while 0.000051 is 0.51 and
  // becomes 1, thus 0.0001.
  const struct {
    const char* text;
    double expected;
  } cases[] = {
      {"", 0},
      {"   ", 0},
      {"abc", 0},
      {"12", 12},
      {" 12.5", 12.5},
      {"12,5", 12.5},
      {"-3.25", -3.25},
      {"+7", 7},
      {"083000", 83000},
      {"12abc", 12},
      {"1.2.3", 1.2},
      {".5", 0.5},
      {"1.23456", 1.2346},
      {"0.00005", 0},
      {"0.00015", 0.0002},
      {"0.000051", 0.0001},
      {"-0", 0},
      {"4294967295", 4294967295.0},
      // Fifteen digits beyond what fits once scaled by 10^4: no wrap-around.
      {"999999999999999", 999999999999999.0},
      {"-922337203685478", -922337203685478.0},
  };
  // Compares within a few units in the last place, since most decimal fractions have no exact
  // double. Zero and minus zero count as equal here.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(gLibFunciones().ValorNumerico(c.text), c.expected) << c.text;
}

TEST(Funciones, ValorEnteroRoundsHalfToEven) {
  // Both neighbours of a half are covered: 2.5 goes down to 2 and 3.5 goes up to 4. Always
  // rounding up would fail the first, cutting off the decimals the second.
  const struct {
    const char* text;
    long expected;
  } cases[] = {{"", 0}, {"7", 7}, {"-7", -7}, {"2.5", 2}, {"3.5", 4}, {"3,6", 4}, {"x", 0}};
  for (const auto& c : cases) EXPECT_EQ(gLibFunciones().ValorEntero(c.text), c.expected) << c.text;
}

TEST(Funciones, ValorCampoTurnsNullIntoEmptyText) {
  const auto& f = gLibFunciones();
  EXPECT_EQ(f.ValorCampo(QVariant()), QVariant(QString("")));
  EXPECT_EQ(f.ValorCampo(QVariant(QMetaType::fromType<int>())).toString(), "");
  // A null that carries the type int must come back as a text value, not as an int that merely
  // prints as nothing.
  EXPECT_EQ(f.ValorCampo(QVariant(QMetaType::fromType<int>())).typeId(), QMetaType::QString);
  EXPECT_EQ(f.ValorCampo(QVariant(5)), QVariant(5));
  EXPECT_EQ(f.ValorCampo(QVariant(QString("Ana"))), QVariant(QString("Ana")));
}

TEST(Funciones, ContarPalabras) {
  // A run of blanks and tabs separates words once, and blanks at the ends add none: " a  b\tc "
  // has three words.
  const struct {
    const char* text;
    int words;
  } cases[] = {{"", 0}, {"   ", 0}, {"LEN", 1}, {" a  b\tc ", 3}, {"SUM(x) AS y", 3}};
  for (const auto& c : cases) EXPECT_EQ(gLibFunciones().ContarPalabras(c.text), c.words) << c.text;
}

TEST(Funciones, QuitarCaracteresAndReemplazar) {
  const auto& f = gLibFunciones();
  // Each argument after the text is one more piece to remove, and the order of the rest is kept.
  EXPECT_EQ(f.QuitarCaracteres("a,b'c,d", ",", "'"), "abcd");
  EXPECT_EQ(f.QuitarCaracteres("a|b|c", "|"), "abc");
  EXPECT_EQ(f.QuitarCaracteres("x-y_z", "-", "_", "z"), "xy");
  // Empty pieces are ignored; they do not match between characters.
  EXPECT_EQ(f.QuitarCaracteres("abc", "", ""), "abc");

  EXPECT_EQ(f.Reemplazar("a|b|c", "|", ","), "a,b,c");
  EXPECT_EQ(f.Reemplazar("*ab*", "*", "%"), "%ab%");
  // Left to right without rescanning what was put in.
  EXPECT_EQ(f.ReemplazarTexto("SELECT * FROM V_MA_ARTICULOS", "V_MA_ARTICULOS", "VT_MA_ARTICULOS"),
            "SELECT * FROM VT_MA_ARTICULOS");
  // The first two letters become one "a" and the third is left over, giving "aa". Searching the
  // result again would shrink it to "a".
  EXPECT_EQ(f.Reemplazar("aaa", "aa", "a"), "aa");
  // An empty search text matches nowhere, so the input comes back whole.
  EXPECT_EQ(f.Reemplazar("abc", "", "x"), "abc");
  EXPECT_EQ(f.Reemplazar("1,5", ",", "."), "1.5");
  EXPECT_EQ(f.Reemplazar("Abc", "a", "x"), "Abc");  // letter case counts
}

TEST(Funciones, FormatoCodigo) {
  // Outer blanks are trimmed first, then blanks are added on the left up to the width, which is
  // four when none is given. A code longer than the width is kept whole, unlike in LargoFijo, so
  // two long codes cannot become equal by being cut.
  const struct {
    const char* code;
    std::optional<int> width;
    const char* expected;
  } cases[] = {
      {"1", std::nullopt, "   1"},
      {" 12 ", std::nullopt, "  12"},
      {"1", 4, "   1"},
      {"ABCD", 4, "ABCD"},
      {"ABCDEF", 4, "ABCDEF"},
      {"", std::nullopt, "    "},
      {"  ", 4, "    "},
      {"7", 25, "                        7"},
      {"ART-01", 25, "                   ART-01"},
  };
  for (const auto& c : cases) EXPECT_EQ(gLibFunciones().FormatoCodigo(c.code, c.width), c.expected) << c.code;
  // The same code in any spacing gives the same form, so comparisons match.
  EXPECT_EQ(gLibFunciones().FormatoCodigo(" 5"), gLibFunciones().FormatoCodigo("5  ", 4));
}

TEST(Funciones, BarraFinal) {
  // Slashes and backslashes at the end collapse into one slash, while those inside the path stay
  // as written. Empty text stays empty, since adding a slash would turn it into the root folder.
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {{"/a/b", "/a/b/"},     {"/a/b/", "/a/b/"}, {"/a/b//", "/a/b/"},     {"/a/b\\", "/a/b/"},
               {"C:\\x\\", "C:\\x/"}, {"/", "/"},         {"carpeta", "carpeta/"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(gLibFunciones().BarraFinal(c.path), c.expected) << c.path;
}

TEST(Funciones, PartirRuta) {
  // The split falls after the last separator of either kind, which stays with the folder. The
  // extension is what follows the last point of the file name, so "copia.tar.gz" gives "gz", but a
  // point that only opens the name, as in ".perfil", gives none.
  const struct {
    const char* path;
    const char* folder;
    const char* file;
    const char* extension;
  } cases[] = {
      {"/a/b/copia.bak", "/a/b/", "copia.bak", "bak"},
      {"/a/b/", "/a/b/", "", ""},
      {"/a/b", "/a/", "b", ""},
      {"copia.tar.gz", "", "copia.tar.gz", "gz"},
      {"/home/u/.perfil", "/home/u/", ".perfil", ""},
      {"C:\\Backups\\base.bak", "C:\\Backups\\", "base.bak", "bak"},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    QString folder, file, extension;
    gLibFunciones().PartirRuta(c.path, &folder, &file, &extension);
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(file, c.file) << c.path;
    EXPECT_EQ(extension, c.extension) << c.path;
  }
}

TEST(Funciones, PartirRutaDriveIsTheVolumeOfTheNearestExistingFolder) {
  testsupport::TempDir tmp;
  const QString root = QStorageInfo(tmp.path()).rootPath();
  ASSERT_FALSE(root.isEmpty());
  // The last two paths do not exist, so the lookup has to climb to the temporary folder, once past
  // slashes and once past backslashes.
  for (const QString& p : {tmp.path(), tmp.path() + "/no/existe/aun.bak", tmp.path() + "\\x\\y"}) {
    QString folder, drive;
    // Outputs the caller does not want are passed as null and skipped.
    gLibFunciones().PartirRuta(p, &folder, nullptr, nullptr, &drive);
    EXPECT_EQ(drive, root) << p.toStdString();
  }
  QString drive;
  gLibFunciones().PartirRuta("D:\\Backups\\x", nullptr, nullptr, nullptr, &drive);
  // A drive letter is returned as written instead of being looked up as a mounted volume.
  EXPECT_EQ(drive, "D:");
  // drive still holds "D:" from the call above, so this also shows that an empty path clears the
  // output.
  gLibFunciones().PartirRuta("", nullptr, nullptr, nullptr, &drive);
  EXPECT_EQ(drive, "");
}

TEST(Funciones, DialogoErrorAsksThroughThePrompter) {
  plat::ScopedScriptedPrompter s;
  s->queueAnswer(plat::vbRetry);
  s->queueAnswer(plat::vbIgnore);
  plat::VbError e{3704, "La operación no está permitida", "DB_Dll"};
  EXPECT_EQ(gLibFunciones().DialogoError(e, std::nullopt, "EjecutarBackupBase"), plat::vbRetry);
  ASSERT_EQ(s->asked().size(), 1u);
  const plat::PromptRecord& r = s->asked().front();
  // This is the style used when the caller passes none; the next call gives its own and replaces
  // it entirely.
  EXPECT_EQ(r.style, plat::vbAbortRetryIgnore | plat::vbCritical);
  EXPECT_TRUE(r.text.contains("3704"));
  EXPECT_TRUE(r.text.contains("La operación no está permitida"));
  EXPECT_TRUE(r.text.contains("EjecutarBackupBase"));
  // The queued answer is handed back as it is, although a Yes/No box has no such button.
  EXPECT_EQ(gLibFunciones().DialogoError(e, plat::vbYesNo), plat::vbIgnore);
  EXPECT_EQ(s->asked().back().style, plat::vbYesNo);
  // Nothing queued: the safe answer, which makes the caller leave.
  EXPECT_EQ(gLibFunciones().DialogoError(e), plat::vbAbort);
}

TEST(Entorno, KeepsTheFolderAndGlobalsLiveForTheRun) {
  testsupport::TempDir tmp(true);
  plat::Entorno e;
  EXPECT_EQ(e.Carpeta(), plat::programFolder());
  e.AsignarCarpeta("/opt/suite/");
  EXPECT_EQ(e.Carpeta(), "/opt/suite/");
  // Compares addresses: every caller must reach the same object, or a folder set through one would
  // not be seen through another.
  EXPECT_EQ(&plat::gLibFunciones(), &plat::gLibFunciones());
  EXPECT_EQ(&plat::gLibEntorno(), &plat::gLibEntorno());
}
