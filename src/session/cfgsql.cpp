#include "session/cfgsql.h"

namespace session {
namespace {

QString trimBlanks(const QString& s) {
  qsizetype a = 0;
  qsizetype b = s.size();
  while (a < b && s.at(a) == QLatin1Char(' ')) ++a;
  while (b > a && s.at(b - 1) == QLatin1Char(' ')) --b;
  return s.mid(a, b - a);
}

QString aplicarClaveFecha(const QString& clave, const QString& sql) {
  return EsClaveFecha(clave) ? sql.toUpper() : sql;
}

}  // namespace

bool EsGrupoDatos(const QString& grupo) {
  return grupo.compare(QStringLiteral("DATOS"), Qt::CaseInsensitive) == 0;
}

QString LiteralSQL(const QString& texto) {
  QString t = texto;
  t.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + t + QLatin1Char('\'');
}

QString ClaveCfgNormalizada(const QString& clave) { return trimBlanks(clave).toUpper(); }

bool EsClaveFecha(const QString& clave) {
  const QString c = trimBlanks(clave);
  return c.compare(QStringLiteral("[FECHA DESDE]"), Qt::CaseInsensitive) == 0 ||
         c.compare(QStringLiteral("[FECHA HASTA]"), Qt::CaseInsensitive) == 0;
}

QString SqlLeerCfg(const QString& tabla, const QString& clave, const QString& grupo) {
  QString sql = QStringLiteral("SELECT VALOR, VALORAUX FROM ") + tabla +
                QStringLiteral(" with(nolock) WHERE CLAVE = ") + LiteralSQL(trimBlanks(clave));
  if (!EsGrupoDatos(grupo)) sql += QStringLiteral(" AND GRUPO = ") + LiteralSQL(grupo);
  return aplicarClaveFecha(clave, sql);
}

QString SqlLeerCfgAux(const QString& tabla, const QString& clave, const QString& valor) {
  QString sql = QStringLiteral("SELECT VALOR, VALORAUX FROM ") + tabla +
                QStringLiteral(" with(nolock) WHERE CLAVE = ") + LiteralSQL(trimBlanks(clave));
  if (!valor.isEmpty()) sql += QStringLiteral(" AND VALOR = ") + LiteralSQL(valor);
  return aplicarClaveFecha(clave, sql);
}

QString SqlGrabaCfg(const QString& tabla, const QString& clave, const QString& grupo) {
  QString sql = QStringLiteral("SELECT * FROM ") + tabla +
                QStringLiteral(" with(nolock) WHERE CLAVE = ") + LiteralSQL(clave);
  if (!EsGrupoDatos(grupo)) sql += QStringLiteral(" AND GRUPO = ") + LiteralSQL(grupo);
  return sql;
}

QString CfgCacheClave(const QString& tabla, const QString& clave, const QString& grupo) {
  QString t = trimBlanks(tabla);
  if (t.isEmpty()) t = QStringLiteral("TA_CONFIGURACION");
  return t.toUpper() + QLatin1Char('|') + trimBlanks(grupo).toUpper() + QLatin1Char('|') +
         trimBlanks(clave).toUpper();
}

}  // namespace session
