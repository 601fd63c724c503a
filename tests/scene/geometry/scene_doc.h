// A scene read from SVG text, with lookups by element id, for the tests of
// element-level geometry.
#pragma once

#include <string>
#include <string_view>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "scene/geometry/attr_util.h"

// Ids are looked up in the live tree on each call, so the accessors see edits made to scene after
// parsing, and text() writes the document as it then stands.
struct SceneDoc {
  svgscene::Scene scene;
  explicit SceneDoc(std::string_view svg) : scene(svgscene::parse_svg(svg)) {}

  const svgscene::Node& el(std::string_view id) const {
    const svgscene::Node* n = svgscene::find_by_id(scene.root(), id);
    // Throwing names the missing id in the test output; nid, attr and has all pass through here
    // and so need no null check.
    if (!n) throw std::runtime_error("no element " + std::string(id));
    return *n;
  }
  uint64_t nid(std::string_view id) const { return el(id).nid; }
  std::string attr(std::string_view id, std::string_view name) const { return el(id).attr(name); }
  bool has(std::string_view id, std::string_view name) const { return el(id).has_attr(name); }
  std::string text() const { return svgscene::serialize_document(scene.root()); }
};
