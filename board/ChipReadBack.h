#pragma once

#include <string>

class cQD4107EvalBd;

// Reading the chip without losing what the user has typed but not yet loaded.
//
// RegMapCur is what the chip holds; RegMapNew is what the windows show and LOAD sends. A register whose two values
// differ is a pending edit: the user's work, shown and blinking until LOAD or READ. Every read-back that is not a
// READ (a setup file save, a newly selected board) goes through here, so that it refreshes what is known about the
// chip and never silently replaces the user's pending edits by the chip's old values.

// Reads register `address` from the chip into `value` (untouched on failure). RegMapCur takes the value; RegMapNew
// takes it too unless the register holds a pending edit, which then stays pending (and differs from the chip).
// Returns true when the read went through; a failed read changes neither map.
bool ReadChipKeepingEdits(cQD4107EvalBd& board, int address, std::string& value);

// ReadChipKeepingEdits for every register of the maps, in map order. Returns true when every read went through.
bool ReadAllKeepingEdits(cQD4107EvalBd& board);
