#pragma once
// Probes of the machine and of the SQL Server behind DBPrincipal that the
// backup run reads. None keeps state; none shows anything.

#include "session/instancia.h"

#include <QString>

namespace engine {

// The system's version as "major.minor" with two decimals ("6.01", "10.00"),
// from the kernel release (uname); never empty.
QString VersionWindows();
// The same from a release text ("6.1.0-18-amd64" gives "6.01"); "0.00"
// when it holds no number.
QString VersionDeRelease(const QString& release);

// Version, edition and machine name of the SQL Server (SERVERPROPERTY).
// Each output is set only when the server gives a value for it; a closed
// connection or a failing query leaves all three as they were.
void DatosServidorSQL(QString& version, QString& edicion, QString& maquina);

// Logical name of the last file of dbo.sysfiles whose physical name ends in
// "LDF" (any case); empty when none. A failing query throws plat::LibError.
QString NombreLogicoLog();

// The database size text of sp_spaceused ("12.50 MB"); left as it was when
// it cannot be read.
void TamanioBase(QString& tamanio);

// The test for another running instance is the start-up's.
using session::InstanciaPrevia;

}  // namespace engine
