// cFTP against a real FTP server on loopback.

#include "banco_remoto.h"
#include "remote/cftp.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>

#include <fcntl.h>
#include <unistd.h>

using namespace remotetest;
using remote::cFTP;

// Checks the interactive transfers, folder commands, error texts and progress reports of cFTP by
// comparing what the client says with what is on the server's disk. The first fixture starts a
// server in SetUp and leaves the login to each test; its derived class adds options that cut
// transfers. The tests on account rights, cut transfers and name encoding start servers of their
// own, because the options change from case to case, and several read the server's command log to
// see how a result was reached, not just what it was.
class Ftp : public BancoRemoto {
 protected:
  void SetUp() override {
    raiz = dir.file(QStringLiteral("ftp"));
    ASSERT_TRUE(servidor.start(raiz, kUsuario, kClave, extra)) << servidor.errors().toStdString();
    ftp.SetTransferBinary();
    ftp.SetModePassive();
  }
  bool Conectar() { return ftp.OpenConnection(QStringLiteral("127.0.0.1"), kUsuario, kClave, servidor.port()); }
  QString EnServidor(const QString& r) const { return QDir(raiz).filePath(r); }
  // Turns the recorded signals into (value, maximum) pairs in order of arrival, so a whole
  // progress sequence can be compared with a literal list.
  QList<QPair<qint64, qint64>> Eventos(const QSignalSpy& s) const {
    QList<QPair<qint64, qint64>> e;
    for (const auto& a : s) e << qMakePair(a[0].toLongLong(), a[1].toLongLong());
    return e;
  }

  // Read once when the server starts; a derived fixture has to fill it before calling this SetUp.
  QStringList extra;
  QString raiz;
  testsupport::FtpFixture servidor;
  // Declared after the server, so it is destroyed first, while the server object still exists.
  cFTP ftp;
};

using P = QPair<qint64, qint64>;

