// The session start and the start-up on the embedded server.

#include "support/session_fixture.h"
#include "support/manual_clock.h"

#include "session/ui/ventanassesion.h"

#include "session/ui/estilo.h"
#include "session/finprograma.h"

#include <QDialog>
#include <QRegularExpression>
#include <QLineEdit>
#include <QLockFile>
#include <QPushButton>
#include <QTest>
#include <QStringList>

using sesiontest::BancoSesion;
using sesiontest::kBase;

namespace {

// Base fixture of both suites here. Verifica runs the session start and turns a program end into a
// value, Dialogo scripts what the operator answers, and vistos_ keeps the user each dialog was
// opened with, so a test can check what was offered as well as what came out.
class VerificaConexionTest : public BancoSesion {
 protected:
  // Runs the session start; the exit code when it ended the program.
  std::optional<int> Verifica(const QString& linea, QString* cadena = nullptr) {
    // Takes the connection string when the test does not ask for it.
    QString cs;
    try {
      session::VerificaConexion(false, linea, cadena ? *cadena : cs, 3);
    } catch (const session::FinPrograma& f) {
      // The program end arrives as an exception, so its code can be compared without ending the
      // test process; nullopt means the start returned normally.
      return f.codigo;
    }
    return std::nullopt;
  }
  // The connection dialog: each call takes the next answer (user, password;
  // nothing: Cancelar), as the operator would type them.
  void Dialogo(QList<std::optional<QPair<QString, QString>>> respuestas) {
    // Kept in a member because the responder runs later, during Verifica, when the argument is
    // gone.
    respuestas_ = std::move(respuestas);
    dialogo.responder = [this](const data::DatosAcceso& d) {
      vistos_ << d.userId;
      data::RespuestaAcceso r;
      // An exhausted list answers like Cancelar, so one dialog more than scripted gets a refusal
      // instead of reading past the list. The empty check has to come before first().
      if (respuestas_.isEmpty() || !respuestas_.first()) {
        if (!respuestas_.isEmpty()) respuestas_.removeFirst();
        return r;
      }
      const auto par = *respuestas_.takeFirst();
      r.usuario = par.first;
      r.password = par.second;
      r.aceptar = true;
      // The database goes back as it was offered and the server only in lower case, so the answer
      // changes nothing but user and password.
      r.dbName = d.dbName;
      r.servidor = d.servidor.toLower();  // another letter case counts as unchanged
      return r;
    };
  }
  // COUNT(*) gives one row even on an empty table, so [0][0] exists.
  int Auditorias() { return Filas(kBase, "SELECT COUNT(*) FROM V_MV_CPTEACCIONES")[0][0].toInt(); }
  // Counts matching prompts instead of just finding one, so a message shown twice fails a test
  // that expects it once.
  int Titulos(const QString& texto) {
    int n = 0;
    for (const auto& p : prompts->asked())
      if (p.text.contains(texto)) ++n;
    return n;
  }

