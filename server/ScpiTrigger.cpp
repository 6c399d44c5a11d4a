#include "server/ScpiTrigger.h"

#include "server/ScpiChip.h"
#include "server/ScpiErrors.h"
#include "server/ScpiInstrument.h"
#include "server/ScpiSweep.h"

namespace scpi {

Triggers::Triggers(Instrument& instrument, ScpiChip& chip, asio::any_io_executor executor)
    : instrument_(instrument), chip_(chip), tick_(std::move(executor)) {}

void Triggers::SetSource(Source s) {
  source_ = s;
  if (!initiated_) return;
  // The steps from now on come from the new source.
  tick_.cancel();
  last_ = std::chrono::steady_clock::now();
  if (source_ == Source::Timer || (source_ == Source::Immediate && ModeOf(chip_) == RunMode::List))
    Schedule(source_ == Source::Timer ? timer_ : dwell_);
}

void Triggers::SetContinuous(bool on) {
  continuous_ = on;
  if (!on || initiated_) return;
  const RunMode mode = ModeOf(chip_);
  if (mode == RunMode::List || (mode == RunMode::Sweep && !SweepProblem(chip_))) Start();
}

void Triggers::Initiate() {
  if (initiated_) throw ExecError{kInitIgnored, "the trigger system is already initiated"};
  const RunMode mode = ModeOf(chip_);
  if (mode == RunMode::Fixed) throw ExecError{kSettingsConflict, "FREQ:MODE is CW: there is no sweep or list to run"};
  if (mode == RunMode::Sweep)
    if (const auto problem = SweepProblem(chip_))
      throw ExecError{kSettingsConflict, "the sweep cannot run: " + *problem};
  Start();
}

void Triggers::Start() {
  initiated_ = true;
  last_ = std::chrono::steady_clock::now();
  if (ModeOf(chip_) == RunMode::List) {
    Select(0);
    if (source_ != Source::Bus) Schedule(source_ == Source::Timer ? timer_ : dwell_);
    return;
  }
  if (source_ == Source::Immediate) {
    StartSweep();
    if (!continuous_) initiated_ = false;
  } else if (source_ == Source::Timer) {
    Schedule(timer_);
  }
}

void Triggers::Abort() {
  const bool was = initiated_;
  Stop();
  const RunMode mode = ModeOf(chip_);
  if (mode == RunMode::List) Select(0);
  if (mode == RunMode::Sweep && was) chip_.SelectProfile(ProfileOf(RampDirection::Stop));
  if (continuous_) SetContinuous(true);
}

void Triggers::Trigger(bool bus) {
  if (!initiated_) throw ExecError{kTriggerIgnored, "the trigger system is not initiated (INIT)"};
  if (bus && source_ != Source::Bus) throw ExecError{kTriggerIgnored, "TRIG:SOUR is not BUS"};
  Step();
}

void Triggers::Stop() {
  tick_.cancel();
  initiated_ = false;
}

void Triggers::Reset() {
  Stop();
  source_ = Source::Immediate;
  timer_ = kDefaultTimer;
  dwell_ = kDefaultDwell;
  continuous_ = false;
  points_ = kMaxPoints;
  direction_ = RampDirection::Up;
  position_ = 0;
}

void Triggers::Step() {
  switch (ModeOf(chip_)) {
    case RunMode::List:
      if (position_ + 1 < points_)
        Select(position_ + 1);
      else if (continuous_)
        Select(0);
      else
        Stop();  // the end of the list: the output stays on its last point
      return;
    case RunMode::Sweep:
      StartSweep();
      if (!continuous_) Stop();
      return;
    case RunMode::Fixed:
      Stop();  // the mode changed under the trigger system
      return;
  }
}

void Triggers::Select(int point) {
  chip_.SelectProfile(point);
  position_ = point;
}

void Triggers::StartSweep() {
  // Stop resets the ramp, so that each trigger starts a whole sweep from its start.
  chip_.SelectProfile(ProfileOf(RampDirection::Stop));
  chip_.SelectProfile(ProfileOf(direction_));
}

void Triggers::Schedule(std::chrono::milliseconds interval) {
  const auto now = std::chrono::steady_clock::now();
  last_ += interval;
  // A step that came late (a slow board, a long command) is not made up for by a burst of steps.
  if (last_ < now) last_ = now;
  tick_.expires_at(last_);
  tick_.async_wait([this](const asio::error_code& ec) {
    if (ec || !initiated_) return;
    instrument_.RunBetweenCommands([this] { Step(); });
    if (initiated_ && source_ != Source::Bus)
      Schedule(source_ == Source::Timer || ModeOf(chip_) == RunMode::Sweep ? timer_ : dwell_);
  });
}

}  // namespace scpi
