#include "chip/PanelRegs.h"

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

uint64_t GetNewFieldValue(cQD4107EvalBd& bd, RegField f) { return FieldOf(GetNewReg(bd, f.reg), f); }

void SetNewFieldValue(cQD4107EvalBd& bd, RegField f, uint64_t value) {
  std::string v = GetNewReg(bd, f.reg);
  if (SetFieldOf(v, f, value)) SetNewReg(bd, f.reg, v);
}

bool LoadRegToChip(cQD4107EvalBd& bd, int address) { return bd.SerialLoad(address, GetNewReg(bd, address)); }

bool ReadRegFromChip(cQD4107EvalBd& bd, int address) {
  std::string v;
  return bd.SerialRead(address, v);
}
