/*
 * Reads and edits INI text held as bytes, so that a change can leave the bytes around it alone.
 * IniText cuts the content into lines and records offsets, decoding just the names and values that
 * are needed as text. iniValue and withIniValue both rely on scan, so a write goes to the same
 * line that a read would use. readIniValue and writeIniValue add the file access; the write runs
 * iniProblem before withIniValue, inside the rewrite callback.
 */
#include "platform/inifile.h"

#include "platform/cp1252.h"
#include "platform/detail/blancos.h"
#include "platform/settingsfile.h"

#include <QFile>
#include <QFileInfo>

namespace plat {
namespace {

constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A view of the file's bytes, line by line, in the file's own encoding.
class IniText {
 public:
  explicit IniText(const QByteArray& bytes) : bytes_(bytes) {
    if (bytes_.startsWith(kUtf8Mark)) {
      utf8_ = true;
      // Offsets keep counting from the first byte of the content, so copying everything before a
      // line also copies the mark.
      pos_ = 3;
    }
  }

  bool utf8() const { return utf8_; }

  // One line: [start, end) is its text, next is where the following line
  // starts (after its CR LF, CR or LF); hasBreak tells whether it had one.
  struct Line {
    qsizetype start = 0, end = 0, next = 0;
    bool hasBreak = false;
  };

  // Cuts the next line at pos_ and moves pos_ past its break. For "a\r\nb" the first line has
  // start 0, end 1, next 3, and the second has start 3, end 4, next 4 and no break. A break at the
  // very end yields no extra empty line.
  bool nextLine(Line* line) {
    if (pos_ >= bytes_.size()) return false;
    const char* d = bytes_.constData();
    const qsizetype n = bytes_.size();
    qsizetype i = pos_;
    while (i < n && d[i] != '\r' && d[i] != '\n') ++i;
    line->start = pos_;
    line->end = i;
    line->hasBreak = i < n;
    if (i < n && d[i] == '\r' && i + 1 < n && d[i + 1] == '\n') i += 2;
    else if (i < n) i += 1;
    line->next = i;
    pos_ = i;
    return true;
  }

  // The line's text without the blanks at its edges, as [b, e).
  void trimmed(const Line& l, qsizetype* b, qsizetype* e) const {
    const char* d = bytes_.constData();
    *b = l.start;
    *e = l.end;
    while (*b < *e && isBlank(d[*b])) ++*b;
    while (*e > *b && isBlank(d[*e - 1])) --*e;
  }

  QString decode(qsizetype b, qsizetype e) const {
    const char* d = bytes_.constData() + b;
    return utf8_ ? QString::fromUtf8(d, e - b) : fromCp1252(d, e - b);
  }

  char at(qsizetype i) const { return bytes_.at(i); }

  // The name of a section header line, or nullopt when the line is not one.
  std::optional<QString> sectionName(qsizetype b, qsizetype e) const {
    if (b >= e || at(b) != '[') return std::nullopt;
    const char* d = bytes_.constData();
    // Searching from the right lets the name itself hold "]": "[a]b]" gives "a]b". Text after the
    // last "]" is ignored.
    qsizetype close = e - 1;
    while (close > b && d[close] != ']') --close;
    if (close <= b) return std::nullopt;  // no "]": read as a key line
    return detail::trimBlanksAndTabs(decode(b + 1, close));
  }

  const QByteArray& bytes() const { return bytes_; }

