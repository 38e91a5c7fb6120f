/*
 * Drives the login dialog frmAcceso with simulated clicks and keys and checks what it shows,
 * stores and hands back. The fixture replaces the services the dialog calls (test connection,
 * stored passwords, error dialog and web opener) with objects that the tests script. The dialog
 * loads the entries file while it is being built, so a test writes the file and fills the queues
 * first. Session and main connection are shared by the whole process and have to be put back
 * afterwards. The last part runs the real test connection against an embedded SQL Server.
 */
#include "support/bases_fixture.h"
#include "support/db_fixture.h"

#include "data/accesodirecto.h"
#include "data/db_dll.h"
#include "data/ui/frmacceso.h"
#include "data/session_state.h"
#include "ado/ado.h"
#include "platform/instalacion.h"
#include "platform/marvik.h"
#include "platform/prompts.h"
#include "support/scripted_prompter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <sys/stat.h>

#include <deque>

namespace data {

// Stands in the type's own namespace so that the test macros find it by argument-dependent lookup;
// in the unnamed namespace below they would not.
bool operator==(const PruebaConexion& a, const PruebaConexion& b) {
  return a.servidor == b.servidor && a.dbName == b.dbName && a.usuario == b.usuario && a.password == b.password &&
         a.proveedor == b.proveedor;
}

void PrintTo(const PruebaConexion& p, std::ostream* os) {
  *os << "{" << p.servidor.toStdString() << ", " << p.dbName.toStdString() << ", " << p.usuario.toStdString() << ", "
      << p.password.toStdString() << ", " << p.proveedor.toStdString() << "}";
}

}  // namespace data

namespace {

using data::frmAcceso;
using data::PruebaConexion;

struct Prueba {
  PruebaConexion datos;
  bool mostrarError;
};

// The session's parameter-string reader: the value of a key is the text
// after its first occurrence (letter case ignored) up to the next ";",
// without any "=", trimmed of blanks.
std::optional<QString> ValorClave(const QString& linea, const QString& clave) {
  // The first occurrence wins, even inside another key's value. With "@dbname=VENTAS
  // @ParametroAdicional;" ahead of the real key, the one in the database name would be read, which
  // is why the dialog has to refuse an @ in a value.
  const qsizetype p = linea.indexOf(clave, 0, Qt::CaseInsensitive);
  // No value differs from an empty one: a missing key is nullopt, while "@Password=;" gives an
  // empty string.
  if (p < 0) return std::nullopt;
  const qsizetype inicio = p + clave.size();
  const qsizetype fin = linea.indexOf(u';', p);
  QString v = linea.mid(inicio, fin < 0 ? -1 : fin - inicio);
  // Each = goes, not just the first, so "@UsuarioLogeado = ;" reads as empty and ANA=1 would come
  // back as ANA1.
  v.remove(u'=');
  while (v.startsWith(u' ')) v.remove(0, 1);
  while (v.endsWith(u' ')) v.chop(1);
  return v;
}

// The arguments of a Desktop Entry's Exec value as a launcher reads them:
// string escapes first, then the quoting, then "%%".
QStringList ArgumentosExec(const QString& valor) {
  QString exec;
  for (qsizetype i = 0; i < valor.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (valor[i] == u'\\' && i + 1 < valor.size()) {
      const QChar c = valor[++i];
      // s, n and t stand for blank, line feed and tab; after a backslash any other character
      // stands for itself. Four backslashes in the file leave this pass as two and the quoting
      // below as one.
      exec += c == u's' ? QChar(u' ') : c == u'n' ? QChar(u'\n') : c == u't' ? QChar(u'\t') : c;
    } else {
      exec += valor[i];
    }
  }
  QStringList args;
  QString actual;
  // Tells an empty quoted argument, which counts, from a gap between blanks, which does not.
  bool hay = false;
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec[i];
    if (c == u'"') {
      hay = true;
      // The loop stops on the closing quote and the outer one steps over it. Blanks inside belong
      // to the argument, and a backslash gives up its place to the character after it.
      for (++i; i < exec.size() && exec[i] != u'"'; ++i) {
        if (exec[i] == u'\\' && i + 1 < exec.size()) ++i;
        actual += exec[i];
      }
    } else if (c == u' ') {
      if (hay) args << actual;
      actual.clear();
      hay = false;
    } else {
      hay = true;
      actual += c;
    }
  }
  if (hay) args << actual;
  // Done after the splitting, on finished arguments: d%e%%f is written with six percent signs and
  // comes back with three.
  for (QString& a : args) a.replace(QStringLiteral("%%"), QStringLiteral("%"));
  return args;
}

// A control of the dialog by its object name.
template <class W = QLineEdit>
W* Control(QWidget& ventana, const char* nombre) {
  W* w = ventana.findChild<W*>(QString::fromLatin1(nombre));
  // A check that ends the test can't be used in a function with a result, so a wrong name is
  // reported here and the caller goes on with a null pointer.
  EXPECT_NE(w, nullptr) << nombre;
  return w;
}
QLineEdit* Caja(QWidget& ventana, const char* nombre) { return Control<QLineEdit>(ventana, nombre); }
QPushButton* Boton(QWidget& ventana, const char* nombre) { return Control<QPushButton>(ventana, nombre); }
QListWidget* ListaBases(QWidget& ventana) { return Control<QListWidget>(ventana, "lstBases"); }

// Each test double is a member next to the guard that puts it in place for the life of the
// fixture. What the dialog asks for is recorded in the vectors; what it gets is taken from the
// queues. The class has the same name as the service data::DialogoAcceso, so that one is written
// with its namespace.
class DialogoAcceso : public datatest::BancoBases {
 protected:
  void SetUp() override {
    BancoBases::SetUp();
    // The session is global, and a login left by one test would be read by the next; it is emptied
    // on both sides of each.
    data::gSesion() = data::SessionState{};
    probador.responder = [this](const PruebaConexion& p, bool mostrar) {
      pruebas.push_back({p, mostrar});
      // Without a queued result the connection fails, so a test that expects a success has to
      // queue it.
      if (resultados.empty()) return false;
      const bool r = resultados.front();
      resultados.pop_front();
      return r;
    };
    errores_.responder = [this](const plat::VbError& e, const QString& rutina) {
      errores.push_back({e.number, rutina});
      // An error no test prepared for is answered with Abort, which ends the load without a pick.
      if (respuestas.empty()) return int(plat::vbAbort);
      const int r = respuestas.front();
      respuestas.pop_front();
      return r;
    };
    abridor.responder = [this](const QString& d) {
      abiertas << d;
      return plat::VbError{};
    };
    // The stored password shows which database it was asked for, in upper case: ventas gives
    // clave-VENTAS.
    claves.responder = [](const QString&, const QString& base) { return QStringLiteral("clave-") + base.toUpper(); };
  }
  void TearDown() override {
    data::gSesion() = data::SessionState{};
    BancoBases::TearDown();
  }

