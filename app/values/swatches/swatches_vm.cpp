/*
 * Keeps the colour swatches of the document open in the engine, edits them in memory and passes
 * edits and applied colours to the engine without blocking. A load starts in reload, is posted to
 * runLoad, and then either reads the inks of a PDF or takes the library road that ends in
 * finishLoad; load_gen lets a newer load or engine make an older one stop. An edit changes
 * swatches_, tells the observers and marks the list unsaved, and a later main-queue task saves it.
 * Library and tomb writes go through one queue, where the next starts after the one before has
 * answered. Callbacks hold the model and the engine weakly and test both kinds of lifetime before
 * they touch state.
 */
#include "app/values/swatches/swatches_vm.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/values/colour/colour_values.h"
#include "engines/core/editor_engine.h"
#include "engines/core/text_edit_state.h"
#include "engines/core/tool.h"
#include "platform/core/main_queue.h"

namespace {

// The feature only the PDF engine supports: the tool of ordinal 40.
constexpr vxm_tool kSwatchesPdfFeature = static_cast<vxm_tool>(40);

// A NaN fails both comparisons and comes back unchanged, so the tint code tests for it before
// calling.
double swatchesClamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

std::string swatchesTrimBlanks(const std::string& text) {
  // Text made of blanks alone gives an empty string: for two blanks, from stops at 2, to stays 2,
  // and substr(2, 0) is valid because the position equals the size.
  size_t from = 0, to = text.size();
  while (from < to && (text[from] == ' ' || text[from] == '\t')) ++from;
  while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t')) --to;
  return text.substr(from, to - from);
}

const char* swatchesSide(SVGPanelEnumColorType target) {
  return target == SVGPanelEnumColorType::stroke ? "stroke" : "fill";
}

void swatchesPost(std::function<void()> task) { platform::MainQueue::shared().post(std::move(task)); }

// `task` in a later main-queue turn, on the engine while both it and the
// model (`alive`) still live.
void swatchesLater(std::weak_ptr<VXMEditorEngine> weak, std::weak_ptr<bool> alive,
                   std::function<void(VXMEditorEngine& engine)> task) {
  // The queued task holds the engine weakly, so waiting in the queue doesn't prolong its life; the
  // lock taken inside keeps it alive while the task runs.
  swatchesPost([weak, alive, task = std::move(task)] {
    std::shared_ptr<VXMEditorEngine> e = weak.lock();
    if (alive.expired() || !e) return;
    task(*e);
  });
}

// Engine calls one after another, each once the one before has answered:
// `call(engine, i, next)` for each i below `count`; then, or as soon as the
// engine has gone, `done`. Nothing more once `alive` has expired.
void swatchesInTurn(std::weak_ptr<bool> alive, std::weak_ptr<VXMEditorEngine> weak, size_t count,
                    std::function<void(VXMEditorEngine& engine, size_t i, VXMDone next)> call,
                    std::function<void()> done) {
  // The function lives on the heap and captures its own pointer, because the call that starts the
  // sequence returns before the engine has answered.
  auto step = std::make_shared<std::function<void(size_t)>>();
  *step = [alive, weak, count, call, done, step](size_t i) {
    std::shared_ptr<VXMEditorEngine> e = weak.lock();
    if (alive.expired()) return;
    // With a count of 2 the calls run for 0 and 1, and step 2 runs done. A count of 0 runs done at
    // once.
    if (!e || i >= count) {
      done();
      *step = nullptr;  // ends the cycle through the capture
      // The reset above destroys the closure that is running, so nothing it captured may be used
      // after it.
      return;
    }
    // The answer holds the function weakly, since the closure's own capture already keeps it alive
    // between calls. The lock in the answer keeps the function object in place while the next step
    // runs, even if that step resets it.
    std::weak_ptr<std::function<void(size_t)>> again = step;
    call(*e, i, [again, i](VXMResult<void>) {
      if (auto s = again.lock(); s && *s) (*s)(i + 1);
    });
  };
  (*step)(0);
}

// The four CMYK percentages derived from a hex.
VXMSwatchesVM::CMYK swatchesCMYKOfHex(const std::string& hex) {
  const VXMColorValue rgb = rgbFromHex(hex);
  const VXMCMYK f = cmykFromRGB(rgb.r, rgb.g, rgb.b);
  // Swatches store CMYK as 0 to 100, while the converters work in fractions: 0.25 becomes 25 here,
  // and pdfColorRequest divides by 100 again.
  return {f.c * 100, f.m * 100, f.y * 100, f.k * 100};
}

}  // namespace

// Compares ownership, not addresses, so the answer stays right after the held engine has gone: a
// new engine can't be mistaken for it. Two empty pointers count as the same, but an expired one
// differs from an empty one.
bool vxmSameEngine(const std::weak_ptr<VXMEditorEngine>& held, const std::shared_ptr<VXMEditorEngine>& engine) {
  return !held.owner_before(engine) && !engine.owner_before(held);
}

// What one load carries from await to await.
struct VXMSwatchesVM::Load {
  // The value of load_gen when this load was asked for; current() compares the two after each
  // answer.
  int64_t gen = 0;
  // Weak, so a load waiting for an answer doesn't keep a closed engine alive.
  std::weak_ptr<VXMEditorEngine> engine;
  std::weak_ptr<bool> alive;
  bool libraryRead = false;  // the stored library was fetched and decoded
};

VXMSwatchesVM::VXMSwatchesVM() = default;
// Callbacks test whether alive_ has expired, not the value of the bool, so what stops them is the
// release of this pointer when the model is destroyed.
VXMSwatchesVM::~VXMSwatchesVM() { *alive_ = false; }

// Registering neither calls the observer nor starts a load. It does count in reload, which skips a
// PDF while there are no observers.
int VXMSwatchesVM::observe(std::function<void()> observer) {
  observers_.emplace_back(++next_observer_, std::move(observer));
  return next_observer_;
}

