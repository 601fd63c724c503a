/*
 * Decodes the structure snapshot's JSON into nodes, flattens them in pre-order into rows whose ids
 * are their indices, and carries selection and expansion over to the new rows. The edits go the
 * other way: they send one change to the PDF model and record a refusal, but leave the rows alone,
 * so new values appear when applyDecoded takes the next snapshot. The edit-field helpers compare
 * typed drafts with those rows, and the functions at the end turn rows and counts into display
 * text.
 */
#include "pdfui/tags/tags_model.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/controller/doc_manager.h"
#include "app/controller/pdf_destination.h"
#include "app/controller/strict_json.h"
#include "models/pdf/pdf_controller_calls.h"
#include "pdfui/commands/command_text.h"
#include "pdfui/common/snapshot_read.h"
#include "pdfui/common/strict_fields.h"
#include "platform/tolvendi/logger.h"

namespace {

std::optional<VXMTagNodeDTO> tags_decode_node(const nlohmann::json& item) {
  return vxm::pdfui::readStrictRecord<VXMTagNodeDTO>(item, [](vxm::pdfui::VXMStrictFields& f, VXMTagNodeDTO& n) {
    f("kind", n.kind)("id", n.id)("type", n.type)("mappedType", n.mappedType)("title", n.title)("alt", n.alt);
    f("actualText", n.actualText)("lang", n.lang)("expansion", n.expansion)("object", n.object)("page", n.page);
    f("mcid", n.mcid);
    n.kids = f.reader.optionalArray("kids", tags_decode_node).value_or(std::vector<VXMTagNodeDTO>());
  });
}

void tags_warn(const std::string& text) { tolvendi::ALog.log_warn("Tags: " + text); }

}  // namespace

std::optional<VXMTagTreeDTO> vxmDecodeTagTree(std::string_view json) {
  return vxm::pdfui::readTreeSnapshot<VXMTagTreeDTO>(
      json, tags_decode_node, [](vxm::pdfui::VXMStrictFields& f, VXMTagTreeDTO& t) {
        f("hasMarked", t.hasMarked)("marked", t.marked);
        f("hasDisplayDocTitle", t.hasDisplayDocTitle)("displayDocTitle", t.displayDocTitle);
        f("lang", t.lang)("leaves", t.leaves);
      });
}

// A custom type "Caption1" mapped to "P" with the title "Map" reads "Caption1 → P · Map"; a type
// mapped to itself shows once. Content can have the id 0, so a negative mcid stands for a missing
// one.
std::string VXMTagRow::label() const {
  if (kind == "content") return mcid < 0 ? "content" : "content " + std::to_string(mcid);
  if (kind == "object") return "object reference";
  std::string text = type.empty() ? "untyped" : type;
  if (!mapped_type.empty() && mapped_type != type) text += " \u2192 " + mapped_type;
  if (!title.empty()) text += " \u00b7 " + title;
  return text;
}

// ---- reading --------------------------------------------------------------------------------

void VXMTagsVM::refresh(bool force) {
  refreshTree(force, "Tags", &VXMPdfControllerCalls::structTreeRevision, &VXMPdfControllerCalls::structTreeJSON);
}

void VXMTagsVM::clear() {
  resetTree();
  selected_elem.clear();
  marked = has_marked = display_doc_title = has_display_doc_title = false;
  lang.clear();
  element_count = leaf_count = 0;
  refusal.reset();
  publish();
}

// Appends the node and its subtree and returns the node's id. A root with kids A and B, where A
// has one kid, gives root 0, A 1, A's kid 2 and B 3, with {1, 3} as the root's children. Strings
// are moved out of the node, so the decoded tree is used up afterwards.
int64_t VXMTagsVM::flatten(VXMTagNodeDTO& node, int64_t parent, int64_t depth) {
  const int64_t id = int64_t(rows.size());
  rows.emplace_back();
  rows.back().id = id;
  rows.back().parent = parent;
  rows.back().depth = depth;
  rows.back().kind = std::move(node.kind);
  std::vector<int64_t> children;
  children.reserve(node.kids.size());
  for (VXMTagNodeDTO& kid : node.kids) children.push_back(flatten(kid, id, depth + 1));
  // Taken after the recursion: the kids' emplace_back can reallocate rows, which would leave an
  // earlier reference dangling.
  VXMTagRow& r = rows[size_t(id)];
  r.elem_id = std::move(node.id).value_or("");
  r.type = std::move(node.type).value_or("");
  r.mapped_type = std::move(node.mappedType).value_or("");
  r.title = std::move(node.title).value_or("");
  r.lang = std::move(node.lang).value_or("");
  // These two stay optional, so an empty entry in the file remains distinct from a missing one;
  // the strings above fold both into "".
  r.alt = std::move(node.alt);
  r.actual_text = std::move(node.actualText);
  r.page = node.page.value_or(-1);
  r.mcid = node.mcid.value_or(-1);
  r.children = std::move(children);
  return id;
}

