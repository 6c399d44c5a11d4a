#include "board/BoardStartup.h"

#include "board/ChipReadBack.h"
#include "board/cQD4107EvalBd.h"

bool BringUpBoardLines(cQD4107EvalBd& board) {
  const bool read = board.InitIOBuffs();
  const bool csb = board.WritePortBuffVal(1, 0x02);
  const bool serial = board.WritePortBuffVal(0, 0x01);
  return read && csb && serial;
}

bool AttachBoardLines(cQD4107EvalBd& board) {
  board.InitIOBuffs();
  bool ok = true;
  if (board.Ser_ParB() != 1) {
    board.SetSer_ParB(1);
    ok = board.WritePortBuffVal(0) && ok;
  }
  if (board.CSB() != 1) {
    board.SetCSB(1);
    ok = board.WritePortBuffVal(1) && ok;
  }
  return ok;
}

bool RestoreLinesAfterReset(cQD4107EvalBd& board) {
  board.SetSer_ParB(1);
  const bool serial = board.WritePortBuffVal(0);
  board.SetCSB(1);
  const bool csb = board.WritePortBuffVal(1);
  return serial && csb;
}

bool AdoptSelectedBoard(cQD4107EvalBd& board) {
  const bool lines = BringUpBoardLines(board);
  const bool registers = ReadAllKeepingEdits(board);
  return lines && registers;
}
