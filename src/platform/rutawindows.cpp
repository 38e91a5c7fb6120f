/*
 * Works on the text alone, never checking the disk; "C:\Backups\X.BAK" becomes "/Backups/X.BAK".
 */
#include "platform/rutawindows.h"

namespace plat {

QString mapWindowsPath(const QString& windowsPath) {
  QString p = windowsPath;
  if (p.size() >= 2 && p.at(1) == u':' && p.at(0).isLetter() && p.at(0).unicode() < 128) p.remove(0, 2);
  p.replace(u'\\', u'/');
  return p;
}

}  // namespace plat
