/*
 * Holds the one table of readable types and two lookups over it, both plain scans in table order,
 * so the order of the rows decides the order of the MIME list.
 */
#include "app/shell/document_types.h"

#include <algorithm>

const std::vector<VXMDocumentType>& vxmReadableDocumentTypes() {
  // Built on first use and never changed, so pointers to its rows stay valid; the string views
  // refer to literals.
  static const std::vector<VXMDocumentType> table = {
      {"public.svg-image", "image/svg+xml", {"svg"}},
      {"com.adobe.pdf", "application/pdf", {"pdf"}},
      {"com.adobe.illustrator.ai-image", "application/illustrator", {"ai"}},
      {"com.adobe.encapsulated-postscript", "image/x-eps", {"eps", "epsi", "epsf"}},
      {"com.adobe.postscript", "application/postscript", {"ps"}},
      {"com.adobe.photoshop-image", "image/vnd.adobe.photoshop", {"psd", "psb"}},
      {"public.tiff", "image/tiff", {"tif", "tiff"}},
      {"public.png", "image/png", {"png"}},
      {"public.jpeg", "image/jpeg", {"jpg", "jpeg"}},
      {"com.compuserve.gif", "image/gif", {"gif"}},
      {"public.heic", "image/heif", {"heic"}},  // shared-mime-info: image/heic is an alias of image/heif
      {"public.heif", "image/heif", {"heif"}},
      {"com.microsoft.bmp", "image/bmp", {"bmp"}},
      {"org.openxmlformats.wordprocessingml.document",
       "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
       {"docx"}},
      {"public.rtf", "application/rtf", {"rtf"}},
      {"com.apple.rtfd", "", {"rtfd"}},
  };
  return table;
}

std::vector<std::string> vxmReadableMimeTypes() {
  std::vector<std::string> out;
  for (const VXMDocumentType& t : vxmReadableDocumentTypes()) {
    if (t.mime.empty()) continue;
    // HEIC and HEIF share image/heif, and the rtfd row has no MIME type: 16 rows give 14 entries.
    if (std::find(out.begin(), out.end(), t.mime) == out.end()) out.emplace_back(t.mime);
  }
  return out;
}

// The match is exact and case-sensitive, and the caller does not own the row.
const VXMDocumentType* vxmDocumentTypeForIdentifier(std::string_view identifier) {
  for (const VXMDocumentType& t : vxmReadableDocumentTypes())
    if (t.identifier == identifier) return &t;
  return nullptr;
}
