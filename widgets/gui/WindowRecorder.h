#pragma once

#include <cstdint>
#include <string>

#include "chip/CommandRecorder.h"

class QLineEdit;

// The command log's recorder as the windows reach it: the main window's, installed by it (nullptr before and after,
// and in tests that run a window alone: the windows then record nothing).
CommandRecorder* WindowRecorder();
void SetWindowRecorder(CommandRecorder* recorder);

// An operation of a window for the lifetime of the object: what the board sends meanwhile is one operation of the
// command log, titled `title` ("Single Tone Control: LOAD").
class WindowOp {
 public:
  explicit WindowOp(const std::string& title) : scope_(WindowRecorder(), title) {}
  // The operation was refused before anything went out: the log shows it failed, and why.
  void Fail(const std::string& why) { scope_.Fail(why); }

 private:
  RecordScope scope_;
};

// What the user typed into `box`, read before its commit rewrites it, with `unit` after it ("100 MHz"); empty when
// the text was not changed by the user (it is what the program showed). The decimal separator is the script's ".".
std::string TypedValue(const QLineEdit& box, const char* unit);
// Notes that the user's text `typed` (TypedValue) gave `field` the value `word` (nothing for an empty text).
void NoteTyped(const RegField& field, uint64_t word, const std::string& typed);