// Uploads report the bytes sent so far in blocks of 255, and the last event has value and maximum
// equal. A size that is a multiple of 255 gets one more closing event: 510 gives 255, 510, 510.
// Downloads count one byte ahead, so 300 gives 256 of 300 and then 301 of 301, and 510 passes
// through 511 of 510. A progress display must therefore accept a value one above its maximum.
TEST_F(Ftp, RoundTripsKeepEveryByteAndReportBlocksAsTheSuiteDoes) {
  ASSERT_TRUE(Conectar()) << ftp.GetLastErrorMessage().toStdString();
  struct Caso {
    qsizetype n;
    QList<P> subida, bajada;
  } casos[] = {
      {300, {P(255, 300), P(300, 300)}, {P(256, 300), P(301, 301)}},
      {510, {P(255, 510), P(510, 510), P(510, 510)}, {P(256, 510), P(511, 510), P(511, 511)}},
      {1, {P(1, 1)}, {P(2, 2)}},
  };
  for (const Caso& c : casos) {
    const QByteArray datos = Patron(c.n);
    // Spaces around both names check that the upload trims the caller's own strings, which it
    // takes by reference; the file itself is written under the trimmed path.
    QString local = QStringLiteral("  ") + dir.file(QStringLiteral("sube.bin")) + QStringLiteral(" ");
    Escribir(local.trimmed(), datos);
    QString remoto = QStringLiteral(" r%1.bin ").arg(c.n);
    QSignalSpy s(&ftp, &cFTP::FileTransferProgress);
    ASSERT_TRUE(ftp.FTPUploadFile(local, remoto)) << ftp.GetLastErrorMessage().toStdString();
    EXPECT_EQ(remoto, QStringLiteral("r%1.bin").arg(c.n));  // trimmed in place
    EXPECT_EQ(local, dir.file(QStringLiteral("sube.bin")));
    EXPECT_EQ(Eventos(s), c.subida) << c.n;
    EXPECT_EQ(Leer(EnServidor(remoto)), datos);
    // Drops the upload's events so that the download's sequence is compared alone.
    s.clear();
    QString destino = dir.file(QStringLiteral("baja.bin"));
    ASSERT_TRUE(ftp.FTPDownloadFile(destino, remoto)) << ftp.GetLastErrorMessage().toStdString();
    EXPECT_EQ(Eventos(s), c.bajada) << c.n;
    EXPECT_EQ(Leer(destino), datos);
  }
  // No temporary name is left behind.
  EXPECT_EQ(QDir(raiz).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

// Files of several transfer chunks: a listener still sees every block, in
// order; the quiet toast still moves when nobody listens to the signal.
TEST_F(Ftp, ProgressOfLargeFilesReachesEveryListener) {
  ASSERT_TRUE(Conectar());
  // The size is 2097252 bytes: 8224 blocks of 255 make 2097120, and the remaining 132 bytes are
  // the last block, hence 8225 events.
  const qint64 n = 2 * 1024 * 1024 + 100;
  QString local = dir.file(QStringLiteral("dos-megas.bin"));
  Escribir(local, Patron(n));
  QString remoto = QStringLiteral("dos-megas.bin");
  {
    QSignalSpy s(&ftp, &cFTP::FileTransferProgress);
    ASSERT_TRUE(ftp.FTPUploadFile(local, remoto)) << ftp.GetLastErrorMessage().toStdString();
    const auto e = Eventos(s);
    ASSERT_EQ(e.size(), n / 255 + 1);
    // The last event is left out of the loop because it carries the full size instead of a
    // multiple of 255.
    for (qsizetype i = 0; i + 1 < e.size(); ++i) ASSERT_EQ(e[i], P(255 * (i + 1), n)) << i;
    EXPECT_EQ(e.last(), P(n, n));
    s.clear();
    QString destino = dir.file(QStringLiteral("vuelta.bin"));
    ASSERT_TRUE(ftp.FTPDownloadFile(destino, remoto)) << ftp.GetLastErrorMessage().toStdString();
    const auto b = Eventos(s);
    ASSERT_EQ(b.size(), n / 255 + 1);
    // The same count as for the upload, but each value is one higher: 256, 511 and so on, closing
    // with n + 1 for both numbers.
    for (qsizetype i = 0; i + 1 < b.size(); ++i) ASSERT_EQ(b[i], P(1 + 255 * (i + 1), n)) << i;
    EXPECT_EQ(b.last(), P(n + 1, n + 1));
    EXPECT_EQ(Leer(destino), Patron(n));
  }
  // The spy died with the block above, so nothing is connected to the signal now. The progress
  // expected below has to reach the screen object by itself.
  ftp.OcultarMsg = true;
  pantalla.progreso.clear();
  ASSERT_TRUE(ftp.FTPUploadFile(local, remoto)) << ftp.GetLastErrorMessage().toStdString();
  bool intermedio = false;
  // The screen records the maximum first and the value second, the reverse of the signal. One
  // value strictly between 0 and n is enough to show that the bar moved before the end.
  for (const auto& [maximo, valor] : pantalla.progreso) intermedio |= maximo == n && valor > 0 && valor < n;
  EXPECT_TRUE(intermedio);
  ASSERT_FALSE(pantalla.progreso.isEmpty());
  EXPECT_EQ(pantalla.progreso.last(), P(n, n));
}

// A download replaces the local file only when complete: one stopped midway
// leaves the old file and no temporary one; a finished one keeps the old
// file's permissions.
TEST_F(Ftp, ADownloadReplacesTheLocalFileOnlyWhenComplete) {
  ASSERT_TRUE(Conectar());
  Escribir(EnServidor(QStringLiteral("r.bin")), Patron(3 * 1024 * 1024));
  const QString destino = dir.file(QStringLiteral("local/r.bin"));
  QDir().mkpath(dir.file(QStringLiteral("local")));
  Escribir(destino, "antes");
  // An unusual set of rights, so that the later check can tell kept permissions from those a new
  // file would get by default.
  QFile::setPermissions(destino, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
  // Closes the connection from inside the progress signal once more than 1 MiB of the 3 MiB has
  // arrived, so the download has to cope with losing its session while it is reporting.
  auto conexion = QObject::connect(&ftp, &cFTP::FileTransferProgress, &ftp, [&](qint64 v, qint64) {
    if (v > 1024 * 1024) ftp.CloseConnection();
  });
  QString l = destino, r = QStringLiteral("r.bin");
  EXPECT_FALSE(ftp.FTPDownloadFile(l, r));
  // Without this the second download would be stopped at the same point.
  QObject::disconnect(conexion);
  EXPECT_EQ(Leer(destino), QByteArray("antes"));
  // Hidden files are listed too, so a partial file beside the destination would show.
  EXPECT_EQ(QDir(dir.file(QStringLiteral("local"))).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("r.bin")});
  ASSERT_TRUE(Conectar());
  ASSERT_TRUE(ftp.FTPDownloadFile(l, r)) << ftp.GetLastErrorMessage().toStdString();
  EXPECT_EQ(Leer(destino), Patron(3 * 1024 * 1024));
  // The mask drops the bits Qt uses for the current user's rights, which it reports besides the
  // owner's, and compares owner, group and others.
  EXPECT_EQ(QFile::permissions(destino) & 0x7077, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
  EXPECT_EQ(QDir(dir.file(QStringLiteral("local"))).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("r.bin")});
}

// The two directions differ: an empty upload succeeds and creates the remote file, while
// downloading that file returns false and leaves the local content in place. A caller cannot take
// false from the download as proof that the remote file is missing.
TEST_F(Ftp, AnEmptyFileUploadsButDoesNotDownload) {
  ASSERT_TRUE(Conectar());
  QString local = dir.file(QStringLiteral("vacio"));
  Escribir(local, QByteArray());
  QString remoto = QStringLiteral("vacio.bin");
  ASSERT_TRUE(ftp.FTPUploadFile(local, remoto));
  EXPECT_TRUE(QFileInfo::exists(EnServidor(remoto)));
  QString destino = dir.file(QStringLiteral("queda"));
  Escribir(destino, "lo que habia");
  EXPECT_FALSE(ftp.FTPDownloadFile(destino, remoto));
  EXPECT_EQ(Leer(destino), QByteArray("lo que habia"));
}

// The target already has content, so an upload that opened it for storing before looking for the
// local file would be seen to damage it.
TEST_F(Ftp, AMissingLocalFileNeverTouchesTheRemote) {
  ASSERT_TRUE(Conectar());
  Escribir(EnServidor(QStringLiteral("x.rar")), "remoto intacto");
  QString local = dir.file(QStringLiteral("no-existe.rar"));
  QString remoto = QStringLiteral("x.rar");
  EXPECT_FALSE(ftp.FTPUploadFile(local, remoto));
  EXPECT_EQ(Leer(EnServidor(remoto)), QByteArray("remoto intacto"));
  EXPECT_TRUE(ftp.GetLastErrorMessage().startsWith(QStringLiteral("FtpOpenFile:PutFile error code: 2 Message: ")));
}

TEST_F(Ftp, FoldersListingRenameAndDelete) {
  ASSERT_TRUE(Conectar());
  EXPECT_EQ(ftp.GetFTPDirectory(), QStringLiteral("/"));
  // The doubled and trailing slashes must not create extra levels. The call also leaves the
  // session in the last folder of the path, which the steps below rely on for their relative
  // names.
  ftp.FtpCreaArbolDirectorios(QStringLiteral("/a//b/"));
  EXPECT_TRUE(QFileInfo(EnServidor(QStringLiteral("a/b"))).isDir());
  EXPECT_FALSE(QFileInfo::exists(EnServidor(QStringLiteral("a/b/a"))));
  EXPECT_EQ(ftp.GetFTPDirectory(), QStringLiteral("/a/b"));
  // An empty folder lists nothing.
  EXPECT_EQ(ftp.GetDirectoryListing(QStringLiteral("*.*")), nullptr);
  // A null listing goes with an empty collection here, but a listing without a connection returns
  // null too, so the pointer alone does not tell the two apart.
  EXPECT_EQ(ftp.Directory().Count(), 0);
  Escribir(EnServidor(QStringLiteral("a/b/uno.rar")), Patron(1234));
  Escribir(EnServidor(QStringLiteral("a/b/dos.txt")), "2");
  QDir().mkpath(EnServidor(QStringLiteral("a/b/sub")));
  ASSERT_NE(ftp.GetDirectoryListing(QStringLiteral("*.*")), nullptr);
  EXPECT_EQ(ftp.Directory().Count(), 3);
  // The file was written as uno.rar, so this lookup also shows that case is ignored.
  remote::cDirItem* uno = ftp.Directory().Item(QStringLiteral("UNO.RAR"));
  ASSERT_NE(uno, nullptr);
  EXPECT_EQ(uno->FileSize, 1234);
  EXPECT_FALSE(uno->Directory);
  ASSERT_NE(ftp.Directory().Item(QStringLiteral("sub")), nullptr);
  EXPECT_TRUE(ftp.Directory().Item(QStringLiteral("sub"))->Directory);
  // A new listing replaces the former items, so the count falls from 3 to 1; the pointer uno is
  // not used after this point.
  ASSERT_NE(ftp.GetDirectoryListing(QStringLiteral("*.rar")), nullptr);
  EXPECT_EQ(ftp.Directory().Count(), 1);
  EXPECT_EQ(ftp.GetFTPFileSize(QStringLiteral("uno.rar")), 1234);
  // -1 means that the name was not found; without a connection the same call gives -2, so a caller
  // can tell the two failures apart.
  EXPECT_EQ(ftp.GetFTPFileSize(QStringLiteral("no-hay.rar")), -1);
  EXPECT_TRUE(ftp.RenameFTPFile(QStringLiteral("uno.rar"), QStringLiteral("tres.rar")));
  EXPECT_TRUE(QFileInfo::exists(EnServidor(QStringLiteral("a/b/tres.rar"))));
  EXPECT_TRUE(ftp.DeleteFTPFile(QStringLiteral("tres.rar")));
  EXPECT_FALSE(QFileInfo::exists(EnServidor(QStringLiteral("a/b/tres.rar"))));
  EXPECT_TRUE(ftp.SetFTPDirectory(QStringLiteral("..")));
  EXPECT_EQ(ftp.GetFTPDirectory(), QStringLiteral("/a"));
  // A refused change must leave the current folder as it was, since later relative names depend on
  // it.
  EXPECT_FALSE(ftp.SetFTPDirectory(QStringLiteral("no-existe")));
  EXPECT_EQ(ftp.GetFTPDirectory(), QStringLiteral("/a"));
  EXPECT_TRUE(ftp.CreateFTPDirectory(QStringLiteral("nueva")));
  EXPECT_TRUE(ftp.RemoveFTPDirectory(QStringLiteral("nueva")));
  // The folder is already gone, so the server refuses. The message then begins with the server's
  // own reply, not with the name of the operation.
  EXPECT_FALSE(ftp.RemoveFTPDirectory(QStringLiteral("nueva")));
  EXPECT_TRUE(ftp.GetLastErrorMessage().startsWith(QStringLiteral("550 "))) << ftp.GetLastErrorMessage().toStdString();
  // A name that would smuggle in a second command is refused.
  EXPECT_FALSE(ftp.DeleteFTPFile(QStringLiteral("x\r\nRMD /a")));
  // The upload takes its name by a different call, so the line break is tried there as well, with
  // a local file that does exist so that its absence cannot be the cause of the failure.
  QString local = dir.file(QStringLiteral("l")), malo = QStringLiteral("x\r\nRMD /a");
  Escribir(local, "x");
  EXPECT_FALSE(ftp.FTPUploadFile(local, malo));
  EXPECT_TRUE(QFileInfo(EnServidor(QStringLiteral("a"))).isDir());
}

// Failures are told through return values that depend on the call: false, -2, null or an empty
// string. The message names the operation that failed.
TEST_F(Ftp, WithoutConnectionEveryOperationFailsWithItsOperationName) {
  QString local = dir.file(QStringLiteral("l")), remoto = QStringLiteral("r");
  Escribir(local, "x");
  EXPECT_FALSE(ftp.FTPUploadFile(local, remoto));
  EXPECT_TRUE(ftp.GetLastErrorMessage().startsWith(QStringLiteral("FtpOpenFile:PutFile error code: 6 ")));
  EXPECT_EQ(ftp.GetFTPFileSize(QStringLiteral("x")), -2);
  EXPECT_TRUE(ftp.GetLastErrorMessage().startsWith(QStringLiteral("FtpFindFirstFile error code: ")));
  EXPECT_FALSE(ftp.SetFTPDirectory(QStringLiteral("/")));
  EXPECT_TRUE(ftp.GetLastErrorMessage().startsWith(QStringLiteral("FtpSetCurrentDirectory error code: ")));
  EXPECT_EQ(ftp.GetDirectoryListing(QStringLiteral("*.*")), nullptr);
  EXPECT_EQ(ftp.GetFTPDirectory(), QString());
  ASSERT_TRUE(Conectar());
  // A closed session has to behave like one that was not opened, with the same code 6 and not a
  // stale success.
  ftp.CloseConnection();
  EXPECT_FALSE(ftp.CreateFTPDirectory(QStringLiteral("x")));
  EXPECT_TRUE(ftp.GetLastErrorMessage().startsWith(QStringLiteral("CreateFTPDirectory error code: 6 ")));
}

// The server's reply after an extended error reaches the client's message
// window unless the client is quiet.
TEST_F(Ftp, TheServersReplyGoesToTheMessageWindowOutOfQuietMode) {
  for (const bool quieto : {false, true}) {
    // Events left by the previous pass would otherwise be counted in this one.
    pantalla.eventos.clear();
    ftp.OcultarMsg = quieto;
    EXPECT_FALSE(ftp.OpenConnection(QStringLiteral("127.0.0.1"), kUsuario, QStringLiteral("mala"), servidor.port()));
    const QStringList respuestas = pantalla.eventos.filter(QStringLiteral("respuesta # "));
    if (quieto) {
      EXPECT_TRUE(respuestas.isEmpty());
    } else {
      ASSERT_EQ(respuestas.size(), 1);
      // The window gets the same text that GetLastErrorMessage returns, behind a fixed prefix, and
      // gets it once.
      EXPECT_EQ(respuestas[0], QStringLiteral("respuesta # ") + ftp.GetLastErrorMessage());
      EXPECT_TRUE(respuestas[0].startsWith(QStringLiteral("respuesta # 530 ")));
    }
  }
}

// Failures come in two forms. A refused login or a port with no server returns false and sets the
// message, whereas a port text that cannot be used throws, so callers that pass the port as text
// must be ready for both.
TEST_F(Ftp, ConnectionFailuresAndPorts) {
  EXPECT_FALSE(ftp.OpenConnection(QStringLiteral("127.0.0.1"), kUsuario, QStringLiteral("mala"), servidor.port()));
  EXPECT_TRUE(ftp.GetLastErrorMessage().startsWith(QStringLiteral("530 "))) << ftp.GetLastErrorMessage().toStdString();
  EXPECT_FALSE(ftp.OpenConnection(QStringLiteral("127.0.0.1"), kUsuario, kClave, testsupport::FreePort()));
  EXPECT_TRUE(ftp.GetLastErrorMessage().startsWith(QStringLiteral("InternetConnect error code: 12029 ")));
  try {
    ftp.OpenConnection(QStringLiteral("127.0.0.1"), kUsuario, kClave, QStringLiteral("abc"));
    // Reached only if the call did not throw; without it a missing exception would let the test
    // pass.
    ADD_FAILURE() << "no error";
  } catch (const plat::LibError& e) {
    EXPECT_EQ(e.error.number, 13);
  }
  try {
    // 70000 is numeric but above 65535, the highest TCP port, and it raises a different number
    // from the text that is not numeric.
    ftp.OpenConnection(QStringLiteral("127.0.0.1"), kUsuario, kClave, QStringLiteral("70000"));
    ADD_FAILURE() << "no error";
  } catch (const plat::LibError& e) {
    EXPECT_EQ(e.error.number, 6);
  }
  // Active mode works too.
  ftp.SetModeActive();
  // The same object connects after two refusals and two exceptions, so none of them leaves it
  // unusable.
  ASSERT_TRUE(Conectar());
  QString local = dir.file(QStringLiteral("a"));
  Escribir(local, "activo");
  QString remoto = QStringLiteral("a");
  EXPECT_TRUE(ftp.FTPUploadFile(local, remoto)) << ftp.GetLastErrorMessage().toStdString();
  EXPECT_EQ(Leer(EnServidor(remoto)), QByteArray("activo"));
}

TEST_F(Ftp, ADownloadIntoAMissingFolderAsksTheErrorDialog) {
  ASSERT_TRUE(Conectar());
  Escribir(EnServidor(QStringLiteral("f")), "x");
  // Queued first because the question is asked inside the download call; answering Abort ends it
  // after a single question.
  prompts->queueAnswer(plat::vbAbort);
  QString destino = dir.file(QStringLiteral("no/hay/f"));
  QString remoto = QStringLiteral("f");
  EXPECT_FALSE(ftp.FTPDownloadFile(destino, remoto));
  ASSERT_EQ(prompts->asked().size(), 1u);
  EXPECT_TRUE(prompts->asked()[0].title.contains(QStringLiteral("ftpdownloadfile")));
}

class FtpCortado : public Ftp {
 protected:
  void SetUp() override {
    // Set before the base SetUp, which starts the server with these options.
    extra = {QStringLiteral("--drop-after"), QStringLiteral("100000")};
    Ftp::SetUp();
  }
};

TEST_F(FtpCortado, AnUploadCutMidwayFailsAndLeavesTheTargetAsItWas) {
  ASSERT_TRUE(Conectar());
  Escribir(EnServidor(QStringLiteral("backup.rar")), "version anterior");
  QString local = dir.file(QStringLiteral("grande"));
  Escribir(local, Patron(3 * 1024 * 1024));
  QString remoto = QStringLiteral("backup.rar");
  EXPECT_FALSE(ftp.FTPUploadFile(local, remoto));
  // Two reports of the cut are accepted: the failed write on the client's side, or a server reply
  // in the 4xx range.
  EXPECT_TRUE(ftp.GetLastErrorMessage().contains(QStringLiteral("InternetWriteFile")) ||
              ftp.GetLastErrorMessage().startsWith(QStringLiteral("4")))
      << ftp.GetLastErrorMessage().toStdString();
  EXPECT_EQ(Leer(EnServidor(remoto)), QByteArray("version anterior"));
  // Also proves that no part of the new file stays under a temporary name.
  EXPECT_EQ(QDir(raiz).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("backup.rar")});
}

TEST_F(Ftp, OneGibibyteRoundTripKeepsItsChecksum) {
  ASSERT_TRUE(Conectar());
  // A sparse file with data at both ends and in the middle.
  const QString local = dir.file(QStringLiteral("giga.bin"));
  {
    QFile f(local);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray p = Patron(4096);
    // The last block starts at 1073737728 and is 4096 bytes long, so it ends exactly at 1 GiB and
    // fixes the file's size. The gaps read back as zeros.
    for (qint64 pos : {qint64(0), qint64(512) << 20, (qint64(1) << 30) - 4096}) {
      f.seek(pos);
      f.write(p);
    }
  }
  // The inner scope has closed the file by now, so the size on disk is final.
  ASSERT_EQ(QFileInfo(local).size(), qint64(1) << 30);
  QString l = local, r = QStringLiteral("giga.bin");
  ASSERT_TRUE(ftp.FTPUploadFile(l, r)) << ftp.GetLastErrorMessage().toStdString();
  EXPECT_EQ(ftp.GetFTPFileSize(r), qint64(1) << 30);
  QString destino = dir.file(QStringLiteral("giga.vuelta"));
  ASSERT_TRUE(ftp.FTPDownloadFile(destino, r)) << ftp.GetLastErrorMessage().toStdString();
  // Checksums are compared instead of contents, which would otherwise put three byte arrays of 1
  // GiB in memory.
  const QByteArray md5 = Md5(local);
  EXPECT_EQ(Md5(EnServidor(r)), md5);
  EXPECT_EQ(Md5(destino), md5);
}

// Has no server of its own: each test starts one with the options its case needs. FtpCodigo is a
// second name for this class, which lists the encoding test under a suite of its own.
class FtpDerechos : public BancoRemoto {
 protected:
  // A binary, passive session on the server and an upload of 3 MiB over
  // V_COMPLETO.rar that the server cuts (it is started with --drop-after);
  // false when the session did not open.
  static bool SubidaCortada(cFTP& ftp, int puerto, QString local) {
    ftp.SetTransferBinary();
    ftp.SetModePassive();
    if (!ftp.OpenConnection(QStringLiteral("127.0.0.1"), kUsuario, kClave, puerto)) return false;
    // The file stays at the caller's path after the return, and one caller uploads it again under
    // another name.
    Escribir(local, Patron(3 * 1024 * 1024));
    QString remoto = QStringLiteral("V_COMPLETO.rar");
    // An upload that succeeds marks the test as failed from here; the return value speaks only of
    // the connection.
    EXPECT_FALSE(ftp.FTPUploadFile(local, remoto));
    return true;
  }
};
using FtpCodigo = FtpDerechos;

// Accounts with fewer rights: every upload arrives whole, the copy already
// there is replaced only by a complete one (and never stored over where the
// account may not rename: that upload is refused and the old copy stays),
// nothing else is left in the folder, and the whole session logs in once (a
// refused command does not end the connection).
TEST_F(FtpDerechos, EveryPolicyDeliversTheFileLeavesNothingBehindAndLogsInOnce) {
  // The last two fields count stores made straight to the target name. An account that renames
  // over existing files sends a new name directly and a replacement through the temporary name, so
  // starting from an empty folder gives 1 and from an existing copy 0. Where renaming over is
  // refused, each replacement is followed by a store over the target: 2 in both situations.
  struct Politica {
    const char* nombre;
    const char* permisos;
    bool encima;                         // may rename onto an existing file
    bool renombra;                       // a copy over an existing one goes through a temporary name
    bool reemplaza;                      // an existing copy is replaced
    int directosSiExiste, directosSiNo;  // of the two uploads, those stored under the target name
  } politicas[] = {
      {"sin renombrar", "elradmwMT", true, false, false, 0, 1},
      {"sin borrar", "elrafmwMT", true, true, true, 0, 1},
      {"solo guardar", "elrmwMT", true, false, false, 0, 1},
      // Renames, but not onto an existing file: stored over it once the
      // whole new copy is there, the temporary file deleted.
      {"sin renombrar encima", "elradfmwMT", false, true, true, 2, 2},
  };
  for (const Politica& p : politicas) {
    for (const bool existe : {true, false}) {
      SCOPED_TRACE(std::string(p.nombre) + (existe ? ", destino existente" : ", destino nuevo"));
      // A new folder for each combination, so neither files nor command log carry over from the
      // previous one.
      testsupport::TempDir caso(true);
      const QString raiz = caso.file(QStringLiteral("ftp"));
      const QString log = caso.file(QStringLiteral("ordenes.log"));
      testsupport::FtpFixture servidor;
      QStringList opciones{QStringLiteral("--perm"), QLatin1String(p.permisos), QStringLiteral("--log"), log};
      if (!p.encima) opciones << QStringLiteral("--no-rename-over");
      ASSERT_TRUE(servidor.start(raiz, kUsuario, kClave, opciones)) << servidor.errors().toStdString();
      QDir().mkpath(QDir(raiz).filePath(QStringLiteral("CLIENTES/C1/BACKUP")));
      const QString destino = QDir(raiz).filePath(QStringLiteral("CLIENTES/C1/BACKUP/V_COMPLETO.rar"));
      if (existe) Escribir(destino, "copia anterior");
      cFTP ftp;
      ftp.SetTransferBinary();
      ftp.SetModePassive();
      ASSERT_TRUE(ftp.OpenConnection(QStringLiteral("127.0.0.1"), kUsuario, kClave, servidor.port()));
      // A refused command first, as a folder tree that already exists gives.
      EXPECT_FALSE(ftp.CreateFTPDirectory(QStringLiteral("/CLIENTES")));
      // The folders are already there, so this adds more refused commands before the upload; the
      // login count below shows that the session survives them.
      ftp.FtpCreaArbolDirectorios(QStringLiteral("/CLIENTES/C1/BACKUP"));
      const QByteArray datos = Patron(300000);
      QString local = caso.file(QStringLiteral("V_COMPLETO.rar"));
      Escribir(local, datos);
      QString remoto = QStringLiteral("V_COMPLETO.rar");
      // A first upload can fail only when a copy exists and the account may not replace it.
      EXPECT_EQ(ftp.FTPUploadFile(local, remoto), p.reemplaza || !existe) << ftp.GetLastErrorMessage().toStdString();
      // A second upload over the first one, in the same session.
      const QByteArray otros = Patron(1000);
      // 1000 bytes over 300000: a store that did not shorten the old file would leave its tail
      // behind.
      Escribir(local, otros);
      // By now the target exists in both situations, so success depends on the account alone.
      EXPECT_EQ(ftp.FTPUploadFile(local, remoto), p.reemplaza) << ftp.GetLastErrorMessage().toStdString();
      if (!p.reemplaza) {
        EXPECT_TRUE(ftp.GetLastErrorMessage().contains(QStringLiteral("no permite renombrar")))
            << ftp.GetLastErrorMessage().toStdString();
      }
      // Three outcomes: the second upload where replacing works, the old copy where it was there
      // first and may not be replaced, and otherwise the first upload, which the refused second
      // one must not disturb.
      EXPECT_EQ(Leer(destino), p.reemplaza ? otros : existe ? QByteArray("copia anterior") : datos);
      EXPECT_EQ(QDir(QFileInfo(destino).path()).entryList(QDir::Files | QDir::Hidden),
                QStringList{QStringLiteral("V_COMPLETO.rar")});
      EXPECT_TRUE(ftp.Avisos().isEmpty()) << ftp.Avisos().join(u'|').toStdString();
      ftp.CloseConnection();
      EXPECT_EQ(
          QString::fromUtf8(Leer(log)).split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^USER "))).size(),
          1)
          << Leer(log).toStdString();
      EXPECT_FALSE(Leer(log).contains(kClave.toUtf8()));
      // The old copy must not be deleted to make room, because a failure after that would leave no
      // copy at all.
      EXPECT_FALSE(Leer(log).contains("DELE /CLIENTES/C1/BACKUP/V_COMPLETO.rar"));
      // Holds for both starting situations, since the second upload always finds a file to
      // replace.
      EXPECT_EQ(Leer(log).contains("STOR /CLIENTES/C1/BACKUP/.zq-V_COMPLETO.rar.part"), p.renombra)
          << Leer(log).toStdString();
      // Whole log lines are counted, so stores to the temporary name do not add to the number.
      EXPECT_EQ(QString::fromUtf8(Leer(log)).split(u'\n').count(QStringLiteral("STOR /CLIENTES/C1/BACKUP/V_COMPLETO.rar")),
                existe ? p.directosSiExiste : p.directosSiNo)
          << Leer(log).toStdString();
    }
  }
}

// A transfer cut midway on an account that may not rename: the copy there
// is never stored over, so it stays whole; a new name that is cut leaves
// nothing where the account may delete, and is named where it may not.
TEST_F(FtpDerechos, ACutTransferOnAnAccountThatMayNotRenameKeepsTheOldCopy) {
  struct {
    const char* permisos;
    bool borra;  // the account may delete
  } cuentas[] = {{"elradmwMT", true}, {"elrmwMT", false}};
  for (const auto& c : cuentas) {
    SCOPED_TRACE(c.permisos);
    testsupport::TempDir caso(true);
    const QString raiz = caso.file(QStringLiteral("ftp"));
    testsupport::FtpFixture servidor;
    ASSERT_TRUE(servidor.start(raiz, kUsuario, kClave,
                               {QStringLiteral("--perm"), QLatin1String(c.permisos), QStringLiteral("--drop-after"),
                                QStringLiteral("100000")}))
        << servidor.errors().toStdString();
    Escribir(QDir(raiz).filePath(QStringLiteral("V_COMPLETO.rar")), "copia anterior");
    cFTP ftp;
    QString local = caso.file(QStringLiteral("grande"));
    // Here the refusal concerns the existing V_COMPLETO.rar; the message checked next tells the
    // user that this file was kept and must be deleted by hand.
    ASSERT_TRUE(SubidaCortada(ftp, servidor.port(), local));
    QString remoto;
    EXPECT_TRUE(ftp.GetLastErrorMessage().contains(
        QStringLiteral("no se reemplaza /V_COMPLETO.rar, que se conserva; debe borrarse a mano")))
        << ftp.GetLastErrorMessage().toStdString();
    EXPECT_EQ(Leer(QDir(raiz).filePath(QStringLiteral("V_COMPLETO.rar"))), QByteArray("copia anterior"));
    remoto = QStringLiteral("NUEVO.rar");
    // The name is new, so there is no old copy to protect and the upload starts; it sends the same
    // 3 MiB file and is cut.
    EXPECT_FALSE(ftp.FTPUploadFile(local, remoto));
    if (c.borra) {
      EXPECT_EQ(QDir(raiz).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("V_COMPLETO.rar")});
      EXPECT_TRUE(ftp.Avisos().isEmpty());
    } else {
      // When the partial file cannot be deleted, the notice is the user's way to learn of it. The
      // exact list also shows that the refused upload before it left no notice here.
      EXPECT_EQ(ftp.Avisos(),
                QStringList{QStringLiteral("el servidor FTP no dejo borrar /NUEVO.rar (debe borrarse a mano)")});
    }
  }
}

