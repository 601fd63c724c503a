// What the annotation palettes and dialogs ask of an open PDF document's
// model: the annotations, notes and drawing markups as JSON text, the
// content revision they follow, and the edits on them (notes, sounds,
// stamps, deletions, note colours, markup restyles, each one undo step).
// Page indexes are positions in the page order; points and rectangles are
// in page space (points from the page's top-left corner, y down). The
// defaults answer as a model without a document does. annotationsJSON and
// contentRevision may be called on any thread (the model locks itself);
// everything else on the main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The paint of the object tool's page object, as written on its projected
// node: fill and stroke texts when not empty, a finite opacity.
struct VXMPdfObjectToolPaint {
  std::optional<std::string> fill, stroke;
  std::optional<double> opacity;
};

class VXMPdfAnnotationCalls {
 public:
  virtual ~VXMPdfAnnotationCalls() = default;

  // Moves on with every content or annotation step.
  virtual int64_t annotationContentRevision() const { return 0; }
  // [{"pageIndex", "objNum", "cls", "subtype", "author", "contents", "date",
  // "minted", "rect": {x, y, w, h}, "color"?}]; "[]" without a document.
  virtual std::string annotationsJSON() { return "[]"; }
  // The notes of a page: [{"objNum", "author", "contents", "date", "open",
  // "minted", "rect"}]; "[]" for a page that is not there.
  virtual std::string notesJSONForPageIndex(int64_t /*page*/) { return "[]"; }
  // The drawing markups of a page: [{"objNum", "kind", "minted", "color",
  // "interior"?, "width", "opacity", "dash", ...}].
  virtual std::string markupsJSONForPageIndex(int64_t /*page*/) { return "[]"; }
  // The object tool's page object, none without one.
  virtual std::optional<VXMPdfObjectToolPaint> objectToolPaint() { return std::nullopt; }

  // The colour new notes take ("#RRGGBB"; none or anything else: classic
  // yellow); the controller sets it from the user's choice before each add.
  virtual void setNoteColorSetting(const std::optional<std::string>& /*hex*/) {}
  // A 20 x 20 note at the point (pulled inside the page); its object
  // number, 0 when nothing was added.
  virtual int64_t addNoteAtPageIndex(int64_t /*page*/, double /*x*/, double /*y*/, const std::string& /*contents*/) {
    return 0;
  }
  virtual bool setNoteContentsForPageIndex(int64_t /*page*/, int64_t /*objNum*/, const std::string& /*contents*/,
                                           bool /*open*/) {
    return false;
  }
  virtual bool deleteNoteForPageIndex(int64_t /*page*/, int64_t /*objNum*/) { return false; }
  virtual bool setNoteColorForPageIndex(int64_t /*page*/, int64_t /*objNum*/, double /*red*/, double /*green*/,
                                        double /*blue*/) {
    return false;
  }
  // Any annotation, stored or added since opening.
  virtual bool deleteAnnotationForPageIndex(int64_t /*page*/, int64_t /*objNum*/) { return false; }
  // A 20 x 20 sound of PCM samples; 0 without samples or on a refusal.
  virtual int64_t addSoundAtPageIndex(int64_t /*page*/, double /*x*/, double /*y*/, const std::string& /*samples*/,
                                      double /*rate*/, int64_t /*channels*/, int64_t /*bits*/, bool /*signedPCM*/) {
    return 0;
  }
  // A 150 x 38 stamp (name: "/Approved" and the like, or empty); 0 without text.
  virtual int64_t addStampAtPageIndex(int64_t /*page*/, double /*x*/, double /*y*/, const std::string& /*name*/,
                                      const std::string& /*text*/, double /*red*/, double /*green*/,
                                      double /*blue*/) {
    return 0;
  }
  // Restyles one drawing markup; each part only when given (an empty
  // interior removes the fill, an empty dash is solid). False with the
  // reason in `refusal` (possibly empty); the document is then unchanged.
  virtual bool restyleMarkupOnPageIndex(int64_t /*page*/, int64_t /*objNum*/,
                                        const std::optional<std::vector<double>>& /*color*/,
                                        const std::optional<std::vector<double>>& /*interior*/,
                                        std::optional<double> /*width*/, std::optional<double> /*opacity*/,
                                        const std::optional<std::vector<double>>& /*dash*/, std::string* refusal) {
    if (refusal) *refusal = "pdf: no document open";
    return false;
  }
};
