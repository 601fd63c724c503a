/*
 * Keeps the Layers palette's rows in step with the drawing held by the editor engine, and carries
 * the user's actions back to it. A reload asks the engine in turn for the layer rows, mesh
 * previews, SVG text and bounds, parses the text unless parse_cache still fits, and hands
 * everything to publish, which emits changed(). An action is posted to the main queue and reaches
 * the engine through send; those started with startTask or startReloadTask are followed by a
 * reload, so rows changed in advance are replaced by what the engine reports. Answers come back
 * through callbacks, so they test a QPointer before touching this object, and refresh_gen_ lets
 * the latest reload alone publish. The engine is held weakly and locked for each use.
 */
#include "app/controller/layers_vm.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/controller/palette_models.h"
#include "engines/core/editor_engine.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"

namespace {

// A stored set: a JSON array of strings; anything else is no set.
std::set<std::string> layers_vm_read_set(platform::UserDefaults& defaults, const char* key) {
  const std::optional<std::string> stored = defaults.string(key);
  if (!stored) return {};
  // With exceptions switched off, malformed text parses to a discarded value, which is not an
  // array, so a damaged setting ends at the next test instead of throwing out of the constructor.
  const nlohmann::json list = nlohmann::json::parse(*stored, nullptr, false);
  if (!list.is_array()) return {};
  std::set<std::string> out;
  for (const nlohmann::json& item : list) {
    // One item of another type empties the whole result, including strings already collected:
    // ["a", 1] gives no names, not just "a".
    if (!item.is_string()) return {};
    out.insert(item.get<std::string>());
  }
  return out;
}

// Runs the operations one after the other, each after the one before ended;
// with stopOnFailure a failed one ends the run. `done` runs once at the end.
void layers_vm_run_in_turn(std::shared_ptr<std::vector<VXMLayersTask>> ops, size_t index, bool stopOnFailure,
                           VXMDone done) {
  // An empty list completes at once. The shared pointer in each callback keeps the operations
  // alive between engine answers.
  if (index >= ops->size()) return vxm_complete(done);
  (*ops)[index]([ops, index, stopOnFailure, done](VXMResult<void> r) {
    // The failure itself is not passed on: `done` is completed here just as after a full run.
    if (!r.ok() && stopOnFailure) return vxm_complete(done);
    layers_vm_run_in_turn(ops, index + 1, stopOnFailure, done);
  });
}

}  // namespace

VXMLayersVM::VXMLayersVM(platform::UserDefaults* defaults) : defaults_(defaults) {
  // Read straight into the members, not through the setters, so loading neither emits changed()
  // nor writes the sets back.
  expanded_ = layers_vm_read_set(this->defaults(), kExpandedKey);
  expanded_objects_ = layers_vm_read_set(this->defaults(), kExpandedObjectsKey);
}

VXMLayersVM::~VXMLayersVM() {
  if (refresh_task_) refresh_task_->cancel();
}

platform::UserDefaults& VXMLayersVM::defaults() const {
  // A null pointer given to the constructor means the standard defaults, looked up at each use.
  return defaults_ ? *defaults_ : platform::UserDefaults::standard();
}

// ---- published state ---------------------------------------------------------------

void VXMLayersVM::setSelectedIds(std::set<std::string> ids) {
  selected_ids_ = std::move(ids);
  Q_EMIT changed();
}

void VXMLayersVM::setFooterTarget(FooterTarget target) {
  footer_target_ = target;
  Q_EMIT changed();
}

void VXMLayersVM::writeSet(const char* key, const std::set<std::string>& set) {
  // A std::set is walked in ascending order, so equal sets are stored as the same text, whatever
  // order the names were added in.
  defaults().set_string(key, nlohmann::json(std::vector<std::string>(set.begin(), set.end())).dump());
}

void VXMLayersVM::setExpanded(std::set<std::string> names) {
  expanded_ = std::move(names);
  // changed() goes out before the set is stored, so a slot must read it from this object and not
  // from the defaults.
  Q_EMIT changed();
  writeSet(kExpandedKey, expanded_);
}

