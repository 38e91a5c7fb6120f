/*
 * Builds and takes apart the SQL text of the lookup windows. The parsing rests on escanear, which
 * lists a statement's words with their parenthesis depth, so that ORDER BY, WHERE or UNION count
 * only at the top level and never inside a literal or a bracketed name. ArmarConsulta makes the
 * first statement from a table name, a mask or a caller's SELECT; the F5 functions narrow it with
 * a typed text; AnalizarSelect and the functions after it limit, count, page, reorder and search
 * it. These last ones often split the ORDER BY off and put it back, because a nested statement
 * without TOP cannot carry one.
 */
#include "lookup/sentencias.h"

#include "ado/ado.h"
#include "data/sqltexto.h"
#include "platform/cp1252.h"
#include "platform/vb.h"

#include <QRegularExpression>

#include <cmath>

namespace vb = plat::vb;

namespace lookup {

namespace {

bool contiene(const QString& s, const QString& que) { return s.contains(que, Qt::CaseInsensitive); }

QString recortar(const QString& s) {
  qsizetype a = 0, z = s.size();
  while (a < z && s.at(a) == QLatin1Char(' ')) ++a;
  while (z > a && s.at(z - 1) == QLatin1Char(' ')) --z;
  return s.mid(a, z - a);
}

// Digits count as name characters, so the scanner lists a number such as 200 as a word too; a dot
// does not, so "dbo.T" is two words.
bool esLetraNombre(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('@') || c == QLatin1Char('#') ||
         c == QLatin1Char('$');
}

// The words of a statement outside literals, bracketed names and
// parentheses: their positions, upper case.
struct Palabra {
  // `pos` is the word's first character and `fin` one past its last; `nivel` is how many
  // parentheses are open around it, 0 at the top level.
  qsizetype pos;
  qsizetype fin;
  QString texto;
  int nivel;
};

// Scans the statement; false when a literal, bracketed name or
// parenthesis is left open or closed twice.
bool escanear(const QString& s, QList<Palabra>* palabras, bool* separadores = nullptr) {
  // On failure the words found so far stay in `palabras`, and a failure inside the loop leaves
  // `separadores` unwritten. Several callers ignore the result and work with the partial list.
  int nivel = 0;
  bool sep = false;
  for (qsizetype i = 0; i < s.size();) {
    const QChar c = s.at(i);
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      qsizetype j = i + 1;
      bool cerrado = false;
      while (j < s.size()) {
        if (s.at(j) == c) {
          // A doubled quote is a quote within the literal, not its end: in 'O''Brien' the scan
          // steps over both and closes at the last one.
          if (j + 1 < s.size() && s.at(j + 1) == c) {
            j += 2;
            continue;
          }
          cerrado = true;
          break;
        }
        ++j;
      }
      if (!cerrado) return false;
      i = j + 1;
    } else if (c == QLatin1Char('[')) {
      const qsizetype j = s.indexOf(QLatin1Char(']'), i + 1);
      if (j < 0) return false;
      i = j + 1;
    } else if (c == QLatin1Char('(')) {
      ++nivel;
      ++i;
    } else if (c == QLatin1Char(')')) {
      // Failing as soon as the depth drops below zero refuses ")(", whose count would end at zero
      // all the same. entreParentesis depends on this.
      if (--nivel < 0) return false;
      ++i;
    } else if (c == QLatin1Char(']')) {
      return false;
    } else if (c == QLatin1Char(';') || (c == QLatin1Char('-') && i + 1 < s.size() && s.at(i + 1) == QLatin1Char('-')) ||
               (c == QLatin1Char('/') && i + 1 < s.size() && s.at(i + 1) == QLatin1Char('*')) ||
               (c == QLatin1Char('*') && i + 1 < s.size() && s.at(i + 1) == QLatin1Char('/'))) {
      // A semicolon or comment mark is only noted, and the scan goes on; the words of a comment
      // are listed like the others. Callers that care must look at `separadores` as well as at the
      // result.
      sep = true;
      ++i;
    } else if (esLetraNombre(c)) {
      qsizetype j = i;
      while (j < s.size() && esLetraNombre(s.at(j))) ++j;
      if (palabras) palabras->append(Palabra{i, j, s.mid(i, j - i).toUpper(), nivel});
      i = j;
    } else {
      ++i;
    }
  }
  if (separadores) *separadores = sep;
  return nivel == 0;
}

// Position of the first top-level keyword pair ("ORDER" "BY") or word.
qsizetype buscarNivelCero(const QList<Palabra>& ps, const QString& w1, const QString& w2 = QString()) {
  // Both words must be at the top level and next to each other in the list, so the ORDER BY of a
  // subquery or of OVER (ORDER BY ...) is passed over. The position returned is that of the first
  // word.
  for (qsizetype k = 0; k < ps.size(); ++k) {
    if (ps[k].nivel != 0 || ps[k].texto != w1) continue;
    if (w2.isEmpty()) return ps[k].pos;
    if (k + 1 < ps.size() && ps[k + 1].nivel == 0 && ps[k + 1].texto == w2) return ps[k].pos;
  }
  return -1;
}

// Head and tail of a statement at its first top-level ORDER BY / GROUP BY.
void partirCola(const QString& s, QString* cabeza, QString* cola) {
  QList<Palabra> ps;
  escanear(s, &ps);
  // The earlier cut wins: in "... GROUP BY a ORDER BY b" the tail holds both clauses, and a
  // condition added to the head lands before them, where SQL wants it.
  qsizetype corte = -1;
  for (const auto& par : {std::pair{QStringLiteral("GROUP"), QStringLiteral("BY")},
                          std::pair{QStringLiteral("ORDER"), QStringLiteral("BY")}}) {
    const qsizetype p = buscarNivelCero(ps, par.first, par.second);
    if (p >= 0 && (corte < 0 || p < corte)) corte = p;
  }
  if (corte < 0) {
    *cabeza = s;
    cola->clear();
  } else {
    *cabeza = s.left(corte);
    *cola = s.mid(corte);
  }
}

// A head with its own WHERE gets its condition in parentheses, so that a
// condition added with AND cannot be swallowed by an OR of the first.
bool envolverWhere(QString& cabeza) {
  QList<Palabra> ps;
  escanear(cabeza, &ps);
  const qsizetype p = buscarNivelCero(ps, QStringLiteral("WHERE"));
  if (p < 0) return false;
  // The 5 is the length of WHERE. Everything after it is taken as the condition, so a GROUP BY or
  // ORDER BY tail has to be split off before the call.
  const QString condicion = cabeza.mid(p + 5).trimmed();
  cabeza = cabeza.left(p) + QStringLiteral("WHERE (") + condicion + QStringLiteral(") ");
  return true;
}

// Whether a condition is one parenthesised group: "(" at the start whose
// closing ")" is its last character.
bool entreParentesis(const QString& c) {
  if (!c.startsWith(QLatin1Char('(')) || !c.endsWith(QLatin1Char(')'))) return false;
  // The group closes only at the end when no prefix of the inside closes
  // more than it opens (literals and brackets do not count).
  QList<Palabra> ps;
  // "(a) OR (b)" starts and ends with parentheses but is not one group: its inside, "a) OR (b",
  // closes more than it has opened at the first ")", and the scan fails.
  const QString dentro = c.mid(1, c.size() - 2);
  return escanear(dentro, &ps);
}

// Compared with the scanner's words, which are upper case, so an entry in lower case would never
// match.
const QStringList& palabrasProhibidas() {
  static const QStringList l = {"EXEC",     "EXECUTE",   "INSERT", "UPDATE",     "DELETE",    "DROP",           "ALTER",
                                "CREATE",   "TRUNCATE",  "MERGE",  "GRANT",      "REVOKE",    "DENY",           "UNION",
                                "SHUTDOWN", "DECLARE",   "INTO",   "OPENROWSET", "OPENQUERY", "OPENDATASOURCE", "WAITFOR",
                                "BACKUP",   "RESTORE",   "GO",     "USE",        "KILL",      "RECONFIGURE",    "DBCC",
                                "BULK",     "INTERSECT", "EXCEPT", "SET"};
  return l;
}

}  // namespace

