// The document types the application reads, in one table: each type
// identifier with the shared-mime-info type that stands for it on this
// system (none when shared-mime-info names none) and its extensions. The
// Open panel's list, the launcher's MimeType= and the routing's "conforms
// to" all read this table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct VXMDocumentType {
  std::string_view identifier;  // "public.svg-image"
  std::string_view mime;        // "image/svg+xml"; empty: shared-mime-info has none
  std::vector<std::string_view> extensions;
};

// The readable types in the Open panel's order.
const std::vector<VXMDocumentType>& vxmReadableDocumentTypes();

// The MIME types of the readable types, first occurrence kept, in table order.
std::vector<std::string> vxmReadableMimeTypes();

// The type of an identifier; null when the table has none.
const VXMDocumentType* vxmDocumentTypeForIdentifier(std::string_view identifier);
