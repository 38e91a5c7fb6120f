#include "standins/sqlserver/lexer.h"

#include <cstring>

namespace sqlsrv::detail {

// (Both run for every token the parser looks at: the cheap tests first.)
bool Token::isWord(const char* upper) const {
  if (type != Tok::Word) return false;
  const QLatin1String w(upper);
  return text.size() == w.size() && text.compare(w, Qt::CaseInsensitive) == 0;
}

bool Token::isOp(const char* op) const {
  if (type != Tok::Op) return false;
  const qsizetype n = qsizetype(std::strlen(op));
  if (text.size() != n) return false;
  for (qsizetype k = 0; k < n; ++k)
    if (text.at(k).unicode() != static_cast<unsigned char>(op[k])) return false;
  return true;
}

namespace {

bool isNameStart(QChar c) { return c.isLetter() || c == u'_' || c == u'#'; }

bool isNamePart(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'#' || c == u'$' || c == u'@'; }

// Reads text from `from` up to the closing character, where a doubled closer
// stands for one ('It''s', [a]]b], "a""b"). Counts the line breaks it passes.
// Returns the position after the closer, or -1 when the text never closes.
int readDelimited(const QString& s, int from, QChar closer, QString& value, int& line) {
  const int n = static_cast<int>(s.size());
  int j = from;
  // Most texts hold no doubled closer and no line break: taken whole.
  const qsizetype close = s.indexOf(closer, from);
  if (close >= 0 && (close + 1 >= n || s.at(close + 1) != closer)) {
    const QStringView body = QStringView(s).mid(from, close - from);
    if (!body.contains(u'\n')) {
      value += body;
      return static_cast<int>(close) + 1;
    }
  }
  while (j < n) {
    const QChar d = s.at(j);
    if (d == closer) {
      if (j + 1 < n && s.at(j + 1) == closer) {
        value += closer;
        j += 2;
        continue;
      }
      return j + 1;
    }
    if (d == u'\n') ++line;
    value += d;
    ++j;
  }
  return -1;
}

// The text of a one-character operator: the common ones shared, not made
// anew for each of the many in a long list.
QString singleOp(QChar c) {
  switch (c.unicode()) {
    case u'(': return QStringLiteral("(");
    case u')': return QStringLiteral(")");
    case u',': return QStringLiteral(",");
    case u'.': return QStringLiteral(".");
    case u';': return QStringLiteral(";");
    case u'=': return QStringLiteral("=");
    default: return QString(c);
  }
}

}  // namespace

LexResult tokenize(const QString& s) {
  LexResult r;
  const int n = static_cast<int>(s.size());
  int i = 0;
  int line = 1;
  auto fail = [&](int number, const QString& message) {
    r.errorNumber = number;
    r.error = message;
    r.errorLine = line;
  };
  while (i < n) {
    const QChar c = s.at(i);
    if (c == u'\n') {
      ++line;
      ++i;
      continue;
    }
    if (c.isSpace() || c == QChar(0)) {
      ++i;
      continue;
    }
    // Comments.
    if (c == u'-' && i + 1 < n && s.at(i + 1) == u'-') {
      while (i < n && s.at(i) != u'\n' && s.at(i) != u'\r') ++i;
      continue;
    }
    if (c == u'/' && i + 1 < n && s.at(i + 1) == u'*') {
      int depth = 1;
      i += 2;
      while (i < n && depth > 0) {
        if (s.at(i) == u'/' && i + 1 < n && s.at(i + 1) == u'*') {
          ++depth;
          i += 2;
        } else if (s.at(i) == u'*' && i + 1 < n && s.at(i + 1) == u'/') {
          --depth;
          i += 2;
        } else {
          if (s.at(i) == u'\n') ++line;
          ++i;
        }
      }
      if (depth > 0) {
        fail(113, QStringLiteral("Missing end comment mark '*/'."));
        break;
      }
      continue;
    }
    Token t;
    t.line = line;
    t.pos = i;
    // String literals, N'' included.
    bool unicode = false;
    int q = i;
    if ((c == u'N' || c == u'n') && i + 1 < n && s.at(i + 1) == u'\'') {
      unicode = true;
      q = i + 1;
    }
    if (s.at(q) == u'\'') {
      QString value;
      const int j = readDelimited(s, q + 1, u'\'', value, line);
      if (j < 0) {
        fail(105, QStringLiteral("Unclosed quotation mark after the character string '%1'.").arg(value.left(60)));
        break;
      }
      t.type = Tok::String;
      t.text = std::move(value);
      t.unicode = unicode;
      i = j;
      t.end = i;
      r.tokens.append(std::move(t));
      continue;
    }
    if (c == u'[' || c == u'"') {
      QString value;
      const int j = readDelimited(s, i + 1, c == u'[' ? QChar(u']') : QChar(u'"'), value, line);
      if (j < 0) {
        fail(105, QStringLiteral("Unclosed quotation mark after the character string '%1'.").arg(value.left(60)));
        break;
      }
      t.type = Tok::QuotedName;
      t.text = std::move(value);
      i = j;
      t.end = i;
      r.tokens.append(std::move(t));
      continue;
    }
    if (c == u'@') {
      int j = i + 1;
      bool global = j < n && s.at(j) == u'@';
      if (global) ++j;
      const int start = j;
      while (j < n && isNamePart(s.at(j))) ++j;
      t.type = global ? Tok::Global : Tok::Variable;
      t.text = s.mid(i, j - i);
      if (global) t.text = t.text.toUpper();
      if (j == start) {
        // A lone "@" is not a variable.
        fail(102, QStringLiteral("Incorrect syntax near '@'."));
        break;
      }
      i = j;
      t.end = i;
      r.tokens.append(std::move(t));
      continue;
    }
    if (c == u'0' && i + 1 < n && (s.at(i + 1) == u'x' || s.at(i + 1) == u'X')) {
      int j = i + 2;
      while (j < n && (s.at(j).isDigit() || QStringLiteral("abcdefABCDEF").contains(s.at(j)))) ++j;
      t.type = Tok::Binary;
      t.text = s.mid(i + 2, j - i - 2);
      i = j;
      t.end = i;
      r.tokens.append(std::move(t));
      continue;
    }
    if (c.isDigit() || (c == u'.' && i + 1 < n && s.at(i + 1).isDigit())) {
      int j = i;
      while (j < n && s.at(j).isDigit()) ++j;
      if (j < n && s.at(j) == u'.') {
        ++j;
        while (j < n && s.at(j).isDigit()) ++j;
      }
      if (j < n && (s.at(j) == u'e' || s.at(j) == u'E')) {
        int k = j + 1;
        if (k < n && (s.at(k) == u'+' || s.at(k) == u'-')) ++k;
        if (k < n && s.at(k).isDigit()) {
          while (k < n && s.at(k).isDigit()) ++k;
          j = k;
        }
      }
      t.type = Tok::Number;
      t.text = s.mid(i, j - i);
      i = j;
      t.end = i;
      r.tokens.append(std::move(t));
      continue;
    }
    if (isNameStart(c)) {
      int j = i + 1;
      while (j < n && isNamePart(s.at(j))) ++j;
      t.type = Tok::Word;
      t.text = s.mid(i, j - i);
      i = j;
      t.end = i;
      r.tokens.append(std::move(t));
      continue;
    }
    // Operators.
    static const char* const two[] = {"<>", "!=", "<=", ">=", "!<", "!>", "+=", "-=", "*=", "/=", "::"};
    bool matched = false;
    if (i + 1 < n) {
      const QChar next = s.at(i + 1);
      for (const char* op : two) {
        if (c == QLatin1Char(op[0]) && next == QLatin1Char(op[1])) {
          t.type = Tok::Op;
          t.text = s.mid(i, 2);
          i += 2;
          matched = true;
          break;
        }
      }
    }
    if (!matched) {
      static const char singles[] = "(),.;=<>+-*/%&|^~:";
      if (c.unicode() == 0 || c.unicode() > 0x7f || !std::strchr(singles, static_cast<char>(c.unicode()))) {
        fail(102, QStringLiteral("Incorrect syntax near '%1'.").arg(c));
        break;
      }
      t.type = Tok::Op;
      t.text = singleOp(c);
      ++i;
    }
    t.end = i;
    r.tokens.append(std::move(t));
  }
  Token end;
  end.type = Tok::End;
  end.line = line;
  end.pos = n;
  end.end = n;
  r.tokens.append(end);
  return r;
}

}  // namespace sqlsrv::detail
