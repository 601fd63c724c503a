#include "app/shell/document.h"

#include <QApplication>
#include <QBackingStore>
#include <QComboBox>
#include <QGridLayout>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/controller/palette_manager.h"
#include "app/controller/save_cancellation.h"
#include "app/menus/doc_manager_responder.h"
#include "app/recents/recent_files.h"
#include "app/shell/app_delegate.h"
#include "app/shell/appkit_utils.h"
#include "app/shell/doc_window_controller.h"
#include "app/shell/document_types.h"
#include "app/shell/new_document_controller.h"
#include "app/shell/pdf_save_options.h"
#include "app/shell/pdf_save_options_view.h"
#include "app/shell/splash_window.h"
#include "app/shell/standins.h"
#include "app/window/action_bar.h"
#include "app/window/main_layout.h"
#include "app/window/pdf_tools_bar.h"
#include "app/window/undo_gated_canvas_view.h"
#include "app/window/view_controller.h"
#include "engines/native/skia_engine.h"
#include "export/commands/document_saves.h"
#include "export/commands/guides.h"
#include "export/layered/tiff_layers.h"
#include "models/pdf/pdf_model.h"
#include "models/vector/skia_model.h"
#include "pdf/core/doc.h"
#include "platform/core/files.h"
#include "platform/core/global_queue.h"
#include "platform/core/main_queue.h"
#include "platform/core/perf_trace.h"
#include "platform/tolvendi/error.h"
#include "platform/tolvendi/logger.h"
#include "scene/core/node.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/xml_check.h"

namespace {

using tolvendi::ALog;
using tolvendi::tlog_level;

// The window's backing store made at its shown size now, and the pages of
// its pixels faulted in on a worker while the boot runs on this thread: the
// first paint then fills memory that is there, instead of faulting in every
// page of a fresh store. Nothing is written to the pixels (the first paint
// draws all of them); a store Qt replaces meanwhile leaves the worker's
// faults on memory that is no longer read, which is harmless.
void document_prefault_backing_store(QWidget* window) {
  QBackingStore* store = window && window->isVisible() ? window->backingStore() : nullptr;
  if (!store || window->size().isEmpty()) return;
  if (store->size() != window->size()) store->resize(window->size());
  const auto* image = dynamic_cast<const QImage*>(store->paintDevice());
  if (!image || image->isNull() || image->size() != window->size() * window->devicePixelRatio()) return;
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) return;
  const auto first = reinterpret_cast<uintptr_t>(image->constBits()) & ~uintptr_t(page - 1);
  const auto end = reinterpret_cast<uintptr_t>(image->constBits()) + uintptr_t(image->sizeInBytes());
  platform::GlobalQueue::shared(platform::QualityOfService::userInitiated).async([first, end] {
    madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
  });
}

std::exception_ptr generic(const std::string& message) {
  return std::make_exception_ptr(tolvendi::TLGenericError::errorWithMessage(message));
}

std::string type_label(const std::string& type) {
  if (type == "com.adobe.pdf") return "PDF document";
  if (type == "public.svg-image") return "SVG drawing";
  if (type == "com.adobe.illustrator.ai-image") return "Illustrator document";
  if (type == "public.tiff") return "TIFF image";
  if (type == "com.adobe.photoshop-image") return "Photoshop document";
  return type;
}

// The objects a drawing shows: shapes, texts, images and uses outside
// definitions (containers are walked, other elements are not drawn as such).
int64_t document_shown_objects(const svgscene::Scene& scene) {
  const svgscene::Node* root = scene.svg_root();
  if (!root) return 0;
  int64_t count = 0;
  std::vector<const svgscene::Node*> todo{root};
  while (!todo.empty()) {
    const svgscene::Node* n = todo.back();
    todo.pop_back();
    for (const svgscene::Node& c : n->children) {
      if (!c.is_element()) continue;
      if (c.tag == svgscene::kTagSvg || c.tag == svgscene::kTagG) {
        todo.push_back(&c);
      } else if ((c.tag >= svgscene::kTagPath && c.tag <= svgscene::kTagText) || c.tag == svgscene::kTagImage ||
                 c.tag == svgscene::kTagUse) {
        ++count;
      }
    }
  }
  return count;
}

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string vxmTypeForPath(const std::string& path) {
  const std::string ext = lower(std::filesystem::path(path).extension().string());
  if (!ext.empty()) {
    for (const VXMDocumentType& t : vxmReadableDocumentTypes())
      for (std::string_view e : t.extensions)
        if ("." + std::string(e) == ext) return std::string(t.identifier);
  }
  return "public.svg-image";
}

// ---- creation ----------------------------------------------------------------------------

Document::Document() : createdAt_(vxm_perf_now()) {}

std::shared_ptr<Document> Document::create() {
  std::shared_ptr<Document> doc(new Document());
  doc->doc_gui = VXMDocManager::create();
  doc->doc_gui->xdoc = doc;
  return doc;
}

Document::~Document() {
  dropDrawingReadAhead();
  // A closed document handed its window to the event loop (close()): the
  // last reference often goes inside the very event that closed it (the
  // window's own close event, a menu's key passed on to the window's menu
  // bar), and deleting the window here would free it, its menu bar and its
  // widgets under Qt's feet.
  if (window_ && !closed_) delete window_.data();
}

void Document::dropDrawingReadAhead() {
  if (std::shared_ptr<VXMDrawingReadAhead> ahead = std::move(drawingReadAhead_)) ahead->cancel();
}

void Document::onMain(std::function<void(Document&)> work) {
  if (platform::MainQueue::is_main_thread()) return work(*this);
  std::weak_ptr<Document> weak = weak_from_this();
  platform::MainQueue::shared().post([weak, work = std::move(work)] {
    if (std::shared_ptr<Document> self = weak.lock()) work(*self);
  });
}

// ---- reading ------------------------------------------------------------------------------

void Document::applyContent(VXMDocumentContent content) {
  dropDrawingReadAhead();
  is_pdf_document_ = content.isPdfDocument;
  if (content.isPdfDocument) {
    svg_string_.clear();
    prepared_pdf_document = std::move(content.preparedPdf);
    pdf_data = prepared_pdf_document ? std::nullopt : std::move(content.pdfData);
  } else {
    svg_string_ = std::move(content.svgString);
    prepared_pdf_document.reset();
    pdf_data.reset();
  }
  xmlError_ = content.isPdfDocument ? VXMXmlCheck() : std::move(content.xmlError);
}

std::optional<VXMReadError> Document::readFromData(std::string bytes, const std::string& typeName) {
  doc_gui->bootState().opened_from_file = true;
  std::optional<std::filesystem::path> url;
  if (reading_url) url = std::filesystem::path(*reading_url);
  VXMReadResult result = vxmReadDocumentData(std::move(bytes), typeName, url, vxmDefaultReadServices());
  if (auto* error = std::get_if<VXMReadError>(&result)) return *error;
  applyContent(std::move(std::get<VXMDocumentContent>(result)));
  return std::nullopt;
}

namespace {

// What tells one version of a file from another without reading it.
std::optional<std::pair<uintmax_t, int64_t>> file_stamp(const std::string& path) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return std::nullopt;
  const std::filesystem::file_time_type time = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return std::make_pair(size, int64_t(time.time_since_epoch().count()));
}

}  // namespace

