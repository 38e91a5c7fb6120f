// The generated script and batch files against golden files written by hand
// from their layouts, over the variants that change them.

#include "engine/generadores.h"

#include "platform/textfile.h"
#include "standins/batch/interpreter.h"
#include "support/entorno.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace engine;

namespace {

void igual(const QByteArray& hecho, const QString& golden) {
  const QByteArray esperado = testsupport::readFixture(QStringLiteral("engine/") + golden);
  ASSERT_FALSE(esperado.isEmpty()) << golden.toStdString();
  EXPECT_EQ(hecho.toStdString(), esperado.toStdString()) << golden.toStdString();
}

struct CasoScript {
  const char* golden;
  DatosScript d;
};

}  // namespace

TEST(ScriptDeBackup, MatchesGoldenFilesAcrossKindCompressionAndSystemDatabases) {
  const CasoScript casos[] = {
      {"bckdb_completo_comprimido_maestras.sql",
       {"/srv/bck/O'Brien", "SRV_VEN]TAS", "COMPLETO", "COMPLETO", "VEN]TAS", "TA_CONFIGURACION2", "Ventas'Log", true,
        true}},
      {"bckdb_diferencial_sin_compresion.sql",
       {"/srv/bck", "VENTAS", "LUNES_95", "LUNES", "VENTAS", "TA_CONFIGURACION", "VENTAS_log", false, true}},
      {"bckdb_diferencial_comprimido.sql",
       {"/srv/bck/", "VENTAS", "MARTES_1030", "MARTES", "VENTAS", "TA_CONFIGURACION", "VENTAS_log", true, false}},
      {"bckdb_completo_sin_maestras.sql",
       {"/srv/bck", "VENTAS", "COMPLETO", "COMPLETO", "VENTAS", "TA_CONFIGURACION", "VENTAS_log", false, false}},
  };
  for (const CasoScript& c : casos) igual(ArchivoScript(c.d), QLatin1String(c.golden));
}

TEST(ScriptDeBackup, FullScriptHasFiftyTwoLinesAndDifferentialNoShrinkLines) {
  DatosScript d{"/b", "N", "COMPLETO", "COMPLETO", "DB", "T", "L", false, true};
  EXPECT_EQ(LineasScript(d).size(), 52);
  d.tipo = "LUNES";
  d.sufijo = "LUNES_95";
  const QStringList l = LineasScript(d);
  EXPECT_EQ(l.size(), 52 - 17 - 5);
  EXPECT_FALSE(l.join('\n').contains("SHRINKFILE"));
  EXPECT_TRUE(l.join('\n').contains("@RUTAMASTER = '/b/MASTER_LUNES.BAK'"));
}

TEST(ServidorSql, CompressionAndClientFollowVersionAndEdition) {
  struct {
    const char* version;
    const char* edicion;
    double numero;
    bool compresion;
    const char* cliente;
  } casos[] = {
      {"15.0.2000.5", "Standard Edition (64-bit)", 15, true, "SQLcmd.EXE"},
      {"10.50.6000.34", "Standard Edition", 10.5, true, "SQLcmd.EXE"},
      {"10.50.6000.34", "Express Edition with Advanced Services", 10.5, false, "SQLcmd.EXE"},
      {"9.00.5000.00", "Enterprise Edition", 9, false, "SQLcmd.EXE"},
      {"8.00.2039", "Standard Edition", 8, false, "OSQL.EXE"},
      {"8.0", "", 8, false, "OSQL.EXE"},
      {"", "", 0, false, "SQLcmd.EXE"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.version);
    EXPECT_DOUBLE_EQ(NumeroVersion(c.version), c.numero);
    EXPECT_EQ(CompresionServidor(c.version, c.edicion), c.compresion);
    EXPECT_EQ(ClienteSql(c.version), QLatin1String(c.cliente));
  }
}

