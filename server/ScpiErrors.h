#pragma once

#include <string>

// The error numbers of the instrument's error queue: the standard SCPI numbers with their standard texts, and the
// board's own device errors (positive numbers).
namespace scpi {

enum ErrorCode : int {
  kNoError = 0,
  kCommandError = -100,
  kInvalidCharacter = -101,
  kSyntaxError = -102,
  kInvalidSeparator = -103,
  kDataTypeError = -104,
  kParameterNotAllowed = -108,
  kMissingParameter = -109,
  kHeaderSeparatorError = -111,
  kMnemonicTooLong = -112,
  kUndefinedHeader = -113,
  kHeaderSuffixOutOfRange = -114,
  kNumericDataError = -120,
  kInvalidCharacterInNumber = -121,
  kExponentTooLarge = -123,
  kTooManyDigits = -124,
  kNumericDataNotAllowed = -128,
  kInvalidSuffix = -131,
  kSuffixTooLong = -134,
  kSuffixNotAllowed = -138,
  kInvalidCharacterData = -141,
  kCharacterDataTooLong = -144,
  kCharacterDataNotAllowed = -148,
  kInvalidStringData = -151,
  kStringDataNotAllowed = -158,
  kBlockDataNotAllowed = -168,
  kExpressionDataNotAllowed = -178,
  kExecutionError = -200,
  kTriggerIgnored = -211,
  kInitIgnored = -213,
  kSettingsConflict = -221,
  kDataOutOfRange = -222,
  kTooMuchData = -223,
  kIllegalParameterValue = -224,
  kHardwareError = -240,
  kMassStorageError = -250,
  kFileNameNotFound = -256,
  kFileNameError = -257,
  kDeviceSpecificError = -300,
  kSelfTestFailed = -330,
  kQueueOverflow = -350,
  kInputBufferOverrun = -363,
  kQueryError = -400,
  kQueryInterrupted = -410,
  kQueryUnterminated = -420,
  // Device errors of the board.
  kBoardTransferFailed = 101,
  kPllNotLocked = 102,
  kSetupFileWarning = 103,  // a setup file loaded, but a line of it looks wrong (the detail names it)
  kTooManyClients = 104,    // told to a connection the server does not take, before it is closed
};

// The standard text of `code` ("Undefined header"); for a number without one, the text of its class ("Command
// error" for -1xx, "Execution error" for -2xx, "Device-specific error" for -3xx and positive numbers, "Query error"
// for -4xx).
const char* ErrorText(int code);

// One entry of the error queue: the number and the text with any detail after a ";".
struct Error {
  int code = kNoError;
  std::string detail;  // what exactly was wrong, empty when the standard text says it all

  // `<code>,"<text>[;<detail>]"`, as SYSTem:ERRor? answers (quotes inside doubled).
  std::string Response() const;
};

}  // namespace scpi
