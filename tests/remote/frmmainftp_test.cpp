// The interactive FTP window, driven by its controls against a real FTP server.

#include "banco_remoto.h"
#include "remote/ui/frmmainftp.h"
#include "remote/ventanaftp.h"
#include "support/capturas.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>
#include <QTreeWidget>

using namespace remotetest;

namespace {

// Drives the FTP window through its own controls against a real server that has a temporary folder
// as its root. VentanaPrueba replaces the two file dialogs with preset answers; the VentanaFtp
// fixture starts the server, builds the window on its port and finds controls by object name.
// Tests queue the answers to message and input boxes before the click that raises them, then check
// the list, the recorded prompts and the files on disk. The last tests go through PantallaVentanas
// instead, which builds the toast, the FTP window and the message window on demand.
class VentanaPrueba : public remote::ui::frmMainFTP {
 public:
  using frmMainFTP::frmMainFTP;
  // An empty optional stands for a cancelled dialog, which is also the state a new window starts
  // in.
  std::optional<QString> guardar, abrir;

 protected:
  std::optional<QString> elegirGuardar(const QString&) override { return guardar; }
  std::optional<QString> elegirAbrir() override { return abrir; }
};

}  // namespace

class VentanaFtp : public BancoRemoto {
 protected:
  void SetUp() override {
    // Must come before the first window is built, because the constructor reads the stored login.
    // It keeps the tests away from the user's own settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.file(QStringLiteral("config")));
    raiz = dir.file(QStringLiteral("ftp"));
    // A fatal failure here makes the test framework skip the test body, so no test runs with v
    // still null.
    ASSERT_TRUE(servidor.start(raiz, kUsuario, kClave)) << servidor.errors().toStdString();
    v = std::make_unique<VentanaPrueba>(nullptr, servidor.port());
    v->show();
  }
  // A function that returns a value cannot use ASSERT, so a wrong name is reported by EXPECT and
  // null comes back to the caller.
  template <class T>
  T* C(const char* nombre) {
    T* w = v->findChild<T*>(QString::fromLatin1(nombre));
    EXPECT_NE(w, nullptr) << nombre;
    return w;
  }
  void Teclear(const char* caja, const QString& texto) { C<QLineEdit>(caja)->setText(texto); }
  // The port is not among the boxes filled in; it went in through the window's constructor. If the
  // login is going to fail, the answer to its message must be queued before this call.
  void Conectar() {
    Teclear("txtServer", QStringLiteral("127.0.0.1"));
    Teclear("txtUser", kUsuario);
    Teclear("txtPassword", kClave);
    QTest::mouseClick(C<QPushButton>("cmdConnect"), Qt::LeftButton);
  }
  // Each row becomes its four columns joined by "|": name, size or folder mark, date and
  // attributes. The parent row has only a name, hence "..|||".
  QStringList Filas() {
    QStringList f;
    auto* lv = C<QTreeWidget>("lv");
    for (int i = 0; i < lv->topLevelItemCount(); ++i) {
      QStringList c;
      for (int k = 0; k < 4; ++k) c << lv->topLevelItem(i)->text(k);
      f << c.join(QLatin1Char('|'));
    }
    return f;
  }
  // Sets the current row without a mouse event, by an exact match that minds case. A missing name
  // is reported but does not stop the test, and the earlier selection stays.
  void Elegir(const QString& nombre) {
    auto* lv = C<QTreeWidget>("lv");
    for (int i = 0; i < lv->topLevelItemCount(); ++i)
      if (lv->topLevelItem(i)->text(0) == nombre) {
        lv->setCurrentItem(lv->topLevelItem(i));
        return;
      }
    ADD_FAILURE() << "no row " << nombre.toStdString();
  }
  QString EnServidor(const QString& r) const { return QDir(raiz).filePath(r); }

  QString raiz;
  testsupport::FtpFixture servidor;
  // Declared last so that it is destroyed first, while the server is still there.
  std::unique_ptr<VentanaPrueba> v;
};

