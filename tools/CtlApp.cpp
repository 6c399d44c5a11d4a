#include "tools/CtlApp.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <thread>

#include "BuildConfig.h"
#include "board/ClockRange.h"
#include "chip/NumberReader.h"
#include "chip/RegisterText.h"
#include "regmap/DefFileLocation.h"
#include "regmap/cRegMap.h"
#include "regmap/modNumBase.h"
#include "session/BoardSession.h"
#include "session/ExitCodes.h"
#include "session/SessionBoards.h"
#include "session/SessionOps.h"
#include "session/StopRequest.h"
#include "session/StoredSettings.h"
#include "tools/CtlCommands.h"
#include "tools/CtlPlan.h"

namespace {

constexpr int kMaxSlot = 8;

// What the command line asked for.
struct CtlArgs {
  std::string command;  // "list", "read", "write", "tone", "modulus", "plan", "setup load", "setup save", "reset", ...
  std::string board, extClock, sim, wait;
  bool simGiven = false, json = false, quiet = false, force = false;
  std::vector<std::string> registers;
  bool binary = false;
  std::string reg, value, file, m, n, profile;
  bool noUpdate = false;
  ToneArgs tone;
  PlanArgs plan;
};

std::string Version() {
  return std::to_string(QD_VERSION_MAJOR) + "." + std::to_string(QD_VERSION_MINOR) + "." +
         std::to_string(QD_VERSION_REVISION);
}

void AddGlobalOptions(CLI::App& app, CtlArgs& a) {
  app.add_option("--board", a.board, "Slot of the board to use (as `list` shows it); default: the first free board")
      ->type_name("N");
  app.add_option("--ext-clock", a.extClock,
                 "External clock the system clock is computed from; default: the value the program last stored, "
                 "else 250")
      ->type_name("MHZ");
  app.add_flag("--sim", a.sim,
               "Use the simulated boards shared with the program (-SIMBOARD) instead of USB: --sim=N makes sure N "
               "exist (default 1), --sim=N,refclk=MHZ also fits their reference oscillator (default 250)");
  app.add_flag("--json", a.json, "Write one JSON document on stdout (stable keys), also for errors");
  app.add_flag("-q,--quiet", a.quiet, "Write nothing on stdout unless --json is given");
  app.add_flag("--force", a.force, "Take a board that another running instance owns");
  app.add_option("--wait", a.wait,
                 "How long to wait for a board that another qd4107ctl, qd4107d or Python session holds before giving "
                 "up with exit 4 (default 5)")
      ->type_name("SECONDS");
}

CLI::App* Command(CLI::App& parent, const char* name, const char* help, std::string& chosen, const std::string& label) {
  CLI::App* c = parent.add_subcommand(name, help);
  c->fallthrough();
  c->callback([&chosen, label] { chosen = label; });
  return c;
}

void AddPlanCommand(CLI::App& app, CtlArgs& a) {
  CLI::App* plan = Command(app, "plan",
                           "Frequency plan of a tone: images with their sin(x)/x level, harmonics folded into 0 to "
                           "fs/2, the closest one, those in the band of interest (no board needed with --sys-clock)",
                           a.command, "plan");
  plan->add_option("MHZ", a.plan.mhz, "Output frequency in MHz (planned at its exact tuning word)")->required();
  plan->add_option("--harmonics", a.plan.harmonics, "Fold the harmonics of order 2 to N (2 to 100, default 15)")
      ->type_name("N");
  plan->add_option("--band", a.plan.band, "Width of the band of interest around the tone (default 1)")
      ->type_name("MHZ");
  plan->add_option("--zones", a.plan.zones, "List the images up to Z Nyquist zones (1 to 64, default 3)")
      ->type_name("Z");
  plan->add_option("--sys-clock", a.plan.sysClock, "System clock to plan at; default: the board's")->type_name("MHZ");
  plan->add_option("--clear-within", a.plan.clearWithin,
                   "Search the tuning words this far from the tone whose folded harmonics all keep clear of it")
      ->type_name("MHZ");
  plan->add_option("--clear-distance", a.plan.clearDistance,
                   "How far every folded harmonic must stay from the carrier (default: half the band)")
      ->type_name("MHZ");
}

void AddCommands(CLI::App& app, CtlArgs& a, const std::string& registers) {
  Command(app, "list", "List every board: slot, firmware revision, owner", a.command, "list");
  CLI::App* read = Command(app, "read", "Read registers from the chip (all by default)", a.command, "read");
  read->footer(registers);
  read->add_option("REG", a.registers, "Register names (FTW) or addresses (3, 0x0A)");
  read->add_flag("--bin", a.binary, "Print the values in binary instead of hex");
  CLI::App* write = Command(app, "write", "Write one register and pulse I/O update", a.command, "write");
  write->footer(registers);
  write->add_option("REG", a.reg, "Register name or address")->required();
  write
      ->add_option("VALUE", a.value,
                   "Hex with 0x (0x66666666), or binary: 0b101 or exactly the register's width in digits; a bare "
                   "number such as 12 is refused, since it could be read either way")
      ->required();
  write->add_flag("--no-update", a.noUpdate, "Do not pulse I/O update");
  CLI::App* tone = Command(app, "tone", "Set a single tone: exact tuning word, load, I/O update", a.command, "tone");
  tone->add_option("MHZ", a.tone.mhz,
                   "Output frequency in MHz, read as the exact decimal number written (every digit counts): the "
                   "tuning word is MHZ * 2^32 / system clock rounded to the nearest whole word, an exact half up")
      ->required();
  tone->add_option("--phase", a.tone.phase, "Phase offset in degrees, any angle wrapped into 0 to 360 (default: kept)")
      ->type_name("DEG");
  tone->add_option("--profile", a.tone.profile, "Write profile register 9+K instead of registers 3, 4, 5")
      ->type_name("K");
  tone->add_flag("--no-update", a.tone.noUpdate, "Do not pulse I/O update");
  tone->add_flag("--no-clock-check", a.tone.noClockCheck,
                 "Write even when the chip cannot run at its system clock (PLL not locked, or above 250 MHz), which "
                 "is otherwise refused with exit code 8");
  CLI::App* modulus =
      Command(app, "modulus", "Set the programmable modulus M/N: registers 6 and 7, I/O update", a.command, "modulus");
  modulus->add_option("M", a.m, "Numerator: a whole number below N")->required();
  modulus->add_option("N", a.n, "Denominator: a whole number, 2 to 4294967295")->required();
  modulus->add_flag("--no-update", a.noUpdate, "Do not pulse I/O update");
  AddPlanCommand(app, a);
  CLI::App* setup = app.add_subcommand("setup", "Setup files");
  setup->fallthrough();
  setup->require_subcommand(1);
  CLI::App* load =
      Command(*setup, "load", "Apply a setup file to the board (checked whole first)", a.command, "setup load");
  load->add_option("FILE", a.file, "Setup file (.stp); - reads it from standard input (at most 1 MiB)")->required();
  CLI::App* save = Command(*setup, "save", "Capture the chip into a setup file", a.command, "setup save");
  save->add_option("FILE", a.file, "Setup file (.stp); replaced only once complete")->required();
  CLI::App* profile = Command(app, "profile",
                              "Select the chip's active profile as the Profile window does (the profile pins, or "
                              "register 0 under internal profile control); without K, print the active one",
                              a.command, "profile");
  profile->add_option("K", a.profile, "Profile 0 to 7");
  Command(app, "reset", "Pulse the chip's reset line", a.command, "reset");
  Command(app, "update", "Pulse I/O update", a.command, "update");
}

// The clock the system clock is computed from, and where it came from.
std::pair<double, std::string> ExternalClock(const CtlArgs& a, const CtlEnvironment& env) {
  std::pair<double, std::string> clock;
  if (a.extClock.empty()) {
    clock.first = DefaultExternalClockMHz(env.storedExternalClock, &clock.second);
    return clock;
  }
  clock = {ReadQuantity(a.extClock, Quantity::Frequency, 6, "external clock").value.ToDouble(), "option"};
  if (const auto problem = ExternalClockProblem(clock.first)) throw BadValueError(ValueFault::OutOfRange, *problem);
  return clock;
}

// Holds the claimed board for QD4107CTL_HOLD_MS milliseconds before the command (a test hook: it lets a test
// signal a run that holds a board); a stop request ends the wait.
void HoldForTests() {
  const char* hold = std::getenv("QD4107CTL_HOLD_MS");
  if (!hold) return;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(hold));
  while (std::chrono::steady_clock::now() < end && StopRequested() == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

CtlReport RunCommand(const CtlArgs& a, BoardSession& b, const std::optional<CheckedSetup>& setup) {
  if (a.command == "read") return CmdRead(b, a.registers, a.binary);
  if (a.command == "write") return CmdWrite(b, a.reg, a.value, a.noUpdate);
  if (a.command == "tone") return CmdTone(b, a.tone);
  if (a.command == "modulus") return CmdModulus(b, a.m, a.n, a.noUpdate);
  if (a.command == "profile") return CmdProfile(b, a.profile);
  if (a.command == "plan") return CmdPlan(a.plan, SysClockOp(b), "board");
  if (a.command == "setup load") return CmdSetupLoad(b, *setup);
  if (a.command == "setup save") return CmdSetupSave(b, a.file);
  if (a.command == "reset") return CmdReset(b);
  return CmdUpdate(b);
}

CtlReport RunOnBoard(const CtlArgs& a, UsbBackend& backend, const SessionOptions& options,
                     const std::optional<CheckedSetup>& setup) {
  BoardSession b(backend, options);
  HoldForTests();
  if (const int signal = StopRequested())
    throw OpError(ErrorKind::Interrupted, "interrupted by signal " + std::to_string(signal) + " before the command",
                  {.signal = signal});
  // The command's transfers as one batch: shared boards are locked and stored once for all of them.
  UsbBatch batch(b.Backend());
  CtlReport r = RunCommand(a, b, setup);
  if (!batch.End())
    throw OpError(ErrorKind::Transfer,
                  "what the command did to board " + std::to_string(b.Slot()) + " could not be kept");
  return r;
}

CtlReport Run(const CtlArgs& a, CtlEnvironment& env) {
  SessionOptions options;
  options.defFilePath = env.defFilePath;
  options.identity = env.identity;
  options.force = a.force;
  if (!a.board.empty()) options.slot = ReadWhole(a.board, 0, kMaxSlot, "board");
  if (!a.wait.empty()) {
    options.waitSeconds = ReadQuantity(a.wait, Quantity::Interval, 0, "--wait").value.ToDouble();
    if (!(options.waitSeconds >= 0 && options.waitSeconds <= kMaxWaitSeconds))
      throw BadValueError(ValueFault::OutOfRange,
                          "--wait " + a.wait + " must be 0 to " + std::to_string(kMaxWaitSeconds) + " seconds");
  }
  const auto [extClk, extClkSource] = ExternalClock(a, env);
  options.externalClkMHz = extClk;
  options.readControlRegister = a.command != "reset" && a.command != "update";
  const auto sim = SimOptionsArg(a.simGiven, a.sim);
  // A plan at a given clock needs no board.
  if (a.command == "plan" && a.plan.sysClock) return CmdPlan(a.plan, ParseSysClock(*a.plan.sysClock), "option");
  // A setup file is checked whole before any board is touched.
  std::optional<CheckedSetup> setup;
  if (a.command == "setup load") setup = ValidateSetupFile(a.file, env.defFilePath);

  StopDeferral boardsAtStake;
  std::string error;
  std::unique_ptr<UsbBackend> backend = env.makeBackend(sim, error);
  if (!backend) throw OpError(ErrorKind::NoBoard, (sim ? "the simulated boards cannot be reached: " : "") + error);
  std::vector<std::string> notices;
  CheckSharedBoards(*backend, &notices);
  for (const std::string& notice : notices) *env.err << "qd4107ctl: simulated boards: " << notice << '\n';
  if (a.command == "list") {
    clsEZUSB usb(*backend);
    usb.SetProductID(kBoardProductID);
    return CmdList(usb, sim.has_value());
  }
  CtlReport r = RunOnBoard(a, *backend, options, setup);
  if (r.json.contains("system_clock_mhz")) r.json["external_clock_source"] = extClkSource;
  return r;
}

// The registers by name, address and width, from the definition file the run uses.
std::string RegisterHelp(const std::string& defFilePath) {
  cRegMap map;
  if (!map.OpenRegMapDefFile(defFilePath))
    return "Registers: see the register map definition file " + defFilePath + "\n";
  std::string text = "Registers (name, address, width in bits):\n";
  for (int i = 0; i <= map.RegCount(); ++i) {
    std::string name;
    map.GetRegName(i, name);
    const int address = map.GetRegAddr(i);
    int width = 0;
    map.GetRegLength(address, width);
    name.resize(std::max<size_t>(name.size(), 10), ' ');
    text += "  " + name + "0x" + cbaseDec2HexStr(address, 2) + "  " + std::to_string(width) + "\n";
  }
  return text;
}

constexpr const char* kCommandList =
    "list, read, write, tone, plan, setup load, setup save, reset, update, modulus, profile";

// The words of the command line that are neither options nor an option's value: the command and its arguments.
std::vector<std::string> Words(const std::vector<std::string>& args) {
  std::vector<std::string> words;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--board" || args[i] == "--ext-clock" || args[i] == "--phase" || args[i] == "--profile")
      ++i;
    else if (args[i].rfind('-', 0) != 0)
      words.push_back(args[i]);
  }
  return words;
}

// What to say instead of the parser's "A subcommand is required" when the command word is missing or unknown
// ("bogus", "LIST", "help"); nothing when the command is known and the parser's own message fits.
std::optional<std::string> UnknownCommand(const std::vector<std::string>& args) {
  const std::vector<std::string> words = Words(args);
  if (words.empty()) return std::string("a command is required: ") + kCommandList + " (see --help)";
  static const char* const kCommands[] = {"list", "read",  "write", "tone",   "modulus",
                                          "plan", "setup", "reset", "update", "profile"};
  if (std::find(std::begin(kCommands), std::end(kCommands), words[0]) == std::end(kCommands))
    return "unknown command \"" + words[0] + "\": the commands are " + kCommandList + " (see --help)";
  if (words[0] == "setup" && (words.size() < 2 || (words[1] != "load" && words[1] != "save")))
    return (words.size() < 2 ? std::string("setup needs load or save") : "unknown command \"setup " + words[1] + "\"") +
           ": the commands are " + kCommandList + " (see --help)";
  return std::nullopt;
}

void WriteError(const CtlArgs& a, CtlEnvironment& env, int code, const std::string& message) {
  *env.err << "qd4107ctl: " << message << '\n';
  if (!a.json) return;
  nlohmann::ordered_json doc = {{"ok", false},
                                {"error", {{"exit_code", code}, {"kind", ExitKind(code)}, {"message", message}}}};
  *env.out << doc.dump(2) << '\n';
}

// A script must not take a run whose output was lost (a full disk, a closed pipe) for a good one.
int CheckOutput(CtlEnvironment& env, int code) {
  errno = 0;
  env.out->flush();
  if (!env.out->fail()) return code;
  const int error = errno;
  *env.err << "qd4107ctl: standard output cannot be written"
           << (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) << '\n';
  return code == kExitOk ? kExitFailure : code;
}

}  // namespace

