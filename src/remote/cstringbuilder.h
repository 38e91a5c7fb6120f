#pragma once
// cStringBuilder: a long text built from many small pieces without copying
// the whole text at every step. The buffer is kept larger than the text and
// grows by whole chunks; positions and sizes are in UTF-16 code units, as
// the suite's scripts count characters.
//
// Insert and Remove out of range raise error 9 (plat::VbException) and
// change nothing. A chunk size below 1 is refused (it would never grow).

#include <QString>

namespace remote {

class cStringBuilder {
 public:
  int Length() const { return length_; }
  int Capacity() const { return static_cast<int>(buffer_.size()); }
  int ChunkSize() const { return chunk_; }
  // Returns false and keeps the old size for a value below 1.
  bool SetChunkSize(int iChunkSize);

  QString toString() const { return buffer_.left(length_); }
  void SetTheString(const QString& sThis);
  void Clear();

  void Append(const QString& sThis);
  void AppendByVal(QString sThis) { Append(sThis); }
  void AppendNL(const QString& sThis);
  void Insert(int iIndex, const QString& sThis);
  void InsertByVal(int iIndex, QString sThis) { Insert(iIndex, sThis); }
  void Remove(int iIndex, int lLen);
  // 1-based position of sToFind in the text built, from lStartIndex (1-based;
  // 0 or less: from the start); compare 1 ignores case. 0 when not found.
  int Find(const QString& sToFind, int lStartIndex = 0, int compare = 0) const;
  void HeapMinimize();

 private:
  void growTo(qsizetype n);

  QString buffer_;
  int length_ = 0;
  int chunk_ = 8192;
};

}  // namespace remote