void VXMLayersVM::setExpandedObjects(std::set<std::string> ids) {
  expanded_objects_ = std::move(ids);
  Q_EMIT changed();
  writeSet(kExpandedObjectsKey, expanded_objects_);
}

void VXMLayersVM::setDropTargetId(std::optional<std::string> id) {
  drop_target_id_ = std::move(id);
  Q_EMIT changed();
}

void VXMLayersVM::toggleExpanded(std::string name) {
  std::set<std::string> names = expanded_;
  // erase answers how many names it removed; 0 means the layer was collapsed, so its name is
  // added. The work is done on a copy because setExpanded replaces the member, announces it and
  // stores it.
  if (!names.erase(name)) names.insert(name);
  setExpanded(std::move(names));
}

void VXMLayersVM::toggleExpandedObject(std::string id) {
  std::set<std::string> ids = expanded_objects_;
  if (!ids.erase(id)) ids.insert(id);
  setExpandedObjects(std::move(ids));
}

bool VXMLayersVM::previewsEnabled() const {
  platform::UserDefaults& d = defaults();
  // No stored value means previews are on. A stored integer counts as on unless it is 0, and a
  // value that reads as neither boolean nor integer means off.
  if (!d.contains(kShowPreviewsKey)) return true;
  if (std::optional<bool> b = d.boolean(kShowPreviewsKey)) return *b;
  if (std::optional<int64_t> n = d.integer(kShowPreviewsKey)) return *n != 0;
  return false;
}

// ---- engine and refresh --------------------------------------------------------------

void VXMLayersVM::setJs(const std::shared_ptr<VXMEditorEngine>& engine) {
  // Compared before js_ is overwritten, since afterwards the two would be the same engine by
  // definition.
  const bool same = vxmSameEngine(js_, engine);
  js_ = engine;
  if (same) return;
  if (refresh_task_) {
    refresh_task_->cancel();
    refresh_task_.reset();
  }
  // The cached revision belongs to the engine it came from. Another engine could answer the same
  // number for a different drawing, and reloadWithLayers would then show the old parse.
  parse_cache.reset();
  Q_EMIT changed();
}

void VXMLayersVM::scheduleRefresh() {
  // Each call drops the waiting refresh and starts the delay again, so a burst of changes ends in
  // one reload after the last of them.
  if (refresh_task_) refresh_task_->cancel();
  QPointer<VXMLayersVM> self(this);
  const uint64_t token = ++task_token_;
  refresh_task_ = platform::MainQueue::shared().post_after(0.15, [self, token](bool cancelled) {
    if (cancelled || !self) return;
    // The handle is cleared only by the task that still owns it. An older callback clearing it
    // would lose the handle of a newer task, which could then no longer be cancelled.
    if (self->task_token_ == token) self->refresh_task_.reset();
    self->reload();
  });
}

void VXMLayersVM::refreshNow() {
  if (refresh_task_) refresh_task_->cancel();
  QPointer<VXMLayersVM> self(this);
  const uint64_t token = ++task_token_;
  // No wait and no cancellation check: once asked for, this reload runs.
  refresh_task_ = platform::MainQueue::shared().post_after(0, [self, token](bool) {
    if (!self) return;
    if (self->task_token_ == token) self->refresh_task_.reset();
    self->reload();
  });
}

// The keys in order and the summed length of their values: previews a="xy" and b="z" give "a,b|3",
// and no previews give "|0". reloadWithLayers compares this to decide whether the parse still
// holds.
std::string VXMLayersVM::meshSignature(const VXMMeshPreviews& previews) {
  std::string keys;
  size_t lengths = 0;
  for (const auto& [key, value] : previews) {  // a std::map: keys ascending
    if (!keys.empty()) keys += ',';
    keys += key;
    lengths += value.size();
  }
  return keys + "|" + std::to_string(lengths);
}

