// The file web-service client against the loopback fixture.

#include "banco_remoto.h"
#include "remote/entrega.h"
#include "platform/folders.h"
#include "remote/estadobackup.h"
#include "remote/kestarchivos.h"

#include <QDir>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

using namespace remotetest;
using remote::SubirArchivoHTTP;
using remote::UltimoErrorArchivos;

// The name before the colon must be exactly Set-Cookie, whatever its case, so X-Set-Cookie adds
// nothing. Of each line only the text up to the first semicolon is kept, without leading blanks. A
// line whose pair is empty is skipped and leaves no stray separator in the result.
TEST(AcumularCookies, TakesOnlyThePairsOfSetCookieLinesInAnyCase) {
  const QByteArray bloque = "HTTP/1.1 302 Found\r\nset-COOKIE:  a=1; path=/; HttpOnly\r\nX-Set-Cookie: no=1\r\n"
                            "Set-Cookie: b=2\r\nSet-Cookie: ;path=/\r\nContent-Length: 0\r\n\r\n";
  EXPECT_EQ(remote::AcumularCookies(bloque, QString()), QStringLiteral("a=1; b=2"));
  // Never merged: the same cookie again is sent twice.
  EXPECT_EQ(remote::AcumularCookies("Set-Cookie: a=9\r\n", QStringLiteral("a=1")), QStringLiteral("a=1; a=9"));
  // A block without cookies hands back the earlier ones unchanged, so it can be applied to the
  // headers of any answer.
  EXPECT_EQ(remote::AcumularCookies("Server: x\r\n", QStringLiteral("a=1")), QStringLiteral("a=1"));
}

// The token is whatever stands between the marker, with the value attribute directly after the
// name, and the next double quote. When the closing quote is absent the result is empty, not the
// rest of the page. The value travels on in the X-CSRF-Token header, which is why line breaks in
// it are refused.
TEST(ExtraerToken, FindsOnlyTheExactMarker) {
  struct Caso {
    const char* pagina;
    const char* token;
  } casos[] = {
      {R"(<input name="__RequestVerificationToken" value="abc-123" />)", "abc-123"},
      {R"(<input name="__RequestVerificationToken" type="hidden" value="abc" />)", ""},  // another attribute between
      {R"(<input name="__requestverificationtoken" value="abc" />)", ""},                // case matters
      {R"(<input name="__RequestVerificationToken" value="sin cierre)", ""},
      {R"(__RequestVerificationToken" value="a&amp;b")", "a&amp;b"},  // no entity decoding
      {R"(__RequestVerificationToken" value="")", ""},
      {"__RequestVerificationToken\" value=\"a\r\nX-Evil: 1\"", ""},  // would split a header
  };
  for (const Caso& c : casos)
    EXPECT_EQ(remote::ExtraerTokenAntifalsificacion(QString::fromUtf8(c.pagina)), QString::fromUtf8(c.token)) << c.pagina;
}

// Joins the configuration and the request observer of the base bench with a real HTTP service on
// this machine. A test normally starts the service, uploads a local file through SubirArchivoHTTP,
// and then looks at three places: obs.vistas for what the client sent, the storage folder for what
// arrived, and UltimoErrorArchivos for the text of a failure.
class Archivos : public BancoRemoto {
 protected:
  // Has to run before the first upload, because UsarServicio points the client at this fixture.
  // The extra arguments go to the service and choose its misbehaviour, such as --no-token or
  // --hang. The function returns void because ASSERT_TRUE needs that.
  void Arrancar(const QStringList& extra = {}) {
    ASSERT_TRUE(fixture.start(dir.file(QStringLiteral("servicio")), extra)) << fixture.errors().toStdString();
    UsarServicio(fixture);
  }
  // The default name matters to tests that quote the local path in an expected error; the name on
  // the service is passed separately to SubirArchivoHTTP.
  QString Local(const QByteArray& datos, const QString& nombre = QStringLiteral("BASE_COMPLETO.part1.rar")) {
    const QString r = dir.file(nombre);
    Escribir(r, datos);
    return r;
  }
  // Mirrors the folder chain the client creates: CLIENTES, then the customer code, then BACKUP.
  QString Recibido(const QString& codigo, const QString& nombre) const {
    return QDir(fixture.storage()).filePath(QStringLiteral("CLIENTES/") + codigo + QStringLiteral("/BACKUP/") + nombre);
  }
  QString Estado(int i) const {
    return QString::number(obs.vistas[i].estado) + QLatin1Char(' ') + obs.vistas[i].textoEstado;
  }

