// Layers and selection by layer: the layers palette's queries and commands,
// showing, locking and selecting objects by element id, and the canvas's
// object stepping through the current layer.
//
//   operation                   no drawing   model YES                 model NO
//   the three queries           empty        decoded model JSON        empty
//   layer and element commands  nothing      sync step "commit"        nothing
//   js_layer_select_a           nothing      nothing (answer unused)   nothing
//   selecting ones              nothing      onApplySelectionNids      -
//
// The selecting operations never select through a model command and run no
// sync step: the canvas applies the selection through onApplySelectionNids
// (nothing when the hook is unset). Element-id commands with an empty list
// end at once, before the drawing is even looked for.
#include <algorithm>

#include "engines/native/skia_engine_road.h"
#include "engines/values/layer_rows.h"

namespace {

using BoxMap = std::map<std::string, std::vector<double>>;
using TextMap = std::map<std::string, std::string>;

// {name: [numbers]} exactly as the model wrote it; anything else is empty.
BoxMap decodeBoxes(const VXMOptJSON& json) {
  if (!json || !json->is_object()) return {};
  BoxMap out;
  for (const auto& [key, value] : json->items()) {
    if (!value.is_array()) return {};
    std::vector<double> numbers;
    numbers.reserve(value.size());
    for (const VXMJSON& n : value) {
      if (!n.is_number()) return {};
      numbers.push_back(n.get<double>());
    }
    out.emplace(key, std::move(numbers));
  }
  return out;
}

// {name: text} exactly as the model wrote it; anything else is empty.
TextMap decodeTexts(const VXMOptJSON& json) {
  if (!json || !json->is_object()) return {};
  TextMap out;
  for (const auto& [key, value] : json->items()) {
    if (!value.is_string()) return {};
    out.emplace(key, value.get<std::string>());
  }
  return out;
}

// The toggle of a selection: each nid already in it leaves (its first
// occurrence), any other joins at the end, in the order given.
VXMStrings toggled(VXMStrings selection, const VXMStrings& nids) {
  for (const std::string& nid : nids) {
    auto it = std::find(selection.begin(), selection.end(), nid);
    if (it != selection.end())
      selection.erase(it);
    else
      selection.push_back(nid);
  }
  return selection;
}

}  // namespace

// ---- queries ------------------------------------------------------------------------------

void VXMSkiaEngine::js_get_layers_a(VXMCompletion<std::vector<VXMLayer>> done) {
  road<std::vector<VXMLayer>>(std::move(done), {}, [this](VXMCompletion<std::vector<VXMLayer>> done) {
    if (!ensureMaster()) return vxm_complete(done, std::vector<VXMLayer>());
    const VXMOptString current = model().masterCurrentLayerName();
    vxm_complete(done, decodeLayersJSON(model().masterLayersJSONWithCurrentLayer(current)));
  });
}

void VXMSkiaEngine::js_layer_bboxes_a(VXMCompletion<BoxMap> done) {
  road<BoxMap>(std::move(done), {}, [this](VXMCompletion<BoxMap> done) {
    if (!ensureMaster()) return vxm_complete(done, BoxMap());
    vxm_complete(done, decodeBoxes(modelJSON(model().masterLayerBBoxesJSON())));
  });
}

void VXMSkiaEngine::js_mesh_previews_a(VXMCompletion<TextMap> done) {
  road<TextMap>(std::move(done), {}, [this](VXMCompletion<TextMap> done) {
    if (!ensureMaster()) return vxm_complete(done, TextMap());
    vxm_complete(done, decodeTexts(modelJSON(model().masterMeshPreviewsJSON())));
  });
}

// ---- layer commands --------------------------------------------------------------------------

void VXMSkiaEngine::commitCommand(VXMDone done, std::function<bool(VXMSkiaModelCommands&)> command) {
  road(std::move(done), [this, command = std::move(command)](VXMDone done) {
    if (!ensureMaster() || !command(model())) return vxm_complete(done);
    finishNativeEdit(std::move(done));
  });
}

void VXMSkiaEngine::js_layer_set_options_a(const std::string& name, const std::string& newName,
                                           const std::string& hex, bool visible, bool locked, VXMDone done) {
  commitCommand(std::move(done), [=](VXMSkiaModelCommands& m) {
    return m.masterLayerSetOptions(name, newName, hex, visible, locked);
  });
}

void VXMSkiaEngine::js_layer_set_locked_a(const std::string& name, bool locked, VXMDone done) {
  commitCommand(std::move(done), [=](VXMSkiaModelCommands& m) { return m.masterLayerSetLocked(name, locked); });
}

void VXMSkiaEngine::js_layer_set_visible_a(const std::string& name, bool visible, VXMDone done) {
  commitCommand(std::move(done), [=](VXMSkiaModelCommands& m) { return m.masterLayerSetVisible(name, visible); });
}

