#include "base/Globals.h"

namespace {
Globals gState;
}

Globals& G() { return gState; }

void ResetGlobals() { gState = Globals{}; }
