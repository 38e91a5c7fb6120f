#pragma once
// What every program this system starts gets in the child, between fork and
// exec (QProcess::setChildProcessModifier): only async-signal-safe calls.

#include <sys/types.h>

namespace plat {

// Ties the child to its parent: it is killed (SIGKILL) when the parent
// dies, and ends at once when the parent is already gone (`padre` is the
// parent's pid taken before the start). `grupoPropio`: a process group of
// its own, so a time limit ends what it started too. `mascara` >= 0 sets
// the child's umask (077: the files it creates are the account's alone).
void PrepararHijo(pid_t padre, bool grupoPropio, int mascara = -1);

}  // namespace plat
