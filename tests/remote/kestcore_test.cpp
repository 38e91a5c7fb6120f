/*
 * Checks how a KestCore module is opened: a form POST asks the service for a ticket, and a browser
 * window is then started on an address carrying that ticket. The plain helpers for addresses and
 * messages are tested alone; the full path runs against a local HTTP service. A launcher that only
 * records stands in for the browser, and an observer keeps the bodies as sent. A missing base id
 * adds a question to the user and a configuration table, for which an embedded database is set up.
 */
#include "remote/kestcore.h"

#include <gtest/gtest.h>

#include <QFile>

#include <tuple>
#include <vector>

#include "ado/ado.h"
#include "data/db_dll.h"
#include "data/session_state.h"
#include "platform/prompts.h"
#include "support/entorno.h"
#include "support/scripted_prompter.h"
#include "remote/http.h"
#include "remote/lanzador.h"
#include "support/loopback_servers.h"
#include "support/qt_print.h"
#include "support/temp_dir.h"

namespace {

// Records each program start without running anything. The non-zero results look like process ids,
// so the caller takes the start as successful. abrirUrl leaves no record, so a window opened that
// way would not show up in args.
class NavegadorGrabador final : public remote::Lanzador {
 public:
  qint64 iniciar(const QString& programa, const QStringList& argumentos, const QProcessEnvironment&) override {
    programas << programa;
    args << argumentos;
    return 777;
  }
  qint64 abrirUrl(const QString&) override { return 42; }
  QStringList programas;
  QList<QStringList> args;
};

// The fixed values include characters that must be encoded in a form body: an ampersand and an
// equals sign in the SQL password, a blank in the system password and bars in the session name.
// Returns the error message, empty on success; falta comes back through the reference.
QString llamar(const QString& base, const QString& modulo, const QString& idBase, bool& falta) {
  QString mensaje;
  remote::AbrirModuloCore(base, modulo, QStringLiteral("SRV"), QStringLiteral("DEMO"), QStringLiteral("sa"),
                          QStringLiteral("p&w=d"), QStringLiteral("ANA"), QStringLiteral("x y"), QStringLiteral("ZQ|ANA|PC"),
                          idBase, falta, mensaje);
  return mensaje;
}

}  // namespace

// The app argument ends at the first blank unless it is quoted, and its name is matched in any
// case. The origin keeps the port, and the path loses its leading slash and its query, so an
// address with only a host gives an empty path.
TEST(KestCore, UrlHelpers) {
  const QString link = QStringLiteral("msedge --app=https://core.example:8443/ventas/pedidos?id=3&directo=1");
  const QString url = remote::ExtraerArgumentoApp(link);
  EXPECT_EQ(url, QStringLiteral("https://core.example:8443/ventas/pedidos?id=3&directo=1"));
  EXPECT_EQ(remote::OrigenUrl(url), QStringLiteral("https://core.example:8443"));
  EXPECT_EQ(remote::RutaUrl(url), QStringLiteral("ventas/pedidos"));
  EXPECT_EQ(remote::ExtraerArgumentoApp(QStringLiteral("msedge --APP=\"https://h/a b?directo=1\" --x")),
            QStringLiteral("https://h/a b?directo=1"));
  EXPECT_EQ(remote::ExtraerArgumentoApp(QStringLiteral("msedge --app=https://h/a --x")), QStringLiteral("https://h/a"));
  EXPECT_EQ(remote::RutaUrl(QStringLiteral("https://h")), QString());
  // Encoding works on the UTF-8 bytes, so the accented letter gives two escapes. A blank becomes
  // %20 and not a plus sign.
  EXPECT_EQ(remote::CodificarUrlCore(QStringLiteral("á &=+")), QStringLiteral("%C3%A1%20%26%3D%2B"));
  // Both calls must decline: the first link has no directo=1, the second has it but names no
  // module in its path.
  EXPECT_FALSE(remote::AbrirKestCoreDirecto(QStringLiteral("msedge --app=https://h/m?x=1"), true));
  EXPECT_FALSE(remote::AbrirKestCoreDirecto(QStringLiteral("msedge --app=https://h?directo=1"), true));
}

