// Any line of a batch file is taken apart without a crash or a hang, and
// what comes out holds only text of the line (or of a variable's value).
#include "platform/cp1252.h"
#include "platform/rutawindows.h"
#include "standins/batch/batchline.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString line = plat::fromCp1252(reinterpret_cast<const char*>(data), qsizetype(size));
  const QString expanded = batch::expandVariables(line,
                                                  [](const QString& name) -> std::optional<QString> {
                                                    if (name == u"ORIG") return QStringLiteral("\"C:\\a b\\x.rar\" > y");
                                                    return std::nullopt;
                                                  },
                                                  {QStringLiteral("f.cmd"), QStringLiteral("uno")});
  const batch::ParsedLine p = batch::parseLine(expanded);
  // Nothing is invented: the command word and every redirection target come
  // from the expanded line.
  QString bare = expanded;
  bare.remove(u'"');
  if (p.commandUpper != u"ECHO." && !bare.contains(p.command)) abort();
  for (const batch::Redirection& r : p.redirections)
    if (r.target.isEmpty() || !bare.contains(r.target) || (r.handle != 1 && r.handle != 2)) abort();
  for (const QString& a : p.args) (void)plat::mapWindowsPath(a);
  (void)batch::splitArguments(line);
  return 0;
}
