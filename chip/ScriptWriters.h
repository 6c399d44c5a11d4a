#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "chip/CommandRecorder.h"

// A recorded session written out as a script that does it again: for the Python module (qd4107), as SCPI lines for
// the instrument server (qd4107d), or as a shell script of qd4107ctl commands. Each script opens the board (the one
// the session used, or a simulated one), sets the external clock, replays every operation in order with the exact
// words the chip received (the values the user typed beside them as comments) and stops at the first error the way
// its front end reports one. A failed operation is a comment, never a step.

enum class ScriptLanguage { Python, Scpi, Shell };

// The language a file's name asks for by its extension (".py", ".scpi", ".sh", any case); nothing for another.
std::optional<ScriptLanguage> LanguageOfPath(const std::string& path);
// ".py", ".scpi", ".sh".
const char* ExtensionOf(ScriptLanguage language);

// One front end's way of writing each step. Every function returns whole lines, each ending in "\n".
class ScriptWriter {
 public:
  virtual ~ScriptWriter() = default;
  // Opens the board and sets the session's external clock.
  virtual std::string Header(const RecordedSession& session) const = 0;
  // A comment line (no line breaks in `text`).
  virtual std::string Comment(const std::string& text) const = 0;
  // The external clock (MHz) the windows worked with from here on.
  virtual std::string ExtClock(double mhz) const = 0;
  // A register write; `update`: an I/O update pulse right after it.
  virtual std::string Write(const RecordedStep& step, bool update) const = 0;
  virtual std::string IOUpdate() const = 0;
  virtual std::string Reset() const = 0;
  virtual std::string Profile(int profile) const = 0;
  virtual std::string PowerDownPin(int level) const = 0;
};

std::unique_ptr<ScriptWriter> WriterFor(ScriptLanguage language);

// The script's first lines for `session`.
std::string ScriptHeader(ScriptLanguage language, const RecordedSession& session);
// The lines of one operation: a blank line, its title, the steps. `clockMHz` is the external clock the script has
// set so far: a line setting the operation's clock comes first when it differs, and `clockMHz` follows it.
std::string ScriptOperation(ScriptLanguage language, const RecordedOp& op, double& clockMHz);
// The whole script: the header, then every operation.
std::string ScriptText(ScriptLanguage language, const RecordedSession& session, const std::deque<RecordedOp>& ops);

// Helpers of the writers.
// The clock in MHz as the shortest decimal text that reads back as the same value ("250", "25.000000001").
std::string ClockText(double mhz);
// Text made safe for one comment line: line breaks and other control characters become spaces.
std::string OneCommentLine(const std::string& text);
// The values typed for a write as a comment at the end of its line ("  # 100 MHz, 45 deg"); empty for none.
std::string TypedComment(const RecordedStep& step);
// "0x66666666": the bits in hex, upper case, width / 4 digits.
std::string HexWord(const std::string& bits);
// What the step is, for a comment: "FTW = 0x66666666 (100 MHz)", "I/O update", "profile 3 on the pins".
std::string StepSummary(const RecordedStep& step);
