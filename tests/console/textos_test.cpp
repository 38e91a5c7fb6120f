// The console's texts: task files, login script, job script, restore
// statements and the task-runner row, over names that try to break out of
// their place.

#include "console/textos.h"
#include "session/lineacomando.h"

#include <gtest/gtest.h>

namespace {

using namespace console;

// Each row goes through LeerHora and then FormatoHora, so the pair is held to one written form:
// "7:5" becomes "07:05", and the blanks around " 23:59 " are dropped. Out-of-range values such as
// "24:00" and "12:60" are refused rather than wrapped, and so are a missing minute, a third hour
// digit and a seconds part.
TEST(Horas, AceptaUnoODosDigitosYEscribeDos) {
  struct Caso {
    const char* texto;
    const char* esperado;  // nullptr: refused
  } casos[] = {{"7:30", "07:30"},  {"07:30", "07:30"},  {" 23:59 ", "23:59"}, {"0:00", "00:00"}, {"24:00", nullptr},
               {"12:60", nullptr}, {"7:5", "07:05"},    {"0:0", "00:00"},     {"7:", nullptr},   {"", nullptr},
               {"abc", nullptr},   {"123:00", nullptr}, {"12:30:00", nullptr}};
  for (const Caso& c : casos) {
    const auto h = LeerHora(QString::fromLatin1(c.texto));
    if (!c.esperado) {
      EXPECT_FALSE(h) << c.texto;
    } else {
      // The optional is dereferenced on the next line, so a refusal has to end the test here
      // instead of only being noted.
      ASSERT_TRUE(h) << c.texto;
      EXPECT_EQ(FormatoHora(*h), QString::fromLatin1(c.esperado));
    }
  }
}

TEST(LineasDeSesion, NoLlevanClaveYRechazanValoresQueAbrenOtraClave) {
  // The database name is written twice, as @DbName and as @Usuario. value() throws on a refused
  // line, which gtest reports as a failure, so no separate check is needed.
  EXPECT_EQ(LineaBackupBase(QStringLiteral("SRV\\SQL"), QStringLiteral("VENTAS")).value(),
            QStringLiteral("@Server=SRV\\SQL; @DbName=VENTAS; @Usuario=VENTAS; @ParametroAdicional=; kest@"));
  EXPECT_EQ(ParametrosTarea(QStringLiteral("SRV"), QStringLiteral("MI BASE")).value(),
            QStringLiteral("@server=SRV; @dbname=MI BASE; @usuario=MI BASE; @ParametroAdicional=1; kest@"));
  // Each of these would read as more than one value: ";" closes a field, "@" opens a key and a
  // line feed breaks the line. The bad text goes in as the database in one call and as the server
  // in the other, so a check on just one of the arguments does not pass.
  for (const char* malo : {"A;B", "x@Password=y", "a\nb"}) {
    EXPECT_FALSE(LineaBackupBase(QStringLiteral("SRV"), QString::fromLatin1(malo))) << malo;
    EXPECT_FALSE(ParametrosTarea(QString::fromLatin1(malo), QStringLiteral("DB"))) << malo;
  }
}

// The session start reads the database and the login back from the line the
// backup request writes: every name either comes back exactly as it went
// in, or is refused before any session is opened.
TEST(LineasDeSesion, CadaNombreVuelveEnteroOSeRechaza) {
  struct Caso {
    const char* base;
    bool viaja;
  } casos[] = {
      {"Caña 100% & Co's", true},
      {"Caña%&Co's", true},
      {"MI BASE", true},
      {"DOS  BLANCOS", true},
      {"O'Brien", true},
      {"A]B", true},
      {"[A]", true},
      {"100%", true},
      {"R&D", true},
      {"ÁÉÍÓÚ ÑÜ ßçøÿ", true},
      {"Base: X Con: Y", true},
      // The session's reader would cut, drop or trim these into another name.
      {"A;B", false},
      {"A=B", false},
      {"=A", false},
      {" LEAD", false},
      {"TRAIL ", false},
      {"x@DbName=y", false},
      {"a\tb", false},
      {"", false},
  };
  for (const Caso& c : casos) {
    // fromUtf8, not fromLatin1 as elsewhere in these tests: the accented rows are more than one
    // byte per letter in the source text.
    const QString base = QString::fromUtf8(c.base);
    const std::optional<QString> linea = LineaBackupBase(QStringLiteral("SRV\\SQL"), base);
    if (!c.viaja) {
      EXPECT_FALSE(linea) << c.base;
      continue;
    }
    ASSERT_TRUE(linea) << c.base;
    // The real parser of the session start reads the line, not a copy of its rules, so a change on
    // either side that breaks the round trip shows here. The user must equal the database because
    // the writer puts the same name in both fields.
    const session::ParametrosSesion p = session::ParsearLineaComando(*linea);
    EXPECT_EQ(p.baseDatos, base) << c.base;
    EXPECT_EQ(p.usuario, base) << c.base;
    EXPECT_EQ(p.servidor, QStringLiteral("SRV\\SQL")) << c.base;
  }
}

TEST(LineasDeSesion, CambiarParametroAdicionalSoloTocaSuValor) {
  const QString t = ParametrosTarea(QStringLiteral("SRV"), QStringLiteral("DB")).value();
  // The value is swapped to "|COMPLETO" and back to "1", and the result must equal the starting
  // line character for character. The closing "kest@" and the order of the other fields therefore
  // have to survive the replacement.
  const QString completo = CambiarParametroAdicional(t, QStringLiteral("|COMPLETO"));
  EXPECT_EQ(completo, QStringLiteral("@server=SRV; @dbname=DB; @usuario=DB; @ParametroAdicional=|COMPLETO; kest@"));
  EXPECT_EQ(CambiarParametroAdicional(completo, QStringLiteral("1")), t);
  EXPECT_EQ(CambiarParametroAdicional(ParametrosTareaAutomatica(false), QStringLiteral("|COMPLETO")),
            ParametrosTareaAutomatica(true));
}

TEST(ArchivosDeComandos, ComillasYPorcentajesNoCambianLaLinea) {
  // In a batch file "%%" stands for one "%", hence 50% written as 50%%; the "&" needs nothing
  // because it stays inside the quotes. The delete comes before the create so that the new task
  // finds no earlier one of its name, and /F keeps the delete from asking.
  EXPECT_EQ(TareaCmd(QStringLiteral("Mi Tarea & 50%"), QStringLiteral("/srv/bck a/tarea.xml")).value(),
            (QStringList{QStringLiteral("SCHTASKS /Delete /TN \"Mi Tarea & 50%%\" /F"),
                         QStringLiteral("SCHTASKS /Create /TN \"Mi Tarea & 50%%\" /xml \"/srv/bck a/tarea.xml\"")}));
  // A quote would close the /TN argument and let "& del x" run as a command, and a line break
  // would start a command line of its own. Such names are refused, not escaped, and a name of
  // blanks alone is refused too.
  EXPECT_FALSE(TareaCmd(QStringLiteral("a\" & del x"), QStringLiteral("/t/tarea.xml")));
  EXPECT_FALSE(TareaCmd(QStringLiteral("a\r\ndel x"), QStringLiteral("/t/tarea.xml")));
  EXPECT_FALSE(TareaCmd(QStringLiteral("   "), QStringLiteral("/t/tarea.xml")));
  EXPECT_EQ(CerrarExeCmd(), QStringList{QStringLiteral("taskkill /F /IM ZQ_BACKUP.exe")});
}

TEST(Sql, LiteralesYNombres) {
  // A literal doubles its quotes and a bracketed name doubles its closing brackets; neither
  // touches the other's delimiter.
  EXPECT_EQ(LiteralSql(QStringLiteral("O'Brien")), QStringLiteral("'O''Brien'"));
  EXPECT_EQ(NombreSql(QStringLiteral("a]b")), QStringLiteral("[a]]b]"));
}

TEST(SentenciasRestauracion, NombresYRutasHostiles) {
  // One name and one path carry both kinds of delimiter. Inside brackets "Ba'se]1" keeps its quote
  // and doubles the bracket, giving [Ba'se]]1]; inside the literal only the quote of "d'a" is
  // doubled. The statements are compared whole, so blanks and line ends count as well.
  const QString base = QStringLiteral("Ba'se]1");
  const QString ruta = QStringLiteral("/bck/d'a & <x>/f.bak");
  EXPECT_EQ(RestaurarOrigen(base, ruta), QStringLiteral("RESTORE DATABASE  [Ba'se]]1] FROM DISK = '/bck/d''a & <x>/f.bak'"));
  EXPECT_EQ(RestaurarExistente(base, ruta),
            QStringLiteral("RESTORE FILELISTONLY FROM DISK = '/bck/d''a & <x>/f.bak'\r\n RESTORE DATABASE [Ba'se]]1] "
                           "FROM DISK = '/bck/d''a & <x>/f.bak' WITH REPLACE "));
  // The logical names and the physical paths of the MOVE clauses are literals too, so both
  // "Dat'os" and "n'1.mdf" come out with the quote doubled.
  EXPECT_EQ(RestaurarNueva(base, ruta, QStringLiteral("Dat'os"), QStringLiteral("C:\\d\\n'1.mdf"), QStringLiteral("Log"),
                           QStringLiteral("C:\\d\\n_log.ldf")),
            QStringLiteral("RESTORE FILELISTONLY FROM DISK = '/bck/d''a & <x>/f.bak'\r\n RESTORE DATABASE [Ba'se]]1] "
                           "FROM DISK = '/bck/d''a & <x>/f.bak' \r\n WITH MOVE 'Dat''os' TO 'C:\\d\\n''1.mdf',\r\n "
                           "MOVE 'Log' TO 'C:\\d\\n_log.ldf'"));
  // The folder is passed with its trailing separator, and the file name follows it directly.
  EXPECT_EQ(UbicacionDatos(QStringLiteral("C:\\mssql7\\data\\"), QStringLiteral("NUEVA")),
            QStringLiteral("C:\\mssql7\\data\\NUEVA.mdf"));
  EXPECT_EQ(UbicacionLog(QStringLiteral("C:\\mssql7\\data\\"), QStringLiteral("NUEVA")),
            QStringLiteral("C:\\mssql7\\data\\NUEVA_log.ldf"));
}

TEST(TareaAutomatica, CarpetaDeRuta) {
  // The path is cut at its last separator, which may be of either kind, and the blank after the
  // name in the next case does not matter.
  EXPECT_EQ(CarpetaDeRuta(QStringLiteral("C:\\KEST\\ZQ_BACKUP.EXE")), QStringLiteral("C:\\KEST"));
  EXPECT_EQ(CarpetaDeRuta(QStringLiteral("/opt/kest/ZQ_BACKUP.EXE ")), QStringLiteral("/opt/kest"));
  // With no separator there is no folder to name. A separator in first place gives an empty text
  // as well, so callers get the same answer for both.
  EXPECT_EQ(CarpetaDeRuta(QStringLiteral("ZQ_BACKUP.EXE")), QString());
  EXPECT_EQ(CarpetaDeRuta(QStringLiteral("\\ZQ_BACKUP.EXE")), QString());
}

TEST(Trabajo, CarpetaDelDestino) {
  // The separator added is the kind the path already uses, and one that is already at the end is
  // not repeated.
  EXPECT_EQ(CarpetaTrabajo(QStringLiteral("C:\\BACKUP")), QStringLiteral("C:\\BACKUP\\"));
  EXPECT_EQ(CarpetaTrabajo(QStringLiteral("C:\\BACKUP\\")), QStringLiteral("C:\\BACKUP\\"));
  EXPECT_EQ(CarpetaTrabajo(QStringLiteral("/srv/bck")), QStringLiteral("/srv/bck/"));
  EXPECT_EQ(CarpetaTrabajo(QString()), QString());
  // No separator: no folder of its own, the server's default folder.
  EXPECT_EQ(CarpetaTrabajo(QStringLiteral("BACKUP")), QString());
  // The quotes are doubled because the step's command is itself a literal inside the job script.
  // Once the script has run, the stored command has single ones, as the msdb test reads them.
  EXPECT_TRUE(ScriptTrabajo(DatosTrabajo{QStringLiteral("DB"), QStringLiteral("BACKUP"), QStringLiteral("DB_log"), {}})
                  .contains(QStringLiteral("SET @RUTA = ''DB_LUNES''")));
}

TEST(Login, ClaveNuevaNoEsElNombreYCambiaCadaVez) {
  // The function takes no argument, so the password cannot be built from a login's name. Two calls
  // are compared to catch a constant result.
  const QString a = NuevaClaveLogin();
  const QString b = NuevaClaveLogin();
  EXPECT_EQ(a.size(), 24);
  EXPECT_NE(a, b);
}

}  // namespace