  // The fixture file: a port, a blank description, an Oracle entry, a
  // repeated description, one written by hand in lower case, and a line of
  // four fields followed by one of six.
  QByteArray Fixture() {
    // Built once and kept, so that the bytes written and the bytes compared later are the same.
    if (!fixture_.isEmpty()) return fixture_;
    const auto l = [](const QString& d, const QString& b, const QString& p, const QString& s) {
      return (d + u',' + b + u',' + b + u',' + Codificar(p) + u',' + s + QStringLiteral("\r\n")).toLatin1();
    };
    // The STOCK line has four fields and the PAGOS line six. STOCK therefore takes "PAGOS / SRV04"
    // as its server, and the next entry begins with the database name: description PAGOS, database
    // PAGOS, the encoded text as login, SRV04 as password and EXTRA as server.
    fixture_ = l("VENTAS / SRV01", "VENTAS", "v1", "SRV01:1500") + l("", "HUERFANA", "h", "SRV09") +
               l("CONTA / ORA1", "CONTA", "c1", "#ORA1") + l("VENTAS / SRV01", "VENTAS2", "v2", "SRV02") +
               l("ventas / srv01", "ventas", "v3", "srv01") +
               ("STOCK / SRV03,STOCK,STOCK," + Codificar("s").toLatin1() + "\r\n") +
               ("PAGOS / SRV04,PAGOS,PAGOS," + Codificar("p").toLatin1() + ",SRV04,EXTRA\r\n");
    return fixture_;
  }
  QByteArray fixture_;

  static QStringList Lista(frmAcceso& f) {
    QStringList r;
    for (int i = 0; i < ListaBases(f)->count(); ++i) r << ListaBases(f)->item(i)->text();
    return r;
  }
  static void ClickFila(frmAcceso& f, int fila) {
    QListWidget* l = ListaBases(f);
    // The rectangle is in the coordinates of the viewport, which is also the widget that receives
    // the mouse of an item view.
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(fila)).center());
  }
  static void Escribe(frmAcceso& f, const QString& base, const QString& servidor, const QString& usuario = {},
                      const QString& clave = {}) {
    // Setting a text has the same effect as typing a change: a blank database or server turns into
    // its hint.
    Caja(f, "TxtDbName")->setText(base);
    Caja(f, "TxtServidor")->setText(servidor);
    Caja(f, "TxtUserId")->setText(usuario);
    Caja(f, "TxtUserPassword")->setText(clave);
  }
  const plat::PromptRecord* Ultimo() { return prompts->asked().empty() ? nullptr : &prompts->asked().back(); }
  QString Escritorio() const { return dir.file(QStringLiteral("Escritorio")); }
  QString AccesoDirecto() const {
    return Escritorio() + u'/' + QCoreApplication::applicationName() + QStringLiteral(".desktop");
  }

  std::vector<Prueba> pruebas;
  std::deque<bool> resultados;
  std::vector<std::pair<long, QString>> errores;
  std::deque<int> respuestas;
  QStringList abiertas;
  plat::ScopedScriptedPrompter prompts;
  // The stored passwords as the test gives them.
  struct ClavesDePrueba final : data::ClavesBases {
    QString PasswordBaseDatos(const QString& servidor, const QString& base) override {
      return responder ? responder(servidor, base) : QString();
    }
    std::function<QString(const QString&, const QString&)> responder;
  } claves;
  // Declared after the object it installs, so it is destroyed first and the service is put back
  // while the object still exists. The guards below keep the same order.
  plat::ScopedService<data::ClavesBases> guardaClaves{claves};
  // Sends the desktop shortcut into the test's folder instead of the real desktop.
  datatest::EnvGuard escritorio{"ZQ_DESKTOP_DIR", dir.file(QStringLiteral("Escritorio"))};

  // The test connection, the error dialog and the web opener as the test
  // answers them; a test connection without an answer is the real one.
  struct ProbadorDePrueba final : data::ProbadorConexion {
    bool Probar(const PruebaConexion& p, bool mostrarError) override {
      // An empty responder lets the real connection run; the fixture for the embedded server
      // relies on this.
      return responder ? responder(p, mostrarError) : ProbadorConexion::Probar(p, mostrarError);
    }
    std::function<bool(const PruebaConexion&, bool)> responder;
  } probador;
  plat::ScopedService<data::ProbadorConexion> guardaProbador{probador};
  struct ErroresDePrueba final : data::DialogoErrorAcceso {
    // Calls without checking, so SetUp has to give the responder before the dialog is built.
    int Mostrar(const plat::VbError& e, const QString& rutina) override { return responder(e, rutina); }
    std::function<int(const plat::VbError&, const QString&)> responder;
  } errores_;
  plat::ScopedService<data::DialogoErrorAcceso> guardaErrores{errores_};
  struct AbridorDePrueba final : data::AbridorWeb {
    plat::VbError Abrir(const QString& d) override { return responder(d); }
    std::function<plat::VbError(const QString&)> responder;
  } abridor;
  plat::ScopedService<data::AbridorWeb> guardaAbridor{abridor};
};

// ------------------------------------------------------------ loading and picking

TEST_F(DialogoAcceso, LoadListsTheDescribedEntriesAndPicksTheFirst) {
  Escribir(Fixture());
  frmAcceso f;
  EXPECT_EQ(f.objectName(), QStringLiteral("frmAcceso"));
  EXPECT_TRUE(f.windowFlags() & Qt::FramelessWindowHint);
  // Seven entries are in the file and six in the list: the one without a description is left out.
  EXPECT_EQ(Lista(f),
            (QStringList{"VENTAS / SRV01", "CONTA / ORA1", "VENTAS / SRV01", "ventas / srv01", "STOCK / SRV03", "PAGOS"}));
  EXPECT_EQ(ListaBases(f)->currentRow(), 0);
  EXPECT_EQ(Caja(f, "TxtServidor")->text(), QStringLiteral("SRV01"));
  EXPECT_EQ(Caja(f, "TxtDbName")->text(), QStringLiteral("VENTAS"));
  // SRV01:1500 is split: the name goes to the server box, the port to its own.
  EXPECT_EQ(Caja(f, "TxtPuerto")->text(), QStringLiteral("1500"));
  EXPECT_EQ(Caja(f, "TxtUserId")->text(), QStringLiteral("Ingrese el usuario"));
  EXPECT_EQ(Caja(f, "TxtUserPassword")->text(), QString());
  // The stored password is decoded into the picked entry and does not show in the password box.
  EXPECT_EQ(f.buscada().password, QStringLiteral("v1"));
  EXPECT_TRUE(errores.empty());
  EXPECT_TRUE(prompts->asked().empty());
  EXPECT_FALSE(f.Aceptar);
}

TEST_F(DialogoAcceso, PickingFillsTheBoxesFromTheFirstMatchingEntry) {
  Escribir(Fixture());
  frmAcceso f;
  f.show();
  // Entries are found by their description, and letter case counts: row 3 finds the entry in lower
  // case with password v3, while row 2, whose description is repeated, gets the values of row 0
  // and not VENTAS2.
  struct Caso {
    int fila;
    const char* servidor;
    const char* base;
    const char* puerto;  // a pick without a port keeps the earlier one
    const char* clave;
  } casos[] = {
      {1, "#ORA1", "CONTA", "1500", "c1"},
      {2, "SRV01", "VENTAS", "1500", "v1"},  // the repeated description finds the first entry
      {3, "srv01", "ventas", "1500", "v3"},
      {4, "PAGOS / SRV04", "STOCK", "1500", "s"},  // the four-field line borrows the next one's first field
      {5, "EXTRA", "PAGOS", "1500", ""},
  };
  for (const auto& c : casos) {
    // Typed before each pick, so that the empty box afterwards is the work of the pick.
    Caja(f, "TxtUserId")->setText(QStringLiteral("ana"));
    ClickFila(f, c.fila);
    EXPECT_EQ(Caja(f, "TxtServidor")->text(), QString::fromLatin1(c.servidor)) << c.fila;
    EXPECT_EQ(Caja(f, "TxtDbName")->text(), QString::fromLatin1(c.base)) << c.fila;
    EXPECT_EQ(Caja(f, "TxtPuerto")->text(), QString::fromLatin1(c.puerto)) << c.fila;
    EXPECT_EQ(Caja(f, "TxtUserId")->text(), QString()) << c.fila;
    EXPECT_EQ(f.buscada().password, QString::fromLatin1(c.clave)) << c.fila;
  }
  // Keys move the pick with the selection.
  ListaBases(f)->setFocus();
  QTest::keyClick(ListaBases(f), Qt::Key_Home);
  EXPECT_EQ(Caja(f, "TxtDbName")->text(), QStringLiteral("VENTAS"));
  QTest::keyClick(ListaBases(f), Qt::Key_Down);
  EXPECT_EQ(Caja(f, "TxtDbName")->text(), QStringLiteral("CONTA"));
}

