// Control flow of a batch: compiling statements into a program with jumps
// (IF, WHILE, GOTO, TRY/CATCH), running it, dispatching each statement to
// its family, and the statements that only set session state (SET, USE,
// RAISERROR/PRINT).
#define SQLITE_ENABLE_COLUMN_METADATA 1
#include <sqlite3.h>

#include "standins/sqlserver/internal.h"
#include "standins/sqlserver/statement.h"
#include "standins/sqlserver/parser.h"

#include <limits>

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
      throw makeError(133, QStringLiteral("A GOTO statement references the label '%1' but the label has not been declared.").arg(g.second), true);
    program[g.first].target = it.value();
  }
  QSet<QString> seen;
  for (const ProcParam& d : declares) {
    const QString key = d.name.toLower();
    if (seen.contains(key)) throw makeError(134, serverMessage(134, language_, {d.name}), true);
    seen.insert(key);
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
        throw makeError(132, QStringLiteral("The label '%1' has already been declared. Label names must be unique within a query batch or stored procedure.").arg(s->label), true);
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
    default:
      out->append(Instr{Instr::Run, s, nullptr, -1});
      return;
  }
}

bool SessionImpl::runProgram(const QList<Instr>& program, int* returnValue) {
  int pc = 0;
  const int size = static_cast<int>(program.size());
  while (pc >= 0 && pc < size) {
    if (++steps_ > kMaxSteps) {
      EngineError e = makeError(50000, QStringLiteral("The batch ran more than %1 statements and was stopped (endless loop).").arg(kMaxSteps), true);
      addError(Error{e.number, 16, 1, program.at(pc).stmt ? program.at(pc).stmt->line : 1, e.message});
      throw makeError(-1, QString(), true);
    }
    const Instr& in = program.at(pc);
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
      runStatement(in.stmt, returnValue, &returned);
      lastError_ = 0;
      if (returned) return true;
    } catch (const EngineError& e) {
      if (e.number == -1) throw;
      if (e.severity <= 10) {
        addMessage(e.message);
      } else {
        addError(Error{e.number, e.severity, e.state, in.stmt ? in.stmt->line : 1, e.message});
        lastError_ = e.number;
      }
      if (sqlite3_get_autocommit(db_) && tranCount_ > 0) {
        tranCount_ = 0;
        keepHandedOut();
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
  try {
    const QList<Instr> program = compile(statements);
    runProgram(program, returnValue);
  } catch (...) {
    frames_.removeLast();
    throw;
  }
}

// ---------------------------------------------------------------- statements

void SessionImpl::runStatement(const StmtP& s, int* returnValue, bool* returned) {
  switch (s->kind) {
    case SK::Select:
      if (!s->select->into.isEmpty()) doSelectInto(s);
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
    case SK::Declare:
      for (const ProcParam& p : s->params) {
        if (!p.defaultExpr) continue;
        Hint h = Hint::Unknown;
        const QVariant v = scalar(p.defaultExpr, &h);
        assign(p.name, v, h);
      }
      rowCount_ = 0;
      break;
    case SK::SetVar: {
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
      break;
    }
    case SK::SetOption: doSetOption(s); break;
    case SK::Return:
      if (s->expr) {
        const QVariant v = scalar(s->expr);
        if (returnValue) *returnValue = v.toInt();
      }
      *returned = true;
      break;
    case SK::Print: {
      const QVariant v = scalar(s->expr);
      addMessage(valueText(v));
      break;
    }
    case SK::Exec: callProcedure(s); break;
    case SK::ExecString: {
      const QVariant text = scalar(s->expr);
      const ParseOutcome po = parseBatch(valueText(text));
      if (!po.ok) throw makeError(po.errorNumber, po.error);
      Frame f;
      f.nestLevel = nestLevel() + 1;
      int rv = 0;
      runNested(po.statements, f, &rv);
      frames_.removeLast();
      break;
    }
    case SK::BeginTran: beginTran(); break;
    case SK::Commit: commitTran(); break;
    case SK::Rollback: rollbackTran(); break;
    case SK::Use: doUse(s); break;
    case SK::Raiserror: doRaiserror(s); break;
    case SK::Backup: doBackup(s); break;
    case SK::Restore: doRestore(s); break;
    case SK::Dbcc: doDbcc(s); break;
    case SK::Noop:
    case SK::Label:
      break;
    default:
      throw makeError(102, QStringLiteral("Incorrect syntax near '%1'.").arg(s->sourceText.left(30)), true);
  }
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
    isolation_ = value;
  } else if (opt == QLatin1String("IDENTITY_INSERT")) {
    const TableTarget t = resolveTable(s->target, true);
    bool has = false;
    for (const ColumnInfo& c : tableColumns(t))
      if (c.identity) has = true;
    if (!has) throw makeError(8106, QStringLiteral("Table '%1' does not have the identity property. Cannot perform SET operation.").arg(t.table));
    if (value == QLatin1String("ON")) identityInsert_ = t.sql.toLower();
    else if (identityInsert_ == t.sql.toLower()) identityInsert_.clear();
  } else if (opt == QLatin1String("ROWCOUNT")) {
    if (scalar(s->expr).toLongLong() != 0)
      throw makeError(102, QStringLiteral("Incorrect syntax near 'ROWCOUNT'. SET ROWCOUNT other than 0 is not supported by the embedded server."), true);
  } else if (opt == QLatin1String("IMPLICIT_TRANSACTIONS") || opt == QLatin1String("XACT_ABORT") ||
             opt == QLatin1String("FMTONLY") || opt == QLatin1String("NOEXEC")) {
    if (value == QLatin1String("ON"))
      throw makeError(102, QStringLiteral("Incorrect syntax near '%1'. SET %1 ON is not supported by the embedded server.").arg(opt), true);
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
      throw makeError(916, QStringLiteral("The server principal \"%1\" is not able to access the database \"%2\" under the current security context.")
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
      if (conv == u's' || conv == u'd' || conv == u'i' || conv == u'u') text += arg.isValid() ? valueText(arg) : QStringLiteral("(null)");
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
