// The rows of the layers palette: one VXMLayer per layer of a drawing, with
// the tree of its objects. Plain values without a JSON form; a layer is
// identified by its name, an object by its id.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The text a reading of the rows was made from, with the document's view box.
struct VXMLayersText {
  std::string text;
  std::string view_box;
};

// Where a row's thumbnail text comes from: pieces of the text the rows were
// read from, put together only when the thumbnail is drawn (the layers
// palette's thumbnailText), so that no row holds a copy of the drawing. No
// source: no thumbnail.
struct VXMLayerThumb {
  std::shared_ptr<const VXMLayersText> source{};
  std::vector<std::pair<size_t, size_t>> pieces{};  // offset and length in source->text, in order
  bool shown = false;                               // the last piece written with its own hiding taken off
  std::optional<std::array<double, 4>> box{};       // x, y, width, height; none: the source's view box
  std::string overlays{};                           // written after the pieces

  bool empty() const { return !source; }
  bool operator==(const VXMLayerThumb&) const = default;
};

struct VXMLayerObject {
  std::string id;
  std::string tag{};
  VXMLayerThumb thumb{};
  bool isGroup = false;
  std::vector<VXMLayerObject> children{};
  std::optional<std::string> label{};
  std::optional<std::string> pair_id{};
  bool visible = true;
  bool parent_hidden = false;
  bool locked = false;
  bool parent_locked = false;

  bool operator==(const VXMLayerObject&) const = default;

  // The ids that belong to the row, depth first: its own id, its pair's id
  // when it has one, then each child's allIds in order. The layers palette
  // shows the row selected when any of them is selected.
  std::vector<std::string> allIds() const;
};

struct VXMLayer {
  std::string name;
  bool visible = true;
  bool current = false;
  std::string color;
  bool locked = false;
  std::vector<VXMLayerObject> objects;
  VXMLayerThumb thumb;

  bool operator==(const VXMLayer&) const = default;
};

// One layer of the model's layers JSON, read leniently: "name" a string (else
// empty), "visible" true unless it is the boolean false, "current" and
// "locked" true only for the boolean true, "color" a string (else "#4F80FF");
// no objects and no thumbnail.
VXMLayer layerFromDictionary(const nlohmann::json& dictionary);

// The model's layers JSON text (top layer first): an array of objects, each
// read by layerFromDictionary. No text, malformed text, another top-level
// value or an array holding anything but objects answers the empty list.
std::vector<VXMLayer> decodeLayersJSON(const std::optional<std::string>& text);
