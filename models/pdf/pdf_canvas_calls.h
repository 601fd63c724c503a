// What the canvas asks of a PDF document model it shows: the projected scene,
// projection requests, page lookups, the document lock and revisions. The PDF
// model implements it; the canvas holds it beside VXMSkiaMasterProviding and
// treats a shown model that answers this interface as a PDF document.
#pragma once

#include <cstdint>
#include <functional>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "gfx/image.h"
#include "models/pdf/pdf_model_error.h"
#include "models/vector/master_providing.h"
#include "pdf/project/layout.h"

// An annotation under the pointer: its band index, number, class name
// ("note", "sound", "stamp", "markup", "textMarkup", "textBox",
// "annotation"), whether it was made in this session, its world rectangle
// and its contents ("" when not UTF-8).
struct VXMPdfPointerAnnotation {
  int64_t pageIndex = -1;
  int32_t objNum = 0;
  std::string cls;
  bool minted = false;
  pdfp::LayoutRect rect;
  std::string contents;
};

// A range of glyph indices of one page; {0, 0} is none.
struct VXMGlyphRange {
  uint64_t location = 0;
  uint64_t length = 0;
  bool operator==(const VXMGlyphRange&) const = default;
};

// One object of the object tool, as the tool and its panels read it.
struct VXMPdfObjectInfo {
  std::string oid;
  int64_t page = -1;  // page index of the page slot used
  int64_t ord = -1;   // place among the page's selectable objects
  std::string kind;   // "Path", "Text", "ImageXObject", "FormRef", "InlineImage", "Shading"
  bool clipped = false;
  pdfp::LayoutRect rect;  // pick rectangle, world coordinates
  pdfp::LayoutRect art;   // painted bounds, world coordinates
  bool resizable = false;
  bool canRaise = false;
  bool canLower = false;
};

// A link under the pointer. action: "none", "web" (with uri), "goto" (with
// destPage, mode and the destination's x, y and zoom when it has them) or
// "other".
struct VXMPdfPointerLink {
  int64_t pageIndex = -1;
  int32_t objNum = 0;
  pdfp::LayoutRect rect;
  std::string summary;
  std::string action = "none";
  std::optional<std::string> uri;
  std::optional<int64_t> destPage;
  std::optional<std::string> mode;
  std::optional<double> x, y, zoom;
};

// A note under a world point: its band index, number and world rectangle.
struct VXMPdfNoteHit {
  int64_t pageIndex = -1;
  int32_t objNum = 0;
  pdfp::LayoutRect rect;
};

// A text box's style: size, family ("" when not UTF-8), alignment (0 left,
// 1 centred, 2 right), fill and, when it has one, outline colour as "#RRGGBB".
struct VXMPdfTextBoxStyle {
  double sizePt = 12;
  std::string fontFamily;
  int32_t align = 0;
  std::string fillHex;
  std::optional<std::string> strokeHex;
};

// A text box: where it is, its text and its style.
struct VXMPdfTextBoxInfo {
  int64_t pageIndex = 0;
  int32_t objNum = 0;
  pdfp::LayoutRect rect;
  std::string text;
  std::optional<VXMPdfTextBoxStyle> style;
};

// What the eraser touches: the annotation (band index, world rectangle not
// widened) and its drawn shape ("rect", "ink", "line", "square", "circle"
// or "quads"), the world stroke width and whether the shape is filled.
struct VXMPdfErasableHit {
  VXMPdfPointerAnnotation annotation;
  std::string shape = "rect";
  double shapeWidth = 0;
  bool shapeFilled = false;
};

// What lies under a point: the last hit of each list.
struct VXMPdfPointerSnapshot {
  std::optional<VXMPdfPointerAnnotation> annotation;
  std::optional<VXMPdfPointerLink> link;
};

// One form field as the form tools read it: the field and one of its
// widgets ("rect" is that widget's world rectangle).
struct VXMPdfFormField {
  std::string name;
  std::string kind;  // "text", "checkbox", ..., "unknown"
  std::string value;
  bool fillable = false;
  std::string refuse;
  pdfp::LayoutRect rect;
  // The page number of the field's first widget; 0 without widgets.
  int64_t page = 0;
  bool multiline = false;
  bool comb = false;
  int64_t quadding = 0;
  int64_t maxLen = 0;
  std::string onState;
  // A checkbox whose value is its first widget's on-state.
  bool checked = false;
  int64_t widgetIndex = 0;
  std::string tooltip;
  // Choice fields: the texts the options show, their export values and the
  // options chosen (ascending); a combo box that also takes typed text.
  std::vector<std::string> options, optionValues;
  std::vector<int64_t> selected;
  bool editable = false;
};