// ---- the launch's drawings, read ahead ---------------------------------------------------

namespace {

// A PDF read on a worker as its open reads it: the read's answer, with the
// type it was read as, and the log lines the read wrote, for the open to
// write in its turn.
struct LaunchPdfRead {
  std::string typeName;
  VXMDocumentContent content;
  std::vector<std::pair<std::string, bool>> log;  // (line, error)
};

// One launch file's read: the file's bytes read on a worker, and, when they
// read as a drawing, that drawing's read into its scene; bytes that read as
// a PDF are validated and prepared there too.
struct LaunchDrawingRead {
  std::string path;  // as the open names it (weakly canonical)
  std::mutex mutex;
  std::condition_variable fileRead;
  bool read = false;     // the worker is past the file's read (and a PDF's preparation)
  bool dropped = false;  // nobody takes it any more
  std::shared_ptr<VXMDrawingReadAhead> ahead;
  std::optional<LaunchPdfRead> pdf;
};

struct LaunchDrawingReads {
  std::mutex mutex;
  std::vector<std::shared_ptr<LaunchDrawingRead>> reads;
};

LaunchDrawingReads& launch_drawing_reads() {
  static LaunchDrawingReads* reads = new LaunchDrawingReads();  // lives for the process
  return *reads;
}

// Whether a file's bytes open as a drawing whose text is those bytes (the
// drawing road of vxmReadDocumentData, without its checks' threads).
bool launch_bytes_read_as_drawing(const std::string& path, const std::string& bytes) {
  if (bytes.empty() || vxmTypeForPath(path) == "com.adobe.pdf" ||
      lower(std::filesystem::path(path).extension().string()) == ".pdf")
    return false;
  const VXMByteProbes probes = vxmProbeBytes(bytes);
  if (probes.pdfPrefix || probes.pdfMarker || probes.postScriptPrefix || !probes.layeredKind.empty() ||
      probes.binaryHead)
    return false;
  return svgscene::has_svg_root(bytes);
}

// Whether a file's bytes take the PDF road of vxmReadDocumentData when the
// open reads the file at path as the type its name gives.
bool launch_bytes_read_as_pdf(const std::string& path, const std::string& bytes) {
  if (vxmTypeForPath(path) == "com.adobe.pdf" || lower(std::filesystem::path(path).extension().string()) == ".pdf")
    return true;
  const VXMByteProbes probes = vxmProbeBytes(bytes);
  return probes.pdfPrefix || probes.pdfMarker;
}

// The read of a PDF's bytes, as the open of the file at path reads them, or
// none when they did not read (the open then reads them itself, and fails).
std::optional<LaunchPdfRead> read_launch_pdf(const std::string& path, std::string bytes) {
  LaunchPdfRead pdf;
  pdf.typeName = vxmTypeForPath(path);
  VXMReadServices services = vxmDefaultReadServices();
  services.log = [&pdf](const std::string& line, bool error) { pdf.log.emplace_back(line, error); };
  VXMReadResult result = vxmReadDocumentData(std::move(bytes), pdf.typeName, std::filesystem::path(path), services);
  VXMDocumentContent* content = std::get_if<VXMDocumentContent>(&result);
  if (!content || !content->isPdfDocument || (!content->preparedPdf && !content->pdfData)) return std::nullopt;
  pdf.content = std::move(*content);
  return pdf;
}

// The bytes a PDF read of the launch read: the prepared document's source,
// or the bytes kept for a locked file's password.
const std::string* launch_pdf_bytes(const LaunchPdfRead& pdf) {
  if (pdf.content.preparedPdf && pdf.content.preparedPdf->_document) return &pdf.content.preparedPdf->_document->source();
  return pdf.content.pdfData ? &*pdf.content.pdfData : nullptr;
}

// The launch read of the file at path (named as the open names it), once
// its worker is past the file's read; none when the launch read no such file.
std::shared_ptr<LaunchDrawingRead> take_launch_read(const std::string& path) {
  LaunchDrawingReads& all = launch_drawing_reads();
  std::shared_ptr<LaunchDrawingRead> read;
  {
    std::lock_guard<std::mutex> hold(all.mutex);
    auto it = std::find_if(all.reads.begin(), all.reads.end(),
                           [&](const std::shared_ptr<LaunchDrawingRead>& r) { return r->path == path; });
    if (it == all.reads.end()) return nullptr;
    read = std::move(*it);
    all.reads.erase(it);
  }
  std::unique_lock<std::mutex> hold(read->mutex);
  read->fileRead.wait(hold, [&] { return read->read; });
  read->dropped = true;
  return read;
}

// A taken launch read's PDF when it read the bytes the open read, as the
// type the open reads them as; none otherwise.
std::optional<LaunchPdfRead> take_launch_pdf(LaunchDrawingRead* read, const std::string& bytes,
                                             const std::string& typeName) {
  if (!read || !read->pdf || read->pdf->typeName != typeName) return std::nullopt;
  const std::string* read_bytes = launch_pdf_bytes(*read->pdf);
  if (!read_bytes || *read_bytes != bytes) return std::nullopt;
  std::optional<LaunchPdfRead> pdf = std::move(read->pdf);
  read->pdf.reset();
  return pdf;
}

// A taken launch read's drawing when its text is text; a read of another
// text is ended.
std::shared_ptr<VXMDrawingReadAhead> take_launch_drawing(LaunchDrawingRead* read, const std::string& text) {
  std::shared_ptr<VXMDrawingReadAhead> ahead = read ? std::move(read->ahead) : nullptr;
  if (ahead && ahead->text() != text) {
    ahead->cancel();
    ahead.reset();
  }
  return ahead;
}

}  // namespace

void Document::readLaunchDrawingsAhead(const std::vector<std::string>& paths) {
  // A launch with many files reads the first few this way (the workers'
  // count), the others in their open.
  constexpr size_t kMostReads = platform::GlobalQueue::kMaxThreads;
  LaunchDrawingReads& all = launch_drawing_reads();
  size_t begun = 0;
  for (const std::string& given : paths) {
    if (begun == kMostReads) break;
    if (given.empty() || given.find("://") != std::string::npos) continue;
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(given, ec);
    auto read = std::make_shared<LaunchDrawingRead>();
    read->path = ec ? given : canonical.string();
    {
      std::lock_guard<std::mutex> hold(all.mutex);
      all.reads.push_back(read);
    }
    ++begun;
    platform::GlobalQueue::shared(platform::QualityOfService::userInitiated).async([read] {
      std::shared_ptr<VXMDrawingReadAhead> ahead;
      std::optional<LaunchPdfRead> pdf;
      try {
        std::variant<std::string, VXMReadError> bytes = vxmReadDocumentFile(read->path);
        if (std::string* text = std::get_if<std::string>(&bytes);
            text && launch_bytes_read_as_drawing(read->path, *text))
          ahead = std::make_shared<VXMDrawingReadAhead>(std::move(*text),
                                                        std::filesystem::path(read->path).parent_path().string());
        else if (text && !text->empty() && launch_bytes_read_as_pdf(read->path, *text))
          pdf = read_launch_pdf(read->path, std::move(*text));
      } catch (...) {
        ahead.reset();  // the open reads the file itself
        pdf.reset();
      }
      {
        std::lock_guard<std::mutex> hold(read->mutex);
        read->read = true;
        if (read->dropped) {
          ahead.reset();
          pdf.reset();
        }
        read->ahead = ahead;
        read->pdf = std::move(pdf);
      }
      read->fileRead.notify_all();
      if (ahead) ahead->run();
    });
  }
}

