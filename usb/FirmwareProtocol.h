#pragma once

#include <cstdint>

// The board firmware's wire protocol as the host speaks it: the bulk pipes and the one-byte command codes sent on
// the command pipe (arguments follow the code; an answer, where there is one, is read from the answer pipe).

inline constexpr int kPipeCommand = 0;  // host to board: command byte + arguments
inline constexpr int kPipeAnswer = 1;   // board to host: answer of the last command that has one
inline constexpr int kPipeDataOut = 3;  // host to board: register data stream
inline constexpr int kPipeDataIn = 5;   // board to host: register read-back

enum : uint8_t {
  kCmdFirmwareVersion = 0,
  kCmdSetPortA = 1,
  kCmdGetPortA = 2,
  kCmdRdBackMode = 4,
  kCmdSetCtl = 5,
  kCmdGetCtl = 6,
  kCmdRdBackByteCnt = 7,
  kCmdResetFirmware = 8,
  kCmdGetPortB = 9,
  kCmdSetPortB = 10,
  kCmdGetPortD = 11,
  kCmdSetPortD = 12,
  kCmdSetHostID = 13,
  kCmdGetHostID = 14,
  kCmdLEDBlink = 15,
  kCmdAutoCSBMode = 16,
  kCmdAutoCSBMask = 17,
  kCmdSetPortC = 18,
  kCmdGetPortC = 19,
  kCmdSetPortE = 20,
  kCmdGetPortE = 21,
  kCmdGetRDY = 23,
  kCmdConfigureIOPort = 24,
};
