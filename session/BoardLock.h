#pragma once

#include <string>

// A board session (the command-line tool, the instrument server, the Python module) holds its board under an exclusive
// lock on the board's lock file (the backend's BoardLockPath) from the claim to the release, so that another session
// waits for it instead of colliding with it. The lock goes with the process: a session that is killed leaves nothing
// behind that blocks the next one.
class BoardLock {
 public:
  BoardLock() = default;
  ~BoardLock() { Unlock(); }
  BoardLock(const BoardLock&) = delete;
  BoardLock& operator=(const BoardLock&) = delete;

  // Takes the lock of `path` without waiting. Returns false when another process holds it; true when this object
  // holds it now, and also when there is no lock to take (an empty path, a file that cannot be opened).
  bool TryLock(const std::string& path);
  void Unlock();

 private:
  int fd_ = -1;
};
