// The setup file reader and writer, on the board object with no board connected (the maps stand in for the chip).
//  - Any file: a file the reader takes loads, and what is then saved loads back to the same state; a file the reader
//    refuses changes nothing and says so once.
//  - Any state the program can hold: what is saved loads back equal, or the save refuses it and writes nothing.

#include <bit>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

#include "base/Globals.h"
#include "base/Notifier.h"
#include "board/ClockRange.h"
#include "board/cQD4107EvalBd.h"
#include "chip/modSetupFile.h"
#include "regmap/cRegMap.h"
#include "sim/SimChip.h"
#include "sim/SimUsbBackend.h"
#include "tests/fuzz/FuzzInput.h"
#include "usb/clsEZUSB.h"

namespace {

struct Rig {
  Rig() : usb(backend), board(usb, SimChip::DefaultDefFilePath()) {
    FUZZ_CHECK(board.RegMapCur().RegMapDefFileLoaded());
    G().gEZUSB = &usb;
    G().gEvalBd = &board;
    SetNotifier(&notes);
  }
  SimUsbBackend backend;  // no boards: nothing is connected
  clsEZUSB usb;
  cQD4107EvalBd board;
  RecordingNotifier notes;
};

Rig& TheRig() {
  static Rig rig;
  return rig;
}

// Everything a setup file carries, comparable: doubles bit for bit (a NaN equals itself, -0 differs from 0),
// decimals by their text (value and scale).
struct State {
  std::vector<std::string> cur, next;
  uint64_t extClk = 0, rset = 0;
  std::string m, n;
  bool autoIOUpdate = false;
  int pins[5] = {};
  bool operator==(const State& o) const = default;
};

std::vector<std::string> Values(const cRegMap& map) {
  std::vector<std::string> v;
  for (int i = 0; i <= map.RegCount(); ++i) {
    std::string s;
    map.GetRegValue(map.GetRegAddr(i), s);
    v.push_back(s);
  }
  return v;
}

State StateOf(cQD4107EvalBd& bd) {
  State s;
  s.cur = Values(bd.RegMapCur());
  s.next = Values(bd.RegMapNew());
  s.extClk = std::bit_cast<uint64_t>(bd.ExternalClkFreq());
  s.rset = std::bit_cast<uint64_t>(bd.DACRset());
  s.m = bd.M().ToString();
  s.n = bd.N().ToString();
  s.autoIOUpdate = bd.AutoIOUpdate();
  const int pins[] = {bd.P0(), bd.P1(), bd.P2(), bd.PwrDwnCtl(), bd.Reset()};
  std::copy(pins, pins + 5, s.pins);
  return s;
}

// A state far from the last one, so that a load that changed nothing cannot pass for a good one.
void Scramble(cQD4107EvalBd& bd) {
  for (cRegMap* map : {&bd.RegMapCur(), &bd.RegMapNew()}) {
    for (int i = 0; i <= map->RegCount(); ++i) {
      const int a = map->GetRegAddr(i);
      int width = 0;
      map->GetRegLength(a, width);
      map->SetRegValue(a, std::string(static_cast<size_t>(width), map == &bd.RegMapCur() ? '1' : '0'));
    }
  }
  bd.SetExternalClkFreq(-1234.5);
  bd.SetDACRset(-1);
  bd.SetM(Decimal::Parse("-3.25"));
  bd.SetN(Decimal::Parse("-7"));
  bd.SetAutoIOUpdate(!bd.AutoIOUpdate());
  bd.SetPortBuffVal(0, 0xFF);
  bd.SetPortBuffVal(1, 0xFF);
}

// Every input starts from the board object's state at creation.
void Fresh(cQD4107EvalBd& bd) {
  bd.RegMapCur().Reset();
  bd.RegMapNew().Reset();
  bd.SetExternalClkFreq(250);
  bd.SetDACRset(4620);
  bd.SetM(1);
  bd.SetN(250);
  bd.SetAutoIOUpdate(true);
  for (int port = 0; port < cQD4107EvalBd::kPortBuffCount; ++port) bd.SetPortBuffVal(port, 0);
}

std::string SavedPath() { return FuzzScratchFolder() + "/saved.stp"; }

// Any file as a setup file.
void FileAsInput(Rig& rig, const std::string& bytes) {
  static MemFile file;
  file.Set(bytes);
  cQD4107EvalBd& bd = rig.board;
  SetupFileData data;
  const SetupReadResult read = ReadSetupFile(file.Path(), data, &bd.RegMapCur());
  const State before = StateOf(bd);
  rig.notes.Clear();
  const bool loaded = LoadSetup(TheRig().board, file.Path());
  FUZZ_CHECK(loaded == (read.status == SetupReadStatus::Ok));
  if (!loaded) {
    FUZZ_CHECK(StateOf(bd) == before);
    FUZZ_CHECK(rig.notes.boxes.size() == (read.status == SetupReadStatus::Malformed ? 1u : 0u));
    return;
  }
  // A file that loads says nothing, except one box listing the lines whose hex column disagrees with the binary one.
  FUZZ_CHECK(rig.notes.boxes.size() == (read.warnings.empty() ? 0u : 1u));
  // The saved file carries the chip's values (RegMapCur, with no board), which then fill both maps.
  State expected = StateOf(bd);
  expected.next = expected.cur;
  FUZZ_CHECK(SaveSetup(TheRig().board, SavedPath()));
  Scramble(bd);
  FUZZ_CHECK(LoadSetup(TheRig().board, SavedPath()));
  FUZZ_CHECK(StateOf(bd) == expected);
}

// A register value from the input: mostly binary of the register's width, sometimes anything at all.
std::string RegisterValue(FuzzInput& in, int width, bool& valid) {
  if ((in.Byte() & 0x0F) == 0) {
    std::string any = in.Text(80);
    valid = valid && !any.empty() && any.size() == static_cast<size_t>(width) &&
            any.find_first_not_of("01") == std::string::npos;
    return any;
  }
  std::string bits;
  for (int i = 0; i < width; i += 8) {
    const uint8_t b = in.Byte();
    for (int k = 7; k >= 0 && static_cast<int>(bits.size()) < width; --k) bits += ((b >> k) & 1) ? '1' : '0';
  }
  return bits;
}

Decimal DecimalFrom(FuzzInput& in) {
  try {
    if (auto d = Decimal::TryParse(in.Text(40))) return *d;
  } catch (const DecimalError&) {
  }
  return Decimal(in.Byte());
}

// Any state the board object can hold, saved and loaded back.
void StateAsInput(Rig& rig, FuzzInput& in) {
  cQD4107EvalBd& bd = rig.board;
  bool valid = true;
  for (int i = 0; i <= bd.RegMapCur().RegCount(); ++i) {
    const int a = bd.RegMapCur().GetRegAddr(i);
    int width = 0;
    bd.RegMapCur().GetRegLength(a, width);
    // With no board the file carries RegMapCur's values: RegMapNew may hold anything.
    bool ignored = true;
    bd.RegMapCur().SetRegValue(a, RegisterValue(in, width, valid));
    bd.RegMapNew().SetRegValue(a, RegisterValue(in, width, ignored));
  }
  bd.SetExternalClkFreq(in.Double());
  bd.SetDACRset(in.Double());
  bd.SetM(DecimalFrom(in));
  bd.SetN(DecimalFrom(in));
  bd.SetAutoIOUpdate(in.Bool());
  bd.SetPortBuffVal(0, in.Byte());
  bd.SetPortBuffVal(1, in.Byte());
  valid = valid && !ExternalClockProblem(bd.ExternalClkFreq()) && std::isfinite(bd.DACRset());

  const std::string path = SavedPath();
  { std::ofstream(path, std::ios::trunc) << "old"; }
  rig.notes.Clear();
  const bool saved = SaveSetup(TheRig().board, path);
  if (!saved) {
    // Only a value the reader would refuse is kept out, and then the old file stays.
    FUZZ_CHECK(!valid);
    FUZZ_CHECK(rig.notes.boxes.size() == 1);
    std::ifstream f(path);
    std::stringstream text;
    text << f.rdbuf();
    FUZZ_CHECK(text.str() == "old");
    return;
  }
  // The file holds RegMapCur's values, which fill both maps.
  for (int i = 0; i <= bd.RegMapCur().RegCount(); ++i) {
    const int a = bd.RegMapCur().GetRegAddr(i);
    std::string v;
    bd.RegMapCur().GetRegValue(a, v);
    bd.RegMapNew().SetRegValue(a, v);
  }
  const State expected = StateOf(bd);
  Scramble(bd);
  FUZZ_CHECK(LoadSetup(TheRig().board, path));
  FUZZ_CHECK(StateOf(bd) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Rig& rig = TheRig();
  Fresh(rig.board);
  if (size > 0 && data[0] == 0xFF) {
    FuzzInput in(data + 1, size - 1);
    StateAsInput(rig, in);
  } else {
    FileAsInput(rig, std::string(reinterpret_cast<const char*>(data), size));
  }
  return 0;
}
