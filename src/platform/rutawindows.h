#pragma once
// Windows paths as paths of this machine. The suite writes its paths the
// Windows way ("C:\Backups\X.BAK") into batch files, backup statements and
// archiver command lines; every program that reads one maps it here, the
// same way, so a path means one file whichever of them opens it.

#include <QString>

namespace plat {

// A leading drive ("C:", any ASCII letter) is dropped and every "\" becomes
// "/". Quotes and everything else are kept as they are; a path already
// written the Linux way comes back unchanged.
QString mapWindowsPath(const QString& windowsPath);

}  // namespace plat
