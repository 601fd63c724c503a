// The write-back's attachment, undo and redo of the PDF history, and what a
// content step invalidates.
#include <algorithm>
#include <exception>
#include <memory>

#include "models/pdf/pdf_model.h"
#include "models/pdf/pdf_model_internal.h"
#include "models/pdf/writeback/writeback.h"
#include "pdf/core/doc.h"
#include "pdf/core/history.h"
#include "pdf/project/lazy.h"
#include "platform/tolvendi/logger.h"
#include "scene/core/scene.h"

namespace {

// Matched word for word against a step's label, so a label reworded where the step is made no
// longer counts as a structure step and takes the full rebuild in vxm_stepHistory.
const char* const kStructureLabels[] = {"Set Alternative Text", "Remove Alternative Text", "Set Actual Text",
                                        "Remove Actual Text",   "Set Document Language",   "Remove Document Language",
                                        "Show Document Title",  "Show File Name"};

// The step undo (direction 1) or redo (0) would move; null when none.
const pdfm::Step* next_step(pdfm::Doc& doc, int direction) {
  // The cursor counts the applied steps: with 3 steps and the cursor at 2, undo would move
  // steps[1] and redo steps[2]. At cursor 0 undo gives index -1, and at cursor 3 redo gives 3;
  // both answer null. The pointer refers into the history's own list, so it is read under the
  // document lock and before the step moves.
  const pdfm::History& h = pdfm::Doc::history(doc);
  const int64_t index = direction == 1 ? int64_t(h.cursor) - 1 : int64_t(h.cursor);
  if (index < 0 || index >= h.step_count()) return nullptr;
  return &h.steps[size_t(index)];
}

// A missing step or one without changes answers false, so it never qualifies for one of the narrow
// refreshes.
bool every_change_is(const pdfm::Step* step, pdfm::ChangeKind kind) {
  if (!step || step->changes.empty()) return false;
  for (const pdfm::Change& c : step->changes)
    if (c.kind != kind) return false;
  return true;
}

}  // namespace

// Needs the document, the scene and the lock holder; without one of them no write-back is
// attached. The write-back gets plain pointers to all three, so they must outlive it.
void VXMPdfModel::vxm_attachWriteBack() {
  if (!_doc || !_scene || !_hold) return;
  auto wb = std::make_unique<pdfp::ProxyWriteBack>(_doc.get(), _scene.get(), _objToken, &_hold->mutex);
  wb->layout_mode = vxm_effectiveLayout();
  wb->grid_columns = int32_t(vxm_effectiveGridColumns());
  wb->page_token = _token;
  // The model owns the write-back and the write-back owns these callbacks. A shared pointer
  // captured here would close a cycle and keep the model alive for good, so each callback locks a
  // weak one and does nothing, or answers an empty set, once the model is gone.
  std::weak_ptr<VXMPdfModel> weak = weak_from_this();
  wb->published_pages = [weak] {
    auto self = weak.lock();
    return self ? self->_publishedPages : std::set<int32_t>{};
  };
  // A refused step skips the invalidation but still reaches the listener, with its label and the
  // refusal flag.
  wb->step_finished = [weak](const std::string& label, bool refused) {
    auto self = weak.lock();
    if (!self) return;
    if (!refused) self->vxm_invalidateAfterContentStep();
    if (self->onModelChanged) self->onModelChanged(label, refused);
  };
  wb->selection_restored = [weak](const std::vector<std::string>& oids) {
    auto self = weak.lock();
    if (self && self->onSelectionRestored) self->onSelectionRestored(oids);
  };
  _wb = std::move(wb);
}

std::string VXMPdfModel::writeBackStats() const { return _wb ? _wb->stats_line() : std::string(); }

// ---- Undo and redo -------------------------------------------------------------------------

bool VXMPdfModel::vxm_nextStepIsContentOnly(int direction) {
  return _doc && every_change_is(next_step(*_doc, direction), pdfm::content_replace);
}

bool VXMPdfModel::vxm_nextStepIsOutlineOnly(int direction) {
  return _doc && every_change_is(next_step(*_doc, direction), pdfm::outline_snapshot);
}

