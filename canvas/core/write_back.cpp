/*
 * Reduces attributes to strings and compares a mirror tree with the strings expected of it.
 * vxmVerifySignatures first finds the wanted elements in a single walk, then compares them in key
 * order, logging each failure and a closing summary. It counts and reports; neither the tree nor
 * the expectations are changed.
 */
#include "canvas/core/write_back.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "canvas/core/transform_text.h"
#include "scene/core/node.h"

std::string vxm_attr_signature(const svgscene::Node& el, const std::vector<std::string>& names) {
  std::string sig;
  for (const std::string& name : names) {
    const std::string& v = el.attr(name);
    if (v.empty()) continue;
    char* end = nullptr;
    const double d = std::strtod(v.c_str(), &end);
    std::string norm;
    // A value counts as a number only when strtod stops at its terminator: "10" and "10.0" both
    // give "10.000", while "10PX" is kept as the text "10px".
    if (end && *end == '\0') {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.3f", d);
      norm = buf;
    } else {
      norm = v;
      for (char& c : norm) c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    sig += name + "=" + norm + "|";
  }
  return sig;
}

VXMChecksumResult vxmVerifySignatures(const svgscene::Node& root, const std::map<std::string, std::string>& expected,
                                      const std::vector<std::string>& checkAttrs) {
  VXMChecksumResult r;
  // One walk finds the first element carrying each wanted id.
  std::unordered_map<std::string, const svgscene::Node*> found;
  // Seeding with null lets the walk ignore ids nobody asked for and tell a filled entry from an
  // open one, so a later duplicate does not replace the first match.
  for (const auto& [key, sig] : expected) found.emplace(key, nullptr);
  std::vector<const svgscene::Node*> stack{&root};
  while (!stack.empty()) {
    const svgscene::Node* n = stack.back();
    stack.pop_back();
    if (n->is_element())
      if (const svgscene::Attr* a = n->find_attr("data-vxm-nid"))
        if (auto it = found.find(a->value); it != found.end() && !it->second) it->second = n;
    for (auto c = n->children.rbegin(); c != n->children.rend(); ++c) stack.push_back(&*c);
  }
  for (const auto& [key, want] : expected) {
    const svgscene::Node* n = found[key];
    if (!n) {
      r.log.push_back("[ZiveDudid][CHECKSUM] *** nid=" + key + " MISSING in JS mirror ***");
      ++r.diverged;
      continue;
    }
    // The expected strings must come from the same signature and the same attribute list, or equal
    // elements compare as diverged.
    const std::string got = checkAttrs.empty() ? vxm_geometry_signature(*n) : vxm_attr_signature(*n, checkAttrs);
    if (got == want) {
      ++r.identical;
    } else {
      r.log.push_back("[ZiveDudid][CHECKSUM] *** DIVERGENCE nid=" + key + " ***\n  native: " + want +
                      "\n  js    : " + got);
      ++r.diverged;
    }
  }
  char buf[160];
  if (r.diverged)
    std::snprintf(buf, sizeof buf, "[ZiveDudid][CHECKSUM] %d node(s) DIVERGED / %d ok — resynced from JS (source of truth)",
                  r.diverged, r.identical);
  else
    std::snprintf(buf, sizeof buf, "[ZiveDudid][CHECKSUM] OK — %d node(s) value-identical native vs JS%s", r.identical,
                  checkAttrs.empty() ? " (geom)" : " (attr)");
  r.log.push_back(buf);
  return r;
}
