#pragma once

#include <string>

class cRegMap;

// Registers as scripts name them and write their values: the command-line tool, the instrument server and the
// Python module read them alike. Every reader throws OpError(BadValue) with a one-line message that names what was
// expected.

// The address of a register given by its name in the definition file (any case: "FTW", "profile3") or by its
// address, decimal ("3") or hex with "0x" ("0x0A").
int FindRegister(cRegMap& map, const std::string& text);
// "FTW (0x03)": how messages name a register.
std::string RegisterLabel(cRegMap& map, int address);
// The register's width in bits, 0 for an address that is not in the map.
int RegisterWidth(cRegMap& map, int address);

// A register value as its binary text of `width` characters, from either
//  - hex, with or without "0x", at most width / 4 digits whose value fits the width, or
//  - binary: "0b" and at most `width` digits, or exactly `width` binary digits.
// `label` names the register in the message, which gives the range.
std::string ParseRegisterValue(const std::string& text, int width, const std::string& label);
// Upper-case hex of a binary text, width / 4 digits (rounded up).
std::string HexOfBits(const std::string& bits);
