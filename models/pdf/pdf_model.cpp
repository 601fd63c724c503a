// VXMPdfModel: opening, release, step completion, the history read snapshot
// and the document's bytes.
#include "models/pdf/pdf_model.h"
#include "scene/paint/paint_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <mutex>
#include <stdexcept>

#include "models/pdf/pdf_model_internal.h"
#include "models/pdf/writeback/writeback.h"
#include "pdf/core/doc.h"
#include "pdf/edit/page.h"
#include "pdf/fonts/document_typefaces.h"
#include "pdf/fonts/font_names.h"
#include "pdf/pages/blank.h"
#include "pdf/pages/page_ops.h"
#include "pdf/project/lazy.h"
#include "pdf/project/links.h"
#include "pdf/save/save.h"
#include "pdf/text/width_provider.h"
#include "platform/core/serial_queue.h"
#include "platform/tolvendi/logger.h"
#include "platform/tolvendi/utf8.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/text/text_engine.h"

namespace {

// Compared with the message of a refused open to tell a locked document from an unreadable one, so
// it has to match that text exactly.
constexpr char kNeedsPassword[] = "encrypted-needs-password";

// Lets callers pass a null error pointer when they don't want the reason.
void set_error(VXMPdfModelError* out, VXMPdfModelError e) {
  if (out) *out = std::move(e);
}

}  // namespace

VXMPdfPreparedDocument::VXMPdfPreparedDocument() = default;
// Destroys the owned document, which needs the complete pdfm::Doc type that this file includes.
VXMPdfPreparedDocument::~VXMPdfPreparedDocument() = default;

VXMPdfModel::VXMPdfModel() = default;

// ---- Class operations -----------------------------------------------------------

std::unique_ptr<VXMPdfPreparedDocument> VXMPdfModel::preparePDFData(std::string data, VXMPdfModelError* error,
                                                                     std::string* lockedBytes) {
  // Opens the bytes once with an empty password and keeps the resulting document, so that
  // initWithPreparedDocument can take it over without a second open. Failures, exceptions
  // included, come back as nullptr with `error` set.
  if (data.empty()) {
    set_error(error, vxm_pdf_no_data_error());
    return nullptr;
  }
  try {
    auto doc = std::make_unique<pdfm::Doc>();
    // Shared with the open, which holds them no longer once it refuses them.
    auto bytes = std::make_shared<std::string>(std::move(data));
    const pdfm::OpenResult r = pdfm::Doc::open_deferred(*doc, std::shared_ptr<const std::string>(bytes), "");
    if (!r.ok) {
      const bool locked = r.message == kNeedsPassword;
      set_error(error, locked ? vxm_pdf_needs_password_error(false)
                              : vxm_pdf_unreadable_error("pdfm open (validate): " + r.message));
      // Hands the bytes back so the caller can retry with a password. The document is reset first
      // to drop any reference it still has: if this is then the sole owner the string is moved
      // out, otherwise it is copied. `lockedBytes` is left untouched in the other outcomes.
      if (locked && lockedBytes) {
        doc.reset();
        *lockedBytes = bytes.use_count() == 1 ? std::move(*bytes) : *bytes;
      }
      return nullptr;
    }
    auto prepared = std::make_unique<VXMPdfPreparedDocument>();
    prepared->_document = std::move(doc);
    return prepared;
  } catch (const std::exception& e) {
    set_error(error, vxm_pdf_unreadable_error(std::string("pdfm open (validate) threw: ") + e.what()));
  } catch (...) {
    set_error(error, vxm_pdf_unreadable_error("pdfm open (validate) threw a non-standard exception"));
  }
  return nullptr;
}

bool VXMPdfModel::validatePDFData(std::string data, VXMPdfModelError* error) {
  // Validation is a full preparation whose document is thrown away at once; call preparePDFData
  // instead when the document will be opened afterwards.
  return preparePDFData(std::move(data), error) != nullptr;
}

