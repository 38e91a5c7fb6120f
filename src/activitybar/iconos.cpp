/*
 * Turns item keys into pictures: a built-in picture number and caption from constant tables, or a
 * PNG file found on disk. The folder comes from ResolveImageFolder, which tries candidates in a
 * fixed order. FindIconFile and FindIconVariantFile build a file name from the key and leave the
 * search to FindIn, which refuses names that could lead out of the folder. IconFileForState then
 * picks one of the paths found, and PlacePngIcon works out where the image goes in its box.
 * Nothing is kept between calls, so each look-up sees the disk as it is at that moment.
 */
#include "activitybar/iconos.h"

#include "platform/filefinder.h"
#include "platform/vb.h"

#include <QDir>
#include <QFileInfo>

#include <array>
#include <cmath>

namespace activitybar {

using plat::vb::trim;
using plat::vb::ucase;

namespace {

bool EndsWithSeparator(const QString& s) { return s.endsWith(QLatin1Char('/')) || s.endsWith(QLatin1Char('\\')); }

// A separator in a key would point into another folder and a NUL could cut the name short, so both
// are refused before the disk is touched.
bool NamesNoFile(const QString& name) {
  return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0));
}

// Returns the normalized folder plus the file's own name as stored on disk, so asking for
// "NUEVO.png" where "nuevo.PNG" exists gives a path ending in "nuevo.PNG", which also opens on a
// case-sensitive file system.
QString FindIn(const QString& folder, const QString& name) {
  if (folder.isEmpty() || name.isEmpty() || NamesNoFile(name)) return {};
  // Final separators are dropped for the search, but the last character stays, so the root "/"
  // does not become an empty name.
  QString base = folder;
  while (base.size() > 1 && EndsWithSeparator(base)) base.chop(1);
  const QString found = plat::findFile(base, name);
  // A directory or hidden file that happens to bear the name counts as not found.
  if (found.isEmpty() || !IconFileExists(found)) return {};
  return NormalizeFolder(folder) + QFileInfo(found).fileName();
}

}  // namespace

// Several keys may share a picture: "CAJERO" and "CAJA" both give 11. The numbers are positions in
// the caption table of BuiltInIconCaption, so the two tables must change together.
int BuiltInIconIndex(const QString& key) {
  // The array size must equal the number of rows. A spare slot would hold a null name, which
  // equals an empty key, and a blank key would then get picture 0 instead of -1.
  static const std::array<std::pair<const char*, int>, 25> kKeys{{
      {"NUEVO", 0},
      {"BORRAR", 1},
      {"REPORTE", 2},
      {"CONSULTAR", 3},
      {"PLANILLA", 4},
      {"CANCELAR", 5},
      {"GRABAR", 6},
      {"CERRAR", 7},
      {"CLIENTE", 8},
      {"PEDIDO", 9},
      {"REMITO", 10},
      {"CAJERO", 11},
      {"CAJA", 11},
      {"UNIDADNEGOCIO", 12},
      {"UNIDAD DE NEGOCIO", 12},
      {"CAMBIAR", 12},
      {"CHANGE", 12},
      {"IMPORTAR", 13},
      {"PROCESARIA", 14},
      {"PROCESAR IA", 14},
      {"PROCESAR CON IA", 14},
      {"PROCESAR CON I.A.", 14},
      {"PANTALLA", 15},
      {"IMPRESORA", 16},
      {"COMPARTIR", 17},
  }};
  const QString k = ucase(trim(key));
  for (const auto& [name, index] : kKeys)
    if (k == QLatin1String(name)) return index;
  // This key is outside the table, yet its 18 is the last valid caption position.
  if (k == QLatin1String("AJUSTES")) return 18;
  return -1;
}

// Out-of-range numbers give an empty text, so -1 (no picture) and kNeutralPicture can be passed
// without a test.
QString BuiltInIconCaption(int n) {
  static const std::array<const char*, kBuiltInIconCount> kCaptions{"Nuevo",
                                                                    "Borrar",
                                                                    "Reporte",
                                                                    "Consultar",
                                                                    "Planilla",
                                                                    "Cancelar",
                                                                    "Grabar",
                                                                    "Cerrar",
                                                                    "Cliente",
                                                                    "Pedido",
                                                                    "Remito",
                                                                    "Caja",
                                                                    "Unidad de Negocio",
                                                                    "Importar",
                                                                    "Procesar con I.A.",
                                                                    "Pantalla",
                                                                    "Impresora",
                                                                    "Compartir",
                                                                    "Ajustes"};
  if (n < 0 || n >= kBuiltInIconCount) return {};
  return QString::fromUtf8(kCaptions[static_cast<size_t>(n)]);
}

// Having a built-in picture is not enough: PLANILLA has one but is not in this list. Blanks and
// letter case are ignored as in BuiltInIconIndex.
bool IsDefaultVisible(const QString& key) {
  const QString k = ucase(trim(key));
  for (const char* v : {"NUEVO", "BORRAR", "REPORTE", "CONSULTAR", "CANCELAR", "GRABAR", "CERRAR"})
    if (k == QLatin1String(v)) return true;
  return false;
}

