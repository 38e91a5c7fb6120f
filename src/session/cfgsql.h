#pragma once
// The statements of the configuration store, built apart from the
// connection so that their exact text can be checked.

#include <QString>

namespace session {

// The group that means "any group" as a search argument.
bool EsGrupoDatos(const QString& grupo);

// A text as an SQL literal: in single quotes, every quote inside doubled.
QString LiteralSQL(const QString& texto);

// The key as the writers store it: trimmed, upper case.
QString ClaveCfgNormalizada(const QString& clave);

// "[FECHA DESDE]" and "[FECHA HASTA]" are read with the whole statement in
// upper case.
bool EsClaveFecha(const QString& clave);

// VALOR and VALORAUX of the key (trimmed) in the table, in the group unless
// the group is "DATOS".
QString SqlLeerCfg(const QString& tabla, const QString& clave, const QString& grupo);
// VALOR and VALORAUX of the key, only where VALOR equals `valor` when that
// is not empty; no group condition.
QString SqlLeerCfgAux(const QString& tabla, const QString& clave, const QString& valor);
// Every column of the rows of the key exactly as passed, in the group unless
// it is "DATOS": the rows a write updates.
QString SqlGrabaCfg(const QString& tabla, const QString& clave, const QString& grupo);

// The cache key: table, group and key, each trimmed and upper case, joined by
// "|".
QString CfgCacheClave(const QString& tabla, const QString& clave, const QString& grupo);

}  // namespace session
