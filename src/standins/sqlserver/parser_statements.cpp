// The parser: batches, statements, SELECT, INSERT, UPDATE and DELETE.
#include "standins/sqlserver/parser_impl.h"

namespace sqlsrv::detail {

// Reads one statement. statementBody does the real work. This wrapper counts nesting through
// depth_, takes a trailing OPTION clause and one semicolon, and records the source text the
// statement came from.
StmtP Parser::statement(bool firstInBatch) {
  ++depth_;
  guardDepth();
  const int startTok = p_;
  StmtP s = std::make_shared<Stmt>();
  s->line = cur().line;
  statementBody(s, firstInBatch);
  // The kind is known once the body is parsed, so OPTION is looked for afterwards. A WITH
  // statement qualifies too, because its kind becomes that of the query or change after the CTEs.
  if (cur().isWord("OPTION") &&
      (s->kind == SK::Select || s->kind == SK::Insert || s->kind == SK::Update || s->kind == SK::Delete)) {
    next();
    expectOp("(");
    do {
      if (!acceptWord("MAXRECURSION")) unsupported(cur(), QStringLiteral("OPTION (") + cur().text + u')');
      if (cur().type != Tok::Number) fail();
      const qint64 n = cur().text.toLongLong();
      // 32767 passes, 32768 raises error 310.
      if (n > 32767)
        throw ParseError{310,
                         QStringLiteral(
                             "The value %1 specified for the MAXRECURSION option exceeds the allowed maximum of 32767.")
                             .arg(cur().text),
                         cur().line};
      s->maxRecursion = static_cast<int>(n);
      next();
    } while (acceptOp(","));
    expectOp(")");
  }
  acceptOp(";");
  // p_ already stands on the token after the statement, so the last one consumed is p_ - 1. With
  // startTok 5 and p_ 9, the text runs from token 5 to the end of token 8, an accepted semicolon
  // included. qMax keeps the end from falling before the start.
  const int endTok = qMax(startTok, p_ - 1);
  const int from = t_.at(startTok).pos;
  s->sourceText = src_.mid(from, t_.at(endTok).end - from);
  --depth_;
  return s;
}

// Fills s by dispatching on the upper-cased first word. Most helpers are entered with that keyword
// still current and step over it themselves. withStatement calls back into this method with the
// same s to parse what follows the CTEs.
void Parser::statementBody(const StmtP& s, bool firstInBatch) {
  const Token& tk = cur();
  // A word followed by a single colon is a label. Two colons in a row are not, and reserved words
  // cannot be labels. The name is upper-cased here and in GOTO, so that "retry:" and "GOTO Retry"
  // agree.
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
    // An ELSE goes to the innermost IF, since the nested requiredStatement call returns only after
    // looking for its own. statement() has already swallowed a semicolon after the first branch,
    // so one may stand before ELSE.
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
      // The transaction name is optional. A word that starts a statement or is a label belongs to
      // what follows: in "COMMIT TRAN SELECT 1" the SELECT is left for the next statement.
      if (cur().isName() && !startsStatement(cur()) && !peek().isOp(":")) s->words << name();
      else if (cur().type == Tok::Variable) s->expr = primary();
    }
  } else if (w == QLatin1String("SAVE")) {
    next();
    if (!acceptWord("TRAN")) expectWord("TRANSACTION");
    s->kind = SK::SaveTran;
    if (cur().type == Tok::Variable) {
      s->expr = primary();
    } else {
      if (!cur().isName()) fail();
      s->words << cur().text;
      next();
    }
  } else if (w == QLatin1String("THROW")) {
    next();
    s->kind = SK::Throw;
    // THROW takes either exactly three expressions or none. The bare form rethrows, so it is
    // accepted only while catchDepth_ shows that a CATCH block is being parsed.
    if (startsExpression()) {
      s->exprs << expr();
      expectOp(",");
      s->exprs << expr();
      expectOp(",");
      s->exprs << expr();
    } else if (catchDepth_ == 0) {
      throw ParseError{10704, QStringLiteral("To rethrow an error, a THROW statement must be used inside a CATCH block."),
                       tk.line};
    }
  } else if (w == QLatin1String("WITH")) {
    withStatement(s);
  } else if (w == QLatin1String("GOTO")) {
    next();
    s->kind = SK::Goto;
    if (!cur().isName()) fail();
    s->label = cur().text.toUpper();
    next();
  } else if (w == QLatin1String("RETURN")) {
    next();
    s->kind = SK::Return;
    // The return value is optional, so startsExpression decides whether the next token belongs to
    // RETURN or to the next statement.
    if (startsExpression()) s->expr = expr();
  } else if (w == QLatin1String("PRINT")) {
    next();
    s->kind = SK::Print;
    s->expr = expr();
  } else if (w == QLatin1String("EXEC") || w == QLatin1String("EXECUTE")) {
    // The keyword is skipped here so that execStatement starts on the same token as in the branch
    // below, where a procedure is named without EXEC.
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
    // Nothing has been consumed at this point, so the reported text begins at the unknown word
    // itself.
    unsupported(tk, restOfLine());
  }
}

