// Annotation steps and the note, sound and stamp commands.
#include <cmath>
#include <mutex>

#include <nlohmann/json.hpp>

#include "models/pdf/pdf_annot_rules.h"
#include "models/pdf/pdf_model.h"
#include "models/pdf/pdf_model_internal.h"
#include "pdf/annot/notes.h"
#include "pdf/annot/sounds.h"
#include "pdf/annot/stamps.h"
#include "pdf/core/doc.h"
#include "pdf/project/display.h"
#include "pdf/render/render.h"
#include "platform/tolvendi/logger.h"
#include "platform/tolvendi/utf8.h"

namespace {

// A string that is not valid UTF-8 is dropped whole rather than repaired. That matters most in
// notesJSONForPageIndex, because nlohmann's dump throws on invalid UTF-8, so one bad author name
// would otherwise cost the caller the whole list.
std::string utf8_or_empty(const std::string& text) { return tolvendi::utf8::valid(text) ? text : std::string(); }

// Rejects NaN and both infinities. The commands below test their coordinates and colours with it
// before taking the lock, so a bad number ends the call while the document is still untouched.
bool finite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// The user-space rectangle of a w x h annotation whose top-left corner goes
// to the page-local point: placed on the page as shown (turned, its shown box
// anywhere), then taken back through the page's display matrix.
bool placed_rect(const pdfm::Doc& doc, int32_t pageId, double x, double y, double w, double h,
                 std::array<double, 4>* out) {
  // The range check also covers the -1 that stands for no page, which is why the add commands rely
  // on this result instead of testing the page id themselves. On false, *out is left unwritten and
  // must not be read.
  if (pageId < 0 || static_cast<size_t>(pageId) >= doc.rows.size()) return false;
  double pageW = 0, pageH = 0;
  pdfm::display_size(doc.rows[static_cast<size_t>(pageId)], &pageW, &pageH);
  const pdfc::Matrix m = pdfm::page_display_matrix(doc, pageId);
  *out = vxm_pdfannot::place_at_in_user_space(x, y, pageW, pageH, w, h, {m[0], m[1], m[2], m[3], m[4], m[5]});
  return true;
}

}  // namespace

// Shared tail of the note, sound and stamp commands, run once an edit has succeeded and its lock
// block has closed. The proxy and the history snapshot are refreshed before onModelChanged fires,
// so a listener that reads the model in the callback finds the new state. A label that is not
// valid UTF-8 reaches the listener as an empty string.
void VXMPdfModel::vxm_finishNoteStep(const std::string& label, const std::vector<int32_t>& pageIds) {
  vxm_rebuildProxyInvalidating(pageIds);
  vxm_refreshHistoryReadSnapshot();
  if (onModelChanged) onModelChanged(utf8_or_empty(label), false);
}

// Reads the page's notes afresh and looks for the object number among them, so a note that sits on
// another page counts as not found. The edit commands call this with the document lock held and
// pass the row straight on to the engine under that same lock. `into` may be null when just the
// existence matters.
bool VXMPdfModel::vxm_findNote(int64_t objNum, int32_t pageId, pdfm::NoteRow* into) {
  if (!_doc) return false;
  for (const pdfm::NoteRow& row : pdfm::read_notes(*_doc, pageId)) {
    if (row.obj_num == objNum) {
      // The row is copied out, so the caller's note does not depend on the list being walked here.
      if (into) *into = row;
      return true;
    }
  }
  return false;
}

// Returns the object number of the new note, or 0 when the input is not finite, the page does not
// exist or the engine refuses. Author, date and colour are gathered before the lock is taken,
// which keeps the locked part down to the page lookup, the placement and the edit.
int64_t VXMPdfModel::addNoteAtPageIndex(int64_t pageIndex, double x, double y,
                                        const std::optional<std::string>& contents) {
  if (!_doc || !_hold || !finite({x, y})) return 0;
  const std::string author = vxm_pdfannot::full_user_name();
  const std::string date = vxm_pdfannot::pdf_date_now();
  const std::array<double, 3> colour = vxm_pdfannot::note_colour(noteColorSetting);
  pdfm::AnnotEditResult r;
  int32_t pageId = -1;
  {
    // The index is turned into a page id and used under one lock, so no other holder of this mutex
    // can reorder or remove pages between the lookup and the edit.
    std::lock_guard<std::mutex> lock(_hold->mutex);
    pageId = vxm_pageIdAtIndex(pageIndex);
    std::array<double, 4> rect;
    if (!placed_rect(*_doc, pageId, x, y, vxm_pdfannot::kNoteSide, vxm_pdfannot::kNoteSide, &rect)) return 0;
    r = pdfm::add_note(*_doc, pageId, rect, author, contents.value_or(""), date, false, colour);
  }
  if (!r.ok) {
    tolvendi::ALog.log_warn("PDF CO-700: add note refused \u2014 " + r.refusal);
    return 0;
  }
  // Runs after the lock block has ended, as in the other commands here; std::mutex is not
  // recursive, so a listener that calls back into a locking method such as notesJSONForPageIndex
  // would otherwise block on its own thread.
  vxm_finishNoteStep(r.label, pageId);
  return r.obj_num;
}

