// The command-line tool's commands in-process on simulated boards: each sends what the program sends for the same
// action (the Single Tone window's LOAD and READ, the setup loader, the toolbar's reset and I/O update), leaves the
// chip as asked, and refuses what it cannot do before anything reaches the board.
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "chip/SetupCheck.h"
#include "chip/modSetupFile.h"
#include "panels/frmProfile.h"
#include "panels/frmSTControl.h"
#include "session/BoardSession.h"
#include "session/ExitCodes.h"
#include "shell/mdiMain.h"
#include "tests/common/SimRigTest.h"
#include "tools/CtlCommands.h"
#include "widgets/gui/EntryField.h"

namespace {

constexpr uint32_t kToolIdentity = 4242;

std::vector<std::string> TraceOf(SimBoard& board) {
  std::vector<std::string> out;
  for (const SimTransfer& t : board.Trace())
    out.push_back(t.in ? WireIn(t.pipe, t.ok ? t.bytes.size() : 0) : Wire(t.pipe, t.bytes));
  return out;
}

std::vector<std::string> Tail(const std::vector<std::string>& v, size_t n) {
  return {v.end() - static_cast<std::ptrdiff_t>(std::min(n, v.size())), v.end()};
}

// Replaces a box's text as a user would: select all, type, Enter.
void Commit(QLineEdit* box, const QString& text) {
  box->setFocus();
  box->selectAll();
  QTest::keyClicks(box, text);
  QTest::keyClick(box, Qt::Key_Return);
}

template <typename F>
int ExitOf(F f) {
  try {
    f();
  } catch (const OpError& e) {
    return ExitCodeOf(e);
  }
  return kExitOk;
}

// The program's side: the board as start-up leaves it (lines up, reset, ramp registers read back).
class ProgramRig : public SimRigTest {
 protected:
  ProgramRig() {
    for (int reg : {6, 7, 8}) {
      std::string v;
      bd->SerialRead(reg, v);
    }
    Sim().ClearTrace();
  }
};

// The tool's side: boards of their own, held by the tool as a run of qd4107ctl holds one.
class Tool {
 public:
  explicit Tool(int boards = 1) : backend(SimUsbBackend::WithBoards(boards, DefFilePath())) {}
  std::unique_ptr<BoardSession> Hold(std::optional<int> slot = {}) {
    SessionOptions o;
    o.defFilePath = DefFilePath();
    o.identity = kToolIdentity;
    o.slot = slot;
    auto b = std::make_unique<BoardSession>(*backend, o);
    backend->Board(b->Slot())->ClearTrace();
    return b;
  }
  SimChip& Chip(int slot = 0) { return backend->Board(slot)->Chip(); }
  std::vector<std::string> Trace(int slot = 0) { return TraceOf(*backend->Board(slot)); }

