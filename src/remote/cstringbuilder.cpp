/*
 * Keeps the text at the front of a space-padded buffer whose size is the capacity; length_ marks
 * where the text ends, and whatever lies beyond it is filler. The editing methods call growTo
 * before they write and adjust length_ afterwards, so readers must stop at length_.
 */
#include "remote/cstringbuilder.h"

#include "platform/vberror.h"

namespace remote {
namespace {

[[noreturn]] void subscriptOutOfRange() { throw plat::VbException(9, QStringLiteral("Subscript out of range")); }

}  // namespace

bool cStringBuilder::SetChunkSize(int iChunkSize) {
  if (iChunkSize < 1) return false;
  chunk_ = iChunkSize;
  return true;
}

void cStringBuilder::growTo(qsizetype n) {
  const qsizetype cap = buffer_.size();
  if (n <= cap) return;
  // Rounds up to whole chunks: from an empty buffer, n = 10000 with chunks of 8192 adds 2, giving
  // 16384.
  const qsizetype chunks = (n - cap + chunk_ - 1) / chunk_;
  buffer_.append(QString(chunks * chunk_, QLatin1Char(' ')));
}

void cStringBuilder::SetTheString(const QString& sThis) {
  if (sThis.isEmpty()) {
    Clear();
    return;
  }
  growTo(sThis.size());
  buffer_.replace(0, sThis.size(), sThis);
  length_ = static_cast<int>(sThis.size());
}

void cStringBuilder::Clear() {
  buffer_.clear();
  buffer_.squeeze();
  length_ = 0;
}

void cStringBuilder::Append(const QString& sThis) {
  if (sThis.isEmpty()) return;
  growTo(length_ + sThis.size());
  buffer_.replace(length_, sThis.size(), sThis);
  length_ += static_cast<int>(sThis.size());
}

void cStringBuilder::AppendNL(const QString& sThis) {
  Append(sThis);
  Append(QStringLiteral("\r\n"));
}

void cStringBuilder::Insert(int iIndex, const QString& sThis) {
  if (iIndex < 0 || iIndex > length_) subscriptOutOfRange();
  if (sThis.isEmpty()) return;
  const qsizetype n = sThis.size();
  growTo(length_ + n);
  // The pointer is taken after growTo, which may move the buffer. The tail is copied from its end
  // because source and destination overlap.
  QChar* d = buffer_.data();
  std::copy_backward(d + iIndex, d + length_, d + length_ + n);
  std::copy(sThis.constData(), sThis.constData() + n, d + iIndex);
  length_ += static_cast<int>(n);
}

void cStringBuilder::Remove(int iIndex, int lLen) {
  // The sum is made in 64 bits so that two large arguments cannot wrap past the check.
  if (iIndex < 0 || lLen < 0 || static_cast<qint64>(iIndex) + lLen > length_) subscriptOutOfRange();
  QChar* d = buffer_.data();
  std::copy(d + iIndex + lLen, d + length_, d + iIndex);
  length_ -= lLen;
}

int cStringBuilder::Find(const QString& sToFind, int lStartIndex, int compare) const {
  const int from = lStartIndex <= 0 ? 0 : lStartIndex - 1;
  // A start past the last character finds nothing, not even the empty text.
  if (from >= length_) return 0;
  // Limits the search to the text, or spaces in the filler could match.
  const QStringView built = QStringView(buffer_).left(length_);
  const qsizetype at = built.indexOf(sToFind, from, compare == 1 ? Qt::CaseInsensitive : Qt::CaseSensitive);
  return at < 0 ? 0 : static_cast<int>(at) + 1;
}

void cStringBuilder::HeapMinimize() {
  qsizetype cap = buffer_.size();
  // Leaves at most one chunk spare: capacity 24576 with length 5000 drops to 16384, then to 8192.
  if (cap - length_ <= chunk_) return;
  while (cap - length_ > chunk_) cap -= chunk_;
  buffer_.truncate(cap);
  buffer_.squeeze();
}

}  // namespace remote