std::string VXMPdfModel::blankDocumentDataWithPageWidth(double width, double height, int64_t pageCount,
                                                        VXMPdfModelError* error) {
  // The negated comparisons reject NaN along with zero and negative sizes; isfinite adds the
  // infinite ones.
  if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) {
    set_error(error, vxm_pdf_model_error(6, "pdf: a blank document needs a positive, finite page size."));
    return {};
  }
  try {
    std::string bytes = pdfm::blank_document(width, height, pageCount);
    // An empty result is still returned, so an empty string means failure on each path and the
    // reason is in `error`.
    if (bytes.empty()) set_error(error, vxm_pdf_model_error(6, "pdf: the blank document produced no bytes."));
    return bytes;
  } catch (const std::exception& e) {
    set_error(error, vxm_pdf_model_error(6, std::string("pdf: could not build the blank document (") + e.what() + ")."));
  } catch (...) {
    set_error(error, vxm_pdf_model_error(6, "pdf: could not build the blank document."));
  }
  return {};
}

// ---- Factories ----------------------------------------------------------------------

std::shared_ptr<VXMPdfModel> VXMPdfModel::initWithData(std::string data, VXMPdfModelError* error,
                                                       const VXMPdfOpenSettings& settings) {
  return initWithData(std::move(data), std::string(), nullptr, error, settings);
}

std::shared_ptr<VXMPdfModel> VXMPdfModel::initWithData(std::string data, const std::string& password,
                                                       VXMPdfModelError* error, const VXMPdfOpenSettings& settings) {
  return initWithData(std::move(data), password, nullptr, error, settings);
}

std::shared_ptr<VXMPdfModel> VXMPdfModel::initWithPreparedDocument(VXMPdfPreparedDocument& prepared,
                                                                   VXMPdfModelError* error,
                                                                   const VXMPdfOpenSettings& settings) {
  // The empty data is not an error here, because open() checks for bytes just when no prepared
  // document is given. The prepared document is consumed: a second call with the same object
  // fails.
  return initWithData(std::string(), std::string(), &prepared, error, settings);
}

std::shared_ptr<VXMPdfModel> VXMPdfModel::initWithData(std::string data, const std::string& password,
                                                       VXMPdfPreparedDocument* prepared, VXMPdfModelError* error,
                                                       const VXMPdfOpenSettings& settings) {
  std::shared_ptr<VXMPdfModel> model(new VXMPdfModel());
  // On failure the half-opened model is destroyed here, so the destructor has to cope with members
  // that open() never reached, such as a null `_hold`.
  if (!model->open(std::move(data), password, prepared, error, settings)) return nullptr;
  return model;
}

