#pragma once

#include <string>

// Register words of the chip windows as the texts they travel in: a value box's tag (decimal text) and the
// register's binary text. Words here are at most 48 bits wide.

// `w` as `bits` binary digits (bits 1..63), most significant first, two's complement for a negative w.
std::string WordBin(long long w, int bits);
// The value of a binary text (up to 63 digits; any character but "0" counts as 1).
long long BinWord(const std::string& bin);
// A tag's word: its decimal text read as a whole number; 0 when it is empty or not a whole number.
long long TagWord(const std::string& tag);
// `w` in upper-case hex, zero-padded on the left to `digits`.
std::string WordHex(long long w, int digits);
