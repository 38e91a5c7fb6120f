#pragma once
// The restore page's work: restoring a backup file into the database the
// main connection is on, over an existing database, or into a new one (which
// is then registered in BASES.TXT and gets its own login). Questions and
// reports go through the prompts; every statement runs on the main
// connection, switched to another server for the operation when the page
// names one and switched back afterwards on every path.

#include <QString>

#include <functional>

namespace console {

enum class TipoRestauracion { Origen, Existente, Nueva };

struct DatosRestauracion {
  QString archivo;  // the backup file
  TipoRestauracion tipo = TipoRestauracion::Origen;
  QString base;            // cboDataBase
  QString ubicacionDatos;  // UFD
  QString ubicacionLog;    // UFR
  QString servidor;        // txtServer
  QString usuario;         // TxtUsuario
  QString password;        // txtPassword
};

struct ServiciosRestauracion {
  // ExisteDB of the window (may register the database in BASES.TXT); when
  // false, `motivo` (may be null) may say why the database cannot be
  // reached, when that is not that it is missing.
  std::function<bool(QString* motivo)> existeDB;
  // After a new database: its login (returns the generated password).
  std::function<QString(const QString& base)> registrarUsuario;
  // Reload of the page's database list.
  std::function<void()> cargarCombo;
  // Busy pointer and run button while a new database is restored.
  std::function<void(bool ocupado)> ocupado;
};

// The result box text of a statement's error list (nothing to show for an
// empty list); `origen` chooses error text A (origin) or B.
QString TextoErroresRestauracion(bool origen);

// Runs the restore. True when a statement was sent and left no error.
bool Restaurar(const DatosRestauracion& d, const ServiciosRestauracion& s);

}  // namespace console