TEST_F(DialogoAcceso, LoadWithoutPortsOrFileOrWithABrokenEnd) {
  {
    Escribir("A / S," + QByteArray("a,a,") + Codificar("x").toLatin1() + ",S\r\n");
    frmAcceso f;
    EXPECT_EQ(Caja(f, "TxtPuerto")->text(), QString());  // the port value starts empty
    EXPECT_EQ(Caja(f, "TxtServidor")->text(), QStringLiteral("S"));
  }
  {
    QFile::remove(Programa(QStringLiteral("BASES.TXT")));
    frmAcceso f;
    EXPECT_EQ(ListaBases(f)->count(), 0);
    // Without a file the port box shows 1433, whereas an entry without a port left it empty above.
    EXPECT_EQ(Caja(f, "TxtPuerto")->text(), QStringLiteral("1433"));
    EXPECT_EQ(Caja(f, "TxtDbName")->text(), QStringLiteral("ingrese el nombre de la base de datos"));
    EXPECT_EQ(Caja(f, "TxtServidor")->text(), QStringLiteral("ingrese el nombre del servidor e instancia"));
  }
  // An entry cut short at the end goes to the error dialog: Ignore keeps
  // what was read and goes on, Abort leaves the list without a pick.
  Escribir("A / S,a,a,p,S\r\nB / T,b\r\n");
  for (const int respuesta : {plat::vbIgnore, plat::vbAbort}) {
    errores.clear();
    // One answer is enough: the second entry has two of its five fields, and after Ignore the
    // reading is at the end of the text.
    respuestas = {respuesta};
    frmAcceso f;
    ASSERT_EQ(errores.size(), 1u) << respuesta;
    EXPECT_EQ(errores[0], (std::pair<long, QString>{62, QStringLiteral("FormLoad")}));
    if (respuesta == plat::vbIgnore) {
      EXPECT_EQ(Lista(f), (QStringList{"A / S", "B / T"}));
      EXPECT_EQ(Caja(f, "TxtDbName")->text(), QStringLiteral("a"));
    } else {
      EXPECT_EQ(Lista(f), QStringList{"A / S"});
      EXPECT_EQ(ListaBases(f)->currentRow(), -1);
    }
  }
}

TEST_F(DialogoAcceso, HintsFillBlankBoxesAndAreWhatTheCallerReads) {
  frmAcceso f;
  Caja(f, "TxtDbName")->setText(QStringLiteral("VENTAS"));
  // Clearing is a change of the text, which makes the hint come back at once and selected, so that
  // typing replaces it.
  Caja(f, "TxtDbName")->clear();
  EXPECT_EQ(Caja(f, "TxtDbName")->text(), QStringLiteral("ingrese el nombre de la base de datos"));
  EXPECT_EQ(Caja(f, "TxtDbName")->selectedText(), Caja(f, "TxtDbName")->text());
  EXPECT_EQ(Caja(f, "TxtDbName")->palette().color(QPalette::Text), QColor(2, 0, 0));
  Caja(f, "TxtServidor")->setText(QStringLiteral("   "));
  EXPECT_EQ(Caja(f, "TxtServidor")->text(), QStringLiteral("ingrese el nombre del servidor e instancia"));
  Caja(f, "TxtUserPassword")->setText(QStringLiteral("  "));
  EXPECT_EQ(Caja(f, "TxtUserPassword")->text(), QString());
  // The user box takes its hint when it gets the focus.
  f.show();
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  // The focus has to come from elsewhere, and the window has to be active, or the box would get no
  // focus event to react to.
  Boton(f, "bcCancelar")->setFocus();
  Caja(f, "TxtUserId")->setText(QString());
  EXPECT_EQ(Caja(f, "TxtUserId")->text(), QString());
  Caja(f, "TxtUserId")->setFocus();
  EXPECT_EQ(Caja(f, "TxtUserId")->text(), QStringLiteral("Ingrese el usuario"));
  // Every hint shows from its start, wholly selected, however narrow the box.
  for (QLineEdit* e : {Caja(f, "TxtDbName"), Caja(f, "TxtServidor"), Caja(f, "TxtUserId")}) {
    // In a narrow box a selection made forwards would leave the cursor at the end and scroll the
    // start out of sight. The cursor at 0 shows that it is made backwards.
    e->setFixedWidth(60);
    e->clear();
    f.MensajeInicial(e);
    EXPECT_EQ(e->selectedText(), e->text()) << e->objectName().toStdString();
    EXPECT_EQ(e->cursorPosition(), 0) << e->objectName().toStdString();
  }
}

TEST_F(DialogoAcceso, PasswordShowsAsterisks) {
  frmAcceso f;
  QLineEdit* clave = Caja(f, "TxtUserPassword");
  EXPECT_EQ(clave->echoMode(), QLineEdit::Password);
  // The character comes from the style and not from the text, so this box has a style of its own.
  EXPECT_EQ(clave->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, clave), '*');
  // The theming or the other boxes keep their own marks.
  EXPECT_NE(Caja(f, "TxtUserId")->style(), clave->style());
}

TEST_F(DialogoAcceso, EnterMovesOnWithoutConnecting) {
  frmAcceso f;
  f.show();
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  Caja(f, "TxtUserId")->setFocus();
  for (QWidget* siguiente : std::initializer_list<QWidget*>{Caja(f, "TxtUserPassword"), Caja(f, "TxtDbName"),
                                                            Caja(f, "TxtServidor"), Boton(f, "bcAceptar")}) {
    // Sent to whichever widget has the focus, since each Return moves it on. After the fourth the
    // focus is on the button, which has not been pressed yet.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), siguiente);
  }
  // Return in a dialog would normally press its default button; here it may only move the focus.
  EXPECT_FALSE(f.Aceptar);
  EXPECT_TRUE(f.isVisible());
  EXPECT_TRUE(pruebas.empty());
}

// ------------------------------------------------------------ registering

