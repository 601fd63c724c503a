// The rows of the layers palette: one VXMLayer per layer of a drawing, with
// the tree of its objects. Plain values without a JSON form.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct VXMLayerObject {
  std::string id;
  std::string tag;
  std::string thumb_svg;
  bool isGroup = false;
  std::vector<VXMLayerObject> children;
  std::optional<std::string> label;
  std::optional<std::string> pair_id;
  bool visible = true;
  bool parent_hidden = false;
  bool locked = false;
  bool parent_locked = false;

  bool operator==(const VXMLayerObject&) const = default;
};

struct VXMLayer {
  std::string name;
  bool visible = true;
  bool current = false;
  std::string color;
  bool locked = false;
  std::vector<VXMLayerObject> objects;
  std::string thumb_svg;

  bool operator==(const VXMLayer&) const = default;
};
