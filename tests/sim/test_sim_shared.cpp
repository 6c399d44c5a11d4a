// Simulated boards shared between processes through a state file: what one process does to a board, the next
// visit of any other process sees, with nothing lost when several work at once.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "board/BoardStartup.h"
#include "board/cQD4107EvalBd.h"
#include "sim/SharedSimUsbBackend.h"
#include "tests/common/SimRig.h"
#include "tests/common/TempRuntimeDir.h"
#include "usb/InstanceSocket.h"
#include "usb/clsEZUSB.h"

namespace {

std::string Saved(const SimUsbBackend& boards) {
  std::ostringstream out;
  boards.SaveBoards(out);
  return out.str();
}

std::unique_ptr<SharedSimUsbBackend> Attach(const std::string& options, const std::string& path = {}) {
  SimBoardOptions o;
  EXPECT_FALSE(ParseSimBoardOptions(options, o).has_value()) << options;
  std::string error;
  auto b = SharedSimUsbBackend::Attach(o, DefFilePath(), path, error);
  EXPECT_NE(b, nullptr) << error;
  return b;
}

// One process's view: the USB object and the board object over its own attachment.
struct Host {
  explicit Host(UsbBackend& backend) : usb(backend), board(usb, DefFilePath()) {
    usb.SetProductID(SimBoard::kDefaultProductId);
    usb.GetDevices();
  }
  clsEZUSB usb;
  cQD4107EvalBd board;
};

TEST(SimState, EverythingABoardHoldsSurvivesTheTextMidTransfer) {
  auto a = SimUsbBackend::WithBoards(2, DefFilePath());
  a->SetFirmwareVersion(1, 0, 3);
  a->SetHostID(1, 0xFEDCBA98u);
  a->RemoveBoard(0);
  a->AddBoard(4).Chip().SetExternalClkFreq(25.000000001);
  SimBoard& b = *a->Board(1);
  b.SetPortValue(SimBoard::Port::D, 1);  // serial port
  b.SetPortValue(SimBoard::Port::A, 0);  // chip selected
  const uint8_t write3[] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1};
  ASSERT_TRUE(b.HostWrite(3, write3, sizeof write3));  // register 3 half written: the decoder is mid-frame
  const uint8_t ask[] = {0};
  ASSERT_TRUE(b.HostWrite(0, ask, 1));  // the version answer waits on pipe 1

  const std::string text = Saved(*a);
  SimUsbBackend copy;
  std::istringstream in(text);
  ASSERT_TRUE(copy.LoadBoards(in));
  EXPECT_EQ(Saved(copy), text);
  EXPECT_EQ(copy.Board(0), nullptr);
  EXPECT_EQ(copy.HostID(1), 0xFEDCBA98u);
  EXPECT_DOUBLE_EQ(copy.Board(4)->Chip().ExternalClkFreq(), 25.000000001);
  uint8_t answer[2] = {};
  uint32_t length = 2;
  ASSERT_TRUE(copy.Board(1)->HostRead(1, answer, length));
  EXPECT_EQ(answer[1], 3);
  // The rest of the frame completes the register in the copy.
  std::vector<uint8_t> rest(29, 1);
  ASSERT_TRUE(copy.Board(1)->HostWrite(3, rest.data(), 29));
  EXPECT_EQ(copy.Board(1)->Chip().BufferedValue(3), "101" + std::string(29, '1'));

  // A text this version does not know changes nothing.
  const std::string copyState = Saved(copy);
  for (const std::string& bad :
       std::vector<std::string>{"", "qd4107-simboards 2\nend\n", text.substr(0, text.size() / 2),
                                "qd4107-simboards 1\nslot 3 board x\nend\n"}) {
    std::istringstream badIn(bad);
    EXPECT_FALSE(copy.LoadBoards(badIn)) << bad;
    EXPECT_TRUE(Saved(copy) == copyState) << bad;
  }
}