void VXMLayersVM::publish(int64_t generation, std::vector<VXMLayer> rows, const VXMParsedLayers* parsed) {
  if (generation != refresh_gen_) return;  // a later reload has started
  // Without a parse the rows go out as the engine gave them, and thumb_defs_ is left alone.
  if (parsed) {
    for (VXMLayer& row : rows) {
      auto objects = parsed->objects.find(row.name);
      // Copied, not moved: `parsed` is the cached parse, which later reloads may publish again. A
      // layer name the parse does not hold gets no objects and an empty thumbnail.
      row.objects = objects == parsed->objects.end() ? std::vector<VXMLayerObject>() : objects->second;
      auto thumb = parsed->layer_thumbs.find(row.name);
      row.thumb = thumb == parsed->layer_thumbs.end() ? VXMLayerThumb() : thumb->second;
    }
    // Replaced together with the thumbnails, whose texts leave the definitions out and need those
    // of the same parse.
    thumb_defs_ = parsed->defs;
  }
  layers_ = std::move(rows);
  // Emitted last, after the final use of `parsed`: a slot that leads to setJs may reset the cache
  // it points into.
  Q_EMIT changed();
}

void VXMLayersVM::reload(std::function<void()> finished) {
  // `finished` may be empty, and it is run on every way out: no engine, a failed answer, this
  // object gone, or rows dropped as outdated. Callers can therefore wait for it without knowing
  // how the reload went.
  auto finish = [finished] {
    if (finished) finished();
  };
  // Counted up before the engine is looked for, so an earlier reload still under way can no longer
  // publish, even when this one ends at once.
  const int64_t generation = ++refresh_gen_;
  std::shared_ptr<VXMEditorEngine> js = js_.lock();
  if (!js) return finish();
  QPointer<VXMLayersVM> self(this);
  // Capturing `js` keeps the engine alive until its answer has been handled. If the answer is a
  // failure, the rows shown so far stay.
  js->js_get_layers_a([self, generation, js, finish](VXMResult<std::vector<VXMLayer>> r) {
    if (!self || !r.ok()) return finish();
    self->reloadWithLayers(generation, js, std::move(r).value(), finish);
  });
}

// What one reload gathers, shared by its chain of callbacks so that each can add its part without
// copying the text or the rows.
struct VXMLayersVM::Fetched {
  std::vector<VXMLayer> rows;
  VXMMeshPreviews previews;
  std::string text;
  int64_t revision = 0;
};

void VXMLayersVM::reloadWithLayers(int64_t generation, const std::shared_ptr<VXMEditorEngine>& js,
                                   std::vector<VXMLayer> rows, std::function<void()> finished) {
  // With previews off, the text, mesh previews and bounds are not asked for at all.
  if (!previewsEnabled()) {
    publish(generation, std::move(rows), nullptr);
    return finished();
  }
  // An engine that answers the revision its text was last asked at has the
  // same text: the last parse still holds.
  const int64_t revision = js->contentRevision();
  // Revision 0 never matches, so an engine answering 0 has its text fetched and compared on every
  // reload with previews on.
  if (revision != 0 && parse_cache && parse_cache->revision == revision) {
    publish(generation, std::move(rows), &parse_cache->parsed);
    return finished();
  }
  auto fetched = std::make_shared<Fetched>();
  fetched->rows = std::move(rows);
  // This is the revision read before the text is asked for. If the drawing moves on to another
  // revision meanwhile, the next reload sees a different number and fetches again.
  fetched->revision = revision;
  QPointer<VXMLayersVM> self(this);
  js->js_mesh_previews_a([self, generation, js, fetched, finished](VXMResult<VXMMeshPreviews> previews) {
    if (!self) return finished();
    // Failed mesh previews, like failed bounds further down, count as none and the parse goes on.
    // Without the SVG text there is nothing to parse, so the bare rows are published.
    if (previews.ok()) fetched->previews = std::move(previews).value();
    js->js_get_svg_string_a([self, generation, js, fetched, finished](VXMResult<VXMOptString> text) {
      if (!self) return finished();
      if (!text.ok() || !text.value() || text.value()->empty()) {
        self->publish(generation, std::move(fetched->rows), nullptr);
        return finished();
      }
      // Stripped before length and hash are taken: parse expects stripped text, and the cache then
      // compares the same form each time.
      fetched->text = stripDataPayloads(std::move(*std::move(text).value()));
      js->js_layer_bboxes_a([self, generation, fetched, finished](VXMResult<VXMLayerBounds> bounds) {
        if (!self) return finished();
        const VXMLayerBounds boxes = bounds.ok() ? std::move(bounds).value() : VXMLayerBounds();
        const std::string sig = meshSignature(fetched->previews);
        // Length and hash have to be taken here, because the text is moved into parse below.
        const size_t length = fetched->text.size();
        const size_t hash = std::hash<std::string>{}(fetched->text);
        // The text can be the same under a new revision. The parse is then kept, and only its
        // revision is brought up to date, so that the next reload can skip fetching.
        if (!self->parse_cache || self->parse_cache->length != length || self->parse_cache->hash != hash ||
            self->parse_cache->meshSig != sig) {
          ++self->parses_;
          self->parse_cache = VXMLayersParseCache{length, hash, sig, parse(std::move(fetched->text), boxes, fetched->previews),
                                                  fetched->revision};
        } else {
          self->parse_cache->revision = fetched->revision;
        }
        self->publish(generation, std::move(fetched->rows), &self->parse_cache->parsed);
        finished();
      });
    });
  });
}

