/*
 * Holds the state some palettes show and, for the hatch fill, moves a definition between the user
 * defaults, memory and the drawing engine. Setters store the value before they signal changed(),
 * so listeners read the new state. A hatch definition comes in from the defaults, a selection
 * sync, an engine's answer or a slider, and all but the first pass it on to saveDefinition. Slider
 * edits to a selected hatch go back to the engine through one delayed apply, or directly when a
 * drag ends.
 */
#include "app/controller/palette_models.h"

#include <QUuid>
#include <cmath>

#include <nlohmann/json.hpp>

#include <QPointer>

#include <filesystem>

#include "app/controller/doc_manager.h"
#include "app/controller/palette_manager.h"
#include "app/stores/unreadable_copy.h"
#include "engines/core/editor_engine.h"
#include "engines/native/skia_engine.h"
#include "platform/core/files.h"
#include "platform/core/local_time.h"
#include "platform/core/main_actor.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"

namespace {

constexpr const char* kHatchDefinitionKey = "VXMHatchFillDefinition";

std::string freshAssetId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(); }

// Keeps only non-empty texts: a list of "a", "" and 3 gives just "a". On JSON that is not an
// object find answers end(), so the result is empty.
std::vector<std::string> definitionMarkups(const nlohmann::json& d) {
  std::vector<std::string> out;
  if (auto it = d.find("markups"); it != d.end() && it->is_array())
    for (const nlohmann::json& e : *it)
      if (e.is_string() && !e.get<std::string>().empty()) out.push_back(e.get<std::string>());
  return out;
}

