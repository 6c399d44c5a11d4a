// The real qd4107ctl executable on the shared simulated boards: help, usage errors and exit codes, JSON output read
// back, two runs that see each other's writes, a board held by a running copy of the program refused with its owner
// named, a bad setup file refused before anything is sent, and the board released however a run ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "sim/SharedSimUsbBackend.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/SimRig.h"
#include "tests/common/TempRuntimeDir.h"

namespace {

using nlohmann::json;

class CtlExe : public ::testing::Test {
 protected:
  CtlExe() {
    std::filesystem::create_directories(Config());
    env_ = {{"XDG_RUNTIME_DIR", run_.Path()}, {"XDG_CONFIG_HOME", Config()}, {"HOME", run_.Path()}};
  }

  std::string Config() const { return run_.Path() + "/config"; }

  ChildResult Ctl(const std::vector<std::string>& args) { return RunChild(QD4107CTL, args, env_); }

  json Json(const std::vector<std::string>& args, int expectedExit = 0) {
    const ChildResult r = Ctl(args);
    EXPECT_EQ(r.exitCode, expectedExit) << r.err;
    try {
      return json::parse(r.out);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "not JSON: " << r.out;
      return {};
    }
  }

  // The host ID of a shared board as the state file holds it now.
  uint32_t Owner(int slot) {
    SimBoardOptions o;
    o.count = 0;
    std::string error;
    auto b = SharedSimUsbBackend::Attach(o, DefFilePath(), run_.StatePath(), error);
    return b ? b->Local().HostID(slot) : 0xFFFFFFFFu;
  }

