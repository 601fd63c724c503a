// The pages of a PDF document as the document controller carries them: the
// pages model of the sidebar, the Layout menu's page commands (rotate,
// insert from a file, merge, extract, crop), the layout state and the master
// commands, page navigation with the page another device handed off, and the
// binding of the organise-pages grid to the model's grid layout and the
// canvas. Every command checks that the document can take it, asks the PDF
// model for one history step and re-syncs the window; refusals are log lines
// (a drawing: debug; an empty choice or a refusal of the model: warning),
// failures the user must know of are alerts. Main thread only.
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <system_error>

#include "app/controller/doc_manager.h"
#include "app/controller/doc_view_controller.h"
#include "app/controller/document_host.h"
#include "app/controller/layout_dialogs.h"
#include "app/controller/page_tools.h"
#include "app/controller/palette_manager.h"
#include "canvas/view/skia_view.h"
#include "engines/core/editor_engine.h"
#include "engines/core/pdf_page_navigation.h"
#include "engines/values/layout_snapshot.h"
#include "models/pdf/pdf_controller_calls.h"
#include "models/pdf/refusal_text.h"
#include "platform/core/files.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/error.h"
#include "platform/tolvendi/logger.h"

namespace {

using Weak = std::weak_ptr<VXMDocManager>;
using tolvendi::tlog_level;

// The largest PDF file a page command reads (the model refuses far smaller
// damaged ones long before).
constexpr std::uint64_t kLayoutPagesMaxSourceBytes = std::uint64_t(4) << 30;

void layout_pages_log(const std::string& text, tlog_level level) { tolvendi::ALog.generic_log(text, level); }

// The page numbers a page dialog's choice names in a document of `count`
// pages; none (the command, named by its menu road, warns that nothing was
// done) when it names no page.
std::vector<int64_t> layout_pages_chosen(const VXMMergePageSelection& pages, int64_t count, const std::string& road) {
  std::vector<int64_t> numbers = pages.pageNumbers(count);
  if (numbers.empty())
    layout_pages_log("Layout \u25B8 " + road + ": the range names no page \u2014 nothing done", tlog_level::warning);
  return numbers;
}

std::string layout_pages_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The offset converts between numbering bases: -1 turns page number 3 into index 2. Results
// outside the 32-bit range are pinned to its ends instead of wrapping.
std::vector<int32_t> layout_pages_int32(const std::vector<int64_t>& values, int64_t offset = 0) {
  std::vector<int32_t> out;
  out.reserve(values.size());
  for (int64_t v : values) out.push_back(static_cast<int32_t>(std::clamp<int64_t>(v + offset, INT32_MIN, INT32_MAX)));
  return out;
}

// The distinct pages a page command acts on, in ascending order; none (logged,
// under the command's name) without a PDF or with no page named.
std::optional<std::vector<int32_t>> layout_pages_targets(bool isPdf, const std::vector<int64_t>& indexes,
                                                        const std::string& command, const std::string& verb) {
  // `command` is the Layout menu's command without the menu ("Rotate Pages").
  const std::string road = "Layout \u25B8 " + command;
  if (!isPdf) {
    layout_pages_log(road + ": not a PDF document \u2014 ignored", tlog_level::debug);
    return std::nullopt;
  }
  // The set removes duplicates and sorts: 4, 2, 4 becomes 2, 4.
  const std::set<int64_t> distinct(indexes.begin(), indexes.end());
  if (distinct.empty()) {
    layout_pages_log(road + ": no page to " + verb + " \u2014 nothing done", tlog_level::warning);
    return std::nullopt;
  }
  return layout_pages_int32(std::vector<int64_t>(distinct.begin(), distinct.end()));
}

// presentError() is given an exception_ptr, so plain message texts are wrapped here.
std::exception_ptr layout_pages_error(const std::string& message) {
  return std::make_exception_ptr(tolvendi::TLGenericError::errorWithMessage(message));
}

// Null without a view controller or a view; panels and alerts then open without a parent window.
QWidget* layout_pages_window(const VXMDocManager& c) {
  QWidget* root = c.current_vc ? c.current_vc->view() : nullptr;
  return root ? root->window() : nullptr;
}

// "n word" with an "s" unless n is 1.
std::string layout_pages_count(int64_t n, const std::string& word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// The informative text of the form-field notice.
std::string layout_pages_form_fields(int64_t n) {
  return layout_pages_count(n, "form field") + " came with the " +
         "pages and will be drawn, but they are not registered in this " +
         "document's form: field names collide between documents, so " + "they cannot be filled in here.";
}

// Runs the panel with the palettes hidden meanwhile; they come back first.
template <class Panel>
std::optional<std::string> layout_pages_panel(VXMDocManager& c, Panel panel) {
  QWidget* window = layout_pages_window(c);
  VXMPaletteManager& palettes = VXMPaletteManager::shared();
  // The begin and end calls bracket the blocking panel, so the palettes are restored after a
  // cancelled panel too.
  palettes.beginOpenHide();
  std::optional<std::string> path = panel(window);
  palettes.endOpenHide(window);
  // An empty path counts as a cancelled panel, so callers test just for a missing value.
  if (path && path->empty()) path.reset();
  return path;
}

// A page command's alert, its texts as the user reads them (an engine's
// refusal without its internal prefix).
void layout_pages_alert(VXMDocManager& doc, bool warning, const std::string& text, const std::string& info) {
  VXMDocManager::pageAlertPresenter()(doc, warning, vxmRefusalForUser(text), vxmRefusalForUser(info));
}

}  // namespace

// ---- The pages model ---------------------------------------------------------------------------

std::shared_ptr<VXMPagesModelPort> VXMDocManager::pages_vm() {
  // Created on the first call that finds a factory installed; until then the result is null and
  // later calls try again. The factory is handed a weak reference to the controller.
  if (!pageState().pages_vm_ && vxmPageTools().makePagesModel)
    pageState().pages_vm_ = vxmPageTools().makePagesModel(weakSelf());
  return pageState().pages_vm_;
}

void VXMDocManager::bindPagesModel() {
  if (std::shared_ptr<VXMPagesModelPort> vm = pages_vm()) vm->bindToEngine();
}

// ---- Layout state (the PDF engine's port) -----------------------------------------------------

void VXMDocManager::layout_changed(const VXMLayoutSnapshot& snapshot) {
  // The old index is kept so that the host hears of a real move, not of each snapshot that arrives
  // with the page unchanged.
  const int64_t before = pageState().current_page_index;
  pageState().layout_snapshot = snapshot;
  // The page count is the sum over the spreads: spreads of 1, 2 and 2 pages give 5.
  int64_t count = 0;
  for (const VXMLayoutSpread& spread : snapshot.spreads) count += int64_t(spread.pages.size());
  pageState().page_count = count;
  // The index is held within 0 to count - 1, and is 0 for an empty layout: index 7 with 5 pages
  // becomes 4.
  pageState().current_page_index = std::clamp<int64_t>(snapshot.currentPageIndex, 0, std::max<int64_t>(count - 1, 0));
  // The stored copy takes the clamped index, so that the snapshot and the page state agree.
  pageState().layout_snapshot->currentPageIndex = pageState().current_page_index;
  if (pageState().current_page_index != before)
    if (std::shared_ptr<VXMDocumentHost> doc = xdoc.lock()) doc->handoffSetPage(pageState().current_page_index);
  if (std::shared_ptr<VXMPagesModelPort> vm = pages_vm()) vm->applySnapshot(snapshot);
  Q_EMIT pagesChanged();
}

// Moves the current page without taking a new layout. False means there is no layout to mark a
// page in yet, either here or in the sidebar, and nothing was changed.
bool VXMDocManager::updateCurrentPageMarker(int64_t index) {
  if (!pageState().layout_snapshot) return false;
  std::shared_ptr<VXMPagesModelPort> vm = pages_vm();
  // The sidebar takes a page of a layout it holds; it gets the whole layout first.
  if (vm && !vm->hasSnapshot()) return false;
  const int64_t before = pageState().current_page_index;
  pageState().current_page_index = std::clamp<int64_t>(index, 0, std::max<int64_t>(pageState().page_count - 1, 0));
  pageState().layout_snapshot->currentPageIndex = pageState().current_page_index;
  if (pageState().current_page_index != before)
    if (std::shared_ptr<VXMDocumentHost> doc = xdoc.lock()) doc->handoffSetPage(pageState().current_page_index);
  if (vm) {
    vm->setCurrentPageIndex(pageState().current_page_index);
    vm->refreshBookmarkPages();
  }
  Q_EMIT pagesChanged();
  return true;
}

// Asks the engine for its layout and feeds it through layout_changed() before calling done, so a
// callback that gets a snapshot reads updated page state. done may be empty; otherwise it is also
// told of a failure, by a missing snapshot.
void VXMDocManager::refreshLayoutSnapshot(std::function<void(const std::optional<VXMLayoutSnapshot>&)> done) {
  std::shared_ptr<VXMEditorEngine> engine = activeEngine();
  // Without a page layout done runs at once, inside this call, and not from an engine callback.
  if (!vxmEngineHasPageLayout(engine.get())) {
    if (done) done(std::nullopt);
    return;
  }
  const Weak weak = weakSelf();
  engine->js_layout_snapshot_a([weak, done](VXMResult<VXMOptString> result) {
    std::optional<VXMLayoutSnapshot> snapshot;
    std::shared_ptr<VXMDocManager> self = weak.lock();
    // A failed call, a missing text or a controller that has gone leaves the snapshot empty; done
    // still hears of it.
    if (self && result.ok() && result.value()) snapshot = VXMLayoutSnapshot::fromJSONText(*result.value());
    if (snapshot) self->layout_changed(*snapshot);
    if (done) done(snapshot);
  });
}

// Common road for commands that change the layout through the engine. The support check happens
// now, the body runs in a later main-queue turn. The body must see to it that its completion is
// called, since that is what triggers the refresh.
void VXMDocManager::runLayoutEngineCommand(const std::string& label, LayoutCommandBody body) {
  if (!vxmEngineHasPageLayout(activeEngine().get())) {
    layout_pages_log("Layout \u25B8 " + label +
                         ": this document has no page model (supports(.pageLayout) == false) \u2014 ignored",
                     tlog_level::debug);
    return;
  }
  const Weak weak = weakSelf();
  platform::MainQueue::shared().post([weak, label, body = std::move(body)] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    // Looked up again in this turn, as the active engine can have changed since the check above.
    std::shared_ptr<VXMEditorEngine> engine = self ? self->activeEngine() : nullptr;
    if (!engine) return;
    body(*engine, [weak, label](VXMResult<bool> handled) {
      if (!handled.ok() || !handled.value())
        layout_pages_log("Layout \u25B8 " + label + ": the engine did not handle the command", tlog_level::warning);
      // Refreshed after a refusal too, so that the page state follows the engine whatever it did.
      if (std::shared_ptr<VXMDocManager> s = weak.lock()) s->refreshLayoutSnapshot({});
    });
  });
}

