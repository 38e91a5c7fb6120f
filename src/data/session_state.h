#pragma once
// The session's global state: set by the session start, read by the data
// layer (time-out, machine name, application user) and by the backup code.
// It lives here, below both, so that no library has to reach upward.

#include <QString>
#include <QtGlobal>

namespace data {

struct SessionState {
  // The application user (distinct from the SQL login of a connection).
  QString gUsuarioSistema;
  // As typed or as "@Password" gave it; empty means "take it from the user
  // table".
  QString gPasswordSistema;
  bool gEsAdministrador = false;
  // Upper-case computer and user names joined by "|", at most 50 characters.
  QString gMaquinaUsuario;
  QString gCaja = QStringLiteral("1");
  QString gParametroAdicional;
  QString gMenu;
  // Name of the configuration table.
  QString gTablaConfig;
  // Command time-out in seconds.
  int gTimeOut = 45;
  // Started unattended (scheduled run).
  bool gEsAutomatico = false;
  // "SS_CONFIDENCIALIDAD": statements on MV_ASIENTOS go to the restricted
  // views too.
  bool gSSConfidencialidad = false;
  // Back and fore colour of an entry box that has the focus (red in the
  // lowest byte); white and black until the most-used settings load.
  qint32 gCFondo = 16777215;
  qint32 gCLetra = 0;
  // The last central connection taken from the settings.
  QString gServidorRemoto;
  QString gBaseRemota;
  QString gUsuarioRemoto;
  QString gPasswordRemoto;
  // The optional address part of a BASES.TXT server field (nothing sets it).
  QString gIpBases;
};

// The one session of the process, created on first use.
SessionState& gSesion();

}  // namespace data