// Either kind of final separator is accepted and kept, so "icons" becomes "icons/" while "icons\"
// stays as it is.
QString NormalizeFolder(const QString& folder) {
  const QString t = trim(folder);
  if (t.isEmpty()) return {};
  return EndsWithSeparator(t) ? t : t + QLatin1Char('/');
}

bool FolderExists(const QString& folder) {
  const QString f = NormalizeFolder(folder);
  if (f.isEmpty()) return false;
  return QFileInfo(f).isDir();
}

// The first existing folder wins, and the result ends in a separator so that file names can be
// appended. The last return is reached only when not even the program folder exists; that path is
// not known to exist.
QString ResolveImageFolder(const QString& imageFolder, const QString& moduleFolder, const QString& programFolder) {
  if (FolderExists(imageFolder)) return NormalizeFolder(imageFolder);
  static const std::array<const char*, 3> kSub{"img_menu", "imagenes/img_menu", "images/img_menu"};
  const QString m = moduleFolder.isEmpty() ? QString() : NormalizeFolder(moduleFolder);
  for (const char* s : kSub)
    if (FolderExists(m + QLatin1String(s))) return m + QLatin1String(s) + QLatin1Char('/');
  if (FolderExists(m)) return m;
  const QString a = NormalizeFolder(programFolder);
  for (const char* s : kSub)
    if (FolderExists(a + QLatin1String(s))) return a + QLatin1String(s) + QLatin1Char('/');
  if (FolderExists(a)) return a;
  return a + QStringLiteral("img_menu/");
}

bool IconFileExists(const QString& path) {
  const QFileInfo fi(path);
  return fi.isFile() && !fi.isHidden();
}

// The key is tested here because FindIn would receive ".png" for an empty one, which no longer
// looks empty.
QString FindIconFile(const QString& folder, const QString& upperKey) {
  if (folder.isEmpty() || upperKey.isEmpty()) return {};
  return FindIn(folder, upperKey + QStringLiteral(".png"));
}

// An empty suffix would ask for "NUEVO_.png", so it is refused; "OVER" is lowered to give
// "NUEVO_over.png".
QString FindIconVariantFile(const QString& folder, const QString& upperKey, const QString& suffix) {
  if (folder.isEmpty() || upperKey.isEmpty() || suffix.isEmpty()) return {};
  return FindIn(folder, upperKey + QLatin1Char('_') + suffix.toLower() + QStringLiteral(".png"));
}

// An unavailable item without a disabled variant falls through to the plain file, even while
// hovered, because the hover variant requires availability.
QString IconFileForState(const IconFiles& files, bool available, bool hoveredOrActive) {
  if (!files.dis.isEmpty() && !available) return files.dis;
  if (!files.over.isEmpty() && available && hoveredOrActive) return files.over;
  return files.plain;
}

// Example: a 64 x 32 image with no wanted size in a 42 x 42 box is scaled by 42/64 to 42 x 21 and
// placed at x 0, y 10.
IconPlacement PlacePngIcon(QSize image, QSize wanted, QSize box) {
  IconPlacement p;
  int wantW = wanted.width() < 1 ? box.width() : wanted.width();
  int wantH = wanted.height() < 1 ? box.height() : wanted.height();
  double dw = image.width(), dh = image.height();
  if (wantW < dw || wantH < dh) {
    double s = wantW / dw;
    // The width sets the scale unless the height would then overflow. For 32 x 64 in 42 x 42 the
    // width gives 1.3125, but the height replaces it with 0.65625, giving 21 x 42; this
    // replacement is also what keeps the scale from enlarging.
    if (dh * s > wantH) s = wantH / dh;
    dw = std::nearbyint(dw * s);
    dh = std::nearbyint(dh * s);
  }
  // A very flat image can round to zero: 1000 x 4 at width 42 gets height 0.168, which is raised
  // to 1.
  p.w = std::max(1, static_cast<int>(dw));
  p.h = std::max(1, static_cast<int>(dh));
  // The wanted size may exceed the box; the image then starts at the box's corner instead of at a
  // negative position.
  p.x = std::max(0, (box.width() - p.w) / 2);
  p.y = std::max(0, (box.height() - p.h) / 2);
  return p;
}

QString TraceSinPng(const QString& key) {
  return QStringLiteral("Tag=") + key + QStringLiteral(" sin PNG. Se usa icono base.");
}
QString TracePngInexistente(const QString& key, const QString& file) {
  return QStringLiteral("Tag=") + key + QStringLiteral(" PNG inexistente: ") + file +
         QStringLiteral(" | Se usa icono base.");
}
// The only trace line without the closing remark that the base icon is used, since here the file
// was loaded.
QString TracePngCargado(const QString& key, const QString& file) {
  return QStringLiteral("Tag=") + key + QStringLiteral(" PNG cargado: ") + file;
}
QString TraceErrorPng(const QString& key, const QString& file, long number, const QString& description) {
  return QStringLiteral("Tag=") + key + QStringLiteral(" ERROR al cargar PNG: ") + file + QStringLiteral(" | ") +
         QString::number(number) + QStringLiteral(" - ") + description + QStringLiteral(" | Se usa icono base.");
}

}  // namespace activitybar
