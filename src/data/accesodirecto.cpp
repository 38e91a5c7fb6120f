/*
 * Turns a server, a database and a user into a Desktop Entry file that starts the running
 * executable with one parameter string. CrearAccesoDirecto drives the work: it finds the desktop
 * folder, stops if the shortcut is already there, has LineaComandoAccesoDirecto check the values
 * and build the string, and writes what ContenidoAccesoDirecto returns. Text on the Exec line is
 * escaped twice, first by the quoting rules for an argument and then by those for a string value,
 * and that order matters. Each way out of CrearAccesoDirecto shows the operator one message.
 */
#include "data/accesodirecto.h"

#include "data/acceso.h"
#include "platform/prompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace data {

namespace {

// The first character of the value that would change how the parameter
// string reads, described for the operator; empty when none.
QString CaracterProhibido(const QString& valor) {
  // The first offending character in reading order decides the answer: "a=b;c" yields the
  // description of "=", and the ";" is not mentioned. An empty value passes.
  for (const QChar c : valor) {
    if (c == u';') return QStringLiteral("\";\"");
    if (c == u'@') return QStringLiteral("\"@\"");
    if (c == u'=') return QStringLiteral("\"=\"");
    if (c.unicode() < 32 || c.unicode() == 127) return QStringLiteral("un carácter de control");
  }
  return {};
}

// The Desktop Entry escapes of a string value.
QString EscaparValor(const QString& valor) {
  QString r;
  r.reserve(valor.size());
  // Works one character at a time, so a backslash added by an escape is not escaped again.
  // ArgumentoExec turns "$" into "\$", which becomes "\\$" in the file; the launcher undoes the
  // two layers in reverse.
  for (const QChar c : valor) {
    switch (c.unicode()) {
      case '\\': r += QStringLiteral("\\\\"); break;
      case '\n': r += QStringLiteral("\\n"); break;
      case '\t': r += QStringLiteral("\\t"); break;
      case '\r': r += QStringLiteral("\\r"); break;
      default: r += c;
    }
  }
  // A leading blank would be taken as part of the separator.
  if (r.startsWith(u' ')) r.replace(0, 1, QStringLiteral("\\s"));
  return r;
}

}  // namespace

std::optional<QString> LineaComandoAccesoDirecto(const QString& servidor, const QString& base, const QString& usuario,
                                                 QString* error) {
  const std::pair<const QString*, const char*> valores[] = {{&servidor, "El servidor"},
                                                            {&base, "La base de datos"},
                                                            {&usuario, "El usuario"}};
  // Checked in the order server, database, user, and only the first refusal is reported. Empty
  // values are accepted and give an empty key.
  for (const auto& [valor, nombre] : valores) {
    const QString c = CaracterProhibido(*valor);
    if (!c.isEmpty()) {
      if (error)
        *error = QStringLiteral("%1 contiene %2, que no puede ir en la línea de parámetros del acceso directo.")
                     .arg(QString::fromUtf8(nombre), c);
      return std::nullopt;
    }
  }
  // With SRV, VENTAS and ana the text starts " ; @server=SRV; @dbname=VENTAS; @usuario=ana;".
  // @Password stays empty, so no password reaches the file on the desktop.
  return QStringLiteral(" ; @server=") + servidor + QStringLiteral("; @dbname=") + base + QStringLiteral("; @usuario=") +
         usuario + QStringLiteral("; @Password=; @ParametroAdicional=; kest@ ; @UsuarioLogeado = ; @Caja=;");
}

QString ArgumentoExec(const QString& argumento) {
  QString r = QStringLiteral("\"");
  for (const QChar c : argumento) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') r += u'\\';
    r += c;
    // The "%" is doubled because a single one starts a field code on an Exec line: "50%" is
    // written "50%%".
    if (c == u'%') r += u'%';
  }
  r += u'"';
  return r;
}

QString ContenidoAccesoDirecto(const QString& nombre, const QString& destino, const QStringList& argumentos) {
  QString exec = ArgumentoExec(destino);
  for (const QString& a : argumentos) exec += u' ' + ArgumentoExec(a);
  // The three values go in through one arg() call, which fills the places in a single pass. With
  // chained calls, a "%2" inside the name would itself be replaced.
  return QStringLiteral("[Desktop Entry]\n"
                        "Type=Application\n"
                        "Version=1.0\n"
                        "Name=%1\n"
                        "Exec=%2\n"
                        "Icon=%3\n"
                        "Terminal=false\n")
      .arg(EscaparValor(nombre), EscaparValor(exec), EscaparValor(destino));
}

QString CarpetaEscritorio() {
  const QString propia = qEnvironmentVariable("ZQ_DESKTOP_DIR");
  // A variable that is set but empty counts as not set.
  if (!propia.isEmpty()) return propia;
  return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

void CrearAccesoDirecto(const QString& servidor, const QString& base, const QString& usuario) {
  const auto error = [](const QString& descripcion) {
    plat::MsgBox(QStringLiteral("Se ha producido un error: ") + descripcion, plat::vbCritical, QStringLiteral("Error"));
  };
  const QString carpeta = CarpetaEscritorio();
  if (carpeta.isEmpty()) {
    error(QStringLiteral("No se encontró la carpeta del escritorio."));
    return;
  }
  const QString archivo = carpeta + u'/' + TituloPrograma() + QStringLiteral(".desktop");
  const QString destino = QCoreApplication::applicationFilePath();
  // exists() follows links and answers false for a link whose target is gone, so the link itself
  // is tested too.
  if (QFileInfo::exists(archivo) || QFileInfo(archivo).isSymLink()) {
    plat::MsgBox(QStringLiteral("El acceso directo ya existe."), plat::vbInformation, QStringLiteral("Acceso Directo"));
    return;
  }
  QString motivo;
  // Done before the folder is made, so a refused value leaves nothing on disk.
  const auto argumentos = LineaComandoAccesoDirecto(servidor, base, usuario, &motivo);
  if (!argumentos) {
    error(motivo);
    return;
  }
  if (!QDir().mkpath(carpeta)) {
    error(QStringLiteral("No se pudo crear la carpeta del escritorio %1.").arg(carpeta));
    return;
  }
  // NewOnly: an existing shortcut is never replaced, even one that appears
  // in the meantime. Launchers want the file executable by its owner.
  QFile f(archivo);
  if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
    error(f.errorString());
    return;
  }
  // The parameter string holds blanks and semicolons but goes in as a single list element, so it
  // is quoted as one argument.
  const QByteArray contenido = ContenidoAccesoDirecto(TituloPrograma(), destino, {*argumentos}).toUtf8();
  // write() may only fill a buffer; flush() brings out a failure such as a full disk before
  // success is announced.
  if (f.write(contenido) != contenido.size() || !f.flush()) {
    // The reason is copied first, since closing and removing the file can reset the error text.
    // Without the removal, a partial file would make the next attempt stop at "ya existe".
    const QString motivoEscritura = f.errorString();
    f.close();
    f.remove();
    error(motivoEscritura);
    return;
  }
  f.close();
  plat::MsgBox(QStringLiteral("Acceso directo creado correctamente en el escritorio."), plat::vbInformation,
               QStringLiteral("Acceso Directo"));
}

}  // namespace data
