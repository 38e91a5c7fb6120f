// Values, conversions and messages with SQL Server's rules.
#include "standins/sqlserver/exact.h"
#include "standins/sqlserver/internal.h"

#include <QDate>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <limits>

namespace sqlsrv::detail {

// Packs the four parts into the EngineError that the conversions below throw. Number and text are
// not compared, so a caller gives the same number here and to serverMessage. The abort flag
// follows the kind of error: text that cannot be read (241, 245) passes true, while the overflows
// of toInteger and toExact (220, 8115) pass false.
EngineError makeError(int number, const QString& message, bool abortsBatch, int severity) {
  EngineError e;
  e.number = number;
  e.message = message;
  e.abortsBatch = abortsBatch;
  e.severity = severity;
  return e;
}

namespace {

// One server message in both languages. The texts are UTF-8 and hold the marks %1, %2 and so on,
// which serverMessage fills by position. A translation may place its marks in another order but
// has to give each number the same meaning as the English text does.
struct Msg {
  int number;
  const char* english;
  const char* spanish;
};

// Messages the program can meet, in the two languages the suite uses.
const Msg kMessages[] = {
    {11, "General network error. Check your network documentation.",
     "Error general de red. Consulte la documentación de red."},
    {208, "Invalid object name '%1'.", "El nombre de objeto '%1' no es válido."},
    {207, "Invalid column name '%1'.", "El nombre de columna '%1' no es válido."},
    {515, "Cannot insert the value NULL into column '%1', table '%2'; column does not allow nulls. %3 fails.",
     "No se puede insertar el valor NULL en la columna '%1', tabla '%2'. La columna no admite valores NULL. Error de %3."},
    {547, "The %1 statement conflicted with the %2 constraint. The conflict occurred in database '%3'.",
     "Instrucción %1 en conflicto con la restricción %2. El conflicto ha aparecido en la base de datos '%3'."},
    {2627, "Violation of %1 constraint. Cannot insert duplicate key in object '%2'.",
     "Infracción de la restricción %1. No se puede insertar una clave duplicada en el objeto '%2'."},
    {2714, "There is already an object named '%1' in the database.",
     "Ya hay un objeto con el nombre '%1' en la base de datos."},
    {8152, "String or binary data would be truncated.", "Los datos de cadena o binarios se truncarían."},
    {18456, "Login failed for user '%1'.", "Error de inicio de sesión del usuario '%1'."},
    {4060, "Cannot open database \"%1\" requested by the login. The login failed.",
     "No se puede abrir la base de datos \"%1\" solicitada por el inicio de sesión. Error de inicio de sesión."},
    {911, "Database '%1' does not exist. Make sure that the name is entered correctly.",
     "La base de datos '%1' no existe. Asegúrese de que el nombre se ha escrito correctamente."},
    {1801, "Database '%1' already exists. Choose a different database name.",
     "La base de datos '%1' ya existe. Elija otro nombre de base de datos."},
    {3701, "Cannot drop the %1 '%2', because it does not exist or you do not have permission.",
     "No se puede quitar %1 '%2' porque no existe o no tiene permiso."},
    {2812, "Could not find stored procedure '%1'.", "No se encontró el procedimiento almacenado '%1'."},
    {245, "Conversion failed when converting the %1 value '%2' to data type %3.",
     "Error de conversión al convertir el valor %1 '%2' al tipo de datos %3."},
    {241, "Conversion failed when converting date and/or time from character string.",
     "Error de conversión al convertir una fecha u hora a partir de una cadena de caracteres."},
    {8134, "Divide by zero error encountered.", "Error de división entre cero."},
    {266,
     "Transaction count after EXECUTE indicates a mismatching number of BEGIN and COMMIT statements. Previous count = %1, current count = %2.",
     "El recuento de transacciones después de EXECUTE indica un número no coincidente de instrucciones BEGIN y COMMIT. Recuento anterior = %1, recuento actual = %2."},
    {240, "Types don't match between the anchor and the recursive part in column \"%1\" of recursive query \"%2\".",
     "Los tipos no coinciden entre el delimitador y la parte recursiva de la columna \"%1\" de la consulta recursiva \"%2\"."},
    {535,
     "The datediff function resulted in an overflow. The number of dateparts separating two date/time instances is too large. Try to use datediff with a less precise datepart.",
     "La función datediff produjo un desbordamiento. El número de elementos datepart que separan dos instancias de fecha y hora es demasiado grande. Intente usar datediff con un elemento datepart menos preciso."},
    {512,
     "Subquery returned more than 1 value. This is not permitted when the subquery follows =, !=, <, <= , >, >= or when the subquery is used as an expression.",
     "La subconsulta ha devuelto más de un valor. No se permite cuando la subconsulta sigue a =, !=, <, <= , >, >= o cuando se utiliza como expresión."},
    {8120,
     "Column '%1' is invalid in the select list because it is not contained in either an aggregate function or the GROUP BY clause.",
     "La columna '%1' de la lista de selección no es válida, porque no está contenida en una función de agregado ni en la cláusula GROUP BY."},
    {242, "The conversion of a %1 data type to a %2 data type resulted in an out-of-range value.",
     "La conversión del tipo de datos %1 en %2 produjo un valor fuera de intervalo."},
    {137, "Must declare the scalar variable \"%1\".", "Debe declarar la variable escalar \"%1\"."},
    {134,
     "The variable name '%1' has already been declared. Variable names must be unique within a query batch or stored procedure.",
     "El nombre de variable '%1' ya se ha declarado. Los nombres de variable deben ser únicos en un lote de consultas o procedimiento almacenado."},
    {15025, "The server principal '%1' already exists.", "La entidad de seguridad del servidor '%1' ya existe."},
    {15007, "'%1' is not a valid login or you do not have permission.",
     "'%1' no es un inicio de sesión válido o no tiene permiso."},
    {15402, "'%1' is not a fixed server role.", "'%1' no es una función fija de servidor."},
    {15023, "User, group, or role '%1' already exists in the current database.",
     "El usuario, grupo o función '%1' ya existe en la base de datos actual."},
    {15014, "The role '%1' does not exist in the current database.",
     "La función '%1' no existe en la base de datos actual."},
    {15410, "User or role '%1' does not exist in this database.",
     "El usuario o la función '%1' no existe en esta base de datos."},
    {15010, "The database '%1' does not exist. Supply a valid database name.",
     "La base de datos '%1' no existe. Proporcione un nombre de base de datos válido."},
    {201, "Procedure or function '%1' expects parameter '%2', which was not supplied.",
     "El procedimiento o la función '%1' esperaba el parámetro '%2', que no se ha especificado."},
    {8145, "%1 is not a parameter for procedure %2.", "%1 no es un parámetro del procedimiento %2."},
    {8144, "Procedure or function %1 has too many arguments specified.",
     "Se especificaron demasiados argumentos para el procedimiento o la función %1."},
    {544, "Cannot insert explicit value for identity column in table '%1' when IDENTITY_INSERT is set to OFF.",
     "No se puede insertar un valor explícito en la columna de identidad de la tabla '%1' cuando IDENTITY_INSERT es OFF."},
    {3902, "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.",
     "La solicitud COMMIT TRANSACTION no tiene la correspondiente BEGIN TRANSACTION."},
    {3903, "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.",
     "La solicitud ROLLBACK TRANSACTION no tiene la correspondiente BEGIN TRANSACTION."},
    {195, "'%1' is not a recognized built-in function name.", "'%1' no es un nombre de función integrada reconocido."},
    {8985,
     "Could not locate file '%1' for database '%2' in sys.database_files. The file either does not exist, or was dropped.",
     "No se encontró el archivo '%1' de la base de datos '%2' en sys.database_files. El archivo no existe o se ha quitado."},
    {4901, "ALTER TABLE only allows columns to be added that can contain nulls, or have a DEFAULT definition specified.",
     "ALTER TABLE sólo permite agregar columnas que puedan contener valores NULL o que tengan especificada una definición DEFAULT."},
    {14261, "The specified %1 ('%2') already exists.", "El %1 especificado ('%2') ya existe."},
    {14262, "The specified %1 ('%2') does not exist.", "El %1 especificado ('%2') no existe."},
    {220, "Arithmetic overflow error for data type %1, value = %2.",
     "Error de desbordamiento aritmético para el tipo de datos %1, valor = %2."},
    {8115, "Arithmetic overflow error converting %1 to data type %2.",
     "Error de desbordamiento aritmético al convertir %1 al tipo de datos %2."},
    {217, "Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32).",
     "Se superó el nivel máximo de anidamiento de procedimientos almacenados, funciones, desencadenadores o vistas (límite 32)."},
    {226, "%1 statement not allowed within multi-statement transaction.",
     "No se permite la instrucción %1 en una transacción con varias instrucciones."},
    {3702, "Cannot drop database \"%1\" because it is currently in use.",
     "No se puede quitar la base de datos \"%1\" porque está en uso."},
    {209, "Ambiguous column name '%1'.", "Nombre de columna '%1' ambiguo."},
    {4104, "The multi-part identifier \"%1\" could not be bound.",
     "No se pudo enlazar el identificador formado por varias partes \"%1\"."},
    {141, "A SELECT statement that assigns a value to a variable must not be combined with data-retrieval operations.",
     "Una instrucción SELECT que asigna un valor a una variable no debe combinarse con operaciones de recuperación de datos."},
    {824,
     "SQL Server detected a logical consistency-based I/O error: %1. It occurred during a read of a page in database '%2' in file '%3'. Additional messages in the SQL Server error log or system event log may provide more detail. This is a severe error condition that threatens database integrity and must be corrected immediately. Complete a full database consistency check (DBCC CHECKDB).",
     "SQL Server detectó un error de E/S lógico basado en coherencia: %1. Se produjo durante una lectura de una página de la base de datos '%2' en el archivo '%3'. Puede haber mensajes adicionales en el registro de errores de SQL Server o en el registro de eventos del sistema. Se trata de un error grave que pone en peligro la integridad de la base de datos y se debe corregir de inmediato. Realice una comprobación completa de la coherencia de la base de datos (DBCC CHECKDB)."},
    {823, "The operating system returned an error to SQL Server during a read or write of a database file: %1.",
     "El sistema operativo devolvió un error a SQL Server durante una lectura o escritura de un archivo de base de datos: %1."},
    {5172, "The header for file '%1' is not a valid database file header. The %2 property is incorrect.",
     "El encabezado del archivo '%1' no es un encabezado de archivo de base de datos válido. La propiedad %2 es incorrecta."},
    {926,
     "Database '%1' cannot be opened. It has been marked SUSPECT by recovery. See the SQL Server errorlog for more information.",
     "No se puede abrir la base de datos '%1'. Se marcó como SUSPECT durante la recuperación. Consulte el registro de errores de SQL Server para obtener más información."},
    {1222, "Lock request time out period exceeded.", "Se ha superado el tiempo de espera de la solicitud de bloqueo."},
    {1105,
     "Could not allocate space in the database because the disk is full. Create disk space by deleting unneeded files.",
     "No se pudo asignar espacio en la base de datos porque el disco está lleno. Libere espacio en disco eliminando los archivos que no necesite."},
    {701, "There is insufficient system memory to run this query.",
     "No hay suficiente memoria del sistema para ejecutar esta consulta."},
    {8939, "Table error: database '%1'. Test failed: %2.", "Error de tabla: base de datos '%1'. Error en la prueba: %2."},
    {8989, "CHECKDB found %1 allocation errors and %2 consistency errors in database '%3'.",
     "CHECKDB encontró %1 errores de asignación y %2 errores de coherencia en la base de datos '%3'."},
    {4701, "Cannot find the object \"%1\" because it does not exist or you do not have permissions.",
     "No se encuentra el objeto \"%1\" porque no existe o no tiene permisos."},
};

}  // namespace

// Fills the message of that number with the arguments. The language is judged by its first four
// letters in either case, so "Spanish" and "Español" both give Spanish, and another name or an
// empty one gives English.
QString serverMessage(int number, const QString& language, const QStringList& args) {
  const bool spanish = language.startsWith(QLatin1String("Span"), Qt::CaseInsensitive) ||
                       language.startsWith(QLatin1String("Espa"), Qt::CaseInsensitive);
  // A plain search in table order. Of two entries with one number, the later would not be reached.
  for (const Msg& m : kMessages) {
    if (m.number != number) continue;
    QString text = QString::fromUtf8(spanish ? m.spanish : m.english);
    // The pattern "%%1" keeps its first percent sign, so i = 0 builds "%1" and i = 1 builds "%2".
    // A mark without an argument stays in the text as it is.
    for (int i = 0; i < args.size(); ++i) text.replace(QStringLiteral("%%1").arg(i + 1), args.at(i));
    return text;
  }
  // A number without an entry yields the first argument as the whole message, or an empty string
  // when there are no arguments. A caller can so pass a ready text for a number the table does not
  // hold.
  return args.value(0);
}

// Reduces a declared type to the broad kind the conversions take as their source. The first test
// that holds decides, so bit is asked before the integers and the integers before the other
// numbers. A type without a name, or one that passes no test, is Unknown.
Hint hintOf(const TypeSpec& t) {
  if (t.name.isEmpty()) return Hint::Unknown;
  if (t.isBit()) return Hint::Bool;
  if (t.isInteger()) return Hint::Int;
  if (t.isNumeric()) return Hint::Float;
  if (t.isDate()) return Hint::Date;
  if (t.isBinary()) return Hint::Binary;
  if (t.isText()) return Hint::Text;
  return Hint::Unknown;
}

namespace {
// The language of the innermost LanguageScope on this thread, null outside of one. It is a
// borrowed pointer, so the string has to outlive the scope that set it.
thread_local const QString* tCurrentLanguage = nullptr;
}

// Scopes nest like a stack: the constructor keeps the pointer it found and the destructor puts it
// back, also when an error is thrown in between. They have to end in the reverse order of their
// start and on the same thread.
LanguageScope::LanguageScope(const QString* language) : saved_(tCurrentLanguage) { tCurrentLanguage = language; }

LanguageScope::~LanguageScope() { tCurrentLanguage = saved_; }

// Makes the same test on the name as serverMessage. Without a scope the answer is false, so month
// names and range errors come out in English.
bool LanguageScope::spanish() {
  return tCurrentLanguage && (tCurrentLanguage->startsWith(QLatin1String("Span"), Qt::CaseInsensitive) ||
                              tCurrentLanguage->startsWith(QLatin1String("Espa"), Qt::CaseInsensitive));
}

// UTC serves here as a calendar without clock changes: each time of day exists once, and adding
// milliseconds moves the fields by just that much. With local time, a time skipped in spring could
// not be held.
QDateTime civilDateTime(const QDate& date, const QTime& time) { return QDateTime(date, time, Qt::UTC); }

// Writes the engine's own form of a date, 23 characters for a four-digit year, such as "2024-05-03
// 13:05:00.000". The fixed width lets parseIsoDateTime read by position and toDate cut the day off
// as the first ten characters. An invalid value gives an empty string.
QString isoDateTime(const QDateTime& dt) {
  if (!dt.isValid()) return QString();
  // The value's own fields: a value the engine made is already on the
  // plain calendar; a caller's local time is read as the clock showed it.
  const QDate d = dt.date();
  const QTime t = dt.time();
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year(), d.month(), d.day(), t.hour(),
                              t.minute(), t.second(), t.msec());
  return QString::fromLatin1(buf, n);
}

