// The upload dispatch of a backup archive.

#include "banco_remoto.h"
#include "remote/ejecutarftp.h"
#include "remote/subida.h"
#include "support/manual_clock.h"

#include <QDir>

#include <unistd.h>

using namespace remotetest;
using remote::SubirArchivoBackup;

// Dots are taken out of the extension and one is put before it, so ".rar" and "rar" give the same
// name and "t.a.r" ends up as "B.tar".
TEST(NombreRemotoBackup, DropsEveryDotOfTheExtension) {
  EXPECT_EQ(remote::NombreRemotoBackup(QStringLiteral("B_COMPLETO"), QStringLiteral(".rar")),
            QStringLiteral("B_COMPLETO.rar"));
  EXPECT_EQ(remote::NombreRemotoBackup(QStringLiteral("B_COMPLETO"), QStringLiteral("rar")),
            QStringLiteral("B_COMPLETO.rar"));
  EXPECT_EQ(remote::NombreRemotoBackup(QStringLiteral("B"), QStringLiteral("t.a.r")), QStringLiteral("B.tar"));
  // With no base name, the name is built from the clock's date as day/month/year, so the clock is
  // fixed to make 1 March 2026 come out as 01/03/2026.
  ManualClock reloj(QDateTime(QDate(2026, 3, 1), QTime(1, 0)));
  plat::ScopedClock g(reloj);
  EXPECT_EQ(remote::NombreRemotoBackup(QString(), QStringLiteral("rar")), QStringLiteral("Backup_01/03/2026.rar"));
}

// The five arguments fill SERVER, USUARIO, PASSWORD, DIRWEB and DIRDESTINO; DOWNLOAD, PUERTO and
// ARCHIVO are fixed. LoteRegistrado below searches for the exact text "PUERTO=21;", so a change of
// that key or its separator breaks the FTP tests too.
TEST(ParametrosFtpRespaldo, KeysInTheBatchsOrder) {
  EXPECT_EQ(remote::ParametrosFtpRespaldo(QStringLiteral("ftp.h"), QStringLiteral("u"), QStringLiteral("p"),
                                          QStringLiteral("CLIENTES/C1/BACKUP/"), QStringLiteral("/bck/")),
            QStringLiteral("DOWNLOAD=NO;PUERTO=21;SERVER=ftp.h;USUARIO=u;PASSWORD=p;ARCHIVO=ComandosI.txt;"
                           "DIRWEB=CLIENTES/C1/BACKUP/;DIRDESTINO=/bck/;"));
}

// Bench for the dispatch over HTTP. The service is not started in SetUp, because each test chooses
// the failures it should answer with; a test that ends before any request starts none.
class Despacho : public BancoRemoto {
 protected:
  void SetUp() override {
    // The trailing slash matters: the tests, and the paths they expect in messages, join folder
    // and file name by plain concatenation.
    carpeta = dir.file(QStringLiteral("bck/"));
    QDir().mkpath(carpeta);
    // The client code becomes part of the remote folder, CLIENTES/C01/BACKUP/, for HTTP and FTP
    // alike.
    cfg.filas[QStringLiteral("FTP_CODIGOCTA")] = QStringLiteral("C01");
  }
  // The extra arguments make chosen steps fail, such as "--force upload=500". A failed start
  // returns before UsarServicio, so the bench is never pointed at a service that is not running.
  void Servicio(const QStringList& extra = {}) {
    ASSERT_TRUE(fixture.start(dir.file(QStringLiteral("servicio")), extra)) << fixture.errors().toStdString();
    UsarServicio(fixture);
  }
  // Where the HTTP service keeps an upload on disk; it holds only for client code C01.
  QString Recibido(const QString& nombre) const {
    return QDir(fixture.storage()).filePath(QStringLiteral("CLIENTES/C01/BACKUP/") + nombre);
  }
  QString carpeta;
  // Passed by reference to each upload of a test. A later failure is appended after " | ", so it
  // must still be empty for a comparison with a single message.
  QString errores;
  testsupport::HttpFixture fixture;
};

