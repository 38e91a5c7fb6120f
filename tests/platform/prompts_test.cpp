/*
 * Checks the ways a question to the operator gets answered: from a scripted queue, by the
 * unattended prompter, which logs and takes a safe default, and by real Qt boxes. A real box
 * blocks inside messageBox or inputBox, so those tests set a zero-delay timer first; its lambda
 * runs within the box's own event loop, inspects the box, stores what it saw in captured locals
 * and closes it. The checks on those locals come after the blocking call returns. The scripted
 * prompter and the manual clock are in force only while their scoped objects live.
 */
#include "platform/prompts.h"
#include "support/scripted_prompter.h"

#include "platform/ui/qtprompter.h"
#include "platform/ui/traducciones.h"
#include "support/capturas.h"
#include "support/manual_clock.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <QFile>

using namespace plat;

TEST(Prompts, SafeDefaults) {
  struct Case {
    int style;
    int answer;
  };
  // Cancel is chosen wherever the box has it, otherwise the answer that stops: Abort, No, or the
  // only button. Icon and default-button flags added to the style must not disturb the choice.
  const Case cases[] = {
      {vbOKOnly, vbOK},          {vbOKCancel | vbQuestion, vbCancel}, {vbAbortRetryIgnore | vbCritical, vbAbort},
      {vbYesNoCancel, vbCancel}, {vbYesNo | vbDefaultButton2, vbNo},  {vbRetryCancel, vbCancel},
  };
  for (const auto& c : cases) EXPECT_EQ(safeDefaultAnswer(c.style), c.answer) << c.style;
}

TEST(Prompts, ScriptedAnswersInOrderAndRecordsWhatWasAsked) {
  ScopedScriptedPrompter s;
  s->queueAnswer(vbRetry);
  // Answers and typed texts are queued separately, and each call takes the next entry of its own
  // kind.
  s->queueInput(QStringLiteral("typed"));
  EXPECT_EQ(MsgBox("one", vbAbortRetryIgnore, "T"), vbRetry);
  EXPECT_EQ(InputBox("two"), "typed");
  // Nothing queued: the safe default, marked unexpected.
  EXPECT_EQ(MsgBox("three", vbYesNo), vbNo);
  EXPECT_EQ(InputBox("four"), QString());
  // Questions without a queued answer are recorded too: four were asked, and two of them count as
  // unexpected.
  ASSERT_EQ(s->asked().size(), 4u);
  EXPECT_EQ(s->asked()[0].text, "one");
  EXPECT_EQ(s->asked()[0].title, "T");
  EXPECT_EQ(s->unexpected(), 2);
}

TEST(Prompts, ScriptedDialogActsOnTheOpenWindow) {
  ScopedScriptedPrompter s;
  QDialog d;
  d.setObjectName("frmPrueba");
  // The function runs while the dialog is on screen, and what it returns becomes the result of
  // runDialog, which hides the dialog afterwards.
  s->queueDialog([](QDialog& dlg) {
    EXPECT_TRUE(dlg.isVisible());
    return 7;
  });
  EXPECT_EQ(prompter().runDialog(d, 0, QString()), 7);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(s->asked().back().dialogName, "frmPrueba");
}

