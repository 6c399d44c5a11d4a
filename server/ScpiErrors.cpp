#include "server/ScpiErrors.h"

namespace scpi {

const char* ErrorText(int code) {
  switch (code) {
    case kNoError:
      return "No error";
    case kCommandError:
      return "Command error";
    case kInvalidCharacter:
      return "Invalid character";
    case kSyntaxError:
      return "Syntax error";
    case kInvalidSeparator:
      return "Invalid separator";
    case kDataTypeError:
      return "Data type error";
    case kParameterNotAllowed:
      return "Parameter not allowed";
    case kMissingParameter:
      return "Missing parameter";
    case kHeaderSeparatorError:
      return "Header separator error";
    case kMnemonicTooLong:
      return "Program mnemonic too long";
    case kUndefinedHeader:
      return "Undefined header";
    case kHeaderSuffixOutOfRange:
      return "Header suffix out of range";
    case kNumericDataError:
      return "Numeric data error";
    case kInvalidCharacterInNumber:
      return "Invalid character in number";
    case kExponentTooLarge:
      return "Exponent too large";
    case kTooManyDigits:
      return "Too many digits";
    case kNumericDataNotAllowed:
      return "Numeric data not allowed";
    case kInvalidSuffix:
      return "Invalid suffix";
    case kSuffixTooLong:
      return "Suffix too long";
    case kSuffixNotAllowed:
      return "Suffix not allowed";
    case kInvalidCharacterData:
      return "Invalid character data";
    case kCharacterDataTooLong:
      return "Character data too long";
    case kCharacterDataNotAllowed:
      return "Character data not allowed";
    case kInvalidStringData:
      return "Invalid string data";
    case kStringDataNotAllowed:
      return "String data not allowed";
    case kBlockDataNotAllowed:
      return "Block data not allowed";
    case kExpressionDataNotAllowed:
      return "Expression data not allowed";
    case kExecutionError:
      return "Execution error";
    case kTriggerIgnored:
      return "Trigger ignored";
    case kInitIgnored:
      return "Init ignored";
    case kSettingsConflict:
      return "Settings conflict";
    case kDataOutOfRange:
      return "Data out of range";
    case kTooMuchData:
      return "Too much data";
    case kIllegalParameterValue:
      return "Illegal parameter value";
    case kHardwareError:
      return "Hardware error";
    case kMassStorageError:
      return "Mass storage error";
    case kFileNameNotFound:
      return "File name not found";
    case kFileNameError:
      return "File name error";
    case kDeviceSpecificError:
      return "Device-specific error";
    case kSelfTestFailed:
      return "Self-test failed";
    case kQueueOverflow:
      return "Queue overflow";
    case kInputBufferOverrun:
      return "Input buffer overrun";
    case kQueryError:
      return "Query error";
    case kQueryInterrupted:
      return "Query INTERRUPTED";
    case kQueryUnterminated:
      return "Query UNTERMINATED";
    case kBoardTransferFailed:
      return "Board transfer failed; the chip may hold part of the change";
    case kPllNotLocked:
      return "PLL not locked";
    case kSetupFileWarning:
      return "Setup file loaded with a warning";
    case kTooManyClients:
      return "Too many clients";
    default:
      break;
  }
  if (code <= -100 && code > -200) return "Command error";
  if (code <= -200 && code > -300) return "Execution error";
  if (code <= -400 && code > -500) return "Query error";
  return "Device-specific error";
}

std::string Error::Response() const {
  std::string text = ErrorText(code);
  if (!detail.empty()) text += ";" + detail;
  std::string quoted;
  for (const char c : text) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return std::to_string(code) + ",\"" + quoted + "\"";
}

}  // namespace scpi
