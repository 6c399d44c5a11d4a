// The command log in the running program on a simulated board: a session of the user's in the Control, Single Tone,
// Profile, DRG and Debug windows, typed and clicked, saved from the Command Log window as a Python script, SCPI lines
// and a shell script; each run by its own front end (/usr/bin/python3 with the module, qd4107d --sim over a socket,
// bash with qd4107ctl) against a fresh simulated board leaves every register of that chip as the session left its
// own, bit for bit, and the same profile selected. And -RECORD=FILE: the program killed with SIGKILL in the middle
// of a session leaves the script of everything done before.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "chip/CommandRecorder.h"
#include "drg/frmDRG.h"
#include "panels/frmControl.h"
#include "panels/frmProfile.h"
#include "panels/frmSTControl.h"
#include "shell/frmCommandLog.h"
#include "shell/frmDebug.h"
#include "sim/SharedSimUsbBackend.h"
#include "tests/app/StartupFixture.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/SimRig.h"
#include "widgets/gui/EntryField.h"
#include "widgets/gui/SpinButton.h"

namespace {

namespace fs = std::filesystem;

// What a chip holds: every register as a read gives it, and the profile it runs.
struct ChipState {
  std::vector<std::string> registers;
  int profile = -1;
  bool operator==(const ChipState&) const = default;
};

ChipState StateOf(const SimChip& chip) {
  ChipState s;
  for (const ChipReg& r : kChipRegs) s.registers.push_back(chip.ActiveValue(r.address));
  s.profile = chip.ActiveProfile();
  return s;
}

std::string Read(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder of the test's own, gone with the object.
struct TempDir {
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "qd4107-log-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

// A client on one connection to qd4107d: a line out, its answer line back.
class ScpiLine {
 public:
  explicit ScpiLine(int port) {
    for (int i = 0; i < 200 && fd_ < 0; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in at{};
      at.sin_family = AF_INET;
      at.sin_port = htons(static_cast<uint16_t>(port));
      at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0) {
        fd_ = fd;
      } else {
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
  }
  ~ScpiLine() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Connected() const { return fd_ >= 0; }
  std::string Ask(const std::string& line) {
    const std::string out = line + "\n";
    if (::write(fd_, out.data(), out.size()) != static_cast<ssize_t>(out.size())) return "(not sent)";
    std::string answer;
    char c = 0;
    while (::read(fd_, &c, 1) == 1 && c != '\n') answer += c;
    return answer;
  }

 private:
  int fd_ = -1;
};

// A loopback port nobody listens on now.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
  socklen_t len = sizeof at;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &len);
  ::close(fd);
  return ntohs(at.sin_port);
}

// The user's ways in: typing over a box and pressing Enter, clicking.
void TypeEnter(QLineEdit* box, const QString& text) {
  QTest::mouseClick(box, Qt::LeftButton);
  box->selectAll();
  QTest::keyClicks(box, text);
  QTest::keyClick(box, Qt::Key_Return);
}
void Click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2)); }
void Pick(QComboBox* list, int index) {
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Home);
  for (int i = 0; i < index; ++i) QTest::keyClick(list, Qt::Key_Down);
}

class CommandLog : public StartupFixture {
 protected:
  void SetUp() override {
    StartupFixture::SetUp();
    Boards(1);
  }
  void StartProgram() {
    ASSERT_EQ(Start(), StartupResult::Running);
    main = mdiMain::Instance();
    ASSERT_NE(main, nullptr);
  }

