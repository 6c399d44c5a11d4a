#include "app/gui/mMain.h"

#include <QApplication>
#include <QDir>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <optional>

#include "app/frmSplash.h"
#include "app/gui/StartupTrace.h"
#include "base/Globals.h"
#include "base/Notifier.h"
#include "base/gui/Colours.h"
#include "base/gui/FormRegistry.h"
#include "board/BoardStartup.h"
#include "board/cQD4107EvalBd.h"
#include "chip/CommandRecorder.h"
#include "chip/ScriptFile.h"
#include "regmap/DefFileLocation.h"
#include "regmap/Utility.h"
#include "regmap/cRegMap.h"
#include "shell/gui/FormFactory.h"
#include "shell/gui/Graphics.h"
#include "shell/gui/IniAccess.h"
#include "shell/gui/QtNotifier.h"
#include "shell/gui/UserSettings.h"
#include "shell/gui/Utility.h"
#include "shell/mdiMain.h"
#include "sim/SharedSimUsbBackend.h"
#include "sim/SimUsbBackend.h"
#include "usb/BoardClaim.h"
#include "usb/LibUsbBackend.h"
#include "usb/clsEZUSB.h"
#include "usb/frmUSBSelect.h"
#include "usb/gui/InstanceIdentity.h"
#include "widgets/gui/LocaleDecimalSep.h"
#include "widgets/gui/velLocaleInfo.h"

namespace {

constexpr int kUnprogrammedVendorID = 0x0547;
constexpr int kUnprogrammedProductID = 0x1002;
constexpr int kBoardProductID = 0xEE13;

// What start-up creates and the exit sequence releases.
struct AppState {
  std::unique_ptr<UsbBackend> ownedBackend;
  std::unique_ptr<clsEZUSB> usb;
  std::unique_ptr<IniAccess> iniFile;     // gIniFile
  std::unique_ptr<velLocaleInfo> locale;  // gLocale
  std::unique_ptr<QtNotifier> qtNotifier;
  std::unique_ptr<InstanceServer> server;
  QPointer<mdiMain> main;
  QPointer<frmSplash> splash;
  std::unique_ptr<ScriptFile> record;  // -RECORD=FILE
  int recordListener = 0;
  bool exiting = false;
};

AppState& S() {
  static AppState state;
  return state;
}

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// The simulated boards asked for by "-SIMBOARD[=n][,REFCLK=MHz]", or nothing when the switch is absent. A text that
// cannot be read leaves the defaults (one board, the fitted reference clock) and says why in `problem`.
std::optional<SimBoardOptions> SimBoardSwitch(const std::vector<std::string>& args, std::string& problem) {
  for (const std::string& arg : args) {
    const std::string a = Upper(arg);
    if (a != "-SIMBOARD" && a.rfind("-SIMBOARD=", 0) != 0) continue;
    SimBoardOptions options;
    if (a.size() > 10) {
      if (auto error = ParseSimBoardOptions(arg.substr(10), options)) problem = *error;
    }
    return options;
  }
  return std::nullopt;
}

// The boards every copy of the program and the command-line tool share; when the shared state cannot be used, boards
// of this copy's own (and `problem` says why).
std::unique_ptr<UsbBackend> AttachSimulatedBoards(const SimBoardOptions& sim, const std::string& defFile,
                                                  std::string& problem) {
  std::string error;
  if (auto shared = SharedSimUsbBackend::Attach(sim, defFile, {}, error)) {
    // Said on the terminal too: the start-up window may be gone before anyone reads it.
    for (const std::string& notice : shared->Notices()) {
      std::fprintf(stderr, "QD4107Ev: simulated boards: %s\n", notice.c_str());
      problem += (problem.empty() ? "" : "; ") + notice;
    }
    return shared;
  }
  problem = "not shared (" + error + ")";
  auto own = SimUsbBackend::WithBoards(sim.count, defFile);
  for (int slot = 0; slot < sim.count; ++slot)
    own->Board(slot)->Chip().SetExternalClkFreq(sim.refClkMHz.value_or(SimBoardOptions::kDefaultRefClkMHz));
  return own;
}

// The definition file: where a running program finds it (LocateDefFile), or only in the given folder (tests).
std::string DefinitionFilePath(const std::string& programFolder, bool fallback) {
  return fallback ? LocateDefFile(programFolder) : programFolder + "/RMDefFile.txt";
}

bool statusRed = false;

void Status(const std::string& line) {
  TraceStartup(line);
  if (S().splash) S().splash->AddStatLine(line);
}

void TurnStatusRed() {
  statusRed = true;
  if (S().splash) S().splash->SetStatusTextColor(FromBGR(G().gLEDRedOn));
}

void ApplySwitches(const std::string& cmd, clsEZUSB& usb) {
  if (cmd.find("-CYDEV") != std::string::npos) {
    usb.SetVendorID(kUnprogrammedVendorID);
    usb.SetProductID(kUnprogrammedProductID);
    usb.UseEZUSBDriver();
    usb.USBDriverInstalled();
  } else {
    usb.SetVendorID(BoardVendorID());
    usb.SetProductID(kBoardProductID);
  }
  if (cmd.find("-DEVMODE") != std::string::npos) {
    usb.UseEZUSBDriver();
    usb.USBDriverInstalled();
  }
}

void ClaimBoard(clsEZUSB& usb) {
  Status("   Checking for USB Drivers...");
  if (!usb.USBDriverIsInstalled()) {
    TurnStatusRed();
    Status("   Error - USB Driver Not Found.");
    return;
  }
  Status("   USB Driver Found.");
  const auto choose = [] {
    return !frmUSBSelect::ShowDialog("Select Evaluation Board", "All evaluation boards are currently being used.")
                .empty();
  };
  switch (ClaimFirstFreeBoard(usb, InstanceID(), choose)) {
    case ClaimOutcome::Claimed:
      G().gUSBConnected = true;
      G().gStatusPolling = 1;
      // Which board, and whether it is a simulated one: the log is what a user sends along with a question.
      Status("   Using " + usb.ShownName(usb.DriverName()));
      break;
    case ClaimOutcome::ChosenInUse:
      G().gStatusPolling = 0;
      break;
    case ClaimOutcome::NoBoard:
      TurnStatusRed();
      Status("      Error - Evaluation Board Not Found...");
      break;
    case ClaimOutcome::NoAccess:
      TurnStatusRed();
      Status("      Error - " + AccessProblemText(usb));
      break;
    default:
      break;
  }
}

// The file of "-RECORD=FILE" (any case; the file name as written), or nothing when the switch is absent. An empty
// name is an empty text: refused where the file is opened.
std::optional<std::string> RecordSwitch(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    const std::string a = Upper(arg);
    if (a == "-RECORD") return std::string();
    if (a.rfind("-RECORD=", 0) == 0) return arg.substr(8);
  }
  return std::nullopt;
}

