// The shared simulated boards' state reader, on any text:
//  - a text it refuses changes nothing;
//  - a text it takes is written back the same way, and whatever the host then sends the boards (commands, serial
//    and parallel data on every pipe) leaves a state that the reader takes again: no state it accepts can grow into
//    one that drops every board at the next load.

#include <sstream>
#include <string>

#include "sim/SimUsbBackend.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

std::string Saved(const SimUsbBackend& boards) {
  std::ostringstream out;
  boards.SaveBoards(out);
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The text is the first part of the input (up to a NUL byte); what follows drives the boards.
  size_t textEnd = 0;
  while (textEnd < size && data[textEnd] != 0) ++textEnd;
  const std::string text(reinterpret_cast<const char*>(data), textEnd);
  FuzzInput drive(data + textEnd, size - textEnd);

  SimUsbBackend boards;
  const std::string before = Saved(boards);
  std::istringstream in(text);
  if (!boards.LoadBoards(in)) {
    FUZZ_CHECK(Saved(boards) == before);
    return 0;
  }
  const std::string loaded = Saved(boards);
  SimUsbBackend again;
  std::istringstream loadedIn(loaded);
  FUZZ_CHECK(again.LoadBoards(loadedIn));
  FUZZ_CHECK(Saved(again) == loaded);

  for (int step = 0; step < 64 && !drive.Empty(); ++step) {
    SimBoard* board = boards.Board(drive.IntInRange(0, SimUsbBackend::kSlots - 1));
    if (!board) continue;
    const int pipe = drive.IntInRange(0, 5);
    if (drive.Bool()) {
      uint8_t answer[64];
      uint32_t length = drive.IntInRange(0, sizeof answer);
      board->HostRead(pipe, answer, length);
      continue;
    }
    uint8_t bytes[16];
    const uint32_t length = drive.IntInRange(1, sizeof bytes);
    for (uint32_t i = 0; i < length; ++i) bytes[i] = drive.Byte();
    board->HostWrite(pipe, bytes, length);
  }
  const std::string driven = Saved(boards);
  SimUsbBackend after;
  std::istringstream drivenIn(driven);
  FUZZ_CHECK(after.LoadBoards(drivenIn));
  return 0;
}
