// Stored procedures: the system procedures the program calls (logins, roles,
// users, files, space, msdb jobs, sp_executesql) and the procedures that a
// database defines with CREATE PROCEDURE.
#include "standins/sqlserver/exact.h"
#include "standins/sqlserver/internal.h"
#include "standins/sqlserver/parser.h"

#include <QDateTime>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUuid>

namespace sqlsrv::detail {

namespace {

// Runs what an EXEC names. callProcedure sends sp_executesql to runExecuteSql, matches other names
// against the tables joined in sysProcs, and last looks for a definition stored in __zq_procs. For
// a table entry, bindArgs turns the call's arguments into a Bound, the handler reads it, works
// through runSql and leaves output values in it, and handBack copies those to the caller's
// variables. Stored procedures and the text given to sp_executesql run through runNested in a
// Frame of their own, which stays in place afterwards so that outputs can be read before it is
// removed.
QString quoteId(QString n) { return u'"' + n.replace(u'"', QStringLiteral("\"\"")) + u'"'; }

// One parameter a procedure declares. The order of these in a list is the order in which bindArgs
// assigns unnamed arguments.
struct PSpec {
  // A borrowed pointer: the string must outlive the spec. The built-in tables point at literals,
  // while callProcedure keeps a list of byte arrays alive for it. Written in lower case with its
  // "@", since bindArgs lowers the caller's name before comparing.
  const char* name;
  bool required = false;
  // Used when the call passes nothing. An explicit NULL counts as passed and does not bring this
  // value in.
  QVariant def = QVariant();
  bool output = false;
};

// The arguments of one call after binding, and the place where a handler leaves its outputs. After
// bindArgs `values` has an entry for each declared parameter, defaults included, so `given` is
// what tells a passed value from a default.
struct Bound {
  QHash<QString, QVariant> values;    // lower "@name" -> value
  QHash<QString, QString> outputVar;  // lower "@name" -> caller variable for OUTPUT
  QHash<QString, QVariant> outputs;   // values to hand back
  QSet<QString> given;                // parameters the call passed a value for

