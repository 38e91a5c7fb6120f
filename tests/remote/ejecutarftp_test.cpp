// The FTP batch job against a real FTP server.

#include "banco_remoto.h"
#include "remote/ejecutarftp.h"

#include <QDir>
#include <QRegularExpression>

using namespace remotetest;
using remote::EjecutarFTP;

TEST(LeerClaveFtp, ReadsKeysAsTheBatchDoes) {
  const QString p = QStringLiteral("DOWNLOAD=si;PROXYPASS=abc;puerto=;SERVER=h;ZZ=1");
  EXPECT_EQ(remote::LeerClaveFtp(p, QStringLiteral("DOWNLOAD")), QStringLiteral("si"));
  // The key is looked for as plain text, and the value starts after skipping one character,
  // whatever it is. In PROXYPASS=abc the skipped one is the "P" after PROXY, which leaves
  // "ASS=abc".
  EXPECT_EQ(remote::LeerClaveFtp(p, QStringLiteral("PROXY")), QStringLiteral("ASS=abc"));  // found inside another key
  EXPECT_EQ(remote::LeerClaveFtp(p, QStringLiteral("PUERTO")), QString());
  EXPECT_EQ(remote::LeerClaveFtp(p, QStringLiteral("USUARIO")), QString());
  // The skipped separator may be a colon as well as an equals sign, and spaces inside the value
  // are kept.
  EXPECT_EQ(remote::LeerClaveFtp(QStringLiteral("A:b c ;"), QStringLiteral("A")), QStringLiteral("b c "));
  try {
    // ZZ=1 is the last pair and has no closing ";", which raises error 5 instead of reading up to
    // the end of the text. A missing key, like USUARIO above, just reads as empty.
    remote::LeerClaveFtp(p, QStringLiteral("ZZ"));
    ADD_FAILURE();
  } catch (const plat::LibError& e) {
    EXPECT_EQ(e.error.number, 5);
  }
  try {
    // The key starts at character 40001, past the largest position of 32767, so the search ends in
    // error 6.
    remote::LeerClaveFtp(QString(40000, QLatin1Char('x')) + QStringLiteral("SERVER=a;"), QStringLiteral("SERVER"));
    ADD_FAILURE();
  } catch (const plat::LibError& e) {
    EXPECT_EQ(e.error.number, 6);
  }
}

TEST(LeerClaveFtp, PositionsStopAt32767AndAKeyRightBeforeItsSemicolonIsAnError) {
  // Gives the number of the LibError raised by a read, or 0 when the read succeeds; the value
  // itself is dropped because these cases are about positions.
  auto error = [](const QString& p, const QString& k) -> long {
    try {
      remote::LeerClaveFtp(p, k);
      return 0;
    } catch (const plat::LibError& e) {
      return e.error.number;
    }
  };
  // The ";" that ends the value at character 32767 is read; at 32768 the
  // position overflows (a key beyond it has its ";" further still).
  EXPECT_EQ(error(QString(32767, QLatin1Char('x')) + QStringLiteral("K=v;"), QStringLiteral("K")), 6);
  // "K=" and 32764 letters make 32766 characters, which puts the ";" at 32767, the last position
  // allowed. One letter more moves it to 32768.
  EXPECT_EQ(error(QStringLiteral("K=") + QString(32764, QLatin1Char('v')) + QStringLiteral(";"), QStringLiteral("K")), 0);
  EXPECT_EQ(error(QStringLiteral("K=") + QString(32765, QLatin1Char('v')) + QStringLiteral(";"), QStringLiteral("K")), 6);
  // With no separator, the ";" stands in the place of the character that is skipped, so no valid
  // length is left for a value. "SERVER=;" leaves a length of zero and reads as empty.
  EXPECT_EQ(error(QStringLiteral("SERVER;"), QStringLiteral("SERVER")), 5);
  EXPECT_EQ(remote::LeerClaveFtp(QStringLiteral("SERVER=;"), QStringLiteral("SERVER")), QString());
}

