#pragma once

#include <array>
#include <cstdint>
#include <string>

// The chip's registers as every layer names them: addresses, the definition file's names and widths, and the bit
// fields the program reads or writes. Register values travel as bit texts, most significant bit first (bit 0 is the
// last character).

struct ChipReg {
  int address;
  const char* name;  // as in the definition file
  int width;         // bits
};

inline constexpr int kRegCFR1 = 0;      // control: modes, bit order, profile control, ramp control bits
inline constexpr int kRegCFR2 = 1;      // clock: PLL set-up and lock flag
inline constexpr int kRegDACCTL = 2;    // DAC full-scale current word
inline constexpr int kRegFTW = 3;       // single-tone frequency tuning word
inline constexpr int kRegPOW = 4;       // single-tone phase offset word
inline constexpr int kRegASF = 5;       // amplitude scale
inline constexpr int kRegDRGLimit = 6;  // ramp limits (programmable modulus: limit and base tuning word)
inline constexpr int kRegDRGStep = 7;   // ramp step sizes (programmable modulus: step)
inline constexpr int kRegDRGRate = 8;   // ramp intervals
inline constexpr int kRegProfile0 = 9;  // profile k is register 9 + k
inline constexpr int kProfileCount = 8;
inline constexpr int kRegProfileLast = kRegProfile0 + kProfileCount - 1;

inline constexpr std::array<ChipReg, 17> kChipRegs = {{
    {kRegCFR1, "CFR1", 32},
    {kRegCFR2, "CFR2", 16},
    {kRegDACCTL, "DACCTL", 32},
    {kRegFTW, "FTW", 32},
    {kRegPOW, "POW", 16},
    {kRegASF, "ASF", 32},
    {kRegDRGLimit, "DRGLIMIT", 64},
    {kRegDRGStep, "DRGSTEP", 64},
    {kRegDRGRate, "DRGRATE", 32},
    {kRegProfile0, "PROFILE0", 48},
    {kRegProfile0 + 1, "PROFILE1", 48},
    {kRegProfile0 + 2, "PROFILE2", 48},
    {kRegProfile0 + 3, "PROFILE3", 48},
    {kRegProfile0 + 4, "PROFILE4", 48},
    {kRegProfile0 + 5, "PROFILE5", 48},
    {kRegProfile0 + 6, "PROFILE6", 48},
    {kRegProfile0 + 7, "PROFILE7", 48},
}};

// Register of profile k (0..7).
constexpr int ProfileReg(int k) { return kRegProfile0 + k; }
constexpr bool IsProfileReg(int address) { return address >= kRegProfile0 && address <= kRegProfileLast; }

// A field: `width` bits of register `reg` starting at bit `lsb`.
struct RegField {
  int reg;
  int lsb;
  int width;
  constexpr int msb() const { return lsb + width - 1; }
};