void VXMTagsVM::applyDecoded(std::optional<VXMTagTreeDTO> t) {
  loading = false;
  if (!t) {
    clearTree();
    element_count = leaf_count = 0;
    return publish();
  }
  marked = t->marked;
  has_marked = t->hasMarked;
  lang = t->lang;
  display_doc_title = t->displayDocTitle;
  has_display_doc_title = t->hasDisplayDocTitle;
  element_count = t->count;
  leaf_count = t->leaves;
  for (const std::string& note : t->notes) tags_warn(note);

  takeTree(*t, t->count + t->leaves, [this](VXMTagNodeDTO& root) { return flatten(root, -1, 0); });
  ++revision;

  const int64_t n = int64_t(rows.size());
  // Expanded ids are row indices, so those past the new end must go: with 5 rows, {1, 4, 7}
  // becomes {1, 4}. The seeded flag keeps a tree the user has fully collapsed from being opened
  // again by a reload. On the first load, opening depths 0 and 1 brings depth 2 into view, and
  // since rows come in id order, inserting at the set's end is the right hint.
  if (!expanded.empty() || seeded) {
    expanded.erase(expanded.lower_bound(n), expanded.end());
  } else {
    // The first load opens the first three levels.
    for (const VXMTagRow& r : rows)
      if (r.depth <= 1 && !r.children.empty()) expanded.insert(expanded.end(), r.id);
    seeded = true;
  }

  // Indices shift when the tree changes, so the selection is followed by handle: element "12 0"
  // chosen at row 4 is selected at row 7 if it now stands there. A row without a handle cannot be
  // matched and keeps its index while that is below n.
  const auto again = selected_elem.empty() ? rows.end()
                                           : std::find_if(rows.begin(), rows.end(), [&](const VXMTagRow& r) {
                                               return r.elem_id == selected_elem;
                                             });
  if (again != rows.end()) {
    selected = again->id;
  } else if (selected && (*selected < 0 || *selected >= n)) {
    selected.reset();
    selected_elem.clear();
  }
  publish();
}

// ---- the list ---------------------------------------------------------------------------------

void VXMTagsVM::select(const VXMTagRow& row) {
  // Read before publish(), since `row` may be an element of rows and a listener could cause them
  // to be replaced.
  const int64_t page = row.page;
  selected = row.id;
  selected_elem = row.elem_id;
  refusal.reset();
  publish();
  if (const std::shared_ptr<VXMDocManager> d = doc.lock(); d && page >= 0) vxmGoToPageThen(*d, page, "Tags: ", {});
}

// ---- the edits ----------------------------------------------------------------------------------

void VXMTagsVM::refused(const std::shared_ptr<VXMDocManager>& d) {
  std::optional<std::string> reason = d->pdf_model->lastStructTreeError();
  refusal = reason && !reason->empty() ? *reason : std::string("The document refused the change.");
  tags_warn(*refusal);
  publish();
}

void VXMTagsVM::setAltText(const std::string& text) {
  const VXMTagRow* r = selectedRow();
  const std::shared_ptr<VXMDocManager> d = doc.lock();
  if (!r || r->kind != "element" || r->elem_id.empty() || !d || !d->pdf_model) return;
  // Copied because r points into rows, which may be rebuilt while the edit runs.
  const std::string elem = r->elem_id;
  if (!d->pdf_model->setAltText(text, elem)) return refused(d);
  refusal.reset();
  selected_elem = elem;
  publish();
}

void VXMTagsVM::setDocumentLanguage(const std::string& text) {
  const std::shared_ptr<VXMDocManager> d = doc.lock();
  if (!d || !d->pdf_model) return;
  const std::string tag = vxm::pdfui::trimmedSpacesAndLineBreaks(text);
  // Compared after trimming, so " en-US " in an "en-US" document makes no edit. lang itself is not
  // set here and follows with the next snapshot.
  if (tag == lang) return;
  if (!d->pdf_model->setDocumentLanguage(tag)) return refused(d);
  refusal.reset();
  publish();
}

void VXMTagsVM::setDisplayDocTitle(bool show) {
  const std::shared_ptr<VXMDocManager> d = doc.lock();
  if (!d || !d->pdf_model) return;
  if (!d->pdf_model->setDisplayDocTitle(show)) return refused(d);
  refusal.reset();
  publish();
}

