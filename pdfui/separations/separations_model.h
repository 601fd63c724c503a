// The separations palette's model: the printing plates (process and spot
// inks) the PDF model finds in one document, the plates left out of the
// composite preview, whether the preview is on, and the single-plate print
// view. Every change goes at once to the PDF model as a new preview setting
// (setSeparationPreviewVisible) and the canvas is told to redraw with it.
// The preview stays in the model as last applied: hiding the palette does
// not turn it off. Plain C++; the document controller owns one per document
// (separationsVM) and refreshes it after every change of the document.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pdfui/annotations/change_observers.h"

class VXMDocManager;

struct VXMSepPlate {
  int64_t index = 0;  // the plate's number in the PDF model
  std::string name;
  bool spot = false;
  std::vector<double> rgb;  // red, green, blue from 0 to 1
  bool operator==(const VXMSepPlate&) const = default;
};

// The model's plate list (a JSON array; every key required); none when it
// does not decode.
std::optional<std::vector<VXMSepPlate>> vxmDecodeSeparationPlates(std::string_view json);

class VXMSeparationsVM : public std::enable_shared_from_this<VXMSeparationsVM> {
 public:
  // ---- Published (views follow `changes`) --------------------------------------------------
  std::vector<VXMSepPlate> plates;
  std::set<int64_t> hidden;
  bool singleMode = false;
  std::optional<int64_t> selected;
  bool supported = false;
  bool previewEnabled = false;
  vxm::pdfui::VXMChangeObservers changes;

  std::weak_ptr<VXMDocManager> doc;

  // The preview is on and there are plates to show.
  bool previewActive() const { return previewEnabled && !plates.empty(); }

  // Reads the plates again (dropping hidden and picked plates that went) and
  // applies the preview; clears everything, touching nothing, for a document
  // whose engine offers no separation preview.
  void reloadPlates();
  // After a change of the document: only once the palette read plates or
  // turned the preview on.
  void refreshAfterChange();
  void applyPreview();
  void setPreviewEnabled(bool on);
  void setSingleMode(bool on);
  void toggleHidden(int64_t index);
  // Shows the plate alone, or every plate again when it already was.
  void solo(int64_t index);
  void selectPlate(int64_t index);
  std::string separationStatus() const;

 private:
  void publish() { changes.announce(); }
};

namespace vxm::pdfui {

// The document's model (made on first use, kept in the controller's
// attached_models for its life, refreshed by its resync).
VXMSeparationsVM& separationsVM(VXMDocManager& doc);

}  // namespace vxm::pdfui