// The function under test gets the finished parameter text and the values meant for some keys. It
// answers with the key whose value does not read back as meant, or with an empty text when they
// agree. Since a key is found at its first appearance, the order of the pairs decides which values
// can take over which keys.
TEST(ValorQueAlteraTrabajo, FindsValuesThatReshapeTheJob) {
  auto params = [](const QString& clave) {
    return QStringLiteral("DOWNLOAD=NO;PUERTO=21;SERVER=h;USUARIO=u;PASSWORD=") + clave +
           QStringLiteral(";ARCHIVO=ComandosI.txt;DIRWEB=d;DIRDESTINO=/x/;");
  };
  // These pairs must stay in step with the text built by params above: a changed host or folder
  // there would be reported as an altered value.
  auto esperados = [](const QString& clave) {
    return QList<QPair<QString, QString>>{{QStringLiteral("SERVER"), QStringLiteral("h")},
                                          {QStringLiteral("PASSWORD"), clave},
                                          {QStringLiteral("DIRDESTINO"), QStringLiteral("/x/")}};
  };
  // Words of keys the job does not act on are no hijack: a password, host or
  // folder named after the proxy.
  for (const QString& bien : {QStringLiteral("s3cr3t"), QStringLiteral("a=b"), QStringLiteral("SERVER"),
                              QStringLiteral("xPROXY=p"), QStringLiteral("proxy"), QStringLiteral("PROXYPASS=1")})
    EXPECT_EQ(remote::ValorQueAlteraTrabajo(params(bien), esperados(bien)), QString()) << bien.toStdString();
  // The ";" inside the password ends it early: PASSWORD reads back as "a" instead of "a;b".
  EXPECT_EQ(remote::ValorQueAlteraTrabajo(params(QStringLiteral("a;b")), esperados(QStringLiteral("a;b"))),
            QStringLiteral("PASSWORD"));
  // The password itself reads back whole, but it comes before the real DIRDESTINO pair. The search
  // for that key stops inside the password and gives /etc instead of /x/.
  EXPECT_EQ(remote::ValorQueAlteraTrabajo(params(QStringLiteral("DIRDESTINO=/etc")),
                                          esperados(QStringLiteral("DIRDESTINO=/etc"))),
            QStringLiteral("DIRDESTINO"));
  // A host before the password that names the password's key takes it over.
  const QString p = QStringLiteral("DOWNLOAD=NO;PUERTO=21;SERVER=PASSWORD=x;USUARIO=u;PASSWORD=s;ARCHIVO=a;DIRWEB=d;"
                                   "DIRDESTINO=/srv/proxy/;");
  // SERVER still reads as "PASSWORD=x", so the host is not the one reported. The search for
  // PASSWORD stops inside it and gives "x" where "s" was meant.
  EXPECT_EQ(remote::ValorQueAlteraTrabajo(p, {{QStringLiteral("SERVER"), QStringLiteral("PASSWORD=x")},
                                              {QStringLiteral("PASSWORD"), QStringLiteral("s")},
                                              {QStringLiteral("DIRDESTINO"), QStringLiteral("/srv/proxy/")}}),
            QStringLiteral("PASSWORD"));
}

// Fixture that starts an FTP server over a temporary folder and prepares a local folder for the
// batch job. Tests place files directly on either side, run EjecutarFTP with text built by Params,
// and then look at the files, the screen events and the prompts.
class Lote : public BancoRemoto {
 protected:
  // Reads extra when it starts the server, so a derived fixture has to fill that list before
  // calling this.
  void SetUp() override {
    raiz = dir.file(QStringLiteral("ftp"));
    ASSERT_TRUE(servidor.start(raiz, kUsuario, kClave, extra)) << servidor.errors().toStdString();
    // The final slash is needed because the tests append file names directly to this text.
    local = dir.file(QStringLiteral("local/"));
    QDir().mkpath(local);
  }
  // Builds the parameter text in the form LeerClaveFtp reads, with a ";" after the last pair too,
  // since a value without one is an error. Port 0 means the fixture's own server. The last call to
  // arg fills its markers in a single pass, so a percent sign in one of those values is not taken
  // for another marker.
  QString Params(const QString& download, const QString& archivo, const QString& dirweb, int puerto = 0,
                 const QString& host = QStringLiteral("127.0.0.1")) const {
    return QStringLiteral("DOWNLOAD=%1;PUERTO=%2;SERVER=%3;USUARIO=%4;PASSWORD=%5;ARCHIVO=%6;DIRWEB=%7;DIRDESTINO=%8;")
        .arg(download)
        .arg(puerto ? puerto : servidor.port())
        .arg(host, kUsuario, kClave, archivo, dirweb, local);
  }
  // Gives the path on disk behind a path on the server, which lets a test plant or inspect files
  // without going through FTP.
  QString EnServidor(const QString& r) const { return QDir(raiz).filePath(r); }