bool VXMPdfModel::vxm_nextStepIsStructTreeOnly(int direction) {
  // Being made of object overrides alone is not enough, since other edits may record the same kind
  // of change; the label decides.
  if (!_doc) return false;
  const pdfm::Step* step = next_step(*_doc, direction);
  if (!every_change_is(step, pdfm::object_override)) return false;
  return std::find(std::begin(kStructureLabels), std::end(kStructureLabels), step->label) !=
         std::end(kStructureLabels);
}

// Lists each page once, in the order the changes first name it, and skips negative pages. Changes
// of other kinds leave the page at -1, so a step without annotation changes gives an empty list.
std::vector<int32_t> VXMPdfModel::vxm_annotPagesOfNextStep(int direction) {
  std::vector<int32_t> pages;
  const pdfm::Step* step = _doc ? next_step(*_doc, direction) : nullptr;
  if (!step) return pages;
  for (const pdfm::Change& c : step->changes) {
    int32_t page = -1;
    if (c.kind == pdfm::page_annotation) page = c.annot_page;
    if (c.kind == pdfm::remove_page_annotation) page = c.unlist_page;
    if (page >= 0 && std::find(pages.begin(), pages.end(), page) == pages.end()) pages.push_back(page);
  }
  return pages;
}

// Sorts the next step into a class, moves the history, then refreshes only what that class can
// have touched. Answers false, with nothing refreshed or announced, when the history did not move.
bool VXMPdfModel::vxm_stepHistory(int direction) {
  if (!_doc || !_hold) return false;
  bool contentOnly = false, outlineOnly = false, structOnly = false, moved = false;
  std::vector<int32_t> contentPages, annotPages;
  std::string label;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    // All the questions about the step come before undo or redo: moving the cursor would make
    // next_step look at a different step.
    contentOnly = vxm_nextStepIsContentOnly(direction);
    pdfm::History& h = pdfm::Doc::history(*_doc);
    // The same index next_step uses: cursor - 1 for undo, cursor for redo.
    if (h.cursor - direction >= 0) contentPages = vxm_contentPagesOfStep(h.cursor - direction);
    outlineOnly = vxm_nextStepIsOutlineOnly(direction);
    structOnly = vxm_nextStepIsStructTreeOnly(direction);
    annotPages = vxm_annotPagesOfNextStep(direction);
    try {
      moved = direction == 1 ? h.undo(*_doc, &label) : h.redo(*_doc, &label);
    } catch (const std::exception& e) {
      tolvendi::ALog.log_error(std::string("[pdf] undo/redo failed: ") + e.what());
      moved = false;
    }
  }
  if (!moved) return false;
  // From here on the lock is free. The branches below take it themselves, and the mutex is not
  // recursive, so holding it across them would deadlock.
  if (outlineOnly || structOnly) {
    if (outlineOnly) {
      // Outline and structure steps only raise a revision number; rasters, projection and
      // write-back stay as they are.
      ++_outlineRevision;
    } else {
      ++_structTreeRevision;
    }
  } else if (contentOnly && _wb) {
    try {
      // An empty list means the pages are not known, so every page is reconciled.
      if (contentPages.empty()) {
        _wb->reconcile_all();
      } else {
        _wb->reconcile_pages(std::set<int32_t>(contentPages.begin(), contentPages.end()));
      }
    } catch (const std::exception& e) {
      // The history has already moved, so a failed reconciliation is logged and the invalidation
      // below still runs; otherwise the old page content would stay in the caches.
      tolvendi::ALog.log_error(std::string("[pdf] reconciliation after undo/redo failed: ") + e.what());
    }
    vxm_invalidateAfterContentStepOnPages(contentPages, true);
  } else {
    // No annotation page to narrow the work to: the caches are emptied as a whole before the
    // rebuild.
    if (annotPages.empty()) {
      std::lock_guard<std::mutex> lock(_hold->mutex);
      _objCache->clear();
      _cache->clear();
      vxm_dropSeparationCacheLocked();
    }
    vxm_rebuildProxyInvalidating(annotPages);
  }
  // Comes before the callback, so a listener that reads the history snapshot sees the state after
  // the step.
  vxm_refreshHistoryReadSnapshot();
  if (onModelChanged) onModelChanged(label, false);
  return true;
}

// ---- After a content step ------------------------------------------------------------------

