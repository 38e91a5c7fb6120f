#pragma once
// How the list lookup's New button starts a program of the suite: the
// launcher of the remote-delivery layer, which the program installs
// (plat::ScopedService<ProgramasSuite>). Until it does, New tells the
// operator the option is not available.

#include "platform/servicio.h"

#include <QString>

namespace lookup {

class ProgramasSuite {
 public:
  virtual ~ProgramasSuite() = default;
  // `destino` is "SHELL:" followed by a program name; `pid` receives the
  // started process's id (0 when none).
  virtual void MenuExes(QString& destino, QString& parametroAdicional, qint64& pid);
};

}  // namespace lookup
