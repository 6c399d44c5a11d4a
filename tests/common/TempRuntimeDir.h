#pragma once
// A runtime folder of the test's own: XDG_RUNTIME_DIR points at a fresh private folder for the object's lifetime,
// so simulated boards shared through it never meet those of the user or of another test. Header-only, no framework.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

class TempRuntimeDir {
 public:
  // The folder is made in `parent` (default: the temp folder).
  explicit TempRuntimeDir(const std::string& parent = std::filesystem::temp_directory_path().string()) {
    std::string pattern = (std::filesystem::path(parent) / "qd4107-run-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) previous_ = old;
    ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
  }
  ~TempRuntimeDir() {
    if (previous_)
      ::setenv("XDG_RUNTIME_DIR", previous_->c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempRuntimeDir(const TempRuntimeDir&) = delete;
  TempRuntimeDir& operator=(const TempRuntimeDir&) = delete;

  const std::string& Path() const { return path_; }
  // The shared boards' state file in this folder.
  std::string StatePath() const { return path_ + "/qd4107-simboards"; }

 private:
  std::string path_;
  std::optional<std::string> previous_;
};
