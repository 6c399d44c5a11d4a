#include "python/PyBoard.h"

#include <dlfcn.h>

#include <filesystem>
#include <set>
#include <type_traits>

#include "base/Notifier.h"
#include "board/ClockRange.h"
#include "board/cQD4107EvalBd.h"
#include "chip/ChipOps.h"
#include "chip/OpError.h"
#include "chip/RegisterText.h"
#include "chip/modEditDialogSubs.h"
#include "regmap/DefFileLocation.h"
#include "regmap/ErrRecord.h"
#include "regmap/cRegMap.h"
#include "session/SessionBoards.h"
#include "session/StoredSettings.h"

namespace {

// Opening and closing swap the process's notifier: one at a time.
std::mutex gOpenMutex;

// The notifier while the module is loaded. Each board's claim installs its own recorder for its lifetime and puts
// back what it found; with several boards closed in any order from several threads that would leave a dangling one
// installed, so the module puts this one back right after each claim and each release. It is called from every
// thread that works a board and keeps each thread's last message apart, so a failure can carry the message the
// core gave for it on that thread.
class ModuleNotifierImpl : public Notifier {
 public:
  MsgResult MsgBox(const std::string& text, const std::string&, MsgIcon, MsgButtons buttons) override {
    LastMessage() = OneLine(text);
    return FirstButton(buttons);
  }
  void PlaySysSound(const std::string&) override {}
  std::optional<std::string> OpenFileDialog(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<std::string> SaveFileDialog(const FileDialogRequest&) override { return std::nullopt; }
  static std::string& LastMessage() {
    thread_local std::string last;
    return last;
  }
};

void InstallModuleNotifier() {
  static auto* n = new ModuleNotifierImpl;  // outlives every board; never destroyed
  SetNotifier(n);
}

// The tool's message for a failure, completed as the tool completes it from its own recorder: a failed transfer
// with the core's message box, a setup refusal the tool could only word generally with the loader's own message.
OpError WithCoreMessage(const OpError& e) {
  const std::string& last = ModuleNotifierImpl::LastMessage();
  if (last.empty()) return e;
  const std::string what = e.what();
  if (e.Kind() == ErrorKind::Transfer && what.starts_with("a transfer to board") &&
      what.find(last) == std::string::npos)
    return OpError(e.Kind(), what + ": " + last, e.Detail());
  if (e.Kind() == ErrorKind::BadFile) return OpError(e.Kind(), last, e.Detail());
  return e;
}

std::string ModuleFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ModuleFolder), &info) == 0 || info.dli_fname == nullptr) return {};
  return std::filesystem::path(info.dli_fname).parent_path().string();
}

// The boards, with the damaged-state rule every front end keeps (OpenBoards).
std::unique_ptr<UsbBackend> MakeBackend(bool sim, int simCount, std::optional<double> refClkMHz,
                                        std::vector<std::string>* notices) {
  std::optional<SimBoardOptions> o;
  if (sim) o = SimBoardOptions{.count = simCount, .refClkMHz = refClkMHz};
  return OpenBoards(o, ModuleDefFile(), notices);
}

// The identities of the boards this process holds, so that a list shows them as the caller's own.
std::mutex gHeldMutex;
std::multiset<uint32_t> gHeld;

void Hold(uint32_t identity, bool held) {
  std::lock_guard<std::mutex> lock(gHeldMutex);
  if (held)
    gHeld.insert(identity);
  else if (const auto it = gHeld.find(identity); it != gHeld.end())
    gHeld.erase(it);
}

bool HeldHere(uint32_t identity) {
  std::lock_guard<std::mutex> lock(gHeldMutex);
  return identity != 0 && gHeld.count(identity) > 0;
}

}  // namespace

std::string ModuleDefFile() {
  const std::string here = ModuleFolder();
  if (!here.empty() && std::filesystem::exists(here + "/RMDefFile.txt")) return here + "/RMDefFile.txt";
  // Installed: <prefix>/lib/python3/dist-packages, the data in <prefix>/share/qd4107.
  return LocateDefFile(here.empty() ? here : here + "/../..");
}

