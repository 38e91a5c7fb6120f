#pragma once
// The desktop shortcut of the connection dialog: a Desktop Entry file
// (".desktop") on the user's desktop that starts the program with a session
// parameter string for one database and server.
//
// The parameter string is the program's only argument. Its reader finds keys
// ("@Server", "@ParametroAdicional", ...) anywhere in the text and cuts
// values at ";" and drops every "=", so a typed value holding ";" or "@"
// could add or replace a key (a database named
// "VENTAS; @ParametroAdicional=1" would start an unattended backup). Such
// values are refused, as are "=" (it would not read back the same) and
// control characters.

#include <QString>
#include <QStringList>

#include <optional>

namespace data {

// The session parameter string of a shortcut: " ; @server=<servidor>;
// @dbname=<base>; @usuario=<usuario>; @Password=; @ParametroAdicional=;
// kest@ ; @UsuarioLogeado = ; @Caja=;" (no password). nullopt, with *error
// naming the value and the character, when a value holds ";", "@", "=" or a
// control character.
std::optional<QString> LineaComandoAccesoDirecto(const QString& servidor, const QString& base, const QString& usuario,
                                                 QString* error = nullptr);

// One argument of an Exec line, quoted by the Desktop Entry rules: between
// double quotes, with '"', '`', '$' and '\' preceded by '\', and every '%'
// doubled.
QString ArgumentoExec(const QString& argumento);

// The text of a Desktop Entry file that starts `destino` with `argumentos`,
// with `destino` as icon. Values are written with the Desktop Entry string
// escapes (a '\' in the Exec value becomes "\\"). UTF-8 when written.
QString ContenidoAccesoDirecto(const QString& nombre, const QString& destino, const QStringList& argumentos);

// The user's desktop folder: ZQ_DESKTOP_DIR when set, otherwise the
// system's desktop location.
QString CarpetaEscritorio();

// "Crear Acceso Directo": writes "<program title>.desktop" on the desktop,
// starting this executable with the parameter string of the given server,
// database and user (owner-only, executable by its owner). An existing
// shortcut is never replaced. What happened is told to the operator: the
// shortcut made, the shortcut already there, or "Se ha producido un error: "
// and the reason (a value the parameter string cannot carry, no desktop, a
// failed write, which leaves no file behind).
void CrearAccesoDirecto(const QString& servidor, const QString& base, const QString& usuario);

}  // namespace data
