// Register transfers of the board object: the serial port (instruction byte + one byte per bit) and the parallel
// bus (address byte + data bytes).

#include <algorithm>
#include <cmath>

#include "base/Notifier.h"
#include "board/cQD4107EvalBd.h"
#include "regmap/ChipRegs.h"
#include "regmap/cRegMap.h"

namespace {

constexpr int kLsbFirstBit = 23;  // register 0: serial port takes bits least significant first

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
  if (Connected()) {
    // The order the chip's serial port uses now: a written bit 23 counts from the I/O update that makes it active.
    const size_t pos = chipReg0_.size() - 1 - kLsbFirstBit;
    return chipReg0_.size() > kLsbFirstBit && chipReg0_[pos] == '1';
  }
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
  SendReport report(*this, BoardSend::Kind::Register, RegAddress, 0, &Data);
  return report.Done(SerialLoadOnce(RegAddress, Data, NoUpRegMap));
}

bool cQD4107EvalBd::SerialLoadOnce(int RegAddress, const std::string& Data, bool NoUpRegMap) {
  if (!RaiseSCLK()) return false;
  if (Data.size() % 8 != 0 || regMapCur_->GetRegIdx(RegAddress) < 0) return false;

  std::string instruction = BuildInstruct(0, RegAddress);
  std::string data = Data;
  if (SPI_LSB_First()) {
    instruction = ReverseBitString(instruction);
    data = ReverseBitString(data);
  }
  if (!Send(kPipeDataOut, BitStringToBitBytes(instruction + data))) return false;
  int bits = 0;
  if (RegAddress == 0 && RegLength(0, bits) && Data.size() == static_cast<size_t>(bits)) ChipTookReg0Bits(Data);
  if (!NoUpRegMap) StoreInBoth(RegAddress, Data);
  return true;
}

bool cQD4107EvalBd::SerialRead(int RegAddress, std::string& sRetVal, bool NoUpRegMap) {
  if (regMapCur_->GetRegIdx(RegAddress) < 0) return false;
  if (!IsProfileReg(RegAddress)) {
    return SerialReadSelected(RegAddress, sRetVal, NoUpRegMap);
  }
  // The chip presents a profile register only while that profile is selected. The previous profile is selected
  // again whatever happens, so that a failed read does not leave the chip's output switched.
  const int previous = ActiveProfile();
  const int wanted = RegAddress - kRegProfile0;
  // Unless the chip really switched, it would present another profile's register under this address.
  bool ok = SelectProfile(wanted) && ActiveProfile() == wanted;
  if (ok) ok = SerialReadSelected(RegAddress, sRetVal, NoUpRegMap);
  const bool restored = SelectProfile(previous);
  const int now = ActiveProfile();
  if (now != previous) ReportProfileLeftSwitched(RegAddress, previous, now);
  return ok && restored && now == previous;
}

void cQD4107EvalBd::ReportProfileLeftSwitched(int RegAddress, int wanted, int now) {
  const char hex[] = "0123456789ABCDEF";
  const std::string address{hex[(RegAddress >> 4) & 15], hex[RegAddress & 15]};
  notifier().MsgBox("The evaluation board could not switch back to profile " + std::to_string(wanted) +
                        " after reading register " + address + ".\r\nThe chip now runs profile " + std::to_string(now) +
                        ".",
                    "Error", MsgIcon::Warning, MsgButtons::Ok);
}

bool cQD4107EvalBd::SerialReadSelected(int RegAddress, std::string& sRetVal, bool NoUpRegMap) {
  const std::string instruction = BuildInstruct(1, RegAddress);
  int bits = 0;
  if (!RegLength(RegAddress, bits)) return false;
  if (!SetRdBackByteCnt(bits)) return false;
  if (!RaiseSCLK()) return false;
  if (!Send(kPipeDataOut, BitStringToBitBytes(SPI_LSB_First() ? ReverseBitString(instruction) : instruction))) {
    return false;
  }
  std::vector<uint8_t> readBack(bits);
  if (!Receive(kPipeDataIn, readBack.data(), bits)) {
    ReportReadError();
    return false;
  }
  // The value is the chip's whether or not the firmware hears the end of read-back; the result says if it did.
  const bool modeOff = SendByte(kCmdRdBackMode, 0);

  std::string value = BitBytesToBitString(readBack);
  if (SPI_LSB_First()) value = ReverseBitString(value);
  if (RegAddress == 0) ChipReadReg0(value);
  sRetVal = value;
  if (!NoUpRegMap) StoreInBoth(RegAddress, value);
  return modeOff;
}

