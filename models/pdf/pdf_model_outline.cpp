// The document's outline (bookmarks) and tagged structure: their JSON
// snapshots, the pages bookmarks lead to, and the edits, each one step that
// moves its own revision (page content is untouched, nothing is projected
// again) or a refusal that leaves the document as it was.
#include <cctype>
#include <cmath>
#include <set>

#include "models/pdf/pdf_model.h"
#include "models/pdf/pdf_model_internal.h"
#include "pdf/core/doc.h"
#include "pdf/outline/edit.h"
#include "pdf/outline/reader.h"
#include "pdf/structure/edit.h"
#include "pdf/structure/tag_tree.h"
#include "platform/tolvendi/logger.h"
#include "platform/tolvendi/utf8.h"

namespace {

// Walks the tree depth first. A node without a usable page is skipped, but its children are still
// visited. The set drops duplicates and keeps pages ascending.
void collect_destination_pages(const std::vector<pdfo::Node>& nodes, std::set<int64_t>& pages) {
  for (const pdfo::Node& n : nodes) {
    if (n.ok && n.page >= 0) pages.insert(n.page);
    collect_destination_pages(n.kids, pages);
  }
}

}  // namespace

// "pdf: set_alt_text: the text is unchanged" -> "The text is unchanged."
std::string vxm_refusal_sentence(const std::string& reason) {
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  std::string s = reason.rfind("pdf: ", 0) == 0 ? reason.substr(5) : reason;
  const size_t colon = s.find(": ");
  // Only the first remaining ": " is cut, so "pdf: a: b: c" ends as "B: c." The size check keeps a
  // text that ends in ": " from being cut to nothing.
  if (colon != std::string::npos && colon + 2 < s.size()) s = s.substr(colon + 2);
  // Reached by a bare "pdf: ", for one, and needed before s[0] is read and rewritten below.
  if (s.empty()) return "The document refused the change.";
  // toupper is undefined for negative values other than EOF, which UTF-8 bytes become where char
  // is signed; hence the cast.
  s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s + ".";
}

// ---- Bookmarks ---------------------------------------------------------------------------------

std::string VXMPdfModel::outlineTreeJSON() {
  if (!_doc) return "{}";
  // Starting from "{}" keeps the result valid JSON even if the callback does not run.
  std::string out = "{}";
  vxm_withDoc([&](pdfm::Doc& doc) { out = pdfo::snapshot_json(pdfo::snapshot(doc)); });
  return out;
}

// Pages come back ascending and without repeats: bookmarks to 4, 1 and 4 give 1, 4. Without a
// document the list is empty.
std::vector<int64_t> VXMPdfModel::bookmarkDestinationPages() {
  std::set<int64_t> pages;
  if (_doc) vxm_withDoc([&](pdfm::Doc& doc) { collect_destination_pages(pdfo::snapshot(doc).roots, pages); });
  return std::vector<int64_t>(pages.begin(), pages.end());
}

// Returns the new node's id, or -1 when there is no document, the title is empty or the edit is
// refused.
int64_t VXMPdfModel::bookmarkAddWithTitle(const std::string& title, int64_t parentNode, int64_t afterNode,
                                          int64_t pageIndex, double x, double y, double zoom) {
  if (!_doc || title.empty()) return -1;
  pdfo::DestSpec dest;
  // Clamping comes before the narrowing cast, so a huge index stays huge instead of wrapping:
  // 4294967296 would otherwise typically become 0, the first page. Any negative index becomes -1,
  // and the position and zoom are then ignored.
  dest.page = pageIndex < 0 ? -1 : static_cast<int32_t>(std::min<int64_t>(pageIndex, INT32_MAX));
  if (dest.page >= 0) {
    // NaN or infinity marks a coordinate as not given, with 0 stored in its place. The flags
    // therefore matter: x = 0 is a real position when has_x is set, whereas a zoom of 0 or less
    // counts as absent.
    dest.has_x = std::isfinite(x);
    dest.has_y = std::isfinite(y);
    dest.has_zoom = std::isfinite(zoom) && zoom > 0;
    dest.x = dest.has_x ? x : 0;
    dest.y = dest.has_y ? y : 0;
    dest.zoom = dest.has_zoom ? zoom : 0;
  }
  const pdfo::Placement where{static_cast<int32_t>(parentNode), static_cast<int32_t>(afterNode)};
  pdfo::EditResult r;
  vxm_withDoc([&](pdfm::Doc& doc) { r = pdfo::bookmark_add(doc, title, where, dest); });
  return vxm_finishBookmarkOp(r) ? r.node : -1;
}

// The ids travel in a single call, so deleting several nodes moves the revision once and notifies
// once.
bool VXMPdfModel::bookmarkDeleteNodes(const std::vector<int64_t>& nodes) {
  if (!_doc || nodes.empty()) return false;
  std::vector<int32_t> ids;
  for (int64_t n : nodes) ids.push_back(static_cast<int32_t>(n));
  pdfo::EditResult r;
  vxm_withDoc([&](pdfm::Doc& doc) { r = pdfo::bookmark_delete(doc, ids); });
  return vxm_finishBookmarkOp(r);
}