bool VXMPdfModel::open(std::string data, const std::string& password, VXMPdfPreparedDocument* prepared,
                       VXMPdfModelError* error, const VXMPdfOpenSettings& settings) {
  // The width provider is installed once per process, by whichever model opens first, and before
  // any document work below.
  static std::once_flag widths;
  std::call_once(widths, [] {
    pdft::set_width_provider(
        [](const std::string& font, uint32_t scalar) { return pdfi::system_glyph_advance(font, scalar); });
  });
  if (!prepared && data.empty()) {
    set_error(error, vxm_pdf_no_data_error());
    return false;
  }
  try {
    if (prepared) {
      // Ownership moves at once, so `prepared` stays empty even if a later step of this open
      // fails.
      _doc = std::move(prepared->_document);
      if (!_doc) {
        set_error(error, vxm_pdf_unreadable_error("pdfm open: prepared document already consumed"));
        return false;
      }
    } else {
      _doc = std::make_unique<pdfm::Doc>();
      const pdfm::OpenResult r = pdfm::Doc::open_deferred(*_doc, std::move(data), password);
      if (!r.ok) {
        // The flag tells a wrong password from a missing one: it is true when a non-empty password
        // was tried.
        set_error(error, r.message == kNeedsPassword ? vxm_pdf_needs_password_error(!password.empty())
                                                     : vxm_pdf_unreadable_error("pdfm open: " + r.message));
        _doc.reset();
        return false;
      }
    }
    // The hold is shared with the raster providers and can outlive the model. It carries the mutex
    // that guards the document and a plain pointer to it, while `_doc` keeps the ownership.
    _hold = std::make_shared<VXMPdfDocHold>();
    _hold->doc = _doc.get();
    _projectionEpoch = 1;
    _projectionParseQueue = std::make_unique<platform::SerialQueue>("vxm.pdf.projection.parse");
    _thumbHoldingDocLock = false;
    _cache = std::make_shared<VXMPdfRasterCache>();
    _objCache = std::make_shared<VXMPdfObjCache>();
    _cache->attach(_doc->memory_budget);
    _objCache->attach(_doc->memory_budget);
    _token = pdfp::register_page_source(vxmPdfPageRasterProvider(_hold, _cache));
    // The object provider has to be built before registration returns its token, so it gets a
    // shared box that is filled right afterwards. The box is atomic because the provider may read
    // it from another thread, and it reads 0 until the store.
    auto tokenBox = std::make_shared<std::atomic<int>>(0);
    _objToken = pdfp::register_object_source(vxmPdfObjectRasterProvider(_hold, _objCache, tokenBox));
    tokenBox->store(_objToken);
    std::string text;
    {
      // The providers are already registered and may be called from other threads, so the document
      // is projected under the hold's mutex.
      std::lock_guard<std::mutex> lock(_hold->mutex);
      _lazy = pdfp::make_lazy_projection(*_doc, _objToken, int32_t(vxm_residentBudget()), vxm_effectiveLayout(),
                                         vxm_effectiveGridColumns(), _token);
      // Typefaces are registered under the object token, which is what releaseRegistrations uses
      // to find and remove them.
      pdfm::register_document_typefaces(*_doc, _objToken, [](const std::string& family, const gfx::TypefaceRef& tf) {
        svgscene::TextEngine::register_typeface(family, tf);
      });
      // An unset liveText counts as on.
      pdfw::set_live_text(settings.liveText.value_or(true));
      // The first page is materialised before svg() is read, so the first scene already contains
      // it; a document without placements skips this step.
      if (!_lazy->placements().empty()) _lazy->materialise_page(_lazy->placements().front().page_id);
      text = _lazy->svg();
      const std::vector<int32_t> resident = _lazy->resident_pages();
      // Records which pages the text just taken contains, read under the same lock so that the two
      // agree.
      _publishedPages = std::set<int32_t>(resident.begin(), resident.end());
      rebuildBandsLocked();
    }
    // `text` is a copy, so parsing needs no lock. A null scene is thrown as an error to reach the
    // handlers below, which undo the registrations.
    _scene = parseProjectedScene(text);
    if (!_scene) throw std::runtime_error("the projected scene does not parse");
    vxm_attachWriteBack();
    return true;
  } catch (const std::exception& e) {
    releaseRegistrations();
    set_error(error, vxm_pdf_unreadable_error(std::string("pdfm open threw: ") + e.what()));
  } catch (...) {
    releaseRegistrations();
    set_error(error, vxm_pdf_unreadable_error("pdfm open threw a non-standard exception"));
  }
  return false;
}

// Safe to repeat: a token of 0 means not registered, and each is zeroed once released. After a
// failed open this runs in the handler and again in the destructor. Typefaces go before the object
// token they are keyed by is cleared.
void VXMPdfModel::releaseRegistrations() {
  if (_token != 0) {
    pdfp::unregister_page_source(_token);
    _token = 0;
  }
  if (_objToken != 0) {
    pdfm::unregister_document_typefaces(
        _objToken, [](const std::string& prefix) { return svgscene::TextEngine::unregister_typefaces(prefix); });
    pdfp::unregister_object_source(_objToken);
    _objToken = 0;
  }
}

