#pragma once

// Keystroke filters of the number entry fields. Each takes the character code of one keystroke (0..255) and returns
// the code to insert, or 0 to drop the keystroke. Codes 0..32 (editing keys, Enter, Escape and the space) pass every
// filter except KeyFilterNoSpace. A field chains filters by passing one result to the next, e.g.
// KeyFilterNoSign(KeyFilterReal(key, sep)) for a frequency.

// Real numbers: "+", "-", digits and the decimal separator `DecimalSepCode` (the locale's, e.g. '.' or ',') pass;
// "e" and "E" become "E"; everything else is dropped.
int KeyFilterReal(int KeyAscii, int DecimalSepCode);
// The decimal word boxes of the editor dialogs: the same rule as KeyFilterReal.
int KeyFilterDecWord(int KeyAscii, int DecimalSepCode);
// Whole numbers: "+", "-" and digits pass.
int KeyFilterSigned(int KeyAscii);
// Drops "+" and "-", passes everything else.
int KeyFilterNoSign(int KeyAscii);
// Drops the space (32), passes everything else.
int KeyFilterNoSpace(int KeyAscii);
// Hex digits pass, "a".."f" become "A".."F".
int KeyFilterHex(int KeyAscii);
// "0" and "1" pass.
int KeyFilterBin(int KeyAscii);
// The key predicate some fields call: every key is valid.
bool KeyIsValid(int KeyAscii);
