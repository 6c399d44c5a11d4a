#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/Notifier.h"
#include "board/cQD4107EvalBd.h"
#include "regmap/cRegMap.h"
#include "sim/SimUsbBackend.h"
#include "usb/clsEZUSB.h"

inline std::string DefFilePath() {
  const char* root = std::getenv("QD_SOURCE_DIR");
  return std::string(root ? root : ".") + "/data/RMDefFile.txt";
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

// A board object on one simulated board that this instance has claimed, with a recording notifier.
class BoardTest : public ::testing::Test {
 protected:
  BoardTest() {
    usb.SetProductID(SimBoard::kDefaultProductId);
    usb.GetDevices();
    usb.SelectDevice(0, 0x1234u);
    bd = std::make_unique<cQD4107EvalBd>(usb, DefFilePath());
    // The lines as start-up leaves them: chip select high, serial port selected.
    bd->WritePortBuffVal(1, 0x02);
    bd->WritePortBuffVal(0, 0x01);
    Sim().ClearTrace();
  }

  SimBoard& Sim() { return *backend->Board(0); }
  SimChip& Chip() { return Sim().Chip(); }

  // The transfers since the last ClearTrace, as Wire / WireIn texts (failed ones included).
  std::vector<std::string> Trace() {
    std::vector<std::string> out;
    for (const SimTransfer& t : Sim().Trace()) {
      out.push_back(t.in ? WireIn(t.pipe, t.ok ? t.bytes.size() : 0) : Wire(t.pipe, t.bytes));
    }
    return out;
  }

  // Both maps' values of every register.
  std::vector<std::string> Maps() {
    std::vector<std::string> all;
    for (cRegMap* map : {&bd->RegMapCur(), &bd->RegMapNew()}) {
      for (int i = 0; i <= map->RegCount(); ++i) {
        std::string v;
        map->GetRegValue(map->GetRegAddr(i), v);
        all.push_back(v);
      }
    }
    return all;
  }

  void SetBoth(int address, const std::string& value) {
    bd->RegMapCur().SetRegValue(address, value);
    bd->RegMapNew().SetRegValue(address, value);
  }

  RecordingNotifier rec;
  ScopedNotifier scoped{rec};
  std::unique_ptr<SimUsbBackend> backend = SimUsbBackend::WithBoards(1);
  clsEZUSB usb{*backend};
  std::unique_ptr<cQD4107EvalBd> bd;
};
