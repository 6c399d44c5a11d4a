// The instrument server's SCPI reading: any bytes a client sends read into commands or standard errors without
// harm, and every command read is written back to a message that reads as the same command.

#include <string>

#include "server/ScpiParser.h"
#include "server/ScpiStatus.h"
#include "server/ScpiTree.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string HexText(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "#H%llX", static_cast<unsigned long long>(v));
  return buf;
}

// A command written back as one rooted unit.
std::string Written(const scpi::Command& c) {
  std::string out = c.common ? "" : ":";
  for (size_t i = 0; i < c.nodes.size(); ++i) {
    out += (i ? ":" : "") + c.nodes[i].mnemonic;
    if (c.nodes[i].suffix) out += std::to_string(*c.nodes[i].suffix);
  }
  if (c.query) out += "?";
  for (size_t i = 0; i < c.params.size(); ++i) {
    const scpi::Param& p = c.params[i];
    out += i ? "," : " ";
    switch (p.kind) {
      case scpi::ParamKind::Decimal:
        out += p.text + (p.unit.empty() ? "" : " " + p.unit);
        break;
      case scpi::ParamKind::NonDecimal:
        out += HexText(p.whole);
        break;
      case scpi::ParamKind::Character:
        out += p.text;
        break;
      case scpi::ParamKind::String:
        out += Quoted(p.text);
        break;
    }
  }
  return out;
}

bool Same(const scpi::Command& a, const scpi::Command& b) {
  if (a.common != b.common || a.query != b.query || a.nodes.size() != b.nodes.size()) return false;
  if (a.params.size() != b.params.size()) return false;
  for (size_t i = 0; i < a.nodes.size(); ++i)
    if (a.nodes[i].mnemonic != b.nodes[i].mnemonic || a.nodes[i].suffix != b.nodes[i].suffix) return false;
  for (size_t i = 0; i < a.params.size(); ++i) {
    const scpi::Param& p = a.params[i];
    const scpi::Param& q = b.params[i];
    if (p.kind != q.kind || p.text != q.text || p.unit != q.unit || p.whole != q.whole) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  static const scpi::Pattern patterns[] = {scpi::Pattern("[SOURce[1]:]FREQuency[:CW]"),
                                           scpi::Pattern("[SOURce[1]:]PROFile#:FREQuency"),
                                           scpi::Pattern("[SOURce[1]:]FREQuency:CENTer"),
                                           scpi::Pattern("STATus:OPERation[:EVENt]"),
                                           scpi::Pattern("TRIGger[:SEQuence][:IMMediate]"),
                                           scpi::Pattern("OUTPut[1][:STATe]"),
                                           scpi::Pattern("*IDN")};
  scpi::Status status;
  for (const scpi::Unit& u : scpi::ParseMessage(line)) {
    FUZZ_CHECK(u.command.has_value() != (u.error.code != scpi::kNoError));
    if (!u.command) {
      FUZZ_CHECK(u.error.code < 0);
      status.Push(u.error);
      FUZZ_CHECK(status.Count() <= scpi::Status::kQueueLength);
      continue;
    }
    const scpi::Command& c = *u.command;
    FUZZ_CHECK(!c.nodes.empty());
    for (const scpi::HeaderNode& n : c.nodes) FUZZ_CHECK(!n.mnemonic.empty() && n.mnemonic.size() <= 13);
    for (const scpi::Param& p : c.params) {
      if (p.kind == scpi::ParamKind::Decimal) scpi::DecimalValue(p, 6);
    }
    std::vector<std::optional<int>> suffixes;
    for (const scpi::Pattern& pattern : patterns) {
      // What the help lists for a header that matched is rooted, or a common command.
      if (!pattern.Match(c.nodes, suffixes)) continue;
      const std::string text = pattern.Text();
      FUZZ_CHECK(!text.empty() && (text[0] == ':' || text[0] == '[' || text[0] == '*'));
    }
    const std::vector<scpi::Unit> again = scpi::ParseMessage(Written(c));
    FUZZ_CHECK(again.size() == 1 && again[0].command && Same(*again[0].command, c));
  }
  return 0;
}