// Only the status line and the hint vary between the rows. 401 and 403 share a hint, 500 and 599
// share the one for server failures, and 418 stands for a status with no hint of its own.
TEST(KestCore, FailureTextsPerStatus) {
  const QString base = QStringLiteral(
      "No se pudo obtener el ticket de KestCore.\r\n\r\nHTTP: %1\r\nURL llamada: U/api/vb6/auth-ticket\r\nURL base: U\r\n"
      "Modulo: m\r\nServidor/Base SQL: S / B\r\nUsuario sistema: ANA\r\n\r\nPista: %2");
  const struct {
    int estado;
    const char* pista;
  } casos[] = {
      {400, "La solicitud llego a KestCore, pero algun dato enviado no es valido. Revisar nombres de campos y modulo."},
      {401, "KestCore rechazo las credenciales o permisos. Revisar usuario/clave del sistema y credenciales SQL."},
      {403, "KestCore rechazo las credenciales o permisos. Revisar usuario/clave del sistema y credenciales SQL."},
      {404,
       "No existe el endpoint en esa URL. Revisar serverBaseUrl, puerto y que KestCore tenga publicado POST /api/vb6/auth-ticket."},
      {405, "El endpoint existe, pero no acepta POST. Revisar la ruta /api/vb6/auth-ticket en KestCore."},
      {428, "Falta configurar Cfg(\"KESTCORE_IDBASE\") en este equipo (Id de la base en KEST_CENTRAL)."},
      {500, "KestCore recibio la solicitud pero fallo del lado servidor. Revisar logs de KestCore."},
      {599, "KestCore recibio la solicitud pero fallo del lado servidor. Revisar logs de KestCore."},
      {418, "Revisar respuesta HTTP y logs de KestCore."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.estado);
    // The last argument is the body of the answer. One made of blanks adds no section to the
    // message, while the text boom further down does.
    EXPECT_EQ(remote::MensajeErrorTicket(c.estado, QStringLiteral("U/api/vb6/auth-ticket"), QStringLiteral("U"),
                                         QStringLiteral("m"), QStringLiteral("S"), QStringLiteral("B"),
                                         QStringLiteral("ANA"), QStringLiteral("  ")),
              base.arg(c.estado).arg(QString::fromUtf8(c.pista)));
  }
  EXPECT_TRUE(remote::MensajeErrorTicket(500, {}, {}, {}, {}, {}, {}, QStringLiteral("boom"))
                  .endsWith(QStringLiteral("\r\n\r\nRespuesta KestCore:\r\nboom")));
}

// The SQL password is a single blank, which counts as missing. Getting this text and not a
// connection error shows that the check comes before the request.
TEST(KestCore, MissingValuesAreNamedBeforeAnyRequest) {
  bool falta = false;
  QString mensaje;
  remote::AbrirModuloCore(QStringLiteral("https://h/"), QStringLiteral("m"), QStringLiteral("S"), QStringLiteral("B"),
                          QStringLiteral("u"), QStringLiteral(" "), QStringLiteral("ANA"), QStringLiteral("x"), {}, {},
                          falta, mensaje);
  EXPECT_EQ(mensaje, QStringLiteral("Falta clave SQL."));
}

// Keeps each request body exactly as it was sent. The service's own log cannot serve for this,
// because it masks the passwords.
class CuerposEnviados final : public remote::ObservadorHttp {
 public:
  QList<QByteArray> cuerpos;
  void terminada(const remote::PeticionHttp& p, const remote::RespuestaHttp&) override { cuerpos << p.cuerpo; }
};

// Member order matters: each guard refers to the object declared before it, so that object is
// built first and destroyed after its guard is gone.
class KestCoreServicio : public ::testing::Test {
 protected:
  CuerposEnviados vistas_;
  plat::ScopedService<remote::ObservadorHttp> vistasGuard_{vistas_};
  testsupport::TempDir dir_{true};
  testsupport::HttpFixture http_;
  NavegadorGrabador navegador_;
  plat::ScopedService<remote::Lanzador> guard_{navegador_};
};

