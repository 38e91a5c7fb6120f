#include "app/programa.h"

#include "console/entrega.h"
#include "lookup/lanzador.h"
#include "lookup/mascaras.h"
#include "platform/servicio.h"
#include "remote/lanzador.h"
#include "session/entrada.h"
#include "session/verificaconexion.h"

namespace app {
namespace {

// The lookups' New button starts the suite's programs through the launcher.
struct ProgramasPorLanzador final : lookup::ProgramasSuite {
  void MenuExes(QString& destino, QString& parametroAdicional, qint64& pid) override {
    remote::MenuExes(destino, parametroAdicional, pid);
  }
};

}  // namespace

struct ServiciosPrograma::Impl {
  explicit Impl(session::ConsolaPrincipal& consola) : guardaConsola(consola) {}
  session::ServiciosSesion sesion;
  // The session start writes the default query masks when the file is missing.
  lookup::MascarasDelPrograma mascaras;
  plat::ScopedService<session::MascarasConsultas> guardaMascaras{mascaras};
  ProgramasPorLanzador lanzador;
  plat::ScopedService<lookup::ProgramasSuite> guardaLanzador{lanzador};
  // The backup runs deliver through the remote clients.
  console::EntregaDelPrograma entrega;
  plat::ScopedService<session::ConsolaPrincipal> guardaConsola;
};

ServiciosPrograma::ServiciosPrograma(session::ConsolaPrincipal& consola) : impl_(std::make_unique<Impl>(consola)) {}
ServiciosPrograma::~ServiciosPrograma() = default;

}  // namespace app
