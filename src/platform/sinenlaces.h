#pragma once
// The folders a backup run works in, and the files it writes and deletes
// there, as the account that runs it can trust them: nobody else can put,
// replace or point a name the run uses somewhere else.
//
// A folder is trusted when it is not a link itself, it and the folder above
// it up to "/" are owned by the account or by root, and none of them can be
// written by another account; a folder above it may be written by others
// when it is root's and sticky (as /tmp): nobody can then replace an entry
// of ours in it. The check runs on the folder's real path (links above the
// folder are resolved first), and the run goes on with that real path, so
// nothing it names is looked up through a link again.
//
// Files are opened without following a link at their own name; a file is
// written in place only when it is a regular file with one name, and a
// deletion removes only a regular file. A link, a folder, a FIFO or a
// device under a name of the run is refused and left as it is.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>

namespace plat {

// The folder checked and prepared for a run.
struct CarpetaConfiable {
  QString ruta;             // its real path (empty when refused)
  std::optional<QString> problema;  // why it is refused: the folder and the reason
  QStringList ajustadas;    // folders of the account's own that were open to others and are now 0700
};

// Checks `carpeta` for the account `cuenta`. A folder that is missing is
// made, with every missing folder above it, mode 0700 whatever the umask,
// once the folders above are trusted. An existing folder of the account's
// own that others can read or enter is tightened to 0700 (noted in
// `ajustadas`), unless it sits right under "/". A relative path, and "/"
// itself, are refused.
CarpetaConfiable PrepararCarpetaConfiable(const QString& carpeta, uid_t cuenta);
CarpetaConfiable PrepararCarpetaConfiable(const QString& carpeta);

// The same check without making or changing anything: the reason the
// folder is not trusted, or nullopt (a missing folder is refused).
std::optional<QString> ProblemaCarpetaConfiable(const QString& carpeta, uid_t cuenta);

// Opens `ruta` for writing, never through a link at its name (O_NOFOLLOW),
// creating it with `modo` when missing. An existing file must be a regular
// file with one name; it is then emptied unless `anadir`, and its mode set
// to `modo` when `modo` is given (>= 0). A character device (/dev/null) is
// written as it is; a FIFO or a folder is refused. The descriptor
// (close-on-exec, blocking), or -1 with `por` saying why.
int AbrirParaEscribirSinEnlaces(const QString& ruta, bool anadir, int modo = 0600, QString* por = nullptr);

// Writes the whole file through AbrirParaEscribirSinEnlaces (mode 0600). With
// `abierto`, the descriptor stays open there (positioned at the start), so
// the caller can hand exactly what was written to another program;
// otherwise it is closed.
bool EscribirSinEnlaces(const QString& ruta, const QByteArray& bytes, QString* por = nullptr, int* abierto = nullptr);

// Removes `ruta` only when it is a regular file (never a link, whatever it
// points to); true when it was removed.
bool BorrarArchivoComun(const QString& ruta);

// `ruta` is a link (lstat), dangling or not.
bool EsEnlace(const QString& ruta);

}  // namespace plat
