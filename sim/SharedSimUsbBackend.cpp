#include "sim/SharedSimUsbBackend.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "base/RuntimeFolder.h"
#include "board/ClockRange.h"

namespace {

constexpr const char* kStateFileName = "qd4107-simboards";

std::string Trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string ErrnoText(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Reads the whole file; false (errno set) when it cannot be read. A missing file reads as `missing`.
bool ReadWhole(const std::string& path, std::string& text, bool& missing) {
  text.clear();
  missing = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    missing = errno == ENOENT;
    return missing;
  }
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      errno = e;
      return false;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

bool WriteWhole(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<std::string> ParseSimBoardOptions(std::string_view text, SimBoardOptions& options) {
  SimBoardOptions parsed;
  for (size_t start = 0; start <= text.size();) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string item = Upper(Trimmed(text.substr(start, comma - start)));
    start = comma + 1;
    if (item.empty()) continue;
    if (item.find_first_not_of("0123456789") == std::string::npos) {
      int n = -1;
      std::from_chars(item.data(), item.data() + item.size(), n);
      if (n < 0 || n > SimUsbBackend::kSlots) return "the number of simulated boards must be 0 to 9, not " + item;
      parsed.count = n;
    } else if (const size_t eq = item.find('='); eq != std::string::npos && Trimmed(item.substr(0, eq)) == "REFCLK") {
      const std::string value = Trimmed(std::string_view(item).substr(eq + 1));
      double mhz = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), mhz);
      if (value.empty() || ec != std::errc() || end != value.data() + value.size() || !std::isfinite(mhz))
        return "the simulated reference clock must be a number of MHz (" + ExternalClockRangeText() + "), not \"" +
               value + "\"";
      if (const auto problem = ExternalClockProblem(mhz, "the simulated reference clock")) return *problem;
      parsed.refClkMHz = mhz;
    } else {
      return "unknown simulated board option \"" + item + "\" (expected a board count 0 to 9 or REFCLK=<MHz>)";
    }
  }
  options = parsed;
  return std::nullopt;
}

std::string SharedSimUsbBackend::DefaultStatePath(std::string* error, std::string* fallback) {
  const std::string dir = UserRuntimeFolder(error, fallback);
  return dir.empty() ? std::string() : dir + "/" + kStateFileName;
}

std::unique_ptr<SharedSimUsbBackend> SharedSimUsbBackend::Attach(const SimBoardOptions& options,
                                                                 const std::string& defFilePath,
                                                                 const std::string& statePath, std::string& error) {
  std::string fallback;
  const std::string path = statePath.empty() ? DefaultStatePath(&error, &fallback) : statePath;
  if (path.empty()) return nullptr;
  const std::string lockPath = path + ".lock";
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = ErrnoText("cannot open", lockPath);
    return nullptr;
  }
  std::unique_ptr<SharedSimUsbBackend> backend(new SharedSimUsbBackend(path, fd));
  if (!fallback.empty()) backend->notices_.push_back(fallback);
  backend->attached_ = AttachChanges{};
  AttachChanges& changes = *backend->attached_;
  const bool ok = backend->Modify([&](SimUsbBackend& boards) {
    changes = {};
    if (options.refClkMHz) {
      changes.refClkMHz = *options.refClkMHz;
      for (int slot = 0; slot < SimUsbBackend::kSlots; ++slot)
        if (SimBoard* b = boards.Board(slot); b && b->Chip().ExternalClkFreq() != *options.refClkMHz)
          changes.clockBefore.emplace_back(slot, b->Chip().ExternalClkFreq());
    }
    for (int slot = 0; slot < options.count && slot < SimUsbBackend::kSlots; ++slot)
      if (!boards.Board(slot)) {
        boards.AddBoard(slot, std::make_unique<SimBoard>(BoardVendorID(), SimBoard::kDefaultProductId, defFilePath));
        changes.added.push_back(slot);
      }
    if (!options.refClkMHz) return;
    for (int slot = 0; slot < SimUsbBackend::kSlots; ++slot)
      if (SimBoard* b = boards.Board(slot)) b->Chip().SetExternalClkFreq(*options.refClkMHz);
  });
  if (!ok) {
    error = backend->LastError();
    return nullptr;
  }
  return backend;
}

