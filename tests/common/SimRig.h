#pragma once
// The program's board stack on simulated boards, as start-up leaves it: the USB object with the boards enumerated,
// the first free board claimed through the claim walk, the board object with both register maps, the control lines
// brought up and one reset pulse, all published in the program-wide state. The trace starts empty.
// With 0 boards the stack is offline (nothing claimed, gUSBConnected false).
//
// Header-only and free of the test framework, so tests and benchmarks build the same stack.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/Globals.h"
#include "board/BoardStartup.h"
#include "board/cQD4107EvalBd.h"
#include "regmap/cRegMap.h"
#include "sim/SimUsbBackend.h"
#include "usb/BoardClaim.h"
#include "usb/clsEZUSB.h"

// The definition file of the source tree (QD_SOURCE_DIR, set by CTest), else the simulated chip's own default.
inline std::string DefFilePath() {
  if (const char* root = std::getenv("QD_SOURCE_DIR")) return std::string(root) + "/data/RMDefFile.txt";
  return SimChip::DefaultDefFilePath();
}

// One transfer as text: "0>7,1,44" for bytes sent on pipe 0, "5<32" for 32 bytes asked on pipe 5.
inline std::string Wire(int pipe, const std::vector<uint8_t>& bytes) {
  std::string s = std::to_string(pipe) + ">";
  for (size_t i = 0; i < bytes.size(); ++i) s += (i ? "," : "") + std::to_string(bytes[i]);
  return s;
}
inline std::string WireIn(int pipe, size_t length) { return std::to_string(pipe) + "<" + std::to_string(length); }

// The bytes of a serial stream: one 0/1 byte per character.
inline std::string WireBits(const std::string& bits) {
  std::vector<uint8_t> bytes;
  for (char c : bits) bytes.push_back(c == '1' ? 1 : 0);
  return Wire(3, bytes);
}

inline std::string Reversed(std::string s) { return std::string(s.rbegin(), s.rend()); }

class SimRig {
 public:
  static constexpr uint32_t kIdentity = 77;  // the host ID this copy writes into the board it claims

  explicit SimRig(int boards = 1, const std::string& defFile = DefFilePath()) {
    ResetGlobals();
    backend = SimUsbBackend::WithBoards(boards, defFile);
    usb = std::make_unique<clsEZUSB>(*backend);
    usb->SetProductID(SimBoard::kDefaultProductId);
    board = std::make_unique<cQD4107EvalBd>(*usb, defFile);
    G().gEZUSB = usb.get();
    G().gEvalBd = board.get();
    // As the main window does: the board is reachable while the program says so (tests switch it off).
    board->SetConnectedQuery([] { return G().gUSBConnected; });
    if (boards > 0 && ClaimFirstFreeBoard(*usb, kIdentity) == ClaimOutcome::Claimed) {
      G().gUSBConnected = true;
      G().gStatusPolling = 1;
      BringUpBoardLines(*board);
    }
    board->PulseReset();
    backend->ClearTrace();
    for (int slot = 0; slot < SimUsbBackend::kSlots; ++slot)
      if (SimBoard* b = backend->Board(slot)) b->ClearTrace();
  }
  ~SimRig() { ResetGlobals(); }
  SimRig(const SimRig&) = delete;
  SimRig& operator=(const SimRig&) = delete;

  SimBoard& Sim(int slot = 0) { return *backend->Board(slot); }
  SimChip& Chip(int slot = 0) { return Sim(slot).Chip(); }

  std::string NewReg(int address) { return Reg(board->RegMapNew(), address); }
  std::string CurReg(int address) { return Reg(board->RegMapCur(), address); }
  void SetBoth(int address, const std::string& value) {
    board->RegMapCur().SetRegValue(address, value);
    board->RegMapNew().SetRegValue(address, value);
  }

  // Every register value of a map, in index order.
  static std::vector<std::string> Values(cRegMap& map) {
    std::vector<std::string> v;
    for (int i = 0; i <= map.RegCount(); ++i) v.push_back(Reg(map, map.GetRegAddr(i)));
    return v;
  }
  // Both maps' values of every register, RegMapCur first.
  std::vector<std::string> Maps() {
    std::vector<std::string> all = Values(board->RegMapCur());
    for (std::string& v : Values(board->RegMapNew())) all.push_back(std::move(v));
    return all;
  }

  // The transfers of the board in `slot` since its last ClearTrace, as Wire / WireIn texts (failed ones included).
  std::vector<std::string> Trace(int slot = 0) const {
    std::vector<std::string> out;
    for (const SimTransfer& t : backend->Board(slot)->Trace())
      out.push_back(t.in ? WireIn(t.pipe, t.ok ? t.bytes.size() : 0) : Wire(t.pipe, t.bytes));
    return out;
  }
  // Addresses of the serial register writes on the data pipe, in order (the instruction byte's low 5 bits, sent as
  // one byte per bit, most significant first).
  std::vector<int> SerialWriteAddresses() const {
    std::vector<int> out;
    for (const auto& w : backend->Writes(3)) {
      if (w.size() < 8) continue;
      int addr = 0;
      for (int i = 3; i < 8; ++i) addr = addr * 2 + (w[i] & 1);
      if ((w[0] & 1) == 0) out.push_back(addr);
    }
    return out;
  }

  std::unique_ptr<SimUsbBackend> backend;
  std::unique_ptr<clsEZUSB> usb;
  std::unique_ptr<cQD4107EvalBd> board;

 private:
  static std::string Reg(cRegMap& map, int address) {
    std::string v;
    map.GetRegValue(address, v);
    return v;
  }
};
