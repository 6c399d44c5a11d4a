#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "chip/Modulus.h"
#include "chip/modRampParams.h"
#include "regmap/Decimal.h"

class cQD4107EvalBd;

// What a front end (the windows, the command-line tool, the instrument server, the Python module) does to the chip,
// on the board object it is handed. Every operation goes through the board's two register maps exactly as the
// windows' LOAD and READ do, so every front end sends the same transfers for the same action. "Online" is the
// board's Connected(); offline the maps stand in for the chip. A `bool` result is true when every transfer went out
// (offline: always). What they send is what the windows' command log records (chip/CommandRecorder.h).

// ---- registers ----
// LOAD: each register of `regs` in order goes from RegMapNew to the chip (both maps take it when it went out) or,
// offline, is copied from RegMapNew into RegMapCur; `afterEach` (may be empty) runs after each register. Then, when
// `ioUpdate`, one I/O update pulse.
bool LoadRegs(cQD4107EvalBd& bd, const std::vector<int>& regs, bool ioUpdate,
              const std::function<void(int address)>& afterEach = {});
// READ: each register of `regs` from the chip into both maps or, offline, from RegMapCur into RegMapNew (edits
// dropped).
bool ReadRegs(cQD4107EvalBd& bd, const std::vector<int>& regs);
// `bits` (the register's width in binary digits) straight to the chip, both maps taking them when they went out;
// then, when `ioUpdate`, one I/O update pulse (not sent when the write failed).
bool WriteRegister(cQD4107EvalBd& bd, int address, const std::string& bits, bool ioUpdate);
// The register from the chip into both maps and `bits` (untouched when the read failed).
bool ReadRegister(cQD4107EvalBd& bd, int address, std::string& bits);

// ---- tones ----
inline constexpr double kMaxToneDeg = 359.978;  // the largest phase the phase fields take (word 16383)
// The highest frequency a tone word makes at `sysClk`, in MHz (exact to the decimal type's digits).
double MaxToneMHz(double sysClk);

// Single tone: `ftw` into register 3 and `pow` into bits 13..0 of register 4 in RegMapNew (no `pow`: the phase
// word there stays), then LOAD of registers 3, 4, 5 with I/O update when `ioUpdate`.
bool SetTone(cQD4107EvalBd& bd, uint32_t ftw, std::optional<int> pow, bool ioUpdate);
// Profile `profile` (0..7): the words into bits 31..0 and 45..32 of register 9 + profile in RegMapNew (bits 47..46
// stay), then LOAD of that register. The chip's active profile is not switched.
bool SetProfileTone(cQD4107EvalBd& bd, int profile, uint32_t ftw, std::optional<int> pow, bool ioUpdate);
// The chip's active profile (0..7), by pins or by register 0 as the board object does it. True when everything
// needed to switch the chip went out.
bool SelectProfile(cQD4107EvalBd& bd, int profile);

// ---- ramp ----
// A typed entry into a ramp field: the field's entry rule at the board's system clock (with its clipping message),
// the word into RegMapNew. Returns the word and the text the field shows.
RampEntry EnterRampField(cQD4107EvalBd& bd, RampField f, const std::string& text);
// LOAD of the ramp registers (0, 6, 7, 8).
bool LoadRamp(cQD4107EvalBd& bd, bool ioUpdate);

// ---- programmable modulus (chip/Modulus.h) ----
// The fields into RegMapNew: register 6 = limit (bits 63..32) and base word (31..0), register 7 bits 31..0 = step
// (bits 63..32 kept).
void StoreModulusFields(cQD4107EvalBd& bd, const ModulusFields& f);
// The words into RegMapNew as StoreModulusFields stores what they leave in the fields (ModulusFieldsOf).
void StoreModulusWords(cQD4107EvalBd& bd, const ModulusWords& w);
// M and N into the board object, their words into RegMapNew, then, when `load`, LOAD of registers 6 and 7 with I/O
// update when `ioUpdate`. Throws ErrRecord as ModulusWordsFor (nothing changed then).
bool SetModulus(cQD4107EvalBd& bd, const Decimal& M, const Decimal& N, bool load, bool ioUpdate);