  // A toolbar button clicked where its picture is.
  void Tool(const char* key) {
    auto* bar = main->findChild<QToolBar*>("tbrMain");
    QWidget* button = bar->widgetForAction(main->findChild<QAction*>(QString("tbr") + key));
    ASSERT_NE(button, nullptr) << key;
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 4, button->height() / 2));
  }
  template <typename Form>
  Form* Window(const char* name) {
    return qobject_cast<Form*>(FindForm(name));
  }

  // A session in the windows as a user has it: every window's own entries, its LOAD, the toolbar's pulses.
  void SingleToneAndProfiles() {
    auto* st = Window<frmSTControl>("frmSTControl");
    TypeEnter(st->txtOutFreqST, "100");
    TypeEnter(st->txtPhaseOffsetST, "45");
    QTest::mouseClick(st->cmdLoad, Qt::LeftButton);                                       // op: LOAD
    QTest::mouseClick(st->vscFreqSpinST->findChild<QToolButton*>("up"), Qt::LeftButton);  // op: a word up
    Tool("Profiles");
    auto* profile = Window<frmProfile>("frmProfile");
    ASSERT_NE(profile, nullptr);
    TypeEnter(profile->txtOutFreqST[2], "12.5");
    TypeEnter(profile->txtPhaseOffsetST[2], "90");
    QTest::mouseClick(profile->cmdLoad, Qt::LeftButton);  // op: LOAD of the eight profiles
    Click(profile->optProfileSel[2]);                     // op: PROFILE 3 on the pins
  }

  void Session() {
    auto* control = Window<frmControl>("frmControl");
    ASSERT_NE(control, nullptr);
    TypeEnter(control->txtDACOutCurrent, "10");
    Click(control->chkDacPD);
    QTest::mouseClick(control->cmdLoad, Qt::LeftButton);  // op: registers 1, 0, 2
    SingleToneAndProfiles();
    Tool("Reset");  // op: every register back to its default
    auto* st = Window<frmSTControl>("frmSTControl");
    TypeEnter(st->txtOutFreqST, "62.5");
    QTest::mouseClick(st->cmdLoad, Qt::LeftButton);

    Click(control->chkEnLinSweep);
    QTest::mouseClick(control->cmdLoad, Qt::LeftButton);
    Tool("DRG");
    auto* drg = Window<frmDRG>("frmDRG");
    ASSERT_NE(drg, nullptr);
    TypeEnter(drg->Field(RampField::Freq0), "10");
    TypeEnter(drg->Field(RampField::Freq1), "200");
    TypeEnter(drg->Field(RampField::RisingDFW), "0.001");
    TypeEnter(drg->Field(RampField::RisingRR), "4");
    QTest::mouseClick(drg->cmdLoad, Qt::LeftButton);
    QTest::mouseClick(drg->optSweepUp, Qt::LeftButton);  // op: the ramp's direction on the profile pins

    main->findChild<QAction*>("mnuDebug")->trigger();
    auto* debug = Window<frmDebug>("frmDebug");
    ASSERT_NE(debug, nullptr);
    Pick(debug->cmbRegAddr, kRegASF);
    for (const auto& [box, text] : {std::pair{1, "3F"}, std::pair{0, "A5"}}) {
      QTest::mouseClick(debug->txtHexDataByte[box], Qt::LeftButton);
      debug->txtHexDataByte[box]->selectAll();
      QTest::keyClicks(debug->txtHexDataByte[box], text);
    }
    QTest::mouseClick(debug->cmdLoadReg, Qt::LeftButton);
    QTest::mouseClick(debug->cmdSendUpdate, Qt::LeftButton);
    Tool("IOUD");
    Click(control->chkEXTPD);  // a pin no script can set: a comment
  }

  // Saves the log through the window's Save As..., in the language chosen in its list.
  fs::path SaveAs(frmCommandLog* log, int language, const fs::path& path) {
    Pick(log->cmbLanguage, language);
    rec_.fileAnswers.push_back(path.string());
    QTest::mouseClick(log->cmdSaveAs, Qt::LeftButton);
    return path;
  }

  // What a script leaves on a fresh simulated board of its own.
  ChipState Replay(ScriptLanguage language, const fs::path& script, std::string& output) {
    TempDir run;
    std::map<std::string, std::string> env = {{"XDG_RUNTIME_DIR", run.path.string()},
                                              {"HOME", home_.path().toStdString()},
                                              {"XDG_CONFIG_HOME", (run.path / "config").string()}};
    ChildResult r;
    if (language == ScriptLanguage::Python) {
      env["PYTHONPATH"] = QD_PYTHONPATH;
      // The module is built with the sanitizers; the interpreter is not: their runtime loads first.
      if (*QD_PRELOAD) env["LD_PRELOAD"] = QD_PRELOAD;
      env["ASAN_OPTIONS"] = "detect_leaks=0:verify_asan_link_order=0";
      r = RunChild("/usr/bin/python3", {script.string(), "--sim"}, env);
    } else if (language == ScriptLanguage::Shell) {
      env["QD4107CTL"] = QD4107CTL;
      r = RunChild("/bin/bash", {script.string(), "--sim"}, env);
    } else {
      r = ReplayScpi(script, env);
    }
    output = r.out + r.err;
    EXPECT_EQ(r.exitCode, 0) << output;
    SimBoardOptions look;
    look.count = 0;
    std::string error;
    auto boards = SharedSimUsbBackend::Attach(look, DefFilePath(), (run.path / "qd4107-simboards").string(), error);
    if (!boards || !boards->Local().Board(0)) {
      ADD_FAILURE() << "no simulated board after the replay: " << error;
      return {};
    }
    return StateOf(boards->Local().Board(0)->Chip());
  }

  // Every line that is no comment to the server over one connection: each must answer 0,"No error".
  static ChildResult ReplayScpi(const fs::path& script, const std::map<std::string, std::string>& env) {
    const int port = FreePort();
    ChildProcess server(QD4107D, {"--sim", "--listen", "127.0.0.1:" + std::to_string(port)}, env);
    {
      ScpiLine client(port);
      EXPECT_TRUE(client.Connected());
      std::ifstream in(script);
      for (std::string line; client.Connected() && std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::string answer = client.Ask(line);
        EXPECT_EQ(answer, "0,\"No error\"") << line;
        if (answer != "0,\"No error\"") break;
      }
    }
    server.Signal(SIGTERM);
    return server.Wait();
  }

  mdiMain* main = nullptr;
};

