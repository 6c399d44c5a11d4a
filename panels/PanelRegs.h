#pragma once

#include <string>

// Register access of the chip windows, on the program's board object (G().gEvalBd). Every function does nothing
// (or returns "") when there is no board object or the register is unknown.

// Value text of register `address` in RegMapNew / RegMapCur ("" when unknown).
std::string GetNewReg(int address);
std::string GetCurReg(int address);
void SetNewReg(int address, const std::string& value);
void SetCurReg(int address, const std::string& value);

// Replaces the low `bits.size()` bits of register `address` in RegMapNew by `bits` (binary text), keeping the bits
// above. A register narrower than `bits` takes the whole of `bits`.
void SetNewRegLowBits(int address, const std::string& bits);
// The low `width` bits of register `address` in RegMapNew (the whole text when it is shorter).
std::string GetNewRegLowBits(int address, int width);
// Replaces bits lsb .. lsb + bits.size() - 1 of register `address` in RegMapNew by `bits` (binary text, most
// significant first), keeping every other bit. Nothing happens when the register is too short for the field.
void SetNewRegField(int address, int lsb, const std::string& bits);
// Bits lsb .. lsb + width - 1 of register `address` in RegMapNew as binary text ("" when the register is too short).
std::string GetNewRegField(int address, int lsb, int width);

// SerialLoad of the RegMapNew value (both maps take it on success) / SerialRead into both maps. True on success.
bool LoadRegToChip(int address);
bool ReadRegFromChip(int address);

// The board's AutoIOUpdate (false without a board).
bool AutoIOUpdateOn();
// One I/O update pulse (port buffer 1, bit 3).
void PulseIOUpdate();
// The board's system clock in MHz (0 without a board).
double BoardSysClk();
// The board's active profile 0..7 (0 without a board).
int BoardActiveProfile();
// Sets the board's active profile at once (pins, or register 0 bits 22..20 with internal profile control). True
// when everything needed to switch the chip went out; false without a board.
bool SetBoardActiveProfile(int profile);
