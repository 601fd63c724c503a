// What the PDF engine asks of a PDF document's model: the layout key, the
// page chrome and the layout snapshot text, and the page commands. The PDF
// document model implements it; engine tests run on a fake. Main thread only,
// except the thumbnails, which the engine asks for on its thumbnail queue.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gfx/image.h"

// One page of the page chrome, in layout order.
struct VXMPdfPageChromeEntry {
  double x = 0, y = 0, w = 0, h = 0;
  std::vector<double> columnsX;  // always empty
  std::string pageSelf;          // "p" + page id
  int64_t spreadIndex = 0;       // spread number; in the grid, the position
  double spreadX = 0, spreadY = 0, spreadW = 0, spreadH = 0;
  std::string pageName;  // position + 1
};

// The marked page text's attributes (the selection, else the glyph at the
// caret), as the character palette reads them.
// The layout snapshot as the model lays it out, the very fields its JSON text
// carries (sizes as that text writes them): the engine reads it without the
// text. Every page has no master, no margins, one column and no gutter.
struct VXMPdfLayoutRowPage {
  std::string id;
  int64_t index = 0;
  std::string name;
  std::string widthText;
  std::string heightText;
  int64_t thumbnailRevision = 0;
  // "left", "right" or "single".
  const char* side = "single";
};
struct VXMPdfLayoutRowSpread {
  std::string id;
  std::vector<VXMPdfLayoutRowPage> pages;
};
struct VXMPdfLayoutRows {
  std::vector<VXMPdfLayoutRowSpread> spreads;
};

struct VXMPdfTextAttributes {
  bool isText = true;
  std::string fontFamily;
  std::string fontPostScriptName;
  std::string fontStyleName;
  bool fontInstalled = false;
  double size = 0;
  bool bold = false;
  bool italic = false;
  bool sizeMixed = false;
  bool familyMixed = false;
  // Only for gray and RGB fills set without a colour space or pattern name.
  std::optional<std::array<double, 3>> fillRGB;
};

// The text box the annotation tool holds, as the engine's text commands read
// it: where it is (a page index; -1 unknown), its number and text, and the
// parts of its style the box states.
struct VXMPdfSelectedTextBox {
  int64_t pageIndex = -1;
  int64_t objNum = 0;
  std::string text;
  std::optional<double> sizePt;
  std::optional<std::string> fontFamily;
  std::optional<int64_t> align;
  std::optional<std::string> fillHex;
  std::optional<std::string> strokeHex;
};

class VXMPdfEngineCalls {
 public:
  virtual ~VXMPdfEngineCalls() = default;

  // The layout key: the content revision, facing pages, cover page and the
  // organize grid's columns (0: no grid).
  virtual int64_t contentRevision() const = 0;
  virtual bool facingPageLayout() const = 0;
  virtual bool coverPageLayout() const = 0;
  virtual int64_t organizeGridColumns() const = 0;

  virtual int pageCount() const = 0;
  // The pages in layout order, each with its stable identity ("pageSelf").
  virtual std::shared_ptr<const std::vector<VXMPdfPageChromeEntry>> pageChromeList() = 0;
  // The identity of the page at the position; none outside the document.
  virtual std::optional<std::string> pageSelfAtIndex(int64_t index) = 0;
  // The layout snapshot as JSON text with that current page ("" when none).
  virtual std::string layoutSnapshotJSONWithCurrentPage(int64_t currentPage) = 0;
  // The spreads of that snapshot, with its current page (clamped as the text
  // clamps it) and facing flag; null when the model gives only the text.
  virtual std::shared_ptr<const VXMPdfLayoutRows> layoutSnapshotRowsWithCurrentPage(int64_t& currentPage,
                                                                                     bool& facingPages) {
    (void)currentPage;
    (void)facingPages;
    return nullptr;
  }

  // Page commands: one step each; false when refused or nothing changed.
  virtual bool pageDuplicateAtIndex(int64_t index) = 0;
  virtual bool pageDuplicateAtIndexes(const std::vector<int32_t>& indexes) = 0;
  virtual bool pageMoveFromIndex(int64_t from, int64_t to) = 0;
  virtual bool pageMoveAtIndexes(const std::vector<int32_t>& indexes, int64_t gap) = 0;

