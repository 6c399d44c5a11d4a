#pragma once

#include <cstdint>
#include <set>
#include <vector>

// One bulk transfer as the simulated boards saw it, for tests that check the bytes on the wire.
struct SimTransfer {
  int slot = 0;                // board slot 0..8 (always 0 in a board's own trace)
  int pipe = 0;                // pipe number as the host passed it
  bool in = false;             // true: board to host
  std::vector<uint8_t> bytes;  // OUT: the bytes sent; IN: the bytes delivered (empty when it failed)
  bool ok = true;              // false when the transfer failed
};

// Which of the coming transfers fail. Counting starts at the next transfer: FailNth(1) fails the very next one.
class SimFaultPlan {
 public:
  void FailNth(int n);            // the n-th transfer from now (n >= 1)
  void FailNextOnPipe(int pipe);  // the next transfer on that pipe
  void Clear();
  // Called once per transfer; true when this transfer is to fail.
  bool TakeFailure(int pipe);

 private:
  long long counter_ = 0;  // transfers seen so far
  std::set<long long> failAt_;
  std::multiset<int> failPipes_;
};
