#pragma once
// Appending to the error log QXERR.LOG (in the per-user temporary folder,
// or the program folder's for the data layer), safely and within a size:
//  - the log is never opened through a link (O_NOFOLLOW) and must be a
//    regular file of ours, so a link planted under its name cannot make the
//    program write anywhere else; opening never blocks;
//  - when a line would take the log past `limit`, the log is first renamed
//    to "<name>.1" (replacing an older one) and a new log started, so the
//    log never grows without bound and both files keep the same format,
//    whole lines only;
//  - writers of parallel runs take an exclusive lock for each append.

#include "platform/vberror.h"

#include <QByteArray>
#include <QString>

namespace plat {

// Where a log rotates (1 MiB).
inline constexpr qint64 kErrorLogLimit = 1 << 20;

// Appends the bytes (one or more whole lines) to the log at `path`,
// creating it with mode 0600 when missing; an empty `bytes` only makes sure
// the log exists. False with *error when it cannot be written (an empty
// path, a link, not a regular file, another user's, a full disk: 61).
bool appendErrorLog(const QString& path, const QByteArray& bytes, VbError* error = nullptr, qint64 limit = kErrorLogLimit);

// The path the log is rotated to.
QString rotatedErrorLog(const QString& path);

}  // namespace plat
