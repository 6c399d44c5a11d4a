#pragma once
// A register-map file that reaches up into the windows: the layer check must refuse this tree.
#include "shell/mdiMain.h"
