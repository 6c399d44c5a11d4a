// The command log below the windows, on the shared simulated-board rig: what the board sends becomes the steps of an
// operation (and what it sends on the way does not), a failed operation is a comment in every language, the three
// writers write each step as their front end takes it, and the -RECORD file refuses a path that is not a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "board/BoardStartup.h"
#include "chip/ChipOps.h"
#include "chip/ScriptFile.h"
#include "chip/ScriptWriters.h"
#include "chip/modSetupFile.h"
#include "tests/common/SimRigTest.h"

namespace {

using Kind = RecordedStep::Kind;
const std::string kTone = "01100110011001100110011001100110";  // 0x66666666: 100 MHz at 250 MHz

class Recorder : public SimRigTest {
 protected:
  Recorder() { log.Attach(*bd, {.slot = 0, .simulated = true, .device = "Ezssp-0 (simulated)"}); }

  std::vector<Kind> Kinds(size_t op) const {
    std::vector<Kind> kinds;
    for (const RecordedStep& s : log.Ops().at(op).steps) kinds.push_back(s.kind);
    return kinds;
  }

  CommandRecorder log;
};

TEST_F(Recorder, WhatStaysInTheChipIsAStepAndWhatASendDoesOnTheWayIsNot) {
  log.NoteTyped({kRegFTW, 0, 32}, 0x66666666, "100 MHz");
  {
    RecordScope op(&log, "Single Tone Control: LOAD");
    ASSERT_TRUE(SetTone(*bd, 0x66666666, 0, true));  // each write raises the serial clock first: no step of its own
  }
  {
    RecordScope op(&log, "Profile: READ");
    std::string bits;
    ASSERT_TRUE(bd->SerialRead(ProfileReg(2), bits));  // switches the pins to profile 2 and back: nothing stays
    ASSERT_TRUE(RestoreLinesAfterReset(*bd));          // chip select and the port mode: interface lines
  }
  ASSERT_TRUE(bd->SetActiveProfile(3));  // outside any operation: one of its own
  ASSERT_TRUE(bd->PulseReset());         // the lines restored after it belong to the pulse
  bd->SetPwrDwnCtl(1);
  ASSERT_TRUE(bd->WritePortBuffVal(cQD4107EvalBd::kPortD));

  ASSERT_EQ(log.Ops().size(), 4u);
  EXPECT_EQ(log.Ops()[0].title, "Single Tone Control: LOAD");
  EXPECT_EQ(Kinds(0), (std::vector<Kind>{Kind::Write, Kind::Write, Kind::Write, Kind::IOUpdate}));
  const RecordedStep& ftw = log.Ops()[0].steps[0];
  EXPECT_EQ(ftw.name, "FTW");
  EXPECT_EQ(ftw.bits, kTone);
  EXPECT_EQ(ftw.typed, std::vector<std::string>{"100 MHz"});
  EXPECT_TRUE(log.Ops()[0].steps[1].typed.empty());
  EXPECT_EQ(Kinds(1), std::vector<Kind>{Kind::Profile});
  EXPECT_EQ(log.Ops()[1].steps[0].value, 3);
  EXPECT_EQ(Kinds(2), std::vector<Kind>{Kind::Reset});
  EXPECT_EQ(Kinds(3), std::vector<Kind>{Kind::PowerDownPin});
  EXPECT_EQ(log.Ops()[3].extClockMHz, 250);

  // A typed value belongs to the word it made: another word in the field is shown bare.
  ASSERT_TRUE(WriteRegister(*bd, kRegFTW, std::string(31, '0') + "1", false));
  EXPECT_TRUE(log.Ops().back().steps[0].typed.empty());

  // Offline nothing reaches a chip, and nothing is recorded.
  G().gUSBConnected = false;
  const size_t before = log.Ops().size();
  ASSERT_TRUE(SetTone(*bd, 0x66666666, 0, true));
  EXPECT_EQ(log.Ops().size(), before);
}

// A setup file loaded is what it sent: every register, its pulses and the profile pins it set.
TEST_F(Recorder, ASetupLoadIsTheWordsPulsesAndPinsItSent) {
  const std::string path = (std::filesystem::temp_directory_path() / "qd4107-record-setup.stp").string();
  ASSERT_TRUE(bd->SetActiveProfile(5));
  ASSERT_TRUE(SaveSetup(*bd, path));
  ASSERT_TRUE(bd->SetActiveProfile(0));
  log.Clear();
  {
    RecordScope op(&log, "File: Load Setup");
    ASSERT_TRUE(LoadSetup(*bd, path));
  }
  std::filesystem::remove(path);
  ASSERT_EQ(log.Ops().size(), 1u);
  int writes = 0;
  for (const RecordedStep& s : log.Ops()[0].steps) writes += s.kind == Kind::Write;
  // Register 1 first (the clock), then every register in the file's order, as the loader sends them.
  EXPECT_EQ(writes, static_cast<int>(kChipRegs.size()) + 1);
  EXPECT_EQ(log.Ops()[0].steps.front().name, "CFR2");
  const RecordedStep& pins = log.Ops()[0].steps.back();
  EXPECT_EQ(pins.kind, Kind::Profile);
  EXPECT_EQ(pins.value, 5);
}

TEST_F(Recorder, AFailedOperationIsACommentInEveryLanguageAndNeverAStep) {
  {
    RecordScope op(&log, "Single Tone Control: LOAD");
    backend->Faults().FailNth(1);  // the write of FTW
    EXPECT_FALSE(SetTone(*bd, 0x66666666, 0, true));
  }
  log.Fail("the evaluation board was taken over by instance 9: nothing was loaded");
  ASSERT_EQ(log.Ops().size(), 2u);
  EXPECT_EQ(log.Ops()[0].failure, "FTW could not be written");
  for (const ScriptLanguage l : {ScriptLanguage::Python, ScriptLanguage::Scpi, ScriptLanguage::Shell}) {
    const std::string text = ScriptText(l, log.Session(), log.Ops());
    const std::string body = text.substr(ScriptHeader(l, log.Session()).size());
    EXPECT_NE(body.find("# FAILED, not replayed: Single Tone Control: LOAD: FTW could not be written\n"),
              std::string::npos)
        << text;
    EXPECT_NE(body.find("# FAILED, not replayed: an operation: the evaluation board was taken over"), std::string::npos)
        << text;
    // Every line of the body is a comment or blank: nothing of it is replayed.
    std::istringstream lines(body);
    for (std::string line; std::getline(lines, line);)
      EXPECT_TRUE(line.find_first_not_of(' ') == std::string::npos || line[line.find_first_not_of(' ')] == '#') << line;
  }
}

// Each step as its front end writes it.
TEST(ScriptWriters, EachStepInEachLanguage) {
  const RecordedStep ftw{.kind = Kind::Write, .address = 3, .name = "FTW", .bits = kTone, .typed = {"100 MHz"}};
  const RecordedStep limit{.kind = Kind::Write, .address = 6, .name = "DRGLIMIT", .bits = "1" + std::string(63, '0')};
  const RecordedStep update{.kind = Kind::IOUpdate};
  struct Case {
    std::vector<RecordedStep> steps;
    ScriptLanguage language;
    std::string lines;
  } cases[] = {
      {{ftw, update}, ScriptLanguage::Python, "    board.write(\"FTW\", 0x66666666)  # 100 MHz\n"},
      {{ftw}, ScriptLanguage::Python, "    board.write(\"FTW\", 0x66666666, update=False)  # 100 MHz\n"},
      {{limit, update}, ScriptLanguage::Python, "    board.write(\"DRGLIMIT\", 0x8000000000000000)\n"},
      {{update}, ScriptLanguage::Python, "    board.io_update()\n"},
      {{{.kind = Kind::Reset}}, ScriptLanguage::Python, "    board.reset()\n"},
      {{{.kind = Kind::Profile, .value = 5}}, ScriptLanguage::Python, "    board.select_profile(5)\n"},
      {{ftw, update}, ScriptLanguage::Scpi, "# FTW: 100 MHz\nREG:NAME FTW,#H66666666;:SYST:ERR?\n"},
      {{limit}, ScriptLanguage::Scpi, "REG:NAME DRGLIMIT,#H8000000000000000;:SYST:ERR?\n"},
      {{{.kind = Kind::Reset}}, ScriptLanguage::Scpi, "*RST;:SYST:ERR?\n"},
      {{{.kind = Kind::Profile, .value = 5}}, ScriptLanguage::Scpi, "PROF:SEL 5;:SYST:ERR?\n"},
      {{ftw, update}, ScriptLanguage::Shell, "ctl write FTW 0x66666666  # 100 MHz\n"},
      {{ftw}, ScriptLanguage::Shell, "ctl write FTW 0x66666666 --no-update  # 100 MHz\n"},
      {{update}, ScriptLanguage::Shell, "ctl update\n"},
      {{{.kind = Kind::Reset}}, ScriptLanguage::Shell, "ctl reset\n"},
      {{{.kind = Kind::Profile, .value = 5}}, ScriptLanguage::Shell, "ctl profile 5\n"},
  };
  for (const Case& c : cases) {
    double clock = 250;
    const RecordedOp op{.title = "T", .steps = c.steps, .extClockMHz = 250};
    const std::string title = WriterFor(c.language)->Comment("T");
    EXPECT_EQ(ScriptOperation(c.language, op, clock), "\n" + title + c.lines);
  }

  // A new external clock is set before the operation that used it, once.
  double clock = 250;
  const RecordedOp at25{.title = "T", .steps = {update}, .extClockMHz = 25};
  EXPECT_EQ(ScriptOperation(ScriptLanguage::Shell, at25, clock),
            "\next_clock=25  # MHz: the windows' external clock from here on\n# T\nctl update\n");
  EXPECT_EQ(ScriptOperation(ScriptLanguage::Shell, at25, clock), "\n# T\nctl update\n");
  EXPECT_EQ(ScriptOperation(ScriptLanguage::Scpi, {.steps = {update}, .extClockMHz = 25.5}, clock),
            "\nROSC:EXT:FREQ 25.5 MHZ;:SYST:ERR?\n# I/O update: qd4107d has sent one after each write above\n");
  // What a user typed cannot break out of its comment.
  EXPECT_EQ(OneCommentLine("1\n\rrm -rf ~"), "1  rm -rf ~");
}

TEST_F(Recorder, PausedOperationsLeaveOneGapAndClearForgets) {
  log.SetPaused(true);
  ASSERT_TRUE(bd->PulseIOUpdate());
  ASSERT_TRUE(bd->PulseIOUpdate());
  EXPECT_TRUE(log.Ops().empty());
  log.SetPaused(false);
  ASSERT_EQ(log.Ops().size(), 1u);
  EXPECT_TRUE(log.Ops()[0].gap);
  log.Clear();
  EXPECT_TRUE(log.Ops().empty());

  // A long session keeps its newest operations and says how many went.
  for (size_t i = 0; i < CommandRecorder::kMaxOps + 1; ++i) log.Fail("x");
  EXPECT_LE(log.Ops().size(), CommandRecorder::kMaxOps);
  EXPECT_EQ(log.Session().dropped + static_cast<long>(log.Ops().size()),
            static_cast<long>(CommandRecorder::kMaxOps) + 1);
  EXPECT_NE(ScriptHeader(ScriptLanguage::Python, log.Session()).find("are no longer kept"), std::string::npos);
}

class RecordFile : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (dir / name).string(); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "qd4107-record-XXXXXX").string();
    return std::filesystem::path(::mkdtemp(pattern.data()));
  }();
  ~RecordFile() override { std::filesystem::remove_all(dir); }
  RecordedSession session{.slot = 0, .device = "Ezssp-0"};
};

