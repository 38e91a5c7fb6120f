#pragma once
// Finding files without regard to letter case, as the suite's file names are
// written in any case ("BASES.TXT", "bases.txt", "Rar.EXE") while the Linux
// file system tells them apart.
//
// Lookups prefer the exact spelling; otherwise they scan the folder. New files
// keep the exact spelling their caller gives, unless a file that differs only
// in case is already there (then that file is the one rewritten, so no second
// copy appears). "\" counts as a path separator as "/" does, since paths
// written by the suite on Windows reach the program; names holding a
// backslash are therefore not supported.

#include <QString>
#include <QStringList>
#include <QStringView>

namespace plat {

// Path of an existing regular file named `name` in `folder`: `folder` + "/" +
// `name` when that is a regular file (links are followed; a folder or a
// dangling link never matches), otherwise the entry of `folder` whose name
// equals `name` without regard to case. Where several differ only in case,
// the first in code-unit order of their names wins, so the choice is stable.
// Empty when there is none, or when `name` is empty, "." or "..", or holds a
// separator. `folder` is used as given (see findFolderPath).
QString findFile(const QString& folder, const QString& name);

// The same for a folder (links to folders count).
QString findFolder(const QString& parent, const QString& name);

// Resolves every component of `path` without regard to case: the folders
// with findFolder, the last component with findFile (findFolderPath: also a
// folder). A path starting with a separator is absolute; otherwise it is
// relative to the current folder and the result stays relative. "." and ".."
// components are kept as they stand. Empty when a component is missing.
QString findFilePath(const QString& path);
QString findFolderPath(const QString& path);

// Where to write the file `name` in `folder`: the existing file that findFile
// finds, or else `folder` (resolved with findFolderPath when that finds it) +
// "/" + `name` spelled exactly as given.
QString pathForWriting(const QString& folder, const QString& name);

// The same for a whole path: its folder part, then its file name.
QString resolveForWriting(const QString& path);

// Which entries a listing holds.
enum class ListKinds { Files, Folders, FilesAndFolders };

// Names (not paths) in `folder` that match `pattern` by matchesWildcard,
// sorted by nameLess. Links are followed; dangling links, "." and ".." are
// never listed; hidden names are. An unreadable or missing folder gives an
// empty list.
QStringList listFolder(const QString& folder, const QString& pattern = QStringLiteral("*"),
                       ListKinds kinds = ListKinds::Files);

// Windows wildcard matching without regard to case: "*" any run of
// characters, "?" exactly one, everything else itself; "*.*" matches every
// name, with or without a dot.
bool matchesWildcard(QStringView name, QStringView pattern);

// Name order of listings: without regard to case, then code-unit order so
// that names differing only in case keep a stable order.
bool nameLess(const QString& a, const QString& b);

}  // namespace plat
