/*
 * Runs SQL scripts through EjecutarScript against a fake connection that records each statement
 * and answers with chosen provider errors. A case writes a script into a temporary folder, queues
 * any answers the operator will give, calls the runner, and then compares the statements sent, the
 * log, the messages and the files opened. The hooks installed in SetUp point at the fixture's own
 * lists, and a case may replace one before it runs its script. The catalogue and the unlock flag
 * keep their state from one run to the next within a case. Smaller cases exercise line reading,
 * macros, the progress box and the stored unlock word directly.
 */
#include "session/scriptrunner.h"

#include "session/ui/avance.h"
#include "session/ui/ventanassesion.h"
#include "support/entorno.h"
#include "support/servicios_prueba.h"

#include "support/fake_conexion.h"

#include "platform/folders.h"
#include "platform/instalacion.h"
#include "platform/marvik.h"
#include "platform/prompts.h"
#include "support/scripted_prompter.h"
#include "platform/vberror.h"
#include "support/temp_dir.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QRegularExpression>
#include <QSet>
#include <QWidget>

using namespace session;
using testsession::ConexionInstalada;
using testsession::err;

namespace {

const QString kCrLf = "\r\n";

// A tiny catalogue behind the fake connection: enough to reproduce "object
// does not exist yet" (208) and "already exists" (2714).
struct Catalogo {
  // Names are kept in upper case so that lookups ignore case. Nothing is ever removed, so a DROP
  // statement leaves the catalogue as it was.
  QSet<QString> objetos;
  // The order of the checks matters: forced failures come first, then the first name after FROM or
  // INTO, and the CREATE last. "CREATE VIEW V AS SELECT * FROM T" without T therefore returns 208
  // before V is registered, and the same statement succeeds once T exists. An empty list means
  // success.
  QList<ErrorProveedor> operator()(const QString& sql) {
    static const QRegularExpression crear("CREATE (?:TABLE|VIEW) (\\w+)", QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression desde("(?:FROM|INTO) (\\w+)", QRegularExpression::CaseInsensitiveOption);
    if (sql.contains("FALLA208")) return {err(208, "Invalid object name 'NADA'.")};
    if (sql.contains("SINTAXIS")) return {err(102, "Incorrect syntax near 'SINTAXIS'.")};
    auto d = desde.match(sql);
    if (d.hasMatch() && !objetos.contains(d.captured(1).toUpper()))
      return {err(208, "Invalid object name '" + d.captured(1) + "'.")};
    auto c = crear.match(sql);
    if (c.hasMatch()) {
      const QString n = c.captured(1).toUpper();
      if (objetos.contains(n)) return {err(2714, "There is already an object named '" + n + "' in the database.")};
      objetos.insert(n);
    }
    return {};
  }
};

class ScriptRunner : public ::testing::Test {
 protected:
  // Everything the runner would show or open goes into string lists instead, with the arguments
  // joined by bars, so a case can compare text, icon, caption and seconds in a single string.
  void SetUp() override {
    serv.claveDesbloqueo = [] { return QStringLiteral("abcd@"); };
    // An empty parameter stands for an attended run; the case with "automatica" replaces it.
    serv.parametroAdicional = [] { return QString(); };
    serv.mensajeTemporal = [this](const QString& t, int e, const QString& c, int s) {
      mensajes << QString("%1|%2|%3|%4").arg(t).arg(e).arg(c).arg(s);
    };
    serv.abrirShell = [this](const QString& d, int m) {
      abiertos << QString("%1|%2").arg(d).arg(m);
      return qint64(42);
    };
    serv.cederEventos = [] {};
    // Calls the fixture's catalogue itself and not a copy, so objects created in one pass are
    // there in the next.
    cn->regla = [this](const QString& s) { return catalogo(s); };
  }

