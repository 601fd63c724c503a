/*
 * Turns the PDF model's JSON list of annotations into page groups plus an index by object number,
 * and carries the palette's commands back to the document. A fetch notes the content revision,
 * reads and decodes on a utility queue, then posts to the main queue, where the records are
 * applied only if that revision is still the noted one. Selection and editing are kept as object
 * numbers, so they survive a rebuild while the number is still listed. Commands write through the
 * PDF model and leave the rows to a later reload.
 */
#include "pdfui/annotations/annotations_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <nlohmann/json.hpp>

#include "app/controller/doc_manager.h"
#include "app/controller/palette_manager.h"
#include "engines/core/editor_engine.h"
#include "models/pdf/pdf_controller_calls.h"
#include "pdfui/commands/command_text.h"
#include "pdfui/common/attached_model.h"
#include "pdfui/common/snapshot_read.h"
#include "platform/core/global_queue.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/logger.h"

namespace vxm::pdfui {

namespace {

using nlohmann::json;

// Like the two readers below, returns false for a missing key or another type and leaves the
// target untouched, so annots_record can chain the calls and stop at the first failure.
bool annots_text(const json& o, const char* key, std::string* into) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return false;
  *into = it->get<std::string>();
  return true;
}

// A number written as 3.0 is a floating-point value to the JSON library and is refused here;
// annots_number takes both 3 and 3.0.
bool annots_integer(const json& o, const char* key, int64_t* into) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_number_integer()) return false;
  *into = it->get<int64_t>();
  return true;
}

bool annots_number(const json& o, const char* key, double* into) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return false;
  *into = it->get<double>();
  return true;
}

std::optional<VXMAnnotationDTO> annots_record(const json& o) {
  if (!o.is_object()) return std::nullopt;
  VXMAnnotationDTO r;
  if (!annots_integer(o, "pageIndex", &r.pageIndex) || !annots_integer(o, "objNum", &r.objNum) ||
      !annots_text(o, "cls", &r.cls) || !annots_text(o, "subtype", &r.subtype) ||
      !annots_text(o, "author", &r.author) || !annots_text(o, "contents", &r.contents) ||
      !annots_text(o, "date", &r.date))
    return std::nullopt;
  const auto minted = o.find("minted");
  if (minted == o.end() || !minted->is_boolean()) return std::nullopt;
  r.minted = minted->get<bool>();
  const auto rect = o.find("rect");
  if (rect == o.end() || !rect->is_object() || !annots_number(*rect, "x", &r.rect.x) ||
      !annots_number(*rect, "y", &r.rect.y) || !annots_number(*rect, "w", &r.rect.w) ||
      !annots_number(*rect, "h", &r.rect.h))
    return std::nullopt;
  // A missing or null color leaves the field empty, while an empty array gives a present but empty
  // vector. A color of another type fails the record, and with it the whole list.
  if (const auto color = o.find("color"); color != o.end() && !color->is_null()) {
    if (!color->is_array()) return std::nullopt;
    std::vector<double> comps;
    for (const json& c : *color) {
      if (!c.is_number()) return std::nullopt;
      comps.push_back(c.get<double>());
    }
    r.color = std::move(comps);
  }
  return r;
}

// The text as UTF-16 in normal form C (canonically equivalent texts are equal).
std::u16string annots_nfc(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  // The first call only measures: with no buffer ICU reports an overflow along with the needed
  // length, so the status is reset before the call that converts. An exactly filled buffer yields
  // a "not terminated" warning, which U_FAILURE doesn't count as an error.
  u_strFromUTF8(nullptr, 0, &length, text.data(), int32_t(text.size()), &status);
  status = U_ZERO_ERROR;
  std::u16string utf16(size_t(length), u'\0');
  u_strFromUTF8(utf16.data(), length, nullptr, text.data(), int32_t(text.size()), &status);
  // Text that isn't valid UTF-8 is widened byte by byte, so two identical broken texts still
  // compare equal.
  if (U_FAILURE(status)) return std::u16string(text.begin(), text.end());
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  if (U_FAILURE(status)) return utf16;
  const int32_t need = unorm2_normalize(nfc, utf16.data(), length, nullptr, 0, &status);
  status = U_ZERO_ERROR;
  std::u16string out(size_t(need), u'\0');
  unorm2_normalize(nfc, utf16.data(), length, out.data(), need, &status);
  return U_FAILURE(status) ? utf16 : out;
}