// ---------------------------------------------------------------- checks

bool EsIdentificadorSQL(const QString& nombre) {
  // The name is split at its dots before brackets are looked at, so "dbo.[Mi Tabla]" passes while
  // "[a.b]" is refused as two broken parts. An empty part, as in "a..b", is refused too.
  if (nombre.isEmpty()) return false;
  const QStringList partes = nombre.split(QLatin1Char('.'));
  for (const QString& p : partes) {
    if (p.isEmpty()) return false;
    if (p.startsWith(QLatin1Char('['))) {
      if (p.size() < 3 || !p.endsWith(QLatin1Char(']')) || p.mid(1, p.size() - 2).contains(QLatin1Char(']'))) return false;
      continue;
    }
    if (p.at(0).isDigit() || p.at(0) == QLatin1Char('$')) return false;
    for (QChar c : p)
      if (!esLetraNombre(c)) return false;
  }
  return true;
}

bool EsListaColumnas(const QString& lista) {
  const QStringList items = lista.split(QLatin1Char(','));
  for (const QString& i : items) {
    const QString t = i.trimmed();
    // An empty item or "*" passes, and so does an empty list. An expression or an alias, such as
    // "COUNT(x)" or "a AS b", is refused because it is not a plain name.
    if (t.isEmpty() || t == QLatin1String("*")) continue;
    if (!EsIdentificadorSQL(t)) return false;
  }
  return true;
}

// `motivo` may be null and is written only on refusal. The text must scan whole and hold no
// separator before its words are judged one by one.
bool EsFiltroSeguro(const QString& filtro, QString* motivo) {
  const auto refuse = [motivo](const QString& m) {
    if (motivo) *motivo = m;
    return false;
  };
  QList<Palabra> ps;
  bool separadores = false;
  if (!escanear(filtro, &ps, &separadores)) return refuse(QStringLiteral("comillas, corchetes o parentesis sin cerrar"));
  if (separadores) return refuse(QStringLiteral("separador de sentencias o comentario"));
  // A statement keyword matters only where T-SQL could start a new
  // statement: right after a complete operand (a name, number, literal or
  // closing parenthesis). At the start of the condition, or after an
  // operator, "(" or an expression keyword, the same word is a column name
  // ("Backup = 0") unless a word follows it ("EXEC proc").
  static const QStringList expresion = {"AND",      "OR",    "NOT",  "LIKE",   "IN",    "IS",      "BETWEEN",
                                        "ESCAPE",   "CASE",  "WHEN", "THEN",   "ELSE",  "COLLATE", "EXISTS",
                                        "ANY",      "ALL",   "SOME", "SELECT", "FROM",  "WHERE",   "TOP",
                                        "DISTINCT", "AS",    "ON",   "BY",     "GROUP", "ORDER",   "HAVING",
                                        "JOIN",     "INNER", "LEFT", "RIGHT",  "OUTER", "CROSS"};
  // In "Activo = 1 DELETE x" the 1 completes an operand, so DELETE counts as the start of a
  // statement. In "Activo = 1 AND Backup = 0" the AND clears the flag, and the "=" after Backup
  // shows that it is a column.
  bool trasOperando = false;
  qsizetype anterior = 0;  // where the text after the last word starts
  for (qsizetype k = 0; k < ps.size(); ++k) {
    const Palabra& p = ps[k];
    // What lies between the previous word and this one decides whether the
    // previous operand is still the last thing seen.
    const QString entre = filtro.mid(anterior, p.pos - anterior).trimmed();
    if (!entre.isEmpty()) {
      // Literals and bracketed names are not in the word list, so they show only in the text
      // between two words. Its last character tells: "= 'x'" ends a complete operand, while "="
      // still waits for one.
      const QChar ultimo = entre.back();
      trasOperando = ultimo == QLatin1Char('\'') || ultimo == QLatin1Char('"') || ultimo == QLatin1Char(')') ||
                     ultimo == QLatin1Char(']');
    }
    if (palabrasProhibidas().contains(p.texto)) {
      bool comienzo = trasOperando;
      if (!trasOperando) {
        // At an operand's place: a keyword followed by another word (or by
        // nothing at all) reads as a statement.
        const QString despues = filtro.mid(p.fin).trimmed();
        const bool sigueOperador = !despues.isEmpty() && !esLetraNombre(despues.front()) &&
                                   despues.front() != QLatin1Char('[') && despues.front() != QLatin1Char('\'') &&
                                   despues.front() != QLatin1Char('@');
        // Followed directly by one of these words, the keyword is a column being tested, as in
        // "Backup IS NULL". The blank check makes sure that no symbol or literal stands between
        // the two.
        const bool siguePalabraDeExpresion = k + 1 < ps.size() &&
                                             filtro.mid(p.fin, ps[k + 1].pos - p.fin).trimmed().isEmpty() &&
                                             (ps[k + 1].texto == QLatin1String("IS") ||
                                              ps[k + 1].texto == QLatin1String("IN") ||
                                              ps[k + 1].texto == QLatin1String("LIKE") ||
                                              ps[k + 1].texto == QLatin1String("BETWEEN") ||
                                              ps[k + 1].texto == QLatin1String("NOT"));
        comienzo = !sigueOperador && !siguePalabraDeExpresion;
      }
      if (comienzo) return refuse(QStringLiteral("palabra de sentencia ") + p.texto);
    }
    // A listed keyword that was let through as a column name counts as an operand from here on, so
    // another one right after it is refused.
    trasOperando = !expresion.contains(p.texto);
    anterior = p.fin;
  }
  return true;
}

// ---------------------------------------------------------------- ConsultaSearch

QString NormalizarWhere(const QString& where) {
  // "a = 1" becomes " (a = 1) ", while blanks, a single character or a text that begins with "("
  // come back untouched. A leading blank hides the parenthesis, so " (x)" is wrapped once more,
  // which does not change its meaning.
  if (recortar(where).size() > 1 && !where.startsWith(QLatin1Char('(')))
    return QStringLiteral(" (") + where + QStringLiteral(") ");
  return where;
}

long LimiteFilas(const QString& topConsArt) {
  const double v = vb::val(topConsArt);
  if (!std::isfinite(v)) return 1000;
  // A half goes to the even neighbour: "2.5" gives 2, while "0.5" gives 0 and so falls back to
  // 1000, as a negative number does.
  const long n = long(vb::roundHalfEven(v));
  return n <= 0 ? 1000 : n;
}