  // Stays idle until Arrancar is called. Tests that go through several service options create a
  // local fixture for each one instead, with its own directory and port.
  testsupport::HttpFixture fixture;
};

// The six requests are the login, the home page that carries the token, one mkdir for each of the
// three folder levels, and the upload. The customer code contains a blank so that its encoding
// shows: C 01 must appear as C%2001 in both queries and form bodies, and the slashes of a path as
// %2F.
TEST_F(Archivos, AFirstUploadSendsTheWholeRequestSequenceByteForByte) {
  Arrancar();
  // The size is repeated as the Content-Length of the last expected request, so the two must
  // change together.
  const QByteArray datos = Patron(70000);
  const QString local = Local(datos);
  ASSERT_TRUE(SubirArchivoHTTP(local, QStringLiteral("C 01"), QStringLiteral("BASE_COMPLETO.part1.rar")))
      << UltimoErrorArchivos().toStdString();
  EXPECT_EQ(Leer(Recibido(QStringLiteral("C 01"), QStringLiteral("BASE_COMPLETO.part1.rar"))), datos);
  ASSERT_EQ(obs.vistas.size(), 6);
  const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(fixture.port()) + "\r\n";
  // The cookies differ from run to run, so they are taken from the session the upload left behind.
  // Only their beginnings are checked against fixed text.
  const QByteArray cookies = remote::gSesionArchivos().cookies.toLatin1();
  EXPECT_TRUE(cookies.startsWith("ZQSESION=s")) << cookies.constData();
  EXPECT_TRUE(cookies.contains("; .AspNetCore.Antiforgery=afCfDJ")) << cookies.constData();
  const QByteArray login = "user=ftpkest-prueba&pass=clave-prueba";
  const QByteArray tok = "__RequestVerificationToken=CfDJ8-token-de-prueba_123";
  // Headers are compared with their order and line ends. The home request carries just the first
  // cookie, cut at the semicolon, because the second is not yet known when it goes out; the later
  // requests carry both. The lengths add the name field to the token: &name=CLIENTES is 14 bytes,
  // while &name=C%2001 and &name=BACKUP are 12 each.
  const QByteArray esperadas[] = {
      "POST /Login HTTP/1.1\r\n" + host + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
          QByteArray::number(login.size()) + "\r\n\r\n",
      "GET / HTTP/1.1\r\n" + host + "Cookie: " + cookies.left(cookies.indexOf(';')) + "\r\n\r\n",
      "POST /mkdir?p= HTTP/1.1\r\n" + host + "Content-Type: application/x-www-form-urlencoded\r\nCookie: " + cookies +
          "\r\nContent-Length: " + QByteArray::number(tok.size() + 14) + "\r\n\r\n",
      "POST /mkdir?p=CLIENTES HTTP/1.1\r\n" + host + "Content-Type: application/x-www-form-urlencoded\r\nCookie: " +
          cookies + "\r\nContent-Length: " + QByteArray::number(tok.size() + 12) + "\r\n\r\n",
      "POST /mkdir?p=CLIENTES%2FC%2001 HTTP/1.1\r\n" + host + "Content-Type: application/x-www-form-urlencoded\r\nCookie: " +
          cookies + "\r\nContent-Length: " + QByteArray::number(tok.size() + 12) + "\r\n\r\n",
      "POST /upload?p=CLIENTES%2FC%2001%2FBACKUP&filename=BASE_COMPLETO.part1.rar HTTP/1.1\r\n" + host +
          "Content-Type: application/octet-stream\r\nCookie: " + cookies +
          "\r\nX-CSRF-Token: CfDJ8-token-de-prueba_123\r\nContent-Length: 70000\r\n\r\n",
  };
  for (int i = 0; i < 6; ++i) EXPECT_EQ(obs.vistas[i].cabecera, esperadas[i]) << i;
  // The login has no token field, since the token is only learned from the home page that follows
  // it. The body of the upload is covered by the stored file compared above.
  EXPECT_EQ(obs.vistas[0].cuerpo, login);
  EXPECT_EQ(obs.vistas[2].cuerpo, tok + "&name=CLIENTES");
  EXPECT_EQ(obs.vistas[3].cuerpo, tok + "&name=C%2001");
  EXPECT_EQ(obs.vistas[4].cuerpo, tok + "&name=BACKUP");
  // The fixture saw the same request lines.
  EXPECT_EQ(fixture.requests(),
            QStringList({QStringLiteral("POST /Login"), QStringLiteral("GET /"), QStringLiteral("POST /mkdir?p="),
                         QStringLiteral("POST /mkdir?p=CLIENTES"), QStringLiteral("POST /mkdir?p=CLIENTES%2FC%2001"),
                         QStringLiteral("POST /upload?p=CLIENTES%2FC%2001%2FBACKUP&filename=BASE_COMPLETO.part1.rar")}));
}

