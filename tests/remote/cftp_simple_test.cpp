// cFTP's whole-file transfers (no progress, no dialog) against a real FTP
// server on loopback: every byte arrives, failures name their operation and
// leave both ends as they were.

#include "banco_remoto.h"
#include "remote/cftp.h"

#include <QDir>
#include <QSignalSpy>

using namespace remotetest;
using remote::cFTP;

namespace {

// Sends and fetches whole files through SimpleFTPPutFile and SimpleFTPGetFile, then compares bytes
// on both ends. The server's root is a folder on the local disk, so the tests prepare and inspect
// the remote side through EnServidor without using FTP. SetUp starts the server and chooses binary
// passive mode but does not log in; a test calls Conectar when it needs a session, which lets the
// failure test begin unconnected. The derived fixture fills extra before the base SetUp reads it,
// giving a server that cuts transfers.
class FtpSimple : public BancoRemoto {
 protected:
  void SetUp() override {
    raiz = dir.file(QStringLiteral("ftp"));
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against a server
    // that did not start.
    ASSERT_TRUE(servidor.start(raiz, kUsuario, kClave, extra)) << servidor.errors().toStdString();
    ftp.SetTransferBinary();
    ftp.SetModePassive();
  }
  bool Conectar() { return ftp.OpenConnection(QStringLiteral("127.0.0.1"), kUsuario, kClave, servidor.port()); }
  QString EnServidor(const QString& r) const { return QDir(raiz).filePath(r); }
  QString Error() const { return ftp.GetLastErrorMessage(); }

