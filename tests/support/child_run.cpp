/*
 * Starts the running test program again with a filter that selects the current test, and turns the
 * child's exit status and output into a pass or failure of the parent's test. The ZQ_TEST_CHILD
 * variable carries the requested condition to the child: runsHere() reads it to run the body there
 * instead of starting yet another process, and enterChildConditions() reads it to give up root.
 * The second has to run before the tests, since runsHere() changes no ids itself.
 */
#include "support/child_run.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace testsupport {
namespace {

constexpr const char* kVariable = "ZQ_TEST_CHILD";
constexpr const char* kUnprivileged = "sin-privilegios";
constexpr const char* kMounts = "montajes";
constexpr const char* kOtherAccounts = "otras-cuentas";

// The defaults stay in force when the system has no account called nobody.
struct Account {
  uid_t uid = 65534;
  gid_t gid = 65534;
};

Account unprivilegedAccount() {
  Account a;
  if (const passwd* pw = ::getpwnam("nobody")) {
    a.uid = pw->pw_uid;
    a.gid = pw->pw_gid;
  }
  return a;
}

// Suite and test joined with a dot as the filter expects, such as IniFile.X; empty when no test is
// running.
QString currentTestName() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return info ? QString::fromUtf8(info->test_suite_name()) + u'.' + QString::fromUtf8(info->name()) : QString();
}

// Runs program with arguments and the environment, and reports the child's
// outcome as the current test's.
void runChild(const QString& program, QStringList arguments, const QProcessEnvironment& env) {
  const QString name = currentTestName();
  // Colour codes would split the "[  PASSED  ] 1 test." text that is searched for below.
  arguments << QStringLiteral("--gtest_filter=") + name << QStringLiteral("--gtest_color=no");
  QProcess p;
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, arguments);
  if (!p.waitForStarted()) {
    ADD_FAILURE() << "the child for " << name.toStdString() << " did not start: " << p.errorString().toStdString();
    return;
  }
  p.waitForFinished(280000);
  const QByteArray output = p.readAll();
  // Exit code 0 alone proves little: a filter that matches nothing also exits with 0, but reports
  // 0 tests passed.
  const bool passed = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 &&
                      output.contains("[  PASSED  ] 1 test.") && !output.contains("[  SKIPPED ]");
  if (!passed)
    ADD_FAILURE() << "in a child process (" << program.toStdString() << " " << arguments.join(u' ').toStdString()
                  << "), exit code " << p.exitCode() << ":\n"
                  << output.toStdString();
}

// The account has a range of subordinate user and group ids and the helper
// that maps them into a user namespace is there.
bool hasSubordinateIds() {
  if (!QFile::exists(QStringLiteral("/usr/bin/newuidmap")) || !QFile::exists(QStringLiteral("/usr/bin/newgidmap")))
    return false;
  const passwd* pw = ::getpwuid(::geteuid());
  const group* gr = ::getgrgid(::getegid());
  // Looks for a name:start:count line whose first part is the name or the numeric id and whose
  // count is at least 65536: user:100000:65536 is accepted, user:100000:1000 is not. An unreadable
  // file counts as no range.
  const auto listed = [](const char* file, const QByteArray& name, unsigned id) {
    QFile f(QString::fromLatin1(file));
    if (!f.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : f.readAll().split('\n')) {
      const QList<QByteArray> parts = line.trimmed().split(':');
      if (parts.size() == 3 && (parts[0] == name || parts[0] == QByteArray::number(id)) && parts[2].toLongLong() >= 65536)
        return true;
    }
    return false;
  };
  return pw && gr && listed("/etc/subuid", pw->pw_name, pw->pw_uid) && listed("/etc/subgid", gr->gr_name, gr->gr_gid);
}

}  // namespace

bool runsHere(Child conditions) {
  const QByteArray inChild = qgetenv(kVariable);
  const QString self = QCoreApplication::applicationFilePath();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("XDG_RUNTIME_DIR"));  // the parent's private one; the child makes its own
  switch (conditions) {
    case Child::UnprivilegedAccount: {
      if (inChild == kUnprivileged || ::geteuid() != 0) return true;
      // The child's own temporary and home folder, the only ones it may write.
      QTemporaryDir home;
      const Account a = unprivilegedAccount();
      // The new folder belongs to root and is closed to others, so it is handed to the account the
      // child will switch to. It is removed when home goes out of scope, after runChild() has
      // finished with the child.
      if (!home.isValid() || ::chown(QFile::encodeName(home.path()).constData(), a.uid, a.gid) != 0) {
        ADD_FAILURE() << "no folder for the unprivileged child";
        return false;
      }
      env.insert(QString::fromLatin1(kVariable), QString::fromLatin1(kUnprivileged));
      env.insert(QStringLiteral("TMPDIR"), home.path());
      env.insert(QStringLiteral("HOME"), home.path());
      runChild(self, {}, env);
      return false;
    }
    case Child::OwnMountNamespace: {
      if (inChild == kMounts) return true;
      env.insert(QString::fromLatin1(kVariable), QString::fromLatin1(kMounts));
      QStringList unshare;
      // Root may make a mount namespace as it is; an ordinary account makes a
      // user namespace first, in which it holds the right to mount.
      if (::geteuid() != 0) unshare << QStringLiteral("--user") << QStringLiteral("--map-root-user");
      // The -- ends unshare's own options, so the --gtest flags that runChild() appends reach the
      // test program.
      unshare << QStringLiteral("--mount") << QStringLiteral("--") << self;
      runChild(QStringLiteral("unshare"), unshare, env);
      return false;
    }
    case Child::OtherAccounts: {
      // Root, and an account without id ranges to map, run the body in place, so a test can't take
      // a true result as proof of being in a user namespace.
      if (inChild == kOtherAccounts || ::geteuid() == 0 || !hasSubordinateIds()) return true;
      env.insert(QString::fromLatin1(kVariable), QString::fromLatin1(kOtherAccounts));
      runChild(QStringLiteral("unshare"),
               {QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--map-users=auto"),
                QStringLiteral("--map-groups=auto"), QStringLiteral("--"), self},
               env);
      return false;
    }
  }
  return false;
}

void enterChildConditions() {
  if (qgetenv(kVariable) != kUnprivileged || ::geteuid() != 0) return;
  const Account a = unprivilegedAccount();
  // Groups go first and the user id last, because a process that has given up user id 0 may no
  // longer change its groups. Setting the real, effective and saved ids together leaves no way
  // back to root.
  if (::setgroups(0, nullptr) != 0 || ::setresgid(a.gid, a.gid, a.gid) != 0 || ::setresuid(a.uid, a.uid, a.uid) != 0 ||
      ::geteuid() == 0) {
    // Aborting gives an abnormal exit, which the parent reports as a failure, instead of letting
    // the test run as root.
    std::fprintf(stderr, "the test child could not drop to an unprivileged account\n");
    std::abort();
  }
}

}  // namespace testsupport
