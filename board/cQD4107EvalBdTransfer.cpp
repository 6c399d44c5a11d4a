// Register transfers of the board object: the serial port (instruction byte + one byte per bit) and the parallel
// bus (address byte + data bytes).

#include <algorithm>
#include <cmath>

#include "base/Notifier.h"
#include "board/cQD4107EvalBd.h"
#include "regmap/cRegMap.h"

namespace {

constexpr int kPortA = 1;
constexpr int kPortCtl = 2;
constexpr int kLsbFirstBit = 23;  // register 0: serial port takes bits least significant first
constexpr int kFirstProfileReg = 9;
constexpr int kLastProfileReg = 16;

std::string ReverseBitString(std::string s) {
  std::reverse(s.begin(), s.end());
  return s;
}

// One byte (0/1) per bit character; anything but '1' counts as 0.
std::vector<uint8_t> BitStringToBitBytes(const std::string& s) {
  std::vector<uint8_t> bytes;
  bytes.reserve(s.size());
  for (char c : s) bytes.push_back(c == '1' ? 1 : 0);
  return bytes;
}

// Each read-back byte carries its bit in bit 0; the firmware leaves the others undefined.
std::string BitBytesToBitString(const std::vector<uint8_t>& bytes) {
  std::string s;
  s.reserve(bytes.size());
  for (uint8_t b : bytes) s.push_back((b & 1) != 0 ? '1' : '0');
  return s;
}

// 8 characters, most significant first.
uint8_t BitStringToByte(const std::string& s) {
  uint8_t v = 0;
  for (char c : s) v = static_cast<uint8_t>((v << 1) | (c == '1' ? 1 : 0));
  return v;
}

std::string ByteToBitString(uint8_t b) {
  std::string s(8, '0');
  for (int i = 0; i < 8; ++i) {
    if ((b & (0x80 >> i)) != 0) s[i] = '1';
  }
  return s;
}

}  // namespace

bool cQD4107EvalBd::SPI_LSB_First() {
  int bit = 0;
  return regMapCur_->GetRegBitValue(0, kLsbFirstBit, bit) && bit == 1;
}

void cQD4107EvalBd::SetSPI_LSB_First(bool value) { regMapNew_->SetRegBitValue(0, kLsbFirstBit, value ? 1 : 0); }

std::string cQD4107EvalBd::BuildInstruct(int bWriteRead, int iAddress, int /*NumBytes*/) {
  return std::string(bWriteRead != 0 ? "1" : "0") + "00" + ByteToBitString(static_cast<uint8_t>(iAddress)).substr(3);
}

bool cQD4107EvalBd::RegLength(int RegAddress, int& bits) {
  if (regMapCur_->GetRegIdx(RegAddress) < 0) return false;
  int length = 0;
  if (!regMapCur_->GetRegLength(RegAddress, length) || length <= 0) return false;
  bits = length;
  return true;
}

void cQD4107EvalBd::StoreInBoth(int RegAddress, const std::string& value) {
  regMapCur_->SetRegValue(RegAddress, value);
  regMapNew_->SetRegValue(RegAddress, value);
}

bool cQD4107EvalBd::SerialLoad(int RegAddress, const std::string& Data, bool NoUpRegMap) {
  RaiseSCLK();
  if (Data.size() % 8 != 0 || regMapCur_->GetRegIdx(RegAddress) < 0) return false;

  std::string instruction = BuildInstruct(0, RegAddress);
  std::string data = Data;
  if (SPI_LSB_First()) {
    instruction = ReverseBitString(instruction);
    data = ReverseBitString(data);
  }
  if (!Send(kPipeDataOut, BitStringToBitBytes(instruction + data))) return false;
  if (!NoUpRegMap) StoreInBoth(RegAddress, Data);
  return true;
}

bool cQD4107EvalBd::SerialRead(int RegAddress, std::string& sRetVal, bool NoUpRegMap) {
  if (regMapCur_->GetRegIdx(RegAddress) < 0) return false;
  if (RegAddress < kFirstProfileReg || RegAddress > kLastProfileReg) {
    return SerialReadSelected(RegAddress, sRetVal, NoUpRegMap);
  }
  // The chip presents a profile register only while that profile is selected. The previous profile comes back
  // whatever happens, so a failed read never leaves the chip's output switched.
  const int previous = ActiveProfile();
  bool ok = SelectProfile(RegAddress - kFirstProfileReg);
  // Without the switch the chip would present another profile's register under this address.
  if (ok) ok = SerialReadSelected(RegAddress, sRetVal, NoUpRegMap);
  SelectProfile(previous);
  return ok;
}

