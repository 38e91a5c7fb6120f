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

// One batch text being read: the position, the line, the tokens so far.
// The readers below take one token each from `i`, moving past it; false
// when the text is in error (`r` then says which).
struct Scan {
  const QString& s;
  int n;
  int i = 0;
  int line = 1;
  LexResult r;

  explicit Scan(const QString& text) : s(text), n(static_cast<int>(text.size())) {}
  void fail(int number, const QString& message) {
    r.errorNumber = number;
    r.error = message;
    r.errorLine = line;
  }
};

// A /* comment */, nested ones included, from `i` (on its "/*").
bool skipBlockComment(Scan& sc) {
  const QString& s = sc.s;
  const int n = sc.n;
  int& i = sc.i;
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
      if (s.at(i) == u'\n') ++sc.line;
      ++i;
    }
  }
  if (depth > 0) {
    sc.fail(113, QStringLiteral("Missing end comment mark '*/'."));
    return false;
  }
  return true;
}

// A string literal or a quoted name whose text starts at `from`.
bool readQuoted(Scan& sc, Token& t, int from, QChar closer, Tok type) {
  QString value;
  const int j = readDelimited(sc.s, from, closer, value, sc.line);
  if (j < 0) {
    sc.fail(105, QStringLiteral("Unclosed quotation mark after the character string '%1'.").arg(value.left(60)));
    return false;
  }
  t.type = type;
  t.text = std::move(value);
  sc.i = j;
  return true;
}

// @variable or @@GLOBAL.
bool readVariable(Scan& sc, Token& t) {
  const QString& s = sc.s;
  const int n = sc.n;
  const int i = sc.i;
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
    sc.fail(102, QStringLiteral("Incorrect syntax near '@'."));
    return false;
  }
  sc.i = j;
  return true;
}

// 0x followed by hex digits (maybe none).
void readBinary(Scan& sc, Token& t) {
  const QString& s = sc.s;
  const int n = sc.n;
  const int i = sc.i;
  int j = i + 2;
  while (j < n && (s.at(j).isDigit() || QStringLiteral("abcdefABCDEF").contains(s.at(j)))) ++j;
  t.type = Tok::Binary;
  t.text = s.mid(i + 2, j - i - 2);
  sc.i = j;
}

// Digits, a point and digits, an exponent.
void readNumber(Scan& sc, Token& t) {
  const QString& s = sc.s;
  const int n = sc.n;
  const int i = sc.i;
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
  sc.i = j;
}

// A word: a keyword or a name.
void readWord(Scan& sc, Token& t) {
  int j = sc.i + 1;
  while (j < sc.n && isNamePart(sc.s.at(j))) ++j;
  t.type = Tok::Word;
  t.text = sc.s.mid(sc.i, j - sc.i);
  sc.i = j;
}

// An operator of two characters or one; any other character is an error.
bool readOperator(Scan& sc, Token& t) {
  const QString& s = sc.s;
  const int n = sc.n;
  int& i = sc.i;
  const QChar c = s.at(i);
  static const char* const two[] = {"<>", "!=", "<=", ">=", "!<", "!>", "+=", "-=", "*=", "/=", "::"};
  if (i + 1 < n) {
    const QChar next = s.at(i + 1);
    for (const char* op : two) {
      if (c == QLatin1Char(op[0]) && next == QLatin1Char(op[1])) {
        t.type = Tok::Op;
        t.text = s.mid(i, 2);
        i += 2;
        return true;
      }
    }
  }
  static const char singles[] = "(),.;=<>+-*/%&|^~:";
  if (c.unicode() == 0 || c.unicode() > 0x7f || !std::strchr(singles, static_cast<char>(c.unicode()))) {
    sc.fail(102, QStringLiteral("Incorrect syntax near '%1'.").arg(c));
    return false;
  }
  t.type = Tok::Op;
  t.text = singleOp(c);
  ++i;
  return true;
}

// One token from `i`, by its first character.
bool readToken(Scan& sc, Token& t) {
  const QString& s = sc.s;
  const int n = sc.n;
  const int i = sc.i;
  const QChar c = s.at(i);
  // String literals, N'' included.
  bool unicode = false;
  int q = i;
  if ((c == u'N' || c == u'n') && i + 1 < n && s.at(i + 1) == u'\'') {
    unicode = true;
    q = i + 1;
  }
  if (s.at(q) == u'\'') {
    t.unicode = unicode;
    return readQuoted(sc, t, q + 1, u'\'', Tok::String);
  }
  if (c == u'[' || c == u'"') return readQuoted(sc, t, i + 1, c == u'[' ? QChar(u']') : QChar(u'"'), Tok::QuotedName);
  if (c == u'@') return readVariable(sc, t);
  if (c == u'0' && i + 1 < n && (s.at(i + 1) == u'x' || s.at(i + 1) == u'X')) {
    readBinary(sc, t);
  } else if (c.isDigit() || (c == u'.' && i + 1 < n && s.at(i + 1).isDigit())) {
    readNumber(sc, t);
  } else if (isNameStart(c)) {
    readWord(sc, t);
  } else {
    return readOperator(sc, t);
  }
  return true;
}

}  // namespace

LexResult tokenize(const QString& s) {
  Scan sc(s);
  const int n = sc.n;
  int& i = sc.i;
  while (i < n) {
    const QChar c = s.at(i);
    if (c == u'\n') {
      ++sc.line;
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
      if (!skipBlockComment(sc)) break;
      continue;
    }
    Token t;
    t.line = sc.line;
    t.pos = i;
    if (!readToken(sc, t)) break;
    t.end = i;
    sc.r.tokens.append(std::move(t));
  }
  Token end;
  end.type = Tok::End;
  end.line = sc.line;
  end.pos = n;
  end.end = n;
  sc.r.tokens.append(end);
  return std::move(sc.r);
}

}  // namespace sqlsrv::detail
