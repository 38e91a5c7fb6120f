// The tree lookup's logic: where rows hang, node texts and the search.

#include "lookup/arbol.h"

#include "ado/ado.h"

#include "support/qt_print.h"

#include <gtest/gtest.h>

namespace {

// Places codes with the generic builder; the parent of each, in order.
QStringList PadresAutomaticos(const QStringList& codigos) {
  // The builder starts with the root already in place, under the key A, so the first code has
  // something to hang from.
  lookup::ArbolClaves a;
  QStringList padres;
  // The order of the codes matters: each parent is looked up among the nodes added so far, and a
  // node already placed isn't moved when a closer parent arrives later.
  for (const QString& c : codigos) {
    auto n = lookup::NodoDeFila(c, "d");
    n->padre = a.PadreAutomatico(n->clave);
    // A refused node is written down as "fallo", so the result keeps one entry per code and can be
    // compared position by position.
    padres << (a.Agregar(*n) ? n->padre : QStringLiteral("fallo"));
  }
  return padres;
}

TEST(ArbolAutomatico, PrefijoMasLargoYaPresente) {
  // A key is the letter A plus the code. For 101 the key is A101; A, A1 and A10 are all prefixes
  // of it and the longest one, A10, is chosen.
  EXPECT_EQ(PadresAutomaticos({"1", "10", "101", "2"}), (QStringList{"A", "A1", "A10", "A"}));
  // Here 101 comes first and finds only the root. It stays there, while 10 still finds A1.
  EXPECT_EQ(PadresAutomaticos({"101", "1", "10"}), (QStringList{"A", "A", "A1"}));
  // The prefix is compared without regard to case, and the parent comes back as it was stored: ab1
  // hangs from AAB, not from Aab.
  EXPECT_EQ(PadresAutomaticos({"AB", "ab1"}), (QStringList{"A", "AAB"}));
  // A padded code is a prefix of no longer code.
  EXPECT_EQ(PadresAutomaticos({"1 ", "10"}), (QStringList{"A", "A"}));
  // Duplicates and the empty code (the root's key) cannot be added.
  EXPECT_EQ(PadresAutomaticos({"5", "5", ""}), (QStringList{"A", "fallo", "fallo"}));
}

TEST(ArbolFamilias, PadreDeLaColumnaRelativa) {
  lookup::ArbolClaves a;
  const struct {
    const char* codigo;
    QVariant relativo;
  } filas[] = {{"01", ado::Null()}, {"0101", "01"}, {"0102", "01"}, {"02", ""}, {"0201", "02"}};
  // Rows must come parent first, since a node is refused while its parent is absent: 01 goes
  // before 0101, and 02 before 0201.
  for (const auto& f : filas) {
    auto n = lookup::NodoDeFila(f.codigo, "x");
    // Null and the empty text both give the root's key A; a value such as 01 gives A01.
    n->padre = lookup::PadreFamilia(f.relativo);
    EXPECT_TRUE(a.Agregar(*n)) << f.codigo;
  }
  QStringList padres;
  // The root is listed first and has an empty parent, so five rows give six entries.
  for (const auto& n : a.Nodos()) padres << n.padre;
  EXPECT_EQ(padres, (QStringList{"", "A", "A01", "A01", "A", "A02"}));
  // A parent not among the rows cannot take children.
  EXPECT_FALSE(a.Agregar(lookup::NodoArbol{"A0301", "0301 - x", "A03"}));
  // The view's name is recognised in any case.
  EXPECT_TRUE(lookup::EsSentenciaFamilias("select * from V_TA_Familias"));
  EXPECT_FALSE(lookup::EsSentenciaFamilias("select * from V_TA_RUBROS"));
  EXPECT_TRUE(
      lookup::SentenciaFamilias().startsWith("SELECT     TOP 100 PERCENT IdFamilia, Descripcion, (SELECT     TOP 1"));
  EXPECT_TRUE(lookup::SentenciaFamilias().endsWith("FROM dbo.V_TA_FAMILIAS b Where IdFamilia<>'' ORDER BY IdFamilia"));
}

TEST(ArbolNodos, TextosYClaves) {
  // The code keeps its trailing blank, which is why two blanks stand before the hyphen, and a null
  // description counts as empty text.
  EXPECT_EQ(lookup::NodoDeFila("01 ", ado::Null())->texto, "01  - ");
  EXPECT_EQ(lookup::NodoDeFila("01 ", "B")->clave, "A01 ");
  // A null code gives no node at all, so callers have to test the result before using it.
  EXPECT_FALSE(lookup::NodoDeFila(ado::Null(), "B"));
  EXPECT_EQ(lookup::CodigoDeClave("A0101"), "0101");
  EXPECT_EQ(lookup::CodigoDeClave("A"), "");
}

TEST(ArbolBusqueda, CodigoODescripcion) {
  const struct {
    const char* texto;
    const char* buscado;
    bool coincide;
  } casos[] = {{"0101 - BEBIDAS", "01", true},    {"0102 - VINOS", "vin", true},
               {"0101 - BEBIDAS", "0103", false}, {"Consulta...", "c", true},
               {"Consulta...", "", true},         {"01-2 - X", "01-2", false},
               {"01-2 - X", "2", true},           {"01-2 - X", "01", true},
               {"0101 - BEBIDAS", " 01", false},  {"0101 - BEBIDAS", "0101 - B", false}};
  // The cases fit a cut at the first hyphen: "01-2 - X" is found by 01 and by 2, but not by 01-2,
  // which spans both sides. For the same reason "0101 - B" misses its own row. Case is ignored, a
  // leading blank in the search counts, and an empty search matches.
  for (const auto& c : casos)
    EXPECT_EQ(lookup::CoincideNodo(c.texto, c.buscado), c.coincide) << c.texto << " / " << c.buscado;
}

}  // namespace
