/*
 * Turns a raw batch line into a command word, arguments and redirections in two steps that share
 * no state. The caller runs expandVariables first and gives its result to parseLine, which passes
 * the text after the command word to splitArguments. Because values are substituted before
 * parsing, a quote, blank or ">" inside a value acts as syntax. Quotes are dropped from the
 * command, arguments and targets but stay in `rest`.
 */
#include "standins/batch/batchline.h"

namespace batch {

namespace {

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

}  // namespace

QString expandVariables(const QString& line, const VariableLookup& lookup, const QStringList& batchArgs) {
  QString out;
  out.reserve(line.size());
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line.at(i);
    if (c != u'%') {
      out.append(c);
      continue;
    }
    if (i + 1 >= line.size()) break;  // a lone "%" at the end is dropped
    const QChar n = line.at(i + 1);
    if (n == u'%') {
      out.append(u'%');
      ++i;
      continue;
    }
    // Tested before the search for a closing "%", and one digit only: "%12" is argument 1 followed
    // by "2". An index past the end of the list expands to nothing.
    if (n.isDigit()) {
      out.append(batchArgs.value(n.digitValue()));
      ++i;
      continue;
    }
    const qsizetype close = line.indexOf(u'%', i + 1);
    if (close < 0) continue;  // no closing "%": the "%" is dropped, the text stays
    const QString name = line.mid(i + 1, close - i - 1);
    if (const std::optional<QString> v = lookup(name.toUpper())) out.append(*v);
    i = close;
  }
  return out;
}

QStringList splitArguments(const QString& text) {
  QStringList out;
  QString cur;
  bool inQuotes = false, have = false;
  for (const QChar c : text) {
    if (c == u'"') {
      inQuotes = !inQuotes;
      have = true;
    } else if (!inQuotes && isBlank(c)) {
      if (have) out.append(cur);
      cur.clear();
      have = false;
    } else {
      cur.append(c);
      have = true;
    }
  }
  if (have) out.append(cur);
  return out;
}

ParsedLine parseLine(const QString& expanded) {
  ParsedLine p;
  qsizetype i = 0;
  const qsizetype n = expanded.size();
  while (i < n && (isBlank(expanded.at(i)) || expanded.at(i) == u'@')) {
    if (expanded.at(i) == u'@') p.quiet = true;
    ++i;
  }

  // Redirections outside quotes come out of the line; what is left keeps its
  // blanks (ECHO writes them).
  QString text;
  bool inQuotes = false;
  while (i < n) {
    const QChar c = expanded.at(i);
    if (c == u'"') inQuotes = !inQuotes;
    if (c != u'>' || inQuotes) {
      text.append(c);
      ++i;
      continue;
    }
    Redirection r;
    // A digit is a handle only when it stands alone: "DIR 2>e" redirects handle 2 and leaves "DIR
    // ", while "DIR a2>e" keeps "a2" and redirects handle 1.
    if (!text.isEmpty() && (text.back() == u'1' || text.back() == u'2') &&
        (text.size() == 1 || isBlank(text.at(text.size() - 2)))) {
      r.handle = text.back() == u'2' ? 2 : 1;
      text.chop(1);
    }
    ++i;
    if (i < n && expanded.at(i) == u'>') {
      r.append = true;
      ++i;
    }
    while (i < n && isBlank(expanded.at(i))) ++i;
    bool quoted = false;
    while (i < n) {
      const QChar t = expanded.at(i);
      if (t == u'"') {
        quoted = !quoted;
        ++i;
        continue;
      }
      if (!quoted && (isBlank(t) || t == u'>')) break;
      r.target.append(t);
      ++i;
    }
    // A ">" with no target is still taken out of the text but redirects nothing.
    if (!r.target.isEmpty()) p.redirections.append(r);
  }

  // The command word: up to the first blank outside quotes. "ECHO." and
  // "CD.." / "CD\" are the command glued to its text, as Windows reads them.
  qsizetype j = 0;
  while (j < text.size() && isBlank(text.at(j))) ++j;
  qsizetype start = j;
  bool q = false;
  while (j < text.size() && (q || !isBlank(text.at(j)))) {
    if (text.at(j) == u'"') q = !q;
    ++j;
  }
  QString word = text.mid(start, j - start);
  // Skips exactly one blank, so "ECHO   hi" with three blanks keeps two of them in `rest`.
  QString rest = j < text.size() ? text.mid(j + 1) : QString();
  const QString upper = word.toUpper();
  if (upper.startsWith(u"ECHO") && word.size() > 4 && (word.at(4) == u'.' || word.at(4) == u'/')) {
    rest = word.mid(5) + (j < text.size() ? text.mid(j) : QString());
    word = QStringLiteral("ECHO.");
  } else if (upper.startsWith(u"CD") && word.size() > 2 &&
             (word.at(2) == u'.' || word.at(2) == u'\\' || word.at(2) == u'/')) {
    // The separator stays in the text here, unlike for ECHO: "CD.." gives "CD" and "..", while
    // "ECHO.a b" gives "ECHO." and "a b".
    rest = word.mid(2) + (j < text.size() ? text.mid(j) : QString());
    word = word.left(2);
  }
  word.remove(u'"');
  p.command = word;
  p.commandUpper = word.toUpper();
  p.rest = rest;
  p.args = splitArguments(rest);
  return p;
}

}  // namespace batch