QDateTime parseIsoDateTime(QStringView text) {
  // "yyyy-MM-dd HH:mm:ss[.zzz]", as the engine writes its values.
  auto digits = [&](qsizetype at, int count, int* out) {
    // Reads exactly count digits from a position and leaves the output alone on failure. Only
    // ASCII digits count, so a sign or a blank inside a number makes the whole text unreadable.
    int v = 0;
    for (int i = 0; i < count; ++i) {
      if (at + i >= text.size()) return false;
      const char16_t c = text.at(at + i).unicode();
      if (c < u'0' || c > u'9') return false;
      v = v * 10 + (c - u'0');
    }
    *out = v;
    return true;
  };
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  // The length is settled first: 19 characters without milliseconds, 23 with them. The separators
  // can then be looked up by position without a further check of the bounds.
  if (text.size() != 19 && text.size() != 23) return QDateTime();
  if (!digits(0, 4, &y) || text.at(4) != u'-' || !digits(5, 2, &mo) || text.at(7) != u'-' || !digits(8, 2, &d) ||
      text.at(10) != u' ' || !digits(11, 2, &h) || text.at(13) != u':' || !digits(14, 2, &mi) || text.at(16) != u':' ||
      !digits(17, 2, &s))
    return QDateTime();
  if (text.size() == 23 && (text.at(19) != u'.' || !digits(20, 3, &ms))) return QDateTime();
  const QDate date(y, mo, d);
  const QTime time(h, mi, s, ms);
  // Right digits can still name no real moment, such as February 30 or 24:00:00. These give an
  // invalid QDateTime, as a malformed text does, and no error is thrown.
  if (!date.isValid() || !time.isValid()) return QDateTime();
  return civilDateTime(date, time);
}

