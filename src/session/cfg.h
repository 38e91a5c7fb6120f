#pragma once
// The configuration store: rows of a key/value table (CLAVE, GRUPO, VALOR,
// VALORAUX, PoliticaNegocio) in two copies. The application copy lives in
// the current database (table gTablaConfig, main connection); the statistics
// copy is TA_CONFIGURACION of the statistics database and holds the backup
// program's own options.
//
// Readers tell a key without a row (one blank " ") from a failed read (an
// empty text). The group "DATOS" means any group.

#include <QString>
#include <QVariant>

#include <optional>

namespace session {

// VALOR of the key (trimmed) in the application copy; `valorAux` receives
// VALORAUX. A closed main connection gives "" at once. "THEME" without a
// value reads as "1".
QString Cfg(const QString& clave, QString* valorAux = nullptr, const QString& grupo = QStringLiteral("DATOS"));

// VALORAUX of the key; with `valor` not empty only a row whose VALOR equals
// it counts. " " when there is no row.
QString CfgAux(const QString& clave, const QString& valor = QString());

// VALOR of the key in the statistics copy (first row of any group).
QString CfgQX(const QString& clave, QString* valorAux = nullptr);

// Writes the key: updates its row (group "DATOS": its first row in any
// group) or adds one. CLAVE is stored trimmed and upper case, GRUPO as
// given, VALOR trimmed when `recortar`, VALORAUX only when `valorAux` is not
// empty. With `borrar` the row is deleted (a key without a row is left
// alone). The operator is told nothing of a failure; the caller learns it
// from the result.
bool GrabaCfg(const QString& clave, const QVariant& valor, const QString& valorAux = QString(), bool politicaNegocio = false,
              const QString& grupo = QStringLiteral("DATOS"), bool recortar = true, bool borrar = false);

// The same on the statistics copy, by key alone (its first row in any
// group); a non-empty auxiliary value is always stored trimmed.
bool GrabaCfgQX(const QString& clave, const QVariant& valor, const QString& valorAux = QString(),
                bool politicaNegocio = false, const QString& grupo = QStringLiteral("DATOS"), bool recortar = true);

// ---- the cache (on only for the suite's sales programs) ----

// The cache key of a key and group under the current table name.
QString CfgCacheClave(const QString& clave, const QString& grupo);
bool CfgCacheHabilitada();
void CfgCacheCrear();
void CfgCachePrecargarConfiguracion(bool forzar);
bool CfgCacheObtener(const QString& clave, QString& valor, QString& valorAux, const QString& grupo);
void CfgCacheGuardar(const QString& clave, const QString& valor, const QString& valorAux, const QString& grupo);
// An empty key drops every entry and the preloaded mark.
void CfgCacheInvalidar(const QString& clave, const QString& grupo);

// Tests: decide the cache switch instead of the program's name (nullopt:
// back to the name), and forget the cache.
void CfgCacheForzarHabilitada(std::optional<bool> habilitada);
void CfgCacheReiniciar();

}  // namespace session
