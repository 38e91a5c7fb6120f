// The limits of the two lost-connection recoveries, case by case: how many
// times each goes back to the server quietly, when it asks, and what it
// answers. The database is a file whose folder is moved away and back; the
// counters are set as a caller would have left them.

#include "ado/ado.h"
#include "support/db_fixture.h"

#include "data/sqltexto.h"

#include <QApplication>
#include <QDir>

#include <utility>

namespace data {

// The recoveries are private to the class; the tests reach them here.
struct PruebaDB_Dll {
  using Recuperacion = DB_Dll::Recuperacion;
  // The counter goes in and out: it holds the quiet attempts made so far. The result is 0 when the
  // caller should show its own error dialog, 1 when the connection is back and the operation can
  // be repeated, and 2 when the program should end.
  static int Evalua(DB_Dll& db, long numero, short& contador) {
    return db.EvaluaErrorConexion(numero, contador, QStringLiteral("AbrirRecordset"));
  }
  // Unlike Evalua, this one ends the program itself, by way of FinPrograma, when the operator says
  // No.
  static Recuperacion Recupera(DB_Dll& db, char variante, short& contador) {
    return db.RecuperaSentencia(variante, contador);
  }
  // The count grows over the life of the connection object, so tests that run several cases
  // compare differences.
  static int Reaperturas(const DB_Dll& db) { return db.interno_.reaperturas; }
  static void PreguntaEnPantalla(DB_Dll& db, bool v) { db.interno_.preguntaEnPantalla = v; }
};

}  // namespace data

namespace {

using data::DB_Dll;
using data::PruebaDB_Dll;
using R = PruebaDB_Dll::Recuperacion;

// Answers the questions in order; an answer may bring the database back
// before it is given.
class Respuestas : public plat::Prompter {
 public:
  struct Respuesta {
    int respuesta;
    bool vuelve = false;
  };
  std::vector<Respuesta> cola;
  std::vector<plat::PromptRecord> preguntas;
  std::function<void()> alVolver;
  // Runs once, while the next question is on screen.
  std::function<void()> alPreguntar;
  int messageBox(const QString& text, int style, const QString& title) override {
    // The action is taken out before it runs, so a question raised from inside it would not start
    // it again.
    if (auto accion = std::exchange(alPreguntar, nullptr)) accion();
    plat::PromptRecord r;
    r.text = text;
    r.style = style;
    r.title = title;
    // With no answers left the reply is No, which ends a recovery that asks more often than
    // expected instead of keeping it in a loop.
    r.answer = plat::vbNo;
    if (!cola.empty()) {
      const Respuesta a = cola.front();
      cola.erase(cola.begin());
      if (a.vuelve && alVolver) alVolver();
      r.answer = a.respuesta;
    }
    // Recorded after the action and the answer, so a question asked from within the action would
    // come first in the list.
    preguntas.push_back(r);
    return r.answer;
  }
  std::optional<QString> inputBox(const QString&, const QString&, const QString&) override { return std::nullopt; }
  int runDialog(QObject&, int safeDefault, const QString&) override { return safeDefault; }
};

// Keeps the database in a folder of its own, so that moving the folder makes it unreachable and
// moving it back restores it. fuera_ tells which of the two holds.
class Recuperacion : public datatest::BancoDB {
 protected:
  void SetUp() override {
    BancoDB::SetUp();
    QDir().mkpath(dir.file("datos"));
    Abre(db, QStringLiteral("Driver=SQLite3;Database=%1;").arg(dir.file("datos/base.db")));
    data::DBPrincipal().gServidor = "SRV1";
    data::DBPrincipal().gDBName = "EMPRESA";
    respuestas = &respuestasPropias_;
    respuestas->alVolver = [this] { Vuelve(); };
    guardaRespuestas_.emplace(respuestasPropias_);
  }
  // The guard goes first, so the base is torn down without this prompter. The folder is then moved
  // back in case a failed assertion left the test halfway.
  void TearDown() override {
    guardaRespuestas_.reset();
    if (fuera_) Vuelve();
    QApplication::processEvents();
    BancoDB::TearDown();
  }
  void Cae() {
    // Closed before the move, because an open handle could go on using the moved file and no
    // failure would be seen.
    db.gCnn.Close();
    ASSERT_TRUE(QDir().rename(dir.file("datos"), dir.file("fuera")));
    fuera_ = true;
  }
  void Vuelve() {
    // Lets the tests call this after every case, also when an answer has already brought the
    // folder back.
    if (!fuera_) return;
    ASSERT_TRUE(QDir().rename(dir.file("fuera"), dir.file("datos")));
    fuera_ = false;
  }
  // The provider's error list as a failed statement leaves it.
  void ErrorDeRed(long nativo = 11) {
    // The list is emptied first so that the network error is its first entry.
    db.gCnn.Errors().Clear();
    db.gCnn.Errors().append(ado::Error{ado::kErrUnspecified, nativo, QStringLiteral("08S01"), QStringLiteral("red"), {}});
  }
  int Reaperturas() const { return PruebaDB_Dll::Reaperturas(db); }