void StopRecordFile() {
  AppState& s = S();
  if (s.main && s.recordListener) s.main->Recorder().RemoveListener(s.recordListener);
  s.recordListener = 0;
  s.record.reset();
}

// Each operation goes to the file as it is recorded. A file that stops taking them is said once, and dropped.
void StartRecordFile(const std::string& path) {
  AppState& s = S();
  std::string problem;
  if (path.empty()) problem = "-RECORD=FILE names no file";
  if (problem.empty()) s.record = ScriptFile::Open(path, s.main->Recorder().Session(), problem);
  if (!s.record) {
    Status("   Command log not recorded to a file: " + path + ": " + problem);
    notifier().MsgBox("The command log cannot be recorded to \"" + path + "\":\r\n" + problem +
                          ".\r\n\r\nThe program runs on; the Command Log window still shows every operation.",
                      "-RECORD", MsgIcon::Warning);
    return;
  }
  Status("   Recording the command log to " + path);
  s.recordListener = s.main->Recorder().AddListener([](const RecordedOp& op) {
    AppState& st = S();
    std::string why;
    if (!st.record || st.record->Append(op, why)) return;
    const std::string file = st.record->Path();
    StopRecordFile();
    // Said once the operation is over: a message box's own event loop must not run inside a transfer of the board.
    QTimer::singleShot(0, [file, why] {
      notifier().MsgBox("The command log could not be added to \"" + file + "\":\r\n" + why +
                            "\r\n\r\nNothing more is recorded to the file.",
                        "-RECORD", MsgIcon::Warning);
    });
  });
}

