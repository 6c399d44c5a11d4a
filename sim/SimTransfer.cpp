#include "sim/SimTransfer.h"

void SimFaultPlan::FailNth(int n) {
  if (n >= 1) failAt_.insert(counter_ + n);
}

void SimFaultPlan::FailNextOnPipe(int pipe) { failPipes_.insert(pipe); }

void SimFaultPlan::Clear() {
  failAt_.clear();
  failPipes_.clear();
}

bool SimFaultPlan::TakeFailure(int pipe) {
  ++counter_;
  bool fail = failAt_.erase(counter_) > 0;
  if (const auto it = failPipes_.find(pipe); it != failPipes_.end()) {
    failPipes_.erase(it);
    fail = true;
  }
  return fail;
}