VXMPdfModel::~VXMPdfModel() {
  // The order matters. `_wb` goes while the document still exists, both projection jobs are marked
  // unwanted, and the registrations are removed so that no new lookup finds the providers. The
  // document itself goes last.
  _wb.reset();
  if (_projectionJob) _projectionJob->wantedFlag = false;
  if (_pendingProjection) _pendingProjection->wantedFlag = false;
  releaseRegistrations();
  // Waits for a thread still drawing from the document, then marks the hold
  // released so that a provider copied out of a registry answers nothing.
  if (_hold) {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    _hold->released = true;
    _hold->doc = nullptr;
    // The caches were attached to the document's memory budget and `_lazy` was built from the
    // document, so they let go before `_doc` is destroyed.
    if (_cache) _cache->detach();
    if (_objCache) _objCache->detach();
    _lazy.reset();
    _doc.reset();
  }
  // Covers a model whose open failed before the hold was made; after the block above both are
  // already null.
  _lazy.reset();
  _doc.reset();
}

// ---- Counters and document access ---------------------------------------------------

int64_t VXMPdfModel::contentRevisionForPageId(int pageId) const {
  // Pages without an entry of their own share the default revision.
  auto it = _thumbnailRevisions.find(pageId);
  return it == _thumbnailRevisions.end() ? _thumbnailDefaultRevision : it->second;
}

// Runs the block with the hold's mutex held, or skips it silently when there is no document. The
// mutex is not recursive, so a block that calls a method locking it again, such as
// pageRasterCount, would deadlock.
void VXMPdfModel::vxm_withDocLocked(const std::function<void()>& block) {
  if (!block || !_doc || !_hold) return;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  if (_hold->doc) block();
}

// Same locking rule as vxm_withDocLocked. The reference is meant for use inside the block; keeping
// it would bypass the mutex.
void VXMPdfModel::vxm_withDoc(const std::function<void(pdfm::Doc&)>& block) {
  if (!block || !_doc || !_hold) return;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  if (_hold->doc) block(*_hold->doc);
}

// Translates a 0-based position into the page's id, or -1 when the position is out of range.
int VXMPdfModel::vxm_pageIdForPageIndex(int index) const {
  if (index < 0 || index >= pageCount()) return -1;
  return _bands[size_t(index)].page_id;
}

