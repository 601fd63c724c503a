/*
 * Turns page, layout and thumbnail requests into calls on a weakly held PDF model and tells the
 * controller's pages sidebar what changed. Page commands run on the main thread and, when they
 * succeed, find the current page again and push a whole layout; plain navigation pushes one only
 * when moving the sidebar's marker is not enough. Thumbnails go from the main thread to one serial
 * queue and back, with the model held all the way. The current position, the page identity and the
 * last pushed key are shared by these paths without a lock, so they must stay on the main thread.
 */
#include "engines/pdf/pdf_engine.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <limits>
#include <system_error>

#include "engines/core/pdf_layout_port.h"
#include "engines/values/layout_snapshot.h"
#include "platform/core/main_queue.h"
#include "platform/core/serial_queue.h"
#include "platform/tolvendi/logger.h"

namespace {

// Every PDF engine's thumbnails, one at a time; never released. Before the
// process exits, renders still queued are skipped and the running one is
// waited for: a render reads the PDF library's statics, which exit destroys.
struct PdfThumbnailQueue {
  platform::SerialQueue queue{"com.quirnelpro.pdf.page-thumbnails"};
  // Atomic because the exit hook sets it while queued tasks read it on the queue's own thread.
  std::atomic<bool> closing{false};
};

PdfThumbnailQueue& thumbnail_queue() {
  // The local static is initialised once even when threads race here, so one queue is made and one
  // exit hook registered.
  static PdfThumbnailQueue* q = [] {
    auto* made = new PdfThumbnailQueue;
    platform::register_finish_before_exit([made] {
      // Set before the wait: the tasks still queued then return at once, where the other order
      // would render the whole backlog before the process could end.
      made->closing = true;
      made->queue.wait_idle();
    });
    return made;
  }();
  return *q;
}

// Runs `render` on the thumbnail queue with the model held, then completes
// on the main queue (the completion runs even when the engine is gone). The
// hold goes back to the main queue with the picture: were it the model's
// last, the model would otherwise be torn down on the thumbnail thread,
// perhaps while the process ends on the main thread.
template <class T>
void thumbnail_request(std::shared_ptr<VXMPdfEngineCalls> model, VXMCompletion<T> done,
                       std::function<T(VXMPdfEngineCalls&)> render) {
  PdfThumbnailQueue& q = thumbnail_queue();
  q.queue.async([&q, model = std::move(model), done = std::move(done), render = std::move(render)]() mutable {
    // Past finish_before_exit the main thread waits for this task, so the
    // model may be let go here.
    if (q.closing) return;
    T value = render(*model);
    platform::MainQueue::shared().post(
        [done = std::move(done), value = std::move(value), model = std::move(model)]() mutable {
          // Let go of before the completion runs, so this request no longer keeps the model alive
          // while the caller's code acts on the result.
          model.reset();
          if (done) done(VXMResult<T>(std::move(value)));
        });
  });
}

// The controller's side of the pages sidebar; null when it has none.
VXMPdfLayoutPort* layout_port(const std::shared_ptr<VXMDocManagerProtocol>& controller) {
  // A cast of a null pointer gives null, so a controller that is gone and one without this
  // interface look the same to callers. The result is a plain pointer and holds nothing: the
  // caller must keep its shared pointer for as long as it uses the port.
  return dynamic_cast<VXMPdfLayoutPort*>(controller.get());
}

// Page positions as the model takes them; none when one does not fit.
std::optional<std::vector<int32_t>> page_positions(const std::vector<int64_t>& indexes) {
  std::vector<int32_t> out;
  out.reserve(indexes.size());
  for (int64_t i : indexes) {
    // One position out of range refuses the whole list. A plain cast would turn 4294967296 into 0
    // and act on the first page instead. Negative positions that fit are passed on for the model
    // to judge.
    if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) return std::nullopt;
    out.push_back(int32_t(i));
  }
  return out;
}

}  // namespace