// Missing contents are handed on as an empty string, so edit_note cannot tell the two apart.
// `open` is passed with every edit, which means a caller that wants to change just the text has to
// supply the current open state too.
bool VXMPdfModel::setNoteContentsForPageIndex(int64_t pageIndex, int64_t noteObjNum,
                                              const std::optional<std::string>& contents, bool open) {
  if (!_doc || !_hold) return false;
  pdfm::AnnotEditResult r;
  int32_t pageId = -1;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    pageId = vxm_pageIdAtIndex(pageIndex);
    pdfm::NoteRow note;
    // The page test comes first and short-circuits, so the note search does not run with a
    // negative page id. Returning here leaves the document unedited and adds no step.
    if (pageId < 0 || !vxm_findNote(noteObjNum, pageId, &note)) return false;
    r = pdfm::edit_note(*_doc, pageId, note, contents.value_or(""), open);
  }
  if (!r.ok) {
    tolvendi::ALog.log_warn("PDF CO-700: edit note refused \u2014 " + r.refusal);
    return false;
  }
  vxm_finishNoteStep(r.label, pageId);
  return true;
}

// Follows the same path as setNoteContentsForPageIndex. Finiteness is the one test made on the
// components here; they are passed on without clamping.
bool VXMPdfModel::setNoteColorForPageIndex(int64_t pageIndex, int64_t noteObjNum, double red, double green,
                                           double blue) {
  if (!_doc || !_hold || !finite({red, green, blue})) return false;
  pdfm::AnnotEditResult r;
  int32_t pageId = -1;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    pageId = vxm_pageIdAtIndex(pageIndex);
    pdfm::NoteRow note;
    if (pageId < 0 || !vxm_findNote(noteObjNum, pageId, &note)) return false;
    r = pdfm::set_note_colour(*_doc, pageId, note, {red, green, blue});
  }
  if (!r.ok) {
    tolvendi::ALog.log_warn("PDF CO-1255: set note colour refused \u2014 " + r.refusal);
    return false;
  }
  vxm_finishNoteStep(r.label, pageId);
  return true;
}

bool VXMPdfModel::deleteNoteForPageIndex(int64_t pageIndex, int64_t noteObjNum) {
  if (!_doc || !_hold) return false;
  bool ok = false;
  std::string refusal;
  int32_t pageId = -1;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    pageId = vxm_pageIdAtIndex(pageIndex);
    pdfm::NoteRow note;
    if (pageId < 0 || !vxm_findNote(noteObjNum, pageId, &note)) return false;
    ok = pdfm::delete_note(*_doc, pageId, note, &refusal);
  }
  if (!ok) {
    tolvendi::ALog.log_warn("PDF CO-700: delete note refused \u2014 " + refusal);
    return false;
  }
  // delete_note answers with a bool and a refusal text, not an AnnotEditResult, so there is no
  // label to forward and the step is named here.
  vxm_finishNoteStep("Delete Note", pageId);
  return true;
}

// Answers with a JSON array in every case, "[]" when there is no document, page or readable
// result, so a caller can parse the text without a special case.
std::string VXMPdfModel::notesJSONForPageIndex(int64_t pageIndex) {
  if (!_doc || !_hold) return "[]";
  nlohmann::json list = nlohmann::json::array();
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    const int32_t pageId = vxm_pageIdAtIndex(pageIndex);
    double w = 0, h = 0;
    if (pageId < 0 || !pdfi::page_display_size(*_doc, pageId, &w, &h)) return "[]";
    const pdfc::Matrix m = pdfm::page_display_matrix(*_doc, pageId);
    for (const pdfm::NoteRow& n : pdfm::read_notes(*_doc, pageId)) {
      // As the page is shown, where add_note takes its point.
      const std::array<double, 4> r = vxm_pdfannot::shown_page_local_rect(
          {n.rect[0], n.rect[1], n.rect[2], n.rect[3]}, {m[0], m[1], m[2], m[3], m[4], m[5]});
      list.push_back({{"objNum", n.obj_num},
                      {"author", utf8_or_empty(n.author)},
                      {"contents", utf8_or_empty(n.contents)},
                      {"date", utf8_or_empty(n.date)},
                      {"open", n.open},
                      {"minted", n.minted},
                      {"rect", {{"x", r[0]}, {"y", r[1]}, {"w", r[2]}, {"h", r[3]}}}});
    }
  }
  // dump can throw on text it cannot encode; the exception is turned into an empty list instead of
  // leaving the model.
  try {
    return list.dump();
  } catch (const std::exception&) {
    return "[]";
  }
}