// A cookie whose value holds bytes above 127 goes back to the service as
// those same bytes; the service's log keeps no password.
TEST_F(Archivos, CookiesTravelBackAsTheBytesTheyCameIn) {
  // The bytes ff and 80 are not valid UTF-8, so a round trip through UTF-8 decoding would change
  // them. Latin-1 maps each byte to one character and back, which is what keeps this value whole.
  const QByteArray par = "Pref=a\xc3\xa9\xff\x80z";
  // The pair is handed over in hex because raw bytes like these might not survive as a command
  // line argument.
  Arrancar({QStringLiteral("--cookie-hex"), QString::fromLatin1(par.toHex())});
  ASSERT_TRUE(SubirArchivoHTTP(Local("x"), QStringLiteral("C1"), QStringLiteral("a.rar")))
      << UltimoErrorArchivos().toStdString();
  const QByteArray log = fixture.log();
  EXPECT_TRUE(log.contains("; " + par + "\n")) << log.toHex().constData();
  // In the last request the pair has another cookie on each side, so it is neither cut short nor
  // moved to the end.
  EXPECT_TRUE(obs.vistas.last().cabecera.contains("; " + par + "; "));
  EXPECT_TRUE(log.contains("\nuser=ftpkest-prueba&pass=****\n")) << log.constData();
  EXPECT_FALSE(log.contains(kClave.toUtf8()));
}

