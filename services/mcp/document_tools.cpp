// The document tools: open the server's one PDF, read its properties, page
// text and notes, add notes, save, change pages, extract pages, and stamp or
// remove text watermarks.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "models/pdf/pdf_model.h"
#include "services/mcp/args.h"
#include "services/mcp/server.h"

namespace mcp {

using nlohmann::json;

namespace document_tools {

// The largest file open_pdf reads.
constexpr std::uint64_t kMaxOpenBytes = std::uint64_t(2) << 30;

// Asked anew wherever a reply states the total, since adding, deleting or duplicating pages
// changes it.
std::int64_t pageCountOf(VXMPdfModel& m) { return m.pageCount(); }

std::vector<std::int32_t> narrowed(const std::vector<std::int64_t>& pages) {
  // Every entry passed requirePage, so it fits the model's page numbers.
  return std::vector<std::int32_t>(pages.begin(), pages.end());
}

// Two forms of the path are kept apart: `path`, as the client wrote it with the tilde expanded,
// goes into messages and becomes the document's shown path, while `file`, the form readablePath
// returns, is what gets read and compared with documents already open. A failed read throws before
// openDocument runs, so the client keeps the document it had.
std::string openPdf(const json& args, VXMMCPServer& server) {
  const std::string path = expandTilde(nonEmptyStringArg(args, "path", "open_pdf requires a `path`."));
  const std::filesystem::path file = server.readablePath(path, "path");
  std::error_code ec;
  auto bytes = server.readAllowedFile(file, kMaxOpenBytes, ec);
  if (!bytes) throw ToolError("Cannot read file at " + path + ". " + kSandboxPathsReachable);
  // This installs the document for the client, so it must come before the requireModel call below.
  // When another held document has the same file and the same bytes, the client joins that one
  // instead of getting a new model, and `note` tells of unsaved changes it carries or of changes
  // discarded with the previous document.
  const std::string note = server.openDocument(path, file, std::move(*bytes));
  // The count comes from the model and not from the bytes just read: a joined document with an
  // unsaved added page reports one page more than the file on disk.
  return "Opened " + path + " — " + std::to_string(server.requireModel().pageCount()) + " page(s)." + note;
}

std::string pageText(const json& args, VXMPdfModel& m) {
  const std::int64_t page = requiredPageArg(args, m, "page_text requires a 0-based `page` index.");
  const auto text = m.textForPageIndex(page, nullptr);
  // A page without text is an ordinary answer, not a ToolError, so a client reading page after
  // page is not stopped by a scanned one.
  if (!text) return "(page " + std::to_string(page) + " has no decodable text)";
  return *text;
}

std::string listNotes(const json& args, VXMPdfModel& m) {
  return m.notesJSONForPageIndex(requiredPageArg(args, m, "list_notes requires a 0-based `page` index."));
}

// All argument checks come before the model is touched, so a bad page or empty text changes
// neither the notes nor the colour setting.
std::string addNote(const json& args, VXMMCPServer& server, VXMPdfModel& m) {
  const auto page = intArg(args, "page");
  if (!page) throw ToolError("add_note requires a 0-based `page` index.");
  const std::string text = nonEmptyStringArg(args, "text", "add_note requires non-empty `text`.");
  requirePage(*page, pageCountOf(m));
  const double x = doubleArg(args, "x").value_or(36), y = doubleArg(args, "y").value_or(36);
  // The colour is a setting of the model, not an argument of addNoteAtPageIndex, so it has to be
  // set before the note is made. Without a noteColor callback the model's present setting stands.
  if (server.noteColor) m.noteColorSetting = server.noteColor();
  // Note numbers start at 1; a smaller result means that the model added nothing.
  const std::int64_t note = m.addNoteAtPageIndex(*page, x, y, text);
  if (note < 1) throw ToolError("The note was refused (off-page point, or a page added this session).");
  return "Added note #" + std::to_string(note) + " on page " + std::to_string(*page) + ".";
}

// The steps run in a fixed order: settle the target, predict the broken signatures, assemble in
// memory, write, and then mark the model clean. A throw at any step leaves the later ones undone,
// so a refused assembly never reaches the file.
std::string save(const json& args, VXMMCPServer& server, VXMPdfModel& m) {
  // Only an absent `path` saves to the opened file: an empty one (or one of
  // another type) is refused, not read as "the opened file".
  std::string path;
  if (args.contains("path")) path = expandTilde(nonEmptyStringArg(args, "path", "save `path` is empty: give a file, or "
                                                                                "leave `path` out to save to the "
                                                                                "opened file."));
  else if (const auto opened = server.currentPath()) path = *opened;
  else throw ToolError("save needs a `path` (no document path is known).");
  // The opened file's own path passes through the same check as a path the client gives. Doing it
  // before the assembly means a refused target costs no work on the document.
  const WriteTarget file = server.writablePath(path, "path", FileKind::pdf);
  // A save that rebuilds the file breaks the earlier signatures: planned
  // so before it runs, or found so by the assembly (a revision that did not
  // read back whole is written by the full rebuild).
  std::string brokenJson = m.signaturesBrokenBySaveJSON(1, nullptr);
  VXMPdfModelError error;
  const std::optional<pdfm::SavedBytes> bytes = m.assembleDataWithError(&error);
  if (!bytes) throw ToolError("Save was refused by the validator: " + error.description);
  // The report describes the assembly that just ran, so it can be read only after it. A report
  // starting with "tier=3" replaces the earlier prediction with the list for a wholly new file.
  if (m.lastSaveReport().starts_with("tier=3")) brokenJson = m.signaturesBrokenByNewFileJSON();
  const std::string broken =
      brokenSignaturesNote(brokenJson, "The save rebuilt the file, so these earlier signatures no longer verify");
  // The saved bytes come as two pieces, head and tail, and must be passed in that order.
  if (const std::error_code ec = server.writeFile(file, {bytes->head(), bytes->tail()}))
    throw ToolError("Could not write " + path + ": " + ec.message() + ". " + kSandboxPathsWritable);
  // Marked clean only once the write has succeeded. After a failed write the document stays dirty,
  // and releaseLocked then keeps it for the next client if this one's session ends.
  m.markCleanAfterSave();
  if (server.noteSaved) server.noteSaved(file.path().string(), m, "MCP save");
  return "Saved " + std::to_string(bytes->size()) + " byte(s) to " + path + "." + broken;
}

// `after` is a 0-based index and defaults to the last page: in a document of 5 pages it is 4, and
// the new page gets index 5. A width or height that is not given is passed on as 0.
std::string pageAdd(const json& args, VXMPdfModel& m) {
  const std::int64_t after = intArg(args, "after").value_or(pageCountOf(m) - 1);
  const double width = doubleArg(args, "width").value_or(0), height = doubleArg(args, "height").value_or(0);
  // No range check is made here; the model judges the index and its refusal becomes the error.
  if (!m.pageAddAfterIndex(after, width, height)) throw ToolError("page_add was refused (bad index).");
  return "Added a page after index " + std::to_string(after) + ". Document now has " +
         std::to_string(pageCountOf(m)) + " page(s).";
}

// The indexes are checked against the count before the deletion, while the reply gives the count
// after it.
std::string pageDelete(const json& args, VXMPdfModel& m) {
  const auto pages = pageIndexesArg(args, "pages", pageCountOf(m));
  if (!m.pageDeleteAtIndexes(narrowed(pages)))
    throw ToolError("page_delete was refused (empty set, or it would delete every page).");
  return "Deleted " + std::to_string(pages.size()) + " page(s). Document now has " + std::to_string(pageCountOf(m)) +
         " page(s).";
}

std::string pageDuplicate(const json& args, VXMPdfModel& m) {
  const std::int64_t page = requiredPageArg(args, m, "page_duplicate requires a 0-based `page`.");
  if (!m.pageDuplicateAtIndex(page)) throw ToolError("page_duplicate was refused.");
  return "Duplicated page " + std::to_string(page) + ". Document now has " + std::to_string(pageCountOf(m)) +
         " page(s).";
}

// Both positions are checked against one count taken before the move. With 4 pages, `to` may be 0
// to 3; 4 is refused, even as a way to say "after the last".
std::string pageMove(const json& args, VXMPdfModel& m) {
  const auto from = intArg(args, "from"), to = intArg(args, "to");
  if (!from || !to) throw ToolError("page_move requires 0-based `from` and `to`.");
  const std::int64_t count = pageCountOf(m);
  requirePage(*from, count);
  // Checked by hand so that the message names `to`; a client that sends two indexes can then tell
  // which was wrong.
  if (*to < 0 || *to >= count)
    throw ToolError("`to` " + std::to_string(*to) + " is out of range (document has " + std::to_string(count) +
                    " page(s)).");
  // Equal indexes pass both range checks, so a move to the same place is left for the model to
  // refuse.
  if (!m.pageMoveFromIndex(*from, *to)) throw ToolError("page_move was refused (source == destination?).");
  return "Moved page " + std::to_string(*from) + " to " + std::to_string(*to) + ".";
}

std::string pageRotate(const json& args, VXMPdfModel& m) {
  const auto pages = pageIndexesArg(args, "pages", pageCountOf(m));
  const auto degrees = intArg(args, "degrees");
  if (!degrees)
    throw ToolError("page_rotate requires `degrees`: a delta in multiples of 90 (+90 = a quarter turn clockwise, "
                    "-90 the other way, 180 either).");
  // The whole set is turned in one call, which is what makes it a single undo step; a call for
  // each page would split it.
  if (!m.pageRotateAtIndexes(narrowed(pages), *degrees))
    throw ToolError("page_rotate was refused (the delta must be a non-zero multiple of 90 that actually changes "
                    "something). Nothing was recorded.");
  std::string list;
  // The rotations are read back from the model after the turn, so the list gives the resulting
  // angle and not the delta. Pages 0 and 2 that stood at 0 and 90, turned by 90, give "0: 90°, 2:
  // 180°".
  for (std::int64_t p : pages) {
    if (!list.empty()) list += ", ";
    list += std::to_string(p) + ": " + std::to_string(m.pageRotationForPageIndex(p)) + "°";
  }
  return "Rotated " + std::to_string(pages.size()) + " page(s) by " + std::to_string(*degrees) +
         "° — one labelled step. Current rotation — " + list + ".";
}

// Writes a new file from the open document without marking that document clean: changes not yet
// saved are still unsaved afterwards.
std::string extractPages(const json& args, VXMMCPServer& server, VXMPdfModel& m) {
  const auto pages = pageIndexesArg(args, "pages", pageCountOf(m));
  const std::string path =
      expandTilde(nonEmptyStringArg(args, "path", "extract_pages requires an output `path` (.pdf)."));
  // Settled before the pages are extracted, so a target that may not be written is refused first.
  const WriteTarget file = server.writablePath(path, "path", FileKind::pdf);
  const std::string broken = brokenSignaturesNote(
      m.signaturesBrokenByNewFileJSON(), "The new file does not keep these signatures (its pages are numbered anew)");
  VXMPdfModelError error;
  const auto bytes = m.extractPagesAtIndexes(narrowed(pages), &error);
  if (!bytes) throw ToolError("extract_pages was refused: " + error.description + ". The document is unchanged.");
  if (const std::error_code ec = server.writeFile(file, *bytes))
    throw ToolError("Could not write " + path + ": " + ec.message() + ". " + kSandboxWritable);
  return "Extracted " + std::to_string(pages.size()) + " page(s) → " + path + " (" + std::to_string(bytes->size()) +
         " bytes). The open document is untouched." + broken;
}

// Turns the model's result into the JSON that stampOutcomeText reads. `error` and `warning` appear
// only when set, so a missing key means there was none.
json batchOutcome(const VXMPdfBatchResult& r) {
  json out{{"ok", r.ok}, {"pages", r.pages}};
  if (r.error) out["error"] = *r.error;
  if (r.warning) out["warning"] = *r.warning;
  return out;
}

// Checks the coded choices here and passes the rest to the model. A failure the model reports
// comes back through batchOutcome and is put into words by stampOutcomeText.
std::string applyWatermark(const json& args, VXMPdfModel& m) {
  const std::string text = nonEmptyStringArg(args, "text", "apply_watermark requires non-empty `text`.");
  // The default 2 is the one medium that remove_watermarks can take off again.
  const std::int64_t medium = intArg(args, "medium").value_or(2);
  if (medium < 0 || medium > 2)
    throw ToolError("`medium` is 0 = page content ABOVE, 1 = page content BELOW, 2 = a removable /Watermark "
                    "annotation (the default).");
  const std::int64_t anchor = intArg(args, "anchor").value_or(6);
  if (anchor < 0 || anchor > 6)
    throw ToolError("`anchor` is 0..6: top-left, top-centre, top-right, bottom-left, bottom-centre, bottom-right, "
                    "centre.");
  const std::int64_t font = intArg(args, "font").value_or(0);
  if (font < 0 || font > 7)
    throw ToolError("`font` is 0..7 over the base-14 aliases (Helvetica, -Bold, -Oblique, Times, -Bold, -Italic, "
                    "Courier, -Bold).");
  double opacity = 0.25;
  // Presence is tested first so that an `opacity` that cannot be read as a number is refused and
  // does not quietly become 0.25.
  if (args.contains("opacity")) {
    const auto given = doubleArg(args, "opacity");
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too. 0 is refused and 1 is accepted.
    if (!given || !(*given > 0 && *given <= 1)) throw ToolError("`opacity` must be in (0, 1].");
    opacity = *given;
  }
  const Color color = colorArg(args, "color", {0.5, 0.5, 0.5});
  // This range counts pages from 1 and includes `to`, unlike the 0-based `page` of the other
  // tools: in a document of 8 pages the defaults are 1 and 8.
  const std::int64_t from = intArg(args, "from").value_or(1), to = intArg(args, "to").value_or(pageCountOf(m)),
                     parity = intArg(args, "parity").value_or(0);
  const double rotation = doubleArg(args, "rotation").value_or(45), marginH = doubleArg(args, "marginH").value_or(36),
               marginV = doubleArg(args, "marginV").value_or(24), size = doubleArg(args, "size").value_or(60);
  return stampOutcomeText(batchOutcome(m.applyWatermarkFrom(from, to, parity, text, medium, rotation, opacity, anchor,
                                                            marginH, marginV, font, size, color.r, color.g, color.b)),
                          "Watermark");
}

std::string removeWatermarks(const json& args, VXMPdfModel& m) {
  // Asked first so that the client learns why nothing can come off, including that watermarks in
  // the page content are out of reach.
  if (m.removableWatermarkCount() < 1)
    throw ToolError("There is no removable watermark in this document. Only watermarks written as /Watermark "
                    "ANNOTATIONS by this feature (medium 2) can come off — one written into the page content "
                    "(medium 0/1) is permanent by declared design.");
  // The same defaults as in applyWatermark, so a call without arguments covers the whole document.
  const std::int64_t from = intArg(args, "from").value_or(1), to = intArg(args, "to").value_or(pageCountOf(m)),
                     parity = intArg(args, "parity").value_or(0);
  return stampOutcomeText(batchOutcome(m.removeWatermarksFrom(from, to, parity)), "Remove Watermarks");
}

}  // namespace document_tools

// An empty optional means that the name is not one of these tools, which differs from a tool
// answering with an empty string. Apart from open_pdf, each branch calls requireModel before the
// tool runs, so with no document open the client hears that first, whatever its arguments.
std::optional<std::string> handleDocumentTools(const std::string& name, const json& args, VXMMCPServer& server) {
  using namespace document_tools;
  if (name == "open_pdf") return openPdf(args, server);
  if (name == "doc_info") return server.requireModel().documentInfoJSON();
  if (name == "page_text") return pageText(args, server.requireModel());
  if (name == "list_notes") return listNotes(args, server.requireModel());
  if (name == "add_note") return addNote(args, server, server.requireModel());
  if (name == "save") return save(args, server, server.requireModel());
  if (name == "page_add") return pageAdd(args, server.requireModel());
  if (name == "page_delete") return pageDelete(args, server.requireModel());
  if (name == "page_duplicate") return pageDuplicate(args, server.requireModel());
  if (name == "page_move") return pageMove(args, server.requireModel());
  if (name == "page_rotate") return pageRotate(args, server.requireModel());
  if (name == "extract_pages") return extractPages(args, server, server.requireModel());
  if (name == "apply_watermark") return applyWatermark(args, server.requireModel());
  if (name == "remove_watermarks") return removeWatermarks(args, server.requireModel());
  return std::nullopt;
}

}  // namespace mcp
