// The PDF model's text and form edits on any document, saved and opened
// again. On each of the first two pages (one of them an input in a campaign):
// the first glyphs of a text object typed over and a character put in at a
// caret after them, and a new text put on the page (the one or the other an
// input in a campaign); then
// the first text fields filled and the first checkbox toggled. Each edit is
// done (one step), nothing, or refused with a reason, leaving the history as
// it was; a done text edit's text shows in the page text. Saved as an
// incremental revision and as a full rebuild, each save opens again as a
// model whose every page gives the text the model gave before the save, with
// the form's fields as filled.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/pdf_warm.h"
#include "fuzz/pdf_shown.h"
#include "models/pdf/pdf_model.h"
#include "pdf/core/doc.h"
#include "pdf/core/history.h"
#include "pdf/forms/form.h"
#include "pdf/text/glyph_table.h"
#include "platform/core/main_queue.h"
#include "platform/core/unified_log.h"

namespace {

constexpr int kModelTextPages = 2;
constexpr int kModelTextMaxPages = 8;
constexpr size_t kModelTextFields = 3;
constexpr uint64_t kModelTextTyped = 3;
constexpr uint64_t kModelTextMaxDecodedStream = 8u << 20;

struct ModelShown {
  std::vector<std::string> pages;
  std::string form;
};

int32_t history_cursor(VXMPdfModel& model) {
  int32_t cursor = -1;
  model.vxm_withDoc([&](pdfm::Doc& doc) { cursor = pdfm::Doc::history(doc).cursor; });
  return cursor;
}

std::string page_text(VXMPdfModel& model, int page) {
  int64_t undecoded = 0;
  return model.textForPageIndex(page, &undecoded).value_or("");
}

ModelShown model_shown(VXMPdfModel& model) {
  ModelShown s;
  for (int i = 0; i < model.pageCount(); ++i) s.pages.push_back(page_text(model, i));
  model.vxm_withDoc([&](pdfm::Doc& doc) { s.form = vxmfuzz::shown_form(doc); });
  return s;
}

std::string without_spaces(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') out += c;
  return out;
}

// A text edit's answer: 1 one step whose text shows on the page, 2 refused
// with a reason and no step, 0 no step.
void check_text_step(VXMPdfModel& model, int page, int32_t before, int64_t answer, const std::string& reason,
                     const std::string& typed) {
  const int32_t after = history_cursor(model);
  const std::string where = "page " + std::to_string(page) + " typing \"" + typed + "\"";
  FUZZ_CHECK_MSG(answer >= 0 && answer <= 2, where + ": answered " + std::to_string(answer));
  if (answer == 1) {
    FUZZ_CHECK_MSG(after == before + 1, where + ": done without one step");
    // The page text puts a space where glyphs stand apart: typed into a run
    // whose character spacing sets its glyphs apart, the text shows with
    // spaces between its letters, as the run's own text does.
    const std::string text = page_text(model, page);
    FUZZ_CHECK_MSG(without_spaces(text).find(without_spaces(typed)) != std::string::npos,
                   where + ": done, but the page text is\n" + text);
  } else {
    FUZZ_CHECK_MSG(after == before, where + ": not done, yet the history moved");
    FUZZ_CHECK_MSG((answer == 2) == !reason.empty(), where + ": refused without a reason, or a reason given");
  }
}

// The first glyph of the page's first text object that is not drawn in a
// form, and how many glyphs after it (up to `most`) belong to that object.
bool first_run(VXMPdfModel& model, int page, uint64_t most, uint64_t* first, uint64_t* count) {
  bool found = false;
  model.vxm_withDocLocked([&] {
    const vxm_pdftext::GlyphTable* table = model.vxm_glyphTableLocked(page);
    if (!table) return;
    for (uint64_t i = 0; i < table->glyphs.size() && !found; ++i) {
      const vxm_pdftext::Glyph& g = table->glyphs[i];
      if (g.op < 0) continue;
      uint64_t n = 1;
      while (n < most && i + n < table->glyphs.size() && table->glyphs[i + n].block == g.block &&
             table->glyphs[i + n].op >= 0)
        ++n;
      *first = i;
      *count = n;
      found = true;
    }
  });
  return found;
}

// Each edit re-projects the page and reads its text again: in a campaign an
// input types over a text or puts a new one on the page, as its size chooses.
void edit_page_text(VXMPdfModel& model, int page, size_t size) {
  std::string reason, character;
  uint64_t first = 0, count = 0;
  if (vxmfuzz::checks_variant(size / 4, 0, 2) && first_run(model, page, kModelTextTyped, &first, &count)) {
    const std::string typed = "Kept";
    int32_t before = history_cursor(model);
    int64_t answer = model.commitTextEditOnPageIndex(page, {first, count}, typed, &reason, &character);
    check_text_step(model, page, before, answer, reason, typed);
    // A caret after the typed text, anchored back: a character most simple
    // fonts spell and one few do.
    if (answer == 1 && first_run(model, page, kModelTextTyped, &first, &count)) {
      model.textEditAnchorsBack = true;
      const std::string more = "-\xC3\xA9\xE2\x82\xAC";
      before = history_cursor(model);
      answer = model.commitTextEditOnPageIndex(page, {first + 1, 0}, more, &reason, &character);
      check_text_step(model, page, before, answer, reason, more);
      model.textEditAnchorsBack = false;
    }
  }
  const pdfp::LayoutRect band = model.bandRectInWorldForPageIndex(page);
  if (vxmfuzz::checks_variant(size / 4, 1, 2) && band.width > 0 && band.height > 0) {
    const std::string added = "New (text) \\ \xC3\xA9";
    const int32_t before = history_cursor(model);
    const int64_t answer = model.insertTextOnPageIndex(page, band.x + band.width / 4, band.y + band.height / 2,
                                                       added, 11, &reason, &character);
    check_text_step(model, page, before, answer, reason, "New (text) \\");
  }
}

void fill_fields(VXMPdfModel& model) {
  std::vector<pdfform::Field> fields;
  model.vxm_withDoc([&](pdfm::Doc& doc) { fields = pdfform::read(doc).fields; });
  size_t filled = 0;
  bool toggled = false;
  for (const pdfform::Field& f : fields) {
    if (!f.fillable || filled >= kModelTextFields) continue;
    VXMPdfModelError error;
    const int32_t before = history_cursor(model);
    bool ok = false;
    if (f.kind == pdfform::FieldKind::text) {
      ok = model.setFormTextValue(std::string("Filled (1) \xC3\xA9"), f.name, &error);
    } else if (f.kind == pdfform::FieldKind::checkbox && !toggled) {
      toggled = true;
      ok = model.toggleFormCheckboxForField(f.name, &error);
    } else {
      continue;
    }
    ++filled;
    const int32_t after = history_cursor(model);
    FUZZ_CHECK_MSG(ok ? after <= before + 1 : after == before, "field " + f.name + ": the history moved otherwise");
  }
}

void check_save(const std::optional<pdfm::SavedBytes>& saved, const VXMPdfModelError& error,
                const ModelShown& shown, const std::string& how) {
  if (!saved) {
    FUZZ_CHECK_MSG(error.code != 0, how + " failed without an error");
    return;
  }
  const std::string bytes = saved->str();
  VXMPdfModelError reopen_error;
  VXMPdfOpenSettings settings;
  std::shared_ptr<VXMPdfModel> back = VXMPdfModel::initWithData(bytes, &reopen_error, settings);
  FUZZ_CHECK_MSG(back != nullptr, how + " does not open again: " + reopen_error.debugDescription);
  const ModelShown got = model_shown(*back);
  FUZZ_CHECK_MSG(got.pages.size() == shown.pages.size(), how + " has another page count");
  for (size_t i = 0; i < got.pages.size(); ++i)
    FUZZ_CHECK_SAME(how + " page " + std::to_string(i) + " text\n" + shown.pages[i],
                    how + " page " + std::to_string(i) + " text\n" + got.pages[i]);
  FUZZ_CHECK_SAME(how + " form\n" + shown.form, how + " form\n" + got.form);
}

// The process log keeps the lines written (up to 50,000): each line an input
// logs is memory the input leaves behind, for which libFuzzer runs the input
// a second time and then searches the heap for a leak. The model logs every
// refused edit; here nothing is logged (a failed check prints its own text).
void quiet_model_text_log() {
  static const bool quiet = [] {
    for (platform::LogType type : {platform::LogType::debug, platform::LogType::info, platform::LogType::standard,
                                   platform::LogType::error, platform::LogType::fault})
      platform::UnifiedLog::shared().set_enabled(type, false);
    return true;
  }();
  (void)quiet;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxmfuzz::warm_process_caches();
  quiet_model_text_log();
  const std::string input(reinterpret_cast<const char*>(data), size);
  {
    VXMPdfModelError error;
    std::shared_ptr<VXMPdfModel> model = VXMPdfModel::initWithData(input, &error);
    if (!model) return 0;
    bool small = model->pageCount() > 0 && model->pageCount() <= kModelTextMaxPages;
    model->vxm_withDoc([&](pdfm::Doc& doc) { doc.limits.max_decoded_stream = kModelTextMaxDecodedStream; });
    if (small) {
      // The text edits on one of the first two pages an input in a campaign
      // (on both in the seed runner): the edits, each with its page text
      // read again, cost as much as the saves.
      const int edited = std::min(model->pageCount(), kModelTextPages);
      for (int page = 0; page < edited; ++page)
        if (edited == 1 || vxmfuzz::checks_variant(size / 2, page, edited)) edit_page_text(*model, page, size);
      fill_fields(*model);
      const ModelShown shown = model_shown(*model);
      // Saved incrementally and rebuilt (one of the two an input in a
      // campaign).
      if (vxmfuzz::checks_variant(size, 0, 2)) {
        VXMPdfModelError incremental_error;
        check_save(model->assembleDataWithError(&incremental_error), incremental_error, shown, "saved");
      }
      if (vxmfuzz::checks_variant(size, 1, 2)) {
        VXMPdfModelError full_error;
        check_save(model->assembleDataFullWithError(&full_error), full_error, shown, "rebuilt");
      }
    }
  }
  // What the models posted to the main queue runs before the next input.
  platform::MainQueue::shared().drain();
  return 0;
}
