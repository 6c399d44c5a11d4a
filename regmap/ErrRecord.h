#pragma once

#include <stdexcept>
#include <string>

// The error record that the number routines raise: a number, the routine that raised it and a description.
// Callers catch it, inspect the three fields and decide whether to tell the user; nothing is shown by the raiser.
class ErrRecord : public std::runtime_error {
 public:
  ErrRecord(int number, std::string source, std::string description)
      : std::runtime_error(source + ": " + description),
        number_(number),
        source_(std::move(source)),
        description_(std::move(description)) {}

  int Number() const { return number_; }
  const std::string& Source() const { return source_; }
  const std::string& Description() const { return description_; }

 private:
  int number_;
  std::string source_;
  std::string description_;
};

// Error numbers in use.
inline constexpr int kErrInvalidCall = 5;      // invalid procedure call or argument
inline constexpr int kErrOverflow = 6;         // a result beyond the exact decimal range
inline constexpr int kErrDivisionByZero = 11;  // division by zero
inline constexpr int kErrTypeMismatch = 13;    // a text that is not a number where a number is needed
inline constexpr int kErrBitNotPresent = 20001;