// Fetches a fresh layout first, so that the dialog offers the masters the engine has now, then
// asks, then applies the choice through runLayoutEngineCommand(). Each stage holds the controller
// weakly between turns and stops when it is gone.
void VXMDocManager::applyMasterToPages() {
  if (!vxmEngineHasPageLayout(activeEngine().get())) {
    layout_pages_log("Layout \u25B8 Apply Master to Pages\u2026: this document has no page model \u2014 ignored",
                     tlog_level::debug);
    return;
  }
  const Weak weak = weakSelf();
  platform::MainQueue::shared().post([weak] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    self->refreshLayoutSnapshot([weak](const std::optional<VXMLayoutSnapshot>& snapshot) {
      // This strong reference also keeps the controller alive while the modal dialog below runs.
      std::shared_ptr<VXMDocManager> s = weak.lock();
      if (!s) return;
      if (!snapshot) {
        layout_pages_log("Layout \u25B8 Apply Master to Pages\u2026: the engine returned no layout snapshot",
                         tlog_level::warning);
        return;
      }
      const VXMMasterChoice choice =
          vxmChooseMasterDialog(snapshot->masters, snapshot->spreads, s->pageState().current_page_index);
      if (choice.kind == VXMMasterChoice::Kind::cancelled) return;
      // Stays empty for "[None]", which the engine call then receives as no master.
      std::optional<std::string> master;
      if (choice.kind == VXMMasterChoice::Kind::master) master = choice.masterId;
      s->runLayoutEngineCommand("Apply Master", [weak, master](VXMEditorEngine& engine, VXMCompletion<bool> done) {
        std::shared_ptr<VXMDocManager> c = weak.lock();
        // The page is the current one at the time the command runs, a turn after the choice was
        // made.
        engine.js_apply_master_a(master, {c ? c->pageState().current_page_index : 0}, std::move(done));
      });
    });
  });
}

// ---- Page commands ------------------------------------------------------------------------------

std::vector<int64_t> VXMDocManager::pagesForPageCommand() {
  // Gives the valid pages of the sidebar's selection in ascending order, or the current page if
  // none is left. With 5 pages, selected indexes 7 and 2 give just 2, while 7 alone gives the
  // current page. Without a PDF or with no pages the list is empty.
  if (!pdf_model) return {};
  const int64_t count = pdf_model->pageCount();
  if (count <= 0) return {};
  std::vector<int64_t> pages;
  if (std::shared_ptr<VXMPagesModelPort> vm = pages_vm())
    for (int64_t i : vm->selectedPageIndexes())
      if (i >= 0 && i < count) pages.push_back(i);
  std::sort(pages.begin(), pages.end());
  if (!pages.empty()) return pages;
  return {std::clamp<int64_t>(pageState().current_page_index, 0, count - 1)};
}

