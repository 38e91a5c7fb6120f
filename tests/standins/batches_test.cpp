// The command-line client's reading of a script: bytes to text, text to
// batches at its GO lines.
#include "standins/sqlcmd/batches.h"

#include "platform/cp1252.h"

#include <gtest/gtest.h>

namespace {

QString describe(const QList<sqlcmd::Batch>& batches) {
  QStringList out;
  for (const sqlcmd::Batch& b : batches) out << QStringLiteral("[%1]x%2").arg(b.text).arg(b.repeat);
  return out.join(u' ');
}

TEST(Batches, AScriptIsCutAtItsGoLines) {
  struct Case {
    const char* script;
    const char* batches;
  };
  const Case cases[] = {
      {"SELECT 1", "[SELECT 1]x1"},
      {"SELECT 1\r\nGO\r\nSELECT 2\r\n", "[SELECT 1]x1 [SELECT 2\n]x1"},
      {"a\n  go  \nb\nGo 3\n", "[a]x1 [b]x3"},
      {"a\nGO\nGO\n\n  \nGO\nb", "[a]x1 [b]x1"},
      // Only a line that is GO alone (with a count) ends a batch.
      {"SELECT 'GO'\nGOTO fin\ngo 0\nGO x\n", "[SELECT 'GO'\nGOTO fin\ngo 0\nGO x\n]x1"},
      {"a\nGO 999999999\n", "[a]x999999999"},
      {"a\nGO 1000000000\n", "[a\nGO 1000000000\n]x1"},
      {"", ""},
      // Each line loses one CR of its end, no other: inside a line, a second
      // one before the LF, the last line's without LF.
      {"SELECT 'a\rb'\r\nGO\r\nSELECT 1\r\r\nGO\r\nSELECT 2\r", "[SELECT 'a\rb']x1 [SELECT 1\r]x1 [SELECT 2]x1"},
      {"\r\nGO\r\n\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(describe(sqlcmd::splitBatches(QString::fromUtf8(c.script))).toStdString(), c.batches);
  }
}

TEST(Batches, ScriptBytesAreReadByTheirMarkElseUtf8ElseWindows1252) {
  struct Case {
    QByteArray bytes;
    QString text;
  };
  const Case cases[] = {
      {QByteArray("\xEF\xBB\xBF") + "PRINT 'ñ'", QStringLiteral("PRINT 'ñ'")},
      {QByteArray("\xFF\xFE", 2) + QByteArray("P\0R\0", 4), QStringLiteral("PR")},
      {QByteArray("\xFE\xFF", 2) + QByteArray("\0P\0R", 4), QStringLiteral("PR")},
      {"PRINT 'ñ'", QStringLiteral("PRINT 'ñ'")},
      {plat::toCp1252(QStringLiteral("PRINT 'canción €'")), QStringLiteral("PRINT 'canción €'")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.toHex().toStdString());
    EXPECT_EQ(sqlcmd::decodeScript(c.bytes).toStdString(), c.text.toStdString());
  }
}

}  // namespace