void Document::dropLaunchDrawingReads() {
  std::vector<std::shared_ptr<LaunchDrawingRead>> reads;
  {
    LaunchDrawingReads& all = launch_drawing_reads();
    std::lock_guard<std::mutex> hold(all.mutex);
    reads.swap(all.reads);
  }
  for (const std::shared_ptr<LaunchDrawingRead>& read : reads) {
    std::shared_ptr<VXMDrawingReadAhead> ahead;
    std::optional<LaunchPdfRead> pdf;
    {
      std::lock_guard<std::mutex> hold(read->mutex);
      read->dropped = true;
      ahead = std::move(read->ahead);
      pdf = std::move(read->pdf);
    }
    if (ahead) ahead->cancel();
  }
}

size_t Document::launchDrawingReadsLeft() {
  LaunchDrawingReads& all = launch_drawing_reads();
  std::lock_guard<std::mutex> hold(all.mutex);
  return all.reads.size();
}

std::optional<VXMReadError> Document::readFromURL(const std::string& path, const std::string& typeName) {
  reading_url = path;
  // Taken before the read: a change made while reading counts as one made after.
  const std::optional<std::pair<uintmax_t, int64_t>> stamp = file_stamp(path);
  std::variant<std::string, VXMReadError> bytes = vxmReadDocumentFile(path);
  std::optional<VXMReadError> error;
  // The launch's read of this file, for a document read for its window: a
  // PDF it prepared from the same bytes is taken instead of preparing them again.
  std::shared_ptr<LaunchDrawingRead> launchRead;
  if (auto* e = std::get_if<VXMReadError>(&bytes)) {
    error = *e;
  } else {
    std::string& read = std::get<std::string>(bytes);
    if (!window_) launchRead = take_launch_read(path);
    if (std::optional<LaunchPdfRead> pdf = take_launch_pdf(launchRead.get(), read, typeName)) {
      for (const auto& [line, isError] : pdf->log)
        tolvendi::ALog.generic_log(line, isError ? tolvendi::tlog_level::error : tolvendi::tlog_level::debug);
      doc_gui->bootState().opened_from_file = true;
      applyContent(std::move(pdf->content));
    } else {
      error = readFromData(std::move(read), typeName);
    }
  }
  reading_url.reset();
  if (!error) {
    fileURL_ = path;
    fileStamp_ = stamp;
    fileType_ = typeName;
    // Its picture for the recent list reads and draws the whole file again:
    // the window's first frame goes first (or two seconds at most).
    if (!window_ && !firstFrameRecorded_ && !recentPicturesHold_ && platform::MainQueue::is_main_thread())
      recentPicturesHold_ = vsync::VXMRecentFiles::shared().holdPictures(2.0);
    // A drawing opened for its window: its scene is read on a worker while
    // the window is made (from the launch on, for the launch's files), and
    // the window's boot takes it.
    if (!window_ && !is_pdf_document_ && !svg_string_.empty()) {
      drawingReadAhead_ = take_launch_drawing(launchRead.get(), svg_string_);
      // The drawing's folder: the style sheets it names are read from there.
      if (!drawingReadAhead_) {
        std::error_code ec;
        const std::filesystem::path file = std::filesystem::weakly_canonical(path, ec);
        drawingReadAhead_ = VXMDrawingReadAhead::start(svg_string_, (ec ? std::filesystem::path(path) : file).parent_path().string());
      }
    }
    vsync::VXMRecentFiles::record(path, "open");
  }
  // A drawing the launch read that this open did not take ends here.
  if (launchRead && launchRead->ahead) launchRead->ahead->cancel();
  return error;
}

std::optional<VXMReadError> Document::revertToContentsOfURL(const std::string& path, const std::string& typeName) {
  std::optional<VXMReadError> error = readFromURL(path, typeName);
  if (error) return error;
  if (is_pdf_document_) {
    doc_gui->releasePdfDocument();
    bootPdf();
    updateChangeCount(VXMChangeKind::cleared);
  } else {
    doc_gui->reloadNativeMaster();
    if (xmlError()) presentXmlErrorWarning();
  }
  return std::nullopt;
}

void Document::setPdfData(std::string bytes, const std::string& displayName) {
  prepared_pdf_document.reset();
  pdf_data = std::move(bytes);
  is_pdf_document_ = true;
  svg_string_.clear();
  if (!displayName.empty()) displayName_ = displayName;
  markEdited();
}

// ---- names ------------------------------------------------------------------------------

VXMDocumentHandoffHooks& VXMDocumentHandoffHooks::shared() {
  static VXMDocumentHandoffHooks hooks;
  return hooks;
}

VXMDocumentSyncHooks& VXMDocumentSyncHooks::shared() {
  static VXMDocumentSyncHooks hooks;
  return hooks;
}

void Document::setFileURL(std::optional<std::string> path) {
  // A file moved or renamed under the document: the recent files follow it.
  if (fileURL_ && path && *fileURL_ != *path && !fileURL_->empty() && !std::filesystem::exists(*fileURL_))
    vsync::VXMRecentFiles::record(*path, "moved from " + std::filesystem::path(*fileURL_).parent_path().string(),
                                  *fileURL_);
  fileURL_ = std::move(path);
  if (window_) window_->synchronizeWindowTitleWithDocumentName();
}

std::string Document::displayName() const {
  if (!displayName_.empty()) return displayName_;
  if (fileURL_ && !fileURL_->empty()) return std::filesystem::path(*fileURL_).filename().string();
  return "Untitled";
}

void Document::setDisplayName(std::string name) {
  displayName_ = std::move(name);
  if (window_) window_->synchronizeWindowTitleWithDocumentName();
}

std::string Document::windowTitle(const std::string& displayName) const { return doc_gui->windowTitle(displayName); }

// ---- window ------------------------------------------------------------------------------

void Document::makeWindowControllers() {
  if (window_) return;
  // The PDF model opens on a worker while the window is made; the boot takes it.
  if (is_pdf_document_) doc_gui->openPdfModelAhead();
  window_ = new VXMDocWindowController(weak_from_this());
  vc_ = std::make_shared<ViewController>();
  vc_->setDocManager(doc_gui);
  doc_gui->current_vc = vc_;
  vc_->setUpEditor();
  window_->setCentralWidget(vc_->view());
  // The document controller follows the view controller in the responder chain.
  controllerResponder_ = std::make_unique<VXMDocManagerResponder>(doc_gui);
  controllerResponder_->setNextResponder(vc_->nextResponder());
  vc_->setNextResponder(controllerResponder_.get());
  window_->cascadeOnScreen();
  if (VXMUndoGatedCanvasView* canvas = vc_->skia_view()) {
    // The canvas paints nothing until the boot has bound the content (a
    // drawing's scene, a PDF's pages): a frame of the blank placeholder page
    // would only delay the first frame that shows it.
    canvas->setHoldsFrames(true);
    doc_gui->bootNative(canvas);
    // After the controller's own boot turn (a PDF's pages replace the blank page there).
    bootShownPending_ = true;
    std::weak_ptr<Document> weak = weak_from_this();
    platform::MainQueue::shared().post([weak] {
      if (std::shared_ptr<Document> self = weak.lock()) self->finishBootShown();
    });
  }
  window_->synchronizeWindowTitleWithDocumentName();
  if (VXMDocumentHandoffHooks::shared().windowsMade) VXMDocumentHandoffHooks::shared().windowsMade(*this);
}