  std::string StateText() const {
    std::ifstream in(run_.StatePath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  TempRuntimeDir run_;
  std::map<std::string, std::string> env_;
};

bool OneLineOnStderr(const ChildResult& r) {
  return r.err.rfind("qd4107ctl: ", 0) == 0 && r.err.find('\n') == r.err.size() - 1;
}

TEST_F(CtlExe, HelpVersionAndUsageErrors) {
  ChildResult help = Ctl({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* word : {"list", "read", "write", "tone", "setup", "reset", "update", "--sim", "--json",
                           "--ext-clock", "Exit codes:", "4    board taken", "8    clock", "129  interrupted by SIGHUP",
                           "CFR1      0x00  32", "PROFILE7  0x10  48"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  for (const char* command : {"tone", "write", "read", "list"}) {
    const ChildResult h = Ctl({command, "--help"});
    EXPECT_EQ(h.exitCode, 0) << command;
    EXPECT_NE(h.out.find(command), std::string::npos) << h.out;
  }
  EXPECT_NE(Ctl({"tone", "--help"}).out.find("--phase"), std::string::npos);
  EXPECT_NE(Ctl({"tone", "--help"}).out.find("an exact half up"), std::string::npos);
  EXPECT_NE(Ctl({"write", "--help"}).out.find("DRGLIMIT"), std::string::npos);
  EXPECT_EQ(Ctl({"setup", "load", "--help"}).exitCode, 0);
  const ChildResult version = Ctl({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("qd4107ctl 1.", 0), 0u) << version.out;

  struct Case {
    std::vector<std::string> args;
    int exit;
  };
  const Case cases[] = {
      {{"--sim=0", "read"}, 3},  // first: no run has made a board yet
      {{}, 2},
      {{"bogus"}, 2},
      {{"--sim", "tone"}, 2},
      {{"--sim", "write", "3"}, 2},
      {{"--sim", "setup"}, 2},
      {{"--sim=12", "list"}, 2},
      {{"--sim=2,fast", "list"}, 2},
      {{"--sim", "--board", "9", "read"}, 7},
      {{"--sim", "tone", "abc"}, 7},
      {{"--sim", "--ext-clock", "0", "tone", "1"}, 7},
      {{"--sim", "write", "3", "0x123456789"}, 7},
      {{"--sim", "read", "NOREG"}, 7},
      {{"--sim", "--board", "5", "read"}, 3},
      {{"--sim", "read", "0x-0"}, 7},
      {{"--sim", "write", "FTW", "12"}, 7},  // hex or decimal? refused, not guessed
      {{"--sim", "--ext-clock", "1e-40", "tone", "0"}, 7},
      {{"--sim", "--ext-clock", "2e19", "tone", "1"}, 7},
      {{"--sim", "--ext-clock", "1e9", "tone", "1"}, 7},
      {{"--sim=1,refclk=1e-40", "list"}, 2},
  };
  for (const Case& c : cases) {
    const ChildResult r = Ctl(c.args);
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    EXPECT_EQ(r.exitCode, c.exit) << line << r.err;
    EXPECT_TRUE(OneLineOnStderr(r)) << line << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << line << r.out;
  }
  // With --json the error is a document too.
  const json doc = Json({"--json", "--sim", "tone", "1000"}, 7);
  EXPECT_EQ(doc["ok"], false);
  EXPECT_EQ(doc["error"]["exit_code"], 7);
  EXPECT_EQ(doc["error"]["kind"], "bad_value");
  EXPECT_NE(doc["error"]["message"].get<std::string>().find("0 to 249.999999942 MHz"), std::string::npos);
  EXPECT_EQ(Json({"--json", "frobnicate"}, 2)["error"]["kind"], "usage");

  // Every message names what it refused and what would be taken.
  struct Said {
    std::vector<std::string> args;
    std::vector<std::string> words;
  };
  const Said said[] = {
      {{"bogus"},
       {"unknown command \"bogus\"", "list, read, write, tone, plan, setup load, setup save, reset, update"}},
      {{"--sim", "LIST"}, {"unknown command \"LIST\"", "list, read"}},
      {{"help"}, {"unknown command \"help\"", "--help"}},
      {{"--board", "1", "setup", "copy"}, {"unknown command \"setup copy\""}},
      {{"--sim", "write", "FTW", "12"}, {"ambiguous", "0x12", "32 binary digits"}},
      {{"--sim", "--ext-clock", "1e-40", "tone", "0"}, {"external clock 1e-40 MHz", "0.000001 to 250 MHz"}},
      {{"--sim=1,refclk=2e19", "list"}, {"0.000001 to 250 MHz"}},
  };
  for (const Said& c : said)
    for (const std::string& word : c.words) EXPECT_NE(Ctl(c.args).err.find(word), std::string::npos) << word;
}

// A run whose output is lost is no success, with --json too; read and write name their board on stderr.
TEST_F(CtlExe, LostOutputFailsAndTheBoardUsedIsNamed) {
  // First, before any run has made a board: a list without boards says why.
  const json none = Json({"--sim=0", "--json", "list"});
  EXPECT_EQ(none["no_board_reason"], "no simulated board: --sim=N makes N of them");
  EXPECT_NE(Ctl({"--sim=0", "list"}).out.find("no simulated board"), std::string::npos);
  for (const char* json : {"", "--json"}) {
    const ChildResult r = RunChild("/bin/sh", {"-c", "\"$0\" --sim read $1 > /dev/full", QD4107CTL, json}, env_);
    EXPECT_EQ(r.exitCode, 1) << json;
    EXPECT_NE(r.err.find("qd4107ctl: standard output cannot be written: No space left on device"), std::string::npos)
        << r.err;
  }
  const ChildResult w = Ctl({"--sim", "write", "FTW", "0x1"});
  EXPECT_EQ(w.err, "qd4107ctl: written to board 0 (Ezssp-0)\n");
  EXPECT_EQ(Ctl({"--sim", "read", "FTW", "--json"}).err, "qd4107ctl: read from board 0 (Ezssp-0)\n");
  EXPECT_EQ(Ctl({"--sim", "--quiet", "read", "FTW"}).err, "");
}

TEST_F(CtlExe, AWriteInOneRunIsReadInTheNext) {
  ChildResult w = Ctl({"--sim", "write", "3", "0x12345678"});
  ASSERT_EQ(w.exitCode, 0) << w.err;
  EXPECT_NE(w.out.find("FTW (0x03) = 0x12345678"), std::string::npos) << w.out;
  json r = Json({"--sim", "read", "3", "--json"});
  ASSERT_EQ(r["ok"], true);
  ASSERT_EQ(r["registers"].size(), 1u);
  EXPECT_EQ(r["registers"][0]["hex"], "12345678");
  EXPECT_EQ(r["registers"][0]["name"], "FTW");
  EXPECT_EQ(r["board"]["slot"], 0);
  EXPECT_EQ(Ctl({"--sim", "--quiet", "read"}).out, "");
  EXPECT_EQ(Ctl({"--sim", "read", "FTW", "--bin"}).out, "FTW       0x03  32  00010010001101000101011001111000\n");

  json list = Json({"--sim=2", "list", "--json"});
  ASSERT_EQ(list["boards"].size(), 2u);
  for (const auto& b : list["boards"]) {
    EXPECT_EQ(b["owner"], "free") << b;  // every run let go of its board
    EXPECT_EQ(b["firmware"], "1.0");
  }
  EXPECT_EQ(list["boards"][1]["device"], "Ezssp-1");
  EXPECT_EQ(list["boards"][1]["simulated"], true);
  EXPECT_NE(Ctl({"--sim=2", "list"}).out.find("\n1     Ezssp-1 (simulated)  1.0       free\n"), std::string::npos);
}

TEST_F(CtlExe, ToneAt250MHzAndAtTheProgramsStoredClock) {
  const ChildResult t = Ctl({"tone", "100", "--sim"});
  ASSERT_EQ(t.exitCode, 0) << t.err;
  EXPECT_NE(t.out.find("1717986918"), std::string::npos) << t.out;
  EXPECT_NE(t.out.find("99.99999997671693563461303710937"), std::string::npos) << t.out;
  const json doc = Json({"--sim", "--json", "tone", "100", "--phase", "45"});
  EXPECT_EQ(doc["ftw"], 1717986918u);
  EXPECT_EQ(doc["frequency_mhz_exact"], "99.999999976716935634613037109375");
  EXPECT_DOUBLE_EQ(doc["frequency_mhz"].get<double>(), 99.99999997671694);
  EXPECT_EQ(doc["pow"], 2048);
  EXPECT_EQ(doc["external_clock_source"], "default");
  EXPECT_EQ(Json({"--sim", "--json", "read", "POW"})["registers"][0]["hex"], "0800");

  // The program last ran with 25 MHz: the PLL is bypassed at reset, so the system clock is 25 MHz.
  std::filesystem::create_directories(Config() + "/Veltrane");
  std::ofstream(Config() + "/Veltrane/QD4107 Evaluation Software.conf") << "[General]\nIniExtClkValue=25.000000000\n";
  Ctl({"--sim", "reset"});
  const json at25 = Json({"--sim", "--json", "tone", "10"});
  EXPECT_EQ(at25["external_clock_source"], "settings");
  EXPECT_EQ(at25["system_clock_mhz"], 25.0);
  EXPECT_EQ(at25["ftw"], 1717986918u);
  EXPECT_EQ(Json({"--sim", "--json", "--ext-clock", "50", "tone", "10"})["system_clock_mhz"], 50.0);
  const ChildResult tooHigh = Ctl({"--sim", "tone", "30"});
  EXPECT_EQ(tooHigh.exitCode, 7);
  EXPECT_NE(tooHigh.err.find("0 to 24.9999999942 MHz"), std::string::npos) << tooHigh.err;
}

// An exact half of a word rounds up, however many digits the frequency needs; a clock the chip cannot run at is
// refused before anything is written, unless asked for.
TEST_F(CtlExe, ToneRoundsTheExactQuotientAndRefusesAClockTheChipCannotRun) {
  EXPECT_EQ(Json({"--sim", "--json", "tone", "58.20766094257123768329620361328125"})["ftw"], 1000000001u);
  EXPECT_EQ(Json({"--sim", "--json", "tone", "58.20766100077889859676361083984375"})["ftw"], 1000000002u);

  // PLL on, N = 10: 2500 MHz from the 250 MHz oscillator, which the PLL cannot lock to.
  ASSERT_EQ(Ctl({"--sim", "write", "CFR2", "0x1400"}).exitCode, 0);
  const ChildResult r = Ctl({"--sim", "tone", "100"});
  EXPECT_EQ(r.exitCode, 8) << r.err;
  EXPECT_NE(r.err.find("the PLL is not locked"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--no-clock-check"), std::string::npos) << r.err;
  EXPECT_EQ(Json({"--sim", "--json", "read", "FTW"})["registers"][0]["hex"], "3B9ACA02");  // the last tone's
  EXPECT_EQ(Json({"--sim", "--json", "tone", "100"}, 8)["error"]["kind"], "clock");
  const json forced = Json({"--sim", "--json", "tone", "100", "--no-clock-check"});
  EXPECT_EQ(forced["pll_locked"], false);
  EXPECT_EQ(forced["system_clock_mhz"], 2500.0);
}

TEST_F(CtlExe, ABadSetupFileIsRefusedWithItsLineAndNothingSent) {
  const std::string good = run_.Path() + "/good.stp";
  ASSERT_EQ(Ctl({"--sim", "write", "DACCTL", "0x1FF"}).exitCode, 0);
  ASSERT_EQ(Ctl({"--sim", "setup", "save", good}).exitCode, 0);
  std::ifstream in(good, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string bad = text.str();
  const size_t at = bad.find("\"00000000000000000000000111111111\"");
  ASSERT_NE(at, std::string::npos) << bad;
  bad.replace(at, 34, "\"0110abc\"");
  std::ofstream(run_.Path() + "/bad.stp", std::ios::binary) << bad;

  const std::string before = StateText();
  const ChildResult r = Ctl({"--sim", "setup", "load", run_.Path() + "/bad.stp"});
  EXPECT_EQ(r.exitCode, 6);
  EXPECT_NE(r.err.find("bad.stp: line 7: the value \"0110abc\" of DACCTL (0x02) is not 32 binary digits"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(StateText(), before);  // not a byte went to the board, not even a claim

  ASSERT_EQ(Ctl({"--sim", "reset"}).exitCode, 0);
  const ChildResult load = Ctl({"--sim", "setup", "load", good});
  ASSERT_EQ(load.exitCode, 0) << load.err;
  EXPECT_EQ(Json({"--sim", "--json", "read", "2"})["registers"][0]["hex"], "000001FF");
  EXPECT_EQ(Ctl({"--sim", "setup", "load", run_.Path() + "/none.stp"}).exitCode, 6);
}

// A save writes through a link into its target and keeps its mode; what is no regular file, or is read-only, is
// refused and left as it was.
TEST_F(CtlExe, SavingAndLoadingOnlyWhatIsASetupFile) {
  namespace fs = std::filesystem;
  const std::string dir = run_.Path();
  const std::string target = dir + "/target.stp", link = dir + "/link.stp", fifo = dir + "/fifo",
                    readOnly = dir + "/ro.stp", sub = dir + "/sub";
  std::ofstream(target) << "old";
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("target.stp", link);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::ofstream(readOnly) << "keep";
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::create_directory(sub);

  const ChildResult viaLink = Ctl({"--sim", "setup", "save", link});
  ASSERT_EQ(viaLink.exitCode, 0) << viaLink.err;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::ifstream saved(target);
  std::string first;
  std::getline(saved, first);
  EXPECT_EQ(first.rfind("\"QD4107 Setup File\"", 0), 0u) << first;

  struct Refused {
    std::string path;
    std::string said;
  };
  for (const Refused& c :
       {Refused{fifo, "It is a FIFO"}, Refused{sub, "It is a directory"}, Refused{readOnly, "read-only"}}) {
    const ChildResult r = Ctl({"--sim", "setup", "save", c.path});
    EXPECT_EQ(r.exitCode, 6) << c.path;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_directory(sub));
  std::ifstream kept(readOnly);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
  EXPECT_EQ(fs::status(readOnly).permissions(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  // Loading: an endless stream is refused at its bound, promptly; a directory says so; "-" is standard input.
  const auto started = std::chrono::steady_clock::now();
  const ChildResult zero = Ctl({"--sim", "setup", "load", "/dev/zero"});
  EXPECT_EQ(zero.exitCode, 6);
  EXPECT_NE(zero.err.find("/dev/zero: line 1: The file goes on past 1 MiB"), std::string::npos) << zero.err;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  const ChildResult folder = Ctl({"--sim", "setup", "load", sub});
  EXPECT_EQ(folder.exitCode, 6);
  EXPECT_NE(folder.err.find("directory"), std::string::npos) << folder.err;
  const ChildResult piped = RunChild("/bin/sh", {"-c", "\"$0\" --sim setup load - < \"$1\"", QD4107CTL, target}, env_);
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_NE(piped.out.find("setup standard input loaded"), std::string::npos) << piped.out;
}

// A register line whose hex column says something else loads its binary value, with a warning naming the line; an
// external clock no oscillator has is refused with the range.
TEST_F(CtlExe, ASetupFilesDisagreeingColumnsWarnAndAnImpossibleClockIsRefused) {
  const std::string good = run_.Path() + "/good.stp";
  ASSERT_EQ(Ctl({"--sim", "write", "FTW", "0x12345678"}).exitCode, 0);
  ASSERT_EQ(Ctl({"--sim", "setup", "save", good}).exitCode, 0);
  std::ifstream in(good, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  const auto edited = [&](const std::string& from, const std::string& to) {
    std::string t = text;
    const size_t at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) t.replace(at, from.size(), to);
    const std::string path = run_.Path() + "/edited.stp";
    std::ofstream(path, std::ios::binary) << t;
    return path;
  };
  const ChildResult warned = Ctl({"--sim", "setup", "load", edited("\"12345678\"", "\"87654321\"")});
  EXPECT_EQ(warned.exitCode, 0) << warned.err;
  EXPECT_NE(warned.err.find("edited.stp: line 8: the binary value"), std::string::npos) << warned.err;
  EXPECT_NE(warned.err.find("the hex value \"87654321\" of register 03 disagree"), std::string::npos) << warned.err;
  EXPECT_EQ(Json({"--sim", "--json", "read", "FTW"})["registers"][0]["hex"], "12345678");

  const ChildResult clock =
      Ctl({"--sim", "setup", "load", edited("\"External Clock:\",250", "\"External Clock:\",1e-40")});
  EXPECT_EQ(clock.exitCode, 6);
  EXPECT_NE(clock.err.find("0.000001 to 250 MHz"), std::string::npos) << clock.err;
}

TEST_F(CtlExe, ABoardOfARunningProgramIsRefusedWithItsOwnerNamed) {
  const std::string program = std::filesystem::path(QD4107CTL).parent_path() / "QD4107Ev";
  auto env = env_;
  env["QT_QPA_PLATFORM"] = "offscreen";
  env["XDG_DATA_HOME"] = run_.Path() + "/data";
  ChildProcess gui(program, {"-SIMBOARD"}, env);
  uint32_t owner = 0;
  for (int i = 0; i < 600 && (owner == 0 || owner == 0xFFFFFFFFu); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    owner = Owner(0);
  }
  ASSERT_NE(owner, 0u) << "the program did not claim the board";

  const ChildResult r = Ctl({"--sim", "read", "3"});
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_NE(r.err.find("instance " + std::to_string(owner) + " (QD4107Ev)"), std::string::npos) << r.err;
  EXPECT_TRUE(OneLineOnStderr(r)) << r.err;
  const json list = Json({"--sim", "--json", "list"});
  EXPECT_EQ(list["boards"][0]["owner"], "other");
  EXPECT_EQ(list["boards"][0]["owner_id"], owner);
  EXPECT_EQ(list["boards"][0]["owner_text"], std::to_string(owner));
  EXPECT_EQ(list["boards"][0]["owner_name"], "QD4107Ev");
  EXPECT_EQ(Owner(0), owner);  // refusing changed nothing

  // Forced, the tool takes it; on its way out it gives up only its own claim.
  EXPECT_EQ(Ctl({"--sim", "--board", "0", "--force", "read", "3"}).exitCode, 0);
  EXPECT_EQ(Owner(0), 0u);
  gui.Signal(SIGKILL);
}

TEST_F(CtlExe, TheBoardIsReleasedOnErrorsAndSignals) {
  EXPECT_EQ(Ctl({"--sim", "tone", "300"}).exitCode, 7);
  EXPECT_EQ(Owner(0), 0u);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    auto env = env_;
    env["QD4107CTL_HOLD_MS"] = "30000";
    ChildProcess ctl(QD4107CTL, {"--sim", "write", "3", "0xABCDEF01"}, env);
    uint32_t owner = 0;
    for (int i = 0; i < 400 && (owner == 0 || owner == 0xFFFFFFFFu); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      owner = Owner(0);
    }
    ASSERT_NE(owner, 0u) << "the run did not claim the board";
    ctl.Signal(signal);
    const ChildResult r = ctl.Wait(std::chrono::seconds(20));
    EXPECT_EQ(r.exitCode, 128 + signal) << r.err;
    EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
    EXPECT_EQ(Owner(0), 0u) << signal;
    // Interrupted before the write: the chip never got it.
    EXPECT_NE(Json({"--sim", "--json", "read", "3"})["registers"][0]["hex"], "ABCDEF01");
  }

  // Waiting for a setup on standard input that never comes: no board is claimed yet, the run ends at once.
  const std::string fifo = run_.Path() + "/stdin";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ChildProcess waiting("/bin/sh", {"-c", "exec \"$0\" --sim setup load - < \"$1\"", QD4107CTL, fifo}, env_);
  const int writer = ::open(fifo.c_str(), O_WRONLY);  // held open, never written: the read waits
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  waiting.Signal(SIGHUP);
  const ChildResult r = waiting.Wait(std::chrono::seconds(10));
  ::close(writer);
  EXPECT_EQ(r.exitCode, 129);
  EXPECT_EQ(r.err, "qd4107ctl: interrupted by signal 1\n");
}

// Runs of the tool on one board wait for each other instead of colliding: every write is done and read back, and
// none reports a transfer failure.
TEST_F(CtlExe, ParallelRunsOnOneBoardWaitForEachOther) {
  ASSERT_EQ(Ctl({"--sim", "list"}).exitCode, 0);
  // A register of its own for each job, so that each read must give back what the same job wrote.
  const std::vector<std::pair<std::string, int>> registers = {{"DACCTL", 32}, {"FTW", 32},      {"POW", 16},
                                                              {"ASF", 32},    {"DRGLIMIT", 64}, {"DRGSTEP", 64}};
  constexpr int kRounds = 4;
  std::vector<std::string> problems(registers.size());
  std::vector<std::thread> jobs;
  for (size_t j = 0; j < registers.size(); ++j) {
    jobs.emplace_back([&, j] {
      const auto& [name, width] = registers[j];
      for (int round = 0; round < kRounds && problems[j].empty(); ++round) {
        const std::string hex(static_cast<size_t>(width / 4), "123456789ABCDEF"[(j * kRounds + round) % 15]);
        const ChildResult w = RunChild(QD4107CTL, {"--sim", "--wait", "120", "write", name, "0x" + hex}, env_);
        const ChildResult r = RunChild(QD4107CTL, {"--sim", "--wait", "120", "--json", "read", name}, env_);
        if (w.exitCode != 0 || r.exitCode != 0) {
          problems[j] =
              name + ": exits " + std::to_string(w.exitCode) + "/" + std::to_string(r.exitCode) + ": " + w.err + r.err;
        } else if (r.out.find("\"hex\": \"" + hex + "\"") == std::string::npos) {
          problems[j] = name + ": wrote " + hex + ", read " + r.out;
        }
      }
    });
  }
  for (auto& job : jobs) job.join();
  for (const std::string& problem : problems) EXPECT_EQ(problem, "");
  EXPECT_EQ(Owner(0), 0u);
}

// A run waits for a board that another run holds as long as --wait says, then gives up with exit 4 (never 5); a
// board held by a running copy of the program is refused at once (ABoardOfARunningProgram... above).
TEST_F(CtlExe, ARunWaitsForTheBoardAnotherRunHoldsUpToWait) {
  auto env = env_;
  env["QD4107CTL_HOLD_MS"] = "4000";
  ChildProcess holder(QD4107CTL, {"--sim", "write", "FTW", "0x0000ABCD"}, env);
  uint32_t owner = 0;
  for (int i = 0; i < 400 && (owner == 0 || owner == 0xFFFFFFFFu); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    owner = Owner(0);
  }
  ASSERT_NE(owner, 0u) << "the first run did not claim the board";

  const auto start = std::chrono::steady_clock::now();
  const ChildResult gaveUp = Ctl({"--sim", "--wait", "0.5", "read", "FTW"});
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(gaveUp.exitCode, 4) << gaveUp.err;
  EXPECT_NE(gaveUp.err.find("held by instance " + std::to_string(owner) + " (qd4107ctl)"), std::string::npos)
      << gaveUp.err;
  EXPECT_NE(gaveUp.err.find("--wait"), std::string::npos) << gaveUp.err;
  EXPECT_GE(waited, std::chrono::milliseconds(500));
  EXPECT_EQ(Json({"--json", "--sim", "--board", "0", "--wait", "0", "read", "FTW"}, 4)["error"]["kind"], "board_taken");

  // Waiting long enough, the run gets the board once the holder lets go, and sees what it wrote.
  const json read = Json({"--sim", "--json", "--wait", "60", "read", "FTW"});
  EXPECT_EQ(read["registers"][0]["hex"], "0000ABCD");
  EXPECT_EQ(holder.Wait().exitCode, 0);
  EXPECT_EQ(Ctl({"--sim", "--wait", "-1", "read"}).exitCode, 7);
}

// A damaged state file of the shared boards is refused naming it, kept aside as .corrupt, and fresh boards made.
TEST_F(CtlExe, ACorruptStateFileIsKeptAsideAndTheRunFails) {
  ASSERT_EQ(Ctl({"--sim", "write", "FTW", "0x11111111"}).exitCode, 0);
  const std::string truncated = StateText().substr(0, StateText().size() / 2);
  std::ofstream(run_.StatePath(), std::ios::binary | std::ios::trunc) << truncated;

  const ChildResult r = Ctl({"--sim", "read", "FTW"});
  EXPECT_EQ(r.exitCode, 6);
  EXPECT_NE(r.err.find(run_.StatePath() + " cannot be read"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("kept as " + run_.StatePath() + ".corrupt"), std::string::npos) << r.err;
  EXPECT_TRUE(OneLineOnStderr(r)) << r.err;
  std::ifstream aside(run_.StatePath() + ".corrupt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), truncated);
  // The next run works on the fresh boards.
  EXPECT_EQ(Json({"--sim", "--json", "read", "FTW"})["registers"][0]["hex"], "00000000");
}

TEST_F(CtlExe, TheFallbackRunTimeFolderIsAnnounced) {
  auto env = env_;
  env["XDG_RUNTIME_DIR"] = run_.Path() + "/missing";
  env["TMPDIR"] = run_.Path() + "/tmp";
  std::filesystem::create_directories(env["TMPDIR"]);
  const ChildResult r = RunChild(QD4107CTL, {"--sim", "list"}, env);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string folder = env["TMPDIR"] + "/qd4107-" + std::to_string(::getuid());
  EXPECT_NE(r.err.find("XDG_RUNTIME_DIR=" + env["XDG_RUNTIME_DIR"] + " cannot be used"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("using " + folder + " instead"), std::string::npos) << r.err;
  EXPECT_TRUE(std::filesystem::exists(folder + "/qd4107-simboards"));
}

// A copy of the program lets go of its board and its socket on SIGINT, SIGTERM and SIGHUP; one that was killed
// outright is shown as not running, and its board is claimed without --force.
TEST_F(CtlExe, AProgramEndedBySignalsLetsGoAndAKilledOneIsNotRunning) {
  const std::string program = std::filesystem::path(QD4107CTL).parent_path() / "QD4107Ev";
  auto env = env_;
  env["QT_QPA_PLATFORM"] = "offscreen";
  env["XDG_DATA_HOME"] = run_.Path() + "/data";
  const auto claimed = [&] {
    uint32_t owner = 0;
    for (int i = 0; i < 600 && (owner == 0 || owner == 0xFFFFFFFFu); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      owner = Owner(0);
    }
    return owner == 0xFFFFFFFFu ? 0u : owner;
  };
  const auto socket = [&](uint32_t id) { return run_.Path() + "/qd4107-instance-" + std::to_string(id); };
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    ChildProcess gui(program, {"-SIMBOARD"}, env);
    const uint32_t owner = claimed();
    ASSERT_NE(owner, 0u) << "the program did not claim the board";
    // Mid start-up: the program ends once start-up is through.
    EXPECT_TRUE(std::filesystem::exists(socket(owner)));
    gui.Signal(signal);
    const ChildResult r = gui.Wait(std::chrono::seconds(30));
    if (signal != SIGKILL) {
      EXPECT_EQ(r.exitCode, 0) << signal << r.err;
      EXPECT_EQ(Owner(0), 0u) << signal;
      EXPECT_FALSE(std::filesystem::exists(socket(owner))) << signal;
      continue;
    }
    ASSERT_EQ(Owner(0), owner);
    for (const bool socketGone : {false, true}) {
      if (socketGone) std::filesystem::remove(socket(owner));
      const json list = Json({"--sim", "--json", "list"});
      EXPECT_EQ(list["boards"][0]["owner"], "not_running") << socketGone;
      EXPECT_EQ(list["boards"][0]["owner_id"], owner);
      EXPECT_NE(Ctl({"--sim", "list"}).out.find("instance " + std::to_string(owner) + " (not running)"),
                std::string::npos);
    }
    const ChildResult read = Ctl({"--sim", "read", "FTW"});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    EXPECT_EQ(Owner(0), 0u);
  }
}

}  // namespace