bool SharedSimUsbBackend::UndoAttach() {
  if (!attached_) return true;
  const AttachChanges changes = std::move(*attached_);
  attached_.reset();
  return Modify([&](SimUsbBackend& boards) {
    // A board someone has claimed since is theirs now, and a clock someone has fitted since is theirs.
    for (const int slot : changes.added)
      if (boards.Board(slot) && boards.HostID(slot) == 0) boards.RemoveBoard(slot);
    for (const auto& [slot, mhz] : changes.clockBefore)
      if (SimBoard* b = boards.Board(slot); b && b->Chip().ExternalClkFreq() == changes.refClkMHz)
        b->Chip().SetExternalClkFreq(mhz);
  });
}

SharedSimUsbBackend::SharedSimUsbBackend(std::string statePath, int lockFd)
    : statePath_(std::move(statePath)), lockFd_(lockFd) {}

SharedSimUsbBackend::~SharedSimUsbBackend() {
  if (lockFd_ >= 0) ::close(lockFd_);
}

// One locked visit to the state file: the boards are current while it lasts. Within a batch the batch's lock and
// reading serve.
class SharedSimUsbBackend::Visit {
 public:
  explicit Visit(SharedSimUsbBackend& b)
      : b_(b), locked_(b.batchDepth_ == 0 && b.Lock()), ok_(b.batchDepth_ > 0 ? b.batchOk_ : locked_ && b.Load()) {}
  ~Visit() {
    if (locked_) b_.Unlock();
  }
  Visit(const Visit&) = delete;
  Visit& operator=(const Visit&) = delete;
  bool Ok() const { return ok_; }

 private:
  SharedSimUsbBackend& b_;
  bool locked_;
  bool ok_;
};

bool SharedSimUsbBackend::Fail(const std::string& what) {
  lastError_ = what;
  return false;
}

bool SharedSimUsbBackend::Lock() {
  ++lockCount_;
  while (::flock(lockFd_, LOCK_EX) != 0)
    if (errno != EINTR) return Fail(ErrnoText("cannot lock", statePath_ + ".lock"));
  return true;
}

void SharedSimUsbBackend::Unlock() { ::flock(lockFd_, LOCK_UN); }

bool SharedSimUsbBackend::Load() {
  std::string text;
  bool missing = false;
  if (!ReadWhole(statePath_, text, missing)) return Fail(ErrnoText("cannot read", statePath_));
  if (seenValid_ && text == seen_) return true;
  std::istringstream in(text);
  if (missing || local_.LoadBoards(in)) {
    seen_ = text;
    seenValid_ = true;
    if (missing)
      for (int slot = 0; slot < SimUsbBackend::kSlots; ++slot) local_.RemoveBoard(slot);
    return true;
  }
  return KeepCorruptAside();
}

bool SharedSimUsbBackend::KeepCorruptAside() {
  // Kept for inspection, never silently overwritten. The boards this process last saw stay (a running copy keeps
  // its board, and the next store writes them); a process that saw none starts from fresh boards (Attach).
  const std::string aside = statePath_ + ".corrupt";
  std::string notice = "the simulated boards' state file " + statePath_ +
                       " cannot be read (damaged or of another "
                       "version)";
  if (::rename(statePath_.c_str(), aside.c_str()) == 0)
    notice += ": kept as " + aside;
  else
    notice += " and cannot be kept aside (" + std::string(std::strerror(errno)) + ")";
  notice += seenValid_ ? "; the boards as this process last saw them replace it" : "; fresh boards replace it";
  lastError_ = notice;
  notices_.push_back(notice);
  replacedCorrupt_ = true;
  seenValid_ = false;
  return true;
}

