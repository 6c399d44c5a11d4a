#pragma once
// An entry widget that reaches back into the main window's folder: with shell/Menu.h a loop of one layer.
#include "shell/Menu.h"
