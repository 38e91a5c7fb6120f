/*
 * Reads and writes whole text files, turning bytes into strings and back. Reads pass from
 * readBytes through decodeText to splitLines, and a failed read comes back up as nullopt with the
 * error already set. Writes encode to CP1252, even for text that was read as UTF-8, then go either
 * to writeBytesAtomically, which replaces the file, or to appendBytes, which adds to it.
 */
#include "platform/textfile.h"

#include "platform/cp1252.h"
#include "platform/vb.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace plat {
namespace {

// The language's error for a file that could not be opened.
VbError openError(const QString& path, bool forWriting) {
  // Works the reason out from the state of the path after the failure, not from errno. The folder
  // is judged first, since without it the tests on the file tell nothing.
  const QFileInfo info(path);
  const QFileInfo folder(info.absolutePath());
  long number = vb::kErrPathFileAccess;
  if (!folder.isDir()) {
    number = vb::kErrPathNotFound;
  } else if (info.isDir()) {
    number = vb::kErrPathFileAccess;
  } else if (!info.exists()) {
    number = forWriting ? (folder.isWritable() ? vb::kErrPathFileAccess : vb::kErrPermissionDenied) : vb::kErrFileNotFound;
  } else if (forWriting ? !info.isWritable() : !info.isReadable()) {
    number = vb::kErrPermissionDenied;
  }
  return vb::error(number, path);
}

void setError(VbError* out, const VbError& e) {
  if (out) *out = e;
}

// The error of a write that failed part way: "Disk full" when the file's
// volume has no room left for it, a device error otherwise.
VbError writeFailure(const QString& path, qint64 needed) {
  struct statvfs vs {};
  const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
  // Allows 64 KiB beyond the data: a 1000-byte write counts as disk full when fewer than 66536
  // bytes are available. A failed statvfs gives the device error.
  if (::statvfs(folder.constData(), &vs) == 0 &&
      static_cast<qint64>(vs.f_bavail) * static_cast<qint64>(vs.f_frsize) < needed + 65536)
    return vb::error(vb::kErrDiskFull, path);
  return vb::error(vb::kErrDeviceIO, path);
}

}  // namespace

QString decodeText(const QByteArray& bytes, TextEncoding encoding) {
  if (encoding == TextEncoding::DetectUtf8Bom && bytes.startsWith("\xEF\xBB\xBF")) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes).sliced(3));
    // Bytes that start with the mark but are not valid UTF-8 fall through and are decoded whole as
    // CP1252, the three mark bytes included.
    if (!utf8.hasError()) return text;
  }
  return fromCp1252(bytes);
}

// Which breaks count depends on `ends`: \r\n always, a lone \r unless CrLf, a lone \n only with
// Any. So "a\nb" is one line under CrLf and two under Any.
QStringList splitLines(QStringView text, LineEnds ends) {
  QStringList lines;
  qsizetype start = 0;
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = text.at(i);
    qsizetype breakLen = 0;
    if (c == u'\r') {
      if (i + 1 < n && text.at(i + 1) == u'\n') breakLen = 2;
      else if (ends != LineEnds::CrLf) breakLen = 1;
    } else if (c == u'\n' && ends == LineEnds::Any) {
      breakLen = 1;
    }
    if (breakLen == 0) {
      ++i;
      continue;
    }
    lines.append(text.mid(start, i - start).toString());
    i += breakLen;
    start = i;
  }
  // Only text after the last break makes a final line: "a\r\n" gives one line, "a\r\n\r\n" gives
  // "a" and an empty one, and empty text gives none.
  if (start < n) lines.append(text.mid(start).toString());
  return lines;
}

