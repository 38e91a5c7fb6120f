#pragma once
// Looking at windows: with ZQ_CAPTURAS naming a folder, a test saves what a
// window shows there as PNG files (without it nothing is written); and the
// texts a window cuts, found by measuring each control's text in its font.

#include "session/ui/estilo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include <algorithm>

namespace testsupport {

// Saves <folder>/<name>.png as the window shows now.
inline void Capturar(QWidget& ventana, const QString& nombre) {
  const QString carpeta = qEnvironmentVariable("ZQ_CAPTURAS");
  if (carpeta.isEmpty()) return;
  QDir().mkpath(carpeta);
  ventana.grab().save(carpeta + u'/' + nombre + QStringLiteral(".png"));
}

// Saves <folder>/<name>_9.png and <name>_11.png, the window laid out again
// at each font size; the application's font is put back afterwards.
inline void CapturarEnTamanos(QWidget& ventana, const QString& nombre) {
  if (qEnvironmentVariable("ZQ_CAPTURAS").isEmpty()) return;
  const QFont original = QApplication::font();
  for (int puntos : {9, 11}) {
    QFont f = original;
    f.setPointSize(puntos);
    QApplication::setFont(f);
    for (QWidget* h : ventana.findChildren<QWidget*>()) h->setFont(f);
    ventana.setFont(f);
    ventana.show();
    ventana.adjustSize();
    QApplication::processEvents();
    Capturar(ventana, QStringLiteral("%1_%2").arg(nombre).arg(puntos));
  }
  QApplication::setFont(original);
}

// What a control shows, too wide or too tall for it.
inline QStringList TextosCortados(QWidget& ventana) {
  QStringList cortados;
  for (QWidget* w : ventana.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&ventana) || w->objectName().startsWith(QLatin1String("qt_"))) continue;
    const QFontMetrics fm(w->font());
    if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty() && l->pixmap().isNull()) {
      const QRect r = l->contentsRect();
      const int margen = 2 * l->margin() + std::max(0, l->indent());
      if (l->wordWrap()) {
        if (l->heightForWidth(l->width()) > l->height() + 1) cortados << l->objectName() + ": " + l->text();
      } else {
        // The width the text advances, the height its ink takes.
        const QSize necesario(fm.size(0, l->text()).width(), fm.tightBoundingRect(l->text()).height());
        if (necesario.width() + margen > r.width() || necesario.height() > r.height())
          cortados << l->objectName() +
                          QStringLiteral(" (%1x%2 en %3x%4): ")
                              .arg(necesario.width() + margen)
                              .arg(necesario.height())
                              .arg(r.width())
                              .arg(r.height()) +
                          l->text();
      }
    } else if (auto* b = qobject_cast<QPushButton*>(w); b && !b->text().isEmpty()) {
      QStyleOptionButton op;
      op.initFrom(b);
      op.text = b->text();
      const QSize contenido = fm.size(Qt::TextShowMnemonic, b->text());
      const QSize necesario = b->style()->sizeFromContents(QStyle::CT_PushButton, &op, contenido, b);
      // The style's own padding may be given up; the text itself must fit
      // inside the focus frame, with air on each side.
      if (contenido.width() + session::kRellenoFocoBoton > b->width() || contenido.height() > b->height())
        cortados << b->objectName() +
                        QStringLiteral(" (%1 en %2, con relleno %3): ")
                            .arg(contenido.width())
                            .arg(b->width())
                            .arg(necesario.width()) +
                        b->text();
    } else if (auto* e = qobject_cast<QLineEdit*>(w); e && !e->text().isEmpty()) {
      const int ancho = e->echoMode() == QLineEdit::Normal ? fm.horizontalAdvance(e->text()) : 0;
      if (fm.height() > e->height()) cortados << e->objectName() + QStringLiteral(" (alto)");
      if (ancho + 6 > e->width() && e->cursorPosition() != 0)
        cortados << e->objectName() + QStringLiteral(" (muestra el final): ") + e->text();
    }
  }
  return cortados;
}

}  // namespace testsupport
