#include "board/cQD4107EvalBd.h"

#include <algorithm>

#include "base/Notifier.h"
#include "regmap/cRegMap.h"
#include "usb/FirmwareProtocol.h"
#include "usb/clsEZUSB.h"

namespace {

// Set and get command of each port buffer index.
constexpr uint8_t kSetCmd[cQD4107EvalBd::kPortBuffCount] = {kCmdSetPortD, kCmdSetPortA, kCmdSetCtl,
                                                            kCmdSetPortB, kCmdSetPortC, kCmdSetPortE};
constexpr uint8_t kGetCmd[cQD4107EvalBd::kPortBuffCount] = {kCmdGetPortD, kCmdGetPortA, kCmdGetCtl,
                                                            kCmdGetPortB, kCmdGetPortC, kCmdGetPortE};

constexpr uint8_t kResetMask = 1 << cQD4107EvalBd::kResetBit;
constexpr uint8_t kIOUpdateMask = 1 << cQD4107EvalBd::kIOUpdateBit;
// Ramp registers keep their values across a chip reset.
constexpr int kKeptOnReset[] = {6, 7, 8};

bool ValidPort(int port) { return port >= 0 && port < cQD4107EvalBd::kPortBuffCount; }
bool ValidBit(int bit) { return bit >= 0 && bit < 8; }

}  // namespace

cQD4107EvalBd::cQD4107EvalBd(clsEZUSB& usb, const std::string& defFilePath)
    : usb_(usb), regMapCur_(std::make_unique<cRegMap>()), regMapNew_(std::make_unique<cRegMap>()) {
  for (cRegMap* map : {regMapCur_.get(), regMapNew_.get()}) {
    if (!map->OpenRegMapDefFile(defFilePath)) {
      notifier().MsgBox("Error opening register map definition file.", {}, MsgIcon::None, MsgButtons::Ok);
    }
  }
  regMapCur_->GetRegDefault(0, chipReg0_);
  chipReg0Written_ = chipReg0_;
}

cQD4107EvalBd::~cQD4107EvalBd() = default;

cRegMap& cQD4107EvalBd::RegMapCur() { return *regMapCur_; }
cRegMap& cQD4107EvalBd::RegMapNew() { return *regMapNew_; }

// ---- transfers ----

bool cQD4107EvalBd::Send(int pipe, std::vector<uint8_t> bytes) {
  int len = static_cast<int>(bytes.size());
  const int wanted = len;
  return usb_.BulkXfer(pipe, bytes.data(), len) == 1 && len == wanted;
}

bool cQD4107EvalBd::Receive(int pipe, uint8_t* data, int length) {
  // A short answer is a failed one: the missing bytes would otherwise pass as zeros.
  int len = length;
  return usb_.BulkXfer(pipe, data, len) == 1 && len == length;
}

bool cQD4107EvalBd::SendByte(int code, uint8_t value) {
  return Send(kPipeCommand, {static_cast<uint8_t>(code), value});
}

bool cQD4107EvalBd::AskByte(int code, uint8_t& bRetVal) {
  // A command and its answer in one batch: on boards shared between processes another one's command (a list of
  // the boards' owners) would replace the answer before it is read.
  UsbBatch pair(usb_.Backend());
  if (!Send(kPipeCommand, {static_cast<uint8_t>(code)})) return false;
  uint8_t answer = 0;
  if (!Receive(kPipeAnswer, &answer, 1)) return false;
  bRetVal = answer;
  return true;
}

bool cQD4107EvalBd::SetWithAnswer(int code, uint8_t value, uint8_t& answer) {
  UsbBatch pair(usb_.Backend());  // as AskByte
  if (!SendByte(code, value)) return false;
  uint8_t got = 0;
  answer = Receive(kPipeAnswer, &got, 1) ? got : 0;
  return true;
}

// ---- firmware commands ----