  // Returns the full path. The name is open to the caller because the account view is rewritten
  // according to the script's file name.
  QString script(const QByteArray& contenido, const QString& nombre = "script.sql") { return dir.write(nombre, contenido); }
  // The statements that reached the server, SET NOCOUNT ON aside.
  QStringList lotes() const {
    // Works on a copy, so the connection's own record still holds the setup statement.
    QStringList l = cn_const().ejecutadas;
    l.removeAll("SET NOCOUNT ON");
    return l;
  }
  // The cast lets the const helpers above and below reach the connection through get(); they only
  // read from it.
  const testsession::FakeConexion& cn_const() const { return const_cast<ConexionInstalada&>(cn).get(); }
  // The name follows from the stopped clock: 09:05:07 gives 957, without padding.
  QString rutaLog() const { return plat::tempFolder() + "/Script957.TXT"; }
  QByteArray log() const {
    QFile f(rutaLog());
    // The marker keeps a log that was never created apart from one that is empty, a difference
    // several cases rely on.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<sin log>");
  }
  void correr(const QString& ruta, bool porLinea = false, QWidget* form = nullptr, const QString& filtro = {}) {
    // The flag comes back changed: after an accepted unlock word it is true, and the next run in
    // the same case starts from that value.
    EjecutarScript(ruta, form, filtro, clave, porLinea);
  }

