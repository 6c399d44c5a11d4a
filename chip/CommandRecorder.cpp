#include "chip/CommandRecorder.h"

#include <algorithm>

#include "board/cQD4107EvalBd.h"
#include "regmap/cRegMap.h"

namespace {

constexpr int kProfileShift = 4;  // port A bits 6..4: the profile pins P2..P0
constexpr int kPowerDownBit = 1;  // port D bit 1: the external power-down pin

int Bit(uint8_t byte, int n) { return (byte >> n) & 1; }
int PinProfile(uint8_t portA) { return (portA >> kProfileShift) & 7; }

// A line that went from low to high: the edge the chip acts on.
bool Raised(const BoardSend& send, int bit) {
  return Bit(send.value, bit) == 1 && (!send.before || Bit(*send.before, bit) == 0);
}

}  // namespace

CommandRecorder::~CommandRecorder() { Detach(); }

void CommandRecorder::Attach(cQD4107EvalBd& board, const RecordedSession& session) {
  Detach();
  board_ = &board;
  session_ = session;
  board.SetSendObserver([this](const BoardSend& send) { OnSend(send); });
}

void CommandRecorder::Detach() {
  if (board_) board_->SetSendObserver({});
  board_ = nullptr;
}

void CommandRecorder::Begin(const std::string& title) {
  if (depth_++ == 0) {
    running_ = RecordedOp{};
    running_.title = title;
    runStart_ = -1;
  } else if (running_.title.empty()) {
    running_.title = title;
  }
}

void CommandRecorder::End() {
  if (depth_ == 0) return;
  if (--depth_ == 0) Finish();
}

void CommandRecorder::Fail(const std::string& why) {
  Begin({});
  if (running_.failure.empty()) running_.failure = why;
  End();
}

void CommandRecorder::NoteTyped(const RegField& field, uint64_t value, const std::string& text) {
  std::erase_if(notes_, [&](const TypedNote& n) {
    return n.field.reg == field.reg && n.field.lsb == field.lsb && n.field.width == field.width;
  });
  if (!text.empty()) notes_.push_back({field, value, text});
}

void CommandRecorder::SetPaused(bool paused) {
  if (paused_ == paused) return;
  paused_ = paused;
  if (paused_ || !missed_) return;
  missed_ = false;
  RecordedOp gap;
  gap.title = "Recording paused";
  gap.gap = true;
  gap.extClockMHz = board_ ? board_->ExternalClkFreq() : session_.extClockMHz;
  Keep(std::move(gap));
}

void CommandRecorder::Clear() {
  ops_.clear();
  session_.dropped = 0;
  missed_ = false;
  if (board_) session_.extClockMHz = board_->ExternalClkFreq();
}

int CommandRecorder::AddListener(Listener listener) {
  listeners_.push_back({nextListener_, std::move(listener)});
  return nextListener_++;
}

void CommandRecorder::RemoveListener(int id) {
  std::erase_if(listeners_, [id](const Listening& l) { return l.id == id; });
}

void CommandRecorder::OnSend(const BoardSend& send) {
  Begin({});
  switch (send.kind) {
    case BoardSend::Kind::Register: {
      RecordedStep step;
      step.address = send.target;
      step.bits = send.bits;
      cRegMap& map = board_->RegMapCur();
      map.GetRegName(map.GetRegIdx(send.target), step.name);
      for (const TypedNote& n : notes_)
        if (n.field.reg == send.target && FieldOf(send.bits, n.field) == n.value &&
            std::find(step.typed.begin(), step.typed.end(), n.text) == step.typed.end())
          step.typed.push_back(n.text);
      const std::string failed = step.name + " could not be written";
      AddStep(std::move(step), send.ok, failed);
      break;
    }
    case BoardSend::Kind::Pulse:
      if (send.target == cQD4107EvalBd::kPortA && send.bit == cQD4107EvalBd::kIOUpdateBit)
        AddStep({.kind = RecordedStep::Kind::IOUpdate}, send.ok, "the I/O update pulse did not go out");
      if (send.target == cQD4107EvalBd::kPortA && send.bit == cQD4107EvalBd::kResetBit)
        AddStep({.kind = RecordedStep::Kind::Reset}, send.ok, "the reset pulse did not go out");
      break;
    case BoardSend::Kind::Port:
      AddPortSteps(send);
      break;
  }
  End();
}