TEST_F(KestCoreServicio, TheTicketRequestAndTheModuleWindow) {
  ASSERT_TRUE(http_.start(dir_.path())) << qPrintable(http_.errors());
  // The browser is looked up as a program on the path, so an executable file of that name is
  // enough. It is never run, because navegador_ takes the start.
  dir_.write(QStringLiteral("bin/microsoft-edge"), "#!/bin/sh\n");
  QFile::setPermissions(dir_.file(QStringLiteral("bin/microsoft-edge")), QFile::ReadOwner | QFile::ExeOwner);
  // Starts as true so that the check below proves the call clears it.
  bool falta = true;
  QString mensaje;
  {
    // Limits the search to the prepared folder, whatever browsers the machine has, and only for
    // this block.
    testsupport::ScopedEnv soloElNavegador("PATH", dir_.file(QStringLiteral("bin")));
    // The slash at the end of the base address and the blanks around the module must both
    // disappear: the log shows a single slash before api, and the body ventas%2Fpedidos.
    mensaje = llamar(http_.baseUrl() + u'/', QStringLiteral(" ventas/pedidos "), {}, falta);
  }
  EXPECT_EQ(mensaje, QString());
  EXPECT_FALSE(falta);
  const QByteArray log = http_.log();
  EXPECT_TRUE(log.contains("== POST /api/vb6/auth-ticket\n"));
  EXPECT_TRUE(log.contains("Content-Type: application/x-www-form-urlencoded; charset=utf-8\n"));
  EXPECT_TRUE(log.contains("Accept: text/plain\n"));
  ASSERT_EQ(vistas_.cuerpos.size(), 1);
  // No idBaseCentral field is sent, since the id passed in was empty.
  EXPECT_EQ(vistas_.cuerpos[0], "servidor=SRV&baseDatos=DEMO&usuarioSql=sa&passwordSql=p%26w%3Dd&usuarioSistema=ANA"
                                "&passwordSistema=x%20y&modulo=ventas%2Fpedidos&nombreSesion=ZQ%7CANA%7CPC");
  // The service's log keeps no password.
  EXPECT_TRUE(log.contains("\nservidor=SRV&baseDatos=DEMO&usuarioSql=sa&passwordSql=****&usuarioSistema=ANA"
                           "&passwordSistema=****&modulo=ventas%2Fpedidos&nombreSesion=ZQ%7CANA%7CPC\n"))
      << log.constData();
  ASSERT_EQ(navegador_.args.size(), 1);
  // The ticket is encoded again for the query: T+k/1= becomes T%2Bk%2F1%3D. Unencoded, the plus
  // sign could be read as a blank.
  EXPECT_EQ(navegador_.args[0],
            QStringList{QStringLiteral("--app=") + http_.baseUrl() + QStringLiteral("/vb6/consume?t=T%2Bk%2F1%3D")});
}

// The service answers with 600 characters, of which the message keeps the first 500. The id 7
// given by the caller travels as the last field of the body.
TEST_F(KestCoreServicio, StatusesGiveTheirMessagesAndLongBodiesAreCut) {
  const QString largo(600, u'z');
  ASSERT_TRUE(http_.start(dir_.path(),
                          {QStringLiteral("--force"), QStringLiteral("ticket=500"), QStringLiteral("--force-body"), largo}));
  bool falta = true;
  const QString mensaje = llamar(http_.baseUrl(), QStringLiteral("m"), QStringLiteral("7"), falta);
  EXPECT_FALSE(falta);
  EXPECT_TRUE(mensaje.startsWith(QStringLiteral("No se pudo obtener el ticket de KestCore.\r\n\r\nHTTP: 500\r\n")));
  EXPECT_TRUE(mensaje.endsWith(QStringLiteral("Respuesta KestCore:\r\n") + QString(500, u'z')));
  EXPECT_TRUE(http_.log().contains("&idBaseCentral=7\n"));
}

