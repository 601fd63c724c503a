// The page tools of PDF documents as the document controller and the window
// meet them. The tools themselves (the pages model behind the sidebar, the
// page dialogs, the organise-pages overlay, the sidebar's body) are built
// above the application (pdfui/pages/) and install themselves in
// vxmPageTools() at launch; until they do, every hook is empty: the
// controller keeps no pages model, a page dialog answers as cancelled and
// the organise overlay never shows.
//
// Beside the hooks: the values the page dialogs hand back to the controller's
// page commands, with the page-number rules both sides apply. Page numbers
// in these values are 1-based; indexes elsewhere are 0-based. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gfx/geometry.h"

class QWidget;
class VXMDocManager;
class VXMEditorEngine;
struct VXMLayoutSnapshot;

// Whether the engine keeps a page layout (the feature its supportsTool
// answers for ordinal 38): the PDF engine does, a drawing's does not.
bool vxmEngineHasPageLayout(const VXMEditorEngine* engine);

// ---- Page choices of the dialogs -------------------------------------------------------------

// All pages, or the pages from..to (1-based, inclusive).
struct VXMMergePageSelection {
  bool all = false;
  int64_t from = 1;
  int64_t to = 1;
  bool operator==(const VXMMergePageSelection&) const = default;

  // The page numbers named in a document of pageCount pages, ascending:
  // nothing below one page; all: 1 … count; otherwise max(from, 1) …
  // min(to, count), nothing when that range is empty.
  std::vector<int64_t> pageNumbers(int64_t pageCount) const;
};

// Crop margins in points, measured inward from each edge.
struct VXMCropMarginsPt {
  double top = 0, left = 0, bottom = 0, right = 0;
  bool operator==(const VXMCropMarginsPt&) const = default;
};

// The pages a crop applies to; parity 0 even and odd, 1 odd only, 2 even only.
struct VXMCropPageRange {
  bool all = true;
  int64_t from = 1;
  int64_t to = 1;
  int64_t parity = 0;
  bool operator==(const VXMCropPageRange&) const = default;
};

struct VXMCropPagesParams {
  VXMCropMarginsPt margins;
  VXMCropPageRange range;
  bool operator==(const VXMCropPagesParams&) const = default;
};

// What the crop dialog is told of the document and its current page.
struct VXMCropPagesInfo {
  int64_t pageCount = 0;
  int64_t pageNumber = 1;
  double pageWidthPt = 612;
  double pageHeightPt = 792;
  VXMCropMarginsPt current;
  bool operator==(const VXMCropPagesInfo&) const = default;
};

enum class VXMInsertPlacement { before = 0, after = 1, atEnd = 2 };

struct VXMInsertPagesParams {
  VXMMergePageSelection pages;
  VXMInsertPlacement placement = VXMInsertPlacement::after;
  int64_t anchorPage = 1;
  bool operator==(const VXMInsertPagesParams&) const = default;
};

struct VXMInsertPagesInfo {
  std::string sourceName;
  int64_t sourcePageCount = 1;
  bool sourceEncrypted = false;
  bool sourceRecovered = false;
  int64_t destPageCount = 0;
  int64_t destPageNumber = 1;
  bool operator==(const VXMInsertPagesInfo&) const = default;
};

// The 0-based position before which inserted pages go in a document of
// destPageCount pages: before the anchor page min(D, A − 1), after it
// min(D, A), at the end D; never below 0.
int64_t vxmInsertionIndex(VXMInsertPlacement placement, int64_t anchorPage, int64_t destPageCount);

struct VXMExtractPagesParams {
  VXMMergePageSelection pages;
  bool operator==(const VXMExtractPagesParams&) const = default;
};

struct VXMExtractPagesInfo {
  int64_t pageCount = 0;
  int64_t pageNumber = 1;
  std::vector<int64_t> preselected;  // 1-based, ascending; may be empty
  bool operator==(const VXMExtractPagesInfo&) const = default;
};

// ---- The organise-pages grid's geometry ------------------------------------------------------

