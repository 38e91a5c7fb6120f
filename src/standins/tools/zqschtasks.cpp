// zqschtasks: the scheduler stand-in's command line, with SCHTASKS's options
// as the task command files use them:
//
//   zqschtasks /Create /TN <name> /xml <file>   register (replace) a task
//   zqschtasks /Delete /TN <name> [/F]          remove a task
//   zqschtasks /Query                           list the registered tasks
//   zqschtasks --ejecutar <definition>          run a registered task (what
//                                               the timer or crontab starts),
//                                               in the installation whose
//                                               program folder it names
//
// Option names are read without regard to case. Exit code 0 on success, 1
// on any error (the message on standard error, as SCHTASKS prints it).

#include "platform/textfile.h"
#include "standins/scheduler/programador.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

namespace {

int uso() {
  QTextStream(stderr) << "ERROR: Argumento u opcion no valido.\n"
                         "uso: zqschtasks /Create /TN nombre /xml archivo | /Delete /TN nombre [/F] | /Query | "
                         "--ejecutar definicion\n";
  return 1;
}

QString valorDe(const QStringList& a, const QString& opcion) {
  for (int i = 0; i + 1 < a.size(); ++i)
    if (a[i].compare(opcion, Qt::CaseInsensitive) == 0) return a[i + 1];
  return {};
}

bool tiene(const QStringList& a, const QString& opcion) {
  for (const QString& s : a)
    if (s.compare(opcion, Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList a = app.arguments().mid(1);
  // A run started by the system's scheduler has an empty environment: the
  // definition names the installation it belongs to.
  if (a.size() == 2 && a[0] == QStringLiteral("--ejecutar")) {
    const QString carpeta = programador::CarpetaProgramaDefinicion(a[1]);
    if (!carpeta.isEmpty()) qputenv("ZQ_PROGRAM_DIR", QFile::encodeName(carpeta));
  }
  programador::Configuracion c = programador::Configuracion::DeInstalacion();
  if (a.isEmpty()) return uso();
  QTextStream out(stdout);
  QTextStream err(stderr);

  if (a[0] == QStringLiteral("--ejecutar")) {
    if (a.size() != 2) return uso();
    QString error;
    const int codigo = programador::EjecutarTarea(a[1], c, &error);
    if (!error.isEmpty()) err << error << '\n';
    return codigo;
  }

  programador::Programador p(c);
  if (tiene(a, QStringLiteral("/Query"))) {
    QString error;
    const QStringList nombres = p.Listar(&error);
    if (!error.isEmpty()) {
      err << "ERROR: " << error << '\n';
      return 1;
    }
    for (const QString& n : nombres) out << n << '\n';
    return 0;
  }

  const QString nombre = valorDe(a, QStringLiteral("/TN"));
  if (nombre.isEmpty()) return uso();
  programador::Resultado r;
  if (tiene(a, QStringLiteral("/Create"))) {
    const QString xml = valorDe(a, QStringLiteral("/xml"));
    if (xml.isEmpty()) return uso();
    plat::VbError e;
    const auto bytes = plat::readBytes(xml, &e);
    if (!bytes) {
      err << "ERROR: " << e.description << ": " << xml << '\n';
      return 1;
    }
    QString error;
    auto t = programador::LeerTareaXml(*bytes, &error);
    if (!t) {
      err << "ERROR: La tarea no es valida: " << error << '\n';
      return 1;
    }
    t->nombre = nombre;
    r = p.Crear(*t);
  } else if (tiene(a, QStringLiteral("/Delete"))) {
    r = p.Eliminar(nombre);
  } else {
    return uso();
  }
  (r.ok ? out : err) << r.mensaje << '\n';
  if (!r.aviso.isEmpty()) out << r.aviso << '\n';
  return r.ok ? 0 : 1;
}
