// The unattended program's main without widgets: a QCoreApplication whose
// command line is the one the scheduler gives an unattended full run
// (the session start reads the program's own arguments), and the tests.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <vector>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QTemporaryDir runtime;
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid())
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
  // The session string as the scheduler writes it, split in words.
  char servidor[] = "@Server=LOCALHOST;", base[] = "@DbName=VENTAS;", usuario[] = "@usuario=VENTAS;",
       parametro[] = "@ParametroAdicional=|COMPLETO;", marca[] = "kest@";
  std::vector<char*> args{argv[0], servidor, base, usuario, parametro, marca};
  int n = int(args.size());
  QCoreApplication app(n, args.data());
  return RUN_ALL_TESTS();
}
