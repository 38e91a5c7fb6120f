#pragma once
// The test for another running copy of the program: a lock on a file of the
// user's private temporary folder, taken at the first test and held until
// the process ends. The lock is the operating system's (flock): it goes
// with the process that held it, so a copy that ended, crashed or was killed
// never leaves a lock behind, and what the file holds plays no part.

#include <QString>

namespace session {

// Where the lock lives: ZQ_INSTANCE_LOCK names the file; otherwise
// "zq-backup-instance.lock" in the per-user temporary folder
// (plat::tempFolder, mode 0700, never shared with another account). Empty
// when there is no such folder.
QString RutaBloqueoInstancia();

// True when another copy of this program already holds the lock. The first
// call takes the lock for this process (kept for the run); later calls give
// the same answer. ".exe" is appended to `nombreEjecutable` when it does not
// carry it (any letter case); the name plays no part in the test. A lock
// file that is a link, not a regular file or another user's is never used
// (nobody else can stop our runs with a file of theirs): the refusal is said
// on stderr and counts as "no other copy", as does any other failing step,
// so a broken lock never blocks a start.
bool InstanciaPrevia(QString& nombreEjecutable);

// Releases the lock and forgets the answer (tests, and a clean end).
void LiberarInstancia();

}  // namespace session
