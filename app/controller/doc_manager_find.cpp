// Find (the bar's model, its highlights on the canvas, the keyboard focus
// and revealing a hit), the ruler origin, the Links and Debug palette
// toggles, placing a linked image, and the Edit commands' copy.
//
// Only an engine that searches text (the PDF engine: capability 43, which
// supportsTool answers for the PDF object tool) opens the find bar; on a
// drawing Find says there is no text to search.
#include <QApplication>
#include <QByteArray>
#include <QFileDialog>
#include <QLineEdit>
#include <QRect>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/controller/doc_manager.h"
#include "app/controller/doc_view_controller.h"
#include "app/controller/gpu_window_port.h"
#include "app/controller/menu_services.h"
#include "app/controller/palette_manager.h"
#include "app/controller/palette_models.h"
#include "app/pdfui/pdf_find_bar.h"
#include "app/window/ruler_container.h"
#include "canvas/view/skia_view.h"
#include "engines/core/editor_engine.h"
#include "engines/core/pdf_page_navigation.h"
#include "engines/native/skia_engine.h"
#include "gfx/codec.h"
#include "gfx/data.h"
#include "models/pdf/pdf_controller_calls.h"
#include "models/vector/skia_model.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/error.h"
#include "platform/tolvendi/logger.h"

namespace {

using Weak = std::weak_ptr<VXMDocManager>;

// A null engine answers false. x_find_text then shows its message, while findStep returns without
// one.
bool searchesText(const std::shared_ptr<VXMEditorEngine>& engine) {
  return engine && engine->supportsTool(vxm_tool::tool_pdf_object);
}

}  // namespace

// The model is made on first use, and its callbacks hold the controller weakly: the controller
// owns the model, so a strong pointer inside it would keep both alive for good.
VXMPdfFindVM& VXMDocManager::find_vm() {
  if (!find_vm_) {
    find_vm_ = std::make_unique<VXMPdfFindVM>();
    const Weak weak = weakSelf();
    find_vm_->model = [weak]() -> std::shared_ptr<VXMPdfControllerCalls> {
      std::shared_ptr<VXMDocManager> self = weak.lock();
      return self ? self->pdf_model : nullptr;
    };
    // The page a search starts from. A PDF engine that can navigate gives its own index; otherwise
    // the controller's page state does, and 0 stands in once the controller is gone.
    find_vm_->anchorPage = [weak]() -> int64_t {
      std::shared_ptr<VXMDocManager> self = weak.lock();
      if (!self) return 0;
      if (auto* pages = dynamic_cast<VXMPdfPageNavigation*>(self->current_pdf_engine.get()))
        return pages->current_page_index();
      return self->pageState().current_page_index;
    };
    find_vm_->onHighlights = [weak](const std::vector<gfx::Rect>& all, const std::vector<gfx::Rect>& current,
                                    bool active) {
      if (std::shared_ptr<VXMDocManager> self = weak.lock()) self->setPdfFindHighlights(all, current, active);
    };
    // A hit may lie on another page, so revealing goes through goToPdfPage, which changes the page
    // first when it has to.
    find_vm_->onReveal = [weak](int64_t page, const std::vector<gfx::Rect>& rects) {
      if (std::shared_ptr<VXMDocManager> self = weak.lock()) self->goToPdfPage(page, rects);
    };
  }
  return *find_vm_;
}

void VXMDocManager::x_find_text() {
  if (searchesText(activeEngine())) {
    VXMPdfFindVM& find = find_vm();
    find.visible = true;
    // The counter changes on each request, even while the bar is already visible, so a listener to
    // changed can tell a repeated Find from an unrelated update.
    ++find.focus_seq;
    // Hits left from an earlier search are applied again when the bar reopens, without a new
    // search. The early return below keeps the error for engines that cannot search.
    if (!find.hits.empty()) find.applyCurrent();
    Q_EMIT find.changed();
    return;
  }
  presentError(std::make_exception_ptr(
      tolvendi::TLGenericError::errorWithMessage("This document has no text to search.")));
}

