// The password encoding: XSalsa20-Poly1305 (libsodium secretbox) under a
// per-installation key, with a fresh random nonce for every encoding.
//
// Encoded form: "Z1." followed by base64url without padding of
// nonce || box. Its characters are letters, digits, "-", "_" and ".", so it
// fits a comma-separated line or an INI value as it stands.

#include "platform/marvik.h"

#include "platform/instalacion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

constexpr char kPrefix[] = "Z1.";
constexpr auto kBase64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// The key, wiped when it goes out of scope.
class Key {
 public:
  Key() = default;
  ~Key() { sodium_memzero(bytes_.data(), bytes_.size()); }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  unsigned char* data() { return bytes_.data(); }
  const unsigned char* data() const { return bytes_.data(); }

 private:
  std::array<unsigned char, crypto_secretbox_KEYBYTES> bytes_{};
};

[[noreturn]] void fail(const QString& what) {
  VbError e;
  e.number = 5;  // invalid procedure call
  e.description = what;
  e.source = QStringLiteral("Encriptar");
  throw LibError(e);
}

bool sodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

enum class KeyState { Loaded, Missing, Unsafe, Unreadable };

// Reads the key; refuses a file that is not a plain file of ours which only
// we can read, so a key that others could copy is never used.
KeyState loadKey(const QString& path, Key* key, QString* why) {
  const QByteArray p = QFile::encodeName(path);
  // Non-blocking: a FIFO planted as the key is refused below, never waited on.
  const int fd = ::open(p.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      *why = QStringLiteral("Falta el archivo de clave %1").arg(path);
      return KeyState::Missing;
    }
    if (errno == ELOOP) {
      *why = QStringLiteral("El archivo de clave %1 es un enlace (se rechaza)").arg(path);
      return KeyState::Unsafe;
    }
    *why = QStringLiteral("No se puede leer el archivo de clave %1: %2")
               .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return KeyState::Unreadable;
  }
  struct stat st {};
  KeyState state = KeyState::Loaded;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = QStringLiteral("El archivo de clave %1 no es un archivo común").arg(path);
    state = KeyState::Unsafe;
  } else if (st.st_uid != geteuid()) {
    *why = QStringLiteral("El archivo de clave %1 pertenece a otro usuario").arg(path);
    state = KeyState::Unsafe;
  } else if ((st.st_mode & 077) != 0) {
    *why = QStringLiteral("El archivo de clave %1 es accesible por otros usuarios (debe tener permisos 0600)").arg(path);
    state = KeyState::Unsafe;
  } else if (st.st_size != static_cast<off_t>(crypto_secretbox_KEYBYTES)) {
    *why = QStringLiteral("El archivo de clave %1 está dañado: mide %2 bytes y una clave mide %3")
               .arg(path, QString::number(st.st_size), QString::number(crypto_secretbox_KEYBYTES));
    state = KeyState::Unreadable;
  } else if (::read(fd, key->data(), crypto_secretbox_KEYBYTES) != static_cast<ssize_t>(crypto_secretbox_KEYBYTES)) {
    *why = QStringLiteral("El archivo de clave %1 no se pudo leer entero").arg(path);
    state = KeyState::Unreadable;
  }
  ::close(fd);
  return state;
}

// Makes a new key file: written under a private temporary name and linked
// into place, so a reader never sees half a key and two programs creating
// it at once end up sharing the one that got there first.
bool createKey(const QString& path, QString* why) {
  const QFileInfo info(path);
  const QString dir = info.absolutePath();
  if (!QFileInfo::exists(dir)) {
    QDir().mkpath(QFileInfo(dir).absolutePath());
    ::mkdir(QFile::encodeName(dir).constData(), 0700);
  }
  QByteArray tmpl = QFile::encodeName(info.absoluteFilePath()) + ".XXXXXX";
  const int fd = ::mkstemp(tmpl.data());  // mode 0600
  if (fd < 0) {
    *why = QStringLiteral("No se puede crear el archivo de clave %1: %2")
               .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  Key fresh;
  randombytes_buf(fresh.data(), crypto_secretbox_KEYBYTES);
  const bool written = ::fchmod(fd, 0600) == 0 &&
                       ::write(fd, fresh.data(), crypto_secretbox_KEYBYTES) ==
                           static_cast<ssize_t>(crypto_secretbox_KEYBYTES) &&
                       ::fsync(fd) == 0;
  ::close(fd);
  const QByteArray target = QFile::encodeName(path);
  bool ok = written;
  int linkErrno = 0;
  if (ok && ::link(tmpl.constData(), target.constData()) != 0 && errno != EEXIST) {
    linkErrno = errno;
    ok = false;
    if (linkErrno == EPERM || linkErrno == ENOTSUP || linkErrno == EOPNOTSUPP) {
      // A volume without hard links: create the name exclusively instead.
      const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (out >= 0) {
        ok = ::write(out, fresh.data(), crypto_secretbox_KEYBYTES) == static_cast<ssize_t>(crypto_secretbox_KEYBYTES) &&
             ::fsync(out) == 0;
        ::close(out);
        if (!ok) ::unlink(target.constData());
      } else if (errno == EEXIST) {
        ok = true;
      }
      if (!ok) linkErrno = errno;
    }
  }
  ::unlink(tmpl.constData());
  if (!ok)
    *why = QStringLiteral("No se puede crear el archivo de clave %1: %2")
               .arg(path, QString::fromLocal8Bit(std::strerror(written ? linkErrno : EIO)));
  return ok;
}

// The encoded form with at least a nonce and a tag in it.
const QRegularExpression& encodedPattern() {
  static const QRegularExpression re(QStringLiteral("Z1\\.[A-Za-z0-9_-]{54,}"));
  return re;
}

}  // namespace

