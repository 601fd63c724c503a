// Layers and the current layer. Layer names are what users see: the title's
// text with character references decoded.
#include <algorithm>

#include "models/vector/model_helpers.h"
#include "models/vector/nid_book.h"
#include "models/vector/model_internal.h"
#include "models/vector/skia_model.h"
#include "scene/core/id_allocator.h"
#include "scene/core/scene.h"
#include "scene/structure/layers.h"

using svgscene::LayerInfo;

namespace {

// Keeps the order of the list, so names[k] belongs to layers[k]; masterLayerSetOptions compares
// indexes across the two and depends on it.
std::vector<std::string> layer_names(const std::vector<LayerInfo>& layers) {
  std::vector<std::string> names;
  for (const LayerInfo& l : layers) names.push_back(vxm_layer_name(l.name));
  return names;
}

// Index of the first layer with the name, bottom first; -1 when none.
int64_t layer_index(const std::vector<LayerInfo>& layers, const std::string& name) {
  // Names are compared decoded, as users see them, not as stored. When several layers share a name
  // the lowest one is taken, the same choice vxm_layer_nid_by_name makes, so both ways of looking
  // up a layer agree.
  for (size_t i = 0; i < layers.size(); ++i)
    if (vxm_layer_name(layers[i].name) == name) return int64_t(i);
  return -1;
}

// The name of the topmost layer new content may go into ("" when none).
std::string topmost_name(const svgscene::Scene& scene) {
  // With no requested and no current layer, the resolver falls through to its last choice, the
  // topmost layer that is not the guides layer.
  const uint64_t nid = vxm_resolve_layer(scene, "", "");
  for (const LayerInfo& l : svgscene::list_layers(scene))
    if (l.nid == nid) return vxm_layer_name(l.name);
  return {};
}

}  // namespace

// A null answer means no drawing or an exception; a null current layer is passed on as empty text.
VXMOptString VXMSkiaModel::masterLayersJSONWithCurrentLayer(const VXMOptString& current) {
  if (!_master) return std::nullopt;
  return vxm_guarded<VXMOptString>(std::nullopt,
                                   [&]() -> VXMOptString { return vxm_layers_json(*_master, current.value_or("")); });
}

// Creates a layer and makes it current. A given name is passed on as it is; only a null or empty
// one is replaced by a generated name.
bool VXMSkiaModel::masterLayerCreate(const VXMOptString& name) {
  if (!_master) return false;
  return vxm_guarded(false, [&] {
    dropPreview();
    std::string chosen = name.value_or("");
    if (chosen.empty()) {
      const std::vector<std::string> names = layer_names(svgscene::list_layers(*_master));
      // Takes the lowest free number, not the count plus one: with "Layer 1" and "Layer 3"
      // present, n = 1 is taken and n = 2 is free, so the result is "Layer 2". The list of names
      // is finite, so the search ends.
      for (int64_t n = 1;; ++n) {
        chosen = "Layer " + std::to_string(n);
        if (std::find(names.begin(), names.end(), chosen) == names.end()) break;
      }
    }
    if (svgscene::layer_create(*_master, chosen) == 0) return false;
    // The current layer is remembered by name, not by nid. Commands that rename, delete or merge
    // layers therefore have to bring this field up to date themselves, and do so only after the
    // scene call has succeeded.
    _currentLayer = chosen;
    return true;
  });
}

bool VXMSkiaModel::masterLayerDelete(const VXMOptString& name) {
  if (!_master || !name) return false;
  return vxm_guarded(false, [&] {
    const uint64_t layer = vxm_layer_nid_by_name(*_master, *name);
    if (layer == 0) return false;
    // The name is looked up first, so a command for an unknown layer returns false and leaves the
    // preview as it was. The other commands that look up a layer and edit it keep the same order.
    dropPreview();
    if (!svgscene::layer_delete(*_master, layer)) return false;
    // Read after the deletion, so the deleted layer cannot be the answer. The current layer moves
    // to the topmost usable one even when the deleted layer was not the current one, and becomes
    // "" when none is left.
    _currentLayer = topmost_name(*_master);
    return true;
  });
}

