// Taking batch lines apart: variables, redirections, the command word and
// its arguments, and the text that must stay text.
#include "standins/batch/batchline.h"

#include <gtest/gtest.h>

using batch::expandVariables;
using batch::parseLine;

namespace {

// An undefined name returns nullopt, which expands to nothing: "echo %UNDEFINED%." becomes "echo
// .". The comparisons are case-sensitive, so the "%errorlevel%" case passes only if
// expandVariables upper-cases the name before asking here.
std::optional<QString> vars(const QString& name) {
  if (name == u"ORIG") return QStringLiteral("\"C:\\bck dir\\X_LUNES.RAR\"");
  if (name == u"ERRORLEVEL") return QStringLiteral("0");
  if (name == u"PCT") return QStringLiteral("%ORIG%");
  return std::nullopt;
}

TEST(BatchLine, VariablesExpandOnceAsWindowsDoes) {
  struct Case {
    const char* line;
    const char* expanded;
  } cases[] = {
      {"COPY %ORIG% x", "COPY \"C:\\bck dir\\X_LUNES.RAR\" x"},
      {"echo %errorlevel% > Resultado.log", "echo 0 > Resultado.log"},
      {"echo %UNDEFINED%.", "echo ."},
      {"echo 100%%", "echo 100%"},
      {"echo %PCT%", "echo %ORIG%"},    // a value is never expanded again
      {"echo 50% off", "echo 50 off"},  // a lone % is dropped, the text stays
      {"echo %1-%2-%9", "echo uno-dos-"},
      {"echo end%", "echo end"},
  };
  // The list holds the positional arguments with the script's own name at index 0, so %1 is "uno"
  // and %2 is "dos"; %9 lies past its end and leaves nothing.
  for (const Case& c : cases)
    EXPECT_EQ(expandVariables(QString::fromUtf8(c.line), vars, {"f.cmd", "uno", "dos"}), QString::fromUtf8(c.expanded))
        << c.line;
}

TEST(BatchLine, RedirectionsComeOutOfTheLineAndKeepTheEchoedBlank) {
  const auto p = parseLine(QStringLiteral("echo 0 > Resultado.log"));
  EXPECT_EQ(p.commandUpper, QStringLiteral("ECHO"));
  EXPECT_EQ(p.rest, QStringLiteral("0 "));
  ASSERT_EQ(p.redirections.size(), 1);
  EXPECT_EQ(p.redirections[0].target, QStringLiteral("Resultado.log"));
  EXPECT_FALSE(p.redirections[0].append);
  // The 0 is separated from the ">" by a blank, so it stays echoed text and the handle defaults to
  // 1.
  EXPECT_EQ(p.redirections[0].handle, 1);

  // Here the 2 touches its ">" and becomes the handle, not an argument. Words after a redirection
  // still belong to the command, which is why b follows a in args.
  const auto q = parseLine(QStringLiteral("prog a >>\"log file.txt\" 2> err.txt b"));
  ASSERT_EQ(q.redirections.size(), 2);
  EXPECT_TRUE(q.redirections[0].append);
  EXPECT_EQ(q.redirections[0].target, QStringLiteral("log file.txt"));
  EXPECT_EQ(q.redirections[1].handle, 2);
  EXPECT_EQ(q.args, QStringList({"a", "b"}));
}

TEST(BatchLine, OperatorsOfAShellAreText) {
  struct Case {
    const char* line;
    // Compared as typed, unlike commandUpper; quotes around a program path are removed and its
    // blanks kept.
    const char* command;
    // An empty quoted argument counts: dropping it from the COPY case would move b into first
    // place.
    QStringList args;
  } cases[] = {
      {"ECHO a & del x", "ECHO", {"a", "&", "del", "x"}},
      {"ECHO a|b && c", "ECHO", {"a|b", "&&", "c"}},
      {"CD C:\\x^y\\`rm -rf z`", "CD", {"C:\\x^y\\`rm", "-rf", "z`"}},
      {"SQLcmd.EXE -U $(id) -P a;b", "SQLcmd.EXE", {"-U", "$(id)", "-P", "a;b"}},
      {"ECHO \"a > b\" x", "ECHO", {"a > b", "x"}},  // a quoted ">" is not a redirection
      {"\"C:\\Program Files\\RAR.EXE\" a -r x.rar", "C:\\Program Files\\RAR.EXE", {"a", "-r", "x.rar"}},
      {"  @  echo off", "echo", {"off"}},
      {"ECHO.", "ECHO.", {}},
      {"cd..", "cd", {".."}},
      {"COPY \"\" b", "COPY", {"", "b"}},
  };
  for (const Case& c : cases) {
    const auto p = parseLine(QString::fromUtf8(c.line));
    EXPECT_EQ(p.command, QString::fromUtf8(c.command)) << c.line;
    EXPECT_EQ(p.args, c.args) << c.line;
    EXPECT_TRUE(p.redirections.isEmpty()) << c.line;
  }
  EXPECT_TRUE(parseLine(QStringLiteral("@ECHO OFF")).quiet);
  EXPECT_FALSE(parseLine(QStringLiteral("ECHO OFF")).quiet);
}

}  // namespace
