// File ▸ Place…: on a PDF document the graphic goes onto the current page
// (VXMDocManager::pdfPlaceFile: shrunk to fit, centred, selected, one undo
// step); on a drawing, images and SVG are placed as before and a page of a
// PDF or Illustrator file is imported as vectors (importPDFAsVectors). The
// open panel is the controller's file chooser seam; the palettes hide while
// it is up. registerPlaceCommands() adds x_place to the controller's actions
// and fills the signature placing hooks. Main thread.
#pragma once

#include <string>
#include <vector>

class VXMDocManager;

namespace vxm::pdfui {

void registerPlaceCommands();

// The guard of File ▸ Place…: the panel when the active engine places
// graphics (a PDF document) or the document is a drawing; else one debug line.
void placeIfSupported(VXMDocManager& doc);
// The open panel of a PDF document; the chosen file goes to pdfPlaceFile.
void pdfPlaceChooseFile(VXMDocManager& doc);
// The open panel of a drawing.
void drawingPlaceChooseFile(VXMDocManager& doc);

// The panel's file patterns for a PDF page and for a drawing.
const std::vector<std::string>& pdfPlacePatterns();
const std::vector<std::string>& drawingPlacePatterns();

}  // namespace vxm::pdfui
