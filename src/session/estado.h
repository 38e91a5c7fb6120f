#pragma once
// The session's global state as the session code reaches it. The struct
// itself lives in the data layer, below both.

#include "data/session_state.h"
