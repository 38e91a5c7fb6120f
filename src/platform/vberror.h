#pragma once
// An error as the suite's code passes it around: a number with a description
// and the routine or object it came from.

#include <QString>

#include <utility>

namespace plat {

struct VbError {
  long number = 0;
  QString description;
  QString source;

  bool isError() const { return number != 0; }
  void clear() { *this = VbError{}; }
};

}  // namespace plat

namespace plat {

// An error raised to the caller, as the language's Err.Raise does: routines
// that the suite writes without error trapping pass it up unchanged.
struct VbException {
  VbError error;
  VbException(long number, QString description) : error{number, std::move(description), {}} {}
};

}  // namespace plat