TEST(Prompts, UnattendedLogsInTheErrorLogsOneFormatAndNeverWaits) {
  testsupport::TempDir tmp;
  // A fixed time makes the log stamp predictable. The expected text shows the month first: 9 March
  // is written 03-09-2026.
  ManualClock clock(QDateTime(QDate(2026, 3, 9), QTime(7, 5, 1)));
  ScopedClock guard(clock);
  const QString log = tmp.file("QXERR.LOG");
  UnattendedPrompter p(log);
  EXPECT_EQ(p.messageBox("¿Reintentar la conexión?\r\nServidor caído", vbYesNo | vbQuestion, "Aviso"), vbNo);
  // No value at all, rather than the suggested "x" or an empty text, tells the caller that nobody
  // answered.
  EXPECT_EQ(p.inputBox("Clave", "Acceso", "x"), std::nullopt);
  QDialog d;
  d.setObjectName("frmReconectar");
  // The percent signs here and in the message below must reach the log as written. Filling a
  // template one argument after another would take them for placeholders.
  d.setWindowTitle("Copia %2");
  EXPECT_EQ(p.runDialog(d, 2, QString()), 2);
  p.messageBox("Avance 50%1 del lote", vbAbortRetryIgnore, "Aviso");
  QFile f(log);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The log holds single-byte accented characters, and each line break in a message becomes two
  // blanks so that an entry stays on one line. The literal is broken after \xED because the hex
  // escape would otherwise take in the following "d".
  EXPECT_EQ(f.readAll(),
            "03-09-2026 07:05:01 Rutina: - desatendido: Aviso Mensaje \xBFReintentar la conexi\xF3n?  Servidor "
            "ca\xED"
            "do Respondio : No\r\n"
            "03-09-2026 07:05:01 Rutina: - desatendido: Acceso Mensaje Clave Respondio : Cancelar\r\n"
            "03-09-2026 07:05:01 Rutina: - desatendido: frmReconectar Mensaje ventana Copia %2 -> 2 Respondio : "
            "Cancelar\r\n"
            "03-09-2026 07:05:01 Rutina: - desatendido: Aviso Mensaje Avance 50%1 del lote Respondio : Abortar\r\n");
}

TEST(Prompts, BoxesShowTheirButtonsInTheSuitesOrder) {
  struct Case {
    int style;
    QStringList captions;
    int pressed;
  } cases[] = {
      {vbAbortRetryIgnore | vbCritical, {"&Anular", "&Reintentar", "&Omitir"}, 1},
      {vbYesNo | vbQuestion, {"&Sí", "&No"}, 0},
      {vbYesNoCancel, {"&Sí", "&No", "Cancelar"}, 2},
      {vbOKCancel, {"Aceptar", "Cancelar"}, 0},
  };
  // Row by row these match the captions in cases, so one index picks both the button to press and
  // the answer expected; the zeros fill the rows with two buttons.
  const int answers[][3] = {{vbAbort, vbRetry, vbIgnore}, {vbYes, vbNo, 0}, {vbYes, vbNo, vbCancel}, {vbOK, vbCancel, 0}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    QtPrompter p;
    QStringList seen;
    // Must be set before messageBox is called, since that call does not return until the box is
    // closed.
    QTimer::singleShot(0, [&] {
      QDialog* box = nullptr;
      (void)QTest::qWaitFor([&] {
        box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        return box && box->isVisible();
      });
      if (!box) return;
      auto buttons = box->findChildren<QPushButton*>();
      // findChildren does not promise the order seen on screen, so the buttons are sorted by their
      // horizontal position in the box.
      std::sort(buttons.begin(), buttons.end(),
                [box](QPushButton* a, QPushButton* b) { return a->mapTo(box, QPoint()).x() < b->mapTo(box, QPoint()).x(); });
      for (QPushButton* b : buttons) seen << b->text();
      for (QPushButton* b : buttons)
        if (b->text() == c.captions[c.pressed]) b->click();
    });
    EXPECT_EQ(p.messageBox("Texto", c.style, "T"), answers[i][c.pressed]) << c.style;
    EXPECT_EQ(seen, c.captions) << c.style;
  }
}

// A box asked for without a parent stands over the window the operator is
// in (centred on it, owned by it), not in the middle of the screen.
TEST(Prompts, RealBoxesStandOverTheActiveWindow) {
  QWidget ventana;
  ventana.setGeometry(40, 60, 700, 500);
  ventana.show();
  QApplication::setActiveWindow(&ventana);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
  QtPrompter p;
  QWidget* padre = nullptr;
  QPoint centro;
  // The same checks run once for the message box and once for the input box.
  for (const bool entrada : {false, true}) {
    padre = nullptr;
    QTimer::singleShot(0, [&] {
      QDialog* box = nullptr;
      (void)QTest::qWaitFor([&] {
        box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        return box && box->isVisible();
      });
      if (!box) return;
      // Read while the box is still open, because the pointer to it cannot be used once the call
      // has returned.
      padre = box->parentWidget();
      centro = box->frameGeometry().center();
      box->reject();
    });
    if (entrada) (void)p.inputBox("Nombre", "T", "x");
    else (void)p.messageBox("Texto", vbOKOnly, "T");
    EXPECT_EQ(padre, &ventana) << entrada;
    // A few pixels are allowed, as halving odd widths and heights rounds the centres differently.
    EXPECT_LE((centro - ventana.frameGeometry().center()).manhattanLength(), 4) << entrada;
  }
}

