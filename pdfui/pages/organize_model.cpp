/*
 * Turns clicks, keys, drops and menu choices on the page grid into a selection, a focus page and
 * page commands. Once the model is built, setSelected and setFocus carry the changes: they store
 * the value, push the state to the canvas if it differs, then notify the observers; a different
 * selection also goes to the pages model. The commands lock the weakly held pages model, do
 * nothing without it, and pass the work to it or to the document. Page indexes are 0-based, while
 * a gap counts places between pages, so gap 0 lies before the first page.
 */
#include "pdfui/pages/organize_model.h"

#include <algorithm>
#include <cctype>

#include "app/controller/doc_manager.h"
#include "canvas/view/skia_view.h"
#include "models/pdf/pdf_controller_calls.h"
#include "pdfui/pages/pages_model.h"
#include "platform/tolvendi/logger.h"

namespace {

void organize_model_log(const std::string& text) { tolvendi::ALog.generic_log(text, tolvendi::tlog_level::debug); }

// Both ends are included and may come in either order: (5, 2) gives {2, 3, 4, 5}.
std::set<int64_t> organize_model_range(int64_t a, int64_t b) {
  std::set<int64_t> out;
  for (int64_t i = std::min(a, b); i <= std::max(a, b); ++i) out.insert(i);
  return out;
}

}  // namespace

// Writes the fields directly, so neither the canvas nor the pages model hears of the seeded state;
// the owner has to call syncCanvas once the canvas is ready. With no pages model or no pages, the
// selection stays empty and the focus unset.
VXMOrganizePagesVM::VXMOrganizePagesVM(std::weak_ptr<VXMPagesVM> pagesModel) : pages(std::move(pagesModel)) {
  std::shared_ptr<VXMPagesVM> p = pages.lock();
  if (!p) return;
  const std::vector<int64_t> chosen = p->selectedPageIndexes();
  if (!chosen.empty()) {
    selected_ = std::set<int64_t>(chosen.begin(), chosen.end());
    focus_ = chosen.front();
    return;
  }
  const int64_t count = p->totalPageCount();
  if (count > 0) {
    // The upper bound count - 1 is valid only because count > 0 was tested; a current index of -1
    // becomes page 0.
    const int64_t current = std::clamp<int64_t>(p->currentPageIndex(), 0, count - 1);
    selected_ = {current};
    focus_ = current;
  }
}

int VXMOrganizePagesVM::addObserver(Observer observer) { return observers_.add(std::move(observer)); }

void VXMOrganizePagesVM::removeObserver(int token) { observers_.remove(token); }

void VXMOrganizePagesVM::notify() { observers_.notify(); }

int64_t VXMOrganizePagesVM::pageCount() const {
  std::shared_ptr<VXMPagesVM> p = pages.lock();
  return p ? p->totalPageCount() : 0;
}

// The value is stored unchecked; handleKey and pageStep raise it to at least 1 where they use it.
// Observers are told even when the number is the same, so callers that care compare first.
void VXMOrganizePagesVM::setColumns(int64_t columns) {
  columns_ = columns;
  notify();
}

void VXMOrganizePagesVM::setRowsPerScreen(int64_t rows) {
  rows_per_screen_ = rows;
  notify();
}

// The comparison has to come before the move. The new set is stored before it is mirrored, because
// sortedSelection and syncCanvas read the field. An equal set skips both hand-overs but still
// notifies.
void VXMOrganizePagesVM::setSelected(std::set<int64_t> selected) {
  const bool changed = selected != selected_;
  selected_ = std::move(selected);
  if (changed) {
    if (std::shared_ptr<VXMPagesVM> p = pages.lock()) p->setSelectedPageIndexes(sortedSelection());
    syncCanvas();
  }
  notify();
}

void VXMOrganizePagesVM::setFocus(std::optional<int64_t> focus) {
  const bool changed = focus != focus_;
  focus_ = focus;
  if (changed) syncCanvas();
  notify();
}

void VXMOrganizePagesVM::setDropGap(std::optional<int64_t> gap) {
  const bool changed = gap != drop_gap_;
  drop_gap_ = gap;
  if (changed) syncCanvas();
  notify();
}

