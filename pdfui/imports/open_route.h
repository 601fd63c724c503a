// Opening files as new PDF documents: Word, RTF and RTFD documents, raster
// images and SVG files opened from the Open panel, Open Recent or the desktop
// become new untitled PDF documents named after the file (the file on disk is
// never touched); two or more images handed over together become one PDF
// with a page each; a TIFF that carries its SVG source reopens as an untitled
// drawing made from that source. registerOpenRoutes() fills the document
// controller's import routes with these. A refused file is told once, in an
// alert and a warning line. Main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

class Document;
class QWidget;

namespace vxm::pdfui {

// Fills VXMNewDocumentController's three import routes.
void registerOpenRoutes();

// True when the file is a Word, RTF or RTFD document (it was then handled,
// also when refused).
bool vxmOpenOfficeFileAsPDF(const std::string& path);
// True when the file is an SVG file or a raster image (handled, also when refused).
bool vxmOpenImageFileAsPDF(const std::string& path);
// The images as one new PDF document; true when the list was not empty.
bool vxmOpenDroppedImagesAsOnePDF(const std::vector<std::string>& paths);

// A new untitled PDF document of the bytes with the title, shown in its
// window; null when it could not be made (logged).
std::shared_ptr<Document> vxmMakeUntitledPDFDocument(const std::string& pdfData, const std::string& title);
// A new untitled drawing of the text, marked edited, shown in its window.
void vxmMakeUntitledDrawing(const std::string& svgText);
// Logs and shows one refused file: "Could not open this file" with
// "“«name»” «reason»".
void vxmReportOpenRefusal(const std::string& path, const std::string& reason);

// The note shown after the first successful Office import of a run; the
// panel when it is up (tests read it), and the run's flag.
QWidget* officeNoticePanel();
bool& officeNoticeShownThisRun();
// The notice's body for the approximations' raw values.
std::string officeNoticeBody(const std::vector<std::string>& approximations);

}  // namespace vxm::pdfui
