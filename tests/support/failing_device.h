#pragma once
// A device that takes (or gives) the first N bytes and then fails, as a full
// disk or a dropped connection does half-way through a copy. Writes past the
// limit write what still fits and then return -1 with an error string; reads
// give the first N bytes of the content and then fail.
//
//   FailingDevice disco(1024);          // accepts 1 KiB, then fails
//   disco.open(QIODevice::WriteOnly);

#include <QByteArray>
#include <QIODevice>

class FailingDevice final : public QIODevice {
 public:
  explicit FailingDevice(qint64 limit, QByteArray content = {}) : limit_(limit), content_(std::move(content)) {}

  // What was written before the failure.
  const QByteArray& written() const { return written_; }
  bool failed() const { return failed_; }
  bool isSequential() const override { return true; }

 protected:
  qint64 writeData(const char* data, qint64 len) override {
    const qint64 room = limit_ - static_cast<qint64>(written_.size());
    if (room <= 0) return fail("write");
    const qint64 n = qMin(room, len);
    written_.append(data, n);
    return n;
  }
  qint64 readData(char* data, qint64 maxlen) override {
    const qint64 available = qMin<qint64>(limit_, content_.size()) - readPos_;
    if (available <= 0) return readPos_ >= content_.size() ? 0 : fail("read");
    const qint64 n = qMin(available, maxlen);
    memcpy(data, content_.constData() + readPos_, static_cast<size_t>(n));
    readPos_ += n;
    return n;
  }

 private:
  qint64 fail(const char* what) {
    failed_ = true;
    setErrorString(QStringLiteral("device failed on %1 after %2 bytes").arg(QLatin1String(what)).arg(limit_));
    return -1;
  }

  qint64 limit_;
  QByteArray content_;
  QByteArray written_;
  qint64 readPos_ = 0;
  bool failed_ = false;
};