// A place to sign as the canvas and the automation tools read it.
struct VXMPdfSignatureSpot {
  pdfp::LayoutRect rect;      // world
  pdfp::LayoutRect pageRect;  // page-local (display space)
  int64_t page = 0;           // band index
  std::string kind;           // "SigField" or "VisualLabel"
  std::string anchor;         // "widget", "cell", "rule-right", "rule-below", "underscores", "?"
  std::string label;
  std::string note;
  std::string field;
  bool digital = false;
  bool initials = false;
  int64_t score = 0;
  bool hasDate = false;
  std::string dateLabel;
  std::optional<pdfp::LayoutRect> dateRect, datePageRect;
};

class VXMPdfCanvasCalls : public VXMSkiaMasterProviding {
 public:
  virtual bool hasTextSelection() const = 0;
  virtual int textCaretIndex() const = 0;  // negative: no caret

  virtual bool separationPreviewActive() const = 0;
  virtual gfx::ImageRef separationPreviewImageForPageIndex(int pageIndex, double scale) = 0;

  virtual int pageIndexAtWorldX(double x, double y) const = 0;    // -1: none
  virtual int organizeGapAtWorldX(double x, double y) const = 0;  // -1: none

  // Changes with every content change.
  virtual int64_t contentRevision() const = 0;
  // The document's current PDF bytes; empty with error set on failure.
  virtual std::string assembleDataWithError(std::string* error) = 0;

  // Installs pages projected in the background; true when something was installed.
  virtual bool applyPendingPageProjection() = 0;
  virtual int64_t materializeEpoch() const = 0;
  virtual void requestPagesProjectedInWorldX(double x, double y, double w, double h, bool includeNeighbors) = 0;
  virtual bool ensurePagesProjectedInWorldX(double x, double y, double w, double h, bool includeNeighbors) = 0;
  virtual int64_t contentRevisionForPageId(int pageId) const = 0;
  virtual bool thumbnailHoldingDocLock() const = 0;
  virtual bool pageProjected(int pageId) const = 0;
  virtual int vxm_pageIdForPageIndex(int index) const = 0;  // negative: none
  virtual void vxm_withDocLocked(const std::function<void()>& block) = 0;
  virtual bool vxm_tryCopyPageIdsInto(std::vector<int32_t>* ids) = 0;

  // "VXMPdfPageProjectionReady": each listener is called on the main thread
  // when a background projection waits to be installed, with whether it took
  // longer than the canvas's look-ahead allows (prewarmBudgetExceeded).
  // Adding answers a token for removal (0: the model posts nothing).
  using ProjectionReadyListener = std::function<void(bool prewarmBudgetExceeded)>;
  virtual int addPageProjectionReadyListener(ProjectionReadyListener listener) { (void)listener; return 0; }
  virtual void removePageProjectionReadyListener(int token) { (void)token; }
  // The pages laid out (the model's bands).
  virtual int pageCount() const { return 0; }
  // Glyphs of the page's text layer; 0 while it has none.
  virtual int64_t glyphCountForPageIndex(int pageIndex) const { (void)pageIndex; return 0; }

  // The annotation tool: the annotation under a world point (text markups
  // left out), deleting one as its own step, and a note's colour. Page
  // indexes of the last two are positions in the document's page order.
  virtual std::optional<VXMPdfPointerAnnotation> annotationAtWorldX(double x, double y) {
    (void)x, (void)y;
    return std::nullopt;
  }
  virtual bool deleteAnnotationForPageIndex(int64_t pageIndex, int64_t objNum) {
    (void)pageIndex, (void)objNum;
    return false;
  }
  virtual bool setNoteColorForPageIndex(int64_t pageIndex, int64_t noteObjNum, double red, double green,
                                        double blue) {
    (void)pageIndex, (void)noteObjNum, (void)red, (void)green, (void)blue;
    return false;
  }

  // ---- The PDF page tools of the canvas ----
  // Each edit below is one undoable step of the model or a refusal; the
  // defaults answer "nothing there" and refuse every edit. Page indexes are
  // band indexes (positions among the laid-out pages), points and
  // rectangles world units.