bool VXMSkiaModel::masterLayerRename(const VXMOptString& name, const VXMOptString& to) {
  if (!_master || !name || !to) return false;
  return vxm_guarded(false, [&] {
    const uint64_t layer = vxm_layer_nid_by_name(*_master, *name);
    if (layer == 0) return false;
    dropPreview();
    if (!svgscene::layer_rename(*_master, layer, *to)) return false;
    // Without this the remembered name would no longer match the renamed layer, and the next
    // lookup would fall back to another one. A different current layer is left alone.
    if (_currentLayer == *name) _currentLayer = *to;
    return true;
  });
}

bool VXMSkiaModel::masterLayerSetVisible(const VXMOptString& name, bool visible) {
  if (!_master || !name) return false;
  return vxm_guarded(false, [&] {
    const uint64_t layer = vxm_layer_nid_by_name(*_master, *name);
    if (layer == 0) return false;
    dropPreview();
    return svgscene::layer_set_visible(*_master, layer, visible);
  });
}

bool VXMSkiaModel::masterLayerSetLocked(const VXMOptString& name, bool locked) {
  if (!_master || !name) return false;
  return vxm_guarded(false, [&] {
    const uint64_t layer = vxm_layer_nid_by_name(*_master, *name);
    if (layer == 0) return false;
    dropPreview();
    return svgscene::layer_set_locked(*_master, layer, locked);
  });
}

// The list runs bottom first, so a positive delta raises the layer and a negative one lowers it.
bool VXMSkiaModel::masterLayerMove(const VXMOptString& name, int64_t delta) {
  if (!_master || !name || delta == 0) return false;
  return vxm_guarded(false, [&] {
    const std::vector<LayerInfo> layers = svgscene::list_layers(*_master);
    const int64_t i = layer_index(layers, *name);
    if (i < 0) return false;
    // A step past either end stops at that end. With five layers and i = 1, last is 4: delta 2
    // gives 3, delta 10 gives 4 and delta -3 gives 0.
    const int64_t last = int64_t(layers.size()) - 1;
    // Clamped without overflow for any delta.
    const int64_t target = delta > 0 ? (delta >= last - i ? last : i + delta) : (-delta >= i ? 0 : i + delta);
    // A layer already at the end it is pushed towards counts as no change: false is returned
    // before the preview is dropped or the scene is touched.
    if (target == i) return false;
    dropPreview();
    return svgscene::layer_move(*_master, layers[size_t(i)].nid, size_t(target));
  });
}

// Changes only the model's own field, not the drawing, so the preview stays. A name that matches
// no layer is refused and the former choice remains.
bool VXMSkiaModel::masterSetCurrentLayer(const VXMOptString& name) {
  if (!_master || !name) return false;
  return vxm_guarded(false, [&] {
    if (vxm_layer_nid_by_name(*_master, *name) == 0) return false;
    _currentLayer = *name;
    return true;
  });
}

VXMOptString VXMSkiaModel::masterCurrentLayerName() const {
  if (!_master) return std::nullopt;
  return vxm_guarded<VXMOptString>(std::nullopt, [&]() -> VXMOptString {
    // Resolved anew instead of returning the field, because the remembered name may be empty or no
    // longer match a layer; the answer is then the topmost layer that is not the guides layer.
    // Null when there is none.
    const uint64_t nid = vxm_resolve_layer(*_master, "", _currentLayer);
    for (const LayerInfo& l : svgscene::list_layers(*_master))
      if (l.nid == nid) return vxm_layer_name(l.name);
    return std::nullopt;
  });
}

bool VXMSkiaModel::masterLayerSetColor(const VXMOptString& name, const VXMOptString& hex) {
  if (!_master || !name || !hex) return false;
  return vxm_guarded(false, [&] {
    const uint64_t layer = vxm_layer_nid_by_name(*_master, *name);
    if (layer == 0) return false;
    dropPreview();
    return svgscene::layer_set_color(*_master, layer, *hex);
  });
}

