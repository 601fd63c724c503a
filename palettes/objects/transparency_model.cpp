/*
 * Holds the palette's copy of the selected objects' opacity, blend mode and knockout, and turns
 * edits into requests to the delegate. Selection records enter through syncFromPanel, which stores
 * them with the same setters that user edits go through. The setters check gate_ and send nothing
 * while it is active, so copying a record in is not mistaken for an edit. An opacity drag runs
 * beginDrag, setOpacity for live values, then endDrag. The delegate is fetched anew for each
 * request; when there is none, the change stays local.
 */
#include "palettes/objects/transparency_model.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engines/panel/selected_panel.h"

namespace vxm::palettes {

const std::vector<VXMBlendChoice>& VXMTransparencyPaletteModel::blendModeChoices() {
  static const std::vector<VXMBlendChoice> choices = {
      {"Normal", "normal"},          {"Multiply", "multiply"},     {"Screen", "screen"},
      {"Overlay", "overlay"},        {"Darken", "darken"},         {"Lighten", "lighten"},
      {"Color Dodge", "color-dodge"}, {"Color Burn", "color-burn"}, {"Hard Light", "hard-light"},
      {"Soft Light", "soft-light"},  {"Difference", "difference"}, {"Exclusion", "exclusion"},
      {"Hue", "hue"},                {"Saturation", "saturation"}, {"Color", "color"},
      {"Luminosity", "luminosity"},
  };
  return choices;
}

std::optional<std::string> VXMTransparencyPaletteModel::legacyBlendLabel(const std::string& value) {
  static const std::map<std::string, std::string> labels = {
      {"clear", "Clear"},       {"src", "Src"},           {"dst", "Dst"},         {"src-over", "Src Over"},
      {"dst-over", "Dst Over"}, {"src-in", "Src In"},     {"dst-in", "Dst In"},   {"src-out", "Src Out"},
      {"dst-out", "Dst Out"},   {"src-atop", "Src ATop"}, {"dst-atop", "Dst ATop"}, {"xor", "Xor"},
      {"plus", "Plus"},         {"modulate", "Modulate"},
  };
  auto it = labels.find(value);
  if (it == labels.end()) return std::nullopt;
  return it->second;
}

std::vector<VXMBlendChoice> VXMTransparencyPaletteModel::blendMenu() const {
  std::vector<VXMBlendChoice> items;
  // Mixed and app-only entries go ahead of the CSS modes, so the menu's length and indexes vary:
  // "multiply" is item 1 normally and item 2 behind an app-only entry. chooseBlend leaves
  // legacy_blend_ alone, so that entry stays on offer until a later record replaces or clears it.
  if (blend_mode_ == "mixed") items.push_back({"\u2014", "mixed"});
  if (legacy_blend_) items.push_back(*legacy_blend_);
  const std::vector<VXMBlendChoice>& css = blendModeChoices();
  items.insert(items.end(), css.begin(), css.end());
  return items;
}

std::string VXMTransparencyPaletteModel::opacityHelp() const {
  return opacity_mixed_ ? "Mixed \u2014 the selected objects have different opacities. Type one to give them all "
                          "the same."
                        : "Opacity, applied to every selected object.";
}

std::string VXMTransparencyPaletteModel::knockoutHelp() const {
  return knockout_applies_ ? "Knockout Group \u2014 the objects inside the group hide each other instead of "
                             "showing through; the group still blends normally with what is behind it."
                           : "Knockout Group \u2014 select a group to use this (Object \u25B8 Group).";
}

void VXMTransparencyPaletteModel::syncFromPanel(const SVGSelectedPanel* panel) {
  if (!panel || !panel->has_selection) return;
  // Mid-drag records are ignored, since one could overwrite opacity_, the value endDrag sends as
  // final.
  if (dragging_) return;
  gate_.begin();
  opacity_mixed_ = panel->opacity_mixed;
  // With mixed opacities opacity_ keeps its previous number; a record without an opacity counts as
  // 100.
  if (!opacity_mixed_) setOpacity(panel->opacity.value_or(100));
  const std::string blend = panel->blend.value_or("normal");
  const std::vector<VXMBlendChoice>& css = blendModeChoices();
  const bool isCss = std::any_of(css.begin(), css.end(), [&](const VXMBlendChoice& c) { return c.value == blend; });
  // A mode outside the CSS list gets its own menu entry: "src-over" becomes "Src Over (app only)",
  // and a value without a known label shows its raw text plus the suffix.
  if (blend == "mixed" || isCss)
    legacy_blend_.reset();
  else
    legacy_blend_ = VXMBlendChoice{legacyBlendLabel(blend).value_or(blend) + " (app only)", blend};
  chooseBlend(blend);
  knockout_applies_ = panel->knockout_group.value_or(false);
  if (knockout_applies_) {
    if (panel->knockout) setKnockout(*panel->knockout);
  } else {
    // Outside a group the flag is cleared, so a previous group's setting does not linger in the
    // disabled checkbox.
    setKnockout(false);
  }
}

void VXMTransparencyPaletteModel::setOpacity(double v) {
  // std::clamp would let NaN through, because comparisons with NaN are false.
  if (std::isnan(v)) return;
  const double clamped = std::clamp(v, 0.0, 100.0);
  opacity_ = clamped;
  if (gate_.active() || !dragging_) return;
  if (std::shared_ptr<SVGInfoPanelVMProtocol> d = delegate()) d->svg_change_attribute("opacity", clamped, false);
}

void VXMTransparencyPaletteModel::beginDrag() {
  if (dragging_) return;
  dragging_ = true;
  if (std::shared_ptr<SVGInfoPanelVMProtocol> d = delegate()) d->svg_begin_undo("opacity");
}

void VXMTransparencyPaletteModel::endDrag() {
  if (!dragging_) return;
  // Cleared before the requests, so a record arriving while they run is copied in instead of
  // ignored. The final value is sent ahead of svg_end_undo to fall inside the group.
  dragging_ = false;
  if (std::shared_ptr<SVGInfoPanelVMProtocol> d = delegate()) {
    d->svg_change_attribute("opacity", opacity_, true);
    d->svg_end_undo();
  }
}

void VXMTransparencyPaletteModel::commitTypedOpacity(double v) {
  setOpacity(v);
  // Sends the clamped opacity_, not v: a typed 130 goes out as 100.
  if (std::shared_ptr<SVGInfoPanelVMProtocol> d = delegate()) d->svg_change_attribute("opacity", opacity_, true);
}

void VXMTransparencyPaletteModel::chooseBlend(const std::string& value) {
  blend_mode_ = value;
  // "mixed" is a display state, not a blend mode, so choosing the dash requests nothing.
  if (gate_.active() || value == "mixed") return;
  if (std::shared_ptr<SVGInfoPanelVMProtocol> d = delegate()) d->svg_set_blend_mode(value);
}

void VXMTransparencyPaletteModel::setKnockout(bool on) {
  knockout_ = on;
  if (gate_.active()) return;
  if (std::shared_ptr<SVGInfoPanelVMProtocol> d = delegate()) d->svg_set_stroke_attr("knockout", on ? "on" : "off");
}

}  // namespace vxm::palettes
