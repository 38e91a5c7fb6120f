// ado::Command and its parameters.

#include "ado/ado_internal.h"

namespace ado {

using namespace detail;

namespace detail {

// Parameter reaches this through a shared pointer, which lets Execute write an output value back
// through the const list it reads.
struct ParameterData {
  QString name;
  int type = adEmpty;
  int direction = adParamInput;
  long size = 0;
  QVariant value;
};

struct CommandData {
  Connection connection;
  // setActiveConnection sets it; it tells an assigned connection from the default-built one that
  // the field above holds from the start.
  bool hasConnection = false;
  QString text;
  int type = adCmdText;
  // Below 0 means not set here, and CommandTimeout() then asks the connection.
  int timeout = -1;
  ado::Parameters parameters;
  plat::VbError lastError;
};

}  // namespace detail

namespace {
const QString kCmdSource = QStringLiteral("ADODB.Command");

// Takes off one leading "@" so that "@id" and "id" name the same parameter in Delete and Item.
QString bareName(const QString& name) { return name.startsWith(u'@') ? name.mid(1) : name; }
}  // namespace

// ---- Parameter ----

Parameter::Parameter() : d_(std::make_shared<ParameterData>()) {}

Parameter::Parameter(const QString& name, int type, int direction, long size, const QVariant& value)
    : d_(std::make_shared<ParameterData>(ParameterData{name, type, direction, size, value})) {}

QString Parameter::Name() const { return d_->name; }
void Parameter::setName(const QString& name) { d_->name = name; }
int Parameter::Type() const { return d_->type; }
void Parameter::setType(int type) { d_->type = type; }
int Parameter::Direction() const { return d_->direction; }
void Parameter::setDirection(int direction) { d_->direction = direction; }
long Parameter::Size() const { return d_->size; }
void Parameter::setSize(long size) { d_->size = size; }
QVariant Parameter::Value() const { return d_->value; }
void Parameter::setValue(const QVariant& value) { d_->value = value; }

// ---- Parameters ----

bool Parameters::Delete(const QString& name) {
  for (qsizetype i = 0; i < list_.size(); ++i) {
    if (bareName(list_[i].Name()).compare(bareName(name), Qt::CaseInsensitive) == 0) {
      list_.removeAt(i);
      return true;
    }
  }
  return false;
}

Parameter Parameters::Item(int index) const {
  // A bad index gives a new blank Parameter that is not in the list, so a value set on it reaches
  // no command.
  if (index < 0 || index >= list_.size()) return Parameter();
  return list_[index];
}

Parameter Parameters::Item(const QString& name) const {
  for (const Parameter& p : list_)
    if (bareName(p.Name()).compare(bareName(name), Qt::CaseInsensitive) == 0) return p;
  return Parameter();
}

// ---- Command ----

Command::Command() : d_(std::make_shared<CommandData>()) {}

Connection Command::ActiveConnection() const { return d_->connection; }
void Command::setActiveConnection(const Connection& connection) {
  d_->connection = connection;
  d_->hasConnection = true;
}
QString Command::CommandText() const { return d_->text; }
void Command::setCommandText(const QString& text) { d_->text = text; }
int Command::CommandType() const { return d_->type; }
void Command::setCommandType(int type) { d_->type = type; }
int Command::CommandTimeout() const {
  // A timeout of 0 counts as set and is not replaced by the connection's value.
  if (d_->timeout >= 0) return d_->timeout;
  return d_->hasConnection ? d_->connection.CommandTimeout() : 30;
}
void Command::setCommandTimeout(int seconds) { d_->timeout = qMax(0, seconds); }

Parameter Command::CreateParameter(const QString& name, int type, int direction, long size, const QVariant& value) const {
  return Parameter(name, type, direction, size, value);
}

Parameters& Command::Parameters() { return d_->parameters; }
const Parameters& Command::Parameters() const { return d_->parameters; }

Recordset Command::Execute(long* recordsAffected, long options) {
  d_->lastError.clear();
  if (recordsAffected) *recordsAffected = 0;
  const auto cd = d_->connection.data();
  // Checked before anything else is built, because run() uses the provider without testing it.
  if (!d_->hasConnection || !cd || !cd->isOpen()) {
    d_->lastError = adoError(adErrInvalidConnection, kCmdSource);
    return Recordset();
  }
  ExecRequest req;
  int kind = d_->type;
  // The kind in options overrides CommandType only if something is left without the no-records
  // flag: adCmdStoredProc | adExecuteNoRecords gives adCmdStoredProc, while adExecuteNoRecords
  // alone keeps d_->type.
  if (options >= 0 && (options & ~long(adExecuteNoRecords)) != 0) kind = int(options & ~long(adExecuteNoRecords));
  req.commandType = kind == adCmdStoredProc ? adCmdStoredProc : adCmdText;
  req.text = (kind == adCmdTable || kind == adCmdTableDirect) ? QStringLiteral("SELECT * FROM ") + d_->text : d_->text;
  req.timeout = CommandTimeout();
  // A negative options means unspecified. It needs its own test because -1 has every bit set and
  // would read as "no records".
  req.wantRows = options < 0 || !(options & adExecuteNoRecords);
  for (const Parameter& p : d_->parameters.list()) {
    BoundParam b{p.Name(), p.Type(), p.Direction(), p.Size(), p.Value()};
    // A fixed-length character parameter carries its full size, blank-padded.
    if ((b.type == adChar || b.type == adWChar) && b.size > 0 && b.value.isValid() && !isNull(b.value)) {
      QString s = b.value.toString();
      // With size 5, "ab" goes out as "ab" and three blanks; a longer text is not cut. Only the
      // copy in b is padded, so the caller's Parameter keeps its value.
      if (s.size() < b.size) s = s.leftJustified(b.size, u' ');
      b.value = s;
    }
    req.params.append(b);
  }
  ExecOutcome out;
  const bool ok = cd->run(req, &out);
  // Written on failure too; it is -1 when the outcome carries no count.
  if (recordsAffected) *recordsAffected = long(out.rowsAffected);
  if (!ok) {
    d_->lastError = cd->lastError;
    return Recordset();
  }
  const QList<Parameter>& params = d_->parameters.list();
  // Outputs are matched by position, and the second bound covers an outcome that holds fewer of
  // them. Input parameters are skipped because their Empty entry would wipe the caller's value.
  for (qsizetype i = 0; i < params.size() && i < out.outputs.size(); ++i) {
    if (params[i].Direction() == adParamInput) continue;
    params[i].data()->value = out.outputs[i];
  }
  // Just the first result set is handed out. With none, the call still succeeds: the Recordset is
  // a blank one and lastError stays clear.
  if (out.sets.empty() || !req.wantRows) return Recordset();
  auto rs = std::make_shared<RecordsetData>();
  rs->setResult(std::move(out.sets.front()));
  rs->connection = d_->connection;
  rs->source = d_->text;
  return Recordset::fromData(rs);
}

const plat::VbError& Command::lastError() const { return d_->lastError; }

}  // namespace ado
