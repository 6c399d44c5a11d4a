#pragma once

#include <optional>
#include <string>

#include "tools/CtlCommands.h"

// The frequency plan of a tone from the command line: its images with their sin(x)/x levels, its harmonics folded
// into the first Nyquist zone, the closest one, those inside the band of interest, and (when asked) the spur-clear
// tuning words near it.

struct PlanArgs {
  std::string mhz;                           // the wanted output frequency
  std::string harmonics = "15";              // N: orders 2..N
  std::string zones = "3";                   // images listed up to zones · fs/2
  std::string band = "1";                    // width of the band of interest (MHz)
  std::optional<std::string> sysClock;       // MHz; nothing: the board's system clock
  std::optional<std::string> clearWithin;    // MHz around the wanted frequency to search for spur-clear words
  std::optional<std::string> clearDistance;  // MHz every folded harmonic keeps from the carrier; default half the band
};

// The plan at system clock `sysClkMHz` (`clockSource` says where it came from: "option" or "board"). The frequency
// becomes the nearest tuning word below the clock, exactly as a tone would set it; a value out of range throws
// OpError(BadValue) naming the range.
CtlReport CmdPlan(const PlanArgs& args, double sysClkMHz, const std::string& clockSource);
// A --sys-clock value: a number above 0, else OpError(BadValue).
double ParseSysClock(const std::string& text);