TEST_F(RecordFile, RefusesWhatIsNoScriptFileAndAddsToOneThereThroughItsLink) {
  ASSERT_EQ(::mkfifo(Path("fifo.py").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "dir.sh");
  std::ofstream(Path("ro.scpi")) << "x";
  std::filesystem::permissions(dir / "ro.scpi", std::filesystem::perms::owner_read);
  struct Case {
    std::string path;
    std::string problem;
  } refused[] = {
      {Path("fifo.py"), "a FIFO"},
      {Path("dir.sh"), "a directory"},
      {Path("session.txt"), ".py (Python), .scpi (SCPI) or .sh (shell)"},
      {Path("ro.scpi"), ::geteuid() == 0 ? "read-only" : "Permission denied"},
      {Path("missing/x.py"), "No such file"},
  };
  for (const Case& c : refused) {
    std::string problem;
    EXPECT_EQ(ScriptFile::Open(c.path, session, problem), nullptr) << c.path;
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.path << ": " << problem;
  }
  EXPECT_EQ(Read(Path("ro.scpi")), "x");
  // A device under a script's name, through a link.
  std::filesystem::create_symlink("/dev/null", dir / "null.py");
  std::string problem;
  EXPECT_EQ(ScriptFile::Open(Path("null.py"), session, problem), nullptr);
  EXPECT_NE(problem.find("a device"), std::string::npos) << problem;

  // A link to a script already there: the target gets the new session after its old text, and stays a file.
  std::ofstream(Path("old.sh")) << "echo old\n";
  std::filesystem::create_symlink("old.sh", dir / "link.sh");
  auto file = ScriptFile::Open(Path("link.sh"), session, problem);
  ASSERT_NE(file, nullptr) << problem;
  const RecordedOp op{.title = "Toolbar: Reset", .steps = {{.kind = Kind::Reset}}, .extClockMHz = 250};
  ASSERT_TRUE(file->Append(op, problem)) << problem;
  double clock = 250;
  EXPECT_EQ(Read(Path("old.sh")), "echo old\n\n" + ScriptHeader(ScriptLanguage::Shell, session) +
                                      ScriptOperation(ScriptLanguage::Shell, op, clock));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.sh"));
}

}  // namespace
