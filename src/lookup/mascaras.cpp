/*
 * Converts mask records between fixed-width bytes and named fields, appends the default ones to a
 * file, and looks one up by table name. Writing goes from the defaults through MascaraPorDefecto
 * and CodificarMascara; reading goes from the file's bytes through DecodificarMascara to Limpiar,
 * which yields the values a lookup uses. Both directions share the widths in kAnchos, so neither
 * can change alone.
 */
#include "lookup/mascaras.h"

#include "platform/cp1252.h"
#include "platform/marvik.h"
#include "platform/settingsfile.h"

#include <QFile>

namespace lookup {

namespace {

// The widths must add up to kLargoMascara (100 + 100 + 500 + 500 + 2 = 1202), or records stop
// lining up with their offsets.
constexpr int kAnchos[5] = {100, 100, 500, 500, 2};

// Cut by characters, then by bytes, then padded, so the result has exactly `ancho` bytes: "ABC" at
// width 5 gets two blanks.
QByteArray campoFijo(const QString& valor, int ancho) {
  QByteArray b = plat::toCp1252(valor.left(ancho));
  b = b.left(ancho);
  if (b.size() < ancho) b.append(QByteArray(ancho - b.size(), ' '));
  return b;
}

// Blanks only, as the suite's Trim does (tabs and NULs stay).
QString recortar(const QString& s) {
  qsizetype a = 0, z = s.size();
  while (a < z && s.at(a) == QLatin1Char(' ')) ++a;
  while (z > a && s.at(z - 1) == QLatin1Char(' ')) --z;
  return s.mid(a, z - a);
}

// Removes the characters wherever they stand. Callers trim afterwards, so blanks that stood behind
// a trailing NUL go too.
QString sinNulos(QString s) {
  s.remove(QChar(0));
  s.remove(QChar(0xFF));
  return s;
}

struct Defecto {
  const char* titulo;
  const char* tabla;
  const char* campos;
};
// As the writer is given them: record 9's blanks are part of its input.
constexpr Defecto kDefectos[11] = {
    {"ARTICULOS", "V_MA_ARTICULOS", "|DESCRIPCION|IDARTICULO|"},
    {"CLIENTES", "VT_CLIENTES", "|RAZON_SOCIAL|CODIGO|CONTACTO|"},
    {"PROVEEDORES", "VT_PROVEEDORES", "|RAZON_SOCIAL|CODIGO|"},
    {"CONTACTOS", "MA_CONTACTOS", "|Nombre_y_Apellido|Domicilio|Localidad|Telefono|"},
    {"VENDEDORES", "V_TA_VENDEDORES", "|NOMBRE|IDVENDEDOR|"},
    {"TECNICOS", "V_TA_TECNICOS", "|NOMBRE|IDTECNICO|"},
    {"MANTENIMIENTOS", "V_MA_MANTENIMIENTOS", "|DESCRIPCION|CODIGO|"},
    {"CUENTAS", "MA_CUENTAS", "|DESCRIPCION|CODIGO|"},
    {"TAREAS", "V_TA_Tareas  ", "|Descripcion|IdTarea| "},
    {"UnidadNegocio", "V_TA_UnidadNegocio", "|Descripcion|Codigo|"},
    {"DEPOSITO", "V_TA_DEPOSITO", "|Descripcion|IdDeposito|"},
};

}  // namespace

QByteArray CodificarMascara(const MascaraConsulta& m) {
  QByteArray b;
  b.reserve(kLargoMascara);
  b += campoFijo(m.Titulo, kAnchos[0]);
  b += campoFijo(m.Tabla, kAnchos[1]);
  b += campoFijo(m.Campos, kAnchos[2]);
  b += campoFijo(m.Filtro, kAnchos[3]);
  b += campoFijo(m.FinLinea, kAnchos[4]);
  return b;
}

MascaraConsulta DecodificarMascara(const QByteArray& bytes) {
  // Cutting and padding first keeps the fixed offsets below (0, 100, 200, 700, 1200) inside the
  // buffer, even for empty input.
  QByteArray b = bytes.left(kLargoMascara);
  if (b.size() < kLargoMascara) b.append(QByteArray(kLargoMascara - b.size(), ' '));
  MascaraConsulta m;
  QString* campos[5] = {&m.Titulo, &m.Tabla, &m.Campos, &m.Filtro, &m.FinLinea};
  int desde = 0;
  for (int i = 0; i < 5; ++i) {
    *campos[i] = plat::fromCp1252(b.constData() + desde, kAnchos[i]);
    desde += kAnchos[i];
  }
  return m;
}

MascaraConsulta MascaraPorDefecto(const QString& titulo, const QString& tabla, const QString& campos) {
  MascaraConsulta m;
  m.Titulo = recortar(titulo);
  m.Tabla = tabla;
  m.Campos = recortar(campos);
  m.Filtro = QString();
  m.FinLinea = QStringLiteral("\r\n");
  return m;
}

// Masks already present are not looked for, so a second run appends the same set again; the search
// then takes the first match.
plat::VbError CrearMascarasConsultas(const QString& ruta) {
  QFile f(ruta);
  if (!f.open(QIODevice::ReadWrite))
    return plat::VbError{75,
                         QStringLiteral("Error de acceso a la ruta o el archivo: ") + ruta + QStringLiteral(" (") +
                             f.errorString() + QLatin1Char(')'),
                         QStringLiteral("CrearMascarasConsultas")};
  // The size is asked anew for each mask, so each lands after the one before: in a file of 2500
  // bytes the first goes at 2404, the next at 3606.
  for (const Defecto& d : kDefectos) {
    // After the last whole record: a partial trailing record is overwritten.
    const qint64 registro = f.size() / kLargoMascara;
    const QByteArray b = CodificarMascara(
        MascaraPorDefecto(QString::fromLatin1(d.titulo), QString::fromLatin1(d.tabla), QString::fromLatin1(d.campos)));
    if (!f.seek(registro * kLargoMascara) || f.write(b) != b.size())
      return plat::VbError{61,
                           QStringLiteral("No se pudo escribir ") + ruta + QStringLiteral(" (") + f.errorString() +
                               QLatin1Char(')'),
                           QStringLiteral("CrearMascarasConsultas")};
  }
  // Buffered data may fail to reach the disk only here, so success is reported after the flush.
  if (!f.flush())
    return plat::VbError{61, QStringLiteral("No se pudo escribir ") + ruta, QStringLiteral("CrearMascarasConsultas")};
  f.close();
  return {};
}

MascaraEncontrada Limpiar(const MascaraConsulta& m) {
  MascaraEncontrada r;
  r.tabla = recortar(sinNulos(m.Tabla));
  // Trimming comes before the edge commas: "|Descripcion|IdTarea| " must lose its last blank for
  // the closing comma to be found, giving "Descripcion,IdTarea".
  QString c = recortar(QString(m.Campos).replace(QLatin1Char('|'), QLatin1Char(',')));
  if (c.startsWith(QLatin1Char(','))) c.remove(0, 1);
  if (c.endsWith(QLatin1Char(','))) c.chop(1);
  if (c.isEmpty()) c = QStringLiteral("*");
  r.campos = c;
  r.filtro = recortar(sinNulos(m.Filtro));
  return r;
}

std::optional<MascaraEncontrada> BuscarMascaraEn(const QByteArray& contenido, const QString& tabla) {
  const QString buscada = recortar(tabla);
  // Records are read in sequence to the end; a trailing partial record
  // reads as if blank-padded, as a record-access read past the end does.
  for (qsizetype desde = 0; desde < contenido.size(); desde += kLargoMascara) {
    const MascaraConsulta m = DecodificarMascara(contenido.mid(desde, kLargoMascara));
    if (recortar(sinNulos(m.Tabla)).compare(buscada, Qt::CaseInsensitive) == 0) return Limpiar(m);
  }
  return std::nullopt;
}

std::optional<MascaraEncontrada> BuscarMascara(const QString& ruta, const QString& tabla) {
  // A settings file: a FIFO or a device under its name is refused, never
  // waited on (or read without end), and the size is bounded.
  const std::optional<QByteArray> contenido = plat::readSettingsFile(ruta, nullptr, nullptr, kLimiteMascaras);
  // An unreadable file and a table without a mask give the same nullopt.
  if (!contenido) return std::nullopt;
  return BuscarMascaraEn(*contenido, tabla);
}

void MascarasDelPrograma::Crear(const QString& rutaMascaras) {
  const plat::VbError e = CrearMascarasConsultas(rutaMascaras);
  if (e.number != 0) throw plat::LibError(e);
}

}  // namespace lookup