TEST_F(VentanaFtp, LoadsNotConnectedWithActiveMarkedWhileTheClientIsPassive) {
  // This caption ends in a full stop; the one set on disconnecting does not. They are two separate
  // texts.
  EXPECT_EQ(v->windowTitle(), QStringLiteral("No Conectado."));
  EXPECT_TRUE(C<QRadioButton>("optActive")->isChecked());
  EXPECT_TRUE(C<QRadioButton>("optBin")->isChecked());
  // The window itself is shown in SetUp, so this means that the bar is hidden, not merely that its
  // parent is.
  EXPECT_FALSE(C<QProgressBar>("pb")->isVisible());
  EXPECT_EQ(C<QLineEdit>("txtPassword")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(C<QPushButton>("cmdConnect")->text(), QStringLiteral("&Conectar"));
}

TEST_F(VentanaFtp, AnUnreachableServerShowsTheMessageAndStoresNothing) {
  v = std::make_unique<VentanaPrueba>(nullptr, testsupport::FreePort());
  // The message box runs inside the click, so its answer has to be waiting beforehand.
  prompts->queueAnswer(plat::vbOK);
  Conectar();
  ASSERT_EQ(prompts->asked().size(), 1u);
  EXPECT_EQ(prompts->asked()[0].text, QStringLiteral("No se pudo conectar"));
  EXPECT_EQ(prompts->asked()[0].title, QStringLiteral("Aviso al Operador"));
  EXPECT_EQ(prompts->asked()[0].style, plat::vbCritical);
  // The login is stored only once the server has accepted it; a failed try leaves the setting
  // empty.
  EXPECT_EQ(remote::LeerConexionFtp().servidor, QString());
}

TEST_F(VentanaFtp, ConnectingListsTheFolderAndRemembersTheLoginEncoded) {
  // Both entries are made straight on disk before connecting, since the list is filled by the
  // connection.
  QDir().mkpath(EnServidor(QStringLiteral("sub")));
  Escribir(EnServidor(QStringLiteral("x.bak")), "12345");
  Conectar();
  EXPECT_TRUE(v->windowTitle().startsWith(QStringLiteral("Conectado a 127.0.0.1 como ftpkest-prueba a la hora: ")));
  EXPECT_EQ(C<QLineEdit>("TxtDir")->text(), QStringLiteral("/"));
  const QStringList f = Filas();
  ASSERT_EQ(f.size(), 3);
  EXPECT_EQ(f[0], QStringLiteral("..|||"));
  EXPECT_TRUE(f.contains(QStringLiteral("sub|< DIRECTORIO >||")));
  testsupport::CapturarEnTamanos(*v, QStringLiteral("frmMainFTP"));
  // pyftpdlib gives files as writable by their owner: normal.
  bool hay = false;
  // The date in the third column is that of the run, so only the parts around it are compared. The
  // 5 is the length of "12345".
  for (const QString& l : f)
    hay |= l.startsWith(QStringLiteral("x.bak|5|")) && l.endsWith(QStringLiteral("| -  -  -  -  N  -  -  -  - "));
  EXPECT_TRUE(hay) << f.join(QLatin1Char('\n')).toStdString();
  // Stored: plain server and user, the password only encoded.
  QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("DEZADEridozu"));
  EXPECT_EQ(s.value(QStringLiteral("Settings/Server")).toString(), QStringLiteral("127.0.0.1"));
  EXPECT_NE(s.value(QStringLiteral("Settings/Password")).toString(), kClave);
  // A second window reads the stored login while it is being built; getting the password back
  // shows that the encoding can be undone.
  VentanaPrueba otra(nullptr, servidor.port());
  EXPECT_EQ(otra.findChild<QLineEdit*>(QStringLiteral("txtPassword"))->text(), kClave);
  EXPECT_EQ(otra.findChild<QLineEdit*>(QStringLiteral("txtUser"))->text(), kUsuario);
  EXPECT_TRUE(prompts->asked().empty());
}

