// VXMLayersVM: the Layers palette's model of one document. The document
// controller owns it (svg_layers_vm), hands it the active engine (setJs),
// keeps its selected ids in step and asks it to refresh; the palette
// (palettes/layers/) shows it and turns every click into one of its actions.
//
// It never observes the drawing. A refresh asks the engine for the layer
// list, the mesh previews, the drawing's text and the element bounds, parses
// the text (layers_parse.h) unless the last parse still holds, and publishes
// the rows; a later refresh always wins (a generation count). Every action
// that reaches the engine runs as a main-queue task that sends its engine
// operations one after the other and then refreshes, whether they succeeded
// or not: the refresh shows what the engine made of them. Engine failures are
// never shown. Main thread only; each published change emits changed().
//
// Stored preferences (the standard user defaults unless a store is given):
// "VXMLayersExpanded" and "VXMLayersExpandedObjects" (JSON arrays of
// strings, read once at creation and written whole at every assignment
// after it) and "VXMLayersShowPreviews" (read at every refresh, absent = on).
#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/controller/layers_parse.h"
#include "engines/core/engine_result.h"
#include "engines/values/layer_rows.h"

class VXMEditorEngine;

namespace platform {
class DelayedPost;
class UserDefaults;
}

// What the palette footer's buttons act on.
enum class FooterTarget { layer, object };

// The last parse and the key it was made under.
struct VXMLayersParseCache {
  size_t length = 0;
  size_t hash = 0;
  std::string meshSig;
  VXMParsedLayers parsed;
  // The engine's content revision when the text was asked for (0: none):
  // while the engine answers the same non-zero revision, the text is not
  // asked for again.
  int64_t revision = 0;
};

// An operation of an action's task: sends engine operations and calls done
// once when they ended (successfully or not).
using VXMLayersTask = std::function<void(VXMDone done)>;

class VXMLayersVM : public QObject, public VXMLayersParsing {
  Q_OBJECT

 public:
  static constexpr const char* kExpandedKey = "VXMLayersExpanded";
  static constexpr const char* kExpandedObjectsKey = "VXMLayersExpandedObjects";
  static constexpr const char* kShowPreviewsKey = "VXMLayersShowPreviews";

  // Reads the expanded sets from the store (the standard user defaults when
  // none is given; a test's store must outlive the model). Calls no engine.
  explicit VXMLayersVM(platform::UserDefaults* defaults = nullptr);
  ~VXMLayersVM() override;

  platform::UserDefaults& defaults() const;

  // ---- published state ---------------------------------------------------------
  const std::vector<VXMLayer>& layers() const { return layers_; }
  // The definitions the published thumbnails leave out (layers_parse.h).
  const std::shared_ptr<const VXMThumbDefs>& thumb_defs() const { return thumb_defs_; }
  const std::set<std::string>& selected_ids() const { return selected_ids_; }
  void setSelectedIds(std::set<std::string> ids);
  FooterTarget footerTarget() const { return footer_target_; }
  void setFooterTarget(FooterTarget target);
  const std::set<std::string>& expanded() const { return expanded_; }
  const std::set<std::string>& expanded_objects() const { return expanded_objects_; }
  // Each assignment publishes and writes the whole set to the store.
  void setExpanded(std::set<std::string> names);
  void setExpandedObjects(std::set<std::string> ids);
  // The object row under the pointer during a drag.
  const std::optional<std::string>& drop_target_id() const { return drop_target_id_; }
  void setDropTargetId(std::optional<std::string> id);
  // The object row being dragged (written by the palette, not published).
  std::optional<std::string> drag_object_id;

  // ---- engine and refresh ------------------------------------------------------
  std::shared_ptr<VXMEditorEngine> js() const { return js_.lock(); }
  // Another engine than the one held (also once that one is gone) cancels
  // the pending refresh and empties the cache; the same one changes nothing.
  void setJs(const std::shared_ptr<VXMEditorEngine>& engine);
  // The last parse; reset() makes the next refresh parse anew.
  std::optional<VXMLayersParseCache> parse_cache;
  // The pending refresh is replaced by one that reloads 0.15 s later (on the
  // main queue's clock), unless replaced again meanwhile.
  void scheduleRefresh();
  // The pending refresh is replaced by one that reloads in the next turn.
  void refreshNow();
  // Reloads now; `finished` runs when this reload has published or dropped
  // its rows (or found nothing to do).
  void reload(std::function<void()> finished = {});
  bool refreshPending() const { return refresh_task_ != nullptr; }
  // How many reloads started (the generation of the last one).
  int64_t refreshes() const { return refresh_gen_; }
  int64_t refresh_gen() const { return refresh_gen_; }
  // How many times the text was parsed (the cache missed).
  int64_t parses() const { return parses_; }
  // Whether the refresh builds objects and thumbnails ("VXMLayersShowPreviews").
  bool previewsEnabled() const;

