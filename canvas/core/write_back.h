// Checking a write-back peer's mirror against what the canvas expects of the
// nodes it reported: attribute signatures, and the verification that counts
// identical and diverged nodes.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace svgscene {
struct Node;
}

// For each name in order whose value on the element is not empty:
// name=value| with a value that is wholly a number written "%.3f", any other
// value lower-cased. "" when the element has none of them.
std::string vxm_attr_signature(const svgscene::Node& el, const std::vector<std::string>& names);

struct VXMChecksumResult {
  int identical = 0;
  int diverged = 0;  // missing nodes included
  std::vector<std::string> log;
};

// Compares, in key order, the element of the mirror carrying each expected
// "data-vxm-nid" (the first, depth first) with its expected signature: over
// checkAttrs when given, else the geometry signature.
VXMChecksumResult vxmVerifySignatures(const svgscene::Node& mirrorRoot,
                                      const std::map<std::string, std::string>& expected,
                                      const std::vector<std::string>& checkAttrs);
