#pragma once
// The suite's INI files, read and written with the rules of the Windows
// profile-string calls that the suite's other programs use on the same files:
//  - section and key names are compared without regard to letter case, and
//    the blanks around the names asked for and found are ignored;
//  - the first matching section, and in it the first matching key, wins;
//  - values are trimmed of blanks, and one pair of matching double or single
//    quotes around the whole value is removed;
//  - a section name may hold any character but a line break ("|" included);
//  - lines whose first non-blank character is ";" are comments;
//  - text is Windows-1252 (UTF-8 when the file starts with a UTF-8 mark);
//  - CR LF, lone CR and lone LF all end a line.
// Writing one value keeps every other byte of the file: only the line of
// that key is replaced, or one line (or one new section) is added, with CR LF.

#include "platform/vberror.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace plat {

// The value of the key in the INI text, nullopt when the section or the key
// is absent. A key line without "=" has an empty value.
std::optional<QString> iniValue(const QByteArray& content, const QString& section, const QString& key);

// The INI text with the key set to the value; nullopt when the names or the
// value cannot be stored so that they read back the same: an empty key, a
// line break anywhere, "=" in the key, a key starting with "[" or ";", or a
// character the file's encoding lacks.
std::optional<QByteArray> withIniValue(const QByteArray& content, const QString& section, const QString& key,
                                       const QString& value);

// What keeps the text from being rewritten safely, nullopt when nothing
// does: every non-blank line must be a comment (";" or "#"), a section
// header or a "key=value" pair with a name, and no line holds a control
// character other than a tab (nor NUL).
// Rewriters refuse text with a problem rather than lose what they do not
// understand.
std::optional<QString> iniProblem(const QByteArray& content);

// The key names of the first matching section, in file order (comments
// left out), as written.
QStringList iniKeys(const QByteArray& content, const QString& section);

// The value stored in the file, or defaultValue when the file, the section
// or the key is missing, or the file cannot be read (a settings file only:
// see platform/settingsfile.h; *error says why).
QString readIniValue(const QString& path, const QString& section, const QString& key, const QString& defaultValue,
                     VbError* error = nullptr);

// Stores the value, creating the file (and the section) when missing, under
// the file's exclusive lock, replacing it atomically (rewriteSettingsFile).
// False when the value cannot be stored (see withIniValue), the file has an
// iniProblem, or it cannot be read or written; the file is then left as it
// was and *error says why.
bool writeIniValue(const QString& path, const QString& section, const QString& key, const QString& value,
                   VbError* error = nullptr);

}  // namespace plat
