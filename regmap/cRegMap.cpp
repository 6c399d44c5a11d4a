#include "regmap/cRegMap.h"

#include <sstream>

#include "base/FileText.h"
#include "regmap/ErrRecord.h"
#include "regmap/FieldSyntax.h"
#include "regmap/Utility.h"
#include "regmap/modNumBase.h"

namespace {

// An address field: 1 to 8 hex digits (either case) whose value fits a signed 32-bit address.
bool ParseHexAddress(const std::string& field, int& address) {
  if (field.empty() || field.size() > 8) return false;
  unsigned long v = 0;
  for (char c : field) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else
      return false;
    v = v * 16 + static_cast<unsigned long>(d);
  }
  if (v > 0x7FFFFFFFul) return false;
  address = static_cast<int>(v);
  return true;
}

}  // namespace

bool cRegMap::OpenRegMapDefFile(const std::string& sFilePath) {
  DoEventsLoop(10);
  defFileLoaded_ = ReadDefFile(sFilePath);
  return defFileLoaded_;
}

bool cRegMap::ReadDefFile(const std::string& sFilePath) {
  // Bounded: a path that names an endless stream must not take the program's memory with it.
  const TextFileRead file = ReadTextFile(sFilePath);
  if (file.status != TextFileStatus::Ok) return false;
  std::istringstream in(file.text);
  const auto records = ReadRecords(in);

  // Every record is three fields; a shorter one means the file ended inside it or the line is malformed.
  auto complete = [](const std::vector<std::string>& r) { return r.size() >= 3; };
  if (records.empty() || !complete(records[0])) return false;
  const auto& header = records[0];
  if (header[0] != "REGISTER MAP DEFINITION FILE" || header[1] != "REV" || header[2] != "1.0") return false;
  if (records.size() < 2 || !complete(records[1])) return false;  // column titles, unread

  for (size_t i = 2; i < records.size(); ++i) {
    const auto& r = records[i];
    if (!r.empty() && r[0] == "EORM") return true;
    if (!complete(r)) return false;
    const std::string& name = r[0];
    const std::string& addrField = r[1];
    const std::string& defField = r[2];
    if (addrField.empty() && defField.empty()) return false;
    int address = 0;
    if (!ParseHexAddress(addrField, address)) return false;
    std::string bits;
    try {
      bits = cbaseHex2Bin(defField);
    } catch (const ErrRecord&) {
      return false;
    }
    if (!AddReg(address, bits, name)) return false;
  }
  // The register list may also end with the end of the file.
  return true;
}

bool cRegMap::AddReg(int Address, const std::string& sValue, const std::string& sName) {
  if (GetRegIdx(Address) != -1) return false;
  regs_.push_back({Address, sValue, sValue, sName});
  return true;
}

int cRegMap::GetRegIdx(int Address) const {
  for (size_t i = 0; i < regs_.size(); ++i) {
    if (regs_[i].address == Address) return static_cast<int>(i);
  }
  return -1;
}

int cRegMap::GetRegAddr(int idx) const {
  if (idx < 0 || idx >= static_cast<int>(regs_.size())) return -1;
  return regs_[static_cast<size_t>(idx)].address;
}

bool cRegMap::GetRegName(int idx, std::string& sName) const {
  if (idx < 0 || idx >= static_cast<int>(regs_.size())) return true;
  sName = regs_[static_cast<size_t>(idx)].name;
  return false;
}

bool cRegMap::GetRegLength(int Address, int& iRegLength) const {
  const Reg* r = Find(Address);
  if (!r) return false;
  iRegLength = static_cast<int>(r->defValue.size());
  return true;
}

bool cRegMap::GetRegValue(int Address, std::string& sRegValue) const {
  const Reg* r = Find(Address);
  if (!r) return false;
  sRegValue = r->value;
  return true;
}

bool cRegMap::GetRegDefault(int Address, std::string& sDefValue) const {
  const Reg* r = Find(Address);
  if (!r) return false;
  sDefValue = r->defValue;
  return true;
}

bool cRegMap::SetRegValue(int Address, const std::string& sData) {
  Reg* r = Find(Address);
  if (!r) return false;
  r->value = sData;
  return true;
}

// Bit positions are checked against the register's width (its default's length). The present value is normally the
// same length, but SetRegValue stores anything, so a shorter present value is padded on the left with "0" before a
// bit is touched rather than indexing outside it.
bool cRegMap::GetRegBitValue(int Address, int BitPos, int& BitValue) const {
  const Reg* r = Find(Address);
  if (!r) return false;
  const int width = static_cast<int>(r->defValue.size());
  if (BitPos < 0 || BitPos > width - 1) return false;
  const int len = static_cast<int>(r->value.size());
  BitValue = (BitPos < len && r->value[static_cast<size_t>(len - 1 - BitPos)] != '0') ? 1 : 0;
  return true;
}

bool cRegMap::SetRegBitValue(int Address, int BitPos, int BitValue) {
  Reg* r = Find(Address);
  if (!r) return false;
  const int width = static_cast<int>(r->defValue.size());
  if (BitPos < 0 || BitPos > width - 1) return false;
  std::string& v = r->value;
  if (static_cast<int>(v.size()) < width) v.insert(0, static_cast<size_t>(width) - v.size(), '0');
  v[v.size() - 1 - static_cast<size_t>(BitPos)] = BitValue != 0 ? '1' : '0';
  return true;
}

void cRegMap::Reset() {
  for (auto& r : regs_) r.value = r.defValue;
}

const cRegMap::Reg* cRegMap::Find(int Address) const {
  const int idx = GetRegIdx(Address);
  return idx < 0 ? nullptr : &regs_[static_cast<size_t>(idx)];
}

cRegMap::Reg* cRegMap::Find(int Address) {
  const int idx = GetRegIdx(Address);
  return idx < 0 ? nullptr : &regs_[static_cast<size_t>(idx)];
}
