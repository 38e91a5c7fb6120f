// ADO connection strings: parsing, choosing the back end, and the ODBC
// strings built from them.

#include <QRegularExpression>

#include "ado/ado.h"
#include "platform/instalacion.h"

namespace ado {

namespace {

// The two offsets point into the original string so that maskPassword can replace a value in
// place. In PWD='a b' the value is "a b", valueStart is 4 and valueEnd is 9, both quotes included.
struct Token {
  QString key;    // trimmed, as written
  QString value;  // unquoted
  qsizetype valueStart = 0;
  qsizetype valueEnd = 0;  // one past the value's last character (quotes included)
};

// Splits "k=v;k2='v;2';k3={v}}3}" into pairs. A value may be quoted with
// " or ' (the quote doubled inside stands for one) or braced with {} ("}}"
// inside stands for "}").
QList<Token> tokenize(const QString& s) {
  QList<Token> out;
  const qsizetype n = s.size();
  qsizetype i = 0;
  while (i < n) {
    // key
    qsizetype keyStart = i;
    while (i < n && s[i] != u'=' && s[i] != u';') ++i;
    if (i >= n || s[i] == u';') {  // a piece without "=": ignored
      ++i;
      continue;
    }
    Token t;
    t.key = s.mid(keyStart, i - keyStart).trimmed();
    ++i;  // '='
    while (i < n && (s[i] == u' ' || s[i] == u'\t')) ++i;
    t.valueStart = i;
    if (i < n && (s[i] == u'"' || s[i] == u'\'' || s[i] == u'{')) {
      const QChar open = s[i];
      const QChar close = open == u'{' ? QChar(u'}') : open;
      ++i;
      QString v;
      // Inside quotes a ";" is ordinary text. If the closing mark is missing, the value runs to
      // the end of the string.
      while (i < n) {
        if (s[i] == close) {
          if (i + 1 < n && s[i + 1] == close) {
            v += close;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        v += s[i++];
      }
      t.value = v;
      t.valueEnd = i;
      while (i < n && s[i] != u';') ++i;  // anything after the closing quote is dropped
    } else {
      while (i < n && s[i] != u';') ++i;
      t.value = s.mid(t.valueStart, i - t.valueStart).trimmed();
      // The range reaches up to the ";", so it can take in trailing blanks that the trimmed value
      // leaves out.
      t.valueEnd = i;
    }
    ++i;  // ';'
    // A pair with nothing before the "=", such as "=x", is dropped.
    if (!t.key.isEmpty()) out.append(t);
  }
  return out;
}

// Makes spelling variants equal: "Data Source", "DataSource" and "data source" all give
// "datasource".
QString normKey(const QString& key) {
  QString k = key.toLower();
  k.remove(u' ');
  return k;
}

bool isPasswordKey(const QString& key) {
  const QString k = normKey(key);
  // The ending is tested so that longer keywords count too, such as "Jet OLEDB:Database Password".
  // This is wider than the two names parseConnectionString reads.
  return k == u"pwd" || k.endsWith(u"password");
}

// An unset variable and a blank one both come back empty, which chooseBackend reads as not
// configured.
QString env(const char* name) { return qEnvironmentVariable(name).trimmed(); }

// For drivers that do not all read braces (the SQLite and other generic
// drivers): a plain value goes as it is; one that holds ';', a brace or
// edge blanks is brace-quoted, so it can never add a keyword.
QString odbcValue(const QString& value) {
  // So "sales" stays as it is, while "a;UID=x" becomes "{a;UID=x}" and remains one value.
  const bool plain = !value.contains(u';') && !value.contains(u'{') && !value.contains(u'}') && value.trimmed() == value;
  return plain ? value : odbcQuote(value);
}

}  // namespace

ConnectionStringParts parseConnectionString(const QString& connectionString) {
  ConnectionStringParts p;
  // The first occurrence of a keyword wins, as OLE DB reads them.
  bool seenServer = false, seenDb = false, seenUser = false, seenPwd = false;
  for (const Token& t : tokenize(connectionString)) {
    // Each pair is kept in its order, with repeats and unknown keywords, because the generic ODBC
    // string is rebuilt from this list.
    p.pairs.append({t.key, t.value});
    const QString k = normKey(t.key);
    if (k == u"provider") {
      if (p.provider.isEmpty()) p.provider = t.value;
    } else if (k == u"server" || k == u"datasource" || k == u"address" || k == u"addr" || k == u"networkaddress") {
      // The synonyms share one flag: "Server=a;Data Source=b" gives a. The flag is set for an
      // empty value too, so "Server=;Server=b" leaves the server empty.
      if (!seenServer) p.server = t.value;
      seenServer = true;
    } else if (k == u"database" || k == u"initialcatalog") {
      if (!seenDb) p.database = t.value;
      seenDb = true;
    } else if (k == u"uid" || k == u"userid" || k == u"user" || k == u"username") {
      if (!seenUser) p.user = t.value;
      seenUser = true;
    } else if (k == u"pwd" || k == u"password") {
      if (!seenPwd) p.password = t.value;
      seenPwd = true;
    } else if (k == u"dsn") {
      if (p.dsn.isEmpty()) p.dsn = t.value;
    } else if (k == u"driver") {
      if (p.driver.isEmpty()) p.driver = t.value;
    } else if (k == u"connecttimeout" || k == u"connectiontimeout" || k == u"timeout") {
      bool ok = false;
      const int v = t.value.toInt(&ok);
      // Text that is not a number, or is negative, is passed over and does not block a later one:
      // "Timeout=abc;Connect Timeout=5" gives 5.
      if (ok && v >= 0 && p.connectTimeout < 0) p.connectTimeout = v;
    } else if (k == u"integratedsecurity" || k == u"trusted_connection") {
      const QString v = t.value.toLower();
      p.integratedSecurity = v == u"sspi" || v == u"yes" || v == u"true";
    }
  }
  return p;
}

QString odbcQuote(const QString& value) {
  QString v = value;
  // Doubled before the outer braces are added, so that only the last one closes the value: "a}b"
  // becomes "{a}}b}". An opening brace needs no doubling.
  v.replace(u'}', QStringLiteral("}}"));
  return u'{' + v + u'}';
}

QString sqlServerOdbcString(const ConnectionStringParts& parts, const QString& driver, const QString& dsn) {
  QString out;
  auto add = [&out](const char* key, const QString& value) { out += QLatin1String(key) + u'=' + odbcQuote(value) + u';'; };
  // A data source already names its driver and server, so parts.server is not used on this path.
  if (!dsn.isEmpty()) {
    add("DSN", dsn);
  } else {
    add("DRIVER", driver);
    QString host = parts.server.trimmed();
    // Taken off before the port is split, or "tcp:db1,1433" would leave "tcp:db1" as the host.
    if (host.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive)) host = host.mid(4).trimmed();
    QString port;
    // Splits "db1,1433" or "db1:1433" into host db1 and port 1433. A name without one to five
    // digits at its end, such as "db1\INST", does not match and stays whole.
    static const QRegularExpression hostPort(QStringLiteral("^(.*?)\\s*[,:]\\s*(\\d{1,5})$"));
    const auto m = hostPort.match(host);
    if (m.hasMatch() && !m.captured(1).isEmpty()) {
      host = m.captured(1);
      port = m.captured(2);
    }
    // Done after the port is split off, so ".,1433" also becomes localhost with port 1433.
    if (host == u"." || host.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0) host = QStringLiteral("localhost");
    add("SERVER", host);
    if (!port.isEmpty()) add("PORT", port);
  }
  if (!parts.database.isEmpty()) add("DATABASE", parts.database);
  // Integrated security wins over a user and password given alongside it, which are then left out.
  if (parts.integratedSecurity) {
    add("Trusted_Connection", QStringLiteral("yes"));
  } else {
    if (!parts.user.isEmpty()) add("UID", parts.user);
    if (!parts.password.isEmpty()) add("PWD", parts.password);
  }
  return out;
}

// The order of the tests decides: Oracle, Jet, generic ODBC, then SQL Server. A return that sets
// only c.why leaves the backend at its initial value, and Open shows that text when this is
// Unavailable.
BackendChoice chooseBackend(const ConnectionStringParts& parts) {
  BackendChoice c;
  const QString prov = parts.provider.toLower();
  // Used for Oracle and Jet, where the connection string's server or data source value is passed
  // on as DBQ.
  auto viaDsn = [&](const QString& dsn, const QString& fileOrTns) {
    QString s = QStringLiteral("DSN=") + odbcValue(dsn) + u';';
    if (!fileOrTns.isEmpty()) s += QStringLiteral("DBQ=") + odbcValue(fileOrTns) + u';';
    if (!parts.user.isEmpty()) s += QStringLiteral("UID=") + odbcValue(parts.user) + u';';
    if (!parts.password.isEmpty()) s += QStringLiteral("PWD=") + odbcValue(parts.password) + u';';
    return s;
  };
  if (prov.contains(u"oracle") || prov.contains(u"msdaora")) {
    const QString dsn = env("ZQ_ORACLE_DSN");
    if (dsn.isEmpty()) {
      c.why = QStringLiteral("Oracle databases open only through an ODBC data source, and none is configured "
                             "(setting ZQ_ORACLE_DSN).");
      return c;
    }
    c.backend = Backend::Odbc;
    c.odbcConnectString = viaDsn(dsn, parts.server);
    return c;
  }
  if (prov.contains(u"jet") || prov.contains(u"ace.oledb")) {
    const QString dsn = env("ZQ_JET_DSN");
    if (dsn.isEmpty()) {
      c.why = QStringLiteral("Access (Jet) databases open only through an ODBC data source, and none is "
                             "configured (setting ZQ_JET_DSN).");
      return c;
    }
    c.backend = Backend::Odbc;
    c.odbcConnectString = viaDsn(dsn, parts.server);
    return c;
  }
  const bool sqlServerProvider = prov.isEmpty() || prov.startsWith(u"sqloledb") || prov.startsWith(u"sqlncli") ||
                                 prov.startsWith(u"msoledbsql") || prov.startsWith(u"sqlserver");
  // An empty provider meets both conditions, and this one is tested first: with a DSN or DRIVER it
  // goes to generic ODBC, without them to SQL Server. A named sqloledb goes to SQL Server even
  // with a DSN.
  const bool genericOdbc = (prov.isEmpty() || prov.startsWith(u"msdasql")) &&
                           (!parts.dsn.isEmpty() || !parts.driver.isEmpty());
  if (genericOdbc) {
    QString s;
    for (const auto& [key, value] : parts.pairs) {
      const QString k = key.toLower().remove(u' ');
      // These keywords speak to ADO rather than to the driver, so they are not passed on.
      if (k == u"provider" || k == u"connecttimeout" || k == u"connectiontimeout" || k == u"persistsecurityinfo") continue;
      // Keys go through only when they are plain words: a key cannot carry
      // a quote or brace into the driver's string.
      static const QRegularExpression plainKey(QStringLiteral("^[A-Za-z_][A-Za-z0-9_ ]*$"));
      if (!plainKey.match(key).hasMatch()) continue;
      s += key + u'=' + odbcValue(value) + u';';
    }
    c.backend = Backend::Odbc;
    c.odbcConnectString = s;
    return c;
  }
  if (sqlServerProvider) {
    // The installation's server kind (a setting, or the variables that
    // override it).
    const QString dsn = plat::UbicacionInstalacion(plat::Ubicacion::OrigenOdbc);
    const QString driver = plat::UbicacionInstalacion(plat::Ubicacion::DriverOdbc);
    c.sqlServer = true;
    // A configured data source comes before a configured driver; with neither, the embedded engine
    // is used.
    if (!dsn.isEmpty()) {
      c.backend = Backend::Odbc;
      c.odbcConnectString = sqlServerOdbcString(parts, QString(), dsn);
    } else if (!driver.isEmpty()) {
      c.backend = Backend::Odbc;
      c.odbcConnectString = sqlServerOdbcString(parts, driver);
    } else {
      c.backend = Backend::Embedded;
    }
    return c;
  }
  // Reached by unknown providers, and also by msdasql when the string has neither DSN nor DRIVER.
  c.why = QStringLiteral("Provider cannot be found. It may not be properly installed.");
  return c;
}

QString maskPassword(const QString& connectionString) {
  QString out = connectionString;
  const QList<Token> tokens = tokenize(connectionString);
  // Goes from last to first because "****" may change the length. In "PWD=ab;Password=x", masking
  // the first value first would move the second from offset 16 to 18 and make its stored range
  // wrong.
  for (auto it = tokens.crbegin(); it != tokens.crend(); ++it) {
    if (!isPasswordKey(it->key)) continue;
    out.replace(it->valueStart, it->valueEnd - it->valueStart, QStringLiteral("****"));
  }
  return out;
}

}  // namespace ado