void VXMDocManager::rotateCommandPages(int64_t degrees) { rotatePages(pagesForPageCommand(), degrees); }

// The model's answer is returned, but the resync is called either way; a missing PDF or an empty
// list returns before both.
bool VXMDocManager::rotatePages(const std::vector<int64_t>& indexes, int64_t degrees) {
  const std::optional<std::vector<int32_t>> pages =
      layout_pages_targets(pdf_model != nullptr, indexes, "Rotate Pages", "rotate");
  if (!pages) return false;
  const bool rotated = pdf_model->pageRotateAtIndexes(*pages, degrees);
  if (!rotated)
    layout_pages_log("Layout \u25B8 Rotate Pages: the model refused the rotation \u2014 the document is unchanged",
                     tlog_level::warning);
  resyncAfterModelChange(true);
  return rotated;
}

// Unlike a refused rotation, a refused deletion raises an alert with the model's reason and
// returns before the resync call.
bool VXMDocManager::deletePages(const std::vector<int64_t>& indexes) {
  const std::optional<std::vector<int32_t>> pages =
      layout_pages_targets(pdf_model != nullptr, indexes, "Delete Pages", "delete");
  if (!pages) return false;
  std::string refusal;
  const bool deleted = pdf_model->pageDeleteAtIndexes(*pages, &refusal);
  if (!deleted) {
    // Keeps the alert from appearing without a reason when the model gives none.
    if (refusal.empty()) refusal = "the model refused to delete the pages";
    layout_pages_alert(*this, true,
                         pages->size() == 1 ? "The page cannot be deleted." : "The pages cannot be deleted.", refusal);
    return false;
  }
  // The sidebar's selection named the pages that went.
  if (std::shared_ptr<VXMPagesModelPort> vm = pages_vm()) vm->setSelectedPageIndexes({});
  resyncAfterModelChange(true);
  return true;
}

void VXMDocManager::chooseFileToInsertPages() {
  if (!pdf_model) {
    layout_pages_log("Layout \u25B8 Insert Pages from File\u2026: not a PDF document \u2014 ignored", tlog_level::debug);
    return;
  }
  // The panel comes up in a later turn: the command returns at once.
  const Weak weak = weakSelf();
  // Held weakly, to recognise the document afterwards without keeping its model alive while the
  // panel is open.
  const std::weak_ptr<VXMPdfControllerCalls> model = pdf_model;
  platform::MainQueue::shared().post([weak, model] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    const std::optional<std::string> path = layout_pages_panel(*self, [](QWidget* window) {
      return pdfFileChooser()("Choose a PDF to insert pages from", window);
    });
    // Only into the document the panel was opened for.
    if (path && self->pdf_model && self->pdf_model == model.lock()) self->insertPages(*path);
  });
}

// Reads the file and has the model inspect it, asking for a password as often as the model demands
// one. Read and inspection failures are presented here, while a cancelled password prompt is
// silent, so callers need to do no more than stop on an empty result.
std::optional<VXMDocManager::ImportSource> VXMDocManager::loadImportSource(const std::string& path) {
  if (!pdf_model) return std::nullopt;
  const std::string name = layout_pages_name(path);
  std::error_code ec;
  std::optional<std::string> bytes = platform::read_regular_file(path, kLayoutPagesMaxSourceBytes, ec);
  if (!bytes) {
    presentError(layout_pages_error(name + " cannot be read: " + ec.message()));
    return std::nullopt;
  }
  std::optional<std::string> password;
  for (;;) {
    // Checked on each round, since the document may have been closed while the password prompt was
    // up.
    if (!pdf_model) return std::nullopt;
    VXMPdfModelError error;
    // The first round passes an empty password; the user is asked after the model has said that
    // one is needed.
    std::optional<VXMPdfImportInspection> inspection =
        pdf_model->inspectImportSource(*bytes, password.value_or(std::string()), &error);
    // The password that worked travels with the bytes, because insertPagesFromData() is given
    // both.
    if (inspection) return ImportSource{std::move(*bytes), *inspection, password};
    if (error.domain == "VXMPdfModelErrorDomain" && error.code == kVXMPdfErrorNeedsPassword) {
      // The argument is false for the first prompt and true from the second on, when a password
      // was tried and the model still asks for one.
      std::optional<std::string> entered = promptForPdfPassword(password.has_value());
      if (!entered) return std::nullopt;
      password = std::move(entered);
      continue;
    }
    presentError(layout_pages_error(name + " cannot be used: " + error.description));
    return std::nullopt;
  }
}

void VXMDocManager::insertPages(const std::string& path) {
  // The dialogs run modal loops: the controller stays until the command ends.
  const std::shared_ptr<VXMDocManager> keep = shared_from_this();
  std::optional<ImportSource> source = loadImportSource(path);
  // The model is tested again after each step that may have shown a dialog, as the document can go
  // away meanwhile.
  if (!source || !pdf_model) return;
  const std::string name = layout_pages_name(path);
  // At least 1, so that the page range in the dialog has a page to refer to.
  const int64_t sourcePages = std::max<int64_t>(source->inspection.pages, 1);
  const int64_t destPages = std::max<int64_t>(pdf_model->pageCount(), 0);
  VXMInsertPagesInfo info;
  info.sourceName = name;
  info.sourcePageCount = sourcePages;
  info.sourceEncrypted = source->inspection.encrypted;
  info.sourceRecovered = source->inspection.recovered;
  info.destPageCount = destPages;
  // The dialog counts pages from 1: current index 4 becomes page 5, held within the document. An
  // empty document gives 1.
  info.destPageNumber = std::clamp<int64_t>(pageState().current_page_index + 1, 1, std::max<int64_t>(destPages, 1));
  if (!vxmPageTools().runInsertPagesDialog) return;
  const std::optional<VXMInsertPagesParams> params = vxmPageTools().runInsertPagesDialog(info);
  if (!params || !pdf_model) return;
  // These stay numbers from 1, the form in which insertPagesFromData() is given its pages;
  // extractPages() hands over indexes from 0 instead.
  const std::vector<int64_t> numbers = layout_pages_chosen(params->pages, sourcePages, "Insert Pages from File\u2026");
  if (numbers.empty()) return;
  // Uses the page count taken before the dialog opened, the same one the dialog was given.
  const int64_t index = vxmInsertionIndex(params->placement, params->anchorPage, destPages);
  VXMPdfInsertReport report;
  VXMPdfModelError error;
  if (!pdf_model->insertPagesFromData(source->bytes, source->password.value_or(std::string()),
                                      layout_pages_int32(numbers), index, &report, &error)) {
    presentError(layout_pages_error("The pages could not be inserted: " + error.description));
    return;
  }
  layout_pages_log("Insert Pages: " + std::to_string(report.pages) + " page(s) from " + name + " \u2014 " +
                       std::to_string(report.objectsNew) + " new object(s), " + std::to_string(report.objectsDeduped) +
                       " reused",
                   tlog_level::debug);
  for (const std::string& note : report.notes) layout_pages_log("Insert Pages: " + note, tlog_level::debug);
  if (report.widgets > 0)
    layout_pages_alert(*this, false, "The inserted pages contain form fields.",
                         layout_pages_form_fields(report.widgets));
  resyncAfterModelChange(true);
}

