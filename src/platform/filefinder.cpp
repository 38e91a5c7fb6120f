/*
 * Finds files and folders by name without regard to case, and lists folders by wildcard. Every
 * lookup ends in findEntry, which tries the exact spelling before scanning the folder; findPath
 * applies it to one component after another, so each folder is resolved before the next name is
 * sought in it. The functions for writing use the same lookups but fall back to the given
 * spelling. An empty folder text stands for the current folder.
 */
#include "platform/filefinder.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace plat {
namespace {

enum class Kind { File, Folder };

bool isKind(const QString& path, Kind kind) {
  const QFileInfo info(path);
  return kind == Kind::File ? info.isFile() : info.isDir();
}

QString joinPath(const QString& folder, const QString& name) {
  // Returning the bare name keeps a relative path relative; adding a slash here would make it
  // start at the root.
  if (folder.isEmpty()) return name;
  if (folder.endsWith(u'/')) return folder + name;
  return folder + u'/' + name;
}

bool isPlainName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(u'/') &&
         !name.contains(u'\\');
}

// Every entry name of the folder, "." and ".." left out.
QStringList entryNames(const QString& folder) {
  const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
  return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
}

QString findEntry(const QString& folder, const QString& name, Kind kind) {
  // A separator in the name would make the joined path reach into another folder.
  if (!isPlainName(name)) return {};
  const QString exact = joinPath(folder, name);
  if (isKind(exact, kind)) return exact;
  QStringList candidates;
  for (const QString& entry : entryNames(folder))
    if (entry.compare(name, Qt::CaseInsensitive) == 0) candidates.append(entry);
  std::sort(candidates.begin(), candidates.end());  // code-unit order: a stable pick
  // The kind is tested in sorted order, so when a file "log" is sought, a folder "LOG" is passed
  // over and a file "Log" is still found.
  for (const QString& entry : candidates) {
    const QString path = joinPath(folder, entry);
    if (isKind(path, kind)) return path;
  }
  return {};
}

// Splits a path at "/" and "\"; *absolute tells whether it starts at the root.
QStringList components(const QString& path, bool* absolute) {
  QString p = path;
  p.replace(u'\\', u'/');
  *absolute = p.startsWith(u'/');
  // Doubled and trailing separators leave no empty parts: "\datos//a.txt" gives "datos" and
  // "a.txt", with *absolute true.
  return p.split(u'/', Qt::SkipEmptyParts);
}

// Resolves the folder components; empty text for "the current folder" when
// the path is relative and has no folder part. Sets *ok false when missing.
QString resolveFolders(const QStringList& parts, qsizetype count, bool absolute, bool* ok) {
  QString current = absolute ? QStringLiteral("/") : QString();
  *ok = true;
  for (qsizetype i = 0; i < count; ++i) {
    const QString& part = parts.at(i);
    // findEntry refuses these names, so they are joined as text and the next component is looked
    // up through them.
    if (part == QLatin1String(".") || part == QLatin1String("..")) {
      current = joinPath(current, part);
      continue;
    }
    const QString next = findEntry(current, part, Kind::Folder);
    if (next.isEmpty()) {
      *ok = false;
      return {};
    }
    current = next;
  }
  return current;
}

QString findPath(const QString& path, Kind kind) {
  bool absolute = false;
  const QStringList parts = components(path, &absolute);
  // Without parts the path was either empty or only separators; the latter is the root, which can
  // match as a folder but not as a file.
  if (parts.isEmpty()) return absolute && kind == Kind::Folder ? QStringLiteral("/") : QString();
  bool ok = false;
  const QString folder = resolveFolders(parts, parts.size() - 1, absolute, &ok);
  if (!ok) return {};
  const QString& last = parts.last();
  if (last == QLatin1String(".") || last == QLatin1String("..")) {
    const QString p = joinPath(folder, last);
    return isKind(p, kind) ? p : QString();
  }
  return findEntry(folder, last, kind);
}

// Folds one UTF-16 unit on each side, so the matcher can advance both positions in step.
bool foldedCompare(QStringView name, qsizetype i, QStringView pattern, qsizetype j) {
  return name.at(i).toCaseFolded() == pattern.at(j).toCaseFolded();
}

}  // namespace

QString findFile(const QString& folder, const QString& name) { return findEntry(folder, name, Kind::File); }

QString findFolder(const QString& parent, const QString& name) { return findEntry(parent, name, Kind::Folder); }

QString findFilePath(const QString& path) { return findPath(path, Kind::File); }

QString findFolderPath(const QString& path) { return findPath(path, Kind::Folder); }

QString pathForWriting(const QString& folder, const QString& name) {
  QString dir = findFolderPath(folder);
  // A missing folder is not created here; its given spelling simply goes into the result.
  if (dir.isEmpty()) dir = folder;
  const QString existing = findFile(dir, name);
  return existing.isEmpty() ? joinPath(dir, name) : existing;
}

QString resolveForWriting(const QString& path) {
  QString p = path;
  p.replace(u'\\', u'/');
  const qsizetype cut = p.lastIndexOf(u'/');
  if (cut < 0) return pathForWriting(QString(), p);
  // For "/a.txt" the cut is 0 and the text before it is empty, which would mean the current folder
  // instead of the root.
  const QString folder = cut == 0 ? QStringLiteral("/") : p.left(cut);
  return pathForWriting(folder, p.mid(cut + 1));
}

QStringList listFolder(const QString& folder, const QString& pattern, ListKinds kinds) {
  QStringList out;
  for (const QString& entry : entryNames(folder)) {
    if (!matchesWildcard(entry, pattern)) continue;
    const QFileInfo info(joinPath(folder, entry));
    // An entry that is neither a file nor a folder, such as a dangling link, fails both halves and
    // is dropped.
    const bool wanted = (info.isFile() && kinds != ListKinds::Folders) || (info.isDir() && kinds != ListKinds::Files);
    if (wanted) out.append(entry);
  }
  std::sort(out.begin(), out.end(), nameLess);
  return out;
}

bool matchesWildcard(QStringView name, QStringView pattern) {
  if (pattern == u"*.*") return true;
  // Greedy matching with one back-tracking point for the last "*".
  qsizetype i = 0, j = 0, star = -1, mark = 0;
  while (i < name.size()) {
    if (j < pattern.size() && pattern.at(j) == u'*') {
      star = j++;
      mark = i;
    } else if (j < pattern.size() && (pattern.at(j) == u'?' || foldedCompare(name, i, pattern, j))) {
      ++i;
      ++j;
    } else if (star >= 0) {
      // On a mismatch the last "*" takes one more character and matching resumes after it. For
      // "abcbd" against "*bd", the "b" at index 1 fails at "c", the star grows to cover "abc", and
      // "bd" then matches.
      j = star + 1;
      i = ++mark;
    } else {
      return false;
    }
  }
  while (j < pattern.size() && pattern.at(j) == u'*') ++j;
  return j == pattern.size();
}

bool nameLess(const QString& a, const QString& b) {
  const int c = a.compare(b, Qt::CaseInsensitive);
  // Names equal but for case need the second comparison, because entryNames gives no order and
  // std::sort does not preserve the order of equal items.
  if (c != 0) return c < 0;
  return a < b;
}

}  // namespace plat