std::shared_ptr<VXMEditorEngine> annots_engine(VXMDocManager& doc) { return doc.activeEngine(); }

}  // namespace

std::optional<std::vector<VXMAnnotationDTO>> decodeAnnotationsJSON(std::string_view text) {
  // With exceptions turned off a syntax error gives a discarded value, which is not an array and
  // so returns none. The text "[]" gives an empty vector instead, which callers treat as a
  // document without annotations.
  const json parsed = json::parse(text, nullptr, false);
  if (!parsed.is_array()) return std::nullopt;
  std::vector<VXMAnnotationDTO> out;
  out.reserve(parsed.size());
  for (const json& element : parsed) {
    std::optional<VXMAnnotationDTO> r = annots_record(element);
    if (!r) return std::nullopt;
    out.push_back(std::move(*r));
  }
  return out;
}

namespace {

// How the list names and draws a row: by its class and, for drawings and
// text markups, its subtype (none: any other subtype of the class).
struct AnnotationKindLook {
  const char *cls, *subtype, *label, *symbol;
};
// The first match wins, so an entry without a subtype must follow the specific ones of its class.
// A markup with subtype "/Polygon" passes the four named drawings and stops at "Drawing"; the last
// entry, without a class, matches whatever is left.
constexpr AnnotationKindLook kAnnotationKindLooks[] = {
    {"note", nullptr, "Note", "note.text"},
    {"sound", nullptr, "Sound", "speaker.wave.2"},
    {"stamp", nullptr, "Stamp", "checkmark.seal"},
    {"markup", "/Square", "Rectangle", "rectangle"},
    {"markup", "/Circle", "Ellipse", "circle"},
    {"markup", "/Line", "Line", "line.diagonal"},
    {"markup", "/Ink", "Freehand", "scribble"},
    {"markup", nullptr, "Drawing", "pencil.tip"},
    {"textMarkup", "/Highlight", "Highlight", "highlighter"},
    {"textMarkup", "/StrikeOut", "Strikeout", "strikethrough"},
    {"textMarkup", "/Underline", "Underline", "underline"},
    {"textMarkup", nullptr, "Text Markup", "textformat"},
    {nullptr, nullptr, "Annotation", "note.text"},
};

const AnnotationKindLook& annotation_kind_look(const std::string& cls, const std::string& subtype) {
  for (const AnnotationKindLook& look : kAnnotationKindLooks)
    if (!look.cls || (cls == look.cls && (!look.subtype || subtype == look.subtype))) return look;
  return kAnnotationKindLooks[std::size(kAnnotationKindLooks) - 1];
}

}  // namespace

std::string VXMAnnotationRow::kindLabel() const { return annotation_kind_look(cls, subtype).label; }

std::string VXMAnnotationRow::kindSymbol() const { return annotation_kind_look(cls, subtype).symbol; }

std::string VXMAnnotationRow::detailText() const {
  std::string trimmed = trimmedSpacesAndLineBreaks(contents);
  if (!trimmed.empty()) return trimmed;
  return author;
}

std::string VXMAnnotationRow::tooltip() const {
  std::string out = kindLabel() + " \u2014 page " + std::to_string(page + 1);
  if (!author.empty()) out += " \u00B7 by " + author;
  if (minted) out += " \u00B7 unsaved \u2014 it enters the file on the next save";
  return out;
}