bool VXMPdfModel::bookmarkRenameNode(int64_t node, const std::string& toTitle) {
  if (!_doc || toTitle.empty()) return false;
  pdfo::EditResult r;
  vxm_withDoc([&](pdfm::Doc& doc) { r = pdfo::bookmark_rename(doc, static_cast<int32_t>(node), toTitle); });
  return vxm_finishBookmarkOp(r);
}

// Node ids are not checked here; a result from bookmark_move that is not ok becomes false.
bool VXMPdfModel::bookmarkMoveNode(int64_t node, int64_t parentNode, int64_t afterNode) {
  if (!_doc) return false;
  const pdfo::Placement where{static_cast<int32_t>(parentNode), static_cast<int32_t>(afterNode)};
  pdfo::EditResult r;
  vxm_withDoc([&](pdfm::Doc& doc) { r = pdfo::bookmark_move(doc, static_cast<int32_t>(node), where); });
  return vxm_finishBookmarkOp(r);
}

// Common ending of the bookmark edits. A refusal is only logged: the revision stays put, the
// listener is not called, and the message is not kept for callers, unlike in vxm_finishStructOp.
bool VXMPdfModel::vxm_finishBookmarkOp(const pdfo::EditResult& result) {
  if (!result.ok) {
    tolvendi::ALog.log_warn("CO-708: " + (result.message.empty() ? std::string("the bookmark operation refused")
                                                                 : result.message) +
                            " \u2014 the document was left unchanged.");
    return false;
  }
  // Revision and history snapshot are updated before the listener runs, so it can read the new
  // state from inside the callback.
  ++_outlineRevision;
  vxm_refreshHistoryReadSnapshot();
  // A label that is not valid UTF-8 is replaced by an empty one; the notification still goes out.
  if (onModelChanged) onModelChanged(tolvendi::utf8::valid(result.label) ? result.label : std::string(), false);
  return true;
}

// ---- Tagged structure --------------------------------------------------------------------------

std::string VXMPdfModel::structTreeJSON() {
  if (!_doc) return "{}";
  std::string out = "{}";
  vxm_withDoc([&](pdfm::Doc& doc) { out = pdfa::tag_tree_json(pdfa::read_tag_tree(doc)); });
  return out;
}

// Holds the latest refusal until a structure edit is accepted. Calls that return early, for lack
// of a document or element id, leave it as it was.
std::optional<std::string> VXMPdfModel::lastStructTreeError() const {
  if (!_hasStructTreeError) return std::nullopt;
  return _lastStructTreeError;
}

// Only an empty element id is stopped here; empty text is passed on to set_alt_text.
bool VXMPdfModel::setAltText(const std::string& text, const std::string& forStructElem) {
  if (!_doc || forStructElem.empty()) return false;
  pdfa::EditResult r;
  vxm_withDoc([&](pdfm::Doc& doc) { r = pdfa::set_alt_text(doc, forStructElem, text); });
  return vxm_finishStructOp(r);
}

bool VXMPdfModel::setActualText(const std::string& text, const std::string& forStructElem) {
  if (!_doc || forStructElem.empty()) return false;
  pdfa::EditResult r;
  vxm_withDoc([&](pdfm::Doc& doc) { r = pdfa::set_actual_text(doc, forStructElem, text); });
  return vxm_finishStructOp(r);
}

bool VXMPdfModel::setDocumentLanguage(const std::string& tag) {
  if (!_doc) return false;
  pdfa::EditResult r;
  vxm_withDoc([&](pdfm::Doc& doc) { r = pdfa::set_document_language(doc, tag); });
  return vxm_finishStructOp(r);
}

bool VXMPdfModel::setDisplayDocTitle(bool show) {
  if (!_doc) return false;
  pdfa::EditResult r;
  vxm_withDoc([&](pdfm::Doc& doc) { r = pdfa::set_display_doc_title(doc, show); });
  return vxm_finishStructOp(r);
}

// A refusal is kept in two forms: a readable sentence for lastStructTreeError and the raw reason
// for the log.
bool VXMPdfModel::vxm_finishStructOp(const pdfa::EditResult& result) {
  if (!result.ok) {
    _lastStructTreeError = vxm_refusal_sentence(result.refusal);
    _hasStructTreeError = true;
    tolvendi::ALog.log_warn("CO-964: " + result.refusal + " \u2014 the document was left unchanged.");
    return false;
  }
  // Cleared before the notification, so a listener asking for the last error does not get an
  // outdated one.
  _hasStructTreeError = false;
  _lastStructTreeError.clear();
  ++_structTreeRevision;
  vxm_refreshHistoryReadSnapshot();
  if (onModelChanged) onModelChanged(tolvendi::utf8::valid(result.label) ? result.label : std::string(), false);
  return true;
}