std::vector<BoardInfo> ListAllBoards(bool sim, int simCount, std::optional<double> refClkMHz,
                                     std::vector<std::string>* notices) {
  auto backend = MakeBackend(sim, simCount, refClkMHz, notices);
  clsEZUSB usb(*backend);
  usb.SetVendorID(BoardVendorID());
  usb.SetProductID(kBoardProductID);
  std::vector<BoardInfo> boards = ListBoards(usb, 0);
  for (BoardInfo& b : boards)
    if (b.kind == OwnerKind::Other && HeldHere(b.owner.id)) b.kind = OwnerKind::This;
  return boards;
}

std::string LastCoreMessage() { return ModuleNotifierImpl::LastMessage(); }

double StoredOrDefaultExternalClockMHz() { return DefaultExternalClockMHz(StoredExternalClock(GuiSettingsPath())); }

PyBoard::PyBoard(const PyOpenOptions& options) : onRelease_(options.onRelease) {
  if (const auto problem = ExternalClockProblem(options.extClockMHz))
    throw BadValueError(ValueFault::OutOfRange, *problem);
  std::lock_guard<std::mutex> open(gOpenMutex);
  ModuleNotifierImpl::LastMessage().clear();
  SessionOptions o;
  o.defFilePath = ModuleDefFile();
  o.slot = options.slot;
  o.force = options.force;
  o.externalClkMHz = options.extClockMHz;
  o.waitSeconds = options.waitSeconds;
  o.ownerName = "python";
  o.waitHint = "wait=SECONDS waits longer";
  o.forceHint = "force=True takes it over";
  o.forceAnyHint = "board=N, force=True takes one over";
  try {
    backend_ = MakeBackend(options.sim, options.simCount, options.refClkMHz, &notices_);
    sim_ = dynamic_cast<SharedSimUsbBackend*>(backend_.get());
    board_ = std::make_unique<BoardSession>(*backend_, o);
  } catch (...) {
    InstallModuleNotifier();
    throw;
  }
  InstallModuleNotifier();
  name_ = {board_->Slot(), board_->Device(), board_->Identity(), options.sim};
  Hold(name_.identity, true);
}

PyBoard::~PyBoard() {
  try {
    Close();
  } catch (...) {
  }
}

bool PyBoard::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!board_) return false;
    std::lock_guard<std::mutex> open(gOpenMutex);
    board_.reset();
    InstallModuleNotifier();
    Hold(name_.identity, false);
  }
  if (onRelease_) onRelease_("released board " + std::to_string(name_.slot) + " (" + name_.device + ")");
  return true;
}

bool PyBoard::IsOpen() {
  std::lock_guard<std::mutex> lock(mutex_);
  return board_ != nullptr;
}

BoardSession& PyBoard::B() {
  if (!board_) throw OpError(ErrorKind::NoBoard, "the board is closed");
  return *board_;
}

template <class F>
auto PyBoard::Locked(F&& f) {
  std::lock_guard<std::mutex> lock(mutex_);
  ModuleNotifierImpl::LastMessage().clear();
  try {
    BoardSession& b = B();
    // A call's transfers as one batch, as the tool runs a command: shared boards are locked and stored once.
    UsbBatch batch(b.Backend());
    auto kept = [&] {
      if (!batch.End())
        throw OpError(ErrorKind::Transfer,
                      "what the command did to board " + std::to_string(b.Slot()) + " could not be kept");
    };
    if constexpr (std::is_void_v<decltype(f(b))>) {
      f(b);
      kept();
    } else {
      auto result = f(b);
      kept();
      return result;
    }
  } catch (const OpError& e) {
    throw WithCoreMessage(e);
  }
}

int PyBoard::Slot() {
  return Locked([](BoardSession& b) { return b.Slot(); });
}
std::string PyBoard::Device() {
  return Locked([](BoardSession& b) { return b.Device(); });
}
uint32_t PyBoard::Identity() {
  return Locked([](BoardSession& b) { return b.Identity(); });
}
std::string PyBoard::Firmware() {
  return Locked([](BoardSession& b) { return b.Firmware(); });
}

std::string PyBoard::Read(const std::string& reg) {
  return Locked([&](BoardSession& b) { return ReadRegisterOp(b, FindRegister(b.Board().RegMapCur(), reg)); });
}

void PyBoard::Write(const std::string& reg, const std::string& value, bool ioUpdate) {
  Locked([&](BoardSession& b) {
    cRegMap& map = b.Board().RegMapCur();
    const int address = FindRegister(map, reg);
    const std::string bits = ParseRegisterValue(value, RegisterWidth(map, address), RegisterLabel(map, address));
    WriteRegisterOp(b, address, bits, ioUpdate);
  });
}

