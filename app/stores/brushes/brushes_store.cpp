/*
 * Keeps one list of brushes, the presets first and the user's after them, plus the id of the
 * active one, and mirrors the list into the user defaults. An edit changes the list, then saves,
 * then notifies the observers, and last pushes the active brush to the editor engine, so observers
 * and engine see settled data. Engine calls are posted to the main queue with copies of the brush
 * and a weak `alive_` token, and fetch the engine again when they run. Document, selection, panel,
 * alerts and engine are reached through optional host callbacks; a missing one counts as "no".
 */
#include "app/stores/brushes/brushes_store.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/stores/unreadable_copy.h"
#include "engines/core/editor_engine.h"
#include "engines/core/web_engine.h"
#include "platform/core/files.h"
#include "platform/core/local_time.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/logger.h"
#include "platform/tolvendi/text.h"

namespace {

// x and y keep the struct's defaults, so a preset whose box does not start there sets them
// afterwards, as the calligraphic one does.
VXMBrushDef brushes_store_preset(const char* id, const char* name, const char* markup, double w, double h,
                                 double spacing, bool follow) {
  VXMBrushDef b;
  b.id = id;
  b.name = name;
  b.markup = markup;
  b.w = w;
  b.h = h;
  b.spacing = spacing;
  b.follow = follow;
  b.preset = true;
  return b;
}

// The ids are the keys under which load() and save() match stored adjustments to presets; changing
// one detaches what users have stored for it.
std::vector<VXMBrushDef> brushes_store_make_presets() {
  std::vector<VXMBrushDef> p;
  p.push_back(brushes_store_preset("preset.dot", "Dot", R"(<circle cx="5" cy="5" r="5" fill="#000000"/>)", 10, 10, 0,
                                   true));
  p.push_back(brushes_store_preset("preset.square", "Square",
                                   R"(<rect x="0" y="0" width="10" height="10" fill="#000000"/>)", 10, 10, 0, true));
  p.push_back(brushes_store_preset(
      "preset.star", "Star",
      R"(<polygon points="5,0 6.12,3.46 9.76,3.46 6.81,5.59 7.94,9.05 5,6.9 2.06,9.05 3.19,5.59 0.24,3.46 3.88,3.46" fill="#000000"/>)",
      10, 10, 0, true));
  p.push_back(brushes_store_preset(
      "preset.scatter", "Scatter Dots",
      R"(<g fill="#000000"><circle cx="3" cy="4.5" r="2.2"/><circle cx="9.5" cy="2.5" r="1.4"/><circle cx="15" cy="6" r="2.8"/><circle cx="21" cy="3" r="1.8"/></g>)",
      24, 9, 20, true));
  VXMBrushDef calligraphic = brushes_store_preset(
      "preset.calligraphic", "Calligraphic",
      R"svg(<ellipse cx="6" cy="6" rx="6" ry="2.1" fill="#000000" transform="rotate(-35 6 6)"/>)svg", 12, 10, 1.5, false);
  // The ellipse is centred on 6 and the box is 10 high, so starting at 1 it runs to 11 and has the
  // tilted shape in its middle.
  calligraphic.y = 1;
  p.push_back(calligraphic);
  const std::vector<std::string> scatter = {
      R"(<circle cx="5" cy="5" r="4" fill="#000000"/>)",
      R"(<rect x="1.5" y="1.5" width="7" height="7" fill="#000000"/>)",
      R"(<polygon points="5,0.5 6.4,3.9 9.9,3.9 7.1,6.1 8.2,9.5 5,7.4 1.8,9.5 2.9,6.1 0.1,3.9 3.6,3.9" fill="#000000"/>)"};
  VXMBrushDef s = brushes_store_preset("preset.scatter2", "Scatter", "", 10, 10, 14, false);
  // `markup` gets the three shapes one over the other, which is what the thumbnail draws;
  // `markups` keeps them apart as separate stamps.
  for (const std::string& m : scatter) s.markup += m;
  s.markups = scatter;
  s.cycle = "random";
  s.rot_style = "vibra";
  s.rot_step = 0;
  s.rot_jitter = 60;
  s.offset_jitter = 6;
  s.scale_jitter = 35;
  s.seed = 7;
  p.push_back(s);
  return p;
}

// The number under the key: 0 when missing or not a number; none when it is
// a number that is not finite.
std::optional<double> brushes_store_number(const nlohmann::json& d, const char* key) {
  auto it = d.find(key);
  // A missing size thus becomes 0 and the brush is still accepted; thumbnail() then returns no
  // image for it.
  if (it == d.end() || !it->is_number()) return 0.0;
  const double value = it->get<double>();
  return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// Compact output. The replace handler swaps invalid UTF-8 for the replacement character where the
// default would throw, so one bad name cannot stop a save.
std::string brushes_store_dump(const nlohmann::json& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void brushes_store_warn(const std::string& text) { tolvendi::ALog.log_warn(text); }

// Logs an engine call that failed; the store drops it otherwise.
template <typename T>
void brushes_store_log_failure(const char* call, const VXMResult<T>& r) {
  if (!r.ok()) brushes_store_warn(std::string("brushes: ") + call + " failed");
}

}  // namespace

std::string vxmFreshUUID() {
  unsigned char b[16];
  if (RAND_bytes(b, sizeof b) != 1) {
    for (unsigned char& c : b) c = static_cast<unsigned char>(std::rand());
  }
  // Sets the version and variant bits of a random (version 4) UUID: a byte 6 of AB becomes 4B, and
  // a byte 8 of 12 becomes 92.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  // 32 hex digits, 4 hyphens and the closing null.
  char out[37];
  std::snprintf(out, sizeof out, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return out;
}

VXMBrushesStore::VXMBrushesStore(platform::UserDefaults& defaults, VXMBrushesHost host)
    : defaults_(defaults), host_(std::move(host)) {
  load();
}

VXMBrushesStore& VXMBrushesStore::shared() {
  // Never deleted, so it stays valid while static objects are destroyed at exit.
  static VXMBrushesStore* store = new VXMBrushesStore(platform::UserDefaults::standard());
  return *store;
}

const std::vector<VXMBrushDef>& VXMBrushesStore::presets() {
  static const std::vector<VXMBrushDef> all = brushes_store_make_presets();
  return all;
}

// Returns a copy, which posted tasks can hold after the list has changed. An active id that
// matches no brush gives none, just like no id at all.
std::optional<VXMBrushDef> VXMBrushesStore::activeBrush() const {
  if (!active_id_) return std::nullopt;
  if (const VXMBrushDef* b = brush(*active_id_)) return *b;
  return std::nullopt;
}

// The pointer goes into `brushes_` and is invalidated by adding or deleting a brush and by load();
// use it at once or copy the brush.
const VXMBrushDef* VXMBrushesStore::brush(const std::string& id) const {
  for (const VXMBrushDef& b : brushes_)
    if (b.id == id) return &b;
  return nullptr;
}

VXMBrushDef* VXMBrushesStore::find(const std::string& id) {
  for (VXMBrushDef& b : brushes_)
    if (b.id == id) return &b;
  return nullptr;
}

// Builds the list in layers: the built-in presets, the older spacing and scale adjustments, the
// newer full records over those, then the user's brushes. Everything goes into a local list, so
// `brushes_` is replaced in one step at the end.
void VXMBrushesStore::load() {
  std::vector<VXMBrushDef> list = presets();
  // Older adjustments: id -> [spacing, scale]; any value that is not a list
  // of numbers voids the whole dictionary.
  if (std::optional<std::string> v1 = defaults_.data(kTweaksV1Key)) {
    // With exceptions turned off, malformed text gives a discarded value, which is neither object
    // nor array and so fails the type checks here and below.
    const nlohmann::json tweaks = nlohmann::json::parse(*v1, nullptr, false);
    bool usable = tweaks.is_object();
    if (usable)
      for (const auto& [id, value] : tweaks.items()) {
        if (!value.is_array() || !std::all_of(value.begin(), value.end(), [](const nlohmann::json& n) {
              return n.is_number();
            }))
          usable = false;
      }
    if (usable)
      for (VXMBrushDef& b : list) {
        auto it = tweaks.find(b.id);
        // A list of numbers with the wrong length skips just this preset. For example, [2, 1.5]
        // under "preset.dot" sets its spacing to 2 and its scale to 1.5.
        if (it == tweaks.end() || it->size() != 2) continue;
        b.spacing = (*it)[0].get<double>();
        b.scale = (*it)[1].get<double>();
      }
  }
  // Tells whether save() may overwrite the key: true once the unreadable text has been copied to a
  // file, or when the defaults are not persistent. False makes the caller set its protect flag, so
  // the only copy of the user's data is not replaced.
  auto copyAside = [this](const char* key, const std::string& bytes) {
    std::error_code ec;
    const std::optional<std::filesystem::path> kept = vxmKeepUnreadableCopy(defaults_, key, bytes, ec);
    if (kept) {
      unreadable_copy_ = kept->string();
      brushes_store_warn(std::string("brushes: the stored ") + key + " could not be read; kept at " + unreadable_copy_);
      return true;
    }
    // Kept only in memory: there is no file a save could spoil.
    if (!defaults_.persistent()) return true;
    brushes_store_warn(std::string("brushes: the stored ") + key + " could not be read and is left as it is");
    return false;
  };
  if (std::optional<std::string> v2 = defaults_.data(kTweaksV2Key)) {
    const nlohmann::json tweaks = nlohmann::json::parse(*v2, nullptr, false);
    // All records are read before one is applied, so a single bad record leaves the presets as the
    // older adjustments made them.
    std::map<std::string, VXMBrushDef> read;
    bool ok = tweaks.is_object();
    if (ok)
      for (const auto& [id, value] : tweaks.items()) {
        std::optional<VXMBrushDef> b = VXMBrushDef::fromJSON(value);
        if (!b) {
          ok = false;
          break;
        }
        read.emplace(id, std::move(*b));
      }
    if (ok) {
      for (VXMBrushDef& b : list) {
        auto it = read.find(b.id);
        if (it == read.end()) continue;
        // Starts from the stored record and puts back the built-in identity, artwork and box.
        // Stored data can therefore change how a preset is stamped, but not what it draws.
        VXMBrushDef stored = it->second;
        stored.id = b.id;
        stored.name = b.name;
        stored.markup = b.markup;
        stored.x = b.x;
        stored.y = b.y;
        stored.w = b.w;
        stored.h = b.h;
        stored.markups = b.markups;
        stored.defs = b.defs;
        stored.preset = true;
        b = std::move(stored);
      }
    } else {
      // While this is set, save() skips the key, so preset adjustments made from here on last for
      // this session only.
      protect_tweaks_ = !copyAside(kTweaksV2Key, *v2);
    }
  }
  if (std::optional<std::string> users = defaults_.data(kUserBrushesKey)) {
    const nlohmann::json array = nlohmann::json::parse(*users, nullptr, false);
    std::vector<VXMBrushDef> read;
    bool ok = array.is_array();
    if (ok)
      for (const nlohmann::json& value : array) {
        std::optional<VXMBrushDef> b = VXMBrushDef::fromJSON(value);
        if (!b) {
          ok = false;
          break;
        }
        read.push_back(std::move(*b));
      }
    if (ok) {
      // Appended after the presets, in stored order.
      for (VXMBrushDef& b : read) list.push_back(std::move(b));
    } else {
      // The readable entries still load; the whole stored text is kept aside.
      if (array.is_array())
        for (const nlohmann::json& value : array)
          if (std::optional<VXMBrushDef> b = VXMBrushDef::fromJSON(value)) list.push_back(std::move(*b));
      protect_users_ = !copyAside(kUserBrushesKey, *users);
    }
  }
  brushes_ = std::move(list);
  changed();
}

// Splits the list back into the two keys load() reads. Both are rewritten whole each time, so a
// deleted brush disappears simply by not being written.
void VXMBrushesStore::save() {
  nlohmann::json users = nlohmann::json::array();
  for (const VXMBrushDef& b : brushes_)
    if (!b.preset) users.push_back(nlohmann::json(b.toJSON()));
  if (!protect_users_) defaults_.set_data(kUserBrushesKey, brushes_store_dump(users));
  nlohmann::json tweaks = nlohmann::json::object();
  for (const VXMBrushDef& b : brushes_) {
    if (!b.preset) continue;
    auto builtin = std::find_if(presets().begin(), presets().end(), [&](const VXMBrushDef& p) { return p.id == b.id; });
    // A preset equal to its built-in form is left out, so the stored object holds just the
    // adjusted ones.
    if (builtin == presets().end() || *builtin == b) continue;
    tweaks[b.id] = nlohmann::json(b.toJSON());
  }
  if (!protect_tweaks_) defaults_.set_data(kTweaksV2Key, brushes_store_dump(tweaks));
}

std::optional<std::string> VXMBrushesStore::libraryJSONBase64() const {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const VXMBrushDef& b : brushes_) {
    // Starts with what the engine is given and adds the name, the box and the preset flag on top.
    nlohmann::ordered_json e = b.engineDictionary();
    e["name"] = b.name;
    e["x"] = b.x;
    e["y"] = b.y;
    e["w"] = b.w;
    e["h"] = b.h;
    e["preset"] = b.preset;
    list.push_back(std::move(e));
  }
  // This dump is strict, unlike brushes_store_dump(): invalid UTF-8 throws, and the caller gets no
  // value instead of altered text.
  try {
    return tolvendi::to_base64(list.dump());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Adds a brush from a JSON definition and makes it active. The checks that can refuse come first,
// so false means that list, storage and active brush are unchanged.
bool VXMBrushesStore::addDefinedBrush(const nlohmann::json& definition) {
  if (!definition.is_object() || definition.empty()) return false;
  auto markup = definition.find("markup");
  if (markup == definition.end() || !markup->is_string() || markup->get<std::string>().empty()) return false;
  std::optional<double> box[4];
  const char* keys[4] = {"x", "y", "w", "h"};
  for (int i = 0; i < 4; ++i)
    if (!(box[i] = brushes_store_number(definition, keys[i]))) return false;
  VXMBrushDef b;
  b.id = vxmFreshUUID();
  b.markup = markup->get<std::string>();
  // One entry that is not a string makes the whole list ignored, while empty strings are just
  // dropped.
  if (auto m = definition.find("markups"); m != definition.end() && m->is_array() &&
                                           std::all_of(m->begin(), m->end(), [](const nlohmann::json& e) {
                                             return e.is_string();
                                           }))
    for (const nlohmann::json& e : *m)
      if (!e.get<std::string>().empty()) b.markups.push_back(e.get<std::string>());
  // One stamp alone needs no list, as `markup` already holds the artwork. A list of one shape and
  // one empty string therefore ends up empty.
  if (b.markups.size() < 2) b.markups.clear();
  if (auto d = definition.find("defs"); d != definition.end() && d->is_string()) b.defs = d->get<std::string>();
  b.x = *box[0];
  b.y = *box[1];
  b.w = *box[2];
  b.h = *box[3];
  // Numbering starts after the count of user brushes and skips names in use: with "Brush 1" and
  // "Brush 3" present, n starts at 3, finds it taken, and the new brush is "Brush 4".
  size_t users = std::count_if(brushes_.begin(), brushes_.end(), [](const VXMBrushDef& e) { return !e.preset; });
  size_t n = users + 1;
  auto taken = [this](const std::string& name) {
    return std::any_of(brushes_.begin(), brushes_.end(), [&](const VXMBrushDef& e) { return e.name == name; });
  };
  while (taken("Brush " + std::to_string(n))) ++n;
  b.name = "Brush " + std::to_string(n);
  // The new brush inherits the stamping settings of the brush active until now, so this has to
  // come before `active_id_` is changed below. Artwork, box, name and id stay its own.
  if (std::optional<VXMBrushDef> a = activeBrush()) {
    b.spacing = a->spacing;
    b.scale = a->scale;
    b.follow = a->follow;
    b.space_type = a->space_type;
    b.count = a->count;
    b.adjust_fit = a->adjust_fit;
    b.fade_start = a->fade_start;
    b.fade_end = a->fade_end;
    b.rot_style = a->rot_style;
    b.rot_step = a->rot_step;
    b.rot_jitter = a->rot_jitter;
    b.rot_center_x = a->rot_center_x;
    b.rot_center_y = a->rot_center_y;
    b.offset_jitter = a->offset_jitter;
    b.scale_jitter = a->scale_jitter;
    b.opacity_jitter = a->opacity_jitter;
    b.size_velocity = a->size_velocity;
    b.opacity_velocity = a->opacity_velocity;
    b.spacing_velocity = a->spacing_velocity;
    b.seed = a->seed;
    // A cycle mode needs at least two stamps to choose from; otherwise it is "all", whatever the
    // active brush uses.
    b.cycle = b.markups.size() >= 2 ? a->cycle : "all";
  }
  // Taken before the move on the next line, which leaves b.id unspecified.
  active_id_ = b.id;
  brushes_.push_back(std::move(b));
  save();
  changed();
  pushActiveBrush();
  showPanel();
  return true;
}

// An empty id means none. Observers hear of it only when the id really changes, and the engine is
// not told; a caller that wants that follows with pushActiveBrush(), as toggleActive() does.
void VXMBrushesStore::setActiveId(std::optional<std::string> id) {
  if (id && id->empty()) id.reset();
  if (active_id_ == id) return;
  active_id_ = std::move(id);
  changed();
}

void VXMBrushesStore::toggleActive(const std::string& id) {
  setActiveId(active_id_ == id ? std::nullopt : std::optional<std::string>(id));
  pushActiveBrush();
}

// The brush is copied when this is called, not when the task runs, so several quick edits reach
// the engine in order, each with its own values. With no active brush the engine is sent none.
void VXMBrushesStore::pushActiveBrush() {
  if (!engine()) return;
  // The token expires with the store, so a task still in the queue returns before it touches
  // `this`.
  std::weak_ptr<bool> alive = alive_;
  platform::MainQueue::shared().post([this, alive, brush = activeBrush()] {
    if (alive.expired()) return;
    if (std::shared_ptr<VXMEditorEngine> e = engine())
      e->js_set_active_brush_a(brush, [](VXMResult<void> r) { brushes_store_log_failure("set active brush", r); });
  });
}

// A selection wins over the active brush: artwork is defined from it if there is one, otherwise
// the active brush is duplicated, and with neither the user is told why nothing happened.
void VXMBrushesStore::newBrush() {
  if (hasSelection()) return defineBrushFromSelection();
  if (std::optional<VXMBrushDef> a = activeBrush()) return duplicateAsNewBrush(*a);
  alert(VXMBrushAlert::nothingToSave);
}

void VXMBrushesStore::defineBrushFromSelection() {
  if (!engine()) return vxmShowDefineBrushAlert(host_.alert, false);
  // Read now because the selection may have changed by the time the engine answers. It decides
  // whether a failure is shown as "cannot become a brush" or as "select something".
  const bool selected = hasSelection();
  std::weak_ptr<bool> alive = alive_;
  platform::MainQueue::shared().post([this, alive, selected] {
    if (alive.expired()) return;
    std::shared_ptr<VXMEditorEngine> e = engine();
    if (!e) return vxmShowDefineBrushAlert(host_.alert, selected);
    // The reply may arrive after the store is gone, so the token is tested again. A failed call
    // and a plain false are treated alike.
    e->js_define_brush_a([this, alive, selected](VXMResult<bool> r) {
      if (alive.expired()) return;
      if (!r.ok() || !r.value()) vxmShowDefineBrushAlert(host_.alert, selected);
    });
  });
}

// `source` is not read after the push_back, which may move the list's storage, so a reference into
// the list would do as well.
void VXMBrushesStore::duplicateAsNewBrush(const VXMBrushDef& source) {
  VXMBrushDef copy = source;
  copy.id = vxmFreshUUID();
  copy.preset = false;
  copy.name = uniqueName(source.name + " copy");
  // Definitions found in the document are cached under the source's id, where the copy with its
  // new id would not find them, so they are written into the copy.
  if (source.defs.empty())
    if (auto it = defs_cache_.find(source.id); it != defs_cache_.end()) copy.defs = it->second;
  active_id_ = copy.id;
  brushes_.push_back(std::move(copy));
  save();
  changed();
  pushActiveBrush();
  showPanel();
}

// Returns the name itself when free, otherwise the first free number from 2: duplicating "Dot"
// gives "Dot copy", then "Dot copy 2", then "Dot copy 3".
std::string VXMBrushesStore::uniqueName(const std::string& name) const {
  auto taken = [this](const std::string& n) {
    return std::any_of(brushes_.begin(), brushes_.end(), [&](const VXMBrushDef& e) { return e.name == n; });
  };
  if (!taken(name)) return name;
  for (int n = 2;; ++n)
    if (!taken(name + " " + std::to_string(n))) return name + " " + std::to_string(n);
}

void VXMBrushesStore::deleteBrush(const std::string& id) {
  const VXMBrushDef* b = brush(id);
  // Presets cannot be deleted. `b` serves for this check alone, as the erase below invalidates it.
  if (!b || b->preset) return;
  std::erase_if(brushes_, [&](const VXMBrushDef& e) { return e.id == id; });
  thumb_cache_.erase(id);
  defs_cache_.erase(id);
  // The id is cleared before the push, so the engine is told that no brush is active.
  if (active_id_ == id) {
    active_id_.reset();
    pushActiveBrush();
  }
  save();
  changed();
}

// The selection is checked before the brush, so with both missing the user is asked to select
// something first. A missing hasDocument callback counts as no document.
void VXMBrushesStore::applyBrushToSelection() {
  if (!(host_.hasDocument && host_.hasDocument()) || !hasSelection()) return alert(VXMBrushAlert::applyNothingSelected);
  if (!activeBrush()) return alert(VXMBrushAlert::applyNoBrush);
  applyActiveBrush();
}

// Applies silently or not at all when engine or brush is missing; applyBrushToSelection() is where
// the user gets told. Only the engine's own refusal raises an alert here.
void VXMBrushesStore::applyActiveBrush() {
  std::optional<VXMBrushDef> brush = activeBrush();
  if (!engine() || !brush) return;
  std::weak_ptr<bool> alive = alive_;
  platform::MainQueue::shared().post([this, alive, brush = std::move(*brush)] {
    if (alive.expired()) return;
    std::shared_ptr<VXMEditorEngine> e = engine();
    if (!e) return;
    e->js_apply_brush_to_selection_a(brush, [this, alive](VXMResult<bool> r) {
      if (alive.expired()) return;
      if (!r.ok() || !r.value()) alert(VXMBrushAlert::applyRefused);
    });
  });
}

// A failure here is logged and not shown to the user.
void VXMBrushesStore::removeBrushFromSelection() {
  if (!engine()) return;
  std::weak_ptr<bool> alive = alive_;
  platform::MainQueue::shared().post([this, alive] {
    if (alive.expired()) return;
    if (std::shared_ptr<VXMEditorEngine> e = engine())
      e->js_remove_brush_from_selection_a([](VXMResult<bool> r) { brushes_store_log_failure("remove brush", r); });
  });
}

// Sends the brush as it stands now, so the setters call it after their change. It does nothing
// without a known brush, an engine and a selection.
void VXMBrushesStore::restampSelection(const std::string& id) {
  const VXMBrushDef* b = brush(id);
  if (!b || !engine() || !hasSelection()) return;
  std::weak_ptr<bool> alive = alive_;
  platform::MainQueue::shared().post([this, alive, copy = *b] {
    if (alive.expired()) return;
    if (std::shared_ptr<VXMEditorEngine> e = engine())
      e->js_update_brush_on_selection_a(copy, [](VXMResult<bool> r) { brushes_store_log_failure("re-stamp", r); });
  });
}

// `set` writes the field. NaN and infinity are refused because JSON cannot represent them, so they
// would be lost in the stored data. Unlike updateText(), this does not re-stamp the selection.
void VXMBrushesStore::updateNumber(const std::string& id, double value,
                                   const std::function<void(VXMBrushDef&, double)>& set) {
  VXMBrushDef* b = find(id);
  if (!b || !std::isfinite(value)) return;
  set(*b, value);
  save();
  changed();
  if (active_id_ == id) pushActiveBrush();
}

// An unknown id changes nothing, and restampSelection() ignores it too.
void VXMBrushesStore::updateText(const std::string& id, const std::string& value,
                                 const std::function<void(VXMBrushDef&, const std::string&)>& set) {
  if (VXMBrushDef* b = find(id)) {
    set(*b, value);
    save();
    changed();
    if (active_id_ == id) pushActiveBrush();
  }
  restampSelection(id);
}

void VXMBrushesStore::updateFollow(const std::string& id, bool value) {
  if (VXMBrushDef* b = find(id)) {
    b->follow = value;
    save();
    changed();
    if (active_id_ == id) pushActiveBrush();
  }
  restampSelection(id);
}

// Returns to the defaults of a plain brush, not to a preset's built-in values, and keeps spacing,
// scale, follow, seed and artwork. The built-in "Scatter" loses its offset jitter of 6 and scale
// jitter of 35 but keeps spacing 14 and seed 7; as it now differs from the built-in, save() stores
// it.
void VXMBrushesStore::resetToPlain(const std::string& id) {
  if (VXMBrushDef* b = find(id)) {
    const VXMBrushDef plain;
    b->space_type = plain.space_type;
    b->count = plain.count;
    b->adjust_fit = plain.adjust_fit;
    b->cycle = plain.cycle;
    b->fade_start = plain.fade_start;
    b->fade_end = plain.fade_end;
    b->rot_style = plain.rot_style;
    b->rot_step = plain.rot_step;
    b->rot_jitter = plain.rot_jitter;
    b->rot_center_x = plain.rot_center_x;
    b->rot_center_y = plain.rot_center_y;
    b->offset_jitter = b->scale_jitter = b->opacity_jitter = 0;
    b->size_velocity = b->opacity_velocity = b->spacing_velocity = 0;
    save();
    changed();
    if (active_id_ == id) pushActiveBrush();
  }
  restampSelection(id);
}

int64_t VXMBrushesStore::randomSeed() {
  // Uniform over 0 ... 1,999,999,999 by rejection, then one more.
  constexpr uint32_t kRange = 2000000000u;
  // The remainder is 294,967,295, so the limit is 4,000,000,000, exactly two full ranges. Larger
  // draws are repeated, as they would make the low seeds more likely.
  constexpr uint32_t kLimit = 0xFFFFFFFFu - (0xFFFFFFFFu % kRange);
  for (;;) {
    uint32_t v = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&v), sizeof v) != 1) v = uint32_t(std::rand());
    // For example, a draw of 2,000,000,005 leaves 5 and returns 6; the result is never 0.
    if (v < kLimit) return int64_t(v % kRange) + 1;
  }
}

void VXMBrushesStore::reseed(const std::string& id) {
  if (VXMBrushDef* b = find(id)) {
    b->seed = randomSeed();
    save();
    changed();
    if (active_id_ == id) pushActiveBrush();
  }
  restampSelection(id);
}

void VXMBrushesStore::showPanel() {
  if (host_.showPanel) host_.showPanel();
}

void VXMBrushesStore::hidePanel() {
  if (host_.hidePanel) host_.hidePanel();
}

bool VXMBrushesStore::panelVisible() const { return host_.panelVisible && host_.panelVisible(); }

// True means the action name is one of these, not that the command succeeded: refusals go to
// alerts, and the engine answers later.
bool VXMBrushesStore::performAction(const std::string& action) {
  if (action == "x_new_brush") {
    newBrush();
  } else if (action == "x_define_brush") {
    defineBrushFromSelection();
  } else if (action == "x_apply_brush_to_selection") {
    applyBrushToSelection();
  } else if (action == "x_toggle_brushes_palette") {
    // Without a panelVisible callback the panel counts as hidden, so this asks for it to be shown.
    panelVisible() ? hidePanel() : showPanel();
  } else {
    return false;
  }
  return true;
}

std::string VXMBrushesStore::thumbnailSVG(const VXMBrushDef& b, const std::string& defs) {
  // A margin around the box, a tenth of the longer side plus 0.5. A 10 by 10 box at 0,0 gets 1.5,
  // so the view starts at -1.5,-1.5 and is 13 by 13.
  const double p = std::max(b.w, b.h) * 0.1 + 0.5;
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox=")";
  svg += vxmShortestDecimal(b.x - p) + " " + vxmShortestDecimal(b.y - p) + " " + vxmShortestDecimal(b.w + 2 * p) + " " +
         vxmShortestDecimal(b.h + 2 * p) + R"(" width="64" height="64">)";
  if (!defs.empty()) svg += "<defs>" + defs + "</defs>";
  svg += b.markup;
  svg += "</svg>";
  return svg;
}

// The image depends on artwork, box and definitions, not on stamping settings, so one cached per
// id survives edits to those settings.
VXMThumbRef VXMBrushesStore::thumbnail(const VXMBrushDef& b) {
  if (auto it = thumb_cache_.find(b.id); it != thumb_cache_.end()) return it->second;
  // Written as a negated test so that NaN is refused along with zero and negative sizes.
  if (!(b.w > 0) || !(b.h > 0)) return nullptr;
  VXMThumbRef image = vxmRenderSVGThumbnail(thumbnailSVG(b, defsMarkup(b)), 64);
  // A failed rendering is not cached, so the next request tries again.
  if (!image) return nullptr;
  thumb_cache_[b.id] = image;
  return image;
}

// A text search, not a parse: it finds url(#a) and attributes whose value starts with #. A colour
// such as fill="#000000" matches as well, so true means a reference is possible and a lookup worth
// making.
bool VXMBrushesStore::referencesDocumentIDs(const std::string& markup) {
  return markup.find("url(#") != std::string::npos || markup.find("=\"#") != std::string::npos ||
         markup.find("='#") != std::string::npos;
}

// Looks in the brush itself, then in the cache, then asks the host about the open document.
std::string VXMBrushesStore::defsMarkup(const VXMBrushDef& b) {
  if (!b.defs.empty()) return b.defs;
  if (auto it = defs_cache_.find(b.id); it != defs_cache_.end()) return it->second;
  if (!referencesDocumentIDs(b.markup) || !host_.documentDefs) return {};
  std::optional<std::string> found = host_.documentDefs(b.markup);
  // No answer is not cached, so the host is asked again next time; an empty answer is cached and
  // ends the asking.
  if (!found) return {};
  defs_cache_[b.id] = *found;
  if (!found->empty()) {
    std::weak_ptr<bool> alive = alive_;
    // Posted because storing notifies the observers, which should not happen in the middle of a
    // thumbnail request. The id is captured instead of a reference to the brush, which may be gone
    // by then.
    platform::MainQueue::shared().post([this, alive, defs = *found, id = b.id] {
      if (!alive.expired()) storeDefs(defs, id);
    });
  }
  return *found;
}

void VXMBrushesStore::storeDefs(const std::string& defs, const std::string& id) {
  VXMBrushDef* b = find(id);
  // The brush may have been deleted, or given definitions, since the task was posted.
  if (!b || !b->defs.empty()) return;
  b->defs = defs;
  save();
  changed();
}

int VXMBrushesStore::observe(std::function<void()> f) { return observers_.add(std::move(f)); }

void VXMBrushesStore::unobserve(int token) { observers_.remove(token); }

void VXMBrushesStore::changed() { observers_.notify(); }

// Asked anew each time, so a task that runs late uses the engine current at that moment; the
// returned shared pointer keeps it alive during the call.
std::shared_ptr<VXMEditorEngine> VXMBrushesStore::engine() const { return host_.engine ? host_.engine() : nullptr; }

bool VXMBrushesStore::hasSelection() const { return host_.hasSelection && host_.hasSelection(); }

void VXMBrushesStore::alert(VXMBrushAlert which) const { vxmShowBrushAlert(host_.alert, which); }