// Register 0.
inline constexpr RegField kFieldWaveSelect{kRegCFR1, 0, 1};  // 0 cosine, 1 sine
inline constexpr RegField kFieldAutoClearPhase{kRegCFR1, 1, 1};
inline constexpr RegField kFieldAutoClearRamp{kRegCFR1, 2, 1};         // ramp accumulator cleared on I/O update
inline constexpr RegField kFieldLoadRampRateOnUpdate{kRegCFR1, 3, 1};  // ramp rate taken at I/O update
inline constexpr RegField kFieldClockInputPowerDown{kRegCFR1, 4, 1};
inline constexpr RegField kFieldDACPowerDown{kRegCFR1, 5, 1};  // the DAC's reference powered down: no output
inline constexpr RegField kFieldDigitalPowerDown{kRegCFR1, 6, 1};
inline constexpr RegField kFieldExtPowerDown{kRegCFR1, 7, 1};  // what the external pin does: 0 quick recovery, 1 full
inline constexpr RegField kFieldRampNoDwell{kRegCFR1, 8, 1};
inline constexpr RegField kFieldRampStateTrigger{kRegCFR1, 9, 1};
inline constexpr RegField kFieldRampDCOutput{kRegCFR1, 10, 1};
inline constexpr RegField kFieldRampEnable{kRegCFR1, 11, 1};
inline constexpr RegField kFieldRampPhase{kRegCFR1, 12, 1};  // ramp destination: phase instead of frequency
// No window edits bit 13, but the ramp's LOAD indicator counts it: a change there (written raw) is the ramp's.
inline constexpr RegField kFieldRampBit13{kRegCFR1, 13, 1};
inline constexpr RegField kFieldClearPhase{kRegCFR1, 14, 1};
inline constexpr RegField kFieldClearRamp{kRegCFR1, 15, 1};
inline constexpr RegField kFieldDirectSwitch{kRegCFR1, 16, 1};
inline constexpr RegField kFieldSyncClockOutOff{kRegCFR1, 19, 1};
inline constexpr RegField kFieldProfileSelect{kRegCFR1, 20, 3};
inline constexpr RegField kFieldLSBFirst{kRegCFR1, 23, 1};
inline constexpr RegField kFieldMatchedLatency{kRegCFR1, 26, 1};
inline constexpr RegField kFieldInternalProfile{kRegCFR1, 27, 1};  // profile from kFieldProfileSelect, not the pins
inline constexpr RegField kFieldModulusEnable{kRegCFR1, 28, 1};
// Register 1.
inline constexpr RegField kFieldPLLLock{kRegCFR2, 0, 1};      // read only: the chip reports its PLL locked
inline constexpr RegField kFieldPLLNotReset{kRegCFR2, 1, 1};  // 0 holds the PLL in reset
inline constexpr RegField kFieldPLLInDiv{kRegCFR2, 3, 1};
inline constexpr RegField kFieldPLLLowRange{kRegCFR2, 4, 1};
inline constexpr RegField kFieldClockInput{kRegCFR2, 5, 3};
inline constexpr RegField kFieldPLLBypass{kRegCFR2, 5, 1};       // PLL powered down: the external clock is the clock
inline constexpr RegField kFieldPLLLockUngated{kRegCFR2, 8, 1};  // 0 gates the system clock by the PLL lock
inline constexpr RegField kFieldPLLN{kRegCFR2, 9, 5};            // feedback divider; 0 means 32
inline constexpr RegField kFieldPLL2x{kRegCFR2, 14, 1};
inline constexpr RegField kFieldPLLOutDiv{kRegCFR2, 15, 1};
// Registers 2 and 4.
inline constexpr RegField kFieldDACWord{kRegDACCTL, 0, 10};
inline constexpr RegField kFieldTonePOW{kRegPOW, 0, 14};
// Registers 6 and 7 in programmable modulus mode: base tuning word, limit N and step.
inline constexpr RegField kFieldModulusBase{kRegDRGLimit, 0, 32};
inline constexpr RegField kFieldModulusLimit{kRegDRGLimit, 32, 32};
inline constexpr RegField kFieldModulusStep{kRegDRGStep, 0, 32};
// A profile register (use InProfile): tuning word and phase word; bits 47..46 are kept as they are.
inline constexpr RegField kFieldProfileFTW{kRegProfile0, 0, 32};
inline constexpr RegField kFieldProfilePOW{kRegProfile0, 32, 14};

// The same field in the register of profile k.
constexpr RegField InProfile(RegField f, int k) { return {ProfileReg(k), f.lsb, f.width}; }

// Bit n of a bit text; a bit past the start of the text counts as 0, any character but '0' as 1.
bool BitOf(const std::string& bits, int n);
// The field's value from a bit text (missing bits count as 0).
uint64_t FieldOf(const std::string& bits, RegField f);
// Writes the low `f.width` bits of `value` into the field; false (text unchanged) when the text is too short.
bool SetFieldOf(std::string& bits, RegField f, uint64_t value);
