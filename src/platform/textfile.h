#pragma once
// Text files as the suite keeps them: Windows-1252 bytes, CR LF line ends on
// write; on read, the line ends that each reader accepts (see LineEnds).
//
// Errors come back as VbError values with the language's file error numbers
// (53 "File not found", 76 "Path not found", 70 "Permission denied",
// 61 "Disk full" when the volume has no room left, 57 other write failures,
// 75 "Path/File access error"), ready for the error dialog. The paths given
// are used exactly; find existing files without regard to case with
// platform/filefinder.h first.

#include "platform/vberror.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace plat {

// Which characters end a line when text is split into lines.
enum class LineEnds {
  // Only CR LF; a lone CR or LF stays in the line's text. For readers that
  // split a whole file at CR LF.
  CrLf,
  // CR LF or a lone CR (the language's line-by-line reading); a lone LF
  // stays in the line's text.
  CrLfOrCr,
  // CR LF, a lone CR or a lone LF, for files that may have been edited on
  // Linux.
  Any,
};

// How file bytes become text.
enum class TextEncoding {
  // Windows-1252, byte for byte; a UTF-8 byte-order mark stays in the text
  // as the three characters "ï»¿" (readers that strip it themselves).
  Cp1252,
  // Bytes that start with EF BB BF and are valid UTF-8 after them are UTF-8
  // (the mark is dropped); anything else is Windows-1252 as above.
  DetectUtf8Bom,
};

// Decodes file bytes as `encoding` says.
QString decodeText(const QByteArray& bytes, TextEncoding encoding = TextEncoding::DetectUtf8Bom);

// Splits text into lines, removing the line ends. Text after the last line
// end is one more line when it is not empty, so "" gives no line, "a" and
// "a\r\n" give {"a"}, "a\r\nb" gives {"a", "b"} and "\r\n" gives {""}.
// Joining the result, each line followed by CR LF, and splitting again with
// the same LineEnds gives the same lines.
QStringList splitLines(QStringView text, LineEnds ends);

// The whole file as bytes. nullopt and *error set when it cannot be read.
std::optional<QByteArray> readBytes(const QString& path, VbError* error = nullptr);

// The whole file as text.
std::optional<QString> readText(const QString& path, VbError* error = nullptr,
                                TextEncoding encoding = TextEncoding::DetectUtf8Bom);

// The file's lines (readText, then splitLines). A missing file is error 53.
std::optional<QStringList> readLines(const QString& path, LineEnds ends, VbError* error = nullptr,
                                     TextEncoding encoding = TextEncoding::DetectUtf8Bom);

// The lines as Windows-1252 bytes, each followed by CR LF (the last one too).
// Characters outside the code page become "?".
QByteArray encodeLines(const QStringList& lines);

// Replaces the file with `bytes` in one step (QSaveFile: a reader never sees
// a half-written file; on failure the old file stays). Where the folder is
// not writable but the file is, the file is rewritten in place. The folder
// must exist (error 76 otherwise). `permissions`, when given, is the mode of
// the new file, set before any byte is written (whatever the umask and the
// old file's mode); otherwise a new file gets 0666 less the umask and a
// replaced one keeps its mode.
bool writeBytesAtomically(const QString& path, const QByteArray& bytes, VbError* error = nullptr,
                          std::optional<QFileDevice::Permissions> permissions = std::nullopt);

// Replaces the file with the text as Windows-1252, line ends as they stand.
bool writeText(const QString& path, const QString& text, VbError* error = nullptr);

// Replaces the file with the lines, each ended by CR LF (encodeLines).
bool writeLines(const QString& path, const QStringList& lines, VbError* error = nullptr);

// Appends bytes to the file, creating it when missing.
bool appendBytes(const QString& path, const QByteArray& bytes, VbError* error = nullptr);

// Appends the text as Windows-1252, line ends as they stand.
bool appendText(const QString& path, const QString& text, VbError* error = nullptr);

// Appends one line followed by CR LF.
bool appendLine(const QString& path, const QString& line, VbError* error = nullptr);

}  // namespace plat