  QString raiz, local;
  QStringList extra;
  testsupport::FtpFixture servidor;
};

// The server's record of every command.
class LoteRegistrado : public Lote {
 protected:
  void SetUp() override {
    extra = {QStringLiteral("--log"), dir.file(QStringLiteral("ordenes.log"))};
    Lote::SetUp();
  }
  // Reads the log again on each call and gives one entry per command, so it has to be called after
  // the job whose commands are wanted.
  QStringList Ordenes() const {
    return QString::fromUtf8(Leer(dir.file(QStringLiteral("ordenes.log")))).split(u'\n', Qt::SkipEmptyParts);
  }
};

// A job into a folder tree that does not exist yet (every level refused
// before it is made) logs in once and sends the password once.
TEST_F(LoteRegistrado, OneJobIsOneLoginEvenThroughRefusedCommands) {
  Escribir(local + QStringLiteral("a.rar"), "A");
  Escribir(local + QStringLiteral("b.rar"), "B");
  Escribir(local + QStringLiteral("ComandosI.txt"), "a.rar\r\nfalta.rar\r\nb.rar\r\n");
  // Starts as true so that the check below proves the job cleared it. The list has one missing
  // file between two good ones, and the job still counts as done.
  bool fallo = true;
  QString carpeta = local;
  EjecutarFTP(Params(QStringLiteral("NO"), QStringLiteral("ComandosI.txt"), QStringLiteral("CLIENTES/C1/BACKUP/")), fallo,
              carpeta);
  EXPECT_FALSE(fallo);
  EXPECT_EQ(Leer(EnServidor(QStringLiteral("CLIENTES/C1/BACKUP/b.rar"))), QByteArray("B"));
  const QStringList ordenes = Ordenes();
  // The missing file's retry goes on the open connection: one login in all,
  // never one per refused command or per retry.
  EXPECT_EQ(ordenes.filter(QRegularExpression(QStringLiteral("^USER "))).size(), 1) << ordenes.join(u'\n').toStdString();
  EXPECT_EQ(ordenes.filter(QRegularExpression(QStringLiteral("^PASS "))).size(), 1);
  // The target is three folders deep, so a count of at least four shows that the single login also
  // covered more folder changes than one straight walk down.
  EXPECT_GE(ordenes.filter(QRegularExpression(QStringLiteral("^CWD "))).size(), 4);
}