TEST_F(DialogoAcceso, RegisterTestsAPrivateConnectionAndAppendsTheEntry) {
  struct Caso {
    const char* nombre;
    std::deque<bool> resultados;
    size_t pruebas;
    bool agrega;
  } casos[] = {
      {"primera prueba", {true}, 1, true},
      {"segunda prueba", {false, true}, 2, true},
      {"ninguna", {false, false}, 2, false},
  };
  // The first try uses the database's own login, the name in upper case with the stored password,
  // and fails quietly. The second uses the name as typed with the typed user and password, and may
  // show its error.
  const PruebaConexion primera{"srv02:1433", "VENTAS", "VENTAS", "clave-VENTAS", "SQLOLEDB"};
  const PruebaConexion segunda{"srv02:1433", "ventas", "ana", "pw", "SQLOLEDB"};
  for (const auto& c : casos) {
    Escribir(Fixture());
    pruebas.clear();
    prompts->clear();
    resultados = c.resultados;
    frmAcceso f;
    f.show();
    // The blanks around each value must not reach the connection, the file or the messages.
    Escribe(f, QStringLiteral(" ventas "), QStringLiteral(" srv02:1433 "), QStringLiteral(" ana"), QStringLiteral("pw "));
    QTest::mouseClick(Boton(f, "CmdRegistrar"), Qt::LeftButton);

    ASSERT_EQ(pruebas.size(), c.pruebas) << c.nombre;
    EXPECT_EQ(pruebas[0].datos, primera);
    EXPECT_FALSE(pruebas[0].mostrarError);
    if (c.pruebas > 1) {
      EXPECT_EQ(pruebas[1].datos, segunda);
      EXPECT_TRUE(pruebas[1].mostrarError);
    }
    const QByteArray despues = Leer();
    if (!c.agrega) {
      EXPECT_EQ(despues, Fixture()) << c.nombre;
      ASSERT_NE(Ultimo(), nullptr);
      EXPECT_EQ(Ultimo()->text, QStringLiteral("NO SE PUDO CONECTAR AL SERVIDOR srv02:1433 VERIFIQUE EL NOMBRE "
                                               "DE USUARIO Y PASSWORD INGRESADO"));
      EXPECT_EQ(Ultimo()->title, QStringLiteral("AVISO AL OPERADOR"));
      EXPECT_EQ(Ultimo()->style, plat::vbInformation);
      continue;
    }
    EXPECT_TRUE(prompts->asked().empty()) << c.nombre;
    const QByteArray prefijo = Fixture() + "VENTAS / SRV02,ventas,ventas,";
    ASSERT_TRUE(despues.startsWith(prefijo)) << c.nombre;
    ASSERT_TRUE(despues.endsWith(",srv02:1433\r\n")) << c.nombre;
    // Thirteen characters are cut off the end: a comma, the ten of srv02:1433, and CR LF.
    const QString codificado = QString::fromLatin1(despues.mid(prefijo.size()).chopped(13));
    // The stored password goes into the file even when it was the typed login that opened.
    EXPECT_EQ(plat::gLibFunciones().Desencriptar(codificado), QStringLiteral("clave-VENTAS"));
    // The list is read again and its first entry picked.
    EXPECT_EQ(Lista(f).last(), QStringLiteral("VENTAS / SRV02"));
    EXPECT_EQ(Caja(f, "TxtDbName")->text(), QStringLiteral("VENTAS"));
    // After the refill the port is that of the first entry, not the 1433 just registered.
    EXPECT_EQ(f.puerto().toString(), QStringLiteral("1500"));
  }
  // The main connection is never touched.
  EXPECT_FALSE(data::DBPrincipal().gOpenFlag);
  EXPECT_TRUE(data::DBPrincipal().gServidor.isEmpty());
  EXPECT_TRUE(data::DBPrincipal().gDBName.isEmpty());
}

TEST_F(DialogoAcceso, RegisterUpperCasesWithinTheCodePage) {
  resultados = {true};
  frmAcceso f;
  // Full upper casing would turn ß into SS and µ into a Greek capital letter that Windows-1252
  // does not have, so both have to stay as they are.
  Escribe(f, QStringLiteral("straße"), QStringLiteral("µsrv:1500"));
  QTest::mouseClick(Boton(f, "CmdRegistrar"), Qt::LeftButton);
  EXPECT_TRUE(prompts->asked().empty());
  ASSERT_EQ(pruebas.size(), 1u);
  EXPECT_EQ(pruebas[0].datos.dbName, QStringLiteral("STRAßE"));  // the database's own login
  // Listed and picked again as typed: ß and µ keep their form.
  EXPECT_TRUE(Leer().startsWith("STRA\xDF"
                                "E / \xB5SRV,stra\xDF"
                                "e,stra\xDF"
                                "e,"));
  EXPECT_EQ(Lista(f), QStringList{QStringLiteral("STRAßE / µSRV")});
  // The port is split off again, and the server comes back in upper case although it was typed in
  // lower case.
  EXPECT_EQ(Caja(f, "TxtServidor")->text(), QStringLiteral("µSRV"));
  EXPECT_EQ(Caja(f, "TxtPuerto")->text(), QStringLiteral("1500"));
}

TEST_F(DialogoAcceso, RegisterRefusesDuplicatesAndUnstorableNames) {
  // The new entry is compared by its description, VENTAS / SRV01 with the port left out, and
  // letter case counts. So srv01:1433 is a duplicate of SRV01, while the entry written by hand in
  // lower case is not, and neither is one whose server field is empty.
  struct Caso {
    const char* nombre;
    QByteArray archivo;
    const char* base;
    const char* servidor;
    const char* mensaje;  // nullptr: goes on to the test connection
  } casos[] = {
      {"repetida", "VENTAS / SRV01,VENTAS,VENTAS,x,SRV01\r\n", "ventas", "srv01:1433",
       "La conexion que intenta registrar ya existe "},
      {"escrita a mano en minusculas", "ventas / srv01,ventas,ventas,x,srv01\r\n", "ventas", "srv01:1433", nullptr},
      {"repetida sin servidor", "VENTAS / SRV01,VENTAS,VENTAS,x,\r\n", "ventas", "srv01", nullptr},
      {"coma en la base", "", "VEN,TAS", "srv01", "coma"},
      {"salto en el servidor", "", "VENTAS", "srv\r01", "coma"},
  };
  for (const auto& c : casos) {
    Escribir(c.archivo);
    pruebas.clear();
    prompts->clear();
    frmAcceso f;
    Escribe(f, QString::fromLatin1(c.base), QString::fromLatin1(c.servidor));
    QTest::mouseClick(Boton(f, "CmdRegistrar"), Qt::LeftButton);
    if (!c.mensaje) {
      // No results are queued, so both tries fail; two of them show that the name was accepted.
      EXPECT_EQ(pruebas.size(), 2u) << c.nombre;
      continue;
    }
    EXPECT_TRUE(pruebas.empty()) << c.nombre;
    EXPECT_EQ(Leer(), c.archivo) << c.nombre;
    ASSERT_EQ(prompts->asked().size(), 1u) << c.nombre;
    EXPECT_TRUE(prompts->asked()[0].text.contains(QString::fromLatin1(c.mensaje))) << c.nombre;
    EXPECT_EQ(prompts->asked()[0].title, QStringLiteral("Atencion"));
  }
}

TEST_F(DialogoAcceso, RegisterReportsAWriteFailureAndStillRefills) {
  Escribir(Fixture());
  // This path is the writer's. The list is read from the program folder, so it can still be
  // filled, and the file there stays as it was.
  data::gArchivoBases() = dir.file(QStringLiteral("falta/BASES.TXT"));
  resultados = {true};
  frmAcceso f;
  Escribe(f, QStringLiteral("nueva"), QStringLiteral("srv05"));
  QTest::mouseClick(Boton(f, "CmdRegistrar"), Qt::LeftButton);
  ASSERT_EQ(prompts->asked().size(), 1u);
  EXPECT_EQ(prompts->asked()[0].text, QStringLiteral("SQL Server start failed.  \rSQL-DMO error:   76 Path not found"));
  EXPECT_EQ(prompts->asked()[0].title, QCoreApplication::applicationName());
  EXPECT_EQ(Leer(), Fixture());
  EXPECT_EQ(Caja(f, "TxtDbName")->text(), QStringLiteral("VENTAS"));
}