void Document::finishBootShown() {
  if (!bootShownPending_) return;
  bootShownPending_ = false;
  // The controller's native boot ran the PDF boot already.
  contentShown();
  if (xmlError()) presentXmlErrorWarning();
}

void Document::bootPdf() {
  VXMUndoGatedCanvasView* canvas = vc_ ? vc_->skia_view() : nullptr;
  if (!canvas || closed_) return;
  // After a revert: the file's pages replace the model the window showed.
  doc_gui->bootPdf(canvas);
  if (doc_gui->pdf_model) canvas->fitPage();
  contentShown();
}

void Document::closeDocument() {
  // Never inside the caller's turn: the boot that asks may still be running.
  std::weak_ptr<Document> weak = weak_from_this();
  platform::MainQueue::shared().post([weak] {
    if (std::shared_ptr<Document> self = weak.lock()) self->close();
  });
}

void Document::contentShown() {
  VXMUndoGatedCanvasView* canvas = vc_ ? vc_->skia_view() : nullptr;
  if (!canvas) return;
  canvas->setHoldsFrames(false);
  if (firstFrameRecorded_) {
    // A revert's new pages: the window showed frames already.
    runFirstFrameReportsSoon();
    return;
  }
  // The first frame painted with the content records one trace event.
  std::weak_ptr<Document> weak = weak_from_this();
  canvas->onFramePresented = [weak] {
    std::shared_ptr<Document> self = weak.lock();
    if (!self || self->firstFrameRecorded_) return;
    // A paint of the view before its first frame of the document shows only the window.
    VXMUndoGatedCanvasView* shown = self->vc_ ? self->vc_->skia_view() : nullptr;
    if (!shown || !shown->showsDocumentFrame()) return;
    self->firstFrameRecorded_ = true;
    const double ms = double(vxm_perf_now() - self->createdAt_) / 1e6;
    const std::string name = self->displayName();
    vxm_perf_record("document first frame", name.c_str(), ms);
    VXMAppDelegate::noteLaunchFrameShown();
    self->releaseRecentPictures();
    // After this paint (a palette used now finds the document bound).
    std::weak_ptr<Document> after = self;
    platform::MainQueue::shared().post([after] {
      if (std::shared_ptr<Document> d = after.lock()) d->releasePalettes();
    });
    if (VXMUndoGatedCanvasView* c = self->vc_ ? self->vc_->skia_view() : nullptr) c->onFramePresented = nullptr;
    self->runFirstFrameReportsSoon();
  };
  canvas->update();
}

void Document::releaseRecentPictures() {
  if (!recentPicturesHold_) return;
  vsync::VXMRecentFiles::shared().releasePictures(recentPicturesHold_);
  recentPicturesHold_ = 0;
}

void Document::runFirstFrameReportsSoon() {
  // On a later turn: the frame being presented goes out first.
  std::weak_ptr<Document> weak = weak_from_this();
  platform::MainQueue::shared().post([weak] {
    std::shared_ptr<Document> self = weak.lock();
    if (self && self->doc_gui) self->doc_gui->runFirstFrameWork();
  });
}

VXMDocWindowController* Document::windowController() const { return window_.data(); }

VXMResponder* Document::controllerResponder() const { return controllerResponder_.get(); }

void Document::showWindows() {
  if (!window_) return;
  // The band's tools row is made once, as the boot leaves the tool, instead
  // of once for the window as shown and again for the booted document.
  SVGMainSUI* layout = vc_ ? vc_->mainLayout() : nullptr;
  const QPointer<VXMPdfToolsOverlaySUI> toolsRow =
      layout && layout->actionBar() ? layout->actionBar()->toolsRow() : nullptr;
  if (toolsRow) toolsRow->holdRow();
  // A minimised window comes back as it was.
  if (window_->isMinimized())
    window_->showNormal();
  else
    window_->show();
  window_->raise();
  window_->activateWindow();
  // A PDF's pages are bound and page 1's frame drawn (with the rulers and
  // the zoom field of its camera) before the window's first paint, which
  // then shows them: shown, the window has its size, and its first expose
  // comes from a later turn of the event loop. After the raise, so that the
  // palettes the boot shows stand above the window.
  // A drawing read from its file likewise: its first paint shows its first
  // frame, instead of a paint of the window with the canvas held and then
  // the frame drawn in a later turn.
  if ((is_pdf_document_ || !svg_string_.empty()) && bootShownPending_ && doc_gui) {
    document_prefault_backing_store(window_.data());
    // The swatches' read (a PDF's inks read the whole file; a drawing's
    // default swatches are converted from CMYK) waits for the first frame's
    // work, which runs after the frame or a few seconds at most.
    doc_gui->panelState().svg_swatches_vm.holdLoads();
    // The palettes the boot brings back (their windows and bodies made and
    // shown) come right after the first frame, which they would delay.
    VXMPaletteManager::shared().beginOpenHide();
    palettesHeld_ = true;
    if (doc_gui->finishNativeBootNow()) {
      bootBeforeFirstPaint();
      releasePalettesSoon();
    } else {
      doc_gui->panelState().svg_swatches_vm.releaseLoads();
      releasePalettes();
    }
  }
  if (toolsRow) toolsRow->releaseRow();
  if (vc_ && vc_->skia_view()) vc_->skia_view()->setFocus(Qt::OtherFocusReason);
}

void Document::releasePalettesSoon() {
  // Without a first frame (no surface, a hidden window) the palettes wait two seconds at most.
  std::weak_ptr<Document> weak = weak_from_this();
  platform::MainQueue::shared().post_after(2.0, [weak](bool) {
    if (std::shared_ptr<Document> self = weak.lock()) self->releasePalettes();
  });
}

void Document::releasePalettes() {
  if (!palettesHeld_) return;
  palettesHeld_ = false;
  VXMPaletteManager::shared().endOpenHide(window_ && !closed_ ? window_.data() : nullptr);
}

void Document::bootBeforeFirstPaint() {
  finishBootShown();
  doc_gui->drawBeforeFirstPaint();
  // The page was fitted to the window as shown; one resized within this
  // turn (where the boot ran before) has the page fitted to its new size.
  VXMUndoGatedCanvasView* canvas = vc_ ? vc_->skia_view() : nullptr;
  const QSize fitted = canvas ? canvas->size() : QSize();
  std::weak_ptr<Document> weak = weak_from_this();
  platform::MainQueue::shared().post([weak, fitted] {
    std::shared_ptr<Document> self = weak.lock();
    VXMUndoGatedCanvasView* shown = self && self->vc_ ? self->vc_->skia_view() : nullptr;
    if (!shown || shown->size() == fitted || !self->doc_gui) return;
    if (self->doc_gui->pdf_model)
      shown->fitPage();
    else if (!self->is_pdf_document_)
      shown->fitPageAfresh();
  });
}