  // Selection, clipboard and history (a model without them declines):
  // reorder the selected objects ("front", "forward", "backward", "back"),
  // move or duplicate them by page points; the text of the text selection
  // for the pasteboard, else of the selected objects, with the count of
  // glyphs that have no meaning; one step back or forward and what the menus
  // show of it; the document's inks as JSON and its colour mode.
  virtual bool reorderSelectionInDirection(const std::string& /*direction*/) { return false; }
  virtual bool nudgeSelectionByDx(double /*dx*/, double /*dy*/) { return false; }
  virtual bool duplicateSelectionByDx(double /*dx*/, double /*dy*/) { return false; }
  virtual std::optional<std::string> textSelectionTextForPasteboardWithUndecodedGlyphs(int64_t* /*undecoded*/) {
    return std::nullopt;
  }
  virtual std::optional<std::string> selectedTextWithUndecodedGlyphs(int64_t* /*undecoded*/) { return std::nullopt; }
  virtual bool undo() { return false; }
  virtual bool redo() { return false; }
  virtual bool canUndo() { return false; }
  virtual bool canRedo() { return false; }
  virtual std::string undoLabel() { return {}; }
  virtual std::string redoLabel() { return {}; }
  virtual std::string documentInksJSON() { return {}; }
  virtual std::optional<std::string> detectedColorMode() { return std::nullopt; }

  // Text targets, attributes and restyles (a model without them has no text
  // to format): the text selection and caret (-1: none) of the page text,
  // the marked text's attributes, the selected text box, the page text's
  // restyles (0 nothing marked, 1 applied, 2 refused with the reason), why a
  // family cannot be used in a text box, a text box's new text and style
  // (false with the refusal), and a colour request on the selection.
  virtual bool hasTextSelection() const { return false; }
  virtual int textCaretIndex() const { return -1; }
  virtual std::optional<VXMPdfTextAttributes> textSelectionAttributes() { return std::nullopt; }
  virtual bool pdfSelectedAnnotIsTextBox() { return false; }
  virtual std::optional<VXMPdfSelectedTextBox> selectedTextBoxForEngine() { return std::nullopt; }
  virtual int64_t restyleTextSelectionSetSize(bool /*setSize*/, double /*sizePt*/, bool /*setColor*/, double /*red*/,
                                              double /*green*/, double /*blue*/, std::string* /*refusalReason*/) {
    return 0;
  }
  virtual int64_t restyleTextSelectionSetFace(const std::string& /*face*/, std::string* /*refusalReason*/) {
    return 0;
  }
  virtual std::optional<std::string> textBoxFontRefusalForFamily(const std::string& /*family*/) {
    return std::nullopt;
  }
  virtual bool setTextBoxAtPageIndex(int64_t /*pageIndex*/, int64_t /*objNum*/, const std::string& /*text*/,
                                     double /*sizePt*/, double /*red*/, double /*green*/, double /*blue*/,
                                     bool /*strokeSet*/, double /*strokeRed*/, double /*strokeGreen*/,
                                     double /*strokeBlue*/, const std::optional<std::string>& /*fontFamily*/,
                                     int64_t /*align*/, std::string* refusal) {
    if (refusal) refusal->clear();
    return false;
  }
  virtual bool applyPaintToSelectionJSON(const std::string& /*request*/, std::string* /*refusalReason*/) {
    return false;
  }

  // A page's thumbnail whose longer side is `longSide` pixels, as PNG bytes
  // or as an image the caller keeps; none for a page that is not there.
  virtual std::optional<std::string> pageThumbnailPNG(int64_t pageIndex, int64_t longSide) {
    (void)pageIndex, (void)longSide;
    return std::nullopt;
  }
  virtual gfx::ImageRef copyPageThumbnailImage(int64_t pageIndex, int64_t longSide) {
    (void)pageIndex, (void)longSide;
    return nullptr;
  }
};
