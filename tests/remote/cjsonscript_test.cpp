/*
 * Runs small JSON scripts through Eval and compares the text that comes back, in which the results
 * of the top-level array's elements are joined in order. Variables stay with the evaluator object,
 * so one Eval can read what an earlier one on the same object set. A scripted prompter answers the
 * dialogs: replies are queued before Eval and the recorded questions are read afterwards. Text
 * that does not parse is reported through a prompt, while a value of the wrong kind throws to the
 * caller.
 */
#include "remote/cjsonscript.h"

#include <gtest/gtest.h>

#include "platform/prompts.h"
#include "support/scripted_prompter.h"
#include "platform/vberror.h"
#include "support/qt_print.h"

using remote::cJSONScript;

// The rows pin rules that are easy to break. "A" eq "a" gives T, so the comparison ignores case;
// ne takes the false branch even for b and a; a command without a meaning of its own turns into a
// placeholder, so suma with 1 and 2 gives <%SUMA(1,2)%>; and a set whose name is the number 1
// leaves the variable "1" unset.
TEST(JsonScript, EvaluatesCommandsVariablesAndPlaceholders) {
  struct Case {
    const char* script;
    const char* out;
  } cases[] = {
      {R"([ "Hola ", {"get": {"name": "x", "default": "mundo"}} ])", "Hola mundo"},
      {R"([ {"set": {"name": "x", "value": "1"}}, {"get": {"name": "x"}} ])", "1"},
      {R"([{"if": {"value1": "b", "value2": "a", "type": "gt", "true": "T", "false": "F"}}])", "T"},
      {R"([{"if": {"value1": "A", "value2": "a", "type": "eq", "true": "T", "false": "F"}}])", "T"},
      {R"([{"if": {"value1": "b", "value2": "a", "type": "GT", "true": "T", "false": "F"}}])", "T"},
      {R"([{"if": {"value1": "b", "value2": "a", "type": "ne", "true": "T", "false": "F"}}])", "F"},
      {R"([{"if": {"value1": "a", "value2": "a", "type": "lte", "true": "T", "false": "F"}}])", "T"},
      {R"([{"if": {"value1": "a", "value2": "a", "type": "lt", "true": "T", "false": "F"}}])", "F"},
      {R"([{"switch": {"default": "d", "case": "B", "items": [{"case": "a", "return": "1"}, {"case": "b", "return": "2"}]}}])",
       "2"},
      {R"([{"switch": {"default": "d", "case": "z", "items": [{"case": "a", "return": "1"}]}}])", "d"},
      {R"([ null, "x" ])", "nullx"},
      {R"([ [2.5, true, null] ])", "2.5truenull"},
      {R"([{"fecha": "dd/mm"}])", "<%FECHA(dd/mm)%>"},
      {R"([{"suma": {"a": "1", "b": "2"}}])", "<%SUMA(1,2)%>"},
      {R"([{"return": "<b>", "z": "q"}])", "<b><%Z(q)%>"},
      {R"([{"set": {"name": 1, "value": "n"}}, {"get": {"name": "1", "default": "none"}}])", "none"},
  };
  plat::ScopedScriptedPrompter prompts;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // A new evaluator for each row keeps the x stored by the second row from reaching the rows
    // after it.
    cJSONScript s;
    EXPECT_EQ(s.Eval(QString::fromUtf8(c.script)), QString::fromUtf8(c.out));
  }
}

TEST(JsonScript, VariablesLiveInTheInstance) {
  cJSONScript s;
  s.Eval(QStringLiteral(R"([ {"set": {"name": "x", "value": "1"}} ])"));
  EXPECT_EQ(s.Eval(QStringLiteral(R"([ {"get": {"name": "x"}} ])")), QStringLiteral("1"));
  cJSONScript other;
  EXPECT_EQ(other.Eval(QStringLiteral(R"([ {"get": {"name": "x"}} ])")), QString());
}

TEST(JsonScript, AlertAndInputGoThroughThePrompts) {
  plat::ScopedScriptedPrompter prompts;
  prompts->queueAnswer(plat::vbOK);
  prompts->queueInput(QStringLiteral("Ana"));
  cJSONScript s;
  // The alert uses up the queued vbOK and adds nothing to the result, so the output is just the
  // text given to the input.
  const QString out = s.Eval(QStringLiteral(
      R"([{"alert": {"message": "hola", "title": "T"}}, {"input": {"prompt": "Nombre", "title": "Q", "default": "x"}}])"));
  EXPECT_EQ(out, QStringLiteral("Ana"));
  ASSERT_EQ(prompts->asked().size(), 2u);
  EXPECT_EQ(prompts->asked()[0].text, QStringLiteral("hola"));
  EXPECT_EQ(prompts->asked()[0].style, plat::vbInformation);
  EXPECT_EQ(prompts->asked()[1].text, QStringLiteral("Nombre"));
}

TEST(JsonScript, AParserErrorIsShownAndNothingRuns) {
  plat::ScopedScriptedPrompter prompts;
  cJSONScript s;
  EXPECT_EQ(s.Eval(QStringLiteral("not json")), QString());
  ASSERT_EQ(prompts->asked().size(), 1u);
  EXPECT_EQ(prompts->asked()[0].text, QStringLiteral("Invalid JSON"));
  EXPECT_EQ(prompts->asked()[0].title, QStringLiteral("Parser Error"));
  EXPECT_EQ(prompts->asked()[0].style, plat::vbExclamation);
}

TEST(JsonScript, NestingBeyondFortyIsCutAndTheCounterComesBack) {
  // 45 arrays inside the top-level one: the innermost levels are replaced.
  QString script = QStringLiteral("[") + QString(45, u'[') + QStringLiteral("\"x\"") + QString(45, u']') + u']';
  cJSONScript s;
  EXPECT_EQ(s.Eval(script), QStringLiteral("ERROR: Nesting level exceeded."));
  QString ok = QStringLiteral("[") + QString(40, u'[') + QStringLiteral("\"x\"") + QString(40, u']') + u']';
  // Here 41 arrays are open at the deepest point and the x still comes out, against 46 above.
  // Reusing the same object matters: a counter left raised by the cut script would make this one
  // fail too.
  EXPECT_EQ(s.Eval(ok), QStringLiteral("x"));
  EXPECT_EQ(s.NivelAnidamiento(), 0);
}

TEST(JsonScript, WrongKindsRaiseToTheCallerAndLeaveTheCounterAtRest) {
  const char* bad[] = {"[2]", R"([{"a": 1}])", R"([{"switch": {"case": "a"}}])", R"([{"set": "x"}])"};
  cJSONScript s;
  for (const char* b : bad) {
    SCOPED_TRACE(b);
    EXPECT_THROW(s.Eval(QString::fromUtf8(b)), plat::VbException);
    // The evaluator is shared by the four scripts, so a level not undone while the exception
    // unwinds would show here and add up from one script to the next.
    EXPECT_EQ(s.NivelAnidamiento(), 0);
  }
}
