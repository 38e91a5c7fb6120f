#include "engine/backup.h"

#include "engine/ajustesbackup.h"
#include "engine/cfindfiles.h"
#include "engine/control.h"
#include "engine/decision.h"
#include "engine/empaque.h"
#include "engine/entrega.h"
#include "engine/generadores.h"
#include "engine/informe.h"
#include "engine/rutinas.h"
#include "engine/sondas.h"

#include "data/db_dll.h"
#include "data/session_state.h"
#include "platform/clock.h"
#include "platform/filefinder.h"
#include "platform/finprograma.h"
#include "platform/folders.h"
#include "platform/instalacion.h"
#include "platform/marvik.h"
#include "platform/prompts.h"
#include "platform/servicio.h"
#include "platform/sinenlaces.h"
#include "platform/textfile.h"
#include "platform/valorgenerado.h"
#include "session/credenciales.h"
#include "session/fileutil.h"
#include "session/avisos.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <optional>

#include <unistd.h>

namespace engine {

namespace {

std::unique_ptr<cFindFiles>& buscador() {
  static std::unique_ptr<cFindFiles> b;
  return b;
}

// The progress splash of the run, through the operator windows.
class Splash {
 public:
  void mostrar() {
    session::avisos().SplashBackupMostrar();
    visible_ = true;
  }
  void textos(const QString& t, const QString& e, const QString& m) {
    if (visible_) session::avisos().SplashBackupTextos(t, e, m);
  }
  void ocultar() {
    if (visible_) session::avisos().SplashBackupOcultar();
    visible_ = false;
  }

 private:
  bool visible_ = false;
};

const QString kTitulo = QStringLiteral("Ejecutando Bck Automatico");
const QString kEspere = QStringLiteral("Espere por favor");
const QString kSinBase = QStringLiteral("porque no hay una copia de seguridad de la base de datos actual");

struct Corrida {
  AjustesBackup ajustes;  // read once, before the run
  QString carpeta, carpetaTrabajo, nombre, tipo, sufijo, resultadoLog, logCliente, batch;
  bool mostrarSplash = false, comprime = false, compresionServidor = false, copiaNube = false;
  QString version, edicion, maquina, tamanio;
  double cLibre = 0, cTotal = 0, dLibre = 0, dTotal = 0;
  QString codigoCliente;
  qint32 idControl = 0;
  ResultadoBackup resultado;        // what the run gives back
  QStringList sinEmpaquetar;        // ".bak" files the packing left as they were
  QStringList motivosEmpaque;       // why, one for each of them
  QString falloNube;                // why the cloud copy did not happen (empty: it did)
  QStringList avisos;               // what of the run was left out, and why
  QString sinIniciar;               // why the backup batch could not be started
  QString estadisticas;             // the statistics database's name
  QStringList volumenesAnteriores;  // archives of the previous full (".rar", volumes), moved aside
  QStringList subidasViejas;        // names of an earlier full set the file service still holds
  QStringList porFtp;               // archives the FTP fallback delivered
  QString motivoFtp;                // why the file service did not take them
  bool entregado = false;           // the database's own archive left the server as configured
  bool copiaNubePedida = false;
  // The batch was to pack the system folder (SISTEMA.RAR), which one, and
  // whether a whole archive of it is there to copy and upload.
  bool sistemaEnLote = false, sistemaHecho = false;
  QString carpetaSistema;
  QString nube;                 // the cloud folder, ending in a separator
  // The batch file being run, open as it was written: the interpreter
  // reads these very bytes, never the name again.
  int descriptorBatch = -1;
  QStringList volumenesNuevos;  // the volumes of the new archive (empty: one ".RAR")
  Splash splash;