 private:
  // A reference, not a copy: the content must outlive this object.
  const QByteArray& bytes_;
  bool utf8_ = false;
  qsizetype pos_ = 0;
};

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Where a key was found: the line and the span of its name.
struct KeyHit {
  IniText::Line line;
  qsizetype nameBegin = 0, nameEnd = 0;    // trimmed key name
  qsizetype valueBegin = 0, valueEnd = 0;  // trimmed value (empty without "=")
};

// What a scan for a section and key found.
struct ScanResult {
  bool sectionFound = false;
  std::optional<KeyHit> key;
  // Where a new key of the section goes: after the last non-blank line of
  // the section (its header when it has no entries).
  IniText::Line lastOfSection;
};

// Walks the lines until the key is found or its section ends. When only the key is absent,
// lastOfSection tells withIniValue where to insert it; when sectionFound is false, lastOfSection
// means nothing.
ScanResult scan(const QByteArray& content, const QString& section, const QString& key) {
  ScanResult r;
  IniText text(content);
  const QString wantSection = detail::trimBlanksAndTabs(section);
  const QString wantKey = detail::trimBlanksAndTabs(key);
  bool inSection = false;
  IniText::Line line;
  while (text.nextLine(&line)) {
    qsizetype b, e;
    text.trimmed(line, &b, &e);
    if (b == e) continue;
    if (auto name = text.sectionName(b, e)) {
      if (inSection) break;  // the first matching section ends here
      if (sameName(*name, wantSection)) {
        inSection = true;
        r.sectionFound = true;
        r.lastOfSection = line;
      }
      continue;
    }
    if (!inSection) continue;
    // Set before the comment test, so a new key also goes below the section's trailing comments.
    // Blank lines never get here, so it goes above those.
    r.lastOfSection = line;
    if (text.at(b) == ';') continue;
    // For "  Ruta = C:\x " the name spans [2, 6), "=" is at 7 and the value spans [9, 13).
    qsizetype eq = b;
    while (eq < e && text.at(eq) != '=') ++eq;
    qsizetype nameEnd = eq;
    while (nameEnd > b && isBlank(text.at(nameEnd - 1))) --nameEnd;
    if (!sameName(text.decode(b, nameEnd), wantKey)) continue;
    KeyHit hit;
    hit.line = line;
    hit.nameBegin = b;
    hit.nameEnd = nameEnd;
    qsizetype vb = eq < e ? eq + 1 : e;
    while (vb < e && isBlank(text.at(vb))) ++vb;
    hit.valueBegin = vb;
    hit.valueEnd = e;
    r.key = hit;
    break;
  }
  return r;
}

bool encodable(const QString& s, bool utf8) { return utf8 || isCp1252(s); }

bool hasLineBreak(const QString& s) { return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')); }

}  // namespace

std::optional<QString> iniValue(const QByteArray& content, const QString& section, const QString& key) {
  const ScanResult r = scan(content, section, key);
  if (!r.key) return std::nullopt;
  IniText text(content);
  QString value = text.decode(r.key->valueBegin, r.key->valueEnd);
  // Two characters are needed, or a lone quote would pass as a pair. Trimming came first, so
  // blanks inside the quotes stay in the value.
  if (value.size() >= 2) {
    const QChar q = value.front();
    if ((q == QLatin1Char('"') || q == QLatin1Char('\'')) && value.back() == q) value = value.mid(1, value.size() - 2);
  }
  return value;
}

std::optional<QByteArray> withIniValue(const QByteArray& content, const QString& section, const QString& key,
                                       const QString& value) {
  const QString s = detail::trimBlanksAndTabs(section);
  const QString k = detail::trimBlanksAndTabs(key);
  if (k.isEmpty() || hasLineBreak(s) || hasLineBreak(k) || hasLineBreak(value)) return std::nullopt;
  // These would be read back as something else: "a=b" as the key "a", a leading ";" as a comment,
  // and a leading "[" as a header if a "]" follows.
  if (k.contains(QLatin1Char('=')) || k.startsWith(QLatin1Char('[')) || k.startsWith(QLatin1Char(';'))) return std::nullopt;

  const IniText text(content);
  const bool utf8 = text.utf8();
  // Tested before encoding, so a character that Windows-1252 lacks causes a refusal instead of an
  // altered entry.
  if (!encodable(s, utf8) || !encodable(k, utf8) || !encodable(value, utf8)) return std::nullopt;
  auto encode = [utf8](const QString& t) { return utf8 ? t.toUtf8() : toCp1252(t); };
  const QByteArray crlf("\r\n");

  const ScanResult r = scan(content, s, k);
  QByteArray out;
  if (r.key) {
    // Same line, same key spelling, same line end; only the text changes.
    const KeyHit& hit = *r.key;
    out.reserve(content.size() + value.size() + 8);
    // Copying stops at the line start and resumes with the name, so indentation and blanks around
    // "=" are dropped: "  Ruta = x" set to y becomes "Ruta=y".
    out.append(content.constData(), hit.line.start);
    out.append(content.constData() + hit.nameBegin, hit.nameEnd - hit.nameBegin);
    out.append('=');
    out.append(encode(value));
    // Copies from the end of the line's text, not from next, so the old line break is kept.
    out.append(content.constData() + hit.line.end, content.size() - hit.line.end);
    return out;
  }
  if (r.sectionFound) {
    const IniText::Line& last = r.lastOfSection;
    // If "x=1" is followed by a blank line and then "[B]", the new entry lands right after "x=1"
    // and the blank line still separates the sections.
    out.append(content.constData(), last.next);
    if (!last.hasBreak) out.append(crlf);
    out.append(encode(k) + '=' + encode(value) + crlf);
    out.append(content.constData() + last.next, content.size() - last.next);
    return out;
  }
  out = content;
  // A file holding just the mark gets the header straight after it; a break there would leave an
  // empty first line.
  if (!out.isEmpty() && !out.endsWith('\n') && !out.endsWith('\r') && out != kUtf8Mark) out.append(crlf);
  out.append('[' + encode(s) + ']' + crlf);
  out.append(encode(k) + '=' + encode(value) + crlf);
  return out;
}

std::optional<QString> iniProblem(const QByteArray& content) {
  if (content.contains('\0')) return QStringLiteral("contiene bytes nulos: no es un archivo de texto");
  IniText text(content);
  IniText::Line line;
  int number = 0;
  while (text.nextLine(&line)) {
    ++number;
    qsizetype b, e;
    text.trimmed(line, &b, &e);
    // Runs before comments are skipped, so their bytes are checked too. The cast to uchar keeps
    // bytes from 0x80 up from looking negative, and so less than 0x20, where char is signed.
    for (qsizetype i = line.start; i < line.end; ++i) {
      const uchar c = uchar(text.at(i));
      if (c < 0x20 && c != '\t') return QStringLiteral("la línea %1 tiene caracteres de control: no es texto").arg(number);
    }
    if (b == e || text.at(b) == ';' || text.at(b) == '#') continue;
    if (text.sectionName(b, e)) continue;
    qsizetype eq = b;
    while (eq < e && text.at(eq) != '=') ++eq;
    // A name is required but a value is not: "=x" is refused, "x=" passes.
    if (eq < e && eq > b) continue;
    return QStringLiteral("la línea %1 no es una sección, un comentario ni un par clave=valor").arg(number);
  }
  return std::nullopt;
}

// Uses the same section and name rules as scan. A repeated key is listed each time it appears, and
// a line without "=" counts as a key.
QStringList iniKeys(const QByteArray& content, const QString& section) {
  QStringList keys;
  IniText text(content);
  const QString wantSection = detail::trimBlanksAndTabs(section);
  bool inSection = false;
  IniText::Line line;
  while (text.nextLine(&line)) {
    qsizetype b, e;
    text.trimmed(line, &b, &e);
    if (b == e) continue;
    if (auto name = text.sectionName(b, e)) {
      if (inSection) break;
      inSection = sameName(*name, wantSection);
      continue;
    }
    if (!inSection || text.at(b) == ';') continue;
    qsizetype eq = b;
    while (eq < e && text.at(eq) != '=') ++eq;
    qsizetype nameEnd = eq;
    while (nameEnd > b && isBlank(text.at(nameEnd - 1))) --nameEnd;
    keys.append(text.decode(b, nameEnd));
  }
  return keys;
}

QString readIniValue(const QString& path, const QString& section, const QString& key, const QString& defaultValue,
                     VbError* error) {
  const std::optional<QByteArray> bytes = readSettingsFile(path, error);
  if (!bytes) return defaultValue;
  // A key present with an empty value gives the empty text, not defaultValue.
  return iniValue(*bytes, section, key).value_or(defaultValue);
}

bool writeIniValue(const QString& path, const QString& section, const QString& key, const QString& value, VbError* error) {
  return rewriteSettingsFile(
      path,
      [&](const QByteArray& content, bool, QString* why) -> std::optional<QByteArray> {
        // Never rewrite a file we could not read as INI text: what we do not
        // understand could be lost.
        if (auto problem = iniProblem(content)) {
          *why = *problem;
          return std::nullopt;
        }
        auto updated = withIniValue(content, section, key, value);
        if (!updated) *why = QStringLiteral("el valor o la clave no se pueden guardar tal cual");
        return updated;
      },
      error);
}

}  // namespace plat
