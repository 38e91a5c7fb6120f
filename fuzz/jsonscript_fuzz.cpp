// The JSON command script on any text, with every prompt answered by the
// safe default: no crash, no hang; run-time errors of wrong kinds come
// back as exceptions and leave the nesting counter at rest.
#include "platform/prompts.h"
#include "platform/vberror.h"
#include "remote/cjsonscript.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Answers every prompt at once with its safe default, writing nothing.
class Silencio final : public plat::Prompter {
 public:
  int messageBox(const QString&, int style, const QString&) override { return plat::safeDefaultAnswer(style); }
  std::optional<QString> inputBox(const QString&, const QString&, const QString& d) override { return d; }
  int runDialog(QObject&, int safeDefault, const QString&) override { return safeDefault; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Silencio silencio;
  static plat::ScopedPrompter prompts(silencio);
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  remote::cJSONScript script;
  try {
    (void)script.Eval(text);
  } catch (const plat::VbException&) {
  }
  if (script.NivelAnidamiento() != 0) abort();
  return 0;
}
