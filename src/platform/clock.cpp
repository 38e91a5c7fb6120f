/*
 * Supplies the default Clock service as one object built on first use, whose millisecond count
 * starts from that moment, not from program start.
 */
#include "platform/clock.h"

#include <QElapsedTimer>

namespace plat {
namespace {

class SystemClock final : public Clock {
 public:
  SystemClock() { timer_.start(); }
  QDateTime now() const override { return QDateTime::currentDateTime(); }
  qint64 monotonicMs() const override { return timer_.elapsed(); }

 private:
  QElapsedTimer timer_;
};

}  // namespace

template <>
Clock& DefaultService<Clock>::get() {
  static SystemClock c;
  return c;
}

}  // namespace plat