void VXMSkiaEngine::js_layer_select_a(const std::string& name, VXMDone done) {
  road(std::move(done), [this, name](VXMDone done) {
    // Naming a layer that does not exist changes nothing and reports nothing.
    if (ensureMaster()) model().masterSetCurrentLayer(name);
    vxm_complete(done);
  });
}

void VXMSkiaEngine::js_layer_create_a(const std::string& name, VXMDone done) {
  commitCommand(std::move(done), [=](VXMSkiaModelCommands& m) { return m.masterLayerCreate(name); });
}

void VXMSkiaEngine::js_layer_delete_a(const std::string& name, VXMDone done) {
  commitCommand(std::move(done), [=](VXMSkiaModelCommands& m) { return m.masterLayerDelete(name); });
}

void VXMSkiaEngine::js_layer_move_a(const std::string& name, int64_t delta, VXMDone done) {
  commitCommand(std::move(done), [=](VXMSkiaModelCommands& m) { return m.masterLayerMove(name, delta); });
}

void VXMSkiaEngine::js_layer_clone_a(const std::string& name, const std::string& newName, VXMDone done) {
  commitCommand(std::move(done), [=](VXMSkiaModelCommands& m) { return m.masterLayerClone(name, newName); });
}

void VXMSkiaEngine::js_layer_merge_down_a(const std::string& name, VXMDone done) {
  commitCommand(std::move(done), [=](VXMSkiaModelCommands& m) { return m.masterLayerMergeDown(name); });
}

void VXMSkiaEngine::js_layer_merge_all_a(VXMDone done) {
  commitCommand(std::move(done), [](VXMSkiaModelCommands& m) { return m.masterLayerMergeAll(); });
}

void VXMSkiaEngine::js_layers_reverse_a(VXMDone done) {
  commitCommand(std::move(done), [](VXMSkiaModelCommands& m) { return m.masterLayersReverse(); });
}

// ---- objects by element id -------------------------------------------------------------------

void VXMSkiaEngine::js_element_set_visible_a(const VXMStrings& elementIds, bool visible, VXMDone done) {
  if (elementIds.empty()) return road(std::move(done), [](VXMDone done) { vxm_complete(done); });
  commitCommand(std::move(done),
               [=](VXMSkiaModelCommands& m) { return m.masterSetElementsVisible(elementIds, visible); });
}

void VXMSkiaEngine::js_element_set_locked_a(const VXMStrings& elementIds, bool locked, VXMDone done) {
  if (elementIds.empty()) return road(std::move(done), [](VXMDone done) { vxm_complete(done); });
  commitCommand(std::move(done),
               [=](VXMSkiaModelCommands& m) { return m.masterSetElementsLocked(elementIds, locked); });
}

// ---- selecting ---------------------------------------------------------------------------------

void VXMSkiaEngine::js_select_element_ids_a(const VXMStrings& elementIds, bool toggle, VXMDone done) {
  road(std::move(done), [this, elementIds, toggle](VXMDone done) {
    if (elementIds.empty() || !ensureMaster()) return vxm_complete(done);
    const VXMStrings nids = model().masterNidsForElementIds(elementIds);
    if (nids.empty()) return vxm_complete(done);
    // The selection is read here, right before the canvas gets the new one.
    const VXMStrings chosen = toggle ? toggled(selectionNids(), nids) : nids;
    if (onApplySelectionNids) onApplySelectionNids(chosen);
    vxm_complete(done);
  });
}

void VXMSkiaEngine::js_layer_select_all_a(const std::string& name, VXMDone done) {
  road(std::move(done), [this, name](VXMDone done) {
    if (!ensureMaster()) return vxm_complete(done);
    const VXMStrings nids = model().masterSelectAllNids(name);
    // Also an empty list: a layer without selectable objects clears the selection.
    if (onApplySelectionNids) onApplySelectionNids(nids);
    vxm_complete(done);
  });
}

void VXMSkiaEngine::cycleSelection(bool forward, VXMDone done) {
  road(std::move(done), [this, forward](VXMDone done) {
    if (!ensureMaster()) return vxm_complete(done);
    const VXMStrings candidates = model().masterSelectAllNids(model().masterCurrentLayerName());
    if (candidates.empty()) return vxm_complete(done);
    const VXMStrings selection = selectionNids();
    const auto last = static_cast<std::ptrdiff_t>(candidates.size()) - 1;
    std::ptrdiff_t next = forward ? 0 : last;
    if (!selection.empty()) {
      auto it = std::find(candidates.begin(), candidates.end(), selection.front());
      if (it != candidates.end()) {
        const std::ptrdiff_t at = it - candidates.begin();
        next = forward ? (at == last ? 0 : at + 1) : (at == 0 ? last : at - 1);
      }
    }
    if (onApplySelectionNids) onApplySelectionNids({candidates[static_cast<size_t>(next)]});
    vxm_complete(done);
  });
}
