#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/SimUsbBackend.h"

// What "-SIMBOARD=..." (the program) and "--sim=..." (the command-line tool) ask for: comma-separated items, any case,
// in any order: a number of boards 0..9, and "REFCLK=<MHz>", the reference oscillator fitted on the simulated boards.
struct SimBoardOptions {
  static constexpr double kDefaultRefClkMHz = 250.0;
  int count = 1;
  std::optional<double> refClkMHz;  // nothing: boards keep theirs (new boards get the default)
};

// Reads the text after "=" (empty: the defaults). Returns nothing on success, else what is wrong with the text.
std::optional<std::string> ParseSimBoardOptions(std::string_view text, SimBoardOptions& options);

// Simulated boards shared by every process of the user: the boards' whole state (chip registers, pins, host IDs,
// firmware version, reference clock, the firmware's pending answers) lives in one state file, and each backend call
// locks it (flock on a lock file beside it), reads it when another process changed it, works on the boards and
// writes them back. So two copies of the program, or the program and the command-line tool, see the same boards and
// claim them from one another exactly as with real hardware. The file is replaced whole (written beside it and
// renamed), so a process killed mid-call never leaves half a state behind.
//
// Handles, the trace and the fault hooks stay in the process (Local()). Not thread-safe, like SimUsbBackend.
class SharedSimUsbBackend : public UsbBackend {
 public:
  // $XDG_RUNTIME_DIR/qd4107-simboards; without a usable XDG_RUNTIME_DIR, qd4107-<uid>/qd4107-simboards in the temp
  // folder ($TMPDIR, else /tmp), a folder only this user may enter (`fallback` says so). Empty (and `error` set) when
  // neither can be used.
  static std::string DefaultStatePath(std::string* error = nullptr, std::string* fallback = nullptr);

  // Attaches to the boards in `statePath` (empty: DefaultStatePath()). Slots 0..count-1 that hold no board get a new
  // one with the chip of `defFilePath` (empty: the default file); boards already there stay as they are, with their
  // owners, and so do boards beyond `count`. A given reference clock is fitted on every board. A state file that
  // cannot be read is kept aside as <file>.corrupt and counts as no boards (Notices() and ReplacedCorruptState()
  // say so). Returns nullptr, with the reason in `error`, when the file cannot be used.
  static std::unique_ptr<SharedSimUsbBackend> Attach(const SimBoardOptions& options, const std::string& defFilePath,
                                                     const std::string& statePath, std::string& error);

  ~SharedSimUsbBackend() override;
  SharedSimUsbBackend(const SharedSimUsbBackend&) = delete;
  SharedSimUsbBackend& operator=(const SharedSimUsbBackend&) = delete;

  // --- UsbBackend (Open, the transfers and the string descriptors are each one locked visit to the state file) ---
  bool IsUsable() override { return true; }
  UsbHandle Open(const std::string& deviceName) override;
  void Close(UsbHandle handle) override;
  bool GetDeviceDescriptor(UsbHandle handle, std::array<uint8_t, 18>& descriptor) override;
  bool GetPipeTable(UsbHandle handle, std::vector<uint8_t>& endpointAddresses) override;
  bool BulkRead(UsbHandle handle, int pipe, uint8_t* buffer, uint32_t& length) override;
  bool BulkWrite(UsbHandle handle, int pipe, const uint8_t* buffer, uint32_t& length) override;
  bool GetStringDescriptor(UsbHandle handle, uint8_t index, uint16_t languageId,
                           std::vector<uint8_t>& descriptor) override;
  bool VendorRequest(UsbHandle handle, const UsbVendorRequest& request, uint8_t* data, uint32_t& length) override;
  // From the outermost BeginBatch to its EndBatch the lock is held, the file read once and written once at the end
  // (when anything changed).
  void BeginBatch() override;
  bool EndBatch() override;
  // Beside the state file, one per slot.
  std::string BoardLockPath(int slot) override;
  // The state file lives in this user's run-time folder: only this user's processes here reach the boards.
  bool OwnersAreLocal() override { return true; }
  bool Simulated() override { return true; }

  // What Attach changed on the shared boards — the boards it added, the reference clock it fitted on boards that were
  // there — is kept until one of these: KeepAttach() when the attaching front end got what it came for (its claim
  // held), UndoAttach() when it did not, so that a failed claim leaves the boards as it found them. UndoAttach removes
  // the boards it added that nobody holds, and puts back each reference clock it changed that nobody has changed since;
  // returns false when the state file could not be written. Either does nothing the second time.
  void KeepAttach() { attached_.reset(); }
  bool UndoAttach();

  // Runs `change` on the current boards under the lock and stores what it did (tests; the reference clock).
  // Returns false when the state file could not be read or written.
  bool Modify(const std::function<void(SimUsbBackend&)>& change);

  // The boards as this process last saw them, with this process's trace and fault hooks.
  SimUsbBackend& Local() { return local_; }
  const std::string& StatePath() const { return statePath_; }
  // What went wrong with the state file last, empty when nothing did.
  const std::string& LastError() const { return lastError_; }
  // What the user should hear about the shared boards, one line each: the temp folder serving for a missing
  // run-time folder, a corrupt state file kept aside.
  const std::vector<std::string>& Notices() const { return notices_; }
  // Whether a state file that could not be read was kept aside (and replaced) since attaching.
  bool ReplacedCorruptState() const { return replacedCorrupt_; }
  // How often this process took the lock and wrote the state file (the cost of sharing the boards).
  int LockCount() const { return lockCount_; }
  int WriteCount() const { return writeCount_; }

 private:
  class Visit;
  SharedSimUsbBackend(std::string statePath, int lockFd);

  bool Lock();
  void Unlock();
  bool Load();
  bool KeepCorruptAside();
  bool Store();  // in a batch: remembers that the state changed
  bool Write();
  bool Fail(const std::string& what);

  SimUsbBackend local_;
  std::string statePath_;
  int lockFd_ = -1;
  std::string seen_;  // the state text last read or written
  bool seenValid_ = false;
  std::string lastError_;
  std::vector<std::string> notices_;
  bool replacedCorrupt_ = false;
  int batchDepth_ = 0;
  bool batchLocked_ = false;
  bool batchOk_ = false;
  bool batchChanged_ = false;
  int lockCount_ = 0;
  int writeCount_ = 0;
  struct AttachChanges {
    std::vector<int> added;                           // slots of the boards Attach made
    std::vector<std::pair<int, double>> clockBefore;  // slot, MHz: the reference clocks Attach replaced
    double refClkMHz = 0;                             // the one it fitted
  };
  std::optional<AttachChanges> attached_;
};
