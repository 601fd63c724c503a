// The security group: the security state and its change, the file's
// signatures beside their real check, the exports (Word, a recompressed
// copy, one page as PNG), which leave the document and its history alone,
// the page comparison against poppler, and undo and redo.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "models/pdf/pdf_model.h"
#include "platform/core/files.h"
#include "pdf/sign/facade.h"
#include "services/compare/raster.h"
#include "services/compare/render_test.h"
#include "services/mcp/args.h"
#include "services/mcp/server.h"

namespace mcp {

using nlohmann::json;

namespace security_tools {

// What a render reply adds when images of the page were too large to draw.
std::string notDrawnNote(std::uint64_t tooLarge) {
  // Zero gives an empty string and any other count a sentence that starts with its own space, so a
  // caller can append the result to a finished reply without testing the count.
  if (tooLarge == 0) return "";
  return " " + std::to_string(tooLarge) +
         " image(s) of the page are too large to draw (over 67,108,864 pixels, or past the image data one page may "
         "decode) and are missing from the picture.";
}

// Builds one JSON request from the arguments and hands it to the model. Success returns a text;
// every refusal leaves as a ToolError, which toolsCall turns into an error result. The reason for
// a refusal is worked out only after the model has said no.
std::string applySecurity(const json& args, VXMPdfModel& m) {
  const bool encrypt = boolArg(args, "encrypt").value_or(false);
  json request{{"encrypt", encrypt}};
  if (encrypt) {
    const std::optional<std::string> owner = stringArg(args, "ownerPassword");
    // A missing password and an empty one are refused alike, before the model is called, so this
    // path cannot leave a half-made change.
    if (!owner || owner->empty())
      throw ToolError("apply_security with `encrypt`:true requires a non-empty `ownerPassword` — the owner password "
                      "is what lets the permissions be changed back.");
    request["ownerPassword"] = *owner;
    request["userPassword"] = stringArg(args, "userPassword").value_or("");
    // A permission left out counts as allowed, so a client names just what it wants to forbid:
    // with `allowCopy`:false alone, the request carries false for copying and true for the other
    // four. When encryption is being removed these keys are not sent.
    for (const char* key : {"allowPrint", "allowCopy", "allowAssemble", "allowAnnotate", "allowForms"})
      request[key] = boolArg(args, key).value_or(true);
  }
  // A file encrypted when opened changes its security only for its owner;
  // one opened without the owner password (a file with only an owner
  // password opens with none) names it here.
  if (const std::optional<std::string> current = stringArg(args, "currentOwnerPassword"); current && !current->empty())
    request["currentOwnerPassword"] = *current;
  const std::optional<std::string> text = compactJson(request);
  if (!text) throw ToolError("apply_security could not encode its own arguments.");
  // Read before the change is tried, since the refusal below has to tell a document that was
  // already clear from a real failure. Parsing runs without exceptions: text that does not parse
  // gives a value that is no object, which counts as not encrypted.
  const json before = json::parse(m.securityInfoJSON(), nullptr, false);
  const bool encryptedBefore = before.is_object() && before.value("encrypted", false);
  if (m.applySecurityJSON(*text))
    return encrypt ? "Encryption and permissions authored — one labelled step. The BYTES change only at save, and a "
                     "save from here is a full rebuild (an encryption change has no incremental expression)."
                   : "Encryption removed — one labelled step. The bytes change at save.";
  // Reached only when the model returned false. This case comes before the model's own reason is
  // looked at, so a client removing encryption that is not there gets the plain answer.
  if (!encrypt && !encryptedBefore)
    throw ToolError("There is nothing to remove — the document is already clear. Nothing was recorded.");
  const std::optional<std::string> reason = m.lastSecurityError();
  if (!reason)
    throw ToolError(encrypt ? "The security change was refused (an empty owner password, or a spec this build cannot "
                              "author). Nothing was recorded."
                            : "The security change was refused. Nothing was recorded.");
  std::string refusal = "The security change was refused: " + *reason;
  // The hint depends on the wording of the model's error: if that phrase changes in the model, the
  // hint silently disappears. It is added only when no current owner password was sent, so a
  // client whose password was rejected is not told to supply one.
  if (!request.contains("currentOwnerPassword") &&
      reason->find("owner password is required to change") != std::string::npos)
    refusal += " Give the file's owner password as `currentOwnerPassword`.";
  throw ToolError(refusal + " Nothing was recorded.");
}

// A signing time (seconds since 1970) as the date's text, "2024-05-01 10:00:00 +0000".
std::string signingTimeText(std::int64_t seconds) {
  const std::time_t when = static_cast<std::time_t>(seconds);
  std::tm utc{};
  // gmtime_r returns null when the year does not fit its field. The bare number of seconds is
  // returned then, so the caller gets some text in every case. For ordinary values, 1714557600
  // becomes "2024-05-01 10:00:00 +0000"; the offset is literal because the broken-down time is
  // already UTC.
  if (!gmtime_r(&when, &utc)) return std::to_string(seconds);
  char text[64];
  return std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc) ? std::string(text)
                                                                           : std::to_string(seconds);
}

// Puts two independent answers side by side: `declared` comes from the model in memory, `verified`
// from the file at the server's current path. Without a path the second is left out, and the note
// says so, so that a claim is not read as a validation.
std::string signatures(VXMMCPServer& server, VXMPdfModel& m) {
  json reply = json::object();
  json declared = json::parse(m.documentSignaturesJSON(), nullptr, false);
  // A discarded value must not reach the reply, because the JSON writer would print it as a marker
  // that is not valid JSON. An empty object takes its place.
  reply["declared"] = declared.is_discarded() ? json::object() : std::move(declared);
  const std::optional<std::string> opened = server.currentPath();
  if (!opened) {
    reply["note"] = "No path is known for this document, so nothing could be re-verified from disk: `declared` is the "
                    "file's own claim, not a validation.";
  } else {
    json verified = VXMPdfSigning::verifySignaturesInFileAtURL(*opened);
    if (!verified.is_array()) verified = json::array();
    // Numeric signing times are replaced in place by readable text. Entries that are not objects,
    // and times that are missing or not numbers, stay as they came.
    for (json& entry : verified)
      if (const auto t = entry.find("signingTime"); entry.is_object() && t != entry.end() && t->is_number())
        *t = signingTimeText(t->get<std::int64_t>());
    reply["verified"] = std::move(verified);
    reply["verifiedFrom"] = *opened;
    reply["note"] = "`declared` is the FILE's own claim (no digest computed). `verified` is this app's real check — "
                    "the CMS over each signature's own /ByteRange plus the certificate chain against the system's "
                    "trust — run against the bytes on disk, which do NOT include unsaved edits.";
  }
  return compactJson(reply).value_or("{}");
}

// One page drawn by the model beside the same page of the opened bytes drawn
// by poppler, at the model's pixel size, with the same box and turn.
std::string comparePage(const json& args, VXMMCPServer& server) {
  // The callback may be unset, and calling an empty std::function throws, so it is tested first;
  // unset means disabled. The check stands before requireModel, so a client learns that the tool
  // is off even when no document is open.
  if (!server.renderCompareToolsEnabled || !server.renderCompareToolsEnabled())
    throw ToolError("compare_page is disabled: the rendering comparison tools are off in this build. Turn on Settings "
                    "▸ Debug ▸ \"Enable rendering comparison tools\" (UserDefaults vxm_render_compare_tools) and "
                    "restart the app.");
  VXMPdfModel& m = server.requireModel();
  const std::int64_t page = requiredPageArg(args, m, "compare_page requires a 0-based `page`.");
  if (server.currentData().empty())
    throw ToolError("compare_page needs the originally-opened bytes (open_pdf first; a minted blank has no referee).");
  const double dpi = doubleArg(args, "dpi").value_or(144);
  const std::string pageText = std::to_string(page);
  std::uint64_t tooLarge = 0;
  const std::optional<std::string> png = m.pageExportPNG(page, dpi, &tooLarge);
  if (!png) throw ToolError("Our engine did not render page " + pageText + ".");
  // The model's picture is decoded from the PNG it exported, so the pixels compared are the same
  // ones that go into the _ours.png file.
  Raster ours = decode_raster(*png);
  if (!ours.valid()) throw ToolError("Could not decode our render.");
  const std::string referee = "The poppler referee could not render page " + pageText + ".";
  // The reference takes its size from our picture, not from a calculation with the dpi, so
  // rounding cannot make the two rasters differ in size. Poppler draws straight into this white
  // buffer.
  Raster reference = Raster::white(ours.width, ours.height);
  const VXMRenderReferenceOpener opener = vxmRenderReferenceOpener();
  const std::unique_ptr<VXMRenderReference> poppler = opener ? opener(server.currentData()) : nullptr;
  // The order matters: the null test guards the page count, and the page and buffer are checked
  // before draw writes into the pixels. Pages count from 0, so a file of 3 pages accepts 0 to 2.
  if (!poppler || page >= poppler->pageCount() || !reference.valid() ||
      !poppler->draw(page, reference.width, reference.height, reference.pixels.data()))
    throw ToolError(referee);
  const RasterDiff diff = diff_rasters(ours, reference, true);
  json reply{{"page", page}, {"width", ours.width}, {"height", ours.height}, {"dpi", dpi}, {"MAD", diff.mad},
             {"FRAC32", diff.frac32}};
  if (tooLarge > 0) reply["imagesNotDrawn"] = tooLarge;
  if (const std::optional<std::string> outDir = stringArg(args, "out_dir"); outDir && !outDir->empty()) {
    const std::shared_ptr<const OutputFolder> folder = server.writableFolder(*outDir, "out_dir");
    json wrote = json::array();
    const auto put = [&](const std::string& name, const std::string& bytes) {
      // writeFile returns an error code, so a false value means success. A picture that is empty
      // or fails to write is just left out of `wrote`, and the measurements are still returned;
      // with none written, the reply has no `wrote` key.
      const WriteTarget file = server.writableIn(folder, name, FileKind::png);
      if (!bytes.empty() && !server.writeFile(file, bytes)) wrote.push_back(name);
    };
    const std::string stem = "compare_p" + pageText;
    put(stem + "_ours.png", *png);
    put(stem + "_ref.png", encode_raster_png(reference));
    put(stem + "_heatmap.png", encode_raster_png(diff.diff));
    if (!wrote.empty()) reply["wrote"] = std::move(wrote);
  }
  return compactJson(reply).value_or("{}");
}

// The model exports into a private folder, and the server then writes the finished bytes to the
// client's path. An export that fails midway therefore leaves no partial document at the
// destination.
std::string exportDocx(const json& args, VXMMCPServer& server, VXMPdfModel& m) {
  const std::string path = expandTilde(nonEmptyStringArg(args, "path", "export_docx requires an output `path` (.docx)."));
  // The destination is resolved before the export starts, so an unusable path is refused before
  // the conversion is paid for. The lambda below words this refusal and a later write failure the
  // same way.
  const WriteTarget target = server.writablePath(path, "path", FileKind::docx);
  const auto unwritable = [&](const std::error_code& ec) {
    return ToolError("Export Word was refused: " + path + " could not be written (" + ec.message() + "). " +
                     kSandboxWritable + " Nothing was written.");
  };
  if (!target.folder) throw unwritable(target.unusable);
  const PrivateFolder scratch;
  const std::string output = (scratch.path() / "export.docx").string();
  const std::int64_t from = intArg(args, "from").value_or(1), count = intArg(args, "count").value_or(0);
  const std::int64_t pages = m.pageCount();
  // Pages count from 1 here, unlike the 0-based `page` of render_page. With 10 pages, `from` 11 is
  // refused, while `from` 8 with `count` 5 passes this check and goes to the model as given. A
  // document with no pages fails for every `from`.
  if (!(from >= 1 && from <= pages && count >= 0))
    throw ToolError("export_docx takes a 1-based `from` (1…" + std::to_string(pages) +
                    ") and a `count` (0 = to the last page).");
  const bool detectHeadings = boolArg(args, "detectHeadings").value_or(true);

  // The export reports through a callback, and waitForCompletion turns that into a return value.
  // The lambda captures locals by reference, which relies on its being called before this function
  // moves on.
  const std::optional<json> result = waitForCompletion([&](std::function<void(const json&)> completion) {
    m.exportDocxToURL(output, from, count, detectHeadings, nullptr, std::move(completion));
  });
  if (!result) throw ToolError("Export Word produced no answer.");
  const auto ok = result->find("ok");
  // Only a Boolean true counts as success. A missing `ok` or one of another type falls through to
  // the refusal at the end, which quotes `error` when it is a string.
  if (ok != result->end() && ok->is_boolean() && ok->get<bool>()) {
    // The document made privately, written where the client asked.
    std::error_code read;
    const std::optional<std::string> made = platform::read_file(output, read);
    if (!made) throw ToolError("Export Word was refused: the exported document could not be read back (" +
                               read.message() + "). Nothing was written.");
    if (const std::error_code ec = server.writeFile(target, *made)) throw unwritable(ec);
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
  const WriteTarget output = server.writablePath(path, "path", FileKind::pdf);
  const std::string preset = asciiLowered(stringArg(args, "preset").value_or("reduce"));
  // Both presets share these structural options; "reduce" adds the image settings to them. `dpi`
  // and `quality` are not read for "lossless", so giving them there has no effect.
  json options{{"streams", "recompress"}, {"objectStreams", "generate"}};
  if (preset == "reduce") {
    // Values out of range are pulled in, not refused: a `dpi` of -20 becomes 0, and a `quality` of
    // 1.4 becomes 1.0.
    const double dpi = std::max(0.0, doubleArg(args, "dpi").value_or(150));
    const double quality = std::clamp(doubleArg(args, "quality").value_or(0.75), 0.0, 1.0);
    options["recompressImages"] = true;
    options["imageTargetDPI"] = dpi;
    options["imageJPEGQuality"] = quality;
  } else if (preset != "lossless") {
    throw ToolError("`preset` is \"reduce\" (lossless structure + image downsample/JPEG re-encode) or \"lossless\" "
                    "(structure only — no decoded byte changes).");
  }
  // Asked with the same options the assembly uses, so the answer fits the copy being made. Broken
  // signatures do not stop the export; the note is only added to the reply.
  const std::string broken = brokenSignaturesNote(m.signaturesBrokenBySaveJSON(2, options),
                                                  "The copy is rebuilt, so these earlier signatures do not verify in it");
  VXMPdfModelError error;
  const std::optional<pdfm::SavedBytes> bytes = m.assembleDataFullWithOptions(options, &error);
  if (!bytes) throw ToolError("The recompressed assembly was refused: " + error.description + " Nothing was written.");
  if (const std::error_code ec = server.writeFile(output, {bytes->head(), bytes->tail()}))
    throw ToolError("Could not write " + path + ": " + ec.message() + ". " + kSandboxWritable);
  std::string reply = "Exported a recompressed copy → " + path + " (" + std::to_string(bytes->size()) +
                      " bytes, preset \"" + preset + "\").";
  if (const std::size_t opened = server.currentData().size(); opened > 0) {
    // The sign is dropped here and the word after the number carries the direction. From 2,000,000
    // opened bytes, a copy of 1,500,000 reads "25.0% smaller" and one of 2,500,000 "25.0% larger";
    // equal sizes read "0.0% smaller". The test above keeps the division away from zero.
    const double change = std::fabs((1.0 - double(bytes->size()) / double(opened)) * 100.0);
    char text[160];
    std::snprintf(text, sizeof text, " The opened file is %zu bytes — %.1f%% %s.", opened, change,
                  bytes->size() <= opened ? "smaller" : "larger");
    reply += text;
  }
  reply += broken;
  if (const std::string report = m.lastSaveReport(); !report.empty()) reply += " Writer: " + report;
  return reply;
}

std::string renderPage(const json& args, VXMMCPServer& server, VXMPdfModel& m) {
  const std::int64_t page = requiredPageArg(args, m, "render_page requires a 0-based `page`.");
  const std::string path = expandTilde(nonEmptyStringArg(args, "path", "render_page requires an output `path` (.png)."));
  const WriteTarget output = server.writablePath(path, "path", FileKind::png);
  const double dpi = doubleArg(args, "dpi").value_or(150);
  std::uint64_t tooLarge = 0;
  const std::optional<std::string> png = m.pageExportPNG(page, dpi, &tooLarge);
  if (!png) throw ToolError("The page did not render (degenerate/oversized page, or an encode failure).");
  if (const std::error_code ec = server.writeFile(output, *png))
    throw ToolError("Could not write " + path + ": " + ec.message() + ". " + kSandboxWritable);
  // The size is read from the finished PNG, so the reply reports what was written and not an
  // estimate from page size and dpi.
  const auto [width, height] = pngPixelSize(*png);
  // The model renders only for dpi above 0 and sides of at most 20,000
  // pixels, so the resolution cut to a whole number fits.
  return "Rendered page " + std::to_string(page) + " at " + std::to_string(static_cast<std::int64_t>(dpi)) +
         " dpi → " + path + " (" + std::to_string(width) + "×" + std::to_string(height) + " px, " +
         std::to_string(png->size()) + " bytes)." + notDrawnNote(tooLarge);
}

std::string stepHistory(bool undo, VXMPdfModel& m) {
  // The label must be taken before the step: once undo or redo has run, the model's labels
  // describe the neighbouring steps instead.
  const std::string label = undo ? m.undoLabel() : m.redoLabel();
  if (!(undo ? m.undo() : m.redo())) throw ToolError(undo ? "Nothing to undo." : "Nothing to redo.");
  return std::string(undo ? "Undid " : "Redid ") + (label.empty() ? "the last step" : "\"" + label + "\"") + ".";
}

}  // namespace security_tools

// Returns nothing for a name that is not in this group, which tells callTool to try the next one;
// a name handled here must return text or throw. Most branches fetch the model first, so a missing
// document is reported before any argument is read. compare_page fetches it itself, after its own
// enabled check.
std::optional<std::string> handleSecurityTools(const std::string& name, const json& args, VXMMCPServer& server) {
  using namespace security_tools;
  if (name == "security_info") return server.requireModel().securityInfoJSON();
  if (name == "apply_security") return applySecurity(args, server.requireModel());
  if (name == "signatures") return signatures(server, server.requireModel());
  if (name == "export_docx") return exportDocx(args, server, server.requireModel());
  if (name == "export_optimized") return exportOptimized(args, server, server.requireModel());
  if (name == "render_page") return renderPage(args, server, server.requireModel());
  if (name == "compare_page") return comparePage(args, server);
  if (name == "undo") return stepHistory(true, server.requireModel());
  if (name == "redo") return stepHistory(false, server.requireModel());
  return std::nullopt;
}

}  // namespace mcp
