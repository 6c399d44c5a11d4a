#include "chip/PanelRegs.h"

#include "base/Globals.h"
#include "board/cQD4107EvalBd.h"
#include "regmap/cRegMap.h"

namespace {
std::string Get(cRegMap& map, int address) {
  std::string v;
  map.GetRegValue(address, v);
  return v;
}
}  // namespace

std::string GetNewReg(cQD4107EvalBd& bd, int address) { return Get(bd.RegMapNew(), address); }
std::string GetCurReg(cQD4107EvalBd& bd, int address) { return Get(bd.RegMapCur(), address); }
void SetNewReg(cQD4107EvalBd& bd, int address, const std::string& value) { bd.RegMapNew().SetRegValue(address, value); }
void SetCurReg(cQD4107EvalBd& bd, int address, const std::string& value) { bd.RegMapCur().SetRegValue(address, value); }

void SetNewRegLowBits(cQD4107EvalBd& bd, int address, const std::string& bits) {
  std::string v;
  if (!bd.RegMapNew().GetRegValue(address, v)) return;
  if (v.size() <= bits.size())
    v = bits;
  else
    v.replace(v.size() - bits.size(), bits.size(), bits);
  bd.RegMapNew().SetRegValue(address, v);
}

std::string GetNewRegLowBits(cQD4107EvalBd& bd, int address, int width) {
  const std::string v = GetNewReg(bd, address);
  return static_cast<int>(v.size()) <= width ? v : v.substr(v.size() - width);
}

void SetNewRegField(cQD4107EvalBd& bd, int address, int lsb, const std::string& bits) {
  std::string v = GetNewReg(bd, address);
  if (lsb < 0 || v.size() < lsb + bits.size()) return;
  v.replace(v.size() - lsb - bits.size(), bits.size(), bits);
  SetNewReg(bd, address, v);
}

std::string GetNewRegField(cQD4107EvalBd& bd, int address, int lsb, int width) {
  const std::string v = GetNewReg(bd, address);
  if (lsb < 0 || width < 0 || v.size() < static_cast<size_t>(lsb + width)) return {};
  return v.substr(v.size() - lsb - width, width);
}

bool LoadRegToChip(cQD4107EvalBd& bd, int address) { return bd.SerialLoad(address, GetNewReg(bd, address)); }

bool ReadRegFromChip(cQD4107EvalBd& bd, int address) {
  std::string v;
  return bd.SerialRead(address, v);
}

// ---- on the program's board object ----

namespace {
cQD4107EvalBd* Bd() { return G().gEvalBd; }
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
bool LoadRegToChip(int address) { return Bd() && LoadRegToChip(*Bd(), address); }
bool ReadRegFromChip(int address) { return Bd() && ReadRegFromChip(*Bd(), address); }
bool AutoIOUpdateOn() { return Bd() && Bd()->AutoIOUpdate(); }
void PulseIOUpdate() {
  if (Bd()) Bd()->PulseIOUpdate();
}
double BoardSysClk() { return Bd() ? Bd()->SysClk() : 0.0; }
int BoardActiveProfile() { return Bd() ? Bd()->ActiveProfile() : 0; }
bool SetBoardActiveProfile(int profile) { return Bd() && Bd()->SetActiveProfile(profile); }