// A transfer the server cuts: what it wrote under the temporary name is
// deleted and the next upload goes on the same login while the server keeps
// the control connection (it answers the cut with 426); only a server that
// closes the control connection costs a new login.
TEST_F(FtpDerechos, ACutTransferIsCleanedUpOnTheLoginTheServerKeeps) {
  // The login count tells the two cases apart: 1 when the control connection outlives the cut, 2
  // when the server closes it too.
  struct {
    const char* nombre;
    bool cierraControl;
    int logins;
  } casos[] = {{"426, control abierto", false, 1}, {"control cerrado", true, 2}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    testsupport::TempDir caso(true);
    const QString raiz = caso.file(QStringLiteral("ftp"));
    const QString log = caso.file(QStringLiteral("ordenes.log"));
    testsupport::FtpFixture servidor;
    QStringList opciones{QStringLiteral("--log"), log, QStringLiteral("--drop-after"), QStringLiteral("100000")};
    if (c.cierraControl) opciones << QStringLiteral("--drop-control");
    ASSERT_TRUE(servidor.start(raiz, kUsuario, kClave, opciones)) << servidor.errors().toStdString();
    const QString destino = QDir(raiz).filePath(QStringLiteral("V_COMPLETO.rar"));
    Escribir(destino, "copia anterior");
    cFTP ftp;
    QString local = caso.file(QStringLiteral("grande"));
    ASSERT_TRUE(SubidaCortada(ftp, servidor.port(), local));
    QString remoto = QStringLiteral("V_COMPLETO.rar");
    EXPECT_TRUE(ftp.GetLastErrorMessage().startsWith(QStringLiteral("InternetWriteFile error code: 12030 ")))
        << ftp.GetLastErrorMessage().toStdString();
    EXPECT_EQ(Leer(destino), QByteArray("copia anterior"));
    // Checked before the next upload, so the temporary file must have been removed within the
    // failed call itself, even where that takes a new login.
    EXPECT_EQ(QDir(raiz).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("V_COMPLETO.rar")});
    EXPECT_TRUE(ftp.Avisos().isEmpty()) << ftp.Avisos().join(u'|').toStdString();
    // The connection serves the next upload.
    Escribir(local, "copia nueva");
    // The new content is a few bytes long and stays below the cut. The test does not call
    // OpenConnection again, so any second login is made by the client on its own.
    EXPECT_TRUE(ftp.FTPUploadFile(local, remoto)) << ftp.GetLastErrorMessage().toStdString();
    EXPECT_EQ(Leer(destino), QByteArray("copia nueva"));
    ftp.CloseConnection();
    const QStringList ordenes = QString::fromUtf8(Leer(log)).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(ordenes.filter(QRegularExpression(QStringLiteral("^USER "))).size(), c.logins) << Leer(log).toStdString();
    // Shows that the client deleted the temporary file by command, and that its disappearance was
    // not the server's doing.
    EXPECT_TRUE(ordenes.contains(QStringLiteral("DELE /.zq-V_COMPLETO.rar.part"))) << Leer(log).toStdString();
  }
}