void VXMDocManager::findStep(int direction) {
  // The check is repeated here so that a step on a drawing does nothing, rather than reaching
  // x_find_text and raising its message.
  if (!searchesText(activeEngine())) return;
  VXMPdfFindVM& find = find_vm();
  // Stepping with the bar closed opens it first, so the step is shown in a visible bar.
  if (!find.visible) x_find_text();
  find.step(direction);
}

void VXMDocManager::x_find_close() { find_vm().closeBar(); }

void VXMDocManager::setPdfFindHighlights(const std::vector<gfx::Rect>& all, const std::vector<gfx::Rect>& current,
                                         bool active) {
  if (VXMSkiaView* canvas = main_skia_view.data()) {
    // The session flag is set before the rectangles, so the canvas already knows the state when it
    // receives them.
    canvas->pdfFindSessionActive = active;
    canvas->setPdfFindHighlightsAll(all, current);
  }
  // Focus goes back to the canvas once the session has ended and the bar is hidden. An inactive
  // session with the bar still open leaves the focus alone. The member is tested directly because
  // find_vm() would create a model just to answer.
  if (!active && !(find_vm_ && find_vm_->visible)) restoreCanvasFocus();
}

void VXMDocManager::goToPdfPage(int64_t page, const std::vector<gfx::Rect>& rects) {
  auto* pages = dynamic_cast<VXMPdfPageNavigation*>(current_pdf_engine.get());
  // Without page navigation, or already on the right page, the rectangles are revealed at once.
  if (!pages || page == pages->current_page_index()) return revealRects(rects);
  const Weak weak = weakSelf();
  platform::MainQueue::shared().post([weak, page, rects] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    // The engine is looked up again in the later turn, because the document's PDF engine may have
    // changed or gone since the request.
    auto* nav = self ? dynamic_cast<VXMPdfPageNavigation*>(self->current_pdf_engine.get()) : nullptr;
    if (!nav) return;
    // The reveal waits for the page change to complete, so its geometry is that of the new page.
    // The result is not examined, so the reveal is also tried after a failed change.
    nav->goToPage(page, [weak, rects](VXMResult<void>) {
      if (std::shared_ptr<VXMDocManager> s = weak.lock()) s->revealRects(rects);
    });
  });
}

// Pans so that the union of the rectangles is centred, unless it is already comfortably in view.
// Example: at 2 points per unit the margin is 24 / 2 = 12 units; with 0..300 visible both ways the
// inset is 12..288. A hit at x 290..310, y 100..110 is outside it. The centres are (150, 150) and
// (300, 105), so the pan is 2 * -150 = -300 and 2 * 45 = 90.
void VXMDocManager::revealRects(const std::vector<gfx::Rect>& rects) {
  VXMSkiaView* canvas = main_skia_view.data();
  if (!canvas || rects.empty()) return;
  gfx::Rect u;
  for (const gfx::Rect& r : rects) u.join(r);
  // An empty or non-finite union would give a meaningless pan distance.
  if (u.isEmpty() || !std::isfinite(u.width()) || !std::isfinite(u.height())) return;
  const std::optional<NavigatorGeometry> nav = navigatorGeometry();
  // Written as a negated comparison so that NaN is rejected along with zero and negative scales;
  // the margin below divides by this value.
  if (!nav || !(nav->pointsPerUnit > 0)) return;
  const double margin = 24 / nav->pointsPerUnit;
  const gfx::Rect& v = nav->visible;
  // The margin is capped at a third of the visible size, so a small or strongly zoomed view keeps
  // a usable middle. With a visible height of 30 units and a margin of 12, iy is 10 and the inset
  // is 10 units high.
  const double ix = std::min(v.width() / 3, margin), iy = std::min(v.height() / 3, margin);
  const gfx::Rect inset = gfx::Rect::LTRB(v.left + ix, v.top + iy, v.right - ix, v.bottom - iy);
  // A hit wholly inside the inset leaves the view still, so stepping between hits that are already
  // visible does not shift the page.
  if (inset.left <= u.left && inset.top <= u.top && inset.right >= u.right && inset.bottom >= u.bottom) return;
  const double dx = nav->pointsPerUnit * (v.center().x - u.center().x);
  const double dy = nav->pointsPerUnit * (v.center().y - u.center().y);
  // Moves of under half a view point both ways are skipped as having no visible effect.
  if (std::fabs(dx) < 0.5 && std::fabs(dy) < 0.5) return;
  canvas->panByViewDelta({dx, dy});
}

