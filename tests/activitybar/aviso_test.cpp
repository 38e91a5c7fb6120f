// The attention mark under its other name, "Aviso", as the suite's forms
// call it: late-bound by name through the meta-object, with and without a
// colour, and painted on the item like the attention mark.

#include "activitybar/ui/utildock.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace activitybar;

namespace {

constexpr int kVerde = RGB(0, 200, 0);

class Aviso : public ::testing::Test {
 protected:
  void SetUp() override {
    bar_.resize(640, 66);
    bar_.InitProperties();
  }
  bool PorNombre(const char* metodo, const QString& tag) {
    bool r = false;
    EXPECT_TRUE(QMetaObject::invokeMethod(&bar_, metodo, Q_RETURN_ARG(bool, r), Q_ARG(QString, tag))) << metodo;
    return r;
  }
  const Item& DeTag(const QString& tag) const { return bar_.dock().item(bar_.dock().IndexOfKey(tag)); }
  // Pixels of one exact colour inside an item's cell.
  int Pixeles(const QString& tag, Color c) {
    const QImage img = bar_.grab().toImage();
    const QRect r = bar_.itemRect(bar_.dock().IndexOfKey(tag)).intersected(img.rect());
    const QRgb buscado = qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if ((img.pixel(x, y) & 0xFFFFFF) == (buscado & 0xFFFFFF)) ++n;
    return n;
  }
  UtilDock bar_;
};

TEST_F(Aviso, ByNameSetsAndReadsTheAttentionMarkWithoutRegardToCase) {
  ASSERT_TRUE(QMetaObject::invokeMethod(&bar_, "SetItemAviso", Q_ARG(QString, QStringLiteral("borrar")), Q_ARG(bool, true)));
  EXPECT_TRUE(DeTag(QStringLiteral("BORRAR")).attention);
  EXPECT_EQ(DeTag(QStringLiteral("BORRAR")).attentionColor, kAttentionDefault);
  EXPECT_TRUE(PorNombre("ItemAviso", QStringLiteral("BORRAR")));
  EXPECT_TRUE(PorNombre("ItemAttention", QStringLiteral("Borrar")));
  // The other items keep theirs.
  EXPECT_FALSE(PorNombre("ItemAviso", QStringLiteral("GRABAR")));

  // A colour sticks; -1 keeps the colour there was; switching off keeps it too.
  ASSERT_TRUE(QMetaObject::invokeMethod(&bar_, "SetItemAviso", Q_ARG(QString, QStringLiteral("BORRAR")), Q_ARG(bool, true),
                                        Q_ARG(int, kVerde)));
  EXPECT_EQ(DeTag(QStringLiteral("BORRAR")).attentionColor, kVerde);
  bar_.SetItemAviso(QStringLiteral("BORRAR"), true, -1);
  EXPECT_EQ(DeTag(QStringLiteral("BORRAR")).attentionColor, kVerde);
  bar_.SetItemAviso(QStringLiteral("BORRAR"), false);
  EXPECT_FALSE(bar_.ItemAviso(QStringLiteral("BORRAR")));
  EXPECT_FALSE(bar_.ItemAttention(QStringLiteral("BORRAR")));
  EXPECT_EQ(DeTag(QStringLiteral("BORRAR")).attentionColor, kVerde);

  // Either name switches what the other reads.
  bar_.SetItemAttention(QStringLiteral("GRABAR"), true);
  EXPECT_TRUE(bar_.ItemAviso(QStringLiteral("GRABAR")));
}

TEST_F(Aviso, AnItemThatIsNotThereReadsFalseAndChangesNothing) {
  const int n = bar_.dock().count();
  bar_.SetItemAviso(QStringLiteral("NO-EXISTE"), true, kVerde);
  bar_.SetItemAviso(QString(), true);
  EXPECT_FALSE(bar_.ItemAviso(QStringLiteral("NO-EXISTE")));
  EXPECT_EQ(bar_.dock().count(), n);
  for (int i = 0; i < n; ++i) EXPECT_FALSE(bar_.dock().item(i).attention) << i;
}

TEST_F(Aviso, TheMarkIsPaintedInItsColourOnlyWhileOn) {
  bar_.show();
  EXPECT_EQ(Pixeles(QStringLiteral("BORRAR"), kVerde), 0);
  bar_.SetItemAviso(QStringLiteral("BORRAR"), true, kVerde);
  EXPECT_GT(Pixeles(QStringLiteral("BORRAR"), kVerde), 0);
  EXPECT_EQ(Pixeles(QStringLiteral("GRABAR"), kVerde), 0);
  bar_.SetItemAviso(QStringLiteral("BORRAR"), false);
  EXPECT_EQ(Pixeles(QStringLiteral("BORRAR"), kVerde), 0);
}

}  // namespace