bool SharedSimUsbBackend::Store() {
  if (batchDepth_ > 0) {
    batchChanged_ = true;
    return true;
  }
  return Write();
}

bool SharedSimUsbBackend::Write() {
  std::ostringstream out;
  local_.SaveBoards(out);
  std::string text = out.str();
  if (seenValid_ && text == seen_) return true;
  const std::string temp = statePath_ + ".new";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(ErrnoText("cannot write", temp));
  const bool written = WriteWhole(fd, text);
  const int e = errno;
  ::close(fd);
  errno = e;
  ++writeCount_;
  if (!written || ::rename(temp.c_str(), statePath_.c_str()) != 0) {
    const bool ok = Fail(ErrnoText("cannot write", statePath_));
    ::unlink(temp.c_str());
    return ok;
  }
  seen_ = std::move(text);
  seenValid_ = true;
  return true;
}

void SharedSimUsbBackend::BeginBatch() {
  if (batchDepth_++ > 0) return;
  batchLocked_ = Lock();
  batchOk_ = batchLocked_ && Load();
  batchChanged_ = false;
}

bool SharedSimUsbBackend::EndBatch() {
  if (batchDepth_ == 0 || --batchDepth_ > 0) return true;
  const bool ok = !batchOk_ || !batchChanged_ || Write();
  if (batchLocked_) Unlock();
  batchLocked_ = batchOk_ = batchChanged_ = false;
  return ok;
}

std::string SharedSimUsbBackend::BoardLockPath(int slot) { return statePath_ + ".board" + std::to_string(slot); }

bool SharedSimUsbBackend::Modify(const std::function<void(SimUsbBackend&)>& change) {
  Visit visit(*this);
  if (!visit.Ok()) return false;
  change(local_);
  return Store();
}

UsbHandle SharedSimUsbBackend::Open(const std::string& deviceName) {
  Visit visit(*this);
  return visit.Ok() ? local_.Open(deviceName) : -1;
}

void SharedSimUsbBackend::Close(UsbHandle handle) { local_.Close(handle); }

// The identity and the pipes are those the board had when the handle was opened (a moment ago: the USB object opens
// the device around each transfer), which spares two visits to the state file per transfer.
bool SharedSimUsbBackend::GetDeviceDescriptor(UsbHandle handle, std::array<uint8_t, 18>& descriptor) {
  return local_.GetDeviceDescriptor(handle, descriptor);
}

bool SharedSimUsbBackend::GetPipeTable(UsbHandle handle, std::vector<uint8_t>& endpointAddresses) {
  return local_.GetPipeTable(handle, endpointAddresses);
}

bool SharedSimUsbBackend::BulkRead(UsbHandle handle, int pipe, uint8_t* buffer, uint32_t& length) {
  Visit visit(*this);
  if (!visit.Ok()) {
    length = 0;
    return false;
  }
  // A read takes the answer off the board: the state changes even though nothing was written.
  return local_.BulkRead(handle, pipe, buffer, length) && Store();
}

bool SharedSimUsbBackend::BulkWrite(UsbHandle handle, int pipe, const uint8_t* buffer, uint32_t& length) {
  Visit visit(*this);
  if (!visit.Ok()) {
    length = 0;
    return false;
  }
  return local_.BulkWrite(handle, pipe, buffer, length) && Store();
}

bool SharedSimUsbBackend::GetStringDescriptor(UsbHandle handle, uint8_t index, uint16_t languageId,
                                              std::vector<uint8_t>& descriptor) {
  Visit visit(*this);
  return visit.Ok() && local_.GetStringDescriptor(handle, index, languageId, descriptor);
}

bool SharedSimUsbBackend::VendorRequest(UsbHandle handle, const UsbVendorRequest& request, uint8_t* data,
                                        uint32_t& length) {
  return local_.VendorRequest(handle, request, data, length);
}
