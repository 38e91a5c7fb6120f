// Lexer, parser and translator of the embedded server, each a table of cases:
// the text in, what comes out.
#include "standins/sqlserver/internal.h"
#include "standins/sqlserver/lexer.h"
#include "standins/sqlserver/parser.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <memory>

namespace sqlsrv::detail {
namespace {

// Renders a token list as one line of text, so a case can be compared as a string. Each token is
// its type, a colon and its text, with "(N)" after a Unicode literal and "@line" after a token
// beyond the first line: "a -- comment\nb" gives "Word:a Word:b@2". A lexer error replaces the
// whole list, even when tokens were read before it.
QString tokensOf(const QString& text) {
  const LexResult r = tokenize(text);
  if (!r.error.isEmpty()) return QStringLiteral("error %1@%2").arg(r.errorNumber).arg(r.errorLine);
  // Indexed by the numeric value of the token type, so the labels must stay in the order of Tok,
  // counted from zero. A type added to Tok needs its label at the same place here, or every later
  // label shifts.
  static const char* const names[] = {"End", "Word", "Name", "Str", "Num", "Bin", "Var", "Glob", "Op"};
  QStringList out;
  for (const Token& t : r.tokens) {
    // The end marker is never printed; its label in the array is there to keep the others at their
    // indexes.
    if (t.type == Tok::End) break;
    QString s = QString::fromLatin1(names[static_cast<int>(t.type)]) + u':' + t.text;
    if (t.unicode) s += QStringLiteral("(N)");
    if (t.line > 1) s += QStringLiteral("@%1").arg(t.line);
    out << s;
  }
  return out.join(u' ');
}

TEST(Lexer, TokensFollowSqlServerLexicalRules) {
  struct Case {
    const char* text;
    const char* tokens;
  };
  const Case cases[] = {
      {"SELECT a,b", "Word:SELECT Word:a Op:, Word:b"},
      {"[a]]b] \"c\"\"d\"", "Name:a]b Name:c\"d"},
      {"'it''s' N'ñ'", "Str:it's Str:ñ(N)"},
      {"''", "Str:"},
      {"12 1.5 2e3 .5", "Num:12 Num:1.5 Num:2e3 Num:.5"},
      {"0x0aFF 0x", "Bin:0aFF Bin:"},
      {"@v @@rowcount", "Var:@v Glob:@@ROWCOUNT"},
      {"a<>b!=c<=d>=e!<f!>g", "Word:a Op:<> Word:b Op:!= Word:c Op:<= Word:d Op:>= Word:e Op:!< Word:f Op:!> Word:g"},
      {"a -- comment\nb", "Word:a Word:b@2"},
      {"a /* x /* nested */ y */ b", "Word:a Word:b"},
      {"'two\nlines' x", "Str:two\nlines Word:x@2"},
      {"#tmp ##g", "Word:#tmp Word:##g"},
      {"'open", "error 105@1"},
      {"x\n[open", "error 105@2"},
      {"/* open /* */", "error 113@1"},
  };
  for (const Case& c : cases) {
    // The checks in this loop do not stop it, so one run can report several rows; the trace says
    // which text each failure belongs to.
    SCOPED_TRACE(c.text);
    // The case texts are read as UTF-8 and the result goes back to UTF-8, which lets a row hold a
    // letter such as ñ on both sides.
    EXPECT_EQ(tokensOf(QString::fromUtf8(c.text)).toStdString(), c.tokens);
  }
}

// Writes each top-level statement as the number of its kind, "@" and its line. Statements nested
// in another are not listed: an IF with a PRINT in both branches gives one entry.
QString statementsOf(const QString& text) {
  const ParseOutcome r = parseBatch(text);
  // An error stands in for the whole batch. "SELECT 1\nSELECT (2" gives only "error 102@2", with
  // no trace of the sound first statement.
  if (!r.ok) return QStringLiteral("error %1@%2").arg(r.errorNumber).arg(r.line);
  QStringList out;
  for (const StmtP& s : r.statements) out << QString::number(static_cast<int>(s->kind)) + u'@' + QString::number(s->line);
  return out.join(u' ');
}

TEST(Parser, BatchesBecomeStatementsOrOneSyntaxError) {
  // Builds the expected entry in the format of statementsOf, from the enumerator itself, so
  // renumbering SK does not touch the table.
  auto k = [](SK kind, int line = 1) { return QString::number(static_cast<int>(kind)) + u'@' + QString::number(line); };
  struct Case {
    const char* text;
    // A null text means that the batch must parse, whatever statements come out of it; the BEGIN
    // TRAN row uses this.
    QString expected;
  };
  const Case cases[] = {
      {"SELECT 1; SELECT 2", k(SK::Select) + u' ' + k(SK::Select)},
      {"SELECT 1\nINSERT INTO T VALUES (1), (2)\nUPDATE T SET A = 1\nDELETE FROM T",
       k(SK::Select) + u' ' + k(SK::Insert, 2) + u' ' + k(SK::Update, 3) + u' ' + k(SK::Delete, 4)},
      {"IF 1 = 1 PRINT 'a' ELSE PRINT 'b'", k(SK::If)},
      {"WHILE 1 = 0 BEGIN BREAK END", k(SK::While)},
      {"DECLARE @a int = 1, @b varchar(10)", k(SK::Declare)},
      {"CREATE TABLE T (A int NOT NULL PRIMARY KEY, B decimal(10,2) NULL)", k(SK::CreateTable)},
      {"BEGIN TRAN\nCOMMIT", QString()},
      {"SELECT * FROM", QStringLiteral("error 102@1")},
      {"SELECT 1\nSELECT (2", QStringLiteral("error 102@2")},
      {"INSERT INTO T VALUES (1", QStringLiteral("error 102@1")},
      {"'unterminated", QStringLiteral("error 105@1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const QString got = statementsOf(QString::fromUtf8(c.text));
    // Tests for null, not for empty: only the default-constructed QString() asks for the looser
    // check, and all other rows must match exactly.
    if (c.expected.isNull()) EXPECT_FALSE(got.startsWith(QLatin1String("error"))) << got.toStdString();
    else EXPECT_EQ(got.toStdString(), c.expected.toStdString());
  }
}

// The parser gives back what was written and fills in no defaults: numeric(5) keeps scale -1
// rather than 0, and int has length -1. The name comes out in lower case and blanks around the
// brackets do not count, so "VARCHAR ( 7 )" is varchar with length 7.
TEST(Parser, TypeTextsKeepLengthPrecisionAndScale) {
  struct Case {
    const char* text;
    const char* name;
    int length, scale;  // length: -1 none given, -2 max; decimals keep their precision there
  };
  const Case cases[] = {
      {"varchar(50)", "varchar", 50, -1},
      {"nvarchar(max)", "nvarchar", -2, -1},
      {"decimal(10,2)", "decimal", 10, 2},
      {"numeric(5)", "numeric", 5, -1},
      {"int", "int", -1, -1},
      {"VARCHAR ( 7 )", "varchar", 7, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TypeSpec t = parseTypeText(QString::fromUtf8(c.text));
    EXPECT_EQ(t.name.toStdString(), c.name);
    EXPECT_EQ(t.length, c.length);
    EXPECT_EQ(t.scale, c.scale);
  }
}

// Gives each test its own server in a new folder, with a session on master and an empty table T.
// translate() stops at the SQLite text without running it; a test that needs rows runs that text
// through the session.
class Translate : public ::testing::Test {
 protected:
  void SetUp() override {
    InstanceSettings st;
    st.folder = tmp_.file(QStringLiteral("instance"));
    st.saPassword = QStringLiteral("S3cret-sa");
    QString why;
    instance_ = Instance::open(st, &why);
    // A failed open gives a null pointer and puts the reason in why. A fatal failure here also
    // makes GoogleTest skip the test body, so tests may use session_ without checking it.
    ASSERT_TRUE(instance_) << why.toStdString();
    Error err;
    session_ = instance_->connect(QStringLiteral("sa"), st.saPassword, QStringLiteral("master"), &err);
    ASSERT_TRUE(session_) << err.message.toStdString();
    // The column types matter to the cases: NOMBRE is text, so its comparisons carry a collation,
    // while ID is an int and compares without one.
    ASSERT_TRUE(
        session_->execute(QStringLiteral("CREATE TABLE T (ID int PRIMARY KEY, NOMBRE varchar(20), IMPORTE money)")).ok());
  }

  // The SQLite text of a T-SQL SELECT.
  QString translate(const QString& select) {
    const ParseOutcome p = parseBatch(select);
    EXPECT_TRUE(p.ok) << p.error.toStdString();
    // The failure was recorded by the EXPECT above. An ASSERT cannot be used here because it
    // returns no value, so the empty text is returned by hand before first() could meet an empty
    // list.
    if (!p.ok || p.statements.isEmpty()) return QString();
    // The translator works on the implementation class, not on the public Session. The cast only
    // borrows the pointer; session_ remains the owner.
    Translator tr(dynamic_cast<SessionImpl*>(session_.get()));
    try {
      // Only the first statement of the batch is translated, and it has to be a SELECT.
      return tr.select(p.statements.first()->select);
    } catch (const EngineError& e) {
      // A refusal becomes text, so that a case can expect it like any other output: the undeclared
      // @n gives "error 137".
      return QStringLiteral("error %1").arg(e.number);
    }
  }

  // Members are destroyed in reverse order: the session goes first, then the instance, and the
  // folder they work in last. Keep this order of declaration.
  testsupport::TempDir tmp_;
  std::shared_ptr<Instance> instance_;
  std::unique_ptr<Session> session_;
};

TEST_F(Translate, SelectsBecomeSqliteWithSqlServerSemantics) {
  struct Case {
    const char* tsql;
    QStringList fragments;  // each must appear, in this order
  };
  // The fragments pin only the parts a case is about; the SQL around them may change freely. TOP
  // 5, for example, must reappear as LIMIT 5 behind the ORDER BY.
  const Case cases[] = {
      {"SELECT TOP 5 ID FROM T ORDER BY ID", {"SELECT \"ID\" FROM \"master_db\".\"T\"", "ORDER BY \"ID\" LIMIT 5"}},
      // Texts compare with the server's collation; variables are bound.
      {"SELECT ID FROM T WHERE NOMBRE = @@SERVERNAME", {"WHERE (\"NOMBRE\" = ?1 COLLATE NOCASE_RTRIM)"}},
      {"SELECT ID FROM T WHERE NOMBRE = @n", {"error 137"}},
      // Numbers compare without the text collation, so an int key's index serves them.
      {"SELECT NOMBRE FROM T WHERE ID = 5", {"WHERE (\"ID\" = 5)"}},
      {"SELECT NOMBRE FROM T WHERE 7 < ID", {"WHERE (7 < \"ID\")"}},
      // Operators and functions whose SQL Server rules SQLite lacks.
      {"SELECT NOMBRE + 'x' FROM T", {"tsql_add(\"NOMBRE\", 'x')"}},
      // A fixed start of a LIKE pattern becomes a range the index serves.
      {"SELECT NOMBRE FROM T WHERE NOMBRE LIKE 'ab%'",
       {"\"NOMBRE\" >= 'ab' COLLATE NOCASE_RTRIM AND \"NOMBRE\" < 'ab", "tsql_like(\"NOMBRE\", 'ab%')"}},
      {"SELECT NOMBRE FROM T WHERE NOMBRE LIKE '%ab'", {"WHERE tsql_like(\"NOMBRE\", '%ab')"}},
      {"SELECT CAST(ID AS varchar(10)) FROM T", {"tsql_convert(\"ID\", 'varchar(10)', NULL"}},
      {"SELECT ISNULL(NOMBRE, '') FROM T", {"ifnull(\"NOMBRE\", '')"}},
      {"SELECT DISTINCT NOMBRE FROM T", {"SELECT DISTINCT \"NOMBRE\""}},
      {"SELECT COUNT(*) FROM T GROUP BY NOMBRE HAVING COUNT(*) > 1", {"COUNT(*)", "GROUP BY \"NOMBRE\" HAVING"}},
      // Unknown tables are SQLite's to report when the statement runs.
      {"SELECT X FROM NO_EXISTE", {"FROM \"master_db\".\"NO_EXISTE\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tsql);
    const QString sql = translate(QString::fromUtf8(c.tsql));
    qsizetype at = 0;
    for (const QString& f : c.fragments) {
      const qsizetype found = sql.indexOf(f, at);
      EXPECT_GE(found, 0) << f.toStdString() << " in " << sql.toStdString();
      // The next search starts behind this match, which enforces the order of the fragments. After
      // a miss the position stays, so the remaining fragments are still looked for from a valid
      // place.
      if (found >= 0) at = found + f.size();
    }
  }
}

// An indexed column compared with a constant finds its rows through the
// index (SQLite's plan says so) and gives the rows SQL Server gives: texts
// read as dates the way a datetime reads them, NULLs never matching.
TEST_F(Translate, ComparisonsOfAnIndexedColumnWithAConstantUseTheIndex) {
  // Month first, so '02/01/2024' is in February (as in us_english).
  const BatchResult made = session_->execute(QStringLiteral(
      "SET DATEFORMAT mdy\n"
      "CREATE TABLE F (ID int PRIMARY KEY, FECHA datetime NULL, DIA date NULL, N int NULL, CLAVE varchar(20) NULL)\n"
      "CREATE INDEX IX_F_FECHA ON F (FECHA)\nCREATE INDEX IX_F_DIA ON F (DIA)\n"
      "CREATE INDEX IX_F_N ON F (N)\nCREATE INDEX IX_F_CLAVE ON F (CLAVE)\n"
      "INSERT INTO F VALUES (1, '20231231 23:59:59.997', '20231231', 1, 'a'), (2, '20240101', '20240101', 2, 'B'), "
      "(3, '2024-01-15T12:00:00', '2024-01-15', 3, 'b  '), (4, '02/01/2024', '20240201', 4, 'c'), "
      "(5, NULL, NULL, NULL, NULL)"));
  ASSERT_TRUE(made.ok()) << made.errors.value(0).message.toStdString();
  struct Case {
    const char* where;
    // Null where no index is asked for, as for <>; then only the number of rows is checked.
    const char* index;
    int rows;
  };
  // Row 5 is all NULL and counts nowhere, so FECHA <> '20240101' finds 3 rows, not 4. 23:59:59.999
  // rounds up to midnight of 1 January, so <= takes in rows 1 and 2, while .998 rounds to .997 and
  // equals row 1. CLAVE = 'b' finds both 'B' and 'b  ', since case and trailing blanks do not
  // count.
  const Case cases[] = {
      {"FECHA >= '20240101' AND FECHA < '20240201'", "IX_F_FECHA", 2},
      {"FECHA < '20240101'", "IX_F_FECHA", 1},
      {"'20240101' <= FECHA", "IX_F_FECHA", 3},
      {"FECHA > '2024-01-15 11:59:59.990'", "IX_F_FECHA", 2},
      {"FECHA = '01/15/2024 12:00'", "IX_F_FECHA", 1},
      {"FECHA BETWEEN '20240101' AND '2024-01-31 23:59:59'", "IX_F_FECHA", 2},
      {"FECHA IN ('20240101', 'Feb 1 2024')", "IX_F_FECHA", 2},
      {"FECHA <> '20240101'", nullptr, 3},
      // The text is rounded to datetime's ticks once, not the column row by row.
      {"FECHA <= '20231231 23:59:59.999'", "IX_F_FECHA", 2},
      {"FECHA = '20231231 23:59:59.998'", "IX_F_FECHA", 1},
      {"DIA >= '20240101' AND DIA < '2024-02-01'", "IX_F_DIA", 2},
      {"DIA = '2024-01-15 00:00'", "IX_F_DIA", 1},
      // A time in the text is dropped as the text becomes a date.
      {"DIA = '2024-01-15 10:30'", "IX_F_DIA", 1},
      {"DIA < '2024-01-15 10:30'", "IX_F_DIA", 2},
      {"N >= 2 AND N < 4", "IX_F_N", 2},
      {"N = '3'", "IX_F_N", 1},
      {"CLAVE = 'b'", "IX_F_CLAVE", 2},
      {"CLAVE >= 'B' AND CLAVE < 'C'", "IX_F_CLAVE", 2},
  };
  // Needed for runSql, which takes SQLite text directly. The pointer is borrowed and lasts as long
  // as session_.
  auto* s = dynamic_cast<SessionImpl*>(session_.get());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const QString sql = translate(QStringLiteral("SELECT COUNT(*) FROM F WHERE ") + QString::fromUtf8(c.where));
    try {
      const SessionImpl::Rows counted = s->runSql(sql);
      // COUNT(*) without GROUP BY gives exactly one row, even when nothing matches, so any other
      // number means that the query itself went wrong.
      ASSERT_EQ(counted.rows.size(), 1);
      EXPECT_EQ(counted.rows.first().value(0).toInt(), c.rows) << sql.toStdString();
      if (!c.index) continue;
      QString plan;
      // The fourth column of EXPLAIN QUERY PLAN holds the readable step. The steps are joined one
      // per line, because the pattern below looks for SEARCH at the start of a line.
      for (const auto& row : s->runSql(QStringLiteral("EXPLAIN QUERY PLAN ") + sql).rows)
        plan += row.value(3).toString() + u'\n';
      // SEARCH: a range of the index, not a scan of all of it.
      const QRegularExpression search(QStringLiteral("^SEARCH F USING (COVERING )?INDEX F__") + QLatin1String(c.index) +
                                          u' ',
                                      QRegularExpression::MultilineOption);
      // The index carries its table's name and two underscores in front, as in F__IX_F_N. The
      // blank that ends the pattern keeps a longer index name from matching, and COVERING is
      // optional because a count may need nothing but the index.
      EXPECT_TRUE(search.match(plan).hasMatch()) << sql.toStdString() << "\n" << plan.toStdString();
    } catch (const EngineError& e) {
      // Records the failure without leaving the loop, so an engine error in one row does not hide
      // the rows after it.
      ADD_FAILURE() << e.message.toStdString() << " in " << sql.toStdString();
    }
  }
}

}  // namespace
}  // namespace sqlsrv::detail