// ---- change tracking ----------------------------------------------------------------------

void Document::updateChangeCount(VXMChangeKind kind) {
  ++changeCount_;
  const bool edited = kind == VXMChangeKind::done;
  const bool changed = edited != edited_;
  edited_ = edited;
  if (window_) window_->setWindowModified(edited_);
  if (changed) Q_EMIT editedChanged(edited_);
  if (VXMDocumentSyncHooks::shared().editedStateChanged) VXMDocumentSyncHooks::shared().editedStateChanged(*this);
  if (VXMDocumentHandoffHooks::shared().changed) VXMDocumentHandoffHooks::shared().changed(*this);
}

void Document::markEdited() {
  onMain([](Document& d) {
    if (d.boot_dirty_window) {
      d.boot_dirty_requested = true;
      return;
    }
    d.updateChangeCount(VXMChangeKind::done);
  });
}

void Document::markUneditedDeferred() {
  onMain([](Document& d) {
    if (d.boot_dirty_window) {
      d.boot_dirty_requested = false;
      return;
    }
    if (d.edited_) d.updateChangeCount(VXMChangeKind::cleared);
  });
}

void Document::markEditedAfterBoot() {
  onMain([](Document& d) {
    if (!d.boot_dirty_window) d.updateChangeCount(VXMChangeKind::done);
  });
}

void Document::closeBootDirtyWindow() {
  onMain([](Document& d) {
    if (!d.boot_dirty_window) return;
    d.boot_dirty_window = false;
    // From here on edits mark the window (what the X server tests wait for).
    tolvendi::ALog.generic_log("document: \u00AB" + d.displayName() + "\u00BB past the boot's quiet period",
                               tolvendi::tlog_level::base);
    if (d.boot_dirty_requested) {
      d.boot_dirty_requested = false;
      d.updateChangeCount(VXMChangeKind::done);
    } else {
      d.updateChangeCount(VXMChangeKind::cleared);
    }
  });
}

// ---- saving -------------------------------------------------------------------------------

std::vector<std::string> Document::writableTypesForSaveOperation(VXMSaveOperation) const {
  if (is_pdf_document_) return {"com.adobe.pdf"};
  std::vector<std::string> types = {"public.svg-image", "com.adobe.illustrator.ai-image"};
  if (fileType_ == "public.tiff") types.push_back("public.tiff");
  return types;
}

std::string Document::fileNameExtensionForType(const std::string& type) {
  if (type == "com.adobe.pdf") return "pdf";
  if (type == "public.svg-image") return "svg";
  if (type == "com.adobe.photoshop-image") return "psd";
  if (type == "com.adobe.illustrator.ai-image") return "ai";
  if (type == "public.tiff") return "tiff";
  if (const VXMDocumentType* t = vxmDocumentTypeForIdentifier(type); t && !t->extensions.empty())
    return std::string(t->extensions.front());
  return {};
}

bool Document::savePanelShowsPdfOptions(VXMSaveOperation operation) const {
  return is_pdf_document_ && (operation == VXMSaveOperation::saveAs || operation == VXMSaveOperation::saveTo);
}

void Document::saveToURL(const std::string& path, const std::string& type, VXMSaveOperation operation,
                         Completion completion) {
  const int64_t countAtStart = changeCount_;
  std::weak_ptr<Document> weak = weak_from_this();
  // A file sync keeps is held while it is written (released when the write ends).
  std::shared_ptr<void> hold;
  if (VXMDocumentSyncHooks::shared().holdForSave) hold = VXMDocumentSyncHooks::shared().holdForSave(path);
  // A written file the document does not take (a layered TIFF of Save As)
  // ends as Save To would: the document keeps its own file and type.
  auto finishing = [weak, path, type, operation, countAtStart, completion, hold](std::exception_ptr error,
                                                                                  bool adopt) mutable {
    hold.reset();
    const VXMSaveOperation done = adopt || operation != VXMSaveOperation::saveAs ? operation : VXMSaveOperation::saveTo;
    // Any thread: the document learns of the result on the main thread.
    platform::MainQueue::shared().post([weak, path, type, done, countAtStart, completion, error] {
      std::shared_ptr<Document> self = weak.lock();
      if (!self) {
        if (completion) completion(error);
        return;
      }
      self->finishSave(path, type, done, countAtStart, error, completion);
    });
  };
  auto finish = [finishing](std::exception_ptr error) mutable { finishing(error, true); };
  saving_ = true;
  if (type == "com.adobe.photoshop-image" || type == "com.adobe.illustrator.ai-image" || type == "public.tiff") {
    if (is_pdf_document_) {
      finish(generic("A PDF document cannot be saved as " + type_label(type) + ", so nothing was written."));
      return;
    }
    if (type == "public.tiff" && operation == VXMSaveOperation::saveAs) {
      saveTiffAs(path, finishing);
      return;
    }
    saveArtworkFile(path, type, LayerExportMode::flatten, finishing);
    return;
  }
  ALog.generic_log("controller_save " + doc_gui->documentFileURL(), tlog_level::debug);
  doc_gui->saveDocument(path, type, operation, finish);
}

namespace {

// The alert that asks how the layers are written: the index of the item
// chosen in its pop-up (the second preselected), or -1 for Cancel.
int document_layers_alert(Document& doc, const char* title, const char* message) {
  QMessageBox alert(doc.windowController());
  alert.setText(QString::fromUtf8(title));
  alert.setInformativeText(QString::fromUtf8(message));
  auto* layers = new QComboBox(&alert);
  layers->setObjectName(QStringLiteral("vxm.layers.mode"));
  layers->addItems({QStringLiteral("Flatten"), QStringLiteral("One layer per object"),
                    QStringLiteral("One layer per layer")});
  layers->setCurrentIndex(1);
  layers->setFixedSize(260, 26);
  if (auto* grid = qobject_cast<QGridLayout*>(alert.layout())) grid->addWidget(layers, grid->rowCount(), 0, 1, -1);
  QPushButton* exportButton = alert.addButton(QStringLiteral("Export"), QMessageBox::AcceptRole);
  alert.addButton(QMessageBox::Cancel);
  alert.setDefaultButton(exportButton);
  alert.exec();
  return alert.clickedButton() == exportButton ? layers->currentIndex() : -1;
}

LayerExportMode document_layers_mode(int answer) {
  return answer == 0 ? LayerExportMode::flatten : answer == 2 ? LayerExportMode::perLayer : LayerExportMode::perObject;
}

}  // namespace

std::function<int(Document& doc)>& Document::psdLayersAsker() {
  static std::function<int(Document&)> asker = [](Document& doc) {
    return document_layers_alert(doc, "Export Photoshop (PSD)",
                                 "Choose how the artwork’s layers are written into the PSD.");
  };
  return asker;
}

std::function<int(Document& doc)>& Document::tiffLayersAsker() {
  static std::function<int(Document&)> asker = [](Document& doc) {
    return document_layers_alert(doc, "Export TIFF", "Choose how the artwork’s layers are written into the TIFF.");
  };
  return asker;
}

std::function<void(const std::string&, double, Document::WebTiffDone)>& Document::webTiffRenderer() {
  static std::function<void(const std::string&, double, WebTiffDone)> renderer;
  return renderer;
}