// States the serial decoder never reaches, and a chip with two registers at one address, are refused: loaded, they
// would shift by a whole word or grow an instruction past its byte (and the next load would drop every board).
TEST(SimState, ImpossibleDecoderStatesAndDuplicateAddressesAreRefused) {
  auto boards = SimUsbBackend::WithBoards(1, DefFilePath());
  const std::string text = Saved(*boards);
  const std::string idle = "\nserial 0 0 0 -1 -";
  ASSERT_NE(text.find(idle), std::string::npos) << text;
  const std::string reg0 = "\nreg 0 ", reg1 = "\nreg 1 ";
  ASSERT_NE(text.find(reg1), std::string::npos);
  struct Case {
    std::string from, to;
    bool loads;
  };
  const Case cases[] = {
      {idle, "\nserial 0 3 5 -1 -", true},    // three bits of an instruction clocked in
      {idle, "\nserial 0 7 127 -1 -", true},  // one bit short of a whole instruction
      {idle, "\nserial 0 8 0 -1 -", false},   // a whole instruction is decoded at once, never kept
      {idle, "\nserial 0 40 0 -1 -", false}, {idle, "\nserial 0 3 9 -1 -", false},  // more than three bits' worth
      {idle, "\nserial 0 2 1 0 -", false},  // a register chosen before the instruction is complete
      {idle, "\nserial 0 2 1 -1 01", false}, {reg1, reg0, false},
  };
  for (const Case& c : cases) {
    std::string edited = text;
    edited.replace(edited.find(c.from), c.from.size(), c.to);
    SimUsbBackend copy;
    std::istringstream in(edited);
    EXPECT_EQ(copy.LoadBoards(in), c.loads) << c.to;
  }
}

// The chip's I/O update count stops at the largest the state file holds: one more would leave a file that no
// process could load.
TEST(SimState, TheIOUpdateCountStaysLoadable) {
  auto boards = SimUsbBackend::WithBoards(1, DefFilePath());
  std::string text = Saved(*boards);
  const size_t pins = text.find("\npins ");
  ASSERT_NE(pins, std::string::npos);
  const size_t lineEnd = text.find('\n', pins + 1);
  const size_t count = text.rfind(' ', lineEnd) + 1;
  text.replace(count, lineEnd - count, "2147483647");
  SimUsbBackend copy;
  std::istringstream in(text);
  ASSERT_TRUE(copy.LoadBoards(in));
  copy.Board(0)->Chip().SetIOUpdateLine(false);
  copy.Board(0)->Chip().SetIOUpdateLine(true);
  SimUsbBackend again;
  std::istringstream savedIn(Saved(copy));
  EXPECT_TRUE(again.LoadBoards(savedIn));
}

TEST(SimBoardOptionsText, CountAndReferenceClock) {
  struct Case {
    std::string text;
    bool ok;
    int count;
    std::optional<double> ref;
  };
  const Case cases[] = {
      {"", true, 1, {}},
      {"3", true, 3, {}},
      {"refclk=25", true, 1, 25.0},
      {" 2 , REFCLK = 100.5", true, 2, 100.5},
      {"0", true, 0, {}},
      {"10", false, 0, {}},
      {"REFCLK=0", false, 0, {}},
      {"REFCLK=1e-40", false, 0, {}},  // far below any oscillator: every conversion would divide by ~0
      {"REFCLK=2e19", false, 0, {}},
      {"REFCLK=250", true, 1, 250.0},
      {"REFCLK=abc", false, 0, {}},
      {"REFCLK=", false, 0, {}},
      {"fast", false, 0, {}},
      {"-1", false, 0, {}},
  };
  for (const Case& c : cases) {
    SimBoardOptions o;
    o.count = 7;
    const auto error = ParseSimBoardOptions(c.text, o);
    EXPECT_EQ(!error.has_value(), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(o.count, 7) << c.text;  // untouched
      if (c.text.find("REFCLK") != std::string::npos) {
        EXPECT_NE(error->find("0.000001 to 250 MHz"), std::string::npos) << *error;
      }
      continue;
    }
    EXPECT_EQ(o.count, c.count) << c.text;
    EXPECT_EQ(o.refClkMHz, c.ref) << c.text;
  }
}