ToneResult PyBoard::Tone(const ToneRequest& request) {
  return Locked([&](BoardSession& b) { return SetToneOp(b, request); });
}

std::pair<uint32_t, double> PyBoard::ToneWord() {
  return Locked([](BoardSession& b) {
    const double sysClk = SysClockOp(b);
    const std::string bits = ReadRegisterOp(b, kRegFTW);
    return std::make_pair(static_cast<uint32_t>(std::stoull(bits, nullptr, 2)), sysClk);
  });
}

void PyBoard::SetPhaseWord(int word) {
  if (word < 0 || word > kPOWMax)
    throw BadValueError(ValueFault::OutOfRange,
                        "phase word " + std::to_string(word) + " is out of range: 0 to " + std::to_string(kPOWMax));
  SetField(kFieldTonePOW, static_cast<uint64_t>(word), true);
}

void PyBoard::SelectProfile(int profile) {
  Locked([&](BoardSession& b) { SelectProfileOp(b, profile); });
}

int PyBoard::ActiveProfile() {
  return Locked([](BoardSession& b) { return ActiveProfileOp(b); });
}

RampEntry PyBoard::EnterRamp(RampField field, const std::string& text) {
  return Locked([&](BoardSession& b) { return EnterRampOp(b, field, text); });
}

void PyBoard::LoadRamp(bool ioUpdate) {
  Locked([&](BoardSession& b) { LoadRampOp(b, ioUpdate); });
}

void PyBoard::Modulus(const std::string& m, const std::string& n, bool load, bool ioUpdate) {
  Locked([&](BoardSession& b) { SetModulusOp(b, m, n, load, ioUpdate); });
}

int PyBoard::DacWord() { return static_cast<int>(Field(kFieldDACWord)); }

void PyBoard::SetDacWord(int word, bool ioUpdate) {
  if (word < 0 || word > 1023)
    throw BadValueError(ValueFault::OutOfRange,
                        "DAC current word " + std::to_string(word) + " is out of range: 0 to 1023");
  SetField(kFieldDACWord, static_cast<uint64_t>(word), ioUpdate);
}

uint64_t PyBoard::Field(const RegField& field) {
  return Locked([&](BoardSession& b) { return FieldOp(b, field); });
}

void PyBoard::SetField(const RegField& field, uint64_t value, bool ioUpdate) { SetFields({{field, value}}, ioUpdate); }

void PyBoard::SetFields(const std::vector<std::pair<RegField, uint64_t>>& fields, bool ioUpdate) {
  Locked([&](BoardSession& b) { SetFieldsOp(b, fields, ioUpdate); });
}

double PyBoard::ExternalClockMHz() {
  return Locked([](BoardSession& b) { return b.Board().ExternalClkFreq(); });
}

void PyBoard::SetExternalClockMHz(double mhz) {
  Locked([&](BoardSession& b) { SetExternalClockOp(b, mhz); });
}

double PyBoard::SysClockMHz() {
  return Locked([](BoardSession& b) { return SysClockOp(b); });
}

bool PyBoard::PllLocked() { return Field(kFieldPLLLock) != 0; }

void PyBoard::Reset() {
  Locked([](BoardSession& b) { ResetOp(b); });
}

void PyBoard::IOUpdate() {
  Locked([](BoardSession& b) { IOUpdateOp(b); });
}

std::vector<std::string> PyBoard::LoadSetupFile(const std::string& path) {
  return Locked([&](BoardSession& b) {
    const CheckedSetup setup = ValidateSetupFile(path, ModuleDefFile());
    std::vector<std::string> lines;
    for (const SetupWarning& w : LoadSetupOp(b, setup)) lines.push_back(WarningLine(setup, w));
    return lines;
  });
}

void PyBoard::SaveSetupFile(const std::string& path) {
  Locked([&](BoardSession& b) { SaveSetupOp(b, path); });
}

void PyBoard::FailNthTransfer(int n) {
  Locked([&](BoardSession&) {
    if (!sim_) throw BadValueError(ValueFault::OutOfRange, "fault injection needs a simulated board");
    sim_->Local().Faults().FailNth(n);
  });
}
