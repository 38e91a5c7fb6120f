#pragma once
// Stored procedures that the suite's databases define and this program calls,
// as installable fixtures for the embedded server (tests, demo databases).
//
//   sp_insertaControl  central database: records a control event in
//                      CONTROL_BACKUP and hands out the sequence's id in
//                      @IdControl (OUTPUT) when it arrives as 0.
//   sp1_getCfg         application database: @Campo char(50) -> one row with
//                      Valor and ValorAux of TA_CONFIGURACION (no row for an
//                      unknown key).

#include "standins/sqlserver/engine.h"

namespace sqlsrv {

QStringList fixtureNames();
// The batches (no "GO") that install a fixture, in order; empty for an unknown name.
QStringList fixtureBatches(const QString& name);
// Runs the batches on the session's current database; the errors of every
// batch are collected.
BatchResult installFixture(Session& session, const QString& name);

}  // namespace sqlsrv
