/*
 * Rewrites SQL Server text for Oracle through ordered, mostly case-insensitive text substitutions
 * rather than by parsing SQL. One path translates a single statement: row limit, functions, quoted
 * names, date literals and empty-string tests. The other normalises a whole script, cuts it at
 * known keywords and hands each piece to the callbacks of an EjecutorOracle, which do all the work
 * on the connection. Nothing is kept between calls; the script runner's progress lives in the
 * caller's own script and count.
 */
#include "data/oracle.h"

#include "data/sqltexto.h"
#include "data/vbtexto.h"
#include "platform/vb.h"

#include <QDate>
#include <QRegularExpression>

namespace data {

namespace vb = plat::vb;

namespace {

// Only blanks separate words here, and runs of blanks count once.
int Palabras(const QString& text) { return int(text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size()); }

qsizetype Pos(const QString& text, const QString& what, qsizetype from = 0) {
  return text.indexOf(what, from, Qt::CaseInsensitive);
}

// Moves the TOP count into a ROWNUM condition placed ahead of any grouping or ordering. "SELECT
// TOP 5 a FROM t ORDER BY a" becomes, extra blanks aside, "SELECT a FROM t WHERE ROWNUM <= 5 ORDER
// BY a"; with a WHERE already present the condition is joined by AND.
QString LimiteFilas(const QString& text) {
  const qsizetype p = Pos(text, QStringLiteral("top"));
  const QString cabeza = text.left(p);
  const QString resto = vb::trim(text.mid(p + 3));
  const qsizetype blanco = resto.indexOf(QLatin1Char(' '));
  if (blanco < 0) throw ErrorArgumento{QStringLiteral("TOP sin límite separado por un blanco.")};
  const QString n = resto.left(blanco);
  QString cuerpo = resto.mid(blanco + 1);
  QString grupo, orden;
  // A GROUP BY tail runs to the end of the text, so it already carries any ORDER BY after it; that
  // is why the second search is an alternative.
  if (const qsizetype g = Pos(text, QStringLiteral(" GROUP BY ")); g >= 0) {
    grupo = text.mid(g);
  } else if (const qsizetype o = Pos(text, QStringLiteral("ORDER BY ")); o >= 0) {
    orden = text.mid(o);
  }
  const QString limite = (vb::inStrText(text, QStringLiteral(" WHERE ")) > 0 ? QStringLiteral(" AND ROWNUM <= ")
                                                                             : QStringLiteral(" WHERE ROWNUM <= ")) +
                         n;
  // The tail must leave the body, since it is appended again after the limit.
  if (!grupo.isEmpty()) cuerpo = ReemplazarCI(cuerpo, vb::trim(grupo), QStringLiteral(" "));
  if (!orden.isEmpty()) cuerpo = ReemplazarCI(cuerpo, vb::trim(orden), QStringLiteral(" "));
  const QString b = QStringLiteral(" ");
  return cabeza + b + cuerpo + b + limite + b + grupo + b + orden;
}

// Day first, as the suite's regional settings read dates.
std::optional<QDate> LeeFecha(const QString& t) {
  static const QRegularExpression dmy(QStringLiteral(R"(^(\d{1,2})[/.-](\d{1,2})[/.-](\d{4}|\d{2})$)"));
  static const QRegularExpression ymd(QStringLiteral(R"(^(\d{4})-(\d{1,2})-(\d{1,2})$)"));
  int d = 0, m = 0, y = 0;
  if (const auto r = dmy.match(t); r.hasMatch()) {
    d = r.captured(1).toInt();
    m = r.captured(2).toInt();
    y = r.captured(3).toInt();
    // Two-digit years pivot at 30: 29 gives 2029 and 30 gives 1930.
    if (r.captured(3).size() == 2) y += y < 30 ? 2000 : 1900;
  } else if (const auto r2 = ymd.match(t); r2.hasMatch()) {
    y = r2.captured(1).toInt();
    m = r2.captured(2).toInt();
    d = r2.captured(3).toInt();
  } else {
    return std::nullopt;
  }
  const QDate date(y, m, d);
  // A well-formed but impossible date such as 31/02/2024 is no date, so its literal stays as it
  // was.
  if (!date.isValid()) return std::nullopt;
  return date;
}

// Quotes are located in the untouched text while replacements go into the copy, so positions stay
// valid as the copy grows. '2024-02-01' becomes TO_DATE('01/02/2024','DD/MM/YYYY').
QString FechasLiterales(const QString& text) {
  QString copia = text;
  qsizetype pos = 0;
  for (;;) {
    const qsizetype a = text.indexOf(QLatin1Char('\''), pos);
    if (a < 0) break;
    const qsizetype q = text.indexOf(QLatin1Char('\''), a + 1);
    if (q < 0) throw ErrorArgumento{QStringLiteral("Comilla sin cerrar en la sentencia.")};
    const QString literal = text.mid(a + 1, q - a - 1);
    if (const auto f = LeeFecha(literal)) {
      copia = ReemplazarCI(copia, QStringLiteral("'") + literal + QStringLiteral("'"),
                           QStringLiteral("TO_DATE('") + f->toString(QStringLiteral("dd/MM/yyyy")) +
                               QStringLiteral("','DD/MM/YYYY')"));
    }
    pos = q + 1;
  }
  // A literal that already stood inside TO_DATE has just been wrapped a second time; this folds
  // the nested calls back into one.
  while (vb::inStrText(copia, QStringLiteral("TO_DATE(TO_DATE(")) > 0) {
    copia = ReemplazarCI(copia, QStringLiteral("TO_DATE(TO_DATE("), QStringLiteral("TO_DATE("));
    copia = ReemplazarCI(copia, QStringLiteral("'DD/MM/YYYY'),'DD/MM/YYYY')"), QStringLiteral("'DD/MM/YYYY')"));
  }
  return copia;
}

// Turns style 103 into a format mask, but only when the nearest opening parenthesis before it
// belongs to TO_CHAR. Any other 103, such as a plain number in a condition, is kept.
QString Estilo103(QString t) {
  qsizetype j = t.indexOf(QStringLiteral("103"));
  while (j >= 0) {
    qsizetype siguiente = j + 3;
    const qsizetype k = t.lastIndexOf(QLatin1Char('('), j);
    if (k >= 7 && t.mid(k - 7, 8).compare(QStringLiteral("TO_CHAR("), Qt::CaseInsensitive) == 0) {
      t.replace(j, 3, QStringLiteral("'DD/MM/YYYY'"));
      // The quoted mask is 12 characters long, so the search resumes just after it.
      siguiente = j + 12;
    }
    j = t.indexOf(QStringLiteral("103"), siguiente);
  }
  return t;
}

}  // namespace

QString TraduceOracle(const QString& valor) {
  // A single word is taken as a bare name, not a statement: only LEN changes, and none of the
  // later steps, including those that can throw, run on it.
  if (Palabras(valor) <= 1) {
    return valor.compare(QStringLiteral("LEN"), Qt::CaseInsensitive) == 0 ? QStringLiteral("LENGTH") : valor;
  }
  QString t = valor;
  if (vb::inStrText(t, QStringLiteral("top ")) > 0) t = LimiteFilas(t);
  // The leading blank keeps longer names that end in LEN from matching.
  for (const char* len : {" LEN(", " LEN (", " LEN  (", " LEN   (", " LEN    ("})
    t = ReemplazarCI(t, QLatin1String(len), QStringLiteral(" LENGTH("));
  t.replace(QLatin1Char('['), QLatin1Char('"')).replace(QLatin1Char(']'), QLatin1Char('"'));
  t = FechasLiterales(t);
  t = ReemplazarCI(t, QStringLiteral("Charindex"), QStringLiteral("InStr"));
  t = ReemplazarCI(t, QStringLiteral("CONVERT(NVARCHAR,"), QStringLiteral("TO_CHAR("));
  t = ReemplazarCI(t, QStringLiteral("CONVERT(INT,"), QStringLiteral("TO_NUMBER("));
  // Oracle treats an empty string as null, so equality with '' would never hold there. Only the
  // text from the first WHERE on is changed, which leaves an assignment such as SET a = '' before
  // it intact.
  if (const qsizetype w = Pos(t, QStringLiteral("WHERE ")); w >= 0) {
    QString cola = t.mid(w);
    cola = ReemplazarCI(cola, QStringLiteral("= ''"), QStringLiteral(" IS NULL "));
    cola = ReemplazarCI(cola, QStringLiteral("=''"), QStringLiteral(" IS NULL "));
    t = t.left(w) + cola;
  }
  // Has to follow the CONVERT replacement, because it looks for the TO_CHAR that step produces.
  t = Estilo103(t);
  t = ReemplazarCI(t, QStringLiteral("SUBSTRING("), QStringLiteral("SUBSTR("));
  t = ReemplazarCI(t, QStringLiteral("ISNULL("), QStringLiteral("NVL("));
  return t;
}

void NormalizaScriptOracle(QString& s) {
  const QString CRLF = QStringLiteral("\r\n");
  s = ReemplazarCI(s, QStringLiteral("SET NOCOUNT ON"), QString());
  s = ReemplazarCI(s, QStringLiteral("SET NOCOUNT OFF"), QString());
  s = ReemplazarCI(s, QStringLiteral(" GO "), QStringLiteral(" "));
  // GO at the start of a line is recognised by its line break, so these steps must precede the one
  // that turns breaks into blanks.
  s = ReemplazarCI(s, CRLF + QStringLiteral("GO "), QStringLiteral(" "));
  s = ReemplazarCI(s, CRLF + QStringLiteral("GO "), QStringLiteral(" "));
  s = ReemplazarCI(s, CRLF + QStringLiteral("GO") + CRLF, QStringLiteral(" "));
  s.replace(CRLF, QStringLiteral(" "));
  s.replace(QLatin1Char('\r'), QLatin1Char(' '));
  // The long forms go first: replacing BEGIN TRANS earlier would turn BEGIN TRANSACTION into SET
  // TRANSACTIONACTION. The COMMIT and ROLLBACK pairs keep the same order.
  s = ReemplazarCI(s, QStringLiteral("BEGIN TRANSACTION"), QStringLiteral("SET TRANSACTION"));
  s = ReemplazarCI(s, QStringLiteral("BEGIN TRANS"), QStringLiteral("SET TRANSACTION"));
  s = ReemplazarCI(s, QStringLiteral("COMMIT TRANSACTION"), QStringLiteral("COMMIT"));
  s = ReemplazarCI(s, QStringLiteral("COMMIT TRANS"), QStringLiteral("COMMIT"));
  s = ReemplazarCI(s, QStringLiteral("ROLLBACK TRANSACTION"), QStringLiteral("ROLLBACK"));
  s = ReemplazarCI(s, QStringLiteral("ROLLBACK TRANS"), QStringLiteral("ROLLBACK"));
}

namespace {

// A keyword that begins this far into a script is not recognised.
constexpr qsizetype kSinPosicion = 1999998;

// Gives the earliest position of any keyword from desde on, or -1 when there is none. Transactions
// are listed in their normalised form, so the script must have been normalised first.
qsizetype PrimeraClave(const QString& script, qsizetype desde) {
  static const char* const claves[] = {"INSERT ",         "DELETE ", "UPDATE ",  "CREATE ",      "DROP ",    "ALTER ",
                                       "SET TRANSACTION", "COMMIT",  "ROLLBACK", "IF NOT EXIST", "IF EXIST", "GRANT "};
  qsizetype mejor = -1;
  for (const char* c : claves) {
    const qsizetype p = Pos(script, QLatin1String(c), desde);
    if (p < 0 || p >= kSinPosicion) continue;
    if (mejor < 0 || p < mejor) mejor = p;
  }
  return mejor;
}

}  // namespace

std::optional<TramoScript> PrimeraSentenciaOracle(const QString& script) {
  const qsizetype inicio = PrimeraClave(script, 0);
  if (inicio < 0) return std::nullopt;
  // Starting one past the first keyword avoids finding it again. In "UPDATE t SET a=1 COMMIT" the
  // stretch is 0 to 17, where COMMIT begins.
  const qsizetype sig = PrimeraClave(script, inicio + 1);
  return TramoScript{inicio, sig < 0 ? script.size() : sig};
}

void EjecutaScriptOracle(QString& script, long& registrosAfectados, const EjecutorOracle& ej) {
  NormalizaScriptOracle(script);
  for (auto tramo = PrimeraSentenciaOracle(script); tramo; tramo = PrimeraSentenciaOracle(script)) {
    // Text ahead of the first keyword is dropped without being run.
    script = script.mid(tramo->inicio);
    const qsizetype largo = tramo->siguiente - tramo->inicio;
    const QString sentencia = vb::trim(script.left(largo));
    if (sentencia.compare(QStringLiteral("SET TRANSACTION"), Qt::CaseInsensitive) == 0) {
      ej.iniciaTransaccion();
    } else if (sentencia.compare(QStringLiteral("COMMIT"), Qt::CaseInsensitive) == 0) {
      ej.confirmaTransaccion();
    } else if (sentencia.compare(QStringLiteral("ROLLBACK"), Qt::CaseInsensitive) == 0) {
      ej.deshaceTransaccion();
    } else {
      // The translator is optional; the other callbacks are called without a test and must be set.
      QString traducida = ej.traduce ? ej.traduce(sentencia) : sentencia;
      DescartaSentenciaSQLServer(traducida);
      // A statement left blank by the previous step is skipped and adds nothing to the count.
      if (!vb::trim(traducida).isEmpty()) registrosAfectados += ej.ejecuta(traducida);
    }
    // Cut only after the statement has succeeded, so an exception leaves it at the head of the
    // caller's script.
    script = script.mid(largo);
  }
}

}  // namespace data
