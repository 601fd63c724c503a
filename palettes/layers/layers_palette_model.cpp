/*
 * Works out what the palette shows without touching a widget: functions that turn layer records
 * and the sets of selected and expanded ids into list rows, row states, help texts, menu entries
 * and the place of a selected object. Apart from reading and storing the row size, results depend
 * on the arguments alone. The list rows point into the layers they were built from, so they last
 * only while those vectors stay unchanged.
 */
#include "palettes/layers/layers_palette_model.h"

#include <algorithm>

#include "app/controller/layers_parse.h"
#include "platform/qt/user_defaults.h"
#include "palettes/common/enum_names.h"

namespace vxm::layers {

// ---- row size -------------------------------------------------------------------------

namespace {

// storeRowSize() writes these texts to the defaults; if one changed, settings already stored under
// it would no longer match and would read as medium.
constexpr palettes::VXMEnumNames<VXMLayersRowSize, 3> kRowSizeNames{{{
    {VXMLayersRowSize::medium, "medium"}, {VXMLayersRowSize::small, "small"}, {VXMLayersRowSize::large, "large"}}}};

}  // namespace

std::optional<VXMLayersRowSize> rowSizeFromText(std::string_view text) { return kRowSizeNames.value(text); }

const char* rowSizeText(VXMLayersRowSize size) { return kRowSizeNames.name(size); }

// A missing entry and a text that names no size both give medium.
VXMLayersRowSize storedRowSize(const platform::UserDefaults& defaults) {
  const std::optional<std::string> text = defaults.string(kRowSizeKey);
  const std::optional<VXMLayersRowSize> size = text ? rowSizeFromText(*text) : std::nullopt;
  return size.value_or(VXMLayersRowSize::medium);
}

void storeRowSize(platform::UserDefaults& defaults, VXMLayersRowSize size) {
  defaults.set_string(kRowSizeKey, rowSizeText(size));
}

// Medium is answered after the switch, so a value outside the enum gets it too.
VXMLayersRowMetrics rowMetrics(VXMLayersRowSize size) {
  switch (size) {
    case VXMLayersRowSize::small: return {20, 15, 17, 13, 1};
    case VXMLayersRowSize::large: return {36, 27, 30, 23, 5};
    case VXMLayersRowSize::medium: break;
  }
  return {26, 20, 22, 17, 3};
}

// ---- rows ----------------------------------------------------------------------------------

bool layerHasSelection(const VXMLayer& layer, const std::set<std::string>& selected) {
  if (selected.empty()) return false;
  for (const VXMLayerObject& object : layer.objects)
    for (const std::string& id : object.allIds())
      if (selected.count(id)) return true;
  return false;
}

// A label that is set wins even when empty; without one the tag stands in, in angle brackets.
std::string objectDisplayName(const VXMLayerObject& object) {
  return object.label ? *object.label : "<" + object.tag + ">";
}

namespace {

// Walks depth first, each parent ahead of its children. An object that is not a group is never
// entered, even if its id is in the set.
void layers_model_object_rows(const std::vector<VXMLayerObject>& objects, size_t layer, int depth,
                              const std::set<std::string>& expandedObjects, std::vector<VXMLayersListRow>& out) {
  for (const VXMLayerObject& object : objects) {
    out.push_back({VXMLayersListRow::Kind::object, layer, &object, depth});
    if (object.isGroup && expandedObjects.count(object.id))
      layers_model_object_rows(object.children, layer, depth + 1, expandedObjects, out);
  }
}

}  // namespace

// Every layer gives a row and a divider; an expanded one adds its objects and, if it has any, a
// closing divider. Two layers, the first open with two plain objects, give seven rows: layer,
// divider, object, object, divider, layer, divider. Layers are expanded by name, objects by id.
std::vector<VXMLayersListRow> listRows(const std::vector<VXMLayer>& layers, const std::set<std::string>& expanded,
                                       const std::set<std::string>& expandedObjects) {
  std::vector<VXMLayersListRow> out;
  for (size_t i = 0; i < layers.size(); ++i) {
    out.push_back({VXMLayersListRow::Kind::layer, i, nullptr, 0});
    out.push_back({VXMLayersListRow::Kind::divider, i, nullptr, 0});
    if (!expanded.count(layers[i].name)) continue;
    layers_model_object_rows(layers[i].objects, i, 0, expandedObjects, out);
    if (!layers[i].objects.empty()) out.push_back({VXMLayersListRow::Kind::divider, i, nullptr, 0});
  }
  return out;
}

VXMObjectRowState objectRowState(const VXMLayerObject& object, const VXMLayer& layer,
                                 const std::set<std::string>& selected) {
  VXMObjectRowState s;
  s.name = objectDisplayName(object);
  // An object also counts as selected when the id it is paired with is in the set.
  s.selected = selected.count(object.id) || (object.pair_id && selected.count(*object.pair_id));
  s.eyeInherited = object.parent_hidden || !layer.visible;
  // A visible object in a hidden layer gives shown false and eyeInherited true. One hidden by its
  // own flag, under a visible parent and layer, gives false for both, so its eye can still be
  // clicked.
  s.shown = !object.parent_hidden && layer.visible && object.visible;
  s.lockInherited = object.parent_locked || layer.locked;
  s.eyeHelp = s.eyeInherited ? "Hidden with its parent" : (object.visible ? "Hide " : "Show ") + s.name;
  s.lockHelp = objectLockHelp(object.locked, s.lockInherited, s.name);
  s.targetHelp = "Select " + s.name + " (\u21E7-click to add to the selection)";
  return s;
}

std::string layerEyeHelp(bool visible) { return visible ? "Hide Layer" : "Show Layer"; }
std::string layerLockHelp(bool locked) { return locked ? "Unlock Layer" : "Lock Layer"; }

std::string layerTargetHelp(const std::string& name) {
  return "Select all objects in " + name + " (\u21E7-click to add to the selection)";
}

// An inherited lock decides the text whichever way the object's own lock is set.
std::string objectLockHelp(bool locked, bool inherited, const std::string& name) {
  if (inherited) return "Locked with its parent";
  return (locked ? "Unlock " : "Lock ") + name;
}

// ---- the palette menu -------------------------------------------------------------------------

std::vector<VXMLayersMenuItem> menuItems(const VXMLayersMenuState& state) {
  // Without a current layer the word Layer fills the titles, and the entries that carry it are
  // disabled.
  const std::string quoted = "\"" + state.current.value_or("Layer") + "\"";
  // Delete needs two layers so that the last one stays; Flatten and Reverse need two as well.
  const bool current = state.current.has_value(), two = state.layers >= 2;
  using C = VXMLayersMenuCommand;
  const VXMLayersMenuItem divider{};
  VXMLayersMenuItem previews{"Show Previews", C::showPreviews, true};
  previews.checkable = true;
  previews.checked = state.showPreviews;
  // The entries with C::none are all disabled: they hold a place in the menu and start nothing.
  return {
      {"New Layer\u2026", C::newLayer, true},
      {"New Sublayer\u2026", C::none, false},
      {"Duplicate " + quoted, C::duplicate, current},
      {"Delete " + quoted, C::deleteLayer, current && two},
      divider,
      {"Options for " + quoted + "\u2026", C::options, current},
      divider,
      {"Make Clipping Mask", C::makeClippingMask, true},
      divider,
      {"Locate Object", C::locateObject, state.hasSelection},
      divider,
      {"Merge Selected", C::mergeSelected, state.canMergeDown},
      {"Flatten Artwork", C::flatten, two},
      {"Collect in New Layer", C::none, false},
      {"Release to Layers", C::none, false},
      {"Reverse Order", C::reverse, two},
      divider,
      {"Template", C::none, false},
      {state.anyVisible ? "Hide All Layers" : "Show All Layers", C::hideShowAll, state.layers > 0},
      {"Lock All Layers", C::lockAll, state.anyUnlocked},
      {"Unlock All Layers", C::unlockAll, state.anyLocked},
      {"Outline All Layers", C::none, false},
      divider,
      {"Paste Remembers Layers", C::none, false},
      divider,
      previews,
      divider,
      {"Palette Options\u2026", C::paletteOptions, true},
  };
}

std::optional<VXMLocateTarget> locateTarget(const std::vector<VXMLayer>& layers, const std::set<std::string>& selected) {
  if (selected.empty()) return std::nullopt;
  // Only this id is looked up, not the rest of the selection. The order is by text, so a10 comes
  // before a2.
  const std::string& id = *selected.begin();  // a std::set: the first in ascending order
  for (size_t i = 0; i < layers.size(); ++i)
    for (const VXMLayerObject& object : layers[i].objects) {
      const std::vector<std::string> ids = object.allIds();
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) continue;
      // The groups stay empty when ancestorIds() answers nothing; the object still counts as
      // found.
      VXMLocateTarget target{id, i, {}};
      if (std::optional<std::vector<std::string>> groups = VXMLayersParsing::ancestorIds(id, layers[i].objects))
        target.groups = std::move(*groups);
      return target;
    }
  return std::nullopt;
}

}  // namespace vxm::layers
