#pragma once

#include "session/Held.h"