TEST(Prompts, OffscreenDefaultsToUnattended) {
  // The test main runs on the offscreen platform: no person to answer.
  EXPECT_FALSE(Service<Prompter>::replaced());
  EXPECT_TRUE(prompter().unattended());
  EXPECT_NE(dynamic_cast<UnattendedPrompter*>(&prompter()), nullptr);
}

namespace {

// The box the prompter shows, once it is up.
QDialog* CajaAbierta() {
  QDialog* box = nullptr;
  (void)QTest::qWaitFor([&] {
    box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    return box && box->isVisible();
  });
  return box;
}

// The caption has to match in full, including the ampersand that marks the shortcut letter.
// Returns null if no button has it.
QPushButton* BotonDe(QDialog* box, const QString& titulo) {
  for (QPushButton* b : box->findChildren<QPushButton*>())
    if (b->text() == titulo) return b;
  return nullptr;
}

}  // namespace

// Seventy lines of an error: the box stays inside the screen's area (its
// frame too), the buttons can be seen and clicked, the text scrolls. Esc on
// a box without Cancel answers nothing; the box waits for a button.
TEST(Prompts, ALongMessageStaysOnTheScreenWithItsButtonsInReach) {
  QStringList lineas;
  for (int i = 1; i <= 70; ++i)
    lineas << QStringLiteral("Linea %1: [Microsoft][ODBC SQL Server Driver] No se pudo abrir la base SUCURSAL_%1").arg(i);
  QtPrompter p;
  QRect area, caja;
  QList<QRect> botones;
  bool desplaza = false, siguioAbierta = false;
  QTimer::singleShot(0, [&] {
    QDialog* box = CajaAbierta();
    if (!box) return;
    area = box->screen()->availableGeometry();
    caja = box->frameGeometry();
    testsupport::Capturar(*box, QStringLiteral("caja_70_lineas-%1x%2").arg(area.width()).arg(area.height()));
    // Positions are turned into screen coordinates, since they are compared with the screen's area
    // and not with the box.
    for (QPushButton* b : box->findChildren<QPushButton*>())
      if (b->isVisible()) botones << QRect(b->mapToGlobal(QPoint()), b->size());
    // A visible vertical bar counts only if its maximum is above zero, meaning there is text
    // beyond what is shown.
    for (QScrollBar* s : box->findChildren<QScrollBar*>())
      if (s->orientation() == Qt::Vertical && s->isVisible() && s->maximum() > 0) desplaza = true;
    QTest::keyClick(box, Qt::Key_Escape);
    // Lets a close triggered by Esc take effect first; otherwise the box would still look open.
    QApplication::processEvents();
    siguioAbierta = box->isVisible();
    // If the button is not found the box is rejected, so messageBox returns and the test fails
    // instead of waiting for ever.
    if (QPushButton* b = BotonDe(box, QStringLiteral("&Reintentar"))) b->click();
    else box->reject();
  });
  EXPECT_EQ(p.messageBox(lineas.join(QStringLiteral("\r\n")), vbAbortRetryIgnore | vbCritical, "Error"), vbRetry);
  // Still empty if the box never appeared, in which case the checks below would mean nothing.
  ASSERT_FALSE(area.isEmpty());
  EXPECT_TRUE(area.contains(caja)) << "caja " << caja.x() << "," << caja.y() << " " << caja.width() << "x"
                                   << caja.height() << " en " << area.width() << "x" << area.height();
  ASSERT_EQ(botones.size(), 3);
  for (const QRect& b : botones) EXPECT_TRUE(area.contains(b));
  EXPECT_TRUE(desplaza);
  EXPECT_TRUE(siguioAbierta);
}

