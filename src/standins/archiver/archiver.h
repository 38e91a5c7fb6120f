#pragma once
// The archiver stand-in: the RAR command lines the backup run uses, writing
// a standard ZIP archive (every file with its CRC-32): a new stored (-m0)
// archive by its own writer (zipformat.h), compressed ones and updates
// through libarchive, which also reads them all back.
//
//   a [-v<n>m|-v<n>k] [-m0..-m5] [-df] [-ep1] [-r] [-y] ARCHIVE FILE|PATTERN|@LIST...
//   x|e [-y] ARCHIVE [FOLDER]     extract with (x) or without (e) folders
//   t ARCHIVE                     test every file's CRC-32
//   l ARCHIVE                     list
//
// Volumes: with -v<n>m the archive is cut into pieces of exactly n×1,048,576
// bytes (the last one shorter), named "X.part1.rar", "X.part2.rar"...,
// numbers padded to the digit count of the total ("X.part01.rar" when there
// are ten or more); an archive that fits in one volume keeps the name
// "X.rar". The pieces are plain byte slices of one ZIP file, so joining them
// in order (cat X.part*.rar > X.zip) gives a ZIP that unzip, bsdtar or 7z
// open. Sizes past 4 GiB use the ZIP64 extensions.
//
// Writing is streamed through a few fixed buffers (memory does not grow with
// the data): with -m0 each file's bytes are copied into the volumes by the
// kernel on a thread of its own while the CRC-32 is taken from the same
// bytes read on another; compressing, the file is read ahead on a thread of
// its own. A source whose size or time changes while it is read fails with
// a read error. Volumes are written under temporary names and get their
// final names only once the archive is complete; with -df the archive is
// also read back and every CRC checked, and flushed to disk, before any
// source is deleted.
// An existing single-volume archive is updated as RAR does: its entries are
// kept unless a new file of the same name replaces them.
//
// Exit codes are RAR's: 0 success, 1 warning (some named file not found), 2
// fatal error, 3 CRC error, 6 open error, 7 wrong command line, 9 create
// error, 10 no files to add.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace archiver {

enum ExitCode : int {
  kOk = 0,
  kWarning = 1,
  kFatal = 2,
  kCrcError = 3,
  kOpenError = 6,
  kUsage = 7,
  kCreateError = 9,
  kNoFiles = 10,
};

struct Options {
  char command = 0;              // 'a', 'x', 'e', 't', 'l'
  std::int64_t volumeBytes = 0;  // 0: one file
  int method = 3;                // -m0 (store) .. -m5 (best)
  bool deleteSources = false;    // -df
  bool excludeBasePath = false;  // -ep1
  bool recurse = false;          // -r
  QString archive;
  QStringList files;  // for 'a' (list files already expanded); for x/e the destination folder
};

// Parses a command line (arguments after the program name). On a wrong line
// returns false with a message.
bool parseCommandLine(const QStringList& args, Options* options, QString* error);

// Runs the command; messages go to `out` (one line each, no line end).
int run(const Options& options, const std::function<void(const QString&)>& out);

// The volumes of an archive name, in order: "X.rar" itself when it exists,
// otherwise "X.part1.rar" ... found without regard to letter case and padding
// (also when `archive` names the first volume). Empty when there is none or
// a volume in the middle is missing.
QStringList volumesOf(const QString& archive);

// The name of volume `index` (1-based) of `total` for the archive "X.rar".
QString volumeName(const QString& archive, int index, int total);

}  // namespace archiver
