// The fill and stroke proxy without its widget: what each well shows (the
// selection's paint text, none, mixed, the active target, the text target)
// and what each control does: pick the target, open the colour picker
// (behind a 0.4 s throttle per target on the main queue's clock), show the
// swatches, swap, default paints, None, Black, and the paint family (text or
// object). It keeps no state of its own but the picker throttle, which is the
// process's. Plain C++, main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engines/core/info_panel_protocol.h"

class VXMEditorEngine;
class VXMTextEditState;

namespace vxm::toolbox {

// One well as drawn.
struct VXMPaintWellState {
  SVGPanelEnumColorType target = SVGPanelEnumColorType::fill;
  std::string hex;  // the paint text, "#000000" for an empty one
  bool hasPreview = false;
  bool none = false, mixed = false, active = false, textTarget = false;
  // The words that apply among "active", "text", "mixed", "none", joined by ",".
  std::string accessibilityValue() const;
};

class VXMFillStrokeModel {
 public:
  struct Port {
    std::function<SVGPanelEnumColorType()> activePaint;
    // Assigns the target (the model tells the engine once per change).
    std::function<void(SVGPanelEnumColorType)> setActivePaint;
    std::function<std::string()> fillHex, strokeHex;
    std::function<bool()> fillHasPreview, strokeHasPreview;
    // The active engine: its panel side and itself (none without one).
    std::function<std::shared_ptr<SVGInfoPanelVMProtocol>()> delegate;
    std::function<std::shared_ptr<VXMEditorEngine>()> engine;
    // The active document's swatches palette; false without a document.
    std::function<bool()> showDocumentSwatches;
    // The "Swatches" palette beside the application's main window.
    std::function<void()> showSwatchesPalette;
  };

  VXMFillStrokeModel(Port port, VXMTextEditState& textEdit);

  VXMPaintWellState well(SVGPanelEnumColorType target) const;
  // "fill" or "stroke".
  static const char* key(SVGPanelEnumColorType target);
  // Whether the Object ("shape") or Text ("text") button is the selected one.
  bool familySelected(const std::string& family) const;

  void selectPaintTarget(SVGPanelEnumColorType target);
  void openPaintPicker(SVGPanelEnumColorType target);
  void showSwatches(SVGPanelEnumColorType target);
  void swapFillAndStroke();
  // Stroke black, then fill white: two requests.
  void applyDefaultPaint();
  void applyPaintToActiveTarget(const std::string& paint);
  void setPaintFamily(const std::string& family);

 private:
  std::string hexOf(SVGPanelEnumColorType target) const;

  Port port_;
  VXMTextEditState& text_edit_;
};

}  // namespace vxm::toolbox