bool VXMPdfModel::vxm_tryCopyPageIdsInto(std::vector<int32_t>* ids) {
  if (!ids || !_hold) return false;
  // Never waits: if another thread holds the document, it returns false at once and leaves `ids`
  // as it was. On success the old contents are replaced by the ids in band order.
  std::unique_lock<std::mutex> lock(_hold->mutex, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  ids->clear();
  for (const pdfp::PageBand& b : _bands) ids->push_back(b.page_id);
  return true;
}

size_t VXMPdfModel::pageRasterCount() {
  if (!_hold) return 0;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  return size_t(_cache->count);
}

size_t VXMPdfModel::objectRasterCount() {
  if (!_hold) return 0;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  return size_t(_objCache->count);
}

// ---- Step completion ----------------------------------------------------------------

bool VXMPdfModel::vxm_finishStepOK(bool ok, const std::string& error, const std::string& label,
                                   const std::vector<int32_t>& invalidating) {
  // A refused step is just logged. Nothing is invalidated, the history snapshot stays and
  // onModelChanged is not called.
  if (!ok) {
    tolvendi::ALog.log_warn("PDF P3: " + (error.empty() ? std::string("the operation refused") : error) +
                            " \u2014 the document was left unchanged.");
    return false;
  }
  if (_hold) {
    // The touched pages' glyph tables go; the selection and caret are cleared.
    std::lock_guard<std::mutex> lock(_hold->mutex);
    vxm_dropTextStateLocked(invalidating);
  }
  // Must come after the block above has released the mutex, since the snapshot refresh locks it
  // again. The callback runs last, so a listener sees the rebuilt state and the new undo titles.
  vxm_rebuildProxyInvalidating(invalidating);
  vxm_refreshHistoryReadSnapshot();
  if (onModelChanged) onModelChanged(label, false);
  return true;
}

bool VXMPdfModel::vxm_finishPageOp(const pdfm::PageOpResult& result, const std::vector<int32_t>& invalidating) {
  return vxm_finishStepOK(result.ok, result.error, result.undo_label, invalidating);
}

void VXMPdfModel::vxm_finishNoteStep(const std::string& label) {
  // A note step counts the revision itself and, unlike vxm_finishStepOK, neither drops text state
  // nor rebuilds the projection.
  ++_contentRevision;
  vxm_refreshHistoryReadSnapshot();
  if (onModelChanged) onModelChanged(label, false);
}

// ---- History read snapshot ----------------------------------------------------------

std::vector<int32_t> VXMPdfModel::vxm_contentPagesOfStep(int64_t index) {
  // Collects the pages whose content or resources a history step touches. Changes on pages 7, 3
  // and 7 give {3, 7}.
  std::vector<int32_t> pages;
  if (!_doc) return pages;
  const pdfm::History& h = pdfm::Doc::read_history(*_doc);
  if (index < 0 || index >= h.step_count()) return pages;
  for (const pdfm::Change& c : h.steps[size_t(index)].changes) {
    if (c.kind == pdfm::content_replace || c.kind == pdfm::content_beside) {
      pages.push_back(c.content_page);
    } else if (c.kind == pdfm::page_resource) {
      pages.push_back(c.res_page);
    } else if (c.kind != pdfm::show_minted) {
      // Any other kind of change makes the whole answer empty, discarding pages already collected.
      // An empty result therefore does not mean that nothing changed; it also stands for a bad
      // index or a missing document.
      return {};
    }
  }
  // unique removes adjacent duplicates, so the sort has to come first.
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  return pages;
}

// The caller holds the hold's mutex. `_historyReadMutex` is taken second, and just to swap the
// pointer after the snapshot is complete; code that needs both has to keep that order or risk a
// deadlock.
void VXMPdfModel::vxm_publishHistoryReadLocked() {
  if (!_doc) return;
  // Reading the history must not finish a deferred open (the window asks
  // for the undo titles as it opens).
  const pdfm::History& h = pdfm::Doc::read_history(*_doc);
  auto snap = std::make_shared<VXMPdfHistorySnapshot>();
  snap->isDirty = pdfm::Doc::is_dirty(*_doc);
  // The cursor separates steps to undo from steps to redo: at 2 of 3 both are possible, at 0 there
  // is nothing to undo and at 3 nothing to redo.
  snap->canUndo = h.cursor > 0;
  snap->canRedo = h.cursor < h.step_count();
  // A label that is not valid UTF-8 is published as empty.
  const auto text = [](std::string label) { return tolvendi::utf8::valid(label) ? label : std::string(); };
  snap->undoLabel = text(h.undo_label());
  snap->redoLabel = text(h.redo_label());
  std::lock_guard<std::mutex> lock(_historyReadMutex);
  _historyReadSnapshot = std::move(snap);
}

void VXMPdfModel::vxm_refreshHistoryReadSnapshot() {
  if (!_doc || !_hold) return;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  vxm_publishHistoryReadLocked();
}

// Takes just the snapshot mutex, so a reader does not wait for a long operation on the document.
// It returns a copy, or a default snapshot before the first publish.
VXMPdfHistorySnapshot VXMPdfModel::historyReadSnapshot() const {
  std::lock_guard<std::mutex> lock(_historyReadMutex);
  return _historyReadSnapshot ? *_historyReadSnapshot : VXMPdfHistorySnapshot{};
}

// Adds the surrounding quotes itself and appends to `out` without clearing it.
void VXMPdfModel::append_json_string(const std::string& text, std::string& out) {
  out += '"';
  out += svgscene::json_escape(text);
  out += '"';
}
