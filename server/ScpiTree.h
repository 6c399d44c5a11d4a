#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/ScpiParser.h"

namespace scpi {

// A command header of the instrument as the SCPI manuals write it: nodes separated by ":", the short form in upper
// case and the rest of the long form in lower case, optional nodes in brackets, and "#" after a node that takes a
// numeric suffix, "[1]" after a node that takes the suffix 1 or none (the standard's "SOURce[1]" of an instrument
// with one output): "[SOURce[1]:]FREQuency[:CW]", "[SOURce[1]:]PROFile#:FREQuency", "*IDN".
class Pattern {
 public:
  explicit Pattern(std::string_view text);

  // Whether a typed header matches, each node in its short or long form in any case. On a match `suffixes` gets one
  // entry per "#" node: the typed suffix, or nothing when none was typed. A suffix on a node without "#" never
  // matches.
  bool Match(const std::vector<HeaderNode>& nodes, std::vector<std::optional<int>>& suffixes) const;

  // The header as the standard's help lists it: rooted, optional nodes in brackets, "<n>" for a numeric suffix
  // ("[:SOURce[1]]:PROFile<n>:FREQuency", "*IDN").
  std::string Text() const;

 private:
  struct Node {
    std::string longForm;   // upper-cased
    std::string shortForm;  // the upper-case letters of the written form
    bool optional = false;
    bool suffix = false;
    bool suffixOne = false;  // "[1]": the suffix 1, or none
  };
  bool MatchFrom(size_t p, size_t h, const std::vector<HeaderNode>& nodes,
                 std::vector<std::optional<int>>& suffixes) const;

  std::vector<Node> nodes_;
};

}  // namespace scpi
