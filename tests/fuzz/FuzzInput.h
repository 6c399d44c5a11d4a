#pragma once

// Helpers shared by the fuzz harnesses.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

// A property every input must keep; a broken one stops the fuzzer with the input that broke it.
#define FUZZ_CHECK(cond)                                                               \
  do {                                                                                 \
    if (!(cond)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                    \
    }                                                                                  \
  } while (0)

// Takes values from the front of the fuzzer's bytes; an exhausted input gives zeros and empty texts.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Empty() const { return pos_ >= size_; }
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  bool Bool() { return (Byte() & 1) != 0; }
  // lo..hi inclusive (hi - lo < 65536).
  int IntInRange(int lo, int hi) {
    const unsigned v = static_cast<unsigned>(Byte()) << 8 | Byte();
    return lo + static_cast<int>(v % static_cast<unsigned>(hi - lo + 1));
  }
  // Eight raw bytes: any double, NaN, infinities and subnormals included.
  double Double() {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | Byte();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  // A text of up to `maxLen` bytes: a length byte, then the bytes.
  std::string Text(size_t maxLen = 255) {
    size_t n = Byte();
    if (n > maxLen) n = maxLen;
    std::string s;
    while (n-- > 0 && !Empty()) s.push_back(static_cast<char>(Byte()));
    return s;
  }
  std::string Rest() {
    std::string s(reinterpret_cast<const char*>(data_ + pos_), size_ - (pos_ < size_ ? pos_ : size_));
    pos_ = size_;
    return s;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A file in memory that the readers open by path, rewritten for every input.
class MemFile {
 public:
  MemFile() : fd_(memfd_create("qd_fuzz", 0)) {
    if (fd_ < 0) std::abort();
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~MemFile() { close(fd_); }
  MemFile(const MemFile&) = delete;
  MemFile& operator=(const MemFile&) = delete;

  const std::string& Path() const { return path_; }
  void Set(std::string_view bytes) {
    if (ftruncate(fd_, 0) != 0) std::abort();
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (n <= 0) std::abort();
      done += static_cast<size_t>(n);
    }
  }

 private:
  int fd_;
  std::string path_;
};

// A folder of its own for files that are written by name (and renamed into place), on a memory file system where
// there is one. Removed when the process ends normally.
inline std::string FuzzScratchFolder() {
  struct Folder {
    std::string path;
    Folder() {
      const char* tmp = std::getenv("TMPDIR");
      const std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (tmp ? tmp : "/tmp");
      path = base + "/qd_fuzz_XXXXXX";
      if (mkdtemp(path.data()) == nullptr) std::abort();
    }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Folder folder;
  return folder.path;
}
