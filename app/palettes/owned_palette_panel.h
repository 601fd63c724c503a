// VXMOwnedPalettePanel: the floating panel of a palette whose store owns it
// ("Brushes", "Symbols") instead of the palette manager: made on first show
// with the body registered for its name (a placeholder until one is), at its
// stored frame (kept on screen 8 points in) or at the top-right corner,
// registered with its manager as a self-managed palette so the menus, Tab
// and the open-panel hiding reach it. Its frame and visibility live under
// "VXMPalette.<name>" and "VXMPaletteVisible.<name>"; a panel left visible
// comes back the first time a document becomes active after it is made.
// Main thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>
#include <string>

#include "app/palettes/palette_placement.h"

class QWidget;

namespace vxm::palettes {

class PaletteWindowManager;
class VXMPalettePanel;

class VXMOwnedPalettePanel {
 public:
  struct Options {
    QSize minimum;            // smallest frame (a restored one is enlarged to it, left and top kept)
    QSize maximum;            // largest frame (none when empty)
    QSize content;            // size at creation (the body's own when empty)
    bool saveOnMove = false;  // the frame is written on every move and resize
  };
  VXMOwnedPalettePanel(PaletteWindowManager& manager, std::string name, Options options);
  ~VXMOwnedPalettePanel();
  VXMOwnedPalettePanel(const VXMOwnedPalettePanel&) = delete;
  VXMOwnedPalettePanel& operator=(const VXMOwnedPalettePanel&) = delete;

  const std::string& name() const { return name_; }
  VXMPalettePanel* panel() const { return panel_; }
  bool isVisible() const;
  // Makes the panel when needed, brings it to the front without activating
  // it, keeps it on screen in the next turn (writing the frame when that
  // moved it) and stores true.
  void showPanel();
  // A visible panel: its frame stored, ordered out (field editing ended),
  // false stored. A hidden or missing one is left alone.
  void hidePanel();
  // Run each time a document becomes active (after a pending restore).
  std::function<void()> onDocumentActivated;

 private:
  VXMPalettePanel* makePanel();
  void keepOnScreen();
  void saveFrame();

  PaletteWindowManager& manager_;
  std::string name_;
  Options options_;
  QPointer<VXMPalettePanel> panel_;
  PlacementCounts counts_;
  bool restore_pending_ = false;
  QObject context_;  // the connections live as long as this panel holder
};

}  // namespace vxm::palettes
