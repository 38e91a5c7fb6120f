// The parser: CREATE, DROP, ALTER, DECLARE, SET, EXEC, RAISERROR, BACKUP,
// RESTORE and DBCC.
#include "standins/sqlserver/parser_impl.h"

namespace sqlsrv::detail {

// Reads definition, session and administration statements into the Stmt the caller passes in;
// nothing is executed or looked up here. Each statement method sets the kind, then fills fields
// such as target, words, options and exprs while it consumes tokens, and clauses that are only
// checked leave no trace in them. Apart from execStatement, these methods expect the parser to
// stand on the statement's first keyword and step over it. A refusal is a thrown ParseError, which
// run() turns into the outcome's error, so a half-filled Stmt never joins the result but the
// statements before it stay there.
void Parser::createStatement(const StmtP& s) {
  next();
  if (acceptWord("TABLE")) {
    s->kind = SK::CreateTable;
    s->target = dottedName();
    expectOp("(");
    do {
      if (cur().isOp(")")) break;  // trailing comma, as SQL Server allows
      // tableConstraint is asked first; an item it does not take is read as a column.
      TableConstraint c;
      if (tableConstraint(&c)) s->constraints.append(c);
      else s->columnDefs.append(columnDef());
    } while (acceptOp(","));
    expectOp(")");
    // Where the table is to be stored must be well formed but is not recorded.
    if (acceptWord("ON")) name();
    if (acceptWord("TEXTIMAGE_ON")) name();
    // Empty brackets, or a list with constraints alone, end here: a table needs at least one
    // column.
    if (s->columnDefs.isEmpty()) fail();
  } else if (acceptWord("VIEW")) {
    s->kind = SK::CreateView;
    s->target = dottedName();
    if (cur().isOp("(")) s->columns = parenNameList();
    if (acceptWord("WITH")) name();
    expectWord("AS");
    // Start of the query in the source, kept so that the view can be stored as it was written.
    const int from = cur().pos;
    s->select = selectStatement();
    // The last token consumed ends the text. In "CREATE VIEW v AS SELECT 1;" the query starts at
    // 17 and ends at 25, so body is the 8 characters "SELECT 1". This has to come before the
    // semicolon and the check option are read, or p_ - 1 would point at those instead.
    s->body = src_.mid(from, t_.at(p_ - 1).end - from);
    acceptOp(";");
    if (acceptWord("WITH")) {
      expectWord("CHECK");
      expectWord("OPTION");
    }
  } else if (acceptWord("PROC") || acceptWord("PROCEDURE")) {
    s->kind = SK::CreateProc;
    s->target = dottedName();
    // The brackets round the parameters are optional, but one that is opened must be closed.
    const bool paren = acceptOp("(");
    if (cur().type == Tok::Variable) {
      do {
        ProcParam pp;
        // Matters after a comma, where something other than a parameter may follow.
        if (cur().type != Tok::Variable) fail();
        pp.name = cur().text;
        next();
        acceptWord("AS");
        pp.type = typeSpec();
        // A default is one signed value: "= -1" is read, while in "= 1 + 2" the plus is left over
        // and refused by what comes next.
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
    // body is the raw text up to the end of the batch, with any trailing semicolons, and body2 the
    // same statements parsed. The loop above stops only at the end token, so nothing can follow
    // the procedure in its batch.
    s->body = src_.mid(from);
    s->body2 = body;
  } else if (cur().isWord("UNIQUE") || cur().isWord("INDEX") || cur().isWord("CLUSTERED") || cur().isWord("NONCLUSTERED")) {
    s->kind = SK::CreateIndex;
    if (acceptWord("UNIQUE")) s->unique = true;
    // The order of the words is fixed: UNIQUE, then the clustering, then INDEX. Only uniqueness is
    // kept.
    if (!acceptWord("CLUSTERED")) acceptWord("NONCLUSTERED");
    expectWord("INDEX");
    s->label = name();
    expectWord("ON");
    s->target = dottedName();
    s->columns = parenNameList();
    // Included columns are read and dropped, so columns holds the key columns alone.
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
      // The first file is the one kept; further files must parse but are not stored. The log below
      // works the same way.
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
    // None of the accepting tests matched, so cur() is still the word after CREATE and the message
    // can quote it.
    unsupported(cur(), QStringLiteral("CREATE ") + cur().text);
  }
}

// Reads "(KEY = value, ...)" into pairs in written order, duplicates included. Keys are
// upper-cased so that callers can compare them directly. There is no allowance for a trailing
// comma: the closing bracket would be taken as a key and the missing "=" refused.
QList<QPair<QString, ExprP>> Parser::fileSpec() {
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
      // The unit is stepped over and not stored: for "SIZE = 10MB" the pair is SIZE and the
      // literal 10.
      if (cur().type == Tok::Word && (cur().isWord("KB") || cur().isWord("MB") || cur().isWord("GB") || cur().isWord("TB") ||
                                      cur().text == QLatin1String("%")))
        next();
    } else if (cur().isWord("UNLIMITED")) {
      // The value stays a null pointer, which is how a reader of the pairs recognises UNLIMITED.
      next();
    } else {
      value = primary();
    }
    spec.append({key, value});
  } while (acceptOp(","));
  expectOp(")");
  return spec;
}

// One statement can drop several objects of one type; names gets a list of name parts for each, in
// written order.
void Parser::dropStatement(const StmtP& s) {
  next();
  s->kind = SK::Drop;
  if (!cur().isWord("TABLE") && !cur().isWord("VIEW") && !cur().isWord("PROC") && !cur().isWord("PROCEDURE") &&
      !cur().isWord("INDEX") && !cur().isWord("DATABASE"))
    unsupported(cur(), QStringLiteral("DROP ") + cur().text);
  s->objectType = cur().text.toUpper();
  // Both spellings end up as one, so later code has a single word to compare with.
  if (s->objectType == QLatin1String("PROC")) s->objectType = QStringLiteral("PROCEDURE");
  next();
  // Both words are checked before either is consumed, so an IF without EXISTS is left for
  // dottedName to judge.
  if (cur().isWord("IF") && peek().isWord("EXISTS")) {
    next();
    next();
    s->ifExists = true;
  }
  do {
    QStringList n = dottedName();
    if (s->objectType == QLatin1String("INDEX") && acceptWord("ON")) {
      QStringList table = dottedName();
      // "DROP INDEX ix ON dbo.t" gives the parts #ON, dbo, t, ix. The older form "t.ix" stays t,
      // ix; the marker in front is what tells the two apart, since both end in the index name.
      n = table + QStringList{n.last()};
      n.prepend(QStringLiteral("#ON"));
    }
    s->names.append(n);
  } while (acceptOp(","));
}

void Parser::alterStatement(const StmtP& s) {
  next();
  if (acceptWord("TABLE")) {
    s->kind = SK::AlterTable;
    s->target = dottedName();
    // Whether existing rows are to be checked is accepted in either form and not recorded.
    if (acceptWord("WITH")) {
      if (!acceptWord("CHECK")) expectWord("NOCHECK");
    }
    if (acceptWord("ADD")) {
      // One ADD may mix columns and constraints; each item goes to its own list, so their order
      // relative to each other is lost.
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
        // DROP is already consumed, so cur() is the word that names what was to be dropped, and
        // the message shows it.
        unsupported(cur(), QStringLiteral("ALTER TABLE DROP ") + cur().text);
      }
    } else {
      unsupported(cur(), QStringLiteral("ALTER TABLE ") + cur().text);
    }
  } else if (acceptWord("DATABASE")) {
    s->kind = SK::AlterDatabase;
    // Reads the token directly rather than through name(), which would also refuse reserved words.
    if (!cur().isName()) fail();
    s->target << cur().text;
    next();
    if (!acceptWord("SET")) unsupported(cur(), QStringLiteral("ALTER DATABASE ") + cur().text);
    if (acceptWord("RECOVERY")) {
      if (!cur().isWord("SIMPLE") && !cur().isWord("FULL") && !cur().isWord("BULK_LOGGED")) fail();
      // Two entries here, such as RECOVERY and SIMPLE, but a single one for the user modes below.
      s->words << QStringLiteral("RECOVERY") << cur().text.toUpper();
      next();
    } else if (cur().isWord("SINGLE_USER") || cur().isWord("MULTI_USER") || cur().isWord("RESTRICTED_USER")) {
      s->words << cur().text.toUpper();
      next();
      // What to do with open connections (ROLLBACK IMMEDIATE, ROLLBACK AFTER n SECONDS, NO_WAIT)
      // is parsed and dropped.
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
      // One of the two words is required, but only the option's name is stored.
      if (!acceptWord("ON")) expectWord("OFF");
    } else {
      unsupported(cur(), QStringLiteral("ALTER DATABASE SET ") + cur().text);
    }
  } else {
    unsupported(cur(), QStringLiteral("ALTER ") + cur().text);
  }
}

