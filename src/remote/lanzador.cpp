/*
 * Turns the target of a menu entry into a started program, a browser window or an opened web
 * address, and hands the current session to the programs it starts. MenuExes picks the route from
 * the target's text; programs go through iniciarConSesion, "msedge" commands through
 * AbrirKestCoreDirecto or AbrirEdge, and local web addresses through AbrirURL. The starts go
 * through the Lanzador service, whose default implementation is supplied at the end. Its two
 * methods report differently: iniciar gives a process id, with 0 for failure, while abrirUrl gives
 * a shell code that means success above 32.
 */
#include "remote/lanzador.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "data/db_dll.h"
#include "data/session_state.h"
#include "platform/folders.h"
#include "platform/instalacion.h"
#include "platform/marvik.h"
#include "platform/prompts.h"
#include "session/lineacomando.h"
#include "remote/kestcore.h"
#include "session/manejoerror.h"

namespace remote {
namespace {

class LanzadorDelSistema final : public Lanzador {
 public:
  qint64 iniciar(const QString& programa, const QStringList& argumentos, const QProcessEnvironment& entornoExtra) override {
    QProcess p;
    p.setProgram(programa);
    p.setArguments(argumentos);
    // The extra variables are laid over the full system environment, so the child keeps PATH and
    // the like, and an extra one wins over a system one of the same name.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(entornoExtra);
    p.setProcessEnvironment(env);
    qint64 pid = 0;
    // Started detached, so the program goes on running after this one ends.
    return p.startDetached(&pid) ? pid : 0;
  }
  qint64 abrirUrl(const QString& url) override {
    return plat::Sistema().EjecutarShell(0, QStringLiteral("open"), url, QString(), QString(), 1);
  }
};

bool empiezaSinCaso(const QString& s, const QString& prefijo) { return s.startsWith(prefijo, Qt::CaseInsensitive); }

// What follows the first six characters ("SHELL:" or the like).
QString sinPrefijo(const QString& s) { return s.mid(6); }

// A Windows-style path of a suite target, as a path here.
QString rutaLocal(QString p) { return p.replace(QLatin1Char('\\'), QLatin1Char('/')).trimmed(); }

// Starts the program with the session string as its one argument and the
// password in its environment.
qint64 iniciarConSesion(const QString& programa, const QString& parametroAdicional) {
  QProcessEnvironment extra;
  extra.insert(QString::fromLatin1(session::kVariablePasswordSesion), data::gSesion().gPasswordSistema);
  QString linea = LineaSesionLanzador(parametroAdicional);
  // The argument keeps the key with an empty value: the reader then takes
  // the password from the environment.
  const QString clave = QStringLiteral("; @Password=");
  // Removes only what stands between the two keys: "; @Password=abc; @ParametroAdicional=" becomes
  // "; @Password=; @ParametroAdicional=". Both key texts must match those in LineaSesionLanzador
  // to the character, or the password is not found and cut out.
  const qsizetype desde = linea.indexOf(clave) + clave.size();
  const qsizetype hasta = linea.indexOf(QStringLiteral("; @ParametroAdicional="), desde);
  linea.remove(desde, hasta - desde);
  // The line is one list element, so the blanks inside it do not split it into several arguments.
  return lanzador().iniciar(programa, {linea}, extra);
}

}  // namespace

Lanzador& lanzador() { return plat::Service<Lanzador>::get(); }

// The result contains the password in the clear. iniciarConSesion blanks it before the line
// becomes a command argument; another caller has to do likewise.
QString LineaSesionLanzador(const QString& parametroAdicional) {
  const data::SessionState& s = data::gSesion();
  const data::DB_Dll& db = data::DBPrincipal();
  return QStringLiteral(" ; @server=") + db.gServidor + QStringLiteral("; @dbname=") + db.gDBName +
         QStringLiteral("; @usuario=") + s.gUsuarioSistema + QStringLiteral("; @Password=") + s.gPasswordSistema +
         QStringLiteral("; @ParametroAdicional=") + parametroAdicional + QStringLiteral("; kest@ ; @UsuarioLogeado = ") +
         s.gUsuarioSistema + QStringLiteral("; @Caja=") + s.gCaja + QStringLiteral(";");
}

// Changes its arguments: `parametroAdicional` loses its first word ("12 VENTAS" becomes "VENTAS")
// and `destino` may be rewritten. `pid` is the process id of a started program, or just 1 for the
// browser and web routes, which have no id to give.
void MenuExes(QString& destino, QString& parametroAdicional, qint64& pid) {
  const qsizetype blanco = parametroAdicional.indexOf(QLatin1Char(' '));
  if (blanco >= 0) parametroAdicional = parametroAdicional.mid(blanco + 1);

  QString p = destino.trimmed();
  if (empiezaSinCaso(p, QStringLiteral("shell:"))) p = p.mid(6).trimmed();

  // The blank after "msedge" keeps a program whose name merely begins that way out of this branch.
  if (empiezaSinCaso(p, QStringLiteral("msedge ")) || p.compare(QLatin1String("msedge"), Qt::CaseInsensitive) == 0) {
    // The direct link is tried first; it returns false only when the command is not one, and then
    // the plain browser start takes over.
    if (AbrirKestCoreDirecto(p, true) || AbrirEdge(p)) {
      pid = 1;
      return;
    }
    plat::MsgBox(QStringLiteral("No se pudo abrir Microsoft Edge.\r\n") + p, plat::vbCritical, QStringLiteral("Atencion"));
    return;
  }

  const bool conShell = destino.contains(QLatin1String("SHELL"), Qt::CaseInsensitive);
  QString programa;
  // A target with a backslash is taken as a path of its own; one without is looked for in the
  // program folder.
  if (destino.contains(QLatin1Char('\\'))) {
    programa = rutaLocal(conShell ? sinPrefijo(destino) : destino);
  } else if (destino.contains(QLatin1String("http://localhost:5055/"), Qt::CaseInsensitive)) {
    QString url = destino;
    url.remove(QStringLiteral("shell:"), Qt::CaseInsensitive);
    QString host = data::DBPrincipal().gServidor;
    if (host.contains(QLatin1Char('/'))) host = host.left(host.indexOf(QLatin1Char('/')));
    if (host.contains(QLatin1Char('\\'))) host = host.left(host.indexOf(QLatin1Char('\\')));
    url.replace(QStringLiteral("localhost"), host, Qt::CaseInsensitive);
    destino = url;
    AbrirURL(url);
    pid = 1;
    return;
  } else {
    const QString carpeta = QDir(plat::programFolder()).absolutePath() + QLatin1Char('/');
    programa = carpeta + rutaLocal(conShell ? sinPrefijo(destino) : destino);
  }

  // Retry starts the program again and Ignore leaves the loop with pid 0, which brings up the
  // message below. Any other answer returns at once, also with pid 0.
  for (;;) {
    pid = iniciarConSesion(programa, parametroAdicional);
    if (pid != 0) break;
    const int respuesta = session::ManejoError(plat::VbError{53, QStringLiteral("File not found: ") + programa,
                                                             QStringLiteral("MenuExes")},
                                               std::nullopt, QStringLiteral("MenuExes"));
    if (respuesta == plat::vbRetry) continue;
    if (respuesta != plat::vbIgnore) return;
    break;
  }
  if (pid == 0)
    plat::MsgBox(QStringLiteral("Opcion no Implementada!\rComuniquese con su proveedor de sistemas"), plat::vbCritical,
                 QStringLiteral("Atencion"));
}

// A configured browser is final: if it is not found, the result is empty and the usual names are
// not tried. An absolute path must be an executable file; a bare name is looked up in PATH.
QString RutaEdge() {
  const QString ajuste = plat::ValorInstalacion(QStringLiteral("Acceso/Navegador")).toString().trimmed();
  if (!ajuste.isEmpty()) {
    const QFileInfo f(ajuste);
    if (f.isAbsolute()) return f.isFile() && f.isExecutable() ? f.absoluteFilePath() : QString();
    return QStandardPaths::findExecutable(ajuste);
  }
  for (const char* nombre : {"microsoft-edge", "chromium", "google-chrome"}) {
    const QString ruta = QStandardPaths::findExecutable(QString::fromLatin1(nombre));
    if (!ruta.isEmpty()) return ruta;
  }
  return {};
}

bool AbrirEdge(const QString& comando) {
  const QString c = comando.trimmed();
  // Drops the seven characters of "msedge ". A bare "msedge" starts the browser without arguments.
  const QString argumentos = empiezaSinCaso(c, QStringLiteral("msedge ")) ? c.mid(7).trimmed() : QString();
  const QString navegador = RutaEdge();
  if (navegador.isEmpty()) return false;
  return lanzador().iniciar(navegador, QProcess::splitCommand(argumentos), {}) > 0;
}

// Reports its own failures and returns nothing, so MenuExes cannot tell whether the address was
// opened.
void AbrirURL(const QString& url) {
  const QString u = url.trimmed();
  const QString titulo = QCoreApplication::applicationName();
  if (u.isEmpty()) {
    plat::MsgBox(QStringLiteral("URL vacia"), plat::vbExclamation, titulo);
    return;
  }
  const qint64 r = lanzador().abrirUrl(u);
  if (r > 32) return;
  plat::MsgBox(QStringLiteral("No se pudo abrir la URL: ") + u + QStringLiteral("\r\nCodigo: ") + QString::number(r),
               plat::vbCritical, titulo);
}

}  // namespace remote

// The object is built at the first call and lives until the program ends, so the reference handed
// out stays valid.
template <>
remote::Lanzador& plat::DefaultService<remote::Lanzador>::get() {
  static remote::LanzadorDelSistema l;
  return l;
}
