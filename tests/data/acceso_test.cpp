// The connection dialog's work without its window: the one read of the
// registered connections, the lookup, the registration, the shortcut and
// the web link.

#include "support/bases_fixture.h"

#include "data/acceso.h"
#include "data/accesodirecto.h"
#include "data/db_dll.h"
#include "platform/prompts.h"
#include "support/scripted_prompter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <deque>
#include <functional>

namespace {

using data::AnteErrorBases;

// Fixture for the tests that need the connections file or a dialog. It installs a double for each
// service the data layer asks for, so a test queues answers beforehand and afterwards reads what
// was recorded. Each guard is declared after the object it refers to: members are destroyed in
// reverse order, so the guard goes before its double does.
class TrabajoAcceso : public datatest::BancoBases {
 protected:
  QString Ruta() const { return Programa(QStringLiteral("BASES.TXT")); }
  // Builds one well-formed record of five fields ending in CRLF. The argument b fills both the
  // database and the login field, and the password is stored encoded: Linea("A / S", "a", "x",
  // "S") gives A / S,a,a,<encoded x>,S.
  QByteArray Linea(const char* d, const char* b, const char* clave, const char* s) {
    return QByteArray(d) + ',' + b + ',' + b + ',' + Codificar(QString::fromLatin1(clave)).toLatin1() + ',' + s + "\r\n";
  }
  static QStringList Descripciones(const data::LecturaBases& l) {
    QStringList r;
    for (const auto& e : l.entradas) r << e.descripcion;
    return r;
  }

  // The error dialog: records (number, routine) and gives the queued answers
  // (none left: Abort).
  struct Errores final : data::DialogoErrorAcceso {
    // Records before answering, so the call count is right even with an empty queue. Falling back
    // to Abort keeps a reader that retries from looping once the queued answers run out.
    int Mostrar(const plat::VbError& e, const QString& rutina) override {
      vistos.push_back({e.number, rutina});
      if (respuestas.empty()) return plat::vbAbort;
      const int r = respuestas.front();
      respuestas.pop_front();
      return r;
    }
    std::vector<std::pair<long, QString>> vistos;
    std::deque<int> respuestas;
  } errores;
  plat::ScopedService<data::DialogoErrorAcceso> guardaErrores{errores};

  // Test connections: recorded, answered from the queue (none left: fails).
  struct Probador final : data::ProbadorConexion {
    // Joins server, database, user and password with a bar so that one string comparison checks
    // all four, and keeps the error-box flag beside it. The attempt is recorded even when it is
    // going to fail.
    bool Probar(const data::PruebaConexion& p, bool mostrarError) override {
      vistas.push_back({p.servidor + u'|' + p.dbName + u'|' + p.usuario + u'|' + p.password, mostrarError});
      if (resultados.empty()) return false;
      const bool r = resultados.front();
      resultados.pop_front();
      return r;
    }
    std::vector<std::pair<QString, bool>> vistas;
    std::deque<bool> resultados;
  } probador;
  plat::ScopedService<data::ProbadorConexion> guardaProbador{probador};

  struct Claves final : data::ClavesBases {
    // Builds the password from the arguments with their letter case kept, so an expected value
    // also shows which spelling of server and database was passed in.
    QString PasswordBaseDatos(const QString& servidor, const QString& base) override {
      return QStringLiteral("guardada-") + servidor + u'-' + base;
    }
  } claves;
  plat::ScopedService<data::ClavesBases> guardaClaves{claves};

  struct Abridor final : data::AbridorWeb {
    // Notes the address before deciding the result, so a failed opening still counts as an
    // attempt. A default VbError stands for success.
    plat::VbError Abrir(const QString& d) override {
      abiertas << d;
      return falla ? plat::VbError{5, QStringLiteral("sin navegador"), QString()} : plat::VbError{};
    }
    QStringList abiertas;
    bool falla = false;
  } abridor;
  plat::ScopedService<data::AbridorWeb> guardaAbridor{abridor};