bool cQD4107EvalBd::SetPortAValue(uint8_t value) { return SendByte(kCmdSetPortA, value); }
bool cQD4107EvalBd::GetPortAValue(uint8_t& bRetVal) { return AskByte(kCmdGetPortA, bRetVal); }
bool cQD4107EvalBd::SetPortBValue(uint8_t value) { return SendByte(kCmdSetPortB, value); }
bool cQD4107EvalBd::GetPortBValue(uint8_t& bRetVal) { return AskByte(kCmdGetPortB, bRetVal); }
bool cQD4107EvalBd::SetPortCValue(uint8_t value) { return SendByte(kCmdSetPortC, value); }
bool cQD4107EvalBd::GetPortCValue(uint8_t& bRetVal) { return AskByte(kCmdGetPortC, bRetVal); }
bool cQD4107EvalBd::SetPortDValue(uint8_t value) { return SendByte(kCmdSetPortD, value); }
bool cQD4107EvalBd::GetPortDValue(uint8_t& bRetVal) { return AskByte(kCmdGetPortD, bRetVal); }
bool cQD4107EvalBd::SetPortEValue(uint8_t value) { return SendByte(kCmdSetPortE, value); }
bool cQD4107EvalBd::GetPortEValue(uint8_t& bRetVal) { return AskByte(kCmdGetPortE, bRetVal); }
bool cQD4107EvalBd::SetCtlValues(uint8_t value) { return SendByte(kCmdSetCtl, value); }
bool cQD4107EvalBd::GetCtlValues(uint8_t& bRetVal) { return AskByte(kCmdGetCtl, bRetVal); }
bool cQD4107EvalBd::GetRDYValues(uint8_t& bRetVal) { return AskByte(kCmdGetRDY, bRetVal); }

void cQD4107EvalBd::ResetFirmware() { Send(kPipeCommand, {kCmdResetFirmware}); }

void cQD4107EvalBd::SetRdBackMode(bool value) { SendByte(kCmdRdBackMode, value ? 1 : 0); }

bool cQD4107EvalBd::SetRdBackByteCnt(int value) {
  const auto high = static_cast<uint8_t>((value / 256) & 0xFF);
  const auto low = static_cast<uint8_t>(value & 0xFF);
  return Send(kPipeCommand, {kCmdRdBackByteCnt, high, low});
}

bool cQD4107EvalBd::SetHostID(uint32_t lHostID) {
  std::vector<uint8_t> message{kCmdSetHostID};
  for (int n = 3; n >= 0; --n) message.push_back(static_cast<uint8_t>(GetLongByte(lHostID, n)));
  return Send(kPipeCommand, std::move(message));
}

bool cQD4107EvalBd::ConfigureIOPort(int iPort, uint8_t ConfigByte) {
  return Send(kPipeCommand, {kCmdConfigureIOPort, static_cast<uint8_t>(iPort), ConfigByte});
}

bool cQD4107EvalBd::GetFirmWareVersion(std::string& sRetVal) {
  UsbBatch pair(usb_.Backend());  // as AskByte
  if (!Send(kPipeCommand, {kCmdFirmwareVersion})) return false;
  uint8_t version[2] = {0, 0};
  if (!Receive(kPipeAnswer, version, 2)) return false;
  sRetVal = std::to_string(version[0]) + "." + std::to_string(version[1]);
  return true;
}

bool cQD4107EvalBd::SetLEDBlink(uint8_t& value) { return SetWithAnswer(kCmdLEDBlink, value, value); }

bool cQD4107EvalBd::FlashUSBStatus() {
  if (usb_.DriverName().empty()) return false;
  uint8_t mode = 2;  // only asks
  return SetLEDBlink(mode);
}

void cQD4107EvalBd::SetFlashUSBStatus(bool value) {
  if (usb_.DriverName().empty()) return;
  uint8_t mode = value ? 1 : 0;
  SetLEDBlink(mode);
}

bool cQD4107EvalBd::SetAutoCSBMode(uint8_t value) {
  uint8_t answer = 0;
  return SetWithAnswer(kCmdAutoCSBMode, value, answer) && answer != 0;
}

bool cQD4107EvalBd::SetAutoCSBMaskVal(uint8_t value) {
  uint8_t answer = 0;
  return SetWithAnswer(kCmdAutoCSBMask, value, answer) && answer != 0;
}

// ---- port buffers ----

int cQD4107EvalBd::GetPortBuffVal(int IOPort) const { return ValidPort(IOPort) ? portBuff_[IOPort] : 0; }

void cQD4107EvalBd::SetPortBuffVal(int IOPort, int BuffVal) {
  if (ValidPort(IOPort)) portBuff_[IOPort] = static_cast<int16_t>(BuffVal);
}

