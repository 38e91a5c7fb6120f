/*
 * Checks that text encoded with Encriptar comes back unchanged from Desencriptar, and that altered
 * text, another key or an unfit key file gives an empty result or an error. Before each test the
 * fixture points ZQ_KEY_FILE into its own temporary folder, so the first Encriptar call creates
 * the key and later calls in that test share it. A test changes keys by calling useKey again; f_
 * stays the same object and follows the variable.
 */
#include "platform/marvik.h"

#include "support/entorno.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Points the key file at a fresh temporary place for each test.
class Encoding : public ::testing::Test {
 protected:
  void SetUp() override { useKey("config/zq/clave.key"); }
  QString useKey(const QString& relative) {
    const QString p = tmp_.file(relative);
    clave_.set(p);
    return p;
  }
  // Uses lstat, so a symbolic link would report its own mode, not its target's. If the call fails,
  // st stays zeroed and the result is 0, which matches no expected mode.
  static mode_t modeOf(const QString& path) {
    struct stat st {};
    lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
  }

  const plat::Funciones f_{};
  testsupport::TempDir tmp_;
  // Declared after tmp_ and therefore destroyed before it.
  testsupport::ScopedEnv clave_{"ZQ_KEY_FILE"};
};

// Text that a careless conversion would change: accents and the euro sign, separators and quotes,
// outer blanks, a line break, a leading byte order mark and a long run.
const QString kPlains[] = {
    QString(""),
    QStringLiteral("clave"),
    QStringLiteral("Contraseña Ñandú €"),
    QStringLiteral("a,b;c\"d'e|f"),
    QStringLiteral("  blancos  "),
    QStringLiteral("línea\r\nnueva"),
    QStringLiteral("\uFEFFmarca"),
    QString(500, QChar('x')),
};

TEST_F(Encoding, RoundTripsAndOutputFitsACommaSeparatedLine) {
  // The plus sign matters for the empty password: its encoded form must still hold at least one
  // character.
  static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9._-]+$"));
  for (const QString& plain : kPlains) {
    const QString enc = f_.Encriptar(plain);
    EXPECT_TRUE(safe.match(enc).hasMatch()) << enc.toStdString();
    EXPECT_NE(enc, plain);
    EXPECT_EQ(f_.Desencriptar(enc), plain) << plain.toStdString();
  }
  // A fresh nonce every time: equal passwords do not give equal texts.
  EXPECT_NE(f_.Encriptar("clave"), f_.Encriptar("clave"));
  // An empty stored field reads as an empty password.
  EXPECT_EQ(f_.Desencriptar(""), QString(""));
}

TEST_F(Encoding, TamperedCutOrForeignTextGivesNothing) {
  const QString enc = f_.Encriptar(QStringLiteral("secreto"));
  QString flipped = enc;
  const qsizetype mid = enc.size() / 2;
  // Swaps in a letter that is sure to differ: an A becomes B, anything else becomes A. The length
  // stays the same, so only the content is wrong.
  flipped[mid] = enc[mid] == QChar('A') ? QChar('B') : QChar('A');
  const QString cases[] = {
      flipped,
      enc.left(enc.size() - 1),
      enc.left(enc.size() - 10),
      enc.left(10),
      enc + "A",
      enc.mid(3),  // without its mark
      "Z1.",
      "Z1.!!!!",
      "Z1." + QString(80, QChar('A')),
      "secreto",
      "XQ3n1ahHj0ks=",
  };
  for (const QString& c : cases) EXPECT_EQ(f_.Desencriptar(c), std::nullopt) << c.toStdString();
  // Another installation's key cannot read it either.
  useKey("otra/clave.key");
  // Nothing in this test has encoded under the second path, and the text made with the first key
  // must not be readable there.
  EXPECT_EQ(f_.Desencriptar(enc), std::nullopt);
}

TEST_F(Encoding, KeyFileIsPrivateAndKept) {
  const QString key = tmp_.file("config/zq/clave.key");
  const QString enc = f_.Encriptar("x");
  ASSERT_TRUE(QFile::exists(key));
  EXPECT_EQ(modeOf(key), 0600u);
  EXPECT_EQ(modeOf(tmp_.file("config/zq")), 0700u);
  // The key is 32 raw bytes, with no text wrapping or line end around it.
  EXPECT_EQ(QFileInfo(key).size(), 32);
  const QByteArray bytes = tmp_.read("config/zq/clave.key");
  f_.Encriptar("y");
  EXPECT_EQ(tmp_.read("config/zq/clave.key"), bytes);  // created once, then reused
  EXPECT_EQ(f_.Desencriptar(enc), QString("x"));
  // No temporary leftovers beside the key.
  EXPECT_EQ(QDir(tmp_.file("config/zq")).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(Encoding, RefusesAKeyOthersCanReadOrALink) {
  const QString key = tmp_.file("config/zq/clave.key");
  const QString enc = f_.Encriptar("x");
  ASSERT_EQ(chmod(QFile::encodeName(key).constData(), 0644), 0);
  EXPECT_THROW(f_.Encriptar("y"), plat::LibError);
  // The same bad key makes Encriptar throw but Desencriptar return no value, so callers must
  // handle both forms.
  EXPECT_EQ(f_.Desencriptar(enc), std::nullopt);
  ASSERT_EQ(chmod(QFile::encodeName(key).constData(), 0600), 0);
  // Restoring the mode is enough to read the old text again, so the refusal left the key's content
  // alone.
  EXPECT_EQ(f_.Desencriptar(enc), QString("x"));

  const QString link = useKey("enlace.key");
  // The target is a valid key with mode 0600, so being a link is the only ground for refusal.
  ASSERT_TRUE(QFile::link(key, link));
  EXPECT_THROW(f_.Encriptar("y"), plat::LibError);
  EXPECT_EQ(f_.Desencriptar(enc), std::nullopt);

  // A damaged key is reported, never replaced.
  const QString bad = useKey("corta.key");
  tmp_.write("corta.key", "corta");
  // Gives the file the accepted mode, so that its length of five bytes is what gets it refused.
  ASSERT_EQ(chmod(QFile::encodeName(bad).constData(), 0600), 0);
  EXPECT_THROW(f_.Encriptar("y"), plat::LibError);
  EXPECT_EQ(tmp_.read("corta.key"), QByteArray("corta"));
}

TEST_F(Encoding, DefaultKeyFileLivesInTheUserConfiguration) {
  clave_.set(QByteArray());
  // Only the end of the path is compared, because the part before it depends on the user running
  // the tests.
  EXPECT_TRUE(plat::passwordKeyFile().endsWith("/zq-backup/clave.key"));
}

}  // namespace
