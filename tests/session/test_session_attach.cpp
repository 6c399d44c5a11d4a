// A claim that fails leaves the shared simulated boards as the front end found them: the boards its attach made go
// again and the reference clock it fitted is put back, while a claim that holds keeps them. Every front end that
// holds a board through a session (qd4107ctl, qd4107d, the Python module) gets this from the session.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "chip/OpError.h"
#include "session/BoardSession.h"
#include "sim/SharedSimUsbBackend.h"
#include "tests/common/SimRig.h"
#include "tests/common/TempRuntimeDir.h"

namespace {

std::unique_ptr<SharedSimUsbBackend> Attach(int count, std::optional<double> refClkMHz = {}) {
  std::string error;
  auto b = SharedSimUsbBackend::Attach({.count = count, .refClkMHz = refClkMHz}, DefFilePath(), {}, error);
  EXPECT_NE(b, nullptr) << error;
  return b;
}

// The boards there now: slot -> (reference clock in MHz, host ID).
std::map<int, std::pair<double, uint32_t>> Boards() {
  std::map<int, std::pair<double, uint32_t>> out;
  Attach(0)->Modify([&](SimUsbBackend& boards) {
    for (int slot = 0; slot < SimUsbBackend::kSlots; ++slot)
      if (SimBoard* b = boards.Board(slot)) out[slot] = {b->Chip().ExternalClkFreq(), boards.HostID(slot)};
  });
  return out;
}

SessionOptions Options(std::optional<int> slot, uint32_t identity) {
  SessionOptions o;
  o.defFilePath = DefFilePath();
  o.slot = slot;
  o.identity = identity;
  o.waitSeconds = 0;
  return o;
}

ErrorKind FailedClaim(UsbBackend& backend, const SessionOptions& o) {
  try {
    BoardSession s(backend, o);
  } catch (const OpError& e) {
    return e.Kind();
  }
  ADD_FAILURE() << "the claim held";
  return ErrorKind::Failure;
}

TEST(SessionAttach, AFailedClaimTakesBackTheBoardsAndClockItsAttachMade) {
  TempRuntimeDir run;
  auto first = Attach(1);
  BoardSession holder(*first, Options(0, 111));
  const auto before = Boards();
  ASSERT_EQ(before.size(), 1u);

  // No board in the slot asked for: the boards made for the attach go again.
  auto tooFew = Attach(3, 100.0);
  EXPECT_EQ(FailedClaim(*tooFew, Options(5, 222)), ErrorKind::NoBoard);
  EXPECT_EQ(Boards(), before);

  // The board asked for is held: nothing of the attach stays, and the holder keeps its board and clock.
  auto held = Attach(4, 100.0);
  EXPECT_EQ(Boards().size(), 4u);
  EXPECT_EQ(FailedClaim(*held, Options(0, 333)), ErrorKind::BoardTaken);
  EXPECT_EQ(Boards(), before);
  EXPECT_EQ(Boards().at(0).second, 111u);
}

TEST(SessionAttach, AClaimThatHoldsKeepsWhatItsAttachMade) {
  TempRuntimeDir run;
  {
    auto backend = Attach(3, 100.0);
    BoardSession s(*backend, Options(2, 444));
  }
  const auto after = Boards();
  ASSERT_EQ(after.size(), 3u);
  for (const auto& [slot, board] : after) EXPECT_EQ(board, std::make_pair(100.0, 0u)) << slot;
}

TEST(SessionAttach, ABoardClaimedMeanwhileStaysWithItsOwner) {
  TempRuntimeDir run;
  auto backend = Attach(2);
  // Another process takes the new board between the attach and this session's failed claim.
  Attach(0)->Modify([](SimUsbBackend& boards) { boards.SetHostID(1, 555); });
  EXPECT_EQ(FailedClaim(*backend, Options(7, 666)), ErrorKind::NoBoard);
  const auto after = Boards();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after.at(1).second, 555u);
}

}  // namespace