// Looks past a possibly dotted name, without consuming anything, to judge whether what follows can
// be an argument or the end of the call. For "dbo.p 5", k goes from 1 to 3 and token 3 is a
// number, so it is a call. For "p = 1" the operator makes it false.
bool Parser::procedureCallFollows() const {
  int k = 1;
  while (peek(k).isOp(".") && peek(k + 1).isName()) k += 2;
  const Token& after = peek(k);
  if (after.type == Tok::End || after.isOp(";")) return true;
  if (after.type == Tok::String || after.type == Tok::Number || after.type == Tok::Variable || after.type == Tok::Binary)
    return true;
  // A leading minus is a negative argument, as in "p -1".
  if (after.isOp("-")) return true;
  // A statement keyword ends the call and starts the next statement. NULL and DEFAULT are
  // arguments although they are keywords, and an unreserved word can be an argument too. Another
  // reserved word means this is no call.
  if (after.type == Tok::Word)
    return startsStatement(after) || after.isWord("NULL") || after.isWord("DEFAULT") || !isReservedWord(after.text);
  return false;
}

// Returns the source from the current token up to the line break, or to the end of the source when
// there is none. The position does not move.
QString Parser::restOfLine() const {
  const int from = cur().pos;
  int to = static_cast<int>(src_.indexOf(QLatin1Char('\n'), from));
  if (to < 0) to = static_cast<int>(src_.size());
  return src_.mid(from, to - from);
}

// Reads the body that IF, ELSE and WHILE need. Leading semicolons are skipped and do not count as
// a body. Meeting END, ELSE or the end of input means the body is absent, which is an error.
StmtP Parser::requiredStatement() {
  while (acceptOp(";")) {
  }
  if (cur().type == Tok::End) fail();
  if (cur().isWord("END") || cur().isWord("ELSE")) fail();
  return statement();
}

// Tells whether an optional value follows, from the current token and the one after it. It
// consumes nothing, so a false answer leaves the token to the next statement.
bool Parser::startsExpression() const {
  const Token& tk = cur();
  switch (tk.type) {
    case Tok::End: return false;
    case Tok::String:
    case Tok::Number:
    case Tok::Variable:
    case Tok::Global:
    case Tok::Binary: return true;
    case Tok::Op: return tk.isOp("(") || tk.isOp("-") || tk.isOp("+") || tk.isOp("~");
    case Tok::QuotedName: return true;
    case Tok::Word:
      // Statement keywords and labels are ruled out first, so "RETURN done:" is a RETURN without a
      // value followed by a label.
      if (startsStatement(tk)) return false;
      if (peek().isOp(":")) return false;
      // These reserved words can begin an expression, so they are exempt from the general refusal
      // of reserved words.
      return !isReservedWord(tk.text) || tk.isWord("NULL") || tk.isWord("CASE") || tk.isWord("CONVERT") ||
             tk.isWord("EXISTS") || tk.isWord("NOT");
  }
  return false;
}

