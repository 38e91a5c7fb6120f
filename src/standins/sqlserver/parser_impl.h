#pragma once
// The recursive-descent parser of T-SQL behind parseBatch (parser.h), shared
// by the files that hold its parts: statements (parser_statements.cpp), DDL
// and the other statements (parser_ddl.cpp), expressions (parser_expr.cpp).
// Not for use outside src/standins/sqlserver.

#include "standins/sqlserver/lexer.h"
#include "standins/sqlserver/parser.h"

#include <QSet>

namespace sqlsrv::detail {

// The words that can never be an alias or a bare name.
const QSet<QString>& reservedWords();

struct ParseError {
  int number;
  QString message;
  int line;
};

class Parser {
 public:
  explicit Parser(const QString& text) : src_(text) {}

  ParseOutcome run() {
    ParseOutcome out;
    LexResult lex = tokenize(src_);
    if (!lex.error.isEmpty()) {
      out.ok = false;
      out.error = lex.error;
      out.errorNumber = lex.errorNumber;
      out.line = lex.errorLine;
      return out;
    }
    t_ = lex.tokens;
    try {
      bool first = true;
      while (cur().type != Tok::End) {
        if (acceptOp(";")) continue;
        StmtP s = statement(first);
        first = false;
        if (s) out.statements.append(s);
      }
    } catch (const ParseError& e) {
      out.ok = false;
      out.errorNumber = e.number;
      out.error = e.message;
      out.line = e.line;
    }
    return out;
  }

  ExprP standaloneType(TypeSpec* type) {
    t_ = tokenize(src_).tokens;
    try {
      *type = typeSpec();
    } catch (const ParseError&) {
      // A declaration this parser cannot read leaves *type empty: the
      // caller then keeps the type by its written name.
    }
    return nullptr;
  }

 private:
  QString src_;
  QList<Token> t_;
  int p_ = 0;
  int depth_ = 0;
  int chain_ = 0;       // operators in the chains of the expression being read
  int catchDepth_ = 0;  // CATCH blocks around the statement being read

  const Token& cur() const { return t_.at(p_); }
  const Token& peek(int k = 1) const { return t_.at(qMin(p_ + k, static_cast<int>(t_.size()) - 1)); }
  void next() {
    if (p_ < t_.size() - 1) ++p_;
  }
  bool acceptWord(const char* w) {
    if (cur().isWord(w)) {
      next();
      return true;
    }
    return false;
  }
  bool acceptOp(const char* o) {
    if (cur().isOp(o)) {
      next();
      return true;
    }
    return false;
  }
  [[noreturn]] void fail() const { fail(cur()); }
  [[noreturn]] void fail(const Token& near) const {
    if (near.type == Tok::End)
      throw ParseError{102, QStringLiteral("Incorrect syntax near the end of the batch."), near.line};
    QString shown = near.text;
    if (near.type == Tok::String) shown = QStringLiteral("%1").arg(near.text.left(40));
    throw ParseError{102, QStringLiteral("Incorrect syntax near '%1'.").arg(shown), near.line};
  }
  [[noreturn]] void unsupported(const Token& at, const QString& what) const {
    throw ParseError{102,
                     QStringLiteral(
                         "Incorrect syntax near '%1'. The statement '%2' is not supported by the embedded server.")
                         .arg(at.text, what.simplified().left(80)),
                     at.line};
  }
  void expectWord(const char* w) {
    if (!acceptWord(w)) fail();
  }
  void expectOp(const char* o) {
    if (!acceptOp(o)) fail();
  }
  QString name() {
    if (!cur().isName()) fail();
    if (cur().type == Tok::Word && isReservedWord(cur().text)) fail();
    QString n = cur().text;
    next();
    return n;
  }
  // Dotted name: a.b.c, also with empty parts (master..sysdatabases).
  QStringList dottedName() {
    QStringList parts;
    parts << name();
    while (cur().isOp(".")) {
      next();
      if (cur().isOp(".")) {
        parts << QString();
        continue;
      }
      parts << name();
    }
    return parts;
  }
  // Operators chained at one level ("a + b + c ...") nest the tree as deep
  // as the chain is long; past this many the translation would run out of
  // stack (and SQLite refuses expressions about this deep anyway).
  static constexpr int kMaxChain = 1000;
  void chainLink() {
    if (++chain_ > kMaxChain)
      throw ParseError{191, QStringLiteral("Some part of your SQL statement is nested too deeply."), cur().line};
  }

