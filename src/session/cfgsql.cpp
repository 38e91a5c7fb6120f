/*
 * Builds the SELECT texts and cache keys of the configuration store as plain strings, without
 * touching a connection. The read builders trim the key, quote values through LiteralSQL and pass
 * the result through the date-key rule. The write builder uses the key as it comes, so its caller
 * normalises it first.
 */
#include "session/cfgsql.h"

#include "platform/vb.h"

namespace session {

namespace vb = plat::vb;

namespace {

// The upper-casing covers the whole statement, including the table name and any group or value
// literal.
QString aplicarClaveFecha(const QString& clave, const QString& sql) { return EsClaveFecha(clave) ? sql.toUpper() : sql; }

}  // namespace

bool EsGrupoDatos(const QString& grupo) { return grupo.compare(QStringLiteral("DATOS"), Qt::CaseInsensitive) == 0; }

QString LiteralSQL(const QString& texto) {
  QString t = texto;
  // O'Brien becomes 'O''Brien', so the quote does not end the literal early.
  t.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + t + QLatin1Char('\'');
}

QString ClaveCfgNormalizada(const QString& clave) { return vb::trim(clave).toUpper(); }

bool EsClaveFecha(const QString& clave) {
  const QString c = vb::trim(clave);
  return c.compare(QStringLiteral("[FECHA DESDE]"), Qt::CaseInsensitive) == 0 ||
         c.compare(QStringLiteral("[FECHA HASTA]"), Qt::CaseInsensitive) == 0;
}

QString SqlLeerCfg(const QString& tabla, const QString& clave, const QString& grupo) {
  QString sql = QStringLiteral("SELECT VALOR, VALORAUX FROM ") + tabla + QStringLiteral(" with(nolock) WHERE CLAVE = ") +
                LiteralSQL(vb::trim(clave));
  if (!EsGrupoDatos(grupo)) sql += QStringLiteral(" AND GRUPO = ") + LiteralSQL(grupo);
  return aplicarClaveFecha(clave, sql);
}

QString SqlLeerCfgAux(const QString& tabla, const QString& clave, const QString& valor) {
  QString sql = QStringLiteral("SELECT VALOR, VALORAUX FROM ") + tabla + QStringLiteral(" with(nolock) WHERE CLAVE = ") +
                LiteralSQL(vb::trim(clave));
  // The value is compared untrimmed, unlike the key.
  if (!valor.isEmpty()) sql += QStringLiteral(" AND VALOR = ") + LiteralSQL(valor);
  return aplicarClaveFecha(clave, sql);
}

QString SqlGrabaCfg(const QString& tabla, const QString& clave, const QString& grupo) {
  QString sql = QStringLiteral("SELECT * FROM ") + tabla + QStringLiteral(" with(nolock) WHERE CLAVE = ") +
                LiteralSQL(clave);
  if (!EsGrupoDatos(grupo)) sql += QStringLiteral(" AND GRUPO = ") + LiteralSQL(grupo);
  return sql;
}

QString CfgCacheClave(const QString& tabla, const QString& clave, const QString& grupo) {
  QString t = vb::trim(tabla);
  // An empty table name shares its entries with the default table: "", "datos" and " cuit " give
  // "TA_CONFIGURACION|DATOS|CUIT".
  if (t.isEmpty()) t = QStringLiteral("TA_CONFIGURACION");
  return t.toUpper() + QLatin1Char('|') + vb::trim(grupo).toUpper() + QLatin1Char('|') + vb::trim(clave).toUpper();
}

}  // namespace session
