// ZQ_BACKUP: backs up the suite's SQL Server databases and delivers the
// backups off the server.

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("ZQ_BACKUP"));
  return 0;
}
