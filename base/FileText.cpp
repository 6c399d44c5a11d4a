#include "base/FileText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

std::string SystemError(int error) { return std::strerror(error); }

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Closes a descriptor on every way out.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

TextFileRead Failed(TextFileStatus status, const std::string& problem) { return {status, {}, problem, 0}; }

// The file a path finally names, through any chain of symbolic links; a link to nothing yet names the file it
// would create. False (and why) for a loop or an unreadable link.
bool FollowLinks(std::string path, std::string& target, std::string& problem) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      target = path;
      return true;
    }
    std::string link(4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n < 0) {
      problem = SystemError(errno);
      return false;
    }
    link.resize(static_cast<size_t>(n));
    path = link.front() == '/' ? link : FolderOf(path) + "/" + link;
  }
  problem = SystemError(ELOOP);
  return false;
}

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Why the existing file `st` at `path` may not be replaced; empty when it may.
std::string ReplaceProblem(const std::string& path, const struct stat& st) {
  if (!S_ISREG(st.st_mode))
    return std::string("It is ") + KindOf(st.st_mode) + ", not a regular file: nothing was written to it.";
  // Root may write anything, but a file without any write permission was made read-only on purpose.
  if (::access(path.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0)
    return "The file is read-only for this user: nothing was written to it.";
  return {};
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

TextFileRead ReadTextFile(const std::string& path, size_t limit) {
  const bool standardInput = path == "-";
  Fd fd(standardInput ? ::dup(0) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.Get() < 0) return Failed(TextFileStatus::NotOpened, SystemError(errno));
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return Failed(TextFileStatus::NotOpened, SystemError(errno));
  if (S_ISDIR(st.st_mode)) return Failed(TextFileStatus::Directory, "It is a directory, not a file.");
  // Opened without waiting for a FIFO's writer; the reads may wait for data as usual.
  if (!standardInput) ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
  TextFileRead r;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed(TextFileStatus::NotOpened, SystemError(errno));
    if (n == 0) return r;
    r.text.append(buffer, static_cast<size_t>(std::min<size_t>(static_cast<size_t>(n), limit + 1 - r.text.size())));
    if (r.text.size() > limit) {
      const int line = 1 + static_cast<int>(std::count(r.text.begin(), r.text.end(), '\n'));
      TextFileRead big =
          Failed(TextFileStatus::TooLarge, "The file goes on past " + std::to_string(limit >> 20) +
                                               " MiB, far beyond any such file: it was not read further.");
      big.line = line;
      return big;
    }
  }
}

bool ReplaceFileSafely(const std::string& path, const std::string& text, std::string& problem, mode_t newFileMode) {
  std::string target;
  if (!FollowLinks(path, target, problem)) return false;
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) {
    problem = SystemError(errno);
    return false;
  }
  if (exists && !(problem = ReplaceProblem(target, st)).empty()) return false;

  static unsigned serial = 0;
  const std::string temp = FolderOf(target) + "/." + NameOf(target) + "." + std::to_string(::getpid()) + "." +
                           std::to_string(++serial) + ".tmp";
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode));
  if (fd.Get() < 0) {
    problem = SystemError(errno);
    return false;
  }
  bool ok = true;
  if (exists) {
    ok = ::fchmod(fd.Get(), st.st_mode & 07777) == 0;
    // Only root can give a file away; anyone else writes only files that stay theirs or their group's.
    if (ok && ::geteuid() == 0) ok = ::fchown(fd.Get(), st.st_uid, st.st_gid) == 0;
  }
  ok = ok && WriteAll(fd.Get(), text) && ::fsync(fd.Get()) == 0;
  int error = ok ? 0 : errno;
  if (::close(fd.Release()) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && std::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    problem = SystemError(error);
    ::unlink(temp.c_str());
  }
  return ok;
}

int OpenForAppending(const std::string& path, std::string& problem, mode_t newFileMode) {
  // Opened first and looked at after, so that what is looked at is what is written: without waiting for a FIFO's
  // reader, and refused once open when it is no regular file.
  Fd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, newFileMode));
  if (fd.Get() < 0) {
    // A directory cannot be opened for writing, nor a FIFO without a reader: said as a refusal, not an errno.
    if (errno == EISDIR || errno == ENXIO)
      problem = std::string("It is ") + KindOf(errno == EISDIR ? S_IFDIR : S_IFIFO) +
                ", not a regular file: nothing was written to it.";
    else
      problem = SystemError(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) {
    problem = SystemError(errno);
    return -1;
  }
  // Only root gets this far with a file that has no write permission at all: made read-only on purpose.
  if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0) {
    problem = S_ISREG(st.st_mode)
                  ? "The file is read-only for this user: nothing was written to it."
                  : std::string("It is ") + KindOf(st.st_mode) + ", not a regular file: nothing was written to it.";
    return -1;
  }
  ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
  return fd.Release();
}

bool AppendText(int fd, const std::string& text, std::string& problem) {
  if (WriteAll(fd, text)) return true;
  problem = SystemError(errno);
  return false;
}
