#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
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

// The transfers a simulated board or backend saw, oldest first, bounded: beyond `Capacity` transfers the oldest go,
// so a program left running on simulated boards does not grow with every click. Tests clear it before the action
// they check and see every transfer of that action.
class SimTrace {
 public:
  static constexpr size_t kDefaultCapacity = 4096;

  using const_iterator = std::deque<SimTransfer>::const_iterator;
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const SimTransfer& operator[](size_t i) const { return items_[i]; }
  const SimTransfer& at(size_t i) const { return items_.at(i); }
  const SimTransfer& back() const { return items_.back(); }

  void push_back(SimTransfer t) {
    if (items_.size() >= capacity_) {
      items_.pop_front();
      ++dropped_;
    }
    items_.push_back(std::move(t));
  }
  void clear() { items_.clear(); }
  // Transfers that fell out of the front since the trace was made.
  long long Dropped() const { return dropped_; }
  size_t Capacity() const { return capacity_; }
  void SetCapacity(size_t capacity) {
    capacity_ = capacity < 1 ? 1 : capacity;
    while (items_.size() > capacity_) {
      items_.pop_front();
      ++dropped_;
    }
  }

 private:
  std::deque<SimTransfer> items_;
  size_t capacity_ = kDefaultCapacity;
  long long dropped_ = 0;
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