TEST_F(Despacho, AnArchiveInPlaceIsUploadedWithoutCopyAndKept) {
  Servicio();
  const QString archivo = carpeta + QStringLiteral("VENTAS_COMPLETO.part01.rar");
  Escribir(archivo, "volumen 1");
  // Base name plus extension gives exactly the name the archive already has in carpeta, so no copy
  // is needed and the file sent is the original, which must survive.
  SubirArchivoBackup(archivo, QStringLiteral("VENTAS_COMPLETO.part01"), QStringLiteral("rar"), true, carpeta, errores);
  EXPECT_EQ(errores, QString());
  EXPECT_EQ(Leer(Recibido(QStringLiteral("VENTAS_COMPLETO.part01.rar"))), QByteArray("volumen 1"));
  EXPECT_TRUE(QFileInfo::exists(archivo));
  EXPECT_FALSE(QFileInfo::exists(carpeta + QStringLiteral("KestArchivosError.log")));
  EXPECT_TRUE(prompts->asked().empty());
}

TEST_F(Despacho, AnArchiveElsewhereIsCopiedUploadedAndTheCopyRemoved) {
  Servicio();
  const QString archivo = dir.file(QStringLiteral("otro/SISTEMA.RAR"));
  QDir().mkpath(dir.file(QStringLiteral("otro")));
  Escribir(archivo, "sistema");
  // The archive lies outside carpeta, so it is copied there as SISTEMA.rar, the remote name, and
  // only that copy is removed afterwards.
  SubirArchivoBackup(archivo, QStringLiteral("SISTEMA"), QStringLiteral(".rar"), false, carpeta, errores);
  EXPECT_EQ(Leer(Recibido(QStringLiteral("SISTEMA.rar"))), QByteArray("sistema"));
  EXPECT_FALSE(QFileInfo::exists(carpeta + QStringLiteral("SISTEMA.rar")));
  EXPECT_TRUE(QFileInfo::exists(archivo));
}

// Names that differ from the remote one only in letter case are other files
// here: the archive is copied under the remote name, that copy goes up and is
// removed, the archive stays. A hard link under the remote name is the same
// file and goes up in place.
TEST_F(Despacho, SameFileMeansTheSameFileOnDiskNotTheSameNameInAnyCase) {
  Servicio();
  struct Caso {
    const char* archivo;
    const char* base;
    // Whether the remote name exists beforehand as a hard link to the archive.
    bool enlace;
  } casos[] = {
      {"VENTAS_DIFERENCIAL.RAR", "VENTAS_DIFERENCIAL", false},
      {"master_COMPLETO.RAR", "MASTER_COMPLETO", false},
      {"SISTEMA.RAR", "SISTEMA", false},
      {"VENTAS_COMPLETO.RAR", "VENTAS_COMPLETO", true},
  };
  for (const Caso& c : casos) {
    const QString archivo = carpeta + QLatin1String(c.archivo);
    const QString remoto = QLatin1String(c.base) + QStringLiteral(".rar");
    // The contents include the archive's name, so a file sent for another case cannot pass for
    // this one.
    const QByteArray datos = QByteArray("contenido de ") + c.archivo;
    Escribir(archivo, datos);
    if (c.enlace) {
      ASSERT_EQ(::link(QFile::encodeName(archivo).constData(), QFile::encodeName(carpeta + remoto).constData()), 0);
    }
    SubirArchivoBackup(archivo, QLatin1String(c.base), QStringLiteral("rar"), false, carpeta, errores);
    // errores is not cleared between cases, so it has to stay empty through the whole loop.
    EXPECT_EQ(errores, QString()) << c.archivo;
    EXPECT_EQ(Leer(Recibido(remoto)), datos) << c.archivo;
    EXPECT_EQ(Leer(archivo), datos) << c.archivo;
    // Without a link, the remote name was the dispatch's own copy and must be gone; with one, it
    // was there before the call and must remain. Removing it in both cases would delete a name the
    // dispatch did not create.
    EXPECT_EQ(QFileInfo::exists(carpeta + remoto), c.enlace) << c.archivo;
  }
  EXPECT_FALSE(QFileInfo::exists(carpeta + QStringLiteral("KestArchivosError.log")));
}

// A copy that cannot be made never sends an older file lying under the
// remote name.
TEST_F(Despacho, ACopyThatFailsNeverSendsAnOlderFileOfThatName) {
  Servicio();
  Escribir(carpeta + QStringLiteral("VENTAS_COMPLETO.rar"), "copia vieja");
  // The source does not exist, while the name it would be copied to does; checking only that the
  // target is present would send the old contents.
  const QString archivo = carpeta + QStringLiteral("VENTAS_COMPLETO.RAR.no-existe");
  prompts->queueAnswer(plat::vbOK);
  SubirArchivoBackup(archivo, QStringLiteral("VENTAS_COMPLETO"), QStringLiteral("rar"), false, carpeta, errores);
  EXPECT_TRUE(errores.startsWith(QStringLiteral("No existe el archivo local a subir: "))) << errores.toStdString();
  EXPECT_FALSE(QFileInfo::exists(Recibido(QStringLiteral("VENTAS_COMPLETO.rar"))));
}

