// What a pasted link's download gives to import, decided apart from the
// window so that it can be tested and fuzzed alone: plain types; any thread.
#pragma once

#include <optional>
#include <string>

#include "app/paste/link_download.h"

// The download's text to import, or none and the log's reason (none for an
// empty body). The text is the body when it is UTF-8, else the body read as
// ISO Latin-1 and written as UTF-8; it is imported when the answer says it is
// SVG (its type) or its text starts like an SVG file ("<svg", "<?xml" or
// "<!--", with "<svg" somewhere).
struct VXMSVGLinkAnswer {
  std::optional<std::string> text;
  std::string warning;
};
VXMSVGLinkAnswer vxmSVGLinkAnswer(const VXMLinkDownload& download, const std::string& url);