// Volumes of one archive differ only near the end of their long names: the
// list shortens a name in its middle, so every row reads differently.
TEST_F(VentanaFtp, LongNamesAreShortenedInTheMiddle) {
  // The number is padded to two digits, so the names run from part01 to part25, all of one length
  // and different only there.
  for (int i = 1; i <= 25; ++i)
    Escribir(EnServidor(
                 QStringLiteral("VENTAS_COPIA_DE_SEGURIDAD_20261217_COMPLETO.part%1.rar").arg(i, 2, 10, QLatin1Char('0'))),
             "x");
  Conectar();
  auto* lv = C<QTreeWidget>("lv");
  // Twenty-five files and the ".." row.
  ASSERT_EQ(lv->topLevelItemCount(), 26);
  // The rows need their final layout before they are measured and grabbed.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(v.get()));
  const QImage vista = lv->viewport()->grab().toImage();
  // The grabbed image is in device pixels and the row rectangles are in logical ones: at a ratio
  // of 2, a column 100 wide covers 200 pixels.
  const qreal escala = vista.devicePixelRatio();
  QList<QImage> nombres;
  // Row 0 is "..", so the first three volumes are rows 1 to 3.
  for (int i = 1; i <= 3; ++i) {
    QRect r = lv->visualItemRect(lv->topLevelItem(i));
    // Cut to the name column, so that a different size or date cannot make two images differ.
    r.setWidth(lv->columnWidth(0));
    // The name column is narrower than the names.
    EXPECT_GT(lv->fontMetrics().horizontalAdvance(lv->topLevelItem(i)->text(0)), r.width());
    nombres << vista.copy(QRect(r.topLeft() * escala, r.size() * escala));
  }
  EXPECT_NE(nombres[0], nombres[1]);
  EXPECT_NE(nombres[1], nombres[2]);
}

TEST_F(VentanaFtp, APlainStoredPasswordIsReadAsPlainText) {
  QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("DEZADEridozu"));
  // Stored as it is, without the encoding the window applies, to reach the branch that takes a
  // value as plain text.
  s.setValue(QStringLiteral("Settings/Password"), QStringLiteral("en-claro"));
  s.sync();
  VentanaPrueba otra(nullptr, servidor.port());
  EXPECT_EQ(otra.findChild<QLineEdit*>(QStringLiteral("txtPassword"))->text(), QStringLiteral("en-claro"));
}

TEST_F(VentanaFtp, DeleteRenameCreateAndFolders) {
  Escribir(EnServidor(QStringLiteral("x.bak")), "x");
  Conectar();
  // Nothing happens on the ".." row.
  Elegir(QStringLiteral(".."));
  QTest::mouseClick(C<QPushButton>("cmdDelete"), Qt::LeftButton);
  QTest::mouseClick(C<QPushButton>("cmdRename"), Qt::LeftButton);
  EXPECT_TRUE(prompts->asked().empty());

  // The input box takes its text from one queue and the message that follows takes its button from
  // another, so both are filled before the click.
  prompts->queueInput(QStringLiteral("y.bak"));
  prompts->queueAnswer(plat::vbOK);
  Elegir(QStringLiteral("x.bak"));
  QTest::mouseClick(C<QPushButton>("cmdRename"), Qt::LeftButton);
  EXPECT_TRUE(QFileInfo::exists(EnServidor(QStringLiteral("y.bak"))));
  EXPECT_EQ(prompts->asked().back().text, QStringLiteral("Se ha renombrado al archivo correctamente"));

  // Deleting asks twice: Yes answers the confirmation and OK closes the message with the result.
  prompts->queueAnswer(plat::vbYes);
  prompts->queueAnswer(plat::vbOK);
  Elegir(QStringLiteral("y.bak"));
  QTest::mouseClick(C<QPushButton>("cmdDelete"), Qt::LeftButton);
  const auto& a = prompts->asked();
  // Guards the index below: with fewer than two prompts, the unsigned subtraction would wrap
  // round.
  ASSERT_GE(a.size(), 2u);
  EXPECT_EQ(a[a.size() - 2].text, QStringLiteral("Esta usted seguro que desea eliminary.bak?"));
  EXPECT_EQ(a[a.size() - 2].title, QStringLiteral("Delete?"));
  EXPECT_EQ(a.back().text, QStringLiteral("El Archivo y.bak fue eliminado correctamente."));
  EXPECT_FALSE(QFileInfo::exists(EnServidor(QStringLiteral("y.bak"))));

  prompts->queueInput(QStringLiteral("nueva"));
  prompts->queueAnswer(plat::vbOK);
  QTest::mouseClick(C<QPushButton>("cmdCreateDir"), Qt::LeftButton);
  EXPECT_TRUE(QFileInfo(EnServidor(QStringLiteral("nueva"))).isDir());
  EXPECT_EQ(prompts->asked().back().text, QStringLiteral("El Directorio nueva fue creado correctamente"));

  // Into the folder by a double click, up again through "..".
  Elegir(QStringLiteral("nueva"));
  auto* lv = C<QTreeWidget>("lv");
  // Sending the signal directly needs no mouse position and has its effect before the next line
  // runs.
  emit lv->itemDoubleClicked(lv->currentItem(), 0);
  EXPECT_EQ(C<QLineEdit>("TxtDir")->text(), QStringLiteral("/nueva"));
  // Entering the folder filled the list anew, so the row has to be looked up again.
  Elegir(QStringLiteral(".."));
  emit lv->itemDoubleClicked(lv->currentItem(), 0);
  EXPECT_EQ(C<QLineEdit>("TxtDir")->text(), QStringLiteral("/"));
  // A folder typed in TxtDir that does not exist leaves the listing.
  const QStringList antes = Filas();
  C<QLineEdit>("TxtDir")->setText(QStringLiteral("/no-existe"));
  QTest::keyClick(C<QLineEdit>("TxtDir"), Qt::Key_Return);
  EXPECT_EQ(Filas(), antes);
  C<QLineEdit>("TxtDir")->setText(QStringLiteral("/nueva"));
  QTest::keyClick(C<QLineEdit>("TxtDir"), Qt::Key_Return);
  // An empty folder still offers the way up.
  EXPECT_EQ(Filas(), QStringList({QStringLiteral("..|||")}));
}

