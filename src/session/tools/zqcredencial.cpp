// zqcredencial: stores the SQL password of a suite database in the
// installation settings (ZQ_BACKUP.ini in the program folder), encoded with
// the installation's key, where the session start looks for it.
//
//   zqcredencial <server> <database>   (the password is the first line of
//                                       the standard input)
//
// The password is read from the standard input so that it never shows on a
// command line; it is never printed. Exit code 0 when stored, 1 otherwise,
// with the reason on the standard error (a key problem, a settings file that
// cannot be read or rewritten safely).

#include "platform/instalacion.h"
#include "session/credenciales.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments().mid(1);
  if (args.size() != 2 || args.at(0).trimmed().isEmpty() || args.at(1).trimmed().isEmpty()) {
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
    std::fputs("zqcredencial: no password on the standard input\n", stderr);
    return 1;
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
