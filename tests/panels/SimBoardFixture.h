#pragma once
// A program-wide board object on one simulated board, as start-up leaves it: claimed, serial mode, reset pulsed.

#include <gtest/gtest.h>

#include <memory>

#include "app/Globals.h"
#include "app/Notifier.h"
#include "board/cQD4107EvalBd.h"
#include "regmap/cRegMap.h"
#include "sim/SimUsbBackend.h"
#include "usb/clsEZUSB.h"

class SimBoardFixture : public ::testing::Test {
 protected:
  SimBoardFixture() : notifierScope(notes), usb(*backend) {
    ResetGlobals();
    usb.SetProductID(SimBoard::kDefaultProductId);
    usb.GetDevices();
    usb.SelectDevice(0, 77);
    bd = std::make_unique<cQD4107EvalBd>(usb, SimChip::DefaultDefFilePath());
    bd->InitIOBuffs();
    bd->WritePortBuffVal(1, 0x02);
    bd->WritePortBuffVal(0, 0x01);
    bd->StrobeLine(1, 2);
    G().gEZUSB = &usb;
    G().gEvalBd = bd.get();
    G().gUSBConnected = true;
    backend->ClearTrace();
  }
  ~SimBoardFixture() override { ResetGlobals(); }

  SimChip& Chip() { return backend->Board(0)->Chip(); }
  std::string NewReg(int a) {
    std::string v;
    bd->RegMapNew().GetRegValue(a, v);
    return v;
  }
  std::string CurReg(int a) {
    std::string v;
    bd->RegMapCur().GetRegValue(a, v);
    return v;
  }
  // Addresses of the serial register writes on the data pipe, in order (the instruction byte's low 5 bits, sent as
  // one byte per bit, most significant first).
  std::vector<int> SerialWriteAddresses() {
    std::vector<int> out;
    for (const auto& w : backend->Writes(3)) {
      if (w.size() < 8) continue;
      int addr = 0;
      for (int i = 3; i < 8; ++i) addr = addr * 2 + (w[i] & 1);
      if ((w[0] & 1) == 0) out.push_back(addr);
    }
    return out;
  }

  RecordingNotifier notes;
  ScopedNotifier notifierScope;
  std::unique_ptr<SimUsbBackend> backend = SimUsbBackend::WithBoards(1);
  clsEZUSB usb;
  std::unique_ptr<cQD4107EvalBd> bd;
};
