// The configuration store's statements and key forms.

#include "session/cfgsql.h"

#include <gtest/gtest.h>

using namespace session;

// Checks, as plain text and without a database, the statements and key forms the store builds.
// Reads trim the key and double its quotes; the group is filtered with its blanks intact, except
// DATOS, which adds no filter.
TEST(CfgSql, LecturaPorClaveYGrupo) {
  EXPECT_EQ(SqlLeerCfg("ta_configuracion", "  Ruta ", "DATOS"),
            "SELECT VALOR, VALORAUX FROM ta_configuracion with(nolock) WHERE CLAVE = 'Ruta'");
  EXPECT_EQ(SqlLeerCfg("T", "K", "datos"), SqlLeerCfg("T", "K", "DATOS"));
  EXPECT_EQ(SqlLeerCfg("T", "K", " Base "),
            "SELECT VALOR, VALORAUX FROM T with(nolock) WHERE CLAVE = 'K' AND GRUPO = ' Base '");
  EXPECT_EQ(SqlLeerCfg("T", "O'Hara", "g'1"),
            "SELECT VALOR, VALORAUX FROM T with(nolock) WHERE CLAVE = 'O''Hara' AND GRUPO = 'g''1'");
}

TEST(CfgSql, ClavesDeFechaEnMayusculas) {
  // Date keys take another form: table, key and group are all uppercased, so "t" becomes T and
  // "grupo" becomes GRUPO.
  EXPECT_EQ(SqlLeerCfg("t", " [fecha desde] ", "grupo"),
            "SELECT VALOR, VALORAUX FROM T WITH(NOLOCK) WHERE CLAVE = '[FECHA DESDE]' AND GRUPO = 'GRUPO'");
  EXPECT_TRUE(EsClaveFecha("[Fecha Hasta]"));
  // Brackets alone do not make a date key.
  EXPECT_FALSE(EsClaveFecha("[FECHA]"));
}

TEST(CfgSql, AuxiliarConYSinValor) {
  EXPECT_EQ(SqlLeerCfgAux("T", "K", ""), "SELECT VALOR, VALORAUX FROM T with(nolock) WHERE CLAVE = 'K'");
  EXPECT_EQ(SqlLeerCfgAux("T", "K", " v "),
            "SELECT VALOR, VALORAUX FROM T with(nolock) WHERE CLAVE = 'K' AND VALOR = ' v '");
}

TEST(CfgSql, EscrituraBuscaLaClaveComoVieneYLaGuardaNormalizada) {
  // The lookup keeps the blanks that the stored form drops, so " ruta " and "RUTA" are different
  // search texts.
  EXPECT_EQ(SqlGrabaCfg("T", " ruta ", "DATOS"), "SELECT * FROM T with(nolock) WHERE CLAVE = ' ruta '");
  EXPECT_EQ(ClaveCfgNormalizada("  ruta destino "), "RUTA DESTINO");
}

TEST(CfgSql, ClaveDeCache) {
  EXPECT_EQ(CfgCacheClave(" ta_configuracion ", " theme ", "datos"), "TA_CONFIGURACION|DATOS|THEME");
  // A blank table name shares its entries with the default table.
  EXPECT_EQ(CfgCacheClave("  ", "k", "g"), "TA_CONFIGURACION|G|K");
}
