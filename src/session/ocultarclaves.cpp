/*
 * Replaces password literals in SQL text by a fixed mask in three steps, each working on the
 * result of the one before: the arguments of sp_addlogin, those of sp_password, then the PASSWORD
 * = '...' clauses. The procedure calls need a small scanner because their arguments may be given
 * by position or by name.
 */
#include "session/ocultarclaves.h"

#include <QRegularExpression>

#include <set>

namespace session {
namespace {

const QString kMascara = QStringLiteral("'****'");

bool esBlanco(QChar c) { return c.isSpace(); }

// Masks the arguments of every call of `procedimiento` whose position (from
// 0) is in `posiciones` or whose name is in `nombres`.
QString ocultarArgumentos(QString sql, const QString& procedimiento, const std::set<int>& posiciones,
                          const QStringList& nombres) {
  const QRegularExpression llamada(QStringLiteral("\\b") + procedimiento + QStringLiteral("\\b"),
                                   QRegularExpression::CaseInsensitiveOption);
  qsizetype desde = 0;
  for (;;) {
    const QRegularExpressionMatch m = llamada.match(sql, desde);
    if (!m.hasMatch()) break;
    qsizetype i = m.capturedEnd();
    desde = i;
    // In sp_addlogin 'ana', 'x''y' the first literal is position 0 and stays; the second is
    // position 1 and is masked. Named arguments move the count on too.
    for (int posicion = 0;; ++posicion) {
      while (i < sql.size() && esBlanco(sql.at(i))) ++i;
      // Optional "@name =".
      QString nombre;
      if (i < sql.size() && sql.at(i) == QLatin1Char('@')) {
        qsizetype j = i + 1;
        while (j < sql.size() && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_'))) ++j;
        qsizetype k = j;
        while (k < sql.size() && esBlanco(sql.at(k))) ++k;
        // Only an "=" after it makes "@x" a parameter name; otherwise i stays on the "@" and the
        // variable is scanned as a value.
        if (k < sql.size() && sql.at(k) == QLatin1Char('=')) {
          nombre = sql.mid(i, j - i);
          i = k + 1;
          while (i < sql.size() && esBlanco(sql.at(i))) ++i;
        }
      }
      const qsizetype inicio = i;
      bool literal = false;
      if (i < sql.size() && (sql.at(i) == QLatin1Char('N') || sql.at(i) == QLatin1Char('n')) && i + 1 < sql.size() &&
          sql.at(i + 1) == QLatin1Char('\''))
        ++i;
      if (i < sql.size() && sql.at(i) == QLatin1Char('\'')) {
        literal = true;
        ++i;
        while (i < sql.size()) {
          if (sql.at(i) == QLatin1Char('\'')) {
            // Two quotes in a row are one quote inside the literal, not its end.
            if (i + 1 < sql.size() && sql.at(i + 1) == QLatin1Char('\'')) {
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          ++i;
        }
      } else {
        while (i < sql.size() && !esBlanco(sql.at(i)) && sql.at(i) != QLatin1Char(',') && sql.at(i) != QLatin1Char(';')) ++i;
      }
      if (i == inicio) break;
      const bool ocultar = nombre.isEmpty() ? posiciones.count(posicion) > 0 : nombres.contains(nombre, Qt::CaseInsensitive);
      if (ocultar && literal) {
        sql.replace(inicio, i - inicio, kMascara);
        // The mask may differ in length from the literal, so i is set again; the old index could
        // point into other text.
        i = inicio + kMascara.size();
      }
      desde = i;
      while (i < sql.size() && esBlanco(sql.at(i)) && sql.at(i) != QLatin1Char('\n')) ++i;
      if (i >= sql.size() || sql.at(i) != QLatin1Char(',')) break;
      ++i;
    }
  }
  return sql;
}

}  // namespace

QString OcultarClaves(const QString& sql) {
  QString r = ocultarArgumentos(sql, QStringLiteral("sp_addlogin"), {1}, {QStringLiteral("@passwd")});
  r = ocultarArgumentos(r, QStringLiteral("sp_password"), {0, 1}, {QStringLiteral("@old"), QStringLiteral("@new")});
  // Group 1 keeps the keyword, the "=" and an N prefix. With no word boundary before it, PASSWORD
  // also matches inside OLD_PASSWORD.
  static const QRegularExpression clave(QStringLiteral("(PASSWORD\\s*=\\s*N?)'(?:[^']|'')*'"),
                                        QRegularExpression::CaseInsensitiveOption);
  r.replace(clave, QStringLiteral("\\1'****'"));
  return r;
}

}  // namespace session
