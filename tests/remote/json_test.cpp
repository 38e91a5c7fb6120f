/*
 * Feeds short texts to the JSON reader and compares the value it built, drawn as a string by dump,
 * and the error text it collected. JsonParse returns the value, while JsonErrores reports on the
 * latest reading, so the errors must be fetched before the next parse. The blank skipper and the
 * decimal converter are called directly, since their positions and roundings are hard to see in a
 * finished value.
 */
#include "remote/json.h"

#include <gtest/gtest.h>

#include "support/qt_print.h"

using remote::JsonValue;

namespace {

// A compact picture of a value: objects {k:v,...}, arrays [v,...], texts in
// double quotes, numbers bare, E for empty.
QString dump(const JsonValue& v) {
  // Texts are written without escaping, so a text that itself ends in a double quote shows two of
  // them at its end.
  switch (v.kind()) {
    case JsonValue::Kind::Empty: return QStringLiteral("E");
    case JsonValue::Kind::Null: return QStringLiteral("null");
    case JsonValue::Kind::Boolean: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case JsonValue::Kind::Number: return v.str();
    case JsonValue::Kind::Text: return u'"' + v.str() + u'"';
    case JsonValue::Kind::Object: {
      QStringList parts;
      for (int i = 0; i < v.obj()->count(); ++i) parts << v.obj()->keyAt(i) + u':' + dump(v.obj()->valueAt(i));
      return u'{' + parts.join(u',') + u'}';
    }
    case JsonValue::Kind::Array: {
      QStringList parts;
      // Array items count from 1, unlike the object entries above, which count from 0.
      for (int i = 1; i <= v.arr()->count(); ++i) parts << dump(v.arr()->item(i));
      return u'[' + parts.join(u',') + u']';
    }
  }
  return {};
}

struct Case {
  const char* input;
  const char* value;
  const char* errors;
};

}  // namespace