  // The name must be in lower case, as the keys are. An unknown name gives an invalid QVariant,
  // which isNull reports as NULL.
  QVariant get(const char* n) const { return values.value(QString::fromLatin1(n)); }
  bool isNull(const char* n) const {
    const QVariant v = get(n);
    return !v.isValid() || v.isNull();
  }
  // Trims both ends and turns NULL into an empty string, so a handler cannot tell the two apart
  // here. Passwords are read with valueText(get(...)) instead, because their spaces count.
  QString text(const char* n) const { return isNull(n) ? QString() : valueText(get(n)).trimmed(); }
  // The fallback covers a NULL passed explicitly, for which bindArgs does not put in the declared
  // default. That is why handlers repeat defaults that already stand in the tables, such as 1 for
  // "@enabled".
  int integer(const char* n, int fallback = 0) const { return isNull(n) ? fallback : get(n).toInt(); }
};

// A literal's value; a decimal literal longer than a double carries is
// evaluated as an expression, which keeps every digit it was written with.
QVariant literalArg(SessionImpl* s, const ExprP& e) {
  const QString& text = e->text;
  // A literal with an exponent keeps its double. The others are tested by their written digits,
  // since the double in `value` may already have lost some.
  if (e->value.typeId() == QMetaType::Double && !text.isEmpty() && !text.contains(u'e', Qt::CaseInsensitive)) {
    const qsizetype point = text.indexOf(u'.');
    // Counts the digits after the point: "12.345" has size 6 and its point at 2, so the scale is 6
    // - 2 - 1 = 3. Without a point it is 0.
    const int scale = point < 0 ? 0 : static_cast<int>(text.size() - point - 1);
    // A scale beyond kMaxPrecision is not sent to the evaluator; such a literal falls through to
    // its double value.
    if (scale <= kMaxPrecision && !literalTravels(text, scale)) return s->evaluate(e);
  }
  return e->value;
}

// Evaluates one argument in the caller's scope, so it has to run before a frame for the callee is
// pushed. Literals, variables and globals are read directly, and other expressions go through the
// session's evaluator. An argument without an expression gives an invalid QVariant.
QVariant argValue(SessionImpl* s, const ExecArg& a) {
  if (!a.value) return QVariant();
  switch (a.value->kind) {
    case EK::Literal: return literalArg(s, a.value);
    case EK::Var: {
      Variable* v = s->variable(a.value->text);
      // An undeclared variable is an error 137 here rather than a NULL passed on.
      if (!v) throw makeError(137, serverMessage(137, s->language(), {a.value->text}), true);
      return v->value;
    }
    case EK::Global: return s->globalValue(a.value->text);
    default: return s->evaluate(a.value);
  }
}

// Matches arguments to parameters by position or by name, then fills the gaps with defaults. It
// throws before any handler has run: 8145 for a name not in the spec, 119 for an unnamed argument
// after a named one, 8144 for too many, 201 for a required parameter left out.
Bound bindArgs(SessionImpl* s, const QString& proc, const QList<PSpec>& spec, const QList<ExecArg>& args) {
  Bound b;
  QSet<QString> given;
  int position = 0;
  // Stays true once a named argument is seen, since positions no longer say which parameter is
  // meant after that.
  bool named = false;
  for (const ExecArg& a : args) {
    QString key;
    if (!a.name.isEmpty()) {
      named = true;
      key = a.name.toLower();
      bool known = false;
      for (const PSpec& p : spec)
        if (key == QLatin1String(p.name)) known = true;
      if (!known) throw makeError(8145, serverMessage(8145, s->language(), {a.name, proc}));
    } else {
      if (named)
        throw makeError(
            119,
            QStringLiteral(
                "Must pass parameter number %1 and subsequent parameters as '@name = value'. After the form '@name = value' has been used, all subsequent parameters must be passed in the form '@name = value'.")
                .arg(position + 1));
      // With two parameters in the spec, positions 0 and 1 are taken and a third unnamed argument
      // arrives with position 2, which is refused.
      if (position >= spec.size()) throw makeError(8144, serverMessage(8144, s->language(), {proc}));
      key = QString::fromLatin1(spec.at(position).name);
      ++position;
    }
    // An argument without an expression is not recorded as given, so the loop below supplies its
    // default or raises 201.
    if (a.value) {
      b.values.insert(key, argValue(s, a));
      given.insert(key);
    }
    // Only a plain variable can receive an output; with any other expression the value is passed
    // in and nothing is handed back.
    if (a.output && a.value && a.value->kind == EK::Var) b.outputVar.insert(key, a.value->text);
  }
  b.given = given;
  for (const PSpec& p : spec) {
    const QString key = QString::fromLatin1(p.name);
    if (given.contains(key)) continue;
    // Tests whether a value was passed, not whether it is NULL. A required parameter given as NULL
    // gets through, and the handler has to deal with it.
    if (p.required) throw makeError(201, serverMessage(201, s->language(), {proc, key}));
    b.values.insert(key, p.def);
  }
  return b;
}

// Copies the handler's outputs to the variables the caller marked OUTPUT. An output the caller did
// not ask for has no entry in outputVar and is dropped, so handlers fill `outputs` without
// checking.
void handBack(SessionImpl* s, const Bound& b) {
  for (auto it = b.outputs.constBegin(); it != b.outputs.constEnd(); ++it) {
    const QString var = b.outputVar.value(it.key());
    if (!var.isEmpty()) s->setVariable(var, it.value());
  }
}

// Lets system administrators through at once, and others when master's role table lists their
// login as securityadmin. Returns quietly or throws 15247, so it belongs ahead of any write.
void requireServerAdmin(SessionImpl* s) {
  if (s->instance().isSysadmin(s->login())) return;
  const QString master = quoteId(s->aliasFor(QStringLiteral("master")));
  const auto r =
      s->runSql(QStringLiteral("SELECT 1 FROM %1.__zq_server_roles WHERE login = ?1 AND role = 'securityadmin'").arg(master),
                {s->login()});
  if (r.rows.isEmpty()) throw makeError(15247, QStringLiteral("User does not have permission to perform this action."));
}

// Looks for a row that names this login and role. The role should come from canonicalRole, which
// gives the spelling under which memberships are stored.
bool inServerRole(SessionImpl* s, const QString& login, const QString& role) {
  const QString master = quoteId(s->aliasFor(QStringLiteral("master")));
  return !s->runSql(QStringLiteral("SELECT 1 FROM %1.__zq_server_roles WHERE login = ?1 AND role = ?2").arg(master),
                    {login, role})
              .rows.isEmpty();
}

// A security administrator manages other logins, but not those of the
// system administrators: otherwise it could take one over.
void requireRightsOver(SessionImpl* s, const QString& login) {
  // Passes when the caller is a system administrator or the target is not one. It complements
  // requireServerAdmin and does not replace it: an ordinary login acting on another ordinary login
  // gets through here.
  if (s->instance().isSysadmin(s->login()) || !s->instance().isSysadmin(login)) return;
  throw makeError(15247, QStringLiteral("User does not have permission to perform this action."));
}

// Finds the caller's user in the database by its login, then that user's roles; one of the three
// administrative roles is enough. The query reads the internal tables of that database, so callers
// run ensureInternal on the alias first.
void requireDbAdmin(SessionImpl* s, const QString& alias) {
  if (s->instance().isSysadmin(s->login())) return;
  const auto r = s->runSql(QStringLiteral(
                               "SELECT 1 FROM %1.__zq_users u JOIN %1.__zq_role_members m ON m.member = u.name "
                               "WHERE u.login = ?1 AND m.role IN ('db_owner','db_accessadmin','db_securityadmin')")
                               .arg(quoteId(alias)),
                           {s->login()});
  if (r.rows.isEmpty()) throw makeError(15247, QStringLiteral("User does not have permission to perform this action."));
}

// The fixed database roles are handed on by the database's owners only: an
// access or security administrator cannot make itself an owner.
void requireDbOwner(SessionImpl* s, const QString& alias) {
  if (s->instance().isSysadmin(s->login())) return;
  // Narrower than requireDbAdmin: of the database roles, db_owner alone satisfies this query.
  const auto r = s->runSql(QStringLiteral("SELECT 1 FROM %1.__zq_users u JOIN %1.__zq_role_members m ON m.member = u.name "
                                          "WHERE u.login = ?1 AND m.role = 'db_owner'")
                               .arg(quoteId(alias)),
                           {s->login()});
  if (r.rows.isEmpty()) throw makeError(15247, QStringLiteral("User does not have permission to perform this action."));
}

// The names accepted as fixed server roles. The list's spelling is what goes into
// __zq_server_roles, and requireServerAdmin asks for 'securityadmin' in that form.
const QStringList& serverRoles() {
  static const QStringList roles = {"sysadmin",     "securityadmin", "serveradmin", "setupadmin",
                                    "processadmin", "diskadmin",     "dbcreator",   "bulkadmin"};
  return roles;
}

// The fixed database roles. The permission queries above name some of them literally, so a
// spelling changed here has to change there too.
const QStringList& databaseRoles() {
  static const QStringList roles = {"db_owner",      "db_accessadmin",    "db_securityadmin",
                                    "db_ddladmin",   "db_backupoperator", "db_datareader",
                                    "db_datawriter", "db_denydatareader", "db_denydatawriter"};
  return roles;
}

// Maps a name as the caller typed it to the list's spelling, ignoring case and outer spaces: "
// DB_Owner " becomes "db_owner". An unknown role gives a null string, which callers turn into an
// error.
QString canonicalRole(const QStringList& roles, const QString& name) {
  for (const QString& r : roles)
    if (r.compare(name.trimmed(), Qt::CaseInsensitive) == 0) return r;
  return QString();
}

// Takes the time from the instance's clock, so stored stamps follow whatever time the instance
// reports.
QString now(SessionImpl* s) { return isoDateTime(s->instance().now()); }

// ---------------------------------------------------------------- logins and roles

int spAddLogin(SessionImpl* s, Bound& b) {
  requireServerAdmin(s);
  const QString login = b.text("@loginame");
  if (login.isEmpty() || login.size() > 128) throw makeError(15007, serverMessage(15007, s->language(), {login}));
  const QString master = quoteId(s->aliasFor(QStringLiteral("master")));
  if (!s->runSql(QStringLiteral("SELECT 1 FROM %1.__zq_logins WHERE name = ?1").arg(master), {login}).rows.isEmpty())
    throw makeError(15025, serverMessage(15025, s->language(), {login}));
  QString db = b.text("@defdb");
  if (db.isEmpty()) db = QStringLiteral("master");
  // Filled by findDatabase. The insert stores info.name, not the caller's text, so the login
  // refers to the database by its registered name.
  DatabaseInfo info;
  if (!s->instance().findDatabase(db, &info)) throw makeError(15010, serverMessage(15010, s->language(), {db}));
  // Only the hash is stored. The password is taken untrimmed, and NULL is hashed as an empty
  // string.
  const QString hash = s->instance().hashPassword(b.isNull("@passwd") ? QString() : valueText(b.get("@passwd")));
  s->runSql(
      QStringLiteral(
          "INSERT INTO %1.__zq_logins (name, password_hash, default_db, language, created) VALUES (?1, ?2, ?3, ?4, ?5)")
          .arg(master),
      {login, hash, info.name, b.isNull("@deflanguage") ? QVariant() : b.get("@deflanguage"), now(s)}, false);
  s->addMessage(QStringLiteral("New login created."));
  return 0;
}

// Removes the login first and its server roles second. The count of deleted rows doubles as the
// test for existence, so an unknown login raises 15007 before the role table is touched.
int spDropLogin(SessionImpl* s, Bound& b) {
  requireServerAdmin(s);
  const QString login = b.text("@loginame");
  if (login.compare(QLatin1String("sa"), Qt::CaseInsensitive) == 0)
    throw makeError(15405, QStringLiteral("Cannot use the special principal 'sa'."));
  requireRightsOver(s, login);
  const QString master = quoteId(s->aliasFor(QStringLiteral("master")));
  const auto r = s->runSql(QStringLiteral("DELETE FROM %1.__zq_logins WHERE name = ?1").arg(master), {login}, false);
  if (r.changes == 0) throw makeError(15007, serverMessage(15007, s->language(), {login}));
  // Without this, a login created later under the same name would find itself in the old one's
  // roles.
  s->runSql(QStringLiteral("DELETE FROM %1.__zq_server_roles WHERE login = ?1").arg(master), {login}, false);
  return 0;
}

// Three cases: changing one's own password requires the old one, a system administrator changing
// its own is not asked for it, and changing someone else's needs server rights and rights over
// that login.
int spPassword(SessionImpl* s, Bound& b) {
  QString login = b.text("@loginame");
  // Leaving out "@loginame" means the session's own login, as does naming it in any case.
  const bool own = login.isEmpty() || login.compare(s->login(), Qt::CaseInsensitive) == 0;
  if (login.isEmpty()) login = s->login();
  if (own && !s->instance().isSysadmin(s->login())) {
    if (!s->instance().checkPassword(login, b.isNull("@old") ? QString() : valueText(b.get("@old"))))
      throw makeError(15151,
                      QStringLiteral("Cannot alter the login '%1', because it does not exist or you do not have permission.")
                          .arg(login));
  } else if (!own) {
    requireServerAdmin(s);
    requireRightsOver(s, login);
  }
  const QString master = quoteId(s->aliasFor(QStringLiteral("master")));
  const QString hash = s->instance().hashPassword(b.isNull("@new") ? QString() : valueText(b.get("@new")));
  // An update that touches no row means there is no such login, which a server administrator can
  // run into by naming one that does not exist.
  const auto r = s->runSql(QStringLiteral("UPDATE %1.__zq_logins SET password_hash = ?1 WHERE name = ?2").arg(master),
                           {hash, login}, false);
  if (r.changes == 0) throw makeError(15007, serverMessage(15007, s->language(), {login}));
  s->addMessage(QStringLiteral("Password changed."));
  return 0;
}

// Serves both sp_addsrvrolemember and sp_dropsrvrolemember; `add` picks the statement at the end.
// The checks are shared, so taking a role away demands the same rights as granting it.
int spAddSrvRoleMember(SessionImpl* s, Bound& b, bool add) {
  requireServerAdmin(s);
  const QString login = b.text("@loginame");
  const QString role = canonicalRole(serverRoles(), b.text("@rolename"));
  if (role.isEmpty()) throw makeError(15402, serverMessage(15402, s->language(), {b.text("@rolename")}));
  // Only a member of a role hands it on (a security administrator cannot
  // make itself a system administrator).
  if (!s->instance().isSysadmin(s->login()) && !inServerRole(s, s->login(), role))
    throw makeError(15247, QStringLiteral("User does not have permission to perform this action."));
  const QString master = quoteId(s->aliasFor(QStringLiteral("master")));
  const auto exists = s->runSql(QStringLiteral("SELECT name FROM %1.__zq_logins WHERE name = ?1").arg(master), {login});
  if (exists.rows.isEmpty()) throw makeError(15007, serverMessage(15007, s->language(), {login}));
  // The membership is written with the name as stored in __zq_logins, whatever spelling the caller
  // used.
  const QString canonical = exists.rows.first().first().toString();
  if (add)
    s->runSql(QStringLiteral("INSERT OR IGNORE INTO %1.__zq_server_roles (role, login) VALUES (?1, ?2)").arg(master),
              {role, canonical}, false);
  else
    s->runSql(QStringLiteral("DELETE FROM %1.__zq_server_roles WHERE role = ?1 AND login = ?2").arg(master),
              {role, canonical}, false);
  return 0;
}

// An empty name means the call had no database prefix and works on the session's current database.
QString dbAliasOf(SessionImpl* s, const QString& database) {
  return s->aliasFor(database.isEmpty() ? s->currentDatabase() : database);
}

// Maps a server login to a user of one database. The login must exist (15007), the user name must
// be free there (15023) and the login must not be mapped already (15063), so a login has at most
// one user per database through this path.
int spGrantDbAccess(SessionImpl* s, Bound& b, const QString& database) {
  const QString alias = dbAliasOf(s, database);
  // Has to come before requireDbAdmin, whose query reads the internal tables this call is about.
  s->ensureInternal(alias);
  requireDbAdmin(s, alias);
  const QString login = b.text("@loginame");
  QString user = b.text("@name_in_db");
  // Without "@name_in_db" the user takes the login's name as the caller wrote it, while the login
  // column gets the stored spelling.
  if (user.isEmpty()) user = login;
  const QString master = quoteId(s->aliasFor(QStringLiteral("master")));
  const auto exists = s->runSql(QStringLiteral("SELECT name FROM %1.__zq_logins WHERE name = ?1").arg(master), {login});
  if (exists.rows.isEmpty()) throw makeError(15007, serverMessage(15007, s->language(), {login}));
  const QString a = quoteId(alias);
  if (!s->runSql(QStringLiteral("SELECT 1 FROM %1.__zq_users WHERE name = ?1").arg(a), {user}).rows.isEmpty())
    throw makeError(15023, serverMessage(15023, s->language(), {user}));
  if (!s->runSql(QStringLiteral("SELECT 1 FROM %1.__zq_users WHERE login = ?1").arg(a), {login}).rows.isEmpty())
    throw makeError(15063, QStringLiteral("The login already has an account under a different user name."));
  s->runSql(QStringLiteral("INSERT INTO %1.__zq_users (name, login, created) VALUES (?1, ?2, ?3)").arg(a),
            {user, exists.rows.first().first(), now(s)}, false);
  // Reports the name in use, which is how a caller who left it out learns the fallback. handBack
  // passes it on only if OUTPUT was given.
  b.outputs.insert(QStringLiteral("@name_in_db"), user);
  s->addMessage(QStringLiteral("Granted database access to '%1'.").arg(login));
  return 0;
}

// Takes a user out of a database, leaving the server login alone. Both sp_revokedbaccess and
// sp_dropuser come here.
int spRevokeDbAccess(SessionImpl* s, Bound& b, const QString& database) {
  const QString alias = dbAliasOf(s, database);
  s->ensureInternal(alias);
  requireDbAdmin(s, alias);
  const QString user = b.text("@name_in_db");
  if (user.compare(QLatin1String("dbo"), Qt::CaseInsensitive) == 0)
    throw makeError(15150, QStringLiteral("Cannot drop the user 'dbo'."));
  const QString a = quoteId(alias);
  const auto r = s->runSql(QStringLiteral("DELETE FROM %1.__zq_users WHERE name = ?1").arg(a), {user}, false);
  if (r.changes == 0) throw makeError(15008, QStringLiteral("User '%1' does not exist in the current database.").arg(user));
  // Memberships are keyed by user name, so rows left behind would give their roles to the next
  // user created with this name.
  s->runSql(QStringLiteral("DELETE FROM %1.__zq_role_members WHERE member = ?1").arg(a), {user}, false);
  return 0;
}

// Adds or removes a membership, depending on `add`. The role is brought to its canonical spelling
// and the member must be a user of this database; a login name that is not also a user name raises
// 15410.
int spAddRoleMember(SessionImpl* s, Bound& b, const QString& database, bool add) {
  const QString alias = dbAliasOf(s, database);
  s->ensureInternal(alias);
  requireDbAdmin(s, alias);
  requireDbOwner(s, alias);
  const QString role = canonicalRole(databaseRoles(), b.text("@rolename"));
  if (role.isEmpty()) throw makeError(15014, serverMessage(15014, s->language(), {b.text("@rolename")}));
  const QString member = b.text("@membername");
  const QString a = quoteId(alias);
  const auto user = s->runSql(QStringLiteral("SELECT name FROM %1.__zq_users WHERE name = ?1").arg(a), {member});
  if (user.rows.isEmpty()) throw makeError(15410, serverMessage(15410, s->language(), {member}));
  if (add) {
    // OR IGNORE makes SQLite pass over a row that would break a uniqueness constraint instead of
    // failing. The message is added either way.
    s->runSql(QStringLiteral("INSERT OR IGNORE INTO %1.__zq_role_members (role, member) VALUES (?1, ?2)").arg(a),
              {role, user.rows.first().first()}, false);
    s->addMessage(QStringLiteral("'%1' added to role '%2'.").arg(member, role));
  } else {
    s->runSql(QStringLiteral("DELETE FROM %1.__zq_role_members WHERE role = ?1 AND member = ?2").arg(a),
              {role, user.rows.first().first()}, false);
  }
  return 0;
}

// Grants access, then optionally puts the new user in a role. The order matters: spAddRoleMember
// looks the member up in __zq_users and would raise 15410 if the user were not there yet.
int spAddUser(SessionImpl* s, Bound& b, const QString& database) {
  spGrantDbAccess(s, b, database);
  if (!b.isNull("@grpname")) {
    // Built by hand without bindArgs, so it holds just the two values that spAddRoleMember reads.
    // If that function comes to read another parameter, it has to be set here as well.
    Bound r;
    r.values.insert(QStringLiteral("@rolename"), b.get("@grpname"));
    // Repeats the fallback of spGrantDbAccess: without a user name, the user just created bears
    // the login's name.
    r.values.insert(QStringLiteral("@membername"),
                    b.text("@name_in_db").isEmpty() ? b.get("@loginame") : b.get("@name_in_db"));
    spAddRoleMember(s, r, database, true);
  }
  return 0;
}

// ---------------------------------------------------------------- files and space

QString kb(qint64 bytes) { return QStringLiteral("%1 KB").arg(qMax<qint64>(8, (bytes + 1023) / 1024)); }

// Returns one row for the data file and one for the log. Sizes are read from the files on disk at
// the time of the call; the limits and growth figures are fixed texts.
int spHelpFile(SessionImpl* s, Bound& b, const QString& database) {
  DatabaseInfo info;
  s->instance().findDatabase(database.isEmpty() ? s->currentDatabase() : database, &info);
  ResultSet rs;
  const QStringList names = {"name", "fileid", "filename", "filegroup", "size", "maxsize", "growth", "usage"};
  for (const QString& n : names) {
    Column c;
    c.name = n;
    c.type = n == QLatin1String("fileid") ? QMetaType::Int : QMetaType::QString;
    c.definedSize = n == QLatin1String("fileid") ? 2 : (n == QLatin1String("filename") ? 260 : 128);
    rs.columns << c;
  }
  // Compared with the logical file names, not with paths. A name that matches neither file gives
  // an empty result set, not an error.
  const QString only = b.text("@filename");
  auto add = [&](const QString& logical, int id, const QString& file, const QVariant& group, const QString& maxsize,
                 const QString& growth, const QString& usage) {
    if (!only.isEmpty() && only.compare(logical, Qt::CaseInsensitive) != 0) return;
    rs.rows << QList<Value>{logical, id, file, group, kb(QFileInfo(file).size()), maxsize, growth, usage};
  };
  add(info.dataLogical, 1, info.dataFile, QStringLiteral("PRIMARY"), QStringLiteral("Unlimited"), QStringLiteral("1024 KB"),
      QStringLiteral("data only"));
  // The log belongs to no filegroup. The NULL carries the string type so that it agrees with the
  // column's declared type.
  add(info.logLogical, 2, info.logFile, QVariant(QMetaType(QMetaType::QString)), QStringLiteral("2147483648 KB"),
      QStringLiteral("10%"), QStringLiteral("log only"));
  s->addResultSet(rs);
  return 0;
}

// With "@objname" it returns one result set about that table; without it, two about the database.
// Apart from the row count and the file sizes the figures are estimates by fixed proportions.
int spSpaceUsed(SessionImpl* s, Bound& b, const QString& database) {
  DatabaseInfo info;
  s->instance().findDatabase(database.isEmpty() ? s->currentDatabase() : database, &info);
  const qint64 data = QFileInfo(info.dataFile).size();
  const qint64 log = QFileInfo(info.logFile).size();
  auto text = [](int size) {
    Column c;
    c.type = QMetaType::QString;
    c.definedSize = size;
    return c;
  };
  if (!b.isNull("@objname")) {
    const QStringList parts = b.text("@objname").split(u'.');
    const TableTarget t = s->resolveTable(parts);
    // A table without columns is taken as one that does not exist.
    if (s->tableColumns(t).isEmpty())
      throw makeError(15009,
                      QStringLiteral("The object '%1' does not exist in database '%2' or is invalid for this operation.")
                          .arg(b.text("@objname"), info.name));
    const auto count = s->runSql(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t.sql));
    ResultSet rs;
    const QStringList names = {"name", "rows", "reserved", "data", "index_size", "unused"};
    for (const QString& n : names) {
      Column c = text(18);
      c.name = n;
      rs.columns << c;
    }
    const qint64 rows = count.rows.first().first().toLongLong();
    // Assumes 100 bytes a row, 90 of them data. For 1000 rows that is 100000 and 90000 bytes,
    // shown as "98 KB" and "88 KB". Small tables all show the 8 KB floor of kb.
    rs.rows << QList<Value>{t.table,       QString::number(rows),  kb(rows * 100),
                            kb(rows * 90), QStringLiteral("8 KB"), QStringLiteral("0 KB")};
    s->addResultSet(rs);
    return 0;
  }
  ResultSet first;
  Column c1 = text(128);
  c1.name = QStringLiteral("database_name");
  Column c2 = text(18);
  c2.name = QStringLiteral("database_size");
  Column c3 = text(18);
  c3.name = QStringLiteral("unallocated space");
  first.columns << c1 << c2 << c3;
  // Two decimals: 1572864 bytes become "1.50 MB".
  auto mb = [](qint64 bytes) { return QStringLiteral("%1 MB").arg(static_cast<double>(bytes) / 1048576.0, 0, 'f', 2); };
  first.rows << QList<Value>{info.name, mb(data + log), mb(qMax<qint64>(0, data / 10))};
  s->addResultSet(first);
  ResultSet second;
  const QStringList names = {"reserved", "data", "index_size", "unused"};
  for (const QString& n : names) {
    Column c = text(18);
    c.name = n;
    second.columns << c;
  }
  // Splits the data file 80/10/10. A file of 10485760 bytes gives "10240 KB" reserved, "8192 KB"
  // data, and "1024 KB" each for indexes and unused space.
  second.rows << QList<Value>{kb(data), kb(data * 8 / 10), kb(data / 10), kb(data / 10)};
  s->addResultSet(second);
  return 0;
}

// Lists the databases the instance knows. The size is data and log together in whole kilobytes, as
// a number and not a text: files of 3 MB and 1 MB give 4096.
int spDatabases(SessionImpl* s, Bound&) {
  ResultSet rs;
  rs.columns << Column{QStringLiteral("DATABASE_NAME"), QMetaType::QString, 128, false}
             << Column{QStringLiteral("DATABASE_SIZE"), QMetaType::Int, 4, true}
             << Column{QStringLiteral("REMARKS"), QMetaType::QString, 254, true};
  for (const DatabaseInfo& d : s->instance().allDatabases())
    rs.rows << QList<Value>{d.name, static_cast<int>((QFileInfo(d.dataFile).size() + QFileInfo(d.logFile).size()) / 1024),
                            QVariant(QMetaType(QMetaType::QString))};
  s->addResultSet(rs);
  return 0;
}

// ---------------------------------------------------------------- msdb jobs

QString msdb(SessionImpl* s) { return quoteId(s->aliasFor(QStringLiteral("msdb"))); }

// Resolves the job that a call means and returns its id, with its stored name in `name` if asked.
// "@job_id" wins when both are given, and "@job_name" is then not compared. An unknown job raises
// 14262 and neither parameter 14294, so handlers call this before they write.
QByteArray findJob(SessionImpl* s, const Bound& b, QString* name = nullptr) {
  const QString m = msdb(s);
  SessionImpl::Rows r;
  if (!b.isNull("@job_id")) {
    r = s->runSql(QStringLiteral("SELECT job_id, name FROM %1.sysjobs WHERE job_id = ?1").arg(m),
                  {b.get("@job_id").toByteArray()});
    if (r.rows.isEmpty())
      throw makeError(14262, serverMessage(14262, s->language(),
                                           {QStringLiteral("@job_id"),
                                            QString::fromLatin1(b.get("@job_id").toByteArray().toHex())}));
  } else if (!b.isNull("@job_name")) {
    r = s->runSql(QStringLiteral("SELECT job_id, name FROM %1.sysjobs WHERE name = ?1 COLLATE NOCASE_RTRIM").arg(m),
                  {b.text("@job_name")});
    if (r.rows.isEmpty())
      throw makeError(14262, serverMessage(14262, s->language(), {QStringLiteral("@job_name"), b.text("@job_name")}));
  } else {
    throw makeError(14294, QStringLiteral("Supply either @job_id or @job_name to identify the job."));
  }
  if (name) *name = r.rows.first().at(1).toString();
  return r.rows.first().first().toByteArray();
}

// Adds a category for jobs, alerts or operators. Names have to be unique within their class only,
// so a job category and an alert category may share one.
int spAddCategory(SessionImpl* s, Bound& b) {
  const QString m = msdb(s);
  const QString name = b.text("@name");
  if (name.isEmpty()) throw makeError(14200, QStringLiteral("The specified '@name' is invalid."));
  const QString cls = b.text("@class").toUpper();
  // A class other than ALERT or OPERATOR counts as 1, the class that spAddJob searches. The type
  // below falls back to 1 in the same way.
  const int classId = cls == QLatin1String("ALERT") ? 2 : (cls == QLatin1String("OPERATOR") ? 3 : 1);
  const QString type = b.text("@type").toUpper();
  const int typeId = type == QLatin1String("MULTI-SERVER") ? 2 : (type == QLatin1String("NONE") ? 3 : 1);
  if (!s->runSql(QStringLiteral(
                     "SELECT 1 FROM %1.syscategories WHERE name = ?1 COLLATE NOCASE_RTRIM AND category_class = ?2")
                     .arg(m),
                 {name, classId})
           .rows.isEmpty())
    throw makeError(14261, serverMessage(14261, s->language(), {QStringLiteral("@name"), name}));
  // Ids given here start at 100. The aggregate yields a row even when nothing matches, so the
  // first category gets 99 + 1 = 100; with 100 and 104 present the next gets 105. Lower ids do not
  // affect the numbering.
  s->runSql(QStringLiteral(
                "INSERT INTO %1.syscategories (category_id, category_class, category_type, name) "
                "SELECT ifnull(max(category_id), 99) + 1, ?1, ?2, ?3 FROM %1.syscategories WHERE category_id >= 100")
                .arg(m),
            {classId, typeId, name}, false);
  return 0;
}

// Creates the job's own row; steps, schedules and servers are added by later calls that find it
// through findJob. Name, category and owner are checked before the insert, and the new id goes
// back through "@job_id".
int spAddJob(SessionImpl* s, Bound& b) {
  const QString m = msdb(s);
  const QString name = b.text("@job_name");
  if (name.isEmpty()) throw makeError(14200, QStringLiteral("The specified '@job_name' is invalid."));
  if (!s->runSql(QStringLiteral("SELECT 1 FROM %1.sysjobs WHERE name = ?1 COLLATE NOCASE_RTRIM").arg(m), {name})
           .rows.isEmpty())
    throw makeError(14261, serverMessage(14261, s->language(), {QStringLiteral("@job_name"), name}));
  // Stays 0 when the call names no category.
  int category = 0;
  if (!b.isNull("@category_name")) {
    const auto c =
        s->runSql(QStringLiteral(
                      "SELECT category_id FROM %1.syscategories WHERE name = ?1 COLLATE NOCASE_RTRIM AND category_class = 1")
                      .arg(m),
                  {b.text("@category_name")});
    if (c.rows.isEmpty())
      throw makeError(14262,
                      serverMessage(14262, s->language(), {QStringLiteral("@category_name"), b.text("@category_name")}));
    category = c.rows.first().first().toInt();
  } else if (!b.isNull("@category_id")) {
    // Reached only without a category name. Unlike a name, the number is stored without being
    // looked up.
    category = b.integer("@category_id");
  }
  QString owner = b.text("@owner_login_name");
  // The job belongs to the session's login unless another is named, and the owner must exist
  // either way.
  if (owner.isEmpty()) owner = s->login();
  if (!s->instance().loginExists(owner))
    throw makeError(14262, serverMessage(14262, s->language(), {QStringLiteral("@owner_login_name"), owner}));
  // Stored as the 16 raw bytes of the UUID. findJob compares "@job_id" as bytes too, so both sides
  // have to keep this form.
  const QByteArray id = QUuid::createUuid().toRfc4122();
  const QString stamp = now(s);
  // ?13 is bound once and used twice, so a new job has the same creation and modification time.
  s->runSql(QStringLiteral(
                "INSERT INTO %1.sysjobs (job_id, originating_server_id, name, enabled, description, start_step_id, "
                "category_id, owner_login_name, notify_level_eventlog, notify_level_email, notify_level_netsend, "
                "notify_level_page, delete_level, date_created, date_modified, version_number) "
                "VALUES (?1, 0, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?13, 1)")
                .arg(m),
            {id, name, b.integer("@enabled", 1), b.isNull("@description") ? QVariant() : b.get("@description"),
             b.integer("@start_step_id", 1), category, owner, b.integer("@notify_level_eventlog", 2),
             b.integer("@notify_level_email"), b.integer("@notify_level_netsend"), b.integer("@notify_level_page"),
             b.integer("@delete_level"), stamp},
            false);
  b.outputs.insert(QStringLiteral("@job_id"), id);
  return 0;
}

// Deletes the rows that hang on the job before the job itself. The id is resolved first, since the
// name could no longer be looked up once the job's row is gone.
int spDeleteJob(SessionImpl* s, Bound& b) {
  const QString m = msdb(s);
  const QByteArray id = findJob(s, b);
  s->runSql(QStringLiteral("DELETE FROM %1.sysjobsteps WHERE job_id = ?1").arg(m), {id}, false);
  s->runSql(QStringLiteral("DELETE FROM %1.sysjobservers WHERE job_id = ?1").arg(m), {id}, false);
  // Removes the job's schedules unless another job uses them: with 5 and 6 on this job and 6 also
  // on a second one, 5 goes and 6 stays. It must run before the links in sysjobschedules are
  // deleted, because both subqueries read them.
  s->runSql(
      QStringLiteral(
          "DELETE FROM %1.sysschedules WHERE schedule_id IN (SELECT schedule_id FROM %1.sysjobschedules WHERE job_id = ?1) "
          "AND schedule_id NOT IN (SELECT schedule_id FROM %1.sysjobschedules WHERE job_id <> ?1)")
          .arg(m),
      {id}, false);
  s->runSql(QStringLiteral("DELETE FROM %1.sysjobschedules WHERE job_id = ?1").arg(m), {id}, false);
  s->runSql(QStringLiteral("DELETE FROM %1.sysjobs WHERE job_id = ?1").arg(m), {id}, false);
  return 0;
}

// Appends a step, or inserts it at a given number and moves the later ones up. Relies on a job's
// steps being numbered from 1 without gaps, since the row count is taken as the highest number.
int spAddJobStep(SessionImpl* s, Bound& b) {
  const QString m = msdb(s);
  const QByteArray id = findJob(s, b);
  const auto count = s->runSql(QStringLiteral("SELECT COUNT(*) FROM %1.sysjobsteps WHERE job_id = ?1").arg(m), {id});
  const int steps = count.rows.first().first().toInt();
  int step = b.isNull("@step_id") ? steps + 1 : b.integer("@step_id");
  // With three steps, 1 to 4 are accepted: 1 to 3 insert before an existing step and 4 appends.
  if (step < 1 || step > steps + 1)
    throw makeError(14266, QStringLiteral("The specified '@step_id' is invalid (valid values are: 1..%1).").arg(steps + 1));
  if (step <= steps) {
    // Renumbers in two passes through negative numbers, so that no step takes a number another
    // still holds. Inserting at 2 among three steps turns 2 and 3 into -3 and -4, and the second
    // statement makes them 3 and 4, leaving 2 free.
    s->runSql(
        QStringLiteral("UPDATE %1.sysjobsteps SET step_id = -(step_id + 1) WHERE job_id = ?1 AND step_id >= ?2").arg(m),
        {id, step}, false);
    s->runSql(QStringLiteral("UPDATE %1.sysjobsteps SET step_id = -step_id WHERE job_id = ?1 AND step_id < 0").arg(m), {id},
              false);
  }
  const QString subsystem = b.text("@subsystem").isEmpty() ? QStringLiteral("TSQL") : b.text("@subsystem");
  s->runSql(QStringLiteral(
                "INSERT INTO %1.sysjobsteps (job_id, step_id, step_name, subsystem, command, flags, additional_parameters, "
                "cmdexec_success_code, on_success_action, on_success_step_id, on_fail_action, on_fail_step_id, server, "
                "database_name, database_user_name, retry_attempts, retry_interval, os_run_priority, output_file_name) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)")
                .arg(m),
            {id, step, b.text("@step_name"), subsystem, b.isNull("@command") ? QVariant() : b.get("@command"),
             b.integer("@flags"), b.isNull("@additional_parameters") ? QVariant() : b.get("@additional_parameters"),
             b.integer("@cmdexec_success_code"), b.integer("@on_success_action", 1), b.integer("@on_success_step_id"),
             b.integer("@on_fail_action", 2), b.integer("@on_fail_step_id"),
             b.isNull("@server") ? QVariant() : b.get("@server"),
             b.isNull("@database_name") ? QVariant() : b.get("@database_name"),
             b.isNull("@database_user_name") ? QVariant() : b.get("@database_user_name"), b.integer("@retry_attempts"),
             b.integer("@retry_interval"), b.integer("@os_run_priority"),
             b.isNull("@output_file_name") ? QVariant() : b.get("@output_file_name")},
            false);
  return 0;
}

// Changes just the columns whose parameters were passed with a value. The job is held by its id
// from the start, so a rename through "@new_name" does not lose it for the updates that follow.
int spUpdateJob(SessionImpl* s, Bound& b) {
  const QString m = msdb(s);
  const QByteArray id = findJob(s, b);
  // Pairs a parameter with its column. The two names differ for "@new_name", as "@job_name"
  // already serves to find the job.
  struct Field {
    const char* param;
    const char* column;
  };
  static const Field fields[] = {{"@new_name", "name"},
                                 {"@enabled", "enabled"},
                                 {"@description", "description"},
                                 {"@start_step_id", "start_step_id"},
                                 {"@owner_login_name", "owner_login_name"},
                                 {"@notify_level_eventlog", "notify_level_eventlog"},
                                 {"@notify_level_email", "notify_level_email"},
                                 {"@notify_level_netsend", "notify_level_netsend"},
                                 {"@notify_level_page", "notify_level_page"},
                                 {"@delete_level", "delete_level"}};
  for (const Field& f : fields) {
    // NULL means leave as it is, whether the parameter was left out or passed as NULL. The column
    // cannot be set to NULL this way.
    if (b.isNull(f.param)) continue;
    // A column name cannot be a bound parameter, so it is placed in the SQL text, taken from the
    // fixed table above. The value itself is bound.
    s->runSql(QStringLiteral("UPDATE %1.sysjobs SET %2 = ?1, date_modified = ?2 WHERE job_id = ?3")
                  .arg(m, QLatin1String(f.column)),
              {b.get(f.param), now(s), id}, false);
  }
  if (!b.isNull("@category_name")) {
    const auto c =
        s->runSql(QStringLiteral("SELECT category_id FROM %1.syscategories WHERE name = ?1 COLLATE NOCASE_RTRIM").arg(m),
                  {b.text("@category_name")});
    if (c.rows.isEmpty())
      throw makeError(14262,
                      serverMessage(14262, s->language(), {QStringLiteral("@category_name"), b.text("@category_name")}));
    s->runSql(QStringLiteral("UPDATE %1.sysjobs SET category_id = ?1 WHERE job_id = ?2").arg(m),
              {c.rows.first().first(), id}, false);
  }
  return 0;
}

// Stores a schedule and links it to the job. They are separate rows because a schedule may belong
// to several jobs, a case spDeleteJob allows for.
int spAddJobSchedule(SessionImpl* s, Bound& b) {
  const QString m = msdb(s);
  const QByteArray id = findJob(s, b);
  const QString name = b.text("@name");
  if (name.isEmpty()) throw makeError(14200, QStringLiteral("The specified '@name' is invalid."));
  // Dates are kept as integers in the form yyyyMMdd, so 1 March 2024 is 20240301. Without a start
  // date the schedule begins on the instance's current day.
  const int startDate = b.isNull("@active_start_date")
                            ? s->instance().now().date().toString(QStringLiteral("yyyyMMdd")).toInt()
                            : b.integer("@active_start_date");
  const QString stamp = now(s);
  s->runSql(
      QStringLiteral(
          "INSERT INTO %1.sysschedules (name, enabled, freq_type, freq_interval, freq_subday_type, freq_subday_interval, "
          "freq_relative_interval, freq_recurrence_factor, active_start_date, active_end_date, active_start_time, "
          "active_end_time, date_created, date_modified) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?13)")
          .arg(m),
      {name, b.integer("@enabled", 1), b.integer("@freq_type", 1), b.integer("@freq_interval"),
       b.integer("@freq_subday_type"), b.integer("@freq_subday_interval"), b.integer("@freq_relative_interval"),
       b.integer("@freq_recurrence_factor"), startDate, b.integer("@active_end_date", 99991231),
       b.integer("@active_start_time"), b.integer("@active_end_time", 235959), stamp},
      false);
  // Must follow the insert into sysschedules directly: SQLite reports the latest insert on the
  // connection, and the insert into sysjobschedules below would replace the value.
  const auto sid = s->runSql(QStringLiteral("SELECT last_insert_rowid()"));
  const qint64 scheduleId = sid.rows.first().first().toLongLong();
  s->runSql(QStringLiteral(
                "INSERT INTO %1.sysjobschedules (schedule_id, job_id, next_run_date, next_run_time) VALUES (?1, ?2, 0, 0)")
                .arg(m),
            {scheduleId, id}, false);
  b.outputs.insert(QStringLiteral("@schedule_id"), scheduleId);
  return 0;
}

// Targets a job at this server, the only one there is: the local name, the machine name and "."
// are accepted and are all stored as server_id 0.
int spAddJobServer(SessionImpl* s, Bound& b) {
  const QString m = msdb(s);
  QString jobName;
  // The name is fetched for the error message below, as the caller may have identified the job by
  // id alone.
  const QByteArray id = findJob(s, b, &jobName);
  QString server = b.text("@server_name");
  if (server.isEmpty()) server = QStringLiteral("(local)");
  if (server.compare(QLatin1String("(local)"), Qt::CaseInsensitive) != 0 &&
      server.compare(s->instance().machineName(), Qt::CaseInsensitive) != 0 && server != QLatin1String("."))
    throw makeError(14234,
                    QStringLiteral("The specified '@server_name' is invalid (valid values are returned by sp_helpserver)."));
  if (!s->runSql(QStringLiteral("SELECT 1 FROM %1.sysjobservers WHERE job_id = ?1 AND server_id = 0").arg(m), {id})
           .rows.isEmpty())
    throw makeError(
        14269, QStringLiteral("Job '%1' is already targeted at server '%2'.").arg(jobName, s->instance().machineName()));
  s->runSql(QStringLiteral("INSERT INTO %1.sysjobservers (job_id, server_id) VALUES (?1, 0)").arg(m), {id}, false);
  return 0;
}

// ---------------------------------------------------------------- dispatch

using Handler = int (*)(SessionImpl*, Bound&, const QString&);

// One built-in procedure: its name in lower case, the parameters it accepts and the function that
// runs it. The handler's result becomes the return value of the EXEC.
struct SysProc {
  const char* name;
  // Such a procedure is recognised only when msdb is the current database or is named in the call.
  // Elsewhere its name is looked up among the stored procedures.
  bool msdbOnly;
  // Lists what a call may pass. A parameter missing here makes bindArgs raise 8145, so one that
  // callers send has to be listed even if the handler takes nothing from it.
  QList<PSpec> params;
  Handler handler;
};

// Logins and the server's roles.
QList<SysProc> loginProcs() {
  // The lambdas drop the database argument: logins and server roles live in master, which the
  // handlers address themselves.
  return {
      {"sp_addlogin",
       false,
       {{"@loginame", true},
        {"@passwd"},
        {"@defdb", false, QStringLiteral("master")},
        {"@deflanguage"},
        {"@sid"},
        {"@encryptopt"}},
       [](SessionImpl* s, Bound& b, const QString&) { return spAddLogin(s, b); }},
      {"sp_droplogin",
       false,
       {{"@loginame", true}},
       [](SessionImpl* s, Bound& b, const QString&) { return spDropLogin(s, b); }},
      {"sp_password",
       false,
       {{"@old"}, {"@new", true}, {"@loginame"}},
       [](SessionImpl* s, Bound& b, const QString&) { return spPassword(s, b); }},
      {"sp_addsrvrolemember",
       false,
       {{"@loginame", true}, {"@rolename", true}},
       [](SessionImpl* s, Bound& b, const QString&) { return spAddSrvRoleMember(s, b, true); }},
      {"sp_dropsrvrolemember",
       false,
       {{"@loginame", true}, {"@rolename", true}},
       [](SessionImpl* s, Bound& b, const QString&) { return spAddSrvRoleMember(s, b, false); }},
  };
}

// A database's users, roles, files and space, and the list of databases.
QList<SysProc> databaseProcs() {
  // These handlers take the database prefix, so a call such as otherdb.dbo.sp_adduser works on
  // otherdb without changing the session's current database.
  return {
      {"sp_grantdbaccess",
       false,
       {{"@loginame", true}, {"@name_in_db", false, QVariant(), true}},
       [](SessionImpl* s, Bound& b, const QString& db) { return spGrantDbAccess(s, b, db); }},
      {"sp_adduser",
       false,
       {{"@loginame", true}, {"@name_in_db"}, {"@grpname"}},
       [](SessionImpl* s, Bound& b, const QString& db) { return spAddUser(s, b, db); }},
      {"sp_revokedbaccess",
       false,
       {{"@name_in_db", true}},
       [](SessionImpl* s, Bound& b, const QString& db) { return spRevokeDbAccess(s, b, db); }},
      {"sp_dropuser",
       false,
       {{"@name_in_db", true}},
       [](SessionImpl* s, Bound& b, const QString& db) { return spRevokeDbAccess(s, b, db); }},
      {"sp_addrolemember",
       false,
       {{"@rolename", true}, {"@membername", true}},
       [](SessionImpl* s, Bound& b, const QString& db) { return spAddRoleMember(s, b, db, true); }},
      {"sp_droprolemember",
       false,
       {{"@rolename", true}, {"@membername", true}},
       [](SessionImpl* s, Bound& b, const QString& db) { return spAddRoleMember(s, b, db, false); }},
      {"sp_helpfile",
       false,
       {{"@filename"}},
       [](SessionImpl* s, Bound& b, const QString& db) { return spHelpFile(s, b, db); }},
      {"sp_spaceused",
       false,
       {{"@objname"}, {"@updateusage"}, {"@mode"}, {"@oneresultset"}},
       [](SessionImpl* s, Bound& b, const QString& db) { return spSpaceUsed(s, b, db); }},
      {"sp_databases", false, {}, [](SessionImpl* s, Bound& b, const QString&) { return spDatabases(s, b); }},
  };
}

// The agent's jobs, their steps, schedules and servers (kept in msdb).
QList<SysProc> jobProcs() {
  // Defaults given here apply when a parameter is left out; the handlers repeat them in
  // Bound::integer for a NULL passed explicitly. A default changed in one place has to be changed
  // in the other.
  return {
      {"sp_add_category",
       true,
       {{"@class", false, QStringLiteral("JOB")}, {"@type", false, QStringLiteral("LOCAL")}, {"@name", true}},
       [](SessionImpl* s, Bound& b, const QString&) { return spAddCategory(s, b); }},
      {"sp_add_job",
       true,
       {{"@job_name", true},
        {"@enabled", false, 1},
        {"@description"},
        {"@start_step_id", false, 1},
        {"@category_name"},
        {"@category_id"},
        {"@owner_login_name"},
        {"@notify_level_eventlog", false, 2},
        {"@notify_level_email", false, 0},
        {"@notify_level_netsend", false, 0},
        {"@notify_level_page", false, 0},
        {"@notify_email_operator_name"},
        {"@notify_netsend_operator_name"},
        {"@notify_page_operator_name"},
        {"@delete_level", false, 0},
        {"@job_id", false, QVariant(), true},
        {"@originating_server"}},
       [](SessionImpl* s, Bound& b, const QString&) { return spAddJob(s, b); }},
      {"sp_delete_job",
       true,
       {{"@job_id"},
        {"@job_name"},
        {"@originating_server"},
        {"@delete_history", false, 1},
        {"@delete_unused_schedule", false, 1}},
       [](SessionImpl* s, Bound& b, const QString&) { return spDeleteJob(s, b); }},
      {"sp_add_jobstep",
       true,
       {{"@job_id"},
        {"@job_name"},
        {"@step_id"},
        {"@step_name", true},
        {"@subsystem"},
        {"@command"},
        {"@additional_parameters"},
        {"@cmdexec_success_code", false, 0},
        {"@on_success_action", false, 1},
        {"@on_success_step_id", false, 0},
        {"@on_fail_action", false, 2},
        {"@on_fail_step_id", false, 0},
        {"@server"},
        {"@database_name"},
        {"@database_user_name"},
        {"@retry_attempts", false, 0},
        {"@retry_interval", false, 0},
        {"@os_run_priority", false, 0},
        {"@output_file_name"},
        {"@flags", false, 0},
        {"@proxy_id"},
        {"@proxy_name"},
        {"@step_uid", false, QVariant(), true}},
       [](SessionImpl* s, Bound& b, const QString&) { return spAddJobStep(s, b); }},
      {"sp_update_job",
       true,
       {{"@job_id"},
        {"@job_name"},
        {"@new_name"},
        {"@enabled"},
        {"@description"},
        {"@start_step_id"},
        {"@category_name"},
        {"@owner_login_name"},
        {"@notify_level_eventlog"},
        {"@notify_level_email"},
        {"@notify_level_netsend"},
        {"@notify_level_page"},
        {"@notify_email_operator_name"},
        {"@notify_netsend_operator_name"},
        {"@notify_page_operator_name"},
        {"@delete_level"},
        {"@automatic_post", false, 1}},
       [](SessionImpl* s, Bound& b, const QString&) { return spUpdateJob(s, b); }},
      {"sp_add_jobschedule",
       true,
       {{"@job_id"},
        {"@job_name"},
        {"@name", true},
        {"@enabled", false, 1},
        {"@freq_type", false, 1},
        {"@freq_interval", false, 0},
        {"@freq_subday_type", false, 0},
        {"@freq_subday_interval", false, 0},
        {"@freq_relative_interval", false, 0},
        {"@freq_recurrence_factor", false, 0},
        {"@active_start_date"},
        {"@active_end_date", false, 99991231},
        {"@active_start_time", false, 0},
        {"@active_end_time", false, 235959},
        {"@schedule_id", false, QVariant(), true},
        {"@automatic_post", false, 1},
        {"@schedule_uid", false, QVariant(), true}},
       [](SessionImpl* s, Bound& b, const QString&) { return spAddJobSchedule(s, b); }},
      {"sp_add_jobserver",
       true,
       {{"@job_id"}, {"@job_name"}, {"@server_name"}, {"@automatic_post", false, 1}},
       [](SessionImpl* s, Bound& b, const QString&) { return spAddJobServer(s, b); }},
  };
}

// Built on the first call and kept for the life of the process. callProcedure searches it in order
// and stops at the first name that matches.
const QList<SysProc>& sysProcs() {
  static const QList<SysProc> procs = loginProcs() + databaseProcs() + jobProcs();
  return procs;
}

// Lets the parser read a declaration list such as "@id int, @n varchar(10)" by wrapping it in a
// dummy CREATE PROCEDURE and taking that statement's parameters. An empty list is not parsed, and
// a faulty one raises the parser's own error.
QList<ProcParam> paramsOf(const QString& declarations, SessionImpl* s) {
  if (declarations.trimmed().isEmpty()) return {};
  const ParseOutcome po = parseBatch(QStringLiteral("CREATE PROCEDURE __zq_params ") + declarations +
                                     QStringLiteral(" AS RETURN"));
  if (!po.ok || po.statements.isEmpty()) throw makeError(po.errorNumber, po.error);
  Q_UNUSED(s);
  return po.statements.first()->params;
}

// Runs a text as a batch with parameters of its own. The statement and the declarations are picked
// out first, the remaining arguments are matched to the declared parameters, and the batch then
// runs in a new frame holding only those. It does not use bindArgs, as the parameters are known
// only once the second argument has been evaluated.
void runExecuteSql(SessionImpl* s, const QList<ExecArg>& args, const QString& returnVar) {
  if (args.isEmpty())
    throw makeError(201, serverMessage(201, s->language(), {QStringLiteral("sp_executesql"), QStringLiteral("@statement")}));
  // Searches by either name first, then takes the argument at that position if it is unnamed. So a
  // second argument written as "@id = 5" is not mistaken for the declarations.
  auto named = [&](int pos, const char* n1, const char* n2) -> const ExecArg* {
    for (const ExecArg& a : args)
      if (a.name.compare(QLatin1String(n1), Qt::CaseInsensitive) == 0 ||
          a.name.compare(QLatin1String(n2), Qt::CaseInsensitive) == 0)
        return &a;
    if (pos < args.size() && args.at(pos).name.isEmpty()) return &args.at(pos);
    return nullptr;
  };
  const ExecArg* stmt = named(0, "@statement", "@stmt");
  if (!stmt)
    throw makeError(201, serverMessage(201, s->language(), {QStringLiteral("sp_executesql"), QStringLiteral("@statement")}));
  const ExecArg* decl = named(1, "@params", "@parameters");
  const QString text = valueText(argValue(s, *stmt));
  const QList<ProcParam> params = decl ? paramsOf(valueText(argValue(s, *decl)), s) : QList<ProcParam>{};
  Frame frame;
  for (const ProcParam& p : params) {
    // Starts without a value but with its declared type, which the conversion further down needs.
    Variable v;
    v.type = p.type;
    frame.vars.insert(p.name.toLower(), v);
  }
  int positional = 0;
  QHash<QString, QString> outVars;
  QHash<QString, QVariant> values;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const ExecArg& a = args.at(i);
    // Recognises the two by address, which works because `a` refers to the element in `args` and
    // is not a copy.
    if (&a == stmt || &a == decl) continue;
    QString key;
    if (a.name.isEmpty()) {
      if (positional >= params.size())
        throw makeError(8144, serverMessage(8144, s->language(), {QStringLiteral("sp_executesql")}));
      // Counts only unnamed arguments after the statement and declarations: the first of them goes
      // to the first declared parameter.
      key = params.at(positional++).name.toLower();
    } else {
      key = a.name.toLower();
    }
    if (!frame.vars.contains(key))
      throw makeError(8145, serverMessage(8145, s->language(), {a.name, QStringLiteral("sp_executesql")}));
    // Evaluated while the caller's frame is still the current one, so variables in the arguments
    // are the caller's.
    values.insert(key, argValue(s, a));
    if (a.output && a.value && a.value->kind == EK::Var) outVars.insert(key, a.value->text);
  }
  for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
    Variable& v = frame.vars[it.key()];
    // Gives the value its declared type, as assigning it to a variable of that type would. A
    // parameter without a type name keeps the value as it came.
    v.value = v.type.name.isEmpty() ? it.value() : convertValue(it.value(), v.type, -1, s->dateFormat(), false);
  }
  const ParseOutcome po = parseBatch(text);
  if (!po.ok) throw makeError(po.errorNumber, po.error);
  int rv = 0;
  s->runNested(po.statements, frame, &rv);
  QHash<QString, QVariant> results;
  // The batch's frame is still on top here, so this reads the final values of its parameters. They
  // are keyed by the caller's variable from now on, because the frame is about to go.
  for (auto it = outVars.constBegin(); it != outVars.constEnd(); ++it)
    results.insert(it.value(), s->frame().vars.value(it.key()).value);
  s->popFrame();
  // Comes after popFrame so that the names resolve in the caller's frame. The return value below
  // is set there for the same reason.
  for (auto it = results.constBegin(); it != results.constEnd(); ++it) s->setVariable(it.key(), it.value());
  if (!returnVar.isEmpty()) s->setVariable(returnVar, rv);
}

}  // namespace

