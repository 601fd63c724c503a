// The annotation tools: rectangle, ellipse, line and freehand ink
// annotations, rubber stamps, PNG, JPEG and PDF files placed as page
// content, the annotation list and its deletions, and the font substitution
// report. Clients give page-local points; the shape and ink operations of the
// model take world points, so the page's origin is added.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/codec.h"
#include "gfx/data.h"
#include "models/pdf/pdf_model.h"
#include "pdf/raster/page_image.h"
#include "services/mcp/args.h"
#include "services/mcp/server.h"

namespace mcp {

using nlohmann::json;

// Tells two failures apart: a missing renderer throws, since no PDF could be measured, while a
// file whose first page box cannot be read gives nullopt and leaves the message to the caller, who
// knows the file's name.
std::optional<std::pair<double, double>> pdfFirstPageSize(const std::string& bytes) {
  std::string unavailable;
  if (!vxmPdfPageRendererAvailable(&unavailable)) throw ToolError("PDF pages cannot be read: " + unavailable + ".");
  // poppler writes its complaints about damaged files to standard error,
  // which carries nothing in the stdio mode: they are dropped.
  static const bool quiet = [] {
    vxmQuietPdfPageRenderer();
    return true;
  }();
  (void)quiet;
  double width = 0, height = 0;
  if (!vxmPdfPageMediaBox(bytes, 0, &width, &height)) return std::nullopt;
  return std::make_pair(width, height);
}

namespace annotation_tools {

// The largest file place_image reads.
constexpr std::uint64_t kMaxPlacedBytes = std::uint64_t(INT32_MAX);

// Looks up the offset that turns page-local points into the model's world points. With an origin
// of (0, 800), a client's (10, 20) becomes (10, 820). A page without a layout throws here, before
// anything is drawn.
std::pair<double, double> originOf(VXMPdfModel& m, std::int64_t page) {
  const auto origin = pageOrigin(m, page);
  if (!origin) throw ToolError("page " + std::to_string(page) + " has no layout (bad index).");
  return *origin;
}

std::string drawShape(const json& args, VXMPdfModel& m) {
  const std::int64_t page = requiredPageArg(args, m, "draw_shape requires a 0-based `page`.");
  const std::string kind = asciiLowered(stringArg(args, "kind").value_or("square"));
  const auto x0 = doubleArg(args, "x0"), y0 = doubleArg(args, "y0"), x1 = doubleArg(args, "x1"),
             y1 = doubleArg(args, "y1");
  if (!x0 || !y0 || !x1 || !y1)
    throw ToolError("draw_shape requires page-local `x0,y0,x1,y1` in points (top-left origin, y down).");
  const Color c = colorArg(args, "color", {1, 0, 0});
  const double width = doubleArg(args, "width").value_or(1.5);
  const auto [ox, oy] = originOf(m, page);
  const double wx0 = *x0 + ox, wy0 = *y0 + oy, wx1 = *x1 + ox, wy1 = *y1 + oy;
  std::int64_t number = 0;
  // Any other kind falls through to a rectangle, and the reply repeats the lowered kind the client
  // gave.
  if (kind == "circle" || kind == "ellipse")
    number = m.addCircleOnPage(page, wx0, wy0, wx1, wy1, c.r, c.g, c.b, width);
  else if (kind == "line")
    number = m.addLineOnPage(page, wx0, wy0, wx1, wy1, c.r, c.g, c.b, width);
  else
    number = m.addSquareOnPage(page, wx0, wy0, wx1, wy1, c.r, c.g, c.b, width);
  if (number <= 0) throw ToolError("draw_shape was refused (degenerate geometry, or a session-added page).");
  return "Drew " + kind + " #" + std::to_string(number) + " on page " + std::to_string(page) + ".";
}

// Checks and converts every point before calling the model, so a bad point late in the list throws
// with nothing drawn yet.
std::string drawInk(const json& args, VXMPdfModel& m) {
  const std::int64_t page = requiredPageArg(args, m, "draw_ink requires a 0-based `page`.");
  const auto points = args.find("points");
  if (points == args.end() || !points->is_array() || points->size() < 2)
    throw ToolError("draw_ink requires `points`: an array of at least two [x,y] page-local points.");
  const auto [ox, oy] = originOf(m, page);
  std::vector<std::array<double, 2>> world;
  for (const json& p : *points) {
    if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number())
      throw ToolError("draw_ink `points` must each be [x,y] numbers.");
    world.push_back({p[0].get<double>() + ox, p[1].get<double>() + oy});
  }
  const Color c = colorArg(args, "color", {0, 0, 1});
  const double width = doubleArg(args, "width").value_or(1.5);
  const std::int64_t number = m.addInkOnPage(page, world, c.r, c.g, c.b, width);
  if (number < 1) throw ToolError("draw_ink was refused (degenerate geometry, or a session-added page).");
  return "Drew freehand ink #" + std::to_string(number) + " on page " + std::to_string(page) + " (" +
         std::to_string(world.size()) + " points).";
}

// The label for a stamp sent without text. The match is exact, case included, and a name other
// than these two reads APPROVED.
std::string stampText(const std::string& name) {
  if (name == "/Draft") return "DRAFT";
  if (name == "/Confidential") return "CONFIDENTIAL";
  return "APPROVED";
}

// A byte a PDF name may hold as it stands: printable ASCII other than the
// delimiters and "#".
bool isNameByte(char c) {
  // Bytes of 0x80 and up are negative where char is signed and fail the first test, or exceed 0x7F
  // where it is unsigned, so non-ASCII text is refused either way.
  return c > ' ' && c < 0x7F && std::string_view("()<>[]{}/%#").find(c) == std::string_view::npos;
}

std::string addStamp(const json& args, VXMPdfModel& m) {
  const std::int64_t page = requiredPageArg(args, m, "add_stamp requires a 0-based `page`.");
  const double x = doubleArg(args, "x").value_or(36), y = doubleArg(args, "y").value_or(36);
  std::string name = stringArg(args, "name").value_or("");
  // A standard name given without its slash ("Approved") is that name.
  if (!name.empty() && name[0] != '/') name.insert(name.begin(), '/');
  if (name.size() == 1 || name.size() > 127 || !std::all_of(name.begin() + 1, name.end(), isNameByte))
    throw ToolError("add_stamp `name` is a stamp name, a slash then letters or digits (\"/Approved\", \"/Draft\", "
                    "\"/Confidential\"), or \"\" for a custom label; " + name.substr(std::min<std::size_t>(1, name.size())) +
                    " is none. Nothing was recorded.");
  std::string text = stringArg(args, "text").value_or("");
  if (text.empty()) text = stampText(name);
  const Color c = colorArg(args, "color", {0.15, 0.5, 0.2});
  // x and y go in page-local, without originOf's offset, unlike the shape and ink calls, which
  // take world points.
  const std::int64_t number = m.addStampAtPageIndex(page, x, y, name, text, c.r, c.g, c.b);
  // The name and the label are good by now: what is left to refuse is the
  // page.
  if (number < 1)
    throw ToolError("add_stamp was refused: page " + std::to_string(page) +
                    " was added this session (stamps go on it once it is saved and reopened), or it has no room for a "
                    "stamp. Nothing was recorded.");
  return "Added stamp #" + std::to_string(number) + " on page " + std::to_string(page) + ".";
}

// The font substitution report, with the document's fonts beside it (the
// embedded ones too, which the report, listing only stand-ins, leaves out).
std::string listFonts(VXMPdfModel& m) {
  // Parsing with exceptions off gives a discarded value for malformed text, which is no object, so
  // a broken report becomes an empty one with count 0 instead of failing the tool.
  json report = json::parse(m.substitutedFontsJSON(), nullptr, false);
  if (!report.is_object()) report = json{{"count", 0}, {"fonts", json::array()}};
  const json info = json::parse(m.documentInfoJSON(), nullptr, false);
  const auto fonts = info.is_object() ? info.find("fonts") : info.end();
  // Always written, as an empty array when the document info is unusable, so clients can rely on
  // the key; the two embedding keys below are copied only if present.
  report["documentFonts"] = info.is_object() && fonts != info.end() && fonts->is_array() ? *fonts : json::array();
  for (const char* key : {"fontsEmbedded", "fontsNotEmbedded"})
    if (info.is_object() && info.contains(key)) report[key] = info[key];
  return compactJson(report).value_or("{}");
}

// The natural size in points of a placed file, by kind.
std::pair<double, double> pdfSize(const std::string& bytes, const std::string& file) {
  const auto size = pdfFirstPageSize(bytes);
  if (!size) throw ToolError("The page size of " + file + " could not be read.");
  // Written as !(x > 0) so that NaN is refused along with zero and negative sides; placeImage
  // divides by the width later.
  if (!(size->first > 0) || !(size->second > 0)) throw ToolError(file + " has an empty first page.");
  return *size;
}

// Turns pixels into points through the file's own resolution, or 72 per inch where it gives none.
// A stored grid of 800 by 600 pixels at 144 per inch gives 400 by 300 points.
std::pair<double, double> imageSize(const std::string& bytes, const std::string& file) {
  const std::unique_ptr<gfx::Codec> codec =
      gfx::Codec::MakeFromData(gfx::Data::MakeWithCopy(bytes.data(), bytes.size()));
  if (!codec || codec->width() <= 0 || codec->height() <= 0)
    throw ToolError("The pixel size of " + file + " could not be read.");
  // The stored pixel grid: the placement draws the pixels as stored.
  const bool turned = codec->orientation() >= 5;
  // The codec's width and height follow the orientation, so a quarter-turned image (5 and up) has
  // them swapped back: 600 by 800 becomes 800 by 600.
  const double pixelsWide = turned ? codec->height() : codec->width();
  const double pixelsHigh = turned ? codec->width() : codec->height();
  const double xPpi = codec->xPixelsPerInch() > 0 ? codec->xPixelsPerInch() : 72;
  const double yPpi = codec->yPixelsPerInch() > 0 ? codec->yPixelsPerInch() : 72;
  return {pixelsWide / xPpi * 72, pixelsHigh / yPpi * 72};
}

// Nearest whole number, halves away from zero, without a cast that might
// not fit.
std::string whole(double v) {
  // The largest double prints as 309 digits with %.0f, so 512 bytes hold any value with its sign.
  char text[512];
  // Adding 0.0 turns the negative zero that rounding -0.3 leaves into plain zero, which prints "0"
  // and not "-0".
  std::snprintf(text, sizeof text, "%.0f", std::round(v) + 0.0);
  return text;
}

// Reads the file, finds its natural size, works out the target rectangle and hands bytes and
// rectangle to the model. Each check throws before the placing call, so a refused argument leaves
// the page untouched.
std::string placeImage(const json& args, VXMMCPServer& server, VXMPdfModel& m) {
  const std::int64_t page = requiredPageArg(args, m, "place_image requires a 0-based `page`.");
  const std::string path =
      expandTilde(nonEmptyStringArg(args, "path", "place_image requires the `path` of a PNG, JPEG or PDF file."));
  // The path goes through readablePath before any byte is read, and the read uses what it returns;
  // messages and the extension keep to the client's path.
  const std::filesystem::path source = server.readablePath(path, "path");
  std::error_code ec;
  // Only a regular file is read: a FIFO or a device would never end.
  const std::optional<std::string> bytes = server.readAllowedFile(source, kMaxPlacedBytes, ec);
  if (!bytes || bytes->empty()) throw ToolError("Could not read " + path + ".");
  const std::filesystem::path p(path);
  const std::string file = p.filename().string();
  std::string extension = asciiLowered(p.extension().string());
  if (!extension.empty()) extension.erase(0, 1);
  const bool vector = extension == "pdf";
  std::pair<double, double> natural;
  if (vector)
    natural = pdfSize(*bytes, file);
  else if (extension == "png" || extension == "jpg" || extension == "jpeg")
    natural = imageSize(*bytes, file);
  else
    throw ToolError("place_image takes a PNG, JPEG or PDF (the write-back's own encodings); " + file +
                    " is none of those.");

  std::optional<double> width = doubleArg(args, "width"), height = doubleArg(args, "height");
  // Zero, negative or NaN sides count as not given, so the natural proportions decide in their
  // place.
  if (width && !(*width > 0)) width.reset();
  if (height && !(*height > 0)) height.reset();
  double w = natural.first, h = natural.second;
  // Both sides given are taken as they are, even if that stretches the content. With one, the
  // other follows the natural ratio: for 400 by 300, width 200 gives height 150, and height 150
  // gives width 150 / 0.75 = 200. With neither, the natural size stands.
  if (width && height) {
    w = *width;
    h = *height;
  } else if (width) {
    w = *width;
    h = natural.second / natural.first * *width;
  } else if (height) {
    h = *height;
    w = *height / (natural.second / natural.first);
  }
  if (!(w > 0) || !(h > 0)) throw ToolError("place_image got a degenerate width/height.");

  const auto chrome = m.pageChromeList();
  if (!chrome || page >= static_cast<std::int64_t>(chrome->size()) ||
      !((*chrome)[static_cast<std::size_t>(page)].w > 0) || !((*chrome)[static_cast<std::size_t>(page)].h > 0))
    throw ToolError("Page " + std::to_string(page) + " could not be measured.");
  const VXMPdfPageChromeEntry& entry = (*chrome)[static_cast<std::size_t>(page)];
  // Without x or y the content is centred on that axis: 400 by 300 on a 612 by 792 page lands at
  // 106, 246. Content larger than the page gets a negative offset and hangs over both edges
  // equally.
  const double x = doubleArg(args, "x").value_or((entry.w - w) * 0.5);
  const double y = doubleArg(args, "y").value_or((entry.h - h) * 0.5);
  const pdfp::LayoutRect rect{x, y, w, h};
  const bool placed = vector ? m.placeVectorPDFData(*bytes, page, rect) : m.placeImageData(*bytes, page, rect);
  if (!placed)
    throw ToolError("place_image was refused — the write-back could not express it (unsupported image flavour, "
                    "encrypted placed PDF, …). The document is unchanged.");
  return "Placed " + file + " on page " + std::to_string(page) + " at [" + whole(x) + ", " + whole(y) + ", " +
         whole(w) + "×" + whole(h) + "] pt — one labelled step.";
}

// The page is read with intArg, not requiredPageArg, so the index is not checked here, and a page
// or number the model rejects ends in the one refusal below.
std::string deleteAnnotation(const json& args, VXMPdfModel& m) {
  const auto page = intArg(args, "page"), objNum = intArg(args, "objNum");
  if (!page || !objNum)
    throw ToolError("delete_annotation requires a 0-based `page` and the `objNum` (see list_annotations).");
  if (!m.deleteAnnotationForPageIndex(*page, *objNum))
    throw ToolError("delete_annotation was refused (unknown/off-page annotation, or one created this session — undo "
                    "instead).");
  return "Deleted annotation #" + std::to_string(*objNum) + " on page " + std::to_string(*page) + ".";
}

}  // namespace annotation_tools

// Returns nullopt for a name that is not one of these tools. requireModel is called inside the
// matching branch, so such a name never asks for an open document.
std::optional<std::string> handleAnnotationTools(const std::string& name, const json& args, VXMMCPServer& server) {
  using namespace annotation_tools;
  if (name == "draw_shape") return drawShape(args, server.requireModel());
  if (name == "draw_ink") return drawInk(args, server.requireModel());
  if (name == "add_stamp") return addStamp(args, server.requireModel());
  if (name == "place_image") return placeImage(args, server, server.requireModel());
  if (name == "list_annotations") return server.requireModel().annotationsJSON();
  if (name == "delete_annotation") return deleteAnnotation(args, server.requireModel());
  if (name == "list_fonts") return listFonts(server.requireModel());
  return std::nullopt;
}

}  // namespace mcp
