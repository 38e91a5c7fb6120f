/*
 * Holds the session in a function-local static, so all callers share one modifiable object.
 */
#include "data/session_state.h"

namespace data {

SessionState& gSesion() {
  static SessionState s;
  return s;
}

}  // namespace data