// Esc and the window's close answer Cancel where the box has it, else the
// only button; a short text makes a small box, a long line wraps.
TEST(Prompts, EscAnswersTheBoxsCancelAndShortTextsMakeSmallBoxes) {
  // For OKOnly the expected answer is OK, as there is no Cancel to give; the other styles all have
  // one.
  const struct {
    int style;
    int cerrando;
  } casos[] = {{vbYesNoCancel, vbCancel}, {vbOKOnly, vbOK}, {vbOKCancel, vbCancel}, {vbRetryCancel, vbCancel}};
  for (const auto& c : casos) {
    // Each style is tried twice, since the Esc key and the window's close request reach the box by
    // different routes.
    for (const bool cerrar : {false, true}) {
      QtPrompter p;
      QSize tamano;
      QTimer::singleShot(0, [&] {
        QDialog* box = CajaAbierta();
        if (!box) return;
        tamano = box->size();
        if (cerrar) box->close();
        else QTest::keyClick(box, Qt::Key_Escape);
        QApplication::processEvents();
        // Frees the waiting call if the box ignored the request; the answer is then compared as
        // usual.
        if (box->isVisible()) box->reject();
      });
      EXPECT_EQ(p.messageBox("Texto corto", c.style, "T"), c.cerrando) << c.style << " " << cerrar;
      EXPECT_LT(tamano.height(), 200) << c.style;
      EXPECT_LT(tamano.width(), 500) << c.style;
    }
  }
}

// A box asked for while the only window up is a tool window (the connection
// banner at start-up) stands centred over it; with no window at all, centred
// on the screen.
TEST(Prompts, ABoxWithoutAMainWindowStandsOverTheToolWindowOrTheScreen) {
  // In the second round the tool window exists but is never shown, so it must not be picked as the
  // place to stand.
  for (const bool conHerramienta : {true, false}) {
    // Shown as the banner is: a frameless tool window that takes no focus,
    // so no window of the program is active.
    QWidget herramienta(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    herramienta.setAttribute(Qt::WA_ShowWithoutActivating);
    herramienta.setGeometry(250, 150, 300, 120);
    if (conHerramienta) {
      herramienta.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&herramienta));
    }
    // Takes away the active window, which would otherwise be the first choice for placing the box.
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    QtPrompter p;
    QPoint centro;
    QRect area;
    QTimer::singleShot(0, [&] {
      QDialog* box = CajaAbierta();
      if (!box) return;
      centro = box->frameGeometry().center();
      // Taken from the screen the box is on, so the expected centre also holds with several
      // screens.
      area = box->screen()->availableGeometry();
      box->reject();
    });
    (void)p.messageBox("No se pudo iniciar la sesion: usuario o clave incorrectos", vbCritical, "Acceso");
    const QPoint esperado = conHerramienta ? herramienta.frameGeometry().center() : area.center();
    EXPECT_LE((centro - esperado).manhattanLength(), 4) << conHerramienta;
  }
}

// Qt's own texts read in Spanish once the translations are loaded: a text
// box's context menu.
TEST(Prompts, ElMenuDeLasCajasDeTextoEstaEnEspanol) {
  ASSERT_TRUE(InstalarTraduccionesQt()) << "qt6-translations-l10n no instalado";
  // Installing a second time must succeed as well, so callers need not keep track of whether it
  // was done.
  EXPECT_TRUE(InstalarTraduccionesQt());
  QLineEdit caja(QStringLiteral("texto"));
  // Qt hands ownership of this menu to the caller, hence the unique_ptr.
  std::unique_ptr<QMenu> menu(caja.createStandardContextMenu());
  QStringList textos;
  // An action's text may carry its shortcut after a tab and an ampersand before the access letter;
  // both are removed so that only the words are compared.
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) textos << a->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
  // The first and last entries are checked by position, the ones between only for being present.
  EXPECT_EQ(textos.first(), QStringLiteral("Deshacer"));
  EXPECT_EQ(textos.last(), QStringLiteral("Seleccionar todo"));
  for (const char* t : {"Cortar", "Copiar", "Pegar"}) EXPECT_TRUE(textos.contains(QString::fromUtf8(t))) << t;
}
