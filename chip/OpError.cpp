#include "chip/OpError.h"

const char* ErrorKindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Usage:
      return "usage";
    case ErrorKind::NoBoard:
      return "no_board";
    case ErrorKind::BoardTaken:
      return "board_taken";
    case ErrorKind::Transfer:
      return "transfer_failed";
    case ErrorKind::BadFile:
      return "bad_file";
    case ErrorKind::BadValue:
      return "bad_value";
    case ErrorKind::Clock:
      return "clock";
    case ErrorKind::Interrupted:
      return "interrupted";
    case ErrorKind::Failure:
      break;
  }
  return "failure";
}

std::string Shown(const std::string& text, size_t max) {
  if (text.size() <= max) return text;
  // Cut on a character boundary of UTF-8 text.
  size_t cut = max;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "…";
}
