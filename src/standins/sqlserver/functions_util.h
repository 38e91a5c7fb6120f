#pragma once
// What the embedded server's T-SQL functions share: reading SQLite's
// arguments as values, giving results and errors back (an error reaches the
// session with its number, severity and state), and the registration of the
// string functions, which live in their own file.
#define SQLITE_ENABLE_COLUMN_METADATA 1
#include <sqlite3.h>

#include <cstddef>
#include <exception>

#include "standins/sqlserver/internal.h"

#include <QString>
#include <QVariant>

namespace sqlsrv::detail {

namespace fnutil {

inline QVariant argValue(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return QVariant::fromValue<qlonglong>(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return sqlite3_value_double(v);
    case SQLITE_TEXT: return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    case SQLITE_BLOB: {
      const void* p = sqlite3_value_blob(v);
      return QByteArray(static_cast<const char*>(p), sqlite3_value_bytes(v));
    }
    default: return QVariant();
  }
}

inline QString argText(sqlite3_value* v) {
  return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
}

inline bool isNull(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }

inline void resultValue(sqlite3_context* ctx, const QVariant& v) {
  if (!v.isValid() || v.isNull()) {
    sqlite3_result_null(ctx);
    return;
  }
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool: sqlite3_result_int64(ctx, v.toLongLong()); return;
    case QMetaType::Double: sqlite3_result_double(ctx, v.toDouble()); return;
    case QMetaType::QByteArray: {
      const QByteArray b = v.toByteArray();
      sqlite3_result_blob(ctx, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
      return;
    }
    case QMetaType::QDateTime: {
      const QByteArray u = isoDateTime(v.toDateTime()).toUtf8();
      sqlite3_result_text(ctx, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
      return;
    }
    default: {
      const QByteArray u = v.toString().toUtf8();
      sqlite3_result_text(ctx, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
      return;
    }
  }
}

inline void resultText(sqlite3_context* ctx, const QString& s) {
  const QByteArray u = s.toUtf8();
  sqlite3_result_text(ctx, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
}

inline SessionImpl* sessionOf(sqlite3_context* ctx) { return static_cast<SessionImpl*>(sqlite3_user_data(ctx)); }

// The error goes to the session as it is (number, severity, state, text);
// SQLite only learns that the call failed.
inline void resultError(sqlite3_context* ctx, const EngineError& e) {
  if (SessionImpl* s = sessionOf(ctx)) s->setPendingError(e);
  const QByteArray m = e.message.toUtf8();
  sqlite3_result_error(ctx, m.constData(), static_cast<int>(m.size()));
}

template <typename F>
inline void guarded(sqlite3_context* ctx, F&& body) {
  try {
    body();
  } catch (const EngineError& e) {
    resultError(ctx, e);
  } catch (const std::exception& e) {
    // Nothing may unwind through SQLite's C frames: the reason goes with the error.
    resultError(ctx,
                makeError(50000, QStringLiteral("Internal error in a function: %1").arg(QString::fromLocal8Bit(e.what())),
                          true));
  } catch (...) {
    resultError(ctx, makeError(50000, QStringLiteral("Internal error in a function."), true));
  }
}

inline bool isNumberValue(sqlite3_value* v) {
  const int t = sqlite3_value_type(v);
  return t == SQLITE_INTEGER || t == SQLITE_FLOAT;
}

// A T-SQL function as SQLite learns it.
struct FnDef {
  const char* name;
  int args;
  void (*fn)(sqlite3_context*, int, sqlite3_value**);
  bool deterministic;
};

template <std::size_t N>
void registerTable(sqlite3* db, SessionImpl* session, const FnDef (&table)[N]) {
  for (const FnDef& f : table) {
    const int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
    sqlite3_create_function_v2(db, f.name, f.args, flags, session, f.fn, nullptr, nullptr, nullptr);
  }
}

}  // namespace fnutil

// Registers the string functions (LEN, SUBSTRING, REPLACE, STUFF, ...) on a
// connection of the session.
void registerTextFunctions(sqlite3* db, SessionImpl* session);

}  // namespace sqlsrv::detail