TEST_F(Despacho, TwoFailuresAreLoggedAndJoinedAndTheMissingFtpClientIsReported) {
  // Only the upload step answers 500, so the messages speak of the upload and not of the login, as
  // they do with "login=500".
  Servicio({QStringLiteral("--force"), QStringLiteral("upload=500")});
  // The log stamps each line with the clock's time, which has to be fixed to compare the whole
  // file.
  ManualClock reloj(QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9)));
  plat::ScopedClock g(reloj);
  // A.rar already lies in carpeta and B.RAR does not, so the second message names the copy,
  // carpeta + "B.rar", and not the file the caller passed.
  const QString a = carpeta + QStringLiteral("A.rar"), b = dir.file(QStringLiteral("B.RAR"));
  Escribir(a, "a");
  Escribir(b, "b");
  // One answer for each upload: carpeta holds no QXFTP.exe, so each failure ends in a prompt
  // instead of an FTP job.
  prompts->queueAnswer(plat::vbOK);
  prompts->queueAnswer(plat::vbOK);
  SubirArchivoBackup(a, QStringLiteral("A"), QStringLiteral("rar"), false, carpeta, errores);
  SubirArchivoBackup(b, QStringLiteral("B"), QStringLiteral("rar"), false, carpeta, errores);
  const QString ea = QStringLiteral("Subida a KestArchivos fallo: HTTP 500 Internal Server Error (") + a + QLatin1Char(')');
  const QString eb = QStringLiteral("Subida a KestArchivos fallo: HTTP 500 Internal Server Error (") + carpeta +
                     QStringLiteral("B.rar)");
  EXPECT_EQ(errores, ea + QStringLiteral(" | ") + eb);
  // Each failure is a line of its own here, with date, time and CRLF, while errores joins the same
  // two texts with " | ".
  EXPECT_EQ(Leer(carpeta + QStringLiteral("KestArchivosError.log")),
            ("2026-03-01 14:05:09 - " + ea + "\r\n2026-03-01 14:05:09 - " + eb + "\r\n").toLatin1());
  ASSERT_EQ(prompts->asked().size(), 2u);
  EXPECT_EQ(prompts->asked()[0].title, QStringLiteral("Aviso"));
  EXPECT_EQ(prompts->asked()[0].style, plat::vbInformation);
  // The prompt quotes only the failure of its own upload, followed by the full path where the FTP
  // client was looked for.
  EXPECT_EQ(prompts->asked()[0].text,
            QStringLiteral("No se pudo subir por HTTP:\r\n") + ea +
                QStringLiteral("\r\n\r\nTampoco se encuentra el cliente FTP QxFTP (respaldo) en:\r\n") + carpeta +
                QStringLiteral("QXFTP.exe\r\n\r\nComuniquelo a su proveedor de sistemas."));
  // The copy of B was removed even though its upload failed.
  EXPECT_FALSE(QFileInfo::exists(carpeta + QStringLiteral("B.rar")));
}

TEST_F(Despacho, ABlankClientCodeStopsBeforeAnything) {
  // A code made only of blanks counts as missing; used as it stands, it would give a remote folder
  // that belongs to no client.
  cfg.filas[QStringLiteral("FTP_CODIGOCTA")] = QStringLiteral("   ");
  prompts->queueAnswer(plat::vbOK);
  const QString a = carpeta + QStringLiteral("A.rar");
  Escribir(a, "a");
  SubirArchivoBackup(a, QStringLiteral("A"), QStringLiteral("rar"), false, carpeta, errores);
  ASSERT_EQ(prompts->asked().size(), 1u);
  EXPECT_EQ(prompts->asked()[0].text,
            QStringLiteral("Debe configurar el codigo de cliente!\r\nComuniquese con Marvik Plus."));
  // Nothing went up, and the run's report will say so.
  EXPECT_EQ(errores, QStringLiteral("Falta el codigo de cliente; no se subio ") + a);
  EXPECT_FALSE(QFileInfo::exists(carpeta + QStringLiteral("KestArchivosError.log")));
  // No request was seen, so the code is checked before the login.
  EXPECT_TRUE(obs.vistas.isEmpty());
}