// Positions in the error texts count from 1: in {"a" 1} the digit is the sixth character. A bad
// literal is not consumed: after {a:nul} fails at position 4, the same characters are read again
// as a key, which gives the second entry nul} with an Empty value. A repeated key ends the object,
// so b:3 never reaches its value.
TEST(JsonReader, RelaxedInputsGiveTheirValuesAndExactErrorTexts) {
  const Case cases[] = {
      {"{}", "{}", ""},
      {"[]", "[]", ""},
      {"[1 /* a */ ,2 // b\n]", "[1,2]", ""},
      {"[(1),(2)]", "[1,2]", ""},
      {"[1 2]", "[1,2]", ""},
      {"[1 / 2]", "[1,2]", ""},
      {"{'a b':'x y'}", "{ab:\"x y\"}", ""},
      {"{a:1}", "{a:1}", ""},
      {"{\"a\" 1}", "{a:1}", "Invalid Key at position 6 : a\r\n"},
      {"abc", "E", "Invalid JSON"},
      {"  [1,2] garbage", "[1,2]", ""},
      {"[1", "[E]", "Missing ']': [1\r\n"},
      {"{a:1,a:2,b:3}", "{a:1}", "This key is already associated with an element of this collection: a\r\n"},
      {"[\"\\u00e1\\x\", \"it's\"]", "[\"\u00e1x\",\"it's\"]", ""},
      {"[1 /* x */ 2]", "[1,2]", ""},
      // A "*" with the mark pending starts a block again: the "/" after the
      // second "*" does not end it, and the rest is comment.
      {"[1 /* x * y */ 2]", "[1]", "Missing ']': [1 /* x * y */ 2]\r\n"},
      // A single "/" ends a line comment; the "b" after it is then no value.
      {"[1 // a / b\n2]", "[1]", "Type mismatch: b\n2]\r\n"},
      {"[trueX]", "[true]", "Type mismatch: X]\r\n"},
      {"[True]", "[]", "Type mismatch: True]\r\n"},
      {"{a:nul}", "{a:E,nul}:E}", "Invalid null value at position 4 : nul}\r\nMissing '}': {a:nul}\r\n"},
      {"[1.50, -0, 1e3, .5, +2, 1E-2]", "[1.5,0,1000,0.5,2,0.01]", ""},
      {"[+-]", "[]", "Type mismatch: ]\r\n"},
      {"{\"a\":{\"b\":[null,false,'q\"']}}", "{a:{b:[null,false,\"q\"\"]}}", ""},
      {"{a:1", "{a:E}", "Missing '}': {a:1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const JsonValue v = remote::JsonParse(QString::fromUtf8(c.input));
    EXPECT_EQ(dump(v), QString::fromUtf8(c.value));
    EXPECT_EQ(remote::JsonErrores(), QString::fromUtf8(c.errors));
  }
}

// The array fails at the t of tru, the eighth character, and keeps [1]. The object then takes
// everything up to the next colon as a key, without its blanks, so its second entry is the key
// tru,2],y with the value 3.
TEST(JsonReader, AnInvalidLiteralInAnArrayEndsItInsteadOfLoopingForEver) {
  const JsonValue v = remote::JsonParse(QStringLiteral("{x:[1, tru, 2], y:3}"));
  // The enclosing object reads on from where the array ended.
  EXPECT_EQ(dump(v), QStringLiteral("{x:[1],tru,2],y:3}"));
  EXPECT_EQ(remote::JsonErrores(), QStringLiteral("Invalid Boolean at position 8 : tru, 2], y:3}\r\n"));
}

TEST(JsonReader, ErrorsOfOneReadingDoNotCarryIntoTheNext) {
  remote::JsonParse(QStringLiteral("nope"));
  remote::JsonParse(QStringLiteral("[1]"));
  EXPECT_TRUE(remote::JsonErrores().isEmpty());
}

TEST(JsonReader, ADeeplyNestedTextEndsWithAnEntryInsteadOfExhaustingTheStack) {
  const QString deep = QString(200000, u'[');
  const JsonValue v = remote::JsonParse(deep);
  // Only the outer kind is checked: dump recurses once per level.
  EXPECT_EQ(v.kind(), JsonValue::Kind::Array);
  EXPECT_TRUE(remote::JsonErrores().contains(QStringLiteral("Nesting too deep")));
}

// The position goes in and comes out counting from 1, and ends on the first character that is
// neither blank nor comment: the 7 is the tenth character of its text.
TEST(JsonReader, BlockAndLineCommentRules) {
  int pos = 1;
  // "* /" ends a block comment: blanks keep the pending mark.
  remote::JsonSaltarBlancos(QStringLiteral("/* a * / 7"), pos);
  EXPECT_EQ(pos, 10);
  pos = 1;
  remote::JsonSaltarBlancos(QStringLiteral("// x\r\n  9"), pos);
  EXPECT_EQ(pos, 9);
}

// The range is checked on the rounded value: a final 335 becomes 340 and overflows, a final 334
// becomes 330 and fits. In the same way 29 nines with e-1 round up to a 1 followed by 28 zeros. A
// number too small to hold, such as 1e-29, gives 0 and no error.
TEST(JsonReader, DecimalConversion) {
  struct D {
    const char* in;
    const char* out;  // nullptr: fails with `error`
    const char* error;
  } cases[] = {
      // 28 significant digits: the largest 29-digit value rounds beyond the range.
      {"79228162514264337593543950335", nullptr, "Overflow"},
      {"79228162514264337593543950334", "79228162514264337593543950330", ""},
      {"1.2345678901234567890123456789", "1.234567890123456789012345679", ""},
      {"79228162514264337593543950336", nullptr, "Overflow"},
      {"1e29", nullptr, "Overflow"},
      {"0.12345678901234567890123456789", "0.1234567890123456789012345679", ""},
      {"1e-29", "0", ""},
      {"-1.25e1", "-12.5", ""},
      {"1e", nullptr, "Type mismatch"},
      {"1.2.3", nullptr, "Type mismatch"},
      {"", nullptr, "Type mismatch"},
      {"99999999999999999999999999999e-1", "10000000000000000000000000000", ""},
      {"7922816251426433759354395033.45", "7922816251426433759354395033", ""},
      {"-7922816251426433759354395033.5", "-7922816251426433759354395034", ""},
  };
  for (const D& c : cases) {
    SCOPED_TRACE(c.in);
    QString out, error;
    const bool ok = remote::JsonConvertirDecimal(QString::fromLatin1(c.in), &out, &error);
    EXPECT_EQ(ok, c.out != nullptr);
    if (c.out) EXPECT_EQ(out, QString::fromLatin1(c.out));
    else EXPECT_EQ(error, QString::fromLatin1(c.error));
  }
}
