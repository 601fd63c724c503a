// Markup and form edits over any document, then saved and read back. On the
// first page a note, a square, an ink stroke, a highlight, a stamp and a text
// box are added (half of them an input in a campaign), the first annotation
// as opened is moved and the second
// deleted; the first fields of the form are filled with their kind's edit.
// Each edit refuses with "pdf: " and leaves the history as it was, or is one
// step. Saved as an incremental revision and as a full rebuild, each save that
// succeeds reopens (without repair when the file opened cleanly) with every
// page's annotations, the form's fields and the first page's picture as the
// editor shows them. Undoing every step gives the annotations and the form as
// opened; redoing them gives an incremental revision's bytes again (on every
// second input in a campaign).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/pdf_page_picture.h"
#include "fuzz/pdf_pages.h"
#include "fuzz/pdf_shown.h"
#include "fuzz/pdf_warm.h"
#include "pdf/annot/annot.h"
#include "pdf/annot/edit.h"
#include "pdf/annot/markups.h"
#include "pdf/annot/notes.h"
#include "pdf/annot/stamps.h"
#include "pdf/annot/text_box_edit.h"
#include "pdf/annot/text_markups.h"
#include "pdf/core/doc.h"
#include "pdf/forms/button_fill.h"
#include "pdf/forms/form.h"
#include "pdf/forms/list_fill.h"
#include "pdf/forms/text_fill.h"
#include "pdf/save/save.h"

