/*
 * Keeps the state of the separation preview and turns it into settings for the PDF model.
 * reloadPlates reads the plate list and drops state that no longer fits it; the setters change one
 * part of the state. Nearly all of them end in applyPreview, which sends the whole state to the
 * model, has the canvas redraw and then announces the change to the views. The plate numbers in
 * `hidden` and `selected` refer to VXMSepPlate::index, not to positions in the list.
 */
#include "pdfui/separations/separations_model.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/controller/doc_manager.h"
#include "app/controller/strict_json.h"
#include "canvas/view/skia_view.h"
#include "engines/core/editor_engine.h"
#include "engines/native/skia_engine.h"
#include "models/pdf/pdf_controller_calls.h"
#include "pdfui/common/strict_fields.h"

namespace {

// The four keys are read as one strict record; if it does not fit, there is no plate at all rather
// than a half-filled one.
std::optional<VXMSepPlate> separations_decode_plate(const nlohmann::json& item) {
  return vxm::pdfui::readStrictRecord<VXMSepPlate>(item, [](vxm::pdfui::VXMStrictFields& f, VXMSepPlate& p) {
    f("index", p.index)("name", p.name)("spot", p.spot)("rgb", p.rgb);
  });
}

// The PDF engine shows page content as the separation preview needs it (the
// capability it also answers for text search); a drawing's engine does not.
bool separations_supported(const std::shared_ptr<VXMDocManager>& d) {
  if (!d) return false;
  // The PDF engine is preferred; the current Skia engine is asked only when there is none.
  std::shared_ptr<VXMEditorEngine> engine = d->current_pdf_engine;
  if (!engine) engine = d->current_skia_engine();
  return engine && engine->supportsTool(vxm_tool::tool_pdf_object);
}

}  // namespace

std::optional<std::vector<VXMSepPlate>> vxmDecodeSeparationPlates(std::string_view json) {
  // Parsing without exceptions gives a discarded value for bad text, which is not an array and so
  // fails the next test.
  const nlohmann::json list = nlohmann::json::parse(json, nullptr, false);
  if (!list.is_array()) return std::nullopt;
  std::vector<VXMSepPlate> plates;
  plates.reserve(list.size());
  for (const nlohmann::json& item : list) {
    std::optional<VXMSepPlate> plate = separations_decode_plate(item);
    // One bad plate rejects the whole list. An empty array is different: it decodes to an empty
    // list.
    if (!plate) return std::nullopt;
    plates.push_back(std::move(*plate));
  }
  return plates;
}

void VXMSeparationsVM::reloadPlates() {
  const std::shared_ptr<VXMDocManager> d = doc.lock();
  supported = separations_supported(d);
  if (!supported || !d->pdf_model) {
    // Goes back to the starting state and only announces it; applyPreview is not called, so the
    // PDF model gets no setting.
    plates.clear();
    hidden.clear();
    singleMode = false;
    selected.reset();
    previewEnabled = false;
    return publish();
  }
  // A list that does not decode is treated as a document without plates, which also makes
  // previewActive false.
  plates = vxmDecodeSeparationPlates(d->pdf_model->separationPlateListJSON()).value_or(std::vector<VXMSepPlate>());
  const auto has = [this](int64_t index) {
    return std::any_of(plates.begin(), plates.end(), [index](const VXMSepPlate& p) { return p.index == index; });
  };
  // Keeps `hidden` within the current plates, which the count in separationStatus relies on. With
  // plates 0 to 3, a hidden set of 2 and 5 becomes just 2. erase returns the next iterator, so the
  // loop goes on with a valid one.
  for (auto it = hidden.begin(); it != hidden.end();) it = has(*it) ? std::next(it) : hidden.erase(it);
  if (selected && !has(*selected)) {
    selected.reset();
    singleMode = false;
  }
  applyPreview();
}

void VXMSeparationsVM::refreshAfterChange() {
  if (previewEnabled || !plates.empty()) reloadPlates();
}

void VXMSeparationsVM::applyPreview() {
  const std::shared_ptr<VXMDocManager> d = doc.lock();
  if (supported && d && d->pdf_model) {
    // Three settings: no list and -1 for the normal render, no list and a plate number for the
    // single view, a list and -1 for the composite. Hiding every plate sends an empty list, which
    // is not the same as no list.
    if (!previewActive()) {
      d->pdf_model->setSeparationPreviewVisible(std::nullopt, -1);
    } else if (singleMode && selected) {
      d->pdf_model->setSeparationPreviewVisible(std::nullopt, int32_t(*selected));
    } else {
      std::vector<int32_t> shown;
      for (const VXMSepPlate& p : plates)
        if (!hidden.count(p.index)) shown.push_back(int32_t(p.index));
      d->pdf_model->setSeparationPreviewVisible(shown, -1);
    }
    if (VXMSkiaView* canvas = d->main_skia_view.data()) canvas->separationPreviewChanged();
  }
  publish();
}

void VXMSeparationsVM::setPreviewEnabled(bool on) {
  if (on == previewEnabled) return;
  previewEnabled = on;
  applyPreview();
}

// Does its work even when the value is unchanged. With nothing picked it takes the first plate, so
// that the single view has one to show.
void VXMSeparationsVM::setSingleMode(bool on) {
  singleMode = on;
  if (on && !selected && !plates.empty()) selected = plates.front().index;
  applyPreview();
}

void VXMSeparationsVM::toggleHidden(int64_t index) {
  // erase returns how many it removed: 0 means the plate was visible and is now hidden.
  if (!hidden.erase(index)) hidden.insert(index);
  applyPreview();
}

void VXMSeparationsVM::solo(int64_t index) {
  std::set<int64_t> others;
  for (const VXMSepPlate& p : plates)
    if (p.index != index) others.insert(p.index);
  // With plates 0 to 3, solo(2) hides 0, 1 and 3; a second solo(2) finds exactly that set and
  // clears it.
  hidden = hidden == others ? std::set<int64_t>() : others;
  applyPreview();
}

void VXMSeparationsVM::selectPlate(int64_t index) {
  selected = index;
  // Outside single mode the pick is only a highlight, so the views are told but the render is left
  // alone.
  if (singleMode) return applyPreview();
  publish();
}

std::string VXMSeparationsVM::separationStatus() const {
  if (!previewEnabled) return "Separation preview off \u2014 normal render.";
  if (plates.empty()) return "No plates in this document \u2014 normal render.";
  if (singleMode && selected) {
    for (const VXMSepPlate& p : plates)
      if (p.index == *selected) return "Single plate: " + p.name + " \u2014 dark ink on white paper.";
  }
  const std::string n = std::to_string(plates.size());
  // With 4 plates and 1 hidden it reads "3 of 4 plates". A picked plate missing from the list also
  // ends up in these last cases.
  if (!hidden.empty())
    return "Separation preview: " + std::to_string(int64_t(plates.size()) - int64_t(hidden.size())) + " of " + n +
           " plates.";
  return "Separation preview on \u2014 all " + n + " plates (composite).";
}
