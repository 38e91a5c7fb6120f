#pragma once
// Internals of the data-access layer shared by its source files: the back-end
// (provider) interface and the data behind the public handles.

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <new>
#include <vector>

#include "ado/ado.h"
#include "platform/vberror.h"

namespace ado::detail {

struct ColumnInfo {
  QString name;
  int type = adVarChar;
  long definedSize = 0;
  bool nullable = true;
  int precision = 0;     // adNumeric / adCurrency: digits in all
  int numericScale = 0;  // and after the point
};

// Rows of a result, row-major. Each value is a 16-byte cell; texts live in
// shared character blocks (as UTF-16, or as the UTF-8 a back end gave) and
// become a QString only when read, so a large result costs a few big
// allocations instead of one per value, and appending never moves what is
// stored.
class RowStore {
 public:
  RowStore() = default;
  RowStore(const RowStore&) = delete;
  RowStore& operator=(const RowStore&) = delete;
  RowStore(RowStore&& other) noexcept { swap(other); }
  RowStore& operator=(RowStore&& other) noexcept {
    RowStore tmp(std::move(other));
    swap(tmp);
    return *this;
  }
  ~RowStore();
  void reset(int cols);
  int cols() const { return cols_; }
  qsizetype rows() const { return cols_ > 0 ? values_ / cols_ : 0; }
  // Append the next value (rows fill column by column). A typed null value
  // (other than a text) reads as ado::Null().
  void push(const QVariant& v) { encode(next(), v); }
  void pushNull() { next().tag = kNull; }
  void pushInt(int v) { setInt(next(), kInt, v); }
  void pushLongLong(qint64 v) { setInt(next(), kLongLong, v); }
  void pushBool(bool v) { setInt(next(), kBool, v ? 1 : 0); }
  void pushDouble(double v) {
    Cell& c = next();
    c.tag = kDouble;
    c.u.d = v;
  }
  // Text given as UTF-8; read back as QString::fromUtf8() of it.
  void pushUtf8(const char* text, qsizetype bytes);
  QVariant at(qsizetype row, int col) const { return decode(cell(row, col)); }
  void set(qsizetype row, int col, const QVariant& v) { encode(cell(row, col), v); }
  void appendRow(const std::vector<QVariant>& row);
  void eraseRow(qsizetype row);

 private:
  enum Tag : quint32 { kNull, kEmpty, kInt, kLongLong, kDouble, kBool, kText, kUtf8, kOther };
  struct Cell {
    quint32 tag = kEmpty;
    quint32 len = 0;  // kText: UTF-16 units; kUtf8: bytes
    union {
      qint64 i;
      double d;
      quint64 at;  // texts: block index << 32 | byte offset
    } u{0};
  };
  const Cell& cell(qsizetype row, int col) const {
    return blocks_[size_t(row >> shift_)][size_t((row & mask_) * cols_ + col)];
  }
  Cell& cell(qsizetype row, int col) { return blocks_[size_t(row >> shift_)][size_t((row & mask_) * cols_ + col)]; }
  Cell& next() {
    if (blocks_.empty() || lastUsed_ == blockCells_) newBlock();
    Cell* c = new (blocks_.back() + lastUsed_) Cell();
    ++lastUsed_;
    ++values_;
    return *c;
  }
  static void setInt(Cell& c, quint32 tag, qint64 v) {
    c.tag = tag;
    c.u.i = v;
  }
  const char* textAt(const Cell& c) const { return text_[size_t(c.u.at >> 32)] + qsizetype(c.u.at & 0xFFFFFFFFu); }
  void newBlock();
  void swap(RowStore& o) noexcept;
  void encode(Cell& c, const QVariant& v);
  QVariant decode(const Cell& c) const;
  quint64 storeText(const void* text, qsizetype bytes, qsizetype align);

