#pragma once
// Where the program keeps its files.

#include <QString>

namespace plat {

// The program folder holds BASES.TXT, RB774pz.INI, consultas.vtq and the
// companion programs. It is the executable's folder unless ZQ_PROGRAM_DIR
// names another. No trailing separator.
QString programFolder();

// The per-user temporary folder (mode 0700), created on first use. ZQ_TEMP_DIR
// or the installation setting "Instalacion/CarpetaTemporal" names another
// base (platform/instalacion.h); otherwise the system temporary location is the base and
// the folder is "zq-backup-<uid>" inside it. A folder that is a link, or that
// another user owns, is never used: a fresh private one is made instead, so
// nobody can plant a file where the program writes. No trailing separator.
QString tempFolder();

// The running program's single-instance lock: ZQ_INSTANCE_LOCK names the
// file; otherwise "zq-backup-instance.lock" in tempFolder(). Empty when
// there is no such folder. The program and the batch interpreter's
// taskkill use the same file.
QString instanceLockPath();

// Creates the folder (and its parents) and tightens it to 0700. False when it
// cannot be made private.
bool makePrivateFolder(const QString& path);

}  // namespace plat