int cQD4107EvalBd::GetPortBuffBitVal(int IOPort, int bit) const {
  if (!ValidBit(bit)) return 0;
  return (GetPortBuffVal(IOPort) & (1 << bit)) != 0 ? 1 : 0;
}

void cQD4107EvalBd::SetPortBuffBitVal(int IOPort, int bit, int value) {
  if (!ValidPort(IOPort) || !ValidBit(bit)) return;
  const auto mask = static_cast<int16_t>(1 << bit);
  portBuff_[IOPort] = static_cast<int16_t>(value != 0 ? (portBuff_[IOPort] | mask) : (portBuff_[IOPort] & ~mask));
}

// The program's own test for "a board is there" (gUSBConnected, kept by the main window's connection check), and a
// board this object's USB access object talks to.
bool cQD4107EvalBd::Connected() const { return !usb_.DriverName().empty() && (!connectedQuery_ || connectedQuery_()); }

cQD4107EvalBd::SendReport::SendReport(cQD4107EvalBd& board, BoardSend::Kind kind, int target, int bit,
                                      const std::string* bits)
    : board_(board), kind_(kind), target_(target), bit_(bit), bits_(bits) {
  if (kind == BoardSend::Kind::Port && ValidPort(target)) {
    before_ = board.boardPort_[target];
    value_ = static_cast<uint8_t>(board.portBuff_[target] & 0xFF);
  }
  ++board_.sendDepth_;
}

cQD4107EvalBd::SendReport::~SendReport() {
  if (--board_.sendDepth_ != 0 || !board_.sendObserver_ || !board_.Connected()) return;
  BoardSend send;
  send.kind = kind_;
  send.target = target_;
  send.bit = bit_;
  if (bits_) send.bits = *bits_;
  send.before = before_;
  send.value = value_;
  send.ok = ok_;
  board_.sendObserver_(send);
}

bool cQD4107EvalBd::WritePortBuffVal(int ezIOPort, std::optional<int> IOPortVal) {
  if (!ValidPort(ezIOPort)) return false;
  if (IOPortVal) SetPortBuffVal(ezIOPort, *IOPortVal);
  SendReport report(*this, BoardSend::Kind::Port, ezIOPort);
  return report.Done(WritePortOnce(ezIOPort));
}

bool cQD4107EvalBd::WritePortOnce(int ezIOPort) {
  const auto value = static_cast<uint8_t>(portBuff_[ezIOPort] & 0xFF);
  const bool resetHigh = ezIOPort == kPortA && GetPortBuffBitVal(kPortA, kResetBit) == 1;
  if (resetHigh && !resetInProgress_) Raise(Event::BeforeReset);
  const bool sent = SendByte(kSetCmd[ezIOPort], value);
  if (sent) {
    if (ezIOPort == kPortA) ChipTookPortA(value);
    boardPort_[ezIOPort] = value;
  } else if (Connected() && boardPort_[ezIOPort]) {
    // The board kept its old level: so does the buffer, or the next change of another bit would be taken for
    // one that is already there (a parallel read would skip switching the bus to read).
    portBuff_[ezIOPort] = *boardPort_[ezIOPort];
  }
  if (ezIOPort != kPortA) return sent;
  // With a board the maps follow the reset line only once the board has taken it. With none they are the chip's
  // only stand-in and follow the buffer.
  if (!sent && Connected()) return false;
  if (resetHigh && !resetInProgress_) {
    resetInProgress_ = true;
    ApplyReset();
  } else if (!resetHigh && resetInProgress_) {
    resetInProgress_ = false;
    Raise(Event::AfterReset);
  }
  return sent;
}

void cQD4107EvalBd::ApplyReset() {
  std::string kept[std::size(kKeptOnReset)];
  std::vector<bool> have(std::size(kKeptOnReset));
  for (size_t i = 0; i < std::size(kKeptOnReset); ++i) have[i] = regMapCur_->GetRegValue(kKeptOnReset[i], kept[i]);
  regMapCur_->Reset();
  regMapNew_->Reset();
  for (size_t i = 0; i < std::size(kKeptOnReset); ++i) {
    if (have[i]) StoreInBoth(kKeptOnReset[i], kept[i]);
  }
}

