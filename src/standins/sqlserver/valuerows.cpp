// zq_rows(?1): the rows of a VALUES list of literals, read by SQLite as a
// table. A long INSERT ... VALUES of literals becomes one statement
//   INSERT INTO t (a, b) SELECT tsql_store(v0, ..., h0), v1 FROM zq_rows(?1)
// whose text depends only on the table and its columns, so it is compiled
// once and kept, and the literals go to SQLite as values: neither written
// out as SQL text nor read back and compiled by SQLite for every statement.
// It stays one statement, so a failing row undoes the rows before it, and
// foreign keys, identity values and triggers see what the statement with the
// literals written out would have given them.
#include <sqlite3.h>

#include "standins/sqlserver/internal.h"
#include "standins/sqlserver/statement.h"

#include <QStringEncoder>

#include <cstring>

namespace sqlsrv::detail {

namespace {

constexpr const char* kPointerType = "zq_rows";

struct Cursor {
  sqlite3_vtab_cursor base;
  const ValueRows* rows = nullptr;
  qsizetype row = 0;
};

// Columns: v0..v(n-1) the values, h0..h(n-1) their hints, then the hidden
// argument.
constexpr int kHintsAt = kValueRowsMaxColumns;
constexpr int kArgumentAt = 2 * kValueRowsMaxColumns;

int connect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** out, char**) {
  QByteArray schema = "CREATE TABLE x(";
  for (int i = 0; i < kValueRowsMaxColumns; ++i) schema += "v" + QByteArray::number(i) + ", ";
  for (int i = 0; i < kValueRowsMaxColumns; ++i) schema += "h" + QByteArray::number(i) + ", ";
  schema += "src HIDDEN)";
  const int rc = sqlite3_declare_vtab(db, schema.constData());
  if (rc != SQLITE_OK) return rc;
  auto* vtab = static_cast<sqlite3_vtab*>(sqlite3_malloc(sizeof(sqlite3_vtab)));
  if (!vtab) return SQLITE_NOMEM;
  std::memset(vtab, 0, sizeof(*vtab));
  *out = vtab;
  return SQLITE_OK;
}

int disconnect(sqlite3_vtab* vtab) {
  sqlite3_free(vtab);
  return SQLITE_OK;
}

// Only with its argument given: zq_rows(?1).
int bestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (c.iColumn != kArgumentAt || c.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
    if (!c.usable) return SQLITE_CONSTRAINT;
    info->aConstraintUsage[i].argvIndex = 1;
    info->aConstraintUsage[i].omit = 1;
    info->estimatedCost = 1;
    info->idxNum = 1;
    return SQLITE_OK;
  }
  return SQLITE_CONSTRAINT;
}

int open(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
  auto* c = new Cursor();
  *out = &c->base;
  return SQLITE_OK;
}

int close(sqlite3_vtab_cursor* cur) {
  delete reinterpret_cast<Cursor*>(cur);
  return SQLITE_OK;
}

int filter(sqlite3_vtab_cursor* cur, int, const char*, int argc, sqlite3_value** argv) {
  auto* c = reinterpret_cast<Cursor*>(cur);
  c->rows = argc > 0 ? static_cast<const ValueRows*>(sqlite3_value_pointer(argv[0], kPointerType)) : nullptr;
  c->row = 0;
  return SQLITE_OK;
}

int next(sqlite3_vtab_cursor* cur) {
  ++reinterpret_cast<Cursor*>(cur)->row;
  return SQLITE_OK;
}

int eof(sqlite3_vtab_cursor* cur) {
  const auto* c = reinterpret_cast<Cursor*>(cur);
  return !c->rows || c->row >= c->rows->count() ? 1 : 0;
}

int column(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int i) {
  const auto* c = reinterpret_cast<Cursor*>(cur);
  const ValueRows& rows = *c->rows;
  if (i >= kHintsAt) {
    if (i < kArgumentAt && i - kHintsAt < rows.columns)
      sqlite3_result_int(ctx, static_cast<int>(rows.hints.at(c->row * rows.columns + (i - kHintsAt))));
    return SQLITE_OK;
  }
  if (i >= rows.columns) return SQLITE_OK;
  const QVariant& v = rows.values.at(c->row * rows.columns + i);
  // As SQLite reads the literal Translator::expr writes for it.
  if (!v.isValid() || v.isNull()) return SQLITE_OK;
  switch (v.typeId()) {
    case QMetaType::LongLong: sqlite3_result_int64(ctx, v.toLongLong()); break;
    case QMetaType::Double: sqlite3_result_double(ctx, v.toDouble()); break;
    case QMetaType::QByteArray: {
      const QByteArray b = v.toByteArray();
      if (b.isEmpty()) sqlite3_result_zeroblob(ctx, 0);
      else sqlite3_result_blob(ctx, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
      break;
    }
    case QMetaType::QString: {
      // As UTF-8, the database's own encoding: a text handed over as UTF-16
      // is translated again by SQLite at every use.
      thread_local QByteArray utf8;
      const QString& text = *static_cast<const QString*>(v.constData());
      QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
      utf8.resize(encoder.requiredSpace(text.size()));
      const char* end = encoder.appendToBuffer(utf8.data(), text);
      sqlite3_result_text(ctx, utf8.constData(), static_cast<int>(end - utf8.constData()), SQLITE_TRANSIENT);
      break;
    }
    default: {
      const QByteArray u = v.toString().toUtf8();
      sqlite3_result_text(ctx, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
      break;
    }
  }
  return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor* cur, sqlite3_int64* out) {
  *out = reinterpret_cast<Cursor*>(cur)->row;
  return SQLITE_OK;
}

// Eponymous only (no xCreate): there is no CREATE VIRTUAL TABLE of it.
sqlite3_module makeModule() {
  sqlite3_module m{};
  m.xConnect = connect;
  m.xBestIndex = bestIndex;
  m.xDisconnect = disconnect;
  m.xOpen = open;
  m.xClose = close;
  m.xFilter = filter;
  m.xNext = next;
  m.xEof = eof;
  m.xColumn = column;
  m.xRowid = rowid;
  return m;
}

const sqlite3_module kModule = makeModule();

}  // namespace

void registerValueRows(sqlite3* db) { sqlite3_create_module(db, kPointerType, &kModule, nullptr); }

void bindValueRows(sqlite3_stmt* st, int index, const ValueRows* rows) {
  sqlite3_bind_pointer(st, index, const_cast<ValueRows*>(rows), kPointerType, nullptr);
}

}  // namespace sqlsrv::detail
