#pragma once
// A secret handed to this program in an environment variable, taken once:
// its value is read, overwritten in the process's own environment block
// (the memory /proc/<pid>/environ shows to the account and to root for
// the life of the process) and the variable removed, so neither a reader
// of that file nor a program started afterwards gets it.

#include <QString>

#include <optional>

namespace plat {

// The variable's value (nullopt when it is not set), wiped and removed.
std::optional<QString> TomarSecretoDelEntorno(const char* nombre);

}  // namespace plat
