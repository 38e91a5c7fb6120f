/*
 * Covers reading and writing INI settings at three levels: on bytes in memory, on files by path,
 * and through ArchivoIni, which finds bare names in the program folder. Reading ignores letter
 * case and takes the first match. Writing changes or adds one entry, leaves every other byte
 * alone, and refuses an entry that would not read back the same. The disk tests add what bytes
 * alone can't show: permissions, missing folders and files that can't be read.
 */
#include "platform/inifile.h"
#include "platform/marvik.h"

#include "support/child_run.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// One file that shows most of the reading rules at once.
const QByteArray kSample = "; comentario inicial\r\n"
                           "Suelta=antes de toda seccion\r\n"
                           "[PC1|JUAN]\r\n"
                           "  AvisoAlarma  =  1  \r\n"
                           "Comillas=\"  con blancos  \"\r\n"
                           "Simples='uno'\r\n"
                           "Desparejas=\"abc'\r\n"
                           "SoloComilla=\"\r\n"
                           "Vacia=\r\n"
                           "SinIgual\r\n"
                           ";Comentada=si\r\n"
                           "Igual=a=b\r\n"
                           "Repetida=primera\r\n"
                           "repetida=segunda\r\n"
                           "\r\n"
                           "[Otra]\r\n"
                           "Clave=otra\r\n"
                           "[pc1|juan]\r\n"
                           "Segunda=no se lee\r\n"
                           "AvisoAlarma=0\r\n"
                           "[  Espacios  ]\r\n"
                           "K=v\r\n"
                           "[Acentos]\r\n"
                           "Nombre=Jos\xE9 \x80\r\n";

// An empty optional means the key is not found, which differs from a key that is present with an
// empty value: "Vacia" and "SinIgual" expect "", while "Comentada" expects nothing.
struct ReadCase {
  const char* section;
  const char* key;
  std::optional<QString> expected;
};

// GoogleTest finds this overload by argument lookup and uses it to describe a failing parameter;
// otherwise it would dump the struct's raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << "[" << c.section << "] " << c.key; }

class IniRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, FollowsProfileRules) {
  const ReadCase& c = GetParam();
  EXPECT_EQ(plat::iniValue(kSample, QString::fromUtf8(c.section), QString::fromUtf8(c.key)), c.expected)
      << c.section << " / " << c.key;
}

// Quotes are removed only as a matching pair around the whole value, and blanks inside them
// survive: "Comillas" keeps its two on each side. "Desparejas" opens with one kind and closes with
// another, and "SoloComilla" has a single character that can't be both ends, so both keep their
// quotes. Only the first "=" separates, hence "a=b" for "Igual". The second [pc1|juan] section is
// not merged into the first, so its "Segunda" is not found and its "AvisoAlarma=0" has no effect.
// Entries before the first header belong to no section, not even to an empty name.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    ::testing::Values(
        ReadCase{"PC1|JUAN", "AvisoAlarma", QStringLiteral("1")},
        ReadCase{"pc1|juan", "avisoalarma", QStringLiteral("1")},      // case ignored
        ReadCase{" PC1|JUAN ", " AvisoAlarma ", QStringLiteral("1")},  // names trimmed
        ReadCase{"PC1|JUAN", "Comillas", QStringLiteral("  con blancos  ")},
        ReadCase{"PC1|JUAN", "Simples", QStringLiteral("uno")}, ReadCase{"PC1|JUAN", "Desparejas", QStringLiteral("\"abc'")},
        ReadCase{"PC1|JUAN", "SoloComilla", QStringLiteral("\"")}, ReadCase{"PC1|JUAN", "Vacia", QStringLiteral("")},
        ReadCase{"PC1|JUAN", "SinIgual", QStringLiteral("")}, ReadCase{"PC1|JUAN", ";Comentada", std::nullopt},
        ReadCase{"PC1|JUAN", "Comentada", std::nullopt}, ReadCase{"PC1|JUAN", "Igual", QStringLiteral("a=b")},
        ReadCase{"PC1|JUAN", "Repetida", QStringLiteral("primera")},  // first key wins
        ReadCase{"PC1|JUAN", "Segunda", std::nullopt},                // first section wins
        ReadCase{"PC1|JUAN", "Clave", std::nullopt}, ReadCase{"Otra", "Clave", QStringLiteral("otra")},
        ReadCase{"Espacios", "K", QStringLiteral("v")}, ReadCase{"Acentos", "Nombre", QStringLiteral("José €")},
        ReadCase{"", "Suelta", std::nullopt}, ReadCase{"NoExiste", "AvisoAlarma", std::nullopt}));

