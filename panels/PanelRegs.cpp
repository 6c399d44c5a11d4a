#include "panels/PanelRegs.h"

#include "base/Globals.h"
#include "board/cQD4107EvalBd.h"
#include "regmap/cRegMap.h"

namespace {
constexpr int kIOUpdatePort = cQD4107EvalBd::kPortA;
constexpr int kIOUpdateBit = cQD4107EvalBd::kIOUpdateBit;

std::string Get(cRegMap& map, int address) {
  std::string v;
  map.GetRegValue(address, v);
  return v;
}
}  // namespace

std::string GetNewReg(int address) { return G().gEvalBd ? Get(G().gEvalBd->RegMapNew(), address) : std::string(); }
std::string GetCurReg(int address) { return G().gEvalBd ? Get(G().gEvalBd->RegMapCur(), address) : std::string(); }

void SetNewReg(int address, const std::string& value) {
  if (G().gEvalBd) G().gEvalBd->RegMapNew().SetRegValue(address, value);
}

void SetCurReg(int address, const std::string& value) {
  if (G().gEvalBd) G().gEvalBd->RegMapCur().SetRegValue(address, value);
}

void SetNewRegLowBits(int address, const std::string& bits) {
  if (!G().gEvalBd) return;
  std::string v;
  if (!G().gEvalBd->RegMapNew().GetRegValue(address, v)) return;
  if (v.size() <= bits.size())
    v = bits;
  else
    v.replace(v.size() - bits.size(), bits.size(), bits);
  G().gEvalBd->RegMapNew().SetRegValue(address, v);
}

std::string GetNewRegLowBits(int address, int width) {
  const std::string v = GetNewReg(address);
  return static_cast<int>(v.size()) <= width ? v : v.substr(v.size() - width);
}

void SetNewRegField(int address, int lsb, const std::string& bits) {
  std::string v = GetNewReg(address);
  if (lsb < 0 || v.size() < lsb + bits.size()) return;
  v.replace(v.size() - lsb - bits.size(), bits.size(), bits);
  SetNewReg(address, v);
}

std::string GetNewRegField(int address, int lsb, int width) {
  const std::string v = GetNewReg(address);
  if (lsb < 0 || width < 0 || v.size() < static_cast<size_t>(lsb + width)) return {};
  return v.substr(v.size() - lsb - width, width);
}

bool LoadRegToChip(int address) { return G().gEvalBd && G().gEvalBd->SerialLoad(address, GetNewReg(address)); }

bool ReadRegFromChip(int address) {
  std::string v;
  return G().gEvalBd && G().gEvalBd->SerialRead(address, v);
}

bool AutoIOUpdateOn() { return G().gEvalBd && G().gEvalBd->AutoIOUpdate(); }

void PulseIOUpdate() {
  if (G().gEvalBd) G().gEvalBd->StrobeLine(kIOUpdatePort, kIOUpdateBit);
}

double BoardSysClk() { return G().gEvalBd ? G().gEvalBd->SysClk() : 0.0; }

int BoardActiveProfile() { return G().gEvalBd ? G().gEvalBd->ActiveProfile() : 0; }

bool SetBoardActiveProfile(int profile) { return G().gEvalBd && G().gEvalBd->SetActiveProfile(profile); }