  QStringList extra;
  QString raiz;
  testsupport::FtpFixture servidor;
  cFTP ftp;
};

TEST_F(FtpSimple, RoundTripKeepsEveryByteWithoutProgressOrLeftovers) {
  ASSERT_TRUE(Conectar()) << Error().toStdString();
  // The last size, 3145735 bytes, ends seven bytes past a whole MiB, so a short final block is
  // covered as well as the one-byte file.
  for (const qsizetype n : {qsizetype(1), qsizetype(300), qsizetype(3 * 1024 * 1024 + 7)}) {
    const QByteArray datos = Patron(n);
    const QString local = dir.file(QStringLiteral("sube.bin"));
    Escribir(local, datos);
    const QString remoto = QStringLiteral("s%1.bin").arg(n);
    QSignalSpy progreso(&ftp, &cFTP::FileTransferProgress);
    ASSERT_TRUE(ftp.SimpleFTPPutFile(local, remoto)) << n << ": " << Error().toStdString();
    EXPECT_EQ(Leer(EnServidor(remoto)), datos) << n;

    // The download replaces what the local file held.
    const QString destino = dir.file(QStringLiteral("baja.bin"));
    // In the one-byte case the old content is longer than the download, so writing over it without
    // truncating would leave a tail and fail the comparison.
    Escribir(destino, "lo de antes, algo mas largo que un byte");
    ASSERT_TRUE(ftp.SimpleFTPGetFile(destino, remoto)) << n << ": " << Error().toStdString();
    EXPECT_EQ(Leer(destino), datos) << n;
    EXPECT_TRUE(progreso.isEmpty()) << n;
  }
  // One remote file per size; hidden names are counted too, so a leftover temporary file would
  // raise the total above three.
  EXPECT_EQ(QDir(raiz).entryList(QDir::Files | QDir::Hidden).size(), 3);
  EXPECT_TRUE(prompts->asked().empty());
}

TEST_F(FtpSimple, PathsFollowTheCurrentFolderAndReplaceTheRemoteFile) {
  ASSERT_TRUE(Conectar());
  ASSERT_TRUE(QDir().mkpath(EnServidor(QStringLiteral("sub"))));
  Escribir(EnServidor(QStringLiteral("sub/f.bin")), "viejo");
  ASSERT_TRUE(ftp.SetFTPDirectory(QStringLiteral("sub")));
  const QString local = dir.file(QStringLiteral("f.bin"));
  Escribir(local, "nuevo");
  ASSERT_TRUE(ftp.SimpleFTPPutFile(local, QStringLiteral("f.bin"))) << Error().toStdString();
  EXPECT_EQ(Leer(EnServidor(QStringLiteral("sub/f.bin"))), QByteArray("nuevo"));
  // A relative name must resolve against the folder set above; a copy in the root would mean the
  // change of folder was ignored.
  EXPECT_FALSE(QFileInfo::exists(EnServidor(QStringLiteral("f.bin"))));

  const QString destino = dir.file(QStringLiteral("de-raiz.bin"));
  Escribir(EnServidor(QStringLiteral("raiz.bin")), "en la raiz");
  // The current folder is still sub, so the leading slash is what makes the name resolve from the
  // root.
  ASSERT_TRUE(ftp.SimpleFTPGetFile(destino, QStringLiteral("/raiz.bin"))) << Error().toStdString();
  EXPECT_EQ(Leer(destino), QByteArray("en la raiz"));
}

// Each failure: the call is false, the error names "SimpleFtp...", nothing
// is asked and neither side changes.
TEST_F(FtpSimple, FailuresNameTheOperationAndTouchNothing) {
  // Without a connection.
  const QString local = dir.file(QStringLiteral("l.bin"));
  Escribir(local, "local");
  Escribir(EnServidor(QStringLiteral("r.bin")), "remoto");
  EXPECT_FALSE(ftp.SimpleFTPPutFile(local, QStringLiteral("r.bin")));
  // The space after the 6 is part of the match, so a longer code that begins with 6 would not
  // pass.
  EXPECT_TRUE(Error().startsWith(QStringLiteral("SimpleFtpPutFile error code: 6 "))) << Error().toStdString();
  EXPECT_FALSE(ftp.SimpleFTPGetFile(local, QStringLiteral("r.bin")));
  EXPECT_EQ(Leer(local), QByteArray("local"));

  ASSERT_TRUE(Conectar());
  // A missing local file never reaches the server.
  EXPECT_FALSE(ftp.SimpleFTPPutFile(dir.file(QStringLiteral("no-existe.bin")), QStringLiteral("r.bin")));
  EXPECT_TRUE(Error().startsWith(QStringLiteral("SimpleFtpPutFile error code: 2 "))) << Error().toStdString();
  // A local folder that does not exist: no retry dialog, unlike the
  // interactive download.
  EXPECT_FALSE(ftp.SimpleFTPGetFile(dir.file(QStringLiteral("no/hay/r.bin")), QStringLiteral("r.bin")));
  EXPECT_TRUE(Error().startsWith(QStringLiteral("SimpleFtpGetFile error code: 2 "))) << Error().toStdString();
  // A missing remote file leaves the local one.
  EXPECT_FALSE(ftp.SimpleFTPGetFile(local, QStringLiteral("no-esta.bin")));
  EXPECT_EQ(Leer(local), QByteArray("local"));

  EXPECT_EQ(Leer(EnServidor(QStringLiteral("r.bin"))), QByteArray("remoto"));
  EXPECT_EQ(QDir(raiz).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("r.bin")});
  EXPECT_TRUE(prompts->asked().empty());
}

class FtpSimpleCortado : public FtpSimple {
 protected:
  void SetUp() override {
    // Must come before the base SetUp, which passes extra to the server once, at start.
    extra = {QStringLiteral("--drop-after"), QStringLiteral("100000")};
    FtpSimple::SetUp();
  }
};

TEST_F(FtpSimpleCortado, AnUploadCutMidwayFailsAndLeavesTheTargetAsItWas) {
  ASSERT_TRUE(Conectar());
  Escribir(EnServidor(QStringLiteral("g.bin")), "remoto anterior");
  const QString local = dir.file(QStringLiteral("grande.bin"));
  // 1 MiB is far above the 100000 given to the server, so the cut falls inside the transfer.
  Escribir(local, Patron(1024 * 1024));
  EXPECT_FALSE(ftp.SimpleFTPPutFile(local, QStringLiteral("g.bin")));
  EXPECT_FALSE(Error().isEmpty());
  EXPECT_EQ(Leer(EnServidor(QStringLiteral("g.bin"))), QByteArray("remoto anterior"));
  EXPECT_EQ(QDir(raiz).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("g.bin")});
}

}  // namespace
