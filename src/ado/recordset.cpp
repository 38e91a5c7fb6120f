// ado::Recordset: a static client-side cursor over rows fetched in full,
// with editing written back to the source table.

#include <QRegularExpression>

#include "ado/ado_internal.h"

namespace ado {

using namespace detail;

namespace {

const QString kRsSource = QStringLiteral("ADODB.Recordset");
const QString kFieldSource = QStringLiteral("ADODB.Field");

// The table of a single-table SELECT ("" when the statement reads more than
// one table or is not a plain SELECT).
QString sourceTable(const QString& sql) {
  // The name must be followed by the end of the text, WHERE or ORDER BY, so an alias, a comma list
  // or GROUP BY right after it stops the match there. Up to four dotted parts are accepted,
  // bracketed or plain: "SELECT a FROM dbo.T WHERE id = 1" captures dbo.T. An empty result leaves
  // RecordsetData::table empty, which makes setValue, AddNew and Delete refuse.
  static const QRegularExpression re(
      QStringLiteral(
          R"(^\s*SELECT\s.*?\sFROM\s+((?:\[[^\]]*\]|[\w#@$]+)(?:\s*\.\s*(?:\[[^\]]*\]|[\w#@$]+)){0,3})\s*(?:(?:WITH\s*)?\(\s*NOLOCK\s*\)\s*)?(?:$|WHERE\b|ORDER\s+BY\b))"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  const auto m = re.match(sql);
  if (!m.hasMatch()) return QString();
  // A second FROM (a subquery) or a JOIN anywhere: not one table.
  static const QRegularExpression join(QStringLiteral(R"(\bJOIN\b)"), QRegularExpression::CaseInsensitiveOption);
  // The word counts wherever it stands, inside a WHERE subquery as well; the rows can still be
  // read but not edited.
  if (join.match(sql).hasMatch()) return QString();
  return m.captured(1).trimmed();
}

// Tells locate which columns may appear in a "column = value" test when no key is usable.
// Floating-point values may not compare equal after a round trip, and SQL Server does not accept =
// on its text, ntext and image types.
bool comparable(int type) {
  switch (type) {
    case adSingle:
    case adDouble:
    case adLongVarChar:
    case adLongVarWChar:
    case adLongVarBinary:
    case adBinary:
    case adVarBinary: return false;
    default: return true;
  }
}

// Turns an empty or null value into a null QVariant that still carries the column's type, so the
// parameter is bound with a type even when there is no value.
QVariant forWrite(const QVariant& v, int type) {
  if (!v.isValid() || isNull(v)) return QVariant(metaTypeForAdo(type));
  return v;
}

}  // namespace

// ---- RowStore ----

namespace {

// Big results are stored in 64 KB chunks kept in a small per-thread pool, so
// opening one large recordset after another reuses memory the process
// already has instead of asking the system for fresh pages each time.
constexpr size_t kChunkBytes = 64 * 1024;
constexpr size_t kMaxPooledChunks = 512;  // 32 MB kept at most

// Free list of chunks, each exactly kChunkBytes long and obtained from ::operator new; whatever is
// still on it is released when the thread ends.
struct ChunkPool {
  std::vector<void*> free;
  ~ChunkPool() {
    for (void* p : free) ::operator delete(p);
  }
};
// One list per thread means no locking. A store destroyed on another thread simply hands its
// chunks to that thread's list.
thread_local ChunkPool chunkPool;

void* takeChunk() {
  if (!chunkPool.free.empty()) {
    void* p = chunkPool.free.back();
    chunkPool.free.pop_back();
    return p;
  }
  return ::operator new(kChunkBytes);
}

// Accepts only memory that came from takeChunk: a shorter block put on the list would later be
// handed out as a full 64 KB one.
void giveChunk(void* p) {
  if (chunkPool.free.size() < kMaxPooledChunks) chunkPool.free.push_back(p);
  else ::operator delete(p);
}

}  // namespace

// The size test must stay the same as the one in newBlock, since it decides which blocks are full
// chunks that may go back to the pool. Text blocks can be of either kind within one store, so
// textPooled_ records the kind of each at the same index as text_; the unpooled ones came from
// new[] and need delete[].
RowStore::~RowStore() {
  const bool pooled = blockCells_ * sizeof(Cell) <= kChunkBytes;
  for (Cell* b : blocks_) {
    if (pooled) giveChunk(b);
    else ::operator delete(b);
  }
  for (size_t i = 0; i < text_.size(); ++i) {
    if (textPooled_[i]) giveChunk(text_[i]);
    else delete[] text_[i];
  }
}

// Must cover every member: blockCells_ has to travel with blocks_ and textPooled_ with text_, or
// the destructor would release memory the wrong way.
void RowStore::swap(RowStore& o) noexcept {
  std::swap(cols_, o.cols_);
  std::swap(shift_, o.shift_);
  std::swap(mask_, o.mask_);
  std::swap(blockCells_, o.blockCells_);
  std::swap(lastUsed_, o.lastUsed_);
  std::swap(values_, o.values_);
  blocks_.swap(o.blocks_);
  text_.swap(o.text_);
  textPooled_.swap(o.textPooled_);
  std::swap(textUsed_, o.textUsed_);
  std::swap(textCap_, o.textCap_);
  others_.swap(o.others_);
}

// Swapping with a new store empties this one; the old blocks are released when `fresh` goes out of
// scope, still under their own blockCells_.
void RowStore::reset(int cols) {
  RowStore fresh;
  swap(fresh);
  cols_ = cols;
  // Rows per block: a power of two, at most 4096 cells (64 KB) a block.
  static_assert(sizeof(Cell) == 16, "cells are 16 bytes");
  while (cols > 0 && (qsizetype(2) << shift_) * cols <= qsizetype(kChunkBytes / sizeof(Cell))) ++shift_;
  // With 10 columns a block gets 256 rows, because 512 rows would need 5120 cells and the limit is
  // 4096. The mask is then 255 and blockCells_ 2560. As blockCells_ is a multiple of the column
  // count, a row never straddles two blocks.
  mask_ = (qsizetype(1) << shift_) - 1;
  blockCells_ = size_t(qsizetype(1) << shift_) * size_t(qMax(cols, 1));
}

void RowStore::newBlock() {
  // A block smaller than 64 KB still takes a whole chunk: 2560 cells need 40960 bytes, and the
  // rest stays unused so that all pooled chunks have one size.
  const size_t bytes = blockCells_ * sizeof(Cell);
  // A block is one pooled chunk, except for results wider than 4096 columns.
  blocks_.push_back(static_cast<Cell*>(bytes <= kChunkBytes ? takeChunk() : ::operator new(bytes)));
  lastUsed_ = 0;
}

// Copies `bytes` bytes of text to the character blocks at an offset that is a
// multiple of `align` (1 or 2); returns where they went.
quint64 RowStore::storeText(const void* text, qsizetype bytes, qsizetype align) {
  constexpr qsizetype kChunk = qsizetype(kChunkBytes);
  // Rounds up to the alignment: with 5 bytes used and align 2, (5 + 1) & ~1 gives 6. QString data
  // needs this because decode reads it in place as QChar.
  qsizetype start = (textUsed_ + align - 1) & ~(align - 1);
  // Text is kept contiguous, so what does not fit in the current block goes to a new one and the
  // old tail stays unused. The arithmetic is signed on purpose: rounding up can put start one past
  // textCap_, and the negative remainder then also leads to a new block.
  if (text_.empty() || textCap_ - start < bytes) {
    if (bytes <= kChunk) {
      text_.push_back(static_cast<char*>(takeChunk()));
      textPooled_.push_back(true);
      textCap_ = kChunk;
    } else {
      // A text longer than a chunk gets a block of exactly its own size, which is full at once, so
      // the next non-empty text opens another block.
      text_.push_back(new char[size_t(bytes)]);  // left uninitialised
      textPooled_.push_back(false);
      textCap_ = bytes;
    }
    start = 0;
  }
  // The block index goes in the upper 32 bits and the offset in the lower 32. The offset always
  // fits: it is within 64 KB in a pooled block and 0 in an oversized one.
  const quint64 where = (quint64(text_.size() - 1) << 32) | quint64(start);
  if (bytes > 0) memcpy(text_.back() + start, text, size_t(bytes));
  textUsed_ = start + bytes;
  return where;
}

// Keeps the bytes as UTF-8 and leaves the conversion to decode, so text that is never read is
// never converted.
void RowStore::pushUtf8(const char* text, qsizetype bytes) {
  Cell& c = next();
  if (bytes > qsizetype(0xFFFFFFFFu)) {  // beyond what a cell can say: kept as a QString
    encode(c, QVariant(QString::fromUtf8(text, bytes)));
    return;
  }
  c.tag = kUtf8;
  c.len = quint32(bytes);
  c.u.at = storeText(text, bytes, 1);
}

// Fills a cell according to the value's exact type, with separate tags for int and 64-bit integers
// so that decode returns the type that came in. An invalid QVariant (kEmpty) and a null (kNull)
// stay distinct. Strings go to the character blocks; types without a tag of their own, and strings
// too long for the 32-bit length, go to others_, with their index in the cell.
void RowStore::encode(Cell& c, const QVariant& v) {
  if (!v.isValid()) {
    c.tag = kEmpty;
    return;
  }
  switch (v.metaType().id()) {
    case QMetaType::QString: {
      const QString* s = static_cast<const QString*>(v.constData());
      // A null QString is not treated as a database null here: it is stored as text of length 0
      // and comes back as an empty string.
      if (s->size() <= qsizetype(0xFFFFFFFFu)) {
        c.tag = kText;
        c.len = quint32(s->size());
        c.u.at = storeText(s->constData(), s->size() * qsizetype(sizeof(QChar)), qsizetype(alignof(char16_t)));
        return;
      }
      break;
    }
    case QMetaType::Int:
      c.tag = kInt;
      c.u.i = *static_cast<const int*>(v.constData());
      return;
    case QMetaType::LongLong:
      c.tag = kLongLong;
      c.u.i = *static_cast<const qlonglong*>(v.constData());
      return;
    case QMetaType::Double:
      c.tag = kDouble;
      c.u.d = *static_cast<const double*>(v.constData());
      return;
    case QMetaType::Bool:
      c.tag = kBool;
      c.u.i = *static_cast<const bool*>(v.constData()) ? 1 : 0;
      return;
    case QMetaType::Nullptr: c.tag = kNull; return;
    default:
      if (isNull(v)) {
        c.tag = kNull;
        return;
      }
      break;
  }
  c.tag = kOther;
  c.u.i = qint64(others_.size());
  others_.push_back(v);
}

// Reverses encode and pushUtf8. Strings are built as fresh copies, so a returned value does not
// depend on the store's memory.
QVariant RowStore::decode(const Cell& c) const {
  switch (c.tag) {
    case kNull: return QVariant::fromValue(nullptr);
    case kInt: return QVariant(int(c.u.i));
    case kLongLong: return QVariant(qlonglong(c.u.i));
    case kDouble: return QVariant(c.u.d);
    case kBool: return QVariant(c.u.i != 0);
    case kText:
      // Gives an empty but non-null QString, so that an empty text cannot be mistaken for a null
      // one by QString::isNull.
      if (c.len == 0) return QVariant(QString(QLatin1String("")));
      return QVariant(QString(reinterpret_cast<const QChar*>(textAt(c)), qsizetype(c.len)));
    case kUtf8:
      if (c.len == 0) return QVariant(QString(QLatin1String("")));
      return QVariant(QString::fromUtf8(textAt(c), qsizetype(c.len)));
    case kOther: return others_[size_t(c.u.i)];
    default: return QVariant();
  }
}

// The row must hold at least cols_ values in column order; extra ones are ignored.
void RowStore::appendRow(const std::vector<QVariant>& row) {
  for (int c = 0; c < cols_; ++c) push(row[size_t(c)]);
}

// Moves every later row up by one, then drops one row of cells from the end, so the cost grows
// with the number of rows that follow. Only cells move: they refer to text and others_ by
// position, which stays valid, and the erased row's text keeps its space until the store is
// released.
void RowStore::eraseRow(qsizetype row) {
  const qsizetype n = rows();
  if (row < 0 || row >= n) return;
  for (qsizetype r = row; r + 1 < n; ++r)
    for (int c = 0; c < cols_; ++c) cell(r, c) = cell(r + 1, c);
  for (int c = 0; c < cols_; ++c) {
    --lastUsed_;
    --values_;
    // The last block has just become empty and is given back. The block before it is necessarily
    // full, so lastUsed_ becomes blockCells_, or 0 when no block is left.
    if (lastUsed_ == 0) {
      if (blockCells_ * sizeof(Cell) <= kChunkBytes) giveChunk(blocks_.back());
      else ::operator delete(blocks_.back());
      blocks_.pop_back();
      lastUsed_ = blocks_.empty() ? 0 : blockCells_;
    }
  }
}

// ---- RecordsetData ----

void RecordsetData::setResult(ResultData&& r) {
  // Takes over the columns and rows of a result and puts the cursor on the first row. For an empty
  // result pos is 0 as well, which is why Eof and Bof test rows == 0 separately.
  columns = std::move(r.columns);
  cols = int(columns.size());
  byName.clear();
  byName.reserve(cols);
  for (int i = cols - 1; i >= 0; --i) byName.insert(columns[i].name, i);  // first of a name wins
  data = std::move(r.data);
  rows = data.rows();
  pos = 0;
  currentDeleted = false;
  editMode = adEditNone;
  open = true;
}

// An exact match wins over a case-insensitive one, even one further left: with columns "id" and
// "ID", "ID" gives 1 while "Id" falls through to the scan and gives 0. Returns -1 when nothing
// matches.
int RecordsetData::indexOf(const QString& name) const {
  const auto it = byName.constFind(name);
  if (it != byName.constEnd()) return it.value();
  for (int i = 0; i < cols; ++i)
    if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// ---- Field ----

QString Field::Name() const { return rs_ && index_ >= 0 ? rs_->columns[index_].name : QString(); }

// During an edit the value comes from editRow, so callers see their pending changes; otherwise it
// comes from the stored row at pos. A failed read returns an invalid QVariant and sets lastError,
// while a successful one leaves lastError as it was.
QVariant Field::Value() const {
  RecordsetData* r = rs_;
  if (r == nullptr) return QVariant();
  if (index_ >= 0) {
    if (r->editMode == adEditNone) {
      if (r->pos >= 0 && r->pos < r->rows && !r->currentDeleted) return r->data.at(r->pos, index_);
    } else {
      return r->editRow[size_t(index_)];
    }
  }
  if (index_ < 0) r->lastError = adoError(adErrItemNotFound, kRsSource);
  else if (!r->open) r->lastError = adoError(adErrObjectClosed, kRsSource);
  else r->lastError = adoError(adErrNoCurrentRecord, kFieldSource);
  return QVariant();
}

// Changes only the local edit buffer; nothing reaches the database until Update, which the Move
// methods also call when an edit is pending. Needs an open recordset, a lock type of
// adLockPessimistic or above and a known source table.
bool Field::setValue(const QVariant& value) const {
  RecordsetData* r = rs_;
  if (r == nullptr) return false;
  r->lastError.clear();
  if (index_ < 0) {
    r->lastError = adoError(adErrItemNotFound, kRsSource);
    return false;
  }
  if (!r->open) {
    r->lastError = adoError(adErrObjectClosed, kRsSource);
    return false;
  }
  if (r->lockType < adLockPessimistic || r->table.isEmpty()) {
    r->lastError = adoError(adErrFeatureNotAvailable, kRsSource);
    return false;
  }
  if (r->editMode == adEditNone) {
    if (!r->hasCurrent()) {
      r->lastError = adoError(adErrNoCurrentRecord, kFieldSource);
      return false;
    }
    // The first assignment starts the edit with a copy of the whole current row. The stored row
    // keeps its original values, which locate needs later to find the row in the table.
    r->editRow.resize(size_t(r->cols));
    for (int c = 0; c < r->cols; ++c) r->editRow[size_t(c)] = r->data.at(r->pos, c);
    r->changed.assign(size_t(r->cols), 0);
    r->editMode = adEditInProgress;
  }
  // An invalid QVariant is stored as a null. The column is marked as changed even if the new value
  // equals the old one, so it will be part of the SET list.
  r->editRow[size_t(index_)] = value.isValid() ? value : Null();
  r->changed[size_t(index_)] = 1;
  return true;
}

int Field::Type() const { return rs_ && index_ >= 0 ? rs_->columns[index_].type : adEmpty; }
long Field::DefinedSize() const { return rs_ && index_ >= 0 ? rs_->columns[index_].definedSize : 0; }
int Field::Precision() const { return rs_ && index_ >= 0 ? rs_->columns[index_].precision : 0; }
int Field::NumericScale() const { return rs_ && index_ >= 0 ? rs_->columns[index_].numericScale : 0; }
bool Field::Nullable() const { return rs_ && index_ >= 0 ? rs_->columns[index_].nullable : true; }

// Strings are measured in UTF-16 code units and byte arrays in bytes; other types report the
// column's defined size. Gives -1 for a null and also when Value() fails.
long Field::ActualSize() const {
  const QVariant& v = Value();
  if (!v.isValid() || isNull(v)) return -1;
  switch (v.metaType().id()) {
    case QMetaType::QString: return long(v.toString().size());
    case QMetaType::QByteArray: return long(v.toByteArray().size());
    default: return DefinedSize();
  }
}

// ---- Fields ----

int Fields::Count() const { return rs_ ? rs_->cols : 0; }

// An index out of range still yields a Field, with index -1, so a chained Value() or setValue()
// fails with an error instead of reading outside the row. Item uses rs_ without a test; Recordset
// passes its own data pointer.
Field Fields::Item(int index) const {
  if (index < 0 || index >= rs_->cols) {
    rs_->lastError = adoError(adErrItemNotFound, kRsSource);
    return Field(rs_, -1);
  }
  return Field(rs_, index);
}

Field Fields::Item(const QString& name) const {
  const int i = rs_->indexOf(name);
  if (i < 0) rs_->lastError = adoError(adErrItemNotFound, kRsSource);
  return Field(rs_, i);
}

// ---- Recordset ----

Recordset::Recordset() : d_(std::make_shared<RecordsetData>()) {}

// The pointer must not be null, as the other methods use d_ without testing it.
Recordset Recordset::fromData(std::shared_ptr<RecordsetData> data) {
  Recordset r;
  r.d_ = std::move(data);
  return r;
}

// Runs the source and keeps the first result set. The cursor type is ignored because the rows are
// always fetched in full. Returns true with the recordset still closed when the statement yields
// no result set, so a caller may need to look at State().
bool Recordset::Open(const QString& source, const Connection& connection, int /*cursorType*/, int lockType, long options) {
  d_->lastError.clear();
  if (d_->open) {
    d_->lastError = adoError(adErrObjectOpen, kRsSource);
    return false;
  }
  const auto cd = connection.data();
  if (!cd || !cd->isOpen()) {
    d_->lastError = adoError(adErrInvalidConnection, kRsSource);
    return false;
  }
  // A negative option means plain text, and the no-records flag is masked off before the
  // comparison: 129 (128 + 1) becomes 1, adCmdText. Any kind other than a stored procedure or a
  // table is run as text.
  const long kind = options < 0 ? long(adCmdText) : (options & ~long(adExecuteNoRecords));
  ExecRequest req;
  req.commandType = kind == adCmdStoredProc ? adCmdStoredProc : adCmdText;
  const bool tableOnly = kind == adCmdTable || kind == adCmdTableDirect;
  req.text = tableOnly ? QStringLiteral("SELECT * FROM ") + source : source;
  req.timeout = cd->commandTimeout;
  ExecOutcome out;
  if (!cd->run(req, &out)) {
    d_->lastError = cd->lastError;
    return false;
  }
  if (out.sets.empty()) return true;  // an action statement: the recordset stays closed
  // Everything is prepared in a separate object and then moved into *d_. The object behind d_
  // stays the same, so pointers to it held by Field and Fields remain valid, and a failed run
  // leaves only lastError changed.
  RecordsetData fresh;
  fresh.setResult(std::move(out.sets.front()));
  fresh.lockType = lockType < 0 ? adLockReadOnly : lockType;
  fresh.connection = connection;
  fresh.source = source;
  fresh.table = tableOnly ? source.trimmed() : sourceTable(req.text);
  *d_ = std::move(fresh);
  return true;
}

// Refuses while an edit is pending, so the caller has to choose Update or CancelUpdate first.
// Closing resets the shared data to its defaults, which drops the rows, the source and the
// reference to the connection.
bool Recordset::Close() {
  d_->lastError.clear();
  if (!d_->open) {
    d_->lastError = adoError(adErrObjectClosed, kRsSource);
    return false;
  }
  if (d_->editMode != adEditNone) {
    d_->lastError = adoError(adErrIllegalOperation, kRsSource);
    return false;
  }
  *d_ = RecordsetData();
  return true;
}

int Recordset::State() const { return d_->open ? adStateOpen : adStateClosed; }

namespace {
// Only sets the error; the caller picks what to return for a closed recordset, such as true from
// Eof, which ends a "while not Eof" loop.
bool requireOpen(RecordsetData* d) {
  if (d->open) return true;
  d->lastError = adoError(adErrObjectClosed, kRsSource);
  return false;
}
}  // namespace

bool Recordset::Eof() const {
  if (!requireOpen(d_.get())) return true;
  return d_->rows == 0 || d_->pos >= d_->rows;
}

bool Recordset::Bof() const {
  if (!requireOpen(d_.get())) return true;
  return d_->rows == 0 || d_->pos < 0;
}

long Recordset::RecordCount() const {
  if (!requireOpen(d_.get())) return -1;
  return long(d_->rows);
}

// Counts from 1, while pos counts from 0. Right after a Delete, pos already refers to the row that
// followed, so its number is reported.
long Recordset::AbsolutePosition() const {
  if (!requireOpen(d_.get())) return adPosUnknown;
  if (d_->rows == 0) return adPosUnknown;
  if (d_->pos < 0) return adPosBOF;
  if (d_->pos >= d_->rows) return adPosEOF;
  return long(d_->pos + 1);
}

bool Recordset::setAbsolutePosition(long position) {
  d_->lastError.clear();
  if (!requireOpen(d_.get())) return false;
  if (position < 1 || position > d_->rows) {
    d_->lastError = adoError(adErrInvalidArgument, kRsSource);
    return false;
  }
  if (d_->editMode != adEditNone && !Update()) return false;
  d_->pos = position - 1;
  d_->currentDeleted = false;
  return true;
}

int Recordset::CursorType() const { return adOpenStatic; }
int Recordset::LockType() const { return d_->lockType; }
int Recordset::EditMode() const { return d_->editMode; }

bool Recordset::MoveFirst() {
  d_->lastError.clear();
  if (!requireOpen(d_.get())) return false;
  // Written before the row count is tested, because a pending AddNew on an empty recordset adds
  // the row to move to. If the write fails, the cursor stays where it is.
  if (d_->editMode != adEditNone && !Update()) return false;
  if (d_->rows == 0) {
    d_->lastError = adoError(adErrNoCurrentRecord, kRsSource);
    return false;
  }
  d_->pos = 0;
  d_->currentDeleted = false;
  return true;
}

bool Recordset::MoveLast() {
  d_->lastError.clear();
  if (!requireOpen(d_.get())) return false;
  if (d_->editMode != adEditNone && !Update()) return false;
  if (d_->rows == 0) {
    d_->lastError = adoError(adErrNoCurrentRecord, kRsSource);
    return false;
  }
  // Computed after the pending Update, so a row it has just added counts as the last.
  d_->pos = d_->rows - 1;
  d_->currentDeleted = false;
  return true;
}

// Can step from the last row to pos == rows, the Eof position, but fails when already there. From
// the Bof position, -1, it goes to the first row.
bool Recordset::MoveNext() {
  RecordsetData* d = d_.get();
  if (d->open && d->editMode == adEditNone && !d->currentDeleted && d->pos < d->rows) {
    ++d->pos;  // the common case, kept short
    if (d->lastError.number != 0) d->lastError.clear();
    return true;
  }
  d->lastError.clear();
  if (!requireOpen(d)) return false;
  if (d->editMode != adEditNone && !Update()) return false;
  // If the row at 2 was deleted, the old row 3 now sits at 2; adding 1 would skip it, so clearing
  // the flag is the whole move.
  if (d->currentDeleted) {  // the row after the deleted one is already at pos
    d->currentDeleted = false;
    return true;
  }
  if (d->rows == 0 || d->pos >= d->rows) {
    d->lastError = adoError(adErrNoCurrentRecord, kRsSource);
    return false;
  }
  ++d->pos;
  return true;
}

bool Recordset::MovePrevious() {
  RecordsetData* d = d_.get();
  d->lastError.clear();
  if (!requireOpen(d)) return false;
  if (d->editMode != adEditNone && !Update()) return false;
  // No adjustment is needed after a Delete: pos refers to the following row, so pos - 1 is the row
  // before the deleted one.
  d->currentDeleted = false;
  if (d->rows == 0 || d->pos < 0) {
    d->lastError = adoError(adErrNoCurrentRecord, kRsSource);
    return false;
  }
  --d->pos;
  return true;
}

bool Recordset::Move(long n) {
  RecordsetData* d = d_.get();
  d->lastError.clear();
  if (!requireOpen(d)) return false;
  if (n == 0) return true;
  if (d->editMode != adEditNone && !Update()) return false;
  // After a Delete the first step forward is already done. With pos 3, Move(2) becomes one real
  // step to 4, the second row after the deleted one.
  if (d->currentDeleted && n > 0) {
    d->currentDeleted = false;
    --n;
  }
  d->currentDeleted = false;
  if ((n < 0 && (d->rows == 0 || d->pos < 0)) || (n > 0 && (d->rows == 0 || d->pos >= d->rows))) {
    d->lastError = adoError(adErrNoCurrentRecord, kRsSource);
    return false;
  }
  // A move that is too long stops just outside the rows: with 5 rows and pos 3, Move(10) ends at 5
  // (Eof) and Move(-10) at -1 (Bof).
  d->pos = qBound<qsizetype>(-1, d->pos + n, d->rows);
  return true;
}

// The ado:: prefix is needed because the member function hides the type of the same name. The
// result holds a plain pointer and does not keep the data alive, so it must not outlive the
// recordsets that share it.
ado::Fields Recordset::Fields() const { return ado::Fields(d_.get()); }
Field Recordset::Fields(int index) const { return ado::Fields(d_.get()).Item(index); }
Field Recordset::Fields(const QString& name) const { return ado::Fields(d_.get()).Item(name); }
QVariant Recordset::value(const QString& name) const { return Fields(name).Value(); }
QVariant Recordset::value(int index) const { return Fields(index).Value(); }

// The result is indexed by column first, then row: out[c][r]. A negative count takes all remaining
// rows. With 10 rows and pos 4, GetRows(3) returns rows 4 to 6 and leaves pos at 7, and
// GetRows(-1) then returns 3 rows and ends at Eof. On an error the list has no columns at all.
QList<QVariantList> Recordset::GetRows(long rows) {
  RecordsetData* d = d_.get();
  d->lastError.clear();
  QList<QVariantList> out;
  if (!requireOpen(d)) return out;
  if (d->editMode != adEditNone && !Update()) return out;
  if (d->currentDeleted) d->currentDeleted = false;
  if (d->rows == 0 || d->pos >= d->rows || d->pos < 0) {
    d->lastError = adoError(adErrNoCurrentRecord, kRsSource);
    return out;
  }
  const qsizetype available = d->rows - d->pos;
  const qsizetype n = rows < 0 ? available : qMin<qsizetype>(rows, available);
  out.resize(d->cols);
  for (int c = 0; c < d->cols; ++c) {
    out[c].reserve(n);
    for (qsizetype r = 0; r < n; ++r) out[c].append(d->data.at(d->pos + r, c));
  }
  d->pos += n;
  return out;
}

// ---- editing ----

namespace {

// Shared gate for AddNew, Update and Delete. The connection is tested again here because it may
// have been closed since Open, while the fetched rows stay readable without it.
bool requireUpdatable(RecordsetData* d) {
  if (!requireOpen(d)) return false;
  if (d->lockType < adLockPessimistic || d->table.isEmpty()) {
    d->lastError = adoError(adErrFeatureNotAvailable, kRsSource);
    return false;
  }
  const auto cd = d->connection.data();
  if (!cd || !cd->isOpen()) {
    d->lastError = adoError(adErrInvalidConnection, kRsSource);
    return false;
  }
  return true;
}

// WHERE clause locating row `row` by the table's key, or by every comparable
// original value when the table has no key the recordset carries.
QString locate(RecordsetData* d, Provider* p, qsizetype row, QList<BoundParam>* params) {
  QList<int> keyCols;
  // The key is used only if every part of it is among the columns; part of a composite key could
  // match several rows, so one missing column discards the whole key.
  const QStringList key = p->primaryKey(d->table);
  for (const QString& k : key) {
    const int i = d->indexOf(k);
    if (i < 0) {
      keyCols.clear();
      break;
    }
    keyCols.append(i);
  }
  if (keyCols.isEmpty())
    for (int i = 0; i < d->cols; ++i)
      if (comparable(d->columns[i].type)) keyCols.append(i);
  QStringList terms;
  for (int i : keyCols) {
    // Reads the stored value, not the one in editRow: when a key column is being changed, the
    // table still holds the old key.
    const QVariant v = d->data.at(row, i);
    const QString col = p->quoteIdentifier(d->columns[i].name);
    // In SQL "= NULL" is never true, so a null needs IS NULL and takes no parameter.
    if (!v.isValid() || isNull(v)) {
      terms << col + QStringLiteral(" IS NULL");
    } else {
      // Appended before the placeholder is made, so numbering starts at 1 and continues after
      // parameters already in the list: after two SET values the first term here gets number 3.
      params->append(BoundParam{QString(), d->columns[i].type, adParamInput, 0, v});
      terms << col + QStringLiteral(" = ") + p->placeholder(int(params->size()));
    }
  }
  return terms.join(QStringLiteral(" AND "));
}

bool runWrite(RecordsetData* d, const QString& sql, const QList<BoundParam>& params, bool mustTouchOne) {
  const auto cd = d->connection.data();
  ExecRequest req;
  req.text = sql;
  req.params = params;
  req.timeout = cd->commandTimeout;
  req.wantRows = false;
  ExecOutcome out;
  if (!cd->run(req, &out)) {
    d->lastError = cd->lastError;
    return false;
  }
  // An UPDATE or DELETE counts as done only if exactly one row was affected. With 0, for example
  // when someone else has changed or removed the row, the caller gets kErrRowNotFound and leaves
  // its local rows as they are.
  if (mustTouchOne && out.rowsAffected != 1) {
    d->lastError = adoError(kErrRowNotFound, kRsSource);
    return false;
  }
  return true;
}

}  // namespace

// Starts a row of nulls in the edit buffer; the stored rows and pos do not change until Update.
// The current position is remembered so that CancelUpdate can return to it.
bool Recordset::AddNew() {
  RecordsetData* d = d_.get();
  d->lastError.clear();
  if (!requireUpdatable(d)) return false;
  if (d->editMode != adEditNone && !Update()) return false;
  d->posBeforeAdd = d->pos;
  d->editRow.assign(size_t(d->cols), Null());
  d->changed.assign(size_t(d->cols), 0);
  d->editMode = adEditAdd;
  return true;
}

// Writes to the database first and changes the local rows only after that succeeds. On failure the
// edit stays pending, so the caller can correct a value and try again or call CancelUpdate.
// Without a pending edit it does nothing and returns true.
bool Recordset::Update() {
  RecordsetData* d = d_.get();
  d->lastError.clear();
  if (!requireOpen(d)) return false;
  if (d->editMode == adEditNone) return true;
  if (!requireUpdatable(d)) return false;
  Provider* p = d->connection.data()->provider.get();
  QList<BoundParam> params;
  QString sql;
  if (d->editMode == adEditAdd) {
    QStringList names, marks;
    for (int i = 0; i < d->cols; ++i) {
      // Unassigned columns are left out of the INSERT, so the database applies its own defaults to
      // them; in the local row they stay null.
      if (!d->changed[size_t(i)]) continue;
      names << p->quoteIdentifier(d->columns[i].name);
      params.append(
          BoundParam{QString(), d->columns[i].type, adParamInput, 0, forWrite(d->editRow[size_t(i)], d->columns[i].type)});
      marks << p->placeholder(int(params.size()));
    }
    // A column list may not be empty in SQL, so a row with no assigned column uses the DEFAULT
    // VALUES form.
    sql = names.isEmpty()
              ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(d->table)
              : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(d->table, names.join(u", "), marks.join(u", "));
    if (!runWrite(d, sql, params, false)) return false;
    d->data.appendRow(d->editRow);
    ++d->rows;
    d->pos = d->rows - 1;
  } else {
    QStringList sets;
    for (int i = 0; i < d->cols; ++i) {
      if (!d->changed[size_t(i)]) continue;
      params.append(
          BoundParam{QString(), d->columns[i].type, adParamInput, 0, forWrite(d->editRow[size_t(i)], d->columns[i].type)});
      sets << p->quoteIdentifier(d->columns[i].name) + QStringLiteral(" = ") + p->placeholder(int(params.size()));
    }
    if (!sets.isEmpty()) {
      // Must come after the SET loop: the parameters of the WHERE clause follow those of the SET
      // list in the statement, and both share one list.
      const QString where = locate(d, p, d->pos, &params);
      sql = QStringLiteral("UPDATE %1 SET %2").arg(d->table, sets.join(u", "));
      if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
      if (!runWrite(d, sql, params, true)) return false;
      for (int c = 0; c < d->cols; ++c) d->data.set(d->pos, c, d->editRow[size_t(c)]);
    }
  }
  d->editMode = adEditNone;
  d->editRow.clear();
  d->changed.clear();
  return true;
}

// Drops the edit buffer without contacting the database. An edit of an existing row never moved
// the cursor, so only AddNew has a position to restore.
bool Recordset::CancelUpdate() {
  RecordsetData* d = d_.get();
  d->lastError.clear();
  if (!requireOpen(d)) return false;
  if (d->editMode == adEditAdd) d->pos = d->posBeforeAdd;
  d->editMode = adEditNone;
  d->editRow.clear();
  d->changed.clear();
  return true;
}

bool Recordset::Delete() {
  RecordsetData* d = d_.get();
  d->lastError.clear();
  if (!requireUpdatable(d)) return false;
  // The new row exists only in the edit buffer, so deleting it means cancelling it; no statement
  // is sent.
  if (d->editMode == adEditAdd) {
    CancelUpdate();
    return true;
  }
  // Pending changes to an existing row are discarded, not written, since the row is about to go.
  d->editMode = adEditNone;
  if (!d->hasCurrent()) {
    d->lastError = adoError(adErrNoCurrentRecord, kRsSource);
    return false;
  }
  Provider* p = d->connection.data()->provider.get();
  QList<BoundParam> params;
  const QString where = locate(d, p, d->pos, &params);
  QString sql = QStringLiteral("DELETE FROM %1").arg(d->table);
  if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
  if (!runWrite(d, sql, params, true)) return false;
  // The local row is removed only after the database confirmed the deletion. pos now refers to the
  // next row, or equals rows if the last one was deleted; currentDeleted makes Field::Value report
  // no current record until the cursor is moved.
  d->data.eraseRow(d->pos);
  --d->rows;
  d->currentDeleted = true;
  return true;
}

Connection Recordset::ActiveConnection() const { return d_->connection; }
QString Recordset::Source() const { return d_->source; }
const plat::VbError& Recordset::lastError() const { return d_->lastError; }

}  // namespace ado