// Appends the files in the given order, each by its own insertion, and stops at the first one that
// cannot be loaded or inserted. Files appended before that stay in the document, and the alert
// after the loop tells how many there were.
void VXMDocManager::mergePDFs(const std::vector<std::string>& paths) {
  if (!pdf_model) {
    layout_pages_log("Merge PDFs: not a PDF document \u2014 ignored", tlog_level::debug);
    return;
  }
  const std::shared_ptr<VXMDocManager> keep = shared_from_this();
  int64_t files = 0, pages = 0, fields = 0;
  std::optional<std::string> stoppedAt;
  for (const std::string& path : paths) {
    const std::string name = layout_pages_name(path);
    std::optional<ImportSource> source = loadImportSource(path);
    // A cancelled password prompt ends the merge here as well, not just an unreadable file.
    if (!source || !pdf_model) {
      stoppedAt = path;
      break;
    }
    const int64_t n = std::max<int64_t>(source->inspection.pages, 1);
    std::vector<int32_t> numbers;
    // Names each page of the source, counted from 1: a file of 3 pages gives 1, 2, 3.
    for (int64_t i = 1; i <= n; ++i) numbers.push_back(int32_t(std::min<int64_t>(i, INT32_MAX)));
    VXMPdfInsertReport report;
    VXMPdfModelError error;
    // Read again for each file, since the previous insertion made the document longer. An index
    // equal to the page count puts the pages after the last one.
    const int64_t index = std::max<int64_t>(pdf_model->pageCount(), 0);
    if (!pdf_model->insertPagesFromData(source->bytes, source->password.value_or(std::string()), numbers, index, &report,
                                        &error)) {
      presentError(layout_pages_error(name + " could not be merged: " + error.description));
      stoppedAt = path;
      break;
    }
    // Counted after the insertion succeeded, so the totals in the alerts leave out the file that
    // stopped the merge.
    pages += n;
    ++files;
    layout_pages_log("Merge PDFs: appended " + std::to_string(n) + " page(s) from " + name + " \u2014 " +
                         std::to_string(report.objectsNew) + " new object(s), " +
                         std::to_string(report.objectsDeduped) + " reused",
                     tlog_level::debug);
    for (const std::string& note : report.notes) layout_pages_log("Merge PDFs: " + note, tlog_level::debug);
    fields += report.widgets;
  }
  // Nothing was appended, so there is nothing to resync; an error, if there was one, was already
  // presented in the loop.
  if (files == 0) return;
  resyncAfterModelChange(true);
  if (stoppedAt)
    layout_pages_alert(*this, true, "The merge stopped at " + layout_pages_name(*stoppedAt) + ".",
                         std::to_string(files) + " file" + (files == 1 ? " was" : "s were") + " already " +
                             "appended (" + layout_pages_count(pages, "page") + "). " +
                             "Each appended file is its own undo step.");
  // One notice with the total for the whole merge, instead of one for each file.
  if (fields > 0) layout_pages_alert(*this, false, "The merged pages contain form fields.", layout_pages_form_fields(fields));
}

// Goes from the dialog to a PDF in memory, then to the signature question and last to the save
// panel. No resync follows, as the result goes into a separate file.
void VXMDocManager::extractPages() {
  if (!pdf_model) {
    layout_pages_log("Layout \u25B8 Extract Pages\u2026: not a PDF document \u2014 ignored", tlog_level::debug);
    return;
  }
  const int64_t count = pdf_model->pageCount();
  if (count < 1) return;
  const std::shared_ptr<VXMDocManager> keep = shared_from_this();
  VXMExtractPagesInfo info;
  info.pageCount = count;
  info.pageNumber = std::clamp<int64_t>(pageState().current_page_index + 1, 1, count);
  // The sidebar's selection is offered as ascending page numbers from 1: selected indexes 4 and 1
  // become 2 and 5. Indexes outside the document are dropped.
  if (std::shared_ptr<VXMPagesModelPort> vm = pages_vm())
    for (int64_t i : vm->selectedPageIndexes())
      if (i >= 0 && i < count) info.preselected.push_back(i + 1);
  std::sort(info.preselected.begin(), info.preselected.end());
  if (!vxmPageTools().runExtractPagesDialog) return;
  const std::optional<VXMExtractPagesParams> params = vxmPageTools().runExtractPagesDialog(info);
  // The document can be closed during the dialog's modal loop, hence the second look at the model.
  if (!params || !pdf_model) return;
  const std::vector<int64_t> numbers = layout_pages_chosen(params->pages, count, "Extract Pages\u2026");
  if (numbers.empty()) return;
  VXMPdfModelError error;
  // The offset of -1 turns the chosen numbers into indexes: 2, 3 and 4 become 1, 2 and 3.
  const std::optional<std::string> bytes = pdf_model->extractPagesAtIndexes(layout_pages_int32(numbers, -1), &error);
  if (!bytes) {
    presentError(layout_pages_error("The pages could not be extracted: " + error.description));
    return;
  }
  // Names the first and the last chosen page: 2, 3 and 4 give "2-4", page 7 alone gives "7".
  const std::string range = numbers.size() == 1
                                ? std::to_string(numbers.front())
                                : std::to_string(numbers.front()) + "-" + std::to_string(numbers.back());
  const std::string proposed = documentFileURL() + " pages " + range + ".pdf";
  // Packed into a closure because it runs either right away or from the answer to the signature
  // question, which may come after this method has returned. It therefore owns copies of the bytes
  // and the proposed name and holds the controller weakly.
  auto write = [weak = weak_from_this(), proposed, bytes = *bytes, pages = int64_t(numbers.size())] {
    const std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    const std::optional<std::string> path = layout_pages_panel(*self, [&proposed](QWidget* window) {
      return pdfSaveChooser()("Save the extracted pages as a new PDF", proposed, window);
    });
    if (path) self->writeExtractedPages(bytes, pages, *path);
  };
  // The new file cannot carry the document's signatures: the user hears
  // which before anything is written.
  const std::vector<VXMPdfBrokenSignature> broken = vxm_pdf_broken_signatures(pdf_model->signaturesBrokenByNewFileJSON());
  if (!broken.empty()) {
    confirmSignatureLoss(vxm_pdf_signature_extract_texts(broken), [write](bool proceed) {
      // Declining ends the command before the save panel is shown.
      if (proceed) write();
    });
    return;
  }
  write();
}