// Tries sp_executesql, then the built-in procedures, then the stored ones. A built-in name thus
// wins over a stored procedure of the same name, except for the msdb procedures when the call is
// not aimed at msdb.
void SessionImpl::callProcedure(const StmtP& exec) {
  const QStringList& parts = exec->target;
  const QString proc = parts.last();
  const QString lower = proc.toLower();
  // Only a name of three parts or more carries a database: "msdb.dbo.sp_add_job" gives "msdb",
  // while "dbo.p" and "p" leave it empty, meaning the current one.
  const QString database = parts.size() >= 3 && !parts.first().isEmpty() ? parts.first() : QString();
  rowCount_ = 0;
  if (lower == QLatin1String("sp_executesql")) {
    runExecuteSql(this, exec->args, exec->returnVar);
    return;
  }
  for (const SysProc& sp : sysProcs()) {
    if (lower != QLatin1String(sp.name)) continue;
    const QString db = database.isEmpty() ? current_ : database;
    // Leaves the loop instead of the function, so the name still gets its chance as a stored
    // procedure below.
    if (sp.msdbOnly && db.compare(QLatin1String("msdb"), Qt::CaseInsensitive) != 0) break;
    if (!database.isEmpty()) aliasFor(database);
    Bound b = bindArgs(this, proc, sp.params, exec->args);
    const int rc = sp.handler(this, b, database);
    // Reached only if the handler did not throw, so a failed call leaves the caller's output
    // variables as they were.
    handBack(this, b);
    if (!exec->returnVar.isEmpty()) assign(exec->returnVar, rc);
    return;
  }
  // A procedure of the database, or of master when its name starts with sp_.
  QString db = database.isEmpty() ? current_ : database;
  QString alias = aliasFor(db);
  ensureInternalTables(alias);
  Rows def = runSql(QStringLiteral("SELECT definition FROM %1.__zq_procs WHERE name = ?1").arg(quoteId(alias)), {proc});
  // The fallback to master applies only when the call named no database. `db` changes together
  // with `alias`, because the body later runs with it as the current database.
  if (def.rows.isEmpty() && lower.startsWith(QLatin1String("sp_")) && database.isEmpty()) {
    db = QStringLiteral("master");
    alias = aliasFor(db);
    def = runSql(QStringLiteral("SELECT definition FROM %1.__zq_procs WHERE name = ?1").arg(quoteId(alias)), {proc});
  }
  if (def.rows.isEmpty()) throw makeError(2812, serverMessage(2812, language_, {parts.join(u'.')}));
  // Procedures are kept as source text and parsed again at each call, so a changed definition
  // takes effect with the next EXEC.
  const ParseOutcome po = parseBatch(def.rows.first().first().toString());
  // Text that parses but is not a CREATE PROCEDURE is reported as a missing procedure (2812); text
  // that does not parse raises the parser's error.
  if (!po.ok || po.statements.isEmpty() || po.statements.first()->kind != SK::CreateProc)
    throw makeError(po.ok ? 2812 : po.errorNumber, po.ok ? serverMessage(2812, language_, {proc}) : po.error);
  const StmtP& cp = po.statements.first();
  QList<PSpec> spec;
  // Owns the characters that the PSpec names point at. It is filled completely before the first
  // pointer is taken and has to stay unchanged until bindArgs has returned.
  QList<QByteArray> names;
  for (const ProcParam& p : cp->params) names << p.name.toLower().toLatin1();
  for (qsizetype i = 0; i < cp->params.size(); ++i) {
    PSpec ps;
    ps.name = names.at(i).constData();
    // A parameter without a default expression must be passed. The default itself is not put into
    // the spec: it is evaluated below, and only if it is needed.
    ps.required = !cp->params.at(i).defaultExpr;
    ps.output = cp->params.at(i).output;
    spec << ps;
  }
  Bound b = bindArgs(this, proc, spec, exec->args);
  Frame frame;
  frame.procName = proc;
  for (const ProcParam& p : cp->params) {
    Variable v;
    v.type = p.type;
    const QString key = p.name.toLower();
    QVariant value = b.values.value(key);
    // Asks `given`, not whether the value is NULL, so a NULL passed explicitly stays NULL and does
    // not bring in the default.
    if (!b.given.contains(key) && p.defaultExpr)
      value = p.defaultExpr->kind == EK::Literal ? literalArg(this, p.defaultExpr) : scalar(p.defaultExpr);
    // NULL skips the conversion and is stored as an invalid QVariant; other values take the
    // parameter's declared type.
    v.value = (value.isValid() && !value.isNull()) ? convertValue(value, p.type, -1, dateFormat_, false) : QVariant();
    // Dates are held in variables as date-time text, so the converted value is brought to that
    // form.
    if (v.type.isDate() && v.value.isValid() && !v.value.isNull()) v.value = toDateTimeText(v.value, dateFormat_);
    frame.vars.insert(key, v);
  }
  // The local temporary tables the procedure makes go when it ends.
  auto localTempTables = [&] {
    // Reads the connection's temporary schema. Names beginning with a single "#" are local tables;
    // those with "##" are global and outlive the procedure.
    QSet<QString> tables;
    for (const auto& row :
         runSql(QStringLiteral("SELECT name FROM temp.sqlite_master WHERE type = 'table' AND substr(name, 1, 1) = '#' "
                               "AND substr(name, 1, 2) <> '##'"))
             .rows)
      tables.insert(row.value(0).toString());
    return tables;
  };
  // Taken before the body runs, so that the caller's tables can be told apart afterwards: with #a
  // here and #a and #b at the end, only #b is dropped.
  const QSet<QString> tempBefore = localTempTables();
  auto dropOwnTempTables = [&] {
    // This runs from the scope guard, possibly while another error is already on its way out. An
    // exception leaving the guard's destructor would end the process, so an EngineError stops
    // here.
    try {
      for (const QString& t : localTempTables())
        if (!tempBefore.contains(t)) runSql(QStringLiteral("DROP TABLE temp.%1").arg(quoteId(t)), {}, false);
    } catch (const EngineError&) {
      // A connection that lost its transaction to the error: the tables stay.
    }
    // Done even if dropping failed, so that nothing remembered about the procedure's tables or its
    // database carries over to the caller.
    clearCaches();
  };
  // Compared with the count at the very end: a body that begins a transaction and leaves it open
  // goes from 0 to 1 and raises 266 with those two numbers.
  const int tranBefore = tranCount_;
  const QString savedDb = current_;
  int rv = 0;
  QHash<QString, QVariant> outs;
  {
    // Unqualified names in the body belong to the procedure's database, not the caller's. The
    // caches are cleared because they were filled under the other one.
    current_ = db;
    clearCaches();
    // Puts the caller's database back and drops the temporary tables however the block is left, by
    // its end or by an error in the body.
    const auto leave = qScopeGuard([&] {
      current_ = savedDb;
      dropOwnTempTables();
    });
    // The frame is still the last one after this returns; the outputs are read from it before
    // removeLast takes it away.
    runNested(cp->body2, frame, &rv);
    for (auto it = b.outputVar.constBegin(); it != b.outputVar.constEnd(); ++it)
      outs.insert(it.value(), frames_.last().vars.value(it.key()).value);
    frames_.removeLast();
  }
  // Waits until the block has closed, when the caller's frame and current database are back in
  // place and the names mean the caller's variables. The check below follows, so outputs and
  // return value are set even when it raises 266.
  for (auto it = outs.constBegin(); it != outs.constEnd(); ++it) assign(it.key(), it.value());
  if (!exec->returnVar.isEmpty()) assign(exec->returnVar, rv);
  // A procedure that leaves the transaction count other than it found it
  // (a BEGIN without COMMIT, a ROLLBACK of the caller's): the transaction
  // stays as it is, and the caller hears of it.
  if (tranCount_ != tranBefore)
    throw makeError(266, serverMessage(266, language_, {QString::number(tranBefore), QString::number(tranCount_)}));
}

}  // namespace sqlsrv::detail