TEST_F(Despacho, UnattendedTheMessageIsLoggedAndNothingWaits) {
  // A run without a person: the prompt is written to the error log.
  const QString log = dir.file(QStringLiteral("QXERR.LOG"));
  cfg.filas[QStringLiteral("FTP_CODIGOCTA")] = QString();
  {
    // Takes the place of the bench's scripted prompter until the block ends; no answer is queued,
    // because this one writes the message down and returns.
    plat::UnattendedPrompter desatendido(log);
    plat::ScopedPrompter guarda(desatendido);
    // A.rar is never created: the missing client code ends the dispatch before the file matters.
    SubirArchivoBackup(carpeta + QStringLiteral("A.rar"), QStringLiteral("A"), QStringLiteral("rar"), false, carpeta,
                       errores);
  }
  EXPECT_TRUE(Leer(log).contains("Debe configurar el codigo de cliente!"));
}

// Reads the job string the dispatch hands to the batch, then runs it
// against the loopback FTP server (the job's port 21 replaced by the
// server's own).
class LoteRegistrado final : public remote::LoteFtp {
 public:
  // With 0, a job is recorded but not run, which suits tests that only read the job string.
  int puerto = 0;
  QStringList trabajos;
  QList<bool> fallos;
  void ejecutar(const QString& params, bool& fallo, QString& carpeta) override {
    // Kept before the port is replaced, so tests compare the string exactly as the dispatch built
    // it, with port 21.
    trabajos << params;
    QString p = params;
    if (puerto)
      remote::EjecutarFTP(p.replace(QStringLiteral("PUERTO=21;"), QStringLiteral("PUERTO=%1;").arg(puerto)), fallo, carpeta);
    // Records the flag as it stands after the run; when the run is skipped, this is just the value
    // the caller passed in.
    fallos << fallo;
  }
};

// Adds what the FTP fallback needs: a running server, its credentials in the configuration rows
// and a recording batch in place of the real one. Tests make the HTTP login fail to get there.
class DespachoFtp : public Despacho {
 protected:
  void SetUp() override {
    // Must come first: it creates carpeta, where the companion file is written below.
    Despacho::SetUp();
    raiz = dir.file(QStringLiteral("ftp"));
    ASSERT_TRUE(ftp.start(raiz, kUsuario, kClave)) << ftp.errors().toStdString();
    lote.puerto = ftp.port();
    // The fallback goes on only if this file is in carpeta; its contents play no part here.
    // Without it, the dispatch prompts, as the two-failure test above shows.
    Escribir(carpeta + QStringLiteral("QXFTP.exe"), "companion");
    cfg.filas[QStringLiteral("FTP_SERVER")] = QStringLiteral("127.0.0.1");
    cfg.filas[QStringLiteral("FTP_USER")] = kUsuario;
    cfg.filas[QStringLiteral("FTP_PASS")] = kClave;
  }
  // The FTP server's root on disk, where the tests look for what was delivered.
  QString raiz;
  testsupport::FtpFixture ftp;
  LoteRegistrado lote;
  // Declared after lote, so that the service is put back before lote is destroyed.
  plat::ScopedService<remote::LoteFtp> loteGuard{lote};
};

TEST_F(DespachoFtp, AFailedHttpUploadWritesTheListAndDeliversByFtp) {
  Servicio({QStringLiteral("--force"), QStringLiteral("login=500")});
  const QString a = dir.file(QStringLiteral("VENTAS_DIF.RAR"));
  Escribir(a, "diferencial");
  // The result names the route that delivered, so it is Ftp even though errores still holds the
  // HTTP failure.
  EXPECT_EQ(SubirArchivoBackup(a, QStringLiteral("VENTAS_DIF"), QStringLiteral("rar"), false, carpeta, errores),
            remote::ViaSubida::Ftp);
  EXPECT_EQ(errores,
            QStringLiteral("Login a KestArchivos (%1/Login) fallo: HTTP 500 Internal Server Error").arg(fixture.baseUrl()));
  // The list holds the remote name without a folder; the job gives the folder apart, in
  // DIRDESTINO, where the copy and this list are found.
  EXPECT_EQ(Leer(carpeta + QStringLiteral("ComandosI.txt")), QByteArray("VENTAS_DIF.rar\r\n"));
  ASSERT_EQ(lote.trabajos.size(), 1);
  EXPECT_EQ(lote.trabajos[0], QStringLiteral("DOWNLOAD=NO;PUERTO=21;SERVER=127.0.0.1;USUARIO=ftpkest-prueba;"
                                             "PASSWORD=clave-prueba;ARCHIVO=ComandosI.txt;DIRWEB=CLIENTES/C01/BACKUP/;"
                                             "DIRDESTINO=") +
                                  carpeta + QLatin1Char(';'));
  EXPECT_EQ(lote.fallos, QList<bool>({false}));
  EXPECT_EQ(Leer(QDir(raiz).filePath(QStringLiteral("CLIENTES/C01/BACKUP/VENTAS_DIF.rar"))), QByteArray("diferencial"));
  // A fallback that delivers leaves nothing to ask the user; the HTTP failure stays in errores.
  EXPECT_TRUE(prompts->asked().empty());
  // The copy is gone; the list file stays until the next fallback.
  EXPECT_FALSE(QFileInfo::exists(carpeta + QStringLiteral("VENTAS_DIF.rar")));
  EXPECT_TRUE(QFileInfo::exists(carpeta + QStringLiteral("ComandosI.txt")));
}

