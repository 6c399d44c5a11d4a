#include "board/ChipReadBack.h"

#include "board/cQD4107EvalBd.h"
#include "regmap/cRegMap.h"

bool ReadChipKeepingEdits(cQD4107EvalBd& board, int address, std::string& value) {
  std::string edited;
  std::string known;
  const bool present = board.RegMapNew().GetRegValue(address, edited) && board.RegMapCur().GetRegValue(address, known);
  const bool pending = present && edited != known;
  std::string chip;
  if (!board.SerialRead(address, chip, /*NoUpRegMap=*/true)) return false;
  board.RegMapCur().SetRegValue(address, chip);
  if (!pending) board.RegMapNew().SetRegValue(address, chip);
  value = chip;
  return true;
}

bool ReadAllKeepingEdits(cQD4107EvalBd& board) {
  bool all = true;
  const int last = board.RegMapCur().RegCount();
  for (int idx = 0; idx <= last; ++idx) {
    std::string value;
    if (!ReadChipKeepingEdits(board, board.RegMapCur().GetRegAddr(idx), value)) all = false;
  }
  return all;
}
