// Error numbers and texts, value helpers and type codes of the layer.

#include <QDateTime>
#include <QMetaType>

#include "ado/ado_internal.h"

namespace ado {

// A valid variant holding a null pointer. It is distinct from an invalid QVariant, which isNull()
// does not count as null.
QVariant Null() { return QVariant::fromValue(nullptr); }

// Invalid gives false, Null() gives true, and a string or byte array gives false even when it is a
// null QString. For other types a typed null counts, such as QVariant(QMetaType(QMetaType::Int)).
// Code that wants "no value" in either form has to test isValid() as well.
bool isNull(const QVariant& v) {
  if (!v.isValid()) return false;
  const int id = v.metaType().id();
  if (id == QMetaType::Nullptr) return true;
  if (id == QMetaType::QString || id == QMetaType::QByteArray) return false;
  return v.isNull();
}

const Error& Errors::Item(int index) const {
  // Outlives the call because a reference is returned. An index out of range, or an empty list,
  // gives this blank error instead of failing.
  static const Error none;
  if (index < 0 || index >= list_.size()) return none;
  return list_[index];
}

namespace detail {

namespace {
const QString kProviderSource = QStringLiteral("Microsoft OLE DB Provider for SQL Server");
}

// Looks up just the text; the number is passed on unchanged, even when it is unlisted and gets
// "Unspecified error". The caller names the source.
plat::VbError adoError(long number, const QString& source) {
  QString text;
  switch (number) {
    case adErrInvalidArgument:
      text = QStringLiteral(
          "Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another.");
      break;
    case adErrNoCurrentRecord:
      text = QStringLiteral(
          "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current record.");
      break;
    case adErrIllegalOperation: text = QStringLiteral("Operation is not allowed in this context."); break;
    case adErrFeatureNotAvailable:
      text = QStringLiteral(
          "Current Recordset does not support updating. This may be a limitation of the provider, or of the selected locktype.");
      break;
    case adErrItemNotFound:
      text = QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal.");
      break;
    case adErrDataConversion:
      text = QStringLiteral("Application uses a value of the wrong type for the current operation.");
      break;
    case adErrObjectClosed: text = QStringLiteral("Operation is not allowed when the object is closed."); break;
    case adErrObjectOpen: text = QStringLiteral("Operation is not allowed when the object is open."); break;
    case adErrProviderNotFound: text = QStringLiteral("Provider cannot be found. It may not be properly installed."); break;
    case adErrInvalidConnection:
      text = QStringLiteral(
          "The connection cannot be used to perform this operation. It is either closed or invalid in this context.");
      break;
    case kErrRowNotFound:
      text = QStringLiteral("Row cannot be located for updating. Some values may have been changed since it was last read.");
      break;
    case kErrNoTransaction: text = QStringLiteral("No transaction is active."); break;
    default: text = QStringLiteral("Unspecified error");
  }
  return plat::VbError{number, text, source};
}

Error errorFromNative(long native, const QString& message, const QString& sqlState) {
  Error e;
  e.NativeError = native;
  e.Description = message;
  e.Source = kProviderSource;
  // A state handed in by the caller is kept, and the cases below supply one just when it is empty.
  // Thus 208 alone gives kErrNoTable with 42S02, while 208 with another state keeps that state.
  QString state = sqlState;
  switch (native) {
    case 208:
      e.Number = kErrNoTable;
      if (state.isEmpty()) state = QStringLiteral("42S02");
      break;
    case 207:
      e.Number = kErrInCommand;
      if (state.isEmpty()) state = QStringLiteral("42S22");
      break;
    case 2714:
      e.Number = kErrInCommand;
      if (state.isEmpty()) state = QStringLiteral("42S01");
      break;
    // Duplicate key in a constraint or in a unique index, a foreign key or check conflict, and a
    // null in a required column all share one number; NativeError still tells them apart.
    case 2627:
    case 2601:
    case 547:
    case 515:
      e.Number = kErrIntegrity;
      if (state.isEmpty()) state = QStringLiteral("23000");
      break;
    case 8152:
      e.Number = kErrInCommand;
      if (state.isEmpty()) state = QStringLiteral("22001");
      break;
    case 18456:
      e.Number = kErrLoginFailed;
      if (state.isEmpty()) state = QStringLiteral("28000");
      break;
    // The three share one number too, but differ in state: 42000 for a database that cannot be
    // opened, 08S01 for a broken link and 08001 for a server not reached.
    case 4060:
    case 17:
    case 11:
      e.Number = kErrUnspecified;
      if (state.isEmpty())
        state = native == 4060 ? QStringLiteral("42000") : native == 11 ? QStringLiteral("08S01") : QStringLiteral("08001");
      break;
    // Native numbers not listed above count as errors in the command.
    default:
      e.Number = kErrInCommand;
      if (state.isEmpty()) state = QStringLiteral("42000");
  }
  e.SQLState = state;
  return e;
}

// The fixed number, state and text for a broken link; detail, if given, follows the text after a
// space. Both back ends use it.
Error lostConnectionError(const QString& detail) {
  Error e;
  e.Number = kErrUnspecified;
  e.NativeError = 11;
  e.SQLState = QStringLiteral("08S01");
  e.Description = QStringLiteral("General network error. Check your network documentation.");
  if (!detail.isEmpty()) e.Description += u' ' + detail;
  e.Source = kProviderSource;
  return e;
}

// The order of the tests matters: connection states first, then time-outs, then SQL Server's own
// numbers, and last a guess from the state and the message. The first two thus hold for every
// database, whatever native number came along.
Error errorFromOdbc(const QString& sqlState, long native, const QString& message, bool sqlServer) {
  const QString state = sqlState.toUpper();
  // Takes the whole class "08". The state and message of the driver replace the standard ones,
  // while NativeError stays 11.
  if (state.startsWith(QLatin1String("08"))) {
    Error e = lostConnectionError();
    e.SQLState = state;
    e.Description = message;
    return e;
  }
  if (state == u"HYT00" || state == u"HYT01") {
    Error e;
    e.Number = kErrTimeout;
    e.SQLState = state;
    e.Description = message.isEmpty() ? QStringLiteral("Query timeout expired") : message;
    e.Source = kProviderSource;
    return e;
  }
  // A native number is taken at its word just for SQL Server, as other databases number their
  // errors differently. When it is 0 there is nothing to map, and the message decides below.
  if (sqlServer && native > 0) return errorFromNative(native, message, state);
  // Other databases: the SQL state and the message give the SQL Server
  // number the callers test for.
  const QString m = message.toLower();
  long mapped = 0;
  // Within class 23 the foreign key is looked for first, then duplicates, then nulls. "Duplicate
  // entry" gives 2627; a message that names none of them counts as 547. All of these end as
  // kErrIntegrity.
  if (state.startsWith(QLatin1String("23"))) {
    if (m.contains(u"foreign key")) mapped = 547;
    else if (m.contains(u"unique") || m.contains(u"duplicate") || m.contains(u"primary key")) mapped = 2627;
    else if (m.contains(u"not null") || m.contains(u"null value")) mapped = 515;
    else mapped = 547;
  } else if (state == u"42S02" || m.contains(u"no such table") || m.contains(u"table or view does not exist") ||
             m.contains(u"invalid object name")) {
    mapped = 208;
  } else if (state == u"42S01" || (m.contains(u"already exists"))) {
    mapped = 2714;
  } else if (state == u"22001" || m.contains(u"right truncat") || m.contains(u"too long")) {
    // From here on the message can decide alone, for drivers that give no useful state. The texts
    // are compared in lower case, so "UNIQUE constraint failed: t.a" is found and gives 2627.
    mapped = 8152;
  } else if (m.contains(u"unique constraint failed") || m.contains(u"duplicate")) {
    mapped = 2627;
  } else if (m.contains(u"foreign key constraint failed")) {
    mapped = 547;
  } else if (m.contains(u"not null constraint failed")) {
    mapped = 515;
  }
  Error e = errorFromNative(mapped != 0 ? mapped : native, message, state);
  // With nothing mapped, the foreign native number went through errorFromNative(), where a chance
  // match such as 547 would read as an integrity error. This sets the general number again and
  // leaves NativeError as it came.
  if (mapped == 0) e.Number = kErrInCommand;
  // Replaces the state that errorFromNative() filled in. "no such table: x" without a state thus
  // ends as native 208, kErrNoTable and HY000, the general error state.
  if (state.isEmpty()) e.SQLState = QStringLiteral("HY000");
  return e;
}

// Carries the number, description and source; the native number and the SQL state have no place in
// a VbError.
plat::VbError toVbError(const Error& e) { return plat::VbError{e.Number, e.Description, e.Source}; }

// The size matters for byte arrays and for the default case alone. 8000 bytes is SQL Server's
// limit for a sized column, so 0 (unknown) or 9000 gives the long type and 100 the sized one.
int adoTypeFromMeta(int metaTypeId, long definedSize) {
  switch (metaTypeId) {
    case QMetaType::Int: return adInteger;
    case QMetaType::Short: return adSmallInt;
    case QMetaType::UChar:
    case QMetaType::Char:
    case QMetaType::SChar: return adTinyInt;
    case QMetaType::LongLong: return adBigInt;
    // An unsigned 32-bit value can exceed 2147483647, the top of adInteger, so it takes the 64-bit
    // type.
    case QMetaType::UInt:
    case QMetaType::ULongLong: return adBigInt;
    case QMetaType::Double: return adDouble;
    case QMetaType::Float: return adSingle;
    case QMetaType::Bool: return adBoolean;
    case QMetaType::QDateTime: return adDBTimeStamp;
    case QMetaType::QDate: return adDBDate;
    case QMetaType::QTime: return adDBTime;
    case QMetaType::QByteArray: return definedSize <= 0 || definedSize > 8000 ? adLongVarBinary : adVarBinary;
    case QMetaType::QUuid: return adGUID;
    default: return definedSize <= 0 || definedSize > 8000 ? adLongVarChar : adVarChar;
  }
}

// Chooses the Qt type of a typed null for binding. It is no exact inverse of adoTypeFromMeta():
// adSmallInt comes back as Int, adDBDate as QDateTime, and all the exact numerics as Double.
QMetaType metaTypeForAdo(int adoType) {
  switch (adoType) {
    case adInteger:
    case adSmallInt:
    case adTinyInt:
    case adUnsignedTinyInt: return QMetaType(QMetaType::Int);
    case adBigInt: return QMetaType(QMetaType::LongLong);
    case adSingle:
    case adDouble:
    case adCurrency:
    case adDecimal:
    case adNumeric: return QMetaType(QMetaType::Double);
    case adBoolean: return QMetaType(QMetaType::Bool);
    case adDate:
    case adDBDate:
    case adDBTimeStamp: return QMetaType(QMetaType::QDateTime);
    case adBinary:
    case adVarBinary:
    case adLongVarBinary: return QMetaType(QMetaType::QByteArray);
    // Text types land here, and so do those without a case of their own, such as adGUID and
    // adDBTime.
    default: return QMetaType(QMetaType::QString);
  }
}

}  // namespace detail
}  // namespace ado
