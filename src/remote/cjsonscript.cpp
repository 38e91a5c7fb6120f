/*
 * Parses a script and builds its output text, running the commands in it on the way. Eval handles
 * the top level and passes commands to ExecCommand, which turns a value into text and sends each
 * key of an object to command; command reads most parameters through param, which calls
 * ExecCommand again, so a parameter may itself be a command. This recursion shares the instance's
 * nesting counter and its variables, and the variables last from one Eval to the next. Evaluation
 * order therefore matters: a "set" is seen only by a "get" that runs after it.
 */
#include "remote/cjsonscript.h"

#include "platform/prompts.h"
#include "platform/vberror.h"

namespace remote {
namespace {

// ExecCommand tests before it increments: the outermost call sees 0, the forty-first sees 40 and
// still runs, and the forty-second sees 41 and returns the error text.
constexpr int kMaxNesting = 40;

[[noreturn]] void typeMismatch() { throw plat::VbException(13, QStringLiteral("Type mismatch")); }

// A raw value as text, as the language's conversion gives it.
QString asText(const JsonValue& v) {
  // Nothing is executed here: an object or array raises error 13, where ExecCommand would run it.
  switch (v.kind()) {
    case JsonValue::Kind::Empty: return {};
    case JsonValue::Kind::Text:
    case JsonValue::Kind::Number: return v.str();
    case JsonValue::Kind::Boolean: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case JsonValue::Kind::Null: throw plat::VbException(94, QStringLiteral("Invalid use of Null"));
    default: typeMismatch();
  }
}

const JsonObject& paramsOf(const JsonValue& v) {
  if (v.kind() != JsonValue::Kind::Object) throw plat::VbException(424, QStringLiteral("Object required"));
  return *v.obj();
}

// The destructor lowers the counter, so an early return or an exception inside a command leaves it
// balanced.
struct NestingGuard {
  explicit NestingGuard(int& n) : n_(n) { ++n_; }
  ~NestingGuard() { --n_; }
  int& n_;
};

}  // namespace

QString cJSONScript::Eval(const QString& sJSON) {
  const JsonValue script = JsonParse(sJSON);
  const QString errors = JsonErrores();
  QString out;
  // An empty result counts as a failed parse even without error text; the caller then gets an
  // empty string.
  if (!errors.isEmpty() || script.isEmpty()) {
    plat::MsgBox(errors, plat::vbExclamation, QStringLiteral("Parser Error"));
    return out;
  }
  if (script.kind() == JsonValue::Kind::Object) return ExecCommand(script);
  const JsonArray& items = *script.arr();
  for (int i = 1; i <= items.count(); ++i) {
    const JsonValue& item = items.item(i);
    switch (item.kind()) {
      case JsonValue::Kind::Null: out += QStringLiteral("null"); break;
      case JsonValue::Kind::Text: out += item.str(); break;
      case JsonValue::Kind::Object:
      case JsonValue::Kind::Array: out += ExecCommand(item); break;
      // A number or boolean directly in the top-level array ends here, though in a nested array
      // ExecCommand turns it into text.
      default: throw plat::VbException(424, QStringLiteral("Object required"));
    }
  }
  return out;
}

QString cJSONScript::ExecCommand(const JsonValue& obj) {
  if (nesting_ > kMaxNesting) return QStringLiteral("ERROR: Nesting level exceeded.");
  NestingGuard guard(nesting_);
  switch (obj.kind()) {
    case JsonValue::Kind::Null: return QStringLiteral("null");
    case JsonValue::Kind::Text: return obj.str();
    case JsonValue::Kind::Boolean: return obj.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // A number whose text is "3,5" comes out as "3.5"; asText leaves the comma.
    case JsonValue::Kind::Number: return QString(obj.str()).replace(u',', u'.');
    case JsonValue::Kind::Empty: return {};
    case JsonValue::Kind::Array: {
      QString out;
      const JsonArray& a = *obj.arr();
      for (int i = 1; i <= a.count(); ++i) out += ExecCommand(a.item(i));
      return out;
    }
    case JsonValue::Kind::Object: {
      QString out;
      const JsonObject& o = *obj.obj();
      for (int i = 0; i < o.count(); ++i) {
        const JsonValue& v = o.valueAt(i);
        // Kinds are checked key by key, so commands under earlier keys have already run, and keep
        // their effects, when a later key raises the error.
        if (v.kind() != JsonValue::Kind::Text && v.kind() != JsonValue::Kind::Object) typeMismatch();
        out += command(o.keyAt(i), v);
      }
      return out;
    }
  }
  return {};
}

QString cJSONScript::param(const JsonObject& params, const QString& name) { return ExecCommand(params.value(name)); }

QString cJSONScript::command(const QString& key, const JsonValue& value) {
  const QString k = key.toLower();
  if (k == u"alert") {
    const JsonObject& p = paramsOf(value);
    const QString message = param(p, QStringLiteral("message"));
    const QString title = param(p, QStringLiteral("title"));
    plat::MsgBox(message, plat::vbInformation, title);
    return {};
  }
  if (k == u"input") {
    const JsonObject& p = paramsOf(value);
    const QString prompt = param(p, QStringLiteral("prompt"));
    const QString title = param(p, QStringLiteral("title"));
    const QString def = param(p, QStringLiteral("default"));
    return plat::InputBox(prompt, title, def);
  }
  if (k == u"switch") {
    const JsonObject& p = paramsOf(value);
    // The default is evaluated before any case is compared, so a command inside it runs even when
    // a case matches. An item's "return" runs only for the first match.
    const QString def = param(p, QStringLiteral("default"));
    const QString which = param(p, QStringLiteral("case")).toLower();
    const JsonValue items = p.value(QStringLiteral("items"));
    if (items.kind() != JsonValue::Kind::Array) throw plat::VbException(424, QStringLiteral("Object required"));
    const JsonArray& a = *items.arr();
    for (int i = 1; i <= a.count(); ++i) {
      const JsonObject& item = paramsOf(a.item(i));
      if (asText(item.value(QStringLiteral("case"))).toLower() == which) return param(item, QStringLiteral("return"));
    }
    return def;
  }
  if (k == u"set") {
    const JsonObject& p = paramsOf(value);
    const JsonValue name = p.value(QStringLiteral("name"));
    const QString v = param(p, QStringLiteral("value"));
    variables_[{name.kind() != JsonValue::Kind::Number, asText(name)}] = v;
    return {};
  }
  if (k == u"get") {
    const JsonObject& p = paramsOf(value);
    const auto it = variables_.find({true, asText(p.value(QStringLiteral("name")))});
    QString out = it == variables_.end() ? QString() : ExecCommand(JsonValue::text(it->second));
    // A variable that yields an empty text is treated like a missing one: both give the default.
    if (out.isEmpty()) out = param(p, QStringLiteral("default"));
    return out;
  }
  if (k == u"if") {
    const JsonObject& p = paramsOf(value);
    const QString v1 = param(p, QStringLiteral("value1"));
    const QString v2 = param(p, QStringLiteral("value2"));
    const QString type = asText(p.value(QStringLiteral("type"))).toLower();
    bool holds = false;
    // "eq" ignores case; the other types order the values as text, so "10" is "lt" "9". An unknown
    // type leaves the condition false, and only the chosen branch is evaluated.
    if (type == u"eq") holds = v1.compare(v2, Qt::CaseInsensitive) == 0;
    else if (type == u"gt") holds = v1 > v2;
    else if (type == u"lt") holds = v1 < v2;
    else if (type == u"gte") holds = v1 >= v2;
    else if (type == u"lte") holds = v1 <= v2;
    return param(p, holds ? QStringLiteral("true") : QStringLiteral("false"));
  }
  if (k == u"return") {
    if (value.kind() != JsonValue::Kind::Text) typeMismatch();
    return value.str();
  }
  // An unknown key "foo" with {"a":1,"b":"x"} gives "<%FOO(1,x)%>": the values go in order,
  // without their names.
  QString list;
  if (value.kind() == JsonValue::Kind::Text) {
    list = value.str();
  } else if (value.kind() == JsonValue::Kind::Object) {
    const JsonObject& o = *value.obj();
    for (int i = 0; i < o.count(); ++i) {
      if (i) list += u',';
      list += asText(o.valueAt(i));
    }
  }
  return QStringLiteral("<%") + key.toUpper() + u'(' + list + QStringLiteral(")%>");
}

}  // namespace remote