// A list job whose upload the server cuts, twice (the upload and its
// retry): each time the piece under the temporary name is deleted, the old
// copy stays, the next file still goes, and the whole job is one login while
// the server keeps the control connection. A server that closes it costs a
// login for each cut.
TEST_F(Lote, ACutUploadAndItsRetryStayOnTheLoginTheServerKeeps) {
  // Three logins are the first one plus one after each of the two cuts, the upload's and its
  // retry's. With the control connection kept open, the first login serves the whole job.
  struct {
    bool cierraControl;
    int logins;
  } casos[] = {{false, 1}, {true, 3}};
  // At 3 MiB, or 3145728 bytes, the file is far above the 100000 bytes set below, so the cut falls
  // in the middle of the transfer.
  Escribir(local + QStringLiteral("a.rar"), Patron(3 * 1024 * 1024));
  Escribir(local + QStringLiteral("b.rar"), "B");
  Escribir(local + QStringLiteral("ComandosI.txt"), "a.rar\r\nb.rar\r\n");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.cierraControl ? "control cerrado" : "426, control abierto");
    testsupport::TempDir caso(true);
    const QString raizCorta = caso.file(QStringLiteral("ftp"));
    const QString log = caso.file(QStringLiteral("ordenes.log"));
    // The cut is tied to the temporary name of a.rar, so b.rar goes through on the same server and
    // shows that the job carries on.
    QStringList opciones{QStringLiteral("--log"),       log,
                         QStringLiteral("--drop-after"), QStringLiteral("100000"),
                         QStringLiteral("--drop-name"),  QStringLiteral(".zq-a.rar.part")};
    if (c.cierraControl) opciones << QStringLiteral("--drop-control");
    // Each round has its own server, folder and log, so that the logins and deletions of one round
    // are not counted in the next. Its port has to be handed to Params, which would otherwise use
    // the fixture's server.
    testsupport::FtpFixture corta;
    ASSERT_TRUE(corta.start(raizCorta, kUsuario, kClave, opciones)) << corta.errors().toStdString();
    // The earlier copy shows that the upload does not write over the final name: after two cuts
    // these bytes must still be there.
    Escribir(QDir(raizCorta).filePath(QStringLiteral("a.rar")), "copia anterior");
    bool fallo = true;
    QString carpeta = local;
    EjecutarFTP(Params(QStringLiteral("NO"), QStringLiteral("ComandosI.txt"), QString(), corta.port()), fallo, carpeta);
    EXPECT_FALSE(fallo);
    EXPECT_EQ(Leer(QDir(raizCorta).filePath(QStringLiteral("a.rar"))), QByteArray("copia anterior"));
    EXPECT_EQ(Leer(QDir(raizCorta).filePath(QStringLiteral("b.rar"))), QByteArray("B"));
    // Hidden files are listed too because the temporary name starts with a dot; without that flag
    // a leftover piece would go unseen.
    EXPECT_EQ(QDir(raizCorta).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("a.rar"), QStringLiteral("b.rar")}));
    // Two cuts of the same file leave one entry. The second round also expects one, so the list
    // must not carry over the entry of the job before it.
    EXPECT_EQ(remote::IncidenciasFtp().filter(QRegularExpression(QStringLiteral("^a\\.rar: "))).size(), 1)
        << remote::IncidenciasFtp().join(u'\n').toStdString();
    const QStringList ordenes = QString::fromUtf8(Leer(log)).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(ordenes.filter(QRegularExpression(QStringLiteral("^USER "))).size(), c.logins)
        << ordenes.join(u'\n').toStdString();
    // One deletion for the first cut and one for the retry's. The whole entry is compared, so the
    // path must be the one at the server's root.
    EXPECT_EQ(ordenes.count(QStringLiteral("DELE /.zq-a.rar.part")), 2) << ordenes.join(u'\n').toStdString();
  }
}

TEST_F(LoteRegistrado, AJobWithoutFailuresLogsInOnce) {
  Escribir(local + QStringLiteral("a.rar"), "A");
  Escribir(EnServidor(QStringLiteral("a.rar")), "anterior");
  Escribir(local + QStringLiteral("ComandosI.txt"), "a.rar\r\n");
  bool fallo = true;
  QString carpeta = local;
  EjecutarFTP(Params(QStringLiteral("NO"), QStringLiteral("ComandosI.txt"), QStringLiteral("CLIENTES/C1/BACKUP/")), fallo,
              carpeta);
  EXPECT_FALSE(fallo);
  EXPECT_EQ(Ordenes().filter(QRegularExpression(QStringLiteral("^USER "))).size(), 1) << Ordenes().join(u'\n').toStdString();
}

