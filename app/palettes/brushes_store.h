// VXMBrushesStore, standing in for the brushes library until its palette
// lands: it owns the "Brushes" panel (a placeholder body in the palette
// chrome) and registers it with its palette manager as a self-managed
// palette, so Tab, the menus and the manager's hide and visibility reach it.
// Its frame and visibility live under "VXMPalette.Brushes" and
// "VXMPaletteVisible.Brushes" like a managed palette's. Main thread.
#pragma once

#include <QPointer>

#include "app/palettes/palette_placement.h"

namespace vxm::palettes {

class PaletteWindowManager;
class VXMPalettePanel;

class VXMBrushesStore {
 public:
  explicit VXMBrushesStore(PaletteWindowManager& manager);
  ~VXMBrushesStore();
  VXMBrushesStore(const VXMBrushesStore&) = delete;
  VXMBrushesStore& operator=(const VXMBrushesStore&) = delete;

  // The store of the shared palette manager (made there on first use); null
  // while the shared manager has no windows.
  static VXMBrushesStore* shared();

  // The panel, none until first shown.
  VXMPalettePanel* panel() const { return panel_; }
  // Makes the panel when needed (at its stored frame, else at the top-left
  // corner), brings it to the front without activating it and stores true.
  void showPalette();
  // A visible panel: its frame stored, its field editing ended, ordered out
  // and false stored. A hidden or missing one is left alone.
  void hidePalette();

 private:
  PaletteWindowManager& manager_;
  QPointer<VXMPalettePanel> panel_;
  PlacementCounts counts_;
};

}  // namespace vxm::palettes
