#pragma once
// The test fixture on the one rig (tests/common/SimRig.h): a recording notifier installed first, then the stack.
// The members keep the names the tests use: notes, backend, usb, bd.

#include <gtest/gtest.h>

#include "base/Notifier.h"
#include "tests/common/SimRig.h"

class SimRigTest : public ::testing::Test {
 protected:
  explicit SimRigTest(int boards = 1) : rig(boards) {}

  SimBoard& Sim(int slot = 0) { return rig.Sim(slot); }
  SimChip& Chip(int slot = 0) { return rig.Chip(slot); }
  std::string NewReg(int address) { return rig.NewReg(address); }
  std::string CurReg(int address) { return rig.CurReg(address); }
  void SetBoth(int address, const std::string& value) { rig.SetBoth(address, value); }
  std::vector<std::string> Maps() { return rig.Maps(); }
  std::vector<std::string> Trace(int slot = 0) const { return rig.Trace(slot); }
  std::vector<int> SerialWriteAddresses() const { return rig.SerialWriteAddresses(); }

  RecordingNotifier notes;
  ScopedNotifier notifierScope{notes};
  SimRig rig;
  std::unique_ptr<SimUsbBackend>& backend = rig.backend;
  clsEZUSB& usb = *rig.usb;
  std::unique_ptr<cQD4107EvalBd>& bd = rig.board;
};