void cQD4107EvalBd::ReadPortBuffVal(int ezIOPort) { ReadPort(ezIOPort); }

bool cQD4107EvalBd::ReadPort(int ezIOPort) {
  if (!ValidPort(ezIOPort)) return false;
  uint8_t value = 0;
  if (!AskByte(kGetCmd[ezIOPort], value)) return false;
  portBuff_[ezIOPort] = value;
  boardPort_[ezIOPort] = value;
  return true;
}

void cQD4107EvalBd::ChipTookPortA(uint8_t portA) {
  const uint8_t before = boardPort_[kPortA].value_or(0);
  if ((portA & kResetMask) != 0) {
    regMapCur_->GetRegDefault(0, chipReg0_);
    chipReg0Written_ = chipReg0_;
  } else if ((portA & kIOUpdateMask) != 0 && (before & kIOUpdateMask) == 0) {
    chipReg0_ = chipReg0Written_;
  }
}

void cQD4107EvalBd::ChipTookReg0Bits(const std::string& lowBits) {
  // A chip held in reset ignores its ports.
  if ((boardPort_[kPortA].value_or(0) & kResetMask) != 0) return;
  const size_t n = std::min(lowBits.size(), chipReg0Written_.size());
  chipReg0Written_.replace(chipReg0Written_.size() - n, n, lowBits.substr(lowBits.size() - n));
}

void cQD4107EvalBd::ChipReadReg0(const std::string& value) {
  // A value still waiting in the chip's I/O buffer stays waiting; otherwise the buffer holds what the chip runs.
  if (chipReg0Written_ == chipReg0_) chipReg0Written_ = value;
  chipReg0_ = value;
}

bool cQD4107EvalBd::StrobeLine(int ezIOPort, int lBit) {
  SendReport report(*this, BoardSend::Kind::Pulse, ezIOPort, lBit);
  const int v = GetPortBuffBitVal(ezIOPort, lBit);
  SetPortBuffBitVal(ezIOPort, lBit, v == 0 ? 1 : 0);
  const bool first = WritePortBuffVal(ezIOPort);
  SetPortBuffBitVal(ezIOPort, lBit, v);
  const bool second = WritePortBuffVal(ezIOPort);
  return report.Done(first && second);
}

bool cQD4107EvalBd::InitIOBuffs() {
  bool ok = true;
  for (int port = 0; port < kPortBuffCount; ++port) ok = ReadPort(port) && ok;
  // The LED question only asks (mode 2); its answer means nothing here, but a board that does not give it is not
  // answering as it should.
  uint8_t answer = 0;
  UsbBatch pair(usb_.Backend());  // as AskByte
  ok = SendByte(kCmdLEDBlink, 2) && Receive(kPipeAnswer, &answer, 1) && ok;
  resetInProgress_ = GetPortBuffBitVal(kPortA, kResetBit) == 1;
  return ok;
}

bool cQD4107EvalBd::RaiseSCLK() {
  if (SCLK() != 0) return true;
  SetSCLK(1);
  return WritePortBuffVal(2);
}

// ---- notifications ----

int cQD4107EvalBd::AddListener(Event event, std::function<void()> fn) {
  const int id = nextListenerId_++;
  listeners_.push_back({id, event, std::move(fn)});
  return id;
}

int cQD4107EvalBd::AddSysClkChangedListener(std::function<void()> listener) {
  return AddListener(Event::SysClkChanged, std::move(listener));
}
int cQD4107EvalBd::AddBeforeResetListener(std::function<void()> listener) {
  return AddListener(Event::BeforeReset, std::move(listener));
}
int cQD4107EvalBd::AddAfterResetListener(std::function<void()> listener) {
  return AddListener(Event::AfterReset, std::move(listener));
}

void cQD4107EvalBd::RemoveListener(int id) {
  std::erase_if(listeners_, [id](const Listener& l) { return l.id == id; });
}

void cQD4107EvalBd::Raise(Event event) {
  // A copy, so that listeners may add or remove listeners while they run.
  const std::vector<Listener> snapshot = listeners_;
  for (const Listener& l : snapshot) {
    if (l.event != event || !l.fn) continue;
    const bool stillThere =
        std::any_of(listeners_.begin(), listeners_.end(), [&](const Listener& x) { return x.id == l.id; });
    if (stillThere) l.fn();
  }
}
