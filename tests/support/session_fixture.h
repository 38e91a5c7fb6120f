#pragma once
// A session test bed on the embedded SQL Server (support/banco_servidor.h)
// with scripted prompts and the session's windows: the connection dialog
// answered by the test.

#include "support/banco_servidor.h"
#include "support/db_fixture.h"
#include "platform/prompts.h"
#include "support/scripted_prompter.h"
#include "session/ui/ventanassesion.h"

#include <functional>
#include <optional>

namespace sesiontest {

class BancoSesion : public BancoServidor {
 protected:
  void SetUp() override {
    BancoServidor::SetUp();
    ventanas.emplace();
    guardaDialogo.emplace(dialogo);
  }
  void TearDown() override {
    BancoServidor::TearDown();
    guardaDialogo.reset();
    ventanas.reset();
  }

  plat::ScopedScriptedPrompter prompts;
  std::optional<session::VentanasSesion> ventanas;
  // The connection dialog as the test answers it (none: Cancelar), over the
  // real one of the windows.
  struct DialogoDePrueba final : data::DialogoAcceso {
    data::RespuestaAcceso Pedir(const data::DatosAcceso& d) override {
      return responder ? responder(d) : data::RespuestaAcceso{};
    }
    std::function<data::RespuestaAcceso(const data::DatosAcceso&)> responder;
  } dialogo;
  std::optional<plat::ScopedService<data::DialogoAcceso>> guardaDialogo;
};

}  // namespace sesiontest
