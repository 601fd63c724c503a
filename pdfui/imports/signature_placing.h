// Signature pictures placed on PDF pages as pictures (not digital
// signatures): at a point of the canvas (the page under it, kept inside the
// page), or fitted into a signing spot with today's date written into the
// spot's Date box as one "Place Signature" step. The pictures come from the
// signature library (VXMSignatureStore, app/controller/menu_services.h) or
// any PNG, JPEG or PDF file. Main thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <variant>

#include "gfx/geometry.h"

class VXMDocManager;
namespace platform {
class UserDefaults;
}

namespace vxm::pdfui {

// What goes onto a page: PNG or JPEG bytes with their pixel size, or a PDF
// whose first page is placed, with that page's media-box size.
struct VXMPlacePayload {
  enum class Kind { image, pdf };
  Kind kind = Kind::image;
  std::string bytes;
  double width = 0, height = 0;
};

// The payload of a signature file's bytes by its extension ("png", "jpg",
// "jpeg", "pdf"); none after its own "Nothing was placed" alert.
std::optional<VXMPlacePayload> vxmSignaturePayload(VXMDocManager& doc, const std::string& fileURL,
                                                   const std::string& data);

// "VXMSignatureAutoDate", true when never set.
bool vxmSignatureAutoDateEnabled(platform::UserDefaults& defaults);
// The date in the current locale's short date style, without a time.
std::string vxmSignatureDateText(std::time_t when);
// The width of text set in Helvetica (its installed metric twin) at a size;
// estimated as size × characters × 0.55 where none is installed.
double vxmHelveticaTextWidth(const std::string& text, double size);

// A signature at a point of the canvas view (none: the middle of the
// current page); places or alerts.
void pdfPlaceSignatureAtViewPoint(VXMDocManager& doc, const std::string& fileURL, std::optional<gfx::Point> viewPoint);
// A signature fitted into a signing spot (page-local rectangles), with the
// date in the Date box when it is given and the setting allows; true when
// the picture was placed (also when the date then failed).
bool pdfPlaceSignatureInSpot(VXMDocManager& doc, const std::string& fileURL, int64_t pageIndex, const gfx::Rect& spot,
                             const std::optional<gfx::Rect>& dateBox);
// Writes the date into the box: the font size used, or the reason nothing
// was written.
std::variant<double, std::string> pdfWriteDate(VXMDocManager& doc, const std::string& date, int64_t pageIndex,
                                               const gfx::Rect& box);

// The date's clock (tests set their own); the current time by default.
std::time_t& signatureClockOverride();

}  // namespace vxm::pdfui