void VXMLayersVM::runThenRefresh(VXMLayersTask op) {
  QPointer<VXMLayersVM> self(this);
  // The result is ignored on purpose of the refresh: after a failed operation too, rows changed in
  // advance have to return to the engine's state.
  op([self](VXMResult<void>) {
    if (self) self->refreshNow();
  });
}

void VXMLayersVM::runThenReload(VXMLayersTask op, const std::string& oldName, const std::string& newName,
                                std::function<void()> finished) {
  QPointer<VXMLayersVM> self(this);
  op([self, oldName, newName, finished](VXMResult<void>) {
    if (!self) {
      if (finished) finished();
      return;
    }
    // The reload below takes the place of a refresh still waiting.
    if (self->refresh_task_) {
      self->refresh_task_->cancel();
      self->refresh_task_.reset();
    }
    self->reload([self, oldName, newName, finished] {
      // Moves the expanded state along with a renamed layer. The test runs on the reloaded rows:
      // while the old name is still listed, as after a refused rename or a reload that brought no
      // rows, nothing moves.
      if (self && oldName != newName && self->expanded_.count(oldName)) {
        auto named = [&](const std::string& n) {
          return std::any_of(self->layers_.begin(), self->layers_.end(), [&](const VXMLayer& l) { return l.name == n; });
        };
        if (named(newName) && !named(oldName)) {
          std::set<std::string> names = self->expanded_;
          names.erase(oldName);
          // Given a copy, since `names` is used again. With "Sky" renamed to "Sea", the expanded
          // names go from {Rocks, Sky} through {Rocks} to {Rocks, Sea}, and each step is announced
          // and stored.
          self->setExpanded(names);
          names.insert(newName);
          self->setExpanded(std::move(names));
        }
      }
      if (finished) finished();
    });
  });
}

void VXMLayersVM::startTask(VXMLayersTask op) {
  QPointer<VXMLayersVM> self(this);
  // Posted, so the calling action finishes first and its own change to the rows is announced
  // before the engine is asked. If this object is gone by then, the operation is dropped.
  platform::MainQueue::shared().post([self, op = std::move(op)] {
    if (self) self->runThenRefresh(op);
  });
}

void VXMLayersVM::startReloadTask(VXMLayersTask op, const std::string& oldName, const std::string& newName) {
  QPointer<VXMLayersVM> self(this);
  platform::MainQueue::shared().post([self, op = std::move(op), oldName, newName] {
    if (self) self->runThenReload(op, oldName, newName);
  });
}