TEST_F(KestCoreServicio, EachStatusOfTheTicketServiceGivesItsMessage) {
  // The hint line of each status is the message builder's (checked above);
  // here the status, the body and the 428 flag come from a real answer.
  for (const int estado : {400, 401, 404, 405}) {
    SCOPED_TRACE(estado);
    testsupport::TempDir dir;
    testsupport::HttpFixture http;
    ASSERT_TRUE(http.start(dir.path(), {QStringLiteral("--force"), QStringLiteral("ticket=%1").arg(estado)}));
    bool falta = true;
    const QString mensaje = llamar(http.baseUrl(), QStringLiteral("m"), QStringLiteral("7"), falta);
    EXPECT_FALSE(falta);
    EXPECT_EQ(mensaje, remote::MensajeErrorTicket(estado, http.baseUrl() + QStringLiteral("/api/vb6/auth-ticket"),
                                                  http.baseUrl(), QStringLiteral("m"), QStringLiteral("SRV"),
                                                  QStringLiteral("DEMO"), QStringLiteral("ANA"), QStringLiteral("forzado")));
  }
  testsupport::TempDir dir;
  testsupport::HttpFixture http;
  // A successful status with a blank body is still a failure, as there is no ticket to open the
  // window with.
  ASSERT_TRUE(http.start(dir.path(), {QStringLiteral("--force"), QStringLiteral("ticket=200"),
                                      QStringLiteral("--force-body"), QStringLiteral("  ")}));
  bool falta = true;
  EXPECT_EQ(llamar(http.baseUrl(), QStringLiteral("m"), QStringLiteral("7"), falta),
            QStringLiteral("KestCore no devolvio ticket."));
}

// The main connection on a database of the embedded server that holds the
// configuration table, put back as it was afterwards.
class BaseDeConfiguracion {
 public:
  // The environment is set before the first connection is opened. abierta tells whether everything
  // worked, since a constructor cannot use ASSERT; the test checks it right afterwards.
  explicit BaseDeConfiguracion(const QString& carpeta)
      : entorno_{{"ZQ_SQLSERVER_DIR", QFile::encodeName(carpeta)},
                 {"ZQ_SQLSERVER_SA_PASSWORD", "Clave-sa-1"},
                 {"ZQ_ODBC_DSN", QByteArray()},
                 {"ZQ_SQLSERVER_ODBC_DRIVER", QByteArray()}} {
    // The database must exist before the main connection can open it, so a separate connection to
    // master creates it first.
    ado::Connection master;
    if (!master.Open(QStringLiteral("PROVIDER=SQLOLEDB;Server=SRV;Database =master;UId=sa;Pwd=Clave-sa-1;"))) return;
    master.Execute(QStringLiteral("CREATE DATABASE DEMO"));
    master.Close();
    data::DB_Dll& db = data::DBPrincipal();
    // Clears what earlier tests may have left in the shared connection before the new values are
    // filled in.
    db.Reiniciar();
    db.gServidor = QStringLiteral("SRV");
    db.gDBName = QStringLiteral("DEMO");
    db.gUsuario = QStringLiteral("sa");
    db.gUserPassWord = QStringLiteral("Clave-sa-1");
    db.OpenServerADODB(false, 3, QString(), false, false);
    db.gCnn.Execute(
        QStringLiteral("CREATE TABLE TA_CONFIGURACION (GRUPO VARCHAR(20), CLAVE VARCHAR(50), VALOR VARCHAR(100), "
                       "VALORAUX VARCHAR(100))"));
    // The last error is that of CREATE TABLE, so true means that the connection is open and the
    // table is there.
    abierta = db.gOpenFlag && db.gCnn.lastError().number == 0;
  }
  // Runs before entorno_ is destroyed, so the connection is reset while the server variables are
  // still in place.
  ~BaseDeConfiguracion() { data::DBPrincipal().Reiniciar(); }
  // A key without a row gives a null string, so a value that was never stored does not compare
  // equal to 42.
  QString valor(const QString& clave) {
    ado::Recordset rs = data::DBPrincipal().gCnn.Execute(
        QStringLiteral("SELECT VALOR FROM TA_CONFIGURACION WHERE CLAVE = '") + clave + u'\'');
    return rs.Eof() ? QString() : rs.value(0).toString();
  }
  bool abierta = false;

 private:
  testsupport::ScopedEnvs entorno_;
};