void VXMDocManager::writeExtractedPages(const std::string& bytes, int64_t pageCount, const std::string& path) {
  // Whole or not at all: a failed write leaves the file that was there.
  if (const std::error_code ec = platform::write_file_atomic(path, bytes)) {
    presentError(layout_pages_error("The extracted pages could not be written to " + layout_pages_name(path) + ": " +
                                    ec.message()));
    return;
  }
  layout_pages_log("Extract Pages: " + std::to_string(pageCount) + " page(s) written to " + path, tlog_level::debug);
}

void VXMDocManager::cropPages() {
  if (!pdf_model) {
    layout_pages_log("Layout \u25B8 Crop Pages\u2026: not a PDF document \u2014 ignored", tlog_level::debug);
    return;
  }
  const int64_t count = pdf_model->pageCount();
  if (count < 1) return;
  const std::shared_ptr<VXMDocManager> keep = shared_from_this();
  // The current page supplies the size and margins the dialog starts with; the range chosen there
  // decides which pages are cropped.
  const int64_t index = std::clamp<int64_t>(pageState().current_page_index, 0, count - 1);
  const std::optional<VXMPdfCropInfo> crop = pdf_model->cropInfoForPageIndex(index);
  if (!crop) {
    layout_pages_log("Layout \u25B8 Crop Pages\u2026: the model has no geometry for page " + std::to_string(index + 1),
                     tlog_level::warning);
    return;
  }
  VXMCropPagesInfo info;
  info.pageCount = count;
  info.pageNumber = index + 1;
  // A size that is not positive falls back to 612 by 792 points, so that the dialog gets a page
  // with an area.
  info.pageWidthPt = crop->pageWidth > 0 ? crop->pageWidth : 612;
  info.pageHeightPt = crop->pageHeight > 0 ? crop->pageHeight : 792;
  // The margins go in the order top, left, bottom, right, the same as in the pageCropAtIndexes()
  // call below.
  info.current = {crop->top, crop->left, crop->bottom, crop->right};
  if (!vxmPageTools().runCropPagesDialog) return;
  const std::optional<VXMCropPagesParams> params = vxmPageTools().runCropPagesDialog(info);
  if (!params || !pdf_model) return;
  const VXMCropPageRange& range = params->range;
  // "All" stands for pages 1 to count. The parity is passed on in either case, so it also narrows
  // a choice of the whole document. The model turns the page numbers into indexes.
  const std::vector<int32_t> indexes =
      pdf_model->cropPageRangeFrom(range.all ? 1 : range.from, range.all ? count : range.to, range.parity);
  if (indexes.empty()) {
    layout_pages_log("Layout \u25B8 Crop Pages\u2026: the page range names no page \u2014 nothing done",
                     tlog_level::warning);
    return;
  }
  const VXMCropMarginsPt& m = params->margins;
  if (!pdf_model->pageCropAtIndexes(indexes, m.top, m.left, m.bottom, m.right))
    layout_pages_log("Layout \u25B8 Crop Pages\u2026: the model refused the crop \u2014 the document is unchanged",
                     tlog_level::warning);
  // Called after a refused crop as well, as in rotatePages().
  resyncAfterModelChange(true);
}

// Returned by reference, so that the function can be replaced, for instance by one that answers
// with a path and shows no dialog. A missing value means the user cancelled.
std::function<std::optional<std::string>(const std::string&, QWidget*)>& VXMDocManager::pdfFileChooser() {
  static std::function<std::optional<std::string>(const std::string&, QWidget*)> chooser =
      [](const std::string& message, QWidget* parent) -> std::optional<std::string> {
    QFileDialog panel(parent, QString::fromStdString(message));
    panel.setOption(QFileDialog::DontUseNativeDialog, true);
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setNameFilter(QObject::tr("PDF documents (*.pdf *.PDF)"));
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
    return panel.selectedFiles().first().toStdString();
  };
  return chooser;
}

// Replaceable like pdfFileChooser(), with the proposed file name as an additional argument.
std::function<std::optional<std::string>(const std::string&, const std::string&, QWidget*)>&
VXMDocManager::pdfSaveChooser() {
  static std::function<std::optional<std::string>(const std::string&, const std::string&, QWidget*)> chooser =
      [](const std::string& message, const std::string& proposed, QWidget* parent) -> std::optional<std::string> {
    QFileDialog panel(parent, QString::fromStdString(message));
    panel.setOption(QFileDialog::DontUseNativeDialog, true);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    // The target need not exist yet, unlike in pdfFileChooser().
    panel.setFileMode(QFileDialog::AnyFile);
    panel.setNameFilter(QObject::tr("PDF documents (*.pdf)"));
    // Completes a name typed without a suffix: "notes" becomes "notes.pdf".
    panel.setDefaultSuffix(QStringLiteral("pdf"));
    panel.selectFile(QString::fromStdString(proposed));
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
    return panel.selectedFiles().first().toStdString();
  };
  return chooser;
}

// Replaceable in the same way as the choosers. The page commands reach it through
// layout_pages_alert(), which first puts both texts into the form meant for the user. The default
// shows the text as window title and as message.
std::function<void(VXMDocManager&, bool, const std::string&, const std::string&)>& VXMDocManager::pageAlertPresenter() {
  static std::function<void(VXMDocManager&, bool, const std::string&, const std::string&)> presenter =
      [](VXMDocManager& doc, bool warning, const std::string& text, const std::string& info) {
        QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Information, QString::fromStdString(text),
                        QString::fromStdString(text), QMessageBox::NoButton, layout_pages_window(doc));
        box.setDefaultButton(box.addButton(QObject::tr("OK"), QMessageBox::AcceptRole));
        box.setInformativeText(QString::fromStdString(info));
        box.setWindowModality(Qt::ApplicationModal);
        // Blocks until the box is dismissed, so with this presenter the code after an alert, such
        // as the resync call in insertPages(), waits for the user.
        box.exec();
      };
  return presenter;
}

// ---- Navigation -------------------------------------------------------------------------------

void VXMDocManager::goToLayoutPage(int64_t index, const std::string& label) {
  // The move takes three asynchronous stages: a later main-queue turn, a layout refresh for the
  // page count, and the engine's own jump. Each stage looks the controller up again and ends
  // quietly when it is gone.
  if (!vxmEngineHasPageLayout(activeEngine().get())) {
    layout_pages_log("Layout \u25B8 " + label + ": this document has no page model \u2014 ignored", tlog_level::debug);
    return;
  }
  const Weak weak = weakSelf();
  platform::MainQueue::shared().post([weak, index, label] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self || !self->activeEngine()) return;
    // The page count of the engine's layout as it is now.
    self->refreshLayoutSnapshot([weak, index, label](const std::optional<VXMLayoutSnapshot>&) {
      std::shared_ptr<VXMDocManager> s = weak.lock();
      std::shared_ptr<VXMEditorEngine> engine = s ? s->activeEngine() : nullptr;
      if (!engine) return;
      // The snapshot argument is ignored: a successful refresh has already put its count into the
      // page state, and a failed one leaves the previous count in force.
      const int64_t count = s->pageState().page_count;
      // Clamped, not refused: with 5 pages, -1 becomes 0 and 5 becomes 4. Without a known count
      // just the lower end can be held.
      const int64_t page = count < 1 ? std::max<int64_t>(index, 0) : std::clamp<int64_t>(index, 0, count - 1);
      engine->js_goto_page_a(page, [weak, page, label](VXMResult<bool> moved) {
        std::shared_ptr<VXMDocManager> c = weak.lock();
        if (!c) return;
        // The stored index follows once the engine confirms the move; after a refusal it stays as
        // it was.
        if (moved.ok() && moved.value())
          c->pageState().current_page_index = page;
        else
          layout_pages_log("Layout \u25B8 " + label + ": the engine did not handle goto page " + std::to_string(page),
                           tlog_level::warning);
      });
    });
  });
}