TEST_F(VentanaFtp, UploadAndDownloadThroughTheDialogs) {
  Conectar();
  const QString local = dir.file(QStringLiteral("sube.rar"));
  remotetest::Escribir(local, Patron(1000));
  v->abrir = local;
  prompts->queueAnswer(plat::vbOK);
  QTest::mouseClick(C<QPushButton>("cmdUpload"), Qt::LeftButton);
  // The seconds in between vary, so just the two ends of the text are compared.
  EXPECT_TRUE(prompts->asked().back().text.startsWith(QStringLiteral("Subida de archivos completa en ")));
  EXPECT_TRUE(prompts->asked().back().text.endsWith(QStringLiteral(" segundos.")));
  EXPECT_EQ(Leer(EnServidor(QStringLiteral("sube.rar"))), Patron(1000));
  EXPECT_FALSE(C<QProgressBar>("pb")->isVisible());

  v->guardar = dir.file(QStringLiteral("baja.rar"));
  prompts->queueAnswer(plat::vbOK);
  Elegir(QStringLiteral("sube.rar"));
  QTest::mouseClick(C<QPushButton>("cmdDownload"), Qt::LeftButton);
  EXPECT_TRUE(prompts->asked().back().text.startsWith(QStringLiteral("Bajada completada en ")));
  EXPECT_EQ(Leer(dir.file(QStringLiteral("baja.rar"))), Patron(1000));

  // Cancelling the dialog transfers nothing.
  const size_t n = prompts->asked().size();
  // Emptied to stand for a cancelled dialog; the unchanged prompt count below shows that not even
  // a message follows.
  v->abrir.reset();
  QTest::mouseClick(C<QPushButton>("cmdUpload"), Qt::LeftButton);
  EXPECT_EQ(prompts->asked().size(), n);

  // Disconnected: the list is cleared and the caption says so.
  QTest::mouseClick(C<QPushButton>("cmdDisconnect"), Qt::LeftButton);
  EXPECT_EQ(v->windowTitle(), QStringLiteral("No Conectado"));
  EXPECT_EQ(C<QTreeWidget>("lv")->topLevelItemCount(), 0);
}

TEST(AtributosFila, MarksEachFlag) {
  remote::cDirItem it;
  it.ReadOnly = it.Archive = true;
  // Nine fixed places, with "-" for a flag that is not set: A is the first and R the seventh. N,
  // seen in the listing test above, is the fifth.
  EXPECT_EQ(remote::AtributosFila(it), QStringLiteral(" A  -  -  -  -  -  R  -  - "));
}

#include "remote/ejecutarftp.h"
#include "remote/ui/pantallaventanas.h"
#include <QLabel>

