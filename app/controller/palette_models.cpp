#include "app/controller/palette_models.h"

#include <QUuid>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engines/core/editor_engine.h"
#include "platform/qt/user_defaults.h"

namespace {

std::string freshAssetId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(); }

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

bool vxmSameEngine(const std::weak_ptr<VXMEditorEngine>& held, const std::shared_ptr<VXMEditorEngine>& engine) {
  return !held.owner_before(engine) && !engine.owner_before(held);
}

// ---- swatches ----------------------------------------------------------------------

void VXMSwatchesVM::setJs(const std::shared_ptr<VXMEditorEngine>& engine) {
  if (vxmSameEngine(js_, engine)) return;
  js_ = engine;
  ++load_gen;
  loaded = false;
  swatches_.clear();
  Q_EMIT changed();
}

void VXMSwatchesVM::reload(bool force) {
  const std::shared_ptr<VXMEditorEngine> engine = js_.lock();
  if (!engine) return;
  if (loaded && !force) return;
  loaded = true;
  ++loads_;
  const int64_t gen = ++load_gen;
  QPointer<VXMSwatchesVM> self(this);
  std::weak_ptr<VXMEditorEngine> asked = engine;
  engine->js_swatch_get_library_a([self, gen, asked](VXMResult<std::string> answer) {
    if (!self || self->load_gen != gen || !vxmSameEngine(self->js_, asked.lock())) return;
    std::optional<std::vector<VXMSwatch>> library;
    if (answer.ok()) library = VXMSwatch::decodeLibrary(answer.value());
    self->swatches_ = library ? std::move(*library) : std::vector<VXMSwatch>();
    Q_EMIT self->changed();
  });
}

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

VXMHatchStore& VXMHatchStore::shared() {
  static VXMHatchStore* store = new VXMHatchStore;
  return *store;
}

void VXMHatchStore::clear() {
  ++generation_;
  in_gesture = false;
  selection_is_hatch = false;
  Q_EMIT changed();
}

void VXMHatchStore::sync(const std::shared_ptr<VXMEditorEngine>& engine, bool betaOn) {
  ++syncs_;
  if (!betaOn || !engine) return clear();
  const int64_t generation = ++generation_;
  engine->js_hatch_def_for_selection_a([this, generation](VXMResult<std::optional<VXMHatchDef>> result) {
    if (generation != generation_) return;
    def = result.ok() ? result.value() : std::nullopt;
    selection_is_hatch = def.has_value();
    Q_EMIT changed();
  });
}

void VXMHatchStore::adoptDefinition(const nlohmann::json& from) {
  const std::string markup = definitionMarkup(from);
  if (markup.empty()) return;
  VXMHatchDef adopted;
  adopted.id = freshAssetId();
  adopted.markup = markup;
  adopted.markups = definitionMarkups(from);
  // Read leniently as the drawing's hatch answers are: a number that is not
  // finite takes its default.
  if (const std::optional<VXMHatchDef> read = VXMHatchDef::fromDictionary(from)) {
    adopted.x = read->x;
    adopted.y = read->y;
    adopted.w = read->w;
    adopted.h = read->h;
    adopted.count = read->count;
  }
  def = std::move(adopted);
  Q_EMIT changed();
  saveDefinition();
}

void VXMHatchStore::saveDefinition() {
  if (!def) return;
  platform::UserDefaults& store = defaults_ ? *defaults_ : platform::UserDefaults::standard();
  try {
    store.set_data("VXMHatchFillDefinition", def->toJSON().dump());
  } catch (const nlohmann::json::exception&) {
    // Text that is not UTF-8 cannot be written as JSON: nothing is stored.
  }
}