  std::unique_ptr<SimUsbBackend> backend;
};

class CtlCommands : public ProgramRig {};

TEST_F(CtlCommands, ToneLoadsAsTheSingleToneWindowDoesAndReportsTheExactFrequency) {
  frmSTControl win;
  win.show();
  Commit(win.txtOutFreqST, "100");
  Commit(win.txtPhaseOffsetST, "90");
  QTest::mouseClick(win.cmdLoad, Qt::LeftButton);
  const std::vector<std::string> program = Trace();
  ASSERT_FALSE(program.empty());

  Tool tool;
  auto b = tool.Hold();
  const CtlReport r = CmdTone(*b, {"100", "90", std::nullopt, false});
  EXPECT_EQ(Tail(tool.Trace(), program.size()), program);
  EXPECT_EQ(tool.Chip().ActiveValue(3), Chip().ActiveValue(3));
  EXPECT_EQ(tool.Chip().ActiveValue(4), Chip().ActiveValue(4));
  EXPECT_EQ(r.json["ftw"], 1717986918);
  EXPECT_EQ(r.json["frequency_mhz_exact"], "99.999999976716935634613037109375");
  EXPECT_EQ(r.json["pow"], 4096);
  EXPECT_EQ(r.json["phase_deg_exact"], "90");
  EXPECT_EQ(r.json["system_clock_mhz"], 250.0);
  EXPECT_EQ(r.json["register"]["name"], "FTW");
}

TEST_F(CtlCommands, ToneKeepsWhatItIsNotAskedToChange) {
  Tool tool;
  tool.Chip().SetActiveValue(4, "1100000000000111");  // two bits above the phase word, phase word 7
  tool.Chip().SetActiveValue(5, "00000000000000000011111111110000");
  auto b = tool.Hold();
  CmdTone(*b, {"10", std::nullopt, std::nullopt, false});
  EXPECT_EQ(tool.Chip().ActiveValue(4), "1100000000000111");
  EXPECT_EQ(tool.Chip().ActiveValue(5), "00000000000000000011111111110000");
  CmdTone(*b, {"10", "180", std::nullopt, false});
  EXPECT_EQ(tool.Chip().ActiveValue(4), "1110000000000000");

  // Into profile 3: bits 47..46 stay, one register written, then I/O update; the chip's profile is not switched.
  tool.Chip().SetActiveValue(12, "11" + std::string(46, '0'));
  tool.backend->Board(0)->ClearTrace();
  const CtlReport r = CmdTone(*b, {"100", std::nullopt, "3", false});
  EXPECT_EQ(tool.Chip().ActiveValue(12), "11" + std::string(14, '0') + "01100110011001100110011001100110");
  EXPECT_EQ(r.json["register"]["name"], "PROFILE3");
  EXPECT_EQ(tool.Chip().ActiveProfile(), 0);
  bd->SerialLoad(12, tool.Chip().ActiveValue(12));
  bd->PulseIOUpdate();
  EXPECT_EQ(Tail(tool.Trace(), Trace().size()), Trace());

  // --no-update leaves the words waiting in the chip.
  CmdTone(*b, {"50", std::nullopt, std::nullopt, true});
  EXPECT_TRUE(tool.Chip().IsPending(3));
}

TEST_F(CtlCommands, ToneRefusesWhatTheChipCannotMakeBeforeWritingAnything) {
  Tool tool;
  auto b = tool.Hold();
  const std::string before = tool.Chip().ActiveValue(3);
  struct Case {
    ToneArgs args;
    std::string message;
  };
  const Case cases[] = {
      {{"250", {}, {}, false}, "0 to 249.999999942 MHz (below the system clock of 250 MHz)"},
      {{"-1", {}, {}, false}, "out of range"},
      {{"249.99999999", {}, {}, false}, "out of range"},  // rounds to a word of 2^32
      {{"100x", {}, {}, false}, "is not a number"},
      {{"100", "1e400", {}, false}, "too large to be wrapped into 0 to 360 degrees"},  // any other angle wraps
      {{"100", {}, "8", false}, "0 to 7"},
  };
  for (const Case& c : cases) {
    try {
      CmdTone(*b, c.args);
      ADD_FAILURE() << c.args.mhz << " was taken";
    } catch (const OpError& e) {
      EXPECT_EQ(ExitCodeOf(e), kExitBadValue) << c.args.mhz;
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(tool.Chip().ActiveValue(3), before);
  for (int reg : {3, 4, 5, 16}) EXPECT_FALSE(tool.Chip().IsPending(reg)) << reg;
}

TEST_F(CtlCommands, ToneFollowsTheChipsClockSettingAndTheExternalClock) {
  Tool tool;
  tool.Chip().SetExternalClkFreq(25);
  tool.Chip().SetActiveValue(1, "0001010000000010");  // PLL on, N = 10
  SessionOptions o;
  o.defFilePath = DefFilePath();
  o.externalClkMHz = 25;
  BoardSession b(*tool.backend, o);
  const CtlReport r = CmdTone(b, {"100", {}, {}, false});
  EXPECT_EQ(r.json["system_clock_mhz"], 250.0);
  EXPECT_EQ(r.json["pll_locked"], true);
  EXPECT_EQ(r.json["ftw"], 1717986918);
}

TEST_F(CtlCommands, ReadAsTheSingleToneWindowsReadAndWriteAsTheBoardObjectLoads) {
  frmSTControl win;
  QTest::mouseClick(win.cmdRead, Qt::LeftButton);
  const std::vector<std::string> program = Trace();

  Tool tool;
  tool.Chip().SetActiveValue(3, "01100110011001100110011001100110");
  auto b = tool.Hold();
  const CtlReport r = CmdRead(*b, {"FTW", "4", "0x05"}, false);
  EXPECT_EQ(Tail(tool.Trace(), program.size()), program);
  ASSERT_EQ(r.json["registers"].size(), 3u);
  EXPECT_EQ(r.json["registers"][0]["hex"], "66666666");
  EXPECT_EQ(r.json["registers"][0]["width"], 32);
  EXPECT_EQ(r.lines[0], "FTW       0x03  32  0x66666666");
  EXPECT_EQ(CmdRead(*b, {}, true).json["registers"].size(), 17u);
  EXPECT_EQ(ExitOf([&] { CmdRead(*b, {"3", "NOPE"}, false); }), kExitBadValue);

  Sim().ClearTrace();
  bd->SerialLoad(2, "00000000000000000000001111111111");
  bd->PulseIOUpdate();
  tool.backend->Board(0)->ClearTrace();
  CmdWrite(*b, "DACCTL", "0x3FF", false);
  EXPECT_EQ(tool.Trace(), Trace());
  EXPECT_EQ(tool.Chip().ActiveValue(2), "00000000000000000000001111111111");
  CmdWrite(*b, "2", "0x1", true);
  EXPECT_TRUE(tool.Chip().IsPending(2));
  tool.backend->Board(0)->ClearTrace();
  EXPECT_EQ(ExitOf([&] { CmdWrite(*b, "2", "0x100000000", false); }), kExitBadValue);
  EXPECT_TRUE(tool.Trace().empty());
}

TEST_F(CtlCommands, ResetAndUpdateAsTheToolbarDoes) {
  mdiMain main(usb, DefFilePath());
  G().gEvalBd = main.EvalBd();
  BringUpBoardLines(*main.EvalBd());
  Sim().ClearTrace();
  main.ToolbarClick("Reset");
  const std::vector<std::string> reset = Trace();
  Sim().ClearTrace();
  main.ToolbarClick("IOUD");
  const std::vector<std::string> update = Trace();

  Tool tool;
  auto b = tool.Hold();
  CmdReset(*b);
  EXPECT_EQ(tool.Trace(), reset);
  tool.backend->Board(0)->ClearTrace();
  CmdUpdate(*b);
  EXPECT_EQ(tool.Trace(), update);
}

TEST_F(CtlCommands, ProfileSelectsAsTheProfileWindowDoes) {
  frmProfile win;
  win.show();
  Sim().ClearTrace();
  QTest::mouseClick(win.optProfileSel[5], Qt::LeftButton, {}, QPoint(6, win.optProfileSel[5]->height() / 2));
  const std::vector<std::string> program = Trace();
  ASSERT_FALSE(program.empty());

  Tool tool;
  auto b = tool.Hold();
  const CtlReport r = CmdProfile(*b, "5");
  // The same switch first; then the tool reads register 0 back to report the profile the chip runs.
  const std::vector<std::string> sent = tool.Trace();
  ASSERT_GE(sent.size(), program.size());
  EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(program.size())),
            program);
  EXPECT_EQ(tool.Chip().ActiveProfile(), 5);
  EXPECT_EQ(r.json["profile"], 5);
  EXPECT_EQ(CmdProfile(*b, "").json["selected"], false);
  tool.backend->Board(0)->ClearTrace();
  EXPECT_EQ(ExitOf([&] { CmdProfile(*b, "8"); }), kExitBadValue);
  EXPECT_TRUE(tool.Trace().empty());
}

class CtlSetup : public ProgramRig {
 protected:
  std::string Path(const std::string& name) { return (std::filesystem::path(dir_) / name).string(); }
  std::string dir_ = [] {
    std::string p = (std::filesystem::temp_directory_path() / "qd4107-ctl-setup-XXXXXX").string();
    return std::string(::mkdtemp(p.data()));
  }();
  ~CtlSetup() override { std::filesystem::remove_all(dir_); }
};

TEST_F(CtlSetup, SavedByTheToolAndLoadedAsTheProgramLoadsIt) {
  Tool source;
  source.Chip().SetActiveValue(3, "01100110011001100110011001100110");
  source.Chip().SetActiveValue(12, "10" + std::string(46, '1'));
  {
    auto b = source.Hold();
    CmdSetupSave(*b, Path("a.stp"));
  }
  ASSERT_TRUE(std::filesystem::exists(Path("a.stp")));
  ValidateSetupFile(Path("a.stp"), DefFilePath());

  LoadSetup(*bd, Path("a.stp"));
  const std::vector<std::string> program = Trace();
  Tool target;
  auto b = target.Hold();
  CmdSetupLoad(*b, ValidateSetupFile(Path("a.stp"), DefFilePath()));
  EXPECT_EQ(Tail(target.Trace(), program.size()), program);
  for (int reg = 0; reg <= 16; ++reg) EXPECT_EQ(target.Chip().ActiveValue(reg), source.Chip().ActiveValue(reg)) << reg;
}

TEST_F(CtlSetup, AFileIsCheckedWholeWithItsLineNumber) {
  Tool source;
  {
    auto b = source.Hold();
    CmdSetupSave(*b, Path("good.stp"));
  }
  std::ifstream in(Path("good.stp"), std::ios::binary);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  struct Case {
    int line;  // 1-based line replaced
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {7, "\"02\",\"0110abc\",\"\"", "line 7: the value \"0110abc\" of DACCTL (0x02) is not 32 binary digits"},
      {8, "\"03\",\"0101\",\"5\"", "line 8: the value \"0101\" of FTW (0x03) is not 32 binary digits"},
      {9, "\"1F\",\"0000\",\"0\"", "line 9: register address 1F is not in the register map"},
      {2, "\"Rev.\",\"1.1\"", "line 2: not a setup file of version 1.0"},
      {static_cast<int>(lines.size()), "\"Reset Pin:\",x", "is not a number"},
  };
  for (const Case& c : cases) {
    std::ofstream out(Path("bad.stp"), std::ios::binary);
    for (size_t i = 0; i < lines.size(); ++i)
      out << (static_cast<int>(i) + 1 == c.line ? c.text + "\r" : lines[i]) << '\n';
    out.close();
    try {
      ValidateSetupFile(Path("bad.stp"), DefFilePath());
      ADD_FAILURE() << c.text << " passed";
    } catch (const OpError& e) {
      EXPECT_EQ(ExitCodeOf(e), kExitBadFile);
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  try {
    ValidateSetupFile(Path("missing.stp"), DefFilePath());
  } catch (const OpError& e) {
    EXPECT_EQ(ExitCodeOf(e), kExitBadFile);
  }
  // A file that cannot be written: the old one stays and the failure is a bad file, not a success.
  auto b = source.Hold();
  EXPECT_EQ(ExitOf([&] { CmdSetupSave(*b, Path("no/such/folder/x.stp")); }), kExitBadFile);
}

}  // namespace