// Collects "@a type = value, ..." into params, in the order written. A table variable changes the
// kind to DeclareTable and uses the same fields as CREATE TABLE, with the variable's name as
// target.
void Parser::declareStatement(const StmtP& s) {
  next();
  s->kind = SK::Declare;
  do {
    ProcParam v;
    if (cur().type != Tok::Variable) {
      // Looks one token ahead so that "DECLARE c CURSOR" is reported as unsupported and not as a
      // plain syntax error.
      if (cur().isName() && peek().isWord("CURSOR")) unsupported(cur(), QStringLiteral("DECLARE CURSOR"));
      fail();
    }
    v.name = cur().text;
    next();
    acceptWord("AS");
    if (cur().isWord("TABLE")) {
      // A table variable is declared alone.
      if (!s->params.isEmpty()) fail();
      next();
      s->kind = SK::DeclareTable;
      s->target = {v.name};
      expectOp("(");
      do {
        if (cur().isOp(")")) break;
        TableConstraint c;
        if (tableConstraint(&c)) s->constraints.append(c);
        else s->columnDefs.append(columnDef());
      } while (acceptOp(","));
      expectOp(")");
      if (s->columnDefs.isEmpty()) fail();
      return;
    }
    if (cur().isWord("CURSOR")) unsupported(cur(), QStringLiteral("DECLARE CURSOR"));
    v.type = typeSpec();
    // A full expression is allowed here, unlike the single signed value of a procedure parameter.
    if (acceptOp("=")) v.defaultExpr = expr();
    s->params.append(v);
  } while (acceptOp(","));
}

