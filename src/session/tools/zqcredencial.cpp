// zqcredencial: stores the SQL password of a suite database in the
// installation settings (ZQ_BACKUP.ini in the program folder), encoded with
// the installation's key, where the session start looks for it.
//
//   zqcredencial <server> <database>   (the password is the first line of
//                                       the standard input)
//   zqcredencial --ajuste <Group/Name> [--claro]
//                                      an installation setting from the
//                                      first line of the standard input,
//                                      encoded unless --claro (a setting
//                                      that is no secret, such as a user)
//
// A plain setting may reach a file the backup generates and runs (a
// folder, a program, the statistics database's name): one that holds a
// control character, a double quote, "<", ">" or "|" is refused
// (plat::ProblemaValorGenerado) and nothing is stored. An encoded secret
// reaches no generated file and may hold anything.
//
// The password is read from the standard input so that it never shows on a
// command line; it is never printed. Exit code 0 when stored, 1 otherwise,
// with the reason on the standard error (a key problem, a settings file that
// cannot be read or rewritten safely).

#include "platform/instalacion.h"
#include "platform/marvik.h"
#include "platform/valorgenerado.h"
#include "session/credenciales.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments().mid(1);
  const bool ajuste = !args.isEmpty() && args.at(0) == QStringLiteral("--ajuste");
  if (ajuste && (args.size() < 2 || args.size() > 3 || (args.size() == 3 && args.at(2) != QStringLiteral("--claro")))) {
    std::fputs("usage: zqcredencial --ajuste <Group/Name> [--claro]  (value on the standard input)\n", stderr);
    return 1;
  }
  if (!ajuste && (args.size() != 2 || args.at(0).trimmed().isEmpty() || args.at(1).trimmed().isEmpty())) {
    std::fputs("usage: zqcredencial <server> <database>  (password on the standard input)\n", stderr);
    return 1;
  }
  QFile in;
  if (!in.open(stdin, QIODevice::ReadOnly)) {
    std::fputs("zqcredencial: the standard input cannot be read\n", stderr);
    return 1;
  }
  QByteArray line = in.readLine();
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  const QString password = QString::fromUtf8(line);
  if (password.isEmpty()) {
    std::fputs("zqcredencial: no password or value on the standard input\n", stderr);
    return 1;
  }
  if (ajuste) {
    QString valor = password;
    if (args.size() == 3)
      if (auto problema = plat::ProblemaValorGenerado(args.at(1), valor, plat::ClaseValor::Texto)) {
        std::fprintf(stderr, "zqcredencial: %s\n", problema->toLocal8Bit().constData());
        return 1;
      }
    if (args.size() == 2) {
      try {
        valor = plat::gLibFunciones().Encriptar(password);
      } catch (const plat::LibError& e) {
        std::fprintf(stderr, "zqcredencial: the installation key cannot be used: %s\n", e.what());
        return 1;
      }
    }
    if (!plat::GrabarValorInstalacion(args.at(1), valor)) {
      std::fputs("zqcredencial: the setting could not be stored\n", stderr);
      return 1;
    }
    return 0;
  }
  QString why;
  if (!session::GrabarPasswordBaseDatos(args.at(0), args.at(1), password, &why)) {
    const QByteArray where = QFile::encodeName(plat::RutaInstalacion());
    std::fprintf(stderr, "zqcredencial: the password could not be stored in %s: %s\n", where.constData(),
                 why.toLocal8Bit().constData());
    return 1;
  }
  return 0;
}
