#pragma once
// A main window using an entry widget of the chip windows.
#include "panels/Entry.h"
