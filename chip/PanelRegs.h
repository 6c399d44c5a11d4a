#pragma once

#include <cstdint>
#include <string>

#include "regmap/ChipRegs.h"

class cQD4107EvalBd;

// Register access on a board object's maps: RegMapNew holds what the user edits, RegMapCur what the chip was last
// seen to hold. Register values are bit texts, most significant bit first. An unknown register reads as "" and
// takes nothing.

// Value text of register `address` in RegMapNew / RegMapCur ("" when unknown).
std::string GetNewReg(cQD4107EvalBd& bd, int address);
std::string GetCurReg(cQD4107EvalBd& bd, int address);
void SetNewReg(cQD4107EvalBd& bd, int address, const std::string& value);
void SetCurReg(cQD4107EvalBd& bd, int address, const std::string& value);

// Replaces the low `bits.size()` bits of register `address` in RegMapNew by `bits` (binary text), keeping the bits
// above. A register narrower than `bits` takes the whole of `bits`.
void SetNewRegLowBits(cQD4107EvalBd& bd, int address, const std::string& bits);
// The low `width` bits of register `address` in RegMapNew (the whole text when it is shorter).
std::string GetNewRegLowBits(cQD4107EvalBd& bd, int address, int width);
// Replaces bits lsb .. lsb + bits.size() - 1 of register `address` in RegMapNew by `bits` (binary text, most
// significant first), keeping every other bit. Nothing happens when the register is too short for the field.
void SetNewRegField(cQD4107EvalBd& bd, int address, int lsb, const std::string& bits);
// Bits lsb .. lsb + width - 1 of register `address` in RegMapNew as binary text ("" when the register is too short).
std::string GetNewRegField(cQD4107EvalBd& bd, int address, int lsb, int width);

// The field's value in RegMapNew (bits the register does not have count as 0).
uint64_t GetNewFieldValue(cQD4107EvalBd& bd, RegField f);
// Writes the low f.width bits of `value` into the field in RegMapNew, keeping every other bit. Nothing happens when
// the register is too short for the field.
void SetNewFieldValue(cQD4107EvalBd& bd, RegField f, uint64_t value);

// SerialLoad of the RegMapNew value (both maps take it on success) / SerialRead into both maps. True on success.
bool LoadRegToChip(cQD4107EvalBd& bd, int address);
bool ReadRegFromChip(cQD4107EvalBd& bd, int address);