  // Text layer: hit tests (false leaves the outputs untouched), the units
  // of a glyph, the selection and caret, the rectangles drawn over them.
  virtual bool hasTextNearWorldX(double, double, double, double) const { return false; }
  virtual bool textGlyphAtWorldX(double, double, int64_t*, int64_t*, bool) const { return false; }
  virtual bool textGlyphNearWorldX(double, double, int64_t*, int64_t*) const { return false; }
  virtual bool textCaretAtWorldX(double, double, int64_t*, int64_t*) const { return false; }
  virtual bool textCaretNearWorldX(double, double, int64_t*, int64_t*, int64_t*) const { return false; }
  virtual VXMGlyphRange wordRangeForPageIndex(int64_t, int64_t) const { return {}; }
  virtual VXMGlyphRange blockRangeForPageIndex(int64_t, int64_t) const { return {}; }
  virtual VXMGlyphRange paragraphRangeForPageIndex(int64_t, int64_t) const { return {}; }
  virtual VXMGlyphRange lineRangeForPageIndex(int64_t, int64_t) const { return {}; }
  virtual int64_t wordCaretOnPageIndex(int64_t, int64_t from, int64_t) const { return from; }
  // Any negative argument clears the selection.
  virtual void setTextSelectionFromPage(int64_t, int64_t, int64_t, int64_t) {}
  // A zero length clears it.
  virtual void setTextSelectionPageIndex(int64_t, VXMGlyphRange) {}
  virtual int64_t textSelectionFirstPage() const { return -1; }
  virtual int64_t textSelectionLastPage() const { return -1; }
  virtual int64_t textSelectionPageIndex() const { return 0; }
  virtual VXMGlyphRange textSelectionGlyphRange() const { return {}; }
  virtual VXMGlyphRange textSelectionGlyphRangeForPageIndex(int64_t) const { return {}; }
  // A negative caret index removes the caret.
  virtual void setTextCaretPageIndex(int64_t, int64_t) {}
  virtual int64_t textCaretPageIndex() const { return -1; }
  virtual pdfp::LayoutRect bandRectInWorldForPageIndex(int64_t) const { return {}; }
  virtual std::vector<pdfp::LayoutRect> highlightRectsForPageIndex(int64_t, VXMGlyphRange) const { return {}; }
  virtual pdfp::LayoutRect textFrameRectInWorldForPageIndex(int64_t, int64_t) const { return {}; }
  virtual pdfp::LayoutRect textCaretRectInWorld() const { return {}; }
  // Text edits: 1 applied, 2 refused with a reason word (and the character
  // the page cannot write, when the refusal names one; and for an edit the
  // content editor's detail, its message after the reason word), anything
  // else failed.
  virtual int64_t commitTextEditOnPageIndex(int64_t, VXMGlyphRange, const std::string&, std::string*, std::string*,
                                            std::string* = nullptr) {
    return 0;
  }
  virtual int64_t insertTextOnPageIndex(int64_t, double, double, const std::string&, double, std::string*,
                                        std::string*) {
    return 0;
  }
  // How the next text edit joins the history: merged into the previous step
  // (under the label when it is not empty), and whether it keeps its anchor
  // for continued typing.
  virtual void setTextEditCoalescesWithPreviousStep(bool) {}
  virtual void setTextEditCoalescedLabel(const std::string&) {}
  virtual void setTextEditAnchorsBack(bool) {}
  // Whether the caret follows what was just typed (typing attaches to the
  // glyph before it: at a line's end the caret's index is the next line's).
  virtual bool textEditAnchorsBackSet() const { return false; }
  // Kinds: 0 highlight, 1 strike-out, 2 underline. Markups of the kind that
  // already cover the selection are removed instead. Non-zero on success.
  virtual int64_t addTextMarkupOverSelectionOfKind(int64_t, double, double, double, std::string* = nullptr) {
    return 0;
  }

  // What lies under the pointer; none while the page is not ready.
  virtual std::optional<VXMPdfPointerSnapshot> hoverSnapshotAtWorldX(double, double) { return std::nullopt; }
  virtual std::optional<VXMPdfNoteHit> noteAtWorldX(double, double) { return std::nullopt; }
  virtual std::optional<VXMPdfPointerLink> linkAtWorldX(double, double) { return std::nullopt; }