// Hit test in world coordinates. The band under the point selects the page, and that page's notes
// are mapped to the world and compared with the point, edges included. There is no early exit:
// where two notes overlap, the one later in read_notes' order wins.
std::optional<VXMPdfNoteHit> VXMPdfModel::noteAtWorldX(double x, double y) {
  if (!_doc || !_hold || !finite({x, y})) return std::nullopt;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  const int64_t band = vxm_bandAtWorldLocked(x, y);
  if (band < 0) return std::nullopt;
  std::optional<VXMPdfNoteHit> hit;
  for (const pdfm::NoteRow& n : pdfm::read_notes(*_doc, _bands[size_t(band)].page_id)) {
    const pdfp::LayoutRect r = vxm_userRectToWorldLocked(band, n.rect);
    // Written as a negated comparison so that a NaN size is skipped along with zero and negative
    // ones.
    if (!(r.width > 0) || !(r.height > 0)) continue;
    if (x >= r.x && x <= r.x + r.width && y >= r.y && y <= r.y + r.height) hit = VXMPdfNoteHit{band, n.obj_num, r};
  }
  return hit;
}

// Places the sound like a note, in a square of kNoteSide. Empty samples are turned away before any
// work; the format values are narrowed to 32 bits first and judged by the engine.
int64_t VXMPdfModel::addSoundAtPageIndex(int64_t pageIndex, double x, double y, const std::string& samples,
                                         double rate, int64_t channels, int64_t bits, bool signedPCM) {
  if (!_doc || !_hold || samples.empty() || !finite({x, y, rate})) return 0;
  const std::string author = vxm_pdfannot::full_user_name();
  const std::string date = vxm_pdfannot::pdf_date_now();
  pdfm::SoundFormat format;
  // Values beyond 32 bits are handed on as 0, which the engine refuses.
  format.channels = channels > 0 && channels <= INT32_MAX ? int32_t(channels) : 0;
  // A plain cast would wrap: 4294967312 bits would become 16 and look valid. The range test turns
  // it into 0 instead, as it does negative values.
  format.bits = bits > 0 && bits <= INT32_MAX ? int32_t(bits) : 0;
  format.rate = rate;
  // These are PDF encoding names with their leading slash: /Signed means two's-complement samples,
  // /Raw unsigned ones.
  format.encoding = signedPCM ? "/Signed" : "/Raw";
  pdfm::AnnotEditResult r;
  int32_t pageId = -1;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    pageId = vxm_pageIdAtIndex(pageIndex);
    std::array<double, 4> rect;
    if (!placed_rect(*_doc, pageId, x, y, vxm_pdfannot::kNoteSide, vxm_pdfannot::kNoteSide, &rect)) return 0;
    r = pdfm::add_sound(*_doc, pageId, rect, author, date, samples, format);
  }
  if (!r.ok) {
    tolvendi::ALog.log_warn("PDF CO-702: add sound refused \u2014 " + r.refusal);
    return 0;
  }
  vxm_finishNoteStep(r.label, pageId);
  return r.obj_num;
}

// The text is required and the name optional: a missing or empty text returns 0 before the lock,
// while a missing name goes to the engine as an empty string. The rectangle has the fixed size
// kStampWidth by kStampHeight, whatever the length of the text.
int64_t VXMPdfModel::addStampAtPageIndex(int64_t pageIndex, double x, double y,
                                         const std::optional<std::string>& name,
                                         const std::optional<std::string>& text, double red, double green,
                                         double blue) {
  if (!_doc || !_hold || !text || text->empty() || !finite({x, y, red, green, blue})) return 0;
  const std::string author = vxm_pdfannot::full_user_name();
  const std::string date = vxm_pdfannot::pdf_date_now();
  pdfm::AnnotEditResult r;
  int32_t pageId = -1;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    pageId = vxm_pageIdAtIndex(pageIndex);
    std::array<double, 4> rect;
    if (!placed_rect(*_doc, pageId, x, y, vxm_pdfannot::kStampWidth, vxm_pdfannot::kStampHeight, &rect)) return 0;
    r = pdfm::add_stamp(*_doc, pageId, rect, name.value_or(""), *text, author, date, {red, green, blue});
  }
  if (!r.ok) {
    tolvendi::ALog.log_warn("PDF CO-703: add stamp refused \u2014 " + r.refusal);
    return 0;
  }
  vxm_finishNoteStep(r.label, pageId);
  return r.obj_num;
}