// Ends the program after a fatal start-up error: windows closed, nothing saved.
void EndAtOnce() {
  delete S().splash.data();  // a window of its own, not one of the main window's
  if (S().main) {
    S().exiting = true;
    S().main->ReleaseEvalBd();
    delete S().main.data();
  }
  S().server.reset();
  G().gEvalBd = nullptr;
  G().gEZUSB = nullptr;
  S().usb.reset();
  S().ownedBackend.reset();
  S().iniFile.reset();
  S().locale.reset();
}

void OpenStartWindows() {
  mdiMain* main = S().main;
  Status("Loading Control Window...");
  QWidget* control = main->ShowChildForm("frmControl");
  Status("Loading Single Tone Control Window...");
  QWidget* singleTone = main->ShowChildForm("frmSTControl");
  QMdiSubWindow* controlSub = control ? mdiMain::SubWindowOf(control) : nullptr;
  QMdiSubWindow* toneSub = singleTone ? mdiMain::SubWindowOf(singleTone) : nullptr;
  // Beside the Control window where the area has room, else as near to that as the visible area allows.
  if (controlSub && toneSub)
    main->PlaceInside(toneSub, QPoint(controlSub->x() + controlSub->width() + 8, controlSub->y()));
}

}  // namespace

frmSplash* Splash() { return S().splash.data(); }

bool ExitInProgress() { return S().exiting; }

StartupResult Main(const StartupOptions& options) {
  AppState& s = S();
  s.exiting = false;
  statusRed = false;
  if (options.installNotifier) {
    s.qtNotifier = std::make_unique<QtNotifier>();
    SetNotifier(s.qtNotifier.get());
  }
  SetDoEventsHandler([] { QCoreApplication::processEvents(); });
  RegisterChildWindows();

  // 1-2. Indicator colours, sound output, the command line in upper case.
  G().gLEDGreenOn = 0x00FF00;
  G().gLEDGreenOff = 0x004000;
  G().gLEDRedOn = 0x0000FF;
  G().gLEDRedOff = 0x000040;
  G().gSoundAvailable = SoundOutputAvailable();
  std::string cmd;
  for (const std::string& a : options.args) cmd += Upper(a) + " ";

  // 4. Folders and settings.
  const bool defaultFolder = options.programFolder.empty();
  const std::string programFolder =
      defaultFolder ? QCoreApplication::applicationDirPath().toStdString() : options.programFolder;
  G().gMyDocumentsPath = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
  G().gAppDataPath = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
  G().gUserDataPath = G().gAppDataPath + "/Veltrane/" + kAppTitle;
  s.iniFile = std::make_unique<IniAccess>();
  s.iniFile->SetFileName(programFolder + "/Settings.ini");
  s.iniFile->SetAppName("QD4107EvalSoft");
  LoadUserSettings();

  // 5. Locale.
  s.locale = std::make_unique<velLocaleInfo>();
  G().gDecimalSep = s.locale->GetLocaleInfo(velLocaleInfo::LCType::DecimalSep);
  InstallLocaleDecimalSep();  // the numbers of the chip layer follow the locale from here on, windows or not
  G().gDecimalSepCode = G().gDecimalSep.empty() ? '.' : static_cast<unsigned char>(G().gDecimalSep[0]);

  // 6. USB object, main window with the board object, start-up window.
  UsbBackend* backend = options.backend;
  std::string simProblem;
  if (!backend) {
    if (const auto sim = SimBoardSwitch(options.args, simProblem)) {
      s.ownedBackend = AttachSimulatedBoards(*sim, DefinitionFilePath(programFolder, defaultFolder), simProblem);
    } else {
      s.ownedBackend = std::make_unique<LibUsbBackend>();
    }
    backend = s.ownedBackend.get();
  }
  s.usb = std::make_unique<clsEZUSB>(*backend);
  G().gEZUSB = s.usb.get();
  TraceStartup("settings and board backend");
  // The start-up window comes first: while the display server puts its first frame on the screen, this core
  // builds the main window, instead of waiting for that frame at the first status line.
  s.splash = new frmSplash;
  TraceStartup("start-up window built");
  s.splash->ShowSplash();
  s.main = new mdiMain(*s.usb, DefinitionFilePath(programFolder, defaultFolder));
  s.main->setAttribute(Qt::WA_DeleteOnClose);
  s.main->SetExitHandler(&ExitApplication);
  TraceStartup("main window built");
  s.server = std::make_unique<InstanceServer>(s.main, "QD4107Ev");
  Status("Initializing USB I/0 Interface...");
  if (!simProblem.empty()) Status("   Simulated boards: " + simProblem);

  // 7-8. Switches, then the board claim.
  ApplySwitches(cmd, *s.usb);
  ClaimBoard(*s.usb);
  s.main->NoteBoardInUse();

  // 9-10.
  Status("");
  Status("Loading Program Graphics...");
  Graphics::Load();
  Status("");
  Status("Loading Main Window...");
  // Without a window manager "maximised" means nothing: take the screen's work area first.
  if (QScreen* screen = QGuiApplication::primaryScreen()) s.main->setGeometry(screen->availableGeometry());
  s.main->showMaximized();
  s.splash->KeepInFrontOf(s.main);
  G().gEvalBd = s.main->EvalBd();
  cQD4107EvalBd& board = *G().gEvalBd;

  // 11. Without the definition file nothing can work.
  if (!board.RegMapCur().RegMapDefFileLoaded()) {
    TurnStatusRed();
    Status("*** Fatal Error - Regmap Definition File Not Found! ***");
    notifier().MsgBox(
        "Fatal Error: Register Map Definition File Missing\r\n\r\nThe current installation of the software seems "
        "to be corrupt.\r\nTo repair the software, run the installer.\r\n\r\nThe software will exit now.",
        "Fatal Error!", MsgIcon::Critical);
    EndAtOnce();
    return StartupResult::Fatal;
  }

  // 12-15. Control lines in a known state, reset, ramp registers back, external clock.
  if (G().gUSBConnected) {
    Status("Initializing I/O Buffers...");
    BringUpBoardLines(board);
  }
  board.PulseReset();
  if (G().gUSBConnected) {
    for (int reg : {6, 7, 8}) {
      std::string value;
      board.SerialRead(reg, value);
    }
  }
  double extClk = board.ExternalClkFreq();
  if (ParseLocaleNumber(G().gExtClkSetting, extClk)) board.SetExternalClkFreq(extClk);

  // 16-19.
  OpenStartWindows();
  Status("");
  Status("Reseting Evaluation Board & Software...");
  board.PulseReset();
  // 20. The command log from here on: what the user does, not start-up's own resets and line set-up.
  s.main->StartRecording();
  if (const auto record = RecordSwitch(options.args)) StartRecordFile(*record);
  Status("");
  Status("Software is ready!");
  if (s.splash) s.splash->AutoUnloadEnable();
  return StartupResult::Running;
}

