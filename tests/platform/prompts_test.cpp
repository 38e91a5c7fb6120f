#include "platform/prompts.h"
#include "support/scripted_prompter.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFile>

using namespace plat;

TEST(Prompts, SafeDefaults) {
  struct Case { int style; int answer; };
  const Case cases[] = {
      {vbOKOnly, vbOK},
      {vbOKCancel | vbQuestion, vbCancel},
      {vbAbortRetryIgnore | vbCritical, vbAbort},
      {vbYesNoCancel, vbCancel},
      {vbYesNo | vbDefaultButton2, vbNo},
      {vbRetryCancel, vbCancel},
  };
  for (const auto& c : cases) EXPECT_EQ(safeDefaultAnswer(c.style), c.answer) << c.style;
}

TEST(Prompts, ScriptedAnswersInOrderAndRecordsWhatWasAsked) {
  ScopedScriptedPrompter s;
  s->queueAnswer(vbRetry);
  s->queueInput(QStringLiteral("typed"));
  EXPECT_EQ(MsgBox("one", vbAbortRetryIgnore, "T"), vbRetry);
  EXPECT_EQ(InputBox("two"), "typed");
  // Nothing queued: the safe default, marked unexpected.
  EXPECT_EQ(MsgBox("three", vbYesNo), vbNo);
  EXPECT_EQ(InputBox("four"), QString());
  ASSERT_EQ(s->asked().size(), 4u);
  EXPECT_EQ(s->asked()[0].text, "one");
  EXPECT_EQ(s->asked()[0].title, "T");
  EXPECT_EQ(s->unexpected(), 2);
}

TEST(Prompts, ScriptedDialogActsOnTheOpenWindow) {
  ScopedScriptedPrompter s;
  QDialog d;
  d.setObjectName("frmPrueba");
  s->queueDialog([](QDialog& dlg) {
    EXPECT_TRUE(dlg.isVisible());
    return 7;
  });
  EXPECT_EQ(prompter().runDialog(d, 0, QString()), 7);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(s->asked().back().dialogName, "frmPrueba");
}

TEST(Prompts, UnattendedLogsAndNeverWaits) {
  testsupport::TempDir tmp;
  const QString log = tmp.file("QXERR.LOG");
  UnattendedPrompter p(log);
  EXPECT_EQ(p.messageBox("¿Reintentar la conexión?", vbYesNo | vbQuestion, "Aviso"), vbNo);
  EXPECT_EQ(p.inputBox("Clave", "Acceso", "x"), std::nullopt);
  QDialog d;
  d.setObjectName("frmReconectar");
  EXPECT_EQ(p.runDialog(d, 2, QString()), 2);
  QFile f(log);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  EXPECT_TRUE(text.contains("Aviso: \xBFReintentar la conexi\xF3n? -> 7\r\n"));
  EXPECT_TRUE(text.contains("Acceso: Clave -> cancelado"));
  EXPECT_TRUE(text.contains("frmReconectar"));
}

TEST(Prompts, UnattendedLogKeepsPercentTextAsWritten) {
  testsupport::TempDir tmp;
  const QString log = tmp.file("QXERR.LOG");
  UnattendedPrompter p(log);
  p.messageBox("Avance 50%1 del lote", vbOKOnly, "Aviso");
  QDialog d;
  d.setObjectName("frmCopia");
  d.setWindowTitle("Copia %2");
  p.runDialog(d, 1, QString());
  QFile f(log);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  EXPECT_TRUE(text.contains("Aviso: Avance 50%1 del lote -> 1\r\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("ventana frmCopia (Copia %2) -> 1\r\n")) << text.toStdString();
}

TEST(Prompts, OffscreenDefaultsToUnattended) {
  // The test main runs on the offscreen platform: no person to answer.
  EXPECT_FALSE(Service<Prompter>::replaced());
  EXPECT_TRUE(prompter().unattended());
  EXPECT_NE(dynamic_cast<UnattendedPrompter*>(&prompter()), nullptr);
}