namespace {

// One SELECT (no set operator at its top level) with the condition added.
QString agregarASelect(const QString& sentencia, QString c) {
  const QString t = sentencia.trimmed();
  // A parenthesised branch of a set operation takes it inside.
  if (entreParentesis(t)) {
    // The positions are taken in the untrimmed text, so the blanks around the group survive.
    // "(SELECT a FROM t)" with "x = 1" gives "(SELECT a FROM t WHERE x = 1)"; nested groups are
    // opened one call at a time.
    const qsizetype a = sentencia.indexOf(QLatin1Char('(')), z = sentencia.lastIndexOf(QLatin1Char(')'));
    return sentencia.left(a + 1) + agregarASelect(sentencia.mid(a + 1, z - a - 1), c) + sentencia.mid(z);
  }
  // "SELECT a FROM t WHERE b = 1 OR c = 2 ORDER BY a" with "d = 3" gives "SELECT a FROM t WHERE (b
  // = 1 OR c = 2) AND (d = 3) ORDER BY a". Without a WHERE of its own the statement takes the
  // condition as it is, since there is nothing to join it to.
  QString cabeza, cola;
  partirCola(sentencia, &cabeza, &cola);
  const bool tieneWhere = envolverWhere(cabeza);
  if (!cabeza.endsWith(QLatin1Char(' '))) cabeza += QLatin1Char(' ');
  // Joined with AND, the new condition is kept whole as well.
  if (tieneWhere && !entreParentesis(c)) c = QLatin1Char('(') + c + QLatin1Char(')');
  QString r = cabeza + (tieneWhere ? QStringLiteral("AND ") : QStringLiteral("WHERE ")) + c;
  if (!cola.isEmpty()) r += QLatin1Char(' ') + cola;
  return r;
}

}  // namespace

QString CondicionSinWhere(const QString& condicion) {
  QString c = condicion.trimmed();
  QList<Palabra> pc;
  escanear(c, &pc);
  if (pc.isEmpty() || pc.first().texto != QLatin1String("WHERE")) return c;
  const Palabra& w = pc.first();
  // "WHERE x" or "(WHERE x)": the word goes, whatever surrounds it stays.
  if (w.pos == 0) return c.mid(w.fin).trimmed();
  // NormalizarWhere turns "WHERE x" into "(WHERE x)", which is how this second form arises. Only
  // the word goes and the parenthesis stays: "(WHERE a = 1)" gives "(a = 1)". Under two
  // parentheses the text is returned as it came.
  if (w.nivel == 1 && c.left(w.pos).remove(QLatin1Char(' ')) == QLatin1String("("))
    return QLatin1Char('(') + c.mid(w.fin).trimmed();
  return c;
}

QString AgregarCondicion(const QString& sentencia, const QString& condicion) {
  const QString c = CondicionSinWhere(condicion);
  if (c.isEmpty() || c == QLatin1String("()")) return sentencia;
  // A set operation (UNION, EXCEPT, INTERSECT) takes the condition in each
  // of its SELECTs; its closing ORDER BY stays the whole statement's.
  QList<Palabra> ps;
  escanear(sentencia, &ps);
  QList<std::pair<qsizetype, qsizetype>> operadores;  // start and end of each operator
  for (qsizetype k = 0; k < ps.size(); ++k) {
    const Palabra& p = ps[k];
    if (p.nivel != 0 ||
        (p.texto != QLatin1String("UNION") && p.texto != QLatin1String("EXCEPT") && p.texto != QLatin1String("INTERSECT")))
      continue;
    // ALL belongs to the operator; left out, it would become the first word of the next SELECT's
    // text.
    qsizetype fin = p.fin;
    if (k + 1 < ps.size() && ps[k + 1].nivel == 0 && ps[k + 1].texto == QLatin1String("ALL")) fin = ps[k + 1].fin;
    operadores.append({p.pos, fin});
  }
  if (operadores.isEmpty()) return agregarASelect(sentencia, c);
  const qsizetype orden = buscarNivelCero(ps, QStringLiteral("ORDER"), QStringLiteral("BY"));
  const QString cuerpo = orden < 0 ? sentencia : sentencia.left(orden);
  // "SELECT a FROM t UNION ALL SELECT a FROM u ORDER BY 1" with "a > 0" gives "SELECT a FROM t
  // WHERE a > 0 UNION ALL SELECT a FROM u WHERE a > 0 ORDER BY 1". `desde` is the end of the last
  // operator copied, so the text after the final one is still to be added when the loop ends.
  QString r;
  qsizetype desde = 0;
  for (const auto& [inicio, fin] : operadores) {
    r += agregarASelect(cuerpo.mid(desde, inicio - desde).trimmed(), c).trimmed() + QLatin1Char(' ') +
         cuerpo.mid(inicio, fin - inicio) + QLatin1Char(' ');
    desde = fin;
  }
  r += agregarASelect(cuerpo.mid(desde).trimmed(), c).trimmed();
  if (orden >= 0) r += QLatin1Char(' ') + sentencia.mid(orden).trimmed();
  return r;
}

namespace {

// The caller's condition as the statement's own WHERE takes it: as given,
// unless it carries the word WHERE itself.
QString filtroDelLlamador(const QString& where) {
  // CondicionSinWhere returns the trimmed text when it has no WHERE to drop, hence the comparison
  // with the trimmed input. When they are equal, the caller's text goes back with its own blanks.
  const QString sin = CondicionSinWhere(where);
  return sin == where.trimmed() ? where : QLatin1Char(' ') + sin + QLatin1Char(' ');
}

}  // namespace