TEST(SharedSim, TwoProcessesSeeOneAnothersWritesAndOwners) {
  TempRuntimeDir run;
  auto first = Attach("2");
  auto second = Attach("1");  // attaching with fewer boards takes none away
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->StatePath(), run.StatePath());
  Host a(*first);
  Host b(*second);
  ASSERT_EQ(a.usb.DeviceCount(), 2);
  ASSERT_EQ(b.usb.DeviceCount(), 2);

  // Both run: each listens under its identity, as every front end that holds a board does.
  InstanceListener runningA(111, "QD4107Ev"), runningB(222, "qd4107ctl");
  ASSERT_EQ(ClaimFirstFreeBoard(a.usb, 111), ClaimOutcome::Claimed);
  ASSERT_EQ(ClaimFirstFreeBoard(b.usb, 222), ClaimOutcome::Claimed);
  EXPECT_EQ(a.usb.DriverName(), "Ezssp-0");
  EXPECT_EQ(b.usb.DriverName(), "Ezssp-1");  // the first one is taken by the other process
  EXPECT_EQ(OwnerText(b.usb, 0, "1.0", 222), "111 (QD4107Ev)");

  // Process a writes a register of its board; process b, pointed at the same board, reads it back.
  BringUpBoardLines(a.board);
  const std::string value = "01100110011001100110011001100110";
  ASSERT_TRUE(a.board.SerialLoad(3, value));
  a.board.PulseIOUpdate();
  ASSERT_EQ(b.usb.SelectDevice(0, 222u), 1);  // b takes board 0 over, as the selection dialog would
  std::string read;
  ASSERT_TRUE(b.board.SerialRead(3, read));
  EXPECT_EQ(read, value);
  uint32_t owner = 0;
  EXPECT_EQ(a.usb.GetHostID(0, owner), 1);
  EXPECT_EQ(owner, 222u);
  // Each process keeps its own trace.
  EXPECT_FALSE(first->Local().Trace().empty());
  EXPECT_FALSE(second->Local().Trace().empty());
}