// Handles the three meanings of BEGIN: a transaction, a TRY with its CATCH, and a plain block. The
// word after BEGIN decides, and a plain block is what remains when neither of the others matches.
void Parser::beginStatement(const StmtP& s) {
  next();
  if (acceptWord("TRAN") || acceptWord("TRANSACTION")) {
    s->kind = SK::BeginTran;
    // The name is optional, so a statement keyword, a label or WITH is not taken for one.
    if (cur().isName() && !startsStatement(cur()) && !peek().isOp(":") && !cur().isWord("WITH")) s->words << name();
    else if (cur().type == Tok::Variable) next();
    return;
  }
  if (cur().isWord("DISTRIBUTED")) unsupported(cur(), QStringLiteral("BEGIN DISTRIBUTED TRANSACTION"));
  if (acceptWord("TRY")) {
    s->kind = SK::Try;
    // The TRY body must hold at least one statement, while the CATCH body may be empty. BEGIN
    // CATCH must follow END TRY directly, since no semicolon is accepted between them.
    s->body2 = blockUntilEnd("TRY");
    if (s->body2.isEmpty()) fail();
    expectWord("BEGIN");
    expectWord("CATCH");
    // This is a counter and not a flag, so that leaving a CATCH nested in another one still counts
    // as being inside the outer one.
    ++catchDepth_;
    s->catchBody = blockUntilEnd("CATCH");
    --catchDepth_;
    return;
  }
  s->kind = SK::Block;
  while (true) {
    if (acceptOp(";")) continue;
    if (cur().type == Tok::End) fail();
    if (acceptWord("END")) break;
    s->body2.append(statement());
  }
}

// Reads statements up to END and the given word, and consumes both. Nested blocks take their own
// END inside statement(), so an END seen by this loop closes this block.
QList<StmtP> Parser::blockUntilEnd(const char* word) {
  QList<StmtP> list;
  while (true) {
    if (acceptOp(";")) continue;
    if (cur().type == Tok::End) fail();
    if (cur().isWord("END")) {
      next();
      expectWord(word);
      return list;
    }
    list.append(statement());
  }
}

// A table variable is returned as a one-part name, so callers handle it like any other table name.
QStringList Parser::tableName() {
  if (cur().type == Tok::Variable) {
    const QString n = cur().text;
    next();
    return {n};
  }
  return dottedName();
}

// Reads the comma-separated CTEs, then parses the main statement into the same s. The result is
// therefore one statement of the main kind with the CTEs attached, not a wrapper around it.
void Parser::withStatement(const StmtP& s) {
  next();
  QList<Cte> ctes;
  do {
    Cte c;
    c.name = name();
    if (cur().isOp("(")) {
      next();
      do {
        c.columns << name();
      } while (acceptOp(","));
      expectOp(")");
    }
    expectWord("AS");
    expectOp("(");
    c.select = selectStatement();
    expectOp(")");
    ctes.append(c);
  } while (acceptOp(","));
  // CTEs must be followed by a query or a data change. The check comes before statementBody, which
  // would accept many other statements.
  if (!cur().isWord("SELECT") && !cur().isWord("INSERT") && !cur().isWord("UPDATE") && !cur().isWord("DELETE") &&
      !cur().isOp("("))
    fail();
  statementBody(s, false);
  s->ctes = ctes;
}

// Does nothing when there is no OUTPUT, so INSERT, UPDATE and DELETE call it unconditionally at
// the place where the clause may stand.
void Parser::outputClause(const StmtP& s) {
  if (!acceptWord("OUTPUT")) return;
  do {
    s->output.append(selectItem());
  } while (acceptOp(","));
  if (acceptWord("INTO")) {
    s->outputInto = tableName();
    // In an INSERT, a parenthesis after the INTO target may open the source query instead of a
    // column list. SELECT behind it tells the two apart.
    if (cur().isOp("(") && !peek().isWord("SELECT")) {
      next();
      do {
        s->outputIntoColumns << name();
      } while (acceptOp(","));
      expectOp(")");
    }
  }
}