// The list's lines go as the client trims them: the failure marks and the
// retry use the trimmed name.
TEST_F(Lote, TheListModeUsesTheTrimmedLineAfterTheUpload) {
  Escribir(local + QStringLiteral("ComandosI.txt"), "  falta.rar \r\n");
  bool fallo = false;
  QString carpeta = local;
  EjecutarFTP(Params(QStringLiteral("NO"), QStringLiteral("ComandosI.txt"), QString()), fallo, carpeta);
  EXPECT_TRUE(fallo);
  const QStringList e = pantalla.eventos;
  // The first notice shows the line as it stands in the list: the three spaces before the name are
  // one from the message and two from the line. In the failure notices below, the two spaces
  // belong to the message, as the same notice for an untrimmed falta1.rar in another test shows.
  EXPECT_TRUE(e.contains(QStringLiteral("aviso # ||FTP Subiendo|| # Subiendo 1 de 1 # Subiendo   falta.rar ")))
      << e.join(u'\n').toStdString();
  EXPECT_TRUE(e.contains(QStringLiteral("aviso # ||FTP Subiendo|| # Subiendo 1 de 1 # ** FALLO  falta.rar")));
  EXPECT_TRUE(e.contains(QStringLiteral("aviso # ||FTP Subiendo|| # Subiendo 1 de 1 # ** REINTENTANDO  falta.rar")));
}

TEST_F(Lote, TheListModeUploadsEachLineAndCountsEmptyLines) {
  Escribir(local + QStringLiteral("a.rar"), "A");
  Escribir(local + QStringLiteral("b.rar"), "B");
  Escribir(local + QStringLiteral("ComandosI.txt"), "a.rar\r\n\r\nb.rar\r\n");
  bool fallo = false;
  QString carpeta = local;
  EjecutarFTP(Params(QStringLiteral("NO"), QStringLiteral("ComandosI.txt"), QStringLiteral("CLIENTES/C1/BACKUP/")), fallo,
              carpeta);
  EXPECT_FALSE(fallo);
  EXPECT_EQ(Leer(EnServidor(QStringLiteral("CLIENTES/C1/BACKUP/a.rar"))), QByteArray("A"));
  EXPECT_EQ(Leer(EnServidor(QStringLiteral("CLIENTES/C1/BACKUP/b.rar"))), QByteArray("B"));
  // The empty second line counts towards the total and uses up number 2, but gets no notice of its
  // own, so the titles go from 1 to 3.
  EXPECT_EQ(pantalla.titulos(), QStringList({QStringLiteral("Subiendo 1 de 3"), QStringLiteral("Subiendo 3 de 3")}));
  EXPECT_EQ(pantalla.eventos.first(), QStringLiteral("aviso # ||FTP Subiendo|| # Subiendo 1 de 3 # Subiendo a.rar"));
  // The end of the job is fixed as well: the notice closes first and the window after it.
  EXPECT_EQ(pantalla.eventos.mid(pantalla.eventos.size() - 2),
            QStringList({QStringLiteral("cerrar"), QStringLiteral("cerrarVentana")}));
  // A folder given by the caller comes back unchanged; an empty one is filled in, as the
  // single-file test checks.
  EXPECT_EQ(carpeta, local);
  EXPECT_TRUE(prompts->asked().empty());
}

TEST_F(Lote, AListWhoseFilesAllFailRetriesEachAndStaysFailed) {
  Escribir(local + QStringLiteral("ComandosI.txt"), "falta1.rar\r\nfalta2.rar\r\n");
  bool fallo = false;
  QString carpeta = local;
  EjecutarFTP(Params(QStringLiteral("NO"), QStringLiteral("ComandosI.txt"), QString()), fallo, carpeta);
  // The flag goes in as false, so this shows that the job raises it when no file of the list gets
  // through.
  EXPECT_TRUE(fallo);
  const QStringList e = pantalla.eventos;
  EXPECT_TRUE(e.contains(QStringLiteral("aviso # ||FTP Subiendo|| # Subiendo 1 de 2 # ** FALLO  falta1.rar")));
  EXPECT_TRUE(e.contains(QStringLiteral("aviso # ||FTP Subiendo|| # Subiendo 2 de 2 # ** REINTENTANDO  falta2.rar")));
}