TEST_F(VentanaFtp, TheBatchShowsItsToastAndOpensAndClosesTheWindow) {
  remote::ui::PantallaVentanas ventanas;
  plat::ScopedService<remote::PantallaFTP> g(ventanas);
  // The texts are given before the toast is shown, and they must be kept until then.
  ventanas.actualizarAviso(QStringLiteral("||FTP Subiendo||"), QStringLiteral("Subiendo 1 de 3"),
                           QStringLiteral("Subiendo a.rar"));
  ventanas.mostrarAviso();
  ASSERT_NE(ventanas.aviso(), nullptr);
  EXPECT_TRUE(ventanas.aviso()->isVisible());
  EXPECT_EQ(ventanas.aviso()->windowTitle(), QStringLiteral("||FTP Subiendo||"));
  EXPECT_EQ(ventanas.aviso()->findChild<QLabel*>(QStringLiteral("LblTitulo"))->text(), QStringLiteral("Subiendo 1 de 3"));
  EXPECT_EQ(ventanas.aviso()->findChild<QLabel*>(QStringLiteral("LblInfo"))->text(), QStringLiteral("Subiendo a.rar"));
  // 4 GiB in all and 1 GiB done. The total does not fit the 32-bit range of a progress bar, so it
  // must be scaled; a quarter done means that value times 4 equals the maximum.
  ventanas.progresoAviso(Q_INT64_C(4) << 30, Q_INT64_C(1) << 30);
  const auto* pb = ventanas.aviso()->findChild<QProgressBar*>(QStringLiteral("pb"));
  EXPECT_EQ(pb->value() * 4, pb->maximum());
  ventanas.cerrarAviso();
  // The toast is deleted later, through an event, and no event loop runs here, so the event is
  // delivered by hand before the pointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(ventanas.aviso(), nullptr);
  // An empty job opens the FTP window; the end of a job closes it.
  bool fallo = false;
  QString carpeta = dir.file(QStringLiteral("x/"));
  remote::EjecutarFTP(QString(), fallo, carpeta);
  ASSERT_NE(ventanas.ventana(), nullptr);
  EXPECT_TRUE(ventanas.ventana()->isVisible());
  ventanas.cerrarVentanaFTP();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(ventanas.ventana(), nullptr);
}

// The client's message window takes the server's reply in lblArchivo and is
// never shown.
TEST_F(VentanaFtp, TheMessageWindowTakesTheReplyWithoutShowing) {
  remote::ui::PantallaVentanas ventanas;
  // The message window is built by the first reply, not along with the object.
  EXPECT_EQ(ventanas.mensajes(), nullptr);
  ventanas.respuestaServidor(QStringLiteral("530 Login incorrect.\r\n"));
  ASSERT_NE(ventanas.mensajes(), nullptr);
  EXPECT_FALSE(ventanas.mensajes()->isVisible());
  EXPECT_EQ(ventanas.mensajes()->findChild<QLabel*>(QStringLiteral("lblArchivo"))->text(),
            QStringLiteral("530 Login incorrect.\r\n"));
  EXPECT_EQ(ventanas.mensajes()->size(), QSize(439, 140));
}

// The program installs the windows only where it has a display: without
// one the toast and the FTP window stay unbuilt.
TEST_F(VentanaFtp, TheProgramInstallsItsFtpWindowsOnlyWithADisplay) {
  for (const bool conVentanas : {true, false}) {
    // Destroyed at the end of each pass, so the pass without a display does not find the windows
    // of the one before.
    remote::ui::PantallaDelPrograma programa(conVentanas);
    remote::PantallaFTP& p = remote::Pantalla();
    EXPECT_EQ(dynamic_cast<remote::ui::PantallaVentanas*>(&p) != nullptr, conVentanas);
    p.actualizarAviso(QStringLiteral("c"), QStringLiteral("t"), QStringLiteral("i"));
    p.mostrarAviso();
    bool avisoVisible = false;
    // The interface gives no access to the toast, so it is looked for by name among the program's
    // top-level windows, which also works when it was never built.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String("FrmNotificacionRecepcioon") && w->isVisible()) avisoVisible = true;
    EXPECT_EQ(avisoVisible, conVentanas);
  }
}
