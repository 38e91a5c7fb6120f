// Translation of parsed T-SQL expressions and queries into SQLite SQL.
#include "standins/sqlserver/exact.h"
#include "standins/sqlserver/internal.h"
#include "standins/sqlserver/statement.h"

#include <cmath>
#include <limits>
#include <utility>

namespace sqlsrv::detail {

namespace {

// An operand as an exact number takes it: a literal by its exact text.
QString exactOrSql(const Translator::Out& o) { return o.exactSql.isEmpty() ? o.sql : o.exactSql; }

bool numericHint(Hint h) { return h == Hint::Int || h == Hint::Float || h == Hint::Bool; }

bool textLike(const ExprP& e, Hint h) {
  if (h == Hint::Text) return true;
  return h == Hint::Unknown && e && (e->kind == EK::Var || e->kind == EK::Literal);
}

// A decimal or money operand (integers aside): its values may come as
// integers, doubles or, past what a double carries, as their own text.
bool exactNumber(const Translator::Out& o) { return holdsExact(o.type); }

// An exact operand whose values may be longer than a double carries, so
// that only the exact comparison orders it right.
bool mayBeLong(const Translator::Out& o) { return exactNumber(o) && !o.stored; }

TypeSpec typeOf(const Translator::Out& o);

// The type a CASE (COALESCE, IIF) takes on meeting one more branch: a decimal
// or money branch's over an integer's (SQL Server's type precedence), and
// where both are exact one that holds the values of both.
void takeBranchType(Translator::Out& o, const Translator::Out& t) {
  const ExactType a = exactTypeOf(o.type), b = exactTypeOf(t.type);
  if (a.kind != ExactType::None && b.kind != ExactType::None && (!a.isInteger || !b.isInteger)) {
    o.type = typeOfExact(unionResult(a, b));
    o.hint = hintOf(o.type);
  } else if (o.hint == Hint::Text && t.hint == Hint::Text) {
    o.type = longerText(typeOf(o), typeOf(t));
  } else if (o.hint == Hint::Unknown || (exactNumber(t) && !exactNumber(o) && (o.hint == Hint::Int || a.isInteger))) {
    o.hint = t.hint;
    o.type = t.type;
  }
}

// The bytes SQL Server keeps a value of a fixed-size type in; 0 for a type
// whose values differ in length (texts, binaries) or one not known.
int storageBytes(const TypeSpec& t) {
  static const QHash<QString, int> fixed = {
      {QStringLiteral("bit"), 1},           {QStringLiteral("tinyint"), 1},   {QStringLiteral("smallint"), 2},
      {QStringLiteral("int"), 4},           {QStringLiteral("integer"), 4},   {QStringLiteral("bigint"), 8},
      {QStringLiteral("real"), 4},          {QStringLiteral("float"), 8},     {QStringLiteral("double"), 8},
      {QStringLiteral("smallmoney"), 4},    {QStringLiteral("money"), 8},     {QStringLiteral("smalldatetime"), 4},
      {QStringLiteral("datetime"), 8},      {QStringLiteral("date"), 3},      {QStringLiteral("uniqueidentifier"), 16}};
  if (t.name == QLatin1String("float") && t.length > 0) return t.length <= 24 ? 4 : 8;
  if (t.name == QLatin1String("decimal") || t.name == QLatin1String("numeric")) {
    const int precision = t.length > 0 ? t.length : 18;
    return precision <= 9 ? 5 : precision <= 19 ? 9 : precision <= 28 ? 13 : 17;
  }
  return fixed.value(t.name, 0);
}

// The same comparison with the sides swapped (a < b is b > a).
QString mirrored(const QString& op) {
  if (op == QLatin1String("<")) return QStringLiteral(">");
  if (op == QLatin1String(">")) return QStringLiteral("<");
  if (op == QLatin1String("<=")) return QStringLiteral(">=");
  if (op == QLatin1String(">=")) return QStringLiteral("<=");
  return op;
}

// A text read as a date the way the date's type reads text, its fields
// kept as written.
QString readAsDate(const Translator::Out& text, const Translator::Out& date) {
  const DateReading reading = dateReadingFor(date.type, text.hint);
  if (reading == DateReading::YearMonthDay) return QStringLiteral("tsql_dt(%1)").arg(text.sql);
  return QStringLiteral("tsql_dt(%1, NULL, %2)").arg(text.sql, QString::number(static_cast<int>(reading)));
}

// A text operand met by a date: converted to the date's type, as SQL Server
// converts the lower type to the higher, so it keeps only what that type
// keeps: datetime rounds to its 1/300 s ticks ('23:59:59.999' is the next
// day's midnight), smalldatetime to the minute, date drops the time. The
// text is converted, never the date operand, so an index on a date column
// still serves the comparison. Other date types read the text as written.
QString asDate(const Translator::Out& text, const Translator::Out& date) {
  const QString& name = date.type.name;
  if (name == QLatin1String("datetime") || name == QLatin1String("smalldatetime") || name == QLatin1String("date"))
    return QStringLiteral("tsql_convert(%1, %2, NULL, %3)")
        .arg(text.sql, quoteLit(name), QString::number(static_cast<int>(text.hint)));
  return readAsDate(text, date);
}

// The same, as a date operand. Every date type keeps its values as the same
// fixed-width text ("yyyy-mm-dd hh:mi:ss.mmm"), and so does the conversion:
// two dates order by their bytes as by the text collation, and a comparison
// of two dates needs no collation (one would keep SQLite from an index on
// the date column, which orders by its bytes). NULL stays NULL.
void asDateOperand(Translator::Out& text, const Translator::Out& date) {
  text.sql = asDate(text, date);
  text.hint = Hint::Date;
  text.type = date.type;
  text.stored = false;
}

// SQL Server's precedence of the data types the engine knows: where two
// meet in a comparison, a CASE or a compound, the lower converts to the
// higher. 0: a kind left as it is.
int precedence(const TypeSpec& t) {
  static const QHash<QString, int> ranks = {
      {QStringLiteral("datetime2"), 28}, {QStringLiteral("datetime"), 27}, {QStringLiteral("smalldatetime"), 26},
      {QStringLiteral("date"), 25},      {QStringLiteral("time"), 24},     {QStringLiteral("float"), 20},
      {QStringLiteral("double"), 20},    {QStringLiteral("real"), 19},     {QStringLiteral("decimal"), 18},
      {QStringLiteral("numeric"), 18},   {QStringLiteral("money"), 17},    {QStringLiteral("smallmoney"), 16},
      {QStringLiteral("bigint"), 15},    {QStringLiteral("int"), 14},      {QStringLiteral("integer"), 14},
      {QStringLiteral("smallint"), 13},  {QStringLiteral("tinyint"), 12},  {QStringLiteral("bit"), 11},
      {QStringLiteral("ntext"), 10},     {QStringLiteral("text"), 9},      {QStringLiteral("nvarchar"), 7},
      {QStringLiteral("sysname"), 7},    {QStringLiteral("nchar"), 6},     {QStringLiteral("varchar"), 5},
      {QStringLiteral("char"), 4}};
  return ranks.value(t.name, 0);
}

// The type an operand has: declared, or the one its kind implies.
TypeSpec typeOf(const Translator::Out& o) {
  if (!o.type.name.isEmpty()) return o.type;
  TypeSpec t;
  switch (o.hint) {
    case Hint::Int: t.name = QStringLiteral("int"); break;
    case Hint::Float: t.name = QStringLiteral("float"); break;
    case Hint::Text: t.name = QStringLiteral("varchar"); break;
    case Hint::Date: t.name = QStringLiteral("datetime"); break;
    default: break;
  }
  return t;
}

bool textType(const TypeSpec& t) {
  const int p = precedence(t);
  return p >= 4 && p <= 10;
}
bool numberType(const TypeSpec& t) {
  const int p = precedence(t);
  return p >= 11 && p <= 20;
}

// A text operand converted to the number type it meets, as SQL Server's
// implicit conversion does: a literal at once when it converts, anything
// else value by value, failing as CAST fails (245 for an integer type).
Translator::Out textToNumber(const ExprP& e, const Translator::Out& o, const TypeSpec& to) {
  Translator::Out c;
  c.type = to;
  c.hint = hintOf(to);
  if (e && e->kind == EK::Literal && e->value.typeId() == QMetaType::QString && to.isInteger()) {
    try {
      c.sql = QString::number(convertValue(e->value, to, -1, QString(), false, QString(), Hint::Text).toLongLong());
      return c;
    } catch (const EngineError&) {
      // Raised when the value is met, as SQL Server raises it.
    }
  }
  c.sql = QStringLiteral("tsql_convert(%1, %2, NULL, %3)")
              .arg(o.sql, quoteLit(to.text()), QString::number(static_cast<int>(Hint::Text)));
  return c;
}

// Two operands that meet (compared, or branches of one result): a text
// against a number becomes that number.
void unify(const ExprP& ea, Translator::Out& a, const ExprP& eb, Translator::Out& b) {
  const TypeSpec ta = typeOf(a), tb = typeOf(b);
  if (textType(ta) && numberType(tb)) a = textToNumber(ea, a, tb);
  else if (textType(tb) && numberType(ta)) b = textToNumber(eb, b, ta);
}

// The type of a result made of several operands (CASE branches, COALESCE,
// a compound's column): the highest in precedence; empty when none is known.
TypeSpec resultType(const QList<Translator::Out>& outs) {
  TypeSpec best;
  for (const Translator::Out& o : outs) {
    const TypeSpec t = typeOf(o);
    if (precedence(t) > precedence(best)) best = t;
  }
  return best;
}

// A branch of a result of type `to`: a text converted when the result is a
// number or a date.
void toResultType(const ExprP& e, Translator::Out& o, const TypeSpec& to) {
  const TypeSpec t = typeOf(o);
  if (!textType(t)) return;
  if (numberType(to)) {
    o = textToNumber(e, o, to);
  } else if (to.isDate()) {
    Translator::Out date;
    date.type = to;
    date.hint = Hint::Date;
    date.sql = asDate(o, date);
    o = date;
  }
}

// The exact type an operand takes part in arithmetic with: its declared
// type, an integer literal as decimal of its own digits.
ExactType exactOperand(const ExprP& e, const TypeSpec& type, Hint hint) {
  ExactType t = exactTypeOf(type);
  if (t.kind == ExactType::None && type.name.isEmpty() && hint == Hint::Int)
    t = exactTypeOf(TypeSpec{QStringLiteral("int"), -1, -1});
  if (t.isInteger && e && e->kind == EK::Literal && e->value.typeId() == QMetaType::LongLong)
    t.precision = literalDigits(e->value.toLongLong());
  return t;
}

// A decimal literal's type from its text: digits in all (leading zeros
// aside) and after the point; with an exponent it is a float.
TypeSpec decimalLiteralType(const QString& written, double value) {
  TypeSpec t;
  if (written.contains(u'e', Qt::CaseInsensitive)) {
    t.name = QStringLiteral("float");
    return t;
  }
  QString text = written.isEmpty() ? QString::number(value, 'f', QLocale::FloatingPointShortest) : written;
  if (text.startsWith(u'-') || text.startsWith(u'+')) text = text.mid(1);
  const qsizetype point = text.indexOf(u'.');
  QString whole = point < 0 ? text : text.left(point);
  while (whole.startsWith(u'0')) whole.remove(0, 1);
  const int scale = point < 0 ? 0 : static_cast<int>(text.size() - point - 1);
  t.name = QStringLiteral("decimal");
  t.scale = qMin(scale, kMaxPrecision);
  t.length = qBound(qMax(1, t.scale), static_cast<int>(whole.size()) + scale, kMaxPrecision);
  return t;
}

// A number written with 15 digits or fewer and no exponent: a double
// carries it (it always travels as its double).
bool fewDigits(const QString& written) {
  int digits = 0;
  for (const QChar ch : written) {
    if (ch >= u'0' && ch <= u'9') ++digits;
    else if (ch != u'.') return false;
  }
  return digits > 0 && digits <= 15;
}

// A number literal with a point: its type, and its text (a folded minus sign
// with it) when it is longer than a double carries, so that it travels as
// that text; empty otherwise.
QString untravelledText(const QVariant& value, const QString& text, TypeSpec* type) {
  const double d = value.toDouble();
  *type = decimalLiteralType(text, d);
  if (type->name != QLatin1String("decimal") || text.isEmpty()) return QString();
  // (A folded minus sign is in the value, not in the text.)
  const QString written = (std::signbit(d) ? QStringLiteral("-") : QString()) + text;
  return literalTravels(written, type->scale) ? QString() : written;
}

QString untravelledText(const Expr& e, TypeSpec* type) { return untravelledText(e.value, e.text, type); }

bool isAggregate(const ExprP& e) {
  if (!e || e->kind != EK::Func) return false;
  const QString& f = e->text;
  return f == QLatin1String("COUNT") || f == QLatin1String("COUNT_BIG") || f == QLatin1String("SUM") ||
         f == QLatin1String("AVG") || f == QLatin1String("MIN") || f == QLatin1String("MAX");
}

bool containsAggregate(const ExprP& e) {
  if (!e || e->kind == EK::Subquery || e->kind == EK::Exists) return false;
  if (isAggregate(e)) return true;
  for (const ExprP& a : e->args)
    if (containsAggregate(a)) return true;
  return containsAggregate(e->elseExpr);
}

// The same expression written twice (names compare without case; a column
// written with and without its table is the same column).
bool sameExpr(const ExprP& a, const ExprP& b) {
  if (!a || !b) return !a && !b;
  if (a->kind != b->kind || a->args.size() != b->args.size()) return false;
  if (a->kind == EK::Column) {
    if (a->name.last().compare(b->name.last(), Qt::CaseInsensitive) != 0) return false;
    return a->name.size() < 2 || b->name.size() < 2 ||
           a->name.at(a->name.size() - 2).compare(b->name.at(b->name.size() - 2), Qt::CaseInsensitive) == 0;
  }
  if (a->kind == EK::Subquery || a->kind == EK::Exists) return false;
  if (a->text.compare(b->text, Qt::CaseInsensitive) != 0 || a->value != b->value || a->negated != b->negated ||
      a->distinct != b->distinct || a->type.text() != b->type.text())
    return false;
  for (qsizetype i = 0; i < a->args.size(); ++i)
    if (!sameExpr(a->args.at(i), b->args.at(i))) return false;
  return sameExpr(a->elseExpr, b->elseExpr);
}

// The first column of this query's own tables that a grouped select item
// uses outside an aggregate and the GROUP BY (empty when none).
QString ungroupedColumn(const ExprP& e, const QList<ExprP>& groupBy, const QList<Translator::ScopeTable>& own) {
  if (!e || e->kind == EK::Subquery || e->kind == EK::Exists || isAggregate(e)) return QString();
  for (const ExprP& g : groupBy)
    if (sameExpr(e, g)) return QString();
  if (e->kind == EK::Column) {
    const QString col = e->name.last();
    const QString qual = e->name.size() >= 2 ? e->name.at(e->name.size() - 2) : QString();
    for (const Translator::ScopeTable& t : own) {
      if (!qual.isEmpty() && t.alias != qual.toLower()) continue;
      bool found = false;
      for (const ColumnInfo& c : t.columns) found = found || c.name.compare(col, Qt::CaseInsensitive) == 0;
      for (const QString& n : t.subNames) found = found || n.compare(col, Qt::CaseInsensitive) == 0;
      if (found) return (qual.isEmpty() ? (t.target.table.isEmpty() ? t.alias : t.target.table) : qual) + u'.' + col;
    }
    return QString();  // an outer query's column: one value per group
  }
  for (const ExprP& a : e->args) {
    const QString c = ungroupedColumn(a, groupBy, own);
    if (!c.isEmpty()) return c;
  }
  return ungroupedColumn(e->elseExpr, groupBy, own);
}

}  // namespace

TypeSpec longerText(const TypeSpec& a, const TypeSpec& b) {
  if (!textType(a) || !textType(b)) return a;
  TypeSpec t = precedence(b) > precedence(a) ? b : a;
  if (t.name == QLatin1String("sysname")) t.name = QStringLiteral("nvarchar");
  if (t.name == QLatin1String("text") || t.name == QLatin1String("ntext")) return t;
  // -1: not known (a text typed by its kind alone); its values tell.
  const int la = a.length, lb = b.length;
  if (la == -2 || lb == -2) t.length = -2;
  else if (la < 0 || lb < 0) t.length = -1;
  else t.length = qMax(la, lb);
  return t;
}

bool Translator::literalBinding(const LiteralValue& e, QVariant* value, Hint* hint) {
  const QVariant& v = e.value;
  if (!v.isValid() || v.isNull()) {
    *value = QVariant();
    *hint = Hint::Unknown;
    return true;
  }
  switch (v.typeId()) {
    case QMetaType::QString:
      // (A NUL ends the text of a statement; such a value keeps its written form.)
      if (static_cast<const QString*>(v.constData())->contains(QChar(0))) return false;
      *value = v;
      *hint = Hint::Text;
      return true;
    case QMetaType::LongLong:
      *value = v;
      *hint = Hint::Int;
      return true;
    case QMetaType::Double: {
      if (!std::isfinite(v.toDouble())) return false;
      *hint = Hint::Float;
      if (fewDigits(e.text)) {
        *value = v;
        return true;
      }
      TypeSpec type;
      const QString written = untravelledText(v, e.text, &type);
      *value = written.isEmpty() ? v : QVariant(written);
      *hint = Hint::Float;
      return true;
    }
    case QMetaType::QByteArray:
      *value = v;
      *hint = Hint::Binary;
      return true;
    default: return false;
  }
}

QString Translator::bind(const QString& name) {
  binds_.append(name);
  return QStringLiteral("?%1").arg(binds_.size());
}

bool Translator::findColumn(const QStringList& name, ColumnInfo* info, bool* stored) const {
  const QString col = name.last();
  const QString qual = name.size() >= 2 ? name.at(name.size() - 2).toLower() : QString();
  for (qsizetype i = scopes_.size() - 1; i >= 0; --i) {
    for (const ScopeTable& t : scopes_.at(i)) {
      if (!qual.isEmpty() && t.alias != qual) continue;
      for (const ColumnInfo& c : t.columns) {
        if (c.name.compare(col, Qt::CaseInsensitive) == 0) {
          *info = c;
          if (stored) *stored = !c.computed;
          return true;
        }
      }
      for (qsizetype k = 0; k < t.subNames.size(); ++k) {
        if (t.subNames.at(k).compare(col, Qt::CaseInsensitive) == 0) {
          info->name = t.subNames.at(k);
          info->type = t.subColumns.at(k).type;
          if (stored) *stored = t.subColumns.at(k).stored;
          if (info->type.name.isEmpty()) {
            switch (t.subColumns.at(k).hint) {
              case Hint::Date: info->type.name = QStringLiteral("datetime"); break;
              case Hint::Int: info->type.name = QStringLiteral("int"); break;
              case Hint::Float: info->type.name = QStringLiteral("float"); break;
              case Hint::Text: info->type.name = QStringLiteral("varchar"); break;
              default: break;
            }
          }
          return true;
        }
      }
    }
  }
  return false;
}

Translator::Out Translator::column(const ExprP& e) {
  Out o;
  const QStringList& n = e->name;
  const QString col = n.last();
  if (n.size() >= 2) o.sql = quoteId(n.at(n.size() - 2)) + u'.' + quoteId(col);
  else o.sql = quoteId(col);
  ColumnInfo info;
  if (findColumn(n, &info, &o.stored)) {
    o.type = info.type;
    o.hint = hintOf(info.type);
    // A long value a table keeps as a blob of its digits is read as their text.
    if (info.computed && exactNumber(o)) o.sql = QStringLiteral("tsql_xval(%1)").arg(o.sql);
  }
  return o;
}

QString Translator::comparison(const QString& op, const ExprP& a, const ExprP& b) {
  Out l = expr(a);
  Out r = expr(b);
  if (l.hint == Hint::Date && textLike(b, r.hint)) asDateOperand(r, l);
  if (r.hint == Hint::Date && textLike(a, l.hint)) asDateOperand(l, r);
  if (l.hint != Hint::Date && r.hint != Hint::Date) unify(a, l, b, r);
  // Two dates compare in SQLite's own order, so an index on a date column
  // serves the comparison.
  if (l.hint == Hint::Date && r.hint == Hint::Date) return u'(' + l.sql + u' ' + op + u' ' + r.sql + u')';
  // The text collation only where texts may meet: a comparison with a
  // number keeps SQLite's own, so an index on an int column can serve it.
  auto numeric = [](Hint h) { return h == Hint::Int || h == Hint::Float || h == Hint::Bool; };
  if ((mayBeLong(l) || mayBeLong(r)) && l.hint != Hint::Date && r.hint != Hint::Date) return exactComparison(op, l, r);
  if (numeric(l.hint) || numeric(r.hint)) return u'(' + l.sql + u' ' + op + u' ' + r.sql + u')';
  return u'(' + l.sql + u' ' + op + u' ' + r.sql + kCollate + u')';
}

// Exact values compared on their digits. A table's column against such a
// value keeps SQLite's comparison, widened to let equal doubles through, so
// that an index still narrows the rows; the exact comparison decides.
QString Translator::exactComparison(const QString& op, const Out& l, const Out& r) {
  const QString exact = QStringLiteral("(tsql_xcmp(%1, %2) %3 0)").arg(exactOrSql(l), exactOrSql(r), op);
  const bool leftColumn = l.stored, rightColumn = r.stored;
  if ((!leftColumn && !rightColumn) || op == QLatin1String("<>") || op == QLatin1String("!=")) return exact;
  QString wide = op;
  if (op == QLatin1String("<")) wide = QStringLiteral("<=");
  if (op == QLatin1String(">")) wide = QStringLiteral(">=");
  const QString narrow = leftColumn ? QStringLiteral("%1 %2 %3").arg(l.sql, wide, r.sql)
                                    : QStringLiteral("%1 %2 %3").arg(r.sql, mirrored(wide), l.sql);
  return QStringLiteral("(%1 AND %2)").arg(narrow, exact);
}

Translator::Out Translator::literal(const ExprP& e) {
  Out o;
  const QVariant& v = e->value;
  if (!v.isValid() || v.isNull()) {
    o.sql = QStringLiteral("NULL");
  } else if (v.typeId() == QMetaType::QString) {
    o.sql = quoteLit(v.toString());
    o.hint = Hint::Text;
    o.type.name = e->unicode ? QStringLiteral("nvarchar") : QStringLiteral("varchar");
    o.type.length = qMax<int>(1, static_cast<int>(v.toString().size()));
  } else if (v.typeId() == QMetaType::LongLong) {
    o.sql = QString::number(v.toLongLong());
    o.hint = Hint::Int;
    o.type.name = QStringLiteral("int");
    if (v.toLongLong() < std::numeric_limits<qint32>::min() || v.toLongLong() > std::numeric_limits<qint32>::max()) {
      // Past int, a literal is a decimal of its own digits.
      o.type.name = QStringLiteral("decimal");
      o.type.length = literalDigits(v.toLongLong());
      o.type.scale = 0;
    }
  } else if (v.typeId() == QMetaType::Double) {
    QString t = QString::number(v.toDouble(), 'g', 17);
    if (!t.contains(u'.') && !t.contains(u'e') && !t.contains(QLatin1String("inf")) && !t.contains(QLatin1String("nan")))
      t += QStringLiteral(".0");
    o.sql = t;
    o.hint = Hint::Float;
    const QString written = untravelledText(*e, &o.type);
    if (!written.isEmpty()) o.sql = o.exactSql = quoteLit(written);
  } else if (v.typeId() == QMetaType::QByteArray) {
    o.sql = QStringLiteral("X'") + QString::fromLatin1(v.toByteArray().toHex()) + u'\'';
    o.hint = Hint::Binary;
    o.type.name = QStringLiteral("varbinary");
  } else {
    o.sql = quoteLit(v.toString());
    o.hint = Hint::Text;
  }
  return o;
}

Translator::Out Translator::variable(const ExprP& e) {
  Out o;
  if (inView_) throw makeError(137, serverMessage(137, s_->language(), {e->text}), true);
  Variable* var = s_->variable(e->text);
  if (!var) throw makeError(137, serverMessage(137, s_->language(), {e->text}), true);
  o.sql = bind(e->text);
  o.type = var->type;
  o.hint = hintOf(var->type);
  if (var->type.name.isEmpty()) {
    // A parameter of the caller: the hint follows the value.
    switch (var->value.typeId()) {
      case QMetaType::QString: o.hint = Hint::Text; break;
      case QMetaType::Int:
      case QMetaType::LongLong: o.hint = Hint::Int; break;
      case QMetaType::Double: o.hint = Hint::Float; break;
      case QMetaType::QDateTime: o.hint = Hint::Date; break;
      default: break;
    }
  }
  return o;
}

Translator::Out Translator::global(const ExprP& e) {
  Out o;
  if (inView_) throw makeError(137, serverMessage(137, s_->language(), {e->text}), true);
  o.sql = bind(e->text);
  const QString g = e->text;
  if (g == QLatin1String("@@VERSION") || g == QLatin1String("@@SERVERNAME") || g == QLatin1String("@@LANGUAGE") ||
      g == QLatin1String("@@SERVICENAME"))
    o.hint = Hint::Text;
  else o.hint = Hint::Int;
  return o;
}

Translator::Out Translator::unary(const ExprP& e) {
  Out o;
  Out a = expr(e->args.at(0));
  if (e->text == QLatin1String("NOT")) {
    o.sql = QStringLiteral("(NOT %1)").arg(a.sql);
    o.hint = Hint::Bool;
  } else if (e->text == QLatin1String("-") && exactNumber(a)) {
    // Negated on its digits: SQLite would make a long one a double.
    const ExactType t = exactTypeOf(a.type);
    o.sql = QStringLiteral("tsql_exact('-', 0, %1, 0, %2, %3, %2, %4)")
                .arg(exactOrSql(a), QString::number(t.scale), QString::number(t.precision),
                     QString::number(static_cast<int>(t.kind)));
    o.hint = a.hint;
    o.type = a.type;
  } else {
    o.sql = QStringLiteral("(%1%2)").arg(e->text, a.sql);
    o.hint = a.hint;
    o.type = a.type;
  }
  return o;
}

Translator::Out Translator::binary(const ExprP& e) {
  Out o;
  const QString& op = e->text;
  if (op == QLatin1String("AND") || op == QLatin1String("OR")) {
    o.sql = QStringLiteral("(%1 %2 %3)").arg(expr(e->args.at(0)).sql, op, expr(e->args.at(1)).sql);
    o.hint = Hint::Bool;
    return o;
  }
  if (op == QLatin1String("=") || op == QLatin1String("<>") || op == QLatin1String("<") || op == QLatin1String(">") ||
      op == QLatin1String("<=") || op == QLatin1String(">=")) {
    o.sql = comparison(op, e->args.at(0), e->args.at(1));
    o.hint = Hint::Bool;
    return o;
  }
  Out a = expr(e->args.at(0));
  Out b = expr(e->args.at(1));
  if (op == QLatin1String("+") || op == QLatin1String("-") || op == QLatin1String("*") || op == QLatin1String("/") ||
      op == QLatin1String("%")) {
    const ExactType ea = exactOperand(e->args.at(0), a.type, a.hint);
    const ExactType eb = exactOperand(e->args.at(1), b.type, b.hint);
    if (ea.kind != ExactType::None && eb.kind != ExactType::None && (!ea.isInteger || !eb.isInteger)) {
      // Decimals and money: exact, to the result's precision and scale.
      const ExactType r = exactResult(op.at(0), ea, eb);
      // (One arg() call: the operands' SQL may hold "%1" in a literal.)
      o.sql = QStringLiteral("tsql_exact('%1', %2, %3, %4, %5, %6, %7, %8)")
                  .arg(op, exactOrSql(a), exactOrSql(b), QString::number(ea.scale), QString::number(eb.scale),
                       QString::number(r.precision), QString::number(r.scale),
                       QString::number(static_cast<int>(r.kind)));
      o.hint = Hint::Float;
      o.type = typeOfExact(r);
      return o;
    }
    if (ea.isInteger && eb.isInteger && op != QLatin1String("%")) {
      // Integers overflow their type (int, or bigint when one is): a
      // quotient too, the least int divided by -1.
      const bool big = a.type.name == QLatin1String("bigint") || b.type.name == QLatin1String("bigint");
      const QString value = op == QLatin1String("/") ? QStringLiteral("tsql_div(%1, %2)").arg(a.sql, b.sql)
                                                     : QStringLiteral("(%1 %2 %3)").arg(a.sql, op, b.sql);
      o.sql = QStringLiteral("tsql_intcheck(%1, %2)").arg(value, big ? QStringLiteral("1") : QStringLiteral("0"));
      o.hint = Hint::Int;
      o.type.name = big ? QStringLiteral("bigint") : QStringLiteral("int");
      return o;
    }
  }
  if (op == QLatin1String("+")) {
    if (numericHint(a.hint) && numericHint(b.hint)) {
      o.sql = QStringLiteral("(%1 + %2)").arg(a.sql, b.sql);
      o.hint = (a.hint == Hint::Float || b.hint == Hint::Float) ? Hint::Float : Hint::Int;
    } else if (a.hint == Hint::Date && numericHint(b.hint)) {
      o.sql = QStringLiteral("tsql_dateadd('day', %2, %1)").arg(a.sql, b.sql);
      o.hint = Hint::Date;
    } else {
      o.sql = QStringLiteral("tsql_add(%1, %2)").arg(a.sql, b.sql);
      o.hint = (a.hint == Hint::Text || b.hint == Hint::Text) ? Hint::Text : (a.hint != Hint::Unknown ? a.hint : b.hint);
      if (o.hint == Hint::Text) {
        o.type.name = (a.type.isUnicode() || b.type.isUnicode()) ? QStringLiteral("nvarchar")
                                                                 : QStringLiteral("varchar");
        const int la = a.type.maxLength(), lb = b.type.maxLength();
        o.type.length = (la > 0 && lb > 0) ? qMin(8000, la + lb) : 8000;
      }
    }
    return o;
  }
  if (op == QLatin1String("-") && a.hint == Hint::Date && numericHint(b.hint)) {
    o.sql = QStringLiteral("tsql_dateadd('day', -(%2), %1)").arg(a.sql, b.sql);
    o.hint = Hint::Date;
    return o;
  }
  if (op == QLatin1String("/")) o.sql = QStringLiteral("tsql_div(%1, %2)").arg(a.sql, b.sql);
  else if (op == QLatin1String("%")) o.sql = QStringLiteral("tsql_mod(%1, %2)").arg(a.sql, b.sql);
  else if (op == QLatin1String("^")) o.sql = QStringLiteral("((%1 | %2) - (%1 & %2))").arg(a.sql, b.sql);
  else o.sql = QStringLiteral("(%1 %2 %3)").arg(a.sql, op, b.sql);
  o.hint = (a.hint == Hint::Float || b.hint == Hint::Float) ? Hint::Float : Hint::Int;
  return o;
}

Translator::Out Translator::caseWhen(const ExprP& e) {
  Out o;
  int first = 0;
  Out operand;
  // The operand compared with each WHEN by a comparison of its own: an
  // exact value on its digits, a text operand that a number converts.
  bool searched = false;
  if (e->caseOperand) {
    operand = expr(e->args.at(0));
    searched = mayBeLong(operand);
    first = 1;
  }
  QList<Out> whens, thens;
  QList<ExprP> thenExprs;
  for (int i = first; i + 1 < e->args.size(); i += 2) {
    Out w = expr(e->args.at(i));
    if (e->caseOperand) {
      Out l = operand;
      unify(e->args.at(0), l, e->args.at(i), w);
      searched = searched || l.sql != operand.sql;
    }
    if (operand.hint == Hint::Date && textLike(e->args.at(i), w.hint)) w.sql = asDate(w, operand);
    whens << w;
    thens << expr(e->args.at(i + 1));
    thenExprs << e->args.at(i + 1);
  }
  if (e->elseExpr) {
    thens << expr(e->elseExpr);
    thenExprs << e->elseExpr;
  }
  // Every branch takes the result's type (the highest in precedence).
  const TypeSpec to = resultType(thens);
  for (qsizetype k = 0; k < thens.size(); ++k) {
    toResultType(thenExprs.at(k), thens[k], to);
    takeBranchType(o, thens.at(k));
  }
  QString sql = QStringLiteral("CASE");
  if (e->caseOperand && !searched) sql += u' ' + operand.sql + kCollate;
  for (qsizetype k = 0; k < whens.size(); ++k) {
    const QString when = searched ? comparison(QStringLiteral("="), e->args.at(0), e->args.at(first + 2 * k))
                                  : whens.at(k).sql;
    sql += QStringLiteral(" WHEN %1 THEN %2").arg(when, thens.at(k).sql);
  }
  if (e->elseExpr) sql += QStringLiteral(" ELSE ") + thens.last().sql;
  o.sql = u'(' + sql + QStringLiteral(" END)");
  return o;
}

Translator::Out Translator::cast(const ExprP& e) {
  Out o;
  Out a = expr(e->args.at(0));
  QString style = QStringLiteral("NULL");
  if (e->args.size() > 1) style = expr(e->args.at(1)).sql;
  const ExactType from = exactTypeOf(a.type);
  // A long literal becomes a decimal, money or text by its written digits.
  const ExactType target = exactTypeOf(e->type);
  if ((target.kind != ExactType::None && !target.isInteger) || e->type.isText()) a.sql = exactOrSql(a);
  if (e->type.isText() && from.kind != ExactType::None && !from.isInteger) {
    // An exact number as text shows its scale (10.50); money two decimals.
    // Still a number's text: one too long for the type overflows (8115)
    // instead of losing digits.
    a.sql = QStringLiteral("tsql_xtext(%1, %2, %3, %4)")
                .arg(a.sql, QString::number(from.scale), QString::number(static_cast<int>(from.kind)), style);
    a.hint = Hint::Float;
  }
  // A date alone shows as yyyy-mm-dd when no style is given.
  if (e->args.size() < 2 && e->type.isText() && a.type.name == QLatin1String("date")) style = QStringLiteral("23");
  // TRY_CAST and TRY_CONVERT give NULL where the conversion fails.
  o.sql = QStringLiteral("%1(%2, %3, %4, %5)")
              .arg(e->text == QLatin1String("TRY") ? QStringLiteral("tsql_tryconvert") : QStringLiteral("tsql_convert"),
                   a.sql, quoteLit(e->type.text()), style, QString::number(static_cast<int>(a.hint)));
  o.type = e->type;
  o.hint = hintOf(e->type);
  return o;
}

Translator::Out Translator::inList(const ExprP& e) {
  Out o;
  Out a = expr(e->args.at(0));
  bool longValues = !e->sub && mayBeLong(a);
  for (qsizetype i = 1; !e->sub && !longValues && i < e->args.size(); ++i)
    longValues = a.stored && exactNumber(a) && mayBeLong(expr(e->args.at(i)));
  if (longValues) {
    // Exact values longer than a double: each item compared on its digits.
    QStringList tests;
    for (qsizetype i = 1; i < e->args.size(); ++i)
      tests << comparison(QStringLiteral("="), e->args.at(0), e->args.at(i));
    const QString any = u'(' + tests.join(QStringLiteral(" OR ")) + u')';
    o.sql = e->negated ? QStringLiteral("(NOT %1)").arg(any) : any;
    o.hint = Hint::Bool;
    return o;
  }
  QList<Out> subItems;
  QString subSql = e->sub ? select(e->sub, &subItems) : QString();
  if (e->sub && subItems.size() == 1 && exactNumber(a) && exactNumber(subItems.first()) &&
      (mayBeLong(a) || mayBeLong(subItems.first()))) {
    // Exact values longer than a double: found by their order keys,
    // which are equal just when the values are. A table's column keeps
    // SQLite's own test too, which lets equal doubles through, so an
    // index still narrows the rows.
    const QString keys =
        QStringLiteral("(WITH \"__zq_in\"(\"v\") AS (%1) SELECT tsql_xkey(\"v\") FROM \"__zq_in\")").arg(subSql);
    const QString exact = QStringLiteral("(tsql_xkey(%1) %2 %3)")
                              .arg(exactOrSql(a), e->negated ? QStringLiteral("NOT IN") : QStringLiteral("IN"), keys);
    o.sql = a.stored && !e->negated ? QStringLiteral("(%1 IN (%2) AND %3)").arg(a.sql, subSql, exact) : exact;
    o.hint = Hint::Bool;
    return o;
  }
  // A text met by numbers (or numbers met by a text) converts as in a
  // comparison: the list's texts to the value's number type, or the
  // value to the list's highest number type.
  QStringList items;
  bool dates = !e->sub && a.hint == Hint::Date;
  if (e->sub) {
    if (subItems.size() == 1) {
      const TypeSpec ta = typeOf(a), tv = typeOf(subItems.first());
      if (textType(ta) && numberType(tv)) {
        a = textToNumber(e->args.at(0), a, tv);
      } else if (numberType(ta) && textType(tv)) {
        Out v;
        v.sql = QStringLiteral("\"v\"");
        subSql = QStringLiteral("WITH \"__zq_in\"(\"v\") AS (%1) SELECT %2 FROM \"__zq_in\"")
                     .arg(subSql, textToNumber(nullptr, v, ta).sql);
      }
    }
  } else {
    QList<Out> outs;
    TypeSpec highest;
    for (qsizetype i = 1; i < e->args.size(); ++i) {
      outs << expr(e->args.at(i));
      const TypeSpec t = typeOf(outs.last());
      if (numberType(t) && precedence(t) > precedence(highest)) highest = t;
    }
    if (textType(typeOf(a)) && numberType(highest)) a = textToNumber(e->args.at(0), a, highest);
    const TypeSpec ta = typeOf(a);
    for (qsizetype i = 0; i < outs.size(); ++i) {
      Out& it = outs[i];
      if (a.hint == Hint::Date && textLike(e->args.at(i + 1), it.hint)) asDateOperand(it, a);
      else if (numberType(ta) && textType(typeOf(it))) it = textToNumber(e->args.at(i + 1), it, ta);
      items << it.sql;
      dates = dates && it.hint == Hint::Date;
    }
  }
  QString sql = u'(' + a.sql + (dates ? QString() : kCollate) +
                (e->negated ? QStringLiteral(" NOT IN (") : QStringLiteral(" IN ("));
  if (e->sub) sql += subSql;
  else sql += items.join(QStringLiteral(", "));
  o.sql = sql + QStringLiteral("))");
  o.hint = Hint::Bool;
  return o;
}

Translator::Out Translator::between(const ExprP& e) {
  Out o;
  Out a = expr(e->args.at(0));
  Out lo = expr(e->args.at(1));
  Out hi = expr(e->args.at(2));
  if ((mayBeLong(a) || mayBeLong(lo) || mayBeLong(hi)) && a.hint != Hint::Date) {
    const QString both = QStringLiteral("(%1 AND %2)")
                             .arg(comparison(QStringLiteral(">="), e->args.at(0), e->args.at(1)),
                                  comparison(QStringLiteral("<="), e->args.at(0), e->args.at(2)));
    o.sql = e->negated ? QStringLiteral("(NOT %1)").arg(both) : both;
    o.hint = Hint::Bool;
    return o;
  }
  if (a.hint == Hint::Date) {
    if (textLike(e->args.at(1), lo.hint)) asDateOperand(lo, a);
    if (textLike(e->args.at(2), hi.hint)) asDateOperand(hi, a);
  } else {
    unify(e->args.at(0), a, e->args.at(1), lo);
    unify(e->args.at(0), a, e->args.at(2), hi);
  }
  const bool dates = a.hint == Hint::Date && lo.hint == Hint::Date && hi.hint == Hint::Date;
  o.sql = QStringLiteral("(%1%2 %3 %4 AND %5)")
              .arg(a.sql, dates ? QString() : kCollate,
                   e->negated ? QStringLiteral("NOT BETWEEN") : QStringLiteral("BETWEEN"), lo.sql, hi.sql);
  o.hint = Hint::Bool;
  return o;
}

Translator::Out Translator::like(const ExprP& e) {
  Out o;
  const Out subject = expr(e->args.at(0));
  QString call = QStringLiteral("tsql_like(%1, %2").arg(subject.sql, expr(e->args.at(1)).sql);
  if (e->args.size() > 2) call += QStringLiteral(", ") + expr(e->args.at(2)).sql;
  call += u')';
  // A text column against a pattern with a fixed start: the start as a
  // range of the column's own order first, so an index on it serves the
  // search (the pattern still decides each row).
  const ExprP& pattern = e->args.at(1);
  if (!e->negated && e->args.size() == 2 && e->args.at(0)->kind == EK::Column && subject.hint == Hint::Text &&
      pattern->kind == EK::Literal && pattern->value.typeId() == QMetaType::QString) {
    const QString p = pattern->value.toString();
    qsizetype n = 0;
    while (n < p.size() && p.at(n) != u'%' && p.at(n) != u'_' && p.at(n) != u'[') ++n;
    const QString prefix = p.left(n);
    if (!prefix.trimmed().isEmpty())
      call = QStringLiteral("(%1 >= %2%3 AND %1 < %4%3 AND %5)")
                 .arg(subject.sql, quoteLit(prefix), kCollate, quoteLit(prefix + QChar(0xFFFF)), call);
  }
  o.sql = e->negated ? QStringLiteral("(NOT %1)").arg(call) : call;
  o.hint = Hint::Bool;
  return o;
}

Translator::Out Translator::subquery(const ExprP& e) {
  Out o;
  QList<Out> items;
  o.sql = u'(' + select(e->sub, &items) + u')';
  // A subquery that is a value gives one row at most (512 otherwise),
  // unless it cannot give more: one aggregate without GROUP BY, or TOP 1.
  const SelectP& q = e->sub;
  const bool oneRow = q->compound.isEmpty() &&
                      ((q->groupBy.isEmpty() && q->items.size() == 1 && isAggregate(q->items.first().expr)) ||
                       (q->top && !q->topPercent && q->top->kind == EK::Literal && q->top->value.toLongLong() == 1));
  if (items.size() == 1 && !oneRow)
    o.sql = QStringLiteral(
                "(WITH \"__zq_one\"(\"v\") AS %1 SELECT CASE WHEN COUNT(*) > 1 THEN tsql_raise(512) ELSE MAX(\"v\") END "
                "FROM (SELECT \"v\" FROM \"__zq_one\" LIMIT 2))")
                .arg(o.sql);
  if (!items.isEmpty()) {
    o.hint = items.first().hint;
    o.type = items.first().type;
  }
  return o;
}

Translator::Out Translator::expr(const ExprP& e) {
  Out o;
  if (!e) {
    o.sql = QStringLiteral("NULL");
    return o;
  }
  switch (e->kind) {
    case EK::Literal: return literal(e);
    case EK::Var: return variable(e);
    case EK::Global: return global(e);
    case EK::Column: return column(e);
    case EK::Star: o.sql = QStringLiteral("*"); return o;
    case EK::Unary: return unary(e);
    case EK::Binary: return binary(e);
    case EK::Func: return func(e);
    case EK::Case: return caseWhen(e);
    case EK::Cast: return cast(e);
    case EK::In: return inList(e);
    case EK::Between: return between(e);
    case EK::Like: return like(e);
    case EK::IsNull:
      o.sql = QStringLiteral("(%1 IS %2NULL)").arg(expr(e->args.at(0)).sql, e->negated ? QStringLiteral("NOT ") : QString());
      o.hint = Hint::Bool;
      return o;
    case EK::Exists:
      o.sql = QStringLiteral("(EXISTS (%1))").arg(select(e->sub));
      o.hint = Hint::Bool;
      return o;
    case EK::Subquery: return subquery(e);
  }
  return o;
}

namespace {

// Throws the server's error for a call with too few or too many arguments.
void needArgs(const QString& f, const QList<Translator::Out>& a, int lo, int hi) {
  if (a.size() < lo || a.size() > hi)
    throw makeError(174, QStringLiteral("The %1 function requires %2 argument(s).").arg(f.toLower()).arg(lo), true);
}

// A SQLite function called with the translated arguments as they are.
QString callOf(const char* name, const QList<Translator::Out>& a) {
  QStringList parts;
  for (const Translator::Out& x : a) parts << x.sql;
  return QStringLiteral("%1(%2)").arg(QLatin1String(name), parts.join(QStringLiteral(", ")));
}

// Functions that map one to one on a SQLite function of the same arguments.
struct Simple {
  const char* tsql;
  const char* sqlite;
  int lo, hi;
  Hint hint;
};
const Simple kSimple[] = {
    {"LEN", "tsql_len", 1, 1, Hint::Int},
    {"UPPER", "tsql_upper", 1, 1, Hint::Text},
    {"LOWER", "tsql_lower", 1, 1, Hint::Text},
    {"SUBSTRING", "tsql_substring", 3, 3, Hint::Text},
    {"LEFT", "tsql_left", 2, 2, Hint::Text},
    {"RIGHT", "tsql_right", 2, 2, Hint::Text},
    {"CHARINDEX", "tsql_charindex", 2, 3, Hint::Int},
    {"REPLACE", "tsql_replace", 3, 3, Hint::Text},
    {"REPLICATE", "tsql_replicate", 2, 2, Hint::Text},
    {"SPACE", "tsql_space", 1, 1, Hint::Text},
    {"REVERSE", "tsql_reverse", 1, 1, Hint::Text},
    {"STUFF", "tsql_stuff", 4, 4, Hint::Text},
    {"STR", "tsql_str", 1, 3, Hint::Text},
    {"CONCAT", "tsql_concat", 2, 254, Hint::Text},
    {"CHAR", "tsql_char", 1, 1, Hint::Text},
    {"NCHAR", "tsql_char", 1, 1, Hint::Text},
    {"ASCII", "tsql_ascii", 1, 1, Hint::Int},
    {"UNICODE", "unicode", 1, 1, Hint::Int},
    {"QUOTENAME", "tsql_quotename", 1, 2, Hint::Text},
    {"ABS", "abs", 1, 1, Hint::Unknown},
    {"ROUND", "tsql_round", 2, 3, Hint::Unknown},
    {"FLOOR", "tsql_floor", 1, 1, Hint::Unknown},
    {"CEILING", "tsql_ceiling", 1, 1, Hint::Unknown},
    {"POWER", "tsql_power", 2, 2, Hint::Unknown},
    {"SQRT", "tsql_sqrt", 1, 1, Hint::Float},
    {"SIGN", "tsql_sign", 1, 1, Hint::Int},
    {"GETDATE", "tsql_getdate", 0, 0, Hint::Date},
    {"CURRENT_TIMESTAMP", "tsql_getdate", 0, 0, Hint::Date},
    {"SYSDATETIME", "tsql_getdate", 0, 0, Hint::Date},
    {"GETUTCDATE", "tsql_getutcdate", 0, 0, Hint::Date},
    {"DATEADD", "tsql_dateadd", 3, 3, Hint::Date},
    {"DATEDIFF", "tsql_datediff", 3, 3, Hint::Int},
    {"DATEPART", "tsql_datepart", 2, 2, Hint::Int},
    {"DATENAME", "tsql_datename", 2, 2, Hint::Text},
    {"DATEFROMPARTS", "tsql_datefromparts", 3, 3, Hint::Date},
    {"EOMONTH", "tsql_eomonth", 1, 2, Hint::Date},
    {"YEAR", "tsql_year", 1, 1, Hint::Int},
    {"MONTH", "tsql_month", 1, 1, Hint::Int},
    {"DAY", "tsql_day", 1, 1, Hint::Int},
    {"SERVERPROPERTY", "tsql_serverproperty", 1, 1, Hint::Unknown},
    {"OBJECT_ID", "tsql_objectid", 1, 2, Hint::Int},
    {"DB_NAME", "tsql_dbname", 0, 1, Hint::Text},
    {"DB_ID", "tsql_dbid", 0, 1, Hint::Int},
    {"SUSER_SNAME", "tsql_login", 0, 0, Hint::Text},
    {"SUSER_NAME", "tsql_login", 0, 0, Hint::Text},
    {"SYSTEM_USER", "tsql_login", 0, 0, Hint::Text},
    {"USER_NAME", "tsql_user", 0, 0, Hint::Text},
    {"CURRENT_USER", "tsql_user", 0, 0, Hint::Text},
    {"SESSION_USER", "tsql_user", 0, 0, Hint::Text},
    {"USER", "tsql_user", 0, 0, Hint::Text},
    {"HOST_NAME", "tsql_hostname", 0, 0, Hint::Text},
    {"APP_NAME", "tsql_appname", 0, 0, Hint::Text},
    {"ISNUMERIC", "tsql_isnumeric", 1, 1, Hint::Int},
    {"ISDATE", "tsql_isdate", 1, 1, Hint::Int},
    {"NEWID", "tsql_newid", 0, 0, Hint::Text},
    {"SCOPE_IDENTITY", "tsql_scope_identity", 0, 0, Hint::Int},
    {"IDENT_CURRENT", "tsql_ident_current", 1, 1, Hint::Int},
};

}  // namespace

// The error a CATCH block handles and the transaction's state: values of
// the session when the statement runs. False for any other name.
bool Translator::sessionState(const QString& f, Out* out) {
  Out& o = *out;
  static const QSet<QString> known = {"ERROR_NUMBER", "ERROR_MESSAGE",   "ERROR_SEVERITY", "ERROR_STATE",
                                      "ERROR_LINE",   "ERROR_PROCEDURE", "XACT_STATE"};
  if (known.contains(f)) {
    if (inView_) throw makeError(137, serverMessage(137, s_->language(), {f}), true);
    o.sql = bind(QStringLiteral("@@") + f + QStringLiteral("()"));
    const bool text = f == QLatin1String("ERROR_MESSAGE") || f == QLatin1String("ERROR_PROCEDURE");
    o.hint = text ? Hint::Text : Hint::Int;
    o.type.name = text ? QStringLiteral("nvarchar") : QStringLiteral("int");
    if (text) o.type.length = f == QLatin1String("ERROR_MESSAGE") ? 4000 : 128;
    return true;
  }
  return false;
}

// Ranking functions: over the rows of each partition in the window's order.
Translator::Out Translator::ranking(const ExprP& e, const QList<Out>& a) {
  const QString& f = e->text;
  Out o;
  if (!e->over) throw makeError(10753, QStringLiteral("The function '%1' must have an OVER clause.").arg(f), true);
  if (e->overOrder.isEmpty())
    throw makeError(4112, QStringLiteral("The function '%1' must have an OVER clause with ORDER BY.").arg(f), true);
  needArgs(f, a, 0, 0);
  QStringList partition, order;
  for (const ExprP& p : e->partitionBy) {
    const Out x = expr(p);
    partition << x.sql + (x.hint == Hint::Text ? kCollate : QString());
  }
  for (qsizetype i = 0; i < e->overOrder.size(); ++i) {
    const Out x = expr(e->overOrder.at(i));
    order << x.sql + (x.hint == Hint::Text ? kCollate : QString()) +
                 (e->overDesc.value(i) ? QStringLiteral(" DESC") : QString());
  }
  o.sql = QStringLiteral("%1() OVER (%2ORDER BY %3)")
              .arg(f,
                   partition.isEmpty() ? QString()
                                       : QStringLiteral("PARTITION BY ") + partition.join(QStringLiteral(", ")) + u' ',
                   order.join(QStringLiteral(", ")));
  o.hint = Hint::Int;
  o.type.name = QStringLiteral("bigint");
  return o;
}

// COUNT, SUM, AVG, MIN and MAX.
Translator::Out Translator::aggregateCall(const ExprP& e, const QList<Out>& a) {
  const QString& f = e->text;
  Out o;
  QString inner;
  if (!a.isEmpty()) inner = a.first().sql;
  if (e->distinct && !a.isEmpty() && textLike(e->args.first(), a.first().hint)) inner += kCollate;
  if (e->distinct) inner = QStringLiteral("DISTINCT ") + inner;
  const QString name = (f == QLatin1String("COUNT_BIG")) ? QStringLiteral("COUNT") : f;
  if ((f == QLatin1String("SUM") || f == QLatin1String("AVG")) && !a.isEmpty()) {
    // Decimals and money add up exactly, to SQL Server's result type.
    const ExactType t = exactTypeOf(a.first().type);
    if (t.kind != ExactType::None && !t.isInteger) {
      const bool average = f == QLatin1String("AVG");
      o.sql = QStringLiteral("%1(%2)").arg(exactAggregateName(average, t), inner);
      o.hint = Hint::Float;
      o.type = typeOfExact(average ? avgResult(t) : sumResult(t));
      return o;
    }
  }
  o.sql = QStringLiteral("%1(%2)").arg(name, inner);
  // A sum of int (smallint, tinyint) values is an int: one past it is
  // refused, as the sum of bigints past bigint is.
  if (f == QLatin1String("SUM") && !a.isEmpty() && exactOperand(e->args.first(), a.first().type, a.first().hint).isInteger)
    o.sql = QStringLiteral("tsql_intcheck(%1, %2)")
                .arg(o.sql, a.first().type.name == QLatin1String("bigint") ? QStringLiteral("1") : QStringLiteral("0"));
  if (f.startsWith(QLatin1String("COUNT"))) {
    o.hint = Hint::Int;
    o.type.name = QStringLiteral("int");
  } else if (!a.isEmpty()) {
    o.hint = a.first().hint;
    o.type = a.first().type;
    if (f == QLatin1String("MIN") || f == QLatin1String("MAX")) {
      if (o.hint == Hint::Text) o.sql = QStringLiteral("%1(%2%3)").arg(name, inner, kCollate);
      // Values of an expression may come as doubles and as long texts.
      if (mayBeLong(a.first()))
        o.sql = QStringLiteral("%1(%2)").arg(f == QLatin1String("MIN") ? QStringLiteral("tsql_xmin")
                                                                       : QStringLiteral("tsql_xmax"),
                                             inner);
    }
  }
  return o;
}

// ISNULL, COALESCE, NULLIF and IIF: one value of several, in the type of
// them all. False for any other function.
bool Translator::conditional(const ExprP& e, QList<Out>& a, Out* out) {
  const QString& f = e->text;
  Out& o = *out;
  if (f == QLatin1String("ISNULL")) {
    needArgs(f, a, 2, 2);
    // The replacement takes the checked value's type.
    if (numberType(typeOf(a.at(0))) && textType(typeOf(a.at(1))))
      a[1] = textToNumber(e->args.at(1), a.at(1), typeOf(a.at(0)));
    o.sql = callOf("ifnull", a);
    o.hint = a.at(0).hint != Hint::Unknown ? a.at(0).hint : a.at(1).hint;
    o.type = a.at(0).type.name.isEmpty() ? a.at(1).type : a.at(0).type;
    if (o.hint == Hint::Date && textLike(e->args.at(1), a.at(1).hint))
      o.sql = QStringLiteral("ifnull(%1, %2)").arg(a.at(0).sql, asDate(a.at(1), a.at(0)));
    return true;
  }
  if (f == QLatin1String("COALESCE")) {
    needArgs(f, a, 2, 64);
    const TypeSpec to = resultType(a);
    for (qsizetype i = 0; i < a.size(); ++i) toResultType(e->args.at(i), a[i], to);
    o.sql = callOf("coalesce", a);
    for (const Out& x : a) takeBranchType(o, x);
    return true;
  }
  if (f == QLatin1String("NULLIF")) {
    needArgs(f, a, 2, 2);
    o.sql = QStringLiteral("nullif(%1, %2%3)").arg(a.at(0).sql, a.at(1).sql, kCollate);
    Out l = a.at(0), r = a.at(1);
    unify(e->args.at(0), l, e->args.at(1), r);
    if (l.sql != a.at(0).sql || r.sql != a.at(1).sql)
      o.sql = QStringLiteral("(CASE WHEN %1 = %2 THEN NULL ELSE %3 END)").arg(l.sql, r.sql, a.at(0).sql);
    o.hint = a.at(0).hint;
    o.type = a.at(0).type;
    // Exact values that may be long texts are equal on their digits, whatever
    // the scale each was written with.
    if (exactNumber(a.at(0)) && exactNumber(a.at(1)) && (mayBeLong(a.at(0)) || mayBeLong(a.at(1))))
      o.sql = QStringLiteral("(CASE WHEN tsql_xcmp(%1, %2) = 0 THEN NULL ELSE %1 END)")
                  .arg(exactOrSql(a.at(0)), exactOrSql(a.at(1)));
    return true;
  }
  if (f == QLatin1String("IIF")) {
    needArgs(f, a, 3, 3);
    const TypeSpec to = resultType({a.at(1), a.at(2)});
    toResultType(e->args.at(1), a[1], to);
    toResultType(e->args.at(2), a[2], to);
    o.sql = QStringLiteral("(CASE WHEN %1 THEN %2 ELSE %3 END)").arg(a.at(0).sql, a.at(1).sql, a.at(2).sql);
    takeBranchType(o, a.at(1));
    takeBranchType(o, a.at(2));
    return true;
  }
  return false;
}

// ROUND, ABS, FLOOR and CEILING of an exact number, on its digits. False
// for any other call.
bool Translator::exactMath(const ExprP& e, const QList<Out>& a, Out* out) {
  const QString& f = e->text;
  Out& o = *out;
  if (f == QLatin1String("ROUND") && (a.size() == 2 || a.size() == 3)) {
    // An exact number rounds on its decimal digits and keeps its type.
    const ExactType t = exactTypeOf(a.first().type);
    if (t.kind != ExactType::None && !t.isInteger) {
      o.sql = QStringLiteral("tsql_xround(%1, %2, %3, %4, %5, %6)")
                  .arg(a.at(0).sql, a.at(1).sql, QString::number(t.scale), QString::number(t.precision),
                       QString::number(static_cast<int>(t.kind)), a.size() > 2 ? a.at(2).sql : QStringLiteral("0"));
      o.hint = Hint::Float;
      o.type = a.first().type;
      return true;
    }
  }
  if ((f == QLatin1String("ABS") || f == QLatin1String("FLOOR") || f == QLatin1String("CEILING")) && a.size() == 1 &&
      exactNumber(a.first())) {
    // On the value's digits, keeping its type: SQLite would make a long
    // one a double.
    const ExactType t = exactTypeOf(a.first().type);
    const QString x = exactOrSql(a.first());
    if (f == QLatin1String("ABS"))
      o.sql = QStringLiteral("(CASE WHEN tsql_xcmp(%1, 0) < 0 THEN tsql_exact('-', 0, %1, 0, %2, %3, %2, %4) ELSE %1 END)")
                  .arg(x, QString::number(t.scale), QString::number(t.precision), QString::number(static_cast<int>(t.kind)));
    else
      o.sql = QStringLiteral("tsql_xfloor(%1, %2, %3)")
                  .arg(x, QString::number(t.scale),
                       f == QLatin1String("CEILING") ? QStringLiteral("1") : QStringLiteral("0"));
    o.hint = a.first().hint;
    o.type = a.first().type;
    return true;
  }
  return false;
}

// The functions of the table and those that change an argument first.
Translator::Out Translator::builtin(const ExprP& e, QList<Out>& a) {
  const QString& f = e->text;
  Out o;
  // DATEADD's date and ISDATE's text are read as CAST(x AS datetime) reads
  // them: a year-first text in SET DATEFORMAT's order of day and month.
  Out asDatetime;
  asDatetime.type.name = QStringLiteral("datetime");
  if (f == QLatin1String("DATEADD") && a.size() == 3 &&
      dateReadingFor(asDatetime.type, a.at(2).hint) == DateReading::Datetime)
    a[2].sql = readAsDate(a.at(2), asDatetime);
  if (f == QLatin1String("DATEADD") && a.size() == 3) {
    // The result has the date's type (a text or a number is a datetime).
    const TypeSpec dateType = a.at(2).type.isDate() ? a.at(2).type : asDatetime.type;
    o.sql =
        QStringLiteral("tsql_dateadd(%1, %2, %3, %4)").arg(a.at(0).sql, a.at(1).sql, a.at(2).sql, quoteLit(dateType.name));
    o.hint = Hint::Date;
    o.type = dateType;
    return o;
  }
  // ISDATE takes its argument as a text: a whole number is read as its
  // digits (20240101 is a date), any other number is no date.
  if (f == QLatin1String("ISDATE") && a.size() == 1 && a.at(0).hint == Hint::Int) {
    a[0].sql = QStringLiteral("CAST((%1) AS TEXT)").arg(a.at(0).sql);
    a[0].hint = Hint::Text;
  }
  if (f == QLatin1String("ISDATE") && a.size() == 1 &&
      dateReadingFor(asDatetime.type, a.at(0).hint) == DateReading::Datetime)
    a[0].sql += QStringLiteral(", %1").arg(static_cast<int>(DateReading::Datetime));
  // CONCAT writes a decimal or money value as converting it to text does,
  // every digit of its scale kept (1.50, not 1.5).
  if (f == QLatin1String("CONCAT"))
    for (Out& x : a)
      if (const ExactType t = exactTypeOf(x.type); t.kind != ExactType::None && !t.isInteger) {
        x.sql = QStringLiteral("tsql_xtext(%1, %2, %3, NULL)")
                    .arg(exactOrSql(x), QString::number(t.scale), QString::number(static_cast<int>(t.kind)));
        x.hint = Hint::Text;
      }
  for (const Simple& sfn : kSimple) {
    if (f != QLatin1String(sfn.tsql)) continue;
    needArgs(f, a, sfn.lo, sfn.hi);
    o.sql = callOf(sfn.sqlite, a);
    o.hint = sfn.hint;
    if (o.hint == Hint::Unknown && !a.isEmpty()) {
      o.hint = a.first().hint;
      o.type = a.first().type;
    }
    if (o.hint == Hint::Text && !a.isEmpty() && a.first().hint == Hint::Text &&
        (f == QLatin1String("UPPER") || f == QLatin1String("LOWER") || f == QLatin1String("LEFT") ||
         f == QLatin1String("RIGHT") || f == QLatin1String("SUBSTRING") || f == QLatin1String("REPLACE")))
      o.type = a.first().type;
    if (f == QLatin1String("SERVERPROPERTY") || f == QLatin1String("NEWID")) {
      o.type.name = QStringLiteral("nvarchar");
      o.type.length = 128;
      o.hint = Hint::Text;
    }
    if (o.hint == Hint::Date)
      o.type.name = f == QLatin1String("DATEFROMPARTS") || f == QLatin1String("EOMONTH") ? QStringLiteral("date")
                                                                                         : QStringLiteral("datetime");
    if (o.hint == Hint::Int && o.type.name.isEmpty()) o.type.name = QStringLiteral("int");
    return o;
  }
  if (f == QLatin1String("DATALENGTH")) {
    needArgs(f, a, 1, 1);
    o.sql = QStringLiteral("tsql_datalength(%1, %2)")
                .arg(a.at(0).sql, a.at(0).type.isUnicode() ? QStringLiteral("1") : QStringLiteral("0"));
    // A value of a fixed-size type takes the bytes of its type, whatever
    // SQLite holds it as.
    if (const int bytes = storageBytes(a.at(0).type); bytes > 0)
      o.sql = QStringLiteral("(CASE WHEN (%1) IS NULL THEN NULL ELSE %2 END)").arg(a.at(0).sql).arg(bytes);
    o.hint = Hint::Int;
    o.type.name = QStringLiteral("int");
    return o;
  }
  if (f == QLatin1String("LTRIM") || f == QLatin1String("RTRIM") || f == QLatin1String("TRIM")) {
    needArgs(f, a, 1, 1);
    o.sql = QStringLiteral("%1(%2, ' ')").arg(f.toLower(), a.at(0).sql);
    o.hint = Hint::Text;
    o.type = a.at(0).type;
    return o;
  }
  if (f == QLatin1String("SCHEMA_NAME")) {
    o.sql = QStringLiteral("'dbo'");
    o.hint = Hint::Text;
    return o;
  }
  throw makeError(195, serverMessage(195, s_->language(), {f}), true);
}

Translator::Out Translator::func(const ExprP& e) {
  const QString& f = e->text;
  Out o;
  QList<Out> a;
  const bool aggregate = f == QLatin1String("COUNT") || f == QLatin1String("COUNT_BIG") || f == QLatin1String("SUM") ||
                         f == QLatin1String("AVG") || f == QLatin1String("MIN") || f == QLatin1String("MAX");
  const bool datePartFirst = f == QLatin1String("DATEADD") || f == QLatin1String("DATEDIFF") ||
                             f == QLatin1String("DATEPART") || f == QLatin1String("DATENAME");
  for (qsizetype i = 0; i < e->args.size(); ++i) {
    if (datePartFirst && i == 0) {
      Out p;
      p.sql = quoteLit(e->args.at(0)->value.toString());
      a << p;
      continue;
    }
    a << expr(e->args.at(i));
  }
  if (e->args.isEmpty() && (f.startsWith(QLatin1String("ERROR_")) || f == QLatin1String("XACT_STATE")) &&
      sessionState(f, &o))
    return o;
  if (e->over || f == QLatin1String("ROW_NUMBER") || f == QLatin1String("RANK") || f == QLatin1String("DENSE_RANK"))
    return ranking(e, a);
  if (aggregate) return aggregateCall(e, a);
  if (conditional(e, a, &o) || exactMath(e, a, &o)) return o;
  return builtin(e, a);
}

QString Translator::fromClause(const QList<TableRef>& from, QList<ScopeTable>* scope) {
  QList<ScopeTable> tables;
  QStringList pieces;
  for (const TableRef& r : from) {
    ScopeTable st;
    if (r.sub) {
      QList<Out> items;
      const QString inner = select(r.sub, &items);
      st.alias = r.alias.toLower();
      pieces << u'(' + inner + QStringLiteral(") AS ") + quoteId(r.alias);
      // Names of the derived table's columns.
      const SelectP& q = r.sub;
      for (qsizetype i = 0; i < q->items.size() && i < items.size(); ++i) {
        const SelectItem& it = q->items.at(i);
        QString n = it.alias;
        if (n.isEmpty() && it.expr && it.expr->kind == EK::Column) n = it.expr->name.last();
        st.subNames << n;
        // A table's column passed through unchanged keeps what SQLite
        // carries for it (a set operation's column may hold other values).
        Out c = items.at(i);
        c.stored = c.stored && q->compound.isEmpty();
        st.subColumns << c;
      }
    } else {
      st.target = s_->resolveTable(r.name);
      if (inView_) {
        if (st.target.system || st.target.database.compare(s_->currentDatabase(), Qt::CaseInsensitive) != 0)
          throw makeError(
              4512,
              QStringLiteral(
                  "Cannot schema bind view because name '%1' is invalid for schema binding. Names must be in two-part format and an object cannot reference itself.")
                  .arg(r.name.join(u'.')),
              true);
        pieces << quoteId(st.target.table) + QStringLiteral(" AS ") + quoteId(r.alias.isEmpty() ? r.name.last() : r.alias);
      } else {
        pieces << st.target.sql + QStringLiteral(" AS ") + quoteId(r.alias.isEmpty() ? r.name.last() : r.alias);
      }
      st.alias = (r.alias.isEmpty() ? r.name.last() : r.alias).toLower();
      st.columns = s_->tableColumns(st.target);
    }
    tables << st;
  }
  scopes_.append(tables);
  QString sql;
  for (qsizetype i = 0; i < from.size(); ++i) {
    const TableRef& r = from.at(i);
    if (i == 0) {
      sql = pieces.at(i);
    } else if (r.join.isEmpty()) {
      sql += QStringLiteral(", ") + pieces.at(i);
    } else {
      const QString kw = r.join == QLatin1String("INNER") ? QStringLiteral("JOIN") : r.join + QStringLiteral(" JOIN");
      sql += u' ' + kw + u' ' + pieces.at(i);
      if (r.on) sql += QStringLiteral(" ON ") + expr(r.on).sql;
    }
  }
  if (scope) *scope = tables;
  return sql;
}

QString Translator::selectCore(const SelectP& q, QList<Out>* items, bool wrapLimit) {
  const QList<TypeSpec> itemTypes = std::exchange(itemTypes_, {});
  QString sql = QStringLiteral("SELECT ");
  if (q->distinct) sql += QStringLiteral("DISTINCT ");
  const bool hasFrom = !q->from.isEmpty();
  QString fromSql;
  if (hasFrom) fromSql = fromClause(q->from, nullptr);
  else scopes_.append(QList<ScopeTable>{});
  QStringList parts;
  QList<Out> outs;
  // For WITH TIES: each item's SQL and the name it is shown with.
  QStringList bare, shownNames;
  bool star = false;
  for (qsizetype i = 0; i < q->items.size(); ++i) {
    const SelectItem& it = q->items.at(i);
    star = star || it.expr->kind == EK::Star;
    if (it.expr->kind == EK::Star) {
      if (it.expr->name.isEmpty()) parts << QStringLiteral("*");
      else parts << quoteId(it.expr->name.last()) + QStringLiteral(".*");
      outs << Out{};
      continue;
    }
    Out x = expr(it.expr);
    if (i < itemTypes.size()) toResultType(it.expr, x, itemTypes.at(i));
    QString piece = x.sql;
    // A text that is no column (a literal, a variable, a function's result)
    // takes the collation too, so DISTINCT, UNION and an outer query over it
    // compare it as every text compares.
    if (it.expr->kind != EK::Column && textLike(it.expr, x.hint)) piece = u'(' + piece + u')' + kCollate;
    bare << piece;
    shownNames << (!it.alias.isEmpty()
                       ? it.alias
                       : (it.expr->kind == EK::Column && it.assignVar.isEmpty() ? it.expr->name.last() : QString()));
    if (!it.alias.isEmpty()) piece += QStringLiteral(" AS ") + quoteId(it.alias);
    // (A column read through a function keeps its name.)
    else if (it.expr->kind == EK::Column && it.assignVar.isEmpty() && x.sql.startsWith(QLatin1String("tsql_xval(")))
      piece += QStringLiteral(" AS ") + quoteId(it.expr->name.last());
    else if (!it.assignVar.isEmpty()) piece += QStringLiteral(" AS ") + quoteId(QStringLiteral("c%1").arg(i));
    else if (it.expr->kind != EK::Column) piece += QStringLiteral(" AS \"\"");
    parts << piece;
    outs << x;
  }
  sql += parts.join(QStringLiteral(", "));
  const qsizetype itemsEnd = sql.size();
  bool grouped = !q->groupBy.isEmpty();
  for (qsizetype i = 0; i < q->items.size() && !grouped; ++i) grouped = containsAggregate(q->items.at(i).expr);
  if (grouped && hasFrom) {
    // A grouped query shows one row per group: every column it names is
    // grouped or inside an aggregate.
    for (const SelectItem& it : q->items) {
      const QString col = ungroupedColumn(it.expr, q->groupBy, scopes_.last());
      if (!col.isEmpty()) throw makeError(8120, serverMessage(8120, s_->language(), {col}), true);
    }
  }
  if (hasFrom) sql += QStringLiteral(" FROM ") + fromSql;
  if (q->where) sql += QStringLiteral(" WHERE ") + expr(q->where).sql;
  if (!q->groupBy.isEmpty()) {
    QStringList g;
    for (const ExprP& x : q->groupBy) {
      const Out gx = expr(x);
      g << (x->kind != EK::Column && textLike(x, gx.hint) ? u'(' + gx.sql + u')' + kCollate : gx.sql);
    }
    sql += QStringLiteral(" GROUP BY ") + g.join(QStringLiteral(", "));
  }
  if (q->having) sql += QStringLiteral(" HAVING ") + expr(q->having).sql;
  const QString core = sql;
  const bool ties = q->withTies && q->top && !q->topPercent;
  if (ties && q->orderBy.isEmpty())
    throw makeError(1062,
                    QStringLiteral("The TOP N WITH TIES clause is not allowed without a corresponding ORDER BY clause."),
                    true);
  QStringList rankOrder;  // the ORDER BY in terms of the items' own SQL
  if (!q->orderBy.isEmpty() && q->compound.isEmpty()) {
    QStringList ord;
    for (const OrderItem& oi : q->orderBy) {
      Out x = expr(oi.expr);
      QString piece = x.sql;
      if (x.hint == Hint::Text && oi.expr->kind != EK::Literal) piece += kCollate;
      // Exact values of an expression, named by its alias or place or
      // written out, may come as doubles and as long texts: they sort by
      // their order key.
      const SelectItem* named = nullptr;
      const Out* namedOut = nullptr;
      if (oi.expr->kind == EK::Column && oi.expr->name.size() == 1 && x.type.name.isEmpty()) {
        for (qsizetype i = 0; i < q->items.size() && i < outs.size(); ++i)
          if (q->items.at(i).alias.compare(oi.expr->name.last(), Qt::CaseInsensitive) == 0) {
            named = &q->items.at(i);
            namedOut = &outs.at(i);
          }
      } else if (oi.expr->kind == EK::Literal && oi.expr->value.typeId() == QMetaType::LongLong) {
        const qint64 k = oi.expr->value.toLongLong();
        if (k >= 1 && k <= outs.size()) {
          named = &q->items.at(k - 1);
          namedOut = &outs.at(k - 1);
        }
      }
      if (named && namedOut && mayBeLong(*namedOut)) piece = QStringLiteral("tsql_xkey(%1)").arg(namedOut->sql);
      else if (!named && mayBeLong(x)) piece = QStringLiteral("tsql_xkey(%1)").arg(x.sql);
      ord << piece + (oi.desc ? QStringLiteral(" DESC") : QString());
      QString ranked = piece;
      if (named && namedOut && !mayBeLong(*namedOut))
        ranked = namedOut->sql + (namedOut->hint == Hint::Text ? kCollate : QString());
      rankOrder << ranked + (oi.desc ? QStringLiteral(" DESC") : QString());
    }
    sql += QStringLiteral(" ORDER BY ") + ord.join(QStringLiteral(", "));
  }
  if (q->offset) {
    // OFFSET skips rows of the ORDER BY, FETCH takes that many of the rest.
    if (q->top)
      throw makeError(10741, QStringLiteral("A TOP can not be used in the same query or sub-query as a OFFSET."), true);
    sql += QStringLiteral(" LIMIT %1 OFFSET tsql_rows(%2, 0)")
               .arg(q->fetch ? QStringLiteral("tsql_rows(%1, 1)").arg(expr(q->fetch).sql) : QStringLiteral("-1"),
                    expr(q->offset).sql);
  }
  if (q->top) {
    const Out top = expr(q->top);
    if (q->topPercent) {
      const bool all = q->top->kind == EK::Literal && q->top->value.toDouble() >= 100;
      if (!all)
        sql +=
            QStringLiteral(" LIMIT (SELECT CAST((COUNT(*) * %1 + 99.999) / 100 AS INTEGER) FROM (%2))").arg(top.sql, core);
    } else if (ties) {
      // The rows ranked within the first n by the ORDER BY: those tied with
      // the last one come too.
      if (star) throw makeError(102, QStringLiteral("TOP WITH TIES over * is not supported here."), true);
      QStringList cols, shown;
      for (qsizetype i = 0; i < bare.size(); ++i) {
        cols << bare.at(i) + QStringLiteral(" AS \"c%1\"").arg(i + 1);
        shown << QStringLiteral("\"c%1\" AS ").arg(i + 1) + quoteId(shownNames.at(i));
      }
      sql =
          QStringLiteral(
              "SELECT %1 FROM (SELECT %2%3, RANK() OVER (ORDER BY %4) AS \"__zq_rank\"%5) WHERE \"__zq_rank\" <= %6 ORDER BY \"__zq_rank\"")
              .arg(shown.join(QStringLiteral(", ")), q->distinct ? QStringLiteral("DISTINCT ") : QString(),
                   cols.join(QStringLiteral(", ")), rankOrder.join(QStringLiteral(", ")), core.mid(itemsEnd), top.sql);
    } else {
      sql += QStringLiteral(" LIMIT ") + top.sql;
    }
  }
  scopes_.removeLast();
  if (items) *items = outs;
  if (wrapLimit && (q->top || (!q->orderBy.isEmpty() && q->compound.isEmpty())))
    sql = QStringLiteral("SELECT * FROM (") + sql + u')';
  return sql;
}

QString Translator::select(const SelectP& q, QList<Out>* items) {
  if (q->compound.isEmpty()) return selectCore(q, items, false);
  // A column whose members are texts and numbers (or dates) takes the type
  // highest in precedence: the members are read once for their types, and
  // written again converting their texts when one has to.
  const qsizetype bindMark = binds_.size();
  QList<QList<Out>> memberOuts(1 + q->compound.size());
  selectCore(q, &memberOuts[0], true);
  for (qsizetype m = 0; m < q->compound.size(); ++m) selectCore(q->compound.at(m).second, &memberOuts[m + 1], true);
  QList<TypeSpec> columnTypes;
  bool convert = false;
  for (qsizetype i = 0; i < memberOuts.first().size(); ++i) {
    QList<Out> column;
    for (const QList<Out>& outs : memberOuts)
      if (i < outs.size()) column << outs.at(i);
    const TypeSpec to = resultType(column);
    for (const Out& c : column) convert = convert || (textType(typeOf(c)) && (numberType(to) || to.isDate()));
    columnTypes << to;
  }
  binds_.resize(bindMark);
  QList<Out> firstItems;
  if (convert) itemTypes_ = columnTypes;
  QString sql = selectCore(q, &firstItems, true);
  // A result column may hold long exact texts when any member's does, and
  // where the members are decimal or money its type holds every member's.
  QList<bool> longAt(firstItems.size(), false);
  for (qsizetype i = 0; i < firstItems.size(); ++i) longAt[i] = mayBeLong(firstItems.at(i));
  for (const auto& member : q->compound) {
    QList<Out> memberItems;
    if (convert) itemTypes_ = columnTypes;
    sql += u' ' + member.first + u' ' + selectCore(member.second, &memberItems, true);
    for (qsizetype i = 0; i < memberItems.size() && i < longAt.size(); ++i) {
      longAt[i] = longAt.at(i) || mayBeLong(memberItems.at(i));
      Out& first = firstItems[i];
      const ExactType a = exactTypeOf(first.type), b = exactTypeOf(memberItems.at(i).type);
      if (a.kind != ExactType::None && b.kind != ExactType::None && (!a.isInteger || !b.isInteger)) {
        first.type = typeOfExact(unionResult(a, b));
        first.hint = hintOf(first.type);
      } else if (first.hint == Hint::Text && memberItems.at(i).hint == Hint::Text) {
        first.type = longerText(typeOf(first), typeOf(memberItems.at(i)));
      }
    }
  }
  if (items) *items = firstItems;
  if (!q->orderBy.isEmpty()) {
    // The ORDER BY of a compound names result columns, by name or place.
    QStringList names;
    bool star = false;
    for (const SelectItem& it : q->items) {
      star = star || it.expr->kind == EK::Star;
      names << (!it.alias.isEmpty()
                    ? it.alias
                    : (it.expr->kind == EK::Column && it.assignVar.isEmpty() ? it.expr->name.last() : QString()));
    }
    QList<qsizetype> places;
    bool keyed = false, placed = !star && names.size() == firstItems.size();
    for (const OrderItem& oi : q->orderBy) {
      qsizetype at = -1;
      if (oi.expr->kind == EK::Column) {
        for (qsizetype i = 0; i < names.size() && at < 0; ++i)
          if (names.at(i).compare(oi.expr->name.last(), Qt::CaseInsensitive) == 0) at = i;
      } else if (oi.expr->kind == EK::Literal && oi.expr->value.typeId() == QMetaType::LongLong) {
        const qint64 k = oi.expr->value.toLongLong();
        if (k >= 1 && k <= names.size()) at = k - 1;
      }
      placed = placed && at >= 0;
      keyed = keyed || (at >= 0 && at < longAt.size() && longAt.at(at));
      places << at;
    }
    QStringList ord;
    if (keyed && placed) {
      // Exact values that may be long texts sort by their order key, over
      // the compound as a whole: its columns are named by place and given
      // back their own names.
      QStringList cols, outNames;
      for (qsizetype i = 0; i < names.size(); ++i) {
        cols << QStringLiteral("\"c%1\"").arg(i + 1);
        outNames << cols.last() + QStringLiteral(" AS ") +
                        (names.at(i).isEmpty() ? QStringLiteral("\"\"") : quoteId(names.at(i)));
      }
      for (qsizetype n = 0; n < places.size(); ++n) {
        const qsizetype at = places.at(n);
        const QString piece = longAt.at(at) ? QStringLiteral("tsql_xkey(%1)").arg(cols.at(at)) : cols.at(at);
        ord << piece + (q->orderBy.at(n).desc ? QStringLiteral(" DESC") : QString());
      }
      return QStringLiteral("WITH \"__zq_compound\"(%1) AS (%2) SELECT %3 FROM \"__zq_compound\" ORDER BY %4")
          .arg(cols.join(QStringLiteral(", ")), sql, outNames.join(QStringLiteral(", ")), ord.join(QStringLiteral(", ")));
    }
    scopes_.append(QList<ScopeTable>{});
    for (const OrderItem& oi : q->orderBy) {
      const QString piece = oi.expr->kind == EK::Column ? quoteId(oi.expr->name.last()) : expr(oi.expr).sql;
      ord << piece + (oi.desc ? QStringLiteral(" DESC") : QString());
    }
    scopes_.removeLast();
    sql += QStringLiteral(" ORDER BY ") + ord.join(QStringLiteral(", "));
  }
  return sql;
}

}  // namespace sqlsrv::detail
