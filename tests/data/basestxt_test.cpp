/*
 * Checks the reader and the writer of the comma-separated list of database entries against each
 * other. The reading tests feed text to LectorBases through LeerTodo, which stops at the first
 * error and keeps what was read until then. The writing tests append through AgregarBaseArchivo,
 * look at the raw bytes and read the result back, so a change in the line format has to be made on
 * both sides. The writer's target path is a shared variable that a test may redirect.
 */
#include "support/bases_fixture.h"

#include "data/basestxt.h"
#include "platform/marvik.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

using data::EntradaBase;
using data::LectorBases;
using datatest::BancoBases;

QStringList Campos(const EntradaBase& e) { return {e.descripcion, e.baseDatos, e.login, e.password, e.servidor}; }

// Every entry of a text, and the error that stopped the reading (0 when it
// reached the end cleanly).
struct Lectura {
  QList<QStringList> entradas;
  long error = 0;
};

Lectura LeerTodo(const QString& texto) {
  Lectura r;
  LectorBases l(texto);
  // The end is asked for before each read, which is why an empty text gives no entries and error 0
  // instead of a failed read.
  while (!l.Fin()) {
    EntradaBase e;
    plat::VbError err;
    const bool ok = l.Leer(&e, &err);
    // The entry is kept before the result is looked at, so one cut short shows what it got:
    // "A,a,a,p,S\r\nB,b" ends with B, b and three empty fields next to error 62.
    r.entradas << Campos(e);
    if (!ok) {
      r.error = err.number;
      break;
    }
  }
  return r;
}

struct CasoLectura {
  const char* nombre;
  const char* texto;
  QList<QStringList> entradas;
  long error;
};

TEST(LectorBases, ReadsEntriesAsTheSuitesLineInputDoes) {
  // Five fields make an entry wherever the line ends fall. Six plus four fields are ten, two whole
  // entries, and read cleanly; four plus five are nine, so the second entry lacks its last field
  // and ends with 62.
  const CasoLectura casos[] = {
      {"lineas CR LF",
       "A / S,A,A,p1,S\r\nB / T,B,B,p2,T:1500\r\n",
       {{"A / S", "A", "A", "p1", "S"}, {"B / T", "B", "B", "p2", "T:1500"}},
       0},
      {"ultima sin salto", "A,a,a,p,S\r\nB,b,b,p,T", {{"A", "a", "a", "p", "S"}, {"B", "b", "b", "p", "T"}}, 0},
      {"CR solo separa", "A,a,a,p,S\rB,b,b,p,T\r\n", {{"A", "a", "a", "p", "S"}, {"B", "b", "b", "p", "T"}}, 0},
      {"LF solo separa", "A,a,a,p,S\nB,b,b,p,T\n", {{"A", "a", "a", "p", "S"}, {"B", "b", "b", "p", "T"}}, 0},
      {"blancos alrededor", "  A / S , a,\ta ,p,  #ORA1  \r\n", {{"A / S", "a", "a", "p", "#ORA1"}}, 0},
      {"comillas con coma", "\"X, Y\",b,\"c\" resto,p,S\r\n", {{"X, Y", "b", "c", "p", "S"}}, 0},
      // Fields are counted across line ends: a short line borrows from the
      // next one, a long one gives its extra field to the next entry.
      {"cuatro campos", "A,a,a,p\r\nB,b,b,p,T\r\n", {{"A", "a", "a", "p", "B"}, {"b", "b", "p", "T", ""}}, 62},
      {"seis campos", "A,a,a,p,S,X\r\nb,b,p,T\r\n", {{"A", "a", "a", "p", "S"}, {"X", "b", "b", "p", "T"}}, 0},
      {"descripcion vacia", ",a,a,p,S\r\n", {{"", "a", "a", "p", "S"}}, 0},
      {"renglon vacio al final", "A,a,a,p,S\r\n\r\n", {{"A", "a", "a", "p", "S"}, {"", "", "", "", ""}}, 62},
      {"entrada cortada", "A,a,a,p,S\r\nB,b", {{"A", "a", "a", "p", "S"}, {"B", "b", "", "", ""}}, 62},
      {"vacio", "", {}, 0},
  };
  for (const auto& c : casos) {
    const Lectura r = LeerTodo(QString::fromLatin1(c.texto));
    EXPECT_EQ(r.entradas, c.entradas) << c.nombre;
    EXPECT_EQ(r.error, c.error) << c.nombre;
  }
}

