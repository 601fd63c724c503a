#include "app/controller/palette_models.h"

#include <QUuid>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engines/core/editor_engine.h"
#include "platform/qt/user_defaults.h"

namespace {

std::string freshAssetId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(); }

// The number under the key: 0 when missing or not a number; none when it is
// a number that is not finite.
std::optional<double> definitionNumber(const nlohmann::json& d, const char* key) {
  auto it = d.find(key);
  if (it == d.end() || !it->is_number()) return 0.0;
  const double value = it->get<double>();
  return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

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

// ---- links -------------------------------------------------------------------------

void VXMLinksVM::setJs(const std::shared_ptr<VXMEditorEngine>& engine) { js_ = engine; }

void VXMLinksVM::refreshFromEngine() {
  if (!js_.lock()) return;
  ++reloads_;
  Q_EMIT changed();
}

void VXMLinksVM::documentChanged() { refreshFromEngine(); }

// ---- symbols, edit selection, measure ---------------------------------------------------

VXMSymbolsStore& VXMSymbolsStore::shared() {
  static VXMSymbolsStore* store = new VXMSymbolsStore;
  return *store;
}

void VXMSymbolsStore::setCanBreakLink(bool value) {
  if (value == can_break_link_) return;
  can_break_link_ = value;
  Q_EMIT changed();
}

// ---- brushes ---------------------------------------------------------------------

VXMBrushesStore& VXMBrushesStore::shared() {
  static VXMBrushesStore* store = new VXMBrushesStore;
  return *store;
}

void VXMBrushesStore::setDefaults(platform::UserDefaults* defaults) {
  defaults_ = defaults;
  brushes_.reset();
}

platform::UserDefaults& VXMBrushesStore::defaults() {
  return defaults_ ? *defaults_ : platform::UserDefaults::standard();
}

const std::vector<VXMBrushDef>& VXMBrushesStore::userBrushes() {
  if (!brushes_) {
    brushes_.emplace();
    const nlohmann::json list = nlohmann::json::parse(defaults().data("VXMUserBrushes").value_or(""), nullptr, false);
    if (list.is_array())
      for (const nlohmann::json& entry : list)
        if (std::optional<VXMBrushDef> brush = VXMBrushDef::fromJSON(entry)) brushes_->push_back(std::move(*brush));
  }
  return *brushes_;
}

bool VXMBrushesStore::addBrushFromDefinition(const nlohmann::json& definition) {
  const std::string markup = definitionMarkup(definition);
  if (markup.empty()) return false;
  std::optional<double> box[4];
  const char* keys[4] = {"x", "y", "w", "h"};
  for (int i = 0; i < 4; ++i)
    if (!(box[i] = definitionNumber(definition, keys[i]))) return false;
  userBrushes();
  VXMBrushDef brush;
  brush.id = freshAssetId();
  brush.markup = markup;
  brush.markups = definitionMarkups(definition);
  if (auto defs = definition.find("defs"); defs != definition.end() && defs->is_string())
    brush.defs = defs->get<std::string>();
  brush.x = *box[0];
  brush.y = *box[1];
  brush.w = *box[2];
  brush.h = *box[3];
  auto taken = [this](const std::string& name) {
    for (const VXMBrushDef& b : *brushes_)
      if (b.name == name) return true;
    return false;
  };
  size_t number = brushes_->size() + 1;
  while (taken("Brush " + std::to_string(number))) ++number;
  brush.name = "Brush " + std::to_string(number);
  brushes_->push_back(std::move(brush));
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const VXMBrushDef& b : *brushes_) list.push_back(b.toJSON());
  defaults().set_data("VXMUserBrushes", list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  Q_EMIT changed();
  return true;
}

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

void VXMLinksVM::setImages(std::vector<std::string> images) {
  images_ = std::move(images);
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
