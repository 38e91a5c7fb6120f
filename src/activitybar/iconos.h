#pragma once
// The activity bar's icons: the 19 built-in pictures chosen by item key, the
// icon folder and the PNG files named after the keys in it ("NUEVO.png",
// "NUEVO_over.png", "NUEVO_dis.png", found without regard to letter case),
// which variant to draw in each state, the size an icon is drawn at, and the
// trace lines of icon loading.
//
// A key holding "/", "\" or NUL names no file: icon look-ups never leave the
// icon folder. File tests find regular, non-hidden files only.

#include <QSize>
#include <QString>

namespace activitybar {

inline constexpr int kBuiltInIconCount = 19;

// 0..18 for the keys of the built-in icons (trimmed, upper-cased, exact),
// else -1.
int BuiltInIconIndex(const QString& key);
// The caption shown with built-in picture n in the item cells.
QString BuiltInIconCaption(int n);
// True for the keys the default set shows.
bool IsDefaultVisible(const QString& key);

// Trimmed; empty stays empty; a final separator added when missing.
QString NormalizeFolder(const QString& folder);
bool FolderExists(const QString& folder);
// The icon folder: ImageFolder when it exists; else "img_menu",
// "imagenes/img_menu" or "images/img_menu" under the module folder, or the
// module folder itself; else the same under the program folder, the program
// folder, or finally its "img_menu/".
QString ResolveImageFolder(const QString& imageFolder, const QString& moduleFolder, const QString& programFolder);
// folder + KEY + ".png" when such a file exists (any letter case), else empty.
QString FindIconFile(const QString& folder, const QString& upperKey);
// folder + KEY + "_" + suffix + ".png" likewise.
QString FindIconVariantFile(const QString& folder, const QString& upperKey, const QString& suffix);
// A regular, non-hidden file.
bool IconFileExists(const QString& path);

struct IconFiles {
  QString plain, over, dis;
};
// The file to draw now: the disabled variant while unavailable, the hover
// variant while available and hovered or active, else the plain file.
QString IconFileForState(const IconFiles& files, bool available, bool hoveredOrActive);

// The drawn size of an image of `image` pixels asked at `wanted` (a dimension
// below 1 means the box's) in a box: scaled down to fit, never up, at least
// 1 x 1; and its top-left corner centred in the box, never negative.
struct IconPlacement {
  int x = 0, y = 0, w = 0, h = 0;
};
IconPlacement PlacePngIcon(QSize image, QSize wanted, QSize box);

// The trace lines of icon loading.
QString TraceSinPng(const QString& key);
QString TracePngInexistente(const QString& key, const QString& file);
QString TracePngCargado(const QString& key, const QString& file);
QString TraceErrorPng(const QString& key, const QString& file, long number, const QString& description);

}  // namespace activitybar
