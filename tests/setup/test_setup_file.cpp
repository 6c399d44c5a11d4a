#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "base/FileText.h"
#include "base/Notifier.h"
#include "chip/modSetupFile.h"
#include "tests/common/SimRig.h"

namespace fs = std::filesystem;

namespace {

// The board settings that live outside the chip, as one comparable value.
struct Settings {
  double extClk;
  std::string m, n;
  double rset;
  bool autoIOUpdate;
  int p0, p1, p2, pwrDwn, reset;
  bool operator==(const Settings&) const = default;
};

Settings SettingsOf(cQD4107EvalBd& bd) {
  return {bd.ExternalClkFreq(), bd.M().ToString(), bd.N().ToString(), bd.DACRset(),
          bd.AutoIOUpdate(),    bd.P0(),           bd.P1(),           bd.P2(),
          bd.PwrDwnCtl(),       bd.Reset()};
}

// Both maps and all settings, to show that something changed nothing.
struct State {
  std::vector<std::string> cur, next;
  Settings settings;
  bool operator==(const State&) const = default;
};

State StateOf(cQD4107EvalBd& bd) {
  return {SimRig::Values(bd.RegMapCur()), SimRig::Values(bd.RegMapNew()), SettingsOf(bd)};
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find("\r\n", pos);
    lines.push_back(text.substr(pos, end - pos));
    pos = end == std::string::npos ? text.size() : end + 2;
  }
  return lines;
}

// Hooks that keep track of the busy window.
struct BusyLog {
  int shown = 0;
  int closed = 0;
  std::vector<std::string> messages;
  std::vector<bool> ioUpdateModes;
  SetupFileHooks Hooks() {
    SetupFileHooks h;
    h.showBusy = [this](const std::string& m) {
      ++shown;
      messages.push_back(m);
    };
    h.closeBusy = [this] { ++closed; };
    h.ioUpdateModeLoaded = [this](bool a) { ioUpdateModes.push_back(a); };
    return h;
  }
};