std::shared_ptr<VXMPdfEngine> VXMPdfEngine::create(std::weak_ptr<VXMPdfEngineCalls> model,
                                                   std::weak_ptr<VXMDocManagerProtocol> controller,
                                                   std::weak_ptr<HexErrorProtocol> errors) {
  // The constructor is protected, out of reach of std::make_shared, hence the plain new.
  std::shared_ptr<VXMPdfEngine> engine(new VXMPdfEngine());
  engine->model = std::move(model);
  engine->gui_delegatex_store = std::move(controller);
  engine->error_delegatex_store = std::move(errors);
  return engine;
}

// ---- Tools and properties ----------------------------------------------------------------

bool VXMPdfEngine::supportsTool(vxm_tool tool) const {
  // A different question from isToolAvailable: tool_text, for one, is available there but falls to
  // the default here.
  switch (tool) {
    case vxm_tool::tool_fhpath:
    case vxm_tool::tool_spray:
    case vxm_tool::tool_rect:
    case vxm_tool::tool_pdf_highlight:
    case vxm_tool::tool_pdf_strikeout:
    case vxm_tool::tool_pdf_underline:
    case vxm_tool::tool_pdf_eraser:
    case vxm_tool::tool_pdf_object:
      return true;
    default:
      return false;
  }
}

bool VXMPdfEngine::isToolAvailable(vxm_tool tool) const {
  const int ordinal = vxm_tool_ordinal(tool);
  // Depends on the order of the enum: whatever stands from tool_pdf_pencil up to the tool count is
  // available, so a tool added in that range is accepted without a change here.
  if (ordinal >= vxm_tool_ordinal(vxm_tool::tool_pdf_pencil) && ordinal < kVXMToolCount) return true;
  return tool == vxm_tool::tool_text || tool == vxm_tool::tool_zoom || tool == vxm_tool::tool_selection ||
         tool == vxm_tool::tool_hand;
}

std::optional<std::vector<vxm_tool>> VXMPdfEngine::paletteTools() const {
  using t = vxm_tool;
  return std::vector<vxm_tool>{t::tool_pdf_annot_select, t::tool_pdf_object,    t::tool_pdf_fill_select,
                               t::tool_pdf_read_select,  t::tool_text,          t::tool_hand,
                               t::tool_zoom,             t::tool_pdf_pencil,    t::tool_pdf_pen,
                               t::tool_pdf_square,       t::tool_pdf_circle,    t::tool_pdf_line,
                               t::tool_pdf_highlight,    t::tool_pdf_strikeout, t::tool_pdf_underline,
                               t::tool_pdf_eraser,       t::tool_link,          t::tool_note,
                               t::tool_pdf_textbox};
}

int64_t VXMPdfEngine::contentRevision() const {
  std::shared_ptr<VXMPdfEngineCalls> m = model.lock();
  return m ? m->contentRevision() : 1;
}

// ---- Page layout ------------------------------------------------------------------------------

std::optional<VXMPdfEngine::LayoutKey> VXMPdfEngine::layoutKey() const {
  std::shared_ptr<VXMPdfEngineCalls> m = model.lock();
  if (!m) return std::nullopt;
  // A change of the model that moves none of these four values does not count as a new layout. The
  // current page is left out on purpose of the key, since the sidebar's marker can follow it
  // without a rebuild.
  return LayoutKey{m->contentRevision(), m->facingPageLayout(), m->coverPageLayout(), m->organizeGridColumns()};
}

