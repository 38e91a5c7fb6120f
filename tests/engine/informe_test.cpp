// The status report's values and outcome texts.

#include "engine/informe.h"

#include <gtest/gtest.h>

using namespace engine;

// The integer part disappears when it is zero, so 0.5 becomes ".5", but a value of exactly zero
// keeps its single digit instead of turning into an empty text.
TEST(Informe, GigabyteFiguresHaveNoLeadingZeroNorTrailingZeros) {
  EXPECT_EQ(TextoGB(57.1234), "57.1234");
  EXPECT_EQ(TextoGB(120), "120");
  EXPECT_EQ(TextoGB(0.5), ".5");
  EXPECT_EQ(TextoGB(0.0001), ".0001");
  EXPECT_EQ(TextoGB(0), "0");
  EXPECT_EQ(TextoGB(1234567.5), "1234567.5");
}

// The position of each value is what counts here, so nearly every field gets a different text and
// two swapped fields would show up as a mismatch.
TEST(Informe, SixteenValuesInOrder) {
  InformeBackup i;
  i.codigoCliente = "C1";
  i.servidor = "SRV";
  i.base = "VENTAS";
  i.completo = false;
  i.equipo = "PC";
  i.versionEdicion = "15.0/Express";
  i.versionSistema = "6.01";
  i.tamanio = "12.00 MB";
  i.cLibre = 0.5;
  i.cTotal = 100;
  i.dLibre = 1.25;
  i.dTotal = 2;
  // Fills resultado and mensaje, the fifth and sixth values, so it has to run before CamposInforme
  // reads them.
  ResultadoFallo(i, "BckKEST_01012025090507.LOG");
  EXPECT_EQ(CamposInforme(i), (QStringList{"C1", "SRV", "VENTAS", "DIFERENCIAL", "ERROR",
                                           "Fallo la ejecucion del backup, revisar log local: BckKEST_01012025090507.LOG",
                                           "PC", "", "", "15.0/Express", "6.01", "12.00 MB", ".5", "100", "1.25", "2"}));
}

// One object goes through all three calls, so each call must overwrite both texts: nothing of "a |
// b" may remain in the third message.
TEST(Informe, DeliveryOutcome) {
  InformeBackup i;
  ResultadoEntrega(i, "", {});
  EXPECT_EQ(i.resultado + "|" + i.mensaje, "OK|CORRECTO");
  ResultadoEntrega(i, "a | b", {});
  EXPECT_EQ(i.resultado + "|" + i.mensaje, "ADVERTENCIA|Backup SQL correcto, pero fallo la subida: a | b");
  // A failed system-database backup is never "CORRECTO".
  ResultadoEntrega(i, "", {"master"});
  EXPECT_EQ(i.resultado + "|" + i.mensaje, "ADVERTENCIA|Backup SQL correcto, pero fallo el backup de: master");
}

// Bytes become gigabytes through three divisions by 1024, each rounded to four decimals.
// 583881940640 / 1024 is 570197207.65625, a tie that goes down to .6562 because 2 is even;
// 342362398688 / 1024 is 334338279.96875, a tie that goes up to .9688 because 7 is odd.
TEST(Informe, GigabytesRoundEachQuotientHalfToEvenOnItsExactValue) {
  struct {
    double bytes;
    const char* texto;
  } casos[] = {
      {9114499617413.0, "8488.5392"},  // rounding the doubles half away from zero gives 8488.5393
      {1424267043634.0, "1326.452"},
      {607704305732.0, "565.9687"},
      // A quotient exactly halfway, at each of the three divisions, with an
      // even and an odd last digit.
      {583881940640.0, "543.7824"},
      {342362398688.0, "318.8498"},
      {136427234132.0, "127.0578"},
      {87082442634.0, "81.1018"},
      {455526647320.0, "424.2422"},
      {616112145902.0, "573.7992"},
      {1073741824.0, "1"},
      {536870912.0, ".5"},
      {0, "0"},
  };
  for (const auto& c : casos) EXPECT_EQ(TextoGB(GigasDeBytes(c.bytes)), c.texto) << c.bytes;
}

// The third argument replaces the log name in the message, since pointing to a log that was not
// written would mislead the reader.
TEST(Informe, ABatchThatNeverStartedIsNamedInsteadOfALogNobodyWrote) {
  InformeBackup i;
  ResultadoFallo(i, "BckKEST_01012025090507.LOG", "Archivo no encontrado: /opt/zqcmd");
  EXPECT_EQ(i.resultado, "ERROR");
  EXPECT_EQ(i.mensaje, "Fallo la ejecucion del backup, no se pudo iniciar el lote: Archivo no encontrado: /opt/zqcmd");
}