// Tries three routes in order: a text containing SELECT is the statement itself and takes the
// condition; without masks, or without their file, the columns come from the table; otherwise from
// the table's mask, or again from the table when it has none. `p` is also output: it returns the
// condition as prepared and the search column where one was chosen. A refused mask returns before
// either is written.
ResultadoConsulta ArmarConsulta(PeticionConsulta& p, const FuentesConsulta& f) {
  ResultadoConsulta r;
  QString where = NormalizarWhere(p.where);
  const QString n = QString::number(p.limite);

  auto constructorColumnas = [&](QString& campoBusqueda) -> QString {
    // A statement given by the caller is returned as it is: no row limit, condition or order is
    // added to it.
    if (!p.sentenciaOpcional.isEmpty()) return p.sentenciaOpcional;
    QString c;
    if (vb::textEquals(p.sql, u"V_TA_Unidad")) {
      c = QStringLiteral("Descripcion,IdUnidad,");
      campoBusqueda = QStringLiteral("IdUnidad");
    } else if (vb::textEquals(p.sql, u"V_TA_DEPOSITO")) {
      c = QStringLiteral("Descripcion,Unidad,IdDeposito,");
      campoBusqueda = QStringLiteral("IdDeposito");
    } else if (vb::textEquals(p.sql, u"V_TA_STATUS")) {
      c = QStringLiteral("Descripcion,Tipo,CodigoEstado,");
      campoBusqueda = QStringLiteral("CodigoEstado");
    } else if (f.columnasTabla) {
      const std::optional<QStringList> cols = f.columnasTabla(p.sql);
      const bool tablaEspecial = vb::textEquals(p.sql, u"v_mv_mutuales") || vb::textEquals(p.sql, u"V_MV_TROPA_STOCK");
      // Each column goes in front, so the list comes out reversed: CODIGO, DESCRIPCION, TIPO gives
      // "TIPO,DESCRIPCION,CODIGO,". The search column is the first one taken, CODIGO, until a
      // DESCRIPCION, NOMBRE or DETALLE replaces it; the last of those wins.
      for (const QString& col : cols.value_or(QStringList())) {
        if (vb::textEquals(col, u"ID") || vb::textEquals(col, u"FECHAHORA_MODIFICACION") ||
            vb::textEquals(col, u"FECHAHORA_GRABACION")) {
          // ID and the two FECHAHORA columns are left out of the list, except for these two
          // tables, where each is included and takes over as the search column.
          if (tablaEspecial) {
            c = col + QLatin1Char(',') + c;
            campoBusqueda = col;
          }
        } else if (vb::textEquals(col, u"DESCRIPCION") || vb::textEquals(col, u"NOMBRE") ||
                   vb::textEquals(col, u"DETALLE")) {
          c = col + QLatin1Char(',') + c;
          campoBusqueda = col;
        } else {
          const bool vacia = recortar(c).isEmpty();
          c = col + QLatin1Char(',') + c;
          if (vacia) campoBusqueda = col;
        }
      }
    }
    // A list built above ends in a comma, which is chopped here. When no columns are known,
    // everything is selected instead, and the ORDER BY below depends on whether a search column
    // was already set.
    if (QString(c).remove(QLatin1Char(' ')).isEmpty()) c = QStringLiteral(" * ");
    else c.chop(1);
    const QString filtro = QLatin1Char(' ') + filtroDelLlamador(where);
    QString s = QStringLiteral("SELECT TOP ") + n + QLatin1Char(' ') + c + QStringLiteral(" FROM ") + p.sql;
    if (!recortar(filtro).isEmpty()) s += QStringLiteral(" WHERE ");
    s += filtro;
    // Without a search column there is nothing to order by.
    if (!recortar(campoBusqueda).isEmpty()) s += QStringLiteral(" ORDER BY ") + campoBusqueda;
    return s;
  };

  if (contiene(p.sql, QStringLiteral("SELECT"))) {
    // The lookbehind spares a longer name that merely ends in V_MA_ARTICULOS, and a schema prefix
    // before the name stays. Nothing is swapped when the statement mentions Stk_Stock_UDKG.
    QString s = p.sql;
    if (contiene(s, QStringLiteral("V_MA_ARTICULOS")) && !contiene(s, QStringLiteral("Stk_Stock_UDKG")))
      s.replace(QRegularExpression(QStringLiteral("(?<![A-Za-z0-9_])V_MA_ARTICULOS"),
                                   QRegularExpression::CaseInsensitiveOption),
                QStringLiteral("VT_MA_ARTICULOS"));
    if (!QString(where).remove(QLatin1Char(' ')).isEmpty()) {
      // AgregarCondicion drops the word again, so the statement does not depend on it, but the
      // copy left in `p.where` at the end keeps it.
      if (!contiene(where, QStringLiteral("WHERE"))) where = QStringLiteral(" WHERE ") + where;
      s = AgregarCondicion(s, where);
    }
    r.sentencia = s;
  } else if (!p.usarMascaras || !f.archivoMascarasExiste) {
    // A missing mask file falls back to the table's own columns.
    r.sentencia = constructorColumnas(p.campoBusqueda);
  } else {
    const std::optional<MascaraEncontrada> m = f.buscarMascara ? f.buscarMascara(p.sql) : std::nullopt;
    if (!m) {
      r.sentencia = constructorColumnas(p.campoBusqueda);
    } else {
      QString t = m->tabla, c = m->campos, fl = m->filtro;
      QString campoBusqueda = p.campoBusqueda;
      // Table, columns and filter enter the statement as SQL text, not as quoted literals, so each
      // must pass its check first. The first failure is the one reported, and no statement is
      // built.
      QString motivo;
      if (!EsIdentificadorSQL(t)) motivo = QStringLiteral("tabla '%1': no es un nombre").arg(t);
      else if (!EsListaColumnas(c)) motivo = QStringLiteral("columnas '%1': no es una lista de nombres").arg(c);
      else if (QString porque; !EsFiltroSeguro(fl, &porque)) motivo = QStringLiteral("filtro '%1': %2").arg(fl, porque);
      else if (campoBusqueda.isEmpty() && !c.contains(QLatin1Char(',')))
        motivo = QStringLiteral("columnas '%1': una sola columna y ningun campo de busqueda").arg(c);
      if (!motivo.isEmpty()) {
        r.mostrarVentana = false;
        r.motivoRechazo = QStringLiteral("Mascara de ") + p.sql + QStringLiteral(" rechazada, ") + motivo;
        return r;
      }
      // "DESCRIPCION,IDARTICULO" makes DESCRIPCION the search column. A comma is sure to be there,
      // because a list without one and without a search column was refused above.
      if (campoBusqueda.isEmpty()) campoBusqueda = c.left(c.indexOf(QLatin1Char(',')));
      // Precedence of filters: the mask's own, then the caller's condition, and the defaults below
      // only when both are empty. A caller's condition is therefore not applied when the mask has
      // a filter.
      if (fl.isEmpty() && !QString(where).remove(QLatin1Char(' ')).isEmpty()) fl = filtroDelLlamador(where);
      if (vb::textEquals(t, u"VT_PROVEEDORES") || vb::textEquals(t, u"VT_CLIENTES")) {
        if (fl.isEmpty()) fl = QStringLiteral("Dada_De_Baja = 0");
      } else if (vb::textEquals(t, u"V_MA_ARTICULOS")) {
        t = QStringLiteral("VT_MA_ARTICULOS");
        if (fl.isEmpty()) fl = QStringLiteral("SUSPENDIDO = 0");
      }
      QString s;
      if (!campoBusqueda.isEmpty()) {
        s = QStringLiteral("SELECT TOP ") + n + QLatin1Char(' ') + c + QStringLiteral(" FROM ") + t +
            QStringLiteral("  with(nolock) ");
        if (!recortar(fl).isEmpty()) s += QStringLiteral(" WHERE ") + fl;
        s += QStringLiteral(" ORDER BY ") + campoBusqueda;
      } else {
        s = QStringLiteral("SELECT TOP ") + n + QLatin1Char(' ') + c + QStringLiteral(" FROM ") + t +
            QStringLiteral(" with(nolock) ");
        if (!recortar(fl).isEmpty()) s += QStringLiteral(" WHERE ") + fl;
      }
      p.campoBusqueda = campoBusqueda;
      r.sentencia = s;
    }
  }
  p.where = where;
  // Looks for the words anywhere in the text, so an ORDER BY inside a subquery also counts as an
  // order.
  r.ordenarPorLwv = !contiene(r.sentencia, QStringLiteral("ORDER BY"));
  return r;
}

// ---------------------------------------------------------------- windows

QString TablaDeSentencia(const QString& sql) {
  // The blank added gives a name that stands last something to end at: "SELECT a FROM T" yields
  // "T". Without any "from" the result is an empty string.
  const QString s = sql + QLatin1Char(' ');
  const qsizetype p = s.indexOf(QStringLiteral("from"), 0, Qt::CaseInsensitive);
  if (p < 0) return QString();
  // The word after "from": blanks between them are skipped.
  qsizetype a = p + 4;
  while (a < s.size() && s.at(a) == QLatin1Char(' ')) ++a;
  qsizetype q = s.indexOf(QLatin1Char(' '), a);
  if (q < 0) q = s.size();
  return recortar(s.mid(a, q - a));
}

QString LiteralTexto(const QString& texto, bool unicode) {
  // A literal without N passes through the server's code page, so a text with characters outside
  // Windows-1252 gets the N even for a column that is not Unicode.
  const QString literal = data::SQLValue(texto);
  return unicode || !plat::isCp1252(texto) ? QLatin1Char('N') + literal : literal;
}

bool EsTipoUnicode(int tipoAdo) {
  return tipoAdo == ado::adWChar || tipoAdo == ado::adVarWChar || tipoAdo == ado::adLongVarWChar || tipoAdo == ado::adBSTR;
}

