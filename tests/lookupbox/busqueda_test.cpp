// Search statements, list items, code widths and the Enter decision.
#include "lookupbox/busqueda.h"

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace lookupbox {
namespace {

TEST(Busqueda, GeneralStatementSearchesBothColumnsWithTheTypedPattern) {
  // The fields are, in order, typed text, table, description column, key column, extra filter and
  // price list.
  const std::optional<QString> s = SentenciaBusqueda({QStringLiteral("pa ca"), QStringLiteral("V_TA_Rubros"),
                                                      QStringLiteral("DESCRIPCION"), QStringLiteral("IDRubro"),
                                                      QStringLiteral("and X = 0"), QString()});
  ASSERT_TRUE(s);
  // Each space in the typed text becomes % and one more goes at either end, so "pa ca" matches
  // "pa" followed later by "ca". The parentheses are needed because AND binds tighter than OR:
  // without them the filter would apply to the key comparison alone.
  EXPECT_EQ(*s, "select top 100 DESCRIPCION,IDRubro from V_TA_Rubros where (DESCRIPCION LIKE '%pa%ca%' or IDRubro LIKE "
                "'%pa%ca%')  and X = 0 order by DESCRIPCION");
}

TEST(Busqueda, TypedQuotesStayInsideTheLiteral) {
  const std::optional<QString> s = SentenciaBusqueda({QStringLiteral("o'; drop table x--"), QStringLiteral("T"),
                                                      QStringLiteral("D"), QStringLiteral("K"), QString(), QString()});
  ASSERT_TRUE(s);
  // The quote is doubled and the spaces turn into %, so the typed text remains a search pattern
  // within one literal.
  EXPECT_TRUE(s->contains("D LIKE '%o'';%drop%table%x--%'")) << s->toStdString();
}

TEST(Busqueda, PriceListModelsAndNoSearch) {
  // A price list replaces the given table and key: the search goes to the articles joined with
  // their prices, and list "7" is padded to four characters. The extra filter is still appended.
  const std::optional<QString> lista = SentenciaBusqueda({QStringLiteral("tor"), QStringLiteral("V_TA_Rubros"),
                                                          QStringLiteral("DESCRIPCION"), QStringLiteral("IDRubro"),
                                                          QStringLiteral("and SUSPENDIDO = 0"), QStringLiteral("7")});
  ASSERT_TRUE(lista);
  EXPECT_TRUE(lista->startsWith(
      "select top 100 DESCRIPCION, v_ma_articulos.IDarticulo from v_ma_articulos inner join v_ma_precios"));
  EXPECT_TRUE(lista->contains("v_ma_precios.idlista = '   7'"));
  EXPECT_TRUE(lista->endsWith("and SUSPENDIDO = 0 order by DESCRIPCION"));

  const std::optional<QString> modelos = SentenciaBusqueda({QStringLiteral("fi"), QStringLiteral("ma_modelos"),
                                                            QStringLiteral("NOMBRE"), QStringLiteral("NOMBRE"), QString(),
                                                            QString()});
  // One column serves as both description and key, so it is selected once, and the grouping
  // returns a name shared by several models a single time.
  EXPECT_EQ(modelos.value_or(QString()), "select top 100 NOMBRE from MA_MODELOS where NOMBRE LIKE '%fi%' group by NOMBRE");

  const std::optional<QString> vehiculos = SentenciaBusqueda({QStringLiteral("AB"), QStringLiteral("MA_VEHICULOS"),
                                                              QStringLiteral("PATENTE,TIPO_VEHICULO,MARCA,MODELO,TIPO"),
                                                              QStringLiteral("PATENTE"), QString(), QString()});
  ASSERT_TRUE(vehiculos);
  // A comma-separated description is split into one LIKE per column, joined by "or"; the order
  // uses PATENTE alone.
  EXPECT_TRUE(vehiculos->contains("MARCA LIKE '%AB%' or MODELO LIKE")) << vehiculos->toStdString();
  EXPECT_TRUE(vehiculos->endsWith(" order by PATENTE"));

  // Without typed text or without a table there is no statement, and the table name "fecha" gives
  // none even with text typed.
  EXPECT_FALSE(SentenciaBusqueda({QString(), QStringLiteral("T"), QStringLiteral("D"), QStringLiteral("K"), {}, {}}));
  EXPECT_FALSE(SentenciaBusqueda({QStringLiteral("x"), QString(), QStringLiteral("D"), QStringLiteral("K"), {}, {}}));
  EXPECT_FALSE(SentenciaBusqueda({QStringLiteral("x"), QStringLiteral("fecha"), {}, {}, {}, {}}));
}

TEST(Busqueda, ItemsAndCodes) {
  const QString item = TextoItem(QStringLiteral("Filtro"), QStringLiteral("  12"));
  // An item is the description, 50 characters of separation and the key with its padding: 6 + 50 +
  // 4 = 60. The description is recovered from that layout, so text too short to have it, like
  // "abc", gives an empty one.
  EXPECT_EQ(item.size(), 6 + 50 + 4);
  EXPECT_EQ(DescripcionDeItem(item), "Filtro");
  EXPECT_EQ(DescripcionDeItem(QStringLiteral("abc")), "");

  // Numeric codes are right-aligned to the width, while "A7" is left as typed. Outer spaces go
  // first, and with no width given " 12 " is padded to four. Longer codes are cut, "12345" to
  // "1234", and width 0 neither pads nor cuts.
  EXPECT_EQ(FmtLeerCodigo(QStringLiteral("7"), 4), "   7");
  EXPECT_EQ(FmtLeerCodigo(QStringLiteral("A7"), 4), "A7");
  EXPECT_EQ(FmtLeerCodigo(QStringLiteral(" 12 ")), "  12");
  EXPECT_EQ(FmtLeerCodigo(QStringLiteral("12345"), 4), "1234");
  EXPECT_EQ(FmtLeerCodigo(QStringLiteral("7"), 0), "7");
  EXPECT_EQ(FmtLeerCodigo(QStringLiteral("12"), 1), "1");

  // A long key is confirmed whole; a blank one confirms nothing.
  EXPECT_EQ(ClaveConfirmada(QStringLiteral(" ARTICULO-0000000000000042 ")).value_or("?"), "ARTICULO-0000000000000042");
  // Blank input yields no key at all, which a caller can tell apart from an empty key.
  EXPECT_FALSE(ClaveConfirmada(QStringLiteral("   ")));
}

TEST(Busqueda, EnterOffersCreationOnlyForLongTextWithoutMatches) {
  struct C {
    bool mas;
    int items;
    const char* texto;
    AccionEnter esperado;
  };
  // Creation needs all three conditions: the flag set, no items, and more than four characters
  // after trimming. "  abcd  " is eight characters long but counts as four, so it confirms;
  // "abcde" is the shortest length that offers creation.
  const C casos[] = {
      {true, 0, "abcd", AccionEnter::Confirmar},    {true, 0, "  abcd  ", AccionEnter::Confirmar},
      {true, 0, "abcde", AccionEnter::OfrecerAlta}, {true, 1, "abcde", AccionEnter::Confirmar},
      {false, 0, "abcde", AccionEnter::Confirmar},
  };
  for (const C& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(DecidirEnter(c.mas, c.items, QString::fromLatin1(c.texto)), c.esperado);
  }
}

}  // namespace
}  // namespace lookupbox
