#pragma once
// The running program's name: its executable's file name without folder and
// extension ("ZQ_BACKUP"), as the suite's rules that depend on the program
// and the error sources read it. Tests that play another program of the
// suite replace it with a ScopedNombrePrograma.

#include "platform/servicio.h"

#include <QString>

namespace plat {

class NombreDelPrograma {
 public:
  virtual ~NombreDelPrograma() = default;
  virtual QString Nombre() const;
};
using ScopedNombrePrograma = ScopedService<NombreDelPrograma>;

inline QString NombrePrograma() { return Service<NombreDelPrograma>::get().Nombre(); }

}  // namespace plat
