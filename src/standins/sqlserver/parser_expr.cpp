// The parser: expressions, from OR down to literals, functions and CASE.
#include "standins/sqlserver/parser_impl.h"

#include <charconv>
#include <cmath>

namespace sqlsrv::detail {

namespace {

// The target of CAST/CONVERT: a text or binary type written without a
// length is 30 long there (one only in a declaration).
TypeSpec castTarget(TypeSpec t) {
  // A length of -1 is one that was not written, so CAST(x AS varchar) becomes 30 long while
  // varchar(5) is untouched. The maxLength test leaves out types whose default is not one
  // character or byte.
  if (t.length == -1 && (t.isText() || t.isBinary()) && t.maxLength() == 1) t.length = 30;
  return t;
}

}  // namespace

ExprP Parser::mk(EK kind) {
  auto e = std::make_shared<Expr>();
  e->kind = kind;
  return e;
}

// Top of the precedence ladder: OR, AND, NOT, predicates, additive, multiplicative, unary,
// primary. Each level reads its operands through the next tighter one and loops over its own
// operators, so "a OR b OR c" becomes ((a OR b) OR c). Brackets lead back here from primary().
ExprP Parser::expr() {
  ++depth_;
  guardDepth();
  // Links count while this chain is open, including those of the chains around it, and are given
  // back at the end. Operators of a finished operand therefore do not count against its neighbour.
  // A thrown error skips the restoring, which is harmless as the parse ends with it.
  const int chainAtStart = chain_;
  ExprP left = andExpr();
  while (acceptWord("OR")) {
    chainLink();
    ExprP b = mk(EK::Binary);
    b->text = QStringLiteral("OR");
    b->args = {left, andExpr()};
    left = b;
  }
  chain_ = chainAtStart;
  --depth_;
  return left;
}

ExprP Parser::andExpr() {
  const int chainAtStart = chain_;
  ExprP left = notExpr();
  while (acceptWord("AND")) {
    chainLink();
    ExprP b = mk(EK::Binary);
    b->text = QStringLiteral("AND");
    b->args = {left, notExpr()};
    left = b;
  }
  chain_ = chainAtStart;
  return left;
}

// Binds looser than a comparison and tighter than AND: "NOT a = 1 AND b = 2" is (NOT (a = 1)) AND
// (b = 2). Repeated NOTs recurse, hence the depth guard.
ExprP Parser::notExpr() {
  if (acceptWord("NOT")) {
    ++depth_;
    guardDepth();
    ExprP u = mk(EK::Unary);
    u->text = QStringLiteral("NOT");
    u->args = {notExpr()};
    --depth_;
    return u;
  }
  return predicate();
}

// Reads one additive operand, then wraps it in whichever comparison or test follows. With no such
// operator the operand is returned as it is.
ExprP Parser::predicate() {
  if (acceptWord("EXISTS")) {
    expectOp("(");
    ExprP e = mk(EK::Exists);
    e->sub = selectStatement();
    expectOp(")");
    return e;
  }
  ExprP left = additive();
  while (true) {
    const Token& tk = cur();
    if (tk.type == Tok::Op &&
        (tk.text == QLatin1String("=") || tk.text == QLatin1String("<>") || tk.text == QLatin1String("!=") ||
         tk.text == QLatin1String("<") || tk.text == QLatin1String(">") || tk.text == QLatin1String("<=") ||
         tk.text == QLatin1String(">=") || tk.text == QLatin1String("!<") || tk.text == QLatin1String("!>"))) {
      QString op = tk.text;
      // Alternative spellings are reduced to one each, so later code never meets !=, !< or !>.
      if (op == QLatin1String("!=")) op = QStringLiteral("<>");
      if (op == QLatin1String("!<")) op = QStringLiteral(">=");
      if (op == QLatin1String("!>")) op = QStringLiteral("<=");
      next();
      if (cur().isWord("ALL") || cur().isWord("ANY") || cur().isWord("SOME")) unsupported(cur(), cur().text);
      ExprP b = mk(EK::Binary);
      b->text = op;
      b->args = {left, additive()};
      left = b;
      continue;
    }
    if (tk.isWord("IS")) {
      next();
      ExprP e = mk(EK::IsNull);
      e->negated = acceptWord("NOT");
      expectWord("NULL");
      e->args = {left};
      left = e;
      continue;
    }
    bool negated = false;
    // NOT is consumed only when the word after it shows that it belongs to this predicate.
    if (tk.isWord("NOT") && (peek().isWord("IN") || peek().isWord("LIKE") || peek().isWord("BETWEEN"))) {
      negated = true;
      next();
    }
    if (acceptWord("IN")) {
      ExprP e = mk(EK::In);
      e->negated = negated;
      // args starts with the tested value. Listed values follow it, while a query goes to sub and
      // leaves args with one entry.
      e->args = {left};
      expectOp("(");
      if (cur().isWord("SELECT")) {
        e->sub = selectStatement();
      } else {
        do {
          e->args.append(expr());
        } while (acceptOp(","));
      }
      expectOp(")");
      left = e;
      continue;
    }
    if (acceptWord("LIKE")) {
      ExprP e = mk(EK::Like);
      e->negated = negated;
      e->args = {left, additive()};
      // A third argument is present only when ESCAPE was written.
      if (acceptWord("ESCAPE")) e->args.append(additive());
      left = e;
      continue;
    }
    if (acceptWord("BETWEEN")) {
      ExprP e = mk(EK::Between);
      e->negated = negated;
      // The bounds are read below the level of AND, so in "x BETWEEN 1 AND 2 AND y = 3" the first
      // AND is taken here and the second is left to andExpr().
      ExprP low = additive();
      expectWord("AND");
      e->args = {left, low, additive()};
      left = e;
      continue;
    }
    if (negated) fail();
    break;
  }
  return left;
}

ExprP Parser::additive() {
  const int chainAtStart = chain_;
  ExprP left = multiplicative();
  // The bitwise operators share one level with plus and minus and group from the left with them.
  while (cur().isOp("+") || cur().isOp("-") || cur().isOp("&") || cur().isOp("|") || cur().isOp("^")) {
    chainLink();
    ExprP b = mk(EK::Binary);
    b->text = cur().text;
    next();
    b->args = {left, multiplicative()};
    left = b;
  }
  chain_ = chainAtStart;
  return left;
}

ExprP Parser::multiplicative() {
  const int chainAtStart = chain_;
  // Signs bind tighter than these operators: "-2 * 3" is (-2) * 3.
  ExprP left = unaryExpr();
  while (cur().isOp("*") || cur().isOp("/") || cur().isOp("%")) {
    chainLink();
    ExprP b = mk(EK::Binary);
    b->text = cur().text;
    next();
    b->args = {left, unaryExpr()};
    left = b;
  }
  chain_ = chainAtStart;
  return left;
}

bool Parser::foldMinus(const ExprP& inner) {
  if (inner->kind != EK::Literal || !inner->value.isValid() ||
      (inner->value.typeId() != QMetaType::LongLong && inner->value.typeId() != QMetaType::Double))
    return false;
  // The negation cannot overflow: digits are read without their sign, so an integer is at most
  // 9223372036854775807 in size, and one more is already a double. Only value changes; text keeps
  // the unsigned spelling, so "-5" has value -5 and text "5".
  if (inner->value.typeId() == QMetaType::LongLong) inner->value = -inner->value.toLongLong();
  else inner->value = -inner->value.toDouble();
  return true;
}

namespace {

// A number token's double: the token holds only digits, a point and an
// exponent, read here without Qt's locale-aware reading (which cost more
// than the rest of a VALUES row); what is out of a double's normal range
// goes to that reading for its infinity or zero.
double numberValue(const QString& text) {
  char buf[64] = {};
  // Strictly smaller than the buffer, so at least one zero byte remains; longer numbers take the
  // slower reading.
  if (text.size() < qsizetype(sizeof buf)) {
    bool ascii = true;
    for (qsizetype k = 0; k < text.size(); ++k) {
      // The cast below keeps one byte of each character, so anything outside ASCII could pass for
      // a digit if it were not noted here.
      ascii = ascii && text.at(k).unicode() < 0x80;
      buf[k] = static_cast<char>(text.at(k).unicode());
    }
    double d = 0;
    const auto r = std::from_chars(buf, buf + text.size(), d);
    if (ascii && r.ec == std::errc() && r.ptr == buf + text.size() && (d == 0 || std::isnormal(d))) return d;
  }
  return text.toDouble();
}

// A number token's value: a whole number that fits is an integer, any
// other a double.
QVariant numberLiteral(const QString& text) {
  // The spelling decides, not the value: 10 is an integer, 10.0 and 1e1 are doubles, and
  // 9223372036854775808 is a double because it does not fit.
  if (text.contains(QLatin1Char('.')) || text.contains(QLatin1Char('e')) || text.contains(QLatin1Char('E')))
    return numberValue(text);
  bool ok = false;
  const qlonglong v = text.toLongLong(&ok);
  return ok ? QVariant(v) : QVariant(numberValue(text));
}

}  // namespace

// Decides by looking ahead only; nothing moves until the literal is certain, so after false the
// caller can start the full grammar at the same token.
bool Parser::plainLiteralValue(LiteralValue* out) {
  const bool minus = cur().isOp("-");
  // For "-5," the value is one token ahead and the comma two; for "5," they are at 0 and 1. The
  // references point into the token list and stay good when next() moves on.
  const Token& value = peek(minus ? 1 : 0);
  const Token& after = peek(minus ? 2 : 1);
  if (after.type != Tok::Op || !(after.isOp(",") || after.isOp(")"))) return false;
  // A minus is accepted only before a number; any other signed value is left to unaryExpr().
  if (value.type != Tok::Number && (minus || (value.type != Tok::String && !value.isWord("NULL")))) return false;
  if (minus) next();
  // As primary() reads the same token, with a minus folded in.
  if (value.type == Tok::String) {
    out->value = value.text;
    out->unicode = value.unicode;
  } else if (value.type == Tok::Number) {
    out->text = value.text;
    out->value = numberLiteral(value.text);
    if (minus) {
      if (out->value.typeId() == QMetaType::LongLong) out->value = -out->value.toLongLong();
      else out->value = -out->value.toDouble();
    }
  }
  // For NULL nothing has been written to *out, so the caller must hand in a fresh LiteralValue.
  next();
  return true;
}

ExprP Parser::plainLiteral() {
  LiteralValue v;
  return plainLiteralValue(&v) ? literalExpr(v) : nullptr;
}

ExprP literalExpr(const LiteralValue& v) {
  auto e = std::make_shared<Expr>();
  e->kind = EK::Literal;
  e->value = v.value;
  e->text = v.text;
  e->unicode = v.unicode;
  return e;
}

qsizetype valueRowCount(const Stmt& s) {
  // VALUES rows come in two forms: a flat list of literals with a fixed number per row, or rows of
  // expressions when literalColumns is 0. Six literals in 3 columns are 2 rows.
  return s.literalColumns > 0 ? s.literalValues.size() / s.literalColumns : s.rows.size();
}

QList<QList<ExprP>> valueRows(const Stmt& s) {
  if (s.literalColumns <= 0) return s.rows;
  QList<QList<ExprP>> rows;
  rows.reserve(valueRowCount(s));
  // Takes whole rows only, which agrees with valueRowCount: 7 values in 3 columns start rows at 0
  // and 3, and the last value is not used.
  for (qsizetype at = 0; at + s.literalColumns <= s.literalValues.size(); at += s.literalColumns) {
    QList<ExprP> row;
    row.reserve(s.literalColumns);
    for (qsizetype k = at; k < at + s.literalColumns; ++k) row.append(literalExpr(s.literalValues.at(k)));
    rows.append(std::move(row));
  }
  return rows;
}

ExprP Parser::unaryExpr() {
  if (cur().isOp("-") || cur().isOp("+") || cur().isOp("~")) {
    ++depth_;
    guardDepth();
    const QString op = cur().text;
    next();
    ExprP inner = unaryExpr();
    --depth_;
    // "-5" becomes a single literal, and "- -5" folds twice to 5. A minus before anything else
    // stays a node, a plus disappears, and "~" is kept as a node even before a number.
    if (op == QLatin1String("-") && foldMinus(inner)) return inner;
    if (op == QLatin1String("+")) return inner;
    ExprP u = mk(EK::Unary);
    u->text = op;
    u->args = {inner};
    return u;
  }
  return primary();
}

ExprP Parser::primary() {
  const Token tk = cur();
  switch (tk.type) {
    case Tok::String: {
      next();
      ExprP e = mk(EK::Literal);
      e->value = tk.text;
      e->unicode = tk.unicode;
      return e;
    }
    case Tok::Number: {
      next();
      ExprP e = mk(EK::Literal);
      e->text = tk.text;  // as written: a decimal's precision and scale
      e->value = numberLiteral(tk.text);
      return e;
    }
    case Tok::Binary: {
      next();
      ExprP e = mk(EK::Literal);
      QString hex = tk.text;
      // Bytes need pairs of digits, so an odd count gets a leading zero: ABC becomes the bytes 0A
      // BC.
      if (hex.size() % 2) hex.prepend(QLatin1Char('0'));
      e->value = QByteArray::fromHex(hex.toLatin1());
      return e;
    }
    case Tok::Variable: {
      next();
      ExprP e = mk(EK::Var);
      e->text = tk.text;
      return e;
    }
    case Tok::Global: {
      next();
      ExprP e = mk(EK::Global);
      e->text = tk.text;
      return e;
    }
    case Tok::Op: {
      if (tk.isOp("(")) {
        next();
        // A bracketed expression costs two levels of the depth limit, one here and one in expr().
        ++depth_;
        guardDepth();
        ExprP e;
        if (cur().isWord("SELECT")) {
          e = mk(EK::Subquery);
          e->sub = selectStatement();
        } else {
          e = expr();
        }
        expectOp(")");
        --depth_;
        return e;
      }
      fail();
    }
    case Tok::Word:
    case Tok::QuotedName: break;
    case Tok::End: fail();
  }
  if (tk.type == Tok::Word) {
    if (tk.isWord("NULL")) {
      next();
      // A literal without a value is NULL; foldMinus tests for exactly that.
      return mk(EK::Literal);
    }
    if (tk.isWord("CASE")) return caseExpr();
    if ((tk.isWord("CAST") || tk.isWord("TRY_CAST")) && peek().isOp("(")) {
      next();
      next();
      ExprP e = mk(EK::Cast);
      // The text TRY is the only thing that sets the TRY_ forms apart from the plain ones.
      if (tk.isWord("TRY_CAST")) e->text = QStringLiteral("TRY");
      e->args = {expr()};
      expectWord("AS");
      e->type = castTarget(typeSpec());
      expectOp(")");
      return e;
    }
    if ((tk.isWord("CONVERT") || tk.isWord("TRY_CONVERT")) && peek().isOp("(")) {
      next();
      next();
      ExprP e = mk(EK::Cast);
      if (tk.isWord("TRY_CONVERT")) e->text = QStringLiteral("TRY");
      e->type = castTarget(typeSpec());
      expectOp(",");
      e->args = {expr()};
      // CONVERT writes the type first, but the node matches that of CAST, with the value as first
      // argument. The optional style becomes a second one.
      if (acceptOp(",")) e->args.append(expr());
      expectOp(")");
      return e;
    }
    if (tk.isWord("CURRENT_TIMESTAMP") || tk.isWord("SYSTEM_USER") || tk.isWord("CURRENT_USER") ||
        tk.isWord("SESSION_USER") || tk.isWord("USER")) {
      if (!peek().isOp("(")) {
        next();
        ExprP e = mk(EK::Func);
        e->text = tk.text.toUpper();
        return e;
      }
    }
    // These must be tested before the check for reserved words below, since they are join words
    // too and are functions only before a bracket.
    if ((tk.isWord("LEFT") || tk.isWord("RIGHT")) && peek().isOp("(")) {
      next();
      return functionCall(tk.text.toUpper());
    }
    if (isReservedWord(tk.text)) fail();
  }
  // Names: column references or function calls.
  QStringList parts;
  parts << tk.text;
  next();
  while (cur().isOp(".")) {
    // Stops in front of ".*", so that the caller still sees the point and the star.
    if (peek().isOp("*")) break;
    next();
    if (cur().isOp(".")) {
      // An omitted part is kept as an empty string: "a..b" gives a, empty, b, so positions still
      // tell which part is missing.
      parts << QString();
      continue;
    }
    if (!cur().isName()) fail();
    parts << cur().text;
    next();
  }
  // Only the last part names the function, so "dbo.f(1)" is a call of F. A name that starts with a
  // quoted part is not taken as a call.
  if (cur().isOp("(") && tk.type == Tok::Word) return functionCall(parts.last().toUpper());
  ExprP e = mk(EK::Column);
  e->name = parts;
  return e;
}

ExprP Parser::functionCall(const QString& fname) {
  expectOp("(");
  ExprP e = mk(EK::Func);
  e->text = fname;
  if (acceptOp(")")) {
    if (cur().isWord("OVER")) overClause(e);
    return e;
  }
  if (fname == QLatin1String("COUNT") || fname == QLatin1String("COUNT_BIG")) {
    if (acceptOp("*")) {
      expectOp(")");
      ExprP star = mk(EK::Star);
      e->args = {star};
      return e;
    }
  }
  if (acceptWord("DISTINCT")) e->distinct = true;
  else acceptWord("ALL");
  static const QSet<QString> datePartFns = {"DATEADD", "DATEDIFF", "DATEPART", "DATENAME", "DATEDIFF_BIG"};
  do {
    // The first argument of these functions is a keyword and not a column: DATEADD(day, 1, x) gets
    // the literal DAY in front.
    if (e->args.isEmpty() && datePartFns.contains(fname) && cur().type == Tok::Word) {
      ExprP part = mk(EK::Literal);
      part->value = cur().text.toUpper();
      next();
      e->args.append(part);
      continue;
    }
    e->args.append(expr());
  } while (acceptOp(","));
  expectOp(")");
  if (cur().isWord("OVER")) overClause(e);
  return e;
}

// OVER ([PARTITION BY a, b] [ORDER BY c DESC, d]) of a ranking function.
void Parser::overClause(const ExprP& e) {
  static const QSet<QString> ranking = {"ROW_NUMBER", "RANK", "DENSE_RANK"};
  // The names compare as upper case, which is how primary() passes them in.
  if (!ranking.contains(e->text)) unsupported(cur(), QStringLiteral("OVER"));
  next();
  expectOp("(");
  // Set even for an empty OVER (), which the two lists alone could not show.
  e->over = true;
  if (acceptWord("PARTITION")) {
    expectWord("BY");
    do {
      e->partitionBy.append(expr());
    } while (acceptOp(","));
  }
  if (acceptWord("ORDER")) {
    expectWord("BY");
    for (const OrderItem& o : orderList()) {
      // The sort expressions and their directions are parallel lists; entry n of one belongs to
      // entry n of the other.
      e->overOrder.append(o.expr);
      e->overDesc.append(o.desc);
    }
  }
  expectOp(")");
}

// args holds WHEN and THEN in turn, after the operand if there is one. "CASE x WHEN 1 THEN 'a'
// ELSE 'b' END" gives x, 1, 'a' with caseOperand set and 'b' in elseExpr; without ELSE that field
// stays unset.
ExprP Parser::caseExpr() {
  next();
  ExprP e = mk(EK::Case);
  if (!cur().isWord("WHEN")) {
    e->caseOperand = true;
    e->args.append(expr());
  }
  // At least one WHEN is required, with or without an operand.
  if (!cur().isWord("WHEN")) fail();
  while (acceptWord("WHEN")) {
    e->args.append(expr());
    expectWord("THEN");
    e->args.append(expr());
  }
  if (acceptWord("ELSE")) e->elseExpr = expr();
  expectWord("END");
  return e;
}
}  // namespace sqlsrv::detail