std::string VXMNoteColor::storedText() const {
  // Clamping first keeps each component at two hex digits, so the text fills the eight bytes
  // exactly: "#", six digits and the terminator. For example, 0.55 * 255 = 140.25 rounds to 140,
  // written 8C.
  const auto byte = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(red), byte(green), byte(blue));
  return text;
}

const std::vector<VXMNoteColor>& noteColors() {
  // The user default holds a color's stored text, not its name, so changing a component here
  // leaves a previously saved choice without a matching entry in the menu.
  static const std::vector<VXMNoteColor> colors = {
      {"Yellow", 1.0, 0.9, 0.2},  {"Blue", 0.3, 0.55, 1.0},   {"Green", 0.3, 0.8, 0.4}, {"Pink", 1.0, 0.45, 0.7},
      {"Purple", 0.6, 0.4, 0.9},  {"Orange", 1.0, 0.6, 0.2}, {"Red", 0.95, 0.3, 0.25}, {"Gray", 0.6, 0.6, 0.62},
  };
  return colors;
}

std::string annotationsSummary(size_t annotations, size_t pages) {
  if (annotations == 0) return "No annotations.";
  return countedWord(int64_t(annotations), "annotation") + " on " + countedWord(int64_t(pages), "page") + ".";
}

VXMAnnotationsVM::VXMAnnotationsVM(std::weak_ptr<VXMDocManager> doc) : doc_(std::move(doc)) {}

// The pointer leads into by_id_ and is good only until the next clear or applyRecords. A selected
// number that is no longer indexed gives null.
const VXMAnnotationRow* VXMAnnotationsVM::selectedRow() const {
  if (!selected_) return nullptr;
  const auto it = by_id_.find(*selected_);
  return it == by_id_.end() ? nullptr : &it->second;
}

bool VXMAnnotationsVM::hasPdfModel() const {
  const std::shared_ptr<VXMDocManager> d = doc_.lock();
  return d && d->pdf_model;
}

bool VXMAnnotationsVM::canDelete() const { return hasPdfModel() && selectedRow(); }
// Each test builds on the one before: canDelete has already shown that selectedRow is not null, so
// it can be dereferenced here and in canRecolor.
bool VXMAnnotationsVM::canEditNote() const { return canDelete() && selectedRow()->cls == "note"; }
bool VXMAnnotationsVM::canRecolor() const { return canEditNote() && selectedRow()->minted; }

// Fetches in the background and returns at once. The helper decides whether this document may
// refresh now and is handed supported_ and the clear callback; a null model means there is nothing
// to fetch.
void VXMAnnotationsVM::reload(bool force) {
  const std::shared_ptr<VXMPdfControllerCalls> model =
      vxm::pdfui::paletteRefreshModel(force, doc_.lock(), "Annotations", supported_, [this] { clear(); });
  if (!model) return;
  const int64_t revision = model->annotationContentRevision();
  if (!force && revision == loaded_revision_) return;
  // Noted before the text arrives, so further unforced calls at the same revision start no second
  // fetch, and a late result can be recognized as stale.
  loaded_revision_ = revision;
  loading_ = true;
  ++fetches_;
  changes.announce();
  const std::weak_ptr<bool> alive = alive_;
  // The text is read and decoded off the main thread (the model locks
  // itself); only the grouping of the records runs on the main thread.
  platform::GlobalQueue::shared(platform::QualityOfService::utility).async([model, alive, this, revision] {
    // The shared holder lets the closure that crosses to the main queue copy a pointer rather than
    // the decoded list.
    auto records = std::make_shared<std::optional<std::vector<VXMAnnotationDTO>>>(
        decodeAnnotationsJSON(model->annotationsJSON()));
    platform::MainQueue::shared().post([alive, this, revision, records] {
      // The alive test must come first, because `this` may be gone by now. The revision test drops
      // overtaken results: if revision 8 was requested while 7 was being read, the records of 7
      // are ignored; after clear the value is -1 and a pending result is dropped too.
      if (alive.expired() || loaded_revision_ != revision) return;
      applyRecords(std::move(*records));
    });
  });
}