// Reads a query and its set operators. The first member is the result, and the others are added to
// its compound list in written order, paired with the operator before them.
SelectP Parser::selectStatement() {
  SelectP first = selectMember();
  while (cur().isWord("UNION") || cur().isWord("EXCEPT") || cur().isWord("INTERSECT")) {
    QString op = cur().text.toUpper();
    next();
    if (op == QLatin1String("UNION") && acceptWord("ALL")) op = QStringLiteral("UNION ALL");
    SelectP member = selectMember();
    first->compound.append({op, member});
    // selectCore has already read the trailing ORDER BY into the last member. In "SELECT a FROM t
    // UNION SELECT b FROM u ORDER BY 1" it is moved from the second SELECT to the first. A member
    // with TOP keeps its own, because there the order decides which rows are taken.
    if (!member->orderBy.isEmpty() && !member->top) {
      // The ORDER BY after the last member orders the whole result.
      if (cur().isWord("UNION") || cur().isWord("EXCEPT") || cur().isWord("INTERSECT")) fail();
      first->orderBy = member->orderBy;
      member->orderBy.clear();
      return first;
    }
  }
  // An ORDER BY is still unread here when the last member was in parentheses, as in "... UNION
  // (SELECT b FROM u) ORDER BY 1".
  if (!first->compound.isEmpty() && acceptWord("ORDER")) {
    expectWord("BY");
    first->orderBy = orderList();
  }
  return first;
}

// A parenthesised member is a full query of its own and may hold further set operators.
SelectP Parser::selectMember() {
  if (cur().isOp("(")) {
    next();
    SelectP inner = selectStatement();
    expectOp(")");
    return inner;
  }
  return selectCore();
}

// Reads a single SELECT without set operators. The clauses are tried in their fixed order, so one
// out of place stays unread. depth_ is shared with statement(), so nested queries count toward the
// same limit.
SelectP Parser::selectCore() {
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
      // Without parentheses only a number or variable is taken, through primary(). With expr(),
      // the star in "TOP 10 * FROM t" would be read as a multiplication.
      if (cur().type != Tok::Number && cur().type != Tok::Variable) fail();
      q->top = primary();
    }
    if (acceptWord("PERCENT")) q->topPercent = true;
    if (acceptWord("WITH")) {
      expectWord("TIES");
      q->withTies = true;
    }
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
    // OFFSET is looked for only after an ORDER BY, and FETCH only after OFFSET. ROW and ROWS are
    // interchangeable, as are NEXT and FIRST.
    if (acceptWord("OFFSET")) {
      q->offset = expr();
      if (!acceptWord("ROWS")) expectWord("ROW");
      if (acceptWord("FETCH")) {
        if (!acceptWord("NEXT")) expectWord("FIRST");
        q->fetch = expr();
        if (!acceptWord("ROWS")) expectWord("ROW");
        expectWord("ONLY");
      }
    }
  }
  if (cur().isWord("FOR")) unsupported(cur(), QStringLiteral("FOR XML"));
  --depth_;
  return q;
}

QList<OrderItem> Parser::orderList() {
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

// Tells whether the current token can be an alias without AS. Reserved words are refused so that
// FROM or WHERE is not swallowed, and a word before a colon is the label of the next statement.
bool Parser::aliasCandidate() const {
  if (cur().type == Tok::QuotedName) return true;
  if (cur().type == Tok::Word && !isReservedWord(cur().text) && !peek().isOp(":")) return true;
  return false;
}

// Reads one item of a select list or OUTPUT clause. The special forms are recognised by lookahead
// before the general expression, because expr() would otherwise start on tokens that are an
// assignment target, an alias or a qualifier.
SelectItem Parser::selectItem() {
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
      // A compound assignment is rewritten as a plain one. "@v -= 1 - 2" becomes @v = @v - (1 -
      // 2): the operator is the first character of "-=", and the right side stays whole as the
      // second argument.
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
    // For "dbo.t.*", k goes 0, 2, 4 and token 4 is the star. The names sit at 0 and 2, and p_
    // moves on by 5, past the star. For "t.a", k stops at 2 on a name, so nothing is consumed and
    // expr() reads it.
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

// Returns the sources as a flat list in written order. The join kind and ON condition are stored
// on the right-hand table, while the first table and those after a comma get no join kind here.
QList<TableRef> Parser::tableSources() {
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
      // JOIN is only looked at here, because the expectWord below consumes it for all the join
      // forms.
      join = QStringLiteral("INNER");
    } else {
      break;
    }
    expectWord("JOIN");
    r = tableRef();
    // The join kind is set after tableRef, whose assignment replaces the whole of r.
    r.join = join;
    if (join != QLatin1String("CROSS")) {
      expectWord("ON");
      r.on = expr();
    }
    list.append(r);
  }
  return list;
}

