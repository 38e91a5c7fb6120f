// Icon files named after the item keys: the icon folder, the look-up of the
// plain, hover and disabled files, the fall-back to the built-in pictures
// and the trace lines.

#include "activitybar/dock.h"
#include "activitybar/iconos.h"

#include "recording_host.h"
#include "support/temp_dir.h"

#include <QBuffer>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

using namespace activitybar;

namespace {

// Gives the bytes of a real, decodable PNG without touching the disk. QImage leaves its pixels
// uninitialised, so the fill comes before the save; the buffer must be open for writing or save
// has nowhere to put the data.
QByteArray Png(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(Qt::red);
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return bytes;
}

class Iconos : public ::testing::Test {
 protected:
  // Order matters here: dock_ keeps hold of host_, so host_ is declared first and destroyed after
  // it.
  testsupport::TempDir dir_{true};
  abtest::RecordingHost host_;
  Dock dock_{&host_};
  QString icons_;
  void SetUp() override {
    host_.module = dir_.file(QStringLiteral("modulo"));
    // Ends in a slash because the tests build their expected paths by plain concatenation.
    icons_ = dir_.file(QStringLiteral("iconos")) + QLatin1Char('/');
    // The spellings are mixed on purpose (NUEVO, nuevo, Nuevo, and .PNG beside .png), so a
    // case-sensitive look-up would miss some of them.
    dir_.write(QStringLiteral("iconos/NUEVO.png"), Png(64, 64));
    dir_.write(QStringLiteral("iconos/nuevo_OVER.PNG"), Png(16, 16));
    dir_.write(QStringLiteral("iconos/Nuevo_dis.png"), Png(16, 16));
    dir_.write(QStringLiteral("iconos/GRABAR_over.png"), Png(16, 16));  // a variant without its plain file
    dir_.write(QStringLiteral("iconos/ROTO.png"), "not a png at all");
    dir_.write(QStringLiteral("iconos/.OCULTO.png"), Png(8, 8));
    // A directory whose name matches key plus extension; a look-up that compared names alone would
    // return it.
    QDir().mkpath(icons_ + QStringLiteral("CARPETA.png"));
  }
};

// The expected results carry the spelling found on disk, not the one in the key: key NUEVO with
// variant OVER gives nuevo_OVER.PNG. A miss is an empty string.
TEST_F(Iconos, FilesFoundWithoutRegardToCase) {
  EXPECT_EQ(FindIconFile(icons_, QStringLiteral("NUEVO")), icons_ + QStringLiteral("NUEVO.png"));
  EXPECT_EQ(FindIconVariantFile(icons_, QStringLiteral("NUEVO"), QStringLiteral("OVER")),
            icons_ + QStringLiteral("nuevo_OVER.PNG"));
  EXPECT_EQ(FindIconVariantFile(icons_, QStringLiteral("NUEVO"), QStringLiteral("dis")),
            icons_ + QStringLiteral("Nuevo_dis.png"));
  EXPECT_EQ(FindIconFile(icons_, QStringLiteral("BORRAR")), QString());
  EXPECT_EQ(FindIconFile(icons_, QStringLiteral("CARPETA")), QString());  // a folder is no file
  EXPECT_EQ(FindIconFile(icons_, QStringLiteral(".OCULTO")), QString());  // nor a hidden file
  // An empty folder, key or variant each gives an empty result. An empty variant does not fall
  // back to the plain NUEVO.png, which exists.
  EXPECT_EQ(FindIconFile(QString(), QStringLiteral("NUEVO")), QString());
  EXPECT_EQ(FindIconFile(icons_, QString()), QString());
  EXPECT_EQ(FindIconVariantFile(icons_, QStringLiteral("NUEVO"), QString()), QString());
  // Keys that would leave the folder name no file.
  dir_.write(QStringLiteral("FUERA.png"), Png(4, 4));
  // FUERA.png really exists one level above the icon folder, so "../FUERA" would reach it if the
  // key were simply joined to the path. An empty result therefore shows that the key was refused,
  // not that the file was absent.
  for (const QString& k :
       {QStringLiteral("../FUERA"), QStringLiteral("..\\FUERA"), QStringLiteral("A/B"), QStringLiteral("NUEVO") + QChar(0)})
    EXPECT_EQ(FindIconFile(icons_, k), QString()) << k.toStdString();
}

// Needs a file system that tells letter case apart; elsewhere the writes would all land in one
// file. With several candidates the choice must not depend on the order in which the directory is
// listed.
TEST_F(Iconos, LetterCaseTwinsGiveOneStableFile) {
  dir_.write(QStringLiteral("iconos/borrar.png"), Png(4, 4));
  dir_.write(QStringLiteral("iconos/Borrar.png"), Png(4, 4));
  const QString a = FindIconFile(icons_, QStringLiteral("BORRAR"));
  EXPECT_EQ(a, icons_ + QStringLiteral("Borrar.png"));  // code-unit order: "B" before "b"
  EXPECT_EQ(FindIconFile(icons_, QStringLiteral("BORRAR")), a);
  dir_.write(QStringLiteral("iconos/BORRAR.png"), Png(4, 4));  // the exact spelling wins
  EXPECT_EQ(FindIconFile(icons_, QStringLiteral("BORRAR")), icons_ + QStringLiteral("BORRAR.png"));
}

TEST_F(Iconos, ItemsTakeTheirFilesFromTheFolder) {
  // The folder is passed with blanks around it and without its final slash; the dock must store it
  // trimmed and with the slash restored.
  dock_.LoadIconsFromFolder(QStringLiteral("  ") + icons_.chopped(1) + QStringLiteral("  "));
  EXPECT_EQ(dock_.imageFolder(), icons_);
  // Drops what loading the folder traced, so that the exact list compared below holds only the
  // lines from the four AddItem calls.
  host_.traces.clear();
  dock_.AddItem(QStringLiteral("nuevo"), QStringLiteral("Nuevo"));
  dock_.AddItem(QStringLiteral("BORRAR"), QStringLiteral("Borrar"));
  dock_.AddItem(QStringLiteral("GRABAR"), QStringLiteral("Grabar"));
  dock_.AddItem(QStringLiteral("ROTO"), QStringLiteral("Roto"));
  const Item& nuevo = dock_.item(0);
  EXPECT_TRUE(nuevo.hasFileIcon);
  EXPECT_EQ(nuevo.iconFile, icons_ + QStringLiteral("NUEVO.png"));
  // -1 means that no built-in picture is used because a file icon takes its place.
  EXPECT_EQ(dock_.cell(0).picture, -1);
  // BORRAR keeps its built-in picture.
  EXPECT_FALSE(dock_.item(1).hasFileIcon);
  // 1 is the built-in index of the key BORRAR, the same number BuiltInIconIndex gives for it.
  EXPECT_EQ(dock_.cell(1).picture, 1);
  // A hover variant alone does not switch the item to file icons.
  EXPECT_FALSE(dock_.item(2).hasFileIcon);
  // The hover file is still recorded, even though the item goes on drawing its built-in picture.
  EXPECT_EQ(dock_.item(2).iconOverFile, icons_ + QStringLiteral("GRABAR_over.png"));
  EXPECT_EQ(dock_.cell(2).picture, 6);
  // A corrupt file is not decoded here: the item counts as a file icon.
  EXPECT_TRUE(dock_.item(3).hasFileIcon);
  // One line for each item, in the order added, with the key as the caller spelled it ("nuevo").
  // GRABAR counts as having no PNG despite its hover file.
  EXPECT_EQ(host_.traces,
            (QStringList{"Tag=nuevo PNG cargado: " + icons_ + "NUEVO.png", "Tag=BORRAR sin PNG. Se usa icono base.",
                         "Tag=GRABAR sin PNG. Se usa icono base.", "Tag=ROTO PNG cargado: " + icons_ + "ROTO.png"}));
  // A file removed later is seen at the next refresh, which looks up again.
  QFile::remove(icons_ + QStringLiteral("NUEVO.png"));
  host_.traces.clear();
  dock_.RefreshIcons();
  EXPECT_FALSE(dock_.item(0).hasFileIcon);
  // With the file gone the picture goes from -1 to 0, the built-in index of NUEVO, found from the
  // lower-case key.
  EXPECT_EQ(dock_.cell(0).picture, 0);
  EXPECT_EQ(host_.traces.first(), QStringLiteral("Tag=nuevo sin PNG. Se usa icono base."));
}

TEST_F(Iconos, StateVariantToDraw) {
  dock_.LoadIconsFromFolder(icons_);
  dock_.AddItem(QStringLiteral("NUEVO"), QStringLiteral("Nuevo"));
  // A second item, so that the pointer can rest somewhere other than on NUEVO.
  dock_.AddItem(QStringLiteral("OTRO"), QStringLiteral("Otro"));
  const QString plain = icons_ + QStringLiteral("NUEVO.png");
  const QString over = icons_ + QStringLiteral("nuevo_OVER.PNG");
  const QString dis = icons_ + QStringLiteral("Nuevo_dis.png");
  EXPECT_EQ(dock_.IconFileToDraw(0), plain);
  dock_.SetHover(0);
  EXPECT_EQ(dock_.IconFileToDraw(0), over);
  // Moves the hover away first; otherwise the hover file expected next could come from the pointer
  // and not from the active state.
  dock_.SetHover(1);
  dock_.SetActive(QStringLiteral("NUEVO"));  // active, pointer elsewhere
  EXPECT_EQ(dock_.IconFileToDraw(0), over);
  dock_.setEnabled(false);  // the control off: disabled variant even for enabled items
  EXPECT_EQ(dock_.IconFileToDraw(0), dis);
  // The control is switched on again so that the next result depends on the item's own flag alone.
  dock_.setEnabled(true);
  dock_.SetItemEnabled(QStringLiteral("NUEVO"), false);
  EXPECT_EQ(dock_.IconFileToDraw(0), dis);
  // Only indexes 0 and 1 exist; one past the end gives an empty name.
  EXPECT_EQ(dock_.IconFileToDraw(2), QString());

  // The three names are plain, hover and disabled; the flags are enabled and highlighted. A
  // disabled item without a disabled file falls back to the plain one.
  EXPECT_EQ(IconFileForState({"p", "", ""}, false, true), QStringLiteral("p"));
  EXPECT_EQ(IconFileForState({"p", "o", "d"}, true, false), QStringLiteral("p"));
  EXPECT_EQ(IconFileForState({"", "o", ""}, true, true), QStringLiteral("o"));
}

// Folders are created from the least to the most preferred, so each new one must displace the
// answer before it. Creating them in the opposite order would prove nothing about precedence.
TEST_F(Iconos, IconFolderResolution) {
  const QString modulo = dir_.file(QStringLiteral("modulo"));
  const QString programa = dir_.programFolder();
  QDir().mkpath(programa);
  // An existing ImageFolder wins.
  EXPECT_EQ(ResolveImageFolder(icons_, modulo, programa), icons_);
  // Missing: the module folder's subfolders, then the module folder.
  QDir().mkpath(modulo + QStringLiteral("/images/img_menu"));
  EXPECT_EQ(ResolveImageFolder(QStringLiteral("/no/existe"), modulo, programa),
            modulo + QStringLiteral("/images/img_menu/"));
  QDir().mkpath(modulo + QStringLiteral("/imagenes/img_menu"));
  EXPECT_EQ(ResolveImageFolder(QString(), modulo, programa), modulo + QStringLiteral("/imagenes/img_menu/"));
  QDir().mkpath(modulo + QStringLiteral("/img_menu"));
  EXPECT_EQ(ResolveImageFolder(QString(), modulo, programa), modulo + QStringLiteral("/img_menu/"));
  const QString solo = dir_.file(QStringLiteral("solo"));
  QDir().mkpath(solo);
  EXPECT_EQ(ResolveImageFolder(QString(), solo, programa), solo + QLatin1Char('/'));
  // No module folder: the program folder's, the program folder, its img_menu.
  EXPECT_EQ(ResolveImageFolder(QString(), dir_.file(QStringLiteral("nada")), programa), programa + QLatin1Char('/'));
  QDir().mkpath(programa + QStringLiteral("/img_menu"));
  EXPECT_EQ(ResolveImageFolder(QString(), dir_.file(QStringLiteral("nada")), programa),
            programa + QStringLiteral("/img_menu/"));
  // Nothing exists here, yet a path still comes back: the last resort is the program folder's
  // img_menu, returned without being present on disk.
  EXPECT_EQ(ResolveImageFolder(QString(), QString(), dir_.file(QStringLiteral("tampoco"))),
            dir_.file(QStringLiteral("tampoco")) + QStringLiteral("/img_menu/"));
  // Blank input stays empty instead of turning into "/", which would name the root folder.
  EXPECT_EQ(NormalizeFolder(QStringLiteral("  ")), QString());
  EXPECT_EQ(NormalizeFolder(QStringLiteral(" a/ ")), QStringLiteral("a/"));
  EXPECT_FALSE(FolderExists(QStringLiteral(" ")));
}

TEST(IconosFuncion, BuiltInPictureKeys) {
  struct Caso {
    const char* key;
    int index;
  };
  // Keys are trimmed and compared without regard to case, but as a whole: NUEVOS does not match
  // NUEVO, and two blanks inside UNIDAD  DE NEGOCIO are not folded into one. Several keys may
  // share a picture, as the three for 12 do.
  const Caso casos[] = {{"NUEVO", 0},    {" borrar ", 1},           {"CAJERO", 11},
                        {"caja", 11},    {"UNIDAD DE NEGOCIO", 12}, {"Change", 12},
                        {"CAMBIAR", 12}, {"PROCESAR CON I.A.", 14}, {"procesar ia", 14},
                        {"AJUSTES", 18}, {"COMPARTIR", 17},         {"NUEVOS", -1},
                        {"", -1},        {"UNIDAD  DE NEGOCIO", -1}};
  for (const Caso& c : casos) EXPECT_EQ(BuiltInIconIndex(QString::fromLatin1(c.key)), c.index) << c.key;
  EXPECT_TRUE(IsDefaultVisible(QStringLiteral(" grabar ")));
  EXPECT_FALSE(IsDefaultVisible(QStringLiteral("PLANILLA")));
  EXPECT_EQ(BuiltInIconCaption(14), QStringLiteral("Procesar con I.A."));
  EXPECT_EQ(BuiltInIconCaption(19), QString());
}

TEST(IconosFuncion, PngPlacementScalesDownAndCentres) {
  struct Caso {
    QSize image, wanted, box;
    int x, y, w, h;
  };
  // The image shrinks to fit the wanted size with its proportions kept, then is centred in the
  // box, halves rounded down. 100x50 wanted at 40x40 becomes 40x20, at x = (56 - 40) / 2 = 8 and y
  // = (56 - 20) / 2 = 18. For 16x16 in a box 35 high, y = 19 / 2 gives 9.
  const Caso casos[] = {
      {{64, 64}, {42, 42}, {56, 35}, 7, 0, 42, 42},   // 64 -> 42, y negative -> 0
      {{16, 16}, {42, 42}, {56, 35}, 20, 9, 16, 16},  // never enlarged
      {{100, 50}, {40, 40}, {56, 56}, 8, 18, 40, 20}, {{50, 100}, {40, 40}, {56, 56}, 18, 8, 20, 40},
      {{64, 64}, {0, 0}, {30, 20}, 5, 0, 20, 20},    // no size asked: the box's
      {{1000, 1}, {10, 10}, {20, 20}, 5, 9, 10, 1},  // at least 1 pixel
  };
  for (const Caso& c : casos) {
    const IconPlacement p = PlacePngIcon(c.image, c.wanted, c.box);
    EXPECT_EQ(p.x, c.x) << c.image.width() << "x" << c.image.height();
    EXPECT_EQ(p.y, c.y);
    EXPECT_EQ(p.w, c.w);
    EXPECT_EQ(p.h, c.h);
  }
}

TEST(IconosFuncion, TraceLines) {
  EXPECT_EQ(TracePngInexistente(QStringLiteral("Nuevo"), QStringLiteral("/a/NUEVO.png")),
            QStringLiteral("Tag=Nuevo PNG inexistente: /a/NUEVO.png | Se usa icono base."));
  // The error number and its text are joined by a dash, and the line ends with the same fall-back
  // note as the one for a missing file.
  EXPECT_EQ(TraceErrorPng(QStringLiteral("K"), QStringLiteral("f"), 53, QStringLiteral("File not found")),
            QStringLiteral("Tag=K ERROR al cargar PNG: f | 53 - File not found | Se usa icono base."));
}

}  // namespace