std::optional<QByteArray> readBytes(const QString& path, VbError* error) {
  // Opened without blocking and read only when it is a regular file: a FIFO
  // or a device under the name (/dev/zero) is refused, never waited on.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    VbError e = vb::error(vb::kErrPathFileAccess, path);
    e.description = path + QStringLiteral(" no es un archivo común (se rechaza)");
    setError(error, e);
    return std::nullopt;
  }
  QFile f;
  // Once this open succeeds, AutoCloseHandle makes QFile close the descriptor; if it fails, the
  // descriptor has to be closed by hand.
  if (fd < 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    if (fd >= 0) ::close(fd);
    setError(error, openError(path, false));
    return std::nullopt;
  }
  QByteArray bytes = f.readAll();
  // readAll returns whatever it got before a failure, so only the error state tells a cut read
  // from a full one.
  if (f.error() != QFileDevice::NoError) {
    setError(error, vb::error(vb::kErrPathFileAccess, path));
    return std::nullopt;
  }
  return bytes;
}

std::optional<QString> readText(const QString& path, VbError* error, TextEncoding encoding) {
  auto bytes = readBytes(path, error);
  if (!bytes) return std::nullopt;
  return decodeText(*bytes, encoding);
}

std::optional<QStringList> readLines(const QString& path, LineEnds ends, VbError* error, TextEncoding encoding) {
  auto text = readText(path, error, encoding);
  if (!text) return std::nullopt;
  return splitLines(*text, ends);
}

QByteArray encodeLines(const QStringList& lines) {
  QByteArray out;
  for (const QString& line : lines) {
    out.append(toCp1252(line));
    out.append("\r\n", 2);
  }
  return out;
}

bool writeBytesAtomically(const QString& path, const QByteArray& bytes, VbError* error,
                          std::optional<QFileDevice::Permissions> permissions) {
  if (QFileInfo(path).isDir() || !QFileInfo(QFileInfo(path).absolutePath()).isDir()) {
    setError(error, openError(path, true));
    return false;
  }
  QSaveFile f(path);
  // Where the folder cannot take a temporary file, QSaveFile writes straight to the target, and
  // the replacement is then not a single step.
  f.setDirectWriteFallback(true);
  if (!f.open(QIODevice::WriteOnly)) {
    setError(error, openError(path, true));
    return false;
  }
  // Set before the content is written, so the bytes never sit under another mode.
  if (permissions && !f.setPermissions(*permissions)) {
    f.cancelWriting();
    setError(error, openError(path, true));
    return false;
  }
  // Flushed and checked before the commit: QSaveFile commits a file whose
  // buffered bytes failed to reach the disk (a full disk), which would
  // replace the old content with a cut one.
  if (f.write(bytes) != bytes.size() || !f.flush() || f.error() != QFileDevice::NoError) {
    f.cancelWriting();
    setError(error, writeFailure(path, bytes.size()));
    return false;
  }
  if (!f.commit()) {
    setError(error, writeFailure(path, bytes.size()));
    return false;
  }
  return true;
}

bool writeText(const QString& path, const QString& text, VbError* error) {
  return writeBytesAtomically(path, toCp1252(text), error);
}

bool writeLines(const QString& path, const QStringList& lines, VbError* error) {
  return writeBytesAtomically(path, encodeLines(lines), error);
}

bool appendBytes(const QString& path, const QByteArray& bytes, VbError* error) {
  QFile f(path);
  if (QFileInfo(path).isDir() || !f.open(QIODevice::WriteOnly | QIODevice::Append)) {
    setError(error, openError(path, true));
    return false;
  }
  // QFile buffers, so write alone can succeed with nothing handed to the system yet; flush brings
  // a full disk to light here.
  if (f.write(bytes) != bytes.size() || !f.flush()) {
    setError(error, writeFailure(path, bytes.size()));
    return false;
  }
  f.close();
  if (f.error() != QFileDevice::NoError) {
    setError(error, writeFailure(path, bytes.size()));
    return false;
  }
  return true;
}

bool appendText(const QString& path, const QString& text, VbError* error) {
  return appendBytes(path, toCp1252(text), error);
}

// The break is joined to the line first, so both share one append and one error check.
bool appendLine(const QString& path, const QString& line, VbError* error) {
  return appendBytes(path, toCp1252(line) + QByteArrayLiteral("\r\n"), error);
}

}  // namespace plat