// These four need no range checks of their own, since goToLayoutPage() clamps: stepping back from
// index 0 asks for -1 and stays at 0, and stepping on from the last page stays there.
void VXMDocManager::x_first_page() { goToLayoutPage(0, "First Page"); }
void VXMDocManager::x_prev_page() { goToLayoutPage(menuCurrentPage() - 1, "Previous Page"); }
void VXMDocManager::x_next_page() { goToLayoutPage(menuCurrentPage() + 1, "Next Page"); }
void VXMDocManager::x_last_page() { goToLayoutPage(std::max<int64_t>(menuPageCount() - 1, 0), "Last Page"); }

// Refreshes the layout before asking, so that the prompt names the current range. The user types
// numbers from 1 while the engine counts from 0: typing 5 goes to index 4.
void VXMDocManager::promptGoToPage() {
  if (!vxmEngineHasPageLayout(activeEngine().get())) {
    layout_pages_log("Layout \u25B8 Go to Page\u2026: this document has no page model \u2014 ignored", tlog_level::debug);
    return;
  }
  const Weak weak = weakSelf();
  platform::MainQueue::shared().post([weak] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    self->refreshLayoutSnapshot([weak](const std::optional<VXMLayoutSnapshot>&) {
      std::shared_ptr<VXMDocManager> s = weak.lock();
      if (!s) return;
      const int64_t count = s->pageState().page_count;
      const QString title = QObject::tr("Go to Page");
      const QString message =
          count < 1 ? QObject::tr("Page number:") : QObject::tr("Page number (1 to %1):").arg(qlonglong(count));
      const VXMPageNumberAnswer answer = vxmAskLayoutPageNumber(title, message, s->pageState().current_page_index + 1);
      if (answer.cancelled) return;
      // A number outside the range is refused with an alert, not clamped as in goToLayoutPage().
      // An emptied field arrives as 0 and ends here too. With no known count this test is skipped.
      if (count > 0 && (answer.value < 1 || answer.value > count)) {
        vxmAlertLayoutPageOutOfRange(title, answer.value, count);
        return;
      }
      // Without a known count a typed 0 gets this far, and the lower bound turns the resulting -1
      // into 0.
      s->goToLayoutPage(std::max<int64_t>(answer.value - 1, 0), "Go to Page");
    });
  });
}

void VXMDocManager::fitSpread() {
  if (!vxmEngineHasPageLayout(activeEngine().get())) {
    layout_pages_log("View \u25B8 Fit Spread in Window: this document has no page model \u2014 ignored",
                     tlog_level::debug);
    return;
  }
  // The canvas does the fitting and not the engine, so without a canvas there is nothing to do but
  // log.
  if (VXMSkiaView* canvas = main_skia_view.data())
    canvas->fitPage();
  else
    layout_pages_log("View \u25B8 Fit Spread in Window: no canvas to fit", tlog_level::warning);
}

// Shows a page handed over from another device as soon as the document can take it; the page
// counts from 0. A call that comes too early, or whose jump the engine turns down, schedules
// itself again with attempt + 1 and looks at engine and page count afresh.
void VXMDocManager::jumpToHandoffPage(int64_t page, bool wasOpen, int64_t attempt) {
  // A freshly opened document already shows its first page.
  if (page < 1 && !wasOpen) return;
  // Attempts 0 to 59 may each schedule another one 0.25 seconds later. Counting from 0, attempt 60
  // is the last, after about 15 seconds of waiting.
  constexpr int64_t kLastAttempt = 59;
  constexpr double kRetrySeconds = 0.25;
  const Weak weak = weakSelf();
  auto retry = [weak, page, wasOpen, attempt] {
    platform::MainQueue::shared().post_after(kRetrySeconds, [weak, page, wasOpen, attempt](bool) {
      if (std::shared_ptr<VXMDocManager> self = weak.lock()) self->jumpToHandoffPage(page, wasOpen, attempt + 1);
    });
  };
  // A layout engine alone is not enough: until the page state counts a page, the range test below
  // would give up on each page instead of waiting.
  const bool ready = vxmEngineHasPageLayout(activeEngine().get()) && pageState().page_count >= 1;
  if (!ready) {
    if (attempt <= kLastAttempt)
      retry();
    else
      layout_pages_log("handoff: the document did not finish opening in time \u2014 page " + std::to_string(page + 1) +
                           " not shown",
                       tlog_level::warning);
    return;
  }
  // A page past the end is given up without a retry and without clamping: in a document of 5
  // pages, index 5 is logged and the view stays where it is.
  if (page >= pageState().page_count) {
    layout_pages_log("handoff: page " + std::to_string(page + 1) + " is beyond this document's " +
                         std::to_string(pageState().page_count) + " pages \u2014 not moved",
                     tlog_level::warning);
    return;
  }
  // The closures hold their own copies of retry, because the engine may answer after this method
  // has returned.
  platform::MainQueue::shared().post([weak, page, attempt, retry] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    std::shared_ptr<VXMEditorEngine> engine = self ? self->activeEngine() : nullptr;
    if (!engine) return;
    engine->js_goto_page_a(page, [weak, page, attempt, retry](VXMResult<bool> moved) {
      std::shared_ptr<VXMDocManager> s = weak.lock();
      if (!s) return;
      if (moved.ok() && moved.value()) {
        layout_pages_log(
            "handoff: showing page " + std::to_string(page + 1) + " of " + std::to_string(s->pageState().page_count),
            tlog_level::base);
        // An accepted jump can still be lost while the window settles, so the position is checked
        // again afterwards.
        s->scheduleHandoffSettleCheck(page, 0);
      } else if (attempt > kLastAttempt) {
        layout_pages_log("handoff: the canvas never accepted page " + std::to_string(page + 1) + " \u2014 not shown",
                         tlog_level::warning);
      } else {
        // Uses the same attempt counter as the wait for the document to open, so both share one
        // time limit.
        retry();
      }
    });
  });
}