QVariant dateTimeForCaller(const QDateTime& civil) {
  // The caller reads the fields: as its local time where the clock of this
  // machine shows that time, else (a time skipped by a daylight-saving
  // change here) as the same fields on the plain calendar. A day without a
  // change has one offset from UTC, learnt once for the day (asking the
  // system for every value reads the zone's file again and again).
  struct Day {
    // The smallest qint64 marks a cache that holds no day yet, so the first valid date asked for
    // fills it.
    qint64 julian = std::numeric_limits<qint64>::min();
    std::string zone;
    bool plain = false;
    int offset = 0;
  };
  // One day is remembered per thread, which needs no lock. It helps when values of the same day
  // follow one another; a change of day or of TZ computes it anew.
  thread_local Day day;
  const char* zoneVar = std::getenv("TZ");
  // A line feed stands for an unset TZ, which keeps it apart from a TZ set to the empty string.
  const std::string zone = zoneVar ? std::string(zoneVar) : std::string("\n");
  const QDate d = civil.date();
  if (day.julian != d.toJulianDay() || day.zone != zone) {
    const QDateTime start(d, QTime(0, 0)), next(d.addDays(1), QTime(0, 0));
    day.julian = d.toJulianDay();
    day.zone = zone;
    // A day is plain when it starts at midnight and the next midnight has the same offset from
    // UTC. The time is compared as well, because where the clock change falls at midnight the
    // day's start can come back moved.
    day.plain = start.isValid() && next.isValid() && start.time() == QTime(0, 0) &&
                start.offsetFromUtc() == next.offsetFromUtc();
    day.offset = start.isValid() ? start.offsetFromUtc() : 0;
  }
  // With the offset known, the value is built from its fields without asking for the zone's rules
  // again.
  if (day.plain) return QDateTime(d, civil.time(), Qt::OffsetFromUTC, day.offset);
  const QDateTime local(d, civil.time());
  // On a day with a change, the local time counts only if it still shows the fields asked for. If
  // clocks jump from 02:00 to 03:00, then 02:30 does not exist, so the comparison or the validity
  // test fails and the plain calendar value is returned.
  if (local.isValid() && local.date() == d && local.time() == civil.time()) return local;
  return civil;
}

// The text of a value for messages and for conversion to character types. Null and invalid values
// give a null string, which the caller cannot tell from an empty text. Bytes become one Latin-1
// character each.
QString valueText(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return QString();
  switch (v.typeId()) {
    case QMetaType::Double: {
      const double d = v.toDouble();
      // A whole number is written without point or exponent: 1200000.0 gives "1200000". Below 1e15
      // the cast to an integer is exact. Others get 15 significant digits, which hides binary
      // noise: 0.1 + 0.2 gives "0.3", and 1e15 itself gives "1e+15".
      if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return QString::number(static_cast<qint64>(d));
      return QString::number(d, 'g', 15);
    }
    case QMetaType::QDateTime: return isoDateTime(v.toDateTime());
    case QMetaType::QByteArray: return QString::fromLatin1(v.toByteArray());
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default: return v.toString();
  }
}

namespace {

// A date value out of its type's range (242), in the language of the
// running batch as the server's own messages are.
EngineError outOfRange(const QString& from, const QString& to) {
  // The names of the two types go into the text as they are given, source first. The flag true
  // marks the error as one that ends the batch.
  return makeError(242, serverMessage(242, LanguageScope::spanish() ? QStringLiteral("Spanish") : QString(), {from, to}),
                   true);
}

// The window for short years: 49 becomes 2049, 50 becomes 1950 and 99 becomes 1999. A number of
// 100 or more is kept as it is.
int twoDigitYear(int y) { return y < 50 ? 2000 + y : (y < 100 ? 1900 + y : y); }

// A real day of the calendar within the years of datetime, 1753 to 9999. toDateTimeText applies
// this to text for date and smalldatetime targets too, before toDate narrows the range further.
bool validDate(int y, int m, int d) { return QDate(y, m, d).isValid() && y >= 1753 && y <= 9999; }

// Parses "hh:mm[:ss[.fff]]" with an optional AM/PM.
bool parseTime(const QString& text, int* h, int* mi, int* sec, int* ms) {
  // The groups are hour, minute, second, fraction and the AM/PM mark. The mark may have points and
  // blanks in it, as in "p. m.", the way Spanish writes it. A fraction is accepted only after
  // seconds.
  static const QRegularExpression re(
      QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:[.:](\\d{1,7}))?)?\\s*([AaPp]\\.?\\s*[Mm]\\.?)?$"));
  const auto m = re.match(text.trimmed());
  if (!m.hasMatch()) return false;
  *h = m.captured(1).toInt();
  *mi = m.captured(2).toInt();
  *sec = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
  // The fraction is made three digits wide by adding zeros and cutting: ".5" gives 500 and
  // ".1239999" gives 123. It is cut and not rounded, so it cannot carry over into the next second.
  QString frac = m.captured(4);
  *ms = frac.isEmpty() ? 0 : (frac + QStringLiteral("00")).left(3).toInt();
  const QString ampm = m.captured(5).toLower();
  if (!ampm.isEmpty()) {
    // With a mark the hour has to be 1 to 12, so "13:00 PM" and "0:30 AM" are refused. 12 AM
    // becomes hour 0, 12 PM stays 12 and 1 PM becomes 13.
    if (*h < 1 || *h > 12) return false;
    if (ampm.startsWith(u'p') && *h < 12) *h += 12;
    if (ampm.startsWith(u'a') && *h == 12) *h = 0;
  }
  // The pattern lets two digits up to 99 through, so the limits are tested here. The outputs may
  // already be written when the answer is false.
  return *h < 24 && *mi < 60 && *sec < 60;
}

// Compares only the first three letters, in either case, and accepts both languages whatever the
// session uses: "January", "ene" and "Enero" all give 1. An unknown name gives 0, which the
// callers take as text that is no date.
int monthOfName(const QString& name) {
  static const char* const en[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  static const char* const es[] = {"ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sep", "oct", "nov", "dic"};
  const QString n = name.left(3).toLower();
  for (int i = 0; i < 12; ++i)
    if (n == QLatin1String(en[i]) || n == QLatin1String(es[i])) return i + 1;
  return 0;
}

}  // namespace

