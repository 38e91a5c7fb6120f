// The generated files byte for byte against the golden files in
// tests/fixtures/console, over names and paths with blanks, apostrophes,
// "]", "&", "<" and "%". ZQ_ACTUALIZAR_DORADOS=1 rewrites the golden files
// (to be read before committing them).

#include "console/textos.h"
#include "platform/cp1252.h"
#include "platform/textfile.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

using namespace console;

// Feeds fixed dates, names and paths to the console's text generators and hands the resulting
// bytes to Comparar, which holds them against a stored copy. Command files and the login script
// pass through plat::encodeLines, the XML and the other SQL texts through plat::toCp1252, so
// encoding and line ends are checked along with the wording. The inputs are constants because a
// value from the clock or the machine would change the bytes between runs.
const QString kBase = QStringLiteral("Ba'se ]&<x>");
// Ends in a slash because the tests append file names to it directly.
const QString kCarpeta = QStringLiteral("/srv/mis backups & <a>/d'x/");

// When rewriting, the new bytes are stored first and then compared, so the comparison reads back
// what was just written. f closes at the end of the inner block, before that read.
void Comparar(const QString& nombre, const QByteArray& generado) {
  const QString ruta = testsupport::fixturePath(QStringLiteral("console/") + nombre);
  if (qEnvironmentVariableIntValue("ZQ_ACTUALIZAR_DORADOS") == 1) {
    QFile f(ruta);
    // A failed open returns from Comparar only; the calling test goes on with its next file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(generado);
  }
  EXPECT_EQ(generado, testsupport::readFixture(QStringLiteral("console/") + nombre)) << nombre.toStdString();
}

TEST(Dorados, TareaDiariaYSusArchivosDeComandos) {
  const DefinicionTarea d{QDate(2026, 12, 17), QTime(7, 30), kCarpeta, QStringLiteral("/opt/kest/ZQ_BACKUP.EXE "),
                          CambiarParametroAdicional(ParametrosTarea(QStringLiteral("SRV\\SQL"), kBase).value(),
                                                    QStringLiteral("|COMPLETO"))};
  Comparar(QStringLiteral("tarea.xml"), plat::toCp1252(TareaXml(d)));
  Comparar(QStringLiteral("TAREA.CMD"),
           plat::encodeLines(TareaCmd(QStringLiteral("Copia 50% & <x>"), kCarpeta + QStringLiteral("tarea.xml")).value()));
  Comparar(QStringLiteral("CerrarExe.CMD"), plat::encodeLines(CerrarExeCmd()));
}

TEST(Dorados, TareaVerificadora) {
  Comparar(QStringLiteral("tareaVerificar.xml"),
           plat::toCp1252(TareaVerificarXml(QDate(2026, 12, 17), QTime(3, 0), QStringLiteral("/opt/kest/"),
                                            QStringLiteral("SRV"), kBase)
                              .value()));
  Comparar(QStringLiteral("TAREAVerificar.CMD"),
           plat::encodeLines(TareaVerificarCmd(kCarpeta + QStringLiteral("tareaVerificar.xml")).value()));
}

TEST(Dorados, ScriptDeLogin) {
  Comparar(QStringLiteral("CDB7.SQL"), plat::encodeLines(ScriptLogin(kBase, QStringLiteral("Clave'1"))));
}

TEST(Dorados, ScriptDelTrabajo) {
  // A "%1" in the name would be taken for a place marker if the script were built with chained
  // QString::arg calls. The hours mix both ends of the day, an empty and a blank entry, a
  // one-digit hour and 25:00, which no clock shows.
  const DatosTrabajo t{QStringLiteral("Ba'se ]%1"),
                       QStringLiteral("C:\\BACKUP"),
                       QStringLiteral("Log'1"),
                       {QStringLiteral("08:30"), QString(), QStringLiteral("7:05"), QStringLiteral("25:00"),
                        QStringLiteral(" "), QStringLiteral("23:59"), QStringLiteral("00:00")}};
  Comparar(QStringLiteral("trabajo.sql"), plat::toCp1252(ScriptTrabajo(t)));
}

TEST(Dorados, SentenciasDeRestauracionYTareaAutomatica) {
  const QString archivo = kCarpeta + QStringLiteral("VENTAS_COMPLETO.BAK");
  // Five statements share one golden file, parted by lines that hold only "--", an empty SQL
  // comment.
  const QString texto = RestaurarOrigen(kBase, archivo) + QStringLiteral("\r\n--\r\n") + RestaurarExistente(kBase, archivo) +
                        QStringLiteral("\r\n--\r\n") + ListaArchivosBackup(archivo) + QStringLiteral("\r\n--\r\n") +
                        RestaurarNueva(kBase, archivo, QStringLiteral("Da'tos"),
                                       UbicacionDatos(QStringLiteral("C:\\mssql7\\data\\"), kBase), QStringLiteral("Lo]g"),
                                       UbicacionLog(QStringLiteral("C:\\mssql7\\data\\"), kBase)) +
                        QStringLiteral("\r\n--\r\n") +
                        SentenciaTareaDiaria({QStringLiteral("C:\\Program Files\\O'Kest\\ZQ_BACKUP.EXE"),
                                              ParametrosTareaAutomatica(true), QStringLiteral("C:\\Program Files\\O'Kest"),
                                              QTime(7, 5), QStringLiteral("caja-1")});
  Comparar(QStringLiteral("sentencias.sql"), plat::toCp1252(texto));
}

}  // namespace
