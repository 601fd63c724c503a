// The Gradient palette's behaviour without its widgets, one per document
// shown (the gradient being edited, VXMGradientVM, outlives it): the
// gradient and mesh dictionaries the engine takes, keeping the palette and
// the selection in step both ways, the stop rows' commands, the stop and
// mesh-corner colour picks, the mesh counts and the presets.
//
// Edits reach the document 180 ms after the last one as one apply (one
// cancellable delayed post), at once through Apply, and while a geometry
// slider is dragged as a live preview (at most one each 1/60 s) committed
// when the drag ends. A selection notice reloads the palette at once for
// another selection; a repeated notice of the same selection is ignored for
// 1 s after the palette's own last edit, and every notice while a stop or a
// slider is dragged or a stop colour is picked. An engine answer loads only
// while no newer read has started since it was asked. Times are the main
// queue's clock. Plain C++, main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engines/core/engine_values.h"

class SVGSelectedPanel;
class VXMEditorEngine;

namespace platform {
class DelayedPost;
}

namespace vxm::palettes {

class VXMGradientVM;
class VXMGradientPresetStore;
struct VXMGradientPreset;

class VXMGradientPaletteModel {
 public:
  static constexpr double kSuppressionSeconds = 1.0;
  static constexpr double kApplyDelaySeconds = 0.18;
  static constexpr double kPreviewInterval = 1.0 / 60;
  static constexpr int kRepostLimit = 20;

  // What the palette reaches of the active document.
  struct Ports {
    // The document's engine (its PDF engine when it has one, else its drawing
    // engine); none without a document or an engine.
    std::function<std::shared_ptr<VXMEditorEngine>()> engine;
    std::function<bool()> hasDocument;
    // The window's info panel model exists (none for the idle palette).
    std::function<bool()> hasInfoModel;
    // Its current selection record.
    std::function<std::shared_ptr<const SVGSelectedPanel>()> panel;
    // The document's colour picker panel (no target).
    std::function<void(const std::string& initial, const std::string& title, std::function<void(bool ok)> onFinish,
                       std::function<void(const VXMColor&)> onColor)>
        openPicker;
  };

  VXMGradientPaletteModel(VXMGradientVM& vm, VXMGradientPresetStore& presets, Ports ports);
  ~VXMGradientPaletteModel();
  VXMGradientPaletteModel(const VXMGradientPaletteModel&) = delete;
  VXMGradientPaletteModel& operator=(const VXMGradientPaletteModel&) = delete;

  VXMGradientVM& vm() { return vm_; }
  bool strokeTarget() const { return stroke_; }
  // "stroke" or "fill".
  std::string targetName() const { return stroke_ ? "stroke" : "fill"; }
  // A change of the target reloads from the selection at once.
  void setStrokeTarget(bool stroke);
  bool syncing() const { return syncing_; }
  double suppressAutoLoadUntil() const { return suppress_until_; }
  const std::string& lastPanelKey() const { return last_panel_key_; }
  const std::optional<std::string>& pickingStopID() const { return picking_stop_; }
  bool dragActive() const { return drag_active_; }
  bool dragPreviewing() const { return drag_previewing_; }
  bool applyPending() const;

  // ---- the wire formats ----
  nlohmann::json gradientDictionary() const;
  nlohmann::json meshDictionary() const;
  // "<count>|<element id>|<tag or node name>", "" without a selection.
  static std::string panelKey(const SVGSelectedPanel* panel);

  // ---- keeping in step ----
  void suppressAutoLoad();
  void requestApply(int attempt = 0);
  void applyNow();
  // The start (true) and end (false) of a drag of a geometry slider.
  void sliderEditingChanged(bool editing);
  // The angle, a radius or the focus changed.
  void livePreviewChanged();
  void autoLoad(const std::shared_ptr<const SVGSelectedPanel>& panel);
  void selectFirstStopIfNone();
  void endPreviewOnDisappear();
  void saveCurrentAsPreset();

  // ---- the stop rows ----
  void setSelectedStopOffset(double percent);
  void setSelectedStopOpacity(double percent);
  void pickStopColor();
  void stopPickColor(const std::optional<VXMColor>& colour, const std::string& id);
  void stopPickFinished(bool committed, const std::string& id, const std::string& colorBefore);
  void setStopColor(const std::string& id, const std::string& color, bool markSyncing);
  void selectAdjacentStop(int delta);
  void addStopHalfway();
  void deleteSelectedStop();
  // The commands row: "Stop 2 of 3" or "3 stops", and which commands act.
  std::string stopCaption() const;
  bool canSelectPrevious() const;
  bool canSelectNext() const;
  bool canDeleteStop() const;

  // ---- the mesh section ----
  void meshCountChanged();
  void pickMeshCornerColor(size_t row, size_t col);
  void setMeshCornerColor(const std::string& color, size_t row, size_t col);
  void restoreMeshCorner(size_t row, size_t col, const std::string& color);
  void sendMeshCorner(size_t row, size_t col, const std::string& color);

  // ---- presets ----
  void applyPreset(const VXMGradientPreset& preset);

 private:
  double now() const;
  bool hasSelection() const;
  void runDeferredApply(bool cancelled);
  void fetchSelectionGradient(const std::string& target);
  void fetchSelectionMesh(const std::string& target);
  // Starts a read of the selection's fill: `start` asks the engine and hands
  // it the answer's handler; an object answer goes to `take` while no newer
  // read has started since.
  template <class Start, class Take>
  void readSelection(Start start, Take take);
  void raiseSyncing();
  void onModelChange(int field);

  VXMGradientVM& vm_;
  VXMGradientPresetStore& presets_;
  Ports ports_;
  int observer_ = 0;
  bool stroke_ = false;
  bool syncing_ = false;
  std::shared_ptr<platform::DelayedPost> live_apply_;
  double suppress_until_ = -1e300;
  std::string last_panel_key_;
  std::optional<std::string> picking_stop_;
  bool pick_changed_ = false;
  bool drag_active_ = false, drag_previewing_ = false;
  double last_preview_ = 0;
  int64_t read_generation_ = 0;
  // Held by the posted work, so that it ends once the model is gone.
  std::shared_ptr<VXMGradientPaletteModel*> self_ = std::make_shared<VXMGradientPaletteModel*>(this);
};

}  // namespace vxm::palettes
