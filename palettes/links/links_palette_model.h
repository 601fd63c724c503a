// What the Links palette offers for its model's state, without widgets: the
// palette menu, a row's menu and the toolbar's enabling, each entry with its
// title, enabling and tooltip, and the badge and status texts of a row.
// Plain C++.
#pragma once

#include <string>
#include <vector>

#include "app/controller/links/links_model.h"

namespace vxm::links {

enum class VXMLinkAction {
  none,
  updateAll,
  extractAll,
  goTo,
  relink,
  updateLink,
  embed,
  extract,
  editOriginal,
  reveal,
};

struct VXMLinkMenuEntry {
  std::string title;  // "" for a divider
  VXMLinkAction action = VXMLinkAction::none;
  bool enabled = true;
  std::string tooltip;
  bool operator==(const VXMLinkMenuEntry&) const = default;
};

// The palette's menu for the selected item (null when none is selected).
std::vector<VXMLinkMenuEntry> paletteMenu(const VXMLinksVM& vm, const VXMLinkItem* selected);
// The menu of a row's secondary click.
std::vector<VXMLinkMenuEntry> rowMenu(const VXMLinksVM& vm, const VXMLinkItem& item);

struct VXMLinksToolbarState {
  bool relink = false, goTo = false, updateAll = true, editOriginal = false;
  bool operator==(const VXMLinksToolbarState&) const = default;
};
// hasSelection: a selected id is set (even one that matches no row).
VXMLinksToolbarState toolbarState(bool hasSelection, const VXMLinkItem* selected);

struct VXMLinkBadge {
  std::string symbol;  // "" for none
  std::string colour;  // "orange", "yellow", "secondary"
  int size = 0;
  std::string tooltip;
};
VXMLinkBadge badgeOf(const VXMLinkItem& item);
std::string statusTooltip(const VXMLinkItem& item);
// "3 Links", then "· 1 missing" and "· 2 not readable" when there are any.
std::vector<std::string> statusGroup(const VXMLinksVM& vm);

}  // namespace vxm::links
