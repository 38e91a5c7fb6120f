// cFindFiles's desktop members: the file's icon drawn on a paint device or
// made into a picture, the default application of the file's type, and the
// folder dialog; without the windows' layer they draw and open nothing.

#include "engine/cfindfiles.h"
#include "engine/ui/escritorioventanas.h"

#include "support/entorno.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QPixmap>

namespace {

// Pixels painted (not transparent) inside and outside a rectangle.
std::pair<int, int> Pintados(const QImage& img, const QRect& r) {
  int dentro = 0, fuera = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qAlpha(img.pixel(x, y)) != 0) (r.contains(x, y) ? dentro : fuera)++;
  return {dentro, fuera};
}

TEST(Escritorio, SinLaCapaDeVentanasNadaSeDibujaNiAbre) {
  testsupport::TempDir dir;
  const QString archivo = dir.write("a.txt", "hola");
  cFindFiles f;
  QImage img(16, 16, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  engine::ui::ContextoDibujo dc(img);
  EXPECT_FALSE(f.DrawIcon(archivo, dc.Handle(), 0, 0, 16, 16));
  EXPECT_FALSE(f.LoadIcon(0, archivo).isValid());
  plat::ScopedScriptedPrompter prompts;
  EXPECT_EQ(f.BrowseForFolder(0, QStringLiteral("Carpeta")), QString());
  EXPECT_TRUE(prompts->asked().empty());
}

TEST(Escritorio, ElIconoSeDibujaDondeSePideYSoloParaUnArchivoQueExiste) {
  engine::ui::EscritorioVentanas ventanas;
  plat::ScopedService<engine::EscritorioArchivos> g(ventanas);
  testsupport::TempDir dir;
  const QString archivo = dir.write("informe.txt", "hola");
  cFindFiles f;
  QImage img(64, 64, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  {
    engine::ui::ContextoDibujo dc(img);
    ASSERT_NE(dc.Handle(), 0);
    EXPECT_TRUE(f.DrawIcon(archivo, dc.Handle(), 8, 16, 32, 32));
    const auto [dentro, fuera] = Pintados(img, QRect(8, 16, 32, 32));
    EXPECT_GT(dentro, 32);
    EXPECT_EQ(fuera, 0);
    img.fill(Qt::transparent);
    // A folder has an icon too; a missing file, an empty size or an unknown
    // device draw nothing.
    EXPECT_TRUE(f.DrawIcon(dir.path(), dc.Handle(), 0, 0, 16, 16));
    img.fill(Qt::transparent);
    EXPECT_FALSE(f.DrawIcon(dir.file(QStringLiteral("no.txt")), dc.Handle(), 0, 0, 16, 16));
    EXPECT_FALSE(f.DrawIcon(archivo, dc.Handle(), 0, 0, 0, 16));
    EXPECT_FALSE(f.DrawIcon(archivo, dc.Handle() + 1, 0, 0, 16, 16));
    EXPECT_EQ(Pintados(img, QRect()).second, 0);
  }
  // A handle ends with its context.
  EXPECT_EQ(engine::ui::ContextoDibujo::Dispositivo(1), nullptr);
}

TEST(Escritorio, ElIconoComoImagenEnSusDosTamanos) {
  engine::ui::EscritorioVentanas ventanas;
  plat::ScopedService<engine::EscritorioArchivos> g(ventanas);
  testsupport::TempDir dir;
  const QString archivo = dir.write("datos.csv", "a,b\n");
  cFindFiles f;
  const struct {
    qint32 opciones;
    int lado;
  } casos[] = {{0, 32}, {1, 16}, {0x100, 32}, {0x101, 16}};
  for (const auto& c : casos) {
    const QVariant v = f.LoadIcon(c.opciones, archivo);
    ASSERT_TRUE(v.canConvert<QPixmap>()) << c.opciones;
    const QPixmap p = v.value<QPixmap>();
    EXPECT_FALSE(p.isNull()) << c.opciones;
    EXPECT_EQ(p.deviceIndependentSize().toSize(), QSize(c.lado, c.lado)) << c.opciones;
  }
  EXPECT_FALSE(f.LoadIcon(0, dir.file(QStringLiteral("no.csv"))).isValid());
}

// The desktop's default for the type, read as the XDG rules say: the user's
// mimeapps.list first, an id whose entry is missing is passed over, the
// program found on the PATH.
TEST(Escritorio, ElProgramaPorDefectoDelTipoDelArchivo) {
  testsupport::TempDir dir;
  QDir().mkpath(dir.file(QStringLiteral("config")));
  QDir().mkpath(dir.file(QStringLiteral("datos/applications")));
  QDir().mkpath(dir.file(QStringLiteral("bin")));
  const QString editor = dir.write("bin/editor-prueba", "#!/bin/sh\n");
  QFile::setPermissions(editor, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  dir.write("config/mimeapps.list",
            "[Added Associations]\ntext/plain=otro.desktop;\n"
            "[Default Applications]\ntext/plain=falta.desktop;editor.desktop;\n");
  dir.write("datos/applications/editor.desktop",
            "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor-prueba %F\n");
  testsupport::ScopedEnvs env{{"XDG_CONFIG_HOME", QFile::encodeName(dir.file(QStringLiteral("config")))},
                              {"XDG_CONFIG_DIRS", QFile::encodeName(dir.file(QStringLiteral("nada")))},
                              {"XDG_DATA_HOME", QFile::encodeName(dir.file(QStringLiteral("datos")))},
                              // The system's MIME database stays in reach.
                              {"XDG_DATA_DIRS", QFile::encodeName(dir.file(QStringLiteral("nada"))) + ":/usr/share"},
                              {"PATH", QFile::encodeName(dir.file(QStringLiteral("bin")))}};
  cFindFiles f;
  EXPECT_EQ(f.GetExecutable(dir.write("nota.txt", "hola")), editor);
  // A type whose parent is text/plain takes its default too.
  EXPECT_EQ(f.GetExecutable(dir.write("script.sh", "#!/bin/sh\n")), editor);
  EXPECT_EQ(f.GetExecutable(dir.write("datos.zqx", QByteArray("\x00\x01\x02\xff", 4))), QString());
  EXPECT_EQ(f.GetExecutable(dir.file(QStringLiteral("no.txt"))), QString());
}

TEST(Escritorio, LaCarpetaElegidaOVaciaAlCancelar) {
  engine::ui::EscritorioVentanas ventanas;
  plat::ScopedService<engine::EscritorioArchivos> g(ventanas);
  testsupport::TempDir dir;
  const QString elegida = dir.file(QStringLiteral("destino"));
  QDir().mkpath(elegida);
  plat::ScopedScriptedPrompter prompts;
  QString titulo;
  bool soloCarpetas = false;
  prompts->queueDialog([&](QDialog& d) {
    auto& fd = static_cast<QFileDialog&>(d);
    titulo = fd.windowTitle();
    soloCarpetas = fd.fileMode() == QFileDialog::Directory && fd.testOption(QFileDialog::ShowDirsOnly);
    fd.setDirectory(elegida);
    fd.selectFile(elegida);
    return int(QDialog::Accepted);
  });
  cFindFiles f;
  EXPECT_EQ(f.BrowseForFolder(0, QStringLiteral("Carpeta de destino")), elegida);
  EXPECT_EQ(titulo, QStringLiteral("Carpeta de destino"));
  EXPECT_TRUE(soloCarpetas);
  prompts->queueDialog([](QDialog&) { return int(QDialog::Rejected); });
  EXPECT_EQ(f.BrowseForFolder(0, QStringLiteral("Carpeta")), QString());
  EXPECT_EQ(prompts->unexpected(), 0);
}

}  // namespace