// Sends the complete state each time, not a difference. The canvas takes plain ints, so -1 stands
// for no focus and for no gap.
void VXMOrganizePagesVM::syncCanvas() {
  std::shared_ptr<VXMPagesVM> p = pages.lock();
  std::shared_ptr<VXMDocManager> d = p ? p->doc.lock() : nullptr;
  VXMSkiaView* canvas = d ? d->main_skia_view.data() : nullptr;
  if (!canvas) return;
  std::vector<int> chosen;
  for (int64_t i : selected_) chosen.push_back(int(i));
  canvas->setOrganizeSelection(std::move(chosen), focus_ ? int(*focus_) : -1, drop_gap_ ? int(*drop_gap_) : -1);
}

// Shift wins over command and leaves the focus where it is, so it stays the pivot: with focus 3, a
// shift-click on 6 selects 3 to 6, and another on 1 selects 1 to 3. Without a focus, shift is
// ignored. Command toggles the page and moves the focus there, even if the page was just
// deselected.
void VXMOrganizePagesVM::click(int64_t page, bool shift, bool command) {
  if (shift && focus_) return setSelected(organize_model_range(page, *focus_));
  if (command) {
    std::set<int64_t> chosen = selected_;
    if (!chosen.erase(page)) chosen.insert(page);
    setSelected(std::move(chosen));
    return setFocus(page);
  }
  setSelected({page});
  setFocus(page);
}

void VXMOrganizePagesVM::activate(int64_t page) {
  if (std::shared_ptr<VXMPagesVM> p = pages.lock()) p->goToPage(page);
  if (on_close) on_close();
}

// The set sorts the pages and removes duplicates, so k counts real pages and the landing place can
// be worked out below.
void VXMOrganizePagesVM::drop(const std::vector<int64_t>& list, int64_t gap) {
  std::shared_ptr<VXMPagesVM> p = pages.lock();
  if (!p || list.empty()) return;
  const std::set<int64_t> distinct(list.begin(), list.end());
  const std::vector<int64_t> moving(distinct.begin(), distinct.end());
  const int64_t k = int64_t(moving.size());
  p->movePages(moving, gap);
  const int64_t n = pageCount();
  // The gap is numbered as before the move, so the moved pages that lay ahead of it are
  // subtracted. Moving pages 1 and 4 of 6 to gap 3: one lies before the gap, first = min(6 - 2, 3
  // - 1) = 2, and pages 2 and 3 become selected.
  const int64_t g = std::max<int64_t>(0, std::min(gap, n));
  int64_t before = 0;
  for (int64_t m : moving)
    if (m < g) ++before;
  const int64_t first = std::max<int64_t>(0, std::min(n - k, g - before));
  std::set<int64_t> chosen;
  for (int64_t i = first; i < first + k; ++i) chosen.insert(i);
  setSelected(std::move(chosen));
  setFocus(first);
}

// A page outside the selection is the only target, and the selection itself is left alone. The
// items copy the targets now, so a later change of selection does not alter what they act on.
std::vector<VXMOrganizeMenuItem> VXMOrganizePagesVM::contextMenu(int64_t page) {
  const std::vector<int64_t> targets = selected_.count(page) ? sortedSelection() : std::vector<int64_t>{page};
  const int64_t c = int64_t(targets.size());
  const bool many = c >= 2;
  const std::string n = std::to_string(c);
  const std::weak_ptr<VXMOrganizePagesVM> weak = weak_from_this();
  auto item = [weak](std::string title, std::function<void(VXMOrganizePagesVM&)> run) {
    return VXMOrganizeMenuItem{std::move(title), [weak, run = std::move(run)] {
                                 if (std::shared_ptr<VXMOrganizePagesVM> self = weak.lock()) run(*self);
                               }};
  };
  const VXMOrganizeMenuItem separator{"", {}};
  return {
      item(many ? "Rotate " + n + " Pages Clockwise" : "Rotate Clockwise",
           [targets](VXMOrganizePagesVM& m) { m.rotate(targets, 90); }),
      item(many ? "Rotate " + n + " Pages Counterclockwise" : "Rotate Counterclockwise",
           [targets](VXMOrganizePagesVM& m) { m.rotate(targets, -90); }),
      item("Rotate 180\u00B0", [targets](VXMOrganizePagesVM& m) { m.rotate(targets, 180); }),
      separator,
      item(many ? "Duplicate " + n + " Pages" : "Duplicate Page",
           [targets](VXMOrganizePagesVM& m) { m.duplicate(targets); }),
      item(many ? "Delete " + n + " Pages" : "Delete Page",
           [targets](VXMOrganizePagesVM& m) { m.deletePages(targets); }),
      separator,
      item("Extract to a New PDF\u2026", [targets](VXMOrganizePagesVM& m) { m.extract(targets); }),
      item("Insert Pages from File\u2026", [](VXMOrganizePagesVM& m) { m.insertFromFile(); }),
      separator,
      item("Go to This Page", [page](VXMOrganizePagesVM& m) { m.activate(page); }),
  };
}

