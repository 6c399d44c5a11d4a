#include "session/SessionBoards.h"

#include "chip/OpError.h"
#include "usb/LibUsbBackend.h"

std::optional<SimBoardOptions> SimOptionsArg(bool given, const std::string& text) {
  if (!given) return std::nullopt;
  SimBoardOptions o;
  if (const auto error = ParseSimBoardOptions(text == "true" ? std::string() : text, o))
    throw OpError(ErrorKind::Usage, "--sim: " + *error);
  return o;
}

std::unique_ptr<UsbBackend> OpenBoards(const std::optional<SimBoardOptions>& sim, const std::string& defFilePath,
                                       std::vector<std::string>* notices) {
  if (!sim) return std::make_unique<LibUsbBackend>();
  std::string error;
  std::unique_ptr<UsbBackend> shared = SharedSimUsbBackend::Attach(*sim, defFilePath, {}, error);
  if (!shared) throw OpError(ErrorKind::NoBoard, "the simulated boards cannot be reached: " + error);
  CheckSharedBoards(*shared, notices);
  return shared;
}

void CheckSharedBoards(UsbBackend& backend, std::vector<std::string>* notices) {
  const auto* shared = dynamic_cast<const SharedSimUsbBackend*>(&backend);
  if (!shared) return;
  if (shared->ReplacedCorruptState()) throw OpError(ErrorKind::BadFile, shared->Notices().back());
  if (notices) notices->insert(notices->end(), shared->Notices().begin(), shared->Notices().end());
}