TEST(BatchDeBackup, MatchesGoldenFilesAndCarriesNoPassword) {
  DatosBatch completo{"/srv/bck/BCKDB.CMD",
                      "/srv/bck",
                      "/srv/bck/BCKDB.SQL",
                      "BckKEST_05032024071502.LOG",
                      "SQLcmd.EXE",
                      "SRV1\\SQL2008",
                      "VENTAS",
                      true};
  igual(ArchivoBatch(completo), "bckdb_completo_sistema.cmd");
  DatosBatch osql{"/srv/bck/BCKDB.CMD",
                  "/srv/bck",
                  "/srv/bck/BCKDB.SQL",
                  "BckKEST_01012025090507.LOG",
                  "OSQL.EXE",
                  "SRV1",
                  "VENTAS",
                  false};
  igual(ArchivoBatch(osql), "bckdb_diferencial_osql.cmd");
  // A folder with a blank is quoted where the line would split it.
  DatosBatch blancos{"/srv/mis backups/BCKDB.CMD",
                     "/srv/mis backups",
                     "/srv/mis backups/BCKDB.SQL",
                     "BckKEST_05032024071502.LOG",
                     "SQLcmd.EXE",
                     "SRV1",
                     "VENTAS",
                     false};
  igual(ArchivoBatch(blancos), "bckdb_carpeta_con_blancos.cmd");
  // No password on the client's line, not even a variable's name.
  EXPECT_TRUE(ArchivoBatch(completo).contains(" -U VENTAS -i "));
  EXPECT_FALSE(ArchivoBatch(completo).contains("-P"));
  // A drive letter, where the path has one, is its own line.
  DatosBatch windows = osql;
  windows.rutaBatch = "D:\\BCK\\BCKDB.CMD";
  EXPECT_TRUE(ArchivoBatch(windows).contains("\r\r\nD:\r\nCD "));
}

TEST(BatchDeBackup, SystemFolderListHasSixPatterns) {
  igual(ArchivoListaSistema("/opt/zq"), "sistema.lst");
  igual(ArchivoListaSistema("/opt/zq//"), "sistema.lst");
}

TEST(CopiaNube, MatchesGoldenFilesOverTheVariants) {
  DatosCopiaNube a{"/srv/bck", "/nube/drive/", "VENTAS", "COMPLETO", "VENTAS", true, true, true, true, true, {}};
  igual(ArchivoCopiaNube(a), "bckdb2_comprime_completo_maestras_sistema.cmd");
  DatosCopiaNube b{"/srv/bck", "/nube/drive/", "VENTAS", "LUNES_95", "VENTAS", false, true, false, true, true, {}};
  igual(ArchivoCopiaNube(b), "bckdb2_sin_comprimir_servidor_comprime.cmd");
  DatosCopiaNube c{"/srv/bck", "/nube/drive/", "VENTAS", "COMPLETO", "VENTAS", false, false, true, true, false, {}};
  igual(ArchivoCopiaNube(c), "bckdb2_sin_comprimir_completo_maestras.cmd");
  DatosCopiaNube d{"/srv/bck",
                   "/nube/drive/",
                   "VENTAS",
                   "LUNES_95",
                   "VENTAS",
                   true,
                   false,
                   false,
                   false,
                   false,
                   {"VENTAS_LUNES_95.part1.rar", "VENTAS_LUNES_95.part2.rar"}};
  igual(ArchivoCopiaNube(d), "bckdb2_comprime_volumenes.cmd");
}

TEST(CopiaNube, AnyFailedCopyInTheResultLogCounts) {
  // The log keeps every copy's level: the first one failed, the last did not.
  EXPECT_TRUE(ResultadoConFallo({"", "1 ", "0 ", "0 "}));
  EXPECT_TRUE(ResultadoConFallo({"", "0 ", "9009 "}));
  EXPECT_FALSE(ResultadoConFallo({"", "0 ", "0 "}));
  // No level at all: no copy got as far as writing one.
  EXPECT_TRUE(ResultadoConFallo({""}));
  EXPECT_TRUE(ResultadoConFallo({}));
}

TEST(TextoSql, ApostrophesAndBracketsDoubled) {
  EXPECT_EQ(LiteralSql("O'Brien''s"), "O''Brien''''s");
  EXPECT_EQ(NombreSql("a]b]]"), "a]]b]]]]");
  EXPECT_EQ(ArgumentoBatch("/a b/c"), "\"/a b/c\"");
  EXPECT_EQ(ArgumentoBatch("x&y"), "\"x&y\"");
  EXPECT_EQ(ArgumentoBatch("/srv/bck"), "/srv/bck");
}