TEST(IniFile, LineEndsOfEveryKind) {
  // A lone carriage return also ends a line. The last entry, "z=3", has no line end at all and
  // must still be read.
  for (const QByteArray& eol : {QByteArray("\r"), QByteArray("\n"), QByteArray("\r\n")}) {
    const QByteArray bytes = "[A]" + eol + "x=1" + eol + "[B]" + eol + "y=2" + eol + "z=3";
    EXPECT_EQ(plat::iniValue(bytes, "A", "x"), QStringLiteral("1")) << eol.toHex().constData();
    // The key exists, but under [B]: the search must stop at the next header.
    EXPECT_EQ(plat::iniValue(bytes, "A", "y"), std::nullopt);
    EXPECT_EQ(plat::iniValue(bytes, "B", "y"), QStringLiteral("2"));
    EXPECT_EQ(plat::iniValue(bytes, "B", "z"), QStringLiteral("3"));
  }
}

TEST(IniFile, Utf8MarkedFile) {
  const QByteArray bytes = "\xEF\xBB\xBF[Sec]\r\nNombre=Jos\xC3\xA9\r\n";
  EXPECT_EQ(plat::iniValue(bytes, "Sec", "Nombre"), QStringLiteral("José"));
  // The leading mark decides the encoding for writing as well: "ñ" goes in as the two bytes C3 B1,
  // and the mark itself stays in front.
  const auto updated = plat::withIniValue(bytes, "Sec", "Otro", QStringLiteral("ñ"));
  ASSERT_TRUE(updated);
  EXPECT_EQ(*updated, QByteArray("\xEF\xBB\xBF[Sec]\r\nNombre=Jos\xC3\xA9\r\nOtro=\xC3\xB1\r\n"));
}

TEST(IniFile, WriteKeepsEveryOtherByte) {
  // The line ends are mixed on purpose, so any attempt to normalise them would show up as a
  // changed byte. Only a rewritten line loses its odd spacing: "  AvisoAlarma =  0 " becomes
  // "AvisoAlarma=1", but stays untouched when another key is written. Added lines end in CR LF,
  // and a last line without an end, such as "k=v", gets one first so the new entry does not run
  // into it.
  const QByteArray before = "; cabecera\n"
                            "[PC1|JUAN]\r"
                            "  AvisoAlarma =  0 \r\n"
                            "Otra=\"x\"\n"
                            "\r\n"
                            "[Siguiente]\r\n"
                            "k=v";
  struct Case {
    const char* section;
    const char* key;
    const char* value;
    QByteArray after;
  } cases[] = {
      // Existing key: its line changes, its spelling and line end stay.
      {"pc1|juan", "avisoalarma", "1", "; cabecera\n[PC1|JUAN]\rAvisoAlarma=1\r\nOtra=\"x\"\n\r\n[Siguiente]\r\nk=v"},
      // New key: after the section's last entry, before the blank line.
      {"PC1|JUAN", "Nueva", "dato",
       "; cabecera\n[PC1|JUAN]\r  AvisoAlarma =  0 \r\nOtra=\"x\"\nNueva=dato\r\n\r\n"
       "[Siguiente]\r\nk=v"},
      // New key in a last section whose last line has no line end.
      {"Siguiente", "n", "2",
       "; cabecera\n[PC1|JUAN]\r  AvisoAlarma =  0 \r\nOtra=\"x\"\n\r\n[Siguiente]\r\nk=v\r\nn=2\r\n"},
      // New section: appended at the end.
      {"PC2|ANA", "AvisoAlarma", "1",
       "; cabecera\n[PC1|JUAN]\r  AvisoAlarma =  0 \r\nOtra=\"x\"\n\r\n[Siguiente]\r\nk=v\r\n"
       "[PC2|ANA]\r\nAvisoAlarma=1\r\n"},
  };
  for (const Case& c : cases) {
    const auto after = plat::withIniValue(before, c.section, c.key, QString::fromUtf8(c.value));
    ASSERT_TRUE(after) << c.key;
    EXPECT_EQ(*after, c.after) << c.key;
    // Reading back with the names as passed in ties the writer to the reader's own rules.
    EXPECT_EQ(plat::iniValue(*after, c.section, c.key), QString::fromUtf8(c.value));
  }
}

TEST(IniFile, RefusesWhatWouldNotReadBack) {
  // Each refusal gives an empty optional. A line break in the value would start a [B] section,
  // "a=b" would read back as key "a" with value "b=v", "[x" would look like a header and ";x" like
  // a comment. This content has no UTF-8 mark, so the Chinese text has no representation in its
  // single-byte encoding.
  const QByteArray bytes = "[A]\r\nx=1\r\n";
  EXPECT_FALSE(plat::withIniValue(bytes, "A", "", "v"));
  EXPECT_FALSE(plat::withIniValue(bytes, "A", "x", "1\r\n[B]"));
  EXPECT_FALSE(plat::withIniValue(bytes, "A\nB", "x", "v"));
  EXPECT_FALSE(plat::withIniValue(bytes, "A", "a=b", "v"));
  EXPECT_FALSE(plat::withIniValue(bytes, "A", "[x", "v"));
  EXPECT_FALSE(plat::withIniValue(bytes, "A", ";x", "v"));
  EXPECT_FALSE(plat::withIniValue(bytes, "A", "x", QStringLiteral("中文")));
}