std::string definitionMarkup(const nlohmann::json& d) {
  auto it = d.is_object() ? d.find("markup") : d.end();
  return it != d.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// ---- edit selection, measure ---------------------------------------------------

VXMEditSelectionState& VXMEditSelectionState::shared() {
  static VXMEditSelectionState* state = new VXMEditSelectionState;
  return *state;
}

void VXMEditSelectionState::setPageObjectSelected(bool value) {
  pageObjectSelected_ = value;
  Q_EMIT changed();
}

void VXMEditSelectionState::setTextToolArmed(bool value) {
  textToolArmed_ = value;
  Q_EMIT changed();
}

void VXMMeasureVM::setMeasure(std::optional<VXMMeasure> value) {
  measure_ = std::move(value);
  Q_EMIT changed();
}

VXMHatchStore::VXMHatchStore(platform::UserDefaults* defaults) : defaults_(defaults) { load(); }

VXMHatchStore& VXMHatchStore::shared() {
  // The lookup asks for the active document on each request, so one store follows the user from
  // document to document. The PDF engine wins when both engines exist.
  static VXMHatchStore* store = [] {
    auto* s = new VXMHatchStore;
    s->setEngineLookup([]() -> std::shared_ptr<VXMEditorEngine> {
      const std::shared_ptr<VXMDocManager> doc = VXMPaletteManager::shared().active_doc();
      if (!doc) return nullptr;
      if (doc->current_pdf_engine) return doc->current_pdf_engine;
      return doc->current_skia_engine();
    });
    return s;
  }();
  return *store;
}

VXMHatchDef VXMHatchStore::blankDefinition() {
  VXMHatchDef blank;
  blank.count = 0;
  return blank;
}

platform::UserDefaults& VXMHatchStore::store() const {
  return defaults_ ? *defaults_ : platform::UserDefaults::standard();
}

void VXMHatchStore::setDefaults(platform::UserDefaults* defaults) {
  defaults_ = defaults;
  load();
}

void VXMHatchStore::load() {
  def = blankDefinition();
  kept_.clear();
  // A switch to another defaults store starts over, so the earlier store's protection and kept
  // path do not carry on.
  protect_stored_ = false;
  platform::UserDefaults& d = store();
  const std::optional<std::string> stored = d.data(kHatchDefinitionKey);
  if (!stored) return;
  if (std::optional<VXMHatchDef> read = VXMHatchDef::fromJSONText(*stored)) {
    def = std::move(*read);
    return;
  }
  // Unreadable: kept aside before a save replaces it; the blank definition shows.
  std::error_code ec;
  const std::optional<std::filesystem::path> kept = vxmKeepUnreadableCopy(d, kHatchDefinitionKey, *stored, ec);
  if (kept)
    kept_ = kept->string();
  else
    protect_stored_ = true;
}

void VXMHatchStore::cancelLive() {
  if (live_) live_->cancel();
  live_.reset();
}

void VXMHatchStore::clear() {
  ++generation_;
  cancelLive();
  in_gesture = false;
  selection_is_hatch = false;
  Q_EMIT changed();
}

void VXMHatchStore::sync(const std::shared_ptr<VXMEditorEngine>& engine, bool betaOn) {
  ++syncs_;
  if (!betaOn || !engine) return clear();
  // Syncs may overlap: if the first takes 5 and the second 6, the first one's answer finds
  // generation_ at 6 and changes nothing. clear() raises the number for the same reason.
  const int64_t generation = ++generation_;
  QPointer<VXMHatchStore> self = this;
  engine->js_hatch_def_for_selection_a([self, generation](VXMResult<std::optional<VXMHatchDef>> result) {
    if (!self || generation != self->generation_) return;
    const std::optional<VXMHatchDef> found = result.ok() ? result.value() : std::nullopt;
    self->selection_is_hatch = found.has_value();
    // A pending apply reads def only when it fires, so it is cancelled before def changes;
    // otherwise it would send the definition just read back to the selection. An equal definition
    // needs no save and leaves a pending apply running.
    if (found && *found != self->def) {
      self->cancelLive();
      self->def = *found;
      self->saveDefinition();
    }
    Q_EMIT self->changed();
  });
}

void VXMHatchStore::adoptDefinition(const nlohmann::json& from) {
  const std::string markup = definitionMarkup(from);
  if (markup.empty()) return;
  // Starting from a copy of the current definition is what carries spacing, scale and angle over.
  VXMHatchDef adopted = def;
  adopted.id = freshAssetId();
  adopted.markup = markup;
  adopted.markups = definitionMarkups(from);
  // A list that is not all texts counts as none.
  if (auto it = from.find("markups"); it != from.end() && it->is_array())
    for (const nlohmann::json& e : *it)
      if (!e.is_string()) adopted.markups.clear();
  adopted.x = adopted.y = adopted.w = adopted.h = 0;
  adopted.count = 1;
  // Read leniently as the drawing's hatch answers are: a number that is not
  // finite takes its default.
  if (const std::optional<VXMHatchDef> read = VXMHatchDef::fromDictionary(from)) {
    adopted.x = read->x;
    adopted.y = read->y;
    adopted.w = read->w;
    adopted.h = read->h;
    adopted.count = read->count;
  }
  adopted.preset.clear();
  def = std::move(adopted);
  Q_EMIT changed();
  saveDefinition();
}

void VXMHatchStore::setDefinition(VXMHatchDef d) {
  def = std::move(d);
  saveDefinition();
  Q_EMIT changed();
}

std::shared_ptr<VXMEditorEngine> VXMHatchStore::engine() const {
  return engine_lookup_ ? engine_lookup_() : nullptr;
}

void VXMHatchStore::applyToSelection() {
  if (def.markup.empty()) return;
  const std::shared_ptr<VXMEditorEngine> e = engine();
  if (!e) return;
  ++applies_;
  // The task holds its own copy and a share of the engine, so edits to def or a change of document
  // after this call do not affect the request.
  platform::startMainActorTaskNamed(std::nullopt, std::nullopt,
                                    [e, copy = def] { e->js_apply_hatch_to_selection_a(copy, {}); });
}

void VXMHatchStore::defineFromSelection() {
  if (const std::shared_ptr<VXMEditorEngine> e = engine())
    platform::startMainActorTaskNamed(std::nullopt, std::nullopt, [e] { e->js_define_hatch_a({}); });
}

void VXMHatchStore::removeFromSelection() {
  if (const std::shared_ptr<VXMEditorEngine> e = engine())
    platform::startMainActorTaskNamed(std::nullopt, std::nullopt, [e] { e->js_remove_hatch_from_selection_a({}); });
}

void VXMHatchStore::update(Field field, double value) {
  VXMHatchDef copy = def;
  switch (field) {
    case Field::spacing: copy.spacing = value; break;
    case Field::scale: copy.scale = value; break;
    case Field::angle: copy.angle = value; break;
  }
  // A slider that reports the value already held causes no save, signal or live apply.
  if (copy == def) return;
  def = std::move(copy);
  saveDefinition();
  Q_EMIT changed();
  scheduleLiveUpdate();
}

void VXMHatchStore::scheduleLiveUpdate() {
  // During a drag no delay is started, as setEditing(false) applies the final value itself.
  if (!selection_is_hatch || in_gesture) return;
  // Restarting the delay joins quick edits: changes at 0, 100 and 200 ms lead to one apply at
  // about 450 ms.
  cancelLive();
  QPointer<VXMHatchStore> self = this;
  live_ = platform::MainQueue::shared().post_after(kLiveDelay, [self](bool cancelled) {
    // A cancelled post must return before live_ is reset, since live_ may by then hold its
    // successor.
    if (cancelled || !self) return;
    self->live_.reset();
    self->applyIfLive();
  });
}

void VXMHatchStore::setEditing(bool editing) {
  in_gesture = editing;
  // At the start of a drag this keeps an apply scheduled earlier from firing in the middle of it.
  cancelLive();
  if (!editing) applyIfLive();
}

void VXMHatchStore::applyIfLive() {
  // A sync that finds no hatch clears the flag without cancelling the pending post, so the flag is
  // tested again here.
  if (selection_is_hatch && !def.markup.empty()) applyToSelection();
}

void VXMHatchStore::saveDefinition() {
  // The stored bytes could not be copied aside, so they stay in place and the new definition lives
  // in memory only.
  if (protect_stored_) return;
  try {
    store().set_data(kHatchDefinitionKey, def.toJSON().dump());
  } catch (const nlohmann::json::exception&) {
    // Text that is not UTF-8 cannot be written as JSON: nothing is stored.
  }
}