// Reads the two plainest layouts, yyyy-mm-dd and yyyymmdd with an optional time, straight from
// characters and without regular expressions. The buffer needs room for 24 bytes, the closing zero
// included, and stays untouched when the answer is false. False does not mean the text is no date:
// toDateTimeText reads many more forms.
bool plainDateTimeText(const char* p, qsizetype n, bool dayFirst, char* out) {
  auto digits = [&](qsizetype at, int count, int* v) {
    // The bounds are tested here for each group of digits, so a text cut short in the middle of a
    // number ends with false and is not read past its end.
    if (at + count > n) return false;
    int r = 0;
    for (int i = 0; i < count; ++i) {
      const char c = p[at + i];
      if (c < '0' || c > '9') return false;
      r = r * 10 + (c - '0');
    }
    *v = r;
    return true;
  };
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
  qsizetype at = 0;
  // The length is tested before the separators are looked at, since the text carries its own count
  // and need not end in a zero byte.
  if (n >= 10 && p[4] == '-' && p[7] == '-') {
    if (!digits(0, 4, &y) || !digits(5, 2, &mo) || !digits(8, 2, &d)) return false;
    // Under a day-first setting the separated form is year, day, month: "2024-05-03" becomes March
    // 5. The form without separators is not swapped, just as toDateTimeText reads it.
    if (dayFirst) std::swap(mo, d);
    at = 10;
  } else {
    if (!digits(0, 4, &y) || !digits(4, 2, &mo) || !digits(6, 2, &d)) return false;
    at = 8;
  }
  if (at < n) {
    // Hours and minutes come together or not at all. The position of the colon is compared with
    // the length before it is read; the blank at the start is covered by the test that got here.
    if (p[at] != ' ' || !digits(at + 1, 2, &h) || at + 3 >= n || p[at + 3] != ':' || !digits(at + 4, 2, &mi)) return false;
    at += 6;
    if (at < n) {
      if (p[at] != ':' || !digits(at + 1, 2, &sec)) return false;
      at += 3;
      if (at < n) {
        // One to three digits of a second: "5" is 500 milliseconds.
        const qsizetype figures = n - at - 1;
        if (p[at] != '.' || figures < 1 || figures > 3 || !digits(at + 1, static_cast<int>(figures), &ms)) return false;
        for (qsizetype k = figures; k < 3; ++k) ms *= 10;
      }
    }
  }
  // Ranges are tested together once the layout fits and before the buffer is written. They match
  // validDate and parseTime, so both ways of reading accept the same days and times.
  if (y < 1753 || y > 9999 || !QDate::isValid(y, mo, d) || h > 23 || mi > 59 || sec > 59) return false;
  auto put = [&](int from, int count, int v) {
    // Fills the digits from the right, the lowest first, which leaves leading zeros for small
    // numbers: 7 in two places gives "07".
    for (int i = count - 1; i >= 0; --i, v /= 10) out[from + i] = static_cast<char>('0' + v % 10);
  };
  // The template brings the separators and the closing zero, so the calls below only have to
  // replace digits. The result has the form isoDateTime writes.
  std::memcpy(out, "0000-00-00 00:00:00.000", 24);
  put(0, 4, y);
  put(5, 2, mo);
  put(8, 2, d);
  put(11, 2, h);
  put(14, 2, mi);
  put(17, 2, sec);
  put(20, 3, ms);
  return true;
}

// Brings a value of whatever kind to the engine's date text. Typed dates and numbers are dealt
// with first; text is then tried against one pattern after another. Unreadable text throws 241,
// and a date that can be read but does not exist or lies outside datetime throws 242. Null stays
// null.
QVariant toDateTimeText(const QVariant& v, const QString& dateFormat, int style, DateReading reading) {
  if (!v.isValid() || v.isNull()) return QVariant();
  if (v.typeId() == QMetaType::QDateTime) return isoDateTime(v.toDateTime());
  if (v.typeId() == QMetaType::QDate) return isoDateTime(civilDateTime(v.toDate(), QTime(0, 0)));
  if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double ||
      v.typeId() == QMetaType::Bool) {
    // Days since 1900-01-01, the fraction being the time of day.
    const double days = v.toDouble();
    const QDateTime base = civilDateTime(QDate(1900, 1, 1), QTime(0, 0));
    // A day has 86400000 milliseconds, so 1.5 gives 1900-01-02 12:00 and -1 gives 1899-12-31.
    // Rounding to the nearest millisecond keeps a fraction such as 1/3 from falling just short
    // because of its binary form.
    const qint64 ms = static_cast<qint64>(std::llround(days * 86400000.0));
    const QDateTime dt = base.addMSecs(ms);
    // A number can name a day far outside the calendar of datetime. This is an arithmetic
    // overflow, unlike text out of range, which gets error 242.
    if (!dt.isValid() || dt.date().year() > 9999 || dt.date().year() < 1753)
      throw makeError(8115, QStringLiteral("Arithmetic overflow error converting expression to data type datetime."), true);
    return isoDateTime(dt);
  }
  const QString text = v.toString().trimmed();
  // Empty or blank text is day zero, not an error and not null.
  if (text.isEmpty()) return isoDateTime(civilDateTime(QDate(1900, 1, 1), QTime(0, 0)));
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
  QString timePart;
  bool ok = false;
  // The order of the attempts matters. A date such as "2024-05-03" also fits the numeric pattern
  // below, but has to be taken here so that the T form can ignore the settings.
  static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:([T ])(.*))?$"));
  // Unseparated digits: eight or six are year, month, day (a six-digit
  // string has a two-digit year); four alone are a year.
  static const QRegularExpression compact(QStringLiteral("^(\\d{4}|\\d{2})(\\d{2})(\\d{2})(?:\\s+(.*))?$"));
  static const QRegularExpression yearOnly(QStringLiteral("^(\\d{4})(?:\\s+(.*))?$"));
  // The back reference demands the same separator twice, so "3/5/2024" fits and "3/5-2024" does
  // not. Which part is the day is left open here, because that depends on the settings.
  static const QRegularExpression numeric(QStringLiteral("^(\\d{1,4})([/.-])(\\d{1,2})\\2(\\d{1,4})(?:\\s+(.*))?$"));
  static const QRegularExpression named(QStringLiteral("^([A-Za-z]{3,})\\.?\\s+(\\d{1,2}),?\\s+(\\d{4})(?:\\s+(.*))?$"));
  static const QRegularExpression named2(QStringLiteral("^(\\d{1,2})\\s+([A-Za-z]{3,})\\.?,?\\s+(\\d{4})(?:\\s+(.*))?$"));
  static const QRegularExpression timeOnly(QStringLiteral("^\\d{1,2}:\\d{1,2}.*$"));
  QRegularExpressionMatch m;
  if ((m = iso.match(text)).hasMatch()) {
    // ISO 8601 ("yyyy-mm-ddThh:mm:ss") is year, month, day whatever the settings.
    const bool iso8601 = m.captured(4) == QLatin1String("T");
    // With a blank or nothing after the date, the settings still count. If numericDateOrder
    // answers "ydm", the second and third groups trade places and "2024-05-03" is March 5;
    // "2024-05-03T00:00:00" stays May 3.
    const bool dayFirst = !iso8601 && numericDateOrder(dateFormat, style, true, reading) == QLatin1String("ydm");
    y = m.captured(1).toInt();
    mo = m.captured(dayFirst ? 3 : 2).toInt();
    d = m.captured(dayFirst ? 2 : 3).toInt();
    timePart = m.captured(5);
    ok = true;
  } else if ((m = compact.match(text)).hasMatch()) {
    // Eight digits give a full year, six go through the window: "240503" splits into 24, 05 and 03
    // and becomes 2024-05-03.
    y = m.captured(1).size() == 2 ? twoDigitYear(m.captured(1).toInt()) : m.captured(1).toInt();
    mo = m.captured(2).toInt();
    d = m.captured(3).toInt();
    timePart = m.captured(4);
    ok = true;
  } else if ((m = yearOnly.match(text)).hasMatch()) {
    y = m.captured(1).toInt();
    mo = 1;
    d = 1;
    timePart = m.captured(2);
    ok = true;
  } else if ((m = numeric.match(text)).hasMatch()) {
    const QString a = m.captured(1), b = m.captured(3), c = m.captured(4);
    timePart = m.captured(5);
    // A first part of four digits tells the function that the year leads. The answer is three
    // letters that say what each part stands for, in the order written.
    const QString order = numericDateOrder(dateFormat, style, a.size() == 4, reading);
    int parts[3] = {a.toInt(), b.toInt(), c.toInt()};
    for (int i = 0; i < 3; ++i) {
      const QChar k = order.at(i);
      if (k == u'd') d = parts[i];
      if (k == u'm') mo = parts[i];
      // With "dmy", "3/5/24" gives day 3, month 5 and year 2024. The window goes by the number of
      // digits written and not by the value, so "0024" stays year 24 and is refused by the range
      // test.
      if (k == u'y') y = (i == 0 ? a : (i == 1 ? b : c)).size() <= 2 ? twoDigitYear(parts[i]) : parts[i];
    }
    ok = true;
  } else if ((m = named.match(text)).hasMatch()) {
    mo = monthOfName(m.captured(1));
    d = m.captured(2).toInt();
    y = m.captured(3).toInt();
    timePart = m.captured(4);
    // The pattern takes any word of three letters or more, so the month decides whether this was a
    // date. Month 0 leads to error 241 below.
    ok = mo > 0;
  } else if ((m = named2.match(text)).hasMatch()) {
    d = m.captured(1).toInt();
    mo = monthOfName(m.captured(2));
    y = m.captured(3).toInt();
    timePart = m.captured(4);
    ok = mo > 0;
  } else if (timeOnly.match(text).hasMatch()) {
    // A time without a date falls on 1900-01-01, the same day zero that numbers count from.
    y = 1900;
    mo = 1;
    d = 1;
    timePart = text;
    ok = true;
  }
  if (ok && !timePart.trimmed().isEmpty()) {
    QString tp = timePart.trimmed();
    // A closing Z is dropped and the time is not shifted: "10:00:00Z" is kept as 10:00. Without a
    // time part the hour, minute and second stay 0, so the value is midnight.
    if (tp.endsWith(u'Z')) tp.chop(1);
    ok = parseTime(tp, &h, &mi, &sec, &ms);
  }
  if (!ok) throw makeError(241, serverMessage(241, QString(), {}), true);
  // Read as a date but no day of the calendar (31/02): out of range.
  if (!validDate(y, mo, d)) throw outOfRange(QStringLiteral("varchar"), QStringLiteral("datetime"));
  return isoDateTime(civilDateTime(QDate(y, mo, d), QTime(h, mi, sec, ms)));
}