void VXMLayersVM::send(const std::function<void(VXMEditorEngine&, VXMDone)>& operation, VXMDone done) {
  std::shared_ptr<VXMEditorEngine> js = js_.lock();
  // Without an engine `done` is still completed, so a run of operations goes on and the refresh
  // after it is reached.
  if (!js) return vxm_complete(done);
  operation(*js, std::move(done));
}

// ---- layer queries ---------------------------------------------------------------------

const VXMLayer* VXMLayersVM::currentLayer() const {
  for (const VXMLayer& l : layers_)
    if (l.current) return &l;
  return nullptr;
}

bool VXMLayersVM::canMergeDown() const {
  const VXMLayer* current = currentLayer();
  // The last row has no layer after it to merge into. With "A, B, C", A and B can merge down and C
  // cannot; without a current layer the answer is no.
  return current && layers_.size() >= 2 && current->name != layers_.back().name;
}

bool VXMLayersVM::anyLayerVisible() const {
  // With no layers this and the two queries below all answer false.
  return std::any_of(layers_.begin(), layers_.end(), [](const VXMLayer& l) { return l.visible; });
}

bool VXMLayersVM::anyLayerUnlocked() const {
  return std::any_of(layers_.begin(), layers_.end(), [](const VXMLayer& l) { return !l.locked; });
}

bool VXMLayersVM::anyLayerLocked() const {
  return std::any_of(layers_.begin(), layers_.end(), [](const VXMLayer& l) { return l.locked; });
}

// ---- layer actions -----------------------------------------------------------------------

void VXMLayersVM::selectLayerContents(std::string name, bool extend) {
  setFooterTarget(FooterTarget::layer);
  // Replacing the selection needs just the layer's name and works without object rows. Extending
  // it needs the ids from those rows.
  if (!extend) {
    return startTask([this, name](VXMDone done) {
      send([name](VXMEditorEngine& js, VXMDone d) { js.js_layer_select_all_a(name, std::move(d)); }, std::move(done));
    });
  }
  auto layer = std::find_if(layers_.begin(), layers_.end(), [&](const VXMLayer& l) { return l.name == name; });
  // The footer target has already changed by now, even if the layer is unknown or has no rows and
  // nothing gets selected.
  if (layer == layers_.end() || layer->objects.empty()) return;
  VXMStrings ids;
  // Only the layer's top rows are listed; a group stands for its contents by its own id.
  for (const VXMLayerObject& row : layer->objects) ids.push_back(row.id);
  startTask([this, ids](VXMDone done) {
    send([ids](VXMEditorEngine& js, VXMDone d) { js.js_select_element_ids_a(ids, true, std::move(d)); }, std::move(done));
  });
}

void VXMLayersVM::makeCurrentLayer(std::string name) {
  setFooterTarget(FooterTarget::layer);
  startTask([this, name](VXMDone done) {
    send([name](VXMEditorEngine& js, VXMDone d) { js.js_layer_select_a(name, std::move(d)); }, std::move(done));
  });
}

void VXMLayersVM::setLayerRow(size_t index, VXMLayer row) {
  // The index is not checked, so it must come from the current layers_. Each call emits changed().
  layers_[index] = std::move(row);
  Q_EMIT changed();
}

void VXMLayersVM::setLayerVisible(std::string name, bool visible) {
  for (size_t i = 0; i < layers_.size(); ++i) {
    if (layers_[i].name != name) continue;
    VXMLayer row = layers_[i];
    row.visible = visible;
    // Shown at once, before the engine has answered; the refresh after the task brings the
    // engine's own state.
    setLayerRow(i, std::move(row));
    break;
  }
  startTask([this, name, visible](VXMDone done) {
    send([name, visible](VXMEditorEngine& js, VXMDone d) { js.js_layer_set_visible_a(name, visible, std::move(d)); },
         std::move(done));
  });
}

void VXMLayersVM::newLayer() {
  setFooterTarget(FooterTarget::layer);
  startTask([this](VXMDone done) {
    send([](VXMEditorEngine& js, VXMDone d) { js.js_layer_create_a("", std::move(d)); }, std::move(done));
  });
}