LayerRasteriser& Document::webLayerRasteriser() {
  static LayerRasteriser rasterise;
  return rasterise;
}

void Document::saveTiffAs(const std::string& path, const ArtworkFinish& finish) {
  const int answer = tiffLayersAsker()(*this);
  if (answer < 0) return finish(vxm_save_cancellation(), false);
  // Flatten is the TIFF the document becomes; a layered one is written beside
  // it and the document keeps its own file.
  saveArtworkFile(path, "public.tiff", document_layers_mode(answer), finish);
}

void Document::saveArtworkFile(const std::string& path, const std::string& type, LayerExportMode tiffLayers,
                               const ArtworkFinish& finish) {
  std::shared_ptr<VXMEditorEngine> engine = doc_gui ? doc_gui->activeEngine() : nullptr;
  if (!engine) {
    finish(generic("There is no artwork to export."), false);
    return;
  }
  LayerExportMode mode = tiffLayers;
  if (type == "com.adobe.photoshop-image") {
    const int answer = psdLayersAsker()(*this);
    if (answer < 0) {
      finish(vxm_save_cancellation(), false);
      return;
    }
    mode = document_layers_mode(answer);
  }
  std::optional<std::string> text;
  std::exception_ptr error;
  engine->js_get_svg_string_now([&](VXMOptString t, std::exception_ptr e) {
    text = std::move(t);
    error = e;
  });
  if (error) {
    finish(error, false);
    return;
  }
  const bool cmyk = doc_gui->documentColorMode() == VXMColorMode::cmyk;
  const bool layeredTiff = type == "public.tiff" && mode != LayerExportMode::flatten;
  // Another engine than the native one: the flat TIFF comes from the web
  // rasteriser (no layers are built from text that engine may draw otherwise).
  if (type == "public.tiff" && !layeredTiff && !dynamic_cast<VXMSkiaEngine*>(engine.get())) {
    const std::string saveText = text.value_or(std::string());
    if (saveText.empty() || !webTiffRenderer())
      return finish(generic("The document could not be rasterized, so the TIFF on disk is unchanged."), false);
    webTiffRenderer()(vxm_export::strip_guides_layer(saveText), vxm_export::kTiffSaveDpi,
                      [saveText, path, finish](std::optional<std::vector<uint8_t>> tiff, const std::string& why) {
                        if (!tiff) return finish(generic(why), false);
                        const std::vector<uint8_t> file = embedSourceSVG(saveText, std::move(*tiff));
                        const std::string_view bytes(reinterpret_cast<const char*>(file.data()), file.size());
                        if (const std::error_code ec = platform::write_file_atomic(path, bytes))
                          return finish(std::make_exception_ptr(
                                            std::filesystem::filesystem_error("could not write the file", path, ec)),
                                        false);
                        ALog.generic_log("VXM-1563/1760: rewrote TIFF (flat, 225 DPI + embedded SVG) at " + path,
                                         tlog_level::debug);
                        finish(nullptr, true);
                      });
    return;
  }
  // Its layered TIFF: every picture from the web rasteriser too.
  LayerRasteriser rasterise;
  if (layeredTiff && !dynamic_cast<VXMSkiaEngine*>(engine.get())) {
    if (!webLayerRasteriser())
      return finish(generic("The document could not be rasterized, so the TIFF on disk is unchanged."), false);
    rasterise = webLayerRasteriser();
  }
  // Rendering runs off the main thread; the file is written beside its place
  // and renamed, so a failure leaves the earlier file as it was.
  platform::GlobalQueue::shared(platform::QualityOfService::userInitiated)
      .async([text = text.value_or(std::string()), type, mode, cmyk, layeredTiff, rasterise, path, finish] {
        const vxm_export::SaveBytes made =
            layeredTiff                             ? vxm_export::layeredTiffSaveData(text, mode, vxm_export::kTiffSaveDpi, rasterise)
            : type == "public.tiff"                 ? vxm_export::tiffSaveData(text)
            : type == "com.adobe.photoshop-image"   ? vxm_export::psdSaveData(text, mode)
                                                    : vxm_export::illustratorSaveData(text, cmyk);
        if (!made.bytes) return finish(generic(made.refusal), false);
        const std::string_view bytes(reinterpret_cast<const char*>(made.bytes->data()), made.bytes->size());
        if (const std::error_code ec = platform::write_file_atomic(path, bytes))
          return finish(std::make_exception_ptr(std::filesystem::filesystem_error("could not write the file", path, ec)),
                        false);
        ALog.generic_log("Saved " + made.form + " to " + path, tlog_level::debug);
        finish(nullptr, !layeredTiff);
      });
}

void Document::finishSave(const std::string& path, const std::string& type, VXMSaveOperation operation,
                          int64_t countAtStart, std::exception_ptr error, const Completion& completion) {
  saving_ = false;
  if (!error && operation != VXMSaveOperation::saveTo && operation != VXMSaveOperation::autosave) {
    if (operation == VXMSaveOperation::saveAs) {
      fileType_ = type;
      displayName_.clear();
      setFileURL(path);
    }
    fileStamp_ = file_stamp(path);
    // The file holds the drawing's text now (the controller took it in).
    if (!is_pdf_document_) xmlError_ = VXMXmlCheck(svgscene::first_xml_error(svg_string_));
    // A drawing's controller cleared it already when nothing changed meanwhile.
    if (changeCount_ == countAtStart && edited_) updateChangeCount(VXMChangeKind::cleared);
    VXMNewDocumentController::shared().noteNewRecentDocumentURL(path);
    vsync::VXMRecentFiles::record(path, operation == VXMSaveOperation::saveAs ? "Save As" : "Save", std::nullopt, true);
  }
  if (window_) window_->synchronizeWindowTitleWithDocumentName();
  if (!error && operation != VXMSaveOperation::autosave && VXMDocumentSyncHooks::shared().saved)
    VXMDocumentSyncHooks::shared().saved(*this, path, operation);
  if (completion) completion(error);
}

void Document::presentSaveError(const std::exception_ptr& error) {
  // The user chose not to write: nothing to report.
  if (!error || vxm_is_save_cancellation(error)) return;
  if (vc_) {
    vc_->presentError(error);
  } else {
    QMessageBox::warning(nullptr, QString(), QString::fromStdString(tolvendi::describe(error)));
  }
}

void Document::saveDocument(Completion completion) {
  if (!fileURL_) return runModalSavePanelForSaveOperation(VXMSaveOperation::saveAs, std::move(completion));
  // A file that is not well-formed XML is not written over unasked: what the
  // window shows may be less than the file held.
  if (xmlError() && !damagedFileAsker()(*this, damagedFileQuestion(displayName(), *xmlError()))) {
    if (completion) completion(vxm_save_cancellation());
    return;
  }
  // A file that was changed by another program since it was read or saved
  // here is not written over unasked (a file that is gone is written again).
  if (fileStamp_) {
    const std::optional<std::pair<uintmax_t, int64_t>> now = file_stamp(*fileURL_);
    if (now && *now != *fileStamp_ && !changedOnDiskAsker()(*this, changedOnDiskQuestion(displayName()))) {
      if (completion) completion(vxm_save_cancellation());
      return;
    }
  }
  if (VXMDocumentSyncHooks::shared().confirmSave && !VXMDocumentSyncHooks::shared().confirmSave(*this, *fileURL_)) {
    if (completion) completion(vxm_save_cancellation());
    return;
  }
  std::weak_ptr<Document> weak = weak_from_this();
  saveToURL(*fileURL_, fileType_.empty() ? vxmTypeForPath(*fileURL_) : fileType_, VXMSaveOperation::save,
            [weak, completion](std::exception_ptr error) {
              if (std::shared_ptr<Document> self = weak.lock()) self->presentSaveError(error);
              if (completion) completion(error);
            });
}

