#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/Globals.h"
#include "board/cQD4107EvalBd.h"
#include "regmap/cRegMap.h"
#include "sim/SimUsbBackend.h"
#include "usb/clsEZUSB.h"

// The program's board stack on the simulated USB layer, published in the program-wide state as start-up does:
// one simulated board in slot 0, claimed when `connected`, else no board at all.
struct SimRig {
  explicit SimRig(bool connected) {
    ResetGlobals();
    backend = connected ? SimUsbBackend::WithBoards(1) : std::make_unique<SimUsbBackend>();
    usb = std::make_unique<clsEZUSB>(*backend);
    usb->SetProductID(SimBoard::kDefaultProductId);
    if (connected) {
      usb->GetDevices();
      usb->SelectDevice(0, 0x1234u);
    }
    board = std::make_unique<cQD4107EvalBd>(*usb, DefFilePath());
    G().gEZUSB = usb.get();
    G().gEvalBd = board.get();
    G().gUSBConnected = connected;
    if (connected) {
      // Start-up's port set-up: serial port mode, chip select high.
      board->WritePortBuffVal(1, 0x02);
      board->WritePortBuffVal(0, 0x01);
      backend->ClearTrace();
    }
  }
  ~SimRig() {
    G().gEvalBd = nullptr;
    G().gEZUSB = nullptr;
    board.reset();
    usb.reset();
  }
  SimRig(const SimRig&) = delete;
  SimRig& operator=(const SimRig&) = delete;

  static std::string DefFilePath() {
    const char* root = std::getenv("QD_SOURCE_DIR");
    return std::string(root ? root : ".") + "/data/RMDefFile.txt";
  }

  SimChip& Chip() { return backend->Board(0)->Chip(); }

  // Every register value of a map, in index order.
  static std::vector<std::string> Values(cRegMap& map) {
    std::vector<std::string> v;
    for (int i = 0; i <= map.RegCount(); ++i) {
      std::string s;
      map.GetRegValue(map.GetRegAddr(i), s);
      v.push_back(s);
    }
    return v;
  }

  std::unique_ptr<SimUsbBackend> backend;
  std::unique_ptr<clsEZUSB> usb;
  std::unique_ptr<cQD4107EvalBd> board;
};