TEST_F(CommandLog, EveryExportedScriptLeavesAFreshChipAsTheWindowsLeftTheirs) {
  StartProgram();
  // Open from the start, in the shell's language: it follows the session as it goes.
  main->findChild<QAction*>("mnuCommandLog")->trigger();
  auto* log = Window<frmCommandLog>("frmCommandLog");
  ASSERT_NE(log, nullptr);
  Pick(log->cmbLanguage, 2);
  Session();
  ASSERT_FALSE(HasFatalFailure());
  const ChipState session = StateOf(backend_->Board(0)->Chip());
  EXPECT_NE(session.registers[kRegFTW], std::string(32, '0'));  // the session did change the chip
  EXPECT_EQ(session.profile, 1);                                // the ramp runs up

  Tool("CommandLog");
  ASSERT_EQ(Window<frmCommandLog>("frmCommandLog"), log);
  const CommandRecorder& recorder = main->Recorder();
  EXPECT_GE(recorder.Ops().size(), 10u);
  EXPECT_EQ(recorder.Ops().back().title, "Control Window: external power-down pin high");  // newest last
  QTest::mouseClick(log->cmdCopy, Qt::LeftButton);
  TempDir out;
  const fs::path scripts[] = {SaveAs(log, 0, out.path / "session.py"), SaveAs(log, 1, out.path / "session.scpi"),
                              SaveAs(log, 2, out.path / "session.sh")};
  // What the window showed, grown one operation at a time, is the whole script.
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), Read(scripts[2]));
  const std::string python = Read(scripts[0]);
  EXPECT_NE(python.find("    board.write(\"FTW\", 0x66666666, update=False)  # 100 MHz\n"), std::string::npos)
      << python;
  EXPECT_NE(python.find("board.select_profile(2)"), std::string::npos);
  EXPECT_NE(Read(scripts[1]).find("# PROFILE2: 12.5 MHz, 90 deg\nREG:NAME PROFILE2,#H"), std::string::npos);
  EXPECT_NE(Read(scripts[2]).find("# The external power-down pin went high"), std::string::npos);

  const ScriptLanguage languages[] = {ScriptLanguage::Python, ScriptLanguage::Scpi, ScriptLanguage::Shell};
  for (int i = 0; i < 3; ++i) {
    std::string output;
    const ChipState replayed = Replay(languages[i], scripts[i], output);
    EXPECT_EQ(replayed.registers, session.registers) << scripts[i] << "\n" << Read(scripts[i]) << output;
    EXPECT_EQ(replayed.profile, session.profile) << scripts[i];
  }
}

// The child of the test below: a session under -RECORD=FILE, its own script saved beside as FILE.expected, then
// waiting to be killed. Run only by that test.
TEST_F(CommandLog, DISABLED_RecordsUntilKilled) {
  const std::string file = qEnvironmentVariable("QD_RECORD_FILE").toStdString();
  ASSERT_FALSE(file.empty());
  options_.args = {"-record=" + file};
  StartProgram();
  ASSERT_TRUE(rec_.boxes.empty());
  SingleToneAndProfiles();
  Tool("Reset");
  Tool("CommandLog");
  auto* log = Window<frmCommandLog>("frmCommandLog");
  ASSERT_NE(log, nullptr);
  SaveAs(log, 0, file + ".expected");
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

TEST_F(CommandLog, ARecordFileKeepsEveryOperationOfAProgramKilledMidSession) {
  TempDir dir;
  const fs::path file = dir.path / "session.py";
  char self[4096] = {};
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  ChildProcess child(self, {"--gtest_also_run_disabled_tests", "--gtest_filter=CommandLog.DISABLED_RecordsUntilKilled"},
                     {{"QD_RECORD_FILE", file.string()}});
  const fs::path expected = file.string() + ".expected";
  for (int i = 0; i < 1200 && !fs::exists(expected); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(expected)) << child.Wait(std::chrono::seconds(1)).out;
  child.Signal(SIGKILL);
  EXPECT_EQ(child.Wait().exitCode, 128 + SIGKILL);
  const std::string script = Read(file);
  EXPECT_EQ(script, Read(expected));
  EXPECT_NE(script.find("# Toolbar: Reset\n    board.reset()\n"), std::string::npos) << script;
}

// A path that cannot take a script is refused with a message that names it, and the program runs on; so does
// one whose extension names no language.
TEST_F(CommandLog, ARecordPathThatIsNoScriptFileIsRefusedAndTheProgramRunsOn) {
  TempDir dir;
  for (const std::string& bad : {dir.path.string() + "/x.sh/", (dir.path / "session.txt").string()}) {
    rec_.Clear();
    options_.args = {"-RECORD=" + bad};
    StartProgram();
    ASSERT_EQ(rec_.boxes.size(), 1u) << bad;
    EXPECT_NE(rec_.boxes[0].text.find("cannot be recorded to \"" + bad + "\""), std::string::npos)
        << rec_.boxes[0].text;
    EXPECT_TRUE(main->Recorder().Attached());
    ExitApplication();
    Flush();
  }
  EXPECT_TRUE(fs::is_empty(dir.path));
}

}  // namespace