  // Declared first, so the folder is in place before the other members are built and is removed
  // after them.
  testsupport::TempDir dir{true};
  ConexionInstalada cn;
  testsession::ServiciosPrueba serv;
  ManualClock reloj{QDateTime(QDate(2024, 3, 15), QTime(9, 5, 7))};
  plat::ScopedClock guardaReloj{reloj};
  plat::ScopedScriptedPrompter prompts;
  // The progress box of the calling window is drawn by the window layer.
  VentanasSesion ventanas;
  Catalogo catalogo;
  QStringList mensajes, abiertos;
  bool clave = false;
};

}  // namespace

TEST(ScriptReading, LinesSeparatorsAndGuards) {
  // Both CR LF and a lone CR end a line, while a lone LF stays inside it, as in "tres\ncon LF".
  // The mark EF BB BF is dropped together with the blanks around it, but FF FE is kept as two
  // characters. Bytes above 7F are read one to a character, so E1 F1 becomes two accented letters.
  const QByteArray bytes = "uno\r\ndos\rtres\ncon LF\r\n  \xEF\xBB\xBF  SELECT 1  \r\n\xFF\xFE\r\n\xE1\xF1";
  EXPECT_EQ(LeerLineasScript(bytes),
            QStringList({"uno", "dos", "tres\ncon LF", "SELECT 1", "\u00FF\u00FE", "\u00E1\u00F1"}));
  // A final line end does not open another line; a second one yields one empty line.
  EXPECT_EQ(LeerLineasScript("a\r\n"), QStringList({"a"}));
  EXPECT_EQ(LeerLineasScript("a\r\n\r\n"), QStringList({"a", ""}));

  // Spaces around the word and its case are ignored, but a tab is not, and anything after the word
  // makes it ordinary text.
  for (const char* s : {"GO", "go", "  Go  ", "/", " / "}) EXPECT_TRUE(EsSeparadorLote(s)) << s;
  for (const char* s : {"GO 5", "GO -- fin", "\tGO", "GOTO x", "//", ""}) EXPECT_FALSE(EsSeparadorLote(s)) << s;

  // The list holds one exception on purpose: with several blanks between the two words the line is
  // not recognised, so the expected value is computed from the string.
  for (const char* s : {"DROP TABLE clientes", "if 1=1 drop table x", "truncate   table x" /* two words apart */,
                        "Truncate Table MA_VENTAS", "DROP TABLE #otra"})
    EXPECT_EQ(EsLineaProtegida(s), QString(s) != "truncate   table x") << s;
  // These lines run without the unlock word: two named tables that may be emptied, the temporary
  // table #ttemp, a view, and the bare word drop. Another temporary table, #otra above, is still
  // protected.
  for (const char* s : {"TRUNCATE TABLE MA_CUENTAS_SALDOS", "truncate table ac_ventasformtstock", "drop table #ttemp",
                        "DROP VIEW v", "SELECT 'drop'"})
    EXPECT_FALSE(EsLineaProtegida(s)) << s;
}

TEST(ScriptReading, Macros) {
  const QDateTime ahora(QDate(2024, 3, 15), QTime(10, 15, 42));
  // The two year macros always give the first day of the month: 15/03/2024 turns into 01/03/2025
  // and 01/03/2023. Macro names match in any case, and the database name is written in capitals.
  EXPECT_EQ(ExpandirMacros("<date>|<NOW>|<DATE+YEAR>|<date-year>|<Database>|<DATE>", ahora, "empresa1"),
            "15/03/2024|15/03/2024 10:15:42|01/03/2025|01/03/2023|EMPRESA1|15/03/2024");
  // 29 February one year on is the first of the month all the same.
  EXPECT_EQ(ExpandirMacros("<DATE+YEAR>", QDateTime(QDate(2024, 2, 29), QTime(0, 0)), ""), "01/02/2025");
  EXPECT_EQ(ExpandirMacros("<NOW>", QDateTime(QDate(2024, 2, 29), QTime(0, 0)), ""), "29/02/2024");
  // Hour, minute and second are joined without leading zeros, so 9, 5, 7 gives 957 and 23, 59, 0
  // gives 23590.
  EXPECT_EQ(NombreLogScript(QTime(9, 5, 7)), "Script957.TXT");
  EXPECT_EQ(NombreLogScript(QTime(23, 59, 0)), "Script23590.TXT");
}

TEST_F(ScriptRunner, EmptyPathDoesNothing) {
  correr("");
  // The run ends before the setup statement and before the log is created, which is why the folder
  // must be empty too.
  EXPECT_TRUE(cn->ejecutadas.isEmpty());
  EXPECT_TRUE(prompts->asked().empty());
  EXPECT_TRUE(QDir(plat::tempFolder()).entryList(QDir::Files).isEmpty());
}

TEST_F(ScriptRunner, BatchesAreCutAtGoLines) {
  // Four separators in different spellings cut the text, one of them ended by a lone CR. "GO 5" is
  // not a separator and stays inside the batch of table D. The leading mark and the blank line
  // after table A are dropped, and each kept line is written back with CR LF.
  correr(script("\xEF\xBB\xBF"
                "CREATE TABLE A (x int)\r\n\r\nGO\r\n"
                "CREATE TABLE B (x int)\r\ngo\r"
                "CREATE TABLE C (x int)\r\n  Go  \r\n"
                "CREATE TABLE D (x int)\r\nGO 5\r\nSELECT 1\r\n/\r\n"
                "CREATE TABLE E (x int)\r\nGO\r\n"));
  EXPECT_EQ(cn->ejecutadas.first(), "SET NOCOUNT ON");
  EXPECT_EQ(lotes(), QStringList({"CREATE TABLE A (x int)\r\n", "CREATE TABLE B (x int)\r\n", "CREATE TABLE C (x int)\r\n",
                                  "CREATE TABLE D (x int)\r\nGO 5\r\nSELECT 1\r\n", "CREATE TABLE E (x int)\r\n"}));
  EXPECT_EQ(log(), "");  // every run leaves its log, empty when nothing went wrong
  EXPECT_TRUE(mensajes.isEmpty());
  EXPECT_TRUE(abiertos.isEmpty());
}

TEST_F(ScriptRunner, AViewBeforeItsTableNeedsTwoPasses) {
  correr(script("CREATE VIEW V AS SELECT * FROM T\r\nGO\r\nCREATE TABLE T (x int)\r\nGO\r\n"
                "INSERT INTO T VALUES (1)\r\n"));
  // Pass 2 runs only the batch that failed: the table and the row are not
  // made twice.
  EXPECT_EQ(lotes(), QStringList({"CREATE VIEW V AS SELECT * FROM T\r\n", "CREATE TABLE T (x int)\r\n",
                                  "INSERT INTO T VALUES (1)\r\n", "CREATE VIEW V AS SELECT * FROM T\r\n"}));
  // A 208 that a later pass resolves leaves no trace: errors of this kind are reported only if
  // they persist.
  EXPECT_EQ(log(), "");
  EXPECT_TRUE(mensajes.isEmpty());
}

TEST_F(ScriptRunner, ABatchFailingWith208RunsTwentyPassesAndIsReported) {
  correr(script("SELECT * FROM FALLA208\r\nGO\r\nCREATE TABLE T (x int)\r\n"));
  // A 208 keeps the batch waiting for another pass, and 20 passes is the limit. The batch that
  // succeeded is not repeated, so the table is created once.
  EXPECT_EQ(lotes().count("SELECT * FROM FALLA208\r\n"), 20);
  EXPECT_EQ(lotes().count("CREATE TABLE T (x int)\r\n"), 1);
  EXPECT_TRUE(log().contains("  Error 208 Invalid object name 'NADA'.\r\n"));
  // The message comes first and then the log itself is opened, with window mode 6.
  EXPECT_EQ(mensajes, QStringList({"Se detectaron errores, consulte el archivo " + rutaLog() + "|0|ATENCION|2"}));
  EXPECT_EQ(abiertos, QStringList({rutaLog() + "|6"}));
}

TEST_F(ScriptRunner, LoggedErrorBlocksAndEndMessage) {
  // The second batch fails with 102 and is logged in full, except that the password given to
  // sp_addlogin is replaced by asterisks. The batch after it still runs.
  correr(script("CREATE TABLE T (x int)\r\nGO\r\nSELECT SINTAXIS\r\nEXEC sp_addlogin 'emp1', 'secreta'\r\nGO\r\n"
                "CREATE TABLE T (x int)\r\n"));
  // The block is built from three rows of 112 asterisks: one above the time, one between the error
  // and the statement, one at the end. Its time has leading zeros, unlike the file name.
  const QByteArray estrellas(112, '*');
  const QByteArray esperado = estrellas + "\r\n15/03/2024 - 09:05:07\r\n  Error 102 Incorrect syntax near 'SINTAXIS'.\r\n" +
                              estrellas + "\r\nSELECT SINTAXIS\r\nEXEC sp_addlogin 'emp1', '****'\r\n\r\n" + estrellas +
                              "\r\n";
  // The 2714 of the repeated CREATE TABLE is expected and not logged.
  EXPECT_EQ(log(), esperado);
  // The log quotes statements, so neither the group nor other users may read it.
  EXPECT_EQ(QFileInfo(rutaLog()).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
  EXPECT_EQ(mensajes.size(), 1);
  EXPECT_EQ(abiertos.size(), 1);
}

TEST_F(ScriptRunner, UnattendedRunsStayQuiet) {
  // With this parameter nobody is at the screen: the error is still written to the log, but no
  // message appears and nothing is opened.
  serv.parametroAdicional = [] { return QStringLiteral("automatica"); };
  correr(script("SELECT SINTAXIS\r\n"));
  EXPECT_TRUE(log().contains("Error 102"));
  EXPECT_TRUE(mensajes.isEmpty());
  EXPECT_TRUE(abiertos.isEmpty());
}

TEST_F(ScriptRunner, DropRunsInPassOneOnlyAndStatisticsBatchWaitsForPassTwo) {
  // Pass 1 runs the DROP, skips the statistics batch, fails on V with 208 and creates T. Pass 2
  // then runs the statistics batch and V again, but not the DROP.
  const QByteArray s = "DROP VIEW X\r\nGO\r\nEXEC FMT_ESTADISTICAFH\r\nGO\r\nCREATE VIEW V AS SELECT * FROM T\r\nGO\r\n"
                       "CREATE TABLE T (x int)\r\n";
  correr(script(s));
  EXPECT_EQ(lotes(), QStringList({"DROP VIEW X\r\n", "CREATE VIEW V AS SELECT * FROM T\r\n", "CREATE TABLE T (x int)\r\n",
                                  "EXEC FMT_ESTADISTICAFH\r\n", "CREATE VIEW V AS SELECT * FROM T\r\n"}));
  // With a single pass the statistics batch never runs.
  cn->ejecutadas.clear();
  // Its other batch succeeds at once, so there is no reason for a second pass. Table Z is a new
  // name because the catalogue still holds those of the first run.
  correr(script("EXEC FMT_ESTADISTICAFH\r\nGO\r\nCREATE TABLE Z (x int)\r\n", "b.sql"));
  EXPECT_EQ(lotes(), QStringList({"CREATE TABLE Z (x int)\r\n"}));
}

TEST_F(ScriptRunner, FilterAndUtf16MarkedBatches) {
  // The filter is compared without regard to case, so "table b" picks the batch of table B;
  // neither the batch of table A nor the marked one is sent.
  correr(script("CREATE TABLE A (x int)\r\nGO\r\nCREATE TABLE B (x int)\r\nGO\r\n\xFF\xFE"
                "C\r\n"),
         false, nullptr, "table b");
  EXPECT_EQ(lotes(), QStringList({"CREATE TABLE B (x int)\r\n"}));
}

TEST_F(ScriptRunner, UnlockWordAcceptedOnceInAnyCase) {
  // Only one answer is queued although two lines are protected: once the word is accepted, the
  // flag covers the TRUNCATE as well. The word is stored in lower case and typed in capitals. The
  // question quotes the line that caused it.
  prompts->queueInput(QStringLiteral("ABCD@"));
  correr(script("DROP TABLE X1\r\nGO\r\nTRUNCATE TABLE X2\r\n"));
  ASSERT_EQ(prompts->asked().size(), 1u);
  EXPECT_EQ(prompts->asked()[0].kind, plat::PromptRecord::Input);
  EXPECT_EQ(prompts->asked()[0].text, "Ingresa la Clave para permitir ejecutar este comando..\r\nDROP TABLE X1");
  EXPECT_EQ(prompts->asked()[0].title, "Atencion");
  EXPECT_TRUE(clave);
  EXPECT_EQ(lotes(), QStringList({"DROP TABLE X1\r\n", "TRUNCATE TABLE X2\r\n"}));
}

TEST_F(ScriptRunner, UnlockWordRefused) {
  struct Caso {
    std::optional<QString> respuesta;
    QString palabra;
  };
  // An absent reply is a cancelled question. It is refused in the same way as a wrong word.
  const QList<Caso> casos = {
      {std::nullopt, "abcd@"}, {QString("otra"), "abcd@"}, {QString(""), "abcd@"}, {QString(""), ""}, {QString("x"), ""}};
  for (const auto& c : casos) {
    cn->ejecutadas.clear();
    mensajes.clear();
    prompts->clear();
    serv.claveDesbloqueo = [&] { return c.palabra; };
    prompts->queueInput(c.respuesta);
    // The protected line comes last, after a valid CREATE, so an empty statement list proves that
    // the whole script is examined before any of it runs. The lines on #tTemp and
    // MA_CUENTAS_SALDOS are exempt, which leaves one question.
    correr(script("CREATE TABLE A (x int)\r\nGO\r\ndrop table #tTemp\r\nTRUNCATE TABLE MA_CUENTAS_SALDOS\r\n"
                  "SELECT SINTAXIS\r\nGO\r\nDROP TABLE B\r\n"));
    EXPECT_FALSE(clave);
    EXPECT_TRUE(cn->ejecutadas.isEmpty());  // nothing has run in batch mode
    EXPECT_EQ(prompts->asked().size(), 1u);
    EXPECT_EQ(mensajes, QStringList({"SE HA DETECTADO UN COMANDO DE ELIMINACION DE TABLA... NO ESTA PERMITIDO LA "
                                     "EJECUCION DE ESTOS COMANDOS...\r\nOPERACION ABORTADA!!!|16|ATENCION!|0"}));
    EXPECT_TRUE(abiertos.isEmpty());
  }
  // Already validated: no question.
  clave = true;
  // Clears the question left by the last refused case, since the next check expects none.
  prompts->clear();
  correr(script("DROP TABLE B\r\n"));
  EXPECT_TRUE(prompts->asked().empty());
  EXPECT_EQ(lotes(), QStringList({"DROP TABLE B\r\n"}));
}

TEST_F(ScriptRunner, AccountViewRewriting) {
  const QString restringida =
      "CREATE VIEW dbo.SS_MA_CUENTAS  AS  SELECT MA_CUENTAS.*  FROM MA_CUENTAS_USUARIOS INNER JOIN  MA_CUENTAS ON   "
      "MA_CUENTAS_USUARIOS.Cuenta = MA_CUENTAS.CODIGO INNER   Join TA_USUARIOS ON  MA_CUENTAS_USUARIOS.GrupoUser = "
      "TA_USUARIOS.Grupo   Where (TA_USUARIOS.Nombre = SYSTEM_USER)";
  const QString todas = "CREATE VIEW dbo.SS_MA_CUENTAS  AS  SELECT *  FROM MA_CUENTAS";
  const QString original = "create view dbo.ss_ma_cuentas as select 1 as x\r\n";
  struct Caso {
    QString nombre;
    QString confidencialidad;
    QString esperado;
  };
  // The file name decides first. A VISTAS script gets the restricted view when the setting is yes
  // and the full one when it is no, a COMPLETO script gets the full one even with yes, and other
  // names leave the statement alone. Neither names nor setting depend on case.
  const QList<Caso> casos = {{"VISTAS1.sql", "si", restringida},
                             {"vistas2.sql", "NO", todas},
                             {"COMPLETO.sql", "SI", todas},
                             {"otro.sql", "SI", original}};
  for (const auto& c : casos) {
    cn->ejecutadas.clear();
    serv.cfg = [&](const QString& k) { return k == "SS_Confidencialidad" ? c.confidencialidad : QString(" "); };
    // The catalogue would answer 208 for the account tables, which it does not know, and the view
    // would be sent again in each pass; this rule accepts everything, so one statement is
    // expected.
    cn->regla = [](const QString&) { return QList<ErrorProveedor>{}; };
    correr(script(original.toLatin1(), c.nombre));
    // The replacement text has no line end, whereas the untouched statement keeps its own.
    EXPECT_EQ(lotes(), QStringList({c.esperado})) << c.nombre.toStdString();
  }
}

TEST_F(ScriptRunner, LineMode) {
  // Fails exactly the two statements that mention MALO.
  cn->regla = [](const QString& s) {
    return s.contains("MALO") ? QList{err(102, "Incorrect syntax near 'MALO'.")} : QList<ErrorProveedor>{};
  };
  prompts->queueAnswer(plat::vbNo);
  // The last argument selects line mode, in which a line holding an INSERT is sent at once, while
  // lines from an IF NOT EXISTS onward are gathered until the next such line or the end of the
  // script.
  correr(script("IF NOT EXISTS (SELECT 1 FROM T)\r\nBEGIN\r\nSELECT 1\r\nEND\r\nGO\r\n"
                "INSERT INTO T VALUES ('<DATABASE>')\r\nx INSERT INTO MALO VALUES (1)\r\n"
                "INSERT INTO #tmp VALUES (1)\r\n"
                "IF NOT EXISTS (SELECT 2 FROM MALO)\r\nSELECT 2\r\n\r\n"),
         true);
  // The first group is therefore sent third, although it opens the script. Its lines are joined
  // with nothing between them, the GO is left out, and the INSERT into #tmp joins the group
  // instead of running alone. Text before INSERT, here "x ", is dropped, and no setup statement is
  // sent in this mode.
  EXPECT_EQ(cn->ejecutadas, QStringList({"INSERT INTO T VALUES ('EMPRESA1')", "INSERT INTO MALO VALUES (1)",
                                         "IF NOT EXISTS (SELECT 1 FROM T)BEGINSELECT 1ENDINSERT INTO #tmp VALUES (1)",
                                         "IF NOT EXISTS (SELECT 2 FROM MALO)SELECT 2"}));
  // The first error asks whether to keep showing them; No silences the rest.
  ASSERT_EQ(prompts->asked().size(), 1u);
  EXPECT_EQ(prompts->asked()[0].text,
            "Ocurrio el siguiente error Incorrect syntax near 'MALO'.\r\n- De continuar los errores, desea seguir "
            "visualizandolos?");
  EXPECT_EQ(prompts->asked()[0].style, plat::vbYesNo);
  // The last group's error waits in the message window; nothing is logged.
  EXPECT_EQ(mensajes, QStringList({"Incorrect syntax near 'MALO'.|0|ATENCION|0"}));
  EXPECT_EQ(log(), "");
}

TEST_F(ScriptRunner, RunTimeFailuresGoToTheErrorDialog) {
  // A form without the progress box: the dialog names the routine; Abort
  // leaves at once, without running anything or the end steps.
  QWidget form;
  // The box is looked for before anything is sent, so error 730 comes up with the statement list
  // still empty.
  prompts->queueAnswer(plat::vbAbort);
  correr(script("SELECT SINTAXIS\r\n"), false, &form);
  ASSERT_EQ(prompts->asked().size(), 1u);
  EXPECT_EQ(prompts->asked()[0].text, "Ha ocurrido el Siguiente Error (730) No se encontró el control 'picStatus'");
  EXPECT_TRUE(prompts->asked()[0].title.contains(" - Ejecutar Aviso al operador!!! - 2 "));
  EXPECT_TRUE(cn->ejecutadas.isEmpty());
  EXPECT_TRUE(mensajes.isEmpty());

  // A missing script: Ignore goes on with nothing to run.
  prompts->clear();
  prompts->queueAnswer(plat::vbIgnore);
  correr(dir.file("falta.sql"));
  ASSERT_EQ(prompts->asked().size(), 1u);
  EXPECT_TRUE(prompts->asked()[0].text.startsWith("Ha ocurrido el Siguiente Error (53) "));
  // Ignore resumes after the failed read: the setup statement goes out, and no batch follows it.
  EXPECT_EQ(cn->ejecutadas, QStringList({"SET NOCOUNT ON"}));
}

TEST_F(ScriptRunner, ProgressIsDrawnInThePicStatusBox) {
  QWidget form;
  auto* caja = new QLabel(&form);
  // The runner finds the box by this object name; without it the run ends in the error 730 of the
  // case above.
  caja->setObjectName("picStatus");
  caja->resize(300, 20);
  correr(script("CREATE TABLE A (x int)\r\n"), false, &form);
  EXPECT_TRUE(caja->accessibleName().startsWith("Ciclo: 1(0 de 0) "));
  EXPECT_EQ(lotes(), QStringList({"CREATE TABLE A (x int)\r\n"}));
}

TEST(ProgressBox, PercentagesAndBar) {
  QLabel caja;
  caja.resize(200, 30);
  const QColor azul(0, 0, 128);
  // Reads the label's pixmap afresh at each call, so it sees the latest drawing.
  auto pixel = [&](int x, int y) { return caja.pixmap().toImage().pixelColor(x, y); };
  struct Caso {
    float valor;
    std::optional<bool> exacto;
    const char* texto;
    bool barra;
    bool llena;
  };
  // Without the exact flag the text stays between 1% and 99%, so 0 shows as 1% and 100 as 99%;
  // with it the true figure appears. The bar follows the real value in both modes: it is full at
  // 100 even where the text says 99%.
  const Caso casos[] = {
      {0, std::nullopt, "T 1%", false, false},  {50, std::nullopt, "T 50%", true, false},
      {100, std::nullopt, "T 99%", true, true}, {0, true, "T 0%", false, false},
      {50, true, "T 50%", true, false},         {100, true, "T 100%", true, true},
  };
  for (const auto& c : casos) {
    DibujarAvance(&caja, c.valor, 100, c.exacto, "T");
    EXPECT_EQ(caja.accessibleName(), c.texto);
    EXPECT_EQ(pixel(1, 1) == azul, c.barra) << c.texto;
    EXPECT_EQ(pixel(198, 28) == azul, c.llena) << c.texto;
    // At half way the bar of a box 200 pixels wide ends near x = 100, so the samples on each side,
    // 98 and 102, differ in colour.
    if (c.barra && !c.llena) {
      EXPECT_EQ(pixel(98, 1), azul);
      EXPECT_EQ(pixel(102, 1), QColor(Qt::white));
    }
  }
  // -1 redraws the last value with the new text.
  DibujarAvance(&caja, 50, 100, std::nullopt, "T");
  DibujarAvance(&caja, -1, 100, std::nullopt, "Otro");
  EXPECT_EQ(caja.accessibleName(), "Otro 50%");
  // A total of 0 allows no percentage and raises an error instead of drawing.
  EXPECT_THROW(DibujarAvance(&caja, 1, 0, std::nullopt, "T"), plat::VbError);
}

TEST(UnlockWordSetting, OnlyAnEncodedWordUnlocks) {
  testsupport::TempDir tmp(true);
  // Points the key file into the temporary folder, so encoding and decoding below share one key
  // that vanishes with the case. It must be set before the first Encriptar.
  testsupport::ScopedEnv clave("ZQ_KEY_FILE", tmp.file("clave.key"));
  EXPECT_EQ(session::claveDesbloqueoInstalacion(), QString());  // unset: no word
  ASSERT_TRUE(plat::GrabarValorInstalacion("Script/ClaveDesbloqueo", "abcd@"));
  EXPECT_EQ(session::claveDesbloqueoInstalacion(), QString());  // kept in clear: refused
  // Overwrites the clear value with its encoded form; reading then decodes it and returns the
  // original word.
  ASSERT_TRUE(plat::GrabarValorInstalacion("Script/ClaveDesbloqueo", plat::gLibFunciones().Encriptar("abcd@")));
  EXPECT_EQ(session::claveDesbloqueoInstalacion(), "abcd@");
}
