/*
 * Reads and writes the column widths that each table keeps in a shared text file. Reading goes
 * from file to decoded text to lines, and each line yields a table name and a run of widths, of
 * which only the requested table's are applied. Saving reads the same file first, rebuilds its
 * whole text around the one changed table, and swaps it in through an auxiliary file.
 */
#include "lookup/anchos.h"

#include "platform/cp1252.h"
#include "platform/marvik.h"
#include "platform/settingsfile.h"
#include "platform/textfile.h"
#include "platform/vb.h"

#include <QDir>

#include <cmath>
#include <cstdio>
#include <QFile>
#include <QFileInfo>

namespace vb = plat::vb;

namespace lookup {

namespace {

// One field as the sequential reader takes it: a quoted text (doubled
// quotes are not special to the reader: the field ends at the next quote),
// or a bare text up to the next comma, trimmed.
bool leerCampo(const QString& linea, qsizetype& i, QString* valor) {
  while (i < linea.size() && linea.at(i) == QLatin1Char(' ')) ++i;
  if (i < linea.size() && linea.at(i) == QLatin1Char('"')) {
    const qsizetype fin = linea.indexOf(QLatin1Char('"'), i + 1);
    // An opening quote with no closing one makes the whole line unreadable, unlike an empty bare
    // field, which is accepted as empty text.
    if (fin < 0) return false;
    *valor = linea.mid(i + 1, fin - i - 1);
    // Leaves the index past the closing quote and any blanks, where LeerLineaAnchos expects the
    // comma.
    i = fin + 1;
    while (i < linea.size() && linea.at(i) == QLatin1Char(' ')) ++i;
  } else {
    qsizetype fin = linea.indexOf(QLatin1Char(','), i);
    if (fin < 0) fin = linea.size();
    *valor = linea.mid(i, fin - i).trimmed();
    i = fin;
  }
  return true;
}

// Whole widths print as plain integers (2400 gives "2400") and others with up to 15 significant
// digits (1200.5 gives "1200.5"). The 1e15 bound keeps the cast to qint64 in range.
QString textoAncho(double w) {
  if (w == std::floor(w) && std::abs(w) < 1e15) return QString::number(qint64(w));
  return QString::number(w, 'g', 15);
}

}  // namespace

// The other functions here do not apply this mapping, so a caller must pass the name through it
// before both reading and saving, or the two will use different lines.
QString TablaAnchos(const QString& tabla) {
  return vb::textEquals(tabla, u"Stk_ma_articulos") ? QStringLiteral("VT_MA_ARTICULOS") : tabla;
}

std::optional<std::pair<QString, QString>> LeerLineaAnchos(const QString& linea) {
  qsizetype i = 0;
  QString a, b;
  if (!leerCampo(linea, i, &a)) return std::nullopt;
  if (i >= linea.size() || linea.at(i) != QLatin1Char(',')) return std::nullopt;
  ++i;
  if (!leerCampo(linea, i, &b)) return std::nullopt;
  return std::make_pair(a, b);
}

QString LineaAnchos(const QString& tabla, const QList<double>& anchos) {
  QString w;
  // The bar also follows the last width, because AnchosDeTexto takes a number only when it finds a
  // bar after it.
  for (double a : anchos) w += textoAncho(a) + QLatin1Char('|');
  return QLatin1Char('"') + tabla + QStringLiteral("\",\"") + w + QLatin1Char('"');
}

QList<std::optional<double>> AnchosDeTexto(const QString& texto, const QString& tabla, int columnas) {
  QList<std::optional<double>> r(qMax(columnas, 0));
  const QStringList lineas = plat::splitLines(texto, plat::LineEnds::CrLfOrCr);
  for (const QString& linea : lineas) {
    if (linea.trimmed().isEmpty()) continue;
    const auto campos = LeerLineaAnchos(linea);
    if (!campos) return r;  // a line the reader cannot take ends the reading
    if (!vb::textEquals(campos->first, tabla)) continue;
    QString resto = campos->second;
    for (int c = 0; c < columnas; ++c) {
      // With three columns and "2400|1200|", columns 0 and 1 are set and the third search finds no
      // bar. Column 2 then keeps what an earlier line of the table gave it, or nullopt.
      const qsizetype barra = resto.indexOf(QLatin1Char('|'));
      // Fewer widths than columns: what is there is applied and the reading ends.
      if (barra < 0) return r;
      r[c] = plat::gLibFunciones().ValorNumerico(resto.left(barra));
      resto = resto.mid(barra + 1);
    }
  }
  return r;
}

QList<std::optional<double>> LeerAnchosColumnas(const QString& ruta, const QString& tabla, int columnas) {
  if (!QFileInfo(ruta).isFile()) return QList<std::optional<double>>(qMax(columnas, 0));
  const std::optional<QByteArray> bytes = plat::readSettingsFile(ruta);
  if (!bytes) return QList<std::optional<double>>(qMax(columnas, 0));
  return AnchosDeTexto(plat::decodeText(*bytes, plat::TextEncoding::Cp1252), tabla, columnas);
}

QString TextoConAnchos(const QString& textoAnterior, const QString& tabla, const QList<double>& anchos) {
  QStringList salida;
  for (const QString& linea : plat::splitLines(textoAnterior, plat::LineEnds::CrLfOrCr)) {
    const auto campos = LeerLineaAnchos(linea);
    // Drops every line of the table, so duplicates collapse into the single line appended at the
    // end.
    if (campos && vb::textEquals(campos->first, tabla)) continue;
    if (!campos) {
      if (linea.trimmed().isEmpty()) continue;
      salida << linea;  // kept as it stands: nothing of another table is lost
      continue;
    }
    salida << QLatin1Char('"') + campos->first + QStringLiteral("\",\"") + campos->second + QLatin1Char('"');
  }
  salida << LineaAnchos(tabla, anchos);
  QString t;
  for (const QString& l : salida) t += l + QStringLiteral("\r\n");
  return t;
}

plat::VbError GrabarAnchosColumnas(const QString& ruta, const QString& tabla, const QList<double>& anchos) {
  plat::VbError e;
  QString anterior;
  if (QFileInfo(ruta).isFile()) {
    const std::optional<QByteArray> t = plat::readSettingsFile(ruta, &e);
    // An existing file that cannot be read stops the save; going on with empty text would erase
    // the other tables' widths.
    if (!t) return e;
    anterior = plat::decodeText(*t, plat::TextEncoding::Cp1252);
  }
  const QByteArray bytes = plat::toCp1252(TextoConAnchos(anterior, tabla, anchos));
  // Through CONSULTASLEN.AUX: written whole, then renamed over the file, so
  // that a failure leaves the old file as it was.
  const QString aux = QFileInfo(ruta).dir().filePath(kArchivoAnchosAux);
  QFile f(aux);
  // Flushing here brings out errors of buffered writes, such as a full disk, before the old file
  // is replaced.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush()) {
    // The message is taken before close(), which clears it.
    const QString why = f.errorString();
    f.close();
    QFile::remove(aux);
    return plat::VbError{vb::kErrPathFileAccess, QStringLiteral("No se pudo escribir ") + aux + QStringLiteral(": ") + why,
                         QStringLiteral("GrabarAnchosColumnas")};
  }
  f.close();
  // QFile::rename would refuse an existing target, whereas a POSIX rename replaces it.
  if (std::rename(QFile::encodeName(aux).constData(), QFile::encodeName(ruta).constData()) != 0) {
    QFile::remove(aux);
    return plat::VbError{vb::kErrPathFileAccess, QStringLiteral("No se pudo reemplazar ") + ruta,
                         QStringLiteral("GrabarAnchosColumnas")};
  }
  return {};
}

}  // namespace lookup