std::string VXMLayersVM::copyName(const std::string& name) const {
  std::set<std::string> names;
  for (const VXMLayer& l : layers_) names.insert(l.name);
  std::string candidate = name + " copy";
  // Counts up until a name is free: with "Sky copy" and "Sky copy 2" taken, "Sky" gives "Sky copy
  // 3". The set of names is finite, so the loop ends.
  for (int k = 2; names.count(candidate); ++k) candidate = name + " copy " + std::to_string(k);
  return candidate;
}

void VXMLayersVM::duplicateCurrentLayer() {
  const VXMLayer* current = currentLayer();
  if (!current) return;
  // Copied out because `current` points into layers_, which a reload may replace before the posted
  // task runs.
  const std::string name = current->name, copy = copyName(name);
  startTask([this, name, copy](VXMDone done) { cloneLayer(name, copy, std::move(done)); });
}

void VXMLayersVM::setAllLayersVisible(bool visible) {
  std::vector<std::string> names;
  for (size_t i = 0; i < layers_.size(); ++i) {
    names.push_back(layers_[i].name);
    VXMLayer row = layers_[i];
    row.visible = visible;
    setLayerRow(i, std::move(row));
  }
  startTask([this, names, visible](VXMDone done) {
    auto ops = std::make_shared<std::vector<VXMLayersTask>>();
    for (const std::string& name : names)
      ops->push_back([this, name, visible](VXMDone d) {
        send([name, visible](VXMEditorEngine& js, VXMDone dd) { js.js_layer_set_visible_a(name, visible, std::move(dd)); },
             std::move(d));
      });
    // One layer at a time, ending at the first failure: if the second of three fails, the third is
    // not asked. The refresh still follows and corrects rows already shown as changed.
    layers_vm_run_in_turn(ops, 0, true, std::move(done));
  });
}

void VXMLayersVM::setAllLayersLocked(bool locked) {
  std::vector<std::string> names;
  // Unlike visibility, the rows are not changed in advance, so the locks show once the refresh has
  // run.
  for (const VXMLayer& l : layers_) names.push_back(l.name);
  startTask([this, names, locked](VXMDone done) {
    auto ops = std::make_shared<std::vector<VXMLayersTask>>();
    for (const std::string& name : names)
      ops->push_back([this, name, locked](VXMDone d) { setLayerLocked(name, locked, std::move(d)); });
    layers_vm_run_in_turn(ops, 0, true, std::move(done));
  });
}

void VXMLayersVM::setLayerLocked(const std::string& name, bool locked, VXMDone done) {
  // This and the operations with a `done` below merely pass the request on. No refresh comes from
  // them; the task they run in provides it, as startTask does for setAllLayersLocked.
  send([name, locked](VXMEditorEngine& js, VXMDone d) { js.js_layer_set_locked_a(name, locked, std::move(d)); },
       std::move(done));
}

void VXMLayersVM::cloneLayer(const std::string& name, const std::string& copyName, VXMDone done) {
  send([name, copyName](VXMEditorEngine& js, VXMDone d) { js.js_layer_clone_a(name, copyName, std::move(d)); },
       std::move(done));
}

void VXMLayersVM::deleteLayer(const std::string& name, VXMDone done) {
  send([name](VXMEditorEngine& js, VXMDone d) { js.js_layer_delete_a(name, std::move(d)); }, std::move(done));
}

void VXMLayersVM::moveLayer(const std::string& name, int64_t places, VXMDone done) {
  send([name, places](VXMEditorEngine& js, VXMDone d) { js.js_layer_move_a(name, places, std::move(d)); },
       std::move(done));
}

void VXMLayersVM::applyLayerOptions(const std::string& name, const std::string& newName, const std::string& hex,
                                    bool visible, bool locked, VXMDone done) {
  // Captured by value because the parameters are references, while the engine may answer after the
  // caller's strings are gone.
  send([=](VXMEditorEngine& js, VXMDone d) {
    js.js_layer_set_options_a(name, newName, hex, visible, locked, std::move(d));
  }, std::move(done));
}

