/*
 * Turns names, values and conditions into the strings a database layer needs, and takes connection
 * strings apart again. Nothing here opens a connection or runs a statement: results depend on the
 * arguments, and the static regular expressions are constant. Values entering a connection string
 * pass through one of two escaping functions whose output the attribute scanner can undo, so
 * writer and reader must change together. Lookup values go in as doubled-quote text, as a
 * reformatted number, or as a literal whose shape was checked first; table names, field names and
 * conditions go in verbatim. Unusable input throws ErrorArgumento instead of producing a broken
 * statement.
 */
#include "data/sqltexto.h"

#include "data/vbtexto.h"
#include "platform/lineaqxerr.h"
#include "platform/regional.h"
#include "platform/vb.h"

#include <QRegularExpression>

namespace data {

namespace vb = plat::vb;

// ------------------------------------------------------------ connection strings

namespace {

// The value a}b becomes {a}}b}. AtributoConexion folds the doubled brace back into one, so the
// closing brace is the first one not followed by another.
QString Llaves(const QString& value) {
  QString v = value;
  v.replace(QLatin1String("}"), QLatin1String("}}"));
  return QLatin1Char('{') + v + QLatin1Char('}');
}

// A value that the readers would take otherwise: a ";" in it, or a first
// character that opens a quote or brace or is "=" (read as a doubled "=" of
// the key).
bool LeidoDeOtroModo(const QString& value) {
  // front() needs a non-empty string, so the empty case must leave first.
  if (value.isEmpty()) return false;
  const QChar first = value.front();
  return value.contains(QLatin1Char(';')) || first == QLatin1Char('"') || first == QLatin1Char('\'') ||
         first == QLatin1Char('{') || first == QLatin1Char('=');
}

}  // namespace

QString ValorConexion(const QString& value) {
  // Edge blanks are the readers' to drop, as the provider drops them from a
  // server or database name; the rules above are judged on what is left.
  const QString leido = value.trimmed();
  // Only a braced value loses its edge blanks here: " a;b " becomes {a;b}, while " ab " is
  // returned as given and trimmed on reading.
  return LeidoDeOtroModo(leido) ? Llaves(leido) : value;
}

// Judges the untrimmed value, unlike ValorConexion: " ab" is written as { ab}, because the reader
// trims unbraced values but keeps blanks inside braces.
QString ValorConexionClave(const QString& value) {
  if (value.isEmpty()) return value;
  const bool bordes = value.front().isSpace() || value.back().isSpace();
  return bordes || LeidoDeOtroModo(value) ? Llaves(value) : value;
}

QString CadenaConexionServidor(const ParametrosConexion& p) {
  // For Oracle, servidor serves only as the mark: the data source is dbName, and neither the
  // time-out nor p.extended is added.
  if (vb::inStrText(p.servidor, QStringLiteral("#")) > 0) {
    return QStringLiteral("Provider=OraOLEDB.Oracle.1;Data Source=") + ValorConexion(p.dbName) +
           QStringLiteral(";User Id=") + ValorConexion(p.usuario) + QStringLiteral(";Password=") +
           ValorConexionClave(p.password) + QStringLiteral(";");
  }
  // The blank in "Database =" does no harm to AtributoConexion, which trims each key before
  // comparing it.
  QString s = QStringLiteral("PROVIDER=") + kSQLOLEDB + QStringLiteral(";") + QStringLiteral("Server=") +
              ValorConexion(p.servidor) + QStringLiteral(";") + QStringLiteral("Database =") + ValorConexion(p.dbName) +
              QStringLiteral(";") + QStringLiteral("UId=") + ValorConexion(p.usuario) + QStringLiteral(";") +
              QStringLiteral("Pwd=") + ValorConexionClave(p.password) + QStringLiteral(";");
  if (vb::inStrText(s, QStringLiteral("Connect Timeout=")) == 0) s += QStringLiteral("Connect Timeout=5;");
  // The text so far ends in ";", so p.extended can begin directly with a key. It is not escaped
  // and must already be valid attribute text.
  return s + p.extended;
}

QString CadenaConexionApertura(const QString& connString, const ParametrosConexion& p) {
  // Trimming serves the blank test only; a given string is returned exactly as received.
  return vb::trim(connString).isEmpty() ? CadenaConexionServidor(p) : connString;
}

// cadenaId and cadenaPwd are the attribute names for user and password, written verbatim like
// proveedor and extended; only the three values are escaped.
QString CadenaConexionJet(const QString& proveedor, const QString& dbName, const QString& cadenaId, const QString& cadenaPwd,
                          const QString& usuario, const QString& password, const QString& extended) {
  return QStringLiteral("PROVIDER=") + proveedor + QStringLiteral(";") + QStringLiteral("Data Source =") +
         ValorConexion(dbName) + QStringLiteral(";") + cadenaId + QStringLiteral("=") + ValorConexion(usuario) +
         QStringLiteral(";") + cadenaPwd + QStringLiteral("=") + ValorConexionClave(password) + QStringLiteral(";") +
         extended;
}

QString ClausulaPasswordJet(const QString& password, bool delOperador) {
  // Ends in ";" so more attributes can follow, and escapes the password so that a ";" inside it
  // stays part of the value.
  return (delOperador ? QStringLiteral(" ") : QString()) + QStringLiteral("Jet OLEDB:Database Password=") +
         ValorConexionClave(password) + QStringLiteral(";");
}

// Scans left to right, one attribute per outer turn, and returns the first key that matches; later
// duplicates are not seen. Splitting at ";" alone would fail on values such as {a;b}. With
// "UId=x;Pwd={a}}b}" and key "pwd", the first turn reads UId and moves on, the second returns a}b.
std::optional<QString> AtributoConexion(const QString& connString, const QString& key) {
  const QString& s = connString;
  qsizetype i = 0;
  const qsizetype n = s.size();
  while (i < n) {
    // key up to "=" (a doubled "==" belongs to the key)
    QString k;
    while (i < n && s.at(i) != QLatin1Char(';')) {
      if (s.at(i) == QLatin1Char('=')) {
        // In "a==b=c" the doubled sign gives the key a=b, and the single one after it starts the
        // value c.
        if (i + 1 < n && s.at(i + 1) == QLatin1Char('=')) {
          k.append(QLatin1Char('='));
          i += 2;
          continue;
        }
        // Leaves i on the "=", which the test after the loop relies on. A segment that ends
        // without one keeps an empty value, so a bare key yields an empty string, not nullopt.
        break;
      }
      k.append(s.at(i++));
    }
    QString v;
    if (i < n && s.at(i) == QLatin1Char('=')) {
      ++i;
      while (i < n && s.at(i) == QLatin1Char(' ')) ++i;
      if (i < n && (s.at(i) == QLatin1Char('"') || s.at(i) == QLatin1Char('\'') || s.at(i) == QLatin1Char('{'))) {
        // A brace closes with its counterpart, a quote with the same character; q is also the
        // character whose doubling stands for itself.
        const QChar q = s.at(i) == QLatin1Char('{') ? QLatin1Char('}') : s.at(i);
        ++i;
        while (i < n) {
          if (s.at(i) == q) {
            // The doubled closer must be tested before the single one, otherwise {a}}b} would end
            // after the a.
            if (i + 1 < n && s.at(i + 1) == q) {
              v.append(q);
              i += 2;
              continue;
            }
            // Steps over the closer; whatever stands between it and the next ";" is then dropped.
            ++i;
            break;
          }
          v.append(s.at(i++));
        }
        while (i < n && s.at(i) != QLatin1Char(';')) ++i;
      } else {
        while (i < n && s.at(i) != QLatin1Char(';')) v.append(s.at(i++));
        // Only unquoted values are trimmed. Quoted and braced ones keep their blanks, which
        // ValorConexionClave depends on.
        v = v.trimmed();
      }
    }
    // Here i is at a ";" or at the end, so each turn moves forward and the outer loop finishes
    // even on empty segments such as ";;".
    if (i < n) ++i;  // the ";"
    if (k.trimmed().compare(key, Qt::CaseInsensitive) == 0) return v;
  }
  return std::nullopt;
}

bool EsProveedorOracle(const QString& provider) { return vb::inStrText(provider, QStringLiteral("ORACLE")) > 0; }

bool EsConexionOracle(const QString& connString) {
  // Goes through the parser so that only the Provider value is searched; a string without that
  // attribute counts as not Oracle.
  const auto p = AtributoConexion(connString, QStringLiteral("Provider"));
  return p && EsProveedorOracle(*p);
}

QString CadenaReconexion(const QString& connString) {
  if (vb::inStrText(connString, QStringLiteral("Connect Timeout=")) > 0) return connString;
  // The leading ";" closes a last attribute that lacks one. If the string already ends in ";", the
  // result is an empty segment, which AtributoConexion passes over.
  return connString + QStringLiteral(";Connect Timeout=5");
}

// ------------------------------------------------------------ restricted views

QString QuitaMarcas(QString sql) { return ReemplazarCI(std::move(sql), QStringLiteral("@Admin_"), QString()); }

namespace {

// Swaps a table name for its view only between listed neighbours, so " MA_CUENTAS " becomes "
// SS_MA_CUENTAS ". In the new name "_" stands before MA_CUENTAS, so a second pass does not prefix
// it again. conLlave adds the form "{NAME.".
QString Regla(QString sql, const QString& nombre, const QString& vista, bool conLlave) {
  struct Entorno {
    const char* antes;
    const char* despues;
  };
  // These pairs act as word boundaries: what precedes the name and what follows it. They are put
  // back around the view name, so the rest of the statement is unchanged.
  static const Entorno entornos[] = {{" ", " "}, {"(", " "}, {" ", "."}, {"(", "."}, {",", "."}};
  for (const auto& e : entornos) {
    const QString a = QLatin1String(e.antes), d = QLatin1String(e.despues);
    sql = ReemplazarCI(sql, a + nombre + d, a + vista + d);
  }
  if (conLlave)
    sql = ReemplazarCI(sql, QStringLiteral("{") + nombre + QStringLiteral("."),
                       QStringLiteral("{") + vista + QStringLiteral("."));
  return sql;
}

}  // namespace

QString SS_TSinonimos(const QString& sql, bool esAdmin, bool confidencialidad) {
  QString t = sql;
  if (esAdmin) return QuitaMarcas(t);
  // Leaves before any rule runs, so without confidencialidad a statement naming MV_ASIENTOS keeps
  // its other table names too, MA_CUENTAS included.
  if (vb::inStrText(t, QStringLiteral("MV_ASIENTOS")) > 0 && !confidencialidad) return QuitaMarcas(t);
  t = Regla(t, QStringLiteral("MA_CUENTAS"), QStringLiteral("SS_MA_CUENTAS"), true);
  // Any mark, even one on another table, returns MA_CUENTAS to its base name across the whole
  // statement, undoing the rule just applied.
  if (vb::inStrText(t, QStringLiteral("@admin_")) > 0) {
    t = ReemplazarCI(t, QStringLiteral("@Admin_MA_CUENTAS"), QStringLiteral("MA_CUENTAS"));
    t = ReemplazarCI(t, QStringLiteral("SS_MA_CUENTAS"), QStringLiteral("MA_CUENTAS"));
  }
  // Rules 3 and 5 skip two other programs of the suite; this program is on
  // neither list, so they always apply here.
  t = Regla(t, QStringLiteral("V_TA_DEPOSITO"), QStringLiteral("SS_V_TA_DEPOSITO"), false);
  t = Regla(t, QStringLiteral("MV_ASIENTOS"), QStringLiteral("SS_MV_ASIENTOS"), false);
  t = Regla(t, QStringLiteral("V_TA_FAMILIAS"), QStringLiteral("SS_V_TA_FAMILIAS"), false);
  t = Regla(t, QStringLiteral("V_TA_CAJAS"), QStringLiteral("SS_V_TA_CAJAS"), false);
  // Does not touch AC_CUENTASDIARIO_CCOSTO, where "_" follows the shorter name instead of a blank
  // or dot; that table has its own rule below.
  t = Regla(t, QStringLiteral("AC_CUENTASDIARIO"), QStringLiteral("SS_AC_CUENTASDIARIO"), false);
  t = Regla(t, QStringLiteral("AC_CUENTASDIARIO_CCOSTO"), QStringLiteral("SS_AC_CUENTAS_DIARIO_CCOSTO"), false);
  // Has to come last. While the mark is there, "_" precedes the name and the rules pass it by;
  // removed earlier, " @Admin_V_TA_CAJAS " would become " V_TA_CAJAS " and be rewritten.
  return QuitaMarcas(t);
}

QString PreparaSentenciaEjecucion(const QString& sql, bool esAdmin, bool confidencialidad) {
  // Both words are looked for anywhere in the text, not just at the start of a statement.
  const bool creaYBorra = vb::inStrText(sql, QStringLiteral("CREATE")) > 0 && vb::inStrText(sql, QStringLiteral("DROP")) > 0;
  if (!creaYBorra) return QuitaMarcas(sql);
  if (vb::inStrText(sql, QStringLiteral("DELETE")) > 0) return QuitaMarcas(sql);
  // One mark exempts the whole statement from rewriting, not only the table that carries it.
  if (vb::inStrText(sql, QStringLiteral("@ADMIN_")) > 0) return QuitaMarcas(sql);
  return SS_TSinonimos(sql, esAdmin, confidencialidad);
}

// Works on the caller's own string and returns that same reference, so the caller must be ready
// for an empty statement afterwards.
QString& DescartaSentenciaSQLServer(QString& sql) {
  if (vb::inStrText(sql, QStringLiteral("SET NOCOUNT")) > 0 || vb::inStrText(sql, QStringLiteral("IF NOT EXIST")) > 0)
    sql.clear();
  return sql;
}

// ------------------------------------------------------------ lookup statements

QString Comillas(const QString& s) {
  // QString::replace changes the string in place, hence the copy: d'a gives d''a and the argument
  // stays as it was.
  QString t = s;
  return t.replace(QLatin1String("'"), QLatin1String("''"));
}

bool EsLiteralSQL(const QString& text) {
  const QString t = vb::trim(text);
  if (t.isEmpty()) return false;
  if (t.compare(QStringLiteral("NULL"), Qt::CaseInsensitive) == 0) return true;
  // Accepts 12, 12., .5 and -3e10; refuses 1,5 and a lone sign, because at least one digit is
  // required.
  static const QRegularExpression numero(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
  if (numero.match(t).hasMatch()) return true;
  // An inner quote counts only when doubled: 'a''b' passes, 'a'b' does not, so the literal cannot
  // end before the last character.
  static const QRegularExpression texto(QStringLiteral(R"(^[Nn]?'([^']|'')*'$)"));
  if (texto.match(t).hasMatch()) return true;
  static const QRegularExpression fecha(QStringLiteral(R"(^#[^#']*#$)"));
  return fecha.match(t).hasMatch();
}

namespace {

// Narrower than ADONumeric. A code such as 2 is not listed here, so its value takes the Literal
// path and must already be written as a valid number.
bool EsTipoNumerico(const QVariant& tipo) { return MismoCodigo(tipo, 3) || MismoCodigo(tipo, 5) || MismoCodigo(tipo, 4); }

// The value is parsed and formatted again, so what enters the statement is the resulting number,
// not the caller's text.
QString NumeroDe(const QString& valor) { return vb::trim(plat::regional::numberToSqlText(vb::val(valor))); }

// A check, not a conversion: an accepted value comes back unchanged, outer blanks included, since
// only the test trims.
QString Literal(const QString& valor) {
  if (!EsLiteralSQL(valor)) throw ErrorArgumento{QStringLiteral("El valor buscado no es un literal SQL válido.")};
  return valor;
}

}  // namespace

// Callers read the result under the alias MAYOR. nullopt means no filter; any condition that is
// present brings a WHERE, so it must contain text.
QString SentenciaBuscaMaximo(const QString& tabla, const QString& campo, const std::optional<QString>& condicion) {
  QString s = QStringLiteral("SELECT MAX(") + campo + QStringLiteral(") AS MAYOR FROM ") + tabla;
  if (condicion) s += QStringLiteral(" WHERE ") + vb::trim(*condicion);
  return s;
}

QString SentenciaBuscaMinimo(const QString& tabla, const QString& campo, const std::optional<QString>& condicion) {
  // The alias here is MENOR, and nolock lets the query read rows that other transactions have not
  // yet committed.
  QString s = QStringLiteral("SELECT MIN(") + campo + QStringLiteral(") AS MENOR FROM ") + tabla +
              QStringLiteral("  with(nolock) ");
  if (condicion) s += QStringLiteral(" WHERE ") + vb::trim(*condicion);
  return s;
}

QString SentenciaBuscaUltimoCodigo(const QString& tabla, const QString& campo, const QString& condicion) {
  QString s = QStringLiteral("SELECT MAX(") + campo + QStringLiteral(") AS MAYOR FROM ") + tabla;
  // Takes a plain string, so blank rather than nullopt stands for no filter.
  if (!vb::trim(condicion).isEmpty()) s += QStringLiteral(" WHERE ") + condicion;
  return s;
}

// Yields a condition without the word WHERE, which the SELECT builders add. AND binds tighter than
// OR, so a condition with an OR needs its own parentheses for the zero rule to cover all of it.
QString CondicionSinCeros(const std::optional<QString>& condicion) {
  if (!condicion || condicion->isEmpty()) return QStringLiteral(" substring(ltrim(idarticulo),1,1)<>'0'");
  return *condicion + QStringLiteral(" and substring(ltrim(idarticulo),1,1)<>'0'");
}

QString SentenciaExisteEnTabla(const QString& tabla, const QString& valor, const QString& campo, const QVariant& tipodato,
                               const QString& condicion) {
  // A condition replaces the value test entirely: valor, campo and tipodato are then ignored.
  if (!condicion.isEmpty()) {
    return QStringLiteral("SELECT TOP 1 * FROM ") + tabla + QStringLiteral(" with(nolock) ") +
           (vb::inStrText(condicion, QStringLiteral(" WHERE ")) > 0 ? QStringLiteral(" ") : QStringLiteral(" WHERE ")) +
           condicion;
  }
  // Blanks are trimmed from both the column and the value, so a stored " A1 " matches "A1".
  if (MismoCodigo(tipodato, 8)) {
    return QStringLiteral("SELECT TOP 1  * FROM ") + tabla + QStringLiteral(" with(nolock)  WHERE LTRIM(RTRIM(") + campo +
           QStringLiteral(")) ='") + Comillas(vb::trim(valor)) + QStringLiteral("'");
  }
  const QString cabeza = QStringLiteral("SELECT TOP 1 * FROM ") + tabla + QStringLiteral(" with(nolock)  WHERE ") + campo +
                         QStringLiteral(" = ");
  // For code 7 the caller supplies the complete literal, delimiters included; SentenciaDatosTabla
  // instead adds the # signs itself.
  if (MismoCodigo(tipodato, 7)) return cabeza + Literal(vb::trim(valor)) + QStringLiteral(" ");
  if (EsTipoNumerico(tipodato)) return cabeza + NumeroDe(valor);
  return cabeza + Literal(valor);
}

// Differs from SentenciaExisteEnTabla in having no TOP 1, so all matching rows come back, and in
// comparing text without trimming the column or the value.
QString SentenciaExisteEnTablaST(const QString& tabla, const QString& valor, const QString& campo, const QVariant& tipodato,
                                 const QString& condicion) {
  if (!condicion.isEmpty()) {
    return QStringLiteral("SELECT * FROM ") + tabla + QStringLiteral(" with(nolock)  ") +
           (vb::inStrText(condicion, QStringLiteral(" WHERE ")) > 0 ? QStringLiteral(" ") : QStringLiteral(" WHERE ")) +
           condicion;
  }
  const QString cabeza = QStringLiteral("SELECT * FROM ") + tabla + QStringLiteral(" with(nolock)   WHERE ") + campo;
  if (MismoCodigo(tipodato, 8)) return cabeza + QStringLiteral(" ='") + Comillas(valor) + QStringLiteral("'");
  if (MismoCodigo(tipodato, 7)) return cabeza + QStringLiteral(" = ") + Literal(vb::trim(valor)) + QStringLiteral(" ");
  if (EsTipoNumerico(tipodato)) return cabeza + QStringLiteral(" = ") + NumeroDe(valor);
  return cabeza + QStringLiteral(" = ") + Literal(valor);
}

// Here the condition narrows the value test through AND instead of replacing it, so it must not
// bring its own WHERE.
QString SentenciaDatosTabla(const QString& tabla, const QString& valor, const QString& campo, const QVariant& tipodatoIn,
                            const QString& condicion, bool usaTrim) {
  QVariant tipodato = tipodatoIn;
  // Accepts the quote mark, the text type of SQLValue, as another way of writing code 8.
  if (TextoDe(tipodato) == QLatin1String("'")) tipodato = 8;
  // Begins with a blank so that AND does not run into the number or literal before it.
  const QString cola = vb::trim(condicion).isEmpty() ? QString() : QStringLiteral(" AND ") + condicion;
  const QString cabeza = QStringLiteral("SELECT TOP 1 * FROM ") + tabla + QStringLiteral(" with(nolock)  WHERE ");
  if (MismoCodigo(tipodato, 8)) {
    if (usaTrim)
      return cabeza + QStringLiteral("LTRIM(RTRIM(") + campo + QStringLiteral(")) ='") + Comillas(vb::trim(valor)) +
             QStringLiteral("' ") + cola;
    return cabeza + campo + QStringLiteral(" ='") + Comillas(valor) + QStringLiteral("' ") + cola;
  }
  if (MismoCodigo(tipodato, 7)) {
    const QString fecha = vb::trim(valor);
    // The text is about to be placed between # signs, so a # inside would close the date early;
    // quotes are refused as well.
    if (fecha.contains(QLatin1Char('#')) || fecha.contains(QLatin1Char('\'')))
      throw ErrorArgumento{QStringLiteral("La fecha buscada no es válida.")};
    return cabeza + campo + QStringLiteral(" = #") + fecha + QStringLiteral("# ") + cola;
  }
  if (EsTipoNumerico(tipodato)) return cabeza + campo + QStringLiteral(" = ") + NumeroDe(valor) + cola;
  return cabeza + campo + QStringLiteral(" = ") + Literal(valor) + cola;
}

// ------------------------------------------------------------ literals and types

namespace {
bool EnCodigos(const QVariant& q, std::initializer_list<int> codes) {
  for (int c : codes)
    if (MismoCodigo(q, c)) return true;
  return false;
}
}  // namespace

// The five classifiers share no code in their lists. A code found in none of them is simply false
// everywhere.
bool adodate(const QVariant& q) { return EnCodigos(q, {7, 64, 133, 134, 135, 137}); }
bool ADOText(const QVariant& q) { return EnCodigos(q, {8, 129, 130, 200, 201, 202, 203}); }
bool ADONumeric(const QVariant& q) { return EnCodigos(q, {2, 3, 4, 5, 14, 16, 17, 18, 19, 20, 21, 131}); }
bool ADOCurrency(const QVariant& q) { return EnCodigos(q, {6}); }
bool ADOBoolean(const QVariant& q) { return EnCodigos(q, {11}); }
// Gives the delimiter to put around a value: a quote for dates and text, an empty string for the
// rest, unlisted codes included.
QString ADOComilla(const QVariant& q) { return adodate(q) || ADOText(q) ? QStringLiteral("'") : QString(); }

// ------------------------------------------------------------ SQL name helpers

QString StripOwner(QString& rsTblName) {
  // Cuts at the first dot only, so a.b.c gives b.c. The caller's variable is changed as well as
  // the returned copy.
  const qsizetype p = rsTblName.indexOf(QLatin1Char('.'));
  if (p >= 0) rsTblName = rsTblName.mid(p + 1);
  return rsTblName;
}

QString stSTF(QString& rsName, short rnPart) {
  const qsizetype p = rsName.indexOf(QLatin1Char('.'));
  if (p < 0) return rsName;
  // With two or more dots rnPart is ignored and the caller's string is shortened: a.b.c gives b.c.
  // With one dot rsName stays as it was, and part 0 of a.b is a, any other part b.
  if (rsName.indexOf(QLatin1Char('.'), p + 1) >= 0) return StripOwner(rsName);
  return rnPart == 0 ? rsName.left(p) : rsName.mid(p + 1);
}

QString AddBrackets(const QString& rObjName) {
  // The first test keeps an already bracketed name from being wrapped twice; names without a blank
  // need no brackets.
  if (!rObjName.startsWith(QLatin1Char('[')) && rObjName.contains(QLatin1Char(' ')))
    return QStringLiteral("[") + rObjName + QStringLiteral("]");
  return rObjName;
}

QString StripConnect(const QString& rsTblName) {
  // Drops the character before the arrow too: in "T1 ->x" the arrow is at index 3 and left(2)
  // gives "T1". An arrow at index 0 would ask for length -1 and throws.
  const qsizetype p = rsTblName.indexOf(QStringLiteral("->"));
  if (p < 0) return rsTblName;
  // 1-based position p+1; the text's first (p+1)-2 characters.
  if (p - 1 < 0) throw ErrorArgumento{QStringLiteral("StripConnect: nombre sin tabla antes de \"->\".")};
  return rsTblName.left(p - 1);
}

QString StripBrackets(const QString& rsObjName) {
  if (!rsObjName.startsWith(QLatin1Char('['))) return rsObjName;
  // The last character is removed without being examined, so the name needs at least two: [a b]
  // gives a b, [] gives an empty string, and a lone [ throws.
  if (rsObjName.size() < 2) throw ErrorArgumento{QStringLiteral("StripBrackets: nombre vacío entre corchetes.")};
  return rsObjName.mid(1, rsObjName.size() - 2);
}

QString StripFileName(const QString& rsFileName) {
  // Above this length the result is empty even when the path has a folder.
  if (rsFileName.size() > 32767) return QString();
  const qsizetype p = rsFileName.lastIndexOf(QLatin1Char('\\'));
  if (p < 0) return QString();
  // Keeps the folder without its final backslash: C:\a\b.txt gives C:\a.
  return rsFileName.left(p);
}

// ------------------------------------------------------------ messages and log

QString TextoErrorConexion(const QString& estadoSql, long numero, const QString& descripcion, long codigoNativo,
                           const QString& proceso, const QString& servidorPrincipal, const QString& usuarioPrincipal) {
  const QString CR = QStringLiteral("\r"), CRLF = QStringLiteral("\r\n");
  return QStringLiteral(" Estado de Sql: ") + estadoSql + CR + QStringLiteral("Numero de Error: ") +
         QString::number(numero) + CR + QStringLiteral("Descripcion: ") + descripcion + CR +
         QStringLiteral("Codigo Nativo: ") + QString::number(codigoNativo) + CR + CRLF +
         QStringLiteral("Nombre de Proceso: ") + proceso + CR + CRLF + CRLF +
         QStringLiteral("1. Verifique el Usuario, contraseña y base de datos") + CRLF +
         QStringLiteral("2. Verifique el nombre del servidor, quizas necesite agregarle el nombre de la "
                        "instancia, por ejemplo : ") +
         servidorPrincipal + QStringLiteral("\\MARVIK") + CRLF +
         QStringLiteral("3. Verifique si el inicio de sesion para el usuario ") + usuarioPrincipal +
         QStringLiteral(" existe") + CRLF + CRLF + CRLF + QStringLiteral(" - Desea Intentarlo Nuevamente??? ");
}

QString TextoPerdidaRed(const QString& dbPrincipal, const QString& servidorPrincipal) {
  const QString L = QStringLiteral("\r\n");
  // The wording fixes what the buttons mean, SI to retry and NO to close, so the code acting on
  // the answer must agree with it.
  return L + L + L + QStringLiteral("Se perdio la conexion con la base de datos ") + dbPrincipal + L +
         QStringLiteral(" Servidor ") + servidorPrincipal + L + L + QStringLiteral("Elija SI para reintentar conectarse") +
         L + QStringLiteral("Elija NO para cerrar la aplicacion") + L + L + L;
}

QString TextoPerdidaConexion(const QString& servidorPrincipal) {
  const QString L = QStringLiteral("\r\n");
  return QStringLiteral("SE PERDIÓ LA CONEXION CON EL SERVIDOR. (") + servidorPrincipal + QStringLiteral(") ") + L + L +
         QStringLiteral("¿Querés que intentemos reconectar (Sí) ") + L + QStringLiteral("o cerrar la aplicación (No)?");
}

QString MensajeTratamiento(long numero, const QString& descripcion) {
  return QStringLiteral("Ha ocurrido el Siguiente Error (") + vb::trim(QString::number(numero)) + QStringLiteral(") ") +
         vb::trim(descripcion);
}

// Brings its own separator, so a title without a routine shows no stray dash. With source A and
// routine B, TituloTratamiento starts "A - B Aviso".
QString ParteRutina(const std::optional<QString>& rutina) { return rutina ? QStringLiteral(" - ") + *rutina : QString(); }

QString TituloTratamiento(const QString& source, const std::optional<QString>& rutina) {
  return source + ParteRutina(rutina) + QStringLiteral(" Aviso al operador!!! - 5 ");
}

QString PalabraRespuesta(int answer) { return plat::palabraRespuestaQxErr(answer, true); }

QString LineaLogErrores(const QDateTime& cuando, const QString& parteRutina, const QString& mensaje, int respuesta) {
  return plat::lineaQxErr(cuando, parteRutina, mensaje, PalabraRespuesta(respuesta), true);
}

QString OcultaSecretos(QString text, const QString& password) {
  // The quoted forms are tried first, so a ";" between quotes does not end the match; otherwise
  // the value runs to the next ";". The word boundary also lets "Database Password=" match.
  static const QRegularExpression clave(QStringLiteral(
                                            R"((\b(?:Pwd|Password)\s*=\s*)("(?:[^"]|"")*"|'(?:[^']|'')*'|[^;]*))"),
                                        QRegularExpression::CaseInsensitiveOption);
  // Group 1 puts the key and its "=" back, so Pwd=abc;UId=x becomes Pwd=****;UId=x. An empty value
  // is masked in the same way.
  text.replace(clave, QStringLiteral("\\1****"));
  // Catches the password outside a key, such as inside an error message. Replacing one or two
  // characters would garble ordinary words, and an empty search text would match at every
  // position.
  if (password.size() >= 3) text.replace(password, QStringLiteral("****"));
  return text;
}

}  // namespace data
