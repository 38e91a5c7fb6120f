// The lookup text box as a user drives it: typing, the list, Enter, Esc,
// the images, direct creation and the date calendar.
#include "banco_busqueda.h"

#include "lookupbox/ui/busquedacodigo.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "support/qt_print.h"

namespace lookupboxtest {
namespace {

using lookupbox::BusquedaCodigo;

class Caja : public BancoBusqueda {
 protected:
  void SetUp() override {
    BancoBusqueda::SetUp();
    if (HasFatalFailure()) return;
    // Captures are taken at the font size ZQ_CAPTURAS_PUNTOS gives.
    fuenteOriginal = QApplication::font();
    if (const int puntos = qEnvironmentVariableIntValue("ZQ_CAPTURAS_PUNTOS"); puntos > 0) {
      QFont f = fuenteOriginal;
      f.setPointSize(puntos);
      QApplication::setFont(f);
    }
    caja.emplace();
    caja->resize(262, 252);
    caja->setGConnString(Cadena());
    caja->setUsuario(QStringLiteral("ana"));
    caja->show();
    espia.emplace(&*caja, &BusquedaCodigo::CodigoElegido);
  }
  void TearDown() override {
    espia.reset();
    caja.reset();
    QApplication::setFont(fuenteOriginal);
    BancoBusqueda::TearDown();
  }
  template <class T>
  T* Hijo(const char* nombre) {
    T* w = caja->findChild<T*>(QString::fromUtf8(nombre));
    EXPECT_NE(w, nullptr) << nombre;
    return w;
  }
  bool Prepara(const QString& tabla) {
    QString tb = tabla;
    return caja->BusquedaDisponible(tb);
  }
  // Captures the box to a PNG when ZQ_CAPTURAS names a folder.
  void Captura(const QString& nombre) {
    const QString carpeta = qEnvironmentVariable("ZQ_CAPTURAS");
    if (carpeta.isEmpty()) return;
    QDir().mkpath(carpeta);
    const QString puntos = qEnvironmentVariable("ZQ_CAPTURAS_PUNTOS", QStringLiteral("def"));
    caja->grab().save(QDir(carpeta).filePath(nombre + QStringLiteral("_") + puntos + QStringLiteral(".png")));
  }