void VXMSwatchesVM::unobserve(int token) {
  std::erase_if(observers_, [token](const auto& o) { return o.first == token; });
}

void VXMSwatchesVM::publish() {
  // Runs over a copy, because an observer may add or remove observers while it is called. One
  // removed during the pass is therefore still called in that pass.
  const auto observers = observers_;
  for (const auto& [token, observer] : observers)
    if (observer) observer();
}

void VXMSwatchesVM::setSwatches(std::vector<VXMSwatch> list) {
  swatches_ = std::move(list);
  publish();
}

std::function<void(const std::string&, const std::string&)>& VXMSwatchesVM::alertPresenter() {
  static std::function<void(const std::string&, const std::string&)> presenter;
  return presenter;
}

// ---- engine and loading ----------------------------------------------------------------

void VXMSwatchesVM::setJs(const std::shared_ptr<VXMEditorEngine>& engine) {
  // Setting the same engine again must keep the list and any unsaved edit, so it returns before
  // the reset.
  if (vxmSameEngine(js_, engine)) return;
  js_ = engine;
  // Makes loads still under way for the old engine fail current() and stop. No load is started for
  // the new engine here; that takes a call to reload.
  ++load_gen;
  loaded = false;
  load_completed = false;
  swatches_.clear();
  usage_.clear();
  tombs.clear();
  pdf_mode_ = false;
  pdf_color_mode_.clear();
  // Both flags speak of the old document's list. Left set, unsaved_edit_ would make the next
  // runLoad write the list just emptied over the new document's library before reading it.
  save_after_load_ = false;
  unsaved_edit_ = false;
  publish();
}

void VXMSwatchesVM::reload(bool force) {
  const std::shared_ptr<VXMEditorEngine> engine = js_.lock();
  if (!engine) return;
  if (!force && loaded) return;
  // A PDF document's inks are read for a view that shows them: reading them
  // reads the whole file, which an open leaves for later.
  if (observers_.empty() && engine->supportsTool(kSwatchesPdfFeature)) return;
  // Means that a load has been asked for, not that it has ended; load_completed tells that. The
  // pair lets persistLibrary tell a running load from none.
  loaded = true;
  load_completed = false;
  ++loads_;
  // A forced reload during a running load takes a higher number, so the older one stops at its
  // next check.
  const int64_t gen = ++load_gen;
  std::weak_ptr<bool> alive = alive_;
  std::weak_ptr<VXMEditorEngine> weak = engine;
  swatchesPost([this, alive, weak, gen] {
    if (alive.expired()) return;
    if (loads_held_) {
      // A flag is enough: if generations 4 and 5 both come due while held, releaseLoads posts one
      // load, with generation 5.
      held_load_ = true;
      return;
    }
    if (std::shared_ptr<VXMEditorEngine> e = weak.lock()) runLoad(gen, e);
  });
}

void VXMSwatchesVM::holdLoads() { loads_held_ = true; }

void VXMSwatchesVM::releaseLoads() {
  if (!loads_held_) return;
  loads_held_ = false;
  if (!held_load_) return;
  held_load_ = false;
  // The latest load only: runLoad drops any other generation.
  std::weak_ptr<bool> alive = alive_;
  const int64_t gen = load_gen;
  swatchesPost([this, alive, gen] {
    if (alive.expired()) return;
    if (std::shared_ptr<VXMEditorEngine> e = js_.lock()) runLoad(gen, e);
  });
}

bool VXMSwatchesVM::current(int64_t gen, const std::shared_ptr<VXMEditorEngine>& engine) const {
  // The engine must be tested for null first, since vxmSameEngine calls two empty pointers equal.
  // The generation is needed too, because a second load can run on the same engine.
  return engine && gen == load_gen && vxmSameEngine(js_, engine) && js_.lock();
}

void VXMSwatchesVM::runLoad(int64_t gen, std::shared_ptr<VXMEditorEngine> engine) {
  if (!current(gen, engine)) return;
  if (unsaved_edit_ && !pdf_mode_) {
    // An edit whose save has not run yet goes to the document before the
    // load reads it back, so the load never puts the older list back.
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<VXMEditorEngine> weak = engine;
    // Brings the tints in line with their bases first, so the list written and then read back has
    // their present colours and names.
    refreshTints();
    enqueueWrite([this, alive](std::function<void()> next) {
      if (alive.expired()) return;
      save_after_load_ = false;  // this write is that save
      // Undoable, because this carries a user's edit, unlike the write after a migration.
      writeLibrary(true, std::move(next));
    });
    // Queued behind the write, so the library is read after the engine has answered it. By then
    // writeLibrary has cleared unsaved_edit_ and runLoad goes on to the read; an edit made in
    // between sends it round once more. Calling next first leaves the queue free during the load.
    enqueueWrite([this, alive, weak, gen](std::function<void()> next) {
      next();
      std::shared_ptr<VXMEditorEngine> e = weak.lock();
      if (!alive.expired() && e) runLoad(gen, e);
    });
    return;
  }
  auto load = std::make_shared<Load>();
  load->gen = gen;
  load->engine = engine;
  load->alive = alive_;
  if (!engine->supportsTool(kSwatchesPdfFeature)) return libraryRoad(load);
  // The PDF road: the inks and the colour mode; nothing is written back.
  engine->js_document_inks_a([this, load](VXMResult<std::string> inks) {
    std::shared_ptr<VXMEditorEngine> e = load->engine.lock();
    if (load->alive.expired() || !current(load->gen, e)) return;
    // A failed read is treated as empty text, so the load still completes.
    std::string inksText = inks.ok() ? inks.value() : std::string();
    e->js_detected_color_mode_a([this, load, inksText](VXMResult<std::string> mode) {
      std::shared_ptr<VXMEditorEngine> e2 = load->engine.lock();
      if (load->alive.expired() || !current(load->gen, e2)) return;
      // The mode, the colour mode and the list change together after both answers, before one
      // publish. From here pdf_mode_ keeps persistLibrary and storeBeforeApply from writing the
      // inks into the document as a library.
      pdf_mode_ = true;
      pdf_color_mode_ = mode.ok() ? mode.value() : std::string();
      swatches_ = pdfInkSwatches(inksText, pdf_color_mode_);
      load_completed = true;
      publish();
      startUsageRefresh();
    });
  });
}