void VXMDocManager::restoreCanvasFocus() {
  focusCanvas();
  const Weak weak = weakSelf();
  // Focus is set now and once more in a later turn, which covers focus changes made while the
  // current event finishes. The second pass checks the bar again, so a Find reopened in between
  // keeps its keyboard focus.
  platform::MainQueue::shared().post([weak] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (self && !(self->find_vm_ && self->find_vm_->visible)) self->focusCanvas();
  });
}

// Takes the keyboard when no widget has it, when the window itself has it, when a search field has
// it, or when the recorded widget now belongs to another window. Any other focused widget, such as
// a value field being typed in, keeps it.
void VXMDocManager::focusCanvas() {
  VXMSkiaView* canvas = main_skia_view.data();
  QWidget* window = canvas ? canvas->window() : nullptr;
  if (!window) return;
  QWidget* focus = window->focusWidget();
  // qobject_cast gives null for a null or other widget, and the && then stops before focus is
  // dereferenced.
  const bool searchField = qobject_cast<QLineEdit*>(focus) && focus->property("vxmSearchField").toBool();
  if (!focus || focus == window || searchField || focus->window() != window) canvas->setFocus(Qt::OtherFocusReason);
}

gfx::Point VXMDocManager::rulerOrigin() const {
  // A const read that must not create the engine, so it checks the members directly. Without a
  // made native engine that is the master, the origin is (0, 0).
  if (engine_master != vxm::VXMRenderMaster::skia || !skia_engine_made_ || !skia_engine_) return {0, 0};
  VXMSkiaModel* model = skia_engine_->skia_model();
  if (!model) return {0, 0};
  const VXMPoint p = model->masterRulerOrigin();
  return {p.x, p.y};
}

void VXMDocManager::setRulerOrigin(double x, double y) {
  std::shared_ptr<VXMSkiaEngine> engine = nativeEngineIfSkia();
  VXMSkiaModel* model = engine ? engine->skia_model() : nullptr;
  if (!model) return;
  const bool accepted = model->masterSetRulerOrigin(x, y);
  // The rulers are refreshed from the model even when it refused the value, so a ruler that was
  // showing a dragged origin returns to the stored one.
  updateRulerOrigin(0, 0, true);
  if (!accepted) return;
  // The commit runs in a later turn and holds the engine weakly, so a pending commit does not keep
  // a closed document's engine alive.
  std::weak_ptr<VXMSkiaEngine> weakEngine = engine;
  platform::MainQueue::shared().post([weakEngine] {
    if (std::shared_ptr<VXMSkiaEngine> e = weakEngine.lock()) e->resyncFromMaster("commit", {});
  });
}

// With fromModel set, x and y are ignored and the model's origin is used. Otherwise they are shown
// as given without being stored in the model, which suits a drag in progress.
void VXMDocManager::updateRulerOrigin(double x, double y, bool fromModel) {
  const gfx::Point origin = fromModel ? rulerOrigin() : gfx::Point{x, y};
  auto store = [&origin](VXMGPURulerContainerView* container) {
    // An unchanged origin skips the refresh, so repeated calls cost little. A missing container is
    // accepted, as either window may lack one.
    if (!container || container->rulerOrigin == origin) return;
    container->rulerOrigin = origin;
    container->refreshRulers();
  };
  if (current_vc) store(current_vc->skia_container());
  if (gpu_window) store(gpu_window->rulerContainer());
}