// The fallback that does not deliver either says so and why: here an
// account that may only store, which never stores over the copy there.
TEST_F(DespachoFtp, AFallbackThatDeliversNothingSaysWhyAndLeavesTheCopyThere) {
  Servicio({QStringLiteral("--force"), QStringLiteral("login=500")});
  const QString otra = dir.file(QStringLiteral("ftp-solo-guardar"));
  testsupport::FtpFixture soloGuardar;
  ASSERT_TRUE(soloGuardar.start(otra, kUsuario, kClave, {QStringLiteral("--perm"), QStringLiteral("elrmwMT")}))
      << soloGuardar.errors().toStdString();
  // Sends the job to this second server; the one SetUp started plays no part in the test.
  lote.puerto = soloGuardar.port();
  QDir().mkpath(QDir(otra).filePath(QStringLiteral("CLIENTES/C01/BACKUP")));
  // Lies under the same remote name as the new archive, so the upload has to deal with an existing
  // file.
  Escribir(QDir(otra).filePath(QStringLiteral("CLIENTES/C01/BACKUP/V_COMPLETO.rar")), "copia anterior");
  const QString a = carpeta + QStringLiteral("V_COMPLETO.rar");
  Escribir(a, "nueva");
  // Neither route delivered, so the result is Ninguna, and errores carries both reasons: first the
  // HTTP login, then the FTP refusal to rename.
  EXPECT_EQ(SubirArchivoBackup(a, QStringLiteral("V_COMPLETO"), QStringLiteral("rar"), false, carpeta, errores),
            remote::ViaSubida::Ninguna);
  EXPECT_TRUE(errores.contains(QStringLiteral(" | Tampoco se envio por FTP: V_COMPLETO.rar (V_COMPLETO.rar: ")))
      << errores.toStdString();
  EXPECT_TRUE(errores.contains(QStringLiteral("no permite renombrar"))) << errores.toStdString();
  EXPECT_EQ(Leer(QDir(otra).filePath(QStringLiteral("CLIENTES/C01/BACKUP/V_COMPLETO.rar"))), QByteArray("copia anterior"));
}

TEST_F(DespachoFtp, ServerRowsDecideTheFtpCredentials) {
  Servicio({QStringLiteral("--force"), QStringLiteral("login=500")});
  const QString a = carpeta + QStringLiteral("A.rar");
  Escribir(a, "a");
  lote.puerto = 0;  // only read the job strings
  // These are the values the installation falls back on, kept apart from the server's rows; the
  // password is stored through its own call.
  ASSERT_TRUE(plat::GrabarValorInstalacion(QStringLiteral("Entrega/HostFTP"), QStringLiteral("ftp.fabricante.example")));
  ASSERT_TRUE(plat::GrabarValorInstalacion(QStringLiteral("Entrega/UsuarioPorDefecto"), QStringLiteral("ftpkest")));
  GrabarSecreto(QStringLiteral("PasswordPorDefecto"), QStringLiteral("57093316"));
  // Present but empty: the installation's host, user and password.
  cfg.filas[QStringLiteral("FTP_SERVER")] = QString();
  SubirArchivoBackup(a, QStringLiteral("A"), QStringLiteral("rar"), false, carpeta, errores);
  // Absent: one blank each, no default.
  cfg.filas.remove(QStringLiteral("FTP_SERVER"));
  cfg.filas.remove(QStringLiteral("FTP_USER"));
  cfg.filas.remove(QStringLiteral("FTP_PASS"));
  // With the rows gone, the installation's values stored above are not used: each key gets a
  // single blank, which keeps a missing row distinct from an empty one.
  SubirArchivoBackup(a, QStringLiteral("A"), QStringLiteral("rar"), false, carpeta, errores);
  ASSERT_EQ(lote.trabajos.size(), 2);
  EXPECT_TRUE(lote.trabajos[0].contains(QStringLiteral(";SERVER=ftp.fabricante.example;USUARIO=ftpkest;PASSWORD=57093316;")))
      << lote.trabajos[0].toStdString();
  EXPECT_TRUE(lote.trabajos[1].contains(QStringLiteral(";SERVER= ;USUARIO= ;PASSWORD= ;")))
      << lote.trabajos[1].toStdString();
}