void VXMSwatchesVM::libraryRoad(std::shared_ptr<Load> load) {
  // The lock can't fail here, as runLoad holds the engine for the length of this call.
  std::shared_ptr<VXMEditorEngine> engine = load->engine.lock();
  pdf_mode_ = false;
  pdf_color_mode_.clear();
  publish();
  // Run again after each answer, because the model, the engine or the generation may have changed
  // during the wait. A null result ends the load without touching state.
  auto check = [this, load]() -> std::shared_ptr<VXMEditorEngine> {
    std::shared_ptr<VXMEditorEngine> e = load->engine.lock();
    if (load->alive.expired() || !current(load->gen, e)) return nullptr;
    return e;
  };
  // The answer isn't looked at: the load goes on even if this call failed.
  engine->js_install_swatch_guard_a([this, load, check](VXMResult<void>) {
    std::shared_ptr<VXMEditorEngine> e = check();
    if (!e) return;
    e->js_swatch_get_tombs_a([this, load, check](VXMResult<std::string> tombText) {
      std::shared_ptr<VXMEditorEngine> e2 = check();
      if (!e2) return;
      // Read before the library, because seeding the defaults needs both.
      tombs = VXMSwatch::decodeTombs(tombText.ok() ? tombText.value() : std::string());
      e2->js_swatch_get_library_a([this, load, check](VXMResult<std::string> text) {
        std::shared_ptr<VXMEditorEngine> e3 = check();
        if (!e3) return;
        std::optional<std::vector<VXMSwatch>> decoded;
        if (text.ok()) decoded = VXMSwatch::decodeLibrary(text.value());
        load->libraryRead = decoded.has_value();
        // A library that couldn't be read counts as empty for seeding, so the defaults can still
        // be shown; libraryRead keeps the migration write below from replacing the stored one.
        const std::vector<VXMSwatch> library = decoded.value_or(std::vector<VXMSwatch>());
        std::vector<VXMSwatch> seeded = seedDefaultSwatches(library, tombs);
        // Takes the ids from the stored library, not from the seeded list, so that
        // storeBeforeApply can tell an added default from a swatch the document already holds.
        stored_ids_.clear();
        for (const VXMSwatch& s : library) stored_ids_.insert(s.id);
        // An edit made meanwhile keeps the list it was made on, to be saved.
        if (!save_after_load_ && !unsaved_edit_) setSwatches(std::move(seeded));
        // Opening a document changes nothing in it: the added defaults are
        // shown and written with the first edit (or before the first apply
        // of one). Only a stored library the migration or the folding of
        // repeated defaults changed is written back, never one that failed
        // to read.
        const bool migrated =
            load->libraryRead && mergeDuplicateDefaults(migrateLegacySwatches(library)) != library;
        if (!migrated) return finishLoad(load);
        std::weak_ptr<bool> alive = load->alive;
        enqueueWrite([this, alive](std::function<void()> next) {
          if (alive.expired()) return;
          writeLibrary(false, std::move(next));
        });
        // Ends the load after the write has been answered. Until then load_completed is false, and
        // an edit's save is noted in save_after_load_ for finishLoad to pick up.
        enqueueWrite([this, load, check](std::function<void()> next) {
          next();
          if (check()) finishLoad(load);
        });
      });
    });
  });
}

void VXMSwatchesVM::finishLoad(std::shared_ptr<Load>) {
  // Must be set before persistLibrary(false) below, which would otherwise just note the save again
  // and return.
  load_completed = true;
  const bool tintsChanged = refreshTints();
  // Read before the flag is cleared, or a save put off during the load would be lost.
  const bool pending = save_after_load_ || unsaved_edit_;
  save_after_load_ = false;
  if (tintsChanged || pending) persistLibrary(false);
  publish();
  startUsageRefresh();
}

void VXMSwatchesVM::startUsageRefresh() {
  std::weak_ptr<bool> alive = alive_;
  swatchesPost([this, alive] {
    if (!alive.expired()) refreshUsage();
  });
}

// Returns a copy, so the result stays valid when the list changes. A swatch naming itself as
// parent, or one whose parent isn't in the list, has none.
std::optional<VXMSwatch> VXMSwatchesVM::parent(const VXMSwatch& swatch) const {
  if (!swatch.parentId || *swatch.parentId == swatch.id) return std::nullopt;
  for (const VXMSwatch& s : swatches_)
    if (s.id == *swatch.parentId) return s;
  return std::nullopt;
}

// Recomputes the colour and name of tints from their bases and publishes just when something
// differs. A tint without a base in the list keeps its last colour. isTint() must imply that
// parentId and tintPercent are set, as both are dereferenced here.
bool VXMSwatchesVM::refreshTints() {
  bool changed = false;
  for (size_t i = 0; i < swatches_.size(); ++i) {
    const VXMSwatch& s = swatches_[i];
    if (!s.isTint() || *s.parentId == s.id) continue;
    std::optional<VXMSwatch> base = parent(s);
    if (!base) continue;
    VXMSwatch copy = s;
    copy.refreshTint(*base);
    // The name is derived as well, so a name typed for a tint is replaced here while its base is
    // in the list.
    copy.name = VXMSwatch::tintName(base->name, *copy.tintPercent);
    if (copy != s) {
      swatches_[i] = std::move(copy);
      changed = true;
    }
  }
  if (changed) publish();
  return changed;
}

