// The tests' environment guard: whatever a test does to a variable through
// it, the variable is as before once the guard is gone.

#include "support/entorno.h"

#include <gtest/gtest.h>

namespace {

struct Estado {
  bool puesta;
  QByteArray valor;
  bool operator==(const Estado&) const = default;
};

Estado EstadoDe(const char* nombre) { return {qEnvironmentVariableIsSet(nombre), qgetenv(nombre)}; }

TEST(ScopedEnv, LoQueHabiaVuelveAunqueLaPruebaCambieLaVariableVariasVeces) {
  for (const Estado& antes : {Estado{false, {}}, Estado{true, "de antes"}, Estado{true, ""}}) {
    SCOPED_TRACE(antes.puesta ? antes.valor.toStdString() : "sin poner");
    // The state before, itself made by a guard.
    testsupport::ScopedEnv previo("ZQ_PRUEBA_GUARDA", antes.puesta ? antes.valor : QByteArray());
    {
      testsupport::ScopedEnv g("ZQ_PRUEBA_GUARDA", "uno");
      EXPECT_EQ(EstadoDe("ZQ_PRUEBA_GUARDA"), (Estado{true, "uno"}));
      g.set(QByteArray());
      EXPECT_FALSE(qEnvironmentVariableIsSet("ZQ_PRUEBA_GUARDA"));
      {
        testsupport::ScopedEnvs varias{{"ZQ_PRUEBA_GUARDA", "dos"}, {"ZQ_PRUEBA_GUARDA_2", "tres"}};
        varias.set("ZQ_PRUEBA_GUARDA", "cuatro");
        EXPECT_EQ(EstadoDe("ZQ_PRUEBA_GUARDA"), (Estado{true, "cuatro"}));
        EXPECT_EQ(EstadoDe("ZQ_PRUEBA_GUARDA_2"), (Estado{true, "tres"}));
      }
      // The inner guard gives back what the outer one had left.
      EXPECT_FALSE(qEnvironmentVariableIsSet("ZQ_PRUEBA_GUARDA"));
      EXPECT_FALSE(qEnvironmentVariableIsSet("ZQ_PRUEBA_GUARDA_2"));
      g.set("cinco");
    }
    EXPECT_EQ(EstadoDe("ZQ_PRUEBA_GUARDA"), antes);
  }
}

}  // namespace
