// Shared main of every test program: a QApplication on the offscreen
// platform, so windows can be built, clicked and typed into without a display.

#include <gtest/gtest.h>

#include "support/child_run.h"

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char** argv) {
  testsupport::enterChildConditions();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The build lists the tests without a login session: give Qt a private
  // runtime folder (0700, removed at the end) instead of its warning.
  QTemporaryDir runtime;
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid())
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