TEST(IniFile, FilesOnDisk) {
  testsupport::TempDir tmp;
  const QString path = tmp.file("sub.ini");
  // The file does not exist yet, so the default comes back; the write that follows creates it.
  EXPECT_EQ(plat::readIniValue(path, "A", "x", "defecto"), "defecto");
  ASSERT_TRUE(plat::writeIniValue(path, "A", "x", "1"));
  EXPECT_EQ(tmp.read("sub.ini"), QByteArray("[A]\r\nx=1\r\n"));
  // Section and key match in the other case, so the line is updated in place and the file keeps
  // its own spelling of both.
  ASSERT_TRUE(plat::writeIniValue(path, "a", "X", "2"));
  EXPECT_EQ(tmp.read("sub.ini"), QByteArray("[A]\r\nx=2\r\n"));
  EXPECT_EQ(plat::readIniValue(path, "A", "x", "d"), "2");
  EXPECT_EQ(plat::readIniValue(path, "A", "y", "d"), "d");

  // The file's permissions survive the atomic replacement.
  ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0640), 0);
  ASSERT_TRUE(plat::writeIniValue(path, "A", "x", "3"));
  struct stat st {};
  ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // A folder that does not exist cannot take the file; nothing is made.
  EXPECT_FALSE(plat::writeIniValue(tmp.file("no/existe.ini"), "A", "x", "1"));
  EXPECT_FALSE(QFileInfo::exists(tmp.file("no")));
}

TEST(IniFile, UnreadableFileIsNeverReplaced) {
  // Mode bits do not keep root from reading, so the closed-file half proves something only under
  // an ordinary account.
  if (!testsupport::runsHere(testsupport::Child::UnprivilegedAccount)) return;
  testsupport::TempDir tmp;
  // A folder where the file should be cannot be read as one.
  QDir().mkpath(tmp.file("carpeta.ini"));
  EXPECT_EQ(plat::readIniValue(tmp.file("carpeta.ini"), "A", "x", "d"), "d");
  EXPECT_FALSE(plat::writeIniValue(tmp.file("carpeta.ini"), "A", "x", "1"));
  EXPECT_TRUE(QFileInfo(tmp.file("carpeta.ini")).isDir());

  const QString path = tmp.write("cerrado.ini", "[A]\r\nx=1\r\n");
  // Writable but not readable: the new entry could be stored, but the existing ones could not be
  // carried over. The write must therefore fail rather than leave a file with only "y" in it.
  QFile::setPermissions(path, QFileDevice::WriteOwner);
  EXPECT_EQ(plat::readIniValue(path, "A", "x", "d"), "d");
  EXPECT_FALSE(plat::writeIniValue(path, "A", "y", "2"));
  // Read permission comes back only so that the content can be compared.
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  EXPECT_EQ(tmp.read("cerrado.ini"), QByteArray("[A]\r\nx=1\r\n"));
}

// The library's INI calls: bare names live in the program folder, found
// there whatever their letter case.
TEST(ArchivoIni, BareNameInProgramFolderAnyCase) {
  testsupport::TempDir tmp(true);
  plat::ArchivoIni ini;
  EXPECT_EQ(ini.LeerIni("rb774pz.ini", "PC|U", "AvisoAlarma", "0"), "0");
  // No spelling of this file exists yet, so the first write fixes the name on disk. The later
  // write under "rb774pz.ini" must reuse that file, since a second one would split the settings.
  ASSERT_TRUE(ini.GrabarIni("RB774pz.INI", "PC|U", "AvisoAlarma", "1"));
  EXPECT_TRUE(QFileInfo::exists(tmp.programFolder() + "/RB774pz.INI"));
  EXPECT_EQ(ini.LeerIni("rb774pz.ini", "pc|u", "avisoalarma", "0"), "1");
  ASSERT_TRUE(ini.GrabarIni("rb774pz.ini", "PC|U", "Otra", "x"));
  EXPECT_FALSE(QFileInfo::exists(tmp.programFolder() + "/rb774pz.ini"));
  EXPECT_EQ(ini.LeerIni("RB774PZ.INI", "PC|U", "Otra", ""), "x");
  // A path with a folder is used as given.
  const QString other = tmp.file("otro.ini");
  ASSERT_TRUE(ini.GrabarIni(other, "S", "k", "v"));
  EXPECT_EQ(ini.LeerIni(other, "S", "k", ""), "v");
}

}  // namespace