// Runs writes in the order they were queued; with the queue idle the first starts inside this
// call. A write has to call the function it is given when it ends, or those behind it keep
// waiting.
void VXMSwatchesVM::enqueueWrite(std::function<void(std::function<void()>)> write) {
  writes_.push_back(std::move(write));
  if (!writing_) runNextWrite();
}

void VXMSwatchesVM::runNextWrite() {
  if (writes_.empty()) {
    writing_ = false;
    return;
  }
  writing_ = true;
  // Taken out of the queue before it runs, because the write may queue others or finish at once,
  // which enters this method again.
  std::function<void(std::function<void()>)> write = std::move(writes_.front());
  writes_.erase(writes_.begin());
  std::weak_ptr<bool> alive = alive_;
  // Makes a second call of the same continuation do nothing; otherwise it would start a further
  // write while one is still running.
  auto ran = std::make_shared<bool>(false);
  write([this, alive, ran] {
    if (*ran) return;
    *ran = true;
    if (!alive.expired()) runNextWrite();
  });
}

// Encodes the list as it stands now and sends it; done runs after the write
// (at once when there is nothing to send).
void VXMSwatchesVM::writeLibrary(bool undoable, std::function<void()> done) {
  std::shared_ptr<VXMEditorEngine> engine = js_.lock();
  // Cleared as the list is encoded, not when the engine answers, so an edit made while the write
  // is under way marks the list unsaved again.
  unsaved_edit_ = false;
  const std::optional<std::string> text = engine ? VXMSwatch::encodeLibrary(swatches_) : std::nullopt;
  if (!text) return done();
  // Updated on sending, so a second apply before the answer doesn't store the same default twice.
  stored_ids_.clear();
  for (const VXMSwatch& s : swatches_) stored_ids_.insert(s.id);
  engine->js_swatch_set_library_a(*text, undoable, [done](VXMResult<void>) { done(); });
}

// With force the save doesn't wait for the load to complete and is not an undo step; without it
// the save is undoable.
void VXMSwatchesVM::persistLibrary(bool force) {
  if (pdf_mode_) return;
  if (!force && !load_completed) {
    // Saved when the running load ends, not dropped.
    if (loaded) save_after_load_ = true;
    return;
  }
  refreshTints();
  if (!js_.lock()) return;
  std::weak_ptr<bool> alive = alive_;
  enqueueWrite([this, alive, force](std::function<void()> next) {
    if (alive.expired()) return;
    writeLibrary(!force, std::move(next));
  });
}