// A server that renames, but not onto an existing file: the whole new copy
// under the temporary name is kept, and named, when the store over the
// target is then cut.
TEST_F(FtpDerechos, AWholeNewCopyIsKeptWhenTheStoreOverTheTargetIsCut) {
  const QString raiz = dir.file(QStringLiteral("ftp"));
  testsupport::FtpFixture servidor;
  // The cut is tied to the target's name, so the upload under the temporary name arrives whole and
  // the store over V_COMPLETO.rar is the one that breaks.
  ASSERT_TRUE(servidor.start(raiz, kUsuario, kClave,
                             {QStringLiteral("--no-rename-over"), QStringLiteral("--drop-after"), QStringLiteral("100000"),
                              QStringLiteral("--drop-name"), QStringLiteral("V_COMPLETO.rar")}))
      << servidor.errors().toStdString();
  Escribir(QDir(raiz).filePath(QStringLiteral("V_COMPLETO.rar")), "copia anterior");
  cFTP ftp;
  ftp.SetTransferBinary();
  ftp.SetModePassive();
  ASSERT_TRUE(ftp.OpenConnection(QStringLiteral("127.0.0.1"), kUsuario, kClave, servidor.port()));
  const QByteArray datos = Patron(3 * 1024 * 1024);
  QString local = dir.file(QStringLiteral("grande"));
  Escribir(local, datos);
  QString remoto = QStringLiteral("V_COMPLETO.rar");
  EXPECT_FALSE(ftp.FTPUploadFile(local, remoto));
  // At this point the old copy has been partly overwritten, so the temporary file is the one
  // complete copy left and deleting it would lose the data.
  EXPECT_EQ(Leer(QDir(raiz).filePath(QStringLiteral(".zq-V_COMPLETO.rar.part"))), datos);
  // The notice gives both paths: where the whole copy is and which file is incomplete.
  EXPECT_EQ(ftp.Avisos(), QStringList{QStringLiteral("la copia nueva entera quedo en /.zq-V_COMPLETO.rar.part "
                                                     "(/V_COMPLETO.rar quedo incompleto)")});
}

