// What the Layers palette shows, worked out without widgets: the row size and
// its metrics, the list's rows in order (layer rows, dividers, the opened
// layers' object trees), each row's derived states and help texts, and the
// palette menu's items with their titles and enabling. Plain C++; the widgets
// (layers_view.h) show these and turn clicks into the model's actions.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engines/values/layer_rows.h"

namespace platform {
class UserDefaults;
}

namespace vxm::layers {

// ---- row size -------------------------------------------------------------------------

enum class VXMLayersRowSize { small, medium, large };

inline constexpr const char* kRowSizeKey = "VXMLayersRowSize";
// "small", "medium" or "large", exactly; anything else is no row size.
std::optional<VXMLayersRowSize> rowSizeFromText(std::string_view text);
const char* rowSizeText(VXMLayersRowSize size);
// The stored row size; medium when absent or not one of the three texts.
VXMLayersRowSize storedRowSize(const platform::UserDefaults& defaults);
void storeRowSize(platform::UserDefaults& defaults, VXMLayersRowSize size);

struct VXMLayersRowMetrics {
  int layerThumbWidth, layerThumbHeight;
  int objectThumbWidth, objectThumbHeight;
  int layerInset;  // above and below a layer row
};
VXMLayersRowMetrics rowMetrics(VXMLayersRowSize size);

// The content of a hidden layer or object row is drawn at this opacity.
inline constexpr double kHiddenRowOpacity = 0.38;
// Each group level indents an object row by this much.
inline constexpr int kObjectIndent = 14;

// ---- rows ----------------------------------------------------------------------------------

// Whether any id of a top-level row's tree is selected.
bool layerHasSelection(const VXMLayer& layer, const std::set<std::string>& selected);
// The label, else "<tag>".
std::string objectDisplayName(const VXMLayerObject& object);

// One row of the list, top to bottom.
struct VXMLayersListRow {
  enum class Kind { layer, divider, object };
  Kind kind = Kind::layer;
  size_t layer = 0;                       // index into the layers
  const VXMLayerObject* object = nullptr;  // object rows: the record (inside the layers given)
  int depth = 0;                          // object rows: group levels below the layer
};
// For each layer: its row, a divider, and while opened its object tree
// (groups opened in expandedObjects show their children one level deeper)
// followed by one more divider when it has objects.
std::vector<VXMLayersListRow> listRows(const std::vector<VXMLayer>& layers, const std::set<std::string>& expanded,
                                       const std::set<std::string>& expandedObjects);

// The states of an object row.
struct VXMObjectRowState {
  std::string name;           // objectDisplayName
  bool selected = false;      // its id or its pair's is selected
  bool eyeInherited = false;  // hidden with a parent group or the layer
  bool shown = false;
  bool lockInherited = false;
  std::string eyeHelp, lockHelp, targetHelp;
};
VXMObjectRowState objectRowState(const VXMLayerObject& object, const VXMLayer& layer,
                                 const std::set<std::string>& selected);

std::string layerEyeHelp(bool visible);   // "Hide Layer" / "Show Layer"
std::string layerLockHelp(bool locked);   // "Unlock Layer" / "Lock Layer"
std::string layerTargetHelp(const std::string& name);
// The object lock button's help: inherited, else "Unlock "/"Lock " and the name as it is.
std::string objectLockHelp(bool locked, bool inherited, const std::string& name);

// ---- the palette menu -------------------------------------------------------------------------

enum class VXMLayersMenuCommand {
  none,  // a divider, or an item that is never enabled
  newLayer,
  duplicate,
  deleteLayer,
  options,
  makeClippingMask,
  locateObject,
  mergeSelected,
  flatten,
  reverse,
  hideShowAll,
  lockAll,
  unlockAll,
  showPreviews,
  paletteOptions,
};

struct VXMLayersMenuItem {
  std::string title;  // empty for a divider
  VXMLayersMenuCommand command = VXMLayersMenuCommand::none;
  bool enabled = false;
  bool checkable = false, checked = false;
  bool divider() const { return title.empty(); }
};

// What the menu's titles and enabling read (the layers model's queries).
struct VXMLayersMenuState {
  std::optional<std::string> current;  // the current layer's name
  size_t layers = 0;
  bool canMergeDown = false, anyVisible = false, anyUnlocked = false, anyLocked = false;
  bool hasSelection = false;
  bool showPreviews = true;
};
// The items in menu order.
std::vector<VXMLayersMenuItem> menuItems(const VXMLayersMenuState& state);

// The id a "Locate Object" goes to: the first selected id in text order that
// some top-level row of some layer holds (in its tree); with the layer's
// index and the groups to open. None when nothing selected is listed.
struct VXMLocateTarget {
  std::string id;
  size_t layer = 0;
  std::vector<std::string> groups;  // outermost first
};
std::optional<VXMLocateTarget> locateTarget(const std::vector<VXMLayer>& layers, const std::set<std::string>& selected);

}  // namespace vxm::layers