  // Awaits the operation, then refreshNow().
  void runThenRefresh(VXMLayersTask op);
  // Awaits the operation, then reloads in the same step; a layer that was
  // open stays open under its new name (the old name left no row and the
  // new one did). `finished` runs after that.
  void runThenReload(VXMLayersTask op, const std::string& oldName, const std::string& newName,
                     std::function<void()> finished = {});
  // The same, started as a main-queue task (what the palette's clicks do).
  void startTask(VXMLayersTask op);
  void startReloadTask(VXMLayersTask op, const std::string& oldName, const std::string& newName);

  // ---- palette state -----------------------------------------------------------
  void toggleExpanded(std::string name);
  void toggleExpandedObject(std::string id);

  // ---- layer queries -------------------------------------------------------------
  const VXMLayer* currentLayer() const;
  bool canMergeDown() const;
  bool anyLayerVisible() const;
  bool anyLayerUnlocked() const;
  bool anyLayerLocked() const;

  // ---- layer actions (a task each, unless they take `done`) --------------------------
  void selectLayerContents(std::string name, bool extend);
  void makeCurrentLayer(std::string name);
  void setLayerVisible(std::string name, bool visible);
  void newLayer();
  void duplicateCurrentLayer();
  void setAllLayersVisible(bool visible);
  void setAllLayersLocked(bool locked);
  // The operations the palette runs inside its own tasks.
  void setLayerLocked(const std::string& name, bool locked, VXMDone done);
  void cloneLayer(const std::string& name, const std::string& copyName, VXMDone done);
  void deleteLayer(const std::string& name, VXMDone done);
  void moveLayer(const std::string& name, int64_t places, VXMDone done);
  void applyLayerOptions(const std::string& name, const std::string& newName, const std::string& hex, bool visible,
                         bool locked, VXMDone done);
  void mergeDown(const std::string& name, VXMDone done);
  void mergeAll(VXMDone done);
  void reverseLayers(VXMDone done);
  // The name a copy of the layer gets: "N copy", else "N copy 2", "N copy 3", ...
  std::string copyName(const std::string& name) const;

  // ---- object actions ----------------------------------------------------------------
  void selectObject(std::string id, bool extend);
  void setObjectVisible(const VXMLayerObject& row, bool visible);
  void setObjectLocked(const VXMLayerObject& row, bool locked);
  void moveSelection(bool up);
  bool canDrop(const std::string& dragged, const std::string& onto) const;
  // Whether the drop row lies above the dragged one; none when they are not siblings.
  std::optional<bool> dropIsAbove(const std::string& dragged, const std::string& onto) const;
  // Restacks the dragged row at the drop row's place among their siblings
  // and selects it; nothing unless canDrop holds.
  void drop(std::string dragged, std::string onto);

  // The mesh signature of a preview dictionary: its sorted keys joined with
  // ",", "|", the sum of the values' lengths.
  static std::string meshSignature(const VXMMeshPreviews& previews);

 Q_SIGNALS:
  void changed();

 private:
  struct Fetched;
  void reloadWithLayers(int64_t generation, const std::shared_ptr<VXMEditorEngine>& js, std::vector<VXMLayer> rows,
                        std::function<void()> finished);
  void publish(int64_t generation, std::vector<VXMLayer> rows, const VXMParsedLayers* parsed);
  void writeSet(const char* key, const std::set<std::string>& set);
  void setLayerRow(size_t index, VXMLayer row);
  // Sends one engine operation with the engine held now; none held: done at once.
  void send(const std::function<void(VXMEditorEngine&, VXMDone)>& operation, VXMDone done);
  // The ids an action sends for a row: its id, then its pair's.
  static std::vector<std::string> rowIds(const VXMLayerObject& row);
  bool rowIsSelected(const VXMLayerObject& row) const;
  // A task that first deselects all when asked (and stops there when that
  // fails), then runs the operation.
  void deselectThen(bool deselect, VXMLayersTask op);

  platform::UserDefaults* defaults_ = nullptr;
  std::vector<VXMLayer> layers_;
  std::shared_ptr<const VXMThumbDefs> thumb_defs_;
  std::set<std::string> selected_ids_;
  FooterTarget footer_target_ = FooterTarget::layer;
  std::set<std::string> expanded_;
  std::set<std::string> expanded_objects_;
  std::optional<std::string> drop_target_id_;
  std::weak_ptr<VXMEditorEngine> js_;
  std::shared_ptr<platform::DelayedPost> refresh_task_;
  uint64_t task_token_ = 0;
  int64_t refresh_gen_ = 0;
  int64_t parses_ = 0;
};
