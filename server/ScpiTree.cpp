#include "server/ScpiTree.h"

#include <cctype>

namespace scpi {

Pattern::Pattern(std::string_view text) {
  bool optional = false;
  Node node;
  const auto finish = [&] {
    if (node.longForm.empty()) return;
    node.optional = optional;
    nodes_.push_back(node);
    node = Node{};
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (text.substr(i, 3) == "[1]") {
      node.suffixOne = true;
      i += 2;
    } else if (c == '[') {
      finish();
      optional = true;
    } else if (c == ']') {
      finish();
      optional = false;
    } else if (c == ':') {
      finish();
    } else if (c == '#') {
      node.suffix = true;
    } else {
      node.longForm += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (!std::islower(static_cast<unsigned char>(c))) node.shortForm += c;
    }
  }
  finish();
}

bool Pattern::Match(const std::vector<HeaderNode>& nodes, std::vector<std::optional<int>>& suffixes) const {
  suffixes.clear();
  return MatchFrom(0, 0, nodes, suffixes);
}

bool Pattern::MatchFrom(size_t p, size_t h, const std::vector<HeaderNode>& nodes,
                        std::vector<std::optional<int>>& suffixes) const {
  if (p == nodes_.size()) return h == nodes.size();
  const Node& n = nodes_[p];
  const size_t mark = suffixes.size();
  if (h < nodes.size()) {
    const HeaderNode& typed = nodes[h];
    const bool name = typed.mnemonic == n.longForm || typed.mnemonic == n.shortForm;
    const bool suffixFits = n.suffix || !typed.suffix || (n.suffixOne && *typed.suffix == 1);
    if (name && suffixFits) {
      if (n.suffix) suffixes.push_back(typed.suffix);
      if (MatchFrom(p + 1, h + 1, nodes, suffixes)) return true;
      suffixes.resize(mark);
    }
  }
  if (!n.optional) return false;
  if (n.suffix) suffixes.push_back(std::nullopt);
  if (MatchFrom(p + 1, h, nodes, suffixes)) return true;
  suffixes.resize(mark);
  return false;
}

std::string Pattern::Text() const {
  std::string out;
  for (const Node& n : nodes_) {
    std::string written;
    for (size_t i = 0; i < n.longForm.size(); ++i)
      written += i < n.shortForm.size() || n.longForm[0] == '*'
                     ? n.longForm[i]
                     : static_cast<char>(std::tolower(static_cast<unsigned char>(n.longForm[i])));
    if (n.suffix) written += "<n>";
    if (n.suffixOne) written += "[1]";
    if (written[0] != '*') written = ":" + written;
    out += n.optional ? "[" + written + "]" : written;
  }
  return out;
}

}  // namespace scpi
