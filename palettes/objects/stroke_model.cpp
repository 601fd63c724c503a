/*
 * Keeps the palette's stroke values and turns user changes into requests to the delegate. Values
 * come in through syncFromPanel, which opens gate_ and then reuses some of the setters the
 * controls call; the gate stops those setters from sending the selection's own values back as new
 * edits. The commit methods for weight, miter limit and marker size and the choose methods have no
 * such check, so syncFromPanel writes their fields directly. The delegate is fetched anew for each
 * request, and without one just the local copy changes.
 */
#include "palettes/objects/stroke_model.h"

#include <cmath>

#include "engines/panel/selected_panel.h"
#include "palettes/objects/stepper_field_model.h"

namespace vxm::palettes {

const std::vector<VXMStrokeOption>& VXMStrokePaletteModel::markerOptions() {
  static const std::vector<VXMStrokeOption> options = {{"none", "None"}, {"arrow", "Arrow"}, {"circle", "Circle"}};
  return options;
}

const std::vector<VXMStrokeOption>& VXMStrokePaletteModel::capOptions() {
  static const std::vector<VXMStrokeOption> options = {
      {"butt", "Butt Cap"}, {"round", "Round Cap"}, {"square", "Projecting Cap"}};
  return options;
}

const std::vector<VXMStrokeOption>& VXMStrokePaletteModel::joinOptions() {
  static const std::vector<VXMStrokeOption> options = {
      {"miter", "Miter Join"}, {"round", "Round Join"}, {"bevel", "Bevel Join"}};
  return options;
}

const std::vector<VXMStrokeOption>& VXMStrokePaletteModel::alignOptions() {
  static const std::vector<VXMStrokeOption> options = {{"center", "Align Stroke to Center"},
                                                       {"inside", "Align Stroke to Inside"},
                                                       {"outside", "Align Stroke to Outside"}};
  return options;
}

std::string VXMStrokePaletteModel::weightHelp() const {
  return weightMixed ? "Mixed \u2014 the selected objects have different stroke weights. Type one to give them all "
                       "the same."
                     : "Stroke weight, applied to every selected object.";
}

std::string VXMStrokePaletteModel::alignHelp() const {
  return alignClosed ? "Where the stroke sits relative to the path: centered on it, entirely inside, or entirely "
                       "outside. Exported files keep a standard centered stroke \u2014 other apps have no stroke "
                       "alignment."
                     : "Stroke alignment needs a closed shape \u2014 an open path has no inside.";
}

std::string VXMStrokePaletteModel::markerScaleHelp() const {
  return markerScaleMixed ? "Mixed \u2014 the selected objects use different marker sizes. Type one to give them "
                            "all the same."
                          : "Size of the Start/End markers, as a percentage of the default (which is proportional "
                            "to the stroke weight).";
}

std::string VXMStrokePaletteModel::nonScalingHelp() {
  return "Keep the stroke width constant on screen when the object is scaled or zoomed "
         "(vector-effect=\"non-scaling-stroke\")";
}

// Falls back to 1.5 when the default has no reader, is unset, is negative or is not finite; a
// default of 0 is accepted. The mixed flag is cleared because this number does not come from a
// selection.
void VXMStrokePaletteModel::showDefaultWeight() {
  weightMixed = false;
  std::optional<double> d = port_.defaultShapeStrokeWidth ? port_.defaultShapeStrokeWidth() : std::nullopt;
  const double w = d && std::isfinite(*d) && *d >= 0 ? *d : 1.5;
  // Differences up to 0.0001 count as the same number: with weight at 1.5, a default of 1.50005
  // leaves 1.5 in place, while 1.51 replaces it.
  if (std::abs(w - weight) > 0.0001) weight = w;
}

void VXMStrokePaletteModel::appear(const SVGSelectedPanel* panel) {
  if (panel && panel->has_selection) return;
  showDefaultWeight();
}

void VXMStrokePaletteModel::syncFromPanel(const SVGSelectedPanel* p) {
  // Without a selection just the weight is reset; cap, join, dashes and markers keep their last
  // values.
  if (!p || !p->has_selection) return showDefaultWeight();
  // Must come before the setters below: a changed dash state or marker would otherwise go out as a
  // request in answer to the very record being read.
  gate_.begin();
  weightMixed = p->stroke_width_mixed;
  // A mixed weight leaves the last number in place, as no single width stands for the selection.
  if (!weightMixed) {
    const double w = p->effectiveStrokeWidth();
    if (std::abs(w - weight) > 0.0001) weight = w;
  }
  if (p->strokeStyle) {
    // Without a result the dash state stays as it was; an empty result switches dashing off.
    if (std::optional<std::string> t = normalizedDashPattern(*p->strokeStyle)) {
      setDashed(!t->empty());
      // The cells are rebuilt just when they make a different pattern, so cells that already make
      // this one keep their text.
      if (dashPatternText() != *t) dashes = dashCellsOfPattern(*t);
    }
  }
  if (p->strokeLinecap) cap = *p->strokeLinecap;
  if (p->strokeLinejoin) join = *p->strokeLinejoin;
  miterMixed = p->stroke_miterlimit_mixed;
  if (p->strokeMiterlimit && !miterMixed) miterLimit = *p->strokeMiterlimit;
  if (p->nonScalingStroke) setNonScaling(*p->nonScalingStroke);
  if (p->strokeAlign) align = *p->strokeAlign;
  if (p->strokeAlignClosed) alignClosed = *p->strokeAlignClosed;
  // The value "mixed" is not stored, so the picker stays on the last real kind when the selected
  // objects differ.
  if (p->markerStart && *p->markerStart != "mixed") setMarkerStart(*p->markerStart);
  if (p->markerEnd && *p->markerEnd != "mixed") setMarkerEnd(*p->markerEnd);
  markerScaleMixed = p->markerScaleMixed;
  if (p->markerScale && !markerScaleMixed && std::abs(*p->markerScale - markerScale) > 0.0001)
    markerScale = *p->markerScale;
}

// Stores before sending, so the copy holds the new number even without a delegate. weightMixed is
// left for the next record to update.
void VXMStrokePaletteModel::commitWeight(double points) {
  weight = points;
  if (auto d = delegate()) d->svg_change_attribute("stroke-width", points, true);
}

void VXMStrokePaletteModel::commitMiterLimit(double limit) {
  miterLimit = limit;
  if (auto d = delegate()) d->svg_set_stroke_attr("stroke-miterlimit", plainNumberText(limit));
}

void VXMStrokePaletteModel::commitMarkerScale(double percent) {
  markerScale = percent;
  if (auto d = delegate()) d->svg_set_marker_scale(percent);
}

void VXMStrokePaletteModel::chooseCap(const std::string& value) {
  cap = value;
  if (auto d = delegate()) d->svg_set_stroke_attr("stroke-linecap", value);
}

void VXMStrokePaletteModel::chooseJoin(const std::string& value) {
  join = value;
  if (auto d = delegate()) d->svg_set_stroke_attr("stroke-linejoin", value);
}

void VXMStrokePaletteModel::chooseAlign(const std::string& value) {
  align = value;
  if (auto d = delegate()) d->svg_set_stroke_align(value);
}

void VXMStrokePaletteModel::setDashed(bool on) {
  // Compared before the assignment, as afterwards the two would match. The new state is kept even
  // while the gate is active; just the request is dropped.
  const bool changed = on != dashed;
  dashed = on;
  if (!changed || gate_.active()) return;
  bool empty = true;
  for (const std::string& cell : dashes) empty = empty && cell.empty();
  // Blank cells give no lengths to dash with, so the first pair becomes 8 and 4. If a cell holds
  // text, the cells go out as they stand.
  if (on && empty) {
    dashes[0] = "8";
    dashes[1] = "4";
  }
  if (auto d = delegate()) d->svg_change_stroke_style(on ? dashPatternText() : std::string());
}

// Stores the text without checking or sending it; commitDash sends the cells together. An index
// past the last cell is ignored.
void VXMStrokePaletteModel::setDashCell(size_t index, std::string text) {
  if (index < dashes.size()) dashes[index] = std::move(text);
}

void VXMStrokePaletteModel::commitDash() {
  if (gate_.active()) return;
  if (auto d = delegate()) d->svg_change_stroke_style(dashPatternText());
}

void VXMStrokePaletteModel::setNonScaling(bool on) {
  const bool changed = on != nonScaling;
  nonScaling = on;
  if (!changed || gate_.active()) return;
  if (auto d = delegate()) d->svg_set_nonscaling_stroke(on);
}

// Choosing the kind already held sends nothing: with markerStart at "arrow", another "arrow"
// returns early, while "circle" sends one request.
void VXMStrokePaletteModel::setMarkerStart(const std::string& kind) {
  const bool changed = kind != markerStart;
  markerStart = kind;
  if (!changed || gate_.active()) return;
  if (auto d = delegate()) d->svg_set_marker("start", kind);
}

void VXMStrokePaletteModel::setMarkerEnd(const std::string& kind) {
  const bool changed = kind != markerEnd;
  markerEnd = kind;
  if (!changed || gate_.active()) return;
  if (auto d = delegate()) d->svg_set_marker("end", kind);
}

}  // namespace vxm::palettes
