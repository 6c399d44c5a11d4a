#pragma once

class cQD4107EvalBd;

// Brings a board that this copy has just claimed into the working state start-up gives it: the port buffers read
// from the board, chip select high (port B = 0x02) and the serial port selected (port A = 0x01). Every front end and
// every board switch goes through here, so a board is never driven from buffers that describe another one.
// Returns false when a port write failed (the buffers then hold what was asked, not what the board has).
bool BringUpBoardLines(cQD4107EvalBd& board);
