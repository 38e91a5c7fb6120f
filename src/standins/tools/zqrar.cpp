// The archiver stand-in as a program, with RAR's command lines and exit codes
// (see standins/archiver/archiver.h).
#include "standins/archiver/archiver.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  archiver::Options options;
  QString error;
  if (!archiver::parseCommandLine(app.arguments().mid(1), &options, &error)) {
    std::fprintf(stderr, "%s\nusage: zqrar a|x|e|t|l [switches] ARCHIVE [FILES...]\n", qPrintable(error));
    return archiver::kUsage;
  }
  return archiver::run(options, [](const QString& line) {
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
  });
}