// There are at most two checks: check 0 runs after 0.5 seconds, check 1 one second after the first
// is dealt with. Being asked for check 2 ends the chain.
void VXMDocManager::scheduleHandoffSettleCheck(int64_t page, int64_t check) {
  if (check > 1) return;
  const Weak weak = weakSelf();
  platform::MainQueue::shared().post_after(check == 0 ? 0.5 : 1.0, [weak, page, check](bool) {
    if (std::shared_ptr<VXMDocManager> self = weak.lock()) self->handoffSettleCheck(page, check);
  });
}

void VXMDocManager::handoffSettleCheck(int64_t page, int64_t check) {
  // Without an engine that can tell its current page there is nothing to compare, and the checks
  // end here.
  auto* nav = dynamic_cast<VXMPdfPageNavigation*>(current_pdf_engine.get());
  if (!nav) return;
  // The page is still in place, so it goes straight on to the next check, if one is left.
  if (nav->current_page_index() == page) return scheduleHandoffSettleCheck(page, check + 1);
  layout_pages_log("handoff: the camera left page " + std::to_string(page + 1) + " while the window settled " +
                       "(now on " + std::to_string(nav->current_page_index() + 1) + ") \u2014 jumping again",
                   tlog_level::base);
  const Weak weak = weakSelf();
  platform::MainQueue::shared().post([weak, page, check] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self || !self->current_pdf_engine) return;
    // The outcome of this jump is ignored; the next check, if one is left, finds out whether the
    // page held.
    self->current_pdf_engine->js_goto_page_a(page, [weak, page, check](VXMResult<bool>) {
      if (std::shared_ptr<VXMDocManager> s = weak.lock()) s->scheduleHandoffSettleCheck(page, check + 1);
    });
  });
}

std::optional<std::string> VXMDocManager::handoffPDFData() {
  if (!pdf_model) return std::nullopt;
  std::exception_ptr error;
  const std::optional<pdfm::SavedBytes> bytes = pdf_model->assembleSaveData(&error);
  if (!bytes) {
    layout_pages_log("handoff: the live PDF could not be assembled \u2014 " + tolvendi::describe(error),
                     tlog_level::warning);
    return std::nullopt;
  }
  std::string out;
  out.reserve(bytes->size());
  // The assembled file comes in two pieces, and the complete PDF is the head followed directly by
  // the tail.
  out.append(bytes->head());
  out.append(bytes->tail());
  return out;
}

// Describes the visible position as a page index, an offset within that page and the scale. The
// result is empty without a PDF or a canvas, or when the geometry is unusable, so that no position
// is computed from zero or NaN sizes.
std::optional<VXMDocManager::ViewDestination> VXMDocManager::currentViewDestination() {
  VXMSkiaView* canvas = main_skia_view.data();
  if (!pdf_model || !canvas) return std::nullopt;
  const int64_t page = organizePageInView();
  std::shared_ptr<const std::vector<VXMPdfPageChromeEntry>> chrome = pdf_model->pageChromeEntries();
  // The index comes from the engine or the page state and the list from the model, so the two are
  // compared before the lookup.
  if (!chrome || page < 0 || page >= int64_t(chrome->size())) return std::nullopt;
  const VXMPdfPageChromeEntry& entry = (*chrome)[size_t(page)];
  // The negated comparisons refuse NaN along with zero and negative sizes; ppu is tested the same
  // way below.
  if (!(entry.w > 0) || !(entry.h > 0)) return std::nullopt;
  gfx::Rect shown, visible;
  double ppu = 0;
  if (!canvas->navigatorPageRect(&shown, &visible, &ppu) || !(ppu > 0)) return std::nullopt;
  // Distance from the page's own corner, held within the page: for a page at x 100 that is 600
  // wide, a view starting at 250 gives 150 and one starting at 40 gives 0.
  const double x = std::clamp(visible.x() - entry.x, 0.0, entry.w);
  const double y = std::clamp(visible.y() - entry.y, 0.0, entry.h);
  // std::clamp passes a NaN through, so it has to be caught here.
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  return ViewDestination{page, x, y, ppu};
}

// ---- The organise-pages grid ------------------------------------------------------------------

int64_t VXMDocManager::organizePageInView() const {
  // An engine with page navigation is asked directly; the stored index is the fallback for the
  // others.
  if (const auto* nav = dynamic_cast<const VXMPdfPageNavigation*>(current_pdf_engine.get()))
    return nav->current_page_index();
  return pageState().current_page_index;
}

bool VXMDocManager::organizeShown() const { return current_vc && current_vc->organizeShown(); }

void VXMDocManager::toggleOrganizePages() {
  if (!pdf_model || pdf_model->pageCount() == 0) {
    layout_pages_log("Layout \u25B8 Organize Pages: not a PDF document with pages \u2014 ignored", tlog_level::debug);
    return;
  }
  if (!current_vc) {
    layout_pages_log("Layout \u25B8 Organize Pages: this document has no editor view \u2014 nothing to show",
                     tlog_level::warning);
    return;
  }
  // The view controller is asked for the state, so there is no second flag here that would have to
  // be kept in step.
  if (current_vc->organizeShown())
    current_vc->hideOrganizePages();
  else
    current_vc->showOrganizePages();
}

// Switches the model to the grid and fits the grid's width into the canvas. Returns the number of
// columns, or nothing if there is no page or canvas or the model does not take the grid.
std::optional<int64_t> VXMDocManager::enterOrganizeMode() {
  VXMSkiaView* canvas = main_skia_view.data();
  if (!pdf_model || !canvas || pdf_model->pageCount() < 1) return std::nullopt;
  // Page and zoom are read before the grid replaces the normal layout: the page is scrolled to
  // again below, and the zoom is what leaveOrganizeMode() restores.
  const int64_t page = organizePageInView();
  // At least one column, however narrow the canvas is.
  const int64_t columns = std::max<int64_t>(1, pdf_model->organizeColumnsForViewportWidth(canvas->width()));
  pageState().organize_zoom_before = canvas->zoomPercent();
  if (!pdf_model->applyOrganizeGridColumns(columns)) return std::nullopt;
  resyncAfterModelChange(false);
  canvas->setOrganizeMode(true);
  // Has to come after applyOrganizeGridColumns(), because the rectangle is computed from the
  // model's column count, and before the zoom, which needs the rectangle's width.
  updateOrganizeGridWorld();
  // The zoom in percent that makes the grid as wide as the canvas: a canvas width of 900 and a
  // grid width of 1200 give 75. The tests prevent a division by zero and a zoom of 0.
  if (pageState().organize_grid_world && pageState().organize_grid_world->width() > 0 && canvas->width() > 0)
    canvas->setZoomPercent(canvas->width() * 100.0 / pageState().organize_grid_world->width());
  // Scrolling follows the zoom, and framing comes last because it corrects the position the other
  // two leave behind.
  scrollToPage(page);
  frameOrganizeGrid();
  // The window may still resize the canvas in this turn: fit again after it.
  const Weak weak = weakSelf();
  platform::MainQueue::shared().post([weak, page] {
    if (std::shared_ptr<VXMDocManager> self = weak.lock()) self->settleOrganizeZoom(page);
  });
  return columns;
}

