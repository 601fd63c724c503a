// The URIs the desktop hands over (the command line's %U, a second
// instance's hand-over): each goes first to the application's own scheme
// handler, then to the cloud-document link handler; file: URIs are kept,
// any other is logged and dropped (never read as a file name). The kept
// files are sorted by name as a file manager sorts them (letter case
// ignored, numbers by value) and opened; two or more raster images among
// them become one new PDF document, in that order. Main thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The application's own URL scheme: the seam its owner fills at launch,
// answering whether it took the URI. (The cloud-document links come through
// VXMNewDocumentController::cloudLinkRoute, which document sync fills.)
std::function<bool(const std::string& uri)>& vxmOpenSchemeHandler();

struct VXMOpenURLRoads {
  std::function<bool(const std::string& uri)> scheme;
  std::function<bool(const std::string& uri)> cloudLink;
  // Whether a kept file is a raster image by its content type.
  std::function<bool(const std::string& path)> rasterByContent;
  // Several raster images into one new PDF document; false when it took none.
  std::function<bool(const std::vector<std::string>& paths)> combineImages;
  std::function<void(const std::string& path)> open;
};

void vxmOpenURLs(const std::vector<std::string>& uris, const VXMOpenURLRoads& roads);

// Whether a command-line item is a URI ("scheme:..."), not a path.
bool vxmLooksLikeURI(const std::string& item);
// The file manager's order of two names: true when a sorts before b.
bool vxmFileNameLess(const std::string& a, const std::string& b);
// Raster image for the hand-over: never svg, pdf, ai, eps or ps; a raster
// extension, or else a raster content type.
bool vxmIsRasterImageURL(const std::string& path, const std::function<bool(const std::string&)>& rasterByContent);
