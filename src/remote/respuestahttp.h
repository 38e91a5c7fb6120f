#pragma once
// Reading what a web service answers: the status line, the cookies of the
// Set-Cookie lines and the anti-forgery token of a page. Pure functions over
// bytes and texts (the fuzz target drives them with any input).

#include <QByteArray>
#include <QString>

namespace remote {

// The status line "HTTP/x.y NNN reason": false when it is not one.
bool LeerLineaEstado(const QByteArray& linea, int* estado, QString* texto);

// The cookie pairs of the "Set-Cookie" lines of a raw header block appended
// to `acumuladas` ("; " between pairs); attributes dropped, nothing merged. A
// pair holding a control character is left out (it would break the header).
// The header bytes are read one character per byte (Latin-1): the pairs go
// back to the server as those same bytes.
QString AcumularCookies(const QByteArray& cabeceras, const QString& acumuladas);

// The value after the marker `__RequestVerificationToken" value="` up to the
// next double quote; empty when the marker or the closing quote is missing,
// or when the value holds a control character (it travels in a header).
QString ExtraerTokenAntifalsificacion(const QString& pagina);

}  // namespace remote
