// The batch runner on the embedded server: the statement list runs as one
// transaction on the main connection; a failed batch is rolled back and
// recorded in AUX_ERR.

#include "support/session_fixture.h"
#include "platform/programa.h"

#include "session/builders.h"
#include "session/servicios.h"
#include "support/manual_clock.h"

using sesiontest::BancoSesion;
using sesiontest::kBase;

namespace {

// Gives each test one parent row, no child rows and an open main connection on which the batches
// run. The tables are checked through Filas, which reads from another session.
class LoteServidorTest : public BancoSesion {
 protected:
  void SetUp() override {
    BancoSesion::SetUp();
    // The two tables supply the two errors the runner can tolerate: a repeated ID breaks a primary
    // key (2627), and a child whose PADRE has no parent row breaks the reference (547). T_PADRE
    // must be created first because T_HIJA refers to it.
    Ejecuta(kBase, "CREATE TABLE T_PADRE (ID int NOT NULL PRIMARY KEY, NOMBRE varchar(20) NULL)");
    Ejecuta(kBase, "CREATE TABLE T_HIJA (ID int NOT NULL PRIMARY KEY, PADRE int NOT NULL REFERENCES T_PADRE (ID))");
    Ejecuta(kBase, "INSERT INTO T_PADRE (ID, NOMBRE) VALUES (1, 'uno')");
    AbrePrincipal();
    data::gSesion().gUsuarioSistema = "ana";
  }

  // Builds the statements the way callers do: pairs, then the statement.
  struct Par {
    QString columna, dato, tipo;
  };
  // Only the first pair is passed with nueva true, which restarts the shared gCamposValores; the
  // others are appended to it. Par is taken by copy because AgregarCampoValor can rewrite the
  // value it receives. The finished INSERT is added at the end of gSentencias, so several calls
  // build up one batch.
  static void Alta(const QString& tabla, const QList<Par>& pares) {
    bool nueva = true;
    for (Par p : pares) {
      session::AgregarCampoValor(p.columna, p.dato, p.tipo, nueva);
      nueva = false;
    }
    QString condicion;
    session::ArmarSentencia(session::gCamposValores, session::gSentencias, tabla, false, condicion, false);
  }

  // nativo starts at -1 so that a later 0 must have been written by the runner.
  struct Resultado {
    bool hubo = false;
    int nativo = -1;
    QString enviada, detalle;
  };
  Resultado Ejecutar(bool ignorarDuplicado, bool ignorarReferencia, bool mostrar) {
    Resultado r;
    session::GActualizarDatoScript(session::gSentencias, r.hubo, r.nativo, ignorarDuplicado, ignorarReferencia, r.enviada,
                                   r.detalle, mostrar);
    return r;
  }

  QList<QStringList> Padres() { return Filas(kBase, "SELECT ID, NOMBRE FROM T_PADRE ORDER BY ID"); }
  // The runner pads Descripcion with blanks to 250 characters. RTRIM removes them, but not the
  // line break that ends a reported error, so the column can be compared with the returned detail.
  QList<QStringList> AuxErr() {
    return Filas(kBase, "SELECT Proceso, fecha, Error, RTRIM(Descripcion), sql, Usuario FROM AUX_ERR");
  }

