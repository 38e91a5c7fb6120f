#include "platform/rutawindows.h"

#include <gtest/gtest.h>

namespace {

TEST(RutaWindows, WindowsPathsMapToThisMachine) {
  struct Case {
    const char* given;
    const char* mapped;
  };
  const Case cases[] = {
      {"C:\\Backups\\X.BAK", "/Backups/X.BAK"},
      {"d:rel\\x", "rel/x"},
      {"/srv/bck/X.BAK", "/srv/bck/X.BAK"},
      {"SISTEMA.RAR", "SISTEMA.RAR"},
      {"\"C:\\a b\\c\"", "\"C:/a b/c\""},  // quotes are the caller's
      {"1:\\x", "1:/x"},                    // no drive letter
      {"\xC3\x91:\\x", "\xC3\x91:/x"},      // a letter, but not a drive's
  };
  for (const Case& c : cases)
    EXPECT_EQ(plat::mapWindowsPath(QString::fromUtf8(c.given)), QString::fromUtf8(c.mapped)) << c.given;
}

}  // namespace
