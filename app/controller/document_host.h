// What the document controller asks of its document: the drawing's text, the
// file, the PDF flag and the edited state. The application's document class
// implements it; tests use a fake. Main thread only.
//
// The boot dirty window: from the document's creation until the controller
// closes it, requests to mark the document edited are only remembered by
// markEditedDeferred (and ignored by markEdited); closeBootDirtyWindow then
// issues one change-done update when a request came, else a change-cleared
// one. Outside the window both mark the document edited at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

enum class VXMChangeKind { done, cleared };

class VXMDrawingReadAhead;
class VXMPdfPreparedDocument;

class VXMDocumentHost {
 public:
  virtual ~VXMDocumentHost() = default;

  // The drawing's SVG text (empty for a new document and for PDF documents).
  virtual std::string svg_string() const = 0;
  // Replaced after a drawing was saved.
  virtual void set_svg_string(const std::string& text) = 0;
  // The document's file path; none for a document never saved.
  virtual std::optional<std::string> fileURL() const = 0;
  // The name the document shows as (its file's name, "Untitled" for a new
  // one); empty where the host has none.
  virtual std::string displayName() const { return {}; }
  virtual bool is_pdf_document() const = 0;
  // A PDF document's content until the PDF boot opened it: the document
  // opened while the file was read (taken: the document keeps none), else
  // the file's bytes. clearPdfContent drops both once the model holds the
  // document.
  virtual std::shared_ptr<VXMPdfPreparedDocument> takePreparedPdfDocument() { return nullptr; }
  virtual std::optional<std::string> pdfBytes() const { return std::nullopt; }
  virtual void clearPdfContent() {}
  // A drawing's text read ahead into its scene, begun when the file was read
  // (taken: the document keeps none); null when none was begun.
  virtual std::shared_ptr<VXMDrawingReadAhead> takeDrawingReadAhead() { return nullptr; }
  // Closes the document's window without asking to save.
  virtual void closeDocument() {}

  virtual void markEditedDeferred() = 0;
  virtual void markEdited() = 0;
  // The content is again what was opened or last saved: the edited mark is
  // cleared when set (during the boot dirty window a remembered request is
  // forgotten instead).
  virtual void markUneditedDeferred() {}
  // Does nothing when the window is already closed.
  virtual void closeBootDirtyWindow() = 0;

  // A number that changes with every update of the edited state (done or
  // cleared) and never repeats: equal readings mean nothing was recorded in
  // between.
  virtual int64_t changeCount() const = 0;
  virtual void updateChangeCount(VXMChangeKind kind) = 0;
  // Whether the document counts as edited (what the window's mark shows).
  virtual bool isDocumentEdited() const = 0;
  // The page (0-based) the document shows, for its Handoff activity; a
  // document without one ignores it.
  virtual void handoffSetPage(int64_t /*page*/) {}
};