  QList<std::optional<QPair<QString, QString>>> respuestas_;
  QStringList vistos_;
};

TEST_F(VerificaConexionTest, CuentaDeLaBaseAbreYCargaLaSesion) {
  // A value the session start has to replace: the lower case name expected below shows that it
  // did.
  data::gSesion().gTablaConfig = "TA_CONFIGURACION2";
  // The additional parameter ends at its semicolon: the value read is 1, without the text that
  // follows.
  ASSERT_EQ(Verifica(Linea("@ParametroAdicional=1; kest@")), std::nullopt);
  const data::DB_Dll& db = data::DBPrincipal();
  const data::SessionState& g = data::gSesion();
  EXPECT_TRUE(db.gOpenFlag);
  EXPECT_EQ(db.gUsuario, kBase);
  EXPECT_EQ(db.gServidor, sesiontest::kServidor);
  EXPECT_EQ(g.gUsuarioSistema, kBase);
  EXPECT_EQ(g.gParametroAdicional, "1");
  EXPECT_EQ(g.gCaja, "1");
  EXPECT_EQ(g.gTimeOut, 45);
  EXPECT_EQ(g.gTablaConfig, "ta_configuracion");
  EXPECT_TRUE(g.gMaquinaUsuario.contains('|'));
  EXPECT_LE(g.gMaquinaUsuario.size(), 50);
  EXPECT_EQ(db.gCnn.CommandTimeout(), 45);
  EXPECT_TRUE(data::DBEstadisticas().gOpenFlag);
  // Most-used settings on an empty table: the focus colours were repaired.
  EXPECT_EQ(g.gCFondo, session::kCelesteClaro);
  // The repaired colours are also written to the table, not only held in memory.
  EXPECT_EQ(Filas(kBase, "SELECT CLAVE, VALOR FROM TA_CONFIGURACION ORDER BY CLAVE"),
            (QList<QStringList>{{"CFONDO", "16774118"}, {"CLETRA", "0"}}));
  EXPECT_EQ(session::gMasUsadas().gTopDefault, "1000");
  EXPECT_EQ(session::gMasUsadas().gCondicionIva, 1);
  EXPECT_TRUE(session::gConsultaSesion().gUsarMascarasConsultas);
  EXPECT_TRUE(session::gConsultaSesion().gRutaMascaraConsultas.endsWith("/consultas.vtq"));
  EXPECT_EQ(session::gConsultaSesion().gConnString, db.gConnString);
  // A start that succeeds leaves no audit row; the tests below count one for each failed dialog
  // answer.
  EXPECT_EQ(Auditorias(), 0);
  EXPECT_EQ(Filas(kBase, "SELECT COUNT(*) FROM Control_Acceso"), (QList<QStringList>{{"0"}}));
}

TEST_F(VerificaConexionTest, ClaveConIgualYUsuarioLogeado) {
  // The password itself holds an equals sign, so the option must be cut at its first one:
  // "@Password= a=b" has to give a=b.
  AgregaUsuario("ana", "KEST", "a=b", false);
  ASSERT_EQ(Verifica(Linea("@UsuarioLogeado=ana; @Password= a=b; @Caja=;")), std::nullopt);
  EXPECT_EQ(data::gSesion().gUsuarioSistema, "ana");
  // An option given empty stays empty.
  EXPECT_EQ(data::gSesion().gCaja, "");
}

TEST_F(VerificaConexionTest, SegundoIntentoEnElDialogoPasaYElFallidoQuedaAuditado) {
  AgregaUsuario("ana", "KEST", "buena", false);
  // Three passwords are tried: otra from the command line, then mala and BUENA from the dialog.
  // The last one passes against the stored buena, so letter case does not count.
  Dialogo({QPair<QString, QString>{"ana", "mala"}, QPair<QString, QString>{"ana", "BUENA"}});
  ASSERT_EQ(Verifica(Linea("@UsuarioLogeado=ana; @Password=otra;")), std::nullopt);
  EXPECT_EQ(data::gSesion().gUsuarioSistema, "ana");
  EXPECT_EQ(vistos_, (QStringList{"ana", "ana"}));
  EXPECT_EQ(Titulos("El usuario o clave en la base de datos es incorrecto!"), 1);
  EXPECT_EQ(Titulos("Usuario o Clave incorrecta"), 1);
  // Two tries failed but only one is audited: the command line's failure leaves no row, as the
  // cancelled dialog further down also shows.
  EXPECT_EQ(Auditorias(), 1);
  EXPECT_EQ(Filas(kBase, "SELECT SYSTEMUSER FROM V_MV_CPTEACCIONES"),
            (QList<QStringList>{{"Intento de inicio de sesion fallido"}}));
}

TEST_F(VerificaConexionTest, TresFallosTerminanElPrograma) {
  // The command line carries no password, so the dialog opens and its three answers fail one after
  // the other. Each leaves an audit row, and the third ends the program.
  Dialogo({QPair<QString, QString>{"x", "1"}, QPair<QString, QString>{"x", "2"}, QPair<QString, QString>{"x", "3"}});
  EXPECT_EQ(Verifica(Linea("@UsuarioLogeado=x;")), session::kSalidaErrorSesion);
  EXPECT_EQ(Titulos("Demasiados intentos para iniciar sesion!"), 1);
  EXPECT_EQ(Auditorias(), 3);
}

TEST_F(VerificaConexionTest, CancelarTerminaSinMensaje) {
  // The single nullopt is Cancelar on the first dialog. Only the command line has failed by then,
  // hence no audit row.
  Dialogo({std::nullopt});
  EXPECT_EQ(Verifica(Linea("@UsuarioLogeado=x;")), session::kSalidaErrorSesion);
  EXPECT_EQ(Titulos("Demasiados"), 0);
  EXPECT_EQ(Auditorias(), 0);
}

TEST_F(VerificaConexionTest, SinServidorPideElDialogoYCancelarTermina) {
  Dialogo({std::nullopt});
  // A blank command line names no server, so the dialog comes up at once, a single time.
  EXPECT_EQ(Verifica(" "), session::kSalidaErrorSesion);
  EXPECT_EQ(vistos_.size(), 1);
  EXPECT_FALSE(data::DBPrincipal().gOpenFlag);
}

TEST_F(VerificaConexionTest, MarcaOracleArmaLaCadena) {
  // The connection fails and its error box asks a question; No ends the start instead of leading
  // to the dialog.
  prompts->queueAnswer(plat::vbNo);  // the connection error box
  QString cadena;
  EXPECT_EQ(Verifica("@Server=#ORA; @DbName=XE; @Usuario=scott; @Password=tiger;", &cadena), session::kSalidaErrorSesion);
  // The string is filled in before the connection is tried, so the caller has it although the
  // start ended in an exception.
  EXPECT_EQ(cadena, "Provider=OraOLEDB.Oracle.1;Data Source=XE;User Id=scott;Password=tiger;");
  // The # only marks the server as Oracle and is dropped from the name.
  EXPECT_EQ(data::DBPrincipal().gServidor, "ORA");
}

TEST_F(VerificaConexionTest, ConexionAbiertaNoReleeLaCadena) {
  ASSERT_EQ(Verifica(Linea("@Caja=4;")), std::nullopt);
  // With the connection open the whole line is ignored, not just the server: the till stays 4 and
  // does not become 9.
  ASSERT_EQ(Verifica("@Server=OTRO; @DbName=OTRA; @Caja=9;"), std::nullopt);
  EXPECT_EQ(data::DBPrincipal().gDBName, kBase);
  EXPECT_EQ(data::gSesion().gCaja, "4");
}

TEST_F(VerificaConexionTest, LasVentanasTomanElEstiloDeLaBaseQueAbrioLaSesion) {
  // The style kept for this user and VENTAS, beside one for the user alone.
  const QString usuario = plat::gLibSistema().UsuarioPC().toUpper();
  // Two styles compete: 1 for the user alone and 2 for the user with VENTAS. Getting 2 below needs
  // the database name, which the session start supplies.
  dir.write("program/RB774pz.INI", ("[" + usuario + "_Styles]\r\nStyles=1\r\n[" + usuario +
                                    "_VENTASStyles]\r\nStyles=2\r\n[" + usuario + "_VENTASFontSize]\r\nFontSize=11\r\n")
                                       .toLatin1());
  ASSERT_EQ(Verifica(Linea()), std::nullopt);
  QDialog ventana;
  auto* etiqueta = new QLineEdit(&ventana);
  etiqueta->setObjectName("TxtPrueba");
  session::AplicarEstiloFormulario(ventana, true);
  EXPECT_EQ(session::gEstilo, 2);
  EXPECT_DOUBLE_EQ(etiqueta->font().pointSizeF(), 11.0);
}

TEST_F(VerificaConexionTest, ErrorDelInicioQuedaEnElLog) {
  // The fixed clock makes the log's time stamp predictable: 9 March 2026, 07:05:01 is written
  // month first, as 03-09-2026 07:05:01.
  ManualClock reloj(QDateTime(QDate(2026, 3, 9), QTime(7, 5, 1)));
  plat::ScopedClock guardia(reloj);
  prompts->queueAnswer(plat::vbNo);
  EXPECT_EQ(Verifica("@Server=LOCALHOST; @DbName=NO_EXISTE; @Usuario=NO_EXISTE;"), session::kSalidaErrorSesion);
  QFile log(plat::tempFolder() + "/QXERR.LOG");
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  // Only LF is cut, so the CR stays at the end of the first piece and the pattern below has to
  // expect it.
  const QList<QByteArray> lineas = log.readAll().split('\n');
  ASSERT_EQ(lineas.size(), 2);  // one line, ended by CR LF
  EXPECT_TRUE(lineas[1].isEmpty());
  // The log's one format: the error dialogs' fields, nobody's answer.
  const QRegularExpression formato("^03-09-2026 07:05:01 Rutina: - VerificaConexion Mensaje \\S.* Respondio : \r$");
  EXPECT_TRUE(formato.match(QString::fromLatin1(lineas[0])).hasMatch()) << lineas[0].toStdString();
}

TEST_F(VerificaConexionTest, ClaveErroneaOfreceElDialogoDeAccesoInstalado) {
  // The session's own services: the real connection dialog and the stored
  // credentials of the installation settings.
  session::VentanasSesion ventanas;
  session::ServiciosSesion servicios;
  data::gSesion().gUsuarioSistema = "ana";
  data::DB_Dll& db = data::DBPrincipal();
  db.gServidor = sesiontest::kServidor;
  db.gDBName = kBase;
  db.gUsuario = kBase;
  db.gUserPassWord = "mala";
  // The error box is answered first and the dialog second; asked() is checked in that same order.
  prompts->queueAnswer(plat::vbYes);
  prompts->queueDialog([](QDialog& d) {
    auto* conectar = d.findChild<QPushButton*>("bcAceptar");
    auto* base = d.findChild<QLineEdit*>("TxtDbName");
    auto* usuario = d.findChild<QLineEdit*>("TxtUserId");
    EXPECT_EQ(d.objectName(), "frmAcceso");
    // Leaves before a missing control is used, so the test fails on its expectations instead of
    // crashing.
    if (!conectar || !base || !usuario) return int(QDialog::Rejected);
    EXPECT_EQ(base->text(), kBase);
    EXPECT_EQ(usuario->text(), "ana");
    // Nothing is typed: the user and database shown are accepted as they stand.
    QTest::mouseClick(conectar, Qt::LeftButton);
    return d.result();
  });
  db.OpenServerADODB(false, 3, QString(), false, true);
  ASSERT_EQ(prompts->asked().size(), 2u);
  EXPECT_EQ(prompts->asked()[0].title, " Error de Conexion a Base de Datos");
  EXPECT_EQ(prompts->asked()[0].style, plat::vbCritical | plat::vbYesNo);
  // The error text must not show the password that was tried.
  EXPECT_FALSE(prompts->asked()[0].text.contains("mala"));
  EXPECT_EQ(prompts->asked()[1].dialogName, "frmAcceso");
  EXPECT_TRUE(db.gOpenFlag);
  EXPECT_EQ(db.gCnn.State(), ado::adStateOpen);
  // The wrong password was replaced on the way through the dialog, though the test typed none.
  EXPECT_EQ(db.gUserPassWord, sesiontest::kClaveBase);
  // "Conectar" with no registered connections registered this one.
  QFile bases(plat::programFolder() + "/BASES.TXT");
  ASSERT_TRUE(bases.open(QIODevice::ReadOnly));
  EXPECT_TRUE(bases.readAll().startsWith("VENTAS / LOCALHOST,VENTAS,VENTAS,"));
}

// ---- the start-up over the real session start ----

class ConsolaDePrueba : public session::ConsolaPrincipal {
 public:
  void Cargar() override { llamadas << "Cargar"; }
  void Mostrar() override { llamadas << "Mostrar"; }
  void MarcarCompleto(bool c) override { llamadas << (c ? "Completo" : "NoCompleto"); }
  void EjecutaBck() override { llamadas << "EjecutaBck"; }
  // The calls in order, so a test compares the whole sequence and an extra call fails it too.
  QStringList llamadas;
};

// Runs session::Main with the session start underneath it: Main calls EntradaDePrueba, which
// passes the test's command line to session::VerificaConexion, while the console and the message
// window only record.
class InicioTest : public VerificaConexionTest {
 protected:
  // The program's start-up services, with the test's command line and a
  // message window that only records.
  class EntradaDePrueba final : public session::ServiciosEntrada {
   public:
    explicit EntradaDePrueba(InicioTest& t) : t_(t) {}
    void VerificaConexion() override {
      QString cs;
      session::VerificaConexion(false, t_.linea_, cs, 3);
    }
    // This and ExisteCampo go on to the services installed before, so the instance lock and the
    // column lookup are the ones under test.
    bool InstanciaPrevia(QString& nombre) override { return previos_.InstanciaPrevia(nombre); }
    bool ExisteCampo(const QString& tabla, const QString& campo) override { return previos_.ExisteCampo(tabla, campo); }
    void MensajeTemporal(const QString& t, int, const QString&, int s) override {
      // Recorded as "text|s", the last argument after the bar; the other two are dropped.
      t_.mensajes << QStringLiteral("%1|%2").arg(t).arg(s);
    }