class SetupFileTest : public ::testing::Test {
 protected:
  SetupFileTest() : scoped_(box_) {
    dir_ = fs::temp_directory_path() / ("qd_setup_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~SetupFileTest() override {
    fs::permissions(dir_, fs::perms::owner_all);
    fs::remove_all(dir_);
  }

  // A state far from the defaults: distinctive registers in both maps and every setting changed.
  static void MakeDistinctive(cQD4107EvalBd& bd) {
    const std::pair<int, std::string> regs[] = {{0, "00010000100000000000100001010011"},
                                                {1, "1001010100101010"},
                                                {2, "11111111111111111111111111111111"},
                                                {4, "0011111111111111"},
                                                {9, "101010101010101010101010101010101010101010101010"}};
    for (const auto& [a, v] : regs) {
      bd.RegMapCur().SetRegValue(a, v);
      bd.RegMapNew().SetRegValue(a, v);
    }
    bd.SetExternalClkFreq(25.125);
    bd.SetM(Decimal::Parse("3"));
    bd.SetN(Decimal::Parse("1000.5"));
    bd.SetDACRset(2460);
    bd.SetAutoIOUpdate(false);
    bd.SetP0(1);
    bd.SetP2(1);
    bd.SetPwrDwnCtl(1);
  }

  fs::path dir_;
  RecordingNotifier box_;
  ScopedNotifier scoped_;
  BusyLog busy_;
};

TEST_F(SetupFileTest, OfflineSaveAndLoadRestoresMapsAndSettings) {
  SimRig rig(0);
  cQD4107EvalBd& bd = *rig.board;
  MakeDistinctive(bd);
  const State saved = StateOf(bd);
  const fs::path file = dir_ / "a.stp";
  ASSERT_TRUE(SaveSetup(*rig.board, file.string(), busy_.Hooks()));

  const auto lines = Lines(ReadFile(file));
  ASSERT_EQ(lines.size(), 4u + 17u + 1u + 1u + 10u);
  EXPECT_EQ(lines[0], "\"QD4107 Setup File\"");
  EXPECT_EQ(lines[1], "\"Rev.\",\"1.0\"");
  EXPECT_EQ(lines[6], "\"02\",\"11111111111111111111111111111111\",\"FFFFFFFF\"");
  EXPECT_EQ(lines[4 + 16], "\"10\",\"000000000000000000000000000000000000000000000000\",\"000000000000\"");
  EXPECT_EQ(lines[21], "\"\",\"\",\"\"");
  EXPECT_EQ(lines[24], "\"MVal:\",3");
  EXPECT_EQ(lines[27], "\"Auto Update:\",#FALSE#");

  bd.RegMapCur().Reset();
  bd.RegMapNew().Reset();
  bd.SetExternalClkFreq(250);
  bd.SetM(1);
  bd.SetN(250);
  bd.SetDACRset(4620);
  bd.SetAutoIOUpdate(true);
  for (int port = 0; port < 2; ++port) bd.SetPortBuffVal(port, 0);
  ASSERT_NE(StateOf(bd), saved);

  EXPECT_TRUE(LoadSetup(*rig.board, file.string(), busy_.Hooks()));
  EXPECT_EQ(StateOf(bd), saved);
  EXPECT_TRUE(box_.boxes.empty());
  EXPECT_EQ(busy_.messages, (std::vector<std::string>{"Saving Setup", "Loading Setup"}));
  EXPECT_EQ(busy_.closed, 2);
  EXPECT_EQ(busy_.ioUpdateModes, std::vector<bool>{false});
}

// The register writes and I/O update pulses seen on the wire, as tokens: "W<addr>" a serial register write,
// "U" port A sent with I/O update high, "A" port A sent with it low, "D" port D sent.
std::vector<std::string> WireTokens(const SimTrace& trace) {
  std::vector<std::string> tokens;
  for (const auto& t : trace) {
    if (t.in || !t.ok || t.bytes.empty()) continue;
    if (t.pipe == 3 && t.bytes.size() > 8) {
      int instruction = 0;
      for (int i = 0; i < 8; ++i) instruction = instruction * 2 + (t.bytes[i] & 1);
      if ((instruction & 0x80) == 0) tokens.push_back("W" + std::to_string(instruction & 0x1F));
    } else if (t.pipe == 0 && t.bytes[0] == 1 && t.bytes.size() > 1) {
      tokens.push_back((t.bytes[1] & 0x08) ? "U" : "A");
    } else if (t.pipe == 0 && t.bytes[0] == 12) {
      tokens.push_back("D");
    }
  }
  return tokens;
}

std::string SetupText(const std::vector<std::string>& registerLines, const std::string& autoUpdate = "#TRUE#") {
  std::string t =
      "\"QD4107 Setup File\"\r\n\"Rev.\",\"1.0\"\r\n\"\"\r\n\"Addr(Hex)\",\"Value(Bin)\",\"Value(Hex)\"\r\n";
  for (const auto& l : registerLines) t += l + "\r\n";
  t += "\"\",\"\",\"\"\r\n\"Other Settings...\"\r\n\"External Clock:\",25\r\n\"MVal:\",1\r\n\"NVal:\",250\r\n"
       "\"DAC Rset Value:\",4620\r\n\"Auto Update:\"," +
       autoUpdate +
       "\r\n\"PS0 Pin:\",0\r\n\"PS1 Pin:\",0\r\n\"PS2 Pin:\",0\r\n\"Power Down Pin:\",0\r\n\"Reset Pin:\",0\r\n";
  return t;
}

TEST_F(SetupFileTest, ConnectedLoadWritesClockRegisterFirstAndPulsesAfterRegisterZero) {
  SimRig rig(1);
  const fs::path file = dir_ / "b.stp";
  WriteFile(file,
            SetupText({"\"02\",\"00000000000000000000001000000000\",\"00000200\"",
                       "\"00\",\"00000000000000000000000000000010\",\"00000002\"",
                       "\"01\",\"0001010000000000\",\"1400\"", "\"03\",\"01100110011001100110011001100110\",\"\""}));
  ASSERT_TRUE(LoadSetup(*rig.board, file.string()));

  EXPECT_EQ(WireTokens(rig.backend->Trace()),
            (std::vector<std::string>{"W1", "U", "A", "W2", "W0", "U", "A", "W1", "W3", "U", "A", "A", "D"}));
  EXPECT_EQ(rig.Chip().ActiveValue(2), "00000000000000000000001000000000");
  EXPECT_EQ(rig.Chip().ActiveValue(3), "01100110011001100110011001100110");
  std::string cur;
  rig.board->RegMapCur().GetRegValue(3, cur);
  EXPECT_EQ(cur, "01100110011001100110011001100110");
  EXPECT_EQ(rig.board->ExternalClkFreq(), 25.0);
  EXPECT_TRUE(box_.boxes.empty());
}

// A file with only some register lines changes only those registers; "Auto Update:" #FALSE# means manual mode.
TEST_F(SetupFileTest, PartialFileWithAutoUpdateFalse) {
  SimRig rig(0);
  const fs::path file = dir_ / "c.stp";
  WriteFile(file, SetupText({"\"03\",\"00000000000000000000000000000111\",\"00000007\""}, "#FALSE#"));
  auto expected = SimRig::Values(rig.board->RegMapNew());
  expected[3] = "00000000000000000000000000000111";
  ASSERT_TRUE(rig.board->AutoIOUpdate());
  ASSERT_TRUE(LoadSetup(*rig.board, file.string(), busy_.Hooks()));
  EXPECT_EQ(SimRig::Values(rig.board->RegMapNew()), expected);
  EXPECT_EQ(SimRig::Values(rig.board->RegMapCur()), expected);
  EXPECT_FALSE(rig.board->AutoIOUpdate());
  EXPECT_EQ(busy_.ioUpdateModes, std::vector<bool>{false});
}

// Files that are not version 1.0 setup files are refused without a word.
TEST_F(SetupFileTest, WrongHeaderChangesNothingSilently) {
  SimRig rig(1);
  const std::string good = SetupText({"\"00\",\"11111111111111111111111111111111\",\"FFFFFFFF\""});
  const std::pair<std::string, std::string> cases[] = {
      {"version 1.1", "\"QD4107 Setup File\"\r\n\"Rev.\",\"1.1\"\r\n" + good.substr(good.find("\"\"\r\n"))},
      {"other title", "\"QD4107 Setup Files\"" + good.substr(good.find("\r\n"))},
      {"empty file", ""},
  };
  const State before = StateOf(*rig.board);
  for (const auto& [name, text] : cases) {
    rig.backend->ClearTrace();
    const fs::path file = dir_ / "h.stp";
    WriteFile(file, text);
    busy_ = {};
    EXPECT_FALSE(LoadSetup(*rig.board, file.string(), busy_.Hooks())) << name;
    EXPECT_EQ(StateOf(*rig.board), before) << name;
    EXPECT_TRUE(WireTokens(rig.backend->Trace()).empty()) << name;
    EXPECT_EQ(busy_.shown, 1) << name;
    EXPECT_EQ(busy_.closed, 1) << name;
  }
  EXPECT_TRUE(box_.boxes.empty());
}

// A file cut off after any line, or in the middle of one, changes nothing; past the header it says so.
TEST_F(SetupFileTest, TruncatedFileChangesNothing) {
  SimRig rig(0);
  MakeDistinctive(*rig.board);
  const fs::path full = dir_ / "full.stp";
  ASSERT_TRUE(SaveSetup(*rig.board, full.string()));
  rig.board->RegMapCur().Reset();
  rig.board->RegMapNew().Reset();
  rig.board->SetExternalClkFreq(100);
  const State before = StateOf(*rig.board);

  const std::string text = ReadFile(full);
  const auto lines = Lines(text);
  for (size_t keep = 0; keep < lines.size(); ++keep) {
    std::string head;
    for (size_t i = 0; i < keep; ++i) head += lines[i] + "\r\n";
    for (const bool midLine : {false, true}) {
      const std::string cut = midLine ? head + lines[keep].substr(0, lines[keep].size() / 2) : head;
      const fs::path file = dir_ / "cut.stp";
      WriteFile(file, cut);
      box_.Clear();
      busy_ = {};
      EXPECT_FALSE(LoadSetup(*rig.board, file.string(), busy_.Hooks())) << "line " << keep + 1 << ": " << cut.size();
      EXPECT_EQ(StateOf(*rig.board), before) << "line " << keep + 1;
      EXPECT_EQ(busy_.closed, 1);
      if (keep < 2) {
        EXPECT_TRUE(box_.boxes.empty()) << "line " << keep + 1;
      } else {
        ASSERT_EQ(box_.boxes.size(), 1u) << "line " << keep + 1;
        // A line whose content is ignored may lose its end unnoticed; the next one is then missing.
        const bool named =
            box_.boxes[0].text.find("Line " + std::to_string(keep + 1) + ":") != std::string::npos ||
            (midLine && box_.boxes[0].text.find("Line " + std::to_string(keep + 2) + ":") != std::string::npos);
        EXPECT_TRUE(named) << box_.boxes[0].text;
      }
    }
  }
}

// Values that cannot be read: one message naming the line, nothing changed.
TEST_F(SetupFileTest, MalformedValueNamesItsLine) {
  SimRig rig(0);
  const std::string base = SetupText({"\"00\",\"00000000000000000000000000000011\",\"00000003\""});
  struct Case {
    const char* name;
    std::string from, to;
    int line;
  } cases[] = {
      {"address not hex", "\"00\",", "\"0G\",", 5},
      {"register line ends early", "\"00\",\"00000000000000000000000000000011\",\"00000003\"", "\"00\"", 5},
      {"clock not a number", "\"External Clock:\",25", "\"External Clock:\",25MHz", 8},
      {"clock far below any oscillator", "\"External Clock:\",25", "\"External Clock:\",1e-40", 8},
      {"clock far above the chip's", "\"External Clock:\",25", "\"External Clock:\",2e19", 8},
      {"modulus not a number", "\"NVal:\",250", "\"NVal:\",", 10},
      {"boolean not a boolean", "#TRUE#", "yes", 12},
      {"pin not a number", "\"PS1 Pin:\",0", "\"PS1 Pin:\",#FALSE#", 14},
      {"pin beyond any whole number the program holds", "\"PS1 Pin:\",0", "\"PS1 Pin:\",3000000000", 14},
      {"pin neither 0 nor 1", "\"Power Down Pin:\",0", "\"Power Down Pin:\",2", 16},
      {"settings line missing", "\"Reset Pin:\",0\r\n", "", 17},
      {"register value not binary", "\"00000000000000000000000000000011\"", "\"0110abc\"", 5},
      {"register value of another width", "\"00000000000000000000000000000011\"", "\"00000011\"", 5},
      {"register value holding a quote", "\"00000000000000000000000000000011\"", "0000000000000000000000000000001\"1",
       5},
      {"register value empty", "\"00000000000000000000000000000011\"", "\"\"", 5},
  };
  const State before = StateOf(*rig.board);
  for (const auto& c : cases) {
    std::string text = base;
    text.replace(text.find(c.from), c.from.size(), c.to);
    const fs::path file = dir_ / "m.stp";
    WriteFile(file, text);
    box_.Clear();
    EXPECT_FALSE(LoadSetup(*rig.board, file.string())) << c.name;
    EXPECT_EQ(StateOf(*rig.board), before) << c.name;
    ASSERT_EQ(box_.boxes.size(), 1u) << c.name;
    EXPECT_NE(box_.boxes[0].text.find("Line " + std::to_string(c.line) + ":"), std::string::npos)
        << c.name << ": " << box_.boxes[0].text;
    EXPECT_EQ(box_.boxes[0].icon, MsgIcon::Warning);
  }
}

TEST_F(SetupFileTest, SaveIntoUnwritableFolderKeepsOldFile) {
  SimRig rig(0);
  const fs::path file = dir_ / "old.stp";
  WriteFile(file, "the user's old setup");
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  const bool canStillWrite = ::access(dir_.c_str(), W_OK) == 0;  // the super-user writes anywhere
  if (canStillWrite) GTEST_SKIP() << "folder permissions do not bind this user";
  EXPECT_FALSE(SaveSetup(*rig.board, file.string(), busy_.Hooks()));
  EXPECT_EQ(ReadFile(file), "the user's old setup");
  ASSERT_EQ(box_.boxes.size(), 1u);
  EXPECT_NE(box_.boxes[0].text.find(file.string()), std::string::npos);
  EXPECT_EQ(busy_.closed, 1);
}

// A disk that fills up in the middle of the file (here a file size limit, which binds every user).
TEST_F(SetupFileTest, SaveRunningOutOfSpaceKeepsOldFile) {
  SimRig rig(0);
  const fs::path file = dir_ / "old.stp";
  WriteFile(file, "the user's old setup");
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 200;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool ok = SaveSetup(*rig.board, file.string(), busy_.Hooks());
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(ok);
  EXPECT_EQ(ReadFile(file), "the user's old setup");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  ASSERT_EQ(box_.boxes.size(), 1u);
  EXPECT_NE(box_.boxes[0].text.find(file.string()), std::string::npos);
  EXPECT_EQ(busy_.closed, 1);
}

// A save that fails half-way (here the chip stops answering) leaves the old file as it was, and no stray file.
TEST_F(SetupFileTest, SaveFailingHalfWayKeepsOldFile) {
  SimRig rig(1);
  const fs::path file = dir_ / "old.stp";
  WriteFile(file, "the user's old setup");
  rig.backend->Faults().FailNextOnPipe(5);
  EXPECT_FALSE(SaveSetup(*rig.board, file.string(), busy_.Hooks()));
  EXPECT_EQ(ReadFile(file), "the user's old setup");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  ASSERT_FALSE(box_.boxes.empty());
  EXPECT_NE(box_.boxes.back().text.find(file.string()), std::string::npos);
  EXPECT_EQ(busy_.closed, 1);
}

TEST_F(SetupFileTest, ConnectedSaveStoresWhatTheChipHolds) {
  SimRig rig(1);
  rig.Chip().SetActiveValue(3, "00000000000000000000000000101010");
  const fs::path file = dir_ / "chip.stp";
  ASSERT_TRUE(SaveSetup(*rig.board, file.string()));
  const auto lines = Lines(ReadFile(file));
  ASSERT_GT(lines.size(), 7u);
  EXPECT_EQ(lines[7], "\"03\",\"00000000000000000000000000101010\",\"0000002A\"");
  std::string cur;
  rig.board->RegMapCur().GetRegValue(3, cur);
  EXPECT_EQ(cur, "00000000000000000000000000101010");
}

// Saving with a board reads the chip, but the user's pending edits stay pending: RegMapNew keeps them, so the windows
// still show them and LOAD still sends them. Registers without an edit follow the chip in both maps.
TEST_F(SetupFileTest, ConnectedSaveKeepsPendingEdits) {
  SimRig rig(1);
  const std::string chip3 = "00000000000000000000000000101010";
  const std::string chip2 = "00000000000000000000000111111111";
  rig.Chip().SetActiveValue(3, chip3);
  rig.Chip().SetActiveValue(2, chip2);
  const std::string edit3 = "01100110011001100110011001100110";  // 100 MHz typed, not loaded
  const std::string edit4 = "0010000000000000";                  // 180 degrees typed, not loaded
  rig.board->RegMapNew().SetRegValue(3, edit3);
  rig.board->RegMapNew().SetRegValue(4, edit4);
  const std::string cur4 = rig.CurReg(4);

  ASSERT_TRUE(SaveSetup(*rig.board, (dir_ / "pending.stp").string()));
  const auto lines = Lines(ReadFile(dir_ / "pending.stp"));
  ASSERT_GT(lines.size(), 8u);
  EXPECT_EQ(lines[7], "\"03\",\"" + chip3 + "\",\"0000002A\"");  // the file holds the chip
  EXPECT_EQ(rig.NewReg(3), edit3);
  EXPECT_EQ(rig.CurReg(3), chip3);
  EXPECT_EQ(rig.NewReg(4), edit4);
  EXPECT_EQ(rig.CurReg(4), cur4);
  EXPECT_EQ(rig.NewReg(2), chip2);  // no edit there: both maps follow the chip
  EXPECT_EQ(rig.CurReg(2), chip2);

  ASSERT_TRUE(rig.board->SerialLoad(3, rig.NewReg(3)));
  rig.board->PulseIOUpdate();
  EXPECT_EQ(rig.Chip().ActiveValue(3), edit3);
}

// Every value the program can hold is written so that it loads back as it was; what no file line can carry is
// refused at saving, with a message, and the old file stays.
TEST_F(SetupFileTest, SavedValuesLoadBackAndUnwritableOnesAreRefused) {
  SimRig rig(0);
  cQD4107EvalBd& bd = *rig.board;
  const fs::path file = dir_ / "n.stp";
  struct Case {
    const char* name;
    std::function<void()> set;
    bool writable;
  } cases[] = {
      {"largest external clock", [&] { bd.SetExternalClkFreq(250); }, true},
      {"smallest external clock", [&] { bd.SetExternalClkFreq(0.000001); }, true},
      {"sum that needs 17 digits", [&] { bd.SetExternalClkFreq(0.1 + 0.2); }, true},
      {"smallest resistor", [&] { bd.SetDACRset(std::numeric_limits<double>::denorm_min()); }, true},
      {"widest modulus", [&] { bd.SetN(Decimal::Parse("79228162514264337593543950335")); }, true},
      {"clock not a number", [&] { bd.SetExternalClkFreq(std::nan("")); }, false},
      {"clock beyond any oscillator", [&] { bd.SetExternalClkFreq(DBL_MAX); }, false},
      {"clock of negative zero", [&] { bd.SetExternalClkFreq(-0.0); }, false},
      {"infinite resistor", [&] { bd.SetDACRset(INFINITY); }, false},
      {"register value holding a quote", [&] { bd.RegMapCur().SetRegValue(3, std::string(31, '0') + "\""); }, false},
      {"register value of another width", [&] { bd.RegMapCur().SetRegValue(4, "0101"); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bd.RegMapCur().Reset();
    bd.RegMapNew().Reset();
    bd.SetExternalClkFreq(250);
    bd.SetDACRset(4620);
    bd.SetN(250);
    c.set();
    const State saved = StateOf(bd);
    WriteFile(file, "the user's old setup");
    box_.Clear();
    ASSERT_EQ(SaveSetup(*rig.board, file.string()), c.writable);
    if (!c.writable) {
      ASSERT_EQ(box_.boxes.size(), 1u);
      EXPECT_EQ(ReadFile(file), "the user's old setup");
      continue;
    }
    bd.SetExternalClkFreq(1);
    bd.SetDACRset(1);
    bd.SetN(1);
    ASSERT_TRUE(LoadSetup(*rig.board, file.string()));
    EXPECT_EQ(StateOf(bd), saved);
    EXPECT_TRUE(box_.boxes.empty());
  }
}

// File > Save writes through a link into its target and keeps the target's mode; what is no regular file, or is
// read-only, is refused with a message and left as it was.
TEST_F(SetupFileTest, SaveFollowsLinksKeepsTheModeAndRefusesWhatIsNoWritableFile) {
  SimRig rig(0);
  const fs::path target = dir_ / "target.stp", link = dir_ / "link.stp", fifo = dir_ / "fifo", sub = dir_ / "sub",
                 readOnly = dir_ / "ro.stp", dangling = dir_ / "new-link.stp";
  WriteFile(target, "old");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink("target.stp", link);
  fs::create_symlink("made-by-save.stp", dangling);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(sub);
  WriteFile(readOnly, "keep");
  fs::permissions(readOnly, fs::perms::owner_read);

  ASSERT_TRUE(SaveSetup(*rig.board, link.string()));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(target).rfind("\"QD4107 Setup File\"", 0), 0u);
  EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(SaveSetup(*rig.board, dangling.string()));
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_TRUE(fs::is_regular_file(dir_ / "made-by-save.stp"));
  ASSERT_TRUE(box_.boxes.empty());

  const std::pair<fs::path, const char*> refused[] = {
      {fifo, "It is a FIFO"}, {sub, "It is a directory"}, {readOnly, "read-only"}};
  for (const auto& [path, said] : refused) {
    box_.Clear();
    EXPECT_FALSE(SaveSetup(*rig.board, path.string())) << path;
    ASSERT_EQ(box_.boxes.size(), 1u) << path;
    EXPECT_NE(box_.boxes[0].text.find(said), std::string::npos) << box_.boxes[0].text;
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_directory(sub));
  EXPECT_EQ(ReadFile(readOnly), "keep");
  EXPECT_EQ(fs::status(readOnly).permissions(), fs::perms::owner_read);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 7);  // no stray temporary file
}

// What is no setup file says what it is: a directory, a stream without end (refused at 1 MiB, naming the line).
// A hex column that disagrees with its binary one loads the binary value and says so, naming the line.
TEST_F(SetupFileTest, LoadSaysWhatIsNoSetupFileAndWarnsOfDisagreeingColumns) {
  SimRig rig(0);
  const State before = StateOf(*rig.board);
  const std::pair<std::string, std::string> refused[] = {
      {dir_.string(), "It is a directory, not a setup file."},
      {"/dev/zero", "Line 1: The file goes on past 1 MiB"},
  };
  for (const auto& [path, said] : refused) {
    box_.Clear();
    EXPECT_FALSE(LoadSetup(*rig.board, path));
    ASSERT_EQ(box_.boxes.size(), 1u) << path;
    EXPECT_NE(box_.boxes[0].text.find(said), std::string::npos) << box_.boxes[0].text;
  }
  // Many lines long, then past the bound: the line reached is named.
  std::string huge = SetupText({});
  while (huge.size() <= kMaxTextFileBytes) huge += "\"\"\r\n";
  WriteFile(dir_ / "huge.stp", huge);
  box_.Clear();
  EXPECT_FALSE(LoadSetup(*rig.board, (dir_ / "huge.stp").string()));
  ASSERT_EQ(box_.boxes.size(), 1u);
  const auto reached = 1 + std::count(huge.begin(), huge.begin() + kMaxTextFileBytes + 1, '\n');
  EXPECT_NE(box_.boxes[0].text.find("Line " + std::to_string(reached) + ":"), std::string::npos) << box_.boxes[0].text;
  EXPECT_EQ(StateOf(*rig.board), before);

  const fs::path file = dir_ / "w.stp";
  WriteFile(file,
            SetupText({"\"03\",\"00000000000000000000000000000111\",\"00000007\"",
                       "\"04\",\"0000000000000101\",\"0006\"", "\"05\",\"00000000000000000000000000000001\",\"1\""}));
  box_.Clear();
  ASSERT_TRUE(LoadSetup(*rig.board, file.string()));
  EXPECT_EQ(SimRig::Values(rig.board->RegMapCur())[4], "0000000000000101");
  ASSERT_EQ(box_.boxes.size(), 1u);  // line 6 only: a hex column without its leading zeros agrees
  EXPECT_NE(box_.boxes[0].text.find("Line 6: the binary value \"0000000000000101\" and the hex value \"0006\""),
            std::string::npos)
      << box_.boxes[0].text;
  EXPECT_EQ(box_.boxes[0].text.find("Line 7"), std::string::npos);
}

// A connected load whose register write does not reach the chip says so and which register; that register keeps
// the chip's value in RegMapCur and the file's value pending in RegMapNew, the others are loaded.
TEST_F(SetupFileTest, ConnectedLoadWithAFailedWriteSaysSoAndKeepsThatRegisterPending) {
  SimRig rig(1);
  const std::string reg3 = "01100110011001100110011001100110";
  const std::string reg4 = "0000000000101010";
  const fs::path file = dir_ / "w.stp";
  WriteFile(file, SetupText({"\"03\",\"" + reg3 + "\",\"\"", "\"04\",\"" + reg4 + "\",\"\""}));
  rig.backend->Faults().FailNextOnPipe(3);  // the first register write
  EXPECT_FALSE(LoadSetup(*rig.board, file.string()));
  ASSERT_EQ(box_.boxes.size(), 1u);
  EXPECT_NE(box_.boxes[0].text.find(": 03."), std::string::npos) << box_.boxes[0].text;
  EXPECT_NE(box_.boxes[0].text.find("mix"), std::string::npos) << box_.boxes[0].text;
  EXPECT_EQ(rig.CurReg(3), std::string(32, '0'));
  EXPECT_EQ(rig.Chip().ActiveValue(3), std::string(32, '0'));
  EXPECT_EQ(rig.NewReg(3), reg3);
  EXPECT_EQ(rig.CurReg(4), reg4);
  EXPECT_EQ(rig.Chip().ActiveValue(4), reg4);

  // Every transfer failing: nothing reaches the chip, everything stays pending, and the user hears it.
  rig.board->RegMapNew().Reset();
  const auto cur = SimRig::Values(rig.board->RegMapCur());
  for (int n = 1; n < 200; ++n) rig.backend->Faults().FailNth(n);
  box_.Clear();
  EXPECT_FALSE(LoadSetup(*rig.board, file.string()));
  rig.backend->Faults().Clear();
  ASSERT_EQ(box_.boxes.size(), 1u);
  EXPECT_NE(box_.boxes[0].text.find(": 03, 04."), std::string::npos) << box_.boxes[0].text;
  EXPECT_NE(box_.boxes[0].text.find("I/O update"), std::string::npos);
  EXPECT_NE(box_.boxes[0].text.find("pins"), std::string::npos);
  EXPECT_EQ(SimRig::Values(rig.board->RegMapCur()), cur);
  EXPECT_EQ(rig.NewReg(3), reg3);
  EXPECT_EQ(rig.NewReg(4), reg4);
}

// A file that turns on least-significant-bit-first order, whose I/O update after register 0 is lost: the chip
// still reads most significant bit first, and the registers after it are sent so. The final pulse then makes the
// chip take all of them, as the file has them.
TEST_F(SetupFileTest, ConnectedLoadWhosePulseAfterRegisterZeroIsLostKeepsTheChipsBitOrder) {
  SimRig rig(1);
  const std::string reg0 = "00000000100000000000000000000000";  // bit 23: least significant bit first
  const std::string reg3 = "10110011100011110000111110000001";
  const fs::path file = dir_ / "lsb.stp";
  WriteFile(file, SetupText({"\"00\",\"" + reg0 + "\",\"\"", "\"03\",\"" + reg3 + "\",\"\""}));
  // Serial clock line, register 0, then the pulse's rising edge.
  rig.backend->Faults().FailNth(3);
  EXPECT_FALSE(LoadSetup(*rig.board, file.string()));
  const SimTransfer& lost = rig.backend->Trace().at(2);
  ASSERT_FALSE(lost.ok);
  ASSERT_EQ(lost.bytes, (std::vector<uint8_t>{1, 0x0A}));
  EXPECT_TRUE(rig.Chip().LsbFirst());
  EXPECT_EQ(rig.Chip().ActiveValue(3), reg3);
  EXPECT_EQ(rig.CurReg(3), reg3);
  EXPECT_EQ(rig.CurReg(0), reg0);
  EXPECT_TRUE(rig.board->SPI_LSB_First());
  ASSERT_EQ(box_.boxes.size(), 1u);
  EXPECT_NE(box_.boxes[0].text.find("I/O update"), std::string::npos);
}

}  // namespace
