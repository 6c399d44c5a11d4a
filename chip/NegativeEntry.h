#pragma once

#include <string>

#include "base/Notifier.h"

// One rule for every box of a value without sign: a negative value (only a paste, a drop or the program brings one;
// the keys keep the signs out) is clipped to 0, and a message names the lower bound. A box whose range message
// already names 0 (the phase, the step intervals) shows that message instead.

// A frequency below 0 MHz.
inline void TellFrequencyBelowZero() {
  notifier().MsgBox("The DDS output frequency can not be below 0 MHz.\r\nThe value entered has been clipped!",
                    "Output Frequency Too Low!!!", MsgIcon::Information);
}

// A word typed in decimal below 0: "The decimal value of <what> should not be below 0", as its upper-bound message.
inline void TellWordBelowZero(const std::string& what) {
  notifier().MsgBox("The decimal value of " + what + " should not be below 0", {}, MsgIcon::None, MsgButtons::Ok);
}

// A spin step below 0.
inline void TellStepBelowZero() {
  notifier().MsgBox("The step can not be below 0.\r\nThe value entered has been clipped!", "Step Too Low!!!",
                    MsgIcon::Information);
}