  // Form fields: the widget under a point (the zero rectangle for none),
  // the field there or of a full name, a page's tab order and the fills.
  virtual pdfp::LayoutRect formFieldRectInWorldAtWorldX(double, double) { return {}; }
  virtual std::optional<VXMPdfFormField> formFieldAtWorldX(double, double) { return std::nullopt; }
  virtual std::optional<VXMPdfFormField> formFieldNamed(const std::string&) { return std::nullopt; }
  virtual std::vector<std::string> formTabOrderForPageIndex(int64_t) { return {}; }
  virtual bool setFormTextValue(const std::optional<std::string>&, const std::string&, VXMPdfModelError*) {
    return false;
  }
  virtual bool toggleFormCheckboxForField(const std::string&, VXMPdfModelError*) { return false; }
  virtual bool chooseFormRadioForField(const std::string&, int64_t, VXMPdfModelError*) { return false; }
  virtual bool selectFormListOptionForField(const std::string&, double, double, bool, VXMPdfModelError*) {
    return false;
  }
  virtual bool pushFormButtonForField(const std::string&, VXMPdfModelError*) { return false; }
  // A combo box set to an option (by its export value) or, editable, to a
  // typed text; a list box set to exactly those options (0-based).
  virtual bool chooseFormComboValueForField(const std::string&, const std::string&, VXMPdfModelError*) {
    return false;
  }
  virtual bool selectFormListOptionsForField(const std::string&, const std::vector<int64_t>&, VXMPdfModelError*) {
    return false;
  }
  // The places to sign on the bands the rectangle meets, in a stable order.
  virtual std::vector<VXMPdfSignatureSpot> signatureSpotsInWorldRect(const pdfp::LayoutRect&) { return {}; }

  // The eraser: the annotation whose shape passes within the tolerance, and
  // its world polylines (x0, y0, x1, y1, ...).
  virtual std::optional<VXMPdfErasableHit> erasableAnnotationAtWorldX(double, double, double) {
    return std::nullopt;
  }
  virtual std::vector<std::vector<double>> erasableAnnotationOutlineForPageIndex(int64_t, int64_t) { return {}; }

  // The object tool. Out values may be null; refusals name their reason.
  virtual std::optional<VXMPdfObjectInfo> objectAtWorldX(double, double) { return std::nullopt; }
  virtual void setObjectToolOid(const std::string&) {}
  virtual bool moveObjectWithOid(const std::string&, int64_t, int64_t, double, double,
                                 std::optional<VXMPdfObjectInfo>*, std::string*) {
    return false;
  }
  virtual bool resizeObjectWithOid(const std::string&, int64_t, int64_t, double, double, double, double,
                                   std::optional<VXMPdfObjectInfo>*, std::string*) {
    return false;
  }
  virtual bool deleteObjectWithOid(const std::string&, int64_t, std::string*) { return false; }
  virtual bool duplicateObjectWithOid(const std::string&, int64_t, int64_t, double, double,
                                      std::optional<VXMPdfObjectInfo>*, std::string*) {
    return false;
  }
  virtual bool reorderObjectWithOid(const std::string&, int64_t, const std::string&, std::optional<VXMPdfObjectInfo>*,
                                    std::string*) {
    return false;
  }

  // Annotations: the selected one (object number 0: none), moves, resizes
  // and the text box under a point.
  virtual void setPdfSelectedAnnotPage(int64_t) {}
  virtual void setPdfSelectedAnnotObj(int64_t) {}
  virtual bool moveAnnotationOnPageIndex(int64_t, int64_t, double, double) { return false; }
  virtual bool resizeAnnotationOnPageIndex(int64_t, int64_t, const pdfp::LayoutRect&) { return false; }
  virtual std::optional<VXMPdfTextBoxInfo> textBoxAtWorldX(double, double) { return std::nullopt; }

  // Drawing markups: the new markup's object number, 0 when refused.
  virtual int64_t addInkOnPage(int64_t, const std::vector<std::array<double, 2>>&, double, double, double, double) {
    return 0;
  }
  virtual int64_t addLineOnPage(int64_t, double, double, double, double, double, double, double, double) {
    return 0;
  }
  virtual int64_t addSquareOnPage(int64_t, double, double, double, double, double, double, double, double) {
    return 0;
  }
  virtual int64_t addCircleOnPage(int64_t, double, double, double, double, double, double, double, double) {
    return 0;
  }
};