bool VXMSkiaModel::masterLayerSetOptions(const VXMOptString& name, const VXMOptString& newName,
                                         const VXMOptString& hex, bool visible, bool locked) {
  if (!_master || !name) return false;
  return vxm_guarded(false, [&] {
    // The index, the nid and the names all come from this one list, taken before the edit, so they
    // describe the same state.
    const std::vector<LayerInfo> layers = svgscene::list_layers(*_master);
    const int64_t i = layer_index(layers, *name);
    if (i < 0) return false;
    const std::string to = newName.value_or("");
    const std::vector<std::string> names = layer_names(layers);
    bool taken = false;
    // Index i is left out, so a layer's own name is no clash with itself.
    for (size_t k = 0; k < names.size(); ++k) taken = taken || (int64_t(k) != i && names[k] == to);
    // Decides whether the current layer's name has to follow. With layers "A" and "B", asking "A"
    // to become "B" finds the name taken, so a current layer "A" stays "A" while the colour and
    // the two flags are still sent. An empty new name counts as no rename.
    const bool renames = !to.empty() && to != *name && !taken;
    dropPreview();
    if (!svgscene::layer_set_options(*_master, layers[size_t(i)].nid, to, hex.value_or(""), visible, locked))
      return false;
    if (renames && _currentLayer == *name) _currentLayer = to;
    return true;
  });
}

bool VXMSkiaModel::masterLayerClone(const VXMOptString& name, const VXMOptString& as) {
  if (!_master || !name || !as) return false;
  return vxm_guarded(false, [&] {
    const uint64_t layer = vxm_layer_nid_by_name(*_master, *name);
    if (layer == 0) return false;
    dropPreview();
    svgscene::IdAllocator& allocator = _nids->ids();
    // One fresh id for each element the scene counts in the layer, drawn from the model's own
    // allocator before the copy is made, since layer_duplicate takes them as a ready list.
    std::vector<std::string> ids(svgscene::layer_element_count(*_master, layer));
    for (std::string& id : ids) id = allocator.next();
    if (svgscene::layer_duplicate(*_master, layer, *as, ids) == 0) return false;
    _currentLayer = *as;
    return true;
  });
}

bool VXMSkiaModel::masterLayerMergeDown(const VXMOptString& name) {
  if (!_master || !name) return false;
  return vxm_guarded(false, [&] {
    const std::vector<LayerInfo> layers = svgscene::list_layers(*_master);
    const int64_t i = layer_index(layers, *name);
    if (i < 0) return false;
    // The name is read before the merge, while the list still shows the layer underneath. The
    // bottom layer has none, and the empty text then leaves the current layer unchanged.
    const std::string below = i > 0 ? vxm_layer_name(layers[size_t(i - 1)].name) : std::string();
    dropPreview();
    if (!svgscene::layer_merge_down(*_master, layers[size_t(i)].nid)) return false;
    if (!below.empty()) _currentLayer = below;
    return true;
  });
}

bool VXMSkiaModel::masterLayerMergeAll() {
  if (!_master) return false;
  return vxm_guarded(false, [&] {
    const std::vector<LayerInfo> layers = svgscene::list_layers(*_master);
    // The front of the list is the bottom layer. Its name is taken before the merge and becomes
    // the current layer afterwards; a drawing without layers gives "" and changes nothing here.
    const std::string bottom = layers.empty() ? std::string() : vxm_layer_name(layers.front().name);
    dropPreview();
    if (!svgscene::layer_merge_all(*_master)) return false;
    if (!bottom.empty()) _currentLayer = bottom;
    return true;
  });
}

// Reversing changes positions, not names, so the remembered current layer needs no update.
bool VXMSkiaModel::masterLayersReverse() {
  if (!_master) return false;
  return vxm_guarded(false, [&] {
    dropPreview();
    return svgscene::layers_reverse(*_master);
  });
}