namespace {

void CloseOtherWindows(QWidget* main) {
  // One after another, newest first, until only the main window is left. A window that survives its close
  // request is deleted, so the loop always ends.
  for (;;) {
    std::vector<std::string> names = LoadedFormNames();
    std::string victim;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
      if (FindForm(*it) != main) {
        victim = *it;
        break;
      }
    if (victim.empty()) return;
    QWidget* form = FindForm(victim);
    QWidget* top = mdiMain::SubWindowOf(form);
    if (!top) top = form;
    top->close();
    if (FindForm(victim) == form) delete top;
  }
}

}  // namespace

void ExitApplication() {
  AppState& s = S();
  if (s.exiting) return;
  s.exiting = true;

  // Each step is tried whatever happened in the one before.
  try {
    if (G().gEvalBd) G().gExtClkSetting = FormatLocaleFixed(G().gEvalBd->ExternalClkFreq(), 9);
  } catch (...) {
  }
  try {
    SaveUserSettings();
  } catch (...) {
  }
  try {
    if (G().gUSBConnected && s.usb) {
      const int index = s.usb->GetDeviceIndex(s.usb->DriverName());
      if (index >= 0) s.usb->SetHostID(index, 0);
    }
  } catch (...) {
  }
  if (s.splash) s.splash->close();
  try {
    CloseOtherWindows(s.main);
  } catch (...) {
  }
  StopRecordFile();
  // The board goes after the windows that use it.
  if (s.main) s.main->ReleaseEvalBd();
  G().gEvalBd = nullptr;
  s.iniFile.reset();
  s.locale.reset();
  if (s.main) s.main->close();
  s.server.reset();
  G().gEZUSB = nullptr;
  G().gUSBConnected = false;
  s.usb.reset();
  s.ownedBackend.reset();
  if (s.qtNotifier) {
    SetNotifier(nullptr);
    s.qtNotifier.reset();
  }
  // Only a running event loop can be ended; asking without one would end the next loop that starts (a dialog's).
  if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}
