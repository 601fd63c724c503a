// The annotations palette's model, one per document controller: the
// document's annotations fetched as JSON text from the PDF model (on a
// utility queue), decoded strictly, grouped by page, with the selected row
// and the note being edited in place; the palette's commands carried out
// through the PDF model, the document's engine and the canvas. Also the
// texts the palette shows of a row (kind, symbol, detail, tooltip), the
// status line and the note colours. Plain C++: no Qt in this header; every
// member runs on the main thread, only the fetch of the text runs elsewhere.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engines/core/tool.h"
#include "gfx/geometry.h"
#include "pdfui/annotations/change_observers.h"

class VXMDocManager;

namespace vxm::pdfui {

// One annotation as the PDF model lists it; every key but `color` required.
struct VXMAnnotRectDTO {
  double x = 0, y = 0, w = 0, h = 0;
};
struct VXMAnnotationDTO {
  int64_t pageIndex = 0;
  int64_t objNum = 0;
  std::string cls, subtype, author, contents, date;
  bool minted = false;
  VXMAnnotRectDTO rect;
  std::optional<std::vector<double>> color;
};
// The whole array, or none when the text is not a JSON array of such
// objects (one element that lacks a key or has another type fails it all).
std::optional<std::vector<VXMAnnotationDTO>> decodeAnnotationsJSON(std::string_view text);

struct VXMAnnotationRow {
  int64_t id = 0;    // the object number
  int64_t page = 0;  // 0-based
  std::string cls, subtype, author, contents, date;
  bool minted = false;
  gfx::Rect rect;  // page space, top-left origin
  bool operator==(const VXMAnnotationRow&) const = default;

  // "Note", "Rectangle", "Highlight", ..., "Annotation".
  std::string kindLabel() const;
  // The symbol at the row's start ("note.text", "scribble", ...).
  std::string kindSymbol() const;
  // The contents trimmed of spaces and line breaks; else the author; else "".
  std::string detailText() const;
  // "Highlight — page 3 · by Reviewer · unsaved — it enters the file on the next save".
  std::string tooltip() const;
};

struct VXMAnnotationPageGroup {
  int64_t page = 0;
  std::vector<VXMAnnotationRow> rows;
  bool operator==(const VXMAnnotationPageGroup&) const = default;
};

// The eight note colours of the palette's Note Color menu, in order.
struct VXMNoteColor {
  const char* name;
  double red, green, blue;
  // "#4D8CFF": each component times 255, rounded half away from zero.
  std::string storedText() const;
};
const std::vector<VXMNoteColor>& noteColors();
// The user-defaults key of the colour of new notes (absent: classic yellow).
inline constexpr const char* kNoteColorKey = "VXMPdfNoteColor";

// "No annotations.", "1 annotation on 1 page.", "3 annotations on 2 pages.".
std::string annotationsSummary(size_t annotations, size_t pages);

class VXMAnnotationsVM {
 public:
  explicit VXMAnnotationsVM(std::weak_ptr<VXMDocManager> doc);

  // The published state; every change is announced through `changes`.
  const std::vector<VXMAnnotationPageGroup>& groups() const { return groups_; }
  const std::map<int64_t, VXMAnnotationRow>& byId() const { return by_id_; }
  std::optional<int64_t> selected() const { return selected_; }
  std::optional<int64_t> editing() const { return editing_; }
  bool loading() const { return loading_; }
  bool supported() const { return supported_; }
  int64_t loadedRevision() const { return loaded_revision_; }
  std::shared_ptr<VXMDocManager> doc() const { return doc_.lock(); }
  VXMChangeObservers changes;

  const VXMAnnotationRow* selectedRow() const;
  bool canDelete() const;
  bool canEditNote() const;
  bool canRecolor() const;
  // The document has a PDF model (the add and note colour menus).
  bool hasPdfModel() const;

  // Starts a fetch when needed: without force only while this document is
  // the palettes' active one and "Annotations" is on screen, and only when
  // the content revision moved since the last fetch.
  void reload(bool force);
  void clear();
  // Selects the row and goes to its annotation (page, then centred).
  void select(const VXMAnnotationRow& row);
  void beginEdit();
  // Ends in-place editing and writes the text (unchanged text: no call).
  void commitEdit(int64_t id, const std::string& text);
  void cancelEdit();
  void deleteSelected();
  void recolorSelected(double red, double green, double blue);
  bool isToolAvailable(vxm_tool tool) const;

  // Applies a fetched text: decoded, then applied as records. A fetch
  // decodes on its queue and applies the records on the main thread.
  void apply(std::string_view text);
  void applyRecords(std::optional<std::vector<VXMAnnotationDTO>> records);
  // Fetches started (benchmarks and tests read it).
  int64_t fetches() const { return fetches_; }

 private:
  std::weak_ptr<VXMDocManager> doc_;
  std::vector<VXMAnnotationPageGroup> groups_;
  std::map<int64_t, VXMAnnotationRow> by_id_;
  std::optional<int64_t> selected_, editing_;
  bool loading_ = false;
  bool supported_ = false;
  int64_t loaded_revision_ = -1;
  int64_t fetches_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The document controller's annotations model, made on first use (and its
// reload joined to the controller's refresh after every model change).
VXMAnnotationsVM& annotationsVM(VXMDocManager& doc);
// Pans the canvas so that the rectangle of the page (page space) is centred
// in view; nothing when the page or the canvas geometry is missing.
void revealPdfAnnotation(VXMDocManager& doc, int64_t pageIndex, const gfx::Rect& rect);

}  // namespace vxm::pdfui
