// The one ramp-direction table: the profiles the DRG window's buttons select, and back from any active profile.
#include <gtest/gtest.h>

#include "chip/RampDirection.h"

namespace {

TEST(RampDirection, ProfilesOfTheDirectionsAndBack) {
  // Up raises P0, Down P1, both ways both; Stop lowers them.
  EXPECT_EQ(ProfileOf(RampDirection::Stop), 0);
  EXPECT_EQ(ProfileOf(RampDirection::Up), 1);
  EXPECT_EQ(ProfileOf(RampDirection::Down), 2);
  EXPECT_EQ(ProfileOf(RampDirection::Bidirectional), 3);
  for (RampDirection d : kRampDirections) {
    EXPECT_EQ(DirectionOfProfile(ProfileOf(d)), d);
    EXPECT_EQ(DirectionOfProfile(ProfileOf(d) + 4), d) << "profile bit 2 does not count";
  }
  for (int notAProfile : {-1, 8, 11}) EXPECT_EQ(DirectionOfProfile(notAProfile), RampDirection::Stop) << notAProfile;
}

}  // namespace
