#pragma once

#include <string>
#include <vector>

// A software copy of the chip's register set: for each register its address, name, default and present value, the
// values held as binary strings (most significant bit first; the width is the default's length). Registers keep the
// order of the definition file they were read from; that file lists them by address from 0, so index = address.
//
// Results follow one convention per operation, and callers rely on each one exactly:
//  - bool operations: true = done, false = absent address / bad bit position (nothing changed, out value untouched);
//  - GetRegName is the exception: false = the name was delivered, true = the index is out of range;
//  - GetRegIdx: the index, -1 when absent (or the map is empty), -2 on any other failure;
//  - RegCount: the HIGHEST INDEX (count - 1), not the count; loop `for (i = 0; i <= RegCount(); ++i)`.
class cRegMap {
 public:
  // Reads the register map definition file (see data/RMDefFile.txt) and adds its registers. True when the file was
  // read to its end (an "EORM" record or the end of the file); false when it is missing, has a wrong header, a
  // blank record, a duplicate address, a field that is not hex, or ends inside a record. Registers added before a
  // failure stay. RegMapDefFileLoaded takes the result. Shows nothing.
  bool OpenRegMapDefFile(const std::string& sFilePath);

  // Appends a register whose default and present value are `sValue`. False when the address is already present.
  bool AddReg(int Address, const std::string& sValue, const std::string& sName);

  int GetRegIdx(int Address) const;
  // Address of the register at `idx`, or -1 when the index is out of range.
  int GetRegAddr(int idx) const;
  // NOTE the inverted sense: false when `sName` was delivered, true when `idx` is out of range.
  bool GetRegName(int idx, std::string& sName) const;
  // Width in bits.
  bool GetRegLength(int Address, int& iRegLength) const;
  bool GetRegValue(int Address, std::string& sRegValue) const;
  // The default value (the one Reset restores).
  bool GetRegDefault(int Address, std::string& sDefValue) const;
  // Stores `sData` as given (neither width nor characters are checked).
  bool SetRegValue(int Address, const std::string& sData);
  // BitValue = 1 when the bit's character is not "0", else 0. False for an absent address or BitPos outside
  // 0..width-1.
  bool GetRegBitValue(int Address, int BitPos, int& BitValue) const;
  // Writes "1" when BitValue is non-zero, else "0". False (nothing changed) as for GetRegBitValue.
  bool SetRegBitValue(int Address, int BitPos, int BitValue);
  // Every present value becomes its register's default.
  void Reset();

  // Highest index (number of registers - 1); -1 for a map without registers.
  int RegCount() const { return static_cast<int>(regs_.size()) - 1; }
  // Read-only: assigning does nothing.
  void SetRegCount(int) {}
  bool RegMapDefFileLoaded() const { return defFileLoaded_; }
  // Read-only: assigning does nothing.
  void SetRegMapDefFileLoaded(bool) {}

 private:
  struct Reg {
    int address;
    std::string defValue;
    std::string value;
    std::string name;
  };
  const Reg* Find(int Address) const;
  Reg* Find(int Address);
  bool ReadDefFile(const std::string& sFilePath);

  std::vector<Reg> regs_;
  bool defFileLoaded_ = false;
};