int encodedValuesInInstallation() {
  const std::optional<QByteArray> bytes = ContenidoInstalacion();
  if (!bytes) return 0;
  int n = 0;
  auto it = encodedPattern().globalMatch(QString::fromLatin1(*bytes));
  while (it.hasNext()) {
    it.next();
    ++n;
  }
  return n;
}

std::optional<QString> passwordKeyProblem() {
  Key key;
  QString why;
  if (loadKey(passwordKeyFile(), &key, &why) == KeyState::Loaded) return std::nullopt;
  return why;
}

QString passwordKeyFile() { return UbicacionEfectiva(Ubicacion::ArchivoClave); }

QString Funciones::Encriptar(const QString& plain) const {
  if (!sodiumReady()) fail(QStringLiteral("No se pudo iniciar la biblioteca de cifrado"));
  const QString path = passwordKeyFile();
  Key key;
  QString why;
  KeyState state = loadKey(path, &key, &why);
  if (state == KeyState::Missing) {
    // A new key could never decode what the lost one encoded: say so rather
    // than orphan those values for good.
    if (const int n = encodedValuesInInstallation(); n > 0)
      fail(QStringLiteral("Falta el archivo de clave %1 y %2 guarda %3 valores cifrados con la clave "
                          "anterior: no se crea una clave nueva. Restaure el archivo de clave desde una copia "
                          "de seguridad; o bien, para empezar de nuevo, quite esos valores de %2 y vuelva a "
                          "guardar cada contraseña.")
               .arg(path, RutaInstalacion(), QString::number(n)));
    if (!createKey(path, &why)) fail(why);
    state = loadKey(path, &key, &why);
  }
  if (state != KeyState::Loaded) fail(why.isEmpty() ? QStringLiteral("Sin archivo de clave") : why);

  const QByteArray message = plain.toUtf8();
  QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), Qt::Uninitialized);
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  randombytes_buf(out, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(message.constData()),
                        static_cast<unsigned long long>(message.size()), out, key.data());
  return QLatin1String(kPrefix) + QString::fromLatin1(sealed.toBase64(kBase64));
}

std::optional<QString> Funciones::Desencriptar(const QString& encoded) const {
  if (encoded.isEmpty()) return QString();
  if (!encoded.startsWith(QLatin1String(kPrefix)) || !sodiumReady()) return std::nullopt;
  const QString body = encoded.mid(static_cast<qsizetype>(std::strlen(kPrefix)));
  for (const QChar c : body)
    if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') && c != QLatin1Char('_')) return std::nullopt;
  auto decoded = QByteArray::fromBase64Encoding(body.toLatin1(), kBase64 | QByteArray::AbortOnBase64DecodingErrors);
  if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok) return std::nullopt;
  const QByteArray& sealed = decoded.decoded;
  constexpr qsizetype kOverhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  if (sealed.size() < kOverhead) return std::nullopt;

  Key key;
  QString why;
  if (loadKey(passwordKeyFile(), &key, &why) != KeyState::Loaded) return std::nullopt;
  const auto* in = reinterpret_cast<const unsigned char*>(sealed.constData());
  QByteArray message(sealed.size() - kOverhead, Qt::Uninitialized);
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(message.data()), in + crypto_secretbox_NONCEBYTES,
                                 static_cast<unsigned long long>(sealed.size()) - crypto_secretbox_NONCEBYTES, in,
                                 key.data()) != 0)
    return std::nullopt;
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  QString plain = utf8.decode(message);
  sodium_memzero(message.data(), static_cast<size_t>(message.size()));
  if (utf8.hasError()) return std::nullopt;
  return plain;
}

}  // namespace plat
