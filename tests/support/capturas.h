#pragma once
// Screenshots of windows for looking at them: with ZQ_CAPTURAS naming a
// folder, a test saves what a window shows there as PNG files; without it
// nothing is written. Run a suite under Xvfb (or offscreen) with it set and
// open the images to check that no text is cut.

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QWidget>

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

}  // namespace testsupport
