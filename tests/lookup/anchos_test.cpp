// The column-width file: reading the widths of a table and rewriting the
// file with a table's new line.

#include "lookup/anchos.h"

#include "support/temp_dir.h"

#include "support/qt_print.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

using Anchos = QList<std::optional<double>>;

// Lines of the table are applied in file order, column by column, and a later one overwrites an
// earlier one. In SinComillasYCrSolo the first line gives 8 and 9 and the second only replaces the
// 8, hence 1 and 9. Reading stops after a matching line with fewer widths than columns, or at a
// broken line, so what follows is not applied.
TEST(AnchosLectura, CasosDelArchivo) {
  const struct {
    const char* nombre;
    const char* texto;
    const char* tabla;
    // Sets the length of the result: extra widths in the file are dropped and absent ones stay
    // without a value.
    int columnas;
    // No value means the file has no width for that column, which differs from 0, the result of a
    // text such as "x" that is not a number.
    Anchos esperado;
  } casos[] = {
      {"TresColumnas", "\"VT_CLIENTES\",\"2400|1200|960|\"\r\n", "vt_clientes", 3, {2400, 1200, 960}},
      {"SobranAnchos", "\"VT_CLIENTES\",\"2400|1200|960|\"\r\n", "VT_CLIENTES", 2, {2400, 1200}},
      {"FaltanAnchosYCorta", "\"T\",\"2400|1200|\"\r\n\"T\",\"1|2|3|\"\r\n", "T", 3, {2400, 1200, std::nullopt}},
      {"LaUltimaGana", "\"T\",\"1|2|\"\r\n\"U\",\"7|7|\"\r\n\"T\",\"3|4|\"\r\n", "T", 2, {3, 4}},
      {"OtraTabla", "\"U\",\"1|2|\"\r\n", "T", 2, {std::nullopt, std::nullopt}},
      {"LineaRotaTermina", "\"T\",\"1|2|\"\r\nbasura\r\n\"T\",\"5|6|\"\r\n", "T", 2, {1, 2}},
      {"Decimales", "\"T\",\"10.5|x|\"\r\n", "T", 2, {10.5, 0}},
      {"SinComillasYCrSolo", "T , 8|9|\r\"T\",\"1|\"", "T", 2, {1, 9}},
      {"TablaVaciaNoCorta", ",\"9|\"\r\n\"T\",\"1|\"\r\n", "T", 1, {1}},
      {"SinColumnas", "\"T\",\"1|\"\r\n", "T", 0, {}},
  };
  for (const auto& c : casos)
    EXPECT_EQ(lookup::AnchosDeTexto(QString::fromUtf8(c.texto), c.tabla, c.columnas), c.esperado) << c.nombre;
}

// A missing file is not an error: it reads like a file without the table, one empty entry for each
// column.
TEST(AnchosLectura, SinArchivoNadaYArticulosCompartenLinea) {
  testsupport::TempDir dir;
  EXPECT_EQ(lookup::LeerAnchosColumnas(dir.file("CONSULTASLEN.VTQ"), "T", 2), (Anchos{std::nullopt, std::nullopt}));
  EXPECT_EQ(lookup::LeerAnchosColumnas(dir.file("CONSULTASLEN.VTQ"), "T", 0), Anchos{});
  EXPECT_EQ(lookup::TablaAnchos("stk_MA_articulos"), "VT_MA_ARTICULOS");
  EXPECT_EQ(lookup::TablaAnchos("VT_CLIENTES"), "VT_CLIENTES");
  const QString ruta = dir.write("CONSULTASLEN.VTQ", "\"VT_MA_ARTICULOS\",\"100|200|\"\r\n");
  // LeerAnchosColumnas is given the mapped name here; the mapping through TablaAnchos is a
  // separate step, done by the caller.
  EXPECT_EQ(lookup::LeerAnchosColumnas(ruta, lookup::TablaAnchos("Stk_ma_articulos"), 2), (Anchos{100, 200}));
}

// The table's old line is found without regard to case and removed, while the new one carries the
// name exactly as passed. The other lines keep their order and content.
TEST(AnchosEscritura, OtrasLineasPrimeroYLaNuevaAlFinal) {
  testsupport::TempDir dir;
  const QString ruta = dir.write("CONSULTASLEN.VTQ",
                                 "\"A\",\"1|\"\r\n\"vt_clientes\",\"5|5|\"\r\n\"B\",\"2|\"\r\n\"C\",\"3|\"\r\n");
  ASSERT_FALSE(lookup::GrabarAnchosColumnas(ruta, "VT_CLIENTES", {2400, 1200, 960}).isError());
  EXPECT_EQ(dir.read("CONSULTASLEN.VTQ"),
            QByteArray("\"A\",\"1|\"\r\n\"B\",\"2|\"\r\n\"C\",\"3|\"\r\n\"VT_CLIENTES\",\"2400|1200|960|\"\r\n"));
  // The new content is built under this second name, which must not remain once the file has been
  // replaced.
  EXPECT_FALSE(QFile::exists(dir.file("CONSULTASLEN.AUX")));
  EXPECT_EQ(lookup::LeerAnchosColumnas(ruta, "vt_clientes", 3), (Anchos{2400, 1200, 960}));
}

// Each width is followed by a bar, the last one included, and whole numbers are written without
// decimals: 12.5 and 0 give "12.5|0|".
TEST(AnchosEscritura, SinArchivoLoCreaConUnaLinea) {
  testsupport::TempDir dir;
  const QString ruta = dir.file("CONSULTASLEN.VTQ");
  ASSERT_FALSE(lookup::GrabarAnchosColumnas(ruta, "T", {12.5, 0}).isError());
  EXPECT_EQ(dir.read("CONSULTASLEN.VTQ"), QByteArray("\"T\",\"12.5|0|\"\r\n"));
}

TEST(AnchosEscritura, FalloDejaElArchivoAnterior) {
  testsupport::TempDir dir;
  const QString ruta = dir.write("CONSULTASLEN.VTQ", "\"A\",\"1|\"\r\n");
  // The temporary name is taken by a folder: the new file cannot be written.
  ASSERT_TRUE(QDir(dir.path()).mkdir("CONSULTASLEN.AUX"));
  // The caller learns of the failure from the returned value. Because the new content goes to the
  // temporary name first, the existing file has not been touched at that point and the stored
  // widths survive.
  EXPECT_TRUE(lookup::GrabarAnchosColumnas(ruta, "T", {1}).isError());
  EXPECT_EQ(dir.read("CONSULTASLEN.VTQ"), QByteArray("\"A\",\"1|\"\r\n"));
}

}  // namespace