void VXMAnnotationsVM::clear() {
  groups_.clear();
  by_id_.clear();
  selected_.reset();
  editing_.reset();
  loading_ = false;
  // Back to "never fetched": the next reload fetches whatever the revision, and the refresh hook
  // in annotationsVM skips this model until then.
  loaded_revision_ = -1;
  changes.announce();
}

void VXMAnnotationsVM::apply(std::string_view text) { applyRecords(decodeAnnotationsJSON(text)); }

void VXMAnnotationsVM::applyRecords(std::optional<std::vector<VXMAnnotationDTO>> records) {
  loading_ = false;
  // A list that failed to decode shows as empty. The selected number is kept but finds no row, so
  // selectedRow returns null and the commands are disabled.
  if (!records) {
    groups_.clear();
    by_id_.clear();
    changes.announce();
    return;
  }
  std::map<int64_t, VXMAnnotationRow> map;
  std::map<int64_t, std::vector<VXMAnnotationRow>> pages;
  for (VXMAnnotationDTO& r : *records) {
    VXMAnnotationRow row;
    row.id = r.objNum;
    row.page = r.pageIndex;
    row.cls = std::move(r.cls);
    row.subtype = std::move(r.subtype);
    row.author = std::move(r.author);
    row.contents = std::move(r.contents);
    row.date = std::move(r.date);
    row.minted = r.minted;
    row.rect = gfx::Rect::XYWH(r.rect.x, r.rect.y, r.rect.w, r.rect.h);
    // The page list takes a copy before the row is moved into the index. If two records share an
    // object number both appear in the list, while the index keeps the later one. The ordered map
    // yields the groups by ascending page, and rows keep the order of the JSON.
    pages[row.page].push_back(row);
    map.insert_or_assign(row.id, std::move(row));
  }
  by_id_ = std::move(map);
  groups_.clear();
  groups_.reserve(pages.size());
  for (auto& [page, rows] : pages) groups_.push_back({page, std::move(rows)});
  // Numbers that left the document are dropped before the announce, so observers don't see an
  // editing id without a row.
  if (selected_ && !by_id_.count(*selected_)) selected_.reset();
  if (editing_ && !by_id_.count(*editing_)) editing_.reset();
  changes.announce();
}

void VXMAnnotationsVM::select(const VXMAnnotationRow& row) {
  selected_ = row.id;
  // Observers run here, before the row's page and rectangle are read below, so the caller's row
  // must not be one that an observer could replace; the list view passes a copy.
  changes.announce();
  const std::shared_ptr<VXMDocManager> d = doc_.lock();
  if (!d) return;
  const std::shared_ptr<VXMEditorEngine> engine = annots_engine(*d);
  if (!engine) return;
  const std::weak_ptr<VXMDocManager> weak = d;
  const int64_t page = row.page;
  const gfx::Rect rect = row.rect;
  // The closure keeps the engine alive but holds the document weakly. Centering waits for the
  // engine to confirm the page change, and is skipped if the document closed meanwhile.
  platform::MainQueue::shared().post([engine, weak, page, rect] {
    engine->js_goto_page_a(page, [weak, page, rect](VXMResult<bool> moved) {
      const std::shared_ptr<VXMDocManager> self = weak.lock();
      if (moved.ok() && moved.value()) {
        if (self) revealPdfAnnotation(*self, page, rect);
        return;
      }
      tolvendi::ALog.log_warn("Annotations: the engine did not handle goto page " + std::to_string(page));
    });
  });
}

void VXMAnnotationsVM::beginEdit() {
  if (!canEditNote()) return;
  editing_ = selected_;
  changes.announce();
}

void VXMAnnotationsVM::cancelEdit() {
  if (!editing_) return;
  editing_.reset();
  changes.announce();
}

