#pragma once
// Plays another program of the suite (or the program itself, from a test
// binary) for the lifetime of the object:
//   NombreProgramaFijo comoZq("ZQ_BACKUP");

#include "platform/programa.h"

class NombreProgramaFijo final : public plat::NombreDelPrograma {
 public:
  explicit NombreProgramaFijo(QString nombre) : nombre_(std::move(nombre)) {}
  QString Nombre() const override { return nombre_; }

 private:
  QString nombre_;
  plat::ScopedNombrePrograma guarda_{*this};
};