void VXMDocManager::x_toggle_links_palette() {
  panelState().svg_links_vm.setJs(activeEngine());
  // The list is requested in a later turn, from the engine the model holds at that time. The
  // palette is toggled either way, so without an engine it still opens, just with no new request.
  if (panelState().svg_links_vm.js()) {
    const Weak weak = weakSelf();
    platform::MainQueue::shared().post([weak] {
      if (std::shared_ptr<VXMDocManager> self = weak.lock())
        self->panelState().svg_links_vm.requestList(self->panelState().svg_links_vm.js());
    });
  }
  togglePalette("Links");
}

void VXMDocManager::togglePalette(const std::string& name) {
  VXMPaletteManager& palettes = VXMPaletteManager::shared();
  // The active document is set before the palette is shown or hidden, so the palette works on this
  // document and not on the one used before.
  palettes.setActiveDoc(shared_from_this());
  if (palettes.isPaletteVisible(name)) return palettes.hidePalette(name);
  QWidget* root = current_vc ? current_vc->view() : nullptr;
  palettes.setPaletteVisible(name, root ? root->window() : nullptr, QRect());
  palettes.takeKeyboardForTyping(name);
}

void VXMDocManager::copySelection(const std::shared_ptr<VXMSkiaEngine>& nativeEngine) {
  // A native engine passed by the caller takes the copy; otherwise the active engine copies its
  // selected text. With neither, nothing happens.
  if (nativeEngine) return nativeEngine->copySelection({});
  if (std::shared_ptr<VXMEditorEngine> engine = activeEngine()) engine->js_copy_selected_text_a({});
}

std::optional<VXMDocManager::ImageDescription> VXMDocManager::imageDescriptionForFile(const std::string& path) {
  // The limit is 512 << 20 = 536,870,912 bytes, computed as size_t. No data, or an empty file,
  // ends the call without a description.
  gfx::DataRef data = gfx::Data::MakeFromFileName(path, size_t(512) << 20);
  if (!data || data->size() == 0) return std::nullopt;
  std::unique_ptr<gfx::Codec> codec = gfx::Codec::MakeFromData(data);
  if (!codec || codec->width() <= 0 || codec->height() <= 0) return std::nullopt;
  std::string mime;
  std::vector<uint8_t> bytes;
  // The type comes from the file's content, not its extension. The first three cases leave bytes
  // empty, which marks below that the original file data is used unchanged.
  switch (codec->format()) {
    case gfx::EncodedFormat::PNG:
      mime = "image/png";
      break;
    case gfx::EncodedFormat::GIF:
      mime = "image/gif";
      break;
    case gfx::EncodedFormat::JPEG:
      mime = "image/jpeg";
      break;
    default: {
      // Other formats become PNG.
      const int w = codec->width(), h = codec->height();
      // The product is formed in size_t, since an image of 50,000 by 50,000 pixels has 2.5 billion
      // of them, beyond a 32-bit int. Each pixel takes 4 bytes, hence the row length of w * 4.
      std::vector<uint32_t> pixels(size_t(w) * size_t(h));
      // Only a decode error rejects the image; any other result, including an incomplete one, is
      // encoded with the pixels it produced.
      if (codec->decode(pixels.data(), size_t(w) * 4) == gfx::DecodeResult::Error)
        return std::nullopt;
      gfx::PixmapView view{pixels.data(), w, h, size_t(w) * 4};
      if (!gfx::encodePNG(view, &bytes)) return std::nullopt;
      mime = "image/png";
    }
  }
  if (bytes.empty()) bytes.assign(data->bytes(), data->bytes() + data->size());
  const QByteArray base64 = QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).toBase64();
  // The placed size is the pixel size times 0.32, so an image of 1000 by 500 pixels is described
  // as 320 by 160.
  return ImageDescription{"data:" + mime + ";base64," + base64.toStdString(), codec->width() * 0.32,
                          codec->height() * 0.32};
}

