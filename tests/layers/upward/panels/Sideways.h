#pragma once
// Same layer and lower layers are fine.
#include "board/cQD4107EvalBd.h"
#include "shell/gui/Utility.h"