bool cQD4107EvalBd::SerialReadSelected(int RegAddress, std::string& sRetVal, bool NoUpRegMap) {
  const std::string instruction = BuildInstruct(1, RegAddress);
  int bits = 0;
  if (!RegLength(RegAddress, bits)) return false;
  if (!SetRdBackByteCnt(bits)) return false;
  RaiseSCLK();
  if (!Send(kPipeDataOut, BitStringToBitBytes(SPI_LSB_First() ? ReverseBitString(instruction) : instruction))) {
    return false;
  }
  std::vector<uint8_t> readBack(bits);
  if (!Receive(kPipeDataIn, readBack.data(), bits)) {
    notifier().MsgBox("Error Reading From Board", "Error", MsgIcon::None, MsgButtons::Ok);
    return false;
  }
  SetRdBackMode(false);

  std::string value = BitBytesToBitString(readBack);
  if (SPI_LSB_First()) value = ReverseBitString(value);
  sRetVal = value;
  if (!NoUpRegMap) StoreInBoth(RegAddress, value);
  return true;
}

bool cQD4107EvalBd::ParallelLoad(int RegAddress, const std::string& Data, bool NoUpRegMap) {
  // Round half to even, as the byte count always was; a trailing partial group goes out as a zero byte.
  const auto k = static_cast<size_t>(std::nearbyint(static_cast<double>(Data.size()) / 8.0));
  std::vector<uint8_t> stream(k + 1, 0);

  RaiseSCLK();
  if (ReadWriteB() == 1) {
    SetReadWriteB(0);
    WritePortBuffVal(kPortA);
  }
  if (regMapCur_->GetRegIdx(RegAddress) < 0) return false;

  stream[0] = static_cast<uint8_t>(RegAddress);
  for (size_t i = 0; i < Data.size() / 8 && i + 1 < stream.size(); ++i) {
    stream[i + 1] = BitStringToByte(Data.substr(8 * i, 8));
  }
  if (!Send(kPipeDataOut, stream)) return false;

  SetReadWriteB(1);
  WritePortBuffVal(kPortA);
  if (!NoUpRegMap) StoreInBoth(RegAddress, Data);
  return true;
}

void cQD4107EvalBd::StoreParallelByte(int RegAddress, const std::string& value) {
  // A byte read over the bus belongs to the register read, and only fits a register one byte wide.
  int bits = 0;
  if (RegLength(RegAddress, bits) && bits == 8) StoreInBoth(RegAddress, value);
}

bool cQD4107EvalBd::ParallelRead(int RegAddress, std::string& sRetVal, bool NoUpRegMap) {
  int bits = 0;
  if (!RegLength(RegAddress, bits)) return false;
  if (!SetRdBackByteCnt(1)) return false;
  RaiseSCLK();
  if (ReadWriteB() == 0) {
    SetReadWriteB(1);
    WritePortBuffVal(kPortA);
  }
  uint8_t data = 0;
  if (!Send(kPipeDataOut, {static_cast<uint8_t>(RegAddress)}) || !Receive(kPipeDataIn, &data, 1)) return false;
  SetRdBackMode(false);

  sRetVal = ByteToBitString(data);
  if (!NoUpRegMap) StoreParallelByte(RegAddress, sRetVal);
  return true;
}

bool cQD4107EvalBd::ParallelRead1(int RegAddress, std::string& sRetVal, bool NoUpRegMap) {
  RaiseSCLK();
  SetReadWriteB(1);
  SetCSB(0);
  WritePortBuffVal(kPortA);
  SetAutoCSBMode(0);
  if (!Send(kPipeDataOut, {static_cast<uint8_t>(RegAddress)})) {
    SetAutoCSBMode(1);
    return false;
  }
  SetSCLK(0);
  WritePortBuffVal(kPortCtl);
  SetSCLK(1);
  WritePortBuffVal(kPortCtl);
  uint8_t data = 0;
  const bool gotData = GetPortBValue(data);

  SetSCLK(0);
  WritePortBuffVal(kPortCtl);
  SetCSB(1);
  WritePortBuffVal(kPortA);
  SetSCLK(1);
  WritePortBuffVal(kPortCtl);
  SetAutoCSBMode(1);
  // A bus byte that never arrived is no value at all.
  if (!gotData) return false;

  sRetVal = ByteToBitString(data);
  if (!NoUpRegMap) StoreParallelByte(RegAddress, sRetVal);
  return true;
}
