#include "board/BoardStartup.h"

#include "board/cQD4107EvalBd.h"

bool BringUpBoardLines(cQD4107EvalBd& board) {
  board.InitIOBuffs();
  const bool csb = board.WritePortBuffVal(1, 0x02);
  const bool serial = board.WritePortBuffVal(0, 0x01);
  return csb && serial;
}