TEST_F(Lote, SingleFilesFoldersAndDeletion) {
  bool fallo = false;
  QString carpeta;
  Escribir(local + QStringLiteral("uno.rar"), "1");
  EjecutarFTP(Params(QStringLiteral("NO"), QStringLiteral("uno.rar"), QStringLiteral("backups/2024")), fallo, carpeta);
  EXPECT_TRUE(fallo);  // a single file never clears the flag
  // The folder was passed in empty, and the job fills it with the program folder, ending in a
  // slash.
  EXPECT_EQ(carpeta, plat::gLibFunciones().BarraFinal(dir.programFolder()));
  EXPECT_EQ(Leer(EnServidor(QStringLiteral("backups/2024/uno.rar"))), QByteArray("1"));
  // Without removing the local copy, the check after the download would pass even if nothing had
  // been fetched.
  QFile::remove(local + QStringLiteral("uno.rar"));
  // Also covers looser spellings: "si" in lower case, and a leading slash that still leads to the
  // folder used without one in the upload.
  EjecutarFTP(Params(QStringLiteral("si"), QStringLiteral("uno.rar"), QStringLiteral("/backups/2024")), fallo, carpeta);
  EXPECT_EQ(Leer(local + QStringLiteral("uno.rar")), QByteArray("1"));
  EjecutarFTP(Params(QStringLiteral("BORRAR"), QStringLiteral("uno.rar"), QStringLiteral("backups/2024")), fallo, carpeta);
  EXPECT_FALSE(QFileInfo::exists(EnServidor(QStringLiteral("backups/2024/uno.rar"))));
  // Every file of the folder, both ways.
  Escribir(local + QStringLiteral("x.rar"), "x");
  Escribir(local + QStringLiteral(".y.rar"), "y");
  EjecutarFTP(Params(QStringLiteral("NO"), QStringLiteral("TODOS"), QString()), fallo, carpeta);
  EXPECT_EQ(Leer(EnServidor(QStringLiteral("x.rar"))), QByteArray("x"));
  EXPECT_EQ(Leer(EnServidor(QStringLiteral(".y.rar"))), QByteArray("y"));
  // Written straight into the server's folder and absent from the local one, so its arrival can
  // only come from the download.
  Escribir(EnServidor(QStringLiteral("z.rar")), "z");
  const QString otra = dir.file(QStringLiteral("nueva/"));
  // Swaps the destination inside the finished text for a folder that does not exist yet; the job
  // has to create it before it can store anything.
  QString p = Params(QStringLiteral("SI"), QStringLiteral("TODOS"), QString()).replace(local, otra);
  EjecutarFTP(p, fallo, carpeta);
  EXPECT_TRUE(QFileInfo(otra).isDir());
  EXPECT_EQ(Leer(otra + QStringLiteral("z.rar")), QByteArray("z"));
  EXPECT_TRUE(fallo);
}

TEST_F(Lote, AnEmptyJobOpensTheWindowAndConnectsToNothing) {
  bool fallo = false;
  QString carpeta = QStringLiteral("/x/");
  EjecutarFTP(QStringLiteral("   "), fallo, carpeta);
  // Blank parameters count as a failure. The one event expected below also shows that this path
  // opens the window without closing it.
  EXPECT_TRUE(fallo);
  EXPECT_EQ(pantalla.eventos, QStringList({QStringLiteral("abrirVentana")}));
}

