// The fixture databases themselves: the script runs on the embedded server
// and the logins named after the databases can connect.

#include "support/session_fixture.h"

using sesiontest::BancoSesion;

TEST_F(BancoSesion, BasesDeFixtureListas) {
  sqlsrv::Error e;
  auto s = instancia->connect(sesiontest::kBase, sesiontest::kClaveBase, sesiontest::kBase, &e);
  ASSERT_TRUE(s) << e.message.toStdString();
  const auto r = s->execute("SELECT COUNT(*) FROM TA_CONFIGURACION with(nolock)");
  ASSERT_TRUE(r.ok()) << r.errors.first().message.toStdString();
  EXPECT_EQ(session::PasswordBaseDatos("LOCALHOST", "ventas"), sesiontest::kClaveBase);
  EXPECT_EQ(session::PasswordBaseDatos("srv/localhost:1433", " VENTAS "), sesiontest::kClaveBase);
  EXPECT_EQ(session::PasswordBaseDatos("OTRO", "VENTAS"), "");
}
