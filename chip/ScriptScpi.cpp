// The command log as SCPI lines for the instrument server: each line ends with SYST:ERR?, so that every line has one
// answer, 0,"No error" when it went through.
#include "chip/ScriptWriters.h"

namespace {

std::string Line(const std::string& command) { return command + ";:SYST:ERR?\n"; }

class ScpiWriter : public ScriptWriter {
 public:
  std::string Header(const RecordedSession& s) const override {
    const std::string start =
        s.simulated ? "qd4107d --sim" : "qd4107d --board " + std::to_string(s.slot) + " (or qd4107d --sim)";
    return Comment(
               "Recorded by the QD4107 Evaluation Software: what its windows sent to the chip, in order, with the") +
           Comment("values typed in them, for the instrument server. The session worked on " +
                   (s.device.empty() ? std::string("no board") : s.device) + ": start") +
           Comment(start + ", then send every line that does not start with \"#\" (lxi scpi --raw, pyvisa, a") +
           Comment("socket) and read its answer: each line ends with SYST:ERR?, and anything but 0,\"No error\" is") +
           Comment("an error, where the replay stops. qd4107d follows each register write with an I/O update: a") +
           Comment("word the windows left waiting for one (manual I/O update) is taken at once here.") + Line("*CLS") +
           ExtClock(s.extClockMHz);
  }
  std::string Comment(const std::string& text) const override { return "# " + OneCommentLine(text) + "\n"; }
  std::string ExtClock(double mhz) const override { return Line("ROSC:EXT:FREQ " + ClockText(mhz) + " MHZ"); }
  std::string Write(const RecordedStep& step, bool /*update*/) const override {
    std::string typed;
    for (const std::string& t : step.typed) typed += (typed.empty() ? "" : ", ") + t;
    std::string out = typed.empty() ? "" : Comment(step.name + ": " + typed);
    // The hex of the server's number syntax, "#H" and the digits; the server pulses I/O update itself.
    return out + Line("REG:NAME " + step.name + ",#H" + HexWord(step.bits).substr(2));
  }
  std::string IOUpdate() const override { return Comment("I/O update: qd4107d has sent one after each write above"); }
  std::string Reset() const override { return Line("*RST"); }
  std::string Profile(int profile) const override { return Line("PROF:SEL " + std::to_string(profile)); }
  std::string PowerDownPin(int level) const override {
    return Comment(std::string("The external power-down pin went ") + (level ? "high" : "low") +
                   ": qd4107d has no command for the board's pins.");
  }
};

}  // namespace

std::unique_ptr<ScriptWriter> MakeScpiWriter() { return std::make_unique<ScpiWriter>(); }