void CommandRecorder::AddPortSteps(const BoardSend& send) {
  if (send.target == cQD4107EvalBd::kPortA) {
    if (!send.before || PinProfile(*send.before) != PinProfile(send.value))
      AddProfile(send.before ? PinProfile(*send.before) : -1, PinProfile(send.value), send.ok);
    // Lines raised by hand (the Debug window's pins): the chip acts on the rising edge.
    if (Raised(send, cQD4107EvalBd::kResetBit))
      AddStep({.kind = RecordedStep::Kind::Reset}, send.ok, "the reset line could not be raised");
    if (Raised(send, cQD4107EvalBd::kIOUpdateBit))
      AddStep({.kind = RecordedStep::Kind::IOUpdate}, send.ok, "the I/O update line could not be raised");
  } else if (send.target == cQD4107EvalBd::kPortD) {
    if (!send.before || Bit(*send.before, kPowerDownBit) != Bit(send.value, kPowerDownBit))
      AddStep({.kind = RecordedStep::Kind::PowerDownPin, .value = Bit(send.value, kPowerDownBit)}, send.ok,
              "the power-down pin could not be set");
  }
}

void CommandRecorder::AddProfile(int before, int after, bool ok) {
  std::vector<RecordedStep>& steps = running_.steps;
  if (!ok) {
    AddStep({.kind = RecordedStep::Kind::Profile, .value = after}, false,
            "profile " + std::to_string(after) + " could not be put on the pins");
    return;
  }
  if (!steps.empty() && steps.back().kind == RecordedStep::Kind::Profile) {
    steps.back().value = after;
  } else {
    steps.push_back({.kind = RecordedStep::Kind::Profile, .value = after});
    runStart_ = before;
  }
  if (steps.back().value == runStart_) steps.pop_back();
}

void CommandRecorder::AddStep(RecordedStep step, bool ok, const std::string& failed) {
  running_.steps.push_back(std::move(step));
  if (!ok && running_.failure.empty()) running_.failure = failed;
}

void CommandRecorder::Finish() {
  RecordedOp op = std::move(running_);
  running_ = RecordedOp{};
  if (op.steps.empty() && op.failure.empty()) return;
  if (paused_) {
    missed_ = true;
    return;
  }
  op.extClockMHz = board_ ? board_->ExternalClkFreq() : session_.extClockMHz;
  Keep(std::move(op));
}

void CommandRecorder::Keep(RecordedOp op) {
  ops_.push_back(std::move(op));
  // Dropped a tenth at a time: a window showing the log takes them off its top now and then.
  if (ops_.size() > kMaxOps) {
    while (ops_.size() > kMaxOps - kMaxOps / 10) {
      // The script of what is kept starts at the clock the first kept operation found.
      if (ops_.front().extClockMHz > 0) session_.extClockMHz = ops_.front().extClockMHz;
      ops_.pop_front();
      ++session_.dropped;
    }
  }
  const RecordedOp& kept = ops_.back();
  const std::vector<Listening> snapshot = listeners_;
  for (const Listening& l : snapshot) l.fn(kept);
}

RecordScope::RecordScope(CommandRecorder* recorder, const std::string& title) : recorder_(recorder) {
  if (recorder_) recorder_->Begin(title);
}

RecordScope::~RecordScope() {
  if (recorder_) recorder_->End();
}

void RecordScope::Fail(const std::string& why) {
  if (recorder_) recorder_->Fail(why);
}