// Unlike persistLibrary, it doesn't look at the load or the PDF mode, so callers must have settled
// those. The write is undoable, and done runs after the answer but before the next queued write,
// or at once when there is no engine.
void VXMSwatchesVM::pushLibrary(std::function<void()> done) {
  refreshTints();
  if (!js_.lock()) {
    if (done) done();
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  enqueueWrite([this, alive, done](std::function<void()> next) {
    if (alive.expired()) return;
    writeLibrary(true, [next, done] {
      if (done) done();
      next();
    });
  });
}

void VXMSwatchesVM::pushTombs() {
  std::shared_ptr<VXMEditorEngine> engine = js_.lock();
  if (!engine) return;
  std::weak_ptr<VXMEditorEngine> weak = engine;
  std::weak_ptr<bool> alive = alive_;
  enqueueWrite([this, alive, weak](std::function<void()> next) {
    std::shared_ptr<VXMEditorEngine> e = weak.lock();
    if (alive.expired()) return;
    // The continuation is still called when the engine has gone, so later writes aren't stuck
    // behind this one.
    if (!e) return next();
    e->js_swatch_set_tombs_a(VXMSwatch::encodeTombs(tombs), [next](VXMResult<void>) { next(); });
  });
}

// Adding a swatch whose identity was deleted earlier takes back the deletion: its keys leave the
// tombs and the shorter set is sent. With no match there is no engine call.
void VXMSwatchesVM::reviveTombs(const VXMSwatch& swatch) {
  if (!swatch.isTombed(tombs)) return;
  for (const std::string& key : swatch.identityKeys()) tombs.erase(key);
  pushTombs();
}

void VXMSwatchesVM::refreshUsage() {
  std::shared_ptr<VXMEditorEngine> engine = js_.lock();
  if (!engine) return;
  const int64_t gen = load_gen;
  std::weak_ptr<bool> alive = alive_;
  engine->js_swatch_usage_a([this, alive, gen](VXMResult<std::map<std::string, int64_t>> answer) {
    // A failed answer keeps the last counts, and an answer for an earlier load is dropped.
    if (alive.expired() || !answer.ok() || load_gen != gen) return;
    usage_ = std::move(answer).value();
    publish();
  });
}

// ---- library commands -----------------------------------------------------------------

namespace {

// A save of the library as its own main-queue task; skipped when a load
// wrote the edit first.
void swatchesSave(VXMSwatchesVM* vm, std::weak_ptr<bool> alive) {
  // Marked at once, so a load that runs before the posted task sees the edit and writes it first.
  // With the write queue idle, three edits in one turn cause one write: the first task saves them
  // all and the other two find nothing unsaved.
  vm->markEdited();
  swatchesPost([vm, alive] {
    if (!alive.expired() && vm->hasUnsavedEdit()) vm->persistLibrary(false);
  });
}

}  // namespace

VXMSwatch VXMSwatchesVM::newSwatch() {
  int n = 1;
  auto taken = [this](const std::string& name) {
    return std::any_of(swatches_.begin(), swatches_.end(), [&](const VXMSwatch& s) { return s.name == name; });
  };
  while (taken("New Swatch " + std::to_string(n))) ++n;
  VXMSwatch s;
  s.id = VXMSwatch::newId();
  s.name = "New Swatch " + std::to_string(n);
  s.hex = "#000000";
  swatches_.push_back(s);
  publish();
  reviveTombs(s);
  swatchesSave(this, alive_);
  return s;
}

// The hex is stored as passed even when CMYK values are given; without them the four values are
// derived from it. A name of blanks alone counts as no name and gets the automatic one.
VXMSwatch VXMSwatchesVM::addSwatch(const std::string& name, bool asCMYK, const std::string& hex,
                                   std::optional<CMYK> cmyk) {
  VXMSwatch s;
  s.id = VXMSwatch::newId();
  s.hex = hex;
  if (asCMYK) {
    const CMYK v = cmyk.value_or(swatchesCMYKOfHex(hex));
    s.c = v.c, s.m = v.m, s.y = v.y, s.k = v.k;
  }
  s.name = swatchesTrimBlanks(name);
  if (s.name.empty()) s.name = s.autoName();
  appendSwatch(s);
  return s;
}

VXMSwatch VXMSwatchesVM::addSpotSwatch(const std::string& name, const std::string& hex, std::optional<CMYK> cmyk,
                                       const std::string& spotLibrary) {
  VXMSwatch s;
  s.id = VXMSwatch::newId();
  s.name = name;
  if (cmyk) {
    s.c = cmyk->c, s.m = cmyk->m, s.y = cmyk->y, s.k = cmyk->k;
    // Given CMYK values win over the hex argument, which is then ignored. The percentages become
    // fractions first, so 0, 100, 100, 0 goes in as 0, 1, 1, 0, and the result is clamped before
    // it is written as hex.
    const VXMColorValue rgb = rgbFromCMYK(cmyk->c / 100, cmyk->m / 100, cmyk->y / 100, cmyk->k / 100);
    s.hex = hexStringFromRGB(swatchesClamp(rgb.r, 0, 1), swatchesClamp(rgb.g, 0, 1), swatchesClamp(rgb.b, 0, 1));
  } else {
    s.hex = hex;
  }
  s.spotLibrary = spotLibrary;
  appendSwatch(s);
  return s;
}

void VXMSwatchesVM::appendSwatch(const VXMSwatch& swatch) {
  swatches_.push_back(swatch);
  publish();
  reviveTombs(swatch);
  swatchesSave(this, alive_);
}

std::optional<VXMSwatch> VXMSwatchesVM::createTint(const VXMSwatch& baseRef, double percent) {
  const VXMSwatch base = baseRef;  // the list may move under a reference into it
  // Refusing a tint as base keeps the relation one level deep, which refreshTints relies on: a
  // single pass updates them all.
  if (base.isNone() || base.isTint()) return std::nullopt;
  VXMSwatch t;
  t.id = VXMSwatch::newId();
  t.hex = base.hex;
  t.parentId = base.id;
  // A NaN becomes 0 and 150 becomes 100. The percentage and the parent are set before refreshTint
  // computes the colour.
  t.tintPercent = std::isnan(percent) ? 0 : swatchesClamp(percent, 0, 100);
  t.refreshTint(base);
  t.name = VXMSwatch::tintName(base.name, *t.tintPercent);
  // The tint goes right after its base, ahead of tints made earlier, or at the end if the base
  // isn't in the list.
  auto at = std::find_if(swatches_.begin(), swatches_.end(), [&](const VXMSwatch& s) { return s.id == base.id; });
  if (at == swatches_.end())
    swatches_.push_back(t);
  else
    swatches_.insert(at + 1, t);
  publish();
  reviveTombs(t);
  swatchesSave(this, alive_);
  return t;
}

// Asks the engine for an id matching this swatch's name and colour. If swatch A gets the answer B,
// A is removed when the list already has B, and otherwise takes B as its id; done receives B. With
// no match the library is written and done receives an empty string.
void VXMSwatchesVM::registerNewSwatch(const VXMSwatch& swatch, std::function<void(std::string)> done) {
  std::shared_ptr<VXMEditorEngine> engine = js_.lock();
  if (!engine || swatch.isNone()) return done ? done("") : void();
  nlohmann::json query = {{"name", swatch.name}, {"hex", swatch.hex}, {"cmyk", nullptr}};
  if (swatch.isProcess()) query["cmyk"] = {*swatch.c, *swatch.m, *swatch.y, *swatch.k};
  std::string text;
  // dump throws when the name isn't valid UTF-8; the query then goes out with no fields.
  try {
    text = query.dump();
  } catch (const nlohmann::json::exception&) {
    text = "{}";
  }
  std::weak_ptr<bool> alive = alive_;
  const std::string id = swatch.id;
  engine->js_swatch_query_a(text, [this, alive, id, done](VXMResult<std::string> answer) {
    if (alive.expired()) return;
    const std::string n = answer.ok() ? answer.value() : std::string();
    if (!n.empty()) {
      // An answer equal to the swatch's own id isn't a duplicate; without this test the swatch
      // would find itself and be removed.
      const bool exists = n != id && std::any_of(swatches_.begin(), swatches_.end(),
                                                 [&](const VXMSwatch& s) { return s.id == n; });
      if (exists) {
        std::erase_if(swatches_, [&](const VXMSwatch& s) { return s.id == id; });
      } else {
        for (VXMSwatch& s : swatches_)
          if (s.id == id) {
            s.id = n;
            break;
          }
      }
      publish();
      if (done) done(n);
      return;
    }
    pushLibrary([done] {
      if (done) done("");
    });
  });
}

void VXMSwatchesVM::updateSwatch(const std::string& id, const std::string& name, const std::string& hex,
                                 bool asCMYK, std::optional<CMYK> cmyk) {
  auto it = std::find_if(swatches_.begin(), swatches_.end(), [&](const VXMSwatch& s) { return s.id == id; });
  if (it == swatches_.end()) return;
  if (!name.empty()) it->name = name;
  if (asCMYK) {
    const CMYK v = cmyk.value_or(swatchesCMYKOfHex(hex));
    it->c = v.c, it->m = v.m, it->y = v.y, it->k = v.k;
  } else {
    // Clears the old CMYK values, which would otherwise keep it a process colour beside the new
    // hex.
    it->c.reset(), it->m.reset(), it->y.reset(), it->k.reset();
  }
  it->hex = hex;
  refreshTints();
  publish();
  // Looked up again by id, because publish() runs observers that may have changed the list and
  // made the iterator invalid.
  for (const VXMSwatch& s : swatches_)
    if (s.id == id) {
      reviveTombs(s);
      break;
    }
  // Built after refreshTints, so the tints go out with their new colours, the base first.
  std::vector<std::pair<std::string, std::string>> calls{{id, hex}};
  for (const VXMSwatch& s : swatches_)
    if (s.parentId && *s.parentId == id) calls.emplace_back(s.id, s.hex);
  swatchesSave(this, alive_);
  std::shared_ptr<VXMEditorEngine> engine = js_.lock();
  if (!engine) return;
  std::weak_ptr<VXMEditorEngine> weak = engine;
  std::weak_ptr<bool> alive = alive_;
  swatchesPost([this, alive, weak, calls] {
    // One update at a time, each waiting for the answer before it. The usage is counted after the
    // last, and the closing callback may use the model because the sequence has just checked that
    // it lives.
    swatchesInTurn(
        alive, weak, calls.size(),
        [calls](VXMEditorEngine& e, size_t i, VXMDone next) {
          e.js_swatch_update_a(calls[i].first, calls[i].second, true, std::move(next));
        },
        [this] { startUsageRefresh(); });
  });
}

void VXMSwatchesVM::setTintPercent(const std::string& id, double percent) {
  auto it = std::find_if(swatches_.begin(), swatches_.end(), [&](const VXMSwatch& s) { return s.id == id; });
  if (it == swatches_.end() || !it->isTint()) return;
  const size_t at = size_t(it - swatches_.begin());
  it->tintPercent = std::isnan(percent) ? 0 : swatchesClamp(percent, 0, 100);
  refreshTints();
  publish();
  swatchesSave(this, alive_);
  // Read after refreshTints, so it is the colour for the new percentage and not the old one.
  const std::string hex = swatches_[at].hex;
  std::shared_ptr<VXMEditorEngine> engine = js_.lock();
  if (!engine) return;
  std::weak_ptr<VXMEditorEngine> weak = engine;
  std::weak_ptr<bool> alive = alive_;
  swatchesLater(weak, alive, [this, alive, id, hex](VXMEditorEngine& e) {
    e.js_swatch_update_a(id, hex, true, [this, alive](VXMResult<void>) {
      if (!alive.expired()) startUsageRefresh();
    });
  });
}

void VXMSwatchesVM::moveSwatch(const std::string& id, const std::string& before) {
  if (id == before) return;
  auto it = std::find_if(swatches_.begin(), swatches_.end(), [&](const VXMSwatch& s) { return s.id == id; });
  if (it == swatches_.end()) return;
  VXMSwatch moved = *it;
  swatches_.erase(it);
  // Searched after the erase, which shifts the elements and invalidates iterators. Moving A before
  // C in A, B, C leaves B, C and then gives B, A, C. An id that isn't found puts the swatch at the
  // end.
  auto target =
      std::find_if(swatches_.begin(), swatches_.end(), [&](const VXMSwatch& s) { return s.id == before; });
  swatches_.insert(target, std::move(moved));
  publish();
  swatchesSave(this, alive_);
}

void VXMSwatchesVM::sortByKind() {
  // The new order counts as an edit and is saved, so it outlasts the next load.
  setSwatches(sortedByKind(swatches_));
  swatchesSave(this, alive_);
}

void VXMSwatchesVM::sortByName() {
  setSwatches(sortedByName(swatches_));
  swatchesSave(this, alive_);
}

void VXMSwatchesVM::sortByColor() {
  setSwatches(sortedByColor(swatches_));
  swatchesSave(this, alive_);
}

void VXMSwatchesVM::deleteSwatches(const std::set<std::string>& ids) {
  if (ids.empty()) return;
  // Tints that stay while their base is deleted become plain swatches. They take the base's colour
  // one last time, which has to happen before the link is cut and while the base is still in the
  // list.
  for (size_t i = 0; i < swatches_.size(); ++i) {
    VXMSwatch& s = swatches_[i];
    if (!s.parentId || !ids.count(*s.parentId) || ids.count(s.id)) continue;
    if (std::optional<VXMSwatch> base = parent(s)) s.refreshTint(*base);
    s.parentId.reset();
    s.tintPercent.reset();
  }
  // The tomb keys come from the swatches themselves, so they are gathered before the erase.
  for (const VXMSwatch& s : swatches_)
    if (ids.count(s.id))
      for (const std::string& key : s.identityKeys()) tombs.insert(key);
  std::erase_if(swatches_, [&](const VXMSwatch& s) { return ids.count(s.id) > 0; });
  publish();
  pushTombs();
  swatchesSave(this, alive_);
  std::shared_ptr<VXMEditorEngine> engine = js_.lock();
  if (!engine) return;
  std::weak_ptr<VXMEditorEngine> weak = engine;
  std::weak_ptr<bool> alive = alive_;
  const std::vector<std::string> list(ids.begin(), ids.end());
  swatchesPost([this, alive, weak, list] {
    swatchesInTurn(
        alive, weak, list.size(),
        [list](VXMEditorEngine& e, size_t i, VXMDone next) { e.js_swatch_delete_refs_a(list[i], std::move(next)); },
        [this] { startUsageRefresh(); });
  });
}

// ---- applying and usage -----------------------------------------------------------------

namespace {

// Works out a tint from its base as the list has it now, since the caller's copy may be older. A
// tint with no base keeps its own colour.
VXMSwatch swatchesEffective(const VXMSwatchesVM& vm, const VXMSwatch& swatch) {
  if (!swatch.isTint()) return swatch;
  std::optional<VXMSwatch> base = vm.parent(swatch);
  if (!base) return swatch;
  VXMSwatch e = swatch;
  e.refreshTint(*base);
  return e;
}

}  // namespace

// A swatch the document's library does not hold yet (an added default) is
// stored, as its own undoable step, before elements name it.
void VXMSwatchesVM::storeBeforeApply(const VXMSwatch& swatch) {
  if (pdf_mode_ || stored_ids_.count(swatch.id) || !load_completed) return;
  // The write sends the list, so it couldn't store a swatch that isn't in it.
  if (std::none_of(swatches_.begin(), swatches_.end(), [&](const VXMSwatch& s) { return s.id == swatch.id; })) return;
  pushLibrary();
}

void VXMSwatchesVM::apply(const VXMSwatch& given, SVGPanelEnumColorType target, double tint) {
  const VXMSwatch swatch = given;  // the list may change under a reference into it
  std::shared_ptr<VXMEditorEngine> engine = js_.lock();
  if (!engine) return;
  if (engine->supportsTool(kSwatchesPdfFeature)) return applyToPdf(swatch, target, tint);
  // With the queue idle the library write starts in this turn, while the apply below is posted for
  // a later one, so the engine is sent the swatch before elements refer to it.
  storeBeforeApply(swatch);
  const std::string hex = swatchesEffective(*this, swatch).tintedHex(tint);
  std::weak_ptr<VXMEditorEngine> weak = engine;
  std::weak_ptr<bool> alive = alive_;
  const std::string side = swatchesSide(target), id = swatch.id;
  swatchesLater(weak, alive, [this, alive, side, id, hex](VXMEditorEngine& e) {
    e.js_swatch_apply_a(side, id, hex, [this, alive](VXMResult<void>) {
      if (!alive.expired()) startUsageRefresh();
    });
  });
}

void VXMSwatchesVM::apply(const VXMSwatch& given, double tint) {
  const VXMSwatch swatch = given;  // the list may change under a reference into it
  std::shared_ptr<VXMEditorEngine> engine = js_.lock();
  if (!engine) return;
  if (engine->supportsTool(kSwatchesPdfFeature)) {
    if (swatch.isGradient() || swatch.isNone()) return;
    return applyToPdf(swatch, SVGPanelEnumColorType::fill, tint);
  }
  storeBeforeApply(swatch);
  const std::string hex = swatchesEffective(*this, swatch).tintedHex(tint);
  std::weak_ptr<VXMEditorEngine> weak = engine;
  std::weak_ptr<bool> alive = alive_;
  const std::string id = swatch.id;
  swatchesLater(weak, alive, [this, alive, weak, id, hex](VXMEditorEngine& e) {
    // Without a target the colour is meant for text: nothing happens if the engine reports none,
    // and the paint family is switched and answered before the fill is applied.
    e.js_text_attrs_a([this, alive, weak, id, hex](VXMResult<bool> hasText) {
      std::shared_ptr<VXMEditorEngine> e2 = weak.lock();
      if (alive.expired() || !e2 || !hasText.ok() || !hasText.value()) return;
      e2->js_set_paint_family_a("text", [this, alive, weak, id, hex](VXMResult<void>) {
        std::shared_ptr<VXMEditorEngine> e3 = weak.lock();
        if (alive.expired() || !e3) return;
        e3->js_swatch_apply_a("fill", id, hex, [this, alive](VXMResult<void>) {
          if (!alive.expired()) startUsageRefresh();
        });
      });
    });
  });
}

std::optional<std::string> VXMSwatchesVM::pdfColorRequest(const VXMSwatch& swatch, SVGPanelEnumColorType target,
                                                          double tint) const {
  if (swatch.isGradient() || swatch.isNone()) return std::nullopt;
  const VXMSwatch e = swatchesEffective(*this, swatch);
  // The tint as a fraction, with NaN as 0: 40 gives 0.4 and 130 gives 1.
  const double t = std::isnan(tint) ? 0 : swatchesClamp(tint, 0, 100) / 100;
  nlohmann::json request = {{"target", swatchesSide(target)},
                            {"label", target == SVGPanelEnumColorType::stroke ? "Stroke Color" : "Fill Color"}};
  if (swatch.isSpot.value_or(false)) {
    request["space"] = "Separation";
    request["ink"] = e.name;
    // For a spot ink the tint is the amount of ink, 0.4 for 40, while the alternate colour stays
    // at full strength.
    request["comps"] = {t};
    if (e.isProcess()) {
      request["alt"] = {{"space", "DeviceCMYK"}, {"comps", {*e.c / 100, *e.m / 100, *e.y / 100, *e.k / 100}}};
    } else {
      const VXMColorValue rgb = rgbFromHex(e.hex);
      request["alt"] = {{"space", "DeviceRGB"}, {"comps", {rgb.r, rgb.g, rgb.b}}};
    }
  } else if (e.isProcess()) {
    request["space"] = "DeviceCMYK";
    // Each percentage is scaled by the tint: cyan 50 at tint 40 gives 0.4 * 50 / 100 = 0.2.
    request["comps"] = {t * *e.c / 100, t * *e.m / 100, t * *e.y / 100, t * *e.k / 100};
  } else {
    // tintedHex has already worked the tint into the colour, so t must not be applied again.
    const VXMColorValue rgb = rgbFromHex(e.tintedHex(tint));
    request["space"] = "DeviceRGB";
    request["comps"] = {rgb.r, rgb.g, rgb.b};
  }
  try {
    // Text that isn't valid UTF-8, such as a bad ink name, makes dump throw; the caller then sends
    // nothing.
    return request.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::string VXMSwatchesVM::notAppliedMessage(SVGPanelEnumColorType target) {
  const std::string x = swatchesSide(target);
  return "Nothing was changed. Select an object, some text, or an annotation that carries a colour, then try "
         "again. A shape with no " +
         x + " has no " + x +
         " colour to change, and a stamp \u2014 or a note saved and reopened \u2014 can't be recoloured this way.";
}

void VXMSwatchesVM::applyToPdf(const VXMSwatch& given, SVGPanelEnumColorType target, double tint) {
  const VXMSwatch swatch = given;  // the list may change under a reference into it
  std::shared_ptr<VXMEditorEngine> engine = js_.lock();
  if (!engine) return;
  const std::optional<std::string> request = pdfColorRequest(swatch, target, tint);
  if (!request) return;
  std::weak_ptr<VXMEditorEngine> weak = engine;
  std::weak_ptr<bool> alive = alive_;
  swatchesLater(weak, alive, [this, alive, request, target](VXMEditorEngine& e) {
    e.js_set_pdf_text_color_a(*request, [this, alive, target](VXMResult<bool> changed) {
      if (alive.expired()) return;
      startUsageRefresh();
      // A failed call and an answer of false both lead to the message, shown if a presenter has
      // been set.
      if (changed.ok() && changed.value()) return;
      if (const auto& presenter = alertPresenter()) presenter("Colour not applied", notAppliedMessage(target));
    });
  });
}

void VXMSwatchesVM::applyGradient(const std::optional<VXMGradientPayload>& gradient, SVGPanelEnumColorType target) {
  std::shared_ptr<VXMEditorEngine> engine = js_.lock();
  if (!engine || !gradient) return;
  std::weak_ptr<VXMEditorEngine> weak = engine;
  std::weak_ptr<bool> alive = alive_;
  const std::string side = swatchesSide(target);
  // Copied, because the task runs after this call has returned and the caller's gradient may be
  // gone.
  const VXMGradientPayload payload = *gradient;
  swatchesLater(weak, alive, [this, alive, side, payload](VXMEditorEngine& e) {
    e.js_swatch_set_gradient_a(payload, side, [this, alive](VXMResult<void>) {
      if (!alive.expired()) startUsageRefresh();
    });
  });
}

void VXMSwatchesVM::setPaintFamily(const std::string& family) {
  // Any value other than "text" means shapes. The shared state changes at once, the engine in a
  // later turn.
  const std::string value = family == "text" ? "text" : "shape";
  VXMTextEditState::shared().set_paint_family(value);
  std::shared_ptr<VXMEditorEngine> engine = js_.lock();
  if (!engine) return;
  std::weak_ptr<VXMEditorEngine> weak = engine;
  // Needs no check of the model's life, as the task uses just the engine and the copied value.
  swatchesPost([weak, value] {
    if (std::shared_ptr<VXMEditorEngine> e = weak.lock()) e->js_set_paint_family_a(value, {});
  });
}

void VXMSwatchesVM::requestUnusedScan() {
  // The number travels with the result, so a reader can tell the answer to the latest request from
  // an older one.
  const int64_t token = ++unused_token;
  std::weak_ptr<bool> alive = alive_;
  swatchesPost([this, alive, token] {
    if (!alive.expired()) scanUnused(token);
  });
}

void VXMSwatchesVM::scanUnused(int64_t token) {
  std::shared_ptr<VXMEditorEngine> engine = js_.lock();
  if (!engine) {
    // A false flag marks a scan that couldn't be done, so the empty set isn't taken to mean that
    // all swatches are in use.
    unused_request_ = VXMUnusedResult{{}, false, token};
    return publish();
  }
  std::weak_ptr<bool> alive = alive_;
  engine->js_swatch_usage_a([this, alive, token](VXMResult<std::map<std::string, int64_t>> answer) {
    if (alive.expired()) return;
    if (!answer.ok()) {
      unused_request_ = VXMUnusedResult{{}, false, token};
      return publish();
    }
    usage_ = answer.value();
    VXMUnusedResult result{{}, true, token};
    for (const VXMSwatch& s : swatches_) {
      if (s.isNone()) continue;
      auto it = usage_.find(s.id);
      // A swatch missing from the counts is as unused as one counted 0: with A at 2, B at 0 and C
      // not listed, the result is B and C.
      if (usage_.empty() || it == usage_.end() || it->second == 0) result.ids.insert(s.id);
    }
    unused_request_ = std::move(result);
    publish();
  });
}

void VXMSwatchesVM::addUnusedColors() {
  std::shared_ptr<VXMEditorEngine> engine = js_.lock();
  if (!engine) return;
  // The tombs are emptied here and in the engine before it creates swatches, and the list is read
  // back after that.
  tombs.clear();
  std::weak_ptr<VXMEditorEngine> weak = engine;
  std::weak_ptr<bool> alive = alive_;
  swatchesLater(weak, alive, [this, alive, weak](VXMEditorEngine& e) {
    e.js_swatch_set_tombs_a("[]", [this, alive, weak](VXMResult<void>) {
      std::shared_ptr<VXMEditorEngine> e2 = weak.lock();
      if (alive.expired() || !e2) return;
      e2->js_swatch_autocreate_a([this, alive](VXMResult<int64_t>) {
        // Forced, because loaded is normally set by now and a plain reload would return at once.
        if (!alive.expired()) reload(true);
      });
    });
  });
}