TEST(SharedSim, AttachGrowsKeepsAndFitsTheReferenceClock) {
  TempRuntimeDir run;
  {
    auto one = Attach("1");
    ASSERT_TRUE(one->Modify([](SimUsbBackend& boards) { boards.SetHostID(0, 42); }));
  }
  auto three = Attach("3,refclk=25");
  SimUsbBackend& boards = three->Local();
  for (int slot = 0; slot < 3; ++slot) {
    ASSERT_NE(boards.Board(slot), nullptr) << slot;
    EXPECT_EQ(boards.Board(slot)->Chip().ExternalClkFreq(), 25.0) << slot;
  }
  EXPECT_EQ(boards.Board(3), nullptr);
  EXPECT_EQ(boards.HostID(0), 42u);  // the board that was there kept its owner
  auto plain = Attach("");
  EXPECT_EQ(plain->Local().Board(2)->Chip().ExternalClkFreq(), 25.0);  // no clock given: the fitted one stays

  // 25 MHz x10 locks on a board with a 25 MHz oscillator.
  Host h(*plain);
  ASSERT_EQ(ClaimFirstFreeBoard(h.usb, 7), ClaimOutcome::Claimed);
  BringUpBoardLines(h.board);
  ASSERT_TRUE(h.board.SerialLoad(1, "0001010000000010"));
  h.board.PulseIOUpdate();
  EXPECT_EQ(h.board.GetPLLLockStatus(), 1);
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A state file that cannot be read is kept aside as .corrupt, never silently dropped: a new attachment starts from
// fresh boards and says so, and a process that already knows the boards keeps them (its owner included) and
// writes them back.
TEST(SharedSim, AStateFileThatCannotBeReadIsKeptAsideAndSaid) {
  TempRuntimeDir run;
  std::ofstream(run.StatePath()) << "not a state\n";
  auto b = Attach("2");
  ASSERT_NE(b->Local().Board(1), nullptr);
  EXPECT_TRUE(b->ReplacedCorruptState());
  ASSERT_EQ(b->Notices().size(), 1u);
  EXPECT_NE(b->Notices()[0].find(run.StatePath() + " cannot be read"), std::string::npos) << b->Notices()[0];
  EXPECT_NE(b->Notices()[0].find("fresh boards"), std::string::npos) << b->Notices()[0];
  EXPECT_EQ(FileText(run.StatePath() + ".corrupt"), "not a state\n");
  EXPECT_EQ(FileText(run.StatePath()).rfind("qd4107-simboards", 0), 0u);

  ASSERT_TRUE(b->Modify([](SimUsbBackend& boards) { boards.SetHostID(1, 77); }));
  const std::string good = FileText(run.StatePath());
  std::ofstream(run.StatePath(), std::ios::trunc) << good.substr(0, good.size() / 2);
  uint32_t owner = 0;
  ASSERT_TRUE(b->Modify([&owner](SimUsbBackend& boards) { owner = boards.HostID(1); }));
  EXPECT_EQ(owner, 77u);
  EXPECT_EQ(FileText(run.StatePath()), good);  // written back whole
  EXPECT_EQ(FileText(run.StatePath() + ".corrupt"), good.substr(0, good.size() / 2));
  EXPECT_NE(b->LastError().find("as this process last saw them"), std::string::npos) << b->LastError();
}

TEST(SharedSim, WithoutARuntimeFolderAPrivateTempFolderServes) {
  TempRuntimeDir run;
  ::unsetenv("XDG_RUNTIME_DIR");
  const std::string tmp = run.Path() + "/tmp";
  ASSERT_EQ(::mkdir(tmp.c_str(), 0755), 0);
  const char* oldTmp = std::getenv("TMPDIR");
  const std::string saved = oldTmp ? oldTmp : "";
  ::setenv("TMPDIR", tmp.c_str(), 1);
  std::string error;
  const std::string path = SharedSimUsbBackend::DefaultStatePath(&error);
  EXPECT_EQ(path, tmp + "/qd4107-" + std::to_string(::getuid()) + "/qd4107-simboards") << error;
  struct stat st {};
  ASSERT_EQ(::stat((tmp + "/qd4107-" + std::to_string(::getuid())).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A folder of that name that others may enter is refused.
  ASSERT_EQ(::chmod((tmp + "/qd4107-" + std::to_string(::getuid())).c_str(), 0755), 0);
  EXPECT_EQ(SharedSimUsbBackend::DefaultStatePath(&error), "");
  EXPECT_NE(error.find("private"), std::string::npos) << error;
  if (oldTmp)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
}

// Two processes hammering one board: every command arrives, none is lost to the other's write-back.
TEST(SharedSim, ConcurrentProcessesLoseNoUpdate) {
  TempRuntimeDir run;
  auto parent = Attach("1");
  constexpr int kEach = 150;
  auto hammer = [](UsbBackend& backend) {
    const UsbHandle h = backend.Open("Ezssp-0");
    const uint8_t resetFirmware = 8;
    int sent = 0;
    for (int i = 0; i < kEach; ++i) {
      uint32_t length = 1;
      sent += backend.BulkWrite(h, 0, &resetFirmware, length) ? 1 : 0;
    }
    backend.Close(h);
    return sent;
  };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto mine = Attach("1");
    ::_exit(hammer(*mine) == kEach ? 0 : 1);
  }
  EXPECT_EQ(hammer(*parent), kEach);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(parent->Modify([](SimUsbBackend&) {}));
  EXPECT_EQ(parent->Local().Board(0)->FirmwareResets(), 2 * kEach);
}

}  // namespace
