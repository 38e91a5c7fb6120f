/*
 * Repeats write, pread or pwrite until the whole count has moved, advancing by what each call
 * reports. A false result can follow a partial transfer, and a count of zero succeeds without a
 * system call.
 */
#include "platform/fdio.h"

#include <unistd.h>

#include <cerrno>

namespace plat {

bool writeAll(int fd, const char* data, qint64 n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, size_t(n));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= w;
  }
  return true;
}

bool preadAll(int fd, char* out, qint64 n, qint64 at) {
  while (n > 0) {
    const ssize_t r = ::pread(fd, out, size_t(n), off_t(at));
    if (r < 0 && errno == EINTR) continue;
    // Zero means end of file, which does not set errno.
    if (r <= 0) return false;
    out += r;
    n -= r;
    at += r;
  }
  return true;
}

bool pwriteAll(int fd, const char* data, qint64 n, qint64 at) {
  while (n > 0) {
    const ssize_t w = ::pwrite(fd, data, size_t(n), off_t(at));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= w;
    at += w;
  }
  return true;
}

}  // namespace plat
