// The command log as a bash script of qd4107ctl commands: `set -e` ends it at the first command that fails, with that
// command's exit code.
#include "chip/ScriptWriters.h"

namespace {

class ShellWriter : public ScriptWriter {
 public:
  std::string Header(const RecordedSession& s) const override {
    std::string board = s.slot >= 0 ? "--board " + std::to_string(s.slot) : "";
    if (s.simulated) board = "--sim" + (board.empty() ? "" : " " + board);
    return "#!/bin/bash\n"
           "# Recorded by the QD4107 Evaluation Software: what its windows sent to the chip, in order, with the\n"
           "# values typed in them. Replays on the board the session used; \"--sim\" replays on a simulated board.\n"
           "# The first qd4107ctl command that fails ends the script with its exit code (qd4107ctl --help).\n"
           "set -euo pipefail\n"
           "\n" +
           Comment("The session worked on " + (s.device.empty() ? std::string("no board") : s.device) + ".") +
           "board=(" + board + ")\n" + "if [[ \"${1:-}\" == --sim ]]; then board=(--sim); fi\n" +
           "ext_clock=" + ClockText(s.extClockMHz) + "  # MHz: the external clock the windows worked with\n" +
           "ctl() { \"${QD4107CTL:-qd4107ctl}\" --quiet \"${board[@]}\" --ext-clock \"$ext_clock\" \"$@\"; }\n";
  }
  std::string Comment(const std::string& text) const override { return "# " + OneCommentLine(text) + "\n"; }
  std::string ExtClock(double mhz) const override {
    return "ext_clock=" + ClockText(mhz) + "  # MHz: the windows' external clock from here on\n";
  }
  std::string Write(const RecordedStep& step, bool update) const override {
    return "ctl write " + step.name + " " + HexWord(step.bits) + (update ? "" : " --no-update") + TypedComment(step) +
           "\n";
  }
  std::string IOUpdate() const override { return "ctl update\n"; }
  std::string Reset() const override { return "ctl reset\n"; }
  std::string Profile(int profile) const override { return "ctl profile " + std::to_string(profile) + "\n"; }
  std::string PowerDownPin(int level) const override {
    return Comment(std::string("The external power-down pin went ") + (level ? "high" : "low") +
                   ": qd4107ctl has no command for the board's pins.");
  }
};

}  // namespace

std::unique_ptr<ScriptWriter> MakeShellWriter() { return std::make_unique<ShellWriter>(); }
