#include "standins/sqlserver/parser.h"

#include "standins/sqlserver/lexer.h"

#include <QSet>

namespace sqlsrv::detail {

// ---------------------------------------------------------------- TypeSpec

bool TypeSpec::isText() const {
  static const QSet<QString> names = {"char", "varchar", "nchar", "nvarchar", "text", "ntext", "sysname",
                                      "uniqueidentifier", "xml"};
  return names.contains(name);
}

bool TypeSpec::isUnicode() const {
  return name == QLatin1String("nchar") || name == QLatin1String("nvarchar") || name == QLatin1String("ntext") ||
         name == QLatin1String("sysname");
}

bool TypeSpec::isDate() const {
  static const QSet<QString> names = {"datetime", "smalldatetime", "date", "datetime2", "datetimeoffset", "time"};
  return names.contains(name);
}

bool TypeSpec::isInteger() const {
  static const QSet<QString> names = {"int", "integer", "smallint", "tinyint", "bigint", "bit"};
  return names.contains(name);
}

bool TypeSpec::isNumeric() const {
  static const QSet<QString> names = {"decimal", "numeric", "float", "real", "money", "smallmoney", "double"};
  return isInteger() || names.contains(name);
}

bool TypeSpec::isBinary() const {
  return name == QLatin1String("binary") || name == QLatin1String("varbinary") || name == QLatin1String("image") ||
         name == QLatin1String("timestamp") || name == QLatin1String("rowversion");
}

QString TypeSpec::text() const {
  if (length == -2) return name + QStringLiteral("(max)");
  if (length >= 0 && scale >= 0) return QStringLiteral("%1(%2,%3)").arg(name).arg(length).arg(scale);
  if (length >= 0) return QStringLiteral("%1(%2)").arg(name).arg(length);
  return name;
}

int TypeSpec::maxLength() const {
  if (name == QLatin1String("char") || name == QLatin1String("varchar") || name == QLatin1String("nchar") ||
      name == QLatin1String("nvarchar") || name == QLatin1String("binary") || name == QLatin1String("varbinary")) {
    if (length == -2) return 0;
    if (length < 0) return 1;  // char without a length holds one character
    return length;
  }
  if (name == QLatin1String("sysname")) return 128;
  return 0;
}

namespace {

const QSet<QString>& reservedWords() {
  static const QSet<QString> words = {
      "ADD", "ALL", "ALTER", "AND", "ANY", "AS", "ASC", "BACKUP", "BEGIN", "BETWEEN", "BREAK", "BY", "CASE",
      "CHECK", "CHECKPOINT", "CLOSE", "CLUSTERED", "COLLATE", "COLUMN", "COMMIT", "CONSTRAINT", "CONTINUE",
      "CONVERT", "CREATE", "CROSS", "CURRENT", "CURSOR", "DATABASE", "DBCC", "DEALLOCATE", "DECLARE", "DEFAULT",
      "DELETE", "DENY", "DESC", "DISTINCT", "DROP", "ELSE", "END", "ESCAPE", "EXCEPT", "EXEC", "EXECUTE",
      "EXISTS", "FETCH", "FOR", "FOREIGN", "FROM", "FULL", "FUNCTION", "GOTO", "GRANT", "GROUP", "HAVING",
      "IDENTITY", "IF", "IN", "INDEX", "INNER", "INSERT", "INTERSECT", "INTO", "IS", "JOIN", "KEY", "KILL",
      "LEFT", "LIKE", "NOT", "NULL", "OF", "OFF", "ON", "OPEN", "OPTION", "OR", "ORDER", "OUTER", "OVER",
      "PERCENT", "PRIMARY", "PRINT", "PROC", "PROCEDURE", "RAISERROR", "REFERENCES", "RESTORE", "RETURN",
      "REVOKE", "RIGHT", "ROLLBACK", "SAVE", "SELECT", "SET", "TABLE", "THEN", "TO", "TOP", "TRAN",
      "TRANSACTION", "TRUNCATE", "UNION", "UNIQUE", "UPDATE", "USE", "VALUES", "VIEW", "WHEN", "WHERE",
      "WHILE", "WITH"};
  return words;
}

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
      out.errorNumber = lex.error.startsWith(QLatin1String("Unclosed")) ? 105 : 102;
      if (lex.error.startsWith(QLatin1String("Missing end comment"))) out.errorNumber = 113;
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
    }
    return nullptr;
  }

 private:
  QString src_;
  QList<Token> t_;
  int p_ = 0;
  int depth_ = 0;
  int chain_ = 0;  // operators in the chains of the expression being read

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
    if (near.type == Tok::End) throw ParseError{102, QStringLiteral("Incorrect syntax near the end of the batch."), near.line};
    QString shown = near.text;
    if (near.type == Tok::String) shown = QStringLiteral("%1").arg(near.text.left(40));
    throw ParseError{102, QStringLiteral("Incorrect syntax near '%1'.").arg(shown), near.line};
  }
  [[noreturn]] void unsupported(const Token& at, const QString& what) const {
    throw ParseError{102,
                     QStringLiteral("Incorrect syntax near '%1'. The statement '%2' is not supported by the embedded server.")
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
    if (depth_ > 200) throw ParseError{191, QStringLiteral("Some part of your SQL statement is nested too deeply."), cur().line};
  }

  // ---------------------------------------------------------------- statements

  bool startsStatement(const Token& tk) const {
    static const char* const words[] = {"SELECT", "INSERT", "UPDATE", "DELETE", "CREATE", "DROP", "ALTER",
                                        "TRUNCATE", "DECLARE", "SET", "IF", "WHILE", "BEGIN", "END",
                                        "COMMIT", "ROLLBACK", "GOTO", "RETURN", "PRINT", "EXEC", "EXECUTE",
                                        "USE", "RAISERROR", "BACKUP", "RESTORE", "DBCC", "ELSE", "BREAK",
                                        "CONTINUE", "GRANT", "REVOKE", "DENY"};
    for (const char* w : words)
      if (tk.isWord(w)) return true;
    return false;
  }

  StmtP statement(bool firstInBatch = false) {
    ++depth_;
    guardDepth();
    const int startTok = p_;
    StmtP s = std::make_shared<Stmt>();
    s->line = cur().line;
    statementBody(s, firstInBatch);
    acceptOp(";");
    const int endTok = qMax(startTok, p_ - 1);
    const int from = t_.at(startTok).pos;
    s->sourceText = src_.mid(from, t_.at(endTok).end - from);
    --depth_;
    return s;
  }

  void statementBody(const StmtP& s, bool firstInBatch) {
    const Token& tk = cur();
    if (tk.type == Tok::Word && peek().isOp(":") && !isReservedWord(tk.text) && !peek(2).isOp(":")) {
      s->kind = SK::Label;
      s->label = tk.text.toUpper();
      next();
      next();
      return;
    }
    if (tk.isOp("(") && peek().isWord("SELECT")) {
      s->kind = SK::Select;
      s->select = selectStatement();
      return;
    }
    if (tk.type != Tok::Word) fail();
    const QString w = tk.text.toUpper();
    if (w == QLatin1String("SELECT")) {
      s->kind = SK::Select;
      s->select = selectStatement();
    } else if (w == QLatin1String("INSERT")) {
      insertStatement(s);
    } else if (w == QLatin1String("UPDATE")) {
      updateStatement(s);
    } else if (w == QLatin1String("DELETE")) {
      deleteStatement(s);
    } else if (w == QLatin1String("CREATE")) {
      createStatement(s);
    } else if (w == QLatin1String("DROP")) {
      dropStatement(s);
    } else if (w == QLatin1String("ALTER")) {
      alterStatement(s);
    } else if (w == QLatin1String("TRUNCATE")) {
      next();
      expectWord("TABLE");
      s->kind = SK::Truncate;
      s->target = dottedName();
    } else if (w == QLatin1String("DECLARE")) {
      declareStatement(s);
    } else if (w == QLatin1String("SET")) {
      setStatement(s);
    } else if (w == QLatin1String("IF")) {
      next();
      s->kind = SK::If;
      s->expr = expr();
      s->thenStmt = requiredStatement();
      if (acceptWord("ELSE")) s->elseStmt = requiredStatement();
    } else if (w == QLatin1String("WHILE")) {
      next();
      s->kind = SK::While;
      s->expr = expr();
      s->thenStmt = requiredStatement();
    } else if (w == QLatin1String("BREAK")) {
      next();
      s->kind = SK::Break;
    } else if (w == QLatin1String("CONTINUE")) {
      next();
      s->kind = SK::Continue;
    } else if (w == QLatin1String("BEGIN")) {
      beginStatement(s);
    } else if (w == QLatin1String("COMMIT") || w == QLatin1String("ROLLBACK")) {
      next();
      s->kind = w == QLatin1String("COMMIT") ? SK::Commit : SK::Rollback;
      if (acceptWord("TRAN") || acceptWord("TRANSACTION") || acceptWord("WORK")) {
        if (cur().isName() && !startsStatement(cur()) && !peek().isOp(":")) s->words << name();
        else if (cur().type == Tok::Variable) next();
      }
    } else if (w == QLatin1String("SAVE")) {
      unsupported(tk, QStringLiteral("SAVE TRANSACTION"));
    } else if (w == QLatin1String("GOTO")) {
      next();
      s->kind = SK::Goto;
      if (!cur().isName()) fail();
      s->label = cur().text.toUpper();
      next();
    } else if (w == QLatin1String("RETURN")) {
      next();
      s->kind = SK::Return;
      if (startsExpression()) s->expr = expr();
    } else if (w == QLatin1String("PRINT")) {
      next();
      s->kind = SK::Print;
      s->expr = expr();
    } else if (w == QLatin1String("EXEC") || w == QLatin1String("EXECUTE")) {
      next();
      execStatement(s);
    } else if (w == QLatin1String("USE")) {
      next();
      s->kind = SK::Use;
      if (!cur().isName()) fail();
      s->target << cur().text;
      next();
    } else if (w == QLatin1String("RAISERROR")) {
      raiserrorStatement(s);
    } else if (w == QLatin1String("BACKUP")) {
      backupStatement(s);
    } else if (w == QLatin1String("RESTORE")) {
      restoreStatement(s);
    } else if (w == QLatin1String("DBCC")) {
      dbccStatement(s);
    } else if (firstInBatch && !isReservedWord(w) && procedureCallFollows()) {
      // A procedure named alone as the first statement of a batch runs.
      execStatement(s);
    } else {
      unsupported(tk, restOfLine());
    }
  }

  // After a bare word at the start of a batch: a procedure name, then
  // nothing or its arguments.
  bool procedureCallFollows() const {
    int k = 1;
    while (peek(k).isOp(".") && peek(k + 1).isName()) k += 2;
    const Token& after = peek(k);
    if (after.type == Tok::End || after.isOp(";")) return true;
    if (after.type == Tok::String || after.type == Tok::Number || after.type == Tok::Variable || after.type == Tok::Binary)
      return true;
    if (after.isOp("-")) return true;
    if (after.type == Tok::Word) return startsStatement(after) || after.isWord("NULL") || after.isWord("DEFAULT") ||
                                        !isReservedWord(after.text);
    return false;
  }

  QString restOfLine() const {
    const int from = cur().pos;
    int to = static_cast<int>(src_.indexOf(QLatin1Char('\n'), from));
    if (to < 0) to = static_cast<int>(src_.size());
    return src_.mid(from, to - from);
  }

  StmtP requiredStatement() {
    while (acceptOp(";")) {
    }
    if (cur().type == Tok::End) fail();
    if (cur().isWord("END") || cur().isWord("ELSE")) fail();
    return statement();
  }

  bool startsExpression() const {
    const Token& tk = cur();
    switch (tk.type) {
      case Tok::End:
        return false;
      case Tok::String:
      case Tok::Number:
      case Tok::Variable:
      case Tok::Global:
      case Tok::Binary:
        return true;
      case Tok::Op:
        return tk.isOp("(") || tk.isOp("-") || tk.isOp("+") || tk.isOp("~");
      case Tok::QuotedName:
        return true;
      case Tok::Word:
        if (startsStatement(tk)) return false;
        if (peek().isOp(":")) return false;
        return !isReservedWord(tk.text) || tk.isWord("NULL") || tk.isWord("CASE") || tk.isWord("CONVERT") ||
               tk.isWord("EXISTS") || tk.isWord("NOT");
    }
    return false;
  }

  void beginStatement(const StmtP& s) {
    next();
    if (acceptWord("TRAN") || acceptWord("TRANSACTION")) {
      s->kind = SK::BeginTran;
      if (cur().isName() && !startsStatement(cur()) && !peek().isOp(":") && !cur().isWord("WITH")) s->words << name();
      else if (cur().type == Tok::Variable) next();
      return;
    }
    if (cur().isWord("DISTRIBUTED")) unsupported(cur(), QStringLiteral("BEGIN DISTRIBUTED TRANSACTION"));
    if (cur().isWord("TRY")) unsupported(cur(), QStringLiteral("BEGIN TRY"));
    s->kind = SK::Block;
    while (true) {
      if (acceptOp(";")) continue;
      if (cur().type == Tok::End) fail();
      if (acceptWord("END")) break;
      s->body2.append(statement());
    }
  }

  // ---------------------------------------------------------------- SELECT

  SelectP selectStatement() {
    SelectP first = selectMember();
    while (cur().isWord("UNION") || cur().isWord("EXCEPT") || cur().isWord("INTERSECT")) {
      QString op = cur().text.toUpper();
      next();
      if (op == QLatin1String("UNION") && acceptWord("ALL")) op = QStringLiteral("UNION ALL");
      SelectP member = selectMember();
      first->compound.append({op, member});
      if (!member->orderBy.isEmpty() && !member->top) {
        // The ORDER BY after the last member orders the whole result.
        if (cur().isWord("UNION") || cur().isWord("EXCEPT") || cur().isWord("INTERSECT")) fail();
        first->orderBy = member->orderBy;
        member->orderBy.clear();
        return first;
      }
    }
    if (!first->compound.isEmpty() && acceptWord("ORDER")) {
      expectWord("BY");
      first->orderBy = orderList();
    }
    return first;
  }

  SelectP selectMember() {
    if (cur().isOp("(")) {
      next();
      SelectP inner = selectStatement();
      expectOp(")");
      return inner;
    }
    return selectCore();
  }

  SelectP selectCore() {
    ++depth_;
    guardDepth();
    expectWord("SELECT");
    SelectP q = std::make_shared<Select>();
    if (acceptWord("DISTINCT")) q->distinct = true;
    else acceptWord("ALL");
    if (acceptWord("TOP")) {
      if (acceptOp("(")) {
        q->top = expr();
        expectOp(")");
      } else {
        if (cur().type != Tok::Number && cur().type != Tok::Variable) fail();
        q->top = primary();
      }
      if (acceptWord("PERCENT")) q->topPercent = true;
      if (acceptWord("WITH")) expectWord("TIES");
    }
    do {
      q->items.append(selectItem());
    } while (acceptOp(","));
    if (acceptWord("INTO")) q->into = dottedName();
    if (acceptWord("FROM")) q->from = tableSources();
    if (acceptWord("WHERE")) q->where = expr();
    if (acceptWord("GROUP")) {
      expectWord("BY");
      do {
        q->groupBy.append(expr());
      } while (acceptOp(","));
    }
    if (acceptWord("HAVING")) q->having = expr();
    if (acceptWord("ORDER")) {
      expectWord("BY");
      q->orderBy = orderList();
    }
    if (cur().isWord("OPTION")) unsupported(cur(), QStringLiteral("OPTION"));
    if (cur().isWord("FOR")) unsupported(cur(), QStringLiteral("FOR XML"));
    --depth_;
    return q;
  }

  QList<OrderItem> orderList() {
    QList<OrderItem> list;
    do {
      OrderItem o;
      o.expr = expr();
      if (acceptWord("DESC")) o.desc = true;
      else acceptWord("ASC");
      list.append(o);
    } while (acceptOp(","));
    return list;
  }

  bool aliasCandidate() const {
    if (cur().type == Tok::QuotedName) return true;
    if (cur().type == Tok::Word && !isReservedWord(cur().text) && !peek().isOp(":")) return true;
    return false;
  }

  SelectItem selectItem() {
    SelectItem it;
    if (cur().isOp("*")) {
      next();
      it.expr = std::make_shared<Expr>();
      it.expr->kind = EK::Star;
      return it;
    }
    if (cur().type == Tok::Variable && (peek().isOp("=") || peek().isOp("+=") || peek().isOp("-="))) {
      it.assignVar = cur().text;
      next();
      const QString op = cur().text;
      next();
      it.expr = expr();
      if (op != QLatin1String("=")) {
        auto v = std::make_shared<Expr>();
        v->kind = EK::Var;
        v->text = it.assignVar;
        auto b = std::make_shared<Expr>();
        b->kind = EK::Binary;
        b->text = op.left(1);
        b->args = {v, it.expr};
        it.expr = b;
      }
      return it;
    }
    // alias = expression
    if ((aliasCandidate() || cur().type == Tok::String) && peek().isOp("=")) {
      it.alias = cur().text;
      next();
      next();
      it.expr = expr();
      return it;
    }
    // qualifier.*
    if (cur().isName()) {
      int k = 0;
      while (peek(k).isName() && peek(k + 1).isOp(".")) k += 2;
      if (k > 0 && peek(k).isOp("*")) {
        auto e = std::make_shared<Expr>();
        e->kind = EK::Star;
        for (int i = 0; i < k; i += 2) e->name << peek(i).text;
        p_ += k + 1;
        it.expr = e;
        return it;
      }
    }
    it.expr = expr();
    if (acceptWord("AS")) {
      if (cur().type == Tok::String || cur().isName()) {
        it.alias = cur().text;
        next();
      } else {
        fail();
      }
    } else if (aliasCandidate() || cur().type == Tok::String) {
      it.alias = cur().text;
      next();
    }
    return it;
  }

  QList<TableRef> tableSources() {
    QList<TableRef> list;
    list.append(tableRef());
    while (true) {
      TableRef r;
      if (acceptOp(",")) {
        list.append(tableRef());
        continue;
      }
      QString join;
      if (acceptWord("INNER")) {
        join = QStringLiteral("INNER");
      } else if (cur().isWord("LEFT") || cur().isWord("RIGHT") || cur().isWord("FULL")) {
        join = cur().text.toUpper();
        next();
        acceptWord("OUTER");
      } else if (acceptWord("CROSS")) {
        join = QStringLiteral("CROSS");
      } else if (cur().isWord("JOIN")) {
        join = QStringLiteral("INNER");
      } else {
        break;
      }
      expectWord("JOIN");
      r = tableRef();
      r.join = join;
      if (join != QLatin1String("CROSS")) {
        expectWord("ON");
        r.on = expr();
      }
      list.append(r);
    }
    return list;
  }

  void tableHints() {
    // WITH (NOLOCK, ...) or a bare (NOLOCK)
    expectOp("(");
    int depth = 1;
    while (depth > 0) {
      if (cur().type == Tok::End) fail();
      if (cur().isOp("(")) ++depth;
      if (cur().isOp(")")) --depth;
      next();
    }
  }

  TableRef tableRef() {
    TableRef r;
    if (cur().isOp("(")) {
      next();
      if (!cur().isWord("SELECT") && !cur().isOp("(")) fail();
      r.sub = selectStatement();
      expectOp(")");
    } else {
      r.name = dottedName();
      if (cur().isOp("(") && (peek().isWord("NOLOCK") || peek().isWord("READUNCOMMITTED") || peek().isWord("HOLDLOCK") ||
                              peek().isWord("UPDLOCK") || peek().isWord("ROWLOCK") || peek().isWord("TABLOCK"))) {
        tableHints();
      }
    }
    if (acceptWord("AS")) {
      r.alias = name();
    } else if (aliasCandidate() && !cur().isWord("WITH")) {
      r.alias = cur().text;
      next();
    }
    if (cur().isWord("WITH") && peek().isOp("(")) {
      next();
      tableHints();
    }
    if (r.sub && r.alias.isEmpty()) fail();
    return r;
  }

  // ---------------------------------------------------------------- DML

  void insertStatement(const StmtP& s) {
    next();
    s->kind = SK::Insert;
    if (cur().isWord("TOP")) unsupported(cur(), QStringLiteral("INSERT TOP"));
    acceptWord("INTO");
    s->target = dottedName();
    if (cur().isWord("WITH") && peek().isOp("(")) {
      next();
      tableHints();
    }
    if (cur().isOp("(") && !peek().isWord("SELECT")) {
      next();
      do {
        s->columns << name();
      } while (acceptOp(","));
      expectOp(")");
    }
    if (acceptWord("VALUES")) {
      do {
        expectOp("(");
        QList<ExprP> row;
        do {
          if (acceptWord("DEFAULT")) {
            row.append(nullptr);
          } else {
            row.append(expr());
          }
        } while (acceptOp(","));
        expectOp(")");
        s->rows.append(row);
      } while (acceptOp(","));
    } else if (acceptWord("DEFAULT")) {
      expectWord("VALUES");
      s->defaultValues = true;
    } else if (cur().isWord("SELECT") || cur().isOp("(")) {
      s->select = selectStatement();
    } else if (cur().isWord("EXEC") || cur().isWord("EXECUTE")) {
      unsupported(cur(), QStringLiteral("INSERT ... EXEC"));
    } else {
      fail();
    }
  }

  void updateStatement(const StmtP& s) {
    next();
    s->kind = SK::Update;
    if (acceptWord("TOP")) {
      expectOp("(");
      s->topExpr = expr();
      expectOp(")");
    }
    s->target = dottedName();
    if (cur().isWord("WITH") && peek().isOp("(")) {
      next();
      tableHints();
    }
    expectWord("SET");
    do {
      SetAssign a;
      if (cur().type == Tok::Variable) {
        a.var = cur().text;
        next();
        if (!cur().isOp("=")) fail();
        next();
        if (cur().isName() && peek().isOp("=")) {
          // SET @v = col = expr
          a.column = dottedName();
          expectOp("=");
        }
      } else {
        a.column = dottedName();
        if (cur().isOp("=") || cur().isOp("+=") || cur().isOp("-=") || cur().isOp("*=") || cur().isOp("/=")) {
          a.op = cur().text;
          next();
        } else {
          fail();
        }
      }
      if (acceptWord("DEFAULT")) a.value = nullptr;
      else a.value = expr();
      s->sets.append(a);
    } while (acceptOp(","));
    if (acceptWord("FROM")) s->from = tableSources();
    if (acceptWord("WHERE")) {
      if (cur().isWord("CURRENT")) unsupported(cur(), QStringLiteral("WHERE CURRENT OF"));
      s->where = expr();
    }
    if (cur().isWord("OPTION")) unsupported(cur(), QStringLiteral("OPTION"));
  }

  void deleteStatement(const StmtP& s) {
    next();
    s->kind = SK::Delete;
    if (acceptWord("TOP")) {
      expectOp("(");
      s->topExpr = expr();
      expectOp(")");
    }
    acceptWord("FROM");
    s->target = dottedName();
    if (cur().isWord("WITH") && peek().isOp("(")) {
      next();
      tableHints();
    }
    if (acceptWord("FROM")) s->from = tableSources();
    if (acceptWord("WHERE")) {
      if (cur().isWord("CURRENT")) unsupported(cur(), QStringLiteral("WHERE CURRENT OF"));
      s->where = expr();
    }
  }

  // ---------------------------------------------------------------- DDL

  TypeSpec typeSpec() {
    TypeSpec t;
    if (!cur().isName()) fail();
    QStringList parts = {cur().text};
    next();
    while (cur().isOp(".")) {
      next();
      if (!cur().isName()) fail();
      parts << cur().text;
      next();
    }
    t.name = parts.last().toLower();
    if (t.name == QLatin1String("double") && acceptWord("PRECISION")) t.name = QStringLiteral("float");
    if (t.name == QLatin1String("character")) t.name = QStringLiteral("char");
    if (t.name == QLatin1String("integer")) t.name = QStringLiteral("int");
    if (cur().isOp("(")) {
      next();
      if (acceptWord("MAX")) {
        t.length = -2;
      } else {
        if (cur().type != Tok::Number) fail();
        t.length = cur().text.toInt();
        next();
        if (acceptOp(",")) {
          if (cur().type != Tok::Number) fail();
          t.scale = cur().text.toInt();
          next();
        }
      }
      expectOp(")");
    }
    static const QSet<QString> known = {"bit",      "tinyint",  "smallint",   "int",       "bigint",
                                        "decimal",  "numeric",  "money",      "smallmoney", "float",
                                        "real",     "datetime", "smalldatetime", "date",    "datetime2",
                                        "time",     "datetimeoffset", "char", "varchar",    "nchar",
                                        "nvarchar", "text",     "ntext",      "binary",    "varbinary",
                                        "image",    "uniqueidentifier", "sysname", "timestamp", "rowversion",
                                        "xml",      "sql_variant"};
    if (!known.contains(t.name)) {
      throw ParseError{2715, QStringLiteral("Column, parameter, or variable: Cannot find data type %1.").arg(parts.last()),
                       cur().line};
    }
    if (t.name == QLatin1String("varchar") || t.name == QLatin1String("nvarchar") || t.name == QLatin1String("char") ||
        t.name == QLatin1String("nchar") || t.name == QLatin1String("binary") || t.name == QLatin1String("varbinary")) {
      if (t.length == 0 || t.length > 8000) fail();
    }
    return t;
  }

  QStringList parenNameList() {
    QStringList cols;
    expectOp("(");
    do {
      cols << name();
      if (!acceptWord("ASC")) acceptWord("DESC");
    } while (acceptOp(","));
    expectOp(")");
    return cols;
  }

  void referentialActions(QString* onDelete, QString* onUpdate) {
    while (cur().isWord("ON") && (peek().isWord("DELETE") || peek().isWord("UPDATE"))) {
      next();
      const bool del = cur().isWord("DELETE");
      next();
      QString action;
      if (acceptWord("CASCADE")) {
        action = QStringLiteral("CASCADE");
      } else if (acceptWord("NO")) {
        expectWord("ACTION");
        action = QStringLiteral("NO ACTION");
      } else if (acceptWord("SET")) {
        if (acceptWord("NULL")) action = QStringLiteral("SET NULL");
        else if (acceptWord("DEFAULT")) action = QStringLiteral("SET DEFAULT");
        else fail();
      } else {
        fail();
      }
      (del ? *onDelete : *onUpdate) = action;
    }
    if (acceptWord("NOT")) {
      expectWord("FOR");
      expectWord("REPLICATION");
    }
  }

  bool tableConstraint(TableConstraint* c) {
    if (acceptWord("CONSTRAINT")) c->name = name();
    if (acceptWord("PRIMARY")) {
      expectWord("KEY");
      if (!acceptWord("CLUSTERED")) acceptWord("NONCLUSTERED");
      c->kind = QStringLiteral("PRIMARY KEY");
      c->columns = parenNameList();
    } else if (acceptWord("UNIQUE")) {
      if (!acceptWord("CLUSTERED")) acceptWord("NONCLUSTERED");
      c->kind = QStringLiteral("UNIQUE");
      c->columns = parenNameList();
    } else if (acceptWord("FOREIGN")) {
      expectWord("KEY");
      c->kind = QStringLiteral("FOREIGN KEY");
      c->columns = parenNameList();
      expectWord("REFERENCES");
      c->refTable = dottedName();
      if (cur().isOp("(")) c->refColumns = parenNameList();
      referentialActions(&c->onDelete, &c->onUpdate);
    } else if (acceptWord("CHECK")) {
      c->kind = QStringLiteral("CHECK");
      expectOp("(");
      c->expr = expr();
      expectOp(")");
    } else if (acceptWord("DEFAULT")) {
      c->kind = QStringLiteral("DEFAULT");
      c->expr = expr();
      expectWord("FOR");
      c->forColumn = name();
    } else {
      if (!c->name.isEmpty()) fail();
      return false;
    }
    if (acceptWord("WITH")) {
      // WITH (options) or WITH FILLFACTOR = n
      if (cur().isOp("(")) tableHints();
      else {
        name();
        expectOp("=");
        next();
      }
    }
    if (acceptWord("ON")) name();
    return true;
  }

  ColumnDef columnDef() {
    ColumnDef c;
    c.name = name();
    c.type = typeSpec();
    while (true) {
      if (acceptWord("COLLATE")) {
        name();
      } else if (acceptWord("IDENTITY")) {
        c.identity = true;
        if (acceptOp("(")) {
          c.seed = signedNumber();
          expectOp(",");
          c.increment = signedNumber();
          expectOp(")");
        }
      } else if (acceptWord("NOT")) {
        if (acceptWord("NULL")) {
          c.nullable = false;
          c.notNullGiven = true;
        } else {
          expectWord("FOR");
          expectWord("REPLICATION");
        }
      } else if (acceptWord("NULL")) {
        c.nullable = true;
      } else if (cur().isWord("CONSTRAINT") || cur().isWord("DEFAULT") || cur().isWord("PRIMARY") ||
                 cur().isWord("UNIQUE") || cur().isWord("REFERENCES") || cur().isWord("CHECK") ||
                 cur().isWord("FOREIGN")) {
        if (acceptWord("CONSTRAINT")) name();
        if (acceptWord("DEFAULT")) {
          c.defaultExpr = expr();
        } else if (acceptWord("PRIMARY")) {
          expectWord("KEY");
          if (!acceptWord("CLUSTERED")) acceptWord("NONCLUSTERED");
          c.primaryKey = true;
          c.nullable = false;
        } else if (acceptWord("UNIQUE")) {
          if (!acceptWord("CLUSTERED")) acceptWord("NONCLUSTERED");
          c.unique = true;
        } else if (acceptWord("FOREIGN")) {
          expectWord("KEY");
          expectWord("REFERENCES");
          c.refTable = dottedName();
          if (cur().isOp("(")) c.refColumns = parenNameList();
          referentialActions(&c.onDelete, &c.onUpdate);
        } else if (acceptWord("REFERENCES")) {
          c.refTable = dottedName();
          if (cur().isOp("(")) c.refColumns = parenNameList();
          referentialActions(&c.onDelete, &c.onUpdate);
        } else if (acceptWord("CHECK")) {
          expectOp("(");
          expr();
          expectOp(")");
        } else {
          fail();
        }
      } else if (acceptWord("ROWGUIDCOL")) {
      } else {
        break;
      }
    }
    if (c.identity) c.nullable = false;
    return c;
  }

  qint64 signedNumber() {
    bool neg = acceptOp("-");
    if (!neg) acceptOp("+");
    if (cur().type != Tok::Number) fail();
    const qint64 v = cur().text.toLongLong();
    next();
    return neg ? -v : v;
  }

  void createStatement(const StmtP& s) {
    next();
    if (acceptWord("TABLE")) {
      s->kind = SK::CreateTable;
      s->target = dottedName();
      expectOp("(");
      do {
        if (cur().isOp(")")) break;  // trailing comma, as SQL Server allows
        TableConstraint c;
        if (tableConstraint(&c)) s->constraints.append(c);
        else s->columnDefs.append(columnDef());
      } while (acceptOp(","));
      expectOp(")");
      if (acceptWord("ON")) name();
      if (acceptWord("TEXTIMAGE_ON")) name();
      if (s->columnDefs.isEmpty()) fail();
    } else if (acceptWord("VIEW")) {
      s->kind = SK::CreateView;
      s->target = dottedName();
      if (cur().isOp("(")) s->columns = parenNameList();
      if (acceptWord("WITH")) name();
      expectWord("AS");
      const int from = cur().pos;
      s->select = selectStatement();
      s->body = src_.mid(from, t_.at(p_ - 1).end - from);
      acceptOp(";");
      if (acceptWord("WITH")) {
        expectWord("CHECK");
        expectWord("OPTION");
      }
    } else if (acceptWord("PROC") || acceptWord("PROCEDURE")) {
      s->kind = SK::CreateProc;
      s->target = dottedName();
      const bool paren = acceptOp("(");
      if (cur().type == Tok::Variable) {
        do {
          ProcParam pp;
          if (cur().type != Tok::Variable) fail();
          pp.name = cur().text;
          next();
          acceptWord("AS");
          pp.type = typeSpec();
          if (acceptOp("=")) pp.defaultExpr = unaryExpr();
          if (acceptWord("OUTPUT") || acceptWord("OUT")) pp.output = true;
          acceptWord("READONLY");
          s->params.append(pp);
        } while (acceptOp(","));
      }
      if (paren) expectOp(")");
      if (acceptWord("WITH")) {
        do {
          name();
        } while (acceptOp(","));
      }
      expectWord("AS");
      const int from = cur().pos;
      // The body runs to the end of the batch; parse it now so that a
      // procedure with a syntax error is refused when it is created.
      QList<StmtP> body;
      while (cur().type != Tok::End) {
        if (acceptOp(";")) continue;
        body.append(statement());
      }
      s->body = src_.mid(from);
      s->body2 = body;
    } else if (cur().isWord("UNIQUE") || cur().isWord("INDEX") || cur().isWord("CLUSTERED") ||
               cur().isWord("NONCLUSTERED")) {
      s->kind = SK::CreateIndex;
      if (acceptWord("UNIQUE")) s->unique = true;
      if (!acceptWord("CLUSTERED")) acceptWord("NONCLUSTERED");
      expectWord("INDEX");
      s->label = name();
      expectWord("ON");
      s->target = dottedName();
      s->columns = parenNameList();
      if (acceptWord("INCLUDE")) parenNameList();
      if (acceptWord("WITH")) {
        if (cur().isOp("(")) tableHints();
      }
      if (acceptWord("ON")) name();
    } else if (acceptWord("DATABASE")) {
      s->kind = SK::CreateDatabase;
      s->target << name();
      if (acceptWord("ON")) {
        acceptWord("PRIMARY");
        s->dataFile = fileSpec();
        while (acceptOp(",")) fileSpec();
      }
      if (acceptWord("LOG")) {
        expectWord("ON");
        s->logFile = fileSpec();
        while (acceptOp(",")) fileSpec();
      }
      if (acceptWord("COLLATE")) name();
    } else {
      unsupported(cur(), QStringLiteral("CREATE ") + cur().text);
    }
  }

  QList<QPair<QString, ExprP>> fileSpec() {
    QList<QPair<QString, ExprP>> spec;
    expectOp("(");
    do {
      const QString key = cur().text.toUpper();
      next();
      expectOp("=");
      ExprP value;
      if (cur().type == Tok::Number) {
        // sizes such as 10MB
        value = primary();
        if (cur().type == Tok::Word && (cur().isWord("KB") || cur().isWord("MB") || cur().isWord("GB") ||
                                        cur().isWord("TB") || cur().text == QLatin1String("%")))
          next();
      } else if (cur().isWord("UNLIMITED")) {
        next();
      } else {
        value = primary();
      }
      spec.append({key, value});
    } while (acceptOp(","));
    expectOp(")");
    return spec;
  }

  void dropStatement(const StmtP& s) {
    next();
    s->kind = SK::Drop;
    if (!cur().isWord("TABLE") && !cur().isWord("VIEW") && !cur().isWord("PROC") && !cur().isWord("PROCEDURE") &&
        !cur().isWord("INDEX") && !cur().isWord("DATABASE"))
      unsupported(cur(), QStringLiteral("DROP ") + cur().text);
    s->objectType = cur().text.toUpper();
    if (s->objectType == QLatin1String("PROC")) s->objectType = QStringLiteral("PROCEDURE");
    next();
    if (cur().isWord("IF") && peek().isWord("EXISTS")) {
      next();
      next();
      s->ifExists = true;
    }
    do {
      QStringList n = dottedName();
      if (s->objectType == QLatin1String("INDEX") && acceptWord("ON")) {
        QStringList table = dottedName();
        n = table + QStringList{n.last()};
        n.prepend(QStringLiteral("#ON"));
      }
      s->names.append(n);
    } while (acceptOp(","));
  }

  void alterStatement(const StmtP& s) {
    next();
    if (acceptWord("TABLE")) {
      s->kind = SK::AlterTable;
      s->target = dottedName();
      if (acceptWord("WITH")) {
        if (!acceptWord("CHECK")) expectWord("NOCHECK");
      }
      if (acceptWord("ADD")) {
        do {
          TableConstraint c;
          if (tableConstraint(&c)) s->constraints.append(c);
          else s->columnDefs.append(columnDef());
        } while (acceptOp(","));
      } else if (acceptWord("DROP")) {
        if (acceptWord("COLUMN")) {
          do {
            s->dropColumns << name();
          } while (acceptOp(","));
        } else {
          unsupported(cur(), QStringLiteral("ALTER TABLE DROP ") + cur().text);
        }
      } else {
        unsupported(cur(), QStringLiteral("ALTER TABLE ") + cur().text);
      }
    } else if (acceptWord("DATABASE")) {
      s->kind = SK::AlterDatabase;
      if (!cur().isName()) fail();
      s->target << cur().text;
      next();
      if (!acceptWord("SET")) unsupported(cur(), QStringLiteral("ALTER DATABASE ") + cur().text);
      if (acceptWord("RECOVERY")) {
        if (!cur().isWord("SIMPLE") && !cur().isWord("FULL") && !cur().isWord("BULK_LOGGED")) fail();
        s->words << QStringLiteral("RECOVERY") << cur().text.toUpper();
        next();
      } else if (cur().isWord("SINGLE_USER") || cur().isWord("MULTI_USER") || cur().isWord("RESTRICTED_USER")) {
        s->words << cur().text.toUpper();
        next();
        if (acceptWord("WITH")) {
          if (acceptWord("ROLLBACK")) {
            if (!acceptWord("IMMEDIATE")) {
              expectWord("AFTER");
              next();
              acceptWord("SECONDS");
            }
          } else {
            expectWord("NO_WAIT");
          }
        }
      } else if (cur().isWord("AUTO_SHRINK") || cur().isWord("AUTO_CLOSE")) {
        s->words << cur().text.toUpper();
        next();
        if (!acceptWord("ON")) expectWord("OFF");
      } else {
        unsupported(cur(), QStringLiteral("ALTER DATABASE SET ") + cur().text);
      }
    } else {
      unsupported(cur(), QStringLiteral("ALTER ") + cur().text);
    }
  }

  // ---------------------------------------------------------------- variables

  void declareStatement(const StmtP& s) {
    next();
    s->kind = SK::Declare;
    do {
      ProcParam v;
      if (cur().type != Tok::Variable) {
        if (cur().isName() && peek().isWord("CURSOR")) unsupported(cur(), QStringLiteral("DECLARE CURSOR"));
        fail();
      }
      v.name = cur().text;
      next();
      acceptWord("AS");
      if (cur().isWord("TABLE")) unsupported(cur(), QStringLiteral("DECLARE @table TABLE"));
      if (cur().isWord("CURSOR")) unsupported(cur(), QStringLiteral("DECLARE CURSOR"));
      v.type = typeSpec();
      if (acceptOp("=")) v.defaultExpr = expr();
      s->params.append(v);
    } while (acceptOp(","));
  }

  void setStatement(const StmtP& s) {
    next();
    if (cur().type == Tok::Variable) {
      s->kind = SK::SetVar;
      SetAssign a;
      a.var = cur().text;
      next();
      if (cur().isOp("=") || cur().isOp("+=") || cur().isOp("-=") || cur().isOp("*=") || cur().isOp("/=")) {
        a.op = cur().text;
        next();
      } else {
        fail();
      }
      a.value = expr();
      s->sets.append(a);
      return;
    }
    s->kind = SK::SetOption;
    if (!cur().isName()) fail();
    const QString opt = cur().text.toUpper();
    s->words << opt;
    next();
    static const QSet<QString> onOff = {"NOCOUNT",      "ANSI_NULLS",        "QUOTED_IDENTIFIER",
                                        "ANSI_WARNINGS", "ANSI_PADDING",     "ARITHABORT",
                                        "CONCAT_NULL_YIELDS_NULL", "XACT_ABORT", "ANSI_NULL_DFLT_ON",
                                        "NUMERIC_ROUNDABORT", "ANSI_DEFAULTS", "CURSOR_CLOSE_ON_COMMIT",
                                        "FMTONLY", "NOEXEC", "IMPLICIT_TRANSACTIONS", "ARITHIGNORE",
                                        "STATISTICS"};
    if (onOff.contains(opt)) {
      if (opt == QLatin1String("STATISTICS")) {
        s->words << name().toUpper();
      }
      if (acceptWord("ON")) s->words << QStringLiteral("ON");
      else if (acceptWord("OFF")) s->words << QStringLiteral("OFF");
      else fail();
      return;
    }
    if (opt == QLatin1String("LANGUAGE") || opt == QLatin1String("DATEFORMAT")) {
      if (cur().type == Tok::String || cur().type == Tok::Variable) {
        s->expr = primary();
      } else if (cur().isName()) {
        auto e = std::make_shared<Expr>();
        e->kind = EK::Literal;
        e->value = cur().text;
        next();
        s->expr = e;
      } else {
        fail();
      }
      return;
    }
    if (opt == QLatin1String("DATEFIRST") || opt == QLatin1String("ROWCOUNT") || opt == QLatin1String("LOCK_TIMEOUT") ||
        opt == QLatin1String("TEXTSIZE")) {
      s->expr = unaryExpr();
      return;
    }
    if (opt == QLatin1String("DEADLOCK_PRIORITY")) {
      s->expr = unaryExpr();
      return;
    }
    if (opt == QLatin1String("TRANSACTION")) {
      expectWord("ISOLATION");
      expectWord("LEVEL");
      if (acceptWord("READ")) {
        if (acceptWord("UNCOMMITTED")) s->words << QStringLiteral("READ UNCOMMITTED");
        else if (acceptWord("COMMITTED")) s->words << QStringLiteral("READ COMMITTED");
        else fail();
      } else if (acceptWord("REPEATABLE")) {
        expectWord("READ");
        s->words << QStringLiteral("REPEATABLE READ");
      } else if (acceptWord("SERIALIZABLE")) {
        s->words << QStringLiteral("SERIALIZABLE");
      } else if (acceptWord("SNAPSHOT")) {
        s->words << QStringLiteral("SNAPSHOT");
      } else {
        fail();
      }
      return;
    }
    if (opt == QLatin1String("IDENTITY_INSERT")) {
      s->target = dottedName();
      if (acceptWord("ON")) s->words << QStringLiteral("ON");
      else if (acceptWord("OFF")) s->words << QStringLiteral("OFF");
      else fail();
      return;
    }
    unsupported(t_.at(p_ - 1), QStringLiteral("SET ") + opt);
  }

  // ---------------------------------------------------------------- EXEC and others

  void execStatement(const StmtP& s) {
    if (cur().isOp("(")) {
      next();
      s->kind = SK::ExecString;
      s->expr = expr();
      expectOp(")");
      return;
    }
    s->kind = SK::Exec;
    if (cur().type == Tok::Variable && peek().isOp("=")) {
      s->returnVar = cur().text;
      next();
      next();
    }
    if (cur().type == Tok::Variable) unsupported(cur(), QStringLiteral("EXEC @procedure_variable"));
    s->target = dottedName();
    if (!argumentStarts()) return;
    do {
      ExecArg a;
      if (cur().type == Tok::Variable && peek().isOp("=")) {
        a.name = cur().text;
        next();
        next();
      }
      if (acceptWord("DEFAULT")) {
        a.value = nullptr;
      } else if (cur().type == Tok::Word && !isReservedWord(cur().text) && !peek().isOp("(") && !peek().isOp(".")) {
        // An unquoted word stands for a string, as in "sp_addsrvrolemember N'x', sysadmin".
        auto e = std::make_shared<Expr>();
        e->kind = EK::Literal;
        e->value = cur().text;
        next();
        a.value = e;
      } else if (cur().isWord("NULL")) {
        next();
        a.value = std::make_shared<Expr>();
      } else {
        a.value = unaryExpr();
        if (a.value->kind != EK::Literal && a.value->kind != EK::Var && a.value->kind != EK::Global &&
            !(a.value->kind == EK::Unary && a.value->args.value(0) && a.value->args.value(0)->kind == EK::Literal))
          fail();
      }
      if (acceptWord("OUTPUT") || acceptWord("OUT")) a.output = true;
      s->args.append(a);
    } while (acceptOp(","));
    if (acceptWord("WITH")) {
      if (!acceptWord("RECOMPILE")) fail();
    }
  }

  bool argumentStarts() const {
    const Token& tk = cur();
    if (tk.type == Tok::End) return false;
    if (tk.type == Tok::String || tk.type == Tok::Number || tk.type == Tok::Variable || tk.type == Tok::Binary ||
        tk.type == Tok::Global)
      return true;
    if (tk.isOp("-") || tk.isOp("+")) return true;
    if (tk.isWord("DEFAULT") || tk.isWord("NULL")) return true;
    if (tk.type == Tok::Word && !isReservedWord(tk.text) && !peek().isOp(":")) return true;
    if (tk.type == Tok::QuotedName) return false;
    return false;
  }

  void raiserrorStatement(const StmtP& s) {
    next();
    s->kind = SK::Raiserror;
    expectOp("(");
    do {
      s->exprs.append(expr());
    } while (acceptOp(","));
    expectOp(")");
    if (s->exprs.size() < 3) fail();
    if (acceptWord("WITH")) {
      do {
        if (!acceptWord("LOG") && !acceptWord("NOWAIT") && !acceptWord("SETERROR")) fail();
      } while (acceptOp(","));
    }
  }

  void withOptions(const StmtP& s) {
    if (!acceptWord("WITH")) return;
    do {
      if (!cur().isName()) fail();
      const QString key = cur().text.toUpper();
      next();
      if (key == QLatin1String("MOVE")) {
        ExprP logical = primary();
        expectWord("TO");
        ExprP physical = primary();
        s->moves.append({logical, physical});
        continue;
      }
      ExprP value;
      if (acceptOp("=")) value = primary();
      s->options.append({key, value});
    } while (acceptOp(","));
  }

  void backupStatement(const StmtP& s) {
    next();
    s->kind = SK::Backup;
    if (acceptWord("DATABASE")) s->words << QStringLiteral("DATABASE");
    else if (acceptWord("LOG")) s->words << QStringLiteral("LOG");
    else unsupported(cur(), QStringLiteral("BACKUP ") + cur().text);
    if (!cur().isName() && cur().type != Tok::Variable) fail();
    s->target << cur().text;
    next();
    disksAndOptions(s, "TO", QStringLiteral("BACKUP TO "));
  }

  // "<word> DISK = x [, DISK = y ...]" (or straight to WITH), then the options.
  void disksAndOptions(const StmtP& s, const char* word, const QString& what) {
    if (acceptWord(word)) {
      do {
        if (!acceptWord("DISK")) unsupported(cur(), what + cur().text);
        expectOp("=");
        s->disks.append(primary());
      } while (acceptOp(","));
    } else if (!cur().isWord("WITH")) {
      fail();
    }
    withOptions(s);
  }

  void restoreStatement(const StmtP& s) {
    next();
    s->kind = SK::Restore;
    if (acceptWord("DATABASE")) {
      s->words << QStringLiteral("DATABASE");
      if (!cur().isName() && cur().type != Tok::Variable) fail();
      s->target << cur().text;
      next();
    } else if (cur().isWord("FILELISTONLY") || cur().isWord("HEADERONLY") || cur().isWord("VERIFYONLY") ||
               cur().isWord("LABELONLY")) {
      s->words << cur().text.toUpper();
      next();
    } else {
      unsupported(cur(), QStringLiteral("RESTORE ") + cur().text);
    }
    disksAndOptions(s, "FROM", QStringLiteral("RESTORE FROM "));
  }

  void dbccStatement(const StmtP& s) {
    next();
    s->kind = SK::Dbcc;
    if (!cur().isName()) fail();
    s->words << cur().text.toUpper();
    next();
    if (acceptOp("(")) {
      if (!cur().isOp(")")) {
        do {
          if (cur().isName() && (peek().isOp(",") || peek().isOp(")"))) {
            auto e = std::make_shared<Expr>();
            e->kind = EK::Literal;
            e->value = cur().text;
            next();
            s->exprs.append(e);
          } else {
            s->exprs.append(unaryExpr());
          }
        } while (acceptOp(","));
      }
      expectOp(")");
    }
    if (acceptWord("WITH")) {
      do {
        name();
      } while (acceptOp(","));
    }
  }

  // ---------------------------------------------------------------- expressions

  ExprP mk(EK kind) {
    auto e = std::make_shared<Expr>();
    e->kind = kind;
    return e;
  }

 public:
  ExprP expr() {
    ++depth_;
    guardDepth();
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

 private:
  ExprP andExpr() {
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

  ExprP notExpr() {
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

  ExprP predicate() {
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
      if (tk.type == Tok::Op && (tk.text == QLatin1String("=") || tk.text == QLatin1String("<>") ||
                                 tk.text == QLatin1String("!=") || tk.text == QLatin1String("<") ||
                                 tk.text == QLatin1String(">") || tk.text == QLatin1String("<=") ||
                                 tk.text == QLatin1String(">=") || tk.text == QLatin1String("!<") ||
                                 tk.text == QLatin1String("!>"))) {
        QString op = tk.text;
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
      if (tk.isWord("NOT") && (peek().isWord("IN") || peek().isWord("LIKE") || peek().isWord("BETWEEN"))) {
        negated = true;
        next();
      }
      if (acceptWord("IN")) {
        ExprP e = mk(EK::In);
        e->negated = negated;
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
        if (acceptWord("ESCAPE")) e->args.append(additive());
        left = e;
        continue;
      }
      if (acceptWord("BETWEEN")) {
        ExprP e = mk(EK::Between);
        e->negated = negated;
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

  ExprP additive() {
    const int chainAtStart = chain_;
    ExprP left = multiplicative();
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

  ExprP multiplicative() {
    const int chainAtStart = chain_;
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

  ExprP unaryExpr() {
    if (cur().isOp("-") || cur().isOp("+") || cur().isOp("~")) {
      ++depth_;
      guardDepth();
      const QString op = cur().text;
      next();
      ExprP inner = unaryExpr();
      --depth_;
      if (op == QLatin1String("-") && inner->kind == EK::Literal && inner->value.isValid() &&
          (inner->value.typeId() == QMetaType::LongLong || inner->value.typeId() == QMetaType::Double)) {
        if (inner->value.typeId() == QMetaType::LongLong) inner->value = -inner->value.toLongLong();
        else inner->value = -inner->value.toDouble();
        return inner;
      }
      if (op == QLatin1String("+")) return inner;
      ExprP u = mk(EK::Unary);
      u->text = op;
      u->args = {inner};
      return u;
    }
    return primary();
  }

  ExprP primary() {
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
        if (tk.text.contains(QLatin1Char('.')) || tk.text.contains(QLatin1Char('e')) ||
            tk.text.contains(QLatin1Char('E'))) {
          e->value = tk.text.toDouble();
        } else {
          bool ok = false;
          const qlonglong v = tk.text.toLongLong(&ok);
          if (ok) e->value = v;
          else e->value = tk.text.toDouble();
        }
        return e;
      }
      case Tok::Binary: {
        next();
        ExprP e = mk(EK::Literal);
        QString hex = tk.text;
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
      case Tok::QuotedName:
        break;
      case Tok::End:
        fail();
    }
    if (tk.type == Tok::Word) {
      if (tk.isWord("NULL")) {
        next();
        return mk(EK::Literal);
      }
      if (tk.isWord("CASE")) return caseExpr();
      if ((tk.isWord("CAST") || tk.isWord("TRY_CAST")) && peek().isOp("(")) {
        next();
        next();
        ExprP e = mk(EK::Cast);
        e->args = {expr()};
        expectWord("AS");
        e->type = typeSpec();
        expectOp(")");
        return e;
      }
      if ((tk.isWord("CONVERT") || tk.isWord("TRY_CONVERT")) && peek().isOp("(")) {
        next();
        next();
        ExprP e = mk(EK::Cast);
        e->type = typeSpec();
        expectOp(",");
        e->args = {expr()};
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
      if (peek().isOp("*")) break;
      next();
      if (cur().isOp(".")) {
        parts << QString();
        continue;
      }
      if (!cur().isName()) fail();
      parts << cur().text;
      next();
    }
    if (cur().isOp("(") && tk.type == Tok::Word) return functionCall(parts.last().toUpper());
    ExprP e = mk(EK::Column);
    e->name = parts;
    return e;
  }

  ExprP functionCall(const QString& fname) {
    expectOp("(");
    ExprP e = mk(EK::Func);
    e->text = fname;
    if (acceptOp(")")) return e;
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
    if (cur().isWord("OVER")) unsupported(cur(), QStringLiteral("OVER"));
    return e;
  }

  ExprP caseExpr() {
    next();
    ExprP e = mk(EK::Case);
    if (!cur().isWord("WHEN")) {
      e->caseOperand = true;
      e->args.append(expr());
    }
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
};

}  // namespace

bool isReservedWord(const QString& word) { return reservedWords().contains(word.toUpper()); }

ParseOutcome parseBatch(const QString& text) {
  Parser p(text);
  return p.run();
}

TypeSpec parseTypeText(const QString& textIn) {
  TypeSpec t;
  QString text = textIn.trimmed();
  // Date columns are declared with a "_text" suffix so that SQLite keeps
  // their values as text.
  const qsizetype paren = text.indexOf(u'(');
  QString head = paren < 0 ? text : text.left(paren);
  if (head.endsWith(QLatin1String("_text"), Qt::CaseInsensitive)) {
    head.chop(5);
    text = head + (paren < 0 ? QString() : text.mid(paren));
  }
  if (head.endsWith(QLatin1String("_max"), Qt::CaseInsensitive)) {
    head.chop(4);
    text = head + QStringLiteral("(max)");
  }
  Parser p(text);
  p.standaloneType(&t);
  if (t.name.isEmpty()) {
    t.name = text.section(QLatin1Char('('), 0, 0).trimmed().toLower();
  }
  return t;
}

}  // namespace sqlsrv::detail
