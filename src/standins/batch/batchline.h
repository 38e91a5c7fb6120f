#pragma once
// One line of a Windows batch file, taken apart the way the Windows command
// interpreter does it for the few commands the suite's batch files use:
// variables expanded first (once, so a value holding "%" is never expanded
// again), then the redirections outside quotes removed, then the command
// word and its arguments split at blanks outside quotes.
//
// Only "%VAR%", "%%", "%0".."%9", "> file", ">> file" and "n> file" have a
// meaning here. "&", "|", "&&", "^", backquotes and "$(...)" are plain text:
// nothing of a line is ever handed to a shell, so a hostile name can at worst
// become an odd argument, never a second command.

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace batch {

// Looks up a variable by its upper-case name; nullopt-like empty optional is
// "not defined" (an undefined variable expands to nothing in a batch file).
using VariableLookup = std::function<std::optional<QString>(const QString& upperName)>;

// Expands "%NAME%" (any letter case), "%%" and "%0".."%9" (`batchArgs`, where
// index 0 is the batch file itself). A "%" with no closing "%" is dropped, as
// the Windows interpreter does inside batch files.
QString expandVariables(const QString& line, const VariableLookup& lookup, const QStringList& batchArgs = {});

struct Redirection {
  int handle = 1;       // 1 standard output, 2 standard error
  bool append = false;  // ">>"
  QString target;       // as written, quotes removed
};

struct ParsedLine {
  bool quiet = false;    // the line began with "@"
  QString command;       // the command word as written, quotes removed
  QString commandUpper;  // upper case, for comparing with internal commands
  QString rest;          // the text after the command word (redirections removed, leading blank kept off)
  QStringList args;      // `rest` split at blanks outside quotes, quotes removed
  QList<Redirection> redirections;
  bool empty() const { return command.isEmpty(); }
};

// Parses one already-expanded line (no line end). Never fails: anything odd
// ends up as text in the command or its arguments.
ParsedLine parseLine(const QString& expanded);

// Splits text at blanks and tabs outside double quotes; quotes are removed.
// A quoted empty text ("") gives an empty argument.
QStringList splitArguments(const QString& text);

}  // namespace batch
