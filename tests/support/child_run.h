#pragma once
// Runs one test again, alone, in a child process of the same test program,
// under conditions this process cannot or must not take on itself, so the
// test runs (and can fail) whoever starts the suite:
//
//   TEST(IniFile, X) {
//     if (!testsupport::runsHere(testsupport::Child::UnprivilegedAccount)) return;
//     ... the test ...
//   }
//
// runsHere() is true where the test's body is to run; in the parent it runs
// the child, reports its outcome as this test's (its whole output on a
// failure, and a child that skipped or ran nothing fails) and is false.
//
// - UnprivilegedAccount: file permissions bind. An ordinary account runs the
//   test in place; root runs it in a child that drops to `nobody` before the
//   test starts, with a private temporary and home folder of that account.
// - OwnMountNamespace: the test may mount (SmallDisk): a child in a mount
//   namespace of its own, inside a user namespace of its own for an ordinary
//   account (unshare(1)); its mounts vanish with it and nobody else sees them.

namespace testsupport {

enum class Child { UnprivilegedAccount, OwnMountNamespace, OtherAccounts };

bool runsHere(Child conditions);

// Called by the test programs' main() before anything else: in a child that
// is to run without privileges, drops them (aborts when it cannot).
void enterChildConditions();

}  // namespace testsupport
