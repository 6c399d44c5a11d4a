#include "python/PyBoard.h"

#include <dlfcn.h>

#include <filesystem>
#include <type_traits>

#include "base/Notifier.h"
#include "board/ClockRange.h"
#include "board/cQD4107EvalBd.h"
#include "chip/ChipOps.h"
#include "regmap/DefFileLocation.h"
#include "regmap/ErrRecord.h"
#include "regmap/cRegMap.h"
#include "sim/SharedSimUsbBackend.h"
#include "tools/CtlErrors.h"
#include "tools/CtlValues.h"
#include "tools/GuiSettings.h"
#include "usb/LibUsbBackend.h"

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
CtlError WithCoreMessage(const CtlError& e) {
  const std::string& last = ModuleNotifierImpl::LastMessage();
  if (last.empty()) return e;
  const std::string what = e.what();
  if (e.Code() == kExitTransfer && what.starts_with("a transfer to board") && what.find(last) == std::string::npos)
    return CtlError(e.Code(), what + ": " + last);
  if (e.Code() == kExitBadFile) return CtlError(e.Code(), last);
  return e;
}

std::string ModuleFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ModuleFolder), &info) == 0 || info.dli_fname == nullptr) return {};
  return std::filesystem::path(info.dli_fname).parent_path().string();
}

std::unique_ptr<UsbBackend> MakeBackend(bool sim, int simCount, SharedSimUsbBackend** simOut) {
  if (!sim) return std::make_unique<LibUsbBackend>();
  SimBoardOptions o;
  o.count = simCount;
  std::string error;
  auto shared = SharedSimUsbBackend::Attach(o, ModuleDefFile(), {}, error);
  if (!shared) throw CtlError(kExitNoBoard, "the simulated boards cannot be reached: " + error);
  if (simOut) *simOut = shared.get();
  return shared;
}

}  // namespace

std::string ModuleDefFile() {
  const std::string here = ModuleFolder();
  if (!here.empty() && std::filesystem::exists(here + "/RMDefFile.txt")) return here + "/RMDefFile.txt";
  // Installed: <prefix>/lib/python3/dist-packages, the data in <prefix>/share/qd4107.
  return LocateDefFile(here.empty() ? here : here + "/../..");
}

std::string ListBoardsJson(bool sim) {
  auto backend = MakeBackend(sim, 1, nullptr);
  clsEZUSB usb(*backend);
  usb.SetVendorID(BoardVendorID());
  usb.SetProductID(kBoardProductID);
  return CmdList(usb, sim).json.dump();
}

std::string LastCoreMessage() { return ModuleNotifierImpl::LastMessage(); }

double DefaultExternalClockMHz() {
  const auto stored = StoredExternalClock(GuiSettingsPath());
  if (!stored) return 250.0;
  if (const auto problem = ExternalClockProblem(*stored, "the external clock the program stored,"))
    throw CtlError(kExitBadValue, *problem);
  return *stored;
}

PyBoard::PyBoard(const PyOpenOptions& options) {
  if (const auto problem = ExternalClockProblem(options.extClockMHz)) throw CtlError(kExitBadValue, *problem);
  std::lock_guard<std::mutex> open(gOpenMutex);
  ModuleNotifierImpl::LastMessage().clear();
  backend_ = MakeBackend(options.sim, options.slot ? *options.slot + 1 : 1, &sim_);
  CtlBoardOptions o;
  o.defFilePath = ModuleDefFile();
  o.slot = options.slot;
  o.force = options.force;
  o.externalClkMHz = options.extClockMHz;
  o.waitSeconds = options.waitSeconds;
  o.ownerName = "python";
  try {
    board_ = std::make_unique<CtlBoard>(*backend_, o);
  } catch (...) {
    InstallModuleNotifier();
    throw;
  }
  InstallModuleNotifier();
  for (const CtlBoardInfo& b : ListBoards(board_->Usb(), board_->Identity()))
    if (b.device == board_->Device()) firmware_ = b.firmware;
}

PyBoard::~PyBoard() {
  try {
    Close();
  } catch (...) {
  }
}