BusquedaServidor SentenciaF5(const QString& sql, const QString& campo, const QString& texto, bool modoContiene,
                             bool columnaUnicode) {
  BusquedaServidor r;
  QString cabeza;
  partirCola(sql, &cabeza, &r.sqlOrden);
  r.sqlBase = cabeza;
  // The field is qualified when the head qualifies names with one of these tables. With both
  // present v_ma_articulos wins, because it is tested last.
  QString prefijo;
  if (contiene(cabeza, QStringLiteral("stk_ma_articulos."))) prefijo = QStringLiteral("stk_ma_articulos.");
  if (contiene(cabeza, QStringLiteral("v_ma_articulos."))) prefijo = QStringLiteral("v_ma_articulos.");
  QString patron;
  // The two modes treat wildcards differently. Containing "juan perez" searches "%juan%perez%",
  // the words in that order with anything between; otherwise "a*b" searches "a%b%", anchored at
  // the start. `textoCaja` keeps the text as typed in the first mode and with "%" for "*" in the
  // second.
  if (modoContiene) {
    r.textoCaja = texto;
    patron = QLatin1Char('%') + QString(texto).replace(QLatin1Char(' '), QLatin1Char('%')) + QLatin1Char('%');
  } else {
    r.textoCaja = QString(texto).replace(QLatin1Char('*'), QLatin1Char('%'));
    patron = r.textoCaja + QLatin1Char('%');
  }
  QString base = cabeza;
  const QString conector = envolverWhere(base) ? QStringLiteral(" and ") : QStringLiteral(" where ");
  r.sql = base + conector + prefijo + campo + QStringLiteral(" LIKE ") + LiteralTexto(patron, columnaUnicode) +
          QLatin1Char(' ') + r.sqlOrden;
  // Replaces the head stored above: the base returned is the whole new statement, its order
  // included. A search built on it adds its condition to this one, since envolverWhere keeps the
  // earlier condition in parentheses.
  r.sqlBase = r.sql;
  return r;
}

BusquedaServidor SentenciaF5Arbol(const QString& sql, const QString& sqlBase, const QString& texto, bool columnaUnicode) {
  BusquedaServidor r;
  // `sqlBase` serves as the head only while `sql` has no top-level ORDER BY. Once it has one, both
  // head and tail are cut from `sql` and `sqlBase` is not used.
  QString cabeza = sqlBase;
  QList<Palabra> ps;
  escanear(sql, &ps);
  if (buscarNivelCero(ps, QStringLiteral("ORDER"), QStringLiteral("BY")) >= 0) partirCola(sql, &cabeza, &r.sqlOrden);
  const QString conector = envolverWhere(cabeza) ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ");
  r.sql = cabeza + conector + QStringLiteral("Descripcion LIKE ") +
          LiteralTexto(QLatin1Char('%') + texto + QLatin1Char('%'), columnaUnicode) + QLatin1Char(' ') + r.sqlOrden;
  r.sqlBase = r.sql;
  return r;
}

QString SentenciaOrdenFecha(const QString& sql, const QString& columna) {
  // A statement that already contains "order" comes back as given. Otherwise the order is
  // ascending, but for the one column below, which sorts descending.
  if (contiene(sql, QStringLiteral("order"))) return sql;
  QString s = sql + QStringLiteral(" order by ") + columna;
  if (vb::textEquals(columna, u"fechahorafinromaneo")) s += QStringLiteral(" desc ");
  return s;
}

QString SentenciaFaltante(const QDateTime& cuando, const QString& idArticulo, const QString& descripcion,
                          const QString& usuario) {
  // The date is written yyyyMMdd without separators, a form SQL Server reads the same way under
  // any language or date-format setting.
  return QStringLiteral("INSERT INTO V_MV_FALTANTES (FechaHora, IdArticulo, Descripcion, Usuario) VALUES (") +
         data::SQLValue(cuando.toString(QStringLiteral("yyyyMMdd HH:mm:ss"))) + QStringLiteral(", ") +
         data::SQLValue(idArticulo) + QStringLiteral(", ") + data::SQLValue(descripcion) + QStringLiteral(", ") +
         data::SQLValue(usuario) + QLatin1Char(')');
}

// The comparison uses the trimmed name, but the name handed on is the one given. Clients and
// suppliers share a program and differ only in its parameter, "1" or "0"; a table not listed goes
// to ZQ_TABLAS with its own name.
ProgramaTabla ProgramaNuevo(const QString& tabla) {
  const QString t = recortar(tabla);
  if (vb::textEquals(t, u"V_TA_RUBROS") || vb::textEquals(t, u"V_TA_UNIDAD")) return {QStringLiteral("ZQ_TABLAS"), tabla};
  if (vb::textEquals(t, u"VT_CLIENTES")) return {QStringLiteral("ZQ_CLIENTES"), QStringLiteral("1")};
  if (vb::textEquals(t, u"VT_PROVEEDORES")) return {QStringLiteral("ZQ_CLIENTES"), QStringLiteral("0")};
  if (vb::textEquals(t, u"V_TA_Tecnicos")) return {QStringLiteral("ZQ_TECNICOS"), QString()};
  if (vb::textEquals(t, u"V_TA_VENDEDORES")) return {QStringLiteral("ZQ_VENDEDORES"), QString()};
  if (vb::textEquals(t, u"V_MA_ARTICULOS") || vb::textEquals(t, u"VT_MA_ARTICULOS"))
    return {QStringLiteral("ZQ_ARTICULOS"), QString()};
  return {QStringLiteral("ZQ_TABLAS"), tabla};
}

// Level 4 takes whatever is left. With puntoPedido 10, a stock of 12 gives 2, 8 gives 3 and
// exactly 10 gives 4; with puntoPedido 0, a stock of 5 gives 1 and 0 gives 4.
int NivelStock(double puntoPedido, double stock) {
  if (puntoPedido == 0 && stock > 0) return 1;
  if (puntoPedido > 0 && stock > puntoPedido) return 2;
  if (puntoPedido > 0 && stock < puntoPedido) return 3;
  return 4;
}

// ---------------------------------------------------------------- paging