TEST_F(BancoBases, OpensTheFileAsWindows1252WhateverItsLetterCase) {
  // The literals are split after each escape because a hexadecimal escape takes in every hex digit
  // that follows, and the next letter is an A. The bytes D1 and F1 are Ñ and ñ in Windows-1252.
  Escribir("VI\xD1"
           "A / S,vi\xF1"
           "a,vi\xF1"
           "a,p,S\r\n",
           QStringLiteral("bases.txt"));
  plat::VbError err;
  auto l = LectorBases::Abrir(data::RutaBasesPrograma(), &err);
  ASSERT_TRUE(l) << err.description.toStdString();
  EntradaBase e;
  ASSERT_TRUE(l->Leer(&e));
  EXPECT_EQ(e.descripcion, QStringLiteral("VIÑA / S"));
  EXPECT_EQ(e.baseDatos, QStringLiteral("viña"));

  EXPECT_FALSE(LectorBases::Abrir(dir.file(QStringLiteral("nada/BASES.TXT")), &err));
  EXPECT_EQ(err.number, 53);
}

// ------------------------------------------------------------ writer

TEST(LineaEntradaBase, ServerFieldCarriesTheOracleMarkAndSuffix) {
  // The campo column is the fifth field only. An address adds a slash and keeps the colon even
  // without a port, a port alone follows the name directly, and an address of blanks counts as
  // none.
  struct Caso {
    const char* servidor;
    const char* direccion;
    bool oracle;
    const char* puerto;
    const char* campo;
  } casos[] = {
      {"SRV01", "", false, "", "SRV01"},
      {"ORA1", "", true, "", "#ORA1"},
      {"  ORA1 ", "", true, "", "#ORA1"},
      {"SRV01", "10.0.0.5", false, "", "SRV01/10.0.0.5:"},
      {"SRV01", "10.0.0.5", false, "1500", "SRV01/10.0.0.5:1500"},
      {"SRV01", "", false, "1500", "SRV01:1500"},
      {"SRV01", "  ", false, "", "SRV01"},
  };
  for (const auto& c : casos) {
    // Blanks around every value are dropped. The password goes into the line as it is given, so
    // the caller has to encode it first.
    const QString linea = data::LineaEntradaBase(" VENTAS / SRV01 ", " VENTAS", "VENTAS ", " xx ", c.servidor, c.direccion,
                                                 c.oracle, c.puerto);
    EXPECT_EQ(linea, QStringLiteral("VENTAS / SRV01,VENTAS,VENTAS,xx,") + QString::fromLatin1(c.campo))
        << c.servidor << " " << c.direccion;
  }
}

TEST_F(BancoBases, AppendsOneLineAndKeepsEntriesApart) {
  // A CR goes in front of the entry only when the last line holds text. Blanks left on the last
  // line stay in the file in front of the new description, and the reader trims them away.
  struct Caso {
    const char* nombre;
    std::optional<QByteArray> antes;  // nullopt: no file
    QByteArray prefijo;               // what goes between the old bytes and the entry
  } casos[] = {
      {"sin archivo", std::nullopt, ""},
      {"archivo vacio", QByteArray(""), ""},
      {"termina en CR LF", QByteArray("A,a,a,p,S\r\n"), ""},
      {"sin salto final", QByteArray("A,a,a,p,S"), "\r"},
      {"ultimo renglon en blanco", QByteArray("A,a,a,p,S\r\n   "), ""},
      {"termina en CR solo", QByteArray("A,a,a,p,S\r"), ""},
  };
  for (const auto& c : casos) {
    QFile::remove(Programa(QStringLiteral("BASES.TXT")));
    if (c.antes) Escribir(*c.antes);
    bool oracle = false;
    const plat::VbError err = data::AgregarBaseArchivo(" VENTAS / SRV01 ", "VENTAS", "VENTAS", "s3creta", " SRV01 ",
                                                       QString(), oracle);
    ASSERT_FALSE(err.isError()) << c.nombre << ": " << err.description.toStdString();
    const QByteArray despues = Leer();
    const QByteArray base = c.antes.value_or(QByteArray()) + c.prefijo;
    ASSERT_TRUE(despues.startsWith(base)) << c.nombre;
    const QByteArray linea = despues.mid(base.size());
    ASSERT_TRUE(linea.endsWith("\r\n")) << c.nombre;
    // Five parts after splitting also show that the encoded password has no comma in it.
    const QList<QByteArray> campos = linea.chopped(2).split(',');
    ASSERT_EQ(campos.size(), 5) << c.nombre;
    EXPECT_EQ(campos[0], "VENTAS / SRV01") << c.nombre;
    EXPECT_EQ(campos[1], "VENTAS");
    EXPECT_EQ(campos[2], "VENTAS");
    EXPECT_EQ(campos[4], "SRV01");
    // The password is stored encoded, never in the clear.
    EXPECT_FALSE(linea.contains("s3creta")) << c.nombre;
    EXPECT_EQ(plat::gLibFunciones().Desencriptar(QString::fromLatin1(campos[3])), QStringLiteral("s3creta"));
    // Old and new entries read back apart.
    const QString texto = QString::fromLatin1(despues);
    // The same entry is filled again on each read, so after the loop it holds the last one, which
    // is the one appended.
    LectorBases l(texto);
    EntradaBase e;
    while (!l.Fin()) ASSERT_TRUE(l.Leer(&e)) << c.nombre;
    EXPECT_EQ(e.descripcion, QStringLiteral("VENTAS / SRV01")) << c.nombre;
  }
}

