#pragma once
// The small files that hold settings and keys (the installation settings
// ZQ_BACKUP.ini, RB774pz.INI, the password key), read and rewritten so that
// no file on the disk can hang, exhaust or corrupt the program:
//  - only regular files are read: a FIFO, a device or a folder is refused
//    with an error, never waited on (every open is non-blocking);
//  - a file larger than kSettingsFileLimit is refused, never loaded;
//  - a rewrite holds an exclusive lock on the file from the read to the
//    replacement, so parallel writers never lose each other's changes; the
//    new content replaces the old in one step (a reader sees the old file or
//    the new one, never half of it) and keeps the old file's mode;
//  - a full disk is reported as "Disk full" (61), not as a lock or access
//    problem.
// Errors are VbError values (75 for a file that is not a regular one or is
// too large, 53 missing, 70 no permission, 61 disk full, 57 other I/O) whose
// description names the file and the problem.

#include "platform/textfile.h"
#include "platform/vberror.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace plat {

// The largest settings or key file read (1 MiB: many times any real one).
inline constexpr qint64 kSettingsFileLimit = 1 << 20;

// The whole file. nullopt and *error when it is missing (53; *missing set
// when given), not a regular file, larger than `limit` or unreadable.
std::optional<QByteArray> readSettingsFile(const QString& path, VbError* error = nullptr, bool* missing = nullptr,
                                           qint64 limit = kSettingsFileLimit);

// The file's lines, read as readSettingsFile reads it (BASES.TXT, lists,
// column widths): decoded and split as plat::readLines does.
std::optional<QStringList> readSettingsLines(const QString& path, LineEnds ends, VbError* error = nullptr,
                                             TextEncoding encoding = TextEncoding::DetectUtf8Bom,
                                             qint64 limit = kSettingsFileLimit);

// What a rewrite makes of the current content: the new content, or nullopt
// (with *why set) to leave the file as it is. `exists` is false when there is
// no file yet (content is then empty).
using SettingsChange = std::function<std::optional<QByteArray>(const QByteArray& content, bool exists, QString* why)>;

// Reads the file, asks `change` for the new content and writes it, all under
// an exclusive lock that every other rewrite of the same file waits for (up
// to `waitMs`; then an error that says the file is locked). A missing file
// is created (mode 0666 less the umask) only when the change gives content.
// False with *error when the change refused (75 with its reason), the file
// could not be read as above or could not be written; the file is then left
// as it was.
bool rewriteSettingsFile(const QString& path, const SettingsChange& change, VbError* error = nullptr, int waitMs = 30000);

}  // namespace plat
