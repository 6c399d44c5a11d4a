#pragma once

#include "session/Held.h"
#include "tools/CtlThing.h"
