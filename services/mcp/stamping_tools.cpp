// The stamping group: Bates numbers and header/footer boxes stamped into
// page content, crops, pages inserted from another file, a recognised-text
// layer, and redaction as two separate acts (marks, then their application).
// Each accepted call is one labelled step of the server's model.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/pdf/pdf_find.h"
#include "models/pdf/pdf_model.h"
#include "models/pdf/pdf_page_ops.h"
#include "services/mcp/args.h"
#include "services/mcp/server.h"

namespace mcp {

using nlohmann::json;

namespace stamping_tools {

// The largest source file insert_pages reads (as open_pdf).
constexpr std::uint64_t kMaxInsertBytes = std::uint64_t(2) << 30;

// Brings a batch result into the JSON form that stampOutcomeText takes. `error` and `warning` are
// left out when unset, not written as null.
json batchOutcome(const VXMPdfBatchResult& r) {
  json out{{"ok", r.ok}, {"pages", r.pages}};
  if (r.error) out["error"] = *r.error;
  if (r.warning) out["warning"] = *r.warning;
  return out;
}

// The range check shared by the Bates and header/footer tools; without an argument the font is 0,
// Helvetica.
std::int64_t fontArg(const json& args) {
  const std::int64_t font = intArg(args, "font").value_or(0);
  if (font < 0 || font > 7)
    throw ToolError("`font` is 0..7 over the base-14 aliases (Helvetica, -Bold, -Oblique, Times, -Bold, -Italic, "
                    "Courier, -Bold).");
  return font;
}

// Checks the anchor, font and digits before the model is called, so a bad value there stamps
// nothing. Arguments left out mean every page, numbering from 1, six digits, size 10 and black.
std::string applyBates(const json& args, VXMPdfModel& m) {
  // The default 5 is bottom-right, counting the places in the message below from 0.
  const std::int64_t anchor = intArg(args, "anchor").value_or(5);
  if (anchor < 0 || anchor > 6)
    throw ToolError("`anchor` is 0..6: top-left, top-centre, top-right, bottom-left, bottom-centre, bottom-right, "
                    "centre.");
  const std::int64_t font = fontArg(args);
  const std::int64_t digits = intArg(args, "digits").value_or(6);
  if (digits < 1 || digits > 15) throw ToolError("`digits` is the zero-padded width of the counter, 1..15.");
  const Color color = colorArg(args, "color", {0, 0, 0});
  const VXMPdfBatchResult r = m.applyBatesFrom(
      intArg(args, "from").value_or(1), intArg(args, "to").value_or(m.pageCount()), intArg(args, "parity").value_or(0),
      stringArg(args, "prefix").value_or(""), stringArg(args, "suffix").value_or(""), intArg(args, "start").value_or(1),
      digits, anchor, doubleArg(args, "marginH").value_or(36), doubleArg(args, "marginV").value_or(24), font,
      doubleArg(args, "size").value_or(10), color.r, color.g, color.b);
  std::string reply = stampOutcomeText(batchOutcome(r), "Bates Numbering");
  // The range is added only when the stamping succeeded and the model reported both ends of it.
  if (r.ok && r.first && r.last) reply += " Numbers " + *r.first + "…" + *r.last + ".";
  return reply;
}

std::string applyHeaderFooter(const json& args, VXMPdfModel& m) {
  const std::int64_t font = fontArg(args);
  // The order matters: the model takes the six boxes by position, as boxes[0] to boxes[5] in the
  // call below. Moving a name here would move its text to another corner.
  static const char* const kBoxes[] = {"topLeft", "topCenter", "topRight", "bottomLeft", "bottomCenter", "bottomRight"};
  std::vector<std::string> boxes;
  bool any = false;
  for (const char* key : kBoxes) {
    // An absent box is kept as an empty string so that the later ones do not shift; with only
    // `topRight` given, its text still sits at index 2.
    boxes.push_back(stringArg(args, key).value_or(""));
    any = any || !boxes.back().empty();
  }
  if (!any)
    throw ToolError("apply_header_footer needs at least one non-empty box: topLeft, topCenter, topRight, bottomLeft, "
                    "bottomCenter, bottomRight. Each may carry the placeholders {page}, {pages} and {date}.");
  std::string date = stringArg(args, "dateText").value_or("");
  // An empty `dateText` counts as absent, and the current date is used for it.
  if (date.empty()) date = mediumDateNow(false);
  const Color color = colorArg(args, "color", {0, 0, 0});
  const VXMPdfBatchResult r = m.applyHeaderFooterFrom(
      intArg(args, "from").value_or(1), intArg(args, "to").value_or(m.pageCount()), intArg(args, "parity").value_or(0),
      boxes[0], boxes[1], boxes[2], boxes[3], boxes[4], boxes[5], date, doubleArg(args, "marginH").value_or(36),
      doubleArg(args, "marginV").value_or(24), font, doubleArg(args, "size").value_or(10), color.r, color.g, color.b);
  return stampOutcomeText(batchOutcome(r), "Header and Footer");
}

std::string pageCrop(const json& args, VXMPdfModel& m) {
  const std::vector<std::int64_t> pages = pageIndexesArg(args, "pages", m.pageCount());
  const double top = doubleArg(args, "top").value_or(0), left = doubleArg(args, "left").value_or(0),
               bottom = doubleArg(args, "bottom").value_or(0), right = doubleArg(args, "right").value_or(0);
  // Written as a negated "all good" so that a NaN margin, for which every comparison is false, is
  // refused too. The sum shows whether any margin is above 0: 36, 0, 0, 0 passes and four zeros do
  // not.
  if (!(top >= 0 && left >= 0 && bottom >= 0 && right >= 0 && top + left + bottom + right > 0))
    throw ToolError("page_crop takes non-negative `top`, `left`, `bottom` and `right` margins in points (cut off the "
                    "displayed page), at least one of them greater than 0.");
  // A refusal covers two different cases, which the model does not tell apart here, so the message
  // names both.
  if (!m.pageCropAtIndexes(std::vector<std::int32_t>(pages.begin(), pages.end()), top, left, bottom, right))
    throw ToolError("page_crop was refused (a margin that would leave a page with no area, or a set of pages that "
                    "already carry exactly this crop). Nothing was recorded.");
  return "Cropped " + std::to_string(pages.size()) + " page(s) — one labelled step. Call save to persist it.";
}

// The 1-based source pages of `pages`: none for every page (missing, not an
// array, or empty).
std::optional<std::vector<std::int32_t>> sourcePagesArg(const json& args) {
  const auto it = args.find("pages");
  if (it == args.end() || !it->is_array() || it->empty()) return std::nullopt;
  std::vector<std::int32_t> pages;
  for (const json& item : *it) {
    // Whole numbers are accepted in three forms: 3, 3.0 and "3" all give page 3. A value such as
    // 2.5 or true leaves n empty and ends in the error below.
    std::optional<std::int64_t> n;
    if (item.is_number_integer()) n = item.get<std::int64_t>();
    else if (item.is_number_float()) {
      const double d = item.get<double>();
      if (d == static_cast<double>(static_cast<std::int64_t>(d))) n = static_cast<std::int64_t>(d);
    } else if (item.is_string()) {
      n = parseIntText(item.get_ref<const std::string&>());
    }
    // The upper limit guards the cast to 32 bits that follows. Whether the source really has such
    // a page is not known here, as its bytes have not been opened yet.
    if (!n || *n < 1 || *n > INT32_MAX)
      throw ToolError("`pages` must contain 1-based page numbers of the SOURCE document, in the order to import them.");
    pages.push_back(static_cast<std::int32_t>(*n));
  }
  // Order and repeats are kept just as the caller wrote them: [3, 1, 3] stays three entries.
  return pages;
}

// Reads and checks everything first and changes the document only in the single
// insertPagesFromData call, so an error before it leaves the model as it was.
std::string insertPages(const json& args, VXMMCPServer& server, VXMPdfModel& m) {
  const std::string path =
      expandTilde(nonEmptyStringArg(args, "path", "insert_pages requires the `path` of the PDF to take pages from."));
  const std::filesystem::path source = server.readablePath(path, "path");
  std::error_code ec;
  // Only a regular file is read: a folder, a FIFO or a device is refused.
  const std::optional<std::string> bytes = server.readAllowedFile(source, kMaxInsertBytes, ec);
  if (!bytes) throw ToolError("Cannot read file at " + path + ". " + kSandboxPathsReachable);
  const std::int64_t count = m.pageCount();
  // Without `at` the pages go to the end. The end is a valid index, so a document of 10 pages
  // accepts 0 to 10.
  const std::int64_t at = intArg(args, "at").value_or(count);
  if (at < 0 || at > count)
    throw ToolError("`at` is a 0-based index in the RESULTING page list: 0 (before the first page) … " +
                    std::to_string(count) + " (at the end).");
  const std::optional<std::vector<std::int32_t>> pages = sourcePagesArg(args);
  const std::string password = stringArg(args, "password").value_or("");
  VXMPdfInsertReport report;
  VXMPdfModelError error;
  // An empty list tells the model to take every page, which is why sourcePagesArg also reads an
  // empty array as "none given".
  if (!m.insertPagesFromData(*bytes, password, pages.value_or(std::vector<std::int32_t>{}), at, &report, &error))
    throw ToolError("The pages could not be inserted: " + error.description + " The document is exactly as it was.");
  // pageCount is asked again, since `count` still holds the number from before the insertion.
  std::string reply = "Inserted " + std::to_string(report.pages) + " page(s) from " + path + " at index " +
                      std::to_string(at) + " — one labelled step. Document now has " + std::to_string(m.pageCount()) +
                      " page(s).";
  if (report.widgets >= 1)
    reply += " " + std::to_string(report.widgets) +
             " form-field widget(s) came with them: they DRAW but they are not registered in this document's form.";
  return reply;
}

// Runs the recognition, waits for its answer and sorts it into three outcomes: refused, nothing
// written, or written with remarks on what was left out. Only the last is a success, the first two
// are thrown.
std::string ocrPages(const json& args, VXMPdfModel& m) {
  const std::int64_t count = m.pageCount();
  const std::int64_t from = intArg(args, "from").value_or(1);
  std::int64_t to = intArg(args, "to").value_or(count);
  // A `from` past the end is an error, while a `to` past it is cut back below: with 10 pages, 3 to
  // 50 becomes 3 to 10. With no pages at all, no `from` can pass.
  if (!(from >= 1 && from <= count && to >= from))
    throw ToolError("ocr_pages takes a 1-based inclusive page range: `from` in 1…" + std::to_string(count) +
                    " and `to` >= `from`.");
  if (to > count) to = count;
  // The model answers through a callback, and waitForCompletion turns that into a plain return
  // value. The lambda holds `from` and `to` by reference, so `to` must have its final value before
  // this call.
  const std::optional<json> result = waitForCompletion([&](std::function<void(const json&)> completion) {
    m.recognizeTextOnPagesFrom(from, to, nullptr, std::move(completion));
  });
  if (!result) throw ToolError("Recognize Text produced no answer.");
  const auto ok = result->find("ok");
  // A missing or non-boolean `ok` counts as a refusal, so an answer of an unexpected shape is not
  // reported as success.
  if (ok == result->end() || !ok->is_boolean() || !ok->get<bool>()) {
    const std::string reason = resultText(*result, "error");
    throw ToolError("Recognize Text was refused: " + (reason.empty() ? std::string("no reason given") : reason) +
                    ". The document is unchanged.");
  }
  // Recognition that wrote nothing made no step: that is said as a refusal,
  // not as a step undo would then not find.
  if (resultCount(*result, "pages") < 1) {
    // The plain reason comes first and is replaced when pages were skipped for already having
    // text; lines that could not be written are appended to whichever of the two stands.
    std::string why = "no text was recognized on the raster of page(s) " + std::to_string(from) + "…" +
                      std::to_string(to);
    if (const std::int64_t n = resultCount(*result, "pagesWithText"); n >= 1)
      why = std::to_string(n) + " of the page(s) already carry extractable text and were skipped, and no text was "
                                "recognized on the others";
    if (const std::int64_t n = resultCount(*result, "skipped"); n >= 1)
      why += "; " + std::to_string(n) + " recognized line(s) could not be written (the WinAnsi alphabet, or a "
                                        "degenerate box)";
    throw ToolError("Recognize Text added nothing: " + why + ". Nothing was recorded.");
  }
  std::string reply = "Recognized text on " + std::to_string(resultCount(*result, "pages")) + " page(s) — " +
                      std::to_string(resultCount(*result, "lines")) + " invisible line(s), " +
                      std::to_string(resultCount(*result, "words")) +
                      " word(s), one labelled step. The raster does not change by a pixel; the pages are now "
                      "searchable and copyable.";
  if (const std::int64_t n = resultCount(*result, "pagesWithText"); n >= 1)
    reply += " " + std::to_string(n) +
             " page(s) were SKIPPED because they already carry extractable text — re-reading their raster would "
             "only add a worse invisible duplicate.";
  // Here part of the work was written, so lines left out are a remark in the reply and not an
  // error. The first reason is quoted as an example when the model gives one.
  if (const std::int64_t n = resultCount(*result, "skipped"); n >= 1) {
    reply += " " + std::to_string(n) + " line(s) could not be written (the WinAnsi alphabet, or a degenerate box).";
    if (const std::string first = resultText(*result, "firstSkip"); !first.empty()) reply += " First: " + first + ".";
  }
  return reply;
}

// Puts the separator between parts only: "a" and "b" with "; " give "a; b", and no parts give an
// empty string.
std::string joined(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : separator) + part;
  return out;
}

// The text form of mark_redaction; nothing when the call names no text.
std::optional<std::string> markRedactionsByText(const json& args, VXMPdfModel& m) {
  std::optional<std::string> text = stringArg(args, "text");
  // `search` is a second name for `text` and is read only when `text` is absent. An empty `text`
  // does not fall back to it; the function then returns nothing and markRedaction goes on to the
  // rectangle form.
  if (!text) text = stringArg(args, "search");
  if (!text || text->empty()) return std::nullopt;
  const std::optional<std::int64_t> page = intArg(args, "page");
  if (page) requirePage(*page, m.pageCount());
  // All hits are collected before the first mark is made. Without `page` the search covers the
  // whole document.
  const std::vector<VXMPdfFindHit> hits = findHits(m, *text, page);
  if (hits.empty())
    throw ToolError("No occurrence of \"" + *text + "\"" + (page ? " on page " + std::to_string(*page) : "") +
                    " — nothing was marked.");
  std::int64_t marked = 0;
  // A refused hit is noted and the loop goes on, so one page that cannot be redacted does not keep
  // the others from being marked.
  std::vector<std::string> refused;
  for (const VXMPdfFindHit& hit : hits) {
    const std::string where = "page " + std::to_string(hit.page) + ": ";
    if (!m.canRedactPageIndex(hit.page)) {
      refused.push_back(where + "no original content stream");
      continue;
    }
    // The model marks whatever text is selected, so each hit has to be selected just before its
    // mark is made; the two calls belong together.
    m.setTextSelectionPageIndex(hit.page, {static_cast<std::uint64_t>(hit.location),
                                           static_cast<std::uint64_t>(hit.length)});
    VXMPdfModelError error;
    if (m.markRedactionTextSelectionWithError(&error)) ++marked;
    else refused.push_back(where + error.description);
  }
  // The selection served only as a means to mark the hits. It is emptied before the test below, so
  // it is gone whether the call ends in a reply or in an error.
  m.setTextSelectionPageIndex(0, {0, 0});
  const std::string occurrences = std::to_string(hits.size()) + " occurrence(s) of \"" + *text + "\"";
  if (marked == 0)
    throw ToolError("Found " + occurrences + " but every mark was refused: " + joined(refused, "; ") +
                    ". The document is unchanged.");
  std::string reply = "Marked " + std::to_string(marked) + " of " + occurrences +
                      " for redaction (one \"Mark for Redaction\" step each). NOTHING IS REMOVED YET: the document "
                      "carries " +
                      std::to_string(m.redactionMarkCount()) + " mark(s); apply_redactions takes the content out.";
  if (!refused.empty()) reply += " Refused: " + joined(refused, "; ") + ".";
  return reply;
}

// Tries the text form first and takes the rectangle only when no text is named; with both given,
// `text` wins and the rectangle is ignored.
std::string markRedaction(const json& args, VXMPdfModel& m) {
  if (std::optional<std::string> reply = markRedactionsByText(args, m)) return *reply;
  const std::optional<std::int64_t> page = intArg(args, "page");
  if (!page)
    throw ToolError("mark_redaction requires `text` (mark every occurrence) or a rectangle: a 0-based `page` plus "
                    "`x`, `y`, `width`, `height`.");
  requirePage(*page, m.pageCount());
  const auto x = doubleArg(args, "x"), y = doubleArg(args, "y"), width = doubleArg(args, "width"),
             height = doubleArg(args, "height");
  // Presence is tested before the values are read through the pointers. x and y may be 0 or
  // negative; only the sizes have to be positive.
  if (!x || !y || !width || !height || !(*width > 0) || !(*height > 0))
    throw ToolError("mark_redaction requires page-local `x`, `y`, `width`, `height` in points (top-left origin, y "
                    "down), with width and height greater than 0.");
  const std::string pageText = std::to_string(*page);
  if (!m.canRedactPageIndex(*page))
    throw ToolError("page " + pageText +
                    " cannot be redacted — a blank, duplicated or session-imported page has no original content "
                    "stream to rewrite.");
  // The caller gives positions within the page, the model wants them in the layout that holds all
  // pages, so the page's origin is added. With an origin of (0, 800), the point (50, 20) becomes
  // (50, 820).
  const auto origin = pageOrigin(m, *page);
  if (!origin) throw ToolError("page " + pageText + " has no layout (bad index).");
  VXMPdfModelError error;
  if (!m.markRedactionRect({*x + origin->first, *y + origin->second, *width, *height}, *page, &error))
    throw ToolError("The redaction mark was refused: " + error.description + " The document is unchanged.");
  return "Marked a redaction on page " + pageText +
         " — one \"Mark for Redaction\" step. NOTHING IS REMOVED YET: the document carries " +
         std::to_string(m.redactionMarkCount()) + " mark(s), and apply_redactions is the act that takes the content out.";
}

// `page` for apply and remove: -1 when absent, checked when 0 or more.
std::int64_t wholeOrPageArg(const json& args, VXMPdfModel& m) {
  // Any negative number, not only -1, skips the check and is handed on as it stands;
  // applyRedactions describes it as the whole document.
  const std::int64_t page = intArg(args, "page").value_or(-1);
  if (page >= 0) requirePage(page, m.pageCount());
  return page;
}

std::string applyRedactions(const json& args, VXMPdfModel& m) {
  const std::int64_t page = wholeOrPageArg(args, m);
  // Counts the marks of the whole document, even when `page` names one page; what happens on a
  // page without marks is decided by the model in the call below.
  if (m.redactionMarkCount() < 1)
    throw ToolError("There is no redaction mark in this document. Call mark_redaction first — applying is "
                    "deliberately a second, separate act.");
  // Every save after a redaction rebuilds the file: the signatures that
  // covered it are named before they are lost.
  const std::string broken = brokenSignaturesNote(
      m.signaturesBrokenByRedactionJSON(page),
      "Every save from here rebuilds the file, so these earlier signatures will no longer verify");
  VXMPdfModelError error;
  // Must stay after the note above: that one asks which signatures the redaction will break, a
  // question about the document before it is changed.
  const std::optional<VXMPdfRedactionReport> report = m.applyRedactionsOnPageIndex(page, &error);
  if (!report)
    throw ToolError("Apply Redactions was refused: " + error.description +
                    " Nothing was removed — a redaction is never half done.");
  std::string reply = "Applied the redaction marks of " +
                      (page < 0 ? std::string("the whole document") : "page " + std::to_string(page)) +
                      " — one labelled step.";
  // The summary and the limits come from the model and are added only when there is something to
  // say, so the caller learns where the redaction was not complete.
  if (!report->summary.empty()) reply += " " + report->summary;
  if (!report->notes.empty()) reply += " Limits this redaction met: " + joined(report->notes, "; ") + ".";
  return reply +
         " Metadata (/Info, XMP) and attachments are NOT touched by redaction. Every save from here is a full "
         "rebuild, so that no old stream keeps the removed content." +
         broken;
}

std::string removeRedactionMarks(const json& args, VXMPdfModel& m) {
  const std::int64_t page = wholeOrPageArg(args, m);
  // The number of marks taken away decides the outcome: fewer than one is an error, so a normal
  // reply means that at least one mark is gone.
  const std::int64_t removed = m.removeRedactionMarksOnPageIndex(page);
  if (removed < 1)
    throw ToolError("There was no redaction mark to remove" + (page >= 0 ? " on page " + std::to_string(page) : "") +
                    ".");
  return "Removed " + std::to_string(removed) +
         " redaction mark(s) WITHOUT applying them — one labelled step. No content was taken out of the pages.";
}

}  // namespace stamping_tools

// requireModel is called only inside a matching branch, so the name of a tool from another group
// gives an empty result without a model being asked for.
std::optional<std::string> handleStampingTools(const std::string& name, const json& args, VXMMCPServer& server) {
  using namespace stamping_tools;
  if (name == "apply_bates") return applyBates(args, server.requireModel());
  if (name == "apply_header_footer") return applyHeaderFooter(args, server.requireModel());
  if (name == "page_crop") return pageCrop(args, server.requireModel());
  if (name == "insert_pages") return insertPages(args, server, server.requireModel());
  if (name == "mark_redaction") return markRedaction(args, server.requireModel());
  if (name == "apply_redactions") return applyRedactions(args, server.requireModel());
  if (name == "remove_redaction_marks") return removeRedactionMarks(args, server.requireModel());
  if (name == "ocr_pages") return ocrPages(args, server.requireModel());
  return std::nullopt;
}

}  // namespace mcp