// Skips a parenthesised list whose contents are discarded. Nested parentheses are counted:
// "(INDEX(ix), NOLOCK)" goes 1, 2, 1, 0, and the last parenthesis is consumed as well.
// tableConstraint uses it for its WITH options.
void Parser::tableHints() {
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

TableRef Parser::tableRef() {
  TableRef r;
  if (cur().isOp("(")) {
    next();
    if (!cur().isWord("SELECT") && !cur().isOp("(")) fail();
    r.sub = selectStatement();
    expectOp(")");
  } else {
    r.name = tableName();
    // Hints without WITH are recognised by their first word. Any other parenthesis after the name
    // is left alone.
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
  // A subquery used as a table must have an alias.
  if (r.sub && r.alias.isEmpty()) fail();
  return r;
}

// Reads the target, optional columns and OUTPUT, then one source of rows: VALUES, DEFAULT VALUES
// or a query.
void Parser::insertStatement(const StmtP& s) {
  next();
  s->kind = SK::Insert;
  if (cur().isWord("TOP")) unsupported(cur(), QStringLiteral("INSERT TOP"));
  acceptWord("INTO");
  s->target = tableName();
  if (cur().isWord("WITH") && peek().isOp("(")) {
    next();
    tableHints();
  }
  // A parenthesis followed by SELECT is the source query, not a column list.
  if (cur().isOp("(") && !peek().isWord("SELECT")) {
    next();
    do {
      s->columns << name();
    } while (acceptOp(","));
    expectOp(")");
  }
  outputClause(s);
  if (acceptWord("VALUES")) {
    // Rows of plain literals are kept as values until a row is not (then
    // every row becomes expressions, as if read that way from the start).
    bool literal = true;
    // The whole rows before rowStart become rows of expressions; the values
    // from rowStart on, the expressions of the row being read.
    auto toExpressions = [&](qsizetype rowStart) {
      // For VALUES (1, 2), (3, f()), the stored values are 1, 2, 3 and rowStart is 2. The 3 is
      // returned as the partial row, the list is cut to 1, 2, and those become the first row. The
      // cut must precede valueRows, so that it sees whole rows, and the clearing must follow it.
      QList<ExprP> partial;
      for (qsizetype k = rowStart; k < s->literalValues.size(); ++k) partial.append(literalExpr(s->literalValues.at(k)));
      s->literalValues.resize(rowStart);
      s->rows = valueRows(*s);
      s->literalValues.clear();
      s->literalColumns = 0;
      literal = false;
      return partial;
    };
    do {
      expectOp("(");
      const qsizetype rowStart = s->literalValues.size();
      QList<ExprP> row;
      do {
        if (literal) {
          LiteralValue v;
          if (plainLiteralValue(&v)) {
            s->literalValues.append(std::move(v));
            // In a do loop, continue goes to the condition, so the comma after the value is still
            // consumed.
            continue;
          }
          // The values already read in this row come back as expressions, and the current one is
          // then read below and added after them.
          row = toExpressions(rowStart);
        }
        if (acceptWord("DEFAULT")) {
          // A null pointer in a row stands for DEFAULT. updateStatement marks it the same way.
          row.append(nullptr);
        } else if (ExprP plain = plainLiteral()) {
          row.append(std::move(plain));
        } else {
          row.append(expr());
        }
      } while (acceptOp(","));
      expectOp(")");
      if (literal) {
        const int width = static_cast<int>(s->literalValues.size() - rowStart);
        // The first row sets the width. A later row of another width cannot share the flat list,
        // so (1, 2), (3) is turned into expression rows of two and one values. The mismatch is not
        // reported here.
        if (rowStart == 0) s->literalColumns = width;
        else if (width != s->literalColumns) s->rows.append(toExpressions(rowStart));
      } else {
        s->rows.append(row);
      }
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

// Reads the clauses in their written order: TOP, target, hints, SET list, OUTPUT, FROM and WHERE.
void Parser::updateStatement(const StmtP& s) {
  next();
  s->kind = SK::Update;
  if (acceptWord("TOP")) {
    expectOp("(");
    s->topExpr = expr();
    expectOp(")");
  }
  s->target = tableName();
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
      // With "@v = c = 1" both var and column are filled in, so one entry describes the two
      // assignments.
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
  outputClause(s);
  if (acceptWord("FROM")) s->from = tableSources();
  if (acceptWord("WHERE")) {
    if (cur().isWord("CURRENT")) unsupported(cur(), QStringLiteral("WHERE CURRENT OF"));
    s->where = expr();
  }
}

// The first FROM is optional and precedes the target. A second one lists the joined sources, as in
// "DELETE FROM t FROM t JOIN u ON ...".
void Parser::deleteStatement(const StmtP& s) {
  next();
  s->kind = SK::Delete;
  if (acceptWord("TOP")) {
    expectOp("(");
    s->topExpr = expr();
    expectOp(")");
  }
  acceptWord("FROM");
  s->target = tableName();
  if (cur().isWord("WITH") && peek().isOp("(")) {
    next();
    tableHints();
  }
  outputClause(s);
  if (acceptWord("FROM")) s->from = tableSources();
  if (acceptWord("WHERE")) {
    if (cur().isWord("CURRENT")) unsupported(cur(), QStringLiteral("WHERE CURRENT OF"));
    s->where = expr();
  }
}

// Reads a type name with optional length and scale. Only the last part of a dotted name counts,
// lower-cased and with synonyms replaced, so that the comparisons and the lookup below work on one
// spelling.
TypeSpec Parser::typeSpec() {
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
      // -2 marks MAX. It passes the length check below, which refuses 0 and values above 8000.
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
  static const QSet<QString> known = {
      "bit",           "tinyint",    "smallint",         "int",     "bigint",         "decimal",
      "numeric",       "money",      "smallmoney",       "float",   "real",           "datetime",
      "smalldatetime", "date",       "datetime2",        "time",    "datetimeoffset", "char",
      "varchar",       "nchar",      "nvarchar",         "text",    "ntext",          "binary",
      "varbinary",     "image",      "uniqueidentifier", "sysname", "timestamp",      "rowversion",
      "xml",           "sql_variant"};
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

// Reads a parenthesised list of at least one name. A sort direction after a name is accepted and
// dropped.
QStringList Parser::parenNameList() {
  QStringList cols;
  expectOp("(");
  do {
    cols << name();
    if (!acceptWord("ASC")) acceptWord("DESC");
  } while (acceptOp(","));
  expectOp(")");
  return cols;
}

// Fills in the actions that are given and leaves the strings untouched otherwise. The word after
// ON is checked first, so that an ON naming a storage place is left for the caller.
void Parser::referentialActions(QString* onDelete, QString* onUpdate) {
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

// Returns false with nothing consumed when no constraint starts here, so the caller can try
// something else. Once a constraint name has been read there is no way back, and an unknown kind
// is an error.
bool Parser::tableConstraint(TableConstraint* c) {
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
  // Options and the name after ON are read and discarded; they leave no trace in c.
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

// Reads a name, a type and then attributes in any order, until a token that is none of them, which
// is left for the caller.
ColumnDef Parser::columnDef() {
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
        // Set for a written NOT NULL only, which keeps it apart from columns made non-nullable by
        // a primary key or identity.
        c.notNullGiven = true;
      } else {
        expectWord("FOR");
        expectWord("REPLICATION");
      }
    } else if (acceptWord("NULL")) {
      c.nullable = true;
    } else if (cur().isWord("CONSTRAINT") || cur().isWord("DEFAULT") || cur().isWord("PRIMARY") || cur().isWord("UNIQUE") ||
               cur().isWord("REFERENCES") || cur().isWord("CHECK") || cur().isWord("FOREIGN")) {
      // The name of a column constraint is not kept. After it one of the kinds below must follow.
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
        c.check = expr();
        expectOp(")");
      } else {
        fail();
      }
    } else if (acceptWord("ROWGUIDCOL")) {
    } else {
      break;
    }
  }
  // Applied after the loop, so an identity column is not nullable even when NULL was written after
  // IDENTITY.
  if (c.identity) c.nullable = false;
  return c;
}

// The sign is a token of its own, so "-5" is read as a minus and then 5. At most one sign is
// accepted.
qint64 Parser::signedNumber() {
  bool neg = acceptOp("-");
  if (!neg) acceptOp("+");
  if (cur().type != Tok::Number) fail();
  const qint64 v = cur().text.toLongLong();
  next();
  return neg ? -v : v;
}
}  // namespace sqlsrv::detail
