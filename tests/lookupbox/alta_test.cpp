// Direct creation as text: permissions, new codes, descriptions, statements.
#include "lookupbox/alta.h"

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace lookupbox {
namespace {

TEST(Alta, PermissionTable) {
  struct C {
    const char* tabla;
    const char* tarea;
    int largo;
  };
  // The mixed spellings show that the table lookup ignores case. The last two rows are the
  // exceptions to the D010301 pattern: maintenance has its own task and a 25-character key,
  // vendors their own task with the usual width of 4.
  const C casos[] = {{"v_ta_rubros", "D010301", 4},          {"V_Ta_Cajas", "D010301", 4},
                     {"TA_TIPODOCUMENTO", "D010301", 4},     {"V_TA_UnidadNegocio", "D010301", 4},
                     {"V_MA_MANTENIMIENTOS", "D010180", 25}, {"V_TA_VENDEDORES", "D010160", 4}};
  for (const C& c : casos) {
    SCOPED_TRACE(c.tabla);
    const std::optional<PermisoAlta> p = PermisoDeTabla(QString::fromLatin1(c.tabla));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->tarea, QString::fromLatin1(c.tarea));
    EXPECT_EQ(p->largo, c.largo);
  }
  EXPECT_FALSE(PermisoDeTabla(QStringLiteral("VT_CLIENTES")));
  // The trailing space is deliberate: the name is compared untrimmed, so a padded name finds no
  // permission.
  EXPECT_FALSE(PermisoDeTabla(QStringLiteral("V_TA_Rubros ")));
  // Quotes in the user name are doubled, so the whole name stays one SQL literal and the added
  // condition is compared as plain text.
  EXPECT_EQ(SentenciaPermiso(QStringLiteral("D010301"), QStringLiteral("ana' or '1'='1")),
            "SELECT tarea FROM ta_tareas WHERE tarea = 'D010301' AND usuario = 'ana'' or ''1''=''1'");
}

TEST(Alta, NewCodeIsTheNextNumberAfterTheGreatestNumericKey) {
  struct C {
    QStringList claves;
    int largo;
    const char* esperado;
  };
  // The result is the greatest whole-number key plus one, right-aligned with spaces to `largo`.
  // Gaps are not filled: 1000, 1001, 1005 gives 1006. Leading zeros and spaces do not affect the
  // value, so "0012" beats "  7" and gives 13. Keys such as "A001", "-5", "1.5" or blanks are
  // skipped; when nothing else remains, numbering starts at 1. A number wider than `largo` is not
  // cut: "9999" gives "10000".
  const C casos[] = {
      {{}, 4, "   1"},
      {{"   1", "  12", "A001"}, 4, "  13"},
      {{"   1", "  12", "A001", "9001"}, 4, "9002"},
      {{"1000", "1001", "1005"}, 4, "1006"},
      {{"1000"}, 4, "1001"},
      {{" 999"}, 4, "1000"},
      {{"9999"}, 4, "10000"},
      {{"0012", "  7"}, 4, "  13"},
      {{"0120"}, 4, " 121"},
      {{"000000000000012"}, 4, "  13"},
      {{"   3"}, 25, "                        4"},
      {{"  -5", "1.5", "12A", "   "}, 4, "   1"},
      {{"2147483646"}, 4, "2147483647"},
  };
  for (const C& c : casos) {
    SCOPED_TRACE(c.claves.join('|').toStdString());
    EXPECT_EQ(NuevoCodigo(c.claves, c.largo).value_or("<nada>"), QString::fromLatin1(c.esperado));
  }
  // no successor within 32 bits
  EXPECT_FALSE(NuevoCodigo({QStringLiteral("2147483647")}, 4));
  // A digit string too large for 32 bits blocks the new code; if it were skipped like "A001", the
  // result would be "   1".
  EXPECT_FALSE(NuevoCodigo({QStringLiteral("99999999999999999999")}, 4));
}

TEST(Alta, StoredDescription) {
  // The trimmed text has 14 characters and 36 spaces fill it up to 50; longer text is cut at 50.
  EXPECT_EQ(DescripcionAlta(QStringLiteral("  Filtro de aire  ")), QStringLiteral("Filtro de aire") + QString(36, ' '));
  EXPECT_EQ(DescripcionAlta(QString(60, 'x')), QString(50, 'x'));
  const QString conSignos = DescripcionAlta(QStringLiteral("Aceite, 'de' motor"));
  // The 18 typed characters are filled up to 50 before the comma and the two quotes are dropped,
  // which leaves 47 and not 50.
  EXPECT_EQ(conSignos.size(), 47);
  EXPECT_TRUE(conSignos.startsWith("Aceite de motor "));
  EXPECT_EQ(PreguntaAlta(QStringLiteral("V_TA_Rubros")), "Rubros\r\nDesea dar de alta un registro nuevo?");
  EXPECT_TRUE(PreguntaAlta(QStringLiteral("V_MA_MANTENIMIENTOS")).startsWith("MANTENIMIENTOS\r\n"));
}

TEST(Alta, InsertShapes) {
  const QDate hoy(2026, 12, 17);
  // Sale conditions get extra columns with fixed values, and the date is written as yyyymmdd
  // without separators.
  EXPECT_EQ(SentenciaAlta(QStringLiteral("v_ta_cpra_vta"), QStringLiteral("IDCOND_CPRA_VTA"), QStringLiteral("DESCRIPCION"),
                          QStringLiteral("   5"), QStringLiteral("Contado"), QString(), hoy),
            "INSERT INTO v_ta_cpra_vta (IDCOND_CPRA_VTA, DESCRIPCION, CantidadDias, HabilitadoPara, DtoMaximo, "
            "FechaHora_Grabacion) VALUES ('   5', 'Contado', 1, 'VC', 100, '20261217')");
  // Only the maintenance insert carries the account, trimmed and with its quote doubled; the
  // rubros case below passes C1 and the statement leaves it out.
  EXPECT_EQ(SentenciaAlta(QStringLiteral("V_MA_MANTENIMIENTOS"), QStringLiteral("CODIGO"), QStringLiteral("DESCRIPCION"),
                          QStringLiteral("1"), QStringLiteral("Service"), QStringLiteral("  C'1  "), hoy),
            "INSERT INTO V_MA_MANTENIMIENTOS (CODIGO, DESCRIPCION, CUENTA) VALUES ('1', 'Service', 'C''1')");
  EXPECT_EQ(SentenciaAlta(QStringLiteral("V_TA_Rubros"), QStringLiteral("IDRubro"), QStringLiteral("DESCRIPCION"),
                          QStringLiteral("  13"), QStringLiteral("Frenos"), QStringLiteral("C1"), hoy),
            "INSERT INTO V_TA_Rubros (IDRubro, DESCRIPCION) VALUES ('  13', 'Frenos')");
}

TEST(Alta, InputRowsOfAMotive) {
  EXPECT_FALSE(InputDeMotivo(QStringLiteral("V_TA_MotivoStock")));
  const std::optional<TablaInput> vta = InputDeMotivo(QStringLiteral("v_ta_motivovta"));
  ASSERT_TRUE(vta);
  // `columnas` leaves out the two key columns, the motive and CondIva, hence the + 2 to reach the
  // full column count.
  EXPECT_EQ(vta->columnas.size() + 2, 31);
  const std::optional<TablaInput> cpra = InputDeMotivo(QStringLiteral("V_TA_MotivoCpra"));
  ASSERT_TRUE(cpra);
  EXPECT_EQ(cpra->columnas.size() + 2, 32);
  EXPECT_EQ(cpra->columnas.last(), "CFI_IVARI2");

  // The callback supplies the value of each column by name. Text for Otros alone shows that it
  // lands in the third value after the keys, with its quote doubled.
  const QString lote = LoteInputs(*vta, QStringLiteral("  51"), [](const QString& c) {
    return c == QLatin1String("Otros") ? QStringLiteral("it's") : QString();
  });
  const QStringList sentencias = lote.split(QStringLiteral("\r\n"));
  // Eight statements, each preceded by CR LF, split into nine pieces, the first one empty.
  ASSERT_EQ(sentencias.size(), 9);
  EXPECT_TRUE(sentencias[0].isEmpty());  // the batch starts with CR LF
  // There is one row per CondIva from 1 to 8, right-aligned to four characters, so the index of a
  // piece is also its CondIva.
  for (int i = 1; i <= 8; ++i) {
    EXPECT_TRUE(sentencias[i].startsWith("INSERT INTO [dbo].[V_TA_Input_Ventas] ([IdMotivoVta], [CondIva], [Repuestos]"));
    EXPECT_TRUE(sentencias[i].contains(QStringLiteral("VALUES ('  51', '   %1', '', '', 'it''s'").arg(i)))
        << sentencias[i].toStdString();
  }
}

}  // namespace
}  // namespace lookupbox