void VXMLayersVM::mergeDown(const std::string& name, VXMDone done) {
  send([name](VXMEditorEngine& js, VXMDone d) { js.js_layer_merge_down_a(name, std::move(d)); }, std::move(done));
}

void VXMLayersVM::mergeAll(VXMDone done) {
  send([](VXMEditorEngine& js, VXMDone d) { js.js_layer_merge_all_a(std::move(d)); }, std::move(done));
}

void VXMLayersVM::reverseLayers(VXMDone done) {
  send([](VXMEditorEngine& js, VXMDone d) { js.js_layers_reverse_a(std::move(d)); }, std::move(done));
}

// ---- object actions --------------------------------------------------------------------------

std::vector<std::string> VXMLayersVM::rowIds(const VXMLayerObject& row) {
  std::vector<std::string> ids{row.id};
  // The paired element goes with the row, so hiding or locking reaches both.
  if (row.pair_id) ids.push_back(*row.pair_id);
  return ids;
}

bool VXMLayersVM::rowIsSelected(const VXMLayerObject& row) const {
  for (const std::string& id : row.allIds())
    if (selected_ids_.count(id)) return true;
  return false;
}

void VXMLayersVM::selectObject(std::string id, bool extend) {
  setFooterTarget(FooterTarget::object);
  startTask([this, id, extend](VXMDone done) {
    send([id, extend](VXMEditorEngine& js, VXMDone d) { js.js_select_element_ids_a({id}, extend, std::move(d)); },
         std::move(done));
  });
}

void VXMLayersVM::setObjectVisible(const VXMLayerObject& row, bool visible) {
  // The row may live in the rows replaced below: everything is read first.
  const bool deselect = !visible && rowIsSelected(row);
  const std::vector<std::string> ids = rowIds(row);
  const std::string id = row.id;
  for (size_t i = 0; i < layers_.size(); ++i) {
    VXMLayer layer = layers_[i];
    // Marked on a copy of the layer. The layer's own hiding is passed as the inherited flag for
    // its top rows, which are hidden by it whatever their own state.
    const bool found = markVisibility(layer.objects, id, visible, !layer.visible);
    // Layers searched before the right one are put back too, so changed() can be emitted several
    // times for one click.
    setLayerRow(i, std::move(layer));
    if (found) break;
  }
  deselectThen(deselect, [this, ids, visible](VXMDone d) {
    send([ids, visible](VXMEditorEngine& js, VXMDone dd) { js.js_element_set_visible_a(ids, visible, std::move(dd)); },
         std::move(d));
  });
}

void VXMLayersVM::setObjectLocked(const VXMLayerObject& row, bool locked) {
  // Read now, as are the ids, because the reference may no longer hold when the posted task runs.
  const bool deselect = locked && rowIsSelected(row);
  const std::vector<std::string> ids = rowIds(row);
  deselectThen(deselect, [this, ids, locked](VXMDone d) {
    send([ids, locked](VXMEditorEngine& js, VXMDone dd) { js.js_element_set_locked_a(ids, locked, std::move(dd)); },
         std::move(d));
  });
}

void VXMLayersVM::deselectThen(bool deselect, VXMLayersTask op) {
  startTask([this, deselect, op](VXMDone done) {
    if (!deselect) return op(std::move(done));
    // Clears the whole selection, not just this row, and has to succeed before `op` runs; with
    // `deselect` false the selection is left as it is.
    send([](VXMEditorEngine& js, VXMDone d) { js.js_deselect_all_a(std::move(d)); },
         [op, done](VXMResult<void> r) {
           if (!r.ok()) return vxm_complete(done);  // nothing hidden or locked stays selected
           op(done);
         });
  });
}