  DB_Dll db;
  Respuestas* respuestas = nullptr;
  Respuestas respuestasPropias_;
  std::optional<plat::ScopedPrompter> guardaRespuestas_;
  bool fuera_ = false;
};

}  // namespace

// Below two attempts the recovery reopens quietly once. If that works the counter returns to 0; if
// not, it goes up by one and the question follows at once. From 2 upwards it asks without trying.
// So an unreachable database with counter 1 gives one reopen, counter 2 and one question, while
// counter 5 gives no reopen and stays at 5. Errors that do not concern the connection return 0 and
// leave the counter alone.
TEST_F(Recuperacion, EvaluaErrorConexionPorNumeroContadorYRespuesta) {
  struct Caso {
    const char* nombre;
    long numero;
    bool alcanzable;
    short contador;
    std::vector<Respuestas::Respuesta> respuestas;
    int resultado;
    short contadorDespues;
    int reaperturas;
    size_t preguntas;
  } casos[] = {
      {"no es de conexion", ado::adErrObjectOpen, true, 0, {}, 0, 0, 0, 0},
      {"cero", 0, true, 1, {}, 0, 1, 0, 0},
      {"vecino del fallo sin especificar", ado::kErrUnspecified + 1, false, 0, {}, 0, 0, 0, 0},
      {"objeto cerrado, reabre callado", ado::adErrObjectClosed, true, 0, {}, 1, 0, 1, 0},
      {"conexion invalida, segundo intento callado", ado::adErrInvalidConnection, true, 1, {}, 1, 0, 1, 0},
      {"fallo sin especificar", ado::kErrUnspecified, true, 0, {}, 1, 0, 1, 0},
      {"dos intentos hechos: pregunta enseguida", ado::adErrObjectClosed, true, 2, {{plat::vbNo}}, 2, 2, 0, 1},
      {"mas alla del limite: tampoco reabre", ado::adErrObjectClosed, true, 5, {{plat::vbNo}}, 2, 5, 0, 1},
      {"no vuelve: un intento y la pregunta", ado::adErrInvalidConnection, false, 0, {{plat::vbNo}}, 2, 1, 1, 1},
      {"no vuelve con un intento hecho", ado::adErrInvalidConnection, false, 1, {{plat::vbNo}}, 2, 2, 1, 1},
      {"vuelve al contestar Si: la ventana reconecta", ado::adErrObjectClosed, false, 2, {{plat::vbYes, true}}, 1, 0, 1, 1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    if (!c.alcanzable) Cae();
    respuestas->cola = c.respuestas;
    respuestas->preguntas.clear();
    // Taken for each case, since the reopening at the end of the previous one may also have been
    // counted.
    const int antes = Reaperturas();
    short contador = c.contador;
    EXPECT_EQ(PruebaDB_Dll::Evalua(db, c.numero, contador), c.resultado);
    EXPECT_EQ(contador, c.contadorDespues);
    EXPECT_EQ(Reaperturas() - antes, c.reaperturas);
    // An assertion that stops the test, because the first question is read by index just below.
    ASSERT_EQ(respuestas->preguntas.size(), c.preguntas);
    if (c.preguntas > 0) {
      const auto& p = respuestas->preguntas[0];
      EXPECT_EQ(p.text, data::TextoPerdidaConexion("SRV1"));
      EXPECT_EQ(p.title, QString::fromUtf8("Conexión a la base de datos"));
      EXPECT_EQ(p.style, plat::vbCritical | plat::vbYesNo);
    }
    Vuelve();
    // Cases that ended without a connection are reopened here, so the next one starts connected
    // whatever the order of the table.
    if (!db.gOpenFlag) {
      ASSERT_TRUE(db.ReintentaConectar());
    }
  }
  EXPECT_EQ(terminaciones, 0);  // the caller ends the program on 2, not this
}

TEST_F(Recuperacion, MientrasLaPreguntaEstaEnPantallaOtroFalloVaAlDialogoDelLlamador) {
  Cae();
  // Set by hand, as if a question from another failure were still waiting for its answer.
  PruebaDB_Dll::PreguntaEnPantalla(db, true);
  short contador = 0;
  EXPECT_EQ(PruebaDB_Dll::Evalua(db, ado::adErrObjectClosed, contador), 0);
  EXPECT_EQ(contador, 1);  // the quiet attempt was made first
  EXPECT_EQ(Reaperturas(), 1);
  EXPECT_TRUE(respuestas->preguntas.empty());
  PruebaDB_Dll::PreguntaEnPantalla(db, false);
  // Once the question is answered, the flag is down again.
  respuestas->cola = {{plat::vbNo}};
  // The counter comes in at 1, so this call makes the last quiet attempt, which fails, and then
  // asks. The following call comes in at 2 and asks straight away, which makes two questions.
  EXPECT_EQ(PruebaDB_Dll::Evalua(db, ado::adErrObjectClosed, contador), 2);
  respuestas->cola = {{plat::vbNo}};
  EXPECT_EQ(PruebaDB_Dll::Evalua(db, ado::adErrObjectClosed, contador), 2);
  EXPECT_EQ(respuestas->preguntas.size(), 2u);
}

TEST_F(Recuperacion, OtroFalloMientrasLaPreguntaEsperaNoPreguntaDeNuevo) {
  Cae();
  int durante = -1;
  respuestas->alPreguntar = [&] {
    // With the counter at 2 the nested failure skips the quiet attempt and goes directly to the
    // point where it would ask, which is what the test needs to reach.
    short otro = 2;
    durante = PruebaDB_Dll::Evalua(db, ado::adErrObjectClosed, otro);
  };
  // A second answer is ready in case the nested failure did ask; the single recorded question then
  // proves that it did not.
  respuestas->cola = {{plat::vbNo}, {plat::vbNo}};
  short contador = 2;
  EXPECT_EQ(PruebaDB_Dll::Evalua(db, ado::adErrInvalidConnection, contador), 2);
  EXPECT_EQ(durante, 0);  // to its caller's own error dialog
  EXPECT_EQ(respuestas->preguntas.size(), 1u);
}

// Both variants act on native error 11 and skip the statement for the others tried. A successful
// reopen adds one to the counter; up to 2 the statement is repeated, at 3 it is skipped. In
// variant A failed attempts are not counted: two are made, then the question comes, and each Yes
// buys one more. A database that returns with the first Yes thus takes 3 reopens and leaves the
// counter at 1, or at 3 with Omitir if it began at 2.
TEST_F(Recuperacion, RecuperacionDeSentenciaPorVarianteYContador) {
  struct Caso {
    const char* nombre;
    // In variant B failed attempts also use up the counter. From 0, four attempts fail, the
    // counter stops at 3 and the question appears; from 1 it takes three attempts. A Yes that
    // fails again raises it to 4, while a Yes that reconnects leaves it at 3 and still repeats the
    // statement.
    char variante;
    long nativo;  // 0: an empty error list
    bool alcanzable;
    short contador;
    std::vector<Respuestas::Respuesta> respuestas;
    std::optional<R> resultado;  // nothing: the program ends
    short contadorDespues;
    int reaperturas;
    size_t preguntas;
  } casos[] = {
      {"sin errores", 'A', 0, true, 0, {}, R::Omitir, 0, 0, 0},
      {"otro error nativo", 'B', 208, true, 0, {}, R::Omitir, 0, 0, 0},
      {"A reabre y repite", 'A', 11, true, 0, {}, R::Reintentar, 1, 1, 0},
      {"A segunda vez", 'A', 11, true, 1, {}, R::Reintentar, 2, 1, 0},
      {"A tercera reapertura ya no repite", 'A', 11, true, 2, {}, R::Omitir, 3, 1, 0},
      {"B reabre y repite", 'B', 11, true, 0, {}, R::Reintentar, 1, 1, 0},
      {"B tercera reapertura ya no repite", 'B', 11, true, 2, {}, R::Omitir, 3, 1, 0},
      {"A pregunta tras dos intentos", 'A', 11, false, 0, {{plat::vbNo}}, std::nullopt, 0, 2, 1},
      {"A cada Si intenta una vez mas", 'A', 11, false, 0, {{plat::vbYes}, {plat::vbNo}}, std::nullopt, 0, 3, 2},
      {"A vuelve tras la pregunta", 'A', 11, false, 0, {{plat::vbYes, true}}, R::Reintentar, 1, 3, 1},
      {"A vuelve con el contador lleno", 'A', 11, false, 2, {{plat::vbYes, true}}, R::Omitir, 3, 3, 1},
      {"B pregunta tras cuatro intentos", 'B', 11, false, 0, {{plat::vbNo}}, std::nullopt, 3, 4, 1},
      {"B con reconexiones previas pregunta antes", 'B', 11, false, 1, {{plat::vbNo}}, std::nullopt, 3, 3, 1},
      {"B cada Si intenta una vez mas", 'B', 11, false, 0, {{plat::vbYes}, {plat::vbNo}}, std::nullopt, 4, 5, 2},
      {"B vuelve tras la pregunta sin contar", 'B', 11, false, 0, {{plat::vbYes, true}}, R::Reintentar, 3, 5, 1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    if (!c.alcanzable) Cae();
    // Filled after Cae and right before the call, because the recovery decides from the error list
    // and not from an argument.
    if (c.nativo) ErrorDeRed(c.nativo);
    else db.gCnn.Errors().Clear();
    respuestas->cola = c.respuestas;
    respuestas->preguntas.clear();
    const int antes = Reaperturas();
    // The count accumulates over the table, so each case checks its own increase.
    const int terminacionesAntes = terminaciones;
    short contador = c.contador;
    if (c.resultado) {
      EXPECT_EQ(PruebaDB_Dll::Recupera(db, c.variante, contador), *c.resultado);
      EXPECT_EQ(terminaciones, terminacionesAntes);
    } else {
      EXPECT_THROW(PruebaDB_Dll::Recupera(db, c.variante, contador), data::FinPrograma);
      EXPECT_EQ(terminaciones, terminacionesAntes + 1);
    }
    EXPECT_EQ(contador, c.contadorDespues);
    EXPECT_EQ(Reaperturas() - antes, c.reaperturas);
    ASSERT_EQ(respuestas->preguntas.size(), c.preguntas);
    // Both variants put the same question, however many times it is repeated.
    for (const auto& p : respuestas->preguntas) {
      EXPECT_EQ(p.text, data::TextoPerdidaRed("EMPRESA", "SRV1"));
      EXPECT_EQ(p.title, "AVISO AL OPERADOR");
      EXPECT_EQ(p.style, plat::vbCritical | plat::vbYesNo);
    }
    Vuelve();
    if (!db.gOpenFlag) {
      ASSERT_TRUE(db.ReintentaConectar());
    }
  }
}

namespace {

// An unattended run whose operator said Yes: the reconnection has no window
// and nobody to press its buttons, so it makes one cycle of tries and gives
// up instead of looping.
class DesatendidoQueDiceSi : public plat::UnattendedPrompter {
 public:
  using plat::UnattendedPrompter::UnattendedPrompter;
  // Answers without the base class's handling, so the recovery goes on as if an operator had
  // agreed.
  int messageBox(const QString&, int, const QString&) override { return plat::vbYes; }
};

}  // namespace

TEST_F(Recuperacion, DesatendidoSinVentanaHaceUnCicloYSeRinde) {
  Cae();
  // At the limit from the start, so no quiet attempt is made and the reopens counted below all
  // belong to the cycle.
  short contador = 2;
  int r = 0;
  {
    DesatendidoQueDiceSi desatendido(dir.file("desatendido.log"));
    // Takes the place of the fixture's prompter for this block alone, and is gone before the
    // checks and the tear down.
    plat::ScopedPrompter guarda(desatendido);
    r = PruebaDB_Dll::Evalua(db, ado::adErrInvalidConnection, contador);
  }
  EXPECT_EQ(r, 2);
  // Giving up does not touch the counter, so a later failure would again go straight to the
  // question.
  EXPECT_EQ(contador, 2);
  EXPECT_EQ(Reaperturas(), 10);  // one cycle of ten tries
  EXPECT_EQ(terminaciones, 0);
}
