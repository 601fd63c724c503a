// The tags palette's model: the tagged structure of one PDF document as a
// flat list of rows (a row's id is its index), read from the PDF model's
// snapshot (structTreeJSON) off the main thread, the user's expansion and
// selection kept across reloads, a tag's page shown through the engine, and
// the palette's three edits (an element's alternate text, the document
// language, the display-title preference), each one model operation whose
// refusal is kept in `refusal` with the model's reason. The model never
// creates, deletes or reorders elements. Plain C++; the document controller
// keeps one per document (tagsVM) and everything runs on the main thread
// except the snapshot's making.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdfui/common/tree_model.h"

class VXMDocManager;

// The decoded structure snapshot (strict, like the outline's).
struct VXMTagNodeDTO {
  std::string kind;
  std::optional<std::string> id, type, mappedType, title, alt, actualText, lang, expansion, object;
  std::optional<int64_t> page, mcid;
  std::vector<VXMTagNodeDTO> kids;
};

struct VXMTagTreeDTO : vxm::pdfui::VXMTreeSnapshot<VXMTagNodeDTO> {
  bool hasMarked = false, marked = false, hasDisplayDocTitle = false, displayDocTitle = false;
  std::string lang;
  int64_t leaves = 0;
};

std::optional<VXMTagTreeDTO> vxmDecodeTagTree(std::string_view json);

// One node of the tree, flattened in pre-order (a subtree's ids are consecutive).
struct VXMTagRow {
  int64_t id = 0;
  int64_t parent = -1;
  int64_t depth = 0;
  std::string elem_id;  // "12 0": the element's object and generation; "" without a handle
  std::string kind;     // "element", "content" or "object"
  std::string type, mapped_type, title;
  std::optional<std::string> alt, actual_text;  // absent: no entry; "": an empty one
  std::string lang;
  int64_t page = -1, mcid = -1;
  std::vector<int64_t> children;
  bool operator==(const VXMTagRow&) const = default;

  // "content 3", "object reference", or the type (else "untyped") with
  // " → mapped" and " · title".
  std::string label() const;
};

// The tree's revision is the model's structure revision.
class VXMTagsVM : public vxm::pdfui::VXMTreeModel<VXMTagsVM, VXMTagRow> {
 public:
  // ---- Published (views follow `changes`) --------------------------------------------------
  bool marked = false;
  bool has_marked = false;
  std::string lang;
  bool display_doc_title = false;
  bool has_display_doc_title = false;
  int64_t element_count = 0;
  int64_t leaf_count = 0;
  std::optional<std::string> refusal;
  int64_t revision = 0;  // raised by every applied snapshot

  // ---- Stored state ----------------------------------------------------------------------
  std::string selected_elem;
  bool seeded = false;

  // The refresh rule of the bookmarks palette, for "Tags" and the structure revision.
  void refresh(bool force);
  // The snapshot's text decoded (off the main thread when read); none when
  // it does not decode.
  static std::optional<VXMTagTreeDTO> decode(std::string_view json) { return vxmDecodeTagTree(json); }
  // Applies a decoded snapshot as a finished read does; none (a text that
  // did not decode) empties the tree.
  void applyDecoded(std::optional<VXMTagTreeDTO> snapshot);
  void clear();

  // The row of an id (its index), or null.
  const VXMTagRow* row(int64_t id) const {
    return id >= 0 && id < int64_t(rows.size()) ? &rows[size_t(id)] : nullptr;
  }
  const VXMTagRow* selectedRow() const { return selected ? row(*selected) : nullptr; }
  // Selects the row, clears the refusal and shows its page.
  void select(const VXMTagRow& row);
  // The three edits; a refusal sets `refusal` (the model's reason).
  void setAltText(const std::string& text);
  void setDocumentLanguage(const std::string& text);
  void setDisplayDocTitle(bool show);

 private:
  int64_t flatten(VXMTagNodeDTO& node, int64_t parent, int64_t depth);
  void refused(const std::shared_ptr<VXMDocManager>& d);
};

// The palette's edit fields: the alternate-text field with the text last
// put into it (`alt_baseline`: while the two are equal nothing is pending),
// and the language field. The widget holds one and shows it.
struct VXMTagsEditFields {
  std::string alt_draft, alt_baseline, lang_draft;

  // The field takes the selected element's alternate text and the language.
  void seedDrafts(const VXMTagsVM& vm);
  // A new snapshot reseeds only while no alternate-text edit is pending.
  void revisionChanged(const VXMTagsVM& vm);
  // The field is editable: a live controller with a PDF model and a selected
  // element that has a handle.
  bool canEditAlt(const VXMTagsVM& vm) const;
  // Apply is enabled: editable and the text differs from the stored one.
  bool canApplyAlt(const VXMTagsVM& vm) const;
  // Sends the text as typed (empty removes it); the field counts as unedited after.
  void applyAlt(VXMTagsVM& vm);
  // Return in the field: applies only a changed text.
  void submitAlt(VXMTagsVM& vm);
};

// ---- The row and status texts (plain functions) ----------------------------------------

// The row's symbol name by its kind and role.
std::string vxmTagIconName(const VXMTagRow& row);
// The row's tooltip: label, page, alternate and actual text, language.
std::string vxmTagHelpText(const VXMTagRow& row);
// The status line without a refusal.
std::string vxmTagsStatusSummary(const VXMTagsVM& vm);
// The help line under the alternate-text field, by the selected row.
std::string vxmTagsAltHelpText(const VXMTagRow* selected);
// The tagged-status row's text.
std::string vxmTaggedStatusText(const VXMTagsVM& vm);

namespace vxm::pdfui {

// The document's model (made on first use, kept in the controller's
// attached_models for its life, refreshed by its resync).
VXMTagsVM& tagsVM(VXMDocManager& doc);

}  // namespace vxm::pdfui
