#pragma once
// The session's global state as the session code reaches it. The struct
// itself lives in the data layer (data/session_state.h), below both.

#if __has_include("data/session_state.h")
#include "data/session_state.h"
#else
// Stand-in until the data layer is part of this tree.
#include <QString>
namespace data {
struct SessionState {
  QString gUsuarioSistema;
  QString gPasswordSistema;
  bool gEsAdministrador = false;
  QString gMaquinaUsuario;
  QString gCaja = QStringLiteral("1");
  QString gParametroAdicional;
  QString gMenu;
  QString gTablaConfig;
  int gTimeOut = 45;
  bool gEsAutomatico = false;
  bool gSSConfidencialidad = false;
};
SessionState& gSesion();
}  // namespace data
#define ZQ_SESSION_STATE_STANDIN 1
#endif