  plat::ScopedScriptedPrompter prompts;
};

// ------------------------------------------------------------ the one read

TEST_F(TrabajoAcceso, ReadingTakesTheErrorDialogsAnswerOnlyWhenAsked) {
  struct Caso {
    const char* nombre;
    bool archivo;  // false: no file at the path
    AnteErrorBases modo;
    std::deque<int> respuestas;
    QStringList descripciones;
    bool completa;
    // Expected dialog calls in order. In the file used below the second record has two of its five
    // fields, so the data runs out inside it and gives error 62; a missing file gives 53.
    std::vector<std::pair<long, QString>> errores;
  } casos[] = {
      {"saltar guarda lo leido",
       true,
       AnteErrorBases::Preguntar,
       {plat::vbIgnore},
       {"A / S", "B / T"},
       true,
       {{62, "FormLoad"}}},
      {"abandonar corta la lectura", true, AnteErrorBases::Preguntar, {plat::vbAbort}, {"A / S"}, false, {{62, "FormLoad"}}},
      // The retried read starts where the failed one stopped, at the end:
      // it fails again, and skipping keeps the empty entry it got.
      {"reintentar vuelve a leer",
       true,
       AnteErrorBases::Preguntar,
       {plat::vbRetry, plat::vbIgnore},
       {"A / S", ""},
       true,
       {{62, "FormLoad"}, {62, "FormLoad"}}},
      {"informar nunca reintenta", true, AnteErrorBases::Informar, {plat::vbRetry}, {"A / S"}, false, {{62, "FormLoad"}}},
      {"sin archivo, reintentar y abandonar",
       false,
       AnteErrorBases::Preguntar,
       {plat::vbRetry, plat::vbAbort},
       {},
       false,
       {{53, "FormLoad"}, {53, "FormLoad"}}},
  };
  for (const auto& c : casos) {
    // The cases share one path, so the file left by the previous case must go or the case without
    // a file would read it.
    QFile::remove(Ruta());
    if (c.archivo) Escribir("A / S,a,a,p,S\r\nB / T,b\r\n");
    errores.vistos.clear();
    // Assigning replaces the whole queue, so answers a previous case did not use cannot leak into
    // this one.
    errores.respuestas = c.respuestas;
    const data::LecturaBases l = data::LeerBasesAcceso(Ruta(), QStringLiteral("FormLoad"), c.modo);
    EXPECT_EQ(Descripciones(l), c.descripciones) << c.nombre;
    EXPECT_EQ(l.completa, c.completa) << c.nombre;
    EXPECT_EQ(errores.vistos, c.errores) << c.nombre;
  }
}

TEST_F(TrabajoAcceso, TheListReadOfNoFileIsEmptyAndQuiet) {
  // Unlike the read above, which reports error 53 for a missing file, the list read counts it as a
  // complete read of zero entries.
  const data::LecturaBases l = data::LeerListaBases();
  EXPECT_TRUE(l.entradas.isEmpty());
  EXPECT_TRUE(l.completa);
  EXPECT_TRUE(errores.vistos.empty());
  // The file is found whatever its letter case.
  Escribir(Linea("A / S", "a", "x", "S"), QStringLiteral("bases.txt"));
  EXPECT_EQ(Descripciones(data::LeerListaBases()), QStringList{"A / S"});
}

TEST_F(TrabajoAcceso, LookupTakesTheFirstExactDescriptionAndStopsThere) {
  // A broken entry after the match is never reached.
  Escribir(Linea("ventas / srv01", "v", "minusculas", "srv01") + Linea("VENTAS / SRV01", "VENTAS", "primera", "SRV01:1500") +
           Linea("VENTAS / SRV01", "OTRA", "segunda", "SRV02") + "ROTA / X,r\r\n");
  // The spaces around the description are dropped, but letter case counts: the first row, in lower
  // case, is passed over and the second is taken. The later row with the same description is
  // ignored.
  const auto b = data::DatosBase(QStringLiteral("  VENTAS / SRV01 "));
  ASSERT_TRUE(b);
  // The server comes back as stored, port included; splitting it is left to SepararPuerto.
  EXPECT_EQ(b->servidor, QStringLiteral("SRV01:1500"));
  EXPECT_EQ(b->baseDatos, QStringLiteral("VENTAS"));
  EXPECT_EQ(b->login, QStringLiteral("VENTAS"));
  EXPECT_EQ(b->password, QStringLiteral("primera"));
  // Reading on to the ROTA row would have raised error 62, so an empty record shows the search
  // ended at the match.
  EXPECT_TRUE(errores.vistos.empty());

  // No match: the whole file is read and the broken end is reported once,
  // whatever the answer.
  errores.respuestas = {plat::vbRetry};
  EXPECT_FALSE(data::DatosBase(QStringLiteral("NADA")));
  EXPECT_EQ(errores.vistos, (std::vector<std::pair<long, QString>>{{62, "DatosBase"}}));

  // Without the file nothing is looked up and nothing is asked.
  QFile::remove(Ruta());
  // The failed lookup above left one entry, which would hide whether this one reports anything.
  errores.vistos.clear();
  EXPECT_FALSE(data::DatosBase(QStringLiteral("VENTAS / SRV01")));
  EXPECT_TRUE(errores.vistos.empty());
}

TEST(SepararPuerto, CutsAtTheFirstColon) {
  struct Caso {
    const char* campo;
    const char* servidor;
    // No value means there was no colon; a colon with nothing after it gives a present but empty
    // port. QString equality treats null and empty alike, so the third case does not tell them
    // apart.
    std::optional<QString> puerto;
  } casos[] = {
      {"srv01:1500", "SRV01", QStringLiteral("1500")},
      {" srv01 :1500:9", "SRV01", QStringLiteral("1500:9")},
      {"srv01:", "SRV01", QString()},
      {":1500", "", QStringLiteral("1500")},
      {"srv01", "srv01", std::nullopt},
      {"#ORA1", "#ORA1", std::nullopt},
  };
  for (const auto& c : casos) {
    // The server is trimmed and upper-cased only when a colon is found: " srv01 :1500:9" gives
    // SRV01 and 1500:9, while plain "srv01" keeps its lower case.
    const data::ServidorYPuerto r = data::SepararPuerto(QString::fromLatin1(c.campo));
    EXPECT_EQ(r.servidor, QString::fromLatin1(c.servidor)) << c.campo;
    EXPECT_EQ(r.puerto, c.puerto) << c.campo;
  }
}

// ------------------------------------------------------------ registration

TEST_F(TrabajoAcceso, RegistrationTellsTheDialogWhatToShow) {
  const data::ConexionTecleada tecleada{QStringLiteral(" srv02 "), QStringLiteral(" ventas "), QStringLiteral(" ana "),
                                        QStringLiteral(" pw "), QStringLiteral("0")};
  // Two outcomes for two attempts: the first login is refused and the second opens, which is
  // enough to register the connection.
  probador.resultados = {false, true};
  const data::ResultadoRegistro r = data::RegistrarConexion(tecleada);
  ASSERT_TRUE(r.recortada);
  EXPECT_EQ(r.recortada->servidor, QStringLiteral("srv02"));
  EXPECT_EQ(r.recortada->baseDatos, QStringLiteral("ventas"));
  EXPECT_EQ(r.recortada->usuario, QStringLiteral("ana"));
  EXPECT_EQ(r.recortada->password, QStringLiteral("pw"));
  ASSERT_TRUE(r.puerto);
  EXPECT_EQ(*r.puerto, QVariant(1433));  // 0 stands for the default port
  ASSERT_TRUE(r.buscada);
  // The lookup result is present but blank, since no row had this description yet.
  EXPECT_TRUE(r.buscada->servidor.isEmpty());
  EXPECT_TRUE(r.releerLista);
  // First the database's own login with its stored password, then the typed
  // one with the opening's own error box.
  EXPECT_EQ(probador.vistas, (std::vector<std::pair<QString, bool>>{{"srv02|VENTAS|VENTAS|guardada-srv02-ventas", false},
                                                                    {"srv02|ventas|ana|pw", true}}));
  const QByteArray escrita = Leer();
  // The description is upper-cased, while the database and login fields keep the typed case
  // without the spaces. The login written is the database name, not the typed user ana. Only the
  // start is compared because an encoded password follows.
  EXPECT_TRUE(escrita.startsWith("VENTAS / SRV02,ventas,ventas,")) << escrita.toStdString();
  EXPECT_TRUE(prompts->asked().empty());

  // The same description again is refused before any test connection; the
  // port is no part of it.
  probador.vistas.clear();
  // SRV02:1500 with VENTAS reduces to the description VENTAS / SRV02, the one just written,
  // despite the different port and letter case.
  const data::ResultadoRegistro otra = data::RegistrarConexion(
      {QStringLiteral("SRV02:1500"), QStringLiteral("VENTAS"), QString(), QString(), QStringLiteral("1500")});
  EXPECT_TRUE(probador.vistas.empty());
  EXPECT_FALSE(otra.releerLista);
  EXPECT_FALSE(otra.puerto);
  EXPECT_FALSE(otra.recortada);
  ASSERT_TRUE(otra.buscada);
  // The lower-case names in the password match the first registration, so the dialog receives what
  // that row stored.
  EXPECT_EQ(otra.buscada->password, QStringLiteral("guardada-srv02-ventas"));
  EXPECT_EQ(Leer(), escrita);
  ASSERT_EQ(prompts->asked().size(), 1u);
  EXPECT_EQ(prompts->asked()[0].text, QStringLiteral("La conexion que intenta registrar ya existe "));
}

TEST_F(TrabajoAcceso, RegistrationThatOpensNothingKeepsTheTrimmedBoxesAndTheList) {
  const data::ResultadoRegistro r = data::RegistrarConexion(
      {QStringLiteral("srv03 "), QStringLiteral("conta"), QStringLiteral("ana"), QString(), QStringLiteral("1500")});
  // With no queued results both logins fail, yet both must have been tried.
  EXPECT_EQ(probador.vistas.size(), 2u);
  ASSERT_TRUE(r.recortada);
  EXPECT_EQ(r.recortada->servidor, QStringLiteral("srv03"));
  ASSERT_TRUE(r.puerto);
  // Compared as a number, so the test does not fix the type held in the variant.
  EXPECT_EQ(r.puerto->toDouble(), 1500.0);
  EXPECT_FALSE(r.releerLista);
  // A registration that fails must not even create the connections file.
  EXPECT_FALSE(QFileInfo::exists(Ruta()));
  ASSERT_EQ(prompts->asked().size(), 1u);
  EXPECT_EQ(prompts->asked()[0].title, QStringLiteral("AVISO AL OPERADOR"));
}

// ------------------------------------------------------------ shortcut and web link

TEST_F(TrabajoAcceso, ShortcutFailuresAreToldAndLeaveNoFile) {
  // The desktop is a file: the folder cannot be made.
  const QString escritorio = dir.write(QStringLiteral("escritorio"), "no es carpeta");
  // A path below a regular file can never become a folder, so the failure does not depend on
  // permissions.
  datatest::EnvGuard guarda("ZQ_DESKTOP_DIR", escritorio + QStringLiteral("/sub"));
  data::CrearAccesoDirecto(QStringLiteral("SRV01"), QStringLiteral("VENTAS"), QStringLiteral("ANA"));
  ASSERT_EQ(prompts->asked().size(), 1u);
  // Only the fixed start is checked, as the rest carries the particular error.
  EXPECT_TRUE(prompts->asked()[0].text.startsWith(QStringLiteral("Se ha producido un error: ")));
  EXPECT_EQ(prompts->asked()[0].style, plat::vbCritical);
  EXPECT_EQ(prompts->asked()[0].title, QStringLiteral("Error"));
}

TEST_F(TrabajoAcceso, WebLinkOpensOnlyWebAddressesAndTellsAFailure) {
  struct Caso {
    const char* direccion;
    bool abre;
    bool avisa;
  } casos[] = {
      {"", false, false},
      {"https://intranet.local/soporte?a=b", true, false},
      {"ftp://intranet.local/", false, true},
      {"http://", false, true},
      {"file:///etc/passwd", false, true},
  };
  for (const auto& c : casos) {
    abridor.abiertas.clear();
    prompts->clear();
    data::AbrirWeb(QString::fromLatin1(c.direccion));
    EXPECT_EQ(abridor.abiertas.size(), c.abre ? 1 : 0) << c.direccion;
    EXPECT_EQ(prompts->asked().size(), c.avisa ? 1u : 0u) << c.direccion;
  }
  prompts->clear();
  // Here the address is acceptable and the opener itself fails; its description becomes the text
  // of the message.
  abridor.falla = true;
  data::AbrirWeb(QStringLiteral("http://intranet.local"));
  ASSERT_EQ(prompts->asked().size(), 1u);
  EXPECT_EQ(prompts->asked()[0].text, QStringLiteral("sin navegador"));
}

TEST(EjecutarCmdRegDB, WaitsForTheProgramOrSaysItCouldNotStart) {
  QString error;
  // Exit code 3 still counts as success: the result tells whether the program started, not how it
  // ended.
  EXPECT_TRUE(data::EjecutarCmdRegDB(QStringLiteral("sh -c 'exit 3'"), error));
  EXPECT_TRUE(error.isEmpty());
  EXPECT_FALSE(data::EjecutarCmdRegDB(QStringLiteral("/no/existe/programa"), error));
  EXPECT_EQ(error, QStringLiteral("Error al ejecutar el comando"));
  // Without this the text left by the previous call would satisfy the last check.
  error.clear();
  // A command of spaces names no program, so it fails in the same way as a missing one.
  EXPECT_FALSE(data::EjecutarCmdRegDB(QStringLiteral("   "), error));
  EXPECT_EQ(error, QStringLiteral("Error al ejecutar el comando"));
}

}  // namespace