TEST_F(BancoBases, WriterUsesTheProgramFolderFileAndCreatesItPrivate) {
  bool oracle = true;
  ASSERT_FALSE(data::AgregarBaseArchivo("X / ORA1", "X", "X", "p", "ORA1", QString(), oracle).isError());
  EXPECT_EQ(QDir::cleanPath(data::gArchivoBases()), QDir::cleanPath(Programa(QStringLiteral("BASES.TXT"))));
  struct stat st {};
  ASSERT_EQ(stat(QFile::encodeName(Programa(QStringLiteral("BASES.TXT"))).constData(), &st), 0);
  // The mask leaves out the file type bits, so only the permissions are compared: read and write
  // for the owner, nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(Leer().endsWith(",#ORA1\r\n"));

  // A file spelled in another case is the one appended to; no second copy.
  QFile::remove(Programa(QStringLiteral("BASES.TXT")));
  Escribir("A,a,a,p,S\r\n", QStringLiteral("Bases.Txt"));
  oracle = false;
  ASSERT_FALSE(data::AgregarBaseArchivo("B", "b", "b", "p", "T", QString(), oracle).isError());
  EXPECT_EQ(QDir(dir.programFolder()).entryList(QDir::Files), QStringList{QStringLiteral("Bases.Txt")});
  EXPECT_EQ(LeerTodo(QString::fromLatin1(Leer(QStringLiteral("Bases.Txt")))).entradas.size(), 2);

  // A folder that does not exist is the caller's error.
  data::gArchivoBases() = dir.file(QStringLiteral("falta/BASES.TXT"));
  EXPECT_EQ(data::AgregarBaseArchivo("B", "b", "b", "p", "T", QString(), oracle).number, 76);
}

TEST_F(BancoBases, RefusesValuesThatWouldNotReadBackTheSame) {
  // A comma or a quote would change where fields end, and a CR would end the line. In the last
  // value the euro sign has a place in Windows-1252, the character 0100 has none.
  const QString malos[] = {QStringLiteral("VEN,TAS"), QStringLiteral("VEN\"TAS"), QStringLiteral("VEN\r\nTAS"),
                           QStringLiteral("VEN\rTAS"), QStringLiteral("VENTAS€x") + QChar(0x0100)};
  Escribir("A,a,a,p,S\r\n");
  for (const QString& malo : malos) {
    bool oracle = false;
    // The four positions are description, database, login and server; the password is passed
    // separately and stays valid.
    for (int campo = 0; campo < 4; ++campo) {
      QStringList v{"D", "b", "l", "S"};
      v[campo] = malo;
      const plat::VbError err = data::AgregarBaseArchivo(v[0], v[1], v[2], "p", v[3], QString(), oracle);
      EXPECT_EQ(err.number, 5) << malo.toStdString() << " in field " << campo;
    }
    EXPECT_EQ(Leer(), "A,a,a,p,S\r\n");
  }
  // A password may hold anything: it is stored encoded.
  bool oracle = false;
  EXPECT_FALSE(data::AgregarBaseArchivo("D", "b", "l", "a,\"b\r\n", "S", QString(), oracle).isError());
}

}  // namespace