FormaSelect AnalizarSelect(const QString& sql) {
  // Each early return leaves `paginable` false, so callers must test it before using the
  // positions. `finPrefijo` ends SELECT with its DISTINCT or ALL, and `finTop` ends the TOP clause
  // or equals `finPrefijo` without one. "SELECT DISTINCT TOP 50 a FROM t" gives 15, 22 and a `top`
  // of 50.
  FormaSelect f;
  QList<Palabra> ps;
  bool sep = false;
  if (!escanear(sql, &ps, &sep) || sep || ps.isEmpty()) return f;
  // A plain SELECT: first word SELECT at the very start (blanks aside), no
  // set operator joining another SELECT at the top level.
  if (ps[0].texto != QLatin1String("SELECT") || !recortar(sql.left(ps[0].pos)).trimmed().isEmpty()) return f;
  for (const Palabra& p : ps)
    if (p.nivel == 0 && (p.texto == QLatin1String("UNION") || p.texto == QLatin1String("EXCEPT") ||
                         p.texto == QLatin1String("INTERSECT") || p.texto == QLatin1String("INTO")))
      return f;
  qsizetype k = 1;
  f.finPrefijo = ps[0].fin;
  // The word list leaves out literals, bracketed names and symbols, so two neighbours in it may
  // have something between them; the text between is checked to be blank.
  if (k < ps.size() && (ps[k].texto == QLatin1String("DISTINCT") || ps[k].texto == QLatin1String("ALL")) &&
      recortar(sql.mid(f.finPrefijo, ps[k].pos - f.finPrefijo)).trimmed().isEmpty()) {
    f.finPrefijo = ps[k].fin;
    ++k;
  }
  f.finTop = f.finPrefijo;
  if (k < ps.size() && ps[k].texto == QLatin1String("TOP") &&
      sql.mid(f.finPrefijo, ps[k].pos - f.finPrefijo).trimmed().isEmpty()) {
    // Only TOP followed by a whole number (maybe in parentheses).
    static const QRegularExpression re(QStringLiteral("^\\s*TOP\\s*(\\(\\s*(\\d+)\\s*\\)|(\\d+))"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(sql.mid(f.finPrefijo));
    if (!m.hasMatch()) return f;
    const QString digitos = m.captured(2).isEmpty() ? m.captured(3) : m.captured(2);
    bool ok = false;
    const long n = digitos.toLong(&ok);
    if (!ok) return f;
    const qsizetype fin = f.finPrefijo + m.capturedLength(0);
    // TOP n PERCENT or WITH TIES cannot be limited further.
    static const QRegularExpression sigue(QStringLiteral("^\\s*(PERCENT|WITH\\s+TIES)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (sigue.match(sql.mid(fin)).hasMatch()) return f;
    f.top = n;
    f.finTop = fin;
  }
  f.paginable = true;
  return f;
}

bool TieneOrdenPropio(const QString& sql) {
  QList<Palabra> ps;
  escanear(sql, &ps);
  return buscarNivelCero(ps, QStringLiteral("ORDER"), QStringLiteral("BY")) >= 0;
}

namespace {

// The statement without its top-level ORDER BY tail.
QString sinOrden(const QString& sql) {
  // Unlike partirCola, this keeps a GROUP BY. The result is an exact beginning of `sql`, blanks
  // included, and callers rely on that: they get the order back as sql.mid(interior.size()).
  QList<Palabra> ps;
  escanear(sql, &ps);
  const qsizetype p = buscarNivelCero(ps, QStringLiteral("ORDER"), QStringLiteral("BY"));
  return p < 0 ? sql : sql.left(p);
}

}  // namespace

// `columna` is a position counted from 1, and an order already there is replaced: "SELECT a, b
// FROM t ORDER BY a" with 2 and `descendente` gives "SELECT a, b FROM t ORDER BY 2 DESC".
QString ConOrden(const QString& sql, int columna, bool descendente) {
  QString s = sinOrden(sql);
  while (s.endsWith(QLatin1Char(' '))) s.chop(1);
  return s + QStringLiteral(" ORDER BY ") + QString::number(columna) + (descendente ? QStringLiteral(" DESC") : QString());
}

// Rows that tie in an order may come back in a different sequence on each run, so pages read
// separately could repeat or skip some. More columns settle the ties: "ORDER BY NOMBRE DESC" with
// the names CODIGO, NOMBRE and the columns 1, 2 becomes "ORDER BY NOMBRE DESC, 1".
QString ConDesempate(const QString& sql, const QList<int>& columnas, const QStringList& nombres) {
  const QString interior = sinOrden(sql);
  const QString orden = sql.mid(interior.size());
  static const QRegularExpression cabeza(QStringLiteral("^\\s*ORDER\\s+BY\\s+"), QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression item(
      QStringLiteral("^\\s*(\\d+|\\[([^\\]]+)\\]|([A-Za-z_@#][A-Za-z0-9_@#$]*))(\\s+(ASC|DESC))?\\s*$"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = cabeza.match(orden);
  if (!m.hasMatch()) return sql;
  // The columns the order already names.
  QList<int> nombradas;
  for (const QString& parte : orden.mid(m.capturedLength()).split(QLatin1Char(','))) {
    const QRegularExpressionMatch i = item.match(parte);
    // An item that is an expression or a qualified name cannot be matched to a position. The
    // statement is then returned unchanged, ties included, because SQL Server refuses an order
    // that lists a column twice.
    if (!i.hasMatch()) return sql;
    const QString nombre = i.captured(2).isEmpty() ? i.captured(3) : i.captured(2);
    if (nombre.isEmpty()) {
      nombradas << i.captured(1).toInt();
      continue;
    }
    // A name that is not a column (an alias of the table's own) is left
    // alone: a column of that name is not added again.
    for (int k = 0; k < nombres.size(); ++k)
      if (nombres[k].compare(nombre, Qt::CaseInsensitive) == 0) nombradas << k + 1;
  }
  QString r = sql;
  // Positions outside the result are skipped, and each one added is noted, so a repeat within
  // `columnas` is not added again.
  for (const int c : columnas)
    if (c >= 1 && c <= nombres.size() && !nombradas.contains(c)) {
      r += QStringLiteral(", ") + QString::number(c);
      nombradas << c;
    }
  return r;
}

// SQL Server cannot order by text, ntext or image columns, which come as the long types; the plain
// binary types are left out as well.
bool EsTipoOrdenable(int tipo) {
  return tipo != ado::adLongVarChar && tipo != ado::adLongVarWChar && tipo != ado::adLongVarBinary &&
         tipo != ado::adBinary && tipo != ado::adVarBinary;
}

// For a text column the result holds a top-level OR without parentheses around it, so whoever
// joins it to another condition with AND has to wrap it first.
QString CondicionEmpiezaCon(const QString& columnaSql, const QString& prefijo, bool unicode, bool texto) {
  // The prefix taken literally: wildcards as one-character sets.
  QString literal;
  // "50%" becomes "50[%]", and the "%" added later is then the only wildcard, so the pattern finds
  // texts that begin with "50%" and not all that begin with 50.
  for (const QChar c : prefijo.trimmed()) {
    if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('['))
      literal += QLatin1Char('[') + QString(c) + QLatin1Char(']');
    else literal += c;
  }
  // A blank prefix begins any value, so the condition is true for each row, nulls included; a LIKE
  // '%' would leave the nulls out.
  if (literal.isEmpty()) return QStringLiteral("1 = 1");
  const QString patron = LiteralTexto(literal + QLatin1Char('%'), unicode);
  // A number is compared as its text, without blanks.
  if (!texto) return QStringLiteral("LTRIM(CAST(") + columnaSql + QStringLiteral(" AS VARCHAR(60))) LIKE ") + patron;
  // The window compares texts without their leading blanks (codes are kept
  // right-aligned). Texts that begin with a blank sort from the blank to
  // "!": both branches are ranges of the column's own order, which an index
  // on the column serves; without one the server reads every row once,
  // and the upper end comes first: most texts are past it, and one
  // comparison tells.
  return columnaSql + QStringLiteral(" LIKE ") + patron + QStringLiteral(" OR (") + columnaSql +
         QStringLiteral(" < '!' AND ") + columnaSql + QStringLiteral(" >= ' ' AND LTRIM(") + columnaSql +
         QStringLiteral(") LIKE ") + patron + QLatin1Char(')');
}

namespace {

// A string of decimal digits plus one ("129" -> "130", "99" -> "100").
QString masUno(QString digitos) {
  // The carry runs from the right and stops at the first digit that is not 9. A string of nines
  // leaves the loop as zeros and grows by one digit, which callers that put a decimal point back
  // must allow for.
  for (qsizetype i = digitos.size() - 1; i >= 0; --i) {
    if (digitos[i] != QLatin1Char('9')) {
      digitos[i] = QChar(digitos[i].unicode() + 1);
      return digitos;
    }
    digitos[i] = QLatin1Char('0');
  }
  return QLatin1Char('1') + digitos;
}

// Digits beyond which a double no longer shows every one of them: the
// ranges stop there.
constexpr qsizetype kDigitosNumero = 15;

}  // namespace

// Turns the typed digits into ranges of the number itself, with no conversion to text: "12" gives
// 12 up to 13, 120 up to 130, 1200 up to 1300 and so on to 15 digits, upper ends excluded. It
// returns nullopt for a text that is not a plain decimal number, has a needless leading zero or
// has more than 15 digits, and the caller needs another way to ask then.
std::optional<QString> CondicionNumeroEmpiezaCon(const QString& columna, const QString& prefijo) {
  static const QRegularExpression forma(QStringLiteral("^(-?)([0-9]+)(?:(\\.)([0-9]*))?$"));
  const QRegularExpressionMatch m = forma.match(prefijo.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  const bool negativo = !m.captured(1).isEmpty();
  const QString entera = m.captured(2);
  const bool punto = !m.captured(3).isEmpty();
  const QString fraccion = m.captured(4);
  // A number's text has no leading zero but that of "0" and "0.x".
  if (entera.size() > 1 && entera.startsWith(QLatin1Char('0'))) return std::nullopt;
  if (entera.size() + fraccion.size() > kDigitosNumero) return std::nullopt;
  // Each range [desde, hasta) of the magnitude, and a value its text shows
  // without the typed point or zeros (so that it does not begin with them).
  QList<std::pair<QString, QString>> rangos;
  QString excluido;
  if (punto) {
    // One range: the whole part as typed, the decimals from the typed ones
    // to the next in their last place ("12." is above 12, "1.50" from 1.50).
    const QString desde = entera + QLatin1Char('.') + (fraccion.isEmpty() ? QStringLiteral("0") : fraccion);
    const QString siguiente = masUno(entera + fraccion);
    // The point goes back by counting the decimals from the right, since the carry may have
    // lengthened the number: "9.9" is 99, then 100, and with one decimal "10.0".
    const qsizetype enteros = siguiente.size() - fraccion.size();
    const QString hasta = fraccion.isEmpty() ? siguiente : siguiente.left(enteros) + QLatin1Char('.') + siguiente.mid(enteros);
    rangos << std::pair{desde, hasta};
    // "1.50" searches from 1.50 up to 1.51, but the value 1.5 prints as "1.5" and does not begin
    // with what was typed, so it is excluded while 1.501 stays. In the same way "12." leaves out
    // 12 itself.
    if (fraccion.isEmpty() || fraccion.endsWith(QLatin1Char('0'))) excluido = desde;
  } else if (entera == QLatin1String("0")) {
    // No digit can follow a leading zero, only a point, so the single range from 0 up to 1 is
    // enough and the widening below is not used.
    rangos << std::pair{QStringLiteral("0"), QStringLiteral("1")};
    // "-0" begins only the texts of negative values above -1.
    if (negativo) excluido = QStringLiteral("0");
  } else {
    // The whole part begins with the digits: the same digits followed by
    // any k more, up to what a double still shows.
    for (QString desde = entera, hasta = masUno(entera); desde.size() <= kDigitosNumero;
         desde += QLatin1Char('0'), hasta += QLatin1Char('0'))
      rangos << std::pair{desde, hasta};
  }
  QStringList partes;
  // The ranges are magnitudes, and a negative number moves away from zero downwards, so the
  // comparisons turn round: "-12" gives "<= -12 AND > -13", which includes -12.5 and leaves out
  // -13.
  for (const auto& [desde, hasta] : rangos) {
    if (negativo)
      partes << QLatin1Char('(') + columna + QStringLiteral(" <= -") + desde + QStringLiteral(" AND ") + columna +
                    QStringLiteral(" > -") + hasta + QLatin1Char(')');
    else
      partes << QLatin1Char('(') + columna + QStringLiteral(" >= ") + desde + QStringLiteral(" AND ") + columna +
                    QStringLiteral(" < ") + hasta + QLatin1Char(')');
  }
  // Whichever branch ran, the result is one parenthesised group, so it can be joined to another
  // condition as it stands, unlike that of CondicionEmpiezaCon.
  QString r = partes.size() == 1 ? partes.first() : QLatin1Char('(') + partes.join(QStringLiteral(" OR ")) + QLatin1Char(')');
  if (!excluido.isEmpty())
    r = QLatin1Char('(') + r + QStringLiteral(" AND ") + columna + QStringLiteral(" <> ") +
        (negativo && excluido != QLatin1String("0") ? QStringLiteral("-") : QString()) + excluido + QLatin1Char(')');
  return r;
}

QString SentenciaHayCoincidencia(const QString& sql, const QString& nombreColumna, const QString& prefijo, bool unicode) {
  // A derived table keeps its ORDER BY only under its own TOP.
  const FormaSelect f = AnalizarSelect(sql);
  const QString interior = f.top ? sql : sinOrden(sql);
  QString nombre = nombreColumna;
  // A closing bracket inside a name is written twice, so that "a]b" becomes [a]]b] and stays one
  // name.
  nombre.replace(QLatin1Char(']'), QStringLiteral("]]"));
  const QString columna = QStringLiteral("zq_busqueda.[") + nombre + QLatin1Char(']');
  // At most one row comes back, and its presence is the answer; the selected 1 carries no meaning.
  // Being nested, the statement must give each of its columns a distinct name, or the server
  // refuses it.
  return QStringLiteral("SELECT TOP 1 1 AS HAY FROM (") + interior + QStringLiteral(") zq_busqueda WHERE ") +
         CondicionEmpiezaCon(columna, prefijo, unicode);
}

// The order can go because it does not change how many rows there are, and a nested statement may
// not keep it. A statement with its own TOP and an order must not come here: the nesting would
// carry a TOP without the order that chose its rows.
QString SentenciaCuenta(const QString& sql) {
  return QStringLiteral("SELECT COUNT(*) AS FILAS FROM (") + sinOrden(sql) + QStringLiteral(") zq_filas");
}

// `desde` counts rows from 0: 400 and 200 give "OFFSET 400 ROWS FETCH NEXT 200 ROWS ONLY", the
// third page of 200. SQL Server accepts this only straight after an ORDER BY and not together with
// TOP, so `sql` must end with its order and have no limit.
QString SentenciaPagina(const QString& sql, qsizetype desde, int filas) {
  QString s = sql;
  while (s.endsWith(QLatin1Char(' '))) s.chop(1);
  return s + QStringLiteral(" OFFSET ") + QString::number(desde) + QStringLiteral(" ROWS FETCH NEXT ") +
         QString::number(filas) + QStringLiteral(" ROWS ONLY");
}

// Flips each item: "ORDER BY a, b DESC" becomes "ORDER BY a DESC, b ASC". Read from its start, the
// result gives the original's rows from the end backwards, exactly so only when the order leaves
// no ties. It returns an empty string when there is no order or an item is not a plain name or
// position.
QString OrdenInverso(const QString& sql) {
  const QString interior = sinOrden(sql);
  const QString orden = sql.mid(interior.size()).trimmed();
  static const QRegularExpression cabeza(QStringLiteral("^ORDER\\s+BY\\s+"), QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression item(QStringLiteral(
                                           "^\\s*(\\d+|\\[[^\\]]+\\]|[A-Za-z_@#][A-Za-z0-9_@#$]*)(\\s+(ASC|DESC))?\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = cabeza.match(orden);
  if (!m.hasMatch()) return QString();
  QStringList items;
  for (const QString& parte : orden.mid(m.capturedLength()).split(QLatin1Char(','))) {
    const QRegularExpressionMatch i = item.match(parte);
    if (!i.hasMatch()) return QString();
    const bool desc = i.captured(3).compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
    items << i.captured(1) + (desc ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
  }
  QString r = interior;
  while (r.endsWith(QLatin1Char(' '))) r.chop(1);
  return r + QStringLiteral(" ORDER BY ") + items.join(QStringLiteral(", "));
}

// Looks only at the first item and turns it into a column counted from 0, while SQL counts from 1:
// "ORDER BY 2 DESC, 1" gives column 1, descending. An expression, a position out of range or a
// name not among `columnas` gives nullopt.
std::optional<ItemOrden> PrimerOrden(const QString& sql, const QStringList& columnas) {
  const QString orden = sql.mid(sinOrden(sql).size()).trimmed();
  static const QRegularExpression re(
      QStringLiteral("^ORDER\\s+BY\\s+(\\d+|\\[([^\\]]+)\\]|([A-Za-z_@#][A-Za-z0-9_@#$]*))(\\s+(ASC|DESC))?\\s*(,|$)"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = re.match(orden);
  if (!m.hasMatch()) return std::nullopt;
  ItemOrden r;
  r.descendente = m.captured(5).compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
  const QString nombre = m.captured(2).isEmpty() ? m.captured(3) : m.captured(2);
  if (nombre.isEmpty()) {
    r.columna = m.captured(1).toInt() - 1;
    if (r.columna < 0 || r.columna >= columnas.size()) return std::nullopt;
    return r;
  }
  for (int i = 0; i < columnas.size(); ++i)
    if (columnas[i].compare(nombre, Qt::CaseInsensitive) == 0) {
      r.columna = i;
      return r;
    }
  return std::nullopt;
}

bool EsTipoNumero(int tipo) {
  static const QList<int> numericos = {ado::adSmallInt, ado::adInteger, ado::adSingle,  ado::adDouble,
                                       ado::adCurrency, ado::adDecimal, ado::adTinyInt, ado::adUnsignedTinyInt,
                                       ado::adBigInt,   ado::adNumeric};
  return numericos.contains(tipo);
}

// A number goes into the SQL unquoted, so its text must first match a plain numeric form. "12,5"
// or the empty text of a null gives nullopt, as does a type that is neither number nor text, such
// as a date.
std::optional<QString> LiteralValor(const QVariant& v, int tipo) {
  static const QList<int> textos = {ado::adChar,     ado::adVarChar,      ado::adLongVarChar, ado::adWChar,
                                    ado::adVarWChar, ado::adLongVarWChar, ado::adBSTR};
  if (EsTipoNumero(tipo)) {
    static const QRegularExpression numero(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?([eE][-+]?[0-9]+)?$"));
    const QString t = v.toString().trimmed();
    if (!numero.match(t).hasMatch()) return std::nullopt;
    return t;
  }
  if (textos.contains(tipo)) return LiteralTexto(v.toString(), EsTipoUnicode(tipo));
  return std::nullopt;
}

// The prefix is the alias that SentenciaFilasDonde gives the nested statement, so a condition
// written with this name is valid only where that alias exists.
QString ColumnaFilas(const QString& nombre) {
  QString n = nombre;
  n.replace(QLatin1Char(']'), QStringLiteral("]]"));
  return QStringLiteral("zq_filas.[") + n + QLatin1Char(']');
}

QString SinOrden(const QString& sql) { return sinOrden(sql); }

// Nests the statement without its order, filters outside it and repeats the order there. "SELECT
// CODIGO, NOMBRE FROM t ORDER BY 2 DESC" ends as "... zq_filas WHERE (the condition) ORDER BY
// zq_filas.[NOMBRE] DESC". It returns an empty string for a statement that cannot be paged, has
// its own TOP, or has an order that cannot be expressed through the result's columns.
QString SentenciaFilasDonde(const QString& sql, const QString& condicion, const QStringList& columnas,
                            const QString& seleccion, bool conOrden) {
  const FormaSelect f = AnalizarSelect(sql);
  if (!f.paginable || f.top) return QString();
  const QString interior = sinOrden(sql);
  const QString orden = sql.mid(interior.size()).trimmed();
  // The order repeated outside, each item by the nested column's name:
  // ORDER BY item [ASC|DESC], ..., each item a position or a column name.
  QStringList items;
  if (!orden.isEmpty()) {
    static const QRegularExpression cabeza(QStringLiteral("^ORDER\\s+BY\\s+"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression item(
        QStringLiteral("^\\s*(\\d+|\\[([^\\]]+)\\]|([A-Za-z_@#][A-Za-z0-9_@#$]*))(\\s+(ASC|DESC))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = cabeza.match(orden);
    if (!m.hasMatch()) return QString();
    for (const QString& parte : orden.mid(m.capturedLength()).split(QLatin1Char(','))) {
      const QRegularExpressionMatch i = item.match(parte);
      if (!i.hasMatch()) return QString();
      QString nombre = i.captured(2).isEmpty() ? i.captured(3) : i.captured(2);
      if (nombre.isEmpty()) {
        // A position would count in the outer `seleccion`, which may list other columns than the
        // nested statement, so it is changed into the column's name.
        const int n = i.captured(1).toInt();
        if (n < 1 || n > columnas.size()) return QString();
        nombre = columnas[n - 1];
      } else {
        // From outside, only the columns of the result can be seen. An order by a table column
        // that is not selected has no name to use there, and the whole request is given up.
        qsizetype k = 0;
        while (k < columnas.size() && columnas[k].compare(nombre, Qt::CaseInsensitive) != 0) ++k;
        if (k == columnas.size()) return QString();
        nombre = columnas[k];
      }
      items << ColumnaFilas(nombre) + (i.captured(5).isEmpty() ? QString() : QLatin1Char(' ') + i.captured(5).toUpper());
    }
  }
  QString r = QStringLiteral("SELECT ") + seleccion + QStringLiteral(" FROM (") + interior +
              QStringLiteral(") zq_filas WHERE ") + condicion;
  // `conOrden` decides only whether the order is written. An order that cannot be translated has
  // already returned an empty string above, even for a caller that does not want it.
  if (conOrden && !items.isEmpty()) r += QStringLiteral(" ORDER BY ") + items.join(QStringLiteral(", "));
  return r;
}

// Swaps the row limit: "SELECT DISTINCT TOP 50 a FROM t" with 200 gives "SELECT DISTINCT TOP 200 a
// FROM t", and with nullopt "SELECT DISTINCT a FROM t". A statement that cannot be paged comes
// back unchanged, so a caller who needs the limit applied has to check that beforehand.
QString ConLimite(const QString& sql, std::optional<long> top) {
  const FormaSelect f = AnalizarSelect(sql);
  if (!f.paginable) return sql;
  const QString clausula = top ? QStringLiteral(" TOP ") + QString::number(*top) : QString();
  QString resto = sql.mid(f.finTop);
  // Keeps the number apart from what follows: "SELECT*FROM t" has no blank there and would
  // otherwise become "TOP 200*FROM t".
  if (!resto.startsWith(QLatin1Char(' '))) resto.prepend(QLatin1Char(' '));
  return sql.left(f.finPrefijo) + clausula + resto;
}

}  // namespace lookup