bool cQD4107EvalBd::ParallelLoad(int RegAddress, const std::string& Data, bool NoUpRegMap) {
  SendReport report(*this, BoardSend::Kind::Register, RegAddress, 0, &Data);
  return report.Done(ParallelLoadOnce(RegAddress, Data, NoUpRegMap));
}

bool cQD4107EvalBd::ParallelLoadOnce(int RegAddress, const std::string& Data, bool NoUpRegMap) {
  // Round half to even, as the byte count always was; a trailing partial group goes out as a zero byte.
  const auto k = static_cast<size_t>(std::nearbyint(static_cast<double>(Data.size()) / 8.0));
  std::vector<uint8_t> stream(k + 1, 0);

  if (!RaiseSCLK()) return false;
  if (ReadWriteB() == 1) {
    SetReadWriteB(0);
    // A bus still set to read would not take the bytes.
    if (!WritePortBuffVal(kPortA)) return false;
  }
  if (regMapCur_->GetRegIdx(RegAddress) < 0) return false;

  stream[0] = static_cast<uint8_t>(RegAddress);
  std::string sent;
  for (size_t i = 0; i + 1 < stream.size(); ++i) {
    if (i < Data.size() / 8) stream[i + 1] = BitStringToByte(Data.substr(8 * i, 8));
    sent += ByteToBitString(stream[i + 1]);
  }
  if (!Send(kPipeDataOut, stream)) return false;
  if (RegAddress == 0) ChipTookReg0Bits(sent);

  SetReadWriteB(1);
  const bool backToRead = WritePortBuffVal(kPortA);
  if (!NoUpRegMap) StoreInBoth(RegAddress, Data);
  return backToRead;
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
  if (!RaiseSCLK()) return false;
  if (ReadWriteB() == 0) {
    SetReadWriteB(1);
    // A bus left on write is not driven by the chip: the byte would be the board's own latch.
    if (!WritePortBuffVal(kPortA)) return false;
  }
  if (!Send(kPipeDataOut, {static_cast<uint8_t>(RegAddress)})) return false;
  uint8_t data = 0;
  if (!Receive(kPipeDataIn, &data, 1)) {
    ReportReadError();
    return false;
  }
  const bool modeOff = SendByte(kCmdRdBackMode, 0);

  sRetVal = ByteToBitString(data);
  if (!NoUpRegMap) StoreParallelByte(RegAddress, sRetVal);
  return modeOff;
}

bool cQD4107EvalBd::ParallelRead1(int RegAddress, std::string& sRetVal, bool NoUpRegMap) {
  // Each step counts: the byte on the bus is the chip's only when the chip was selected and clocked.
  bool ready = RaiseSCLK();
  SetReadWriteB(1);
  SetCSB(0);
  ready = WritePortBuffVal(kPortA) && ready;
  ready = SetAutoCSBMode(0) && ready;
  if (!Send(kPipeDataOut, {static_cast<uint8_t>(RegAddress)})) {
    SetAutoCSBMode(1);
    return false;
  }
  SetSCLK(0);
  ready = WritePortBuffVal(kPortCtl) && ready;
  SetSCLK(1);
  ready = WritePortBuffVal(kPortCtl) && ready;
  uint8_t data = 0;
  const bool gotData = GetPortBValue(data);

  SetSCLK(0);
  bool done = WritePortBuffVal(kPortCtl);
  SetCSB(1);
  done = WritePortBuffVal(kPortA) && done;
  SetSCLK(1);
  done = WritePortBuffVal(kPortCtl) && done;
  done = SetAutoCSBMode(1) && done;
  if (!gotData) ReportReadError();
  if (!gotData || !ready) return false;

  sRetVal = ByteToBitString(data);
  if (!NoUpRegMap) StoreParallelByte(RegAddress, sRetVal);
  return done;
}

void cQD4107EvalBd::ReportReadError() {
  notifier().MsgBox("Error Reading From Board", "Error", MsgIcon::None, MsgButtons::Ok);
}