std::optional<VXMLayoutSnapshot> vxm_layout_snapshot_of_rows(const VXMPdfLayoutRows& rows, int64_t currentPage,
                                                             bool facingPages) {
  // Each size as its text reads, as the JSON decoder reads the number.
  auto number = [](const std::string& text, double& out) {
    const char* end = text.data() + text.size();
    const std::from_chars_result r = std::from_chars(text.data(), end, out);
    // The whole text has to be the number: "612" reads, while "612pt" stops early and fails, and
    // an empty text fails through the error code. from_chars ignores the locale, so the decimal
    // sign is a point everywhere.
    return r.ec == std::errc() && r.ptr == end;
  };
  VXMLayoutSnapshot snapshot;
  snapshot.spreads.reserve(rows.spreads.size());
  for (const VXMPdfLayoutRowSpread& s : rows.spreads) {
    VXMLayoutSpread& spread = snapshot.spreads.emplace_back();
    spread.id = s.id;
    spread.pages.reserve(s.pages.size());
    for (const VXMPdfLayoutRowPage& p : s.pages) {
      VXMLayoutPage& page = spread.pages.emplace_back();
      const std::optional<VXMLayoutPageSide> side = vxm_layout_page_side_from_raw(p.side);
      // A single unreadable page gives up the entire snapshot, so a caller never gets a layout
      // with pages left out.
      if (!side || !number(p.widthText, page.widthPt) || !number(p.heightText, page.heightPt)) return std::nullopt;
      page.id = p.id;
      page.index = p.index;
      page.name = p.name;
      page.thumbnailRevision = p.thumbnailRevision;
      page.side = *side;
    }
  }
  snapshot.currentPageIndex = currentPage;
  snapshot.facingPages = facingPages;
  return snapshot;
}

void VXMPdfEngine::push_layout_snapshot() {
  std::shared_ptr<VXMPdfEngineCalls> m = model.lock();
  if (!m) return;
  // The model's rows when it gives them (no text to write and decode), else
  // its text.
  int64_t current = _currentPageIndex;
  bool facing = false;
  // The call gets a local copy of the position, so the engine's own index stays as it is; the
  // snapshot built from rows takes its current page from that copy.
  const std::shared_ptr<const VXMPdfLayoutRows> rows = m->layoutSnapshotRowsWithCurrentPage(current, facing);
  std::string text;
  if (!rows) {
    text = m->layoutSnapshotJSONWithCurrentPage(_currentPageIndex);
    // Leaves before the key is recorded, so an empty answer does not pass for a pushed layout.
    if (text.empty()) return;
  }
  // Read while m still holds the model, so the lock inside layoutKey succeeds and the key has a
  // value.
  const std::optional<LayoutKey> key = layoutKey();
  std::shared_ptr<VXMDocManagerProtocol> controller = gui_delegatex_store.lock();
  if (VXMPdfLayoutPort* port = layout_port(controller)) {
    if (std::optional<VXMLayoutSnapshot> snapshot = rows ? vxm_layout_snapshot_of_rows(*rows, current, facing)
                                                         : VXMLayoutSnapshot::fromJSONText(text)) {
      port->layout_changed(*snapshot);
    } else {
      tolvendi::ALog.log_warn("layout_changed: snapshot did not decode \u2014 keeping the previous one");
    }
  }
  _pushedLayoutKey = key;
}

void VXMPdfEngine::push_layout_if_changed() {
  if (model.expired()) return;
  const std::optional<LayoutKey> key = layoutKey();
  std::shared_ptr<VXMDocManagerProtocol> controller = gui_delegatex_store.lock();
  VXMPdfLayoutPort* port = layout_port(controller);
  // The marker call acts on the sidebar, so it stands last and runs only when the layout shown is
  // still the right one. Pushed at revision 7 and still at 7, the marker moves and nothing is
  // rebuilt; at revision 8 the comparison fails first and the whole snapshot is pushed.
  if (_pushedLayoutKey && key == _pushedLayoutKey && port && port->updateCurrentPageMarker(_currentPageIndex))
    return;
  push_layout_snapshot();
}

void VXMPdfEngine::setCurrentPage(VXMPdfEngineCalls& m, int64_t index) {
  _currentPageIndex = index;
  // Stored together with the position: after a reorder the position may mean another page, and
  // refresh_after_page_change searches by this identity.
  _currentPageSelf = m.pageSelfAtIndex(index);
}