// The first request goes out without an id and gets 428. The user is asked, the answer is trimmed
// from " 42 " to 42 and stored under KESTCORE_IDBASE, and the request is repeated with it. Exactly
// two requests and one queued answer show that it does not ask in a loop.
TEST_F(KestCoreServicio, A428AsksForTheIdOnceStoresItAndSendsItAgain) {
  ASSERT_TRUE(http_.start(dir_.path(), {QStringLiteral("--ticket-needs-id")}));
  BaseDeConfiguracion base(dir_.file(QStringLiteral("sqlserver")));
  ASSERT_TRUE(base.abierta);
  plat::ScopedScriptedPrompter prompts;
  prompts->queueInput(QStringLiteral(" 42 "));
  // The session is shared by the whole process. It is copied here and put back before the checks,
  // so the user set for this call does not reach other tests.
  const data::SessionState antes = data::gSesion();
  data::gSesion().gUsuarioSistema = QStringLiteral("ANA");
  data::gSesion().gPasswordSistema = QStringLiteral("x");
  const bool r = remote::AbrirKestCoreDirecto(QStringLiteral("msedge --app=") + http_.baseUrl() +
                                                  QStringLiteral("/ventas?directo=1"),
                                              true);
  data::gSesion() = antes;
  EXPECT_TRUE(r);
  EXPECT_EQ(http_.requests(),
            QStringList({QStringLiteral("POST /api/vb6/auth-ticket"), QStringLiteral("POST /api/vb6/auth-ticket")}));
  EXPECT_TRUE(http_.log().contains("&idBaseCentral=42\n"));
  ASSERT_GE(prompts->asked().size(), 1u);
  EXPECT_EQ(prompts->asked()[0].title, QStringLiteral("KestCore - Falta un dato de configuracion"));
  EXPECT_EQ(base.valor(QStringLiteral("KESTCORE_IDBASE")), QStringLiteral("42"));
}

// Each row expects two prompts, the question and then the message that explains the refusal. Zero
// and negative numbers get a different text from input that is no number. The comparison covers
// just the start, as details may follow.
TEST(KestCoreId, EnteredIdsAreCheckedBeforeStoring) {
  const struct {
    const char* entrada;
    const char* mensaje;
  } casos[] = {{"0", "El Id de base no es valido."},
               {"-3", "El Id de base no es valido."},
               {"abc", "El Id de base tiene que ser un numero.\r\n"},
               {"", "No se configuro el Id de base.\r\n"},
               // No database to store it in: the failed statements say so.
               {"7", "No se pudo guardar el Id de base.\r\n"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.entrada);
    plat::ScopedScriptedPrompter prompts;
    prompts->queueInput(QString::fromLatin1(c.entrada));
    QString id;
    EXPECT_FALSE(remote::PedirIdBaseCore(id));
    ASSERT_EQ(prompts->asked().size(), 2u);
    EXPECT_TRUE(prompts->asked()[1].text.startsWith(QString::fromLatin1(c.mensaje)));
  }
}

TEST(KestCoreId, CredentialsGoOnlyToHttpsOrThisMachine) {
  bool falta = false;
  const QString mensaje = llamar(QStringLiteral("http://core.example.com"), QStringLiteral("m"), {}, falta);
  EXPECT_TRUE(mensaje.startsWith(
      QStringLiteral("No se pudo solicitar el ticket a KestCore.\r\nURL: http://core.example.com/api/vb6/auth-ticket\r\n")));
  EXPECT_TRUE(mensaje.contains(QStringLiteral("Detalle: ")));
  // Plain http only to an address of this machine or "localhost"; a name
  // that merely starts like one is any host.
  const QString rechazo = QStringLiteral("La direccion no es https ni de este equipo; no se envian credenciales.");
  // Nothing is expected to listen on this port, so an admitted address also ends in a message,
  // that of a failed connection. What tells the two groups apart is whether the message ends with
  // the refusal.
  const int puerto = testsupport::FreePort();
  const struct {
    const char* base;
    bool admitida;
  } casos[] = {
      {"http://127.attacker.example", false},
      {"http://127.0.0.1.attacker.example", false},
      {"http://localhost.attacker.example", false},
      {"http://127.0.0.256", false},
      {"http://128.0.0.1", false},
      {"ftp://127.0.0.1", false},
      {"http://127.0.0.1:%1", true},
      {"http://127.1.2.3:%1", true},
      {"http://LOCALHOST:%1", true},
      {"http://[::1]:%1", true},
  };
  for (const auto& c : casos) {
    // Rows without a mark for the port come out of arg() unchanged.
    const QString base = QString::fromLatin1(c.base).arg(puerto);
    SCOPED_TRACE(base.toStdString());
    const QString m = llamar(base, QStringLiteral("m"), {}, falta);
    EXPECT_FALSE(m.isEmpty());
    EXPECT_EQ(m.endsWith(rechazo), !c.admitida) << m.toStdString();
  }
}