  int cols_ = 0;
  int shift_ = 0;
  qsizetype mask_ = 0;
  size_t blockCells_ = 0;
  size_t lastUsed_ = 0;  // cells used in the last block
  qsizetype values_ = 0;
  std::vector<Cell*> blocks_;  // pooled 64 KB chunks
  std::vector<char*> text_;    // pooled chunks, or own arrays for long texts
  std::vector<bool> textPooled_;
  qsizetype textUsed_ = 0;  // bytes
  qsizetype textCap_ = 0;
  std::vector<QVariant> others_;
};

// One result set; NULL stored as ado::Null().
struct ResultData {
  QList<ColumnInfo> columns;
  RowStore data;
};

struct BoundParam {
  QString name;
  int type = adEmpty;
  int direction = adParamInput;
  long size = 0;
  QVariant value;
};

struct ExecRequest {
  QString text;
  int commandType = adCmdText;  // adCmdText or adCmdStoredProc
  QList<BoundParam> params;     // text: at "?" markers in order; procedures: by name
  int timeout = 30;
  bool wantRows = true;
};

struct ExecOutcome {
  std::vector<ResultData> sets;
  qint64 rowsAffected = -1;
  QList<Error> errors;
  QList<Error> messages;
  QList<QVariant> outputs;  // one per parameter, in order (Empty for inputs)
  bool connectionLost = false;
  bool ok() const { return errors.isEmpty(); }
};

struct TableRow {
  QString catalog, schema, name, type;
};

struct ColumnRow {
  QString catalog, schema, table, name;
  int ordinal = 0;
  bool nullable = true;
  int type = adVarChar;
  long maxLength = 0;
};

class Provider {
 public:
  virtual ~Provider() = default;
  virtual QString backend() const = 0;
  virtual ExecOutcome execute(const ExecRequest& request) = 0;
  virtual bool isAlive() = 0;
  virtual bool begin(QList<Error>* errors) = 0;
  virtual bool commit(QList<Error>* errors) = 0;
  virtual bool rollback(QList<Error>* errors) = 0;
  virtual QString currentDatabase() = 0;
  virtual bool setCurrentDatabase(const QString& database, QList<Error>* errors) = 0;
  virtual QList<TableRow> tables(QList<Error>* errors) = 0;
  virtual QList<ColumnRow> columns(const QString& table, QList<Error>* errors) = 0;
  virtual QStringList primaryKey(const QString& table) = 0;
  // Placeholder of the i-th (1-based) parameter in a text the layer builds.
  virtual QString placeholder(int i) const = 0;
  virtual QString quoteIdentifier(const QString& name) const = 0;
};

struct OpenRequest {
  ConnectionStringParts parts;
  QString connectionString;
  int connectTimeout = 15;
};

// Each sets *errors (provider errors) and returns null on failure.
std::unique_ptr<Provider> openOdbcProvider(const QString& odbcConnectString, bool sqlServer, int connectTimeout,
                                           QList<Error>* errors);
std::unique_ptr<Provider> openEmbeddedProvider(const OpenRequest& request, QList<Error>* errors);

// ---- data behind the handles ----

struct ConnectionData {
  std::unique_ptr<Provider> provider;
  ado::Errors errors;
  plat::VbError lastError;
  QString connectionString;
  QString providerName;
  int connectionTimeout = 15;
  int commandTimeout = 30;
  int cursorLocation = adUseServer;
  int transactionLevel = 0;

  bool isOpen() const { return provider != nullptr; }
  // Runs a request on the open connection: clears and refills Errors, sets
  // lastError to the first provider error. Returns false on failure.
  bool run(const ExecRequest& request, ExecOutcome* outcome);
};

struct RecordsetData {
  bool open = false;
  QList<ColumnInfo> columns;
  QHash<QString, int> byName;  // exact names
  RowStore data;
  qsizetype rows = 0;
  int cols = 0;
  qsizetype pos = 0;  // -1: BOF; rows: EOF
  bool currentDeleted = false;
  int lockType = adLockReadOnly;
  int editMode = adEditNone;
  std::vector<QVariant> editRow;
  std::vector<char> changed;
  qsizetype posBeforeAdd = 0;
  Connection connection;
  QString source;
  QString table;  // source table for updates ("" when not one table)
  mutable plat::VbError lastError;

  void setResult(ResultData&& r);
  int indexOf(const QString& name) const;
  bool hasCurrent() const { return pos >= 0 && pos < rows && !currentDeleted; }
};

// ADO's own error (not a provider error) with its standard description.
plat::VbError adoError(long number, const QString& source);
// Provider errors from SQL Server native numbers (the embedded engine and FreeTDS).
Error errorFromNative(long native, const QString& message, const QString& sqlState = QString());
// Provider error from an ODBC diagnostic; sqlServer: the native number is SQL Server's.
Error errorFromOdbc(const QString& sqlState, long native, const QString& message, bool sqlServer);
Error lostConnectionError(const QString& detail = QString());
plat::VbError toVbError(const Error& e);

int adoTypeFromMeta(int metaTypeId, long definedSize);
QMetaType metaTypeForAdo(int adoType);

}  // namespace ado::detail