TEST_F(DialogoAcceso, RegisterStartsTheCompanionWithTheMainConnectionsDatabase) {
  const QString salida = dir.file(QStringLiteral("companion.out"));
  const QString programa = Programa(QStringLiteral("odbc.EXE"));
  // Plays the part of the companion program. It writes the number of its arguments and then each
  // one, with a bar after each; a leading 1 shows that the blank in "mis ventas" did not split the
  // string.
  Escribir(QByteArray("#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '") + QFile::encodeName(salida) + "'\n",
           QStringLiteral("odbc.EXE"));
  ASSERT_EQ(chmod(QFile::encodeName(programa).constData(), 0700), 0);
  EXPECT_EQ(data::ProgramaODBC(), programa);
  data::DBPrincipal().gDBName = QStringLiteral("PRINCIPAL");
  struct Caso {
    std::deque<bool> resultados;
    QByteArray argumentos;
  } casos[] = {
      // The database's own login opened: the main connection's database.
      {{true}, "1|Server=srv02\\inst;DB=PRINCIPAL;|"},
      // The second test names the typed database on the main connection.
      {{false, true}, "1|Server=srv02\\inst;DB=mis ventas;|"},
  };
  for (const auto& c : casos) {
    QFile::remove(salida);
    // Without this the second case would find its entry already registered and stop there.
    QFile::remove(Programa(QStringLiteral("BASES.TXT")));
    resultados = c.resultados;
    frmAcceso f;
    Escribe(f, QStringLiteral("mis ventas"), QStringLiteral("srv02\\inst"));
    QTest::mouseClick(Boton(f, "CmdRegistrar"), Qt::LeftButton);
    // The program runs on its own after the click, so the test waits for its output. An empty file
    // is not enough: the shell creates it before it writes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(salida).size() > 0; }, 5000));
    QFile f2(salida);
    ASSERT_TRUE(f2.open(QIODevice::ReadOnly));
    EXPECT_EQ(f2.readAll(), c.argumentos);
    EXPECT_TRUE(prompts->asked().empty());
  }
  // The main connection outlives the test, so its database name is cleared by hand.
  data::DBPrincipal().gDBName.clear();
}

// ------------------------------------------------------------ closing

TEST_F(DialogoAcceso, ConectarKeepsTheLoginAndRegistersTheFirstConnection) {
  resultados = {true};
  frmAcceso f;
  f.show();
  // The password has the separators of the parameter string and must come back untouched, since
  // the answer is passed as a structure and not as text.
  Escribe(f, QStringLiteral("VENTAS"), QStringLiteral("SRV01"), QStringLiteral("ana"), QStringLiteral("a=b;c"));
  QTest::mouseClick(Boton(f, "bcAceptar"), Qt::LeftButton);
  EXPECT_TRUE(f.Aceptar);
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(f.result(), QDialog::Accepted);
  // What was typed comes back to the caller; the session is the caller's.
  const data::RespuestaAcceso r = f.Respuesta();
  EXPECT_TRUE(r.aceptar);
  EXPECT_EQ(r.usuario, QStringLiteral("ana"));
  EXPECT_EQ(r.password, QStringLiteral("a=b;c"));
  EXPECT_EQ(r.dbName, QStringLiteral("VENTAS"));
  EXPECT_EQ(r.servidor, QStringLiteral("SRV01"));
  EXPECT_EQ(data::gSesion().gUsuarioSistema, QString());
  ASSERT_EQ(pruebas.size(), 1u);
  EXPECT_TRUE(Leer().startsWith("VENTAS / SRV01,VENTAS,VENTAS,"));

  // With the file there, "Conectar" registers nothing.
  pruebas.clear();
  frmAcceso g;
  g.show();
  QTest::mouseClick(Boton(g, "bcAceptar"), Qt::LeftButton);
  EXPECT_TRUE(g.Aceptar);
  EXPECT_TRUE(pruebas.empty());

  // A double click picks and connects, with the boxes the pick cleared.
  frmAcceso h;
  h.show();
  Caja(h, "TxtUserId")->setText(QStringLiteral("ana"));
  QListWidget* l = ListaBases(h);
  const QPoint punto = l->visualItemRect(l->item(0)).center();
  // A real double click begins with a single one, and that one already picks the entry and clears
  // the user box. So the accepted user is empty, not ana.
  QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, punto);
  QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, punto);
  EXPECT_TRUE(h.Aceptar);
  EXPECT_EQ(h.Respuesta().usuario, QString());

  // Esc is "Cancelar".
  frmAcceso k;
  k.show();
  // Set by hand so that the false afterwards has to come from Esc.
  k.Aceptar = true;
  QTest::keyClick(&k, Qt::Key_Escape);
  EXPECT_FALSE(k.Aceptar);
  EXPECT_FALSE(k.isVisible());
}

TEST_F(DialogoAcceso, OpeningAsksThroughTheDialogAndNeverTwiceAtOnce) {
  data::VentanaAcceso ventana;
  plat::ScopedService<data::DialogoAcceso> guardaVentana(ventana);
  data::gSesion().gUsuarioSistema = QStringLiteral("ana");
  data::gSesion().gPasswordSistema = QStringLiteral("pw");
  // Starts as accepted, so that the false checked later must have been returned by the inner call.
  data::RespuestaAcceso anidada{true, {}, {}, 0, {}, {}};
  prompts->queueDialog([&](QDialog& d) {
    auto& f = dynamic_cast<frmAcceso&>(d);
    EXPECT_EQ(Caja(f, "TxtDbName")->text(), QStringLiteral("VENTAS"));
    EXPECT_EQ(Caja(f, "TxtServidor")->text(), QStringLiteral("SRV01"));
    EXPECT_EQ(Caja(f, "TxtUserId")->text(), QStringLiteral("ana"));
    EXPECT_EQ(Caja(f, "TxtUserPassword")->text(), QStringLiteral("pw"));
    EXPECT_EQ(Control<QComboBox>(f, "CboPlataformaDB")->currentText(), QStringLiteral("SQL Server"));
    // Asked while the dialog is still open. A second window is refused at once with an answer that
    // is not accepted, and it leaves no record among the prompts.
    anidada = plat::Service<data::DialogoAcceso>::get().Pedir(data::DatosAcceso{});
    Caja(f, "TxtDbName")->setText(QStringLiteral("XE"));
    Caja(f, "TxtUserId")->setText(QStringLiteral("luis"));
    // Index 1 is Oracle: the server gets the # afterwards, while the stored password is still
    // looked up with the plain name, as SRV01|XE shows.
    Control<QComboBox>(f, "CboPlataformaDB")->setCurrentIndex(1);
    QTest::mouseClick(Boton(f, "bcAceptar"), Qt::LeftButton);
    return f.result();
  });
  Escribir(Fixture());  // "Conectar" then registers nothing
  data::DB_Dll db;
  db.gServidor = QStringLiteral("SRV01");
  db.gDBName = QStringLiteral("VENTAS");
  claves.responder = [](const QString& s, const QString& b) { return s + u'|' + b; };
  db.OpenServerADODB(true, 3, QString(), false, false);
  EXPECT_FALSE(anidada.aceptar);
  EXPECT_EQ(prompts->asked().size(), 1u);
  EXPECT_EQ(db.gDBName, QStringLiteral("XE"));
  EXPECT_EQ(db.gServidor, QStringLiteral("#SRV01"));
  EXPECT_EQ(db.gUsuario, QStringLiteral("XE"));
  EXPECT_EQ(db.gUserPassWord, QStringLiteral("SRV01|XE"));
  EXPECT_EQ(data::gSesion().gUsuarioSistema, QStringLiteral("luis"));
  EXPECT_FALSE(frmAcceso::EnUso());

  // A run without a person gets "Cancelar".
  prompts->clear();
  EXPECT_FALSE(plat::Service<data::DialogoAcceso>::get().Pedir(data::DatosAcceso{}).aceptar);
  // No dialog was queued here, which counts as one unexpected prompt and as a cancel.
  EXPECT_EQ(prompts->unexpected(), 1);
}

