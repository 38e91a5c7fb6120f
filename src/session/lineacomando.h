#pragma once
// The session parameter string: "@Key=value;" pairs in any order, written by
// the console, the scheduler, the connection dialog's shortcut and the
// launcher, and read when a session starts.

#include <QString>
#include <QStringList>

#include <optional>

namespace session {

// What a session parameter string names. Keys that the text does not carry
// are empty optionals; the session start decides what an absent key means.
struct ParametrosSesion {
  QString parametroAdicional;             // "@ParametroAdicional"; empty when absent
  QString menu;                           // "@Menu"
  QString servidor;                       // "@Server"
  QString baseDatos;                      // "@DbName"
  QString usuario;                        // "@Usuario"
  std::optional<QString> usuarioLogeado;  // "@UsuarioLogeado"
  std::optional<QString> password;        // "@Password"
  std::optional<QString> caja;            // "@Caja"
};

// The raw value of a key: the first occurrence of `clave` anywhere in the
// text (letter case ignored), up to the next ";" or the end of the text.
// No value when the key does not occur.
std::optional<QString> ValorCrudoClave(const QString& linea, const QString& clave);

// The value of a key: the raw value with every "=" removed, trimmed.
std::optional<QString> ValorClave(const QString& linea, const QString& clave);

// The password's value: only the "=" that separates the key from its value
// is dropped, so a password that itself holds "=" arrives intact.
std::optional<QString> ValorClavePassword(const QString& linea, const QString& clave);

// Reads every key of a session parameter string.
ParametrosSesion ParsearLineaComando(const QString& linea);

// A program of the suite started by the launcher gets the application
// password in this environment variable instead of its command line (which
// every user of the machine can read); its "@Password" is then empty.
inline constexpr char kVariablePasswordSesion[] = "ZQ_SESION_PASSWORD";

// Takes the password from that variable when the string gave none (or an
// empty one), and removes the variable from this process either way, so the
// programs it starts do not inherit it; its value is wiped from the
// process's environment block too (plat::TomarSecretoDelEntorno).
void TomarPasswordDelEntorno(ParametrosSesion& p);

// The program's own command line as the session start reads it: the
// arguments after the program name joined by single blanks.
QString LineaComandoDelPrograma(const QStringList& argumentos);

// The host part of a server text: what follows the first "/" when there is
// one, cut before the first ":" when there is one. "name/10.0.0.5:1433"
// gives "10.0.0.5"; "name:1433" gives "name"; an instance after "\" stays.
QString ObtieneIP(const QString& servidor);

// The seconds since midnight of the program's clock (plat::now()), single
// precision, as the start-up timings read it.
float Timer();

// Seconds elapsed since a reading of Timer(); a reading taken before
// midnight gives the right figure after it. Below 0.01 s counts as 0.
float SegundosTranscurridos(float inicio);

// The start-up performance trace; switched off at build time, so it writes
// nothing.
void LogPerf(const QString& etiqueta, float inicio, const QString& detalle);

}  // namespace session
