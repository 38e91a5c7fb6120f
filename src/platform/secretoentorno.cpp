#include "platform/secretoentorno.h"

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace plat {

std::optional<QString> TomarSecretoDelEntorno(const char* nombre) {
  const char* valor = std::getenv(nombre);
  if (!valor) return std::nullopt;
  const QString texto = QString::fromLocal8Bit(valor);
  // Every "NAME=" entry of the block, the original one included, loses its
  // value in place before the variable goes.
  const size_t largo = std::strlen(nombre);
  for (char** e = environ; e && *e; ++e) {
    if (std::strncmp(*e, nombre, largo) == 0 && (*e)[largo] == '=') {
      char* v = *e + largo + 1;
      std::memset(v, 0, std::strlen(v));
    }
  }
  ::unsetenv(nombre);
  return texto;
}

}  // namespace plat
