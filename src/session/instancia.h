#pragma once
// The test for another running copy of the program: a machine-wide lock
// file taken at the first test and held until the process ends. A lock left
// by a copy that is no longer running is taken over.

#include <QString>

namespace session {

// Where the lock lives: ZQ_INSTANCE_LOCK names the file; otherwise
// "zq-backup-instance.lock" in the system's temporary folder, which every
// user of the machine shares.
QString RutaBloqueoInstancia();

// True when another copy of this program already holds the lock. The first
// call takes the lock for this process (kept for the run); later calls give
// the same answer. ".exe" is appended to `nombreEjecutable` when it does not
// carry it (any letter case); the name plays no part in the test. Failing
// steps count as "no other copy", so a broken lock never blocks a start.
bool InstanciaPrevia(QString& nombreEjecutable);

// Releases the lock and forgets the answer (tests, and a clean end).
void LiberarInstancia();

}  // namespace session