std::unique_ptr<QFileDialog> Document::makeSavePanel(VXMSaveOperation operation) {
  vxm_pending_save_panel_operation = operation;
  auto panel = std::make_unique<QFileDialog>(window_.data(), operation == VXMSaveOperation::saveTo ? "Export a Copy"
                                                                                                   : "Save As");
  panel->setOption(QFileDialog::DontUseNativeDialog);
  panel->setAcceptMode(QFileDialog::AcceptSave);
  panel->setFileMode(QFileDialog::AnyFile);
  QStringList filters;
  for (const std::string& type : writableTypesForSaveOperation(operation))
    filters << QString::fromStdString(type_label(type) + " (*." + fileNameExtensionForType(type) + ")");
  panel->setNameFilters(filters);
  const std::string base = std::filesystem::path(displayName()).stem().string();
  if (fileURL_) panel->setDirectory(QFileInfo(QString::fromStdString(*fileURL_)).absolutePath());
  const std::vector<std::string> types = writableTypesForSaveOperation(operation);
  panel->selectFile(QString::fromStdString(base + "." + fileNameExtensionForType(types.front())));
  if (savePanelShowsPdfOptions(operation))
    attachSaveAccessory(VXMPdfSaveOptionsView::makeAccessoryView(&VXMPdfSaveOptions::shared()), panel.get());
  return panel;
}

Document::SavePanelRunner& Document::savePanelRunner() {
  static SavePanelRunner runner = [](Document& doc, VXMSaveOperation operation,
                                     const std::vector<std::string>& types) -> std::optional<std::string> {
    std::unique_ptr<QFileDialog> panel = doc.makeSavePanel(operation);
    if (panel->exec() != QDialog::Accepted || panel->selectedFiles().isEmpty()) return std::nullopt;
    std::string path = panel->selectedFiles().front().toStdString();
    // The chosen filter's type gives the extension when the name has none of the writable ones.
    const int index = int(panel->nameFilters().indexOf(panel->selectedNameFilter()));
    const std::string chosen = types.at(index >= 0 && size_t(index) < types.size() ? size_t(index) : 0);
    const std::string ext = lower(std::filesystem::path(path).extension().string());
    bool known = false;
    for (const std::string& t : types) known = known || ext == "." + fileNameExtensionForType(t);
    if (!known) path += "." + fileNameExtensionForType(chosen);
    return path;
  };
  return runner;
}

void Document::runModalSavePanelForSaveOperation(VXMSaveOperation operation, Completion completion) {
  const std::vector<std::string> types = writableTypesForSaveOperation(operation);
  std::optional<std::string> path = savePanelRunner()(*this, operation, types);
  if (!path) {
    if (completion) completion(generic("The save was cancelled."));
    return;
  }
  std::string type = types.front();
  const std::string ext = lower(std::filesystem::path(*path).extension().string());
  for (const std::string& t : types)
    if (ext == "." + fileNameExtensionForType(t)) type = t;
  std::weak_ptr<Document> weak = weak_from_this();
  auto write = [weak, path = *path, type, operation, completion] {
    std::shared_ptr<Document> self = weak.lock();
    if (!self) {
      if (completion) completion(generic("The document was closed before it was saved."));
      return;
    }
    self->saveToURL(path, type, operation, [weak, completion](std::exception_ptr error) {
      if (std::shared_ptr<Document> self = weak.lock()) self->presentSaveError(error);
      if (completion) completion(error);
    });
  };
  // A rebuild breaks the document's signatures: the user decides first.
  if (std::optional<VXMPdfSignatureInfo> signed_ = doc_gui->signatureWarningInfo(operation)) {
    doc_gui->confirmSignedDocumentRewrite(*signed_, *path, operation, [write, completion](bool proceed) {
      if (proceed) return write();
      if (completion) completion(vxm_save_cancellation());
    });
    return;
  }
  write();
}

// ---- closing ------------------------------------------------------------------------------

std::string Document::unsavedChangesQuestion(const std::string& displayName) {
  return "Do you want to save the changes made to the document “" + displayName + "”?";
}

std::function<int(Document&, const std::string&)>& Document::unsavedChangesAsker() {
  static std::function<int(Document&, const std::string&)> asker = [](Document& doc, const std::string& text) {
    std::unique_ptr<QMessageBox> box = makeUnsavedChangesBox(doc.windowController(), text);
    box->exec();
    QAbstractButton* clicked = box->clickedButton();
    if (!clicked) return 2;
    switch (box->buttonRole(clicked)) {
      case QMessageBox::AcceptRole: return 0;
      case QMessageBox::DestructiveRole: return 1;
      default: return 2;
    }
  };
  return asker;
}

std::unique_ptr<QMessageBox> Document::makeUnsavedChangesBox(QWidget* parent, const std::string& text) {
  auto box = std::make_unique<QMessageBox>(parent);
  box->setIcon(QMessageBox::Warning);
  box->setText(QString::fromStdString(text));
  box->setInformativeText("Your changes will be lost if you don’t save them.");
  QPushButton* save = box->addButton("Save…", QMessageBox::AcceptRole);
  // Alt+D answers "Don't Save" from the keyboard (Return saves, Escape cancels).
  box->addButton("&Don’t Save", QMessageBox::DestructiveRole);
  QPushButton* cancel = box->addButton("Cancel", QMessageBox::RejectRole);
  box->setDefaultButton(save);
  box->setEscapeButton(cancel);
  return box;
}

std::string Document::changedOnDiskQuestion(const std::string& displayName) {
  return "The file “" + displayName + "” has been changed by another application since it was opened or saved.";
}

std::string Document::damagedFileQuestion(const std::string& displayName, const svgscene::XmlError& error) {
  return "The file “" + displayName + "” is not well-formed XML (line " + std::to_string(error.line) +
         ", column " + std::to_string(error.column) + ": " + error.message + ").";
}

namespace {

// The warning that asks before a save overwrites something: Save Anyway
// (destructive) or Cancel (the default and Escape); true for Save Anyway.
bool document_ask_save_anyway(Document& doc, const std::string& text, const char* informative) {
  QMessageBox box(doc.windowController());
  box.setIcon(QMessageBox::Warning);
  box.setText(QString::fromStdString(text));
  box.setInformativeText(QString::fromUtf8(informative));
  QPushButton* anyway = box.addButton("Save &Anyway", QMessageBox::DestructiveRole);
  QPushButton* cancel = box.addButton("Cancel", QMessageBox::RejectRole);
  box.setDefaultButton(cancel);
  box.setEscapeButton(cancel);
  box.exec();
  return box.clickedButton() == anyway;
}

}  // namespace