// Escape is tested first, and shift does not stop it. The accepted combinations must match those
// in wantsKey, which decides beforehand whether a key is kept from the shortcuts.
bool VXMOrganizePagesVM::handleKey(const VXMOrganizeKey& key) {
  if (key.code == kVXMOrganizeKeyEscape && !key.command) {
    if (key.control || key.option) return false;
    if (on_close) on_close();
    return true;
  }
  if (key.command) {
    std::string chars = key.characters;
    // tolower is undefined for negative values, which the bytes of non-ASCII text can be where
    // char is signed; hence the unsigned char parameter.
    std::transform(chars.begin(), chars.end(), chars.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    if (key.shift || key.control || key.option || chars != "a") return false;
    selectAll();
    return true;
  }
  if (key.control || key.option) return false;
  const int64_t columns = std::max<int64_t>(1, columns_);
  // Home and End step by the whole page count and let moveFocus clamp the result: with 10 pages
  // and focus 4, End aims at 14 and lands on 9.
  const int64_t all = std::max<int64_t>(1, pageCount());
  switch (key.code) {
    case kVXMOrganizeKeyReturn:
    case kVXMOrganizeKeyEnter:
      // The focus takes precedence over the lowest selected page. With neither, the key does
      // nothing but still counts as handled.
      if (focus_)
        activate(*focus_);
      else if (!selected_.empty())
        activate(*selected_.begin());
      return true;
    case kVXMOrganizeKeyLeft:
      return moveFocus(-1, key.shift), true;
    case kVXMOrganizeKeyRight:
      return moveFocus(+1, key.shift), true;
    case kVXMOrganizeKeyUp:
      return moveFocus(-columns, key.shift), true;
    case kVXMOrganizeKeyDown:
      return moveFocus(+columns, key.shift), true;
    case kVXMOrganizeKeyPageUp:
      return moveFocus(-pageStep(), key.shift), true;
    case kVXMOrganizeKeyPageDown:
      return moveFocus(+pageStep(), key.shift), true;
    case kVXMOrganizeKeyHome:
      return moveFocus(-all, key.shift), true;
    case kVXMOrganizeKeyEnd:
      return moveFocus(+all, key.shift), true;
    case kVXMOrganizeKeyDelete:
    case kVXMOrganizeKeyForwardDelete:
      // With shift held nothing is deleted and the key is reported as not handled.
      if (!key.shift) deletePages(sortedSelection());
      return !key.shift;
    default:
      return false;
  }
}

// Static, so it judges the key alone: an arrow key is wanted even when there are no pages to move
// through.
bool VXMOrganizePagesVM::wantsKey(const VXMOrganizeKey& key) {
  if (key.code == kVXMOrganizeKeyEscape && !key.command) return !key.control && !key.option;
  if (key.command) {
    std::string chars = key.characters;
    std::transform(chars.begin(), chars.end(), chars.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    return !key.shift && !key.control && !key.option && chars == "a";
  }
  if (key.control || key.option) return false;
  switch (key.code) {
    case kVXMOrganizeKeyReturn:
    case kVXMOrganizeKeyEnter:
    case kVXMOrganizeKeyLeft:
    case kVXMOrganizeKeyRight:
    case kVXMOrganizeKeyUp:
    case kVXMOrganizeKeyDown:
    case kVXMOrganizeKeyPageUp:
    case kVXMOrganizeKeyPageDown:
    case kVXMOrganizeKeyHome:
    case kVXMOrganizeKeyEnd:
      return true;
    case kVXMOrganizeKeyDelete:
    case kVXMOrganizeKeyForwardDelete:
      return !key.shift;
    default:
      return false;
  }
}

void VXMOrganizePagesVM::moveFocus(int64_t step, bool extend) {
  std::shared_ptr<VXMPagesVM> p = pages.lock();
  const int64_t count = pageCount();
  if (!p || count <= 0) return;
  // Without a focus the step starts at the lowest selected page, or at page 0 if none is selected.
  const int64_t origin = focus_ ? *focus_ : (!selected_.empty() ? *selected_.begin() : 0);
  // The clamp stops at the ends instead of wrapping: in 4 columns with 10 pages, Down from page 8
  // aims at 12 and lands on 9.
  const int64_t target = std::clamp<int64_t>(origin + step, 0, count - 1);
  if (extend) {
    // The range starts at the lowest selected page: with pages 3 and 4 selected and focus 4, one
    // extending step forward selects 3 to 5.
    const int64_t anchor = selected_.empty() ? origin : *selected_.begin();
    setSelected(organize_model_range(anchor, target));
  } else {
    setSelected({target});
  }
  setFocus(target);
  if (std::shared_ptr<VXMDocManager> d = p->doc.lock()) d->scrollToPage(target);
}

void VXMOrganizePagesVM::selectAll() {
  const int64_t count = pageCount();
  if (pages.expired() || count <= 0) return;
  setSelected(organize_model_range(0, count - 1));
  // An existing focus is kept, so arrow keys go on from the same page.
  if (!focus_) setFocus(0);
}

void VXMOrganizePagesVM::rotate(const std::vector<int64_t>& targets, int64_t degrees) {
  std::shared_ptr<VXMPagesVM> p = pages.lock();
  if (!p) return;
  if (targets.empty()) return organize_model_log("Organize Pages \u25B8 Rotate: nothing selected \u2014 ignored");
  p->rotatePages(targets, degrees);
}

void VXMOrganizePagesVM::duplicate(const std::vector<int64_t>& targets) {
  std::shared_ptr<VXMPagesVM> p = pages.lock();
  if (!p) return;
  if (targets.empty()) return organize_model_log("Organize Pages \u25B8 Duplicate: nothing selected \u2014 ignored");
  p->duplicatePages(targets);
}

void VXMOrganizePagesVM::extract(const std::vector<int64_t>& targets) {
  std::shared_ptr<VXMPagesVM> p = pages.lock();
  if (!p) return;
  if (targets.empty()) return organize_model_log("Organize Pages \u25B8 Extract: nothing selected \u2014 ignored");
  // The document's extract command takes no page list, so the targets are first made the pages
  // model's selection. The grid's own selection does not change here.
  p->setSelectedPageIndexes(targets);
  std::shared_ptr<VXMDocManager> d = p->doc.lock();
  if (!d || !d->pdf_model) return organize_model_log("Pages \u25B8 Extract Pages\u2026: not a PDF document \u2014 ignored");
  d->x_layout_extract_pages();
}

void VXMOrganizePagesVM::deletePages(const std::vector<int64_t>& targets) {
  std::shared_ptr<VXMPagesVM> p = pages.lock();
  if (!p) return;
  if (targets.empty()) return organize_model_log("Organize Pages \u25B8 Delete: nothing selected \u2014 ignored");
  // If the pages model reports failure, selection and focus stay as they were.
  if (!p->deletePages(targets)) return;
  std::shared_ptr<VXMDocManager> d = p->doc.lock();
  const int64_t count = d && d->pdf_model ? d->pdf_model->pageCount() : 0;
  // Also reached when the document or its PDF model is gone: nothing is left to select, so the
  // focus is cleared too.
  if (count <= 0) {
    setSelected({});
    return setFocus(std::nullopt);
  }
  // The targets need not be sorted, hence the search for the lowest. Of 8 pages, deleting 2 and 5
  // leaves 6 and selects page 2; deleting 6 and 7 selects page 5, the new last one.
  const int64_t next = std::min(*std::min_element(targets.begin(), targets.end()), count - 1);
  // The controller emptied the document's selection with the pages: the
  // new one is handed on even where the indexes look the same.
  selected_.clear();
  setSelected({next});
  setFocus(next);
}

void VXMOrganizePagesVM::insertFromFile() {
  std::shared_ptr<VXMPagesVM> p = pages.lock();
  if (!p) return;
  std::shared_ptr<VXMDocManager> d = p->doc.lock();
  if (!d || !d->pdf_model)
    return organize_model_log("Pages \u25B8 Insert Pages from File\u2026: not a PDF document \u2014 ignored");
  d->x_layout_insert_pages_from_file();
  // The insert command's outcome is not looked at; the pages model is refreshed in either case.
  p->refresh();
}

std::string VXMOrganizePagesVM::summaryText() const {
  const int64_t count = pageCount();
  if (count == 0) return "no pages";
  std::string text = count == 1 ? std::string("1 page") : std::to_string(count) + " pages";
  if (!selected_.empty()) text += " \u00B7 " + std::to_string(selected_.size()) + " selected";
  return text;
}
