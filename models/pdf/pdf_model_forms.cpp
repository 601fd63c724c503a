// The document's interactive form through the model: the form read once per
// content revision, the widgets' world rectangles for the hover frame, the
// field under a point or of a name, the form as JSON, the tab order, and the
// fill commands (each one step of the form engine, or a refusal with error
// 958 that leaves the document as it was).
#include <algorithm>
#include <cmath>
#include <mutex>

#include "models/pdf/form_json.h"
#include "models/pdf/pdf_model.h"
#include "models/pdf/pdf_model_internal.h"
#include "pdf/core/doc.h"
#include "pdf/forms/button_fill.h"
#include "pdf/forms/fill.h"
#include "pdf/forms/form.h"
#include "pdf/forms/list_fill.h"
#include "pdf/forms/reset.h"
#include "pdf/forms/tab_order.h"
#include "pdf/forms/text_fill.h"
#include "platform/tolvendi/logger.h"
#include "platform/tolvendi/utf8.h"

namespace {

// Invalid UTF-8 becomes an empty string, so names, values and options that leave this file are
// either valid or blank.
std::string model_forms_utf8(const std::string& s) { return tolvendi::utf8::valid(s) ? s : std::string(); }

// An all-zero rectangle is treated as one that has no place in the world; the callers skip such
// widgets.
bool model_forms_zero(const pdfp::LayoutRect& r) { return r.x == 0 && r.y == 0 && r.width == 0 && r.height == 0; }

// All four edges count as inside, so a point on the border shared by two widgets lies in both and
// the caller's order decides.
bool model_forms_contains(const pdfp::LayoutRect& r, double x, double y) {
  return x >= r.x && x <= r.right() && y >= r.y && y <= r.bottom();
}

// Sets its own domain, "VXMPdf", in place of the struct's default, so code that matches on the
// domain has to treat fill refusals apart from open and save errors.
VXMPdfModelError model_forms_refusal(const std::string& reason) {
  VXMPdfModelError e;
  e.domain = "VXMPdf";
  e.code = 958;
  e.description = model_forms_utf8(reason);
  return e;
}

// The field dictionary's /TU as UTF-8; "" when absent or unreadable.
std::string model_forms_tooltip(pdfm::Doc& doc, const pdfform::Field& field) {
  // In QPDF, object number 0 marks a direct object, which cannot be fetched by number.
  if (field.objgen.getObj() == 0) return {};
  try {
    // The dictionary is resolved through the document's overrides, not taken from QPDF alone. QPDF
    // may throw on damaged objects; the catch below turns that into no tooltip, so one bad field
    // does not fail the query.
    QPDFObjectHandle dict = pdfform::effective_dict(doc.overrides, doc.qpdf->getObject(field.objgen));
    if (!dict.isDictionary()) return {};
    QPDFObjectHandle tu = dict.getKey("/TU");
    if (!tu.isString()) return {};
    return model_forms_utf8(tu.getUTF8Value());
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

// ---- Queries ----------------------------------------------------------------------------

std::shared_ptr<const pdfform::Form> VXMPdfModel::vxm_formsLocked() {
  // Callers hold the document lock, which also guards the cache fields. The form is reused as long
  // as _contentRevision matches, so any edit that alters form data must change that revision or
  // stale fields will be served. The returned pointer shares ownership, so a form already handed
  // out survives when the cache is replaced.
  if (!_doc) return nullptr;
  if (_formsCache && _formsCacheRevision == _contentRevision) return _formsCache;
  _formsCache = std::make_shared<const pdfform::Form>(pdfform::read(*_doc));
  _formsCacheRevision = _contentRevision;
  return _formsCache;
}

// Serves the hover path from a snapshot guarded by its own small mutex, so a cache hit does not
// wait for the document lock. On a miss the rectangles are built under the document lock and then
// stored. The two locks are taken one after the other and not nested, which rules out a lock-order
// deadlock between them.
std::shared_ptr<const std::vector<VXMPdfWidgetRect>> VXMPdfModel::vxm_widgetRectsSnapshot() {
  if (!_doc || !_hold) return nullptr;
  // Read before the rectangles are built. If the content changes meanwhile, the snapshot is stored
  // under the old revision, fails the next comparison and is built again.
  const int64_t revision = _contentRevision;
  // Packs the layout and the column count into one key: layout 2 with 3 columns gives 200003. Keys
  // stay distinct while the column count is below 100000.
  const int32_t layout = int32_t(vxm_effectiveLayout() * 100000 + _gridColumns);
  {
    std::lock_guard<std::mutex> lock(_widgetSnapMutex);
    if (_widgetSnap && _widgetSnapRevision == revision && _widgetSnapLayout == layout) return _widgetSnap;
  }
  auto rects = std::make_shared<std::vector<VXMPdfWidgetRect>>();
  {
    std::lock_guard<std::mutex> doc(_hold->mutex);
    std::shared_ptr<const pdfform::Form> form = vxm_formsLocked();
    if (form && form->has_fields) {
      for (const pdfform::Field& f : form->fields)
        for (const pdfform::Widget& w : f.widgets) {
          if (w.hidden || !w.has_rect) continue;
          pdfp::LayoutRect world;
          if (!vxm_pageRectToWorldLocked(w.page_row, {w.rect[0], w.rect[1], w.rect[2], w.rect[3]}, &world, nullptr,
                                         nullptr) ||
              model_forms_zero(world))
            continue;
          // Corners are stored, not a size; formFieldRectInWorldAtWorldX compares against them
          // directly and converts back to width and height for its answer.
          rects->push_back({world.x, world.y, world.right(), world.bottom()});
        }
    }
  }
  std::lock_guard<std::mutex> lock(_widgetSnapMutex);
  _widgetSnap = rects;
  _widgetSnapRevision = revision;
  _widgetSnapLayout = layout;
  return _widgetSnap;
}

// Needs no document lock of its own once a snapshot exists. The loop runs to the end, so the last
// matching widget wins, as in formFieldAtWorldX. With no match a default-constructed rectangle is
// returned.
pdfp::LayoutRect VXMPdfModel::formFieldRectInWorldAtWorldX(double x, double y) {
  std::shared_ptr<const std::vector<VXMPdfWidgetRect>> snapshot = vxm_widgetRectsSnapshot();
  pdfp::LayoutRect answer;
  if (!snapshot) return answer;
  for (const VXMPdfWidgetRect& r : *snapshot)
    if (x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1) answer = {r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
  return answer;
}

// Flattens a field into plain values that stay usable after the lock is released and the form is
// replaced. Page and on-state come from the first widget, whatever `widgetIndex` says, and fall
// back to 0 and an empty string for a field without widgets.
VXMPdfFormField VXMPdfModel::vxm_formFieldDict(const pdfform::Field& f, const pdfp::LayoutRect& rectWorld,
                                               int64_t widgetIndex) {
  VXMPdfFormField d;
  d.name = model_forms_utf8(f.name);
  d.kind = pdfform::kind_name(static_cast<int32_t>(f.kind));
  d.value = model_forms_utf8(f.value);
  d.fillable = f.fillable;
  d.refuse = f.refusal;
  d.rect = rectWorld;
  d.page = f.widgets.empty() ? 0 : f.widgets.front().page;
  d.multiline = f.multiline;
  d.comb = f.comb;
  d.quadding = f.q;
  d.maxLen = f.max_len;
  d.onState = f.widgets.empty() ? std::string() : f.widgets.front().on_state;
  // True just for checkboxes whose value equals the on-state: value "Yes" with on-state "Yes" is
  // checked, "Off" is not. The test for an empty on-state stops an empty value from matching it.
  // Radio fields report false here.
  d.checked = f.kind == pdfform::FieldKind::checkbox && !d.onState.empty() && f.value == d.onState;
  d.widgetIndex = widgetIndex;
  if (_doc) d.tooltip = model_forms_tooltip(*_doc, f);
  for (const std::string& o : f.options) d.options.push_back(model_forms_utf8(o));
  for (const std::string& o : f.option_values) d.optionValues.push_back(model_forms_utf8(o));
  d.selected.assign(f.selected.begin(), f.selected.end());
  d.editable = f.editable;
  return d;
}

// Finds the page through the band under the point, then tests the visible widgets of that page
// alone. The lock is held through the conversion at the end, because the tooltip is read from the
// document.
std::optional<VXMPdfFormField> VXMPdfModel::formFieldAtWorldX(double x, double y) {
  if (!_doc || !_hold) return std::nullopt;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  const int32_t band = pdfp::band_at(_bands, x, y);
  if (band < 0 || _bands[size_t(band)].page_id < 0) return std::nullopt;
  const int32_t pageId = _bands[size_t(band)].page_id;
  std::shared_ptr<const pdfform::Form> form = vxm_formsLocked();
  if (!form || !form->has_fields) return std::nullopt;
  const pdfform::Field* hit = nullptr;
  pdfp::LayoutRect hitRect;
  int64_t hitWidget = 0;
  for (const pdfform::Field& f : form->fields)
    for (size_t i = 0; i < f.widgets.size(); ++i) {
      const pdfform::Widget& w = f.widgets[i];
      if (w.hidden || !w.has_rect || w.page_row != pageId) continue;
      pdfp::LayoutRect world;
      if (!vxm_pageRectToWorldLocked(pageId, {w.rect[0], w.rect[1], w.rect[2], w.rect[3]}, &world, nullptr,
                                     nullptr) ||
          model_forms_zero(world) || !model_forms_contains(world, x, y))
        continue;
      // Later matches overwrite earlier ones, so the last widget in form order wins. `hit` points
      // into the form, which the local shared pointer keeps alive until the result is built.
      hit = &f, hitRect = world, hitWidget = int64_t(i);
    }
  if (!hit) return std::nullopt;
  return vxm_formFieldDict(*hit, hitRect, hitWidget);
}

// Returns the field even when none of its widgets can be placed; the rectangle then keeps its
// default value. Otherwise it is that of the first visible widget with a place in the layout,
// while the widget index is reported as 0 in either case.
std::optional<VXMPdfFormField> VXMPdfModel::formFieldNamed(const std::string& name) {
  if (!_doc || !_hold || name.empty()) return std::nullopt;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  std::shared_ptr<const pdfform::Form> form = vxm_formsLocked();
  const pdfform::Field* f = form ? pdfform::find_field(*form, name) : nullptr;
  if (!f) return std::nullopt;
  pdfp::LayoutRect rect;
  for (const pdfform::Widget& w : f->widgets) {
    if (w.hidden || !w.has_rect) continue;
    pdfp::LayoutRect world;
    if (vxm_pageRectToWorldLocked(w.page_row, {w.rect[0], w.rect[1], w.rect[2], w.rect[3]}, &world, nullptr,
                                  nullptr) &&
        !model_forms_zero(world)) {
      rect = world;
      break;
    }
  }
  return vxm_formFieldDict(*f, rect, 0);
}

std::optional<std::string> VXMPdfModel::formFieldsJSON() {
  if (!_doc || !_hold) return std::nullopt;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  std::shared_ptr<const pdfform::Form> form = vxm_formsLocked();
  if (!form) return std::nullopt;
  return vxm_pdfforms::form_fields_json(*form);
}

// Collects the pages a fill of this field has to refresh. A widget whose /P is row 2 and which
// rows 2 and 5 list gives {2, 2, 5}, reduced to {2, 5}. The sort has to come first, since
// std::unique removes adjacent duplicates only.
std::vector<int32_t> VXMPdfModel::vxm_formFieldPagesLocked(const std::string& name) {
  std::vector<int32_t> pages;
  std::shared_ptr<const pdfform::Form> form = vxm_formsLocked();
  const pdfform::Field* f = form ? pdfform::find_field(*form, name) : nullptr;
  if (!f) return pages;
  // The page its /P names and the pages that list it, which draw it.
  for (const pdfform::Widget& w : f->widgets) {
    if (w.page_row >= 0) pages.push_back(w.page_row);
    pages.insert(pages.end(), w.listed_rows.begin(), w.listed_rows.end());
  }
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  return pages;
}

std::vector<std::string> VXMPdfModel::formTabOrderForPageIndex(int64_t pageIndex) {
  std::vector<std::string> names;
  // The upper bound leaves room for the + 1 below, as tab_order takes a one-based page: index
  // 2147483646 becomes 2147483647, the largest int32_t.
  if (!_doc || !_hold || pageIndex < 0 || pageIndex >= int64_t(INT32_MAX)) return names;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  std::shared_ptr<const pdfform::Form> form = vxm_formsLocked();
  if (!form || !form->has_fields) return names;
  for (std::string& n : pdfform::tab_order(*form, *_doc, int32_t(pageIndex + 1)))
    names.push_back(model_forms_utf8(n));
  return names;
}

// ---- Filling ----------------------------------------------------------------------------

bool VXMPdfModel::vxm_finishFormFill(const pdfform::FillResult& result, const std::vector<int32_t>& pages,
                                     VXMPdfModelError* error) {
  // Characters the font cannot show do not fail the fill: they are logged and the step is still
  // recorded. A refusal fills `error`, if given, and records no step.
  if (result.ok) {
    if (result.dropped > 0)
      tolvendi::ALog.generic_log("PDF CO-958: " + std::to_string(result.dropped) +
                                     " character(s) of the value are not in the /DA font's encoding \u2014 written to "
                                     "/V, absent from the appearance.",
                                 tolvendi::tlog_level::base);
    return vxm_finishStepOK(true, std::string(), result.label, pages);
  }
  if (error) *error = model_forms_refusal(result.refusal);
  tolvendi::ALog.log_warn("PDF CO-958: " + result.refusal + " \u2014 the document was left unchanged.");
  return false;
}

// Common path of most fill commands: collect the field's pages, run `fill` under the document
// lock, then record the step after releasing it. `fill` must not lock the hold's mutex again, as
// std::mutex is not recursive. With `unchangedIsDone`, a fill that altered nothing returns true
// without adding a step. A missing document or an empty name returns false and leaves `error`
// untouched.
bool VXMPdfModel::vxm_fillForm(const std::string& name, VXMPdfModelError* error, bool unchangedIsDone,
                               const std::function<pdfform::FillResult(pdfm::Doc&)>& fill) {
  if (!_doc || !_hold || name.empty()) return false;
  pdfform::FillResult result;
  std::vector<int32_t> pages;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    pages = vxm_formFieldPagesLocked(name);
    result = fill(*_doc);
  }
  if (unchangedIsDone && result.ok && result.unchanged) return true;
  return vxm_finishFormFill(result, pages, error);
}

// A missing value is treated as an empty text. Since unchangedIsDone is false, a successful call
// goes on to the finishing step even if the engine reports no change.
bool VXMPdfModel::setFormTextValue(const std::optional<std::string>& value, const std::string& name,
                                   VXMPdfModelError* error) {
  return vxm_fillForm(name, error, false,
                          [&](pdfm::Doc& doc) { return pdfform::set_text(doc, name, value.value_or("")); });
}

bool VXMPdfModel::toggleFormCheckboxForField(const std::string& name, VXMPdfModelError* error) {
  return vxm_fillForm(name, error, false,
                          [&](pdfm::Doc& doc) { return pdfform::toggle_checkbox(doc, name); });
}

bool VXMPdfModel::chooseFormRadioForField(const std::string& name, int64_t widgetIndex, VXMPdfModelError* error) {
  // Values outside 32 bits become -1 instead of wrapping onto a real button: 4294967297 would
  // otherwise turn into 1.
  const int32_t index = widgetIndex < INT32_MIN || widgetIndex > INT32_MAX ? -1 : int32_t(widgetIndex);
  return vxm_fillForm(name, error, true,
                          [&](pdfm::Doc& doc) { return pdfform::set_radio(doc, name, index); });
}

// Turns a click in a list box into a new selection. It does not use vxm_fillForm because the
// selection depends on the form and the clicked row, and both have to be read under the same lock
// as the edit.
bool VXMPdfModel::selectFormListOptionForField(const std::string& name, double x, double y, bool extend,
                                               VXMPdfModelError* error) {
  if (!_doc || !_hold || name.empty()) return false;
  pdfform::FillResult result;
  std::vector<int32_t> pages;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    pages = vxm_formFieldPagesLocked(name);
    std::shared_ptr<const pdfform::Form> form = vxm_formsLocked();
    const pdfform::Field* f = form ? pdfform::find_field(*form, name) : nullptr;
    if (!f) return false;
    int32_t pageId = -1;
    double px = 0, py = 0;
    if (!vxm_worldToPageLocked(x, y, &pageId, &px, &py)) return false;
    if (f->widgets.empty()) return false;
    const pdfform::Widget* widget = nullptr;
    for (const pdfform::Widget& w : f->widgets)
      if (w.page_row == pageId && w.has_rect && px >= w.rect[0] && px <= w.rect[2] && py >= w.rect[1] &&
          py <= w.rect[3])
        widget = &w;
    // A point outside the field's rectangles on that page falls back to the first widget, so there
    // is a widget to ask for the row.
    if (!widget) widget = &f->widgets.front();
    const int32_t option = pdfform::list_row_at(*f, *widget, py);
    // A click on no row counts as handled: the selection stays and no step is added.
    if (option < 0) return true;
    std::vector<int32_t> selection;
    // Extending toggles the clicked row: with {1, 3} selected, clicking 3 leaves {1}, and clicking
    // 2 gives {1, 3, 2} in click order. Without extend, or in a single-select list, the clicked
    // row replaces the selection.
    if (extend && f->multi_select) {
      selection = f->selected;
      auto at = std::find(selection.begin(), selection.end(), option);
      if (at != selection.end()) {
        selection.erase(at);
      } else {
        selection.push_back(option);
      }
    } else {
      selection = {option};
    }
    result = pdfform::select_list(*_doc, name, std::move(selection));
  }
  if (result.ok && result.unchanged) return true;
  return vxm_finishFormFill(result, pages, error);
}

// Choosing the value the engine reports as unchanged succeeds without adding a step.
bool VXMPdfModel::chooseFormComboValueForField(const std::string& name, const std::string& value,
                                               VXMPdfModelError* error) {
  return vxm_fillForm(name, error, true, [&](pdfm::Doc& doc) { return pdfform::choose_combo(doc, name, value); });
}

bool VXMPdfModel::selectFormListOptionsForField(const std::string& name, const std::vector<int64_t>& options,
                                                VXMPdfModelError* error) {
  std::vector<int32_t> selection;
  // An option that does not fit 32 bits is passed as -1 and stays in the list, so the engine sees
  // that something was out of range rather than a silently shorter selection.
  for (int64_t o : options) selection.push_back(o < INT32_MIN || o > INT32_MAX ? -1 : int32_t(o));
  // The lambda moves `selection` away, which works because vxm_fillForm calls it at most once.
  return vxm_fillForm(name, error, true,
                      [&](pdfm::Doc& doc) { return pdfform::select_list(doc, name, std::move(selection)); });
}

// A push can reset many fields, so the pages to refresh come from the result and not from the
// named button's own widgets.
bool VXMPdfModel::pushFormButtonForField(const std::string& name, VXMPdfModelError* error) {
  if (!_doc || !_hold || name.empty()) return false;
  pdfform::FillResult result;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    result = pdfform::push_button(*_doc, name);
  }
  // Nothing was changed, so no step is recorded; fields that were passed over are still logged.
  if (result.ok && result.unchanged) {
    if (result.skipped_count > 0)
      tolvendi::ALog.generic_log("PDF CO-1590: Reset Form left " + std::to_string(result.skipped_count) +
                                     " field(s) untouched (combo/signature \u2014 out of scope, declared).",
                                 tolvendi::tlog_level::base);
    return true;
  }
  if (result.ok && result.skipped_count > 0)
    tolvendi::ALog.generic_log("PDF CO-1590: Reset Form reset " + std::to_string(result.reset_count) +
                                   " field(s), skipped " + std::to_string(result.skipped_count) +
                                   " (combo/signature \u2014 out of scope, declared).",
                               tolvendi::tlog_level::base);
  return vxm_finishFormFill(result, result.pages, error);
}