void VXMAnnotationsVM::commitEdit(int64_t id, const std::string& text) {
  // Editing ends before any check or write, so the view removes its editor even when the row is
  // gone or the text unchanged.
  editing_.reset();
  changes.announce();
  const auto it = by_id_.find(id);
  if (it == by_id_.end() || it->second.cls != "note") return;
  const std::shared_ptr<VXMDocManager> d = doc_.lock();
  if (!d || !d->pdf_model) return;
  const VXMAnnotationRow row = it->second;
  // Compared in normal form, so an "é" typed as one character equals a stored "e" plus combining
  // accent and doesn't mark the document as changed.
  if (annots_nfc(text) == annots_nfc(row.contents)) return;
  if (!d->pdf_model->setNoteContentsForPageIndex(row.page, row.id, text, false))
    tolvendi::ALog.log_warn("Annotations: the document refused the note edit.");
}

void VXMAnnotationsVM::deleteSelected() {
  const VXMAnnotationRow* row = selectedRow();
  const std::shared_ptr<VXMDocManager> d = doc_.lock();
  if (!row || !d || !d->pdf_model) return;
  // A refusal keeps the selection. On success it is cleared at once, so a second Delete can't hit
  // the same number while the old row is still listed.
  if (!d->pdf_model->deleteAnnotationForPageIndex(row->page, row->id)) {
    tolvendi::ALog.log_warn("Annotations: the document refused the deletion.");
    return;
  }
  selected_.reset();
  editing_.reset();
  changes.announce();
}

void VXMAnnotationsVM::recolorSelected(double red, double green, double blue) {
  const VXMAnnotationRow* row = selectedRow();
  const std::shared_ptr<VXMDocManager> d = doc_.lock();
  if (!row || row->cls != "note" || !d || !d->pdf_model) return;
  if (!d->pdf_model->setNoteColorForPageIndex(row->page, row->id, red, green, blue))
    tolvendi::ALog.log_warn("Annotations: the document refused the note recolour.");
}

bool VXMAnnotationsVM::isToolAvailable(vxm_tool tool) const {
  const std::shared_ptr<VXMDocManager> d = doc_.lock();
  if (!d || !d->pdf_model) return false;
  const std::shared_ptr<VXMEditorEngine> engine = annots_engine(*d);
  return engine && engine->isToolAvailable(tool);
}

VXMAnnotationsVM& annotationsVM(VXMDocManager& doc) {
  return *vxm::pdfui::attachedPdfModel<VXMAnnotationsVM>(
      doc, "annotations", [&doc] { return std::make_shared<VXMAnnotationsVM>(doc.weak_from_this()); },
      [](VXMAnnotationsVM& model) {
        // Reloads only a model that has fetched before, so editing a document whose annotations
        // were never listed costs no read.
        if (model.loadedRevision() != -1) model.reload(false);
      });
}

void revealPdfAnnotation(VXMDocManager& doc, int64_t pageIndex, const gfx::Rect& rect) {
  if (!doc.pdf_model) return;
  const std::vector<std::map<std::string, double>> chrome = doc.pdf_model->pageChromeList();
  if (pageIndex < 0 || pageIndex >= int64_t(chrome.size())) return;
  const std::map<std::string, double>& frame = chrome[size_t(pageIndex)];
  // A missing or non-finite entry counts as absent, and any absent one cancels the move, so the
  // canvas is never sent to an undefined position.
  const auto value = [&](const char* key) -> std::optional<double> {
    const auto it = frame.find(key);
    if (it == frame.end() || !std::isfinite(it->second)) return std::nullopt;
    return it->second;
  };
  const std::optional<double> x = value("x"), y = value("y"), w = value("w"), h = value("h");
  if (!x || !y || !w || !h || !(*w > 0) || !(*h > 0)) return;
  // The page's origin is added without scaling: with a page at (100, 900), a rectangle starting at
  // (20, 30) is centered around a box starting at (120, 930).
  doc.centerWorldRect(gfx::Rect::XYWH(*x + rect.left, *y + rect.top, rect.width(), rect.height()));
}

}  // namespace vxm::pdfui
