#pragma once
// The relaxed JSON reader of the suite's scripts: texts in single or double
// quotation marks, keys with or without them, optional commas, "//" and
// "/* */" comments, and parentheses skipped like blanks. It never fails on bad
// input: each problem becomes an entry of the error text of the last reading
// (JsonErrores), and the reader returns what it built so far.
//
// Values: empty (nothing read), null, Boolean, decimal number (kept as its
// text, up to 28 significant digits, "." as the decimal point), text, object
// (keys in reading order, compared exactly), array. Objects and arrays are
// held by reference, as the suite's dictionaries and collections are.

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

namespace remote {

class JsonObject;
class JsonArray;

class JsonValue {
 public:
  enum class Kind { Empty, Null, Boolean, Number, Text, Object, Array };

  JsonValue() = default;
  static JsonValue null();
  static JsonValue boolean(bool b);
  // `digits` must be a number text as the reader writes it.
  static JsonValue number(QString digits);
  static JsonValue text(QString s);
  static JsonValue object(std::shared_ptr<JsonObject> o);
  static JsonValue array(std::shared_ptr<JsonArray> a);

  Kind kind() const { return kind_; }
  bool isEmpty() const { return kind_ == Kind::Empty; }
  bool toBool() const { return bool_; }
  // Number: its text ("2.5", "-1000"); Text: the text; otherwise empty.
  const QString& str() const { return text_; }
  JsonObject* obj() const { return object_.get(); }
  JsonArray* arr() const { return array_.get(); }

 private:
  Kind kind_ = Kind::Empty;
  bool bool_ = false;
  QString text_;
  std::shared_ptr<JsonObject> object_;
  std::shared_ptr<JsonArray> array_;
};

class JsonObject {
 public:
  // False (nothing changed) when the key is already present.
  bool add(const QString& key, JsonValue value);
  int count() const { return static_cast<int>(items_.size()); }
  const QString& keyAt(int i) const { return items_[static_cast<size_t>(i)].first; }
  const JsonValue& valueAt(int i) const { return items_[static_cast<size_t>(i)].second; }
  bool contains(const QString& key) const { return find(key) >= 0; }
  // Empty value when missing.
  JsonValue value(const QString& key) const;

 private:
  int find(const QString& key) const;

  // Small objects are searched in order; an index is built once an object
  // grows past a few keys, so large objects stay fast to fill.
  static constexpr int kIndexFrom = 12;
  std::vector<std::pair<QString, JsonValue>> items_;
  QHash<QString, int> index_;
};

class JsonArray {
 public:
  void add(JsonValue v) { items_.push_back(std::move(v)); }
  int count() const { return static_cast<int>(items_.size()); }
  // 1-based, as the suite's collections.
  const JsonValue& item(int i) const { return items_[static_cast<size_t>(i - 1)]; }

 private:
  std::vector<JsonValue> items_;
};

// Reads a whole text: an object or an array value, or an empty value when the
// text does not begin (after blanks and comments) with "{" or "[".
JsonValue JsonParse(const QString& text);
// The error text of the last reading; empty when it had no problem.
QString JsonErrores();

// The readers, each from the 1-based position `pos`, which they move past
// what they read. Exposed for the command script and for tests.
void JsonSaltarBlancos(const QString& s, int& pos);
JsonValue JsonLeerObjeto(const QString& s, int& pos);
JsonValue JsonLeerArreglo(const QString& s, int& pos);
JsonValue JsonLeerValor(const QString& s, int& pos);
QString JsonLeerTexto(const QString& s, int& pos);
JsonValue JsonLeerNumero(const QString& s, int& pos);
bool JsonLeerLogico(const QString& s, int& pos);
JsonValue JsonLeerNulo(const QString& s, int& pos);
QString JsonLeerClave(const QString& s, int& pos);

// A number text converted as the suite's decimal conversion does (sign,
// digits, one point, exponent; at most 28 significant digits, rounded half
// away from zero; trailing fraction zeros dropped). False when it does not
// convert; `error` then says why ("Type mismatch" or "Overflow").
bool JsonConvertirDecimal(const QString& digits, QString* out, QString* error);

}  // namespace remote
