// The database list: the fill from BASES.TXT and the configuration rows,
// ticking, adding and removing, on the embedded server.

#include "banco_consola.h"
#include "console/lista.h"
#include "platform/textfile.h"

#include <sys/stat.h>

namespace {

using namespace console;
using consolatest::BancoConsola;

// Checks how stored marks and value texts are parsed, and how the list is read from and written
// back to its two sources. The parsing tests are plain TESTs; the Lista ones seed BASES.TXT with
// Bases and the configuration table with ConfigQX, call the console function, then look at the
// returned rows, at the table through ValorQX or at the file. A file database keeps its tick under
// BCK_ plus its name, while one known only from the configuration uses BCK_BASES_ plus its name,
// and most expectations follow from that split. Seeding has to come before LeerBases, which
// returns a finished list.
class Lista : public BancoConsola {
 protected:
  QString Bases(const QStringList& lineas) {
    const QString ruta = dir.file(QStringLiteral("program/BASES.TXT"));
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns a QString.
    EXPECT_TRUE(plat::writeLines(ruta, lineas));
    return ruta;
  }
  // Writes to the statistics database, not to the database the row is about. Apostrophes are
  // doubled on copies, since replace changes its string in place. The three values go into one arg
  // call, so a "%2" inside a value is not expanded again.
  void ConfigQX(const QString& clave, const QString& valor, const QString& aux = QString()) {
    Ejecuta(session::NombreBaseEstadisticas(),
            QStringLiteral("INSERT INTO TA_CONFIGURACION (CLAVE, GRUPO, VALOR, VALORAUX, PoliticaNegocio) VALUES "
                           "('%1', 'DATOS', '%2', '%3', 0)")
                .arg(QString(clave).replace("'", "''"), QString(valor).replace("'", "''"), QString(aux).replace("'", "''")));
  }
  // The pointer goes into l.filas, so it is good only while that list lives unchanged. The
  // comparison minds case, and a null result means the database is not listed.
  const FilaLista* Fila(const ListaBases& l, const QString& base) {
    for (const FilaLista& f : l.filas)
      if (f.texto == base) return &f;
    return nullptr;
  }
};

TEST(Marca, SoloLaPalabraSi) {
  for (const char* si : {"SI", "si", "Si - VENTAS", "sI-X"}) EXPECT_TRUE(EsMarca(QString::fromLatin1(si))) << si;
  // "SIN" starts with the two letters and "BASICO" and "CASINO" hold them inside; the mark counts
  // only as a whole word at the start.
  for (const char* no : {"NO - CASINO", "No", " ", "", "SIN", "BASICO"})
    EXPECT_FALSE(EsMarca(QString::fromLatin1(no))) << no;
}

// The database's name is read whole: the backup run signs in with it, so a
// name cut at its first blank would sign in as another login (or another
// database). Each row is written as "&Agregar " writes it.
TEST(ValorAux, ElNombreDeLaBaseLlegaEntero) {
  struct Caso {
    const char* base;
    const char* alias;
  };
  const Caso casos[] = {
      {"MI BASE", "Sucursal 1"},
      {"DOS  BLANCOS", ""},
      {"Caña 100% & Co's", "Casa Central"},
      {"Caña%&Co's", ""},
      {"O'Brien", ""},
      {"A]B", ""},
      {"A;B", ""},
      {"A=B", ""},
      {"Ventas Con", "Con: dos"},  // a word "Con" inside, and in the alias
      {"ÁÉÍÓÚ Ñandú Ünïcödé ßçøÿ", ""},
      {"ÀÈÌÒÙ Ž Œ", "Aliás Ñ"},
  };
  for (const Caso& c : casos) {
    // The names go beyond Latin-1 ("Ž", "Œ"), so they must be decoded as UTF-8, unlike the plain
    // marks in the test above.
    const QString base = QString::fromUtf8(c.base);
    const QString alias = QString::fromUtf8(c.alias);
    // The first case gives "Ser: SRV\INST Base: MI BASE Con:  Alias: Sucursal 1". The two blanks
    // after "Con:" stand around an empty password.
    const PartesBaseConfig p = LeerValorAuxBase(QStringLiteral("Ser: SRV\\INST Base: ") + base +
                                                QStringLiteral(" Con:  Alias: ") + alias);
    EXPECT_EQ(p.base, base) << c.base;
    EXPECT_EQ(p.servidor, QStringLiteral("SRV\\INST")) << c.base;
    EXPECT_EQ(p.alias, alias) << c.base;
  }
}

TEST(ValorAux, NombresConLaMarcaDeLaClave) {
  // The value holds " Con:" twice, so it can be read as the name "X" or as "X Con: Y" with the
  // password "pw".
  const QString aux = QStringLiteral("Ser: S Base: X Con: Y Con: pw Alias: A");
  // The row's key says which " Con:" ends the name.
  EXPECT_EQ(LeerValorAuxBase(aux, QStringLiteral("BCK_BASES_X CON: Y")).base, QStringLiteral("X Con: Y"));
  // The same value with the shorter key ends the name at the first marker. The longer key above
  // matches although it is written "CON:", so case does not count.
  EXPECT_EQ(LeerValorAuxBase(aux, QStringLiteral("BCK_BASES_X")).base, QStringLiteral("X"));
  // No key, or a key that matches none: the first marker.
  EXPECT_EQ(LeerValorAuxBase(aux).base, QStringLiteral("X"));
  EXPECT_EQ(LeerValorAuxBase(aux, QStringLiteral("BCK_BASES_OTRA")).base, QStringLiteral("X"));
  // An empty name stays empty; without " Con:" the name ends at " Alias:"
  // or at the end of the value.
  EXPECT_EQ(LeerValorAuxBase(QStringLiteral("Ser: S Base:  Con:  Alias: A")).base, QString());
  // One blank both closes "Base: " and opens " Con:", so the markers overlap. The name must come
  // out empty, not as "Con: pw".
  EXPECT_EQ(LeerValorAuxBase(QStringLiteral("Ser: S Base: Con: pw Alias: A")).base, QString());
  EXPECT_EQ(LeerValorAuxBase(QStringLiteral("Ser: S Base: MI BASE Alias: A")).base, QStringLiteral("MI BASE"));
  EXPECT_EQ(LeerValorAuxBase(QStringLiteral("Ser: S Base: MI BASE")).base, QStringLiteral("MI BASE"));
  EXPECT_EQ(LeerValorAuxBase(QStringLiteral("Ser: S")).base, QString());
}

TEST(ValorAux, PartesDeLaFilaDeConfiguracion) {
  const PartesBaseConfig p = LeerValorAuxBase(QStringLiteral("Ser: SRV\\INST Base: MI BASE Con:  Alias: Sucursal 1"));
  EXPECT_EQ(p.base, QStringLiteral("MI BASE"));
  EXPECT_EQ(p.servidor, QStringLiteral("SRV\\INST"));
  EXPECT_EQ(p.alias, QStringLiteral("Sucursal 1"));
  // Without " Alias:" the expected alias is the value less its first five characters, "Ser: ", and
  // not an empty text.
  EXPECT_EQ(LeerValorAuxBase(QStringLiteral("Ser: S Base: DB Con: x")).alias, QStringLiteral("S Base: DB Con: x"));
  // An empty alias, as the writer leaves it.
  EXPECT_EQ(LeerValorAuxBase(QStringLiteral("Ser: S Base: DB Con:  Alias: ")).alias, QString());
}

TEST_F(Lista, LlenadoDesdeBasesTxtYConfiguracion) {
  OtraBase(QStringLiteral("COMPRAS"));
  // Only lines with exactly five fields become rows: "Seis" has six and "Cuatro" four, and both
  // are skipped.
  const QString ruta = Bases({
      QStringLiteral("Ventas,VENTAS,VENTAS,xx,LOCALHOST:1433"),
      QStringLiteral("Compras,COMPRAS,COMPRAS,xx,LOCALHOST"),
      QStringLiteral("Lejos,LEJANA,LEJANA,xx,LOCALHOST"),
      QStringLiteral("Otra,OTRA,OTRA,xx,LOCALHOST"),
      QStringLiteral("Seis,A,B,C,D,E"),
      QStringLiteral("Cuatro,A,B,C"),
  });
  // The tick is stored for "localhost" and the file says "LOCALHOST:1433". They must match, so
  // neither case nor the port may count, and the row shows the server without its port.
  ConfigQX(QStringLiteral("BCK_VENTAS"), QStringLiteral("Si"), QStringLiteral("localhost"));
  ConfigQX(QStringLiteral("BCK_COMPRAS"), QStringLiteral("SI"), QStringLiteral("LOCALHOST"));
  ConfigQX(QStringLiteral("BCK_LEJANA"), QStringLiteral("Si"), QStringLiteral("LOCALHOST"));
  // Ticked under another server: stays unticked.
  ConfigQX(QStringLiteral("BCK_OTRA"), QStringLiteral("Si"), QStringLiteral("OTROSERVER"));
  // The alias of a file database has a row of its own, with both the database and the server in
  // its key.
  ConfigQX(QStringLiteral("Alias_BASES_COMPRAS Ser: LOCALHOST"), QStringLiteral("Sucursal"));
  ConfigQX(QStringLiteral("BCK_BASES_MI BASE"), QStringLiteral("Si - MI BASE"),
           QStringLiteral("Ser: SRV2 Base: MI BASE Con:  Alias: Mia"));
  // "CASINO" contains "SI", so a search for those letters anywhere in the value would list this
  // unticked database.
  ConfigQX(QStringLiteral("BCK_BASES_CASINO"), QStringLiteral("NO - CASINO"),
           QStringLiteral("Ser: SRV2 Base: CASINO Con:  Alias: "));
  // The backup's date and state are stored in the database they describe, not with the ticks in
  // the statistics database. VENTAS gets a date here and COMPRAS a state, so each report also
  // shows how a lacking part is left blank.
  Ejecuta(sesiontest::kBase, QStringLiteral("INSERT INTO TA_CONFIGURACION (CLAVE, GRUPO, VALOR, VALORAUX, "
                                            "PoliticaNegocio) VALUES ('ULTIMO_BCK', 'DATOS', '16/12/2026', '', 0)"));
  Ejecuta(QStringLiteral("COMPRAS"), QStringLiteral("INSERT INTO TA_CONFIGURACION (CLAVE, GRUPO, VALOR, VALORAUX, "
                                                    "PoliticaNegocio) VALUES ('ULTIMO_BCK_ESTADO', 'DATOS', 'OK', "
                                                    "'', 0)"));

  const ListaBases l = LeerBases(ruta);
  ASSERT_EQ(l.filas.size(), 5);  // four file rows, one configuration row
  const FilaLista* ventas = Fila(l, QStringLiteral("VENTAS"));
  ASSERT_TRUE(ventas);
  EXPECT_TRUE(ventas->marcada);
  EXPECT_EQ(ventas->servidor, QStringLiteral("LOCALHOST"));
  EXPECT_TRUE(ventas->informe.startsWith(QStringLiteral("Ultimo backup:16/12/2026 Estado: ")));
  const FilaLista* compras = Fila(l, QStringLiteral("COMPRAS"));
  ASSERT_TRUE(compras);
  EXPECT_EQ(compras->informe, QStringLiteral("Ultimo backup: Estado: OK Error: "));
  EXPECT_EQ(compras->alias, QStringLiteral("Sucursal"));
  EXPECT_EQ(compras->tilde, QStringLiteral("si"));
  // An unreachable database keeps its own name.
  const FilaLista* lejana = Fila(l, QStringLiteral("LEJANA"));
  ASSERT_TRUE(lejana);
  EXPECT_TRUE(lejana->marcada);
  EXPECT_TRUE(lejana->informe.startsWith(QStringLiteral("NO-")));
  EXPECT_FALSE(Fila(l, QStringLiteral("OTRA"))->marcada);
  const FilaLista* mia = Fila(l, QStringLiteral("MI BASE"));
  ASSERT_TRUE(mia);
  // "SI-BASE" and the "NO" in enTxt tell a configuration row from a file row; the ticking test
  // below builds its second row with the same two values.
  EXPECT_EQ(mia->tilde, QStringLiteral("SI-BASE"));
  EXPECT_EQ(mia->servidor, QStringLiteral("SRV2"));
  EXPECT_EQ(mia->alias, QStringLiteral("Mia"));
  EXPECT_EQ(mia->enTxt, QStringLiteral("NO"));
  EXPECT_FALSE(Fila(l, QStringLiteral("CASINO")));
  // Ticked names in list order, file rows first. LEJANA counts although it could not be reached.
  EXPECT_EQ(l.seleccionadas, QStringLiteral("VENTAS, COMPRAS, LEJANA, MI BASE"));
}

TEST_F(Lista, ElEstadoDeOtraBaseSeLeeDeSuTablaDeConfiguracion) {
  OtraBase(QStringLiteral("SUC2"));
  Ejecuta(QStringLiteral("SUC2"), QStringLiteral("CREATE TABLE TA_CONFIGURACION2 (CLAVE VARCHAR(100), GRUPO "
                                                 "VARCHAR(50), VALOR VARCHAR(255), VALORAUX VARCHAR(255), "
                                                 "PoliticaNegocio INT, DIRECCION VARCHAR(50))"));
  // The state is stored in TA_CONFIGURACION2 alone, so the expected report can come only from that
  // table.
  Ejecuta(QStringLiteral("SUC2"), QStringLiteral("INSERT INTO TA_CONFIGURACION2 (CLAVE, VALOR, VALORAUX) VALUES "
                                                 "('ULTIMO_BCK_ESTADO', 'ERROR', 'disco lleno')"));
  QString informe;
  ASSERT_TRUE(VerificarBase(QStringLiteral("SUC2"), QStringLiteral("LOCALHOST:1433"), &informe));
  EXPECT_EQ(informe, QStringLiteral("Ultimo backup: Estado: ERROR Error: disco lleno"));
  EXPECT_FALSE(VerificarBase(QStringLiteral("NINGUNA"), QStringLiteral("LOCALHOST"), &informe));
}

TEST_F(Lista, SinBasesTxtSoloFilasDeConfiguracion) {
  ConfigQX(QStringLiteral("BCK_BASES_A"), QStringLiteral("Si - A"), QStringLiteral("Ser: S Base: A Con:  Alias: "));
  const QString ruta = dir.file(QStringLiteral("program/BASES.TXT"));
  EXPECT_EQ(LeerBases(ruta).filas.size(), 1);
  // Reading again must give the same single row: a missing file is no obstacle, and a read adds
  // nothing.
  EXPECT_EQ(LeerBases(ruta).filas.size(), 1);
}

TEST_F(Lista, MarcarYDesmarcarEscribenSusClaves) {
  FilaLista archivo{QStringLiteral("VENTAS"), {}, QStringLiteral("LOCALHOST"), {}, {}, QStringLiteral("SI"), false};
  // There is no BCK_VENTAS row yet, so ticking has to create it, with the row's server as the
  // auxiliary value.
  EXPECT_FALSE(MarcarFila(archivo, true));
  QString aux;
  EXPECT_EQ(ValorQX(QStringLiteral("BCK_VENTAS"), &aux), QStringLiteral("Si"));
  EXPECT_EQ(aux, QStringLiteral("LOCALHOST"));
  EXPECT_EQ(archivo.tilde, QStringLiteral("Si"));
  EXPECT_FALSE(MarcarFila(archivo, false));
  EXPECT_EQ(ValorQX(QStringLiteral("BCK_VENTAS"), &aux), QStringLiteral("No"));
  EXPECT_EQ(aux, QStringLiteral("LOCALHOST"));  // the stored server stays
  EXPECT_TRUE(archivo.tilde.isEmpty());

  ConfigQX(QStringLiteral("BCK_BASES_CASINO"), QStringLiteral("Si - CASINO"),
           QStringLiteral("Ser: S Base: CASINO Con:  Alias: "));
  FilaLista config{QStringLiteral("CASINO"), {},  QStringLiteral("S"), QStringLiteral("SI-BASE"), {},
                   QStringLiteral("NO"),     true};
  // True here, false for the file row above: a file row stays in the list when unticked, while a
  // configuration row is no longer listed.
  EXPECT_TRUE(MarcarFila(config, false));
  EXPECT_EQ(ValorQX(QStringLiteral("BCK_BASES_CASINO")), QStringLiteral("NO - CASINO"));
  // Unticked once, it is not listed again although its name holds "si".
  EXPECT_TRUE(LeerBases(dir.file(QStringLiteral("nada.txt"))).filas.isEmpty());
}

TEST_F(Lista, AgregarPruebaLaConexionSinMoverLaPrincipalYNoGuardaLaClave) {
  OtraBase(QStringLiteral("NUEVA"));
  FilaLista f;
  // A server of blanks only counts as missing.
  EXPECT_EQ(AgregarBase(QStringLiteral(" "), QStringLiteral("NUEVA"), QStringLiteral("x"), QString(), false, &f),
            ResultadoAgregar::FaltanDatos);
  EXPECT_EQ(AgregarBase(QStringLiteral("LOCALHOST"), QStringLiteral("NUEVA"), QStringLiteral("mala"), QString(), false, &f),
            ResultadoAgregar::ConexionFallida);
  // The failed sign-in must leave no row behind, so the connection has to be tried before anything
  // is stored. "<sin fila>" is what ValorQX gives when the key has no row.
  EXPECT_EQ(ValorQX(QStringLiteral("BCK_BASES_NUEVA")), QStringLiteral("<sin fila>"));
  ASSERT_EQ(AgregarBase(QStringLiteral("LOCALHOST"), QStringLiteral("NUEVA"), QStringLiteral("clave-NUEVA"),
                        QStringLiteral("Suc"), false, &f),
            ResultadoAgregar::Agregada);
  // The trial sign-in must not touch the shared main connection, which the rest of the program
  // goes on using.
  EXPECT_EQ(data::DBPrincipal().gDBName, sesiontest::kBase);
  EXPECT_TRUE(data::DBPrincipal().gOpenFlag);
  QString aux;
  EXPECT_EQ(ValorQX(QStringLiteral("BCK_BASES_NUEVA"), &aux), QStringLiteral("Si - NUEVA"));
  // The password's place after "Con:" stays empty; it is kept apart and comes back through
  // PasswordBaseDatos.
  EXPECT_EQ(aux, QStringLiteral("Ser: LOCALHOST Base: NUEVA Con:  Alias: Suc"));
  EXPECT_FALSE(aux.contains(QStringLiteral("clave")));
  EXPECT_EQ(session::PasswordBaseDatos(QStringLiteral("LOCALHOST"), QStringLiteral("NUEVA")), QStringLiteral("clave-NUEVA"));
  EXPECT_EQ(f.tilde, QStringLiteral("Si"));
  EXPECT_TRUE(f.marcada);
}

TEST_F(Lista, AgregarAliasDeUnaBaseDelArchivoSoloEscribeElAlias) {
  FilaLista f;
  // The true argument says the database is in BASES.TXT, so its alias goes under the alias key and
  // no BCK_BASES_ row is made.
  ASSERT_EQ(AgregarBase(QStringLiteral("LOCALHOST"), sesiontest::kBase, sesiontest::kClaveBase, QStringLiteral("Central"),
                        true, &f),
            ResultadoAgregar::AliasGrabado);
  EXPECT_EQ(ValorQX(QStringLiteral("ALIAS_BASES_VENTAS SER: LOCALHOST")), QStringLiteral("Central"));
  EXPECT_EQ(ValorQX(QStringLiteral("BCK_BASES_VENTAS")), QStringLiteral("<sin fila>"));
}

TEST_F(Lista, UnAliasOUnaBaseQueNoCabenEnLosArchivosDelBackupNoSeGraban) {
  FilaLista f;
  // In a path or a command line, "../" would climb out of the folder, a double quote would end a
  // quoted argument and a line break would start another command. The last case has a good alias
  // and a bad name, to show that both are checked.
  struct Caso {
    QString base, alias;
    const char* campo;
  } casos[] = {
      {sesiontest::kBase, "../../fuera", "Alias"},
      {sesiontest::kBase, "Suc\" >/tmp/x \"", "Alias"},
      {sesiontest::kBase, "Suc\r\nDEL x", "Alias"},
      {"VEN/TAS", "Suc", "Base"},
  };
  for (const Caso& c : casos) {
    QString problema;
    EXPECT_EQ(AgregarBase("LOCALHOST", c.base, sesiontest::kClaveBase, c.alias, true, &f, &problema),
              ResultadoAgregar::ValorNoValido)
        << c.alias.toStdString();
    // The message must name the field at fault in quotes, "Alias" for the first three cases and
    // "Base" for the last.
    EXPECT_TRUE(problema.contains(QStringLiteral("\"%1\"").arg(c.campo))) << problema.toStdString();
  }
  EXPECT_EQ(ValorQX(QStringLiteral("ALIAS_BASES_VENTAS SER: LOCALHOST")), QStringLiteral("<sin fila>"));
}

TEST_F(Lista, UnBasesTxtQueNoEsUnArchivoComunNoDetieneLaLista) {
  const QString ruta = dir.file(QStringLiteral("program/BASES.TXT"));
  // mkfifo does not create missing folders, so the program folder has to exist first.
  QDir().mkpath(dir.programFolder());
  ConfigQX(QStringLiteral("BCK_BASES_A"), QStringLiteral("Si - A"), QStringLiteral("Ser: S Base: A Con:  Alias: "));
  // A FIFO would wait for a writer for ever; /dev/zero never ends.
  ASSERT_EQ(::mkfifo(QFile::encodeName(ruta).constData(), 0600), 0);
  ListaBases l = LeerBases(ruta);
  EXPECT_EQ(l.filas.size(), 1);
  EXPECT_TRUE(l.error.contains("no es un archivo común")) << l.error.toStdString();
  // The FIFO must go first, as a link is not created over an existing name.
  QFile::remove(ruta);
  ASSERT_TRUE(QFile::link("/dev/zero", ruta));
  l = LeerBases(ruta);
  EXPECT_EQ(l.filas.size(), 1);
  EXPECT_TRUE(l.error.contains("BASES.TXT")) << l.error.toStdString();
}

TEST_F(Lista, EliminarConApostrofe) {
  ConfigQX(QStringLiteral("BCK_BASES_O'NEIL"), QStringLiteral("Si - O'NEIL"),
           QStringLiteral("Ser: S Base: O'NEIL Con:  Alias: "));
  // The name differs in case from the stored key, and its apostrophe would end the SQL literal
  // after the "O" if it were not doubled.
  EliminarBase(QStringLiteral("O'Neil"));
  EXPECT_EQ(ValorQX(QStringLiteral("BCK_BASES_O''NEIL")), QStringLiteral("<sin fila>"));
}

TEST_F(Lista, ExisteDBRegistraUnaVezLaBaseQueAbreConSusCredenciales) {
  const QString ruta = Bases({QStringLiteral("Otra,OTRA,OTRA,xx,LOCALHOST")});
  bool agregada = false;
  // VENTAS is not in the file but can be opened, so it is added, spelled as it was asked for.
  EXPECT_TRUE(ExisteDB(ruta, QStringLiteral("ventas"), &agregada));
  EXPECT_TRUE(agregada);
  // Now it is found in the file whatever its case, so no second line is written and the flag goes
  // back to false.
  EXPECT_TRUE(ExisteDB(ruta, QStringLiteral("VENTAS"), &agregada));
  EXPECT_FALSE(agregada);
  EXPECT_EQ(BasesDelArchivo(ruta), (QStringList{QStringLiteral("OTRA"), QStringLiteral("ventas")}));
  EXPECT_FALSE(ExisteDB(ruta, QStringLiteral("NINGUNA"), &agregada));
}

}  // namespace