// Names go out in the suite's code page, and a listed name comes back as
// the same bytes.
TEST_F(FtpCodigo, NamesTravelInTheCodePage) {
  const QString raiz = dir.file(QStringLiteral("ftp"));
  testsupport::FtpFixture servidor;
  ASSERT_TRUE(servidor.start(raiz, kUsuario, kClave, {QStringLiteral("--encoding"), QStringLiteral("cp1252")}))
      << servidor.errors().toStdString();
  cFTP ftp;
  ftp.SetTransferBinary();
  ftp.SetModePassive();
  ASSERT_TRUE(ftp.OpenConnection(QStringLiteral("127.0.0.1"), kUsuario, kClave, servidor.port()));
  const QString nombre = QStringLiteral("CA\u00d1A_A\u00d1O.rar");
  QString local = dir.file(QStringLiteral("a"));
  Escribir(local, "datos");
  QString remoto = nombre;
  ASSERT_TRUE(ftp.FTPUploadFile(local, remoto)) << ftp.GetLastErrorMessage().toStdString();
  EXPECT_EQ(QDir(raiz).entryList(QDir::Files), QStringList{nombre});
  ASSERT_NE(ftp.GetDirectoryListing(QStringLiteral("*.*")), nullptr);
  ASSERT_NE(ftp.Directory().Item(nombre), nullptr);
  // Items are numbered from 1. The name comes from the listing and not from nombre, so the
  // download proves that a listed name can be sent back unchanged.
  QString vuelta = dir.file(QStringLiteral("b")), r = ftp.Directory().Item(1)->Filename;
  ASSERT_TRUE(ftp.FTPDownloadFile(vuelta, r)) << ftp.GetLastErrorMessage().toStdString();
  EXPECT_EQ(Leer(vuelta), QByteArray("datos"));
}