namespace {

// Decimal text ("-12.345", "1e-3", "1.5E+20") rounded to `scale` digits
// after the point, halves away from zero, as "[-]int.frac". False when more
// than `maxIntDigits` digits are left before the point.
bool roundDecimalText(const QString& text, int scale, int maxIntDigits, QString* out) {
  // Works on the digits as text, so no binary rounding enters. The sign is put aside first and
  // rounding acts on the size alone, which makes halves go away from zero on both sides.
  QString t = text.trimmed();
  bool negative = false;
  if (t.startsWith(u'-') || t.startsWith(u'+')) {
    negative = t.startsWith(u'-');
    t = t.mid(1);
  }
  int exponent = 0;
  const qsizetype e = t.indexOf(u'e', 0, Qt::CaseInsensitive);
  if (e >= 0) {
    bool ok = false;
    exponent = t.mid(e + 1).toInt(&ok);
    // The limit holds every double and bounds the zeros added below, which grow with the exponent.
    if (!ok || exponent > 400 || exponent < -400) return false;
    t = t.left(e);
  }
  const qsizetype point = t.indexOf(u'.');
  QString intPart = point < 0 ? t : t.left(point);
  QString frac = point < 0 ? QString() : t.mid(point + 1);
  for (const QChar c : intPart + frac)
    if (!c.isDigit()) return false;
  // Move the point by the exponent.
  if (exponent > 0) {
    // A positive exponent moves digits from the fraction to the whole part, with zeros added where
    // they run out: "1.5e3" turns "5" into "500" and gives 1500.
    frac = frac.leftJustified(exponent, u'0');
    intPart += frac.left(exponent);
    frac = frac.mid(exponent);
  } else if (exponent < 0) {
    // A negative exponent goes the other way: for "12.5e-3" the whole part becomes "012", moves in
    // front of the 5 and leaves the fraction "0125", so the number is 0.0125.
    intPart = intPart.rightJustified(-exponent, u'0');
    frac = intPart.right(-exponent) + frac;
    intPart.chop(-exponent);
  }
  // Whole part and kept fraction become one run of digits, so a carry can cross the point. The
  // point is put back later by counting scale digits from the right.
  QString digits = intPart + frac.leftJustified(scale, u'0').left(scale);
  // The first digit cut off decides alone: 5 or more rounds up. For 1.005 at scale 2 the run is
  // "100" and the cut digit is 5, so it becomes "101" and is read as 1.01.
  const bool up = frac.size() > scale && frac.at(scale) >= u'5';
  if (up) {
    qsizetype i = digits.size() - 1;
    while (i >= 0 && digits.at(i) == u'9') digits[i--] = u'0';
    // The carry stops at the first digit that is not 9. When the run is all nines they have turned
    // to zeros, and a 1 goes in front: "999" becomes "1000".
    if (i >= 0) digits[i] = QChar(digits.at(i).unicode() + 1);
    else digits.prepend(u'1');
  }
  QString whole = digits.left(digits.size() - scale);
  while (whole.size() > 1 && whole.startsWith(u'0')) whole.remove(0, 1);
  // A text such as ".5" has no digit before the point, but the result is written with one, as
  // "0.5".
  if (whole.isEmpty()) whole = QStringLiteral("0");
  // The digits are counted after rounding, because a carry can add one: 999.995 at scale 2 becomes
  // 1000.00 and no longer fits three places. A whole part of 0 does not count, so 0.50 fits a type
  // with no places before the point.
  if (whole != QLatin1String("0") && whole.size() > maxIntDigits) return false;
  const QString fraction = digits.right(scale);
  // A value rounded to nothing loses its sign: "-0.004" at scale 2 gives "0.00", not "-0.00".
  bool zero = whole == QLatin1String("0");
  for (const QChar c : fraction) zero = zero && c == u'0';
  *out = (negative && !zero ? QStringLiteral("-") : QString()) + whole + (scale > 0 ? u'.' + fraction : QString());
  return true;
}

// The name of the source type as overflow messages show it. Kinds other than Int and Float are
// called varchar.
QString typeLabel(Hint from) {
  switch (from) {
    case Hint::Int: return QStringLiteral("int");
    case Hint::Float: return QStringLiteral("float");
    default: return QStringLiteral("varchar");
  }
}

// Ends in a throw in each case, which the attribute tells the compiler. toBit can therefore go on
// after the call as if the number had been read.
[[noreturn]] void conversionFailed(const QVariant& v, const TypeSpec& to) {
  throw makeError(245, serverMessage(245, QString(), {QStringLiteral("varchar"), valueText(v), to.name}), true);
}

// Reads text as a number and answers false instead of throwing, so each caller picks its own error
// number. Blank text counts as zero; a type that does not accept it has to test for it, as toExact
// does for decimal.
bool parseNumber(const QString& text, double* out, bool integerOnly) {
  QString t = text.trimmed();
  if (t.isEmpty()) {
    *out = 0;
    return true;
  }
  static const QRegularExpression intRe(QStringLiteral("^[+-]?\\d+$"));
  static const QRegularExpression numRe(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
  // The stricter test is for text going to an integer type: "12.7" and "1e3" are numbers but are
  // refused there, while "+12" is accepted.
  if (integerOnly && !intRe.match(t).hasMatch()) return false;
  if (!numRe.match(t).hasMatch()) {
    // A dollar sign in front is skipped and the rest is read by the same rules. The caller's own
    // text still has the sign, which toExact has to remove for itself.
    if (t.startsWith(u'$')) return parseNumber(t.mid(1), out, integerOnly);
    return false;
  }
  bool ok = false;
  *out = t.toDouble(&ok);
  return ok;
}

// m has to be 1 to 12, since m - 1 is the index into the tables.
QString monthName(int m, bool spanish) {
  static const char* const en[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  static const char* const es[] = {"Ene", "Feb", "Mar", "Abr", "May", "Jun", "Jul", "Ago", "Sep", "Oct", "Nov", "Dic"};
  return QLatin1String(spanish ? es[m - 1] : en[m - 1]);
}

// Writes a date in a numbered CONVERT style. For the styles with a date in numbers, 1 to 5, 10, 11
// and 12 give a two-digit year and the same number plus 100 gives four digits. Month names follow
// the running batch's language. A style that is not listed takes the default form.
QString formatDate(const QDateTime& dt, int style) {
  const QDate d = dt.date();
  const QTime t = dt.time();
  auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  const QString yyyy = QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
  // The remainder is padded like the other parts, so 2005 gives "05".
  const QString yy = two(d.year() % 100);
  const QString hms = two(t.hour()) + u':' + two(t.minute()) + u':' + two(t.second());
  const QString msec = QStringLiteral("%1").arg(t.msec(), 3, 10, QLatin1Char('0'));
  switch (style) {
    case 1: return two(d.month()) + u'/' + two(d.day()) + u'/' + yy;
    case 101: return two(d.month()) + u'/' + two(d.day()) + u'/' + yyyy;
    case 2: return yy + u'.' + two(d.month()) + u'.' + two(d.day());
    case 102: return yyyy + u'.' + two(d.month()) + u'.' + two(d.day());
    case 3: return two(d.day()) + u'/' + two(d.month()) + u'/' + yy;
    case 103: return two(d.day()) + u'/' + two(d.month()) + u'/' + yyyy;
    case 4: return two(d.day()) + u'.' + two(d.month()) + u'.' + yy;
    case 104: return two(d.day()) + u'.' + two(d.month()) + u'.' + yyyy;
    case 5: return two(d.day()) + u'-' + two(d.month()) + u'-' + yy;
    case 105: return two(d.day()) + u'-' + two(d.month()) + u'-' + yyyy;
    case 6: return two(d.day()) + u' ' + monthName(d.month(), LanguageScope::spanish()) + u' ' + yy;
    case 106: return two(d.day()) + u' ' + monthName(d.month(), LanguageScope::spanish()) + u' ' + yyyy;
    case 8:
    case 108: return hms;
    case 10: return two(d.month()) + u'-' + two(d.day()) + u'-' + yy;
    case 110: return two(d.month()) + u'-' + two(d.day()) + u'-' + yyyy;
    case 11: return yy + u'/' + two(d.month()) + u'/' + two(d.day());
    case 111: return yyyy + u'/' + two(d.month()) + u'/' + two(d.day());
    case 12: return yy + two(d.month()) + two(d.day());
    case 112: return yyyy + two(d.month()) + two(d.day());
    // This style sets a colon before the milliseconds, while 121 uses a point.
    case 14:
    case 114: return hms + u':' + msec;
    case 20:
    case 120: return yyyy + u'-' + two(d.month()) + u'-' + two(d.day()) + u' ' + hms;
    case 21:
    case 121:
    case 25: return yyyy + u'-' + two(d.month()) + u'-' + two(d.day()) + u' ' + hms + u'.' + msec;
    case 23: return yyyy + u'-' + two(d.month()) + u'-' + two(d.day());
    case 126:
    case 127: return yyyy + u'-' + two(d.month()) + u'-' + two(d.day()) + u'T' + hms + u'.' + msec;
    default: {
      // Style 0/100: "mon dd yyyy hh:miAM"
      int h = t.hour() % 12;
      // On the twelve-hour clock the hours 0 and 12 both have remainder 0 and are written as 12;
      // AM or PM below tells them apart.
      if (h == 0) h = 12;
      // Day and hour are padded with a blank, not a zero, which keeps the text at one width: "May
      // 3 2024  1:05PM".
      return monthName(d.month(), LanguageScope::spanish()) + u' ' + QStringLiteral("%1").arg(d.day(), 2) + u' ' + yyyy +
             u' ' + QStringLiteral("%1").arg(h, 2) + u':' + two(t.minute()) +
             (t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
    }
  }
}

}  // namespace

// Gives the bounds of an integer type, both included. The outputs start as those of int and are
// replaced for the other names, so they hold int's range even when the answer is false. toInteger
// relies on this, since it does not look at the answer.
bool integerRange(const TypeSpec& t, qint64* lo, qint64* hi) {
  *lo = std::numeric_limits<qint32>::min();
  *hi = std::numeric_limits<qint32>::max();
  if (t.name == QLatin1String("bigint")) {
    *lo = std::numeric_limits<qint64>::min();
    *hi = std::numeric_limits<qint64>::max();
  } else if (t.name == QLatin1String("smallint")) {
    *lo = -32768;
    *hi = 32767;
  } else if (t.name == QLatin1String("tinyint")) {
    *lo = 0;
    *hi = 255;
  } else if (t.name != QLatin1String("int") && t.name != QLatin1String("integer")) {
    return false;
  }
  return true;
}

namespace {

// To a text type: dates in the style, numbers as the server writes them,
// cut (or refused when storing) to the type's length, char padded.
QVariant toText(const QVariant& v, const TypeSpec& to, int style, const QString& dateFormat, bool storing,
                const QString& column, Hint from) {
  QString text;
  // A date out of the engine travels as text, and only the hint tells it from ordinary text. It is
  // read back and written again in the style asked for; other text is left as it stands.
  if (from == Hint::Date) {
    const QVariant iso = toDateTimeText(v, dateFormat);
    text = formatDate(parseIsoDateTime(iso.toString()), style);
  } else if (v.typeId() == QMetaType::QDateTime) {
    text = formatDate(v.toDateTime(), style);
  } else if (v.typeId() == QMetaType::Double && !storing) {
    const double d = v.toDouble();
    if (to.name == QLatin1String("varchar") || to.name == QLatin1String("nvarchar") || to.name == QLatin1String("char") ||
        to.name == QLatin1String("nchar"))
      text = valueText(d);
    else text = valueText(d);
  } else {
    text = valueText(v);
  }
  // A length of zero or less means no limit, so both the tests below and the padding ask for a
  // positive one.
  const int max = to.maxLength();
  if (max > 0 && text.size() > max && !storing) {
    // A number too long for the text: an integer shows as "*" in char and
    // varchar; anything else (or a Unicode text) overflows.
    const bool integer = v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int || from == Hint::Int;
    const bool number = integer || v.typeId() == QMetaType::Double || from == Hint::Float;
    if (integer && !to.isUnicode()) text = QStringLiteral("*");
    else if (number) throw makeError(8115, serverMessage(8115, QString(), {QStringLiteral("expression"), to.name}), false);
  }
  if (max > 0 && text.size() > max) {
    if (storing) {
      // Storing forgives blanks beyond the limit but nothing else: "ab  " goes into two characters
      // as "ab", while "abc" throws 8152 with the column's name. A cast skips this test and simply
      // cuts.
      bool blanks = true;
      for (qsizetype i = max; i < text.size(); ++i)
        if (text.at(i) != u' ') blanks = false;
      if (!blanks) throw makeError(8152, serverMessage(8152, QString(), {column}));
    }
    text.truncate(max);
  }
  // char(n) is always n characters: stored, cast or held in a variable.
  if ((to.name == QLatin1String("char") || to.name == QLatin1String("nchar")) && max > 0 && text.size() < max)
    text = text.leftJustified(max, u' ');
  return text;
}

// To date, datetime or smalldatetime: read as the server reads dates, then
// rounded to what the type keeps, within its range.
QVariant toDate(const QVariant& v, const TypeSpec& to, int style, const QString& dateFormat, Hint from) {
  const bool smalldatetime = to.name == QLatin1String("smalldatetime");
  QVariant iso;
  try {
    // Reading comes first and gives milliseconds; what the target type keeps is worked out
    // afterwards. An error in reading therefore comes before one of the type's own range.
    iso = toDateTimeText(v, dateFormat, style, dateReadingFor(to, from));
  } catch (const EngineError& e) {
    // A text read as a date but out of datetime's range is out of the
    // narrower smalldatetime's too, and the message names the type asked for.
    if (e.number == 242 && smalldatetime) throw outOfRange(QStringLiteral("varchar"), to.name);
    throw;
  }
  // The day is the first ten characters. The time is set to midnight and not left out, so that a
  // date has the same form as the other date types.
  if (to.name == QLatin1String("date")) return iso.toString().left(10) + QStringLiteral(" 00:00:00.000");
  if (to.name == QLatin1String("datetime")) {
    // datetime counts time in 1/300 s: milliseconds end in 0, 3 or 7.
    const QDateTime dt = parseIsoDateTime(iso.toString());
    const int ms = dt.time().msec();
    // Both divisions round to the nearest. 5 ms gives 20 / 10 = 2 ticks and then 21 / 3 = 7 ms; 2
    // ms gives 1 tick and 3 ms. 999 ms gives 300 ticks and 1000 ms, which is why the difference is
    // added to the date: it can reach the next second or even the next day.
    const int ticks = (ms * 3 + 5) / 10;
    const int rounded = (ticks * 10 + 1) / 3;
    if (rounded != ms && dt.isValid()) return isoDateTime(dt.addMSecs(rounded - ms));
  }
  if (smalldatetime) {
    // To the nearest minute: 29.998 seconds and less down, 29.999 up.
    QDateTime dt = parseIsoDateTime(iso.toString());
    const int ms = dt.time().second() * 1000 + dt.time().msec();
    // Seconds and milliseconds are taken off first, which leaves the full minute. Adding 60
    // seconds then carries into the hour or day where needed: 23:59:30 becomes midnight of the
    // next day.
    dt = dt.addMSecs(-ms);
    if (ms >= 29999) dt = dt.addSecs(60);
    // Its range is 1900-01-01 00:00 to 2079-06-06 23:59, after rounding:
    // 23:59:29.999 on the last day is past it.
    static const QDateTime first = civilDateTime(QDate(1900, 1, 1), QTime(0, 0));
    static const QDateTime last = civilDateTime(QDate(2079, 6, 6), QTime(23, 59));
    if (dt < first || dt > last) {
      // The error depends on the source. A number that leads out of range is an arithmetic
      // overflow, 8115; a date or a text gets 242 with its own type named.
      const int kind = v.typeId();
      if (kind == QMetaType::Int || kind == QMetaType::LongLong || kind == QMetaType::Double || kind == QMetaType::Bool)
        throw makeError(8115, serverMessage(8115, QString(), {QStringLiteral("expression"), to.name}), true);
      const bool fromDate = from == Hint::Date || kind == QMetaType::QDateTime || kind == QMetaType::QDate;
      throw outOfRange(fromDate ? QStringLiteral("datetime") : QStringLiteral("varchar"), to.name);
    }
    return isoDateTime(dt);
  }
  return iso;
}

// To bit: "true", "false", or any number (not zero is 1).
QVariant toBit(const QVariant& v, const TypeSpec& to) {
  if (v.typeId() == QMetaType::QString) {
    const QString t = v.toString().trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return 1;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return 0;
    double d = 0;
    // Blank text reads as zero here and so gives 0, and "0.5" gives 1. A word other than true or
    // false throws 245.
    if (!parseNumber(t, &d, false)) conversionFailed(v, to);
    return d != 0 ? 1 : 0;
  }
  return v.toDouble() != 0 ? 1 : 0;
}

// To an integer type: the whole part, within the type's range.
QVariant toInteger(const QVariant& v, const TypeSpec& to, Hint from) {
  double d = 0;
  // Text with the hint Float is a decimal that toExact could not hand on as a double. Taking it
  // through a double would change its last digits: 12345678901234567 would become
  // 12345678901234568.
  if (v.typeId() == QMetaType::QString && from == Hint::Float) {
    // An exact value longer than a double: its whole part, cut exactly.
    const QByteArray text = v.toString().trimmed().toLatin1();
    if (longerThanDouble(text.constData(), text.size())) {
      const qsizetype point = text.indexOf('.');
      bool ok = false;
      // Cutting at the point drops the fraction toward zero. When the whole part needs more than
      // 64 bits the conversion fails, which is reported as an overflow like a value outside the
      // type's bounds.
      const qlonglong whole = (point < 0 ? text : text.left(point)).toLongLong(&ok);
      qint64 lo = 0, hi = 0;
      integerRange(to, &lo, &hi);
      if (!ok || whole < lo || whole > hi)
        throw makeError(8115, serverMessage(8115, QString(), {typeLabel(from), to.name}), false);
      return whole;
    }
  }
  if (v.typeId() == QMetaType::QString) {
    // (A number's text, as a long decimal literal comes, is cut as the number is.)
    if (!parseNumber(v.toString(), &d, from != Hint::Float)) {
      throw makeError(245, serverMessage(245, QString(), {QStringLiteral("varchar"), v.toString(), to.name}), true);
    }
  } else if (v.typeId() == QMetaType::QByteArray) {
    qint64 acc = 0;
    // Bytes are read with the highest first: 01 02 gives 1 * 256 + 2 = 258. The cast to unsigned
    // keeps a byte above 127 from filling the upper bits with its sign.
    for (char c : v.toByteArray()) acc = (acc << 8) | static_cast<unsigned char>(c);
    d = static_cast<double>(acc);
  } else {
    d = v.toDouble();
  }
  // The fraction goes before the range is tested, so 255.9 fits tinyint as 255 and -0.5 becomes 0.
  d = std::trunc(d);
  qint64 first = 0, last = 0;
  integerRange(to, &first, &last);
  // (As doubles: bigint's bounds are -2^63 and 2^63.)
  const double lo = static_cast<double>(first), hi = static_cast<double>(last);
  if (d < lo || d > hi) {
    // An int value too big for a smaller integer type is 220 (naming the
    // value); anything else overflowing is 8115.
    const bool intSource = (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) && d >= -2147483648.0 &&
                           d <= 2147483647.0;
    if (intSource && (to.name == QLatin1String("tinyint") || to.name == QLatin1String("smallint")))
      throw makeError(220, serverMessage(220, QString(), {to.name, QString::number(static_cast<qlonglong>(d))}), false);
    throw makeError(8115, serverMessage(8115, QString(), {typeLabel(from), to.name}), false);
  }
  return static_cast<qlonglong>(d);
}

// To decimal, numeric or money: exact, to the type's precision and scale.
QVariant toExact(const QVariant& v, const TypeSpec& to, bool storing, Hint from, bool isDecimal, bool isMoney) {
  // Rounded on the value's decimal digits (as written, or the shortest
  // that reads back as the same double), half away from zero, never on
  // the binary double: CAST(1.005 AS decimal(10,2)) is 1.01.
  QString text;
  if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) {
    // (A long exact value kept in a table comes as a blob of its digits.)
    QString written = v.typeId() == QMetaType::QString ? v.toString() : QString::fromLatin1(v.toByteArray());
    // Only text is read as an amount. "-$1,234.50" loses its sign, then the currency mark and the
    // comma, and gets the sign back: "-1234.50".
    if (isMoney && v.typeId() == QMetaType::QString) {
      // Money reads a text as an amount: a currency sign, thousands
      // separators, and nothing but a sign or a point (zero).
      QString t = written.trimmed();
      QString sign;
      if (t.startsWith(u'-') || t.startsWith(u'+')) {
        sign = t.left(1);
        t = t.mid(1);
      }
      if (!t.isEmpty() && QStringLiteral("$\u20ac\u00a3\u00a5").contains(t.at(0))) t = t.mid(1);
      // The sign may also follow the currency mark, as in "$-5". It is looked for only if none
      // came before, so a second sign stays in the text and is refused below.
      if (sign.isEmpty() && (t.startsWith(u'-') || t.startsWith(u'+'))) {
        sign = t.left(1);
        t = t.mid(1);
      }
      t.remove(u',');
      if (t.isEmpty() || t == QLatin1String(".")) t = QStringLiteral("0");
      written = sign + t;
    }
    double probe = 0;
    // (An empty text is no decimal, though it is a zero int or float.)
    if (!parseNumber(written, &probe, false) || (isDecimal && written.trimmed().isEmpty()))
      throw makeError(8114, QStringLiteral("Error converting data type varchar to %1.").arg(to.name), true);
    text = written.trimmed();
    // parseNumber lets a leading dollar sign pass, but roundDecimalText takes only digits, point,
    // sign and exponent.
    if (text.startsWith(u'$')) text = text.mid(1).trimmed();
  } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
    const double d = v.toDouble();
    if (!std::isfinite(d))
      throw makeError(8115, serverMessage(8115, QString(), {QStringLiteral("float"), QStringLiteral("numeric")}), false);
    // (Read as the exact arithmetic reads a double.)
    text = QString::fromLatin1(shortestText(d));
  } else {
    text = QString::number(v.toLongLong());
  }
  // Money has a fixed 4 places out of 19 digits. A decimal without its own figures is decimal(18,
  // 0), which rounds to whole numbers.
  const int scale = isMoney ? 4 : (to.scale < 0 ? 0 : to.scale);
  const int precision = isMoney ? 19 : (to.length > 0 ? to.length : 18);
  QString rounded;
  // The places before the point are what the scale leaves: decimal(5,2) has 3, so 999.994 fits as
  // 999.99 and 999.995 rounds to 1000.00 and overflows.
  if (!roundDecimalText(text, scale, precision - scale, &rounded))
    throw makeError(8115,
                    serverMessage(8115, QString(),
                                  {from == Hint::Text ? QStringLiteral("varchar") : QStringLiteral("numeric"),
                                   isMoney ? to.name : QStringLiteral("numeric")}),
                    false);
  const QByteArray digits = rounded.toLatin1();
  Scaled exact = 0;
  const bool read = parseScaled(digits.constData(), digits.size(), scale, &exact);
  // The type's range on the exact value (a double cannot tell
  // 922337203685477.5807 from .5808).
  if (isMoney && (!read || !fitsType(exact, exactTypeOf(to))))
    throw makeError(8115, serverMessage(8115, QString(), {QStringLiteral("expression"), to.name}), false);
  // Without decimals the scaled value is the number itself. Returned as a 64-bit integer it keeps
  // all its digits, where a double is exact only up to 2^53.
  if (read && scale == 0 && exact >= std::numeric_limits<qint64>::min() && exact <= std::numeric_limits<qint64>::max())
    return static_cast<qlonglong>(exact);
  if (read && travelsExactly(exact, scale)) return rounded.toDouble();
  // More digits than a double carries: handed on as its own text; a
  // table column holds what SQLite carries, so there it is refused
  // rather than altered.
  if (!read || storing)
    throw makeError(8115,
                    serverMessage(8115, QString(),
                                  {from == Hint::Text ? QStringLiteral("varchar") : QStringLiteral("numeric"),
                                   isMoney ? to.name : QStringLiteral("numeric")}),
                    false);
  // A cast or a variable gets the exact digits as text. Later conversions know by the hint Float
  // that such text is a number, which toInteger makes use of.
  return scaledText(exact, scale);
}

// To decimal, numeric, money or float.
QVariant toNumber(const QVariant& v, const TypeSpec& to, bool storing, Hint from) {
  const bool isDecimal = to.name == QLatin1String("decimal") || to.name == QLatin1String("numeric");
  const bool isMoney = to.name == QLatin1String("money") || to.name == QLatin1String("smallmoney");
  // The exact types part from the others here. What remains is computed as a double and has no
  // range or scale of its own applied.
  if (isDecimal || isMoney) return toExact(v, to, storing, from, isDecimal, isMoney);
  double d = 0;
  if (v.typeId() == QMetaType::QString) {
    // Blank text gives 0 for these types, while the same text going to decimal is refused in
    // toExact with the same number, 8114.
    if (!parseNumber(v.toString(), &d, false)) {
      throw makeError(8114, QStringLiteral("Error converting data type varchar to %1.").arg(to.name), true);
    }
  } else {
    d = v.toDouble();
  }
  return d;
}

// To binary or varbinary: bytes as they are, a number's four bytes.
QVariant toBinary(const QVariant& v, const TypeSpec& to, bool storing, const QString& column) {
  if (v.typeId() == QMetaType::QByteArray) {
    QByteArray b = v.toByteArray();
    const int max = to.maxLength();
    if (max > 0 && b.size() > max) {
      // Storing refuses bytes beyond the length, whatever their value; a cast keeps the first
      // ones.
      if (storing) throw makeError(8152, serverMessage(8152, QString(), {column}));
      b.truncate(max);
    }
    // Only binary has a fixed length. The zeros go at the end, so bytes 01 02 in binary(4) become
    // 01 02 00 00; varbinary keeps its two.
    if (to.name == QLatin1String("binary") && max > 0 && b.size() < max) b.append(QByteArray(max - b.size(), '\0'));
    return b;
  }
  if (v.typeId() == QMetaType::QString) return v.toString().toLatin1();
  qint64 n = v.toLongLong();
  QByteArray b(4, '\0');
  // Filled from the last byte back, so the highest byte comes first: 258 gives 00 00 01 02. A
  // negative number keeps its two's complement form, and -1 gives four bytes FF.
  for (int i = 3; i >= 0; --i) {
    b[i] = static_cast<char>(n & 0xff);
    n >>= 8;
  }
  return b;
}

}  // namespace

// Sends a value to the converter of its target type, for casts and for storing alike. When
// storing, a value that does not fit is refused where a cast would cut it or pass it on as text,
// and column serves to name the place in error 8152. The hint tells what a text stands for when
// the value alone cannot.
QVariant convertValue(const QVariant& v, const TypeSpec& to, int style, const QString& dateFormat, bool storing,
                      const QString& column, Hint from) {
  // Null stays null for each target type, so the converters above need no test of their own and
  // must not be reached with one.
  if (!v.isValid() || v.isNull()) return QVariant();
  if (to.isText()) return toText(v, to, style, dateFormat, storing, column, from);
  if (to.isDate()) return toDate(v, to, style, dateFormat, from);
  if (to.isBit()) return toBit(v, to);
  if (to.isInteger()) return toInteger(v, to, from);
  if (to.isNumeric()) return toNumber(v, to, storing, from);
  if (to.isBinary()) return toBinary(v, to, storing, column);
  // A type that belongs to no group passes its value through unchanged.
  return v;
}

}  // namespace sqlsrv::detail