// Handles two unrelated forms: an assignment to a variable, kept in sets, and a session option.
// For an option, words starts with its upper-case name, and its setting follows in words, expr or
// target depending on the option.
void Parser::setStatement(const StmtP& s) {
  next();
  if (cur().type == Tok::Variable) {
    s->kind = SK::SetVar;
    SetAssign a;
    a.var = cur().text;
    next();
    if (cur().isOp("=") || cur().isOp("+=") || cur().isOp("-=") || cur().isOp("*=") || cur().isOp("/=")) {
      // The operator is kept as written; "@n += 1" is not rewritten to "@n = @n + 1", so whoever
      // runs it must do the arithmetic.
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
  // Options that share the ON or OFF form. The set is built once, on first use.
  static const QSet<QString> onOff = {"NOCOUNT",
                                      "ANSI_NULLS",
                                      "QUOTED_IDENTIFIER",
                                      "ANSI_WARNINGS",
                                      "ANSI_PADDING",
                                      "ARITHABORT",
                                      "CONCAT_NULL_YIELDS_NULL",
                                      "XACT_ABORT",
                                      "ANSI_NULL_DFLT_ON",
                                      "NUMERIC_ROUNDABORT",
                                      "ANSI_DEFAULTS",
                                      "CURSOR_CLOSE_ON_COMMIT",
                                      "FMTONLY",
                                      "NOEXEC",
                                      "IMPLICIT_TRANSACTIONS",
                                      "ARITHIGNORE",
                                      "STATISTICS"};
  if (onOff.contains(opt)) {
    if (opt == QLatin1String("STATISTICS")) {
      // This one has a second name before the switch: "SET STATISTICS IO ON" gives STATISTICS, IO,
      // ON.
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
      // A bare word such as us_english becomes a string literal; primary() would have made it a
      // column reference.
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
    // unaryExpr rather than primary, so that a signed value works: "SET LOCK_TIMEOUT -1" gives the
    // literal -1.
    s->expr = unaryExpr();
    return;
  }
  if (opt == QLatin1String("DEADLOCK_PRIORITY")) {
    // A number arrives as a literal, but a bare word that is not reserved arrives as a column
    // reference with that name.
    s->expr = unaryExpr();
    return;
  }
  if (opt == QLatin1String("TRANSACTION")) {
    expectWord("ISOLATION");
    expectWord("LEVEL");
    // The level is stored as one entry even when it is two words, so words becomes TRANSACTION,
    // READ COMMITTED.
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
  // The option's name has been consumed already, so the error points one token back to quote it
  // and not what follows.
  unsupported(t_.at(p_ - 1), QStringLiteral("SET ") + opt);
}

// Expects the parser to stand after any EXEC keyword, on the bracket, the return variable or the
// procedure's name. A bracket means a string to run, kept in expr; otherwise the procedure goes to
// target and its arguments to args.
void Parser::execStatement(const StmtP& s) {
  if (cur().isOp("(")) {
    next();
    s->kind = SK::ExecString;
    s->expr = expr();
    expectOp(")");
    return;
  }
  s->kind = SK::Exec;
  // The "=" decides: "@r = p" stores a result, while a variable alone would name the procedure,
  // which is refused below.
  if (cur().type == Tok::Variable && peek().isOp("=")) {
    s->returnVar = cur().text;
    next();
    next();
  }
  if (cur().type == Tok::Variable) unsupported(cur(), QStringLiteral("EXEC @procedure_variable"));
  s->target = dottedName();
  // Without this test, a following statement that has no semicolon before it would be read as
  // arguments.
  if (!argumentStarts()) return;
  do {
    ExecArg a;
    if (cur().type == Tok::Variable && peek().isOp("=")) {
      a.name = cur().text;
      next();
      next();
    }
    if (acceptWord("DEFAULT")) {
      // A null pointer stands for DEFAULT, whereas NULL below is an Expr object without a value.
      // Code that reads args must check for the pointer first.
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
      // Arguments are constants, variables or @@ globals, not general expressions. "-5" is already
      // one literal by now; the unary case covers what is not folded, such as "~5". A function
      // call or column fails here.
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

// Tells whether the token after a procedure's name can begin an argument. In "EXEC p SELECT 1" the
// reserved word SELECT says no, and the call ends there.
bool Parser::argumentStarts() const {
  const Token& tk = cur();
  if (tk.type == Tok::End) return false;
  if (tk.type == Tok::String || tk.type == Tok::Number || tk.type == Tok::Variable || tk.type == Tok::Binary ||
      tk.type == Tok::Global)
    return true;
  if (tk.isOp("-") || tk.isOp("+")) return true;
  if (tk.isWord("DEFAULT") || tk.isWord("NULL")) return true;
  // A word followed by a colon is a label, which belongs to the next statement.
  if (tk.type == Tok::Word && !isReservedWord(tk.text) && !peek().isOp(":")) return true;
  if (tk.type == Tok::QuotedName) return false;
  return false;
}

void Parser::raiserrorStatement(const StmtP& s) {
  next();
  s->kind = SK::Raiserror;
  expectOp("(");
  do {
    s->exprs.append(expr());
  } while (acceptOp(","));
  expectOp(")");
  // Message, severity and state are required; further expressions are the values for the message's
  // placeholders.
  if (s->exprs.size() < 3) fail();
  if (acceptWord("WITH")) {
    do {
      // The options are checked against this list but not stored.
      if (!acceptWord("LOG") && !acceptWord("NOWAIT") && !acceptWord("SETERROR")) fail();
    } while (acceptOp(","));
  }
}

// Reads the optional WITH list of BACKUP and RESTORE. An option without "=" gets a null value:
// "WITH REPLACE, STATS = 10" gives REPLACE with null and STATS with 10. MOVE pairs go to moves
// instead.
void Parser::withOptions(const StmtP& s) {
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
      // In a do loop, continue goes on to the condition, so the comma after a MOVE is still
      // consumed.
      continue;
    }
    ExprP value;
    if (acceptOp("=")) value = primary();
    s->options.append({key, value});
  } while (acceptOp(","));
}

void Parser::backupStatement(const StmtP& s) {
  next();
  s->kind = SK::Backup;
  if (acceptWord("DATABASE")) s->words << QStringLiteral("DATABASE");
  else if (acceptWord("LOG")) s->words << QStringLiteral("LOG");
  else unsupported(cur(), QStringLiteral("BACKUP ") + cur().text);
  if (!cur().isName() && cur().type != Tok::Variable) fail();
  s->target << cur().text;
  next();
  // The trailing space matters: the refused device word is appended to this text for the message.
  disksAndOptions(s, "TO", QStringLiteral("BACKUP TO "));
}

void Parser::disksAndOptions(const StmtP& s, const char* word, const QString& what) {
  if (acceptWord(word)) {
    do {
      // Each further disk repeats DISK and "=", and a comma that leads to anything else is
      // refused.
      if (!acceptWord("DISK")) unsupported(cur(), what + cur().text);
      expectOp("=");
      s->disks.append(primary());
    } while (acceptOp(","));
  } else if (!cur().isWord("WITH")) {
    // With neither devices nor options there is nothing to act on, so "RESTORE DATABASE d" alone
    // is an error.
    fail();
  }
  withOptions(s);
}

// words holds DATABASE or the name of the inspecting form. Those forms name no database, so target
// stays empty for them.
void Parser::restoreStatement(const StmtP& s) {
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

void Parser::dbccStatement(const StmtP& s) {
  next();
  s->kind = SK::Dbcc;
  if (!cur().isName()) fail();
  s->words << cur().text.toUpper();
  next();
  if (acceptOp("(")) {
    if (!cur().isOp(")")) {
      do {
        // A name standing alone as an argument becomes a string: in "CHECKIDENT (t, RESEED, 0)"
        // the first two are literals with their text, and 0 goes through unaryExpr. Otherwise t
        // would come out as a column reference.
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
}  // namespace sqlsrv::detail
