#pragma once
// Acting on a lookup window while the lookup shows it modally.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace lookuptest {

// Runs `f` on the modal window of type W once it shows; a window that never
// shows fails the test instead of hanging it.
template <class W>
inline void AlMostrar(std::function<void(W&)> f) {
  // Loading lets pending events run, so the window is awaited, not assumed.
  auto* t = new QTimer;
  auto intentos = std::make_shared<int>(0);
  t->setInterval(5);
  QObject::connect(t, &QTimer::timeout, [t, f, intentos] {
    auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
    if (!w || !w->isVisible()) {
      if (++*intentos < 1000) return;
      ADD_FAILURE() << "no modal lookup window";
      t->stop();
      t->deleteLater();
      return;
    }
    t->stop();
    t->deleteLater();
    f(*w);
    if (w->isVisible()) {
      ADD_FAILURE() << "the window did not end the lookup";
      w->hide();
    }
  });
  t->start();
}

}  // namespace lookuptest
