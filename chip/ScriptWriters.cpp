#include "chip/ScriptWriters.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "chip/RegisterText.h"

// The writers of each language (chip/Script*.cpp).
std::unique_ptr<ScriptWriter> MakePythonWriter();
std::unique_ptr<ScriptWriter> MakeScpiWriter();
std::unique_ptr<ScriptWriter> MakeShellWriter();

namespace {

std::string LowerCase(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A failed operation: what it was, why it failed and what it would have sent, never the steps themselves.
std::string FailedLines(const ScriptWriter& w, const RecordedOp& op) {
  std::string out = w.Comment("FAILED, not replayed: " + (op.title.empty() ? std::string("an operation") : op.title) +
                              ": " + op.failure);
  if (op.steps.empty()) return out;
  std::string sent;
  for (const RecordedStep& s : op.steps) sent += (sent.empty() ? "" : ", ") + StepSummary(s);
  return out + w.Comment("It was to send: " + sent + ".");
}

std::string StepLines(const ScriptWriter& w, const RecordedOp& op) {
  std::string out;
  const std::vector<RecordedStep>& steps = op.steps;
  for (size_t i = 0; i < steps.size(); ++i) {
    const RecordedStep& s = steps[i];
    switch (s.kind) {
      case RecordedStep::Kind::Write: {
        // A write the window followed at once with I/O update is one command in every front end.
        const bool update = i + 1 < steps.size() && steps[i + 1].kind == RecordedStep::Kind::IOUpdate;
        out += w.Write(s, update);
        if (update) ++i;
        break;
      }
      case RecordedStep::Kind::IOUpdate:
        out += w.IOUpdate();
        break;
      case RecordedStep::Kind::Reset:
        out += w.Reset();
        break;
      case RecordedStep::Kind::Profile:
        out += w.Profile(s.value);
        break;
      case RecordedStep::Kind::PowerDownPin:
        out += w.PowerDownPin(s.value);
        break;
    }
  }
  return out;
}

}  // namespace

std::optional<ScriptLanguage> LanguageOfPath(const std::string& path) {
  const std::string name = LowerCase(path.substr(path.find_last_of('/') + 1));
  for (const ScriptLanguage l : {ScriptLanguage::Python, ScriptLanguage::Scpi, ScriptLanguage::Shell})
    if (name.size() > std::string(ExtensionOf(l)).size() && EndsWith(name, ExtensionOf(l))) return l;
  return std::nullopt;
}

const char* ExtensionOf(ScriptLanguage language) {
  switch (language) {
    case ScriptLanguage::Python:
      return ".py";
    case ScriptLanguage::Scpi:
      return ".scpi";
    case ScriptLanguage::Shell:
      return ".sh";
  }
  return "";
}

std::unique_ptr<ScriptWriter> WriterFor(ScriptLanguage language) {
  switch (language) {
    case ScriptLanguage::Python:
      return MakePythonWriter();
    case ScriptLanguage::Scpi:
      return MakeScpiWriter();
    case ScriptLanguage::Shell:
      return MakeShellWriter();
  }
  return nullptr;
}

std::string ScriptHeader(ScriptLanguage language, const RecordedSession& session) {
  const auto w = WriterFor(language);
  std::string out = w->Header(session);
  if (session.dropped > 0)
    out += w->Comment("The oldest " + std::to_string(session.dropped) +
                      " operations of this session are no longer kept in the Command Log, so this script starts "
                      "after them (-RECORD=FILE keeps every operation).");
  return out;
}

std::string ScriptOperation(ScriptLanguage language, const RecordedOp& op, double& clockMHz) {
  const auto w = WriterFor(language);
  std::string out = "\n";
  if (op.extClockMHz > 0 && op.extClockMHz != clockMHz) {
    out += w->ExtClock(op.extClockMHz);
    clockMHz = op.extClockMHz;
  }
  if (op.gap)
    return out + w->Comment("Recording was paused here: what the windows sent meanwhile is not in this script.");
  if (!op.failure.empty()) return out + FailedLines(*w, op);
  if (!op.title.empty()) out += w->Comment(op.title);
  return out + StepLines(*w, op);
}

std::string ScriptText(ScriptLanguage language, const RecordedSession& session, const std::deque<RecordedOp>& ops) {
  std::string out = ScriptHeader(language, session);
  double clock = session.extClockMHz;
  for (const RecordedOp& op : ops) out += ScriptOperation(language, op, clock);
  return out;
}

std::string ClockText(double mhz) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, mhz);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

std::string OneCommentLine(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return out;
}

std::string TypedComment(const RecordedStep& step) {
  std::string out;
  for (const std::string& t : step.typed) out += (out.empty() ? "  # " : ", ") + OneCommentLine(t);
  return out;
}

std::string HexWord(const std::string& bits) { return "0x" + HexOfBits(bits); }

std::string StepSummary(const RecordedStep& step) {
  switch (step.kind) {
    case RecordedStep::Kind::Write: {
      std::string typed;
      for (const std::string& t : step.typed) typed += (typed.empty() ? " (" : ", ") + t;
      return step.name + " = " + HexWord(step.bits) + (typed.empty() ? "" : typed + ")");
    }
    case RecordedStep::Kind::IOUpdate:
      return "I/O update";
    case RecordedStep::Kind::Reset:
      return "reset";
    case RecordedStep::Kind::Profile:
      return "profile " + std::to_string(step.value) + " on the pins";
    case RecordedStep::Kind::PowerDownPin:
      return std::string("power-down pin ") + (step.value ? "high" : "low");
  }
  return {};
}
