/*
 * Finds the register map definition file by probing candidate paths in order, and derives the
 * program's folder from Linux's /proc/self/exe link.
 */
#include "regmap/DefFileLocation.h"

#include <filesystem>
#include <system_error>

#include "BuildConfig.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDefFileName = "RMDefFile.txt";

bool IsFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

}  // namespace

std::string LocateDefFile(const std::string& programFolder) {
  // An empty programFolder makes this path relative to the current directory.
  const fs::path beside = fs::path(programFolder) / kDefFileName;
  const fs::path candidates[] = {
      beside,
      fs::path(programFolder) / ".." / "share" / "qd4107" / kDefFileName,
      fs::path(QD_DATA_INSTALL_DIR) / kDefFileName,
  };
  // Normalizing is purely textual: /opt/bin/../share becomes /opt/share.
  for (const fs::path& p : candidates)
    if (IsFile(p)) return p.lexically_normal().string();
  return beside.string();
}

std::string ExecutableFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}
