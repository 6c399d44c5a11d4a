/*
 * Keeps one process-wide event pump, which SetDoEventsHandler swaps and DoEventsLoop runs, and
 * answers simple path questions.
 */
#include "regmap/Utility.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace {
std::function<void()>& DoEventsHandler() {
  static std::function<void()> handler;
  return handler;
}
}  // namespace

void DoEventsLoop(int N) {
  auto& handler = DoEventsHandler();
  // The handler is tested before each call, because calling an empty std::function throws
  // std::bad_function_call.
  for (int i = 0; i < N && handler; ++i) handler();
}

std::function<void()> SetDoEventsHandler(std::function<void()> handler) {
  return std::exchange(DoEventsHandler(), std::move(handler));
}

std::string PathOnly(const std::string& sFilePath) {
  const size_t sep = sFilePath.find_last_of("\\/");
  if (sep != std::string::npos) return sFilePath.substr(0, sep + 1);
  const size_t colon = sFilePath.find(':');
  // A bare drive prefix is kept: C:map.txt gives C: as its folder.
  if (colon != std::string::npos) return sFilePath.substr(0, colon + 1);
  return {};
}

bool FileExists(const std::string& sPath) {
  // Lookup errors land in ec, so the result is false instead of an exception.
  std::error_code ec;
  return !sPath.empty() && std::filesystem::is_regular_file(sPath, ec);
}

bool FolderExists(const std::string& sPath) {
  std::error_code ec;
  return !sPath.empty() && std::filesystem::is_directory(sPath, ec);
}
