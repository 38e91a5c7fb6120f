// Any bytes split into lines under every line-end rule without a crash, and
// the lines hold together: no line end is left inside a line, nothing but
// line ends is dropped, and writing the lines back and splitting again gives
// the same lines.
#include "platform/cp1252.h"
#include "platform/textfile.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok) {
  if (!ok) abort();
}

QString joinCrLf(const QStringList& lines) {
  QString out;
  for (const QString& l : lines) out += l + QStringLiteral("\r\n");
  return out;
}

void checkMode(const QString& text, plat::LineEnds ends) {
  const QStringList lines = plat::splitLines(text, ends);
  for (const QString& l : lines) {
    switch (ends) {
      case plat::LineEnds::Any: check(!l.contains(u'\r') && !l.contains(u'\n')); break;
      case plat::LineEnds::CrLfOrCr: check(!l.contains(u'\r')); break;
      case plat::LineEnds::CrLf: check(!l.contains(QStringLiteral("\r\n"))); break;
    }
  }
  check(plat::splitLines(joinCrLf(lines), ends) == lines);
  if (ends == plat::LineEnds::Any) {
    QString stripped = text;
    stripped.remove(u'\r').remove(u'\n');
    check(lines.join(QString()) == stripped);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  for (auto enc : {plat::TextEncoding::Cp1252, plat::TextEncoding::DetectUtf8Bom}) {
    const QString text = plat::decodeText(bytes, enc);
    for (auto ends : {plat::LineEnds::CrLf, plat::LineEnds::CrLfOrCr, plat::LineEnds::Any}) checkMode(text, ends);
  }
  // Windows-1252 text split at CR LF and written back gives the same bytes,
  // with one CR LF added when the last line had none.
  const QStringList lines = plat::splitLines(plat::fromCp1252(bytes), plat::LineEnds::CrLf);
  const QByteArray written = plat::encodeLines(lines);
  if (bytes.isEmpty() || bytes.endsWith("\r\n")) check(written == bytes);
  else check(written == bytes + "\r\n");
  return 0;
}