// What the process writes on stderr while it lives.
class CapturaStderr {
 public:
  // Works on descriptor 2 and not on the stream, so it also catches output that bypasses stdio.
  // Flushing first sends text buffered before the capture to the old destination. The old
  // descriptor is kept in viejo_ so that it can be put back.
  explicit CapturaStderr(const QString& ruta) : ruta_(ruta) {
    std::fflush(stderr);
    viejo_ = ::dup(2);
    const int fd = ::open(QFile::encodeName(ruta).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  // Puts stderr back even when a failed ASSERT leaves the test early.
  ~CapturaStderr() { soltar(); }
  // Ends the capture before reading, so anything written to stderr afterwards goes to the real
  // one. A second call just reads the same file again.
  QByteArray texto() {
    soltar();
    return Leer(ruta_);
  }

 private:
  // May be called any number of times: once viejo_ is -1 there is nothing left to restore. The
  // flush must come before dup2, or text still in the buffer would land on the real stderr and be
  // lacking in the file.
  void soltar() {
    if (viejo_ < 0) return;
    std::fflush(stderr);
    ::dup2(viejo_, 2);
    ::close(viejo_);
    viejo_ = -1;
  }
  QString ruta_;
  int viejo_ = -1;
};

// A key file replaced after the secrets were stored: the setting that cannot
// be decoded is named, with the reason, in QXERR.LOG and on stderr, and no
// request goes out with an empty password or key.
TEST_F(Archivos, AWrongKeyNamesTheSecretAndSendsNothing) {
  Arrancar();
  // With the two configuration rows gone, the password and the API key have to come from the
  // encrypted settings stored just below.
  cfg.filas.remove(QStringLiteral("KESTARCHIVOS_PASS"));
  cfg.filas.remove(QStringLiteral("KESTCORE_BACKUP_APIKEY"));
  GrabarSecreto(QStringLiteral("PasswordPorDefecto"), kClave);
  GrabarSecreto(QStringLiteral("ApiKeyCore"), kApiKey);
  const QString local = Local("datos");
  // With its own key both secrets work.
  ASSERT_TRUE(SubirArchivoHTTP(local, QStringLiteral("C1"), QStringLiteral("a.rar"))) << UltimoErrorArchivos().toStdString();
  ASSERT_TRUE(remote::ReportarEstadoBackup({QStringLiteral("C1")}));
  // Without this the login of the first upload would still be active, and the next upload would go
  // out without needing the password at all.
  remote::ReiniciarSesionArchivos();
  QFile clave(dir.file(QStringLiteral("clave.key")));
  ASSERT_TRUE(clave.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // Other bytes in the key file mean the stored settings no longer match it. The file has to be
  // closed before the next call so that the new key is really on disk.
  clave.write(Patron(32));
  clave.close();
  // Drops the requests of the working part, so the emptiness check below speaks only of the calls
  // made with the wrong key.
  obs.vistas.clear();
  CapturaStderr err(dir.file(QStringLiteral("stderr.txt")));
  EXPECT_FALSE(SubirArchivoHTTP(local, QStringLiteral("C1"), QStringLiteral("b.rar")));
  EXPECT_FALSE(remote::ReportarEstadoBackup({QStringLiteral("C1")}));
  const QByteArray salida = err.texto();
  EXPECT_TRUE(obs.vistas.isEmpty()) << obs.lineas().join(u',').toStdString();
  // For the upload, a password that cannot be decoded ends up as a missing one, and it stops
  // before the login.
  EXPECT_TRUE(UltimoErrorArchivos().startsWith(QStringLiteral("Falta la contrase"))) << UltimoErrorArchivos().toStdString();
  const QByteArray log = Leer(plat::tempFolder() + QStringLiteral("/QXERR.LOG"));
  // Both places must name both settings and give the reason, and neither may show the password
  // itself.
  for (const QByteArray& texto : {log, salida}) {
    for (const char* ajuste : {"Entrega/PasswordPorDefecto", "Entrega/ApiKeyCore"})
      EXPECT_TRUE(texto.contains(QByteArray("No se puede descifrar el ajuste ") + ajuste)) << texto.constData();
    EXPECT_TRUE(texto.contains("el valor no corresponde a la clave")) << texto.constData();
    EXPECT_FALSE(texto.contains(kClave.toUtf8()));
  }
}

// The session remembers the login, the token and the last customer code. The same code again
// therefore costs one request; another code costs four, three folders and the upload.
TEST_F(Archivos, ASecondUploadWithTheSameCodeSendsOnlyTheUpload) {
  Arrancar();
  const QString local = Local("uno");
  ASSERT_TRUE(SubirArchivoHTTP(local, QStringLiteral("C1"), QStringLiteral("a.rar")));
  obs.vistas.clear();
  ASSERT_TRUE(SubirArchivoHTTP(local, QStringLiteral("C1"), QStringLiteral("b.rar")));
  EXPECT_EQ(obs.lineas(), QStringList({QStringLiteral("POST /upload?p=CLIENTES%2FC1%2FBACKUP&filename=b.rar HTTP/1.1")}));
  obs.vistas.clear();
  // Another code: the folder chain again, not the login.
  ASSERT_TRUE(SubirArchivoHTTP(local, QStringLiteral("C2"), QStringLiteral("b.rar")));
  EXPECT_EQ(obs.vistas.size(), 4);
}

// An empty file is a valid upload: the length header is sent with 0 and the service ends up with a
// file of that name.
TEST_F(Archivos, EmptyFileUploadsAsAnEmptyBody) {
  Arrancar();
  ASSERT_TRUE(SubirArchivoHTTP(Local(QByteArray()), QStringLiteral("C1"), QStringLiteral("vacio.rar")))
      << UltimoErrorArchivos().toStdString();
  EXPECT_TRUE(QFile::exists(Recibido(QStringLiteral("C1"), QStringLiteral("vacio.rar"))));
  EXPECT_TRUE(obs.vistas.last().cabecera.contains("Content-Length: 0\r\n"));
}

// Each step accepts only its own status, so a 200 is a failure for the login and for mkdir, and a
// 201 for the upload. The home and upload rows with 302 or 404 show that the reason phrase of the
// answer is copied into the text.
TEST_F(Archivos, EveryForcedStatusGivesItsErrorText) {
  struct Caso {
    const char* ruta;
    int estado;
    const char* texto;  // %1 base URL, %2 local path
  } casos[] = {
      {"login", 200, "Login a KestArchivos (%1/Login) fallo: HTTP 200 OK"},
      {"login", 500, "Login a KestArchivos (%1/Login) fallo: HTTP 500 Internal Server Error"},
      {"home", 404, "No se pudo leer la home de KestArchivos tras el login: HTTP 404 Not Found"},
      {"home", 302, "No se pudo leer la home de KestArchivos tras el login: HTTP 302 Found"},
      {"mkdir", 200, "No se pudo crear/verificar la carpeta 'CLIENTES' en KestArchivos: HTTP 200 OK"},
      {"mkdir", 403, "No se pudo crear/verificar la carpeta 'CLIENTES' en KestArchivos: HTTP 403 Forbidden"},
      {"upload", 500, "Subida a KestArchivos fallo: HTTP 500 Internal Server Error (%2)"},
      {"upload", 201, "Subida a KestArchivos fallo: HTTP 201 Created (%2)"},
      {"upload", 413, "Subida a KestArchivos fallo: HTTP 413 Payload Too Large (%2)"},
  };
  const QString local = Local("datos");
  // Every row gets its own service, since the forced status is fixed when the service starts. The
  // reset is needed because a failed mkdir or upload can leave the login active, and the following
  // row would then skip the login it may want to see fail.
  for (const Caso& c : casos) {
    testsupport::HttpFixture f;
    ASSERT_TRUE(f.start(dir.file(QStringLiteral("s-%1-%2").arg(QLatin1String(c.ruta)).arg(c.estado)),
                        {QStringLiteral("--force"), QStringLiteral("%1=%2").arg(QLatin1String(c.ruta)).arg(c.estado)}));
    UsarServicio(f);
    remote::ReiniciarSesionArchivos();
    EXPECT_FALSE(SubirArchivoHTTP(local, QStringLiteral("C1"), QStringLiteral("x.rar")));
    // The marks are replaced by name and not with arg(), because most rows have only one of them
    // or none.
    const QString esperado =
        QString::fromUtf8(c.texto).replace(QStringLiteral("%1"), f.baseUrl()).replace(QStringLiteral("%2"), local);
    EXPECT_EQ(UltimoErrorArchivos(), esperado) << c.ruta << c.estado;
  }
}

// A login without a token is not kept as an active session. The second call shows it: it starts
// with POST /Login again and does not go straight to the folders.
TEST_F(Archivos, AHomePageWithoutTokenFailsAndTheNextUploadLogsInAgain) {
  Arrancar({QStringLiteral("--no-token")});
  const QString local = Local("x");
  EXPECT_FALSE(SubirArchivoHTTP(local, QStringLiteral("C1"), QStringLiteral("x.rar")));
  EXPECT_EQ(UltimoErrorArchivos(),
            QStringLiteral("No se encontro el token antifalsificacion en la respuesta de KestArchivos"));
  obs.vistas.clear();
  EXPECT_FALSE(SubirArchivoHTTP(local, QStringLiteral("C1"), QStringLiteral("x.rar")));
  EXPECT_EQ(obs.lineas(), QStringList({QStringLiteral("POST /Login HTTP/1.1"), QStringLiteral("GET / HTTP/1.1")}));
}

// The service answers a wrong password with 200 and not with an error status, so the client must
// not take 200 as a successful login. The session stays inactive afterwards.
TEST_F(Archivos, WrongLoginIsAFailureWithTheLoginText) {
  Arrancar();
  cfg.filas[QStringLiteral("KESTARCHIVOS_PASS")] = QStringLiteral("otra");
  EXPECT_FALSE(SubirArchivoHTTP(Local("x"), QStringLiteral("C1"), QStringLiteral("x.rar")));
  EXPECT_EQ(UltimoErrorArchivos(),
            QStringLiteral("Login a KestArchivos (%1/Login) fallo: HTTP 200 OK").arg(fixture.baseUrl()));
  EXPECT_FALSE(remote::gSesionArchivos().activa);
}

// The local file is checked, and so is the customer code, before anything is sent. A code made
// only of blanks counts as missing.
TEST_F(Archivos, FailuresBeforeAnyRequest) {
  Arrancar();
  EXPECT_FALSE(SubirArchivoHTTP(dir.file(QStringLiteral("no-existe.rar")), QStringLiteral("C1"), QStringLiteral("x.rar")));
  EXPECT_EQ(UltimoErrorArchivos(),
            QStringLiteral("No existe el archivo local a subir: ") + dir.file(QStringLiteral("no-existe.rar")));
  EXPECT_FALSE(SubirArchivoHTTP(Local("x"), QStringLiteral("   "), QStringLiteral("x.rar")));
  EXPECT_EQ(UltimoErrorArchivos(), QStringLiteral("Falta el codigo de cliente (CtaCliente) para subir el backup"));
  EXPECT_TRUE(obs.vistas.isEmpty());
}

// The last code is replaced only once its whole folder chain succeeded. If ../C2 were remembered
// after the refusal, the next upload with that code would skip the folders; and since C1 is still
// remembered, going back to it needs no mkdir.
TEST_F(Archivos, AFailedFolderKeepsThePreviousCodeAndTheLogin) {
  Arrancar();
  const QString local = Local("x");
  ASSERT_TRUE(SubirArchivoHTTP(local, QStringLiteral("C1"), QStringLiteral("x.rar")));
  // The folder of a name with a separator is refused by the service (400).
  EXPECT_FALSE(SubirArchivoHTTP(local, QStringLiteral("../C2"), QStringLiteral("x.rar")));
  EXPECT_EQ(UltimoErrorArchivos(),
            QStringLiteral("No se pudo crear/verificar la carpeta '../C2' en KestArchivos: HTTP 400 Bad Request"));
  EXPECT_EQ(remote::gSesionArchivos().ultimaCarpeta, QStringLiteral("C1"));
  EXPECT_TRUE(remote::gSesionArchivos().activa);
}

// Four requests use up the session: the home page and three folders. The upload is then refused,
// and the client logs in, reads the home page for a new token and repeats the upload. That makes
// nine requests: five, the refused upload and three more. The folders are not created again.
TEST_F(Archivos, AnExpiredLoginIsMadeAgainOnceAndTheRequestRepeated) {
  // The service can signal an expired session with a redirect or with 401, and both must lead to
  // the same recovery.
  for (const QString& como : {QStringLiteral("302"), QStringLiteral("401")}) {
    testsupport::HttpFixture f;
    // The session lives for the home page and three folders only.
    ASSERT_TRUE(f.start(dir.file(QStringLiteral("exp") + como),
                        {QStringLiteral("--expire-after"), QStringLiteral("4"), QStringLiteral("--expire-with"), como}));
    UsarServicio(f);
    remote::ReiniciarSesionArchivos();
    obs.vistas.clear();
    const QString local = Local("contenido");
    ASSERT_TRUE(SubirArchivoHTTP(local, QStringLiteral("C1"), QStringLiteral("x.rar")))
        << UltimoErrorArchivos().toStdString();
    EXPECT_EQ(Leer(QDir(f.storage()).filePath(QStringLiteral("CLIENTES/C1/BACKUP/x.rar"))), QByteArray("contenido"));
    const QStringList l = obs.lineas();
    ASSERT_EQ(l.size(), 9) << l.join(QLatin1Char('\n')).toStdString();
    // Skips the login, the home page and the three folders of the normal start.
    EXPECT_EQ(l.mid(5), QStringList({QStringLiteral("POST /upload?p=CLIENTES%2FC1%2FBACKUP&filename=x.rar HTTP/1.1"),
                                     QStringLiteral("POST /Login HTTP/1.1"), QStringLiteral("GET / HTTP/1.1"),
                                     QStringLiteral("POST /upload?p=CLIENTES%2FC1%2FBACKUP&filename=x.rar HTTP/1.1")}));
  }
}

// The session lasts for the home page alone, so the first mkdir is refused, and refused again
// after the new login. The bound of six is login, home and mkdir, twice; a further retry would
// exceed it.
TEST_F(Archivos, ALoginThatExpiresAgainIsNotRetriedForEver) {
  Arrancar({QStringLiteral("--expire-after"), QStringLiteral("1")});
  EXPECT_FALSE(SubirArchivoHTTP(Local("x"), QStringLiteral("C1"), QStringLiteral("x.rar")));
  EXPECT_TRUE(UltimoErrorArchivos().startsWith(QStringLiteral("No se pudo crear/verificar la carpeta 'CLIENTES'")))
      << UltimoErrorArchivos().toStdString();
  EXPECT_LE(obs.vistas.size(), 6);
}

// Three ways to lose the service: it accepts the upload and never answers, it drops the
// connection, or it is not there at all. The first two report the phase and an error number, the
// last one the address that was tried.
TEST_F(Archivos, TransportFailuresNameTheirPhase) {
  const QString local = Local(Patron(300000));
  {
    Arrancar({QStringLiteral("--hang"), QStringLiteral("upload")});
    EXPECT_FALSE(SubirArchivoHTTP(local, QStringLiteral("C1"), QStringLiteral("x.rar")));
    EXPECT_EQ(UltimoErrorArchivos(),
              QStringLiteral("Error subiendo '%1' a KestArchivos [fase: esperando respuesta HTTP, Err#-2147012894]: "
                             "Se agoto el tiempo de espera de la operacion")
                  .arg(local));
  }
  {
    testsupport::HttpFixture f;
    ASSERT_TRUE(f.start(dir.file(QStringLiteral("drop")), {QStringLiteral("--drop"), QStringLiteral("upload")}));
    UsarServicio(f);
    remote::ReiniciarSesionArchivos();
    EXPECT_FALSE(SubirArchivoHTTP(local, QStringLiteral("C1"), QStringLiteral("x.rar")));
    const QString e = UltimoErrorArchivos();
    // The phase is left open here, because a dropped connection may be noticed while sending or
    // while waiting for the answer. The error number is what must stay the same.
    EXPECT_TRUE(e.startsWith(QStringLiteral("Error subiendo '%1' a KestArchivos [fase: ").arg(local))) << e.toStdString();
    EXPECT_TRUE(e.contains(QStringLiteral("Err#-2147012866]"))) << e.toStdString();
  }
  {
    // Nothing listens: the login reports the connection error.
    cfg.filas[QStringLiteral("KESTARCHIVOS_URL")] = QStringLiteral("http://127.0.0.1:%1").arg(testsupport::FreePort());
    // Forces a login at the new address, since that is the step whose connection error is
    // expected.
    remote::ReiniciarSesionArchivos();
    EXPECT_FALSE(SubirArchivoHTTP(local, QStringLiteral("C1"), QStringLiteral("x.rar")));
    EXPECT_TRUE(UltimoErrorArchivos().startsWith(
        QStringLiteral("Error de conexion a KestArchivos (%1): No se puede establecer una conexion con el servidor")
            .arg(cfg.filas[QStringLiteral("KESTARCHIVOS_URL")])))
        << UltimoErrorArchivos().toStdString();
  }
}

// The demo service, like a real one, keeps the file it had when an upload
// ends before its Content-Length: a cut upload is seen as one.
TEST_F(Archivos, TheServiceKeepsTheOldFileWhenAnUploadIsCut) {
  Arrancar();
  const QByteArray viejo = Patron(5000);
  ASSERT_TRUE(SubirArchivoHTTP(Local(viejo), QStringLiteral("C1"), QStringLiteral("x.rar")))
      << UltimoErrorArchivos().toStdString();
  // The cookies and token of the successful upload let the hand-written request below pass as part
  // of the same session.
  const remote::SesionArchivos sesion = remote::gSesionArchivos();
  // A plain socket is used because the client would send the whole file, and this request has to
  // stop in the middle.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(quint16(fixture.port()));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // Announces 100000 bytes of body and delivers 30000, so closing the socket cuts the upload 70000
  // bytes short. The filler differs from the stored content, which would make an overwrite
  // visible.
  const QByteArray pedido = "POST /upload?p=CLIENTES%2FC1%2FBACKUP&filename=x.rar HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                            "Cookie: " + sesion.cookies.toLatin1() + "\r\nX-CSRF-Token: " + sesion.token.toLatin1() +
                            "\r\nContent-Length: 100000\r\n\r\n" + QByteArray(30000, 'n');
  // With MSG_NOSIGNAL a closed connection shows up as a failed send and does not end the test
  // process with SIGPIPE.
  ASSERT_EQ(::send(s, pedido.constData(), size_t(pedido.size()), MSG_NOSIGNAL), pedido.size());
  ::close(s);
  // The fixture logs the request once it has read what came.
  for (int i = 0; i < 200 && fixture.requests().size() < 7; ++i) ::usleep(20000);
  ASSERT_EQ(fixture.requests().size(), 7);
  EXPECT_EQ(Leer(Recibido(QStringLiteral("C1"), QStringLiteral("x.rar"))), viejo);
  // No partial or temporary file may remain beside the old one either.
  EXPECT_EQ(QDir(QFileInfo(Recibido(QStringLiteral("C1"), QStringLiteral("x.rar"))).path()).entryList(QDir::Files),
            QStringList{QStringLiteral("x.rar")});
}

// This redirect is reported as the result of the upload. Six requests in all mean that it was not
// followed and did not cause a new login either, unlike the redirect of an expired session.
TEST_F(Archivos, RedirectsAreNotFollowed) {
  Arrancar({QStringLiteral("--force"), QStringLiteral("upload=302")});
  EXPECT_FALSE(SubirArchivoHTTP(Local("x"), QStringLiteral("C1"), QStringLiteral("x.rar")));
  EXPECT_EQ(UltimoErrorArchivos(), QStringLiteral("Subida a KestArchivos fallo: HTTP 302 Found (%1)")
                                       .arg(dir.file(QStringLiteral("BASE_COMPLETO.part1.rar"))));
  EXPECT_EQ(fixture.requests().size(), 6);
}

// The version must be present but its number is free, the code must have exactly three digits, and
// the reason may be absent. Reading stops at the first line end, even a bare line feed, so a
// header after it never becomes part of the reason.
TEST(LeerLineaEstado, TakesTheCodeAndTheReasonOfTheFirstLine) {
  struct Caso {
    const char* linea;
    bool ok;
    int estado;
    const char* texto;
  } casos[] = {
      {"HTTP/1.1 200 OK\r\n", true, 200, "OK"},
      {"HTTP/1.1 404 Not Found", true, 404, "Not Found"},
      {"HTTP/2 204\r\n", true, 204, ""},
      {"HTTP/1.9 599 Otro\r\n", true, 599, "Otro"},
      {"HTTP/1.1 200\nSet-Cookie: a=1", true, 200, ""},
      {"HTTP/1.1 302 Found\r\nSet-Cookie: a=1\r\n", true, 302, "Found"},
      {"HTTP/1.1 20 OK\r\n", false, 0, ""},
      {"HTTP/1.1 2000 OK\r\n", false, 0, ""},
      {"HTTP/1.1 2x0 OK\r\n", false, 0, ""},
      {"XTTP/1.1 200 OK\r\n", false, 0, ""},
      {"HTTP/ 200 OK\r\n", false, 0, ""},
      {"Set-Cookie: a=1\r\n", false, 0, ""},
  };
  for (const Caso& c : casos) {
    // Starting from 0 and an empty text, the rejected rows also show that a failure leaves no
    // half-read code, such as the 200 of 2000, behind.
    int estado = 0;
    QString texto;
    EXPECT_EQ(remote::LeerLineaEstado(c.linea, &estado, &texto), c.ok) << c.linea;
    EXPECT_EQ(estado, c.estado) << c.linea;
    EXPECT_EQ(texto, QString::fromLatin1(c.texto)) << c.linea;
  }
}
