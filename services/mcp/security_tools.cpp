// The security group's tools of this build: the exports (Word, a
// recompressed copy, one page as PNG), which leave the document and its
// history alone, and undo and redo. The security and signature tools and
// the page comparison join this group with their model operations.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "models/pdf/pdf_model.h"
#include "services/mcp/args.h"
#include "services/mcp/server.h"

namespace mcp {

using nlohmann::json;

namespace security_tools {

std::string exportDocx(const json& args, VXMPdfModel& m) {
  const std::string path = expandTilde(nonEmptyStringArg(args, "path", "export_docx requires an output `path` (.docx)."));
  const std::int64_t from = intArg(args, "from").value_or(1), count = intArg(args, "count").value_or(0);
  const std::int64_t pages = m.pageCount();
  if (!(from >= 1 && from <= pages && count >= 0))
    throw ToolError("export_docx takes a 1-based `from` (1…" + std::to_string(pages) +
                    ") and a `count` (0 = to the last page).");
  const bool detectHeadings = boolArg(args, "detectHeadings").value_or(true);

  const std::optional<json> result = waitForCompletion([&](std::function<void(const json&)> completion) {
    m.exportDocxToURL(path, from, count, detectHeadings, nullptr, std::move(completion));
  });
  if (!result) throw ToolError("Export Word produced no answer.");
  const auto ok = result->find("ok");
  if (ok != result->end() && ok->is_boolean() && ok->get<bool>()) {
    std::string reply = "Exported " + std::to_string(resultCount(*result, "pages")) + " page(s) → " + path + " (" +
                        std::to_string(resultCount(*result, "paragraphs")) + " paragraph(s), " +
                        std::to_string(resultCount(*result, "words")) + " word(s), " +
                        std::to_string(resultCount(*result, "bytes")) +
                        " bytes). The document itself is untouched — exporting is not modifying.";
    if (const std::int64_t n = resultCount(*result, "pagesWithoutText"); n >= 1)
      reply += " " + std::to_string(n) + " page(s) carried no extractable text (a scan: run ocr_pages first).";
    if (const std::int64_t n = resultCount(*result, "imagesSkipped"); n >= 1)
      reply += " " + std::to_string(n) + " image(s) were not carried over — this export is the TEXT.";
    return reply;
  }
  const auto error = result->find("error");
  const std::string reason = error != result->end() && error->is_string() ? error->get<std::string>() : "no reason given";
  throw ToolError("Export Word was refused: " + reason + ". " + kSandboxWritable + " Nothing was written.");
}

std::string exportOptimized(const json& args, VXMMCPServer& server, VXMPdfModel& m) {
  const std::string path =
      expandTilde(nonEmptyStringArg(args, "path", "export_optimized requires an output `path` (.pdf)."));
  const std::string preset = asciiLowered(stringArg(args, "preset").value_or("reduce"));
  json options{{"streams", "recompress"}, {"objectStreams", "generate"}};
  if (preset == "reduce") {
    const double dpi = std::max(0.0, doubleArg(args, "dpi").value_or(150));
    const double quality = std::clamp(doubleArg(args, "quality").value_or(0.75), 0.0, 1.0);
    options["recompressImages"] = true;
    options["imageTargetDPI"] = dpi;
    options["imageJPEGQuality"] = quality;
  } else if (preset != "lossless") {
    throw ToolError("`preset` is \"reduce\" (lossless structure + image downsample/JPEG re-encode) or \"lossless\" "
                    "(structure only — no decoded byte changes).");
  }
  VXMPdfModelError error;
  const std::optional<std::string> bytes = m.assembleDataFullWithOptions(options, &error);
  if (!bytes) throw ToolError("The recompressed assembly was refused: " + error.description + " Nothing was written.");
  if (const std::error_code ec = server.writeFile(path, *bytes))
    throw ToolError("Could not write " + path + ": " + ec.message() + ". " + kSandboxWritable);
  std::string reply = "Exported a recompressed copy → " + path + " (" + std::to_string(bytes->size()) +
                      " bytes, preset \"" + preset + "\").";
  if (const std::size_t opened = server.currentData.size(); opened > 0) {
    const double change = std::fabs((1.0 - double(bytes->size()) / double(opened)) * 100.0);
    char text[160];
    std::snprintf(text, sizeof text, " The opened file is %zu bytes — %.1f%% %s.", opened, change,
                  bytes->size() <= opened ? "smaller" : "larger");
    reply += text;
  }
  if (const std::string report = m.lastSaveReport(); !report.empty()) reply += " Writer: " + report;
  return reply;
}

// The pixel size in a PNG's header; 0 x 0 when it has none.
std::pair<std::uint32_t, std::uint32_t> pngSize(const std::string& png) {
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || png.compare(12, 4, "IHDR") != 0) return {0, 0};
  const auto be32 = [&](std::size_t at) {
    return std::uint32_t(std::uint8_t(png[at])) << 24 | std::uint32_t(std::uint8_t(png[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(png[at + 2])) << 8 | std::uint32_t(std::uint8_t(png[at + 3]));
  };
  return {be32(16), be32(20)};
}

std::string renderPage(const json& args, VXMMCPServer& server, VXMPdfModel& m) {
  const std::int64_t page = requiredPageArg(args, m, "render_page requires a 0-based `page`.");
  const std::string path = expandTilde(nonEmptyStringArg(args, "path", "render_page requires an output `path` (.png)."));
  const double dpi = doubleArg(args, "dpi").value_or(150);
  const std::optional<std::string> png = m.pageExportPNG(page, dpi);
  if (!png) throw ToolError("The page did not render (degenerate/oversized page, or an encode failure).");
  if (const std::error_code ec = server.writeFile(path, *png))
    throw ToolError("Could not write " + path + ": " + ec.message() + ". " + kSandboxWritable);
  const auto [width, height] = pngSize(*png);
  // The model renders only for dpi above 0 and sides of at most 20,000
  // pixels, so the resolution cut to a whole number fits.
  return "Rendered page " + std::to_string(page) + " at " + std::to_string(static_cast<std::int64_t>(dpi)) +
         " dpi → " + path + " (" + std::to_string(width) + "×" + std::to_string(height) + " px, " +
         std::to_string(png->size()) + " bytes).";
}

std::string stepHistory(bool undo, VXMPdfModel& m) {
  const std::string label = undo ? m.undoLabel() : m.redoLabel();
  if (!(undo ? m.undo() : m.redo())) throw ToolError(undo ? "Nothing to undo." : "Nothing to redo.");
  return std::string(undo ? "Undid " : "Redid ") + (label.empty() ? "the last step" : "\"" + label + "\"") + ".";
}

}  // namespace security_tools

std::optional<std::string> handleSecurityTools(const std::string& name, const json& args, VXMMCPServer& server) {
  using namespace security_tools;
  if (name == "export_docx") return exportDocx(args, server.requireModel());
  if (name == "export_optimized") return exportOptimized(args, server, server.requireModel());
  if (name == "render_page") return renderPage(args, server, server.requireModel());
  if (name == "undo") return stepHistory(true, server.requireModel());
  if (name == "redo") return stepHistory(false, server.requireModel());
  return std::nullopt;
}

}  // namespace mcp
