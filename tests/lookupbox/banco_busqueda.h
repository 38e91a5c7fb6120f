/*
 * Builds the database that the box's tests run against and connects a box core to it. Setup runs
 * the base fixture first, then installs the procedure, creates tables and rows, and finishes with
 * the input table, whose column list is assembled in a loop. A test then calls the connect helper,
 * which sets the connection text and user before opening. A manual clock with a fixed start gives
 * date stamps a known value.
 */
#pragma once
// The lookup text box's test bed: the session fixture's VENTAS database with
// the configuration procedure, a few code tables of the suite (rubros, sales
// motives and their input rows, sale conditions, maintenance, customers), a
// user linked to a vendor and the creation tasks, and the connection text a
// host gives the box.

#include "lookupbox/nucleo.h"
#include "support/manual_clock.h"
#include "support/server_fixtures.h"
#include "support/session_fixture.h"

#include "platform/clock.h"

namespace lookupboxtest {

class BancoBusqueda : public sesiontest::BancoSesion {
 protected:
  void SetUp() override {
    BancoSesion::SetUp();
    // A fatal assertion in the base setup returns only from that function, so without this check
    // the statements below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    {
      // The inner block ends the life of `s` before the tables are created.
      auto s = Sa(sesiontest::kBase);
      ASSERT_TRUE(s);
      ASSERT_TRUE(sqlsrv::installFixture(*s, QStringLiteral("sp1_getCfg")).ok());
    }
    // Order matters: tables come before their rows, and the ALTER runs as its own statement before
    // the inserts that name IdVendedor. The customer inserts have no column list, so they depend
    // on the column order above. The rows cover edge cases: vendor V'1 contains a quote, 'libre'
    // has an empty vendor, 'ana' holds D010301 twice, and C3 is the one customer with Dada_De_Baja
    // set.
    for (
        const char* sql : {
            "CREATE TABLE V_TA_Rubros (IDRubro varchar(4) NOT NULL PRIMARY KEY, DESCRIPCION varchar(50) NULL)",
            "CREATE TABLE V_TA_MotivoVta (IDMotivoVta varchar(4) NOT NULL PRIMARY KEY, DESCRIPCION varchar(50) NULL)",
            "CREATE TABLE V_TA_MotivoStock (IDMotivoStock varchar(4) NOT NULL PRIMARY KEY, DESCRIPCION varchar(50) NULL)",
            "CREATE TABLE V_TA_Cpra_Vta (IDCOND_CPRA_VTA varchar(4) NOT NULL PRIMARY KEY, DESCRIPCION varchar(50) NULL, "
            "CantidadDias int NULL, HabilitadoPara varchar(2) NULL, DtoMaximo float NULL, FechaHora_Grabacion datetime NULL)",
            "CREATE TABLE V_MA_MANTENIMIENTOS (CODIGO varchar(25) NOT NULL PRIMARY KEY, DESCRIPCION varchar(50) NULL, "
            "CUENTA varchar(15) NULL)",
            "CREATE TABLE V_TA_VENDEDORES (idvendedor varchar(4) NOT NULL PRIMARY KEY, NOMBRE varchar(50) NULL)",
            "CREATE TABLE VT_CLIENTES (Codigo varchar(25) NOT NULL, Razon_Social varchar(50) NULL, Dada_De_Baja bit NULL, "
            "IDVENDEDOR varchar(4) NULL)",
            "ALTER TABLE TA_USUARIOS ADD IdVendedor varchar(4) NULL",
            "INSERT INTO TA_USUARIOS (NOMBRE, IdVendedor) VALUES ('vende', 'V''1')",
            "INSERT INTO TA_USUARIOS (NOMBRE, IdVendedor) VALUES ('libre', '')",
            "INSERT INTO TA_TAREAS (USUARIO, TAREA) VALUES ('ana', 'D010301')",
            "INSERT INTO TA_TAREAS (USUARIO, TAREA) VALUES ('ana', 'D010301')",
            "INSERT INTO TA_TAREAS (USUARIO, TAREA) VALUES ('ana', 'D010180')",
            "INSERT INTO TA_TAREAS (USUARIO, TAREA) VALUES ('beto', 'D010160')",
            "INSERT INTO VT_CLIENTES VALUES ('C1', 'Pablo Castro', 0, 'V''1')",
            "INSERT INTO VT_CLIENTES VALUES ('C2', 'Paola Casas', 0, 'V2')",
            "INSERT INTO VT_CLIENTES VALUES ('C3', 'Pampa Cal', 1, 'V2')",
        })
      Ejecuta(sesiontest::kBase, QString::fromLatin1(sql));
    QString columnas = QStringLiteral("IdMotivoVta varchar(4) NOT NULL, CondIva varchar(4) NOT NULL");
    // These 29 nullable columns plus the two keys make 31, the total that the sales motive test in
    // alta_test.cpp expects.
    for (const char* c :
         {"Repuestos",     "Servicios",     "Otros",           "V_DFI_CTAVTA",     "V_DFI_IMPINT", "V_DFI_PERCIB",
          "V_DFI_PERCIVA", "V_DFI_PERCGAN", "V_DFI_DESCUENTO", "C_CFI_CTACPRA",    "C_CFI_IMPINT", "C_CFI_PERCIB",
          "C_CFI_PERCIVA", "C_CFI_PERCGAN", "C_CFI_DESCUENTO", "PG_DESCUENTO",     "PG_RETGAN",    "PG_RETIB",
          "PG_RETIVA",     "PG_ANTICIPOS",  "CB_DESCUENTO",    "CB_RETGAN",        "CB_RETIB",     "CB_RETIVA",
          "CB_ANTICIPOS",  "DFI_IVARI",     "DFI_IVARNI",      "COSTO_MERCADERIA", "V_DFI_IMPITC"})
      columnas += QStringLiteral(", %1 varchar(50) NULL").arg(QLatin1String(c));
    // The key covers both columns, so a motive can have one row per CondIva but not two for the
    // same one.
    Ejecuta(sesiontest::kBase,
            QStringLiteral("CREATE TABLE V_TA_Input_Ventas (%1, PRIMARY KEY (IdMotivoVta, CondIva))").arg(columnas));
  }

  QString Cadena() const {
    // %2 fills both Database and UId, so the login carries the database's name. Passing the three
    // values in one arg call keeps a % inside a value from being substituted again.
    return QStringLiteral("Provider=SQLOLEDB;Server=%1;Database=%2;UId=%2;Pwd=%3")
        .arg(sesiontest::kServidor, sesiontest::kBase, sesiontest::kClaveBase);
  }

  // A box core connected to VENTAS as user `usuario`.
  void Conecta(lookupbox::NucleoBusqueda& n, const QString& usuario = QStringLiteral("ana")) {
    n.ConnString = Cadena();
    n.Usuario = usuario;
    n.AbrirConexion();
    // On failure this returns from the helper only; the calling test goes on unless it checks for
    // a fatal failure itself.
    ASSERT_TRUE(n.Conectado);
  }

  // The clock must be declared before its guard: members are destroyed in reverse order, so the
  // guard goes while the clock still exists.
  ManualClock reloj{QDateTime(QDate(2026, 12, 17), QTime(9, 30))};
  plat::ScopedClock guardaReloj{reloj};
};

}  // namespace lookupboxtest