void VXMPdfModel::vxm_reconcileCurrentContentPages() {
  if (!_wb || !_hold) return;
  std::vector<int32_t> pages;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    const pdfm::History& h = pdfm::Doc::history(*_doc);
    // The step at cursor - 1 is the one applied last; at cursor 0 there is none, and the empty
    // list leads to reconciling everything.
    if (h.cursor >= 1) pages = vxm_contentPagesOfStep(h.cursor - 1);
  }
  if (pages.empty()) {
    _wb->reconcile_all();
  } else {
    _wb->reconcile_pages(std::set<int32_t>(pages.begin(), pages.end()));
  }
}

// Called once a step is in the history, so the cursor already stands past it and the step is at
// cursor - 1. With the cursor at 0 the list stays empty and contentOnly false, which drops the
// most.
void VXMPdfModel::vxm_invalidateAfterContentStep() {
  if (!_doc || !_hold) return;
  std::vector<int32_t> pages;
  bool contentOnly = false;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    const pdfm::History& h = pdfm::Doc::history(*_doc);
    if (h.cursor >= 1) {
      pages = vxm_contentPagesOfStep(h.cursor - 1);
      contentOnly = h.cursor <= h.step_count() &&
                    every_change_is(&h.steps[size_t(h.cursor - 1)], pdfm::content_replace);
    }
  }
  vxm_invalidateAfterContentStepOnPages(pages, contentOnly);
}

// An empty page list stands for the whole document. Takes the document lock itself, so the caller
// must not hold it.
void VXMPdfModel::vxm_invalidateAfterContentStepOnPages(const std::vector<int32_t>& pages, bool fontsKept) {
  if (!_doc || !_hold) return;
  // A true answer rules out both refreshing the projection in place and adopting from the old one
  // below.
  const bool ahead = vxm_cancelPageProjection();
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    if (pages.empty()) {
      // One ahead of the counter, which is raised only at the end: at revision 7 the thumbnails
      // are marked 8, and the counter then becomes 8. The per-page entries are cleared so that the
      // new default holds for every page.
      _thumbnailDefaultRevision = _contentRevision + 1;
      _thumbnailRevisions.clear();
      _objCache->clear();
      _cache->clear();
      vxm_dropSeparationCacheLocked();
    } else {
      for (int32_t p : pages) {
        _thumbnailRevisions[p] = _contentRevision + 1;
        dropPageRastersLocked(p);
      }
    }
    if (_lazy) {
      const std::vector<int32_t> published(_publishedPages.begin(), _publishedPages.end());
      // Pages that kept their places: only the touched ones are projected
      // again (a new projection would lay out and write every page).
      if (!ahead && !pages.empty() &&
          _lazy->refresh_pages(std::set<int32_t>(pages.begin(), pages.end()), int32_t(vxm_residentBudget()),
                               vxm_effectiveLayout(), vxm_effectiveGridColumns())) {
        const std::vector<int32_t> resident = _lazy->resident_pages();
        // The refresh works within a resident budget and may leave published pages out; those are
        // brought back here. std::includes compares sorted ranges, so the resident list has to be
        // in ascending order like the set.
        if (!std::includes(resident.begin(), resident.end(), _publishedPages.begin(), _publishedPages.end()))
          _lazy->materialise_pages(published);
      } else {
        // The old projection is kept in a local until the block ends, because adopt still reads
        // from it after the new one has taken its place.
        std::unique_ptr<pdfp::LazyProjection> old = std::move(_lazy);
        _lazy = pdfp::make_lazy_projection(*_doc, _objToken, int32_t(vxm_residentBudget()), vxm_effectiveLayout(),
                                           vxm_effectiveGridColumns(), _token);
        if (!ahead && !pages.empty()) _lazy->adopt(*old, std::set<int32_t>(pages.begin(), pages.end()));
        _lazy->materialise_pages(published);
      }
    }
    // A step that replaced only page content changed no font (the history
    // drops the cache itself when a font resource changes); any other step
    // may have overridden a font's dictionary.
    if (!fontsKept) pdfm::Doc::reset_document_cache(*_doc);
    // The pages' glyph tables name operators of the old content.
    vxm_dropTextStateLocked(pages);
  }
  ++_contentRevision;
  vxm_refreshHistoryReadSnapshot();
}