namespace {

using vxmfuzz::live_rows;

constexpr uint64_t kMarkupMaxDecodedStream = 8u << 20;
constexpr size_t kMarkupMaxPages = 8;
constexpr size_t kMarkupDrawnPages = 1;
constexpr size_t kMarkupFieldsFilled = 3;

struct MarkupShown {
  std::vector<std::string> annotations;
  std::vector<std::vector<uint32_t>> pictures;
  // The page's content decoded without damage (a full rebuild writes a
  // damaged stream anew only as far as it decodes, by design).
  std::vector<bool> sound;
  std::string form;
};

// What `doc` shows, its first pages drawn when `draw`; read back from a full
// rebuild (`rebuilt_from`, what the edited document showed), a page that did
// not parse soundly there is not drawn, its picture not being compared. Nor
// is such a page of the edited document when only a full rebuild is checked
// (`rebuild_only`).
MarkupShown markup_shown(pdfm::Doc& doc, bool draw, const MarkupShown* rebuilt_from = nullptr,
                         bool rebuild_only = false) {
  MarkupShown s;
  for (int32_t r : live_rows(doc)) {
    s.annotations.push_back(vxmfuzz::shown_annotations(doc, r));
    if (draw && s.pictures.size() < kMarkupDrawnPages) {
      const size_t i = s.pictures.size();
      if (rebuilt_from && i < rebuilt_from->sound.size() && !rebuilt_from->sound[i]) {
        s.sound.push_back(false);
        s.pictures.emplace_back();
        continue;
      }
      std::string error;
      const pdfm::PageRow& row = doc.rows[static_cast<size_t>(r)];
      s.sound.push_back(pdfm::parse_page(doc, r, &error) && !row.content->error && row.content->damaged.empty());
      s.pictures.push_back(rebuild_only && !s.sound.back() ? std::vector<uint32_t>()
                                                           : vxmfuzz::small_page_picture(doc, r));
    }
  }
  s.form = vxmfuzz::shown_form(doc);
  return s;
}

void check_step(pdfm::History& h, int32_t before, bool ok, const std::string& refusal) {
  if (ok) {
    FUZZ_CHECK(h.cursor == before + 1 && h.step_count() == before + 1);
  } else {
    FUZZ_CHECK_MSG(refusal.rfind("pdf: ", 0) == 0, refusal);
    FUZZ_CHECK(h.cursor == before && h.step_count() == before);
  }
}

void check_annot_edit(pdfm::History& h, int32_t before, const pdfm::AnnotEditResult& r) {
  check_step(h, before, r.ok, r.refusal);
  if (r.ok) FUZZ_CHECK(!r.label.empty());
}

void check_markup_saved(const pdfm::SaveResult& saved, const MarkupShown& shown, bool clean) {
  if (!saved.ok) {
    FUZZ_CHECK_MSG(saved.message.rfind("pdf save: ", 0) == 0, saved.message);
    // A file that opened cleanly is never written wrong: the check of what
    // was written refuses only what the writer broke.
    FUZZ_CHECK_MSG(!clean || saved.message.find("did not validate") == std::string::npos, saved.message);
    return;
  }
  pdfm::Doc back;
  back.limits.max_decoded_stream = kMarkupMaxDecodedStream;
  const pdfm::OpenResult opened = pdfm::Doc::open(back, saved.bytes, "");
  FUZZ_CHECK_MSG(opened.ok, "a saved file does not open: " + opened.message);
  if (clean) {
    // A file that opened cleanly reopens so, whichever way it was saved.
    const std::string warning = back.open_warnings().empty() ? "" : back.open_warnings().front();
    FUZZ_CHECK_MSG(warning.empty() && !back.repaired(),
                   "a cleanly opened file saved as tier " + std::to_string(saved.report.tier) + " needs repair: " +
                       warning);
  }
  const MarkupShown got = markup_shown(back, true, saved.report.tier == 3 ? &shown : nullptr);
  FUZZ_CHECK_MSG(got.annotations.size() == shown.annotations.size(), "saved with another page count");
  for (size_t i = 0; i < got.annotations.size(); ++i)
    FUZZ_CHECK_SAME("page " + std::to_string(i) + "\n" + shown.annotations[i],
                    "page " + std::to_string(i) + "\n" + got.annotations[i]);
  FUZZ_CHECK_SAME(shown.form, got.form);
  for (size_t i = 0; i < shown.pictures.size() && i < got.pictures.size(); ++i) {
    if (!shown.sound[i] && saved.report.tier == 3) continue;
    vxmfuzz::check_same_picture(got.pictures[i], shown.pictures[i],
                                "saved page " + std::to_string(i) + " (tier " + std::to_string(saved.report.tier) + ")");
  }
}

// The markups are added in two halves: a note, an ink stroke and a
// highlight; a square, a stamp and a text box. In a campaign an input adds
// the half its size chooses (apart from its choices of save and of undo),
// so that it draws and saves three markups, not six; the seed runner adds
// both.
void add_markups(pdfm::Doc& doc, int32_t row, size_t size) {
  pdfm::History& h = pdfm::Doc::history(doc);
  const pdfm::AnnotRect rect{20, 30, 80, 70};
  const pdfm::Rgb red{0.9, 0.1, 0.2};
  int32_t before = h.cursor;
  if (vxmfuzz::checks_variant(size / 4, 0, 2)) {
    check_annot_edit(h, before, pdfm::add_note(doc, row, rect, "Fuzz (\xC3\xA9)", "a note\nsecond line",
                                               "D:20240102030405Z", true));
    before = h.cursor;
    check_annot_edit(h, before, pdfm::add_ink(doc, row, {10, 10, 50, 60, 90, 20}, {0, 0.5, 1}, 1.5));
    before = h.cursor;
    check_annot_edit(h, before,
                     pdfm::add_text_markup(doc, row, pdfm::TextMarkupKind::highlight,
                                           {10, 120, 110, 120, 10, 100, 110, 100}, {1, 1, 0}));
  }
  if (vxmfuzz::checks_variant(size / 4, 1, 2)) {
    before = h.cursor;
    check_annot_edit(h, before, pdfm::add_square(doc, row, {40, 40, 120, 90}, red, 2));
    before = h.cursor;
    check_annot_edit(h, before, pdfm::add_stamp(doc, row, {100, 100, 200, 140}, "/Approved", "Approved", "Fuzz",
                                                "D:20240102030405Z", red));
    before = h.cursor;
    pdfm::TextBoxSpec spec;
    spec.text = "Box (1) \xC3\xA9\nline";
    spec.stroke = true;
    spec.size = 9;
    check_annot_edit(h, before, pdfm::add_text_box(doc, row, {30, 150, 150, 200}, spec));
  }
}

void edit_stored(pdfm::Doc& doc, int32_t row, const std::vector<pdfm::AnnotRow>& stored) {
  pdfm::History& h = pdfm::Doc::history(doc);
  if (!stored.empty()) {
    const int32_t before = h.cursor;
    check_annot_edit(h, before, pdfm::move_annotation(doc, row, stored[0], 7, -4));
  }
  if (stored.size() > 1) {
    const int32_t before = h.cursor;
    std::string refusal;
    const bool ok = pdfm::delete_annotation(doc, row, stored[1], &refusal);
    check_step(h, before, ok, refusal);
  }
}

void fill_fields(pdfm::Doc& doc) {
  pdfm::History& h = pdfm::Doc::history(doc);
  size_t filled = 0;
  for (const pdfform::Field& f : pdfform::read(doc).fields) {
    if (!f.fillable || filled >= kMarkupFieldsFilled) continue;
    ++filled;
    const int32_t before = h.cursor;
    pdfform::FillResult r;
    switch (f.kind) {
    case pdfform::FieldKind::text: r = pdfform::set_text(doc, f.name, "Fuzz (1) \xC3\xA9"); break;
    case pdfform::FieldKind::checkbox: r = pdfform::toggle_checkbox(doc, f.name); break;
    case pdfform::FieldKind::radio: r = pdfform::set_radio(doc, f.name, static_cast<int32_t>(f.widgets.size()) - 1); break;
    case pdfform::FieldKind::combo:
    case pdfform::FieldKind::list:
      r = pdfform::select_list(doc, f.name, {static_cast<int32_t>(f.options.size()) - 1});
      break;
    default: continue;
    }
    if (r.ok && r.unchanged) {
      FUZZ_CHECK(h.cursor == before);
      continue;
    }
    check_step(h, before, r.ok, r.refusal);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxmfuzz::warm_process_caches();
  pdfm::Doc doc;
  doc.limits.max_decoded_stream = kMarkupMaxDecodedStream;
  if (!pdfm::Doc::open(doc, vxmfuzz::bytes(data, size), "").ok) return 0;
  const std::vector<int32_t> rows = live_rows(doc);
  if (rows.empty() || rows.size() > kMarkupMaxPages) return 0;
  const bool clean = !doc.repaired() && doc.open_warnings().empty();
  // Undone and redone on every second input in a campaign (every input in
  // the seed runner): what the document showed as opened is read only then.
  const bool undoes = vxmfuzz::checks_variant(size / 2, 0, 2);
  MarkupShown opened;
  if (undoes) opened = markup_shown(doc, false);

  const std::vector<pdfm::AnnotRow> stored = pdfm::page_annotations(doc, rows[0]);
  add_markups(doc, rows[0], size);
  edit_stored(doc, rows[0], stored);
  fill_fields(doc);
  pdfm::History& h = pdfm::Doc::history(doc);
  if (h.cursor == 0) return 0;

  // Saved as the editor saves (then, below, redone to the same revision) and
  // rebuilt, each checked (one of the two an input in a campaign).
  const bool incrementally = vxmfuzz::checks_variant(size, 0, 2);
  const MarkupShown shown = markup_shown(doc, true, nullptr, !incrementally);
  pdfm::SaveResult incremental;
  if (incrementally) {
    incremental = pdfm::Doc::assemble_default(doc, 0);
    check_markup_saved(incremental, shown, clean);
  }
  if (vxmfuzz::checks_variant(size, 1, 2)) check_markup_saved(pdfm::Doc::assemble_default(doc, 2), shown, clean);

  if (!undoes) return 0;
  const int32_t steps = h.cursor;
  while (h.undo(doc)) {
  }
  FUZZ_CHECK(pdfm::Doc::at_original_state(doc));
  const MarkupShown undone = markup_shown(doc, false);
  FUZZ_CHECK(undone.annotations.size() == opened.annotations.size());
  for (size_t i = 0; i < undone.annotations.size(); ++i) FUZZ_CHECK_SAME(opened.annotations[i], undone.annotations[i]);
  FUZZ_CHECK_SAME(opened.form, undone.form);
  for (int32_t i = 0; i < steps; ++i) FUZZ_CHECK(h.redo(doc));
  if (incrementally && incremental.ok && incremental.report.tier == 2) {
    const pdfm::SaveResult again = pdfm::Doc::assemble_default(doc, 0);
    FUZZ_CHECK(again.ok);
    FUZZ_CHECK_MSG(again.bytes == incremental.bytes, "redone, the document saves otherwise");
  }
  return 0;
}
