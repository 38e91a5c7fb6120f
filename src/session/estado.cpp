/*
 * Creates the one shared session state on first use.
 */
#include "session/estado.h"

#ifdef ZQ_SESSION_STATE_STANDIN
namespace data {
SessionState& gSesion() {
  static SessionState s;
  return s;
}
}  // namespace data
#endif