std::string ExitCodeHelp() {
  return "Exit codes:\n"
         "  0    success\n"
         "  1    other failure (register map definition file missing, unexpected fault)\n"
         "  2    usage: the command line cannot be understood\n"
         "  3    no board: none found, or none in the slot asked for\n"
         "  4    board taken: in use by another running instance (see --force), or held by another run of\n"
         "       qd4107ctl for longer than --wait\n"
         "  5    transfer failed: the board may hold part of what was asked\n"
         "  6    bad file: a setup file that cannot be read, is malformed, or cannot be written\n"
         "  7    bad value: out of range or of the wrong form\n"
         "  8    clock: the chip cannot run at its system clock (PLL not locked, or above 250 MHz); see\n"
         "       tone --no-clock-check\n"
         "  129  interrupted by SIGHUP (130: SIGINT, 143: SIGTERM), at any point; a claimed board is released\n";
}

int RunCtl(const std::vector<std::string>& args, CtlEnvironment& env) {
  CtlArgs a;
  CLI::App app{"qd4107ctl: the QD4107 evaluation board from the command line", "qd4107ctl"};
  app.set_version_flag("--version", "qd4107ctl " + Version());
  const std::string registers = RegisterHelp(env.defFilePath);
  app.footer(registers + "\n" + ExitCodeHelp());
  app.require_subcommand(1);
  AddGlobalOptions(app, a);
  AddCommands(app, a, registers);

  std::vector<const char*> argv{"qd4107ctl"};
  for (const std::string& s : args) argv.push_back(s.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e, *env.out, *env.err);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e, *env.out, *env.err);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e, *env.out, *env.err);
  } catch (const CLI::ParseError& e) {
    for (const std::string& s : args) a.json = a.json || s == "--json";
    const auto unknown = UnknownCommand(args);
    WriteError(a, env, kExitUsage, unknown ? *unknown : std::string(e.what()) + " (see --help)");
    return kExitUsage;
  }
  a.simGiven = app.get_option("--sim")->count() > 0;

  int code = kExitOk;
  try {
    CtlReport r = Run(a, env);
    for (const std::string& w : r.warnings) *env.err << "qd4107ctl: " << w << '\n';
    if (!a.quiet)
      for (const std::string& note : r.notes) *env.err << "qd4107ctl: " << note << '\n';
    if (a.json) {
      nlohmann::ordered_json doc = {{"ok", true}};
      doc.update(r.json);
      *env.out << doc.dump(2) << '\n';
    } else if (!a.quiet) {
      for (const std::string& line : r.lines) *env.out << line << '\n';
    }
  } catch (const OpError& e) {
    code = ExitCodeOf(e);
    std::string message = e.what();
    if (const int signal = StopRequested(); signal != 0 && code != 128 + signal) {
      code = 128 + signal;
      message = "interrupted by signal " + std::to_string(signal) + " (" + message + ")";
    }
    WriteError(a, env, code, message);
  } catch (const std::exception& e) {
    code = kExitFailure;
    WriteError(a, env, code, e.what());
  }
  return CheckOutput(env, code);
}

CtlEnvironment DefaultCtlEnvironment(std::ostream& out, std::ostream& err) {
  CtlEnvironment env;
  env.out = &out;
  env.err = &err;
  env.defFilePath = LocateDefFile(ExecutableFolder());
  env.storedExternalClock = StoredExternalClock(GuiSettingsPath());
  const std::string defFile = env.defFilePath;
  env.makeBackend = [defFile](const std::optional<SimBoardOptions>& sim,
                              std::string& error) -> std::unique_ptr<UsbBackend> {
    if (!sim) return OpenBoards(sim, defFile);
    // The damaged-state rule is the caller's (CheckSharedBoards), which says it to the user.
    return SharedSimUsbBackend::Attach(*sim, defFile, {}, error);
  };
  return env;
}