bool VXMPdfEngine::goto_page(int64_t index) {
  std::shared_ptr<VXMPdfEngineCalls> m = model.lock();
  if (!m || index < 0 || index >= m->pageCount() || !on_goto_page) return false;
  // The scroll comes before any change of state, so a refused one leaves the current page and the
  // sidebar as they were.
  if (!on_goto_page(index)) return false;
  setCurrentPage(*m, index);
  push_layout_if_changed();
  return true;
}

bool VXMPdfEngine::note_current_page(int64_t index) {
  std::shared_ptr<VXMPdfEngineCalls> m = model.lock();
  // Repeated reports of the page already current end here, without a push. With 10 pages,
  // positions 0 to 9 are accepted.
  if (!m || index < 0 || index >= m->pageCount() || index == _currentPageIndex) return false;
  setCurrentPage(*m, index);
  push_layout_if_changed();
  return true;
}

void VXMPdfEngine::refresh_after_page_change() {
  std::shared_ptr<VXMPdfEngineCalls> m = model.lock();
  if (!m) return;
  std::shared_ptr<const std::vector<VXMPdfPageChromeEntry>> chrome = m->pageChromeList();
  // Stands in for a missing list, so the code below sees no pages instead of a null. It must live
  // as long as the reference bound to it.
  const std::vector<VXMPdfPageChromeEntry> none;
  const std::vector<VXMPdfPageChromeEntry>& pages = chrome ? *chrome : none;
  if (_currentPageSelf) {
    for (size_t i = 0; i < pages.size(); ++i) {
      // If the current page sat at 1 and was moved to 4, its identity matches at 4 and the index
      // follows it there.
      if (pages[i].pageSelf == *_currentPageSelf) {
        _currentPageIndex = int64_t(i);
        push_layout_snapshot();
        return;
      }
    }
  }
  const int64_t count = m->pageCount();
  // Reached when the page was deleted or had no identity. At position 9 with 8 pages left, the
  // index becomes 7. An empty document is handled apart because std::clamp needs a lower bound no
  // greater than the upper one, and count - 1 would be -1.
  _currentPageIndex = count > 0 ? std::clamp<int64_t>(_currentPageIndex, 0, count - 1) : 0;
  // The list can be shorter than the page count, as when it was null, so the position is checked
  // against it too. An empty identity is stored as none, which makes the next refresh go by
  // position.
  if (_currentPageIndex < int64_t(pages.size())) {
    const std::string& self = pages[size_t(_currentPageIndex)].pageSelf;
    _currentPageSelf = self.empty() ? std::nullopt : std::optional<std::string>(self);
  }
  push_layout_snapshot();
}

void VXMPdfEngine::goToPage(int64_t index, VXMDone done) {
  onMainActor(
      [this, index, done]() mutable {
        // Asking for the current page does not scroll again. The completion is answered whether or
        // not the scroll happened, so it tells the caller nothing about success.
        if (index != _currentPageIndex) goto_page(index);
        answer(std::move(done));
      },
      [done]() {
        // Captures only the completion and not the engine, so it can answer without touching any
        // member.
        if (done) done(VXMResult<void>());
      });
}

// ---- Asynchronous page operations -------------------------------------------------------------

void VXMPdfEngine::js_layout_snapshot_a(VXMCompletion<VXMOptString> done) {
  onMainActor(
      [this, done]() mutable {
        std::shared_ptr<VXMPdfEngineCalls> m = model.lock();
        // Uses the model's text even where rows exist, and records no pushed key, because nothing
        // goes to the sidebar here. A missing model and an empty text give the same empty answer.
        std::string text = m ? m->layoutSnapshotJSONWithCurrentPage(_currentPageIndex) : std::string();
        answer(std::move(done), text.empty() ? VXMOptString() : VXMOptString(std::move(text)));
      },
      [done]() {
        if (done) done(VXMResult<VXMOptString>(VXMOptString()));
      });
}

