// The full-or-differential decision with backdated files and a fixed clock.

#include "engine/decision.h"

#include "support/manual_clock.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace engine;

namespace {

// 2026-01-05 is a Monday; 2026-01-11 a Sunday.
const QDate kLunes(2026, 1, 5);
const QDate kDomingo(2026, 1, 11);

void backdate(const QString& ruta, const QDate& fecha) {
  // ReadWrite keeps the content, and setFileTime needs the file open. A failed ASSERT here leaves
  // only this helper, not the calling test.
  QFile f(ruta);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(QDateTime(fecha, QTime(10, 0)), QFileDevice::FileModificationTime));
}

// Ages are days before `hoy`. `marcadorQueda` is also false when the case never had a marker.
struct Caso {
  const char* nombre;
  QDate hoy;
  bool forzar;
  int diasMarcador;  // -1: no marker
  int diasRar;       // -1: no <db>_COMPLETO.RAR
  int diasBak;       // -1: no <db>_COMPLETO.BAK
  const char* tipo;
  bool marcadorQueda;
};

}  // namespace

// Force and Sunday come first, then the marker, then the archive, with the RAR looked at before
// the BAK. The limits differ by a day: seen from 2026-01-05, a marker of 2025-12-29 (seven days)
// still allows a differential, but an archive of that date does not.
TEST(Decision, KindFollowsDayForceMarkerAndLastFullArchive) {
  const Caso casos[] = {
      {"sunday with a one-day-old marker", kDomingo, false, 1, -1, -1, "COMPLETO", false},
      {"monday with a two-day-old marker", kLunes, false, 2, -1, -1, "LUNES", true},
      {"forced, fresh marker", kLunes, true, 0, 0, 0, "COMPLETO", false},
      {"marker seven days old", kLunes, false, 7, -1, -1, "LUNES", true},
      {"marker eight days old", kLunes, false, 8, -1, -1, "COMPLETO", false},
      {"no marker, RAR six days old", kLunes, false, -1, 6, -1, "LUNES", false},
      {"no marker, RAR seven days old", kLunes, false, -1, 7, -1, "COMPLETO", false},
      {"no marker, BAK six days old", kLunes, false, -1, -1, 6, "LUNES", false},
      {"no marker, old RAR hides a recent BAK", kLunes, false, -1, 9, 1, "COMPLETO", false},
      {"nothing present", kLunes, false, -1, -1, -1, "COMPLETO", false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    // A new folder per case, since the decision deletes the marker and leftovers would change the
    // next result.
    testsupport::TempDir dir;
    if (c.diasMarcador >= 0) {
      dir.write("completo.txt", {});
      // Backdating has to follow the write, which stamps the file with the present time.
      backdate(dir.file("completo.txt"), c.hoy.addDays(-c.diasMarcador));
    }
    if (c.diasRar >= 0) {
      dir.write("VENTAS_COMPLETO.RAR", "x");
      backdate(dir.file("VENTAS_COMPLETO.RAR"), c.hoy.addDays(-c.diasRar));
    }
    if (c.diasBak >= 0) {
      dir.write("VENTAS_COMPLETO.BAK", "x");
      backdate(dir.file("VENTAS_COMPLETO.BAK"), c.hoy.addDays(-c.diasBak));
    }
    const EntradaDecision e{dir.path(), "VENTAS", DiaSemana(c.hoy), c.hoy, c.forzar};
    EXPECT_EQ(DecidirTipo(e), QLatin1String(c.tipo));
    // Deciding has a side effect: a "COMPLETO" result removes the marker, a weekday result leaves
    // it.
    EXPECT_EQ(QFile::exists(dir.file("completo.txt")), c.marcadorQueda);
  }
}

TEST(Decision, LastFullArchiveIsLookedForUnderTheDatabaseNameNotTheAlias) {
  testsupport::TempDir dir;
  // A recent full archive under the backup name (alias) does not count.
  dir.write("SRV_VENTAS_COMPLETO.RAR", "x");
  // The lookup is for VENTAS_COMPLETO, which is not there, so the result is that of an empty
  // folder.
  const EntradaDecision e{dir.path(), "VENTAS", "LUNES", kLunes, false};
  EXPECT_EQ(DecidirTipo(e), "COMPLETO");
}

TEST(Decision, RestartSkipsDayAndForceRules) {
  testsupport::TempDir dir;
  dir.write("VENTAS_COMPLETO.BAK", "x");
  backdate(dir.file("VENTAS_COMPLETO.BAK"), kDomingo.addDays(-1));
  const EntradaDecision e{dir.path(), "VENTAS", "DOMINGO", kDomingo, false};
  // `true` marks the restart and the last argument is the kind to keep. A first pass on this
  // Sunday would give "COMPLETO"; here the one-day-old BAK is enough for a differential.
  EXPECT_EQ(DecidirTipo(e, true, "DOMINGO"), "DOMINGO");
}

TEST(Decision, WeekdayNamesSuffixAndDefaultName) {
  const char* dias[] = {"LUNES", "MARTES", "MIERCOLES", "JUEVES", "VIERNES", "SABADO", "DOMINGO"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(DiaSemana(kLunes.addDays(i)), QLatin1String(dias[i]));
  ManualClock reloj(QDateTime(kLunes, QTime(9, 5)));
  plat::ScopedClock guarda(reloj);
  // Hour and minute are joined without padding: 9 and 5 give "95", and midnight gives "00".
  EXPECT_EQ(SufijoArchivo("LUNES", plat::now()), "LUNES_95");
  reloj.set(QDateTime(kLunes, QTime(23, 30)));
  EXPECT_EQ(SufijoArchivo("LUNES", plat::now()), "LUNES_2330");
  reloj.set(QDateTime(kLunes, QTime(0, 0)));
  EXPECT_EQ(SufijoArchivo("LUNES", plat::now()), "LUNES_00");
  // A full backup takes no time suffix, so its file keeps the fixed name that the decision looks
  // for.
  EXPECT_EQ(SufijoArchivo("COMPLETO", plat::now()), "COMPLETO");
  // Both parts are trimmed, and the instance's backslash becomes "_" because it would act as a
  // path separator in a file name.
  EXPECT_EQ(NombreBackupPorDefecto(" SRV1\\SQL2008 ", " VENTAS "), "SRV1_SQL2008_VENTAS");
}

TEST(Decision, APendingFullWinsOverAFreshMarker) {
  testsupport::TempDir dir;
  dir.write("completo.txt", {});
  dir.write("VENTAS_COMPLETO.RAR", "x");
  // The real date is used because the files above carry the real time of writing, which makes them
  // zero days old.
  EntradaDecision e{dir.path(), "VENTAS", "LUNES", QDate::currentDate(), false};
  // This first call must leave the marker in place; otherwise the next one would not show the
  // pending full overruling it.
  EXPECT_EQ(DecidirTipo(e), "LUNES");
  e.completoPendiente = true;
  EXPECT_EQ(DecidirTipo(e), "COMPLETO");
  EXPECT_FALSE(QFile::exists(dir.file("completo.txt")));
}
