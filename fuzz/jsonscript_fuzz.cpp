// The JSON command script on any text, with every prompt answered by the
// scripted prompter: no crash, no hang; run-time errors of wrong kinds come
// back as exceptions and leave the nesting counter at rest.
#include "platform/prompts.h"
#include "platform/vberror.h"
#include "remote/cjsonscript.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static plat::ScopedScriptedPrompter prompts;
  prompts->clear();
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  remote::cJSONScript script;
  try {
    (void)script.Eval(text);
  } catch (const plat::VbException&) {
  }
  if (script.NivelAnidamiento() != 0) abort();
  return 0;
}
