// What an engine asks of its document controller (VXMDocManagerProtocol) and
// of the window's error presenter (HexErrorProtocol). The controller
// implements both and hands them to its engine, which holds them weakly
// (std::weak_ptr): once the controller is gone the steps that need it are
// skipped. Called on the main thread only.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

class SVGSelectedPanel;
class VXMPdfEngineCanvas;
struct VXMColor;

class VXMDocManagerProtocol {
 public:
  virtual ~VXMDocManagerProtocol() = default;

  // The model's undo cursor: stored in the status model; the Undo and Redo
  // menu titles are refreshed from it.
  virtual void setUndoStackPointer(int64_t cursor) = 0;
  // Refreshes the links and layers palettes, each only while it is visible.
  virtual void refreshDependentPalettes() = 0;
  // Set once the controller has finished booting the document's editor.
  virtual bool editor_ready() const = 0;
  // Records one change of the document (while the boot window is open it only
  // records that an update was requested).
  virtual void markDocumentEdited() = 0;
  // The document is again as it was opened or last saved (undone or redone
  // back to that state): its edited mark is cleared (while the boot window
  // is open, a request to mark it edited is forgotten).
  virtual void markDocumentUnedited() {}
  // Shows the fill and stroke paint texts ("mixed" allowed) in the selection
  // panel's swatches; none leaves a swatch empty.
  virtual void applyPaintSummary(const std::optional<std::string>& fill, const std::optional<std::string>& stroke) = 0;
  // Installs the selection panel's model; null clears it.
  virtual void applySelectedPanel(std::shared_ptr<const SVGSelectedPanel> panel) = 0;
  // The document's canvas size, for the status bar.
  virtual void setCanvasSize(double width, double height) = 0;
  // The drawing's placed images, a JSON array of entries {"id", "name",
  // "linked", "link", "href", "orig", "w", "h", "preview"} in document order,
  // for the Links palette (an empty array clears it).
  virtual void deliverImageList(const nlohmann::json& entries) { (void)entries; }

  // Opens the document's floating colour picker (an open one closes first,
  // its onFinish told false), seeded from `initial` ("#000000" when absent,
  // empty or exactly "none"), titled `title`. `onColor` receives every colour
  // picked (a live preview: while it lasts the drawing engine previews fill
  // and stroke colours instead of applying them) and, after OK, the final one
  // once more; `onFinish` (optional) fires once: true after OK, false after
  // Cancel or any other closing. With a target ("fill" or "stroke") OK also
  // carries the colour to the document: a PDF document gets it as a colour
  // description (instead of onColor), and CMYK values the user set are
  // pinned to the document's swatch library.
  virtual void showColorPickerPanel(const std::optional<std::string>& initial, const std::string& title,
                                    const std::optional<std::string>& target, std::function<void(bool ok)> onFinish,
                                    std::function<void(const VXMColor&)> onColor) {
    (void)initial, (void)title, (void)target, (void)onColor;
    if (onFinish) onFinish(false);
  }
  // Opens the "Round Selected Corners" dialog.
  virtual void showRoundCornersDialog() {}
  // The canvas's path edit, each answering whether a path was being edited
  // (none is, until the canvas edits paths): the selected segments become
  // straight (4) or curved (6); the selected nodes are cloned or deleted;
  // the subpath is opened or closed.
  virtual bool pathEditSetSegType(int64_t type) { return (void)type, false; }
  virtual bool pathEditCloneSelectedNodes() { return false; }
  virtual bool pathEditDeleteSelectedNodes() { return false; }
  virtual bool pathEditOpenCloseSubpath() { return false; }
  // The document's main canvas as the PDF engine uses it; null when there is
  // none. Valid for the current main-thread turn only.
  virtual VXMPdfEngineCanvas* pdfEngineCanvas() { return nullptr; }
};

// The window's error presenter (the window's view controllers implement it).
// No engine operation calls it yet; the controller sets it so later error
// roads find it.
class HexErrorProtocol {
 public:
  virtual ~HexErrorProtocol() = default;
  // Shows the error; a null error shows nothing.
  virtual void presentError(const std::exception_ptr& error) = 0;
};
