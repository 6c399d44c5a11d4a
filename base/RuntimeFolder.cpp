#include "base/RuntimeFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

std::string ErrnoText(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// A folder in the temp folder that only this user can enter; created when missing.
std::string PrivateTempFolder(std::string& error) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
  const std::string dir = base + "/qd4107-" + std::to_string(::getuid());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    error = ErrnoText("cannot create", dir);
    return {};
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    error = ErrnoText("cannot use", dir);
    return {};
  }
  // Another user's folder of that name (or a link to one) would let them read and replace our files.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
    error = "the folder " + dir + " is not a folder private to this user";
    return {};
  }
  return dir;
}

}  // namespace

std::string UserRuntimeFolder(std::string* error, std::string* fallback) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  if (runtime && runtime[0] == '/' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) &&
      ::access(runtime, W_OK | X_OK) == 0) {
    std::string dir = runtime;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
  }
  const std::string why = !runtime || !runtime[0] ? std::string("XDG_RUNTIME_DIR is not set")
                                                  : "the run-time folder XDG_RUNTIME_DIR=" + std::string(runtime) +
                                                        " cannot be used (not a writable absolute folder)";
  std::string problem;
  const std::string dir = PrivateTempFolder(problem);
  if (dir.empty() && error) *error = why + "; " + problem;
  if (!dir.empty() && fallback) *fallback = why + ": using " + dir + " instead";
  return dir;
}
