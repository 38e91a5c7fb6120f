/*
 * Puts itself in place of the shared services and decides at each call who answers: the test's
 * function if one is set, otherwise the services found at construction. Functions can therefore be
 * set, changed or cleared while the object is installed. The earlier services are held by
 * reference, so they must outlive this object.
 */
#pragma once
// The shared services of the session layer with single answers replaced for
// as long as the object lives: an answer left empty comes from the services
// that were in force when the object was made.

#include "platform/servicio.h"
#include "session/servicios.h"

#include <functional>

namespace testsession {

class ServiciosPrueba final : public session::ServiciosCompartidos {
 public:
  std::function<QString(const QString& clave)> cfg;
  std::function<QString()> usuarioSistema;
  std::function<QString()> parametroAdicional;
  std::function<bool()> utilizarFechaDia;
  std::function<void(const QString& texto, int estilo, const QString& titulo, int segundos)> mensajeTemporal;
  std::function<QString()> claveDesbloqueo;
  std::function<qint64(const QString& destino, int mostrar)> abrirShell;
  std::function<void()> cederEventos;

  QString Cfg(const QString& clave) override { return cfg ? cfg(clave) : previos_.Cfg(clave); }
  QString UsuarioSistema() override { return usuarioSistema ? usuarioSistema() : previos_.UsuarioSistema(); }
  QString ParametroAdicional() override { return parametroAdicional ? parametroAdicional() : previos_.ParametroAdicional(); }
  bool UtilizarFechaDia() override { return utilizarFechaDia ? utilizarFechaDia() : previos_.UtilizarFechaDia(); }
  void MensajeTemporal(const QString& texto, int estilo, const QString& titulo, int segundos) override {
    // The test's function replaces the call entirely; the earlier services don't hear of the
    // message.
    if (mensajeTemporal) mensajeTemporal(texto, estilo, titulo, segundos);
    else previos_.MensajeTemporal(texto, estilo, titulo, segundos);
  }
  QString ClaveDesbloqueo() override { return claveDesbloqueo ? claveDesbloqueo() : previos_.ClaveDesbloqueo(); }
  qint64 AbrirShell(const QString& destino, int mostrar) override {
    return abrirShell ? abrirShell(destino, mostrar) : previos_.AbrirShell(destino, mostrar);
  }
  void CederEventos() override {
    if (cederEventos) cederEventos();
    else previos_.CederEventos();
  }

 private:
  // Must stay declared before guarda_, since members are initialised in declaration order. Looked
  // up after the installation, this would refer to the object itself, and an unset answer would
  // call itself without end.
  session::ServiciosCompartidos& previos_ = plat::Service<session::ServiciosCompartidos>::get();
  plat::ScopedService<session::ServiciosCompartidos> guarda_{*this};
};

}  // namespace testsession
