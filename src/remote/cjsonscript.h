#pragma once
// cJSONScript: a small command language written in JSON. A script is an
// array; its texts go to the output and its objects are commands: "alert"
// and "input" (through the prompt interface), "switch", "set" and "get" of
// the instance's variables, "if", "return", and any other key K written as
// the placeholder "<%K(parameters)%>" for a later stage to fill.
//
// Values of the wrong kind raise plat::VbException to the caller of Eval.
// Nesting deeper than 40 commands gives "ERROR: Nesting level exceeded." in
// place of the too-deep value; the counter is restored also when a command
// fails, so a failed script does not weigh on the instance's later ones.
// A script whose top level is an object is evaluated as one command object.

#include <QString>

#include <map>
#include <utility>

#include "remote/json.h"

namespace remote {

class cJSONScript {
 public:
  QString Eval(const QString& sJSON);
  QString ExecCommand(const JsonValue& obj);

  int NivelAnidamiento() const { return nesting_; }

 private:
  QString command(const QString& key, const JsonValue& value);
  QString param(const JsonObject& params, const QString& name);

  // A variable's name keeps its kind: the number 1 and the text "1" are
  // different names for "set"; "get" always asks for the text.
  std::map<std::pair<bool, QString>, QString> variables_;
  int nesting_ = 0;
};

}  // namespace remote
