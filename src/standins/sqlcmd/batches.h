#pragma once
// How the command-line client reads a script: its bytes as text, and the
// text cut into batches at its "GO" lines. Pure functions over outside input
// (script files the suite writes, or anyone's), shared by zqsqlcmd and its
// fuzz target.

#include <QByteArray>
#include <QList>
#include <QString>

namespace sqlcmd {

struct Batch {
  QString text;
  int repeat = 1;  // "GO n" runs the batch n times (1..999999999)
};

// Script bytes as text: a byte-order mark decides; otherwise UTF-8 when the
// bytes are valid UTF-8, else Windows-1252 (how the suite writes scripts).
QString decodeScript(const QByteArray& bytes);

// Cuts a script at its "GO" lines ("GO" alone on its line, any letter case,
// blanks around it, optionally followed by how many times to run the batch).
// Line ends are LF or CR LF; batches with only blanks are dropped. Every
// other line, in order, lands in exactly one batch.
QList<Batch> splitBatches(const QString& script);

}  // namespace sqlcmd
