// The command log as a Python script on the qd4107 module: every failure raises a qd4107.Error and ends the script.
#include "chip/ScriptWriters.h"

namespace {

constexpr const char* kIndent = "    ";  // the body of the `with` block that holds the board

// One line of the body.
std::string Indented(const std::string& line) {
  std::string out(kIndent);
  out.append(line).push_back('\n');
  return out;
}

class PythonWriter : public ScriptWriter {
 public:
  std::string Header(const RecordedSession& s) const override {
    const std::string slot = s.slot >= 0 ? std::to_string(s.slot) : "None";
    return "#!/usr/bin/python3\n"
           "# Recorded by the QD4107 Evaluation Software: what its windows sent to the chip, in order, with the\n"
           "# values typed in them. Replays on the board the session used; \"--sim\" replays on a simulated board.\n"
           "# A step that fails raises a qd4107.Error, which ends the script.\n"
           "import sys\n"
           "\n"
           "import qd4107\n"
           "\n" +
           Comment("The session worked on " + (s.device.empty() ? std::string("no board") : s.device) + ".", "") +
           "SLOT = " + slot + "\n" + "SIM = " + (s.simulated ? "True" : "False") + "\n" +
           "if \"--sim\" in sys.argv[1:]:\n" + kIndent + "SLOT, SIM = None, True\n" +
           "\n"
           "with qd4107.open(board=SLOT, sim=SIM, ext_clock=\"" +
           ClockText(s.extClockMHz) + " MHz\") as board:\n" + kIndent +
           "print(f\"replaying on board {board.slot} ({board.device})\", file=sys.stderr)\n";
  }
  std::string Comment(const std::string& text) const override { return Comment(text, kIndent); }
  std::string ExtClock(double mhz) const override {
    return Indented("board.ext_clock = \"" + ClockText(mhz) + " MHz\"  # the windows' external clock");
  }
  std::string Write(const RecordedStep& step, bool update) const override {
    return Indented("board.write(\"" + step.name + "\", " + HexWord(step.bits) + (update ? "" : ", update=False") +
                    ")" + TypedComment(step));
  }
  std::string IOUpdate() const override { return Indented("board.io_update()"); }
  std::string Reset() const override { return Indented("board.reset()"); }
  std::string Profile(int profile) const override {
    return Indented("board.select_profile(" + std::to_string(profile) + ")");
  }
  std::string PowerDownPin(int level) const override {
    return Comment(std::string("The external power-down pin went ") + (level ? "high" : "low") +
                   ": qd4107 has no call for the board's pins.");
  }

 private:
  static std::string Comment(const std::string& text, const char* indent) {
    return std::string(indent) + "# " + OneCommentLine(text) + "\n";
  }
};

}  // namespace

std::unique_ptr<ScriptWriter> MakePythonWriter() { return std::make_unique<PythonWriter>(); }
