/*
 * Checks how text files are split into lines, decoded, read, written and appended to. Splitting
 * and decoding are tested first on memory alone, then together through files in a temporary
 * folder. Reading takes UTF-8 only when the mark is there and the bytes are valid, and
 * Windows-1252 otherwise; line and text writes give Windows-1252. Failures come back as an empty
 * or false result, with the reason in a VbError whose number tells the cases apart.
 */
#include "platform/textfile.h"

#include "platform/vb.h"
#include "support/child_run.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>

using namespace plat;

namespace {

// Builds the expected lines from UTF-8 literals. No items means no lines, which differs from one
// empty item, a single empty line.
QStringList L(std::initializer_list<const char*> items) {
  QStringList out;
  for (const char* s : items) out.append(QString::fromUtf8(s));
  return out;
}

}  // namespace

TEST(TextFile, SplitLinesTable) {
  struct Case {
    const char* name;
    const char* text;
    LineEnds ends;
    QStringList lines;
  };
  // CrLf breaks at the pair alone, CrLfOrCr also at a lone CR, and Any at a lone LF too. For x CR
  // CR LF y, CrLfOrCr ends "x" at the first CR and an empty line at the pair, while CrLf leaves
  // the first CR inside "x". A break at the end of the text opens no further line.
  const Case cases[] = {
      {"empty", "", LineEnds::Any, {}},
      {"one line, no break", "abc", LineEnds::Any, L({"abc"})},
      {"trailing CRLF adds no line", "a\r\nb\r\n", LineEnds::CrLfOrCr, L({"a", "b"})},
      {"last line without break kept", "a\r\nb", LineEnds::CrLfOrCr, L({"a", "b"})},
      {"lone CR ends a line", "a\rb\rc", LineEnds::CrLfOrCr, L({"a", "b", "c"})},
      {"lone LF stays in Line Input mode", "a\nb\r\nc", LineEnds::CrLfOrCr, L({"a\nb", "c"})},
      {"lone LF ends a line in Any mode", "a\nb\r\nc\rd", LineEnds::Any, L({"a", "b", "c", "d"})},
      {"CR CR LF is an empty line after", "x\r\r\ny", LineEnds::CrLfOrCr, L({"x", "", "y"})},
      {"CR CR LF at CR LF only keeps the CR", "x\r\r\ny", LineEnds::CrLf, L({"x\r", "y"})},
      {"lone CR stays at CR LF only", "a\rb\r\nc", LineEnds::CrLf, L({"a\rb", "c"})},
      {"only a break gives one empty line", "\r\n", LineEnds::CrLfOrCr, L({""})},
      {"blank lines kept", "\r\n\r\na", LineEnds::CrLfOrCr, L({"", "", "a"})},
      {"LF CR is two breaks in Any mode", "a\n\rb", LineEnds::Any, L({"a", "", "b"})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(splitLines(QString::fromUtf8(c.text), c.ends), c.lines) << c.name;
  }
}

// The literals are cut after the mark because a hex escape takes every hex digit that follows: the
// "a" would otherwise become part of \xBF.
TEST(TextFile, DecodeHonoursUtf8MarkOnlyWhenValid) {
  // "ñ" as UTF-8 after a mark; as Windows-1252 without one.
  EXPECT_EQ(decodeText(QByteArray("\xEF\xBB\xBF"
                                  "a\xC3\xB1")),
            QStringLiteral("añ"));
  // F1 alone is no valid UTF-8 but is "ñ" in Windows-1252.
  EXPECT_EQ(decodeText(QByteArray("a\xF1")), QStringLiteral("añ"));
  // The mark followed by bytes that are not UTF-8: the whole file is
  // Windows-1252, nothing is replaced by U+FFFD.
  EXPECT_EQ(decodeText(QByteArray("\xEF\xBB\xBF"
                                  "a\xF1")),
            QStringLiteral("ï»¿añ"));
  // Readers that strip the mark themselves see it as three characters.
  EXPECT_EQ(decodeText(QByteArray("\xEF\xBB\xBF"
                                  "GO"),
                       TextEncoding::Cp1252),
            QStringLiteral("ï»¿GO"));
}

TEST(TextFile, ReadLinesFromFiles) {
  testsupport::TempDir tmp;
  struct Case {
    const char* name;
    QByteArray bytes;
    QStringList lines;
  };
  // Byte 80 is the euro sign in Windows-1252 but a control character in Latin-1, so the cp1252
  // case tells the two apart. The mixed case has all three kinds of break in one file.
  const Case cases[] = {
      {"crlf.txt", QByteArray("uno\r\ndos\r\n"), L({"uno", "dos"})},
      {"cr.txt", QByteArray("uno\rdos"), L({"uno", "dos"})},
      {"mixed.txt", QByteArray("uno\r\ndos\rtres\ncuatro"), L({"uno", "dos", "tres", "cuatro"})},
      {"bom.txt",
       QByteArray("\xEF\xBB\xBF"
                  "a\xC3\xB1o\r\nb"),
       L({"año", "b"})},
      {"cp1252.txt", QByteArray("a\xF1o \x80\r\n"), L({"año €"})},
      {"empty.txt", QByteArray(), L({})},
  };
  for (const auto& c : cases) {
    const QString path = tmp.write(QString::fromLatin1(c.name), c.bytes);
    VbError err;
    const auto lines = readLines(path, LineEnds::Any, &err);
    // Must be an ASSERT, since the next line dereferences the result; the message carries the read
    // error.
    ASSERT_TRUE(lines.has_value()) << c.name << " " << err.description.toStdString();
    EXPECT_EQ(*lines, c.lines) << c.name;
  }
}

TEST(TextFile, ReadErrorsCarryFileErrorNumbers) {
  testsupport::TempDir tmp;
  VbError err;
  // The folder exists and only the file is missing, which gives a different number from the
  // missing folder further down. The same err serves all three reads, so each failure has to
  // overwrite the last.
  EXPECT_FALSE(readLines(tmp.file("missing.txt"), LineEnds::Any, &err));
  EXPECT_EQ(err.number, vb::kErrFileNotFound);
  EXPECT_EQ(err.description, QStringLiteral("File not found"));
  EXPECT_FALSE(readText(tmp.file("no/such/folder/x.txt"), &err));
  EXPECT_EQ(err.number, vb::kErrPathNotFound);
  EXPECT_FALSE(readBytes(tmp.path(), &err));  // a folder
  EXPECT_EQ(err.number, vb::kErrPathFileAccess);
}

TEST(TextFile, WriteLinesIsCp1252WithCrLf) {
  testsupport::TempDir tmp;
  const QString path = tmp.file("out.txt");
  // Covers a character from each group: Ñ and € have one byte in Windows-1252 (D1 and 80), while Ω
  // has none and becomes "?". The empty string still writes its CR LF.
  ASSERT_TRUE(writeLines(path, {QStringLiteral("AÑO €"), QString(), QStringLiteral("Ω")}));
  EXPECT_EQ(tmp.read("out.txt"), QByteArray("A\xD1O \x80\r\n\r\n?\r\n"));
  // Written anew: a shorter content replaces the longer one.
  ASSERT_TRUE(writeLines(path, {QStringLiteral("x")}));
  EXPECT_EQ(tmp.read("out.txt"), QByteArray("x\r\n"));
  // Read back with the same rules: the same lines.
  EXPECT_EQ(readLines(path, LineEnds::CrLfOrCr).value(), QStringList{QStringLiteral("x")});
}

// Unlike writeLines, writeText adds and repairs nothing: the doubled CR before the LF must reach
// the file as it is.
TEST(TextFile, WriteTextKeepsLineEndsAsGiven) {
  testsupport::TempDir tmp;
  ASSERT_TRUE(writeText(tmp.file("t.cmd"), QStringLiteral("@ECHO OFF\r\r\nCD x\r\n")));
  EXPECT_EQ(tmp.read("t.cmd"), QByteArray("@ECHO OFF\r\r\nCD x\r\n"));
}

TEST(TextFile, AtomicWriteReportsMissingFolder) {
  testsupport::TempDir tmp;
  VbError err;
  EXPECT_FALSE(writeBytesAtomically(tmp.file("nofolder/x.txt"), "x", &err));
  EXPECT_EQ(err.number, vb::kErrPathNotFound);
  // Here the path exists but is a folder, so the number is that of an access error, not of a
  // missing path.
  EXPECT_FALSE(writeBytesAtomically(tmp.path(), "x", &err));  // a folder
  EXPECT_EQ(err.number, vb::kErrPathFileAccess);
}

TEST(TextFile, AtomicWriteRefusedKeepsOldContent) {
  // A read-only folder with a read-only file: nothing can be written, the
  // old content stays.
  if (!testsupport::runsHere(testsupport::Child::UnprivilegedAccount)) return;
  testsupport::TempDir tmp;
  VbError err;
  const QString file = tmp.write("ro/keep.txt", "old");
  chmod(QFile::encodeName(file).constData(), 0444);
  // Without write permission on the folder no temporary file can be created or renamed in it, and
  // 0444 on the file rules out writing in place.
  chmod(QFile::encodeName(tmp.file("ro")).constData(), 0555);
  EXPECT_FALSE(writeBytesAtomically(file, "new", &err));
  EXPECT_EQ(err.number, vb::kErrPermissionDenied);
  EXPECT_EQ(tmp.read("ro/keep.txt"), QByteArray("old"));
  // Files can be removed only from a folder that is writable, so the permission comes back before
  // tmp is cleaned up.
  chmod(QFile::encodeName(tmp.file("ro")).constData(), 0755);
}

TEST(TextFile, AppendCreatesThenAppends) {
  testsupport::TempDir tmp;
  const QString path = tmp.file("log.txt");
  ASSERT_TRUE(appendLine(path, QStringLiteral("uno")));
  // appendText adds no line end, so the empty appendLine after it completes this line: "dós" and
  // then CR LF, not an extra blank line.
  ASSERT_TRUE(appendText(path, QStringLiteral("dós")));
  ASSERT_TRUE(appendLine(path, QString()));
  EXPECT_EQ(tmp.read("log.txt"), QByteArray("uno\r\nd\xF3s\r\n"));
  VbError err;
  // Appending creates a missing file, as the first call showed, but not a missing folder.
  EXPECT_FALSE(appendLine(tmp.file("none/log.txt"), QStringLiteral("x"), &err));
  EXPECT_EQ(err.number, vb::kErrPathNotFound);
}