void VXMPdfEngine::pageCommand(VXMCompletion<bool> done, std::function<bool(VXMPdfEngineCalls&)> command) {
  onMainActor(
      [this, done, command = std::move(command)]() mutable {
        std::shared_ptr<VXMPdfEngineCalls> m = model.lock();
        const bool ok = m && command(*m);
        // Comes before the answer, so the completion already finds the new current page and the
        // layout pushed. A failed command skips it and leaves both untouched.
        if (ok) refresh_after_page_change();
        answer(std::move(done), ok);
      },
      [done]() {
        if (done) done(VXMResult<bool>(false));
      });
}

void VXMPdfEngine::js_page_duplicate_a(int64_t index, VXMCompletion<bool> done) {
  pageCommand(std::move(done), [index](VXMPdfEngineCalls& m) { return m.pageDuplicateAtIndex(index); });
}

void VXMPdfEngine::js_page_move_a(int64_t from, int64_t to, VXMCompletion<bool> done) {
  pageCommand(std::move(done), [from, to](VXMPdfEngineCalls& m) { return m.pageMoveFromIndex(from, to); });
}

void VXMPdfEngine::js_pages_move_a(const std::vector<int64_t>& indexes, int64_t gap, VXMCompletion<bool> done) {
  // The positions are converted at the call, before the hop to the main thread. If one did not
  // fit, the model is not called and the command answers false.
  pageCommand(std::move(done), [positions = page_positions(indexes), gap](VXMPdfEngineCalls& m) {
    return positions && m.pageMoveAtIndexes(*positions, gap);
  });
}

void VXMPdfEngine::js_pages_duplicate_a(const std::vector<int64_t>& indexes, VXMCompletion<bool> done) {
  pageCommand(std::move(done), [positions = page_positions(indexes)](VXMPdfEngineCalls& m) {
    return positions && m.pageDuplicateAtIndexes(*positions);
  });
}

void VXMPdfEngine::js_goto_page_a(int64_t index, VXMCompletion<bool> done) {
  onMainActor([this, index, done]() mutable { answer(std::move(done), goto_page(index)); },
              [done]() {
                if (done) done(VXMResult<bool>(false));
              });
}

// ---- Thumbnails ----------------------------------------------------------------------------

void VXMPdfEngine::js_page_thumbnail_a(int64_t index, int64_t longSidePx,
                                       VXMCompletion<std::optional<VXMBytes>> done) {
  onMainActor(
      [this, index, longSidePx, done]() mutable {
        std::shared_ptr<VXMPdfEngineCalls> m = model.lock();
        if (!m) return answer(std::move(done), std::optional<VXMBytes>());
        // From here the request owns the model, so the render needs no check for null even if the
        // document closes meanwhile.
        thumbnail_request<std::optional<VXMBytes>>(std::move(m), std::move(done), [index, longSidePx](VXMPdfEngineCalls& calls) {
          std::optional<std::string> png = calls.pageThumbnailPNG(index, longSidePx);
          return png ? std::optional<VXMBytes>(VXMBytes(png->begin(), png->end())) : std::nullopt;
        });
      },
      [done]() {
        if (done) done(VXMResult<std::optional<VXMBytes>>(std::nullopt));
      });
}

void VXMPdfEngine::js_page_thumbnail_image_a(int64_t index, int64_t longSidePx,
                                             VXMCompletion<std::shared_ptr<const gfx::Image>> done) {
  onMainActor(
      [this, index, longSidePx, done]() mutable {
        std::shared_ptr<VXMPdfEngineCalls> m = model.lock();
        if (!m) return answer(std::move(done), std::shared_ptr<const gfx::Image>());
        // Hands over the image as the model gives it, without the PNG bytes of
        // js_page_thumbnail_a; both share one queue, so a slow render of either kind delays the
        // other.
        thumbnail_request<std::shared_ptr<const gfx::Image>>(
            std::move(m), std::move(done),
            [index, longSidePx](VXMPdfEngineCalls& calls) { return calls.copyPageThumbnailImage(index, longSidePx); });
      },
      [done]() {
        if (done) done(VXMResult<std::shared_ptr<const gfx::Image>>(nullptr));
      });
}