// ---- the edit fields ----------------------------------------------------------------------------

void VXMTagsEditFields::seedDrafts(const VXMTagsVM& vm) {
  const VXMTagRow* r = vm.selectedRow();
  alt_draft = r && r->alt ? *r->alt : std::string();
  alt_baseline = alt_draft;
  lang_draft = vm.lang;
}

void VXMTagsEditFields::revisionChanged(const VXMTagsVM& vm) {
  // With "Logo" loaded and "Logo A" typed, a reload leaves the draft alone; typed back to "Logo",
  // it takes the new snapshot's text.
  if (alt_draft == alt_baseline) seedDrafts(vm);
}

bool VXMTagsEditFields::canEditAlt(const VXMTagsVM& vm) const {
  const VXMTagRow* r = vm.selectedRow();
  return vm.canEdit() && r && r->kind == "element" && !r->elem_id.empty();
}

bool VXMTagsEditFields::canApplyAlt(const VXMTagsVM& vm) const {
  const VXMTagRow* r = vm.selectedRow();
  // Measured against the stored text, not the baseline, so a draft that a reload has made equal to
  // the document needs no Apply.
  return canEditAlt(vm) && alt_draft != (r && r->alt ? *r->alt : std::string());
}

void VXMTagsEditFields::applyAlt(VXMTagsVM& vm) {
  const std::string text = alt_draft;
  vm.setAltText(text);
  alt_baseline = text;
}

void VXMTagsEditFields::submitAlt(VXMTagsVM& vm) {
  if (!canApplyAlt(vm)) return;
  applyAlt(vm);
}

// ---- texts ------------------------------------------------------------------------------------

std::string vxmTagIconName(const VXMTagRow& row) {
  if (row.kind == "content") return "text.alignleft";
  if (row.kind == "object") return "square.dashed";
  // The mapped type wins: a custom "Photo" mapped to "Figure" gets the picture symbol. The
  // comparisons are exact and case-sensitive.
  const std::string& role = row.mapped_type.empty() ? row.type : row.mapped_type;
  const auto in = [&](std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return role == n; });
  };
  if (role == "Figure") return "photo";
  if (in({"Table", "TR", "TD", "TH", "TBody", "THead", "TFoot"})) return "tablecells";
  if (in({"L", "LI", "LBody", "Lbl"})) return "list.bullet";
  if (in({"H", "H1", "H2", "H3", "H4", "H5", "H6"})) return "textformat.size";
  if (role == "Link") return "link";
  if (role == "Document") return "doc.text";
  return "tag";
}

std::string vxmTagHelpText(const VXMTagRow& row) {
  std::string text = row.label();
  // Pages count from 0 in the row and from 1 in the text; -1 means the row has no page.
  if (row.page >= 0) text += " \u2014 page " + std::to_string(row.page + 1);
  if (row.alt) text += " \u2014 alt: " + *row.alt;
  if (row.actual_text) text += " \u2014 actual text: " + *row.actual_text;
  if (!row.lang.empty()) text += " \u2014 lang: " + row.lang;
  return text;
}

std::string vxmTagsStatusSummary(const VXMTagsVM& vm) {
  if (!vm.present) return "No structure tree.";
  if (vm.truncated) return std::to_string(vm.element_count) + " tags \u2014 the tree was read only this far.";
  if (vm.element_count == 1) return "1 tag, " + std::to_string(vm.leaf_count) + " content item(s).";
  return std::to_string(vm.element_count) + " tags, " + std::to_string(vm.leaf_count) + " content items.";
}

std::string vxmTagsAltHelpText(const VXMTagRow* r) {
  if (!r) return "Select a tag. A Figure without alternative text is invisible to a screen reader.";
  if (r->kind == "element" && !r->elem_id.empty())
    return "Read out in place of the " + (r->type.empty() ? std::string("element") : r->type) + ". Empty removes it.";
  if (r->kind == "element")
    return "This element is written inside its parent and has no handle this app can address, so its alternative "
           "text is read-only.";
  return "This row is page content, not a structure element \u2014 alternative text lives on the element above it.";
}

std::string vxmTaggedStatusText(const VXMTagsVM& vm) {
  // The file's own entry decides when there is one. Without it, a structure tree leaves the answer
  // open and no tree makes it "No".
  if (vm.has_marked) return vm.marked ? "Tagged: Yes" : "Tagged: No";
  return vm.present ? "Tagged: the file does not say" : "Tagged: No";
}
