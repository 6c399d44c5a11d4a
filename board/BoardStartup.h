#pragma once

class cQD4107EvalBd;

// Brings a board that this copy has just claimed into the working state start-up gives it: the port buffers read
// from the board, chip select high (port B = 0x02) and the serial port selected (port A = 0x01). Every front end and
// every board switch goes through here, so a board is never driven from buffers that describe another one.
// Returns false when a port read or write failed (a buffer then keeps what the board last showed it has).
bool BringUpBoardLines(cQD4107EvalBd& board);

// Takes up a board in the state another program left it, without disturbing it: the port buffers are read from the
// board, and only chip select (high) and the serial port (selected) are set where they are not, keeping the profile,
// power-down and reset pins as they are. For front ends that work on a board between runs (the command-line tool),
// where BringUpBoardLines would undo pins a setup file set. Returns false when a port write failed (a failed read,
// as in InitIOBuffs, leaves its buffer unchanged and is not reported here).
bool AttachBoardLines(cQD4107EvalBd& board);

// What the lines need after a reset pulse: the serial port selected (port D) and chip select high (port A), as the
// main window's after-reset handler sends them. Returns false when a send failed.
bool RestoreLinesAfterReset(cQD4107EvalBd& board);

// Takes over a board selected while the program runs (the selection dialog): its lines brought up as at start-up
// (BringUpBoardLines), then every register read from its chip into the maps with ReadAllKeepingEdits, so the maps
// describe this board and the user's pending edits stay pending against it. The chip itself is not reset: it may
// be running a set-up that the user came to look at. Returns true when every transfer went through.
bool AdoptSelectedBoard(cQD4107EvalBd& board);