// The grid's extent in world units for n pages in q columns of (w, h) cells:
// (0, 0, w × min(n, q), h × ⌈n ÷ q⌉); none when any of them is not positive.
std::optional<gfx::Rect> vxmOrganizeGridWorld(int64_t pageCount, int64_t columns, double cellW, double cellH);
// How far the view must move along one axis (world units) to frame the grid
// extent gmin…gmax in the visible extent vmin…vmax: a grid no longer than the
// view is centred; a longer one may overshoot each edge by 48 units at most.
double vxmOrganizeFrameShift(double gmin, double gmax, double vmin, double vmax);
// The drop bar before page `gap` (after the last page for gap = pageCount)
// in view coordinates: 4 wide, centred on the cell's left edge (2 to its
// left), as tall as the cell on screen and never below 28; none unless the
// columns, the page count, the cell and the points per unit are positive
// and 0 ≤ gap ≤ pageCount.
std::optional<gfx::Rect> vxmOrganizeDropBar(int64_t gap, int64_t pageCount, int64_t columns, double cellW,
                                            double cellH, gfx::Point visibleOrigin, double pointsPerUnit);

// ---- The pages model --------------------------------------------------------------------------

// What the controller asks of its document's pages model (the model behind
// the pages sidebar and palette): the controller hands it every layout it
// receives, its current page, and asks for its selection.
class VXMPagesModelPort {
 public:
  virtual ~VXMPagesModelPort() = default;
  // The controller bound its panels to an engine: refresh from it when it
  // has a page layout, else empty the model; then read the bookmark pages.
  virtual void bindToEngine() = 0;
  // A new snapshot from the engine.
  virtual void refresh() = 0;
  virtual void applySnapshot(const VXMLayoutSnapshot& snapshot) = 0;
  // The controller's current page moved (published only when it differs).
  virtual void setCurrentPageIndex(int64_t index) = 0;
  // The pages bookmarks point to, read again when the document's content or
  // outline changed since the last read.
  virtual void refreshBookmarkPages() = 0;
  // A snapshot was applied since the last reset.
  virtual bool hasSnapshot() const = 0;
  // The pages selected in the sidebar, ascending (0-based).
  virtual std::vector<int64_t> selectedPageIndexes() const = 0;
  virtual void setSelectedPageIndexes(std::vector<int64_t> indexes) = 0;
  // Every thumbnail made stale (page stamping changed the pages' look), then refreshed.
  virtual void invalidateThumbnails() = 0;
};

// ---- The organise-pages overlay ---------------------------------------------------------------

// The overlay over one window's editor: a header bar across the top, the
// canvas's organise callbacks and the window's keys routed to its model.
class VXMOrganizeOverlayPort {
 public:
  virtual ~VXMOrganizeOverlayPort() = default;
  virtual bool shown() const = 0;
  // Shows the overlay for the controller's pages model (nothing while shown,
  // or when the controller cannot lay its pages out as a grid).
  virtual void show() = 0;
  virtual void hide() = 0;
  // The window's keys stop going to the overlay (its document is closing).
  virtual void removeKeyMonitor() = 0;
};

// ---- The hooks -------------------------------------------------------------------------------

struct VXMPageTools {
  // The pages model of a controller (it holds the controller weakly).
  std::function<std::shared_ptr<VXMPagesModelPort>(const std::weak_ptr<VXMDocManager>& controller)> makePagesModel;
  // The page dialogs, run modally: the confirmed choice, none on Cancel.
  std::function<std::optional<VXMCropPagesParams>(const VXMCropPagesInfo&)> runCropPagesDialog;
  std::function<std::optional<VXMInsertPagesParams>(const VXMInsertPagesInfo&)> runInsertPagesDialog;
  std::function<std::optional<VXMExtractPagesParams>(const VXMExtractPagesInfo&)> runExtractPagesDialog;
  // The organise overlay of a window: `editor` is the widget the header bar
  // covers the top of, `controller` the window's document controller.
  std::function<std::unique_ptr<VXMOrganizeOverlayPort>(QWidget* editor, std::weak_ptr<VXMDocManager> controller)>
      makeOrganizeOverlay;
  // The body of a window's pages sidebar pane (a child of `pane`), showing
  // the pages of the window's document.
  std::function<QWidget*(QWidget* pane, std::weak_ptr<VXMDocManager> document)> makeSidebarBody;
};

// The one set of hooks of the process.
VXMPageTools& vxmPageTools();
