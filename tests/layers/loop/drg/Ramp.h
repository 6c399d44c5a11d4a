#pragma once
// One way sideways: no loop.
#include "panels/Entry.h"
