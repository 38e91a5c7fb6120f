#pragma once
// Reading an FTP server's LIST answer: the Unix "ls -l" form (with a year or
// an hour, links shown as "name -> target", a "total" line skipped) and the
// DOS/IIS form ("MM-DD-YY hh:mmAM <DIR> name" or the size). Other lines are
// skipped. "." and ".." are not entries. Entries become the attribute bits of
// a Windows file listing: folder 0x10; a file is 0x80 (normal), or 0x01
// (read-only) when its owner may not write it; a name starting with "." also
// gets 0x02 (hidden). Lines are read as Windows-1252, the code page the FTP
// client sends names in, so a name listed goes back as the same bytes.

#include <QDateTime>
#include <QList>
#include <QString>

namespace remote {

struct EntradaLista {
  quint32 atributos = 0;
  QDateTime modificado;  // local time
  qint64 tamanio = 0;
  QString nombre;
};

// `hoy` dates the Unix lines that carry an hour instead of a year (the last
// six months up to tomorrow, as "ls" writes them).
QList<EntradaLista> LeerListaFtp(const QByteArray& respuesta, const QDate& hoy);

// A name a server may give that is safe to use as a local file name: not
// empty, not "." or "..", no "/", "\" or NUL.
bool NombreLocalSeguro(const QString& nombre);

}  // namespace remote
