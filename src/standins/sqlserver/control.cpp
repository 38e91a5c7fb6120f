// Control flow of a batch: compiling statements into a program with jumps
// (IF, WHILE, GOTO, TRY/CATCH), running it, dispatching each statement to
// its family, and the statements that only set session state (SET, USE,
// RAISERROR/PRINT).
#define SQLITE_ENABLE_COLUMN_METADATA 1
#include <sqlite3.h>

#include "standins/sqlserver/internal.h"
#include "standins/sqlserver/statement.h"
#include "standins/sqlserver/parser.h"

#include <QScopeGuard>

#include <functional>
#include <limits>
#include <map>

namespace sqlsrv::detail {

namespace {

constexpr qint64 kMaxSteps = 2000000;  // statements a batch may run: a guard against endless GOTO/WHILE loops

}  // namespace

QList<SessionImpl::Instr> SessionImpl::compile(const QList<StmtP>& statements) {
  QList<Instr> program;
  QHash<QString, int> labels;
  QList<QPair<int, QString>> gotos;
  QList<int> breaks, continues;
  QList<ProcParam> declares;
  for (const StmtP& s : statements) compileInto(s, &program, &labels, &gotos, &breaks, &continues, &declares);
  for (const auto& g : gotos) {
    auto it = labels.constFind(g.second);
    if (it == labels.constEnd())
      throw makeError(
          133,
          QStringLiteral("A GOTO statement references the label '%1' but the label has not been declared.").arg(g.second),
          true);
    program[g.first].target = it.value();
  }
  QSet<QString> seen;
  for (const ProcParam& d : declares) {
    const QString key = d.name.toLower();
    if (seen.contains(key)) throw makeError(134, serverMessage(134, language_, {d.name}), true);
    seen.insert(key);
    if (d.type.name == QLatin1String("table")) continue;
    if (!frames_.last().vars.contains(key)) {
      Variable v;
      v.type = d.type;
      frames_.last().vars.insert(key, v);
    }
  }
  return program;
}

void SessionImpl::compileInto(const StmtP& s, QList<Instr>* out, QHash<QString, int>* labels,
                              QList<QPair<int, QString>>* gotos, QList<int>* breaks, QList<int>* continues,
                              QList<ProcParam>* declares) {
  switch (s->kind) {
    case SK::Block:
      for (const StmtP& c : s->body2) compileInto(c, out, labels, gotos, breaks, continues, declares);
      return;
    case SK::If: {
      const int jf = static_cast<int>(out->size());
      out->append(Instr{Instr::JumpIfFalse, s, s->expr, -1});
      compileInto(s->thenStmt, out, labels, gotos, breaks, continues, declares);
      if (s->elseStmt) {
        const int j = static_cast<int>(out->size());
        out->append(Instr{Instr::Jump, s, nullptr, -1});
        (*out)[jf].target = static_cast<int>(out->size());
        compileInto(s->elseStmt, out, labels, gotos, breaks, continues, declares);
        (*out)[j].target = static_cast<int>(out->size());
      } else {
        (*out)[jf].target = static_cast<int>(out->size());
      }
      return;
    }
    case SK::While: {
      const int top = static_cast<int>(out->size());
      out->append(Instr{Instr::JumpIfFalse, s, s->expr, -1});
      QList<int> innerBreaks, innerContinues;
      compileInto(s->thenStmt, out, labels, gotos, &innerBreaks, &innerContinues, declares);
      out->append(Instr{Instr::Jump, s, nullptr, top});
      const int end = static_cast<int>(out->size());
      (*out)[top].target = end;
      for (int b : innerBreaks) (*out)[b].target = end;
      for (int c : innerContinues) (*out)[c].target = top;
      return;
    }
    case SK::Break:
    case SK::Continue: {
      (s->kind == SK::Break ? breaks : continues)->append(static_cast<int>(out->size()));
      out->append(Instr{Instr::Jump, s, nullptr, -1});
      return;
    }
    case SK::Label:
      if (labels->contains(s->label))
        throw makeError(
            132,
            QStringLiteral(
                "The label '%1' has already been declared. Label names must be unique within a query batch or stored procedure.")
                .arg(s->label),
            true);
      labels->insert(s->label, static_cast<int>(out->size()));
      return;
    case SK::Goto:
      gotos->append({static_cast<int>(out->size()), s->label});
      out->append(Instr{Instr::Jump, s, nullptr, -1});
      return;
    case SK::Declare:
      for (const ProcParam& p : s->params) declares->append(p);
      out->append(Instr{Instr::Run, s, nullptr, -1});
      return;
    case SK::DeclareTable: {
      ProcParam p;
      p.name = s->target.value(0);
      p.type.name = QStringLiteral("table");
      declares->append(p);
      out->append(Instr{Instr::Run, s, nullptr, -1});
      return;
    }
    case SK::Try: {
      const int at = static_cast<int>(out->size());
      out->append(Instr{Instr::Try, s, nullptr, -1});
      for (const StmtP& c : s->body2) compileInto(c, out, labels, gotos, breaks, continues, declares);
      const int skip = static_cast<int>(out->size());
      out->append(Instr{Instr::Jump, s, nullptr, -1});
      (*out)[at].target = static_cast<int>(out->size());
      for (const StmtP& c : s->catchBody) compileInto(c, out, labels, gotos, breaks, continues, declares);
      (*out)[at].end = static_cast<int>(out->size());
      (*out)[skip].target = static_cast<int>(out->size());
      return;
    }
    default: out->append(Instr{Instr::Run, s, nullptr, -1}); return;
  }
}

bool SessionImpl::runProgram(const QList<Instr>& program, int* returnValue) {
  int pc = 0;
  const int size = static_cast<int>(program.size());
  // The TRY blocks of this program; an inner block comes after its outer one.
  QList<int> tries;
  for (int i = 0; i < size; ++i)
    if (program.at(i).op == Instr::Try) tries << i;
  auto innermostTry = [&](int at) {
    int found = -1;
    for (int t : tries)
      if (at > t && at < program.at(t).target) found = t;
    return found;
  };
  auto innermostCatch = [&](int at) {
    int found = -1;
    for (int t : tries)
      if (at >= program.at(t).target && at < program.at(t).end) found = t;
    return found;
  };
  // The error each CATCH block of this program handles; outside them, a
  // procedure called from a caller's CATCH block still sees the caller's.
  std::map<int, CaughtError> caught;
  const CaughtError* const outerError = errorNow_;
  const auto errorScope = qScopeGuard([&] { errorNow_ = outerError; });
  while (pc >= 0 && pc < size) {
    if (++steps_ > kMaxSteps) {
      EngineError e = makeError(
          50000, QStringLiteral("The batch ran more than %1 statements and was stopped (endless loop).").arg(kMaxSteps),
          true);
      addError(Error{e.number, 16, 1, program.at(pc).stmt ? program.at(pc).stmt->line : 1, e.message});
      throw makeError(-1, QString(), true);
    }
    const Instr& in = program.at(pc);
    if (!tries.isEmpty()) {
      const int c = innermostCatch(pc);
      const auto it = c >= 0 ? caught.find(c) : caught.end();
      errorNow_ = it != caught.end() ? &it->second : outerError;
    }
    if (in.op == Instr::Try) {
      ++pc;
      continue;
    }
    if (in.op == Instr::Jump) {
      if (in.target < 0) {
        // BREAK or CONTINUE outside a loop.
        addError(Error{135, 15, 1, in.stmt->line,
                       QStringLiteral("Cannot use a BREAK statement outside the scope of a WHILE statement.")});
        throw makeError(-1, QString(), true);
      }
      pc = in.target;
      continue;
    }
    // A procedure called inside a TRY block sends its errors to that block.
    const int inTry = !tries.isEmpty() && innermostTry(pc) >= 0 ? 1 : 0;
    try {
      checkTime();
      if (in.op == Instr::JumpIfFalse) {
        const bool c = condition(in.cond);
        lastError_ = 0;
        rowCount_ = 0;
        pc = c ? pc + 1 : in.target;
        continue;
      }
      bool returned = false;
      {
        tryDepth_ += inTry;
        const auto leaveTry = qScopeGuard([&] { tryDepth_ -= inTry; });
        runStatement(in.stmt, returnValue, &returned);
      }
      lastError_ = 0;
      if (returned) return true;
    } catch (const EngineError& raised) {
      if (raised.number == -1) throw;
      EngineError e = raised;
      if (e.line < 0) {
        e.line = in.stmt ? in.stmt->line : 1;
        e.level = nestLevel();
        e.procedure = frames_.last().procName;
      }
      if (sqlite3_get_autocommit(db_) && tranCount_ > 0) {
        tranCount_ = 0;
        doomed_ = false;
        savepoints_.clear();
        keepHandedOut();
      }
      // Errors above severity 10 go to the innermost CATCH block, except an
      // object or column name not found by a statement of the TRY block's
      // own level (SQL Server resolves those when it compiles the statement,
      // and such an error goes to the level above) and a time-out.
      if (e.severity > 10 && e.number != kTimeoutError) {
        const bool nameError = (e.number == 207 || e.number == 208) && e.level == nestLevel();
        const int t = nameError || tries.isEmpty() ? -1 : innermostTry(pc);
        if (t >= 0) {
          if (xactAbort_ && tranCount_ > 0) doomed_ = true;
          CaughtError c;
          c.number = e.number;
          c.severity = e.severity;
          c.state = e.state;
          c.line = e.line;
          c.message = e.message;
          c.procedure = e.procedure;
          caught[t] = c;
          lastError_ = e.number;
          rowCount_ = 0;
          pc = program.at(t).target;
          continue;
        }
        if (tryDepth_ > 0) throw e;  // a caller's TRY block takes it
      }
      if (e.severity <= 10) {
        addMessage(e.message);
      } else {
        addError(Error{e.number, e.severity, e.state, e.line, e.message});
        lastError_ = e.number;
      }
      // SET XACT_ABORT ON: a run-time error (RAISERROR aside) rolls the
      // whole transaction back and ends the batch.
      if (xactAbort_ && e.severity > 10 && !(in.stmt && in.stmt->kind == SK::Raiserror)) {
        if (tranCount_ > 0) rollbackTran();
        throw makeError(-1, QString(), true);
      }
      if (e.abortsBatch) throw makeError(-1, QString(), true);
      if (in.op == Instr::JumpIfFalse) {
        pc = in.target;
        continue;
      }
    }
    ++pc;
  }
  return true;
}

void SessionImpl::runNested(const QList<StmtP>& statements, Frame frame, int* returnValue) {
  if (frames_.size() > 32) throw makeError(217, serverMessage(217, language_, {}), true);
  frames_.append(std::move(frame));
  // The caller reads the frame's variables after a normal end and drops it.
  auto dropOnFailure = qScopeGuard([&] { frames_.removeLast(); });
  const QList<Instr> program = compile(statements);
  runProgram(program, returnValue);
  dropOnFailure.dismiss();
}

// ---------------------------------------------------------------- statements

namespace {

// Whether a statement writes to the database (refused in a transaction
// that can only roll back): a table variable's rows aside.
bool writesLog(const Stmt& s) {
  switch (s.kind) {
    case SK::Insert:
    case SK::Update:
    case SK::Delete: return !s.target.value(0).startsWith(u'@');
    case SK::Select: return !s.select->into.isEmpty();
    case SK::CreateTable:
    case SK::CreateView:
    case SK::CreateProc:
    case SK::CreateIndex:
    case SK::Drop:
    case SK::AlterTable:
    case SK::Truncate:
    case SK::Commit:
    case SK::SaveTran: return true;
    default: return false;
  }
}

// A literal whole number.
ExprP numberLiteral(qint64 n) {
  auto e = std::make_shared<Expr>();
  e->kind = EK::Literal;
  e->value = n;
  return e;
}

// The query with at most n rows (SET ROWCOUNT): a TOP of its own, or the
// smaller of the two.
SelectP limitedSelect(const SelectP& q, qint64 n) {
  if (!q->compound.isEmpty() || q->topPercent || q->offset) return q;
  if (q->top && (q->top->kind != EK::Literal || q->top->value.toLongLong() <= n)) return q;
  SelectP copy = std::make_shared<Select>(*q);
  copy->top = numberLiteral(n);
  return copy;
}

}  // namespace

void SessionImpl::runStatement(const StmtP& s, int* returnValue, bool* returned) {
  if (doomed_ && tranCount_ > 0 && writesLog(*s))
    throw makeError(
        3930,
        QStringLiteral(
            "The current transaction cannot be committed and cannot support operations that write to the log file. Roll back the transaction."));
  if (!s->ctes.isEmpty()) {
    runWithCtes(s, returnValue, returned);
    return;
  }
  if (rowcountLimit_ > 0 && !rowLimitOn_ && (s->kind == SK::Insert || s->kind == SK::Update || s->kind == SK::Delete)) {
    runLimited(s, returnValue, returned);
    return;
  }
  if (rowcountLimit_ > 0 && s->select && s->kind == SK::Select) {
    SelectP limited = limitedSelect(s->select, rowcountLimit_);
    if (limited != s->select) {
      auto copy = std::make_shared<Stmt>(*s);
      copy->select = limited;
      runStatement(copy, returnValue, returned);
      return;
    }
  }
  if (!s->output.isEmpty()) {
    runWithOutput(s);
    return;
  }
  switch (s->kind) {
    case SK::Select:
      if (!s->select->into.isEmpty()) doSelectInto(s, {}, rowcountLimit_);
      else doSelect(s);
      break;
    case SK::Insert: doInsert(s); break;
    case SK::Update: doUpdate(s); break;
    case SK::Delete: doDelete(s); break;
    case SK::CreateTable: doCreateTable(s); break;
    case SK::CreateView: doCreateView(s); break;
    case SK::CreateProc: doCreateProc(s); break;
    case SK::CreateIndex: doCreateIndex(s); break;
    case SK::CreateDatabase: doCreateDatabase(s); break;
    case SK::Drop: doDrop(s); break;
    case SK::AlterTable: doAlterTable(s); break;
    case SK::AlterDatabase: doAlterDatabase(s); break;
    case SK::Truncate: doTruncate(s); break;
    case SK::Declare: doDeclare(s); break;
    case SK::SetVar: doSetVar(s); break;
    case SK::SetOption: doSetOption(s); break;
    case SK::Return:
      if (s->expr) {
        const QVariant v = scalar(s->expr);
        if (returnValue) *returnValue = v.toInt();
      }
      *returned = true;
      break;
    case SK::Print: addMessage(valueText(scalar(s->expr))); break;
    case SK::Exec: callProcedure(s); break;
    case SK::ExecString: doExecString(s); break;
    case SK::BeginTran:
      if (tranCount_ == 0) tranName_ = s->words.value(0);
      beginTran();
      break;
    case SK::Commit: commitTran(); break;
    case SK::Rollback: doRollback(s); break;
    case SK::SaveTran: saveTran(s); break;
    case SK::DeclareTable: declareTable(s); break;
    case SK::Try: break;  // compiled into the program
    case SK::Throw: doThrow(s); break;
    case SK::Use: doUse(s); break;
    case SK::Raiserror: doRaiserror(s); break;
    case SK::Backup: doBackup(s); break;
    case SK::Restore: doRestore(s); break;
    case SK::Dbcc: doDbcc(s); break;
    case SK::Noop:
    case SK::Label: break;
    default: throw makeError(102, QStringLiteral("Incorrect syntax near '%1'.").arg(s->sourceText.left(30)), true);
  }
}

void SessionImpl::doDeclare(const StmtP& s) {
  for (const ProcParam& p : s->params) {
    if (!p.defaultExpr) continue;
    Hint h = Hint::Unknown;
    const QVariant v = scalar(p.defaultExpr, &h);
    assign(p.name, v, h);
  }
  rowCount_ = 0;
}

// SET @x = value, or a compound assignment (SET @x += value) as @x + value.
void SessionImpl::doSetVar(const StmtP& s) {
  const SetAssign& a = s->sets.first();
  Hint h = Hint::Unknown;
  QVariant v;
  if (a.op == QLatin1String("=")) {
    v = scalar(a.value, &h);
  } else {
    auto var = std::make_shared<Expr>();
    var->kind = EK::Var;
    var->text = a.var;
    auto b = std::make_shared<Expr>();
    b->kind = EK::Binary;
    b->text = a.op.left(1);
    b->args = {var, a.value};
    v = scalar(b, &h);
  }
  assign(a.var, v, h);
  rowCount_ = 1;
}

void SessionImpl::doExecString(const StmtP& s) {
  const QVariant text = scalar(s->expr);
  const ParseOutcome po = parseBatch(valueText(text));
  if (!po.ok) throw makeError(po.errorNumber, po.error);
  Frame f;
  f.nestLevel = nestLevel() + 1;
  int rv = 0;
  runNested(po.statements, f, &rv);
  frames_.removeLast();
}

// ROLLBACK of the whole transaction, or to a savepoint named.
void SessionImpl::doRollback(const StmtP& s) {
  const QString name = s->expr ? valueText(scalar(s->expr)) : s->words.value(0);
  if (name.isEmpty() || tranCount_ == 0) rollbackTran();
  else rollbackTo(name);
}

void SessionImpl::doThrow(const StmtP& s) {
  if (s->exprs.isEmpty()) {
    // THROW alone in a CATCH block raises the error it handles again.
    if (!errorNow_)
      throw makeError(10704, QStringLiteral("To rethrow an error, a THROW statement must be used inside a CATCH block."),
                      true);
    EngineError e = makeError(errorNow_->number, errorNow_->message, true, errorNow_->severity);
    e.state = errorNow_->state;
    e.line = errorNow_->line;
    e.procedure = errorNow_->procedure;
    e.level = -2;
    throw e;
  }
  const QVariant number = scalar(s->exprs.at(0));
  const QVariant message = scalar(s->exprs.at(1));
  const QVariant state = scalar(s->exprs.at(2));
  const qint64 n = number.toLongLong();
  if (n < 50000 || n > std::numeric_limits<int>::max())
    throw makeError(
        35100,
        QStringLiteral(
            "Error number %1 in the THROW statement is outside the valid range. Specify an error number in the valid range of 50000 to 2147483647.")
            .arg(n));
  const qint64 st = state.toLongLong();
  // The state is a tinyint.
  if (st < 0 || st > 255)
    throw makeError(220, QStringLiteral("Arithmetic overflow error for data type tinyint, value = %1.").arg(st));
  EngineError e = makeError(static_cast<int>(n), valueText(message), true, 16);
  e.state = static_cast<int>(st);
  throw e;
}

// ---------------------------------------------------------------- WITH

namespace {

// Whether a query member reads the named table in its own FROM (a
// recursive member of a common table expression).
bool readsTable(const SelectP& q, const QString& name) {
  for (const TableRef& r : q->from)
    if (!r.sub && r.name.size() == 1 && r.name.first().compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

void SessionImpl::runWithCtes(const StmtP& s, int* returnValue, bool* returned) {
  const QHash<QString, QString> saved = ctes_;
  QStringList made;
  const auto cleanup = qScopeGuard([&] {
    for (const QString& t : std::as_const(made)) {
      const QByteArray sql = (QStringLiteral("DROP TABLE IF EXISTS temp.") + quoteId(t)).toUtf8();
      sqlite3_exec(db_, sql.constData(), nullptr, nullptr, nullptr);
    }
    ctes_ = saved;
    clearCaches();
  });
  QSet<QString> names;
  for (const Cte& c : s->ctes) {
    if (names.contains(c.name.toLower()))
      throw makeError(239, QStringLiteral("Duplicate common table expression name '%1' was specified.").arg(c.name), true);
    names.insert(c.name.toLower());
    materializeCte(c, s->maxRecursion, &made);
  }
  StmtP copy = std::make_shared<Stmt>(*s);
  copy->ctes.clear();
  // UPDATE or DELETE of an expression's rows changes its table's rows.
  if ((s->kind == SK::Update || s->kind == SK::Delete) && s->target.size() == 1 && s->from.isEmpty())
    for (const Cte& c : s->ctes)
      if (c.name.compare(s->target.first(), Qt::CaseInsensitive) == 0) copy = throughCte(copy, c, s->maxRecursion, &made);
  runStatement(copy, returnValue, returned);
}

namespace {

// Whether an expression sums up rows (a windowed aggregate does not).
bool aggregates(const ExprP& e) {
  if (!e || e->kind == EK::Subquery || e->kind == EK::Exists) return false;
  static const QSet<QString> names = {"COUNT", "COUNT_BIG", "SUM", "AVG", "MIN", "MAX", "STDEV", "STDEVP", "VAR", "VARP"};
  if (e->kind == EK::Func && !e->over && names.contains(e->text)) return true;
  for (const ExprP& a : e->args)
    if (aggregates(a)) return true;
  return aggregates(e->elseExpr);
}

ExprP columnRef(const QStringList& name) {
  auto e = std::make_shared<Expr>();
  e->kind = EK::Column;
  e->name = name;
  return e;
}

// A copy of an expression with each column reference replaced by what
// `replace` gives for it (kept when it gives null); queries inside it are
// kept as they are.
ExprP withColumns(const ExprP& e, const std::function<ExprP(const Expr&)>& replace) {
  if (!e) return e;
  if (e->kind == EK::Column) {
    ExprP r = replace(*e);
    return r ? r : e;
  }
  auto copy = std::make_shared<Expr>(*e);
  for (ExprP& a : copy->args) a = withColumns(a, replace);
  copy->elseExpr = withColumns(e->elseExpr, replace);
  for (ExprP& p : copy->partitionBy) p = withColumns(p, replace);
  for (ExprP& o : copy->overOrder) o = withColumns(o, replace);
  return copy;
}

// Whether an expression's value comes from its row alone: no query in it
// and no ranking or windowed function.
bool ofItsRow(const ExprP& e) {
  if (!e) return true;
  if (e->sub || e->over || e->kind == EK::Subquery || e->kind == EK::Exists) return false;
  for (const ExprP& a : e->args)
    if (!ofItsRow(a)) return false;
  return ofItsRow(e->elseExpr);
}

// A table in the FROM of a common table expression a change goes through.
struct CteSource {
  TableRef ref;
  QString qualifier;
  QList<ColumnInfo> columns;
};

// Each column of the expression: the table and column it shows, or none.
struct CteShown {
  QString name;
  int source = -1;
  QString column;
  ExprP expr;  // what the query computes for it (null for a star's column)
};

EngineError cteUnsupported(const Cte& c, const char* what) {
  return makeError(
      102,
      QStringLiteral(
          "Incorrect syntax near '%1'. Changing rows through a common table expression %2 is not supported by the embedded server.")
          .arg(c.name, QLatin1String(what)),
      true);
}

EngineError cteDerived(const Cte& c) {
  return makeError(4406,
                   QStringLiteral(
                       "Update or insert of view or function '%1' failed because it contains a derived or constant field.")
                       .arg(c.name),
                   true);
}

EngineError cteMultiple(const Cte& c) {
  return makeError(4405,
                   QStringLiteral(
                       "View or function '%1' is not updatable because the modification affects multiple base tables.")
                       .arg(c.name),
                   true);
}

// A change through the expression: its tables, its columns, the one table
// the change goes to, and the temp table of its rows keyed by that table's
// row ids.
struct CteChange {
  const Cte& c;
  QList<CteSource> sources;
  QList<CteShown> shown;
  int chosen = 0;
  QString keyedTable;
  const QString rid = QStringLiteral("__zq_rid");

  explicit CteChange(const Cte& cte) : c(cte) {}

  static bool names(const CteSource& src, const QString& qualifier) {
    return src.qualifier.compare(qualifier, Qt::CaseInsensitive) == 0 ||
           src.ref.name.last().compare(qualifier, Qt::CaseInsensitive) == 0;
  }
  // The table a column reference of the query names (-1: none) and its column.
  int resolve(const QStringList& n, QString* column) const {
    for (int i = 0; i < sources.size(); ++i) {
      if (n.size() >= 2 && !names(sources.at(i), n.at(n.size() - 2))) continue;
      for (const ColumnInfo& col : sources.at(i).columns)
        if (col.name.compare(n.last(), Qt::CaseInsensitive) == 0) {
          *column = col.name;
          return i;
        }
    }
    return -1;
  }
  const CteShown* find(const QString& name) const {
    for (const CteShown& sh : shown)
      if (sh.name.compare(name, Qt::CaseInsensitive) == 0) return &sh;
    return nullptr;
  }
  // A query over the keyed rows, named as the expression.
  SelectP overKeyed(const ExprP& where) const {
    auto sel = std::make_shared<Select>();
    TableRef from;
    from.name = QStringList{keyedTable};
    from.alias = c.name;
    sel->from << from;
    sel->where = where;
    return sel;
  }
  // The one value of `value` on the keyed row whose row id is `side`'s.
  ExprP onKeyedRow(const ExprP& sideRowId, const ExprP& value) const {
    auto same = std::make_shared<Expr>();
    same->kind = EK::Binary;
    same->text = QStringLiteral("=");
    same->args = {columnRef({c.name, rid}), sideRowId};
    SelectP one = overKeyed(same);
    one->top = numberLiteral(1);
    SelectItem item;
    item.expr = value;
    one->items << item;
    auto sub = std::make_shared<Expr>();
    sub->kind = EK::Subquery;
    sub->sub = one;
    return sub;
  }
};

// Rows that were summed up (aggregates, DISTINCT, GROUP BY) stand for no
// row; a compound query is not changed through.
void checkChangeable(const Cte& c) {
  const SelectP& q = c.select;
  if (!q->compound.isEmpty()) throw cteUnsupported(c, "made of UNION, EXCEPT or INTERSECT");
  bool summed = q->distinct || !q->groupBy.isEmpty() || q->having;
  for (const SelectItem& it : q->items) summed = summed || aggregates(it.expr);
  if (summed)
    throw makeError(4403,
                    QStringLiteral(
                        "Cannot update the view or function '%1' because it contains aggregates, or a DISTINCT or "
                        "GROUP BY clause, or PIVOT or UNPIVOT operator.")
                        .arg(c.name),
                    true);
}

// The expression's columns by their names (its column list renames them).
QList<CteShown> shownColumns(const CteChange& ch) {
  QList<CteShown> shown;
  for (const SelectItem& it : ch.c.select->items) {
    if (it.expr->kind == EK::Star) {
      for (int i = 0; i < ch.sources.size(); ++i) {
        if (!it.expr->name.isEmpty() && !CteChange::names(ch.sources.at(i), it.expr->name.last())) continue;
        for (const ColumnInfo& col : ch.sources.at(i).columns) shown << CteShown{col.name, i, col.name, nullptr};
      }
      continue;
    }
    CteShown sh;
    sh.name = it.alias;
    sh.expr = it.expr;
    if (it.expr->kind == EK::Column) {
      if (sh.name.isEmpty()) sh.name = it.expr->name.last();
      sh.source = ch.resolve(it.expr->name, &sh.column);
    }
    shown << sh;
  }
  for (qsizetype i = 0; i < ch.c.columns.size() && i < shown.size(); ++i) shown[i].name = ch.c.columns.at(i);
  return shown;
}

// The table the statement changes: a DELETE's only one, the one owning
// every column an UPDATE sets.
int changedTable(const Stmt& s, const CteChange& ch, const QString& language) {
  if (s.kind == SK::Delete) {
    if (ch.sources.size() > 1) throw cteMultiple(ch.c);
    return 0;
  }
  QSet<int> touched;
  for (const SetAssign& a : s.sets) {
    if (!a.var.isEmpty()) continue;  // refused by UPDATE itself
    const CteShown* sh = ch.find(a.column.last());
    if (!sh) throw makeError(207, serverMessage(207, language, {a.column.last()}), true);
    if (sh->source < 0) throw cteDerived(ch.c);
    touched.insert(sh->source);
  }
  if (touched.size() > 1) throw cteMultiple(ch.c);
  return touched.isEmpty() ? 0 : *touched.constBegin();
}

// Each SET names the table's column and takes its new value computed on
// the expression's row of the table's row.
void setThroughKeyed(Stmt* w, const CteChange& ch) {
  const CteSource& base = ch.sources.at(ch.chosen);
  for (SetAssign& a : w->sets) {
    if (!a.var.isEmpty()) continue;
    const QString shownName = a.column.last();
    a.column = QStringList{ch.find(shownName)->column};
    if (!a.value) continue;  // DEFAULT
    ExprP value = a.value;
    if (a.op != QLatin1String("=")) {
      auto b = std::make_shared<Expr>();
      b->kind = EK::Binary;
      b->text = a.op.left(1);
      b->args = {columnRef({shownName}), a.value};
      value = b;
    }
    a.value = ch.onKeyedRow(columnRef({base.ref.name.last(), QStringLiteral("rowid")}), value);
    a.op = QStringLiteral("=");
  }
}

// OUTPUT reads the expression's rows by its own column names, as SQL
// Server's inserted and deleted rows of a change through a view: a column
// of the changed table is that column of the row, before or after; one
// computed from that row alone is computed on it; any other (another
// table's column, a ranking) is the expression's row as it was read.
QList<SelectItem> outputThroughKeyed(const Stmt& s, const CteChange& ch, const QString& language) {
  const QStringList sides = s.kind == SK::Delete ? QStringList{QStringLiteral("deleted")}
                                                 : QStringList{QStringLiteral("inserted"), QStringLiteral("deleted")};
  auto onSide = [&](const CteShown& sh, const QString& side) -> ExprP {
    if (sh.source == ch.chosen) return columnRef({side, sh.column});
    if (sh.expr && ofItsRow(sh.expr)) {
      bool own = true;
      ExprP e = withColumns(sh.expr, [&](const Expr& col) -> ExprP {
        QString column;
        if (ch.resolve(col.name, &column) != ch.chosen) {
          own = false;
          return nullptr;
        }
        return columnRef({side, column});
      });
      if (own) return e;
    }
    return ch.onKeyedRow(columnRef({side, ch.rid}), columnRef({ch.c.name, sh.name}));
  };
  QList<SelectItem> output;
  for (const SelectItem& it : s.output) {
    const QString side = it.expr->name.value(0).toLower();
    if (it.expr->kind == EK::Star && it.expr->name.size() == 1 && sides.contains(side)) {
      for (const CteShown& sh : ch.shown) {
        SelectItem col;
        col.expr = onSide(sh, side);
        col.alias = sh.name;
        output << col;
      }
      continue;
    }
    SelectItem item = it;
    item.expr = withColumns(it.expr, [&](const Expr& col) -> ExprP {
      if (col.name.size() != 2 || !sides.contains(col.name.first().toLower())) return nullptr;
      const CteShown* sh = ch.find(col.name.last());
      if (!sh) throw makeError(207, serverMessage(207, language, {col.name.last()}), true);
      return onSide(*sh, col.name.first().toLower());
    });
    if (item.alias.isEmpty() && item.expr != it.expr && it.expr->kind == EK::Column)
      item.alias = ch.find(it.expr->name.last())->name;
    output << item;
  }
  return output;
}

// The tables of the expression's FROM: base tables only.
QList<CteSource> cteSources(SessionImpl* s, const Cte& c, const QHash<QString, QString>& ctes) {
  QList<CteSource> sources;
  for (const TableRef& r : c.select->from) {
    if (r.sub) throw cteUnsupported(c, "over a derived table");
    if (r.name.size() == 1 && ctes.contains(r.name.first().toLower()))
      throw cteUnsupported(c, "over another common table expression");
    const TableTarget t = s->resolveTable(r.name, true);
    CteSource src{r, r.alias.isEmpty() ? r.name.last() : r.alias, s->tableColumns(t)};
    if (src.columns.isEmpty()) throw makeError(208, serverMessage(208, s->language(), {r.name.join(u'.')}), true);
    const SessionImpl::Rows kind =
        s->runSql(QStringLiteral("SELECT type FROM %1.sqlite_master WHERE name = ?1").arg(quoteId(t.schema)), {t.table});
    if (kind.rows.value(0).value(0).toString() != QLatin1String("table")) throw cteUnsupported(c, "over a view");
    sources << src;
  }
  if (sources.isEmpty()) throw cteDerived(c);
  return sources;
}

}  // namespace

// UPDATE and DELETE of a common table expression change the rows of the
// one base table behind it, as SQL Server changes an updatable view: the
// expression's rows are kept with the row id of that table's row each one
// comes from, the statement picks its rows (and computes its new values)
// from them, and the table's rows with those ids are changed. A DELETE
// needs one table behind the expression; an UPDATE one table owning every
// column it sets; a column that is no table's column cannot be set; rows
// that were summed up (aggregates, DISTINCT, GROUP BY) stand for no row.
StmtP SessionImpl::throughCte(const StmtP& s, const Cte& c, int maxRecursion, QStringList* made) {
  checkChangeable(c);
  CteChange ch(c);
  ch.sources = cteSources(this, c, ctes_);
  ch.shown = shownColumns(ch);
  ch.chosen = changedTable(*s, ch, language_);
  const CteSource& base = ch.sources.at(ch.chosen);
  // The expression's rows again, each with its row's id in the base table.
  Cte keyed = c;
  keyed.select = std::make_shared<Select>(*c.select);
  SelectItem rid;
  rid.expr = columnRef({base.qualifier, QStringLiteral("rowid")});
  rid.alias = ch.rid;
  keyed.select->items << rid;
  if (!keyed.columns.isEmpty()) keyed.columns << rid.alias;
  const QString key = c.name.toLower();
  const QString plain = ctes_.value(key);
  materializeCte(keyed, maxRecursion, made);
  ch.keyedTable = ctes_.value(key);
  ctes_.insert(key, plain);
  runSql(QStringLiteral("CREATE INDEX temp.%1 ON %2 (\"__zq_rid\")")
             .arg(quoteId(ch.keyedTable + QStringLiteral("_rid")), quoteId(ch.keyedTable)),
         {}, false);
  auto w = std::make_shared<Stmt>(*s);
  w->target = base.ref.name;
  w->targetAlias.clear();
  SelectP picked = ch.overKeyed(s->where);
  SelectItem pickedRid;
  pickedRid.expr = columnRef({rid.alias});
  picked->items << pickedRid;
  auto in = std::make_shared<Expr>();
  in->kind = EK::In;
  in->args << columnRef({QStringLiteral("rowid")});
  in->sub = picked;
  w->where = in;
  setThroughKeyed(w.get(), ch);
  if (!s->output.isEmpty()) w->output = outputThroughKeyed(*s, ch, language_);
  return w;
}

namespace {

// The first member of a common table expression that reads the expression
// itself (-1: none, it is not recursive); the members before it are its
// anchor, and there must be one.
qsizetype firstRecursiveMember(const Cte& c, const QList<QPair<QString, SelectP>>& members) {
  for (qsizetype i = 0; i < members.size(); ++i)
    if (readsTable(members.at(i).second, c.name)) {
      if (i == 0)
        throw makeError(246, QStringLiteral("No anchor member was specified for recursive query \"%1\".").arg(c.name), true);
      return i;
    }
  return -1;
}

// The anchor of a common table expression: all of it when it is not
// recursive; otherwise the members before the first recursive one, each
// recursive member joined by UNION ALL and reading the expression once.
SelectP cteAnchor(const Cte& c, const QList<QPair<QString, SelectP>>& members, qsizetype firstRecursive) {
  if (firstRecursive < 0) return c.select;
  SelectP anchor = std::make_shared<Select>(*c.select);
  anchor->compound = c.select->compound.mid(0, firstRecursive - 1);
  for (qsizetype i = firstRecursive; i < members.size(); ++i) {
    if (members.at(i).first != QLatin1String("UNION ALL"))
      throw makeError(252,
                      QStringLiteral(
                          "Recursive common table expression '%1' does not contain a top-level UNION ALL operator.")
                          .arg(c.name),
                      true);
    if (!readsTable(members.at(i).second, c.name))
      throw makeError(462,
                      QStringLiteral("Recursive member of a common table expression '%1' has multiple recursive references.")
                          .arg(c.name),
                      true);
  }
  return anchor;
}

EngineError cteColumnCountError(const Cte& c, qsizetype columns) {
  return makeError(columns > c.columns.size() ? 8158 : 8159,
                   QStringLiteral("'%1' has %2 columns than were specified in the column list.")
                       .arg(c.name, columns > c.columns.size() ? QStringLiteral("more") : QStringLiteral("fewer")),
                   true);
}

EngineError cteUnnamedColumnError(const Cte& c, qsizetype i) {
  return makeError(8155, QStringLiteral("No column name was specified for column %1 of '%2'.").arg(i + 1).arg(c.name), true);
}

}  // namespace

// Every column of a common table expression needs a name: the list's, else
// the anchor's own. A star stands for as many columns as its tables have:
// they are counted (and named by the list, in *starNames) once it is
// expanded.
SelectP SessionImpl::namedCteAnchor(const Cte& c, const SelectP& anchor, QStringList* starNames) {
  bool anchorStar = false;
  for (const SelectItem& it : anchor->items) anchorStar = anchorStar || it.expr->kind == EK::Star;
  if (anchorStar) {
    *starNames = queryColumnNames(anchor);
    if (c.columns.isEmpty()) {
      for (qsizetype i = 0; i < starNames->size(); ++i)
        if (starNames->at(i).isEmpty()) throw cteUnnamedColumnError(c, i);
      starNames->clear();
    } else if (starNames->size() != c.columns.size()) {
      throw cteColumnCountError(c, starNames->size());
    } else {
      *starNames = c.columns;
    }
    return anchor;
  }
  if (!c.columns.isEmpty() && c.columns.size() != anchor->items.size()) throw cteColumnCountError(c, anchor->items.size());
  SelectP named = std::make_shared<Select>(*anchor);
  for (qsizetype i = 0; i < named->items.size(); ++i) {
    SelectItem& it = named->items[i];
    if (!c.columns.isEmpty()) it.alias = c.columns.at(i);
    else if (it.alias.isEmpty() && it.expr->kind != EK::Column) throw cteUnnamedColumnError(c, i);
  }
  return named;
}

// The recursive part's columns are the anchor's (in `table`): a text longer
// than the anchor's column would be cut to it, and SQL Server refuses the
// query.
void SessionImpl::checkRecursiveTexts(const Cte& c, const QList<QPair<QString, SelectP>>& recursive, const QString& table) {
  const QList<ColumnInfo> anchorColumns = tableColumns(resolveTable({table}));
  for (const auto& member : recursive) {
    Translator tr(this);
    QList<Translator::Out> items;
    tr.select(member.second, &items);
    for (qsizetype k = 0; k < items.size() && k < anchorColumns.size(); ++k) {
      const TypeSpec& anchorType = anchorColumns.at(k).type;
      const TypeSpec& recursiveType = items.at(k).type;
      if (!anchorType.isText() || !recursiveType.isText() || anchorType.length == -2) continue;
      if (recursiveType.length == -2 || (anchorType.length > 0 && recursiveType.length > anchorType.length))
        throw makeError(240, serverMessage(240, language_, {anchorColumns.at(k).name, c.name}), true);
    }
  }
}

// A common table expression becomes a temp table holding its rows, read by
// the statement in its place. A recursive one is evaluated as SQL Server
// evaluates it: the anchor's rows, then each level's rows from the rows of
// the level before, until a level gives none; more levels than
// MAXRECURSION (100 unless given; 0: no limit) stop the statement.
void SessionImpl::materializeCte(const Cte& c, int maxRecursion, QStringList* made) {
  const qsizetype eventsBefore = result_->events.size();
  const qint64 affectedBefore = result_->rowsAffected;
  const qint64 rowCountBefore = rowCount_;
  auto quiet = [&] {
    // Filling the tables is no statement of the batch: no row counts.
    result_->events.resize(eventsBefore);
    result_->rowsAffected = affectedBefore;
    rowCount_ = rowCountBefore;
  };
  auto newTable = [&](const QString& role) {
    const QString t = QStringLiteral("#zq_cte%1_%2_%3").arg(++tempCounter_).arg(role, c.name);
    made->append(t);
    return t;
  };
  auto selectInto = [&](const SelectP& q, const QString& table, const QStringList& names = {}) {
    auto st = std::make_shared<Stmt>();
    st->kind = SK::Select;
    st->select = std::make_shared<Select>(*q);
    st->select->into = QStringList{table};
    doSelectInto(st, names);
    quiet();
  };
  auto count = [&](const QString& table) {
    return runSql(QStringLiteral("SELECT count(*) FROM temp.") + quoteId(table)).rows.value(0).value(0).toLongLong();
  };
  QList<QPair<QString, SelectP>> members{{QString(), c.select}};
  for (const auto& m : c.select->compound) members << m;
  const qsizetype firstRecursive = firstRecursiveMember(c, members);
  QStringList starNames;
  const SelectP anchor = namedCteAnchor(c, cteAnchor(c, members, firstRecursive), &starNames);
  const QString result = newTable(QStringLiteral("r"));
  selectInto(anchor, result, starNames);
  // Columns named in the list take over the query's names.
  if (!c.columns.isEmpty()) {
    TableTarget t = resolveTable({result});
    const QList<ColumnInfo> cols = tableColumns(t);
    if (cols.size() != c.columns.size()) throw cteColumnCountError(c, cols.size());
    for (qsizetype i = 0; i < cols.size(); ++i)
      if (cols.at(i).name != c.columns.at(i))
        runSql(QStringLiteral("ALTER TABLE temp.%1 RENAME COLUMN %2 TO %3")
                   .arg(quoteId(result), quoteId(cols.at(i).name), quoteId(c.columns.at(i))),
               {}, false);
    clearCaches();
  }
  const QString key = c.name.toLower();
  if (firstRecursive < 0) {
    ctes_.insert(key, result);
    return;
  }
  // The rows of the level before (working) and of this level (next).
  auto emptyCopy = [&](const QString& role) {
    const QString t = newTable(role);
    auto q = std::make_shared<Select>();
    SelectItem star;
    star.expr = std::make_shared<Expr>();
    star.expr->kind = EK::Star;
    q->items << star;
    TableRef from;
    from.name = QStringList{result};
    q->from << from;
    auto no = std::make_shared<Expr>();
    no->kind = EK::Binary;
    no->text = QStringLiteral("=");
    no->args = {numberLiteral(1), numberLiteral(0)};
    q->where = no;
    selectInto(q, t);
    return t;
  };
  const QString working = emptyCopy(QStringLiteral("w"));
  const QString next = emptyCopy(QStringLiteral("n"));
  const QString r = QStringLiteral("temp.") + quoteId(result), w = QStringLiteral("temp.") + quoteId(working),
                n = QStringLiteral("temp.") + quoteId(next);
  runSql(QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(w, r), {}, false);
  const int limit = maxRecursion < 0 ? 100 : maxRecursion;
  ctes_.insert(key, working);
  checkRecursiveTexts(c, members.mid(firstRecursive), result);
  for (qint64 level = 1;; ++level) {
    checkTime();
    for (qsizetype i = firstRecursive; i < members.size(); ++i) {
      SelectP member = std::make_shared<Select>(*members.at(i).second);
      member->orderBy.clear();
      Translator tr(this);
      const QString sql = tr.select(member);
      runSql(QStringLiteral("INSERT INTO %1 %2").arg(n, sql), bindValues(tr.binds()), false);
    }
    if (count(next) == 0) break;
    if (limit > 0 && level > limit)
      throw makeError(
          530, QStringLiteral(
                   "The statement terminated. The maximum recursion %1 has been exhausted before statement completion.")
                   .arg(limit));
    runSql(QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(r, n), {}, false);
    runSql(QStringLiteral("DELETE FROM %1").arg(w), {}, false);
    runSql(QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(w, n), {}, false);
    runSql(QStringLiteral("DELETE FROM %1").arg(n), {}, false);
  }
  ctes_.insert(key, result);
}

// ---------------------------------------------------------------- OUTPUT

namespace {

// The first name of an OUTPUT expression that no row of the statement can
// bind: inserted of a DELETE, deleted of an INSERT (a column or a star), or
// a star of anything but the two; null when every name binds. Queries
// inside it bind their own names.
const Expr* unboundOutputName(const ExprP& e, bool wantsInserted, bool wantsDeleted) {
  if (!e) return nullptr;
  auto sideHasNoRows = [&](const QString& side) {
    const QString s = side.toLower();
    return (s == QLatin1String("inserted") && !wantsInserted) || (s == QLatin1String("deleted") && !wantsDeleted);
  };
  if (e->kind == EK::Star) {
    const QString side = e->name.value(0).toLower();
    const bool known = side == QLatin1String("inserted") || side == QLatin1String("deleted");
    return e->name.size() != 1 || !known || sideHasNoRows(side) ? e.get() : nullptr;
  }
  if (e->kind == EK::Column) return e->name.size() == 2 && sideHasNoRows(e->name.first()) ? e.get() : nullptr;
  for (const ExprP& a : e->args)
    if (const Expr* u = unboundOutputName(a, wantsInserted, wantsDeleted)) return u;
  for (const QList<ExprP>* list : {&e->partitionBy, &e->overOrder})
    for (const ExprP& a : *list)
      if (const Expr* u = unboundOutputName(a, wantsInserted, wantsDeleted)) return u;
  return unboundOutputName(e->elseExpr, wantsInserted, wantsDeleted);
}

}  // namespace

// The rows a statement inserted, and the ones it deleted or changed as they
// were before, are caught by temp triggers on its table while it runs, then
// read as the "inserted" and "deleted" tables of its OUTPUT clause.
// The table an INSERT, UPDATE or DELETE changes (named by its alias in FROM).
TableTarget SessionImpl::dmlTarget(const StmtP& s) {
  QStringList targetName = s->target;
  if (s->kind != SK::Insert && !s->from.isEmpty()) {
    for (const TableRef& r : s->from) {
      if (r.sub) continue;
      if ((!r.alias.isEmpty() && s->target.size() == 1 && r.alias.compare(s->target.last(), Qt::CaseInsensitive) == 0) ||
          r.name.last().compare(s->target.last(), Qt::CaseInsensitive) == 0) {
        targetName = r.name;
        break;
      }
    }
  }
  const TableTarget t = resolveTable(targetName, true);
  if (tableColumns(t).isEmpty()) throw makeError(208, serverMessage(208, language_, {targetName.join(u'.')}), true);
  return t;
}

// SET ROWCOUNT n on INSERT, UPDATE and DELETE: temp triggers count the rows
// the statement writes and skip every row past the n-th.
void SessionImpl::runLimited(const StmtP& s, int* returnValue, bool* returned) {
  const TableTarget t = dmlTarget(s);
  const int id = ++tempCounter_;
  const QString counter = quoteId(QStringLiteral("#zq_rc%1").arg(id));
  const QString before = QStringLiteral("zq_rc%1_b").arg(id), after = QStringLiteral("zq_rc%1_a").arg(id);
  const char* event = s->kind == SK::Insert ? "INSERT" : (s->kind == SK::Update ? "UPDATE" : "DELETE");
  rowLimitOn_ = true;
  const auto cleanup = qScopeGuard([&] {
    for (const QString& n : {before, after}) {
      const QByteArray drop = (QStringLiteral("DROP TRIGGER IF EXISTS temp.") + quoteId(n)).toUtf8();
      sqlite3_exec(db_, drop.constData(), nullptr, nullptr, nullptr);
    }
    const QByteArray drop = (QStringLiteral("DROP TABLE IF EXISTS temp.") + counter).toUtf8();
    sqlite3_exec(db_, drop.constData(), nullptr, nullptr, nullptr);
    rowLimitOn_ = false;
  });
  runSql(QStringLiteral("CREATE TEMP TABLE %1 (n INTEGER)").arg(counter), {}, false);
  runSql(QStringLiteral("INSERT INTO temp.%1 VALUES (0)").arg(counter), {}, false);
  runSql(
      QStringLiteral(
          "CREATE TEMP TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW WHEN (SELECT n FROM %4) >= %5 BEGIN SELECT RAISE(IGNORE); END")
          .arg(quoteId(before), QLatin1String(event), t.sql, counter)
          .arg(rowcountLimit_),
      {}, false);
  runSql(QStringLiteral("CREATE TEMP TRIGGER %1 AFTER %2 ON %3 FOR EACH ROW BEGIN UPDATE %4 SET n = n + 1; END")
             .arg(quoteId(after), QLatin1String(event), t.sql, counter),
         {}, false);
  runStatement(s, returnValue, returned);
}

// The change and its OUTPUT are one statement: an OUTPUT that fails (a
// column it names is not there, its INTO table refuses a row) undoes the
// change, as a statement that fails changes nothing.
void SessionImpl::runWithOutput(const StmtP& s) {
  const QString savepoint = quoteId(QStringLiteral("zq_out%1_sp").arg(++tempCounter_));
  runSql(QStringLiteral("SAVEPOINT ") + savepoint, {}, false);
  auto undoOnFailure = qScopeGuard([&] {
    // A failure that already rolled the whole transaction back took the
    // savepoint with it; what is left to undo is undone here.
    for (const QString& step : {QStringLiteral("ROLLBACK TO "), QStringLiteral("RELEASE ")}) {
      const QByteArray sql = (step + savepoint).toUtf8();
      sqlite3_exec(db_, sql.constData(), nullptr, nullptr, nullptr);
    }
    if (tranCount_ == 0 && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    keepHandedOut();
    clearCaches();
  });
  runOutputSteps(s);
  runSql(QStringLiteral("RELEASE ") + savepoint, {}, false);
  undoOnFailure.dismiss();
}

void SessionImpl::runOutputSteps(const StmtP& s) {
  const TableTarget t = dmlTarget(s);
  const QList<ColumnInfo> cols = tableColumns(t);
  const bool wantsInserted = s->kind != SK::Delete, wantsDeleted = s->kind != SK::Insert;
  // Names are bound before the statement runs, as SQL Server compiles it:
  // one that cannot be refuses the statement, which changes nothing.
  for (const SelectItem& it : s->output)
    if (const Expr* u = unboundOutputName(it.expr, wantsInserted, wantsDeleted))
      throw makeError(4104, serverMessage(4104, language_, {u->name.join(u'.')}), true);
  const int id = ++tempCounter_;
  const QString rids = QStringLiteral("#zq_out%1_rid").arg(id), ins = QStringLiteral("#zq_out%1_ins").arg(id),
                del = QStringLiteral("#zq_out%1_del").arg(id), trigger = QStringLiteral("zq_out%1_trg").arg(id);
  QStringList defs, names, olds;
  for (const ColumnInfo& c : cols) {
    defs << quoteId(c.name) + u' ' + sqliteDecl(c.type) + (c.type.isText() ? kCollate : QString());
    names << quoteId(c.name);
    olds << QStringLiteral("OLD.") + quoteId(c.name);
  }
  defs << QStringLiteral("\"__zq_rid\" INTEGER");
  QStringList made;
  const auto cleanup = qScopeGuard([&] {
    const QByteArray drop = (QStringLiteral("DROP TRIGGER IF EXISTS temp.") + quoteId(trigger)).toUtf8();
    sqlite3_exec(db_, drop.constData(), nullptr, nullptr, nullptr);
    for (const QString& m : std::as_const(made)) {
      const QByteArray sql = (QStringLiteral("DROP TABLE IF EXISTS temp.") + quoteId(m)).toUtf8();
      sqlite3_exec(db_, sql.constData(), nullptr, nullptr, nullptr);
    }
    clearCaches();
  });
  runSql(QStringLiteral("CREATE TEMP TABLE %1 (rid INTEGER)").arg(quoteId(rids)), {}, false);
  made << rids;
  runSql(QStringLiteral("CREATE TEMP TABLE %1 (%2)").arg(quoteId(del), defs.join(QStringLiteral(", "))), {}, false);
  made << del;
  QString body;
  // (A trigger names its tables unqualified; a temp trigger finds temp tables first.)
  if (wantsInserted) body += QStringLiteral("INSERT INTO %1 VALUES (NEW.rowid); ").arg(quoteId(rids));
  if (wantsDeleted)
    body += QStringLiteral("INSERT INTO %1 VALUES (%2, OLD.rowid); ").arg(quoteId(del), olds.join(QStringLiteral(", ")));
  const char* event = s->kind == SK::Insert ? "INSERT" : (s->kind == SK::Update ? "UPDATE" : "DELETE");
  runSql(QStringLiteral("CREATE TEMP TRIGGER %1 AFTER %2 ON %3 FOR EACH ROW BEGIN %4END")
             .arg(quoteId(trigger), QLatin1String(event), t.sql, body),
         {}, false);
  auto dml = std::make_shared<Stmt>(*s);
  dml->output.clear();
  bool returned = false;
  const qsizetype eventsBefore = result_->events.size();
  runStatement(dml, nullptr, &returned);
  const QByteArray drop = (QStringLiteral("DROP TRIGGER IF EXISTS temp.") + quoteId(trigger)).toUtf8();
  sqlite3_exec(db_, drop.constData(), nullptr, nullptr, nullptr);
  const qint64 changed = rowCount_;
  const qsizetype eventsAfter = result_->events.size();
  const qint64 affected = result_->rowsAffected;
  // The rows as the statement left them, with identities and defaults.
  runSql(QStringLiteral("CREATE TEMP TABLE %1 (%2)").arg(quoteId(ins), defs.join(QStringLiteral(", "))), {}, false);
  made << ins;
  if (wantsInserted)
    runSql(QStringLiteral(
               "INSERT INTO temp.%1 SELECT %2, rowid FROM %3 WHERE rowid IN (SELECT rid FROM temp.%4) ORDER BY rowid")
               .arg(quoteId(ins), names.join(QStringLiteral(", ")), t.sql, quoteId(rids)),
           {}, false);
  clearCaches();
  // inserted.* and deleted.* stand for the table's columns.
  auto q = std::make_shared<Select>();
  for (const SelectItem& it : s->output) {
    if (it.expr->kind == EK::Star) {
      const QString side = it.expr->name.value(0).toLower();
      for (const ColumnInfo& c : cols) {
        SelectItem col;
        col.expr = std::make_shared<Expr>();
        col.expr->kind = EK::Column;
        col.expr->name = QStringList{side, c.name};
        q->items << col;
      }
      continue;
    }
    q->items << it;
  }
  TableRef first;
  first.name = QStringList{wantsInserted ? ins : del};
  first.alias = wantsInserted ? QStringLiteral("inserted") : QStringLiteral("deleted");
  q->from << first;
  if (wantsInserted && wantsDeleted) {
    TableRef second;
    second.name = QStringList{del};
    second.alias = QStringLiteral("deleted");
    second.join = QStringLiteral("INNER");
    auto on = std::make_shared<Expr>();
    on->kind = EK::Binary;
    on->text = QStringLiteral("=");
    for (const char* side : {"inserted", "deleted"}) {
      auto c = std::make_shared<Expr>();
      c->kind = EK::Column;
      c->name = QStringList{QLatin1String(side), QStringLiteral("__zq_rid")};
      on->args << c;
    }
    second.on = on;
    q->from << second;
  }
  OrderItem order;
  order.expr = std::make_shared<Expr>();
  order.expr->kind = EK::Column;
  order.expr->name = QStringList{first.alias, QStringLiteral("__zq_rid")};
  q->orderBy << order;
  auto out = std::make_shared<Stmt>();
  out->line = s->line;
  if (s->outputInto.isEmpty()) {
    // The rows go back as the statement's result: their count is the one
    // the statement reports, after them, as SQL Server sends it.
    for (qsizetype i = eventsAfter; i-- > eventsBefore;)
      if (result_->events.at(i).kind == BatchResult::Event::Kind::RowsAffected) result_->events.removeAt(i);
    out->kind = SK::Select;
    out->select = q;
    doSelect(out);
  } else {
    out->kind = SK::Insert;
    out->target = s->outputInto;
    out->columns = s->outputIntoColumns;
    out->select = q;
    doInsert(out);
    result_->events.resize(eventsAfter);
    result_->rowsAffected = affected;
  }
  rowCount_ = changed;
}

void SessionImpl::doSetOption(const StmtP& s) {
  const QString opt = s->words.value(0);
  const QString value = s->words.value(1);
  if (opt == QLatin1String("NOCOUNT")) {
    nocount_ = value == QLatin1String("ON");
  } else if (opt == QLatin1String("LANGUAGE")) {
    setLanguage(valueText(scalar(s->expr)));
  } else if (opt == QLatin1String("DATEFORMAT")) {
    const QString f = valueText(scalar(s->expr)).trimmed().toLower();
    static const QSet<QString> formats = {"mdy", "dmy", "ymd", "ydm", "myd", "dym"};
    if (!formats.contains(f)) throw makeError(2741, QStringLiteral("SET DATEFORMAT date order '%1' is invalid.").arg(f));
    dateFormat_ = f;
  } else if (opt == QLatin1String("DATEFIRST")) {
    const int n = scalar(s->expr).toInt();
    if (n < 1 || n > 7) throw makeError(2742, QStringLiteral("SET DATEFIRST %1 is out of range.").arg(n));
    dateFirst_ = n;
  } else if (opt == QLatin1String("LOCK_TIMEOUT")) {
    const qint64 ms = scalar(s->expr).toLongLong();
    lockTimeoutMs_ = ms < 0 ? -1 : static_cast<int>(qMin<qint64>(ms, std::numeric_limits<int>::max()));
  } else if (opt == QLatin1String("TRANSACTION")) {
    // SET TRANSACTION ISOLATION LEVEL: accepted, without effect (a
    // session's isolation is the one SQLite gives).
  } else if (opt == QLatin1String("IDENTITY_INSERT")) {
    const TableTarget t = resolveTable(s->target, true);
    bool has = false;
    for (const ColumnInfo& c : tableColumns(t))
      if (c.identity) has = true;
    if (!has)
      throw makeError(8106, QStringLiteral("Table '%1' does not have the identity property. Cannot perform SET operation.")
                                .arg(t.table));
    if (value == QLatin1String("ON")) identityInsert_ = t.sql.toLower();
    else if (identityInsert_ == t.sql.toLower()) identityInsert_.clear();
  } else if (opt == QLatin1String("ROWCOUNT")) {
    const qint64 n = scalar(s->expr).toLongLong();
    rowcountLimit_ = n > 0 ? n : 0;
  } else if (opt == QLatin1String("XACT_ABORT")) {
    xactAbort_ = value == QLatin1String("ON");
  } else if (opt == QLatin1String("IMPLICIT_TRANSACTIONS") || opt == QLatin1String("FMTONLY") ||
             opt == QLatin1String("NOEXEC")) {
    if (value == QLatin1String("ON"))
      throw makeError(
          102, QStringLiteral("Incorrect syntax near '%1'. SET %1 ON is not supported by the embedded server.").arg(opt),
          true);
  }
  // ANSI_NULLS, QUOTED_IDENTIFIER, ANSI_WARNINGS and the other switches keep
  // SQL Server's default behaviour here.
}

void SessionImpl::doUse(const StmtP& s) {
  const QString name = s->target.value(0);
  DatabaseInfo info;
  if (!instance_->findDatabase(name, &info)) throw makeError(911, serverMessage(911, language_, {name}));
  // As at connect: the system databases take every login (their guest
  // user); any other one only a login mapped to one of its users.
  if (!instance_->isSysadmin(login_) && info.dbid > 4) {
    const QString alias = aliasFor(info.name);
    ensureInternalTables(alias);
    const Rows r = runSql(QStringLiteral("SELECT 1 FROM %1.__zq_users WHERE login = ?1").arg(quoteId(alias)), {login_});
    if (r.rows.isEmpty())
      throw makeError(
          916,
          QStringLiteral(
              "The server principal \"%1\" is not able to access the database \"%2\" under the current security context.")
              .arg(login_, info.name));
  }
  aliasFor(info.name);
  current_ = info.name;
  use_.set(instance_->folder(), current_);
  clearCaches();
}

void SessionImpl::doRaiserror(const StmtP& s) {
  const QVariant msg = scalar(s->exprs.at(0));
  const int severity = scalar(s->exprs.at(1)).toInt();
  QString text;
  int number = 50000;
  if (msg.typeId() == QMetaType::QString) {
    const QString format = msg.toString();
    int argIndex = 3;
    for (qsizetype i = 0; i < format.size(); ++i) {
      const QChar c = format.at(i);
      if (c != u'%' || i + 1 >= format.size()) {
        text += c;
        continue;
      }
      if (format.at(i + 1) == u'%') {
        text += u'%';
        ++i;
        continue;
      }
      qsizetype j = i + 1;
      while (j < format.size() && QStringLiteral("-+0# .*0123456789lhI").contains(format.at(j))) ++j;
      if (j >= format.size()) {
        text += format.mid(i);
        break;
      }
      const QChar conv = format.at(j);
      const QVariant arg = argIndex < s->exprs.size() ? scalar(s->exprs.at(argIndex)) : QVariant();
      ++argIndex;
      if (conv == u's' || conv == u'd' || conv == u'i' || conv == u'u')
        text += arg.isValid() ? valueText(arg) : QStringLiteral("(null)");
      else if (conv == u'x' || conv == u'X') text += QString::number(arg.toLongLong(), 16);
      else text += format.mid(i, j - i + 1);
      i = j;
    }
  } else {
    number = msg.toInt();
    text = QStringLiteral("Error %1 raised by the batch.").arg(number);
  }
  if (severity <= 10) {
    addMessage(text);
    return;
  }
  EngineError e = makeError(number, text, severity >= 20, severity);
  if (s->exprs.size() > 2) e.state = qBound(0, scalar(s->exprs.at(2)).toInt(), 255);
  throw e;
}

}  // namespace sqlsrv::detail
