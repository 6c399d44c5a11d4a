#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "regmap/ChipRegs.h"

class cQD4107EvalBd;
struct BoardSend;

// The command log: what the user does in the windows, as the chip received it, so that a script of a front end can
// do it again (chip/ScriptWriters.h writes it out). Not the keys pressed but the operations: each word the chip took,
// with the engineering value the user typed beside it, each pulse, each profile put on the pins.

// One thing the chip received.
struct RecordedStep {
  enum class Kind {
    Write,         // a register written
    IOUpdate,      // an I/O update pulse
    Reset,         // a reset pulse (the chip's registers back to their defaults)
    Profile,       // the profile pins P2..P0 set to `value`
    PowerDownPin,  // the external power-down pin set to `value` (0/1)
  };
  Kind kind = Kind::Write;
  int address = -1;                // Write: the register's address
  std::string name;                // Write: its name in the definition file ("FTW")
  std::string bits;                // Write: the data the chip received, most significant bit first
  std::vector<std::string> typed;  // Write: what the user typed for fields of this word ("100 MHz"), if anything
  int value = 0;                   // Profile, PowerDownPin
};

// One operation of the user: everything one action of a window sent.
struct RecordedOp {
  std::string title;  // what the user did ("Single Tone Control: LOAD"); empty when no window said
  std::vector<RecordedStep> steps;
  std::string failure;     // not empty: it failed, and why; a failed operation is never replayed
  bool gap = false;        // stands for what was done while recording was paused
  double extClockMHz = 0;  // the external clock the windows worked with at the time
};

// Where the operations were done.
struct RecordedSession {
  int slot = -1;             // the board's slot, -1 for none
  bool simulated = false;    // a simulated board
  std::string device;        // as the user sees it named ("Ezssp-0 (simulated)")
  double extClockMHz = 250;  // the external clock when the log started
  long dropped = 0;          // operations of the session no longer kept (the oldest); extClockMHz is then the clock
                             // the first one kept started with
};

// Records what one board sends while it is attached. Operations are bracketed by Begin/End (RecordScope); a send
// outside any is an operation of its own. Only the sends that leave something in the chip are steps: register
// writes, I/O update and reset pulses, the profile pins and the power-down pin. The interface lines (chip select,
// serial clock, bus direction, port mode) carry nothing a script would repeat, and a profile the pins leave as they
// found it within one operation (a profile register read) is no step either.
class CommandRecorder {
 public:
  using Listener = std::function<void(const RecordedOp&)>;
  // The most operations kept in memory: a long session keeps its newest ones (the -RECORD file keeps them all).
  static constexpr size_t kMaxOps = 1000;

  CommandRecorder() = default;
  ~CommandRecorder();
  CommandRecorder(const CommandRecorder&) = delete;
  CommandRecorder& operator=(const CommandRecorder&) = delete;

  // Starts recording what `board` sends (its send observer); `session` names the board. Detach (or the destructor)
  // stops it; the board must outlive the attachment.
  void Attach(cQD4107EvalBd& board, const RecordedSession& session);
  void Detach();
  bool Attached() const { return board_ != nullptr; }

  // What is sent between the outermost Begin and its End is one operation, titled by the first title given.
  void Begin(const std::string& title);
  void End();
  // The running operation failed for a reason no send shows (refused before anything went out).
  void Fail(const std::string& why);

  // The user typed `text` ("100 MHz") for `field`, which now holds `value`: a write of the field's register that
  // carries that value shows the text beside its word. A later note for the same field replaces it.
  void NoteTyped(const RegField& field, uint64_t value, const std::string& text);

  // While paused nothing is recorded; what was sent meanwhile leaves one gap operation when recording goes on.
  void SetPaused(bool paused);
  bool Paused() const { return paused_; }
  // Forgets the operations; the session starts again with the board's present external clock.
  void Clear();

  const std::deque<RecordedOp>& Ops() const { return ops_; }
  const RecordedSession& Session() const { return session_; }

  // `listener` hears each operation when it is recorded (after End). Returns an id for RemoveListener. When old
  // operations are dropped (kMaxOps) the listeners hear nothing: Session().dropped says so.
  int AddListener(Listener listener);
  void RemoveListener(int id);

 private:
  void OnSend(const BoardSend& send);
  void AddStep(RecordedStep step, bool ok, const std::string& failed);
  void AddPortSteps(const BoardSend& send);
  void Finish();
  void Keep(RecordedOp op);
  // A profile put on the pins: a run of them within one operation counts as its last, and none when the pins end
  // where the run found them.
  void AddProfile(int before, int after, bool ok);

  struct TypedNote {
    RegField field;
    uint64_t value;
    std::string text;
  };
  struct Listening {
    int id;
    Listener fn;
  };

  cQD4107EvalBd* board_ = nullptr;
  RecordedSession session_;
  std::deque<RecordedOp> ops_;
  std::vector<TypedNote> notes_;
  std::vector<Listening> listeners_;
  int nextListener_ = 1;
  int depth_ = 0;
  RecordedOp running_;
  int runStart_ = -1;  // the pins' profile before the run of profile steps that ends the running operation
  bool paused_ = false;
  bool missed_ = false;  // something was sent while paused
};

// An operation for the lifetime of the object; nothing when `recorder` is null.
class RecordScope {
 public:
  RecordScope(CommandRecorder* recorder, const std::string& title);
  ~RecordScope();
  RecordScope(const RecordScope&) = delete;
  RecordScope& operator=(const RecordScope&) = delete;
  void Fail(const std::string& why);

 private:
  CommandRecorder* recorder_;
};
