// The export tools: pages as TIFF, JPEG or PNG files (one a page, into a
// folder or, for one page, a file), and a PDF copy through the full writer.
// Neither changes the document, its path, its change mark or its history.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "export/commands/ordered_pages.h"
#include "export/commands/page_export.h"
#include "gfx/image.h"
#include "models/pdf/pdf_model.h"
#include "services/mcp/args.h"
#include "services/mcp/server.h"

namespace mcp {

using nlohmann::json;

namespace export_tools {

// One output format as exportImage uses it: the ending for file names, the name for messages, and
// the kind that is checked when a write target is made.
struct ImageKind {
  // Without the dot. It is also the reply's `format`, so a client that asks for "jpeg" is answered
  // "jpg".
  const char* extension;
  const char* label;  // the format in capitals, for the encode refusal
  FileKind kind;
};

// Gives 0-based indexes from either of two notations. A string counts from 1 as a reader does, so
// "1-3, 5" means indexes 0, 1, 2 and 4; any other value is read by pageIndexesArg, as for the page
// tools. Without `pages` the whole document is taken.
std::vector<std::int64_t> exportPageIndexes(const json& args, VXMPdfModel& m) {
  const std::int64_t count = m.pageCount();
  const auto pages = args.find("pages");
  if (pages != args.end() && pages->is_string()) {
    const std::string& text = pages->get_ref<const std::string&>();
    const auto indexes = vxm_export::parsePageRange(text, count);
    if (!indexes)
      throw ToolError("`pages` \"" + text + "\" is not a valid range. Use numbers between 1 and " +
                      std::to_string(count) + ", like \"1-3, 5\".");
    return *indexes;
  }
  if (pages != args.end()) return pageIndexesArg(args, "pages", count);
  if (count < 1) throw ToolError("The document has no pages.");
  std::vector<std::int64_t> all;
  for (std::int64_t i = 0; i < count; ++i) all.push_back(i);
  return all;
}

// Judges by the name alone, whatever the case of its letters, and does not ask whether the path
// exists or whether the ending fits the chosen format.
bool looksLikeImageFile(const std::filesystem::path& path) {
  const std::string ext = asciiLowered(path.extension().string());
  return ext == ".tif" || ext == ".tiff" || ext == ".jpg" || ext == ".jpeg" || ext == ".png";
}

// The base for the names of exported files: "/docs/report.v2.pdf" gives "report.v2", as stem()
// drops only the last ending.
std::string documentName(const VXMMCPServer& server) {
  const std::optional<std::string> opened = server.currentPath();
  if (!opened) return "Document";
  return std::filesystem::path(*opened).stem().string();
}

// Arguments and target are settled before a page is drawn. Then `make` draws and encodes pages,
// perhaps several at once, and `take` writes them in order and keeps the lists for the reply. A
// refusal or a cancellation midway leaves the files already written in place.
std::string exportImage(const json& args, VXMMCPServer& server) {
  VXMPdfModel& m = server.requireModel();
  const std::string path = expandTilde(
      nonEmptyStringArg(args, "path", "export_image requires `path` (an output folder, or a file for one page)."));
  // Kept as an optional because the label below depends on whether the client named a format at
  // all.
  const std::optional<std::string> format = stringArg(args, "format");
  const std::string chosen = asciiLowered(format.value_or("tiff"));
  ImageKind kind{};
  if (chosen == "tiff" || chosen == "tif") kind = {"tiff", "TIFF", FileKind::tiff};
  else if (chosen == "jpeg" || chosen == "jpg") kind = {"jpg", "JPEG", FileKind::jpeg};
  else if (chosen == "png") kind = {"png", "PNG", FileKind::png};
  else throw ToolError("export_image `format` is \"tiff\", \"jpeg\" or \"png\".");
  std::string label = kind.label;
  // Messages repeat the client's own word in capitals: "tif" is shown as TIF, while a missing
  // format is shown as TIFF.
  if (format) {
    label = *format;
    for (char& c : label)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  const double dpi = doubleArg(args, "dpi").value_or(150);
  // The negated form refuses NaN as well as values outside 18 to 1200.
  if (!(dpi >= 18 && dpi <= 1200)) throw ToolError("export_image `dpi` must be between 18 and 1200.");
  const double quality = std::max(0.0, doubleArg(args, "quality").value_or(0.85));
  const std::vector<std::int64_t> pages = exportPageIndexes(args, m);

  // The folder is opened once, before the first page: every page is
  // written through it, so moving it or putting a link in its place while
  // the pages are made cannot send one anywhere else.
  const std::filesystem::path target = server.readablePath(path, "path");
  // Passing an error code keeps the file queries below from throwing. A query that fails counts as
  // "not a folder" or "does not exist", and the writable checks then decide.
  std::error_code ec;
  std::optional<WriteTarget> single;
  std::shared_ptr<const OutputFolder> folder;
  if (looksLikeImageFile(target)) {
    // Three pages sent to "out.png" are refused, since each would need a file of its own. An
    // existing folder that happens to be named like an image is refused too.
    if (pages.size() != 1 || std::filesystem::is_directory(target, ec))
      throw ToolError(std::to_string(pages.size()) + " pages need a FOLDER as `path` (one file per page), not " +
                      target.filename().string() + ".");
    single = server.writablePath(path, "path", kind.kind);
  } else if (const auto status = std::filesystem::symlink_status(target, ec);
             std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
    // Reached when something other than a folder already stands at the target. symlink_status does
    // not follow links, so a link there counts as such a thing even if it leads to a folder. A
    // path where nothing exists goes on to writableFolder.
    throw ToolError("`path` " + path + " is neither a folder nor an image file name (.tiff, .jpg, .png).");
  } else {
    folder = server.writableFolder(path, "path");
  }

  const std::string base = documentName(server);
  // The two arrays grow together in `take`: entry i of `numbers` is the 1-based page held by entry
  // i of `files`.
  json files = json::array(), numbers = json::array();
  std::uint64_t bytes = 0, tooLarge = 0;
  std::vector<std::int64_t> pagesShort;  // pages some image of which could not be drawn
  // The sizes without drawing: the reply's first page, and how many pages
  // are drawn and encoded at once (written in order all the same).
  std::pair<std::uint32_t, std::uint32_t> firstPagePixels{0, 0};
  std::uint64_t largest = 0;
  for (const std::int64_t page : pages) {
    int w = 0, h = 0;
    // A page without a usable size is passed over here, not refused; if it then fails to draw,
    // `take` reports it by its index. If it is the first page, firstPagePixels stays 0, 0.
    if (!m.pageExportPixelSize(page, dpi, &w, &h)) continue;
    if (page == pages.front()) firstPagePixels = {std::uint32_t(w), std::uint32_t(h)};
    // Estimates the memory of the largest page at 4 bytes a pixel: 1275 by 1650 pixels gives
    // 8,415,000. The factors are widened before multiplying, as the product could overflow an int.
    largest = std::max<std::uint64_t>(largest, std::uint64_t(w) * std::uint64_t(h) * 4);
  }
  // Made a std::string because comparing two `const char*` would compare addresses, not letters.
  const bool png = kind.extension == std::string("png");
  const bool tiff = kind.extension == std::string("tiff");
  // Carries one page from `make` to `take`. Drawing and encoding are recorded apart so that `take`
  // can tell which of them failed.
  struct Made {
    bool rendered = false;
    std::optional<std::string> encoded;
    std::uint64_t tooLarge = 0;
  };
  // May run for several pages at once, so it writes only to its own Made and leaves the shared
  // lists alone. Failures are returned in the result; `take` turns them into errors in page order.
  const auto make = [&](size_t i) {
    Made made;
    if (png) {
      // The model draws and encodes a PNG in one call, so a failure of either kind is reported as
      // a page that did not render.
      made.encoded = m.pageExportPNG(pages[i], dpi, &made.tooLarge);
      made.rendered = made.encoded.has_value();
      return made;
    }
    // TIFF and JPEG encode the renderer's pixels.
    const gfx::ImageRef raster = m.pageExportRaster(pages[i], dpi, &made.tooLarge);
    gfx::PixmapView pixels;
    // Returning with `rendered` still false covers both a missing image and one whose pixels
    // cannot be read.
    if (!raster || !raster->peekPixels(&pixels)) return made;
    made.rendered = true;
    const auto data = tiff ? vxm_export::tiffDataFromPixels(pixels, dpi)
                           : vxm_export::jpegDataFromPixels(pixels, dpi, quality);
    if (data) made.encoded = std::string(data->begin(), data->end());
    return made;
  };
  bool cancelled = false;
  // Handles one finished page and returns whether to go on. The file counts in its messages rely
  // on `files` growing only after a successful write.
  const auto take = [&](size_t i, Made&& made) {
    const std::int64_t page = pages[i];
    // A client that gave up stops the export between two pages: the files
    // written so far stay (as after a refusal).
    if (server.cancelRequested()) {
      // Returning false ends the run; the flag lets the code after makePagesInOrder tell this from
      // a normal end.
      cancelled = true;
      return false;
    }
    if (!made.rendered)
      throw ToolError("Page " + std::to_string(page) + " did not render (degenerate/oversized page). " +
                      std::to_string(files.size()) + " file(s) were written before it.");
    if (!made.encoded)
      throw ToolError("Page " + std::to_string(page) + " rendered but could not be encoded as " + label + ".");
    // Page index 4 is named as page 5. A single target was already made above and is used as it
    // is, whatever the page number.
    const WriteTarget file =
        single ? *single : server.writableIn(folder, vxm_export::pageImageFileName(base, page + 1, kind.extension),
                                              kind.kind);
    if (const std::error_code wrote = server.writeFile(file, *made.encoded))
      throw ToolError("Could not write " + file.path().string() + ": " + wrote.message() + ". " +
                      kSandboxPathsWritable);
    files.push_back(file.path().string());
    numbers.push_back(page + 1);
    bytes += made.encoded->size();
    // Counts images in one place and pages in the other: 3 left out on page 2 and 1 on page 5 give
    // a count of 4 and the pages 2 and 5.
    if (made.tooLarge > 0) {
      tooLarge += made.tooLarge;
      pagesShort.push_back(page + 1);
    }
    return true;
  };
  // `largest` decides how many pages are worked on at once, so the biggest page sets the memory
  // need for the whole run.
  vxm_export::makePagesInOrder<Made>(pages.size(), vxm_export::orderedPageThreads(largest), make, take);
  // A cancelled export ends as an error, but lists the files so that the client can find or remove
  // them.
  if (cancelled)
    throw ToolError("export_image was cancelled after " + std::to_string(files.size()) + " of " +
                    std::to_string(pages.size()) + " page(s); the file(s) written stay: " + compactJson(files).value_or("[]") +
                    ".");
  json reply{{"format", kind.extension},
             {"dpi", dpi},
             {"pages", numbers},
             {"files", files},
             {"bytes", bytes},
             {"firstPagePixels", json::array({firstPagePixels.first, firstPagePixels.second})},
             {"note", "One file per page; page numbers in the names are 1-based like the menu. The document is "
                      "unchanged."}};
  if (tooLarge > 0)
    reply["imagesNotDrawn"] = {{"count", tooLarge},
                               {"pages", pagesShort},
                               {"why", "too large to draw (over 67,108,864 pixels, or past the image data one page "
                                       "may decode): the files show the page without them"}};
  return compactJson(reply).value_or("{}");
}

// Unlike save, this neither marks the model clean nor calls noteSaved: a document with unsaved
// changes still has them after the copy is written.
std::string exportPDF(const json& args, VXMMCPServer& server) {
  VXMPdfModel& m = server.requireModel();
  const std::string path = expandTilde(nonEmptyStringArg(args, "path", "export_pdf requires `path` (an output .pdf path)."));
  const WriteTarget output = server.writablePath(path, "path", FileKind::pdf);
  const auto given = args.find("options");
  // Options that are missing or not an object count as empty, so the defaults below apply.
  const json options = given != args.end() && given->is_object() ? *given : json::object();
  json writer{{"rewrite", boolArg(options, "rewrite").value_or(true)}};
  // Put into `writer` only when given; otherwise the key is absent and the choice is left to the
  // writer. An unknown word is refused here, before any assembly.
  if (const auto streams = stringArg(options, "streams")) {
    if (*streams != "preserve" && *streams != "recompress" && *streams != "uncompress")
      throw ToolError("options.streams is preserve | recompress | uncompress.");
    writer["streams"] = *streams;
  }
  if (const auto packing = stringArg(options, "objectStreams")) {
    if (*packing != "preserve" && *packing != "disable" && *packing != "generate")
      throw ToolError("options.objectStreams is preserve | disable | generate.");
    writer["objectStreams"] = *packing;
  }
  // The image settings count only together with this switch: `imageDPI` alone changes nothing.
  if (boolArg(options, "recompressImages").value_or(false)) {
    writer["recompressImages"] = true;
    // A negative resolution becomes 0, and the quality below is held within 0 to 1, so 1.4 is
    // taken as 1.
    writer["imageTargetDPI"] = std::max(0.0, doubleArg(options, "imageDPI").value_or(0));
    writer["imageJPEGQuality"] = std::clamp(doubleArg(options, "jpegQuality").value_or(0.75), 0.0, 1.0);
  }
  // Asked with the same `writer` settings that the assembly gets, so it must come after the
  // options are complete.
  const std::string broken = brokenSignaturesNote(m.signaturesBrokenBySaveJSON(2, writer),
                                                  "The copy is rebuilt, so these earlier signatures do not verify in it");
  VXMPdfModelError error;
  const std::optional<pdfm::SavedBytes> bytes = m.assembleDataFullWithOptions(writer, &error);
  if (!bytes) {
    std::string reason = error.description;
    if (!error.recoverySuggestion.empty()) reason += " " + error.recoverySuggestion;
    throw ToolError("Export PDF was refused by the writer: " + reason + " Nothing was written.");
  }
  if (const std::error_code ec = server.writeFile(output, {bytes->head(), bytes->tail()}))
    throw ToolError("Could not write " + path + ": " + ec.message() + ". " + kSandboxPathsWritable);
  std::string reply = "Exported a PDF copy → " + path + " (" + std::to_string(bytes->size()) +
                      " bytes). The open document is unchanged (same path, same undo history).";
  reply += broken;
  // The report belongs to the assembly above and is added only when there is one.
  if (const std::string report = m.lastSaveReport(); !report.empty()) reply += " Writer: " + report;
  return reply;
}

}  // namespace export_tools

// Follows the same contract as handleDocumentTools: an empty optional says that the name belongs
// to another group of tools. The functions take the server because they need both its model and
// its checked write targets.
std::optional<std::string> handleExportTools(const std::string& name, const json& args, VXMMCPServer& server) {
  if (name == "export_image") return export_tools::exportImage(args, server);
  if (name == "export_pdf") return export_tools::exportPDF(args, server);
  return std::nullopt;
}

}  // namespace mcp
