#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>

#include "chip/RampDirection.h"

namespace scpi {

class Instrument;
class ScpiChip;

// The trigger system of the instrument: what INITiate, TRIGger, *TRG and ABORt do, the same for the list of profiles
// (FREQuency:MODE LIST: each trigger selects the next profile) and for the ramp (SWEep mode: each trigger starts a
// sweep through the profile pins, as the DRG window's direction buttons do: Stop, which resets the ramp, then the
// direction). Idle until initiated; then each trigger advances one step: from TRIGger:SOURce IMMediate one every
// LIST:DWELl (the list) or at once (the ramp), from BUS one per *TRG, from TIMer one every TRIGger:TIMer. A trigger at
// the last point of the list goes back to the first when INITiate:CONTinuous is on, else it ends the list (the
// output stays on the last point). The server steps the list itself, on a timer of 1 ms resolution. Errors are
// thrown as ExecError (server/ScpiChip.h).
class Triggers {
 public:
  enum class Source { Immediate, Bus, Timer };
  // The dwell and the timer go in steps of this (the server's timer), from one step to 1000 s.
  static constexpr std::chrono::milliseconds kResolution{1};
  static constexpr std::chrono::milliseconds kMaxInterval{1000000};
  static constexpr std::chrono::milliseconds kDefaultDwell{10};
  static constexpr std::chrono::milliseconds kDefaultTimer{100};
  static constexpr int kMaxPoints = 8;  // the chip's profiles

  Triggers(Instrument& instrument, ScpiChip& chip, asio::any_io_executor executor);

  Source TriggerSource() const { return source_; }
  void SetSource(Source s);
  std::chrono::milliseconds Timer() const { return timer_; }
  void SetTimer(std::chrono::milliseconds t) { timer_ = t; }
  std::chrono::milliseconds Dwell() const { return dwell_; }
  void SetDwell(std::chrono::milliseconds d) { dwell_ = d; }
  bool Continuous() const { return continuous_; }
  // INITiate:CONTinuous ON initiates at once when idle; OFF lets a running cycle end.
  void SetContinuous(bool on);
  // The points of the list (profiles 0 .. n-1), 1 to 8.
  int Points() const { return points_; }
  void SetPoints(int n) { points_ = n; }
  // The direction a triggered sweep runs in (SWEep:DIRection other than STOP).
  RampDirection Direction() const { return direction_; }
  void SetDirection(RampDirection d) { direction_ = d; }

  bool Initiated() const { return initiated_; }
  bool WaitingForBus() const { return initiated_ && source_ == Source::Bus; }
  // The list point the list stands at (0-based, the profile that holds it).
  int Position() const { return position_; }

  // INITiate[:IMMediate]: -213 when already initiated; -221 when FREQuency:MODE is CW or the sweep cannot run. The
  // list starts at its first point.
  void Initiate();
  // ABORt: idle at once; the list goes back to its first point, the ramp to Stop. Initiated again at once under
  // INITiate:CONTinuous ON.
  void Abort();
  // *TRG and TRIGger[:IMMediate]: one step; -211 unless initiated (and, for *TRG, the source is BUS).
  void Trigger(bool bus);
  // Idle without touching the chip (the mode was changed, the chip reset or a setup recalled).
  void Stop();
  // The *RST state: idle, IMMediate, not continuous, the default dwell and timer, eight points, Up.
  void Reset();

 private:
  void Start();
  void Step();
  void Select(int point);
  void StartSweep();
  // The next timed step after `interval`, counted from the last one so that the steps do not drift.
  void Schedule(std::chrono::milliseconds interval);

  Instrument& instrument_;
  ScpiChip& chip_;
  asio::steady_timer tick_;
  std::chrono::steady_clock::time_point last_;
  Source source_ = Source::Immediate;
  std::chrono::milliseconds timer_ = kDefaultTimer;
  std::chrono::milliseconds dwell_ = kDefaultDwell;
  bool continuous_ = false;
  int points_ = kMaxPoints;
  RampDirection direction_ = RampDirection::Up;
  bool initiated_ = false;
  int position_ = 0;
};

}  // namespace scpi