TEST_F(Lote, RunTimeErrorsAskAbortRetryIgnore) {
  bool fallo = false;
  QString carpeta = local;
  // A port that is not a number: Abort ends the job at once, the toast untouched.
  prompts->queueAnswer(plat::vbAbort);
  EjecutarFTP(QStringLiteral("DOWNLOAD=NO;PUERTO=abc;SERVER=127.0.0.1;ARCHIVO=x;DIRWEB=d;DIRDESTINO=/t/;"), fallo, carpeta);
  ASSERT_EQ(prompts->asked().size(), 1u);
  EXPECT_EQ(prompts->asked()[0].title, QStringLiteral("Atencion"));
  EXPECT_EQ(prompts->asked()[0].style, plat::vbAbortRetryIgnore);
  // The message carries the values read from the parameters, x, /t/ and d, although the port could
  // not be converted.
  EXPECT_EQ(prompts->asked()[0].text,
            QStringLiteral("Error Type mismatch\r\nArchivo:x\r\nDest: /t/\r\nimagen: \r\nDirWeb d"));
  EXPECT_TRUE(pantalla.eventos.isEmpty());
  // Empties the record of prompts so that the counts and indexes of the next part start again from
  // zero.
  prompts->clear();
  // A last pair without ";" (read for PROXY and for PROXYPASS): Ignore goes
  // on with an empty value.
  prompts->queueAnswer(plat::vbIgnore);
  prompts->queueAnswer(plat::vbIgnore);
  // The unfinished pair answers to both searches, PROXY and PROXYPASS, and each one raises its own
  // error, which is why two Ignore answers are queued. XX is none of the modes used in the other
  // tests, and the only events are the two closings.
  EjecutarFTP(Params(QStringLiteral("XX"), QStringLiteral("x"), QString()) + QStringLiteral("PROXYPASS=x"), fallo, carpeta);
  EXPECT_EQ(prompts->asked().size(), 2u);
  EXPECT_EQ(pantalla.eventos, QStringList({QStringLiteral("cerrar"), QStringLiteral("cerrarVentana")}));
  prompts->clear();
  // A missing list file.
  prompts->queueAnswer(plat::vbAbort);
  EjecutarFTP(Params(QStringLiteral("NO"), QStringLiteral("ComandosI.txt"), QString()), fallo, carpeta);
  ASSERT_EQ(prompts->asked().size(), 1u);
  // The list is reported with its full path, the local folder followed by the name, unlike the
  // bare "x" in the port error above.
  EXPECT_TRUE(prompts->asked()[0].text.startsWith(QStringLiteral("Error File not found\r\nArchivo:") + local +
                                                  QStringLiteral("ComandosI.txt")));
  EXPECT_TRUE(prompts->asked()[0].text.contains(QStringLiteral("\r\nimagen: \r\n")));
}

TEST_F(Lote, TheSecondHostStandsInOnlyForTheHostItIsConfiguredFor) {
  Escribir(local + QStringLiteral("a.rar"), "A");
  Escribir(local + QStringLiteral("ComandosI.txt"), "a.rar\r\n");
  bool fallo = true;
  QString carpeta = local;
  // Nothing listens on the given address. Not configured: nothing else is tried.
  EjecutarFTP(Params(QStringLiteral("NO"), QStringLiteral("ComandosI.txt"), QString(), servidor.port(),
                     QStringLiteral("127.0.0.2")),
              fallo, carpeta);
  EXPECT_TRUE(fallo);
  ASSERT_TRUE(plat::GrabarValorInstalacion(QStringLiteral("Entrega/FTPRespaldo"), QStringLiteral("127.0.0.1")));
  // The second host is now set, but for another address, so the job must fail just as it did with
  // nothing configured.
  ASSERT_TRUE(plat::GrabarValorInstalacion(QStringLiteral("Entrega/FTPRespaldoPara"), QStringLiteral("otro.invalid")));
  EjecutarFTP(Params(QStringLiteral("NO"), QStringLiteral("ComandosI.txt"), QString(), servidor.port(),
                     QStringLiteral("127.0.0.2")),
              fallo, carpeta);
  EXPECT_TRUE(fallo);
  // Looks at the server's disk as well as the flag: a file here would mean that the second host
  // had been used for the wrong address.
  EXPECT_FALSE(QFileInfo::exists(EnServidor(QStringLiteral("a.rar"))));
  // This is the one setting changed before the last run, so the success that follows comes from
  // the match between the job's host and the configured one.
  ASSERT_TRUE(plat::GrabarValorInstalacion(QStringLiteral("Entrega/FTPRespaldoPara"), QStringLiteral("127.0.0.2")));
  EjecutarFTP(Params(QStringLiteral("NO"), QStringLiteral("ComandosI.txt"), QString(), servidor.port(),
                     QStringLiteral("127.0.0.2")),
              fallo, carpeta);
  EXPECT_FALSE(fallo);
  EXPECT_EQ(Leer(EnServidor(QStringLiteral("a.rar"))), QByteArray("A"));
}