std::function<bool(Document&, const std::string&)>& Document::damagedFileAsker() {
  static std::function<bool(Document&, const std::string&)> asker = [](Document& doc, const std::string& text) {
    return document_ask_save_anyway(doc, text,
                                    "Save Anyway writes the drawing as this window shows it over the file; what could "
                                    "not be read of it is lost. Cancel leaves the file as it is.");
  };
  return asker;
}

std::string Document::xmlErrorWarning(const std::string& displayName) {
  return "“" + displayName + "” is not well-formed XML.";
}

std::string Document::xmlErrorDetail(const svgscene::XmlError& error, int64_t objectsShown) {
  std::string shown = objectsShown == 0   ? "Nothing of it could be read, so the page is blank."
                      : objectsShown == 1 ? "The window shows what could be read of it: 1 object."
                                          : "The window shows what could be read of it: " +
                                                std::to_string(objectsShown) + " objects.";
  return "The first error is at line " + std::to_string(error.line) + ", column " + std::to_string(error.column) +
         ": " + error.message + ". " + shown +
         " Other applications may not open the file at all. Saving over it asks first.";
}

void Document::presentXmlErrorWarning() {
  const std::optional<svgscene::XmlError>& error = xmlError();
  if (!error || !window_) return;
  std::shared_ptr<VXMSkiaEngine> engine = doc_gui->nativeEngineIfSkia();
  VXMSkiaModel* model = engine ? engine->skia_model() : nullptr;
  const std::shared_ptr<svgscene::Scene> scene = model ? model->masterScene() : nullptr;
  const int64_t shown = scene ? document_shown_objects(*scene) : 0;
  ALog.log_warn("document: " + displayName() + " is not well-formed XML at line " + std::to_string(error->line) +
                ", column " + std::to_string(error->column) + " (" + error->message + "); " +
                std::to_string(shown) + " objects shown");
  auto* box = new QMessageBox(QMessageBox::Warning, QString::fromStdString(xmlErrorWarning(displayName())),
                              QString::fromStdString(xmlErrorWarning(displayName())), QMessageBox::Ok, window_);
  box->setInformativeText(QString::fromStdString(xmlErrorDetail(*error, shown)));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  box->open();
}

std::function<bool(Document&, const std::string&)>& Document::changedOnDiskAsker() {
  static std::function<bool(Document&, const std::string&)> asker = [](Document& doc, const std::string& text) {
    return document_ask_save_anyway(doc, text,
                                    "Save Anyway replaces the other application’s changes with this document. Cancel "
                                    "leaves the file as it is.");
  };
  return asker;
}

void Document::canCloseDocument(std::function<void(bool)> answer) {
  if (!edited_) return answer(true);
  if (window_) {
    window_->show();
    window_->raise();
  }
  const int choice = unsavedChangesAsker()(*this, unsavedChangesQuestion(displayName()));
  if (choice == 1) return answer(true);
  if (choice != 0) return answer(false);
  saveDocument([answer](std::exception_ptr error) { answer(!error); });
}

void Document::close() {
  if (closed_) return;
  closed_ = true;
  std::shared_ptr<Document> keep = shared_from_this();
  releasePalettes();
  dropDrawingReadAhead();
  releaseRecentPictures();
  if (VXMDocumentSyncHooks::shared().closed) VXMDocumentSyncHooks::shared().closed(*this);
  if (VXMDocumentHandoffHooks::shared().closed) VXMDocumentHandoffHooks::shared().closed(*this);
  doc_gui->releaseController();
  if (window_) {
    window_->hide();
    window_->deleteLater();
  }
  if (vc_ && vc_->skia_view()) vc_->skia_view()->setProxyMasterModel(nullptr);
  VXMNewDocumentController& controller = VXMNewDocumentController::shared();
  controller.removeDocument(this);
  // The last document gone: the welcome window comes back, unless the
  // application is quitting or a document opened in between.
  if (controller.documents().empty() && !controller.app_terminating) {
    platform::MainQueue::shared().post([] {
      VXMNewDocumentController& c = VXMNewDocumentController::shared();
      if (!c.documents().empty() || c.app_terminating) return;
      VXMSplashWindow& splash = VXMSplashWindow::shared();
      splash.present(false);
      splash.auto_dismiss_on_document = true;
    });
  }
}

void Document::moveToURL(const std::string& path, Completion completion) {
  auto done = [completion](std::exception_ptr error) {
    if (completion) completion(error);
  };
  if (!fileURL_) return done(generic("The document has no file to move."));
  const std::string from = *fileURL_;
  auto fail = [&](int code, const std::string& what) {
    done(std::make_exception_ptr(std::filesystem::filesystem_error(what, from, path, std::error_code(code, std::generic_category()))));
  };
  // Never over a file that is there.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
    const int err = errno;
    if (err != EXDEV) return fail(err, "could not move the file");
    // Another file system: a copy that takes the name only once whole (never
    // over a file there), then the original removed.
    if (const std::error_code ec = platform::copy_file_atomic(from, path))
      return fail(ec.value(), ec == std::errc::file_exists ? "could not move the file" : "could not copy the file");
    if (::unlink(from.c_str()) != 0) {
      const int e = errno;
      ::unlink(path.c_str());
      return fail(e, "could not move the file");
    }
  }
  setFileURL(path);
  fileStamp_ = file_stamp(path);
  done(nullptr);
}

// ---- printing -----------------------------------------------------------------------------

std::exception_ptr Document::printDocument() {
  // The controller's print command prints both kinds of document.
  if (doc_gui && doc_gui->performMenuAction("x_print", nullptr))
    return nullptr;
  if (is_pdf_document_) return generic("The PDF could not be prepared for printing.");
  return generic("Native print rendering failed.");
}

// ---- responder ----------------------------------------------------------------------------

bool Document::respondsToAction(std::string_view action) const {
  return action == "saveDocument:" || action == "saveDocumentAs:" || action == "saveDocumentTo:" ||
         action == "revertDocumentToSaved:" || action == "printDocument:";
}

void Document::performAction(std::string_view action, QObject*) {
  if (action == "saveDocument:") return saveDocument();
  if (action == "saveDocumentAs:") return runModalSavePanelForSaveOperation(VXMSaveOperation::saveAs);
  if (action == "saveDocumentTo:") return runModalSavePanelForSaveOperation(VXMSaveOperation::saveTo);
  if (action == "printDocument:") return presentSaveError(printDocument());
  if (action == "revertDocumentToSaved:") {
    if (!fileURL_) return;
    QMessageBox box(window_.data());
    box.setText(QString::fromStdString("Do you want to revert to the most recently saved version of the document “" +
                                       displayName() + "”?"));
    box.setInformativeText("Your current changes will be lost.");
    QPushButton* revert = box.addButton("Revert", QMessageBox::AcceptRole);
    box.addButton("Cancel", QMessageBox::RejectRole);
    box.exec();
    if (box.clickedButton() != revert) return;
    if (std::optional<VXMReadError> error = revertToContentsOfURL(*fileURL_, fileType_))
      presentSaveError(generic(error->description));
  }
}

bool Document::validateMenuItem(QAction* item) {
  const QString action = item->objectName();
  if (action == QLatin1String("revertDocumentToSaved:")) return fileURL_.has_value() && edited_;
  if (action == QLatin1String("saveDocument:") || action == QLatin1String("saveDocumentAs:")) return !saving_;
  return true;
}
