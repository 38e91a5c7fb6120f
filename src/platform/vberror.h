#pragma once
// An error as the suite's code passes it around: a number with a description
// and the routine or object it came from.

#include <QString>

namespace plat {

struct VbError {
  long number = 0;
  QString description;
  QString source;

  bool isError() const { return number != 0; }
  void clear() { *this = VbError{}; }
};

}  // namespace plat