void VXMLayersVM::moveSelection(bool up) {
  // The palette's copy of the selection only decides whether to ask; the move names no ids and
  // works on the engine's own selection.
  if (selected_ids_.empty()) return;
  startTask([this, up](VXMDone done) {
    send([up](VXMEditorEngine& js, VXMDone d) {
      if (up)
        js.js_move_up_a(std::move(d));
      else
        js.js_move_down_a(std::move(d));
    }, std::move(done));
  });
}

bool VXMLayersVM::canDrop(const std::string& dragged, const std::string& onto) const {
  if (dragged.empty() || dragged == onto) return false;
  for (const VXMLayer& layer : layers_)
    if (siblingIds(dragged, onto, layer.objects)) return true;
  return false;
}

std::optional<bool> VXMLayersVM::dropIsAbove(const std::string& dragged, const std::string& onto) const {
  if (dragged.empty() || dragged == onto) return std::nullopt;
  for (const VXMLayer& layer : layers_) {
    const std::optional<std::vector<std::string>> ids = siblingIds(dragged, onto, layer.objects);
    if (!ids) continue;
    const auto d = std::find(ids->begin(), ids->end(), dragged) - ids->begin();
    const auto t = std::find(ids->begin(), ids->end(), onto) - ids->begin();
    // Lists run top-most first, so a smaller index is higher. In a, b, c, dragging c onto a gives
    // true (0 < 2) and dragging a onto c gives false. Rows that are not siblings give no answer.
    return t < d;
  }
  return std::nullopt;
}

void VXMLayersVM::drop(std::string dragged, std::string onto) {
  // Text dropped from anywhere ends here: only a sibling of the row changes anything.
  if (!canDrop(dragged, onto)) return;
  std::optional<std::vector<std::string>> ids;
  for (const VXMLayer& layer : layers_)
    if ((ids = siblingIds(dragged, onto, layer.objects))) break;
  const auto d = std::find(ids->begin(), ids->end(), dragged) - ids->begin();
  const auto t = std::find(ids->begin(), ids->end(), onto) - ids->begin();
  // The distance to the target's place: in a, b, c, d, dropping d onto b gives d = 3 and t = 1, so
  // two steps "Up".
  const int64_t steps = d > t ? d - t : t - d;
  // The engine's word for a move toward the front is "Up" (exactly); every
  // other word moves toward the back.
  const std::string direction = t < d ? "Up" : "Down";
  QPointer<VXMLayersVM> self(this);
  // Posted directly and not through startTask, because this chain has several steps and asks for
  // its own refresh at the end.
  platform::MainQueue::shared().post([self, dragged, direction, steps] {
    if (!self) return;
    auto select = [self, dragged](VXMDone d) {
      if (!self) return vxm_complete(d);
      self->send([dragged](VXMEditorEngine& js, VXMDone dd) { js.js_select_element_ids_a({dragged}, false, std::move(dd)); },
                 std::move(d));
    };
    auto finish = [self] {
      if (self) self->refreshNow();
    };
    std::shared_ptr<VXMEditorEngine> js = self->js_.lock();
    // js_reorder_a takes no id, so the dragged element must be selected before it. It is selected
    // again afterwards, then the rows are refreshed; a failure in one step does not stop the next.
    auto fallback = [self, select, finish, direction, steps] {
      select([self, select, finish, direction, steps](VXMResult<void>) {
        if (!self) return;
        self->send([direction, steps](VXMEditorEngine& e, VXMDone d) { e.js_reorder_a(direction, steps, std::move(d)); },
                   [select, finish](VXMResult<void>) { select([finish](VXMResult<void>) { finish(); }); });
      });
    };
    // Without an engine each send in the fallback completes at once, so the refresh is still asked
    // for.
    if (!js) return fallback();
    // The direct way names the element and needs no selection first. Only an answer of true counts
    // as moved; false or a failure leads to the fallback.
    js->js_reorder_element_a(dragged, direction, steps, [self, select, finish, fallback](VXMResult<bool> moved) {
      if (!self) return;
      if (moved.ok() && moved.value()) return select([finish](VXMResult<void>) { finish(); });
      fallback();
    });
  });
}