  bool completo() const { return tipo == kCompleto; }
  // The system databases and the system folder count for full backups only.
  bool incluirDbMaestras() const { return completo() && ajustes.bdMaestras; }
  bool incluirSistema() const { return completo() && ajustes.incluirSistema; }
  QString en(const QString& nombreArchivo) const {
    const QString f = plat::findFile(carpeta, nombreArchivo);
    return f.isEmpty() ? QDir(carpeta).filePath(nombreArchivo) : f;
  }
  void textos(const QString& estado) {
    if (mostrarSplash) splash.textos(kTitulo, estado, kEspere);
  }
};

// A file the run generates, the account's alone whatever the umask, never
// written through a link. The reason when it could not be written.
std::optional<QString> EscribirPrivado(const QString& ruta, const QByteArray& bytes, int* abierto = nullptr) {
  QString por;
  if (plat::EscribirSinEnlaces(ruta, bytes, &por, abierto)) return std::nullopt;
  return QStringLiteral("No se pudo escribir ") + por;
}

void cerrarBatch(Corrida& c) {
  if (c.descriptorBatch >= 0) ::close(c.descriptorBatch);
  c.descriptorBatch = -1;
}

// A value the generated files cannot take: nothing is written or run, and
// the state says why (the failure branch then reports the run).
void NoGenerar(const QString& problema) {
  GrabarEstadoBackup(QStringLiteral("ERROR"), problema);
  plat::MsgBox(problema, plat::vbCritical, QStringLiteral("Atencion"));
}

// The system folder is packed with its subfolders and sent off the machine:
// it must not hold the key that opens the stored passwords (whatever its
// name), nor installation settings that hold them encoded under a name the
// packing takes, wherever those are (a folder above them counts, as the
// archiver recurses). The settings file's own name is none the packing
// takes, so the program folder itself can be packed.
// A name the system archive takes.
bool delSistema(const QString& nombre) {
  static const QStringList patrones = PatronesSistema();
  for (const QString& p : patrones)
    if (plat::matchesWildcard(nombre, p)) return true;
  return false;
}

std::optional<QString> sistemaConSecretos(const QString& carpetaSistema) {
  QString sistema = QFileInfo(carpetaSistema).canonicalFilePath();
  if (sistema.isEmpty()) return std::nullopt;  // nothing there to pack
  if (!sistema.endsWith(u'/')) sistema += u'/';
  for (const auto& [archivo, siempre] : {std::pair{plat::passwordKeyFile(), true}, std::pair{plat::RutaInstalacion(), false}}) {
    const QFileInfo fi(archivo);
    QString real = QFileInfo(fi.absolutePath()).canonicalFilePath();
    if (real.isEmpty() || !(siempre || delSistema(fi.fileName()))) continue;
    real += u'/' + fi.fileName();
    if (real.startsWith(sistema))
      return QStringLiteral("la carpeta del sistema (CARPETA_SISTEMA) ") + carpetaSistema +
             QStringLiteral(" contiene ") + archivo +
             QStringLiteral(", que no debe salir del equipo: no se empaqueta el sistema");
  }
  return std::nullopt;
}

// The values of this run that reach its generated files: the first problem.
std::optional<QString> problemaDeValores(const Corrida& c, const data::DB_Dll& db) {
  DatosScript s;
  s.carpeta = c.carpeta;
  s.nombre = c.nombre;
  s.base = db.gDBName;
  if (auto p = ProblemaDatos(s)) return p;
  DatosBatch b;
  b.servidor = db.gServidor;
  return ProblemaDatos(b);
}

double gigas(double bytes) { return GigasDeBytes(bytes); }

// The database's own backup file was not packed: it has no archive to
// deliver.
bool baseSinEmpaquetar(const Corrida& c) {
  const QString bak = c.nombre + u'_' + c.sufijo + QStringLiteral(".bak");
  for (const QString& n : c.sinEmpaquetar)
    if (n.compare(bak, Qt::CaseInsensitive) == 0 ||
        n.compare(c.nombre.trimmed() + u'_' + c.sufijo + QStringLiteral(".bak"), Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

bool sinEmpaquetar(const Corrida& c, const QString& base) {
  for (const QString& n : c.sinEmpaquetar)
    if (n.compare(base + QStringLiteral(".bak"), Qt::CaseInsensitive) == 0) return true;
  return false;
}

// The backup name's files of this pass that a new backup would otherwise
// add to: removed before the server writes them.
void quitarMismoNombre(const Corrida& c) {
  const QString base = c.nombre.trimmed() + u'_' + c.sufijo;
  QStringList patrones{base + QStringLiteral(".bak")};
  if (c.comprime) patrones << base + QStringLiteral(".rar") << base + QStringLiteral(".part*.rar");
  for (const QString& p : patrones)
    for (const QString& n : plat::listFolder(c.carpeta, p)) plat::BorrarArchivoComun(QDir(c.carpeta).filePath(n));
}

// Something the run could not do without stopping for it: in its result
// and in the error log, so an unattended run leaves it on record.
void incidencia(Corrida& c, const QString& texto) {
  // (a restarted pass finds the same again)
  if (!c.resultado.incidencias.contains(texto)) c.resultado.incidencias << texto;
  plat::RegistrarEnLogErrores(QStringLiteral("EjecutarBackupBase"), texto);
}

// Some file of the system folder is one the system archive takes (the
// archiver looks in its subfolders too).
bool hayArchivosSistema(const QString& carpeta) {
  QDirIterator it(carpeta, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext())
    if (delSistema(QFileInfo(it.next()).fileName())) return true;
  return false;
}

// The system archive the batch was to pack: a whole one is copied and
// uploaded; otherwise nothing of it is, the copies made before stay, and
// the outcome says why.
void revisarSistema(Corrida& c) {
  if (!c.sistemaEnLote || !c.sinIniciar.isEmpty()) return;
  const QString sistema = plat::findFile(c.carpeta, QStringLiteral("SISTEMA.RAR"));
  c.sistemaHecho = !sistema.isEmpty() && QFileInfo(sistema).size() > 0;
  if (c.sistemaHecho) return;
  if (!sistema.isEmpty()) plat::BorrarArchivoComun(sistema);
  c.avisos << (hayArchivosSistema(c.carpetaSistema)
                   ? QStringLiteral("fallo el empaquetado de SISTEMA.RAR (no se entrego; quedan las copias anteriores)")
                   : QStringLiteral("no se hizo el archivo del sistema (SISTEMA.RAR): ningun archivo de ") +
                         c.carpetaSistema + QStringLiteral(" coincide con SISTEMA.LST"));
}

// Steps 10 to 12: script, batch, run, packing.
void producir(Corrida& c) {
  c.sinIniciar.clear();
  c.subidasViejas.clear();
  c.porFtp.clear();
  c.motivoFtp.clear();
  buscador() = std::make_unique<cFindFiles>();
  data::DB_Dll& db = data::DBPrincipal();
  // The report carries 0 for figures that cannot be read; the run goes on,
  // and its result and the error log say which.
  auto espacio = [&c](const QString& unidad, double& libre, double& total) {
    QString error;
    if (!plat::Service<EspacioDiscos>::get().Leer(unidad, libre, total, error)) {
      incidencia(c, QStringLiteral("No se pudo leer el espacio del disco (") + error + u')');
      libre = total = 0;
    }
    libre = gigas(libre);
    total = gigas(total);
  };
  espacio(QStringLiteral("c:\\"), c.cLibre, c.cTotal);
  QString carpetaUnidad, unidad;
  plat::gLibFunciones().PartirRuta(c.carpeta, &carpetaUnidad, nullptr, nullptr, &unidad);
  espacio(plat::gLibFunciones().BarraFinal(unidad), c.dLibre, c.dTotal);
  c.textos(QStringLiteral("Creando Temporales"));
  TamanioBase(c.tamanio);
  DatosServidorSQL(c.version, c.edicion, c.maquina);
  c.compresionServidor = CompresionServidor(c.version, c.edicion);
  QString log;
  try {
    log = NombreLogicoLog();
  } catch (const plat::LibError& e) {
    // The script can still name the log as the server names it by default;
    // why it had to is kept with the run.
    incidencia(c, QStringLiteral("No se pudo leer el nombre del archivo de log (") + e.error.description +
                      QStringLiteral("); se usa ") + db.gDBName + QStringLiteral("_log"));
  }
  if (log.isEmpty()) log = db.gDBName + QStringLiteral("_log");

  DatosScript s;
  s.carpeta = c.carpeta;
  s.nombre = c.nombre;
  s.sufijo = c.sufijo;
  s.tipo = c.tipo;
  s.base = db.gDBName;
  s.tabla = data::gSesion().gTablaConfig;
  s.log = log;
  s.compresionServidor = c.compresionServidor;
  s.incluirDbMaestras = c.incluirDbMaestras();
  s.baseEstadisticas = c.estadisticas;
  // A log name from the server that cannot go into the script: the
  // database's default one.
  if (ProblemaDatos(s)) s.log = db.gDBName + QStringLiteral("_log");
  // Nothing is written or run with a value the check refuses (the
  // preconditions refused it already; the row may have changed since), nor
  // after a generated file could not be written; the report says why.
  const auto noGenerar = [&c](const QString& problema) {
    c.sinIniciar = problema;
    NoGenerar(problema);
  };
  if (auto problema = ProblemaDatos(s)) {
    noGenerar(*problema);
    return;
  }
  const QString rutaScript = QDir(c.carpeta).filePath(QStringLiteral("BCKDB.SQL"));
  // Until this run ends (a full one: until its full has left the server),
  // the next run knows it did not finish, and no marker says a full backup
  // is there to rest differentials on.
  for (const auto& [ruta, bytes] : {std::pair{plat::resolveForWriting(rutaScript), ArchivoScript(s)},
                                    std::pair{QDir(c.carpeta).filePath(kCorridaPendiente),
                                              (c.tipo + u' ' + c.sufijo).toLatin1()}}) {
    if (auto problema = EscribirPrivado(ruta, bytes)) {
      noGenerar(*problema);
      return;
    }
  }
  if (c.completo()) plat::BorrarArchivoComun(c.en(QStringLiteral("completo.txt")));

  const QString versionSql = c.ajustes.versionSql;
  if (!versionSql.trimmed().isEmpty()) c.version = versionSql;
  DatosBatch b;
  b.rutaBatch = QDir(c.carpeta).filePath(QStringLiteral("BCKDB.CMD"));
  b.carpeta = c.carpeta;
  b.rutaScript = plat::resolveForWriting(rutaScript);
  c.logCliente = QStringLiteral("BckKEST_") + MarcaTiempo() + QStringLiteral(".LOG");
  b.log = c.logCliente;
  b.cliente = ClienteSql(c.version);
  b.servidor = db.gServidor;
  b.base = db.gDBName;
  b.sistema = c.incluirSistema();
  c.sistemaEnLote = c.sistemaHecho = false;
  if (b.sistema) {
    QString carpetaSistema = c.ajustes.carpetaSistema;
    if (carpetaSistema.trimmed().isEmpty()) carpetaSistema = plat::programFolder();
    // A system folder that cannot go into the list is not packed; the
    // database's backup still is, and the outcome says why.
    if (auto problema = ProblemaCarpetaSistema(carpetaSistema); problema || (problema = sistemaConSecretos(carpetaSistema))) {
      b.sistema = false;
      c.avisos << *problema;
    } else if (auto fallo = EscribirPrivado(plat::resolveForWriting(QDir(c.carpeta).filePath(QStringLiteral("SISTEMA.LST"))),
                                            ArchivoListaSistema(carpetaSistema))) {
      noGenerar(*fallo);
      return;
    } else {
      c.carpetaSistema = carpetaSistema;
    }
  }
  if (auto problema = ProblemaDatos(b)) {
    noGenerar(*problema);
    return;
  }
  c.batch = plat::resolveForWriting(b.rutaBatch);
  cerrarBatch(c);
  if (auto problema = EscribirPrivado(c.batch, ArchivoBatch(b), &c.descriptorBatch)) {
    noGenerar(*problema);
    return;
  }
  c.sistemaEnLote = b.sistema;

  // Step 11: the batch file is the interpreter's one argument; the client's
  // password goes to the interpreter's standard input and from there to
  // the client alone.
  c.textos(QStringLiteral("Ejecutando Back Up"));
  QString clave = session::PasswordBaseDatos(db.gServidor, db.gDBName);
  if (clave.isEmpty()) clave = db.gDBName;
  try {
    QString error;
    if (!EjecutarProcesoYEsperar(ProcesoDeBatch(c.batch, clave, c.descriptorBatch), error))
      plat::MsgBox(error, plat::vbOKOnly, QCoreApplication::applicationName());
  } catch (const plat::LibError& e) {
    // No batch ran, so no client log will tell why: say it here, and in
    // the table the console shows (no script will replace "INICIADO").
    c.sinIniciar = e.error.description;
    GrabarEstadoBackup(QStringLiteral("ERROR"), QStringLiteral("No se pudo iniciar el lote del backup: ") + c.sinIniciar);
    plat::MsgBox(QStringLiteral("No se pudo iniciar el lote del backup: ") + c.sinIniciar, plat::vbCritical,
                 QCoreApplication::applicationName());
  }
  cerrarBatch(c);

  // Step 12.
  DatosEmpaque e;
  e.carpeta = c.carpeta;
  e.carpetaPrograma = plat::programFolder();
  e.nombre = c.nombre;
  e.completo = c.completo();
  e.comprime = c.comprime;
  e.compresionServidor = c.compresionServidor;
  c.motivosEmpaque.clear();
  c.sinEmpaquetar = EmpaquetarBackups(e, &c.motivosEmpaque);
  revisarSistema(c);
  c.textos(QStringLiteral("Ejecutado"));
}

InformeBackup informe(const Corrida& c) {
  const data::DB_Dll& db = data::DBPrincipal();
  InformeBackup i;
  i.codigoCliente = c.codigoCliente;
  i.servidor = db.gServidor;
  i.base = db.gDBName;
  i.completo = c.completo();
  i.equipo = plat::gLibSistema().NombrePC();
  i.versionEdicion = c.version + u'/' + c.edicion;
  i.versionSistema = VersionWindows();
  i.tamanio = c.tamanio;
  i.cLibre = c.cLibre;
  i.cTotal = c.cTotal;
  i.dLibre = c.dLibre;
  i.dTotal = c.dTotal;
  return i;
}

// The run stops before anything is made or started: the state, the error
// log and the status report all say why, so a refused setting never leaves
// the previous "OK" standing.
void rechazar(Corrida& c, const QString& problema) {
  c.splash.ocultar();
  c.resultado.resultado = QStringLiteral("ERROR");
  c.resultado.mensaje = problema;
  c.codigoCliente = c.ajustes.codigoCliente;
  NoGenerar(problema);  // (its message box is the error log's line in an unattended run)
  InformeBackup i = informe(c);
  i.resultado = c.resultado.resultado;
  i.mensaje = problema;
  entrega().ReportarEstadoBackup(CamposInforme(i));
}

// The backup folder is made private when it is made, and the run works in
// it only when nobody but the account (or root) can change what is in it
// or above it; from here on it is named by its real path.
bool aceptarCarpeta(Corrida& c) {
  // A "\" is a separator to the batch interpreter and a name's character
  // here: the batch would work in another folder than the run.
  if (c.carpeta.contains(u'\\')) {
    rechazar(c, QStringLiteral("Carpeta de backup (DESTINO_BCK) rechazada: la carpeta ") + c.carpeta +
                    QStringLiteral(" contiene \"\\\" (se requiere una ruta completa de este equipo, separada con \"/\")"));
    return false;
  }
  const plat::CarpetaConfiable cc = plat::PrepararCarpetaConfiable(c.carpeta);
  for (const QString& a : cc.ajustadas)
    plat::RegistrarEnLogErrores(QStringLiteral("EjecutarBackupBase"),
                                QStringLiteral("La carpeta ") + a +
                                    QStringLiteral(" la podian leer otras cuentas: se dejo solo para la cuenta (0700)"));
  if (cc.problema) {
    rechazar(c, QStringLiteral("Carpeta de backup (DESTINO_BCK) rechazada: ") + *cc.problema);
    return false;
  }
  c.carpeta = cc.ruta;
  return true;
}

// The cloud folder ends up holding exactly the new set under the archive's
// name: a volume of an earlier, longer set would be read as part of it.
void quitarVolumenesViejos(const Corrida& c) {
  const QString base = c.nombre + u'_' + c.sufijo;
  const QStringList nuevos = c.volumenesNuevos.isEmpty() ? QStringList{base + QStringLiteral(".RAR")} : c.volumenesNuevos;
  for (const QString& p : {base + QStringLiteral(".rar"), base + QStringLiteral(".part*.rar")})
    for (const QString& n : plat::listFolder(c.nube, p))
      if (!nuevos.contains(n, Qt::CaseInsensitive)) plat::BorrarArchivoComun(QDir(c.nube).filePath(n));
}

// Step 15.2: the copy to the cloud folder. True when the batch was written.
bool prepararCopiaNube(Corrida& c) {
  c.idControl = 0;
  RegistrarControl(c.idControl, QStringLiteral("A"), QStringLiteral("Inicia Copia a GDrive"));
  QString nube = c.ajustes.directorioGDrive.trimmed();
  if (nube.isEmpty()) {
    RegistrarControl(c.idControl, QStringLiteral("V"), QStringLiteral("No se encuentra la carpeta, proceso abortado"));
    c.falloNube = QStringLiteral("no hay carpeta configurada");
    c.splash.ocultar();
    return false;
  }
  if (auto problema = plat::ProblemaValorGenerado(QStringLiteral("DirectorioGDrive"), nube, plat::ClaseValor::Carpeta)) {
    RegistrarControl(c.idControl, QStringLiteral("V"), QStringLiteral("No se encuentra la carpeta, proceso abortado"));
    plat::MsgBox(*problema, plat::vbInformation, QStringLiteral("Aviso al Usuario"));
    c.falloNube = *problema;
    c.splash.ocultar();
    return false;
  }
  nube = plat::gLibFunciones().BarraFinal(nube);
  if (!QFileInfo(nube).isDir()) {
    RegistrarControl(c.idControl, QStringLiteral("V"), QStringLiteral("No se encuentra la carpeta, proceso abortado"));
    plat::MsgBox(QStringLiteral("La carpeta configurada para GDRIVE especificada no existe!!!\r\n") + nube,
                 plat::vbInformation, QStringLiteral("Aviso al Usuario"));
    c.falloNube = QStringLiteral("no existe la carpeta ") + nube;
    c.splash.ocultar();
    return false;
  }
  // The archiver comes only from the program folder: never downloaded,
  // and one already in the backup folder runs only if it is that same file.
  if (!PrepararArchivador(plat::programFolder(), c.carpeta)) {
    plat::MsgBox(QStringLiteral("No se puede continuar, falta el archivo Rar.exe"), plat::vbCritical,
                 QStringLiteral("Copie el archivo e intentelo nuevamente!"));
    c.falloNube = QStringLiteral("falta el archivo Rar.exe");
    c.splash.ocultar();
    return false;
  }
  GrabarLinea(c.resultadoLog, QString(), true);
  c.textos(QStringLiteral("Preparando para copiar"));
  DatosCopiaNube d;
  d.carpeta = c.carpeta;
  d.nube = nube;
  d.nombre = c.nombre;
  d.sufijo = c.sufijo;
  d.base = data::DBPrincipal().gDBName;
  d.comprime = c.comprime;
  d.compresionServidor = c.compresionServidor;
  d.completo = c.completo();
  d.incluirDbMaestras = c.incluirDbMaestras();
  d.incluirSistema = c.incluirSistema() && c.sistemaHecho;
  d.baseEstadisticas = c.estadisticas;
  if (c.comprime) d.volumenes = VolumenesDe(c.carpeta, c.nombre + u'_' + c.sufijo);
  // What the run's packing did not make is not copied; with nothing left
  // to copy no batch runs (the outcome already names the packing).
  for (const QString& n : c.sinEmpaquetar) d.sinArchivo << n.left(n.size() - 4);
  if (baseSinEmpaquetar(c)) d.sinArchivo << c.nombre + u'_' + c.sufijo;
  if (!HayCopiasNube(d)) {
    RegistrarControl(c.idControl, QStringLiteral("V"), QStringLiteral("No hay archivos para copiar"));
    c.splash.ocultar();
    return false;
  }
  if (auto problema = ProblemaDatos(d)) {
    RegistrarControl(c.idControl, QStringLiteral("V"), QStringLiteral("No se encuentra la carpeta, proceso abortado"));
    c.falloNube = *problema;
    c.splash.ocultar();
    return false;
  }
  c.nube = nube;
  c.volumenesNuevos = d.volumenes;
  // A packed archive is there to take the old set's place.
  if (c.comprime && !baseSinEmpaquetar(c)) quitarVolumenesViejos(c);
  c.batch = plat::resolveForWriting(QDir(c.carpeta).filePath(QStringLiteral("BCKDB2.CMD")));
  cerrarBatch(c);
  if (auto problema = EscribirPrivado(c.batch, ArchivoCopiaNube(d), &c.descriptorBatch)) {
    c.falloNube = *problema;
    c.splash.ocultar();
    return false;
  }
  return true;
}

void verificarCopiaNube(Corrida& c) {
  if (c.ajustes.directorioGDrive.trimmed().isEmpty()) return;
  const QString r = plat::findFile(c.carpetaTrabajo, QStringLiteral("resultado.log"));
  if (r.isEmpty() || !session::ArchivoAccesible(r)) {
    if (c.falloNube.isEmpty()) c.falloNube = QStringLiteral("no se encuentra Resultado.log");
    return;
  }
  const QStringList lineas = plat::readLines(r, plat::LineEnds::Any).value_or(QStringList());
  // A batch that did not end on its own says nothing of the copies it never
  // made, whatever the copies before it wrote.
  if (ResultadoConFallo(lineas) || !c.falloNube.isEmpty()) {
    RegistrarControl(c.idControl, QStringLiteral("V"), QStringLiteral("Error en Copia a GDrive"));
    if (c.falloNube.isEmpty()) c.falloNube = QStringLiteral("fallo la copia de algun archivo");
  } else {
    RegistrarControl(c.idControl, QStringLiteral("F"), QStringLiteral("Finalizada Copia a GDrive"));
  }
}

// The delivery reports its failures in the upload errors; a library error
// it raises instead (a file or setting it could not read) is one more of
// them, and the next archive still goes. An archive the FTP fallback took
// left the server: its name and the service's failure go to the outcome
// as such, not as a failed upload.
Via subir(Corrida& c, const QString& ruta, const QString& remoto, bool volumen, const QString& carpeta) {
  QString errores;
  Via via = Via::Ninguna;
  try {
    via = entrega().SubirArchivoBackup(ruta, remoto, QStringLiteral("rar"), volumen, carpeta, errores);
  } catch (const plat::LibError& e) {
    AgregarError(errores, QStringLiteral("No se pudo subir ") + ruta + QStringLiteral(": ") + e.error.description);
    via = Via::Ninguna;
  }
  if (via == Via::Ftp) {
    c.porFtp << remoto + QStringLiteral(".rar");
    if (!c.motivoFtp.contains(errores)) AgregarError(c.motivoFtp, errores);
  } else if (via == Via::Ninguna) {
    AgregarError(c.resultado.erroresSubida, errores.isEmpty() ? QStringLiteral("No se subio ") + ruta : errores);
  }
  return via;
}

// The names of the database's full sets the file service was given and
// holds, one a line, in the backup folder: the service keeps every name
// it was sent and offers no way to delete one, so a set that shrank
// leaves names there that a restore would take for part of the new one.
const QString kSubidosServicio = QStringLiteral(".SUBIDOS_SERVICIO");

bool deLaSerie(const QString& nombre, const QString& base) {
  return nombre.compare(base + QStringLiteral(".rar"), Qt::CaseInsensitive) == 0 ||
         plat::matchesWildcard(nombre, base + QStringLiteral(".part*.rar"));
}

QStringList leerSubidos(const Corrida& c) {
  const QString r = plat::findFile(c.carpeta, kSubidosServicio);
  if (r.isEmpty()) return {};
  QStringList l = plat::readLines(r, plat::LineEnds::Any).value_or(QStringList());
  l.removeAll(QString());
  return l;
}

// What the service holds of this backup's full sets after this delivery
// (the names recorded, those of the previous full, those it took now);
// the names that are not the full set in the backup folder are named in
// the outcome on every run until a set of that name replaces them.
void anotarSubidos(Corrida& c, const QStringList& tomados) {
  const QString base = c.nombre.trimmed() + QStringLiteral("_COMPLETO");
  QStringList todos = leerSubidos(c), servicio;
  QStringList otros;
  for (const QString& n : todos) (deLaSerie(n, base) ? servicio : otros) << n;
  for (const QString& n : c.volumenesAnteriores + tomados)
    if (deLaSerie(n, base) && !servicio.contains(n, Qt::CaseInsensitive)) servicio << n;
  QStringList actual;
  for (const QString& n : ArchivosDeBackup(c.carpeta, base))
    if (!n.endsWith(QLatin1String(".bak"), Qt::CaseInsensitive)) actual << n;
  if (!actual.isEmpty())
    for (const QString& n : servicio)
      if (!actual.contains(n, Qt::CaseInsensitive)) c.subidasViejas << n;
  if (servicio.isEmpty() && plat::findFile(c.carpeta, kSubidosServicio).isEmpty()) return;
  // Without the record later runs could not name what the service still
  // holds: a failed write is said.
  if (auto problema = EscribirPrivado(plat::resolveForWriting(QDir(c.carpeta).filePath(kSubidosServicio)),
                                      plat::encodeLines(otros + servicio)))
    incidencia(c, QStringLiteral("No se pudo anotar lo entregado al servicio de archivos: ") + *problema);
}

// System databases whose backup file this full backup did not leave.
QStringList sistemaSinBackup(const Corrida& c) {
  QStringList faltan;
  if (!c.incluirDbMaestras()) return faltan;
  for (const QString& x : {QStringLiteral("master"), QStringLiteral("model"), QStringLiteral("msdb"), c.estadisticas}) {
    const QString b = x + QStringLiteral("_COMPLETO");
    bool hay = false;
    for (const QString& p : {b + QStringLiteral(".bak"), b + QStringLiteral(".rar"), b + QStringLiteral(".part*.rar")})
      for (const QString& n : plat::listFolder(c.carpeta, p))
        if (QFileInfo(QDir(c.carpeta).filePath(n)).size() > 0) hay = true;
    if (!hay) faltan << x;
  }
  return faltan;
}

// Step 15.
void entregar(Corrida& c) {
  c.resultado.erroresSubida.clear();
  bool subidaBase = true;
  c.copiaNubePedida = c.ajustes.gdriveTodos;
  if (c.copiaNubePedida) {
    const bool preparada = prepararCopiaNube(c);
    c.textos(QStringLiteral("Copiando"));
    if (preparada) {
      c.copiaNube = true;
      try {
        QString error;
        if (!EjecutarProcesoYEsperar(ProcesoDeBatch(c.batch, std::nullopt, c.descriptorBatch), error)) {
          c.falloNube = error;
          plat::MsgBox(error, plat::vbOKOnly, QCoreApplication::applicationName());
        }
      } catch (const plat::LibError& e) {
        c.falloNube = e.error.description;
      }
      cerrarBatch(c);
      verificarCopiaNube(c);
      // The batch packed the archive itself: only once it is copied does
      // it take the old set's place.
      if (!c.comprime && c.falloNube.isEmpty()) quitarVolumenesViejos(c);
    }
    c.textos(QStringLiteral("Verificando copias"));
  }
  if (c.ajustes.ftp) {
    c.textos(QStringLiteral("Subiendo backup"));
    const QString carpeta = plat::gLibFunciones().BarraFinal(c.carpeta);
    const QString nombre = c.nombre.trimmed();
    // Every volume of the archive, full or differential, goes up; a backup
    // whose packing failed has no archive, and nothing takes the place of
    // the copy already there.
    const QStringList volumenes = VolumenesDe(c.carpeta, c.nombre + u'_' + c.sufijo);
    QStringList tomados;  // names the file service itself took
    auto llevar = [&](const QString& ruta, const QString& remoto, bool volumen) {
      const Via via = subir(c, ruta, remoto, volumen, carpeta);
      if (via == Via::Servicio) tomados << remoto + QStringLiteral(".rar");
      return via != Via::Ninguna;
    };
    if (!baseSinEmpaquetar(c)) {
      if (!volumenes.isEmpty()) {
        for (const QString& v : volumenes) subidaBase = llevar(carpeta + v, v.left(v.size() - 4), true) && subidaBase;
      } else {
        const QString base = nombre + u'_' + c.sufijo;
        subidaBase = llevar(c.en(base + QStringLiteral(".RAR")), base, false);
      }
    } else {
      subidaBase = false;
    }
    if (c.completo() && !baseSinEmpaquetar(c)) anotarSubidos(c, tomados);
    else if (!c.completo()) anotarSubidos(c, {});
    if (c.completo()) LimpiarAntiguos(c.carpeta, session::FechaServidor().date());
    if (c.incluirDbMaestras()) {
      for (const QString& x : {QStringLiteral("MASTER"), QStringLiteral("MODEL"), QStringLiteral("MSDB"), c.estadisticas}) {
        const QString b = x + QStringLiteral("_COMPLETO");
        if (!sinEmpaquetar(c, b)) subir(c, c.en(b + QStringLiteral(".RAR")), b, false, carpeta);
      }
    }
    if (c.incluirSistema() && c.sistemaHecho) {
      const QString sistema = c.en(QStringLiteral("SISTEMA.RAR"));
      if (session::ArchivoAccesible(sistema)) subir(c, sistema, QStringLiteral("SISTEMA"), false, carpeta);
    }
  }
  QStringList otros;
  if (!c.sinEmpaquetar.isEmpty()) {
    QStringList cuales;
    for (qsizetype i = 0; i < c.sinEmpaquetar.size(); ++i)
      cuales << c.sinEmpaquetar[i] + (c.motivosEmpaque.value(i).isEmpty()
                                          ? QString()
                                          : QStringLiteral(" (") + c.motivosEmpaque.value(i) + u')');
    otros << QStringLiteral("Backup SQL correcto, pero fallo el empaquetado de: ") + cuales.join(QStringLiteral(", ")) +
                 QStringLiteral(" (no se entrego; quedan las copias anteriores)");
  }
  if (!c.falloNube.isEmpty()) otros << QStringLiteral("Backup SQL correcto, pero fallo la copia a la nube: ") + c.falloNube;
  for (const QString& a : c.avisos) otros << QStringLiteral("Backup SQL correcto, pero ") + a;
  if (!c.porFtp.isEmpty())
    otros << QStringLiteral("Backup SQL correcto; el servicio de archivos fallo y se entrego por FTP: ") +
                 c.porFtp.join(QStringLiteral(", ")) + QStringLiteral(" (") + c.motivoFtp + u')';
  if (!c.subidasViejas.isEmpty())
    otros << QStringLiteral("En el servicio de archivos quedan archivos de un backup anterior que deben borrarse: ") +
                 c.subidasViejas.join(QStringLiteral(", "));
  c.entregado = !baseSinEmpaquetar(c) && (!c.copiaNubePedida || c.falloNube.isEmpty()) && subidaBase;
  InformeBackup i = informe(c);
  ResultadoEntrega(i, c.resultado.erroresSubida, sistemaSinBackup(c), otros);
  c.resultado.resultado = i.resultado;
  c.resultado.mensaje = i.mensaje;
  // The table is what the console shows: it never says "OK" for a backup
  // whose report does not.
  if (i.resultado != QLatin1String("OK")) GrabarEstadoBackup(i.resultado, i.mensaje);
  entrega().ReportarEstadoBackup(CamposInforme(i));
}

// The pass ended (it was not stopped halfway). A differential leaves
// nothing pending; a full one marks itself as the base of the next
// differentials only once it has left the server as configured, and
// until then every run is a full one.
void terminarPasada(const Corrida& c) {
  const QString pendiente = QDir(c.carpeta).filePath(kCorridaPendiente);
  if (!c.completo()) {
    plat::BorrarArchivoComun(pendiente);
  } else if (c.entregado) {
    const QString marcador = c.en(QStringLiteral("completo.txt"));
    plat::BorrarArchivoComun(marcador);
    if (!EscribirPrivado(marcador, QByteArray())) plat::BorrarArchivoComun(pendiente);
  }
}

// Step 18.
void limpiar(Corrida& c) {
  for (const QString& r : {c.batch, plat::findFile(c.carpeta, QStringLiteral("BCKDB.SQL")), c.resultadoLog}) {
    if (r.isEmpty() || !QFileInfo::exists(r)) continue;
    GrabarLinea(r, QString(), true);
    plat::BorrarArchivoComun(r);
  }
}

bool logSinBase(const Corrida& c) {
  const QString log = plat::findFile(c.carpetaTrabajo, c.logCliente);
  if (log.isEmpty()) return false;
  const QStringList lineas = plat::readLines(log, plat::LineEnds::Any).value_or(QStringList());
  for (const QString& l : lineas)
    if (l.indexOf(kSinBase, 1, Qt::CaseInsensitive) >= 1) return true;
  return false;
}

// A scheduled run ("1" or "|COMPLETO") never waits for a person, even where
// a display would let a message box open: for the run's length every
// prompt is logged and answered with its safe default.
class AvisosDesatendidos {
 public:
  AvisosDesatendidos() {
    if (data::gSesion().gEsAutomatico && plat::prompter().interactive()) guarda_.emplace(desatendido_);
  }
  AvisosDesatendidos(const AvisosDesatendidos&) = delete;
  AvisosDesatendidos& operator=(const AvisosDesatendidos&) = delete;

 private:
  plat::UnattendedPrompter desatendido_;
  std::optional<plat::ScopedPrompter> guarda_;
};

// Steps 1 to 9.7 take the error dialog: retry, skip or leave.
template <class F>
bool primerRegimen(Corrida& c, F&& paso) {
  for (;;) {
    try {
      paso();
      return true;
    } catch (const plat::LibError& e) {
      c.splash.ocultar();
      const int r = plat::gLibFunciones().DialogoError(e.error);
      if (r == plat::vbRetry) continue;
      return r == plat::vbIgnore;
    }
  }
}

}  // namespace

cFindFiles* gBuscadorArchivos() { return buscador().get(); }

bool EspacioDiscos::Leer(const QString& unidad, double& libre, double& total, QString& error) {
  if (buscador()) return buscador()->EspacioVolumen(unidad, &libre, &total, &error);
  return cFindFiles().EspacioVolumen(unidad, &libre, &total, &error);
}

ResultadoBackup RechazarBackup(const AjustesBackup& Ajustes, const QString& problema) {
  AvisosDesatendidos desatendido;
  Corrida c;
  c.ajustes = Ajustes;
  rechazar(c, problema);
  return c.resultado;
}

void EjecutarBackupBase(QString& Destino, bool& MostrarSplash, QString& NombreBackup, bool& ForzarCompleto) {
  EjecutarBackup(Destino, MostrarSplash, NombreBackup, ForzarCompleto);
}

ResultadoBackup EjecutarBackup(const QString& Destino, bool MostrarSplash, QString& NombreBackup, bool ForzarCompleto) {
  return EjecutarBackup(LeerAjustes(), Destino, MostrarSplash, NombreBackup, ForzarCompleto);
}

ResultadoBackup EjecutarBackup(const AjustesBackup& Ajustes, const QString& Destino, bool MostrarSplash,
                               QString& NombreBackup, bool ForzarCompleto) {
  AvisosDesatendidos desatendido;
  Corrida c;
  c.ajustes = Ajustes;
  c.mostrarSplash = MostrarSplash;
  data::DB_Dll& db = data::DBPrincipal();
  data::SessionState& ses = data::gSesion();
  const QString pc = plat::gLibSistema().NombrePC().toUpper();

  // Steps 2 to 5.
  if (NombreBackup.trimmed().isEmpty()) NombreBackup = NombreBackupPorDefecto(db.gServidor, db.gDBName);
  c.nombre = NombreBackup;
  c.carpeta = !Destino.isEmpty() ? Destino : c.ajustes.destino;
  const QDate fechaServidor = session::FechaServidor().date();
  c.estadisticas = session::NombreBaseEstadisticas();
  // Nothing in the folder is looked at, repaired or deleted before the
  // folder and the values that reach the generated files are accepted.
  if (!c.carpeta.trimmed().isEmpty()) {
    if (auto problema = problemaDeValores(c, db)) {
      rechazar(c, *problema);
      return c.resultado;
    }
    if (!aceptarCarpeta(c)) return c.resultado;
  }
  // What an earlier run left unfinished is repaired before anything is
  // decided: its previous full comes back, its temporary files go, and
  // this run takes a full backup.
  const Reparacion reparacion = RepararCorridaAnterior(c.carpeta, c.nombre,
                                                       CompletoAnterior::Patrones(c.nombre.trimmed(), c.ajustes.bdMaestras,
                                                                                  c.estadisticas));
  // A cloud copy that was stopped left its temporary file among the
  // copies, where a synchronised folder would upload it too: it goes.
  const QString nube = c.ajustes.directorioGDrive.trimmed();
  if (!nube.isEmpty() && QFileInfo(nube).isDir()) QuitarCopiasHuerfanas(nube);
  EntradaDecision decision{c.carpeta,     db.gDBName.trimmed(), DiaSemana(fechaServidor),
                           fechaServidor, ForzarCompleto,       reparacion.completo};
  c.tipo = DecidirTipo(decision);

  bool reiniciado = false;
  for (;;) {
    // Steps 6 to 9.
    c.sufijo = SufijoArchivo(c.tipo, plat::now());
    if (c.mostrarSplash && !reiniciado) {
      c.splash.mostrar();
      c.textos(QStringLiteral("Preprando Datos"));
    }
    c.carpetaTrabajo = c.carpeta.trimmed().isEmpty() ? plat::gLibSistema().CarpetaTemporal() : c.carpeta;
    if (db.ExisteCampoDB(QStringLiteral("ta_configuracion"), QStringLiteral("direccion")))
      ses.gTablaConfig = QStringLiteral("TA_CONFIGURACION2");
    c.resultadoLog = QDir(c.carpetaTrabajo).filePath(QStringLiteral("Resultado.log"));

    if (ses.gServidorRemoto.trimmed().isEmpty()) ses.gServidorRemoto = session::LeerDefectosCentral().servidor;
    GrabarEstadoBackup(QStringLiteral("INICIADO"));
    if (c.carpeta.trimmed().isEmpty()) {
      plat::MsgBox(QStringLiteral("debe informar el destino del backup"), plat::vbCritical, QStringLiteral("Atencion"));
      c.splash.ocultar();
      return c.resultado;
    }
    if (!primerRegimen(c, [&] { DatosServidorSQL(c.version, c.edicion, c.maquina); })) return c.resultado;
    if (c.maquina.trimmed().toUpper() != pc.trimmed()) {
      plat::MsgBox(QStringLiteral("El backup solo esta permitido ejecutarse en el servidor!\r\nServidor conectado: ") +
                       c.maquina + QStringLiteral(" Equipo actual: ") + pc,
                   plat::vbInformation, QStringLiteral("Aviso al Usuario"));
      c.splash.ocultar();
      return c.resultado;
    }
    c.comprime = c.ajustes.comprimeOriginal;

    // From here on every failing step is passed over. The previous full
    // backup waits aside until this one is known good.
    std::unique_ptr<CompletoAnterior> anterior;
    if (!c.completo()) {
      quitarMismoNombre(c);
    } else {
      anterior = std::make_unique<CompletoAnterior>(c.carpeta,
                                                    CompletoAnterior::Patrones(c.nombre.trimmed(), c.ajustes.bdMaestras,
                                                                               c.estadisticas));
      c.volumenesAnteriores.clear();
      const QString base = c.nombre.trimmed() + QStringLiteral("_COMPLETO");
      for (const QString& n : anterior->apartar())
        if (deLaSerie(n, base)) c.volumenesAnteriores << n;
    }

    producir(c);
    c.codigoCliente = c.ajustes.codigoCliente;
    if (LeerEstadoBackup().compare(QLatin1String("OK"), Qt::CaseInsensitive) == 0) {
      // "OK" is what the script recorded; the backup is made only when its
      // file is there and holds something. Until then the previous full
      // backup stays.
      // (named as the script wrote it: the backup name as given).
      const QString archivo = c.nombre + u'_' + c.sufijo;
      if (!ArchivosDeBackup(c.carpeta, archivo).isEmpty() ||
          !ArchivosDeBackup(c.carpeta, c.nombre.trimmed() + u'_' + c.sufijo).isEmpty()) {
        if (anterior) anterior->descartar();
        entregar(c);
        terminarPasada(c);
        break;
      }
      GrabarEstadoBackup(QStringLiteral("ERROR"),
                         QStringLiteral("No se encuentra el archivo del backup o esta vacio: ") + archivo);
    }

    // Step 16: the failure. The marker written with the script names this
    // full backup, which was not made: the next run decides by the last
    // full archive instead of taking a week of differentials on it.
    if (anterior) anterior->restaurar();
    if (c.completo()) plat::BorrarArchivoComun(c.en(QStringLiteral("completo.txt")));
    InformeBackup i = informe(c);
    ResultadoFallo(i, c.logCliente, c.sinIniciar);
    c.resultado.resultado = i.resultado;
    c.resultado.mensaje = i.mensaje;
    entrega().ReportarEstadoBackup(CamposInforme(i));
    c.splash.textos(QStringLiteral("Se produjo un ERROR, "), QStringLiteral("por favor intentelo nuevamente"),
                    QStringLiteral("*** ERROR ***"));
    session::avisos().MensajeTemporal(QStringLiteral(
                                          "Se produjo un error durante el backup, por favor intentelo nuevamente"),
                                      16, QStringLiteral("Atencion"), 3);
    if (!reiniciado && logSinBase(c)) {
      // The server has no base for a differential: once, a full backup in
      // its place. The last full archive stays until the new one is good.
      plat::BorrarArchivoComun(c.en(QStringLiteral("completo.txt")));
      limpiar(c);
      reiniciado = true;
      c.tipo = kCompleto;
      continue;
    }
    terminarPasada(c);
    c.splash.ocultar();
    break;
  }
  // Step 17.
  c.textos(QStringLiteral("Eliminando Temporales"));
  limpiar(c);
  c.splash.ocultar();
  return c.resultado;
}

}  // namespace engine

template <>
engine::EspacioDiscos& plat::DefaultService<engine::EspacioDiscos>::get() {
  static engine::EspacioDiscos e;
  return e;
}
