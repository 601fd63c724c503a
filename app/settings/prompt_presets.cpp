/*
 * Keeps the user's prompt presets in memory and writes the whole list back on each change to it.
 * Which preset is active is not stored: activePresetID() works it out by comparing texts with the
 * base prompt, a separate defaults entry. Methods that alter an active preset therefore have to
 * handle that entry too, and in the right order. The changed() signal covers both the list and the
 * base prompt.
 */
#include "app/settings/prompt_presets.h"

#include <QUuid>
#include <filesystem>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "app/stores/unreadable_copy.h"
#include "platform/core/files.h"
#include "platform/core/local_time.h"
#include "platform/qt/user_defaults.h"

namespace {

constexpr std::string_view kPresetsKey = "VXMAIPromptPresets";
constexpr std::string_view kBasePromptKey = "VXMAIBasePrompt";

// All or nothing: one bad entry throws and refuses the whole list, so the caller can keep the
// original bytes instead of losing that entry at the next save. An empty array is valid.
std::vector<VXMPromptPreset> decode(const std::string& bytes) {
  const nlohmann::json j = nlohmann::json::parse(bytes);
  if (!j.is_array()) throw std::invalid_argument("presets: not an array");
  std::vector<VXMPromptPreset> out;
  for (const nlohmann::json& o : j) {
    if (!o.is_object()) throw std::invalid_argument("presets: an entry is not an object");
    VXMPromptPreset p;
    for (auto [key, field] : {std::pair{"id", &p.id}, std::pair{"name", &p.name}, std::pair{"text", &p.text}}) {
      auto it = o.find(key);
      if (it == o.end() || !it->is_string()) throw std::invalid_argument("presets: bad entry");
      *field = it->get<std::string>();
    }
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace

VXMPromptPresetStore::VXMPromptPresetStore(platform::UserDefaults& defaults, QObject* parent)
    : QObject(parent), defaults_(defaults) {
  const std::optional<std::string> stored = defaults_.data(kPresetsKey);
  if (!stored) return;
  try {
    user_ = decode(*stored);
  } catch (const std::exception&) {
    user_.clear();
    std::error_code ec;
    const std::optional<std::filesystem::path> kept = vxmKeepUnreadableCopy(defaults_, kPresetsKey, *stored, ec);
    if (kept)
      kept_ = kept->string();
    else
      protect_stored_ = true;
  }
}

VXMPromptPresetStore& VXMPromptPresetStore::shared() {
  static VXMPromptPresetStore* store = new VXMPromptPresetStore(platform::UserDefaults::standard());
  return *store;
}

const std::vector<VXMPromptPreset>& VXMPromptPresetStore::builtins() {
  static const std::vector<VXMPromptPreset> none;
  return none;
}

// Built-in presets come first, so they win wherever a search stops at the first match.
std::vector<VXMPromptPreset> VXMPromptPresetStore::allPresets() const {
  std::vector<VXMPromptPreset> all = builtins();
  all.insert(all.end(), user_.begin(), user_.end());
  return all;
}

// Works on single bytes and knows only the six ASCII blanks; inner blanks stay. " \tBe brief\n"
// becomes "Be brief".
std::string VXMPromptPresetStore::trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string VXMPromptPresetStore::basePrompt() const { return defaults_.string(kBasePromptKey).value_or(""); }

std::optional<VXMPromptPreset> VXMPromptPresetStore::preset(std::string_view id) const {
  for (const VXMPromptPreset& p : allPresets())
    if (p.id == id) return p;
  return std::nullopt;
}

std::optional<std::string> VXMPromptPresetStore::activePresetID() const {
  const std::string base = trimmed(basePrompt());
  // Without this, a preset with a blank text would count as active whenever no base prompt is set.
  if (base.empty()) return std::nullopt;
  for (const VXMPromptPreset& p : allPresets())
    if (trimmed(p.text) == base) return p.id;
  return std::nullopt;
}

// Only the fresh id tells presets apart; equal names or texts are accepted.
VXMPromptPreset VXMPromptPresetStore::add(std::string name, std::string text) {
  VXMPromptPreset p{QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(), std::move(name),
                    std::move(text), false};
  user_.push_back(p);
  save();
  return p;
}

// Searches the user's presets only. An unknown id changes nothing, saves nothing and sends no
// signal.
void VXMPromptPresetStore::rename(std::string_view id, std::string name) {
  for (VXMPromptPreset& p : user_)
    if (p.id == id) {
      p.name = std::move(name);
      return save();
    }
}

void VXMPromptPresetStore::updateText(std::string_view id, std::string text) {
  for (VXMPromptPreset& p : user_)
    if (p.id == id) {
      // Has to be read before the text changes: afterwards the new text would be compared with the
      // old base prompt and the preset would look inactive.
      const bool wasActive = activePresetID() == p.id;
      p.text = std::move(text);
      // Written before save() signals, so slots already find the new base prompt.
      if (wasActive) defaults_.set_string(kBasePromptKey, p.text);
      return save();
    }
}

void VXMPromptPresetStore::remove(std::string_view id) {
  // Tested while the preset is still in the list, because activePresetID() can only find it there.
  if (activePresetID() == id) {
    defaults_.remove(kBasePromptKey);
    Q_EMIT changed();
  }
  std::erase_if(user_, [&](const VXMPromptPreset& p) { return p.id == id; });
  save();
}

// Copies the text as it is; no link to the preset's id is kept.
void VXMPromptPresetStore::apply(const VXMPromptPreset& preset) {
  defaults_.set_string(kBasePromptKey, preset.text);
  Q_EMIT changed();
}

void VXMPromptPresetStore::useDefault() {
  defaults_.remove(kBasePromptKey);
  Q_EMIT changed();
}

// A base prompt "Be brief" equal to the text of a preset named Short gives "Active base prompt:
// Short"; edited to "Be very brief", with no preset matching, it gives the Custom line.
std::string VXMPromptPresetStore::statusText() const {
  if (std::optional<std::string> id = activePresetID())
    if (std::optional<VXMPromptPreset> p = preset(*id)) return "Active base prompt: " + p->name;
  if (trimmed(basePrompt()).empty()) return "Active base prompt: Default (built-in)";
  return "Active base prompt: Custom (edited by hand)";
}

// Signals first, so slots hear of the change in memory even when nothing gets written below.
void VXMPromptPresetStore::save() {
  Q_EMIT changed();
  if (protect_stored_) return;
  nlohmann::json list = nlohmann::json::array();
  // The builtin flag is left out; decoded presets get its default, false.
  for (const VXMPromptPreset& p : user_) list.push_back({{"id", p.id}, {"name", p.name}, {"text", p.text}});
  std::string bytes;
  try {
    bytes = list.dump();
  } catch (const nlohmann::json::exception&) {
    return;  // a text that is not UTF-8: nothing is written
  }
  defaults_.set_data(kPresetsKey, bytes);
}
