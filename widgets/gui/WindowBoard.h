#pragma once

#include <cstdint>
#include <string>

#include "chip/modRampParams.h"
#include "regmap/ChipRegs.h"

class cQD4107EvalBd;

// The board the windows work on: the main window's board object, as start-up publishes it. Null before start-up
// has built it and after shutdown has released it; windows then show and change nothing.
cQD4107EvalBd* WindowBoard();

// The chip layer's register access (chip/PanelRegs.h) on that board, for the windows: each does nothing (or returns
// "", false, 0) without a board.
std::string GetNewReg(int address);
std::string GetCurReg(int address);
void SetNewReg(int address, const std::string& value);
void SetCurReg(int address, const std::string& value);
void SetNewRegLowBits(int address, const std::string& bits);
std::string GetNewRegLowBits(int address, int width);
void SetNewRegField(int address, int lsb, const std::string& bits);
std::string GetNewRegField(int address, int lsb, int width);
uint64_t GetNewFieldValue(RegField f);
void SetNewFieldValue(RegField f, uint64_t value);
bool LoadRegToChip(int address);
bool ReadRegFromChip(int address);
// The board's AutoIOUpdate (false without a board).
bool AutoIOUpdateOn();
// One I/O update pulse.
void PulseIOUpdate();
// The board's system clock in MHz (0 without a board).
double BoardSysClk();
// The board's active profile 0..7 (0 without a board).
int BoardActiveProfile();
// Sets the board's active profile at once (pins, or register 0 bits 22..20 with internal profile control). True
// when everything needed to switch the chip went out; false without a board.
bool SetBoardActiveProfile(int profile);
// The operating mode from register 0 of RegMapNew (chip/mEvalBoard.h; 0 without a board).
int GetOpMode();
// A ramp field's word in RegMapNew (0 / nothing without a board).
long long ReadFieldWord(RampField f);
void WriteFieldWord(RampField f, long long word);
