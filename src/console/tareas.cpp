/*
 * Registers the daily backup, and a separate verification task, by one of two routes. CargarTarea
 * picks the route from the executable's name and prepares the window's values. CrearTareaWindows
 * and CrearTareaVerificador write a task definition and a command file into the backup folder and
 * run that file through the EjecutorLotes service. ProgramarTareaAutomatica instead registers the
 * runner's task directly with the scheduler and then stores the row through the main connection.
 * It shows its own message boxes, while the other two return their text in ResultadoTarea for the
 * caller.
 */
#include "console/tareas.h"

#include "console/lotes.h"
#include "console/textos.h"
#include "data/db_dll.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/instalacion.h"
#include "platform/marvik.h"
#include "platform/prompts.h"
#include "platform/servicio.h"
#include "platform/textfile.h"
#include "platform/vb.h"
#include "session/estado.h"
#include "standins/scheduler/ordovan.h"
#include "standins/scheduler/programador.h"

#include <QFile>

namespace console {
namespace {

namespace vb = plat::vb;

const QString kTitulo = QStringLiteral("Backup automatico");

// What the operator should still do, added to a message.
QString conAviso(const QString& mensaje, const QString& aviso) {
  // A blank warning leaves the message as it was, and an empty message gives the warning alone,
  // without leading blank lines.
  if (aviso.trimmed().isEmpty()) return mensaje;
  return mensaje.isEmpty() ? aviso.trimmed() : mensaje + QStringLiteral("\r\n\r\n") + aviso.trimmed();
}

// Runs the command file; the outcome as the operator is told it, with the
// scheduler's warnings ("ADVERTENCIA: ...", lingering) after it.
ResultadoTarea correrLote(const QString& rutaCmd, const QString& exito) {
  const ResultadoLote r = plat::Service<EjecutorLotes>::get().Ejecutar(rutaCmd);
  // The interpreter never ran, so there is no output and the start error is the whole message.
  if (!r.iniciado) return {false, r.error};
  // A nonzero code means the task is not registered. The command file's own output is preferred as
  // the explanation, and the general text with the code is used when it printed nothing.
  if (r.codigo != 0) {
    const QString detalle = r.salida.trimmed();
    return {false, detalle.isEmpty()
                       ? QStringLiteral("El programador de tareas no registro la tarea (codigo %1).").arg(r.codigo)
                       : detalle};
  }
  QStringList avisos;
  // Lines are split at the line feed and trimmed, which also drops a carriage return. Of a
  // successful run's output, just the warnings reach the operator.
  for (const QString& linea : r.salida.split(QLatin1Char('\n')))
    if (linea.trimmed().startsWith(QStringLiteral("ADVERTENCIA:"))) avisos << linea.trimmed();
  return {true, conAviso(exito, avisos.join(QStringLiteral("\r\n")))};
}

// A scheduled run has none of this session's environment: what it needs to
// find the installation goes into the installation settings first.
bool fijarInstalacion(QString* error) {
  QString porque;
  // The callers stop when this fails, so no task is registered that could not find its
  // installation.
  if (plat::FijarUbicacionesInstalacion(&porque)) return true;
  *error = QStringLiteral("No se pudo guardar la ubicacion de la instalacion para la tarea programada: ") + porque;
  return false;
}

// Adds the path to the system's description, since the callers write several files. error must not
// be null.
bool escribir(const QString& ruta, const QStringList& lineas, QString* error) {
  plat::VbError e;
  if (plat::writeLines(ruta, lineas, &e)) return true;
  *error = e.description + QStringLiteral(": ") + ruta;
  return false;
}

}  // namespace

bool ModoTareaAutomatica(const QString& nombreEjecutable) {
  // Blanks around the name and its case do not matter: " zq_backup " matches, but "ZQ_BACKUP.EXE"
  // does not, because the extension is compared too.
  return vb::trim(nombreEjecutable).compare(QStringLiteral("ZQ_BACKUP"), Qt::CaseInsensitive) == 0;
}

CargaTarea CargarTarea(const QString& nombreEjecutable, const AjustesBackup& ajustes) {
  CargaTarea c;
  c.carpBck = ajustes.destino;
  const QString carpeta = plat::gLibFunciones().BarraFinal(plat::programFolder());
  c.automatica = ModoTareaAutomatica(nombreEjecutable);
  if (c.automatica) {
    c.parametros = ParametrosTareaAutomatica(false);
    c.nombre = QStringLiteral("BACKUP_DIARIO");
    // The trailing blank is part of the value in both modes; ProgramarTareaAutomatica trims it
    // before using the path.
    c.proceso = carpeta + QStringLiteral("ZQ_BACKUP.EXE ");
  } else {
    const data::DB_Dll& db = data::DBPrincipal();
    // When no parameters can be formed for this server and database, the field is left empty.
    c.parametros = ParametrosTarea(db.gServidor, db.gDBName).value_or(QString());
    c.nombre = vb::trim(nombreEjecutable);
    c.proceso = carpeta + vb::trim(nombreEjecutable) + QStringLiteral(".EXE ");
  }
  return c;
}

ResultadoTarea CrearTareaWindows(const QString& carpBck, const QString& nombre, const QString& proceso,
                                 const QString& parametros, const QString& horaTexto, const AplicarHora& aplicar) {
  const std::optional<QTime> hora = LeerHora(horaTexto);
  if (!hora) return {false, QStringLiteral("Corrija o ingrese una hora valida")};
  const QString f = plat::gLibFunciones().BarraFinal(carpBck);
  // Built before any file is written, so a name or folder that cannot go into a command file
  // leaves the backup folder as it was.
  const std::optional<QStringList> tareaCmd = TareaCmd(nombre, f + QStringLiteral("tarea.xml"));
  if (!tareaCmd)
    return {false,
            QStringLiteral("El nombre de la tarea o la carpeta no se pueden usar en un archivo de comandos: ") + nombre};
  QString error;
  if (!escribir(f + QStringLiteral("CerrarExe.CMD"), CerrarExeCmd(), &error)) return {false, error};
  // The old definition goes first; if the new one cannot be written, no earlier schedule is left
  // behind under that name.
  QFile::remove(f + QStringLiteral("tarea.xml"));
  DefinicionTarea d{plat::now().date(), *hora, f, proceso, parametros};
  plat::VbError e;
  if (!plat::writeText(f + QStringLiteral("tarea.xml"), TareaXml(d), &e)) return {false, e.description};
  // Called once the definition is on disk but before the scheduler has answered, so the main
  // window keeps the hour even if a later step fails.
  if (aplicar) aplicar(FormatoHora(*hora));
  if (!escribir(f + QStringLiteral("TAREA.CMD"), *tareaCmd, &error)) return {false, error};
  // Must come before the command file runs, because the task may start as soon as it is
  // registered.
  if (!fijarInstalacion(&error)) return {false, error};
  return correrLote(f + QStringLiteral("TAREA.CMD"),
                    QStringLiteral("PROCESO EJECUTADO, POR FAVOR VERIFIQUE DESDE EL PROGRAMADOR DE TAREAS DE "
                                   "WINDOWS, LA TAREA ") +
                        nombre);
}

bool EsAdministrador() {
  const data::SessionState& g = data::gSesion();
  // The session's flag settles it without a query; otherwise the user's row decides.
  if (g.gEsAdministrador) return true;
  // With no user name there is no row to look for, and the answer is no.
  if (vb::trim(g.gUsuarioSistema).isEmpty()) return false;
  data::DB_Dll& db = data::DBPrincipal();
  ado::Recordset rs = db.gCnn.Execute(QStringLiteral("SELECT ISNULL(ADMINISTRADOR, 0) AS ADMINISTRADOR FROM "
                                                     "TA_USUARIOS WHERE NOMBRE = ") +
                                      LiteralSql(g.gUsuarioSistema));
  if (rs.State() != ado::adStateOpen) return false;
  bool r = false;
  // A user without a row is not an administrator.
  if (!rs.Eof()) {
    const QVariant v = rs.value(QStringLiteral("ADMINISTRADOR"));
    // The column may arrive as text or as a number. Text is read as a boolean first and, if that
    // gives no answer, by its numeric value, where anything but zero means yes.
    r = v.typeId() == QMetaType::QString ? vb::toBool(v.toString()).value_or(vb::val(v.toString()) != 0)
                                         : v.toDouble() != 0.0;
  }
  rs.Close();
  return r;
}

bool TablasTareasInstaladas() {
  // OBJECT_ID with 'U' gives NULL unless a user table of that name exists, so OK is 1 only when
  // both tables are there.
  ado::Recordset rs = data::DBPrincipal().gCnn.Execute(
      QStringLiteral("SELECT CASE WHEN OBJECT_ID('dbo.TA_TAREAS_AUTOMATICAS','U') IS NOT NULL AND "
                     "OBJECT_ID('dbo.CONTROL_TAREAS_AUTOMATICAS','U') IS NOT NULL THEN 1 ELSE 0 END AS OK"));
  if (rs.State() != ado::adStateOpen) return false;
  const bool r = !rs.Eof() && rs.value(QStringLiteral("OK")).toInt() == 1;
  rs.Close();
  return r;
}

ResultadoTarea RegistrarEjecutorTareas(const QString& servidor, const QString& base, QTime hora) {
  // Both values end up in the task's command line, and the base also gives the task its name, so
  // an empty base is refused.
  if (!ValorLineaValido(servidor) || !ValorLineaValido(base) || base.isEmpty())
    return {false, QStringLiteral("El servidor o la base no se pueden pasar al ejecutor de tareas: ") + base};
  const QString ejecutor = EjecutorTareasAutomaticas();
  if (ejecutor.isEmpty())
    return {false, QStringLiteral("No se encuentra el ejecutor de tareas automaticas (zqordovan) junto al programa.")};
  QString error;
  // Saved before the task exists, as in CrearTareaWindows.
  if (!fijarInstalacion(&error)) return {false, error};
  programador::Tarea t;
  t.nombre = ordovan::NombreTareaOrdovan(base);
  t.inicio = hora;
  // Each row has its own limit; this one only keeps a hung runner from
  // blocking the next day.
  t.limiteSegundos = 23 * 3600;
  t.carpetaPrograma = plat::programFolder();
  // The arguments are given as separate items and LineaArgumentos makes the single line, so names
  // are not joined by hand here.
  t.acciones << programador::Accion{ejecutor, programador::LineaArgumentos(
                                                  {QStringLiteral("--servidor"), servidor, QStringLiteral("--base"), base})};
  const programador::Resultado r = programador::Programador(programador::Configuracion::DeInstalacion()).Crear(t);
  // On success mensaje is not an error but the scheduler's warning, which may be empty.
  return {r.ok, r.ok ? r.aviso : r.mensaje};
}

void EliminarTareaWindows(const QString& nombre) {
  // A blank name is ignored, so a window without a task name removes nothing.
  if (vb::trim(nombre).isEmpty()) return;
  // The result is dropped on purpose of the silent contract: a task that was not there is no
  // failure for the caller.
  programador::Programador(programador::Configuracion::DeInstalacion()).Eliminar(nombre);
}

ResultadoTarea ProgramarTareaAutomatica(const QString& proceso, const QString& horaTexto, bool completo,
                                        const QString& nombreTarea, const AplicarHora& aplicar) {
  // Both this check and the one for the tables come before any change. They show their own box and
  // return an empty result, so the caller has no second message to show.
  if (!EsAdministrador()) {
    plat::MsgBox(QStringLiteral("Solo un usuario administrador puede habilitar tareas automaticas."), plat::vbExclamation,
                 kTitulo);
    return {};
  }
  if (!TablasTareasInstaladas()) {
    plat::MsgBox(QStringLiteral("No estan instaladas las tablas de tareas automaticas en esta base.\r\nEjecute "
                                "SQL\\TareasAutomaticas.sql antes de programar el backup."),
                 plat::vbExclamation, kTitulo);
    return {};
  }
  // Shows the reason and returns an unregistered result with no text, which keeps the failure from
  // being reported twice.
  auto fallo = [](const QString& descripcion) {
    plat::MsgBox(QStringLiteral("No se pudo programar el backup en Ordovan:\r\n") + descripcion, plat::vbCritical, kTitulo);
    return ResultadoTarea{};
  };
  // Removes the blank that CargarTarea leaves after ".EXE", so the row holds a plain path and the
  // folder is taken from it.
  const QString ejecutable = vb::trim(proceso);
  const std::optional<QTime> hora = LeerHora(horaTexto);
  if (!hora) return fallo(QStringLiteral("La hora no es valida: ") + horaTexto);
  if (aplicar) aplicar(FormatoHora(*hora));
  // The hour, the program and this computer's name travel together in the row; completo decides
  // the parameters stored with it.
  FilaTareaDiaria fila{ejecutable, ParametrosTareaAutomatica(completo), CarpetaDeRuta(ejecutable), *hora,
                       plat::gLibSistema().NombrePC()};
  data::DB_Dll& db = data::DBPrincipal();
  // Nothing outside reads the row on this system: the runner stand-in's
  // daily task does. It is registered (or moved) first, so that a row is
  // never enabled at an hour nothing will run it.
  const ResultadoTarea ejecutor = RegistrarEjecutorTareas(db.gServidor, db.gDBName, *hora);
  if (!ejecutor.registrada) return fallo(ejecutor.mensaje);
  db.gCnn.Execute(SentenciaTareaDiaria(fila));
  // Read straight after the statement, before anything else uses the connection.
  if (db.gCnn.lastError().number != 0) return fallo(db.gCnn.lastError().description);
  // The earlier tasks are removed only after the row is stored, so a failure above leaves the
  // previous schedule working. For a database VENTAS the names tried are the given one, KestBCK
  // and KestBCK_VENTAS.
  EliminarTareaWindows(nombreTarea);
  EliminarTareaWindows(QStringLiteral("KestBCK"));
  EliminarTareaWindows(QStringLiteral("KestBCK_") + db.gDBName);
  const QString mensaje = QStringLiteral("El backup quedo programado en Ordovan para ejecutarse diariamente a las ") +
                          FormatoHora(*hora) +
                          QStringLiteral(".\r\n\r\nSe intento retirar la tarea anterior de Windows. Ordovan debe "
                                         "permanecer activo.");
  // The runner's registration may have succeeded with a warning, which is added below the
  // confirmation.
  plat::MsgBox(conAviso(mensaje, ejecutor.mensaje), plat::vbInformation, kTitulo);
  // The text is empty because the box above has already told the operator.
  return {true, QString()};
}

ResultadoTarea CrearTareaVerificador(const QString& carpBck, const QString& horaTexto) {
  const std::optional<QTime> hora = LeerHora(horaTexto);
  if (!hora) return {false, QStringLiteral("Corrija o ingrese una hora valida")};
  const QString f = plat::gLibFunciones().BarraFinal(carpBck);
  const data::DB_Dll& db = data::DBPrincipal();
  // The definition takes the server and database from the main connection as it stands now; a
  // later change of database does not alter the task.
  const auto xml = TareaVerificarXml(plat::now().date(), *hora, plat::gLibFunciones().BarraFinal(plat::programFolder()),
                                     db.gServidor, db.gDBName);
  const auto cmd = TareaVerificarCmd(f + QStringLiteral("tareaVerificar.xml"));
  // Both texts are checked before the old definition is removed, so values that cannot be used
  // leave the files untouched.
  if (!xml || !cmd) return {false, QStringLiteral("La base, el servidor o la carpeta no se pueden usar en la tarea")};
  QFile::remove(f + QStringLiteral("tareaVerificar.xml"));
  plat::VbError e;
  if (!plat::writeText(f + QStringLiteral("tareaVerificar.xml"), *xml, &e)) return {false, e.description};
  QString error;
  if (!escribir(f + QStringLiteral("TAREAVerificar.CMD"), *cmd, &error)) return {false, error};
  // The success text is empty, so after a good run the message holds the scheduler's warnings or
  // nothing.
  return correrLote(f + QStringLiteral("TAREAVerificar.CMD"), QString());
}

}  // namespace console