void PyBoard::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!board_) return;
  std::lock_guard<std::mutex> open(gOpenMutex);
  board_.reset();
  InstallModuleNotifier();
}

bool PyBoard::IsOpen() {
  std::lock_guard<std::mutex> lock(mutex_);
  return board_ != nullptr;
}

CtlBoard& PyBoard::B() {
  if (!board_) throw CtlError(kExitNoBoard, "the board is closed");
  return *board_;
}

template <class F>
auto PyBoard::Locked(F&& f) {
  std::lock_guard<std::mutex> lock(mutex_);
  ModuleNotifierImpl::LastMessage().clear();
  try {
    CtlBoard& b = B();
    // A call's transfers as one batch, as the tool runs a command: shared boards are locked and stored once.
    UsbBatch batch(b.Backend());
    auto kept = [&] {
      if (!batch.End())
        throw CtlError(kExitTransfer,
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
  } catch (const CtlError& e) {
    throw WithCoreMessage(e);
  }
}

int PyBoard::Slot() {
  return Locked([](CtlBoard& b) { return b.Slot(); });
}
std::string PyBoard::Device() {
  return Locked([](CtlBoard& b) { return b.Device(); });
}
uint32_t PyBoard::Identity() {
  return Locked([](CtlBoard& b) { return b.Identity(); });
}
std::string PyBoard::Firmware() {
  return Locked([this](CtlBoard&) { return firmware_; });
}

std::string PyBoard::Read(const std::string& reg) {
  return Locked([&](CtlBoard& b) { return b.ReadRegister(FindRegister(b.Board().RegMapCur(), reg)); });
}

void PyBoard::Write(const std::string& reg, const std::string& hexValue, bool ioUpdate) {
  Locked([&](CtlBoard& b) { CmdWrite(b, reg, "0x" + hexValue, !ioUpdate); });
}

PyTone PyBoard::Tone(const std::string& mhzText, const std::optional<std::string>& phaseDeg, std::optional<int> profile,
                     bool ioUpdate, bool checkClock) {
  return Locked([&](CtlBoard& b) {
    ToneArgs args;
    args.mhz = mhzText;
    args.phase = phaseDeg;
    if (profile) args.profile = std::to_string(*profile);
    args.noUpdate = !ioUpdate;
    args.noClockCheck = !checkClock;
    const CtlReport r = CmdTone(b, args);
    PyTone t;
    t.ftw = r.json["ftw"].get<uint32_t>();
    t.pow = r.json["pow"].get<int>();
    t.frequencyMHzExact = r.json["frequency_mhz_exact"].get<std::string>();
    t.phaseDegExact = r.json["phase_deg_exact"].get<std::string>();
    return t;
  });
}

void PyBoard::SelectProfile(int profile) {
  Locked([&](CtlBoard& b) {
    const std::string label = "profile " + std::to_string(profile);
    if (profile < 0 || profile > 7) throw CtlError(kExitBadValue, label + " is out of range: 0 to 7");
    const bool ok = ::SelectProfile(b.Board(), profile);
    b.CheckTransfers("selecting " + label);
    if (!ok) throw CtlError(kExitTransfer, label + " could not be selected");
  });
}

int PyBoard::ActiveProfile() {
  return Locked([](CtlBoard& b) {
    b.ReadRegister(kRegCFR1);  // the profile control bits as the chip has them
    return b.Board().ActiveProfile();
  });
}

RampEntry PyBoard::EnterRamp(RampField field, const std::string& text) {
  return Locked([&](CtlBoard& b) {
    b.ReadRegister(kRegCFR2);  // the entry rules take the system clock the chip runs on now
    return EnterRampField(b.Board(), field, text);
  });
}

void PyBoard::LoadRamp(bool ioUpdate) {
  Locked([&](CtlBoard& b) {
    const bool ok = ::LoadRamp(b.Board(), ioUpdate);
    b.CheckTransfers("loading the ramp registers");
    if (!ok) throw CtlError(kExitTransfer, "the ramp registers could not be written");
  });
}

void PyBoard::Modulus(const std::string& m, const std::string& n, bool load, bool ioUpdate) {
  Locked([&](CtlBoard& b) {
    const std::string label = "modulus " + m + "/" + n;
    bool ok = false;
    try {
      const auto M = Decimal::TryParse(m);
      const auto N = Decimal::TryParse(n);
      if (!M || !N) throw CtlError(kExitBadValue, label + " is not a pair of whole numbers");
      ok = SetModulus(b.Board(), *M, *N, load, ioUpdate);
    } catch (const ErrRecord& e) {
      throw CtlError(kExitBadValue, label + ": " + e.what());
    }
    b.CheckTransfers("loading the modulus registers");
    if (!ok) throw CtlError(kExitTransfer, "the modulus registers could not be written");
  });
}

int PyBoard::DacWord() { return static_cast<int>(Field(kFieldDACWord)); }

void PyBoard::SetDacWord(int word, bool ioUpdate) {
  if (word < 0 || word > 1023)
    throw CtlError(kExitBadValue, "DAC current word " + std::to_string(word) + " is out of range: 0 to 1023");
  SetField(kFieldDACWord, static_cast<uint64_t>(word), ioUpdate);
}

uint64_t PyBoard::Field(const RegField& field) {
  return Locked([&](CtlBoard& b) { return FieldOf(b.ReadRegister(field.reg), field); });
}

void PyBoard::SetField(const RegField& field, uint64_t value, bool ioUpdate) { SetFields({{field, value}}, ioUpdate); }

void PyBoard::SetFields(const std::vector<std::pair<RegField, uint64_t>>& fields, bool ioUpdate) {
  if (fields.empty()) return;
  const int reg = fields.front().first.reg;
  for (const auto& [field, value] : fields)
    if (field.reg != reg || field.width >= 64 || value >> field.width != 0)
      throw CtlError(kExitBadValue, "value " + std::to_string(value) + " is out of range: 0 to " +
                                        std::to_string((uint64_t{1} << field.width) - 1));
  Locked([&](CtlBoard& b) {
    std::string bits = b.ReadRegister(reg);
    for (const auto& [field, value] : fields) SetFieldOf(bits, field, value);
    const std::string label = RegisterLabel(b.Board().RegMapCur(), reg);
    const bool ok = WriteRegister(b.Board(), reg, bits, ioUpdate);
    b.CheckTransfers("writing " + label);
    if (!ok) throw CtlError(kExitTransfer, label + " could not be written");
  });
}

double PyBoard::ExternalClockMHz() {
  return Locked([](CtlBoard& b) { return b.Board().ExternalClkFreq(); });
}

void PyBoard::SetExternalClockMHz(double mhz) {
  if (const auto problem = ExternalClockProblem(mhz)) throw CtlError(kExitBadValue, *problem);
  Locked([&](CtlBoard& b) { b.Board().SetExternalClkFreq(mhz); });
}

double PyBoard::SysClockMHz() {
  return Locked([](CtlBoard& b) {
    b.ReadRegister(kRegCFR2);
    return b.Board().SysClk();
  });
}

bool PyBoard::PllLocked() { return Field(kFieldPLLLock) != 0; }

void PyBoard::Reset() {
  Locked([](CtlBoard& b) { CmdReset(b); });
}

void PyBoard::IOUpdate() {
  Locked([](CtlBoard& b) { CmdUpdate(b); });
}

void PyBoard::LoadSetupFile(const std::string& path) {
  Locked([&](CtlBoard& b) { CmdSetupLoad(b, ValidateSetupFile(path, ModuleDefFile())); });
}

void PyBoard::SaveSetupFile(const std::string& path) {
  Locked([&](CtlBoard& b) { CmdSetupSave(b, path); });
}

void PyBoard::FailNthTransfer(int n) {
  Locked([&](CtlBoard&) {
    if (!sim_) throw CtlError(kExitBadValue, "fault injection needs a simulated board");
    sim_->Local().Faults().FailNth(n);
  });
}