// Repeats the fit of enterOrganizeMode() in case the canvas has changed its size since. The grid
// may have been left before this turn comes; the column count and the missing rectangle then end
// the call.
void VXMDocManager::settleOrganizeZoom(int64_t page) {
  VXMSkiaView* canvas = main_skia_view.data();
  if (!pdf_model || pdf_model->organizeGridColumns() <= 0 || !canvas || !pageState().organize_grid_world ||
      !(pageState().organize_grid_world->width() > 0) || !(canvas->width() > 0))
    return;
  const double target = canvas->width() * 100.0 / pageState().organize_grid_world->width();
  // The tolerance is 2 percent of the target but at least 1: a target of 75 allows 1.5, a target
  // of 30 allows 1. Within it zoom and page are left alone and the grid is just framed.
  const double tolerance = std::max(target * 0.02, 1.0);
  const double zoom = canvas->zoomPercent();
  if (zoom > 0 && std::fabs(zoom - target) <= tolerance) return frameOrganizeGrid();
  canvas->setZoomPercent(target);
  scrollToPage(page);
  frameOrganizeGrid();
}

// Pans the canvas to bring the grid into its place in the view and leaves the zoom alone. Does
// nothing while the grid is off or when the canvas can give no usable rectangle or scale.
void VXMDocManager::frameOrganizeGrid() {
  VXMSkiaView* canvas = main_skia_view.data();
  if (!canvas || !pageState().organize_grid_world || !pdf_model || pdf_model->organizeGridColumns() <= 0) return;
  const gfx::Rect grid = *pageState().organize_grid_world;
  gfx::Rect page, visible;
  double ppu = 0;
  if (grid.isEmpty() || !canvas->navigatorPageRect(&page, &visible, &ppu) || !(ppu > 0) || visible.isEmpty()) return;
  // The shifts are worked out in world units and multiplied by ppu to get the distance to pan in
  // the view.
  const double dx = vxmOrganizeFrameShift(grid.left, grid.right, visible.left, visible.right) * ppu;
  const double dy = vxmOrganizeFrameShift(grid.top, grid.bottom, visible.top, visible.bottom) * ppu;
  // Shifts below half a unit in both directions are dropped, so that repeated calls do not keep
  // nudging the canvas. The content moves against the shift, hence the minus signs.
  if (std::fabs(dx) >= 0.5 || std::fabs(dy) >= 0.5) canvas->panByViewDelta({-dx, -dy});
}

// Adapts the grid to the canvas width. A result of 0 means the grid is off, an empty one that
// there is no PDF or canvas. Otherwise the computed column count is returned, even when the
// model's answer was false and the view was left alone.
std::optional<int64_t> VXMDocManager::relayoutOrganizeGrid() {
  VXMSkiaView* canvas = main_skia_view.data();
  if (!pdf_model || !canvas) return std::nullopt;
  if (pdf_model->organizeGridColumns() == 0) return 0;
  const int64_t columns = std::max<int64_t>(1, pdf_model->organizeColumnsForViewportWidth(canvas->width()));
  // Zoom and position are touched just when the model answers true, so other calls leave the view
  // as the user had it.
  if (pdf_model->applyOrganizeGridColumns(columns)) {
    const int64_t page = organizePageInView();
    resyncAfterModelChange(false);
    updateOrganizeGridWorld();
    if (pageState().organize_grid_world && pageState().organize_grid_world->width() > 0 && canvas->width() > 0)
      canvas->setZoomPercent(canvas->width() * 100.0 / pageState().organize_grid_world->width());
    scrollToPage(page);
    frameOrganizeGrid();
  }
  return columns;
}

// Undoes enterOrganizeMode(). The canvas mode and the grid rectangle go first, even without a PDF;
// then the model drops the grid, and the earlier zoom and the page are brought back.
void VXMDocManager::leaveOrganizeMode() {
  VXMSkiaView* canvas = main_skia_view.data();
  if (canvas) canvas->setOrganizeMode(false);
  // Clearing the rectangle also makes a settleOrganizeZoom() that is still queued return early.
  pageState().organize_grid_world.reset();
  if (!pdf_model) return;
  // Read while the grid is still applied, so that the normal layout opens at the page last in view
  // in the grid.
  const int64_t page = organizePageInView();
  // A column count of 0 switches the grid off. If the model answers false, zoom and page stay as
  // they are.
  if (!pdf_model->applyOrganizeGridColumns(0)) return;
  resyncAfterModelChange(false);
  if (canvas && pageState().organize_zoom_before && *pageState().organize_zoom_before > 0)
    canvas->setZoomPercent(*pageState().organize_zoom_before);
  // Forgotten once used, so that a later call cannot bring back an outdated zoom.
  pageState().organize_zoom_before.reset();
  scrollToPage(page);
}

void VXMDocManager::updateOrganizeGridWorld() {
  if (!pdf_model) {
    pageState().organize_grid_world.reset();
    return;
  }
  // The rectangle follows from page count, columns and cell size, so it has to be computed again
  // after a change to one of them; the zoom and framing steps just read the stored result.
  const auto [w, h] = pdf_model->organizeGridCellSize();
  pageState().organize_grid_world =
      vxmOrganizeGridWorld(pdf_model->pageCount(), pdf_model->organizeGridColumns(), w, h);
}

int64_t VXMDocManager::organizeRowsPerScreen() {
  VXMSkiaView* canvas = main_skia_view.data();
  if (!pdf_model || !canvas) return 1;
  // The height of a row at the present zoom: a cell 200 high at 50 percent takes 100, so a canvas
  // 750 high shows 7 whole rows. The result is at least 1, also without a PDF, a canvas or a
  // usable row height.
  const double row = pdf_model->organizeGridCellSize().second * canvas->zoomPercent() / 100.0;
  if (!(row > 0)) return 1;
  return std::max<int64_t>(1, int64_t(std::floor(canvas->height() / row)));
}

// Gives the bar that marks a drop into the given gap. It is computed from the visible corner and
// scale of the canvas, so it has to be asked for again after scrolling, zooming or a change of the
// grid.
std::optional<gfx::Rect> VXMDocManager::organizeDropIndicatorRect(int64_t gap) {
  VXMSkiaView* canvas = main_skia_view.data();
  if (!pdf_model || !canvas) return std::nullopt;
  gfx::Rect page, visible;
  double ppu = 0;
  if (!canvas->navigatorPageRect(&page, &visible, &ppu)) return std::nullopt;
  const auto [w, h] = pdf_model->organizeGridCellSize();
  return vxmOrganizeDropBar(gap, pdf_model->pageCount(), pdf_model->organizeGridColumns(), w, h,
                            {visible.x(), visible.y()}, ppu);
}