// ------------------------------------------------------------ shortcut

TEST_F(DialogoAcceso, ShortcutCarriesTheParameterStringAsOneArgument) {
  frmAcceso f;
  Escribe(f, QStringLiteral("VENTAS"), QStringLiteral("SRV01"), QStringLiteral("ANA"));
  QTest::mouseClick(Boton(f, "CmdLineaComando"), Qt::LeftButton);
  ASSERT_EQ(prompts->asked().size(), 1u);
  EXPECT_EQ(prompts->asked()[0].text, QStringLiteral("Acceso directo creado correctamente en el escritorio."));
  EXPECT_EQ(prompts->asked()[0].title, QStringLiteral("Acceso Directo"));

  QFile archivo(AccesoDirecto());
  ASSERT_TRUE(archivo.open(QIODevice::ReadOnly));
  const QByteArray contenido = archivo.readAll();
  EXPECT_TRUE(contenido.startsWith("[Desktop Entry]\nType=Application\n"));
  QString exec;
  for (const QByteArray& linea : contenido.split('\n'))
    if (linea.startsWith("Exec=")) exec = QString::fromUtf8(linea.mid(5));
  // After unquoting there are two arguments, the program and the whole parameter string, although
  // the string is full of blanks and semicolons.
  EXPECT_EQ(ArgumentosExec(exec),
            (QStringList{QCoreApplication::applicationFilePath(),
                         " ; @server=SRV01; @dbname=VENTAS; @usuario=ANA; @Password=; @ParametroAdicional=; "
                         "kest@ ; @UsuarioLogeado = ; @Caja=;"}));
  struct stat st {};
  ASSERT_EQ(stat(QFile::encodeName(AccesoDirecto()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A second one is not written over the first.
  prompts->clear();
  QTest::mouseClick(Boton(f, "CmdLineaComando"), Qt::LeftButton);
  ASSERT_EQ(prompts->asked().size(), 1u);
  EXPECT_EQ(prompts->asked()[0].text, QStringLiteral("El acceso directo ya existe."));
  archivo.seek(0);
  EXPECT_EQ(archivo.readAll(), contenido);
}

TEST_F(DialogoAcceso, ShortcutValuesReadBackTheSameAndNeverAddKeys) {
  // Quotes, $, backslashes and percent signs are only a matter of quoting and have to pass. A
  // semicolon, @, = or line feed would be taken for the syntax of the parameter string or of the
  // file, so values with one of them are refused.
  struct Caso {
    QString servidor, base, usuario;
    bool valido;
  } casos[] = {
      {"SRV01\\SQL2019", "a\"b`c$d%e%%f", "ana maría", true},
      {"srv \\\\x", "$(rm -rf ~)", "o'brien", true},
      {"SRV01", "VENTAS; @ParametroAdicional=1", "ANA", false},
      {"SRV01", "VENTAS @ParametroAdicional", "ANA", false},
      {"SRV01@x", "VENTAS", "ANA", false},
      {"SRV01", "VENTAS", "ANA=1", false},
      {"SRV01", "VEN\nTAS", "ANA", false},
  };
  for (const auto& c : casos) {
    // A shortcut left by the case before would end this one with the message that it exists.
    QFile::remove(AccesoDirecto());
    prompts->clear();
    frmAcceso f;
    Escribe(f, c.base, c.servidor, c.usuario);
    QTest::mouseClick(Boton(f, "CmdLineaComando"), Qt::LeftButton);
    ASSERT_EQ(prompts->asked().size(), 1u) << c.base.toStdString();
    const auto& aviso = prompts->asked()[0];
    if (!c.valido) {
      EXPECT_TRUE(aviso.text.startsWith(QStringLiteral("Se ha producido un error: "))) << c.base.toStdString();
      EXPECT_EQ(aviso.style, plat::vbCritical);
      EXPECT_FALSE(QFileInfo::exists(AccesoDirecto())) << c.base.toStdString();
      continue;
    }
    EXPECT_EQ(aviso.text, QStringLiteral("Acceso directo creado correctamente en el escritorio."));
    QFile archivo(AccesoDirecto());
    ASSERT_TRUE(archivo.open(QIODevice::ReadOnly));
    QString exec;
    for (const QByteArray& linea : archivo.readAll().split('\n'))
      if (linea.startsWith("Exec=")) exec = QString::fromUtf8(linea.mid(5));
    const QStringList args = ArgumentosExec(exec);
    ASSERT_EQ(args.size(), 2) << exec.toStdString();
    EXPECT_EQ(ValorClave(args[1], QStringLiteral("@Server")), c.servidor);
    EXPECT_EQ(ValorClave(args[1], QStringLiteral("@DbName")), c.base);
    EXPECT_EQ(ValorClave(args[1], QStringLiteral("@Usuario")), c.usuario);
    EXPECT_EQ(ValorClave(args[1], QStringLiteral("@ParametroAdicional")), QString());
    EXPECT_EQ(ValorClave(args[1], QStringLiteral("@Password")), QString());
  }
}

TEST(ArgumentoExec, QuotesReservedCharactersAndDoublesPercent) {
  // Quote, backquote, dollar and backslash get a backslash in front, the percent sign is doubled,
  // and the whole is put in quotes.
  EXPECT_EQ(data::ArgumentoExec(QStringLiteral("a\"b`c$d\\e%f g")), QStringLiteral("\"a\\\"b\\`c\\$d\\\\e%%f g\""));
  // In the file, the string escapes come on top: a backslash is four.
  const QString contenido = data::ContenidoAccesoDirecto(QStringLiteral("ZQ"), QStringLiteral("/opt/zq/ZQ_BACKUP"),
                                                         {QStringLiteral("x\\y")});
  EXPECT_TRUE(contenido.contains(QStringLiteral("\nExec=\"/opt/zq/ZQ_BACKUP\" \"x\\\\\\\\y\"\n")));
}

// ------------------------------------------------------------ web link

TEST_F(DialogoAcceso, LinkOpensOnlyWebAddresses) {
  struct Caso {
    const char* configurada;  // nullptr: not configured
    bool abre;
  } casos[] = {
      {nullptr, false},  // not configured: no address, nothing opens, nothing asked
      {"http://intranet.local/soporte", true},
      {"file:///etc/passwd", false},
      {"/usr/bin/xterm", false},
      {"javascript:alert(1)", false},
  };
  for (const auto& c : casos) {
    // The setting is kept in this file, and removing it makes the first case the unconfigured one.
    QFile::remove(Programa(QStringLiteral("ZQ_BACKUP.ini")));
    if (c.configurada) {
      ASSERT_TRUE(plat::GrabarValorInstalacion(QStringLiteral("Acceso/WebFabricante"), QString::fromLatin1(c.configurada)));
    }
    abiertas.clear();
    prompts->clear();
    frmAcceso f;
    f.show();
    const QString esperada = c.configurada ? QString::fromLatin1(c.configurada) : QString();
    // The address is shown even if it will not be opened; the refusal comes with the click.
    EXPECT_EQ(Control<QLabel>(f, "Label8")->text(), esperada);
    QTest::mouseClick(Control<QLabel>(f, "Label8"), Qt::LeftButton);
    if (c.abre) {
      EXPECT_EQ(abiertas, QStringList{esperada}) << esperada.toStdString();
      EXPECT_TRUE(prompts->asked().empty());
    } else {
      EXPECT_TRUE(abiertas.isEmpty()) << esperada.toStdString();
      // A refused address is told to the operator once. Without an address there is nothing to
      // tell.
      EXPECT_EQ(prompts->asked().size(), c.configurada ? 1u : 0u);
    }
  }
}

// ------------------------------------------------------------ the real test connection

TEST_F(DialogoAcceso, DefaultTestConnectionUsesAPrivateConnection) {
  // No server answers here: the quiet test fails without a word, the second
  // one shows the opening's error box; the main connection stays as it was.
  data::ProbadorConexion probar;
  data::DBPrincipal().gServidor = QStringLiteral("PRINCIPAL");
  EXPECT_FALSE(probar.Probar(PruebaConexion{"srv-inexistente", "VENTAS", "VENTAS", "x", "SQLOLEDB"}, false));
  EXPECT_TRUE(prompts->asked().empty());
  // Queued after the quiet try, which must not use up an answer.
  prompts->queueAnswer(plat::vbNo);
  EXPECT_FALSE(probar.Probar(PruebaConexion{"srv-inexistente", "VENTAS", "ana", "pw", "SQLOLEDB"}, true));
  ASSERT_EQ(prompts->asked().size(), 1u);
  EXPECT_EQ(prompts->asked()[0].title, QStringLiteral(" Error de Conexion a Base de Datos"));
  EXPECT_FALSE(data::DBPrincipal().gOpenFlag);
  EXPECT_EQ(data::DBPrincipal().gServidor, QStringLiteral("PRINCIPAL"));
  EXPECT_EQ(data::DBPrincipal().gCnn.State(), ado::adStateClosed);
  data::DBPrincipal().gServidor.clear();
}

}  // namespace

// ------------------------------------------------------------ on the embedded server

namespace {

// Given to the server through the environment and used again in both openings below, so these have
// to agree.
const QString kSaPrueba = QStringLiteral("Clave-sa-1");

// The dialog with its real test connection, against an embedded SQL Server
// instance of the test's own folder: the database CAÑAS with its own login
// (named after it, the password that the fixture's stored credential gives),
// the login "ana" with access to it, and the main connection open on master
// as the session would have it before the dialog is used.
class DialogoAccesoServidor : public DialogoAcceso {
 protected:
  void SetUp() override {
    DialogoAcceso::SetUp();
    // Has to follow the base class's SetUp, which sets a responder.
    probador.responder = nullptr;  // the real test connection
    ado::Connection master;
    ASSERT_TRUE(
        master.Open(QStringLiteral("PROVIDER=SQLOLEDB;Server=LOCALHOST;Database =master;UId=sa;Pwd=") + kSaPrueba + u';'))
        << master.lastError().description.toStdString();
    // The order counts. The logins name the database as their default, so it has to exist, and
    // sp_grantdbaccess works on the current database, hence the USE before it, on the same
    // connection.
    for (const char* sql : {"CREATE DATABASE CAÑAS", "EXEC sp_addlogin 'CAÑAS', 'clave-CAÑAS', 'CAÑAS'",
                            "EXEC sp_addlogin 'ana', 'pw-ana', 'CAÑAS'", "USE CAÑAS", "EXEC sp_grantdbaccess 'CAÑAS'",
                            "EXEC sp_grantdbaccess 'ana'"}) {
      master.Execute(QString::fromUtf8(sql));
      ASSERT_EQ(master.lastError().number, 0) << sql << ": " << master.lastError().description.toStdString();
    }
    master.Close();

    data::DB_Dll& p = data::DBPrincipal();
    datatest::Reinicia(p);
    p.gServidor = QStringLiteral("LOCALHOST");
    p.gDBName = QStringLiteral("master");
    p.gUsuario = QStringLiteral("sa");
    p.gUserPassWord = kSaPrueba;
    // No string is passed, so it is built from the four fields set above.
    p.OpenServerADODB(false, 3, QString(), false, false);
    ASSERT_TRUE(p.gOpenFlag) << p.gCnn.lastError().description.toStdString();
    // Taken once the main connection is open, as the state that PrincipalIntacta compares with
    // after the dialog has been used.
    principal_ = Principal();
  }
  void TearDown() override {
    datatest::Reinicia(data::DBPrincipal());
    DialogoAcceso::TearDown();
  }

  // What the dialog must leave as it was on the main connection.
  static QStringList Principal() {
    // A list of texts lets one comparison cover everything, and a failure shows which value
    // changed.
    const data::DB_Dll& p = data::DBPrincipal();
    return {p.gOpenFlag ? QStringLiteral("abierta") : QStringLiteral("cerrada"),
            QString::number(p.gCnn.State()),
            p.gServidor,
            p.gDBName,
            p.gUsuario,
            p.gUserPassWord,
            p.gConnString,
            p.gProveedor};
  }
  void PrincipalIntacta() {
    EXPECT_EQ(Principal(), principal_);
    // And it still answers.
    ado::Recordset rs;
    // Equal fields don't prove a live connection, so a query is run as well.
    EXPECT_TRUE(rs.Open(QStringLiteral("SELECT 1 AS uno"), data::DBPrincipal().gCnn, ado::adOpenForwardOnly,
                        ado::adLockReadOnly, -1))
        << rs.lastError().description.toStdString();
  }

  // Set with the fixture's construction, hence before SetUp opens the first connection to the
  // server.
  datatest::EnvGuard carpetaServidor{"ZQ_SQLSERVER_DIR", dir.file(QStringLiteral("sqlserver"))};
  datatest::EnvGuard claveSa{"ZQ_SQLSERVER_SA_PASSWORD", kSaPrueba};
  QStringList principal_;
};

TEST_F(DialogoAccesoServidor, RegisterAppendsTheEntryOnlyWhenATestConnectionOpens) {
  // In the second case the stored password is out of date and the typed login opens the
  // connection, yet the file gets the stored one. The typed password serves for the test alone.
  struct Caso {
    const char* nombre;
    const char* guardada;  // what the stored credential gives
    const char* clave;     // typed in the dialog for "ana"
    bool agrega;
  } casos[] = {
      {"con la credencial guardada", "clave-CAÑAS", "otra", true},
      {"con el usuario escrito", "vieja", "pw-ana", true},
      {"con ninguna", "vieja", "otra", false},
  };
  const QByteArray antes = "VENTAS / SRV01,VENTAS,VENTAS," + Codificar(QStringLiteral("v1")).toLatin1() + ",SRV01\r\n";
  for (const auto& c : casos) {
    Escribir(antes);
    prompts->clear();
    const QString guardada = QString::fromUtf8(c.guardada);
    // Both values arrive trimmed, and the database as it was typed, with its small s.
    claves.responder = [&](const QString& servidor, const QString& base) {
      EXPECT_EQ(servidor, QStringLiteral("localhost"));
      EXPECT_EQ(base, QStringLiteral("CAÑAs"));
      return guardada;
    };
    if (!c.agrega) {
      // The first try is quiet and the second shows its error box, so two answers are enough: No
      // to that one, OK to the notice after it.
      prompts->queueAnswer(plat::vbNo);  // the opening's error box: do not try again
      prompts->queueAnswer(plat::vbOK);
    }
    frmAcceso f;
    f.show();
    // The last letter's case shows which fields take the name as typed.
    Escribe(f, QStringLiteral(" CAÑAs "), QStringLiteral(" localhost "), QStringLiteral("ana"), QString::fromUtf8(c.clave));
    QTest::mouseClick(Boton(f, "CmdRegistrar"), Qt::LeftButton);
    PrincipalIntacta();
    EXPECT_EQ(prompts->unexpected(), 0) << c.nombre;

    if (!c.agrega) {
      EXPECT_EQ(Leer(), antes) << c.nombre;
      ASSERT_EQ(prompts->asked().size(), 2u) << c.nombre;
      const auto& error = prompts->asked()[0];
      EXPECT_EQ(error.title, QStringLiteral(" Error de Conexion a Base de Datos"));
      EXPECT_EQ(error.style, plat::vbCritical | plat::vbYesNo);
      // 18456 is SQL Server's number for a failed login, so the server was reached and turned the
      // user down.
      EXPECT_TRUE(error.text.contains(QStringLiteral("Codigo Nativo: 18456"))) << error.text.toStdString();
      EXPECT_FALSE(error.text.contains(QStringLiteral("otra"))) << error.text.toStdString();
      const auto& aviso = prompts->asked()[1];
      EXPECT_EQ(aviso.text, QStringLiteral("NO SE PUDO CONECTAR AL SERVIDOR localhost VERIFIQUE EL NOMBRE DE "
                                           "USUARIO Y PASSWORD INGRESADO"));
      EXPECT_EQ(aviso.title, QStringLiteral("AVISO AL OPERADOR"));
      EXPECT_EQ(aviso.style, plat::vbInformation);
      EXPECT_EQ(Lista(f), QStringList{QStringLiteral("VENTAS / SRV01")});
      continue;
    }
    EXPECT_TRUE(prompts->asked().empty()) << c.nombre;
    // One entry of five fields in Windows-1252 and CR LF; the password is
    // the stored credential, encoded.
    const QByteArray despues = Leer();
    const QByteArray prefijo = antes + "CA\xD1"
                                       "AS / LOCALHOST,CA\xD1"
                                       "As,CA\xD1"
                                       "As,";
    ASSERT_TRUE(despues.startsWith(prefijo)) << c.nombre << ": " << despues.toStdString();
    ASSERT_TRUE(despues.endsWith(",localhost\r\n")) << c.nombre;
    // Twelve characters are cut off: a comma, the nine of localhost, and CR LF.
    const QByteArray codificado = despues.mid(prefijo.size()).chopped(12);
    // A comma or CR here would end the field early when the line is read.
    EXPECT_FALSE(codificado.contains(',')) << c.nombre;
    EXPECT_FALSE(codificado.contains('\r')) << c.nombre;
    EXPECT_EQ(plat::gLibFunciones().Desencriptar(QString::fromLatin1(codificado)), guardada) << c.nombre;
    EXPECT_EQ(despues.count("\r\n"), 2) << c.nombre;
    // The list is read again, the new entry with it.
    EXPECT_EQ(Lista(f), (QStringList{QStringLiteral("VENTAS / SRV01"), QStringLiteral("CAÑAS / LOCALHOST")}));
  }
}

TEST_F(DialogoAccesoServidor, MainOpeningWithAWrongPasswordOffersTheDialog) {
  data::VentanaAcceso ventana;
  plat::ScopedService<data::DialogoAcceso> guardaVentana(ventana);
  Escribir("CA\xD1"
           "AS / LOCALHOST,CA\xD1"
           "AS,CA\xD1"
           "AS," +
           Codificar(QStringLiteral("x")).toLatin1() + ",LOCALHOST\r\n");  // "Conectar" then registers nothing
  data::gSesion().gUsuarioSistema = QStringLiteral("ana");
  data::gSesion().gPasswordSistema = QStringLiteral("pw-app");
  data::DB_Dll& p = data::DBPrincipal();
  datatest::Reinicia(p);
  p.gServidor = QStringLiteral("LOCALHOST");
  p.gDBName = QStringLiteral("CAÑAS");
  p.gUsuario = QStringLiteral("CAÑAS");
  p.gUserPassWord = QStringLiteral("mala");

  // Yes: the dialog comes up with the connection's values; "Conectar"
  // opens with the stored credential of the chosen database.
  prompts->queueAnswer(plat::vbYes);
  bool visto = false;
  prompts->queueDialog([&](QDialog& d) {
    visto = true;
    auto& f = dynamic_cast<frmAcceso&>(d);
    EXPECT_TRUE(frmAcceso::EnUso());
    EXPECT_EQ(Caja(f, "TxtDbName")->text(), QStringLiteral("CAÑAS"));
    EXPECT_EQ(Caja(f, "TxtServidor")->text(), QStringLiteral("LOCALHOST"));
    EXPECT_EQ(Caja(f, "TxtUserId")->text(), QStringLiteral("ana"));
    EXPECT_EQ(Caja(f, "TxtUserPassword")->text(), QStringLiteral("pw-app"));
    // The boxes are left as they came, so the password in the dialog is pw-app. The opening that
    // follows works because it takes the stored clave-CAÑAS for the database.
    QTest::mouseClick(Boton(f, "bcAceptar"), Qt::LeftButton);
    return f.result();
  });
  p.OpenServerADODB(false, 3, QString(), false, true);
  EXPECT_TRUE(visto);
  // The error box and the dialog, in that order; the second opening works and asks nothing.
  ASSERT_EQ(prompts->asked().size(), 2u);
  EXPECT_EQ(prompts->asked()[0].title, QStringLiteral(" Error de Conexion a Base de Datos"));
  EXPECT_EQ(prompts->asked()[0].style, plat::vbCritical | plat::vbYesNo);
  EXPECT_TRUE(prompts->asked()[0].text.contains(QStringLiteral("Codigo Nativo: 18456")));
  EXPECT_FALSE(prompts->asked()[0].text.contains(QStringLiteral("mala")));
  EXPECT_EQ(prompts->asked()[1].kind, plat::PromptRecord::Dialog);
  EXPECT_EQ(prompts->asked()[1].dialogName, QStringLiteral("frmAcceso"));
  EXPECT_TRUE(p.gOpenFlag);
  EXPECT_EQ(p.gCnn.State(), ado::adStateOpen);
  EXPECT_EQ(p.gUsuario, QStringLiteral("CAÑAS"));
  EXPECT_EQ(p.gUserPassWord, QStringLiteral("clave-CAÑAS"));
  EXPECT_EQ(data::gSesion().gUsuarioSistema, QStringLiteral("ana"));
  EXPECT_FALSE(frmAcceso::EnUso());

  // No: nothing opens and no dialog is shown.
  datatest::Reinicia(p);
  p.gServidor = QStringLiteral("LOCALHOST");
  p.gDBName = QStringLiteral("CAÑAS");
  p.gUsuario = QStringLiteral("CAÑAS");
  // The first half ended with the stored password in place, so the wrong one has to be set again.
  p.gUserPassWord = QStringLiteral("mala");
  prompts->clear();
  prompts->queueAnswer(plat::vbNo);
  p.OpenServerADODB(false, 3, QString(), false, true);
  EXPECT_FALSE(p.gOpenFlag);
  EXPECT_EQ(p.gCnn.State(), ado::adStateClosed);
  ASSERT_EQ(prompts->asked().size(), 1u);
  // A dialog that was not queued would count here.
  EXPECT_EQ(prompts->unexpected(), 0);
}

}  // namespace