TEST(LotesConNombresRaros, FoldersAndNamesReachTheCommandsAsTheyAre) {
  // Blanks, "&", "%" (alone and as a variable's name), an apostrophe and
  // Windows-1252 letters in the folder and the database's name.
  testsupport::ScopedEnv variable("ZQ_PRUEBA_VAR", "expandida");
  testsupport::TempDir dir;
  const QString carpeta = dir.file(QString::fromUtf8("mis copias 100% & co/%ZQ_PRUEBA_VAR%/Ca\u00f1a'D%"));
  const QString nube = dir.file(QString::fromUtf8("nube 50%")) + u'/';
  ASSERT_TRUE(QDir().mkpath(carpeta));
  ASSERT_TRUE(QDir().mkpath(nube));
  // A client that writes down the arguments it was given, one a line.
  const QString cliente = dir.write("cliente.sh",
                                    "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$ZQ_ARGS\"\n");
  QFile::setPermissions(cliente, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  testsupport::ScopedEnv argumentos("ZQ_ARGS", dir.file("args.txt"));

  DatosBatch b;
  b.rutaBatch = QDir(carpeta).filePath("BCKDB.CMD");
  b.carpeta = carpeta;
  b.rutaScript = QDir(carpeta).filePath("BCKDB.SQL");
  b.log = "BckKEST_1.LOG";
  b.cliente = "SQLcmd.EXE";
  b.servidor = "SRV";
  b.base = "Ca\u00f1a'D%";
  QFile f(b.rutaBatch);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(ArchivoBatch(b));
  f.close();
  batch::ProgramTable tabla{cliente, {}, {}, {}};
  tabla.clientPassword = QStringLiteral("secreto");
  batch::Interpreter lotes(tabla);
  lotes.runFile(b.rutaBatch);
  const QStringList args = QString::fromUtf8(dir.read("args.txt")).split(u'\n', Qt::SkipEmptyParts);
  EXPECT_EQ(args, (QStringList{"-SSRV", "-d", "master", "-U", b.base, "-i", b.rutaScript, "-o", b.log}));

  // The cloud copy of an archive in that folder lands under its own name.
  plat::writeBytesAtomically(QDir(carpeta).filePath("VENTAS 1%_COMPLETO.RAR"), "archivo");
  DatosCopiaNube d;
  d.carpeta = carpeta;
  d.nube = nube;
  d.nombre = "VENTAS 1%";
  d.sufijo = "COMPLETO";
  d.base = b.base;
  d.comprime = true;
  QFile g(QDir(carpeta).filePath("BCKDB2.CMD"));
  ASSERT_TRUE(g.open(QIODevice::WriteOnly));
  g.write(ArchivoCopiaNube(d));
  g.close();
  batch::Interpreter copia({cliente, {}, {}, {}});
  EXPECT_EQ(copia.runFile(g.fileName()), 0);
  EXPECT_EQ(plat::readBytes(nube + "VENTAS 1%_COMPLETO.RAR").value_or(""), "archivo");
}

TEST(LotesConNombresRaros, TheCloudBatchsOwnPackingCountsInItsResult) {
  // Without the compress option the cloud batch packs the backup itself; an
  // archiver that warns (it could not read the backup) or fails still
  // leaves an archive, which the copy would carry off over the good copy
  // already in the cloud folder.
  for (const int codigo : {0, 1, 2}) {
    SCOPED_TRACE(codigo);
    testsupport::TempDir dir;
    QDir().mkpath(dir.file("bck"));
    QDir().mkpath(dir.file("nube"));
    dir.write("bck/VENTAS_LUNES_95.BAK", "backup");
    const QString rar = dir.write("rar.sh", "#!/bin/sh\necho PK > \"$2\"\nexit " + QByteArray::number(codigo) + "\n");
    QFile::setPermissions(rar, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    DatosCopiaNube d{
        dir.file("bck"), dir.file("nube") + "/", "VENTAS", "LUNES_95", "VENTAS", false, false, false, false, false, {}};
    const QString bat = dir.write("bck/BCKDB2.CMD", ArchivoCopiaNube(d));
    dir.write("bck/Resultado.log", "\r\n");
    dir.write("nube/VENTAS_LUNES_95.RAR", "anterior");
    batch::Interpreter lotes({{}, rar, {}, {}});
    lotes.runFile(bat);
    const QStringList lineas = QString::fromLatin1(dir.read("bck/Resultado.log")).split("\r\n");
    EXPECT_EQ(ResultadoConFallo(lineas), codigo != 0) << lineas.join('|').toStdString();
    EXPECT_EQ(dir.read("nube/VENTAS_LUNES_95.RAR"), codigo == 0 ? "PK\n" : "anterior");
    EXPECT_EQ(QFile::exists(dir.file("bck/VENTAS_LUNES_95.RAR")), codigo == 0);
  }
}