  // The clock stands still, so the date written to AUX_ERR is known beforehand. reloj must stay
  // declared before guardaReloj, which refers to it.
  ManualClock reloj{QDateTime(QDate(2024, 3, 15), QTime(10, 15, 42))};
  plat::ScopedClock guardaReloj{reloj};
};

TEST_F(LoteServidorTest, ListaDeSentenciasSeConfirmaEntera) {
  // The empty first entry, like the blank one added further down, must be skipped without leaving
  // anything in the text sent.
  session::gSentencias = QStringList{QString()};
  Alta("T_PADRE", {{"ID", "2", "@"}, {"NOMBRE", "dos", "'"}});
  Alta("T_PADRE", {{"ID", "3", "@"}, {"NOMBRE", "O'Brien", "'"}});  // the builders drop the quote
  session::gSentencias << "   "
                       << "UPDATE T_PADRE SET NOMBRE = 'UNO' WHERE ID = 1";
  // Parent 2 is inserted earlier in this same batch, so the reference holds only if the statements
  // run in list order.
  session::gSentencias << "INSERT INTO T_HIJA (ID, PADRE) VALUES (10, 2)";

  const Resultado r = Ejecutar(false, false, true);
  EXPECT_FALSE(r.hubo);
  EXPECT_EQ(r.nativo, 0);
  EXPECT_TRUE(r.enviada.startsWith("BEGIN TRANSACTION \r\r\rINSERT INTO T_PADRE (ID,NOMBRE) VALUES (2,"));
  // Seen from another session: the transaction was committed and closed.
  EXPECT_EQ(Padres(), (QList<QStringList>{{"1", "UNO"}, {"2", "dos"}, {"3", "OBrien"}}));
  EXPECT_EQ(Filas(kBase, "SELECT ID, PADRE FROM T_HIJA"), (QList<QStringList>{{"10", "2"}}));
  EXPECT_TRUE(AuxErr().isEmpty());
  EXPECT_TRUE(prompts->asked().empty());
  EXPECT_TRUE(data::DBPrincipal().gCnn.Errors().list().isEmpty());
}

// A batch that fails part-way: nothing of it stays, one AUX_ERR row is
// written, and the operator is told unless the error is a tolerated
// duplicate key (2627) or reference (547), or no message was asked for.
TEST_F(LoteServidorTest, LoteFallidoSeDeshaceYQuedaAnotado) {
  struct Caso {
    const char* nombre;
    const char* fallida;  // the statement that fails, after a good one
    int nativo;
    bool ignorarDuplicado, ignorarReferencia, mostrar;
    bool aviso;
  };
  // Row 1 already exists from SetUp, and no parent 99 is ever inserted, so each statement fails
  // with one known error.
  const char* duplicada = "INSERT INTO T_PADRE (ID, NOMBRE) VALUES (1, 'otra vez')";
  const char* huerfana = "INSERT INTO T_HIJA (ID, PADRE) VALUES (10, 99)";
  const QList<Caso> casos = {
      {"clave duplicada", duplicada, 2627, false, false, true, true},
      {"clave duplicada tolerada", duplicada, 2627, true, false, true, false},
      {"clave duplicada con la referencia tolerada", duplicada, 2627, false, true, true, true},
      {"referencia", huerfana, 547, false, false, true, true},
      {"referencia tolerada", huerfana, 547, false, true, true, false},
      {"referencia con el duplicado tolerado", huerfana, 547, true, false, true, true},
      {"sin mensaje pedido", duplicada, 2627, false, false, false, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Ejecuta(kBase, "DELETE FROM AUX_ERR");
    prompts->clear();
    if (c.aviso) prompts->queueAnswer(plat::vbOK);
    // Row 5 is valid by itself. Its absence afterwards shows that the whole batch was undone, not
    // just the statement that failed.
    session::gSentencias = QStringList{QString(), "INSERT INTO T_PADRE (ID, NOMBRE) VALUES (5, 'cinco')", c.fallida};

    const Resultado r = Ejecutar(c.ignorarDuplicado, c.ignorarReferencia, c.mostrar);
    EXPECT_TRUE(r.hubo);
    EXPECT_EQ(r.nativo, c.nativo);
    // The good statement before the failing one was undone.
    EXPECT_EQ(Padres(), (QList<QStringList>{{"1", "uno"}}));
    EXPECT_TRUE(Filas(kBase, "SELECT * FROM T_HIJA").isEmpty());
    EXPECT_TRUE(data::DBPrincipal().gCnn.Errors().list().isEmpty());

    // Each flag excuses its own error number only: 2627 with just the reference tolerated still
    // counts as a full failure and is shown.
    const bool tolerado = (c.ignorarDuplicado && c.nativo == 2627) || (c.ignorarReferencia && c.nativo == 547);
    EXPECT_TRUE(r.detalle.startsWith(tolerado ? QString() : QString::number(c.nativo) + " : ")) << r.detalle.toStdString();
    EXPECT_TRUE(r.detalle.contains(c.nativo == 2627 ? "PRIMARY KEY" : "FOREIGN KEY")) << r.detalle.toStdString();

    const auto filas = AuxErr();
    ASSERT_EQ(filas.size(), 1);
    EXPECT_EQ(filas[0][0], plat::NombrePrograma());
    EXPECT_EQ(filas[0][1], "15/03/24 10:15");
    EXPECT_EQ(filas[0][2], QString::number(c.nativo));
    // A tolerated error leaves the description blank.
    EXPECT_EQ(filas[0][3], tolerado ? QString() : r.detalle);
    // The recorded text equals the one sent because these statements hold no password to mask.
    EXPECT_EQ(filas[0][4], r.enviada);
    EXPECT_EQ(filas[0][5], "ana");

    if (c.aviso) {
      ASSERT_EQ(prompts->asked().size(), 1u);
      EXPECT_EQ(prompts->asked()[0].title, "Aviso al Operador!");
      EXPECT_EQ(prompts->asked()[0].text, r.detalle);
      EXPECT_EQ(prompts->asked()[0].style, plat::vbCritical | plat::vbOKOnly);
    } else {
      EXPECT_TRUE(prompts->asked().empty());
    }
  }
  // The connection is usable afterwards, outside any transaction.
  session::gSentencias = QStringList{"INSERT INTO T_PADRE (ID, NOMBRE) VALUES (6, 'seis')"};
  EXPECT_FALSE(Ejecutar(false, false, true).hubo);
  EXPECT_EQ(Padres(), (QList<QStringList>{{"1", "uno"}, {"6", "seis"}}));
}

// Failing to write the AUX_ERR row must neither stop the rollback nor replace the batch's own
// error: nativo is still 2627. The duplicate is tolerated here, so no message is expected either.
TEST_F(LoteServidorTest, SinTablaAuxErrElLoteSeDeshaceIgual) {
  Ejecuta(kBase, "DROP TABLE AUX_ERR");
  session::gSentencias = QStringList{"INSERT INTO T_PADRE (ID, NOMBRE) VALUES (5, 'cinco')",
                                     "INSERT INTO T_PADRE (ID, NOMBRE) VALUES (1, 'otra vez')"};
  const Resultado r = Ejecutar(true, false, true);
  EXPECT_TRUE(r.hubo);
  EXPECT_EQ(r.nativo, 2627);
  EXPECT_EQ(Padres(), (QList<QStringList>{{"1", "uno"}}));
  EXPECT_TRUE(prompts->asked().empty());
}

}  // namespace