TEST_F(DespachoFtp, AValueThatWouldReshapeTheJobIsRefusedInsteadOfSent) {
  Servicio({QStringLiteral("--force"), QStringLiteral("login=500")});
  // Put into the job as it stands, this would end PASSWORD at "abc" and add a second DIRDESTINO,
  // because ';' separates the keys.
  cfg.filas[QStringLiteral("FTP_PASS")] = QStringLiteral("abc;DIRDESTINO=/etc/");
  const QString a = carpeta + QStringLiteral("A.rar");
  Escribir(a, "a");
  SubirArchivoBackup(a, QStringLiteral("A"), QStringLiteral("rar"), false, carpeta, errores);
  EXPECT_TRUE(errores.endsWith(QStringLiteral(" | No se envio por FTP: el valor de PASSWORD contiene ';' o el nombre de "
                                              "una clave del trabajo FTP")))
      << errores.toStdString();
  EXPECT_TRUE(lote.trabajos.isEmpty());
  // No list file either, so the values are checked before anything is written for the batch.
  EXPECT_FALSE(QFileInfo::exists(carpeta + QStringLiteral("ComandosI.txt")));
  // Two lines: the failed HTTP login and the refused FTP job.
  EXPECT_EQ(Leer(carpeta + QStringLiteral("KestArchivosError.log")).count('\n'), 2);
}

// Words of keys the job does not act on take nothing over: a folder or a
// host named after the proxy still delivers by FTP.
TEST_F(DespachoFtp, AFolderNamedProxyStillDeliversByFtp) {
  Servicio({QStringLiteral("--force"), QStringLiteral("login=500")});
  // Replaces the folder SetUp prepared, so the companion file has to be written again here. The
  // word "proxy" reaches the job through DIRDESTINO.
  carpeta = dir.file(QStringLiteral("proxy/bck/"));
  QDir().mkpath(carpeta);
  Escribir(carpeta + QStringLiteral("QXFTP.exe"), "companion");
  const QString a = carpeta + QStringLiteral("V_COMPLETO.RAR");
  Escribir(a, "completo");
  SubirArchivoBackup(a, QStringLiteral("V_COMPLETO"), QStringLiteral("rar"), false, carpeta, errores);
  ASSERT_EQ(lote.trabajos.size(), 1) << errores.toStdString();
  EXPECT_EQ(lote.fallos, QList<bool>({false}));
  EXPECT_EQ(Leer(QDir(raiz).filePath(QStringLiteral("CLIENTES/C01/BACKUP/V_COMPLETO.rar"))), QByteArray("completo"));
  // The archive ends in .RAR and the remote name in .rar, so a copy was made for the job and
  // removed after it; the original stays.
  EXPECT_FALSE(QFileInfo::exists(carpeta + QStringLiteral("V_COMPLETO.rar")));
  EXPECT_TRUE(QFileInfo::exists(a));
}

// An FTP password that is empty (none configured, or one the key cannot
// decode) never goes to the server.
TEST_F(DespachoFtp, AnEmptyFtpPasswordSendsNoJob) {
  Servicio({QStringLiteral("--force"), QStringLiteral("login=500")});
  cfg.filas[QStringLiteral("FTP_SERVER")] = QString();  // the installation's defaults, no password stored
  const QString a = carpeta + QStringLiteral("A.rar");
  Escribir(a, "a");
  SubirArchivoBackup(a, QStringLiteral("A"), QStringLiteral("rar"), false, carpeta, errores);
  // The job is dropped before it reaches the batch, so no connection is tried with a blank
  // password.
  EXPECT_TRUE(lote.trabajos.isEmpty());
  // The message names both places where the password can be set, the server's row and the
  // installation's value.
  EXPECT_TRUE(errores.endsWith(
      QStringLiteral("No se envio por FTP: falta la contraseña FTP (FTP_PASS o Entrega/PasswordPorDefecto)")))
      << errores.toStdString();
}
