#include "widgets/gui/WindowBoard.h"

#include "base/Globals.h"
#include "board/cQD4107EvalBd.h"
#include "chip/PanelRegs.h"
#include "chip/mEvalBoard.h"

cQD4107EvalBd* WindowBoard() { return G().gEvalBd; }

namespace {
cQD4107EvalBd* Bd() { return WindowBoard(); }
}  // namespace

std::string GetNewReg(int address) { return Bd() ? GetNewReg(*Bd(), address) : std::string(); }
std::string GetCurReg(int address) { return Bd() ? GetCurReg(*Bd(), address) : std::string(); }
void SetNewReg(int address, const std::string& value) {
  if (Bd()) SetNewReg(*Bd(), address, value);
}
void SetCurReg(int address, const std::string& value) {
  if (Bd()) SetCurReg(*Bd(), address, value);
}
void SetNewRegLowBits(int address, const std::string& bits) {
  if (Bd()) SetNewRegLowBits(*Bd(), address, bits);
}
std::string GetNewRegLowBits(int address, int width) {
  return Bd() ? GetNewRegLowBits(*Bd(), address, width) : std::string();
}
void SetNewRegField(int address, int lsb, const std::string& bits) {
  if (Bd()) SetNewRegField(*Bd(), address, lsb, bits);
}
std::string GetNewRegField(int address, int lsb, int width) {
  return Bd() ? GetNewRegField(*Bd(), address, lsb, width) : std::string();
}
uint64_t GetNewFieldValue(RegField f) { return Bd() ? GetNewFieldValue(*Bd(), f) : 0; }
void SetNewFieldValue(RegField f, uint64_t value) {
  if (Bd()) SetNewFieldValue(*Bd(), f, value);
}
bool LoadRegToChip(int address) { return Bd() && LoadRegToChip(*Bd(), address); }
bool ReadRegFromChip(int address) { return Bd() && ReadRegFromChip(*Bd(), address); }
bool AutoIOUpdateOn() { return Bd() && Bd()->AutoIOUpdate(); }
void PulseIOUpdate() {
  if (Bd()) Bd()->PulseIOUpdate();
}
double BoardSysClk() { return Bd() ? Bd()->SysClk() : 0.0; }
int BoardActiveProfile() { return Bd() ? Bd()->ActiveProfile() : 0; }
bool SetBoardActiveProfile(int profile) { return Bd() && Bd()->SetActiveProfile(profile); }
int GetOpMode() { return GetOpMode(GetNewReg(kRegCFR1)); }
long long ReadFieldWord(RampField f) { return Bd() ? ReadFieldWord(*Bd(), f) : 0; }
void WriteFieldWord(RampField f, long long word) {
  if (Bd()) WriteFieldWord(*Bd(), f, word);
}
