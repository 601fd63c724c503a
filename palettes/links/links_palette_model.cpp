/*
 * Turns the links model and single link items into display data: menu entries, toolbar switches, a
 * status badge, a tooltip and count texts. The functions keep no state and only read the model, so
 * a result describes the moment of the call and must be built again after a change. A menu entry
 * merely names its action; nothing is carried out here.
 */
#include "palettes/links/links_palette_model.h"

namespace vxm::links {

namespace {

// Stops at the first embedded item; an empty list gives false, which greys out "Extract All
// Embedded".
bool links_palette_model_has_embedded(const VXMLinksVM& vm) {
  for (const VXMLinkItem& i : vm.links())
    if (!i.linked) return true;
  return false;
}

VXMLinkMenuEntry links_palette_model_divider() { return {}; }

}  // namespace

// With `s` null only the two document-wide commands come back. Otherwise the menu has 11 entries,
// dividers included, and commands that don't apply are disabled rather than left out, so positions
// stay fixed.
std::vector<VXMLinkMenuEntry> paletteMenu(const VXMLinksVM& vm, const VXMLinkItem* s) {
  std::vector<VXMLinkMenuEntry> out = {
      {"Update All Links", VXMLinkAction::updateAll, true, ""},
      {"Extract All Embedded\u2026", VXMLinkAction::extractAll, links_palette_model_has_embedded(vm), ""},
  };
  if (!s) return out;
  // An unreadable file still counts as present; only embedded and missing items lose the commands
  // that need a source file.
  const bool present = s->linked && !s->missing;
  out.push_back(links_palette_model_divider());
  out.push_back({"Go To Link", VXMLinkAction::goTo, true, ""});
  out.push_back({"Relink\u2026", VXMLinkAction::relink, true, ""});
  out.push_back({"Update Link", VXMLinkAction::updateLink, present, ""});
  out.push_back({"Embed Link", VXMLinkAction::embed, s->linked, ""});
  out.push_back({"Extract\u2026", VXMLinkAction::extract, vm.canExtract(*s),
                 "Save this image's pixels to a file you choose and link the image to it"});
  out.push_back(links_palette_model_divider());
  out.push_back({"Edit Original", VXMLinkAction::editOriginal, present, ""});
  out.push_back({"Show in File Manager", VXMLinkAction::reveal, present, ""});
  return out;
}

// Unlike paletteMenu, this drops commands that don't suit the item: an embedded one gets two
// entries, a linked one seven, or eight when it can be extracted.
std::vector<VXMLinkMenuEntry> rowMenu(const VXMLinksVM& vm, const VXMLinkItem& item) {
  std::vector<VXMLinkMenuEntry> out = {{"Go To Link", VXMLinkAction::goTo, true, ""}};
  if (item.linked) {
    out.push_back({"Relink\u2026", VXMLinkAction::relink, true, ""});
    out.push_back({"Update Link", VXMLinkAction::updateLink, !item.missing, ""});
    out.push_back({"Embed Link", VXMLinkAction::embed, true, ""});
    if (vm.canExtract(item))
      out.push_back({"Extract\u2026", VXMLinkAction::extract, true,
                     "Copy this image out of its temporary location and link it there"});
    out.push_back(links_palette_model_divider());
    out.push_back({"Edit Original", VXMLinkAction::editOriginal, !item.missing, ""});
    out.push_back({"Show in File Manager", VXMLinkAction::reveal, !item.missing, ""});
  } else {
    out.push_back({"Extract\u2026", VXMLinkAction::extract, true,
                   "Save the embedded pixels to a file you choose and link the image to it"});
  }
  return out;
}

VXMLinksToolbarState toolbarState(bool hasSelection, const VXMLinkItem* s) {
  VXMLinksToolbarState t;
  t.relink = hasSelection;
  t.goTo = hasSelection;
  t.editOriginal = s && s->linked && !s->missing;
  return t;
}

// The order of the tests is the priority: an item both missing and modified shows the orange
// triangle.
VXMLinkBadge badgeOf(const VXMLinkItem& i) {
  if (i.missing) return {"exclamationmark.triangle.fill", "orange", 11, "Missing source file"};
  if (i.unreadable)
    return {"lock.fill", "yellow", 11, "The app has no permission to read this file \u2014 use Relink\u2026"};
  if (i.modified)
    return {"exclamationmark.triangle.fill", "yellow", 11,
            "The source file changed on disk \u2014 it refreshes automatically when the app returns to the front, "
            "or use Update Link now"};
  if (i.linked) return {"link", "secondary", 10, ""};
  return {};
}

// Tests in the same order as badgeOf, so text and badge agree. A merely modified item gets an
// empty string here.
std::string statusTooltip(const VXMLinkItem& i) {
  if (i.missing)
    return "The source file could not be found:\n" + i.link +
           "\n\nUse Relink\u2026 to point this image at its current location.";
  if (i.unreadable)
    return "The file is there, but this app has no permission to open it:\n" + i.link +
           "\n\nThe frame on the page stays empty until you use Relink\u2026";
  return {};
}

// Zero counts are left out: 5 items with 2 missing give "5 Links" and "· 2 missing". The total
// includes embedded items.
std::vector<std::string> statusGroup(const VXMLinksVM& vm) {
  std::vector<std::string> out = {std::to_string(vm.links().size()) + " Links"};
  if (vm.missingCount() > 0) out.push_back("\u00B7 " + std::to_string(vm.missingCount()) + " missing");
  if (vm.unreadableCount() > 0) out.push_back("\u00B7 " + std::to_string(vm.unreadableCount()) + " not readable");
  return out;
}

}  // namespace vxm::links
