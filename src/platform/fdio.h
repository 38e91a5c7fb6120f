#pragma once
// Moving a whole stretch of bytes through a file descriptor: the loops that
// go on after a signal and after a short transfer, written once. Each call
// is true only when all `n` bytes moved; false on an error (errno says
// which) or when a read meets the end of the file first.

#include <QtGlobal>

namespace plat {

// Writes at the descriptor's current position.
bool writeAll(int fd, const char* data, qint64 n);
// Reads or writes at offset `at`, leaving the descriptor's position alone.
bool preadAll(int fd, char* out, qint64 n, qint64 at);
bool pwriteAll(int fd, const char* data, qint64 n, qint64 at);

}  // namespace plat
