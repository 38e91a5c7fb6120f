#pragma once
// The query-mask file (consultas.vtq): fixed 1202-byte records that tell a
// record lookup which columns of a table to show, in which order, and which
// filter to apply when the caller names only the table.
//
// A record is five blank-padded Windows-1252 fields of 100, 100, 500, 500 and
// 2 bytes (Titulo, Tabla, Campos, Filtro, FinLinea = CR LF); a longer value
// is cut at its width. The file has no header: record n starts at
// (n - 1) * 1202.
//
// The writer appends the eleven default masks after the last whole record
// (a partial trailing record is overwritten). The reader finds the first
// record whose Tabla, cleaned of NUL and code-255 characters and trimmed,
// equals the asked name trimmed, letter case ignored; a file that cannot be
// read yields no mask.

#include "platform/vberror.h"
#include "session/verificaconexion.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace lookup {

inline constexpr int kLargoMascara = 1202;
// The largest query-mask file read (tens of thousands of records).
inline constexpr qint64 kLimiteMascaras = 64 << 20;

struct MascaraConsulta {
  QString Titulo;    // 100
  QString Tabla;     // 100
  QString Campos;    // 500
  QString Filtro;    // 500
  QString FinLinea;  // 2
};

// The record's bytes (exactly kLargoMascara).
QByteArray CodificarMascara(const MascaraConsulta& m);
// The fields of one record's bytes; a short record reads as if padded with
// blanks.
MascaraConsulta DecodificarMascara(const QByteArray& bytes);

// The record of a default mask as the writer fills it: title and columns
// trimmed, table as given, filter blank, CR LF.
MascaraConsulta MascaraPorDefecto(const QString& titulo, const QString& tabla, const QString& campos);

// Appends the eleven default masks to the file, creating it when missing.
// A failure (a folder that cannot be written, a full disk) is returned.
plat::VbError CrearMascarasConsultas(const QString& ruta);

// What a lookup takes from the mask found: the cleaned table name, the
// column list ("|" turned into ",", one edge comma removed each side, "*"
// when nothing is left) and the cleaned filter.
struct MascaraEncontrada {
  QString tabla;
  QString campos;
  QString filtro;
};
// The cleaned values of one record.
MascaraEncontrada Limpiar(const MascaraConsulta& m);
// Searches the records held in `contenido` (the file's bytes).
std::optional<MascaraEncontrada> BuscarMascaraEn(const QByteArray& contenido, const QString& tabla);
// Searches the file; no mask when it cannot be read.
std::optional<MascaraEncontrada> BuscarMascara(const QString& ruta, const QString& tabla);

// The program's mask writer, handed to the session start. An error of the
// writer is raised to the session start as the library's error.
class MascarasDelPrograma final : public session::MascarasConsultas {
 public:
  void Crear(const QString& rutaMascaras) override;
};

}  // namespace lookup
