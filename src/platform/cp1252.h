#pragma once
// Windows-1252, the single-byte code page of the suite's shared files.
// Qt 6 has no codec for it without ICU, so the project carries its own.

#include <QByteArray>
#include <QString>

namespace plat {

// Every byte decodes to one character. The five bytes that Windows-1252
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) decode to the C1 control
// of the same number, as Windows itself does, so a decode/encode round trip
// gives back every byte.
QString fromCp1252(const QByteArray& bytes);
QString fromCp1252(const char* data, qsizetype size);

// Characters outside the code page become "?".
QByteArray toCp1252(const QString& text);

// True when every character of the text has a Windows-1252 byte.
bool isCp1252(const QString& text);

}  // namespace plat