  QFont fuenteOriginal;
  std::optional<BusquedaCodigo> caja;
  std::optional<QSignalSpy> espia;
};

TEST_F(Caja, TypingSearchesAndTheListConfirmsTheKey) {
  Ejecuta(sesiontest::kBase,
          QStringLiteral("INSERT INTO VT_CLIENTES VALUES ('CLIENTE-0000000000000042', 'Pascual Cano', 0, NULL)"));
  caja->setUsuario(QStringLiteral("libre"));
  EXPECT_TRUE(Prepara(QStringLiteral("VT_CLIENTES")));
  auto* txt = Hijo<QLineEdit>("TxtBusqueda");
  auto* lista = Hijo<QListWidget>("LstBusqueda");
  EXPECT_TRUE(Hijo<QToolButton>("imgMas")->isHidden());
  QTest::keyClicks(txt, QStringLiteral("pa ca"));
  EXPECT_EQ(caja->TextoIngresado(), "pa ca");
  EXPECT_EQ(caja->CodigoNoConfirmado(), "pa ca");
  ASSERT_EQ(lista->count(), 3);
  Captura(QStringLiteral("busqueda_texto"));

  // Down moves to the list and shows the first row's description, without a new search.
  QTest::keyClick(txt, Qt::Key_Down);
  EXPECT_EQ(lista->currentRow(), 0);
  EXPECT_EQ(txt->text(), "Pablo Castro");
  EXPECT_EQ(lista->count(), 3);
  // The next typed change searches again.
  txt->setText(QStringLiteral("pas"));
  EXPECT_EQ(lista->count(), 1);
  // A key longer than 15 characters is confirmed whole.
  lista->setCurrentRow(0);
  QTest::keyClick(lista, Qt::Key_Return);
  ASSERT_EQ(espia->count(), 1);
  EXPECT_EQ(caja->codigo(), "CLIENTE-0000000000000042");
}

TEST_F(Caja, EnterConfirmsTheTextOrOffersCreation) {
  EXPECT_TRUE(Prepara(QStringLiteral("V_TA_Rubros")));
  auto* txt = Hijo<QLineEdit>("TxtBusqueda");
  EXPECT_FALSE(Hijo<QToolButton>("imgMas")->isHidden());
  QTest::keyClicks(txt, QStringLiteral("abcd"));
  QTest::keyClick(txt, Qt::Key_Return);
  ASSERT_EQ(espia->count(), 1);
  EXPECT_EQ(caja->codigo(), "abcd");
  EXPECT_EQ(prompts->asked().size(), 0u);

  // Five characters and no match: the question; No confirms the text.
  QTest::keyClicks(txt, QStringLiteral("e"));
  prompts->queueAnswer(plat::vbNo);
  QTest::keyClick(txt, Qt::Key_Return);
  ASSERT_EQ(prompts->asked().size(), 1u);
  EXPECT_EQ(prompts->asked()[0].text, "Rubros\r\nDesea dar de alta un registro nuevo?");
  EXPECT_EQ(prompts->asked()[0].title, "Aviso al operador");
  EXPECT_EQ(prompts->asked()[0].style, plat::vbYesNo);
  EXPECT_EQ(espia->count(), 2);
  EXPECT_EQ(caja->codigo(), "abcde");

  // Yes creates the row and hands its code over.
  prompts->queueAnswer(plat::vbYes);
  QTest::keyClick(txt, Qt::Key_Return);
  EXPECT_EQ(espia->count(), 3);
  EXPECT_EQ(caja->codigo(), "1");
  EXPECT_EQ(txt->text(), "   1");
  EXPECT_EQ(Filas(sesiontest::kBase, QStringLiteral("SELECT IDRubro FROM V_TA_Rubros")).size(), 1);
}

TEST_F(Caja, EscAndTheClearImageConfirmAnEmptyCodeOnce) {
  EXPECT_TRUE(Prepara(QStringLiteral("V_TA_Rubros")));
  auto* txt = Hijo<QLineEdit>("TxtBusqueda");
  QTest::keyClicks(txt, QStringLiteral("xy"));
  QTest::keyClick(txt, Qt::Key_Escape);
  EXPECT_EQ(espia->count(), 1);
  EXPECT_EQ(caja->codigo(), "");
  EXPECT_EQ(txt->text(), "");
  QTest::keyClick(Hijo<QListWidget>("LstBusqueda"), Qt::Key_Escape);
  EXPECT_EQ(espia->count(), 2);
  QTest::keyClicks(txt, QStringLiteral("zz"));
  QTest::mouseClick(Hijo<QToolButton>("ImgX"), Qt::LeftButton);
  EXPECT_EQ(espia->count(), 3);
  EXPECT_EQ(txt->text(), "");
  // The confirm image with no row chosen acts as Enter.
  QTest::keyClicks(txt, QStringLiteral("ok"));
  QTest::mouseClick(Hijo<QToolButton>("IMGOK"), Qt::LeftButton);
  EXPECT_EQ(espia->count(), 4);
  EXPECT_EQ(caja->codigo(), "ok");
  // A list confirmation with no row chosen confirms an empty code, like
  // every other confirmation.
  Hijo<QListWidget>("LstBusqueda")->setCurrentRow(-1);
  caja->ObtieneCodigo(false);
  EXPECT_EQ(espia->count(), 5);
  EXPECT_EQ(caja->codigo(), "");
}

TEST_F(Caja, SwitchedOffLookupsAnswerFalse) {
  Config(sesiontest::kBase, QStringLiteral("DeshabilitaBusquedaCodigo"), QStringLiteral("DATOS"), QStringLiteral("SI"));
  EXPECT_TRUE(Prepara(QStringLiteral("V_TA_Rubros")));  // the switches are read at the first set-up
  EXPECT_TRUE(caja->DeshabilitarBCTodos());
  QString tb = QStringLiteral("TC");
  EXPECT_FALSE(caja->BusquedaDisponible(tb));
  EXPECT_EQ(tb, "TC");
  EXPECT_EQ(caja->Tabla(), "V_TA_Rubros");
  EXPECT_EQ(Hijo<QLineEdit>("TxtBusqueda")->property("Tag").toString(), "TC");
  caja->setDeshabilitarBCTodos(false);
  EXPECT_TRUE(caja->BusquedaDisponible(tb));
  EXPECT_EQ(tb, "TA_COMPROBANTES");
}

TEST_F(Caja, DateModeTypesOverTheMaskAndTheCalendarConfirms) {
  EXPECT_TRUE(Prepara(QStringLiteral("FECHA")));
  auto* txt = Hijo<QLineEdit>("TxtBusqueda");
  auto* calendario = Hijo<QFrame>("Calendar");
  EXPECT_FALSE(calendario->isHidden());
  EXPECT_TRUE(Hijo<QListWidget>("LstBusqueda")->isHidden());
  EXPECT_TRUE(Hijo<QToolButton>("imgMas")->isHidden());
  EXPECT_EQ(txt->maxLength(), 50);
  // Today (17 December 2026) is drawn and pressed.
  EXPECT_EQ(Hijo<QComboBox>("CmbMes")->currentText(), "Diciembre");
  EXPECT_EQ(Hijo<QComboBox>("CmbAño")->currentText(), "2026");
  EXPECT_EQ(Hijo<QComboBox>("CmbAño")->count(), 120);
  EXPECT_TRUE(Hijo<QPushButton>("OptDia_18")->isChecked());
  EXPECT_EQ(Hijo<QPushButton>("OptDia_18")->text(), "17");
  Captura(QStringLiteral("fecha_calendario"));

  txt->setFocus();
  txt->setCursorPosition(0);
  QTest::keyClicks(txt, QStringLiteral("15032026"));
  EXPECT_EQ(txt->text(), "15/03/2026");
  EXPECT_EQ(Hijo<QComboBox>("CmbMes")->currentText(), "Marzo");
  auto* primero = Hijo<QPushButton>("OptDia_0");
  EXPECT_EQ(primero->text(), "1");
  EXPECT_EQ(primero->palette().color(QPalette::ButtonText), QColor(255, 0, 0));
  EXPECT_EQ(Hijo<QPushButton>("OptDia_1")->palette().color(QPalette::ButtonText), QColor(0, 0, 255));
  EXPECT_FALSE(Hijo<QPushButton>("OptDia_31")->isEnabled());
  EXPECT_TRUE(Hijo<QPushButton>("OptDia_14")->isChecked());
  Captura(QStringLiteral("fecha_marzo"));

  // A day click writes the date; Enter in the box confirms it and keeps the calendar.
  QTest::mouseClick(Hijo<QPushButton>("OptDia_4"), Qt::LeftButton);
  EXPECT_EQ(txt->text(), "05/3/2026");
  QTest::keyClick(txt, Qt::Key_Return);
  ASSERT_EQ(espia->count(), 1);
  EXPECT_EQ(caja->codigo(), "05/3/2026");
  EXPECT_FALSE(calendario->isHidden());

  // August through the lists, then a double click confirms and closes.
  auto* mes = Hijo<QComboBox>("CmbMes");
  mes->setCurrentText(QStringLiteral("Agosto"));
  emit mes->activated(mes->currentIndex());
  EXPECT_FALSE(Hijo<QPushButton>("OptDia_5")->isEnabled());
  EXPECT_EQ(Hijo<QPushButton>("OptDia_6")->text(), "1");
  EXPECT_EQ(Hijo<QPushButton>("OptDia_36")->text(), "31");
  QTest::mouseDClick(Hijo<QPushButton>("OptDia_36"), Qt::LeftButton);
  ASSERT_EQ(espia->count(), 2);
  EXPECT_EQ(caja->codigo(), "31/8/2026");
  EXPECT_TRUE(calendario->isHidden());
}

// Enter and the confirm image take a date that exists or nothing: any other
// text, typed over the mask or pasted, is cleared and not confirmed.
TEST_F(Caja, DateModeRefusesTextsThatAreNoDate) {
  EXPECT_TRUE(Prepara(QStringLiteral("FECHA")));
  auto* txt = Hijo<QLineEdit>("TxtBusqueda");
  auto* ok = Hijo<QToolButton>("IMGOK");
  for (const char* malo : {"31/02/2026", "29/02/2025", "99/99/9999", "00/00/", "hola mundo", "1/1/1", "12/13/2026"}) {
    for (const bool conImagen : {false, true}) {
      txt->setText(QString::fromUtf8(malo));  // as pasted
      if (conImagen) QTest::mouseClick(ok, Qt::LeftButton);
      else QTest::keyClick(txt, Qt::Key_Return);
      EXPECT_EQ(espia->count(), 0) << malo << (conImagen ? " (imagen)" : " (Enter)");
      EXPECT_EQ(txt->text().trimmed(), "") << malo;
    }
  }
  txt->setText(QStringLiteral("29/02/2024"));
  QTest::mouseClick(ok, Qt::LeftButton);
  ASSERT_EQ(espia->count(), 1);
  EXPECT_EQ(caja->codigo(), "29/02/2024");
}

TEST_F(Caja, ScreenshotsOfTextModeWithMatches) {
  Ejecuta(sesiontest::kBase,
          QStringLiteral("INSERT INTO V_TA_Rubros VALUES ('   1', 'Frenos'), ('   2', 'Filtros de aire'), "
                         "('   3', 'Lubricantes')"));
  EXPECT_TRUE(Prepara(QStringLiteral("V_TA_Rubros")));
  QTest::keyClicks(Hijo<QLineEdit>("TxtBusqueda"), QStringLiteral("r"));
  EXPECT_EQ(Hijo<QListWidget>("LstBusqueda")->count(), 3);
  Captura(QStringLiteral("texto_rubros"));
}

}  // namespace
}  // namespace lookupboxtest