void VXMDocManager::placeLinkedImage(const std::string& path, std::optional<gfx::Point> centre) {
  if (pdf_model) return;  // placing on a PDF page belongs to the PDF commands
  const std::optional<ImageDescription> image = imageDescriptionForFile(path);
  if (!image) return;
  // The link is recorded after the image was read successfully, so a file that cannot be decoded
  // leaves no record.
  recordLinkedFile(path);
  const Weak weak = weakSelf();
  // The description is copied into the posted work, and the engine is chosen when it runs. If the
  // engine has gone by then, nothing is placed.
  platform::MainQueue::shared().post([weak, image = *image, path, centre] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    std::shared_ptr<VXMEditorEngine> engine = self ? self->activeEngine() : nullptr;
    if (!engine) return;
    VXMPlacedImage placed;
    placed.href = image.dataURI;
    placed.width = image.width;
    placed.height = image.height;
    // The element carries both the embedded data, in href, and the path to the file. The link name
    // is the last path component, so /a/b/photo.png gives photo.png.
    placed.linkHref = path;
    placed.linkName = std::filesystem::path(path).filename().string();
    if (centre) placed.center = VXMPoint{centre->x, centre->y};
    engine->js_place_image_element_a(placed, {});  // the placement that keeps the link
  });
}

void VXMDocManager::x_place_linked_image() {
  const Weak weak = weakSelf();
  chooseImageFile("Choose an image to link (keeps a reference to the file)", false, [weak](const std::string& path) {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    // On a PDF page the file's content is embedded.
    if (self->pdf_model) return vxm_menu_services::placeGraphicOnCurrentPage()(*self, path);
    self->placeLinkedImage(path);
  });
}

void VXMDocManager::chooseImageFile(const std::string& message, bool allowSVG,
                                    std::function<void(const std::string&)> completion) {
  std::vector<std::string> patterns = {"*.png",  "*.jpg", "*.jpeg", "*.gif", "*.bmp",
                                       "*.tif",  "*.tiff", "*.heic", "*.heif"};
  if (allowSVG) patterns.push_back("*.svg");
  QWidget* root = current_vc ? current_vc->view() : nullptr;
  VXMPaletteManager& palettes = VXMPaletteManager::shared();
  // The palettes are hidden for as long as the chooser blocks and brought back before the
  // completion runs, so the completion works with the usual windows in place.
  palettes.beginOpenHide();
  const std::optional<std::string> path = imageFileChooser()(message, patterns, root ? root->window() : nullptr);
  palettes.endOpenHide(root ? root->window() : nullptr);
  // Cancelling gives no path, and the completion is then not called; callers get no separate
  // notice of a cancel.
  if (path && !path->empty() && completion) completion(*path);
}

// Returns a reference to one chooser shared by all controllers. Assigning to it replaces the
// dialog for every later call, for instance with a function that returns a fixed path.
std::function<std::optional<std::string>(const std::string&, const std::vector<std::string>&, QWidget*)>&
VXMDocManager::imageFileChooser() {
  static std::function<std::optional<std::string>(const std::string&, const std::vector<std::string>&, QWidget*)>
      chooser = [](const std::string& message, const std::vector<std::string>& patterns,
                   QWidget* parent) -> std::optional<std::string> {
    QStringList globs;
    for (const std::string& p : patterns) globs << QString::fromStdString(p);
    QFileDialog panel(parent, QString::fromStdString(message));
    panel.setOption(QFileDialog::DontUseNativeDialog, true);
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setLabelText(QFileDialog::Accept, QObject::tr("Choose"));
    panel.setNameFilter(QObject::tr("Images (%1)").arg(globs.join(' ')));
    // Both a cancelled dialog and an empty selection count as no choice.
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
    return panel.selectedFiles().first().toStdString();
  };
  return chooser;
}
