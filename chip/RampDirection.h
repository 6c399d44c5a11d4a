#pragma once

#include <array>

// The ramp's direction is not a register: the chip's ramp control pins are the low two bits of the active profile
// (the profile pins, or register 0's profile field under internal profile control), so a direction is set by
// selecting the profile that carries it. Profile bit 2 does not count: profiles 4..7 run the ramp as 0..3 do.
enum class RampDirection { Stop, Up, Down, Bidirectional };

inline constexpr std::array<RampDirection, 4> kRampDirections = {RampDirection::Stop, RampDirection::Up,
                                                                 RampDirection::Down, RampDirection::Bidirectional};

// The profile (0..3) that selects `d`: Stop 0, Up 1, Down 2, Bidirectional 3.
constexpr int ProfileOf(RampDirection d) {
  switch (d) {
    case RampDirection::Up:
      return 1;
    case RampDirection::Down:
      return 2;
    case RampDirection::Bidirectional:
      return 3;
    case RampDirection::Stop:
      break;
  }
  return 0;
}

// The direction that profile `profile` (0..7) runs the ramp in; Stop for a number that is no profile.
constexpr RampDirection DirectionOfProfile(int profile) {
  if (profile < 0 || profile > 7) return RampDirection::Stop;
  for (RampDirection d : kRampDirections)
    if (ProfileOf(d) == (profile & 3)) return d;
  return RampDirection::Stop;
}