  void guardDepth() {
    if (depth_ > 200)
      throw ParseError{191, QStringLiteral("Some part of your SQL statement is nested too deeply."), cur().line};
  }

  // ---------------------------------------------------------------- statements

  bool startsStatement(const Token& tk) const {
    static const char* const words[] = {"SELECT",   "INSERT",    "UPDATE", "DELETE",  "CREATE", "DROP",  "ALTER",
                                        "TRUNCATE", "DECLARE",   "SET",    "IF",      "WHILE",  "BEGIN", "END",
                                        "COMMIT",   "ROLLBACK",  "GOTO",   "RETURN",  "PRINT",  "EXEC",  "EXECUTE",
                                        "USE",      "RAISERROR", "BACKUP", "RESTORE", "DBCC",   "ELSE",  "BREAK",
                                        "CONTINUE", "GRANT",     "REVOKE", "DENY",    "THROW",  "SAVE",  "WITH"};
    for (const char* w : words)
      if (tk.isWord(w)) return true;
    return false;
  }

  StmtP statement(bool firstInBatch = false);

  // Statements up to END <word> (TRY or CATCH), that pair consumed.
  QList<StmtP> blockUntilEnd(const char* word);

  // A table named in FROM or as the target of INSERT, UPDATE and DELETE:
  // a (dotted) name or a table variable.
  QStringList tableName();

  // WITH name [(columns)] AS (query), ... before its statement.
  void withStatement(const StmtP& s);

  // OUTPUT items [INTO table [(columns)]] of INSERT, UPDATE and DELETE.
  void outputClause(const StmtP& s);

  void statementBody(const StmtP& s, bool firstInBatch);

  // After a bare word at the start of a batch: a procedure name, then
  // nothing or its arguments.
  bool procedureCallFollows() const;

  QString restOfLine() const;

  StmtP requiredStatement();

  bool startsExpression() const;

  void beginStatement(const StmtP& s);

  // ---------------------------------------------------------------- SELECT

  SelectP selectStatement();

  SelectP selectMember();

  SelectP selectCore();

  QList<OrderItem> orderList();

  bool aliasCandidate() const;

  SelectItem selectItem();

  QList<TableRef> tableSources();

  void tableHints();

  TableRef tableRef();

  // ---------------------------------------------------------------- DML

  void insertStatement(const StmtP& s);

  void updateStatement(const StmtP& s);

  void deleteStatement(const StmtP& s);

  // ---------------------------------------------------------------- DDL

  TypeSpec typeSpec();

  QStringList parenNameList();

  void referentialActions(QString* onDelete, QString* onUpdate);

  bool tableConstraint(TableConstraint* c);

  ColumnDef columnDef();

  qint64 signedNumber();

  void createStatement(const StmtP& s);

  QList<QPair<QString, ExprP>> fileSpec();

  void dropStatement(const StmtP& s);

  void alterStatement(const StmtP& s);

  // ---------------------------------------------------------------- variables

  void declareStatement(const StmtP& s);

  void setStatement(const StmtP& s);

  // ---------------------------------------------------------------- EXEC and others

  void execStatement(const StmtP& s);

  bool argumentStarts() const;

  void raiserrorStatement(const StmtP& s);

  void withOptions(const StmtP& s);

  void backupStatement(const StmtP& s);

  // "<word> DISK = x [, DISK = y ...]" (or straight to WITH), then the options.
  void disksAndOptions(const StmtP& s, const char* word, const QString& what);

  void restoreStatement(const StmtP& s);

  void dbccStatement(const StmtP& s);

  // ---------------------------------------------------------------- expressions

  ExprP mk(EK kind);

 public:
  ExprP expr();

 private:
  ExprP andExpr();

  ExprP notExpr();

  ExprP predicate();

  ExprP additive();

  ExprP multiplicative();

  ExprP unaryExpr();

  // A number literal's value negated in place (the minus folded into it);
  // false, and nothing changed, for anything else.
  static bool foldMinus(const ExprP& inner);

  // A value that is a literal alone (a number, signed or not, a string,
  // NULL) followed by "," or ")", read without the whole expression
  // grammar (a long VALUES list is mostly these); null, and nothing read,
  // for anything else.
  ExprP plainLiteral();
  // The same literal as a value, with no expression made for it.
  bool plainLiteralValue(LiteralValue* out);

  ExprP primary();

  ExprP functionCall(const QString& fname);

  void overClause(const ExprP& e);

  ExprP caseExpr();
};

}  // namespace sqlsrv::detail