   private:
    InicioTest& t_;
    // Read when the object is built, so it must be built before it is installed itself; otherwise
    // it would hold itself and its calls would recurse without end.
    session::ServiciosEntrada& previos_ = session::serviciosEntrada();
  };

  void SetUp() override {
    VerificaConexionTest::SetUp();
    // Construction first, installation second, for the sake of previos_.
    entrada_.emplace(*this);
    guardaEntrada_.emplace(*entrada_);
    guardaConsola_.emplace(consola);
  }
  void TearDown() override {
    // Undone in reverse order: the guards go before the object one of them installed, and the base
    // fixture goes last.
    guardaConsola_.reset();
    guardaEntrada_.reset();
    entrada_.reset();
    VerificaConexionTest::TearDown();
  }
  session::ResultadoEntrada Inicio(const QString& linea) {
    // Set before Main, which reads it through EntradaDePrueba. The messages start afresh on each
    // call, but consola.llamadas keeps growing over the starts of one test.
    linea_ = linea;
    mensajes.clear();
    return session::Main();
  }
  ConsolaDePrueba consola;
  QStringList mensajes;
  QString linea_;
  std::optional<EntradaDePrueba> entrada_;
  std::optional<plat::ScopedService<session::ServiciosEntrada>> guardaEntrada_;
  std::optional<plat::ScopedService<session::ConsolaPrincipal>> guardaConsola_;
};

TEST_F(InicioTest, DesatendidoCompletoRespaldaYTermina) {
  const auto r = Inicio(Linea("@ParametroAdicional=|Completo; kest@"));
  EXPECT_FALSE(r.enEjecucion);
  EXPECT_EQ(r.codigo, session::kSalidaOk);
  // The unattended run loads the console without showing it.
  EXPECT_EQ(consola.llamadas, (QStringList{"Cargar", "Completo", "EjecutaBck"}));
  EXPECT_TRUE(data::gSesion().gEsAutomatico);
  EXPECT_EQ(data::gSesion().gTablaConfig, "TA_CONFIGURACION");
}

TEST_F(InicioTest, TablaDeConfiguracionSegunTablaYColumna) {
  // The table alone is not enough: without a direccion column the first table stays in use. The
  // second start finds that column and switches.
  Ejecuta(kBase, "CREATE TABLE ta_configuracion2 (CLAVE varchar(100), VALOR varchar(100))");
  auto r = Inicio(Linea());
  EXPECT_TRUE(r.enEjecucion);
  EXPECT_EQ(data::gSesion().gTablaConfig, "TA_CONFIGURACION");
  ReiniciaTodo();
  Ejecuta(kBase, "DROP TABLE ta_configuracion2");
  Ejecuta(kBase, "CREATE TABLE ta_configuracion2 (CLAVE varchar(100), direccion varchar(100))");
  r = Inicio(Linea());
  EXPECT_TRUE(r.enEjecucion);
  EXPECT_EQ(data::gSesion().gTablaConfig, "TA_CONFIGURACION2");
  // One entry for each of the two starts.
  EXPECT_EQ(consola.llamadas, (QStringList{"Mostrar", "Mostrar"}));
}

TEST_F(InicioTest, SegundaCopiaTermina) {
  // Plays the first copy of the program: a second lock on the same file is refused even within one
  // process. It is held until the test ends, so both starts meet it.
  QLockFile otra(dir.file("instance.lock"));
  ASSERT_TRUE(otra.tryLock(0));
  auto r = Inicio(Linea("@ParametroAdicional=1;"));
  EXPECT_EQ(r.codigo, session::kSalidaInstanciaPrevia);
  // With the additional parameter the second copy ends silently; without it, below, the operator
  // gets one message.
  EXPECT_TRUE(mensajes.isEmpty());
  session::LiberarInstancia();
  ReiniciaTodo();
  r = Inicio(Linea());
  EXPECT_EQ(r.codigo, session::kSalidaInstanciaPrevia);
  ASSERT_EQ(mensajes.size(), 1);
  EXPECT_TRUE(mensajes[0].endsWith("|10"));
  // Neither start got as far as the console.
  EXPECT_TRUE(consola.llamadas.isEmpty());
}

}  // namespace
