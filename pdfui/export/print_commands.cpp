#include "pdfui/export/print_commands.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QImage>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QTransform>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cerrno>
#include <cstdlib>
#include <charconv>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/controller/doc_manager.h"
#include "app/controller/document_host.h"
#include "app/controller/page_tools.h"
#include "app/controller/pdf_model_calls.h"
#include "app/dialogs/export_progress_sheet.h"
#include "app/menus/responder.h"
#include "app/shell/appkit_utils.h"
#include "engines/native/skia_engine.h"
#include "export/commands/guides.h"
#include "export/engine/skia_export.h"
#include "export/engine/svg_export.h"
#include "gfx/image.h"
#include "models/pdf/pdf_model.h"
#include "models/pdf/pdf_model_error.h"
#include "pdfui/commands/command_ui.h"
#include "platform/core/files.h"
#include "platform/core/folders.h"
#include "platform/core/global_queue.h"
#include "platform/core/main_queue.h"
#include "platform/core/print_queue.h"
#include "platform/core/run_program.h"
#include "platform/core/serial_queue.h"
#include "platform/tolvendi/error.h"
#include "platform/tolvendi/logger.h"

namespace vxm::pdfui {

namespace {

using tolvendi::tlog_level;

constexpr const char* kLayoutKey = "vxm.print.pageLayout";
// The finest a sheet is drawn, in dots per inch.
constexpr int kMaxPrintDpi = 600;

void print_fail(VXMDocManager& doc, const std::string& message) {
  doc.presentError(std::make_exception_ptr(tolvendi::TLGenericError::errorWithMessage(message)));
}

// The printer for one job: high resolution, the document's layout and name.
std::unique_ptr<QPrinter> print_printer(VXMDocManager& doc) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setPageLayout(documentPageLayout(doc));
  printer->setDocName(QString::fromStdString(doc.documentFileURL()));
  return printer;
}

int print_dpi(const QPrinter& printer) { return std::clamp(printer.resolution(), 72, kMaxPrintDpi); }

// Draws an image fitted into the sheet's printable area and centred.
void print_fitted(QPainter& painter, const QImage& image, const QRectF& area) {
  if (image.isNull() || area.isEmpty()) return;
  const double scale = std::min(area.width() / image.width(), area.height() / image.height());
  const QSizeF size(image.width() * scale, image.height() * scale);
  const QRectF target(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(),
                      size.height());
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, image);
}

QImage print_image(std::string_view png) {
  return QImage::fromData(reinterpret_cast<const uchar*>(png.data()), int(png.size()), "PNG");
}

// The printable area of the sheet in device pixels.
QRectF print_area(QPrinter& printer) { return printer.pageLayout().paintRectPixels(printer.resolution()); }

// ---- the print system's own program -------------------------------------------------------

// The lp program of the print system, found on PATH ("" when none): it takes
// PDF files, so a drawing's sheet reaches the printer as vectors.
std::string printSpoolerCommand() {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    // Only an absolute folder: a relative one would find a program where the process happens to stand.
    if (dir.empty() || dir.front() != '/') continue;
    const std::string candidate = std::string(dir) + "/lp";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::string();
}

// What the printer's choices ask of the print system: its name, the copies,
// the sides and the job's title.
platform::PrintFileRequest printRequest(const QPrinter& printer) {
  platform::PrintFileRequest r;
  r.printer = printer.printerName().toStdString();
  r.copies = std::max(1, printer.copyCount());
  switch (printer.duplex()) {
    case QPrinter::DuplexLongSide: r.sides = "two-sided-long-edge"; break;
    case QPrinter::DuplexShortSide: r.sides = "two-sided-short-edge"; break;
    case QPrinter::DuplexNone: r.sides = "one-sided"; break;
    default: break;
  }
  r.title = std::filesystem::path(printer.docName().toStdString()).filename().string();
  return r;
}

// The arguments that have the lp program print a file as asked, each its own
// argument (no shell).
std::vector<std::string> printSpoolerArguments(const std::string& command, const platform::PrintFileRequest& r,
                                               const std::string& file) {
  std::vector<std::string> argv{command};
  if (!r.printer.empty()) argv.insert(argv.end(), {"-d", r.printer});
  argv.insert(argv.end(), {"-n", std::to_string(r.copies)});
  if (!r.sides.empty()) argv.insert(argv.end(), {"-o", "sides=" + r.sides});
  if (!r.title.empty()) argv.insert(argv.end(), {"-t", r.title});
  argv.insert(argv.end(), {"--", file});
  return argv;
}

// How a drawing's vector sheet leaves: into the file chosen, through the lp
// program, or through the print system's library when lp is not installed.
struct PrintRoad {
  bool toFile = false;
  std::string spooler;  // the lp program; empty: the library (when not to a file)
};

// ---- a job once its dialog was accepted -----------------------------------------------------

// One print job: its sheets are drawn onto the printer on a drawing thread,
// one after the other, while a progress sheet over the document window counts
// them, so that the window keeps answering however long the drawing takes.
// The job owns the printer and everything it draws from; the document is
// held weakly and touched only on the main thread, where the job ends.
struct PrintJob {
  std::weak_ptr<VXMDocManager> doc;
  std::unique_ptr<QPrinter> printer;
  std::string title = "Printing\u2026";
  int64_t sheets = 1;
  std::string beginFailure = "Could not prepare this document for printing.";
  // On the drawing thread, before the printer starts: "" or why nothing prints.
  std::function<std::string()> prepare;
  // On the drawing thread: draws sheet i (from 0); "" or why the job stops.
  std::function<std::string(QPainter& painter, int64_t sheet)> draw;
  // On the drawing thread, after prepare, in place of drawing through the
  // printer: hands the printer a file of its own (a drawing's vector PDF);
  // "" or why nothing printed.
  std::function<std::string()> spool;
  // On the main thread once every sheet was drawn.
  std::function<void(VXMDocManager* doc)> printed;
  // Printing to a PDF file: where the file goes, and the file beside it the
  // sheets are drawn into, renamed over it only once whole.
  std::string file, beside;
  // The file's bytes when they are not the drawn sheets (a PDF document's
  // extraction, so that its text stays text), and what the log says of them.
  std::optional<std::string> fileBytes;
  std::string fileLog;
  std::atomic<bool> cancelled{false};
  bool started = false, drawing = true;  // under the jobs' lock
  std::string failure;  // written by the drawing thread, read once it ended
  std::unique_ptr<VXMExportProgressSheet> progress;
};

struct PrintJobs {
  std::mutex mu;
  std::condition_variable ended;
  std::vector<std::shared_ptr<PrintJob>> running;
};

PrintJobs& print_jobs() {
  static auto* jobs = new PrintJobs;  // lives for the run; drawing threads may outlast main
  return *jobs;
}

// The process ending: every job still drawing stops after the sheet it is
// at (its file or queue entry cut short) before the libraries it draws with go.
void print_jobs_end_before_exit() {
  PrintJobs& jobs = print_jobs();
  std::unique_lock lock(jobs.mu);
  for (const std::shared_ptr<PrintJob>& job : jobs.running) job->cancelled = true;
  jobs.ended.wait_for(lock, std::chrono::seconds(30), [&] {
    return std::none_of(jobs.running.begin(), jobs.running.end(),
                        [](const auto& job) { return job->started && job->drawing; });
  });
}

void print_job_draw(const std::shared_ptr<PrintJob>& job) {
  {
    std::lock_guard lock(print_jobs().mu);
    job->started = true;
  }
  if (job->cancelled) return;
  if (job->prepare) job->failure = job->prepare();
  if (!job->failure.empty()) return;
  if (job->spool) {
    if (printSheetStarts()) printSheetStarts()(0);
    if (!job->cancelled) job->failure = job->spool();
    return;
  }
  QPainter painter;
  if (!painter.begin(job->printer.get())) {
    job->failure = job->beginFailure;
    return;
  }
  for (int64_t i = 0; i < job->sheets; ++i) {
    if (job->cancelled) {
      job->printer->abort();
      break;
    }
    if (printSheetStarts()) printSheetStarts()(i);
    if (i > 0) job->printer->newPage();
    job->failure = job->draw(painter, i);
    if (!job->failure.empty()) break;
    platform::MainQueue::shared().post([job, done = i + 1] {
      if (job->progress) job->progress->update(done);
    });
  }
  painter.end();
}

void print_job_ended(const std::shared_ptr<PrintJob>& job) {
  job->progress.reset();
  const std::shared_ptr<VXMDocManager> doc = job->doc.lock();
  if (!job->failure.empty()) {
    if (doc) print_fail(*doc, job->failure);
  } else if (!job->cancelled && job->printed) {
    job->printed(doc.get());
  }
  // What the job drew from (a model made for it) goes here, on the main
  // thread, which drives models.
  job->prepare = nullptr;
  job->draw = nullptr;
  job->printer.reset();
  std::lock_guard lock(print_jobs().mu);
  std::erase(print_jobs().running, job);
}

// An error written for the user when the printed file could not be written.
std::string print_write_error(const std::string& path, const std::string& why) {
  const std::filesystem::path p(path);
  return "\u201c" + p.filename().string() + "\u201d could not be written in \u201c" + p.parent_path().string() +
         "\u201d: " + why + ".";
}

// A new empty file beside path, made exclusively, for the printer to draw
// into. Its name is of the form the file's own write clears when its writer
// died (".<name>.tmp-<pid>-…"), so a print killed mid-way leaves nothing once
// the file is written again.
std::string print_make_beside(const std::string& path, std::error_code& ec) {
  const std::filesystem::path p(path);
  std::string name =
      (p.parent_path() / ("." + p.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-print-XXXXXX"))
          .string();
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    ec = std::error_code(errno, std::generic_category());
    return {};
  }
  ::close(fd);
  return name;
}

// On the drawing thread once the sheets were drawn into the file beside:
// the file is written beside its place and renamed over it, whole, and the
// file beside goes, whatever happened.
void print_job_write_file(PrintJob& job) {
  if (job.failure.empty() && !job.cancelled) {
    std::error_code ec;
    std::optional<std::string> drawn;
    if (!job.fileBytes) drawn = platform::read_file(job.beside, ec);
    if (!job.fileBytes && (!drawn || !printedPdfIsWhole(*drawn))) {
      job.failure = print_write_error(job.file, ec ? ec.message() : "the printed file was cut short; the disk may be full");
    } else if ((ec = platform::write_file_atomic(job.file, job.fileBytes ? *job.fileBytes : *drawn))) {
      job.failure = print_write_error(job.file, ec.message());
    } else if (!job.fileLog.empty()) {
      tolvendi::ALog.generic_log("CO-1450: rewrote Save-as-PDF " + std::filesystem::path(job.file).filename().string() +
                                     " with a text-preserving extraction " + job.fileLog,
                                 tlog_level::base);
    }
  }
  std::error_code ignored;
  std::filesystem::remove(job.beside, ignored);
}

void print_job_start(VXMDocManager& doc, std::shared_ptr<PrintJob> job) {
  static const bool registered = (platform::register_finish_before_exit(print_jobs_end_before_exit), true);
  (void)registered;
  if (job->printer->outputFormat() == QPrinter::PdfFormat && !job->printer->outputFileName().isEmpty()) {
    job->file = job->printer->outputFileName().toStdString();
    std::error_code ec;
    job->beside = print_make_beside(job->file, ec);
    if (ec) return print_fail(doc, print_write_error(job->file, ec.message()));
    job->printer->setOutputFileName(QString::fromStdString(job->beside));
  }
  job->doc = doc.shared_from_this();
  job->progress = std::make_unique<VXMExportProgressSheet>(job->title, job->sheets);
  job->progress->present(documentWindow(doc));
  {
    std::lock_guard lock(print_jobs().mu);
    print_jobs().running.push_back(job);
  }
  platform::GlobalQueue::shared(platform::QualityOfService::userInitiated).async([job] {
    print_job_draw(job);
    if (!job->file.empty()) print_job_write_file(*job);
    {
      std::lock_guard lock(print_jobs().mu);
      job->drawing = false;
    }
    print_jobs().ended.notify_all();
    platform::MainQueue::shared().post([job] { print_job_ended(job); });
  });
}

// The drawing printed as one sheet of vector PDF, fitted to the printable
// area and centred: written to the file chosen, or handed to the print
// system with the printer, copies and sides chosen.
void print_artwork_vector(VXMDocManager& doc, std::unique_ptr<QPrinter> printer, const std::string& svg,
                          const PrintRoad& road) {
  const bool toFile = road.toFile;
  const QPageLayout layout = printer->pageLayout();
  const QRectF paper = layout.fullRect(QPageLayout::Point), paint = layout.paintRect(QPageLayout::Point);
  auto job = std::make_shared<PrintJob>();
  PrintJob* j = job.get();  // the job outlives what it runs
  auto bytes = std::make_shared<std::string>();
  job->beginFailure = "Could not prepare the artwork for printing.";
  job->prepare = [svg, paper, paint, bytes, j, toFile] {
    const VXMSkiaExport::Bytes pdf = VXMSkiaExport::printPdfDataForSVG(svg, paper.width(), paper.height(), paint.x(),
                                                                       paint.y(), paint.width(), paint.height());
    if (!pdf) return std::string("Could not prepare the artwork for printing.");
    bytes->assign(reinterpret_cast<const char*>(pdf->data()), pdf->size());
    if (toFile) j->fileBytes = *bytes;
    return std::string();
  };
  // To a file: the printer's own drawing is only the file beside, which the
  // vector sheet replaces.
  job->draw = [](QPainter&, int64_t) { return std::string(); };
  if (!toFile) {
    job->spool = [bytes, request = printRequest(*printer), spooler = road.spooler] {
      std::error_code ec;
      const std::optional<std::filesystem::path> dir = platform::make_private_temp_folder("print", ec);
      if (!dir) return std::string("Could not prepare the artwork for printing.");
      const std::string name = (*dir / "print.pdf").string();
      std::string failure;
      if (platform::write_file_atomic(name, *bytes)) {
        failure = "Could not prepare the artwork for printing.";
      } else if (spooler.empty()) {
        failure = platform::print_queue_submit(name, request);
      } else {
        platform::RunOptions o;
        o.argv = printSpoolerArguments(spooler, request, name);
        o.time_limit = std::chrono::seconds(120);
        const platform::RunResult r = platform::run_program(o);
        if (!r.ok())
          failure = "The print system refused the job" + (r.err.empty() ? std::string(".") : ": " + r.err.substr(0, 300));
      }
      std::filesystem::remove_all(*dir, ec);
      return failure;
    };
  }
  job->printer = std::move(printer);
  const std::string name = doc.documentFileURL();
  job->printed = [name](VXMDocManager*) {
    tolvendi::ALog.generic_log("Printed the artwork of " + name + " as vectors", tlog_level::debug);
  };
  print_job_start(doc, std::move(job));
}

void print_artwork(VXMDocManager& doc) {
  std::shared_ptr<VXMEditorEngine> engine = doc.activeEngine();
  if (!engine) return print_fail(doc, "There is nothing to print in this document.");
  const bool native = dynamic_cast<VXMSkiaEngine*>(engine.get()) != nullptr;
  std::weak_ptr<VXMDocManager> weak = doc.shared_from_this();
  engine->js_get_svg_string_a([weak, native](VXMResult<VXMOptString> text) {
    const std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    if (!text.ok()) return self->presentError(text.error());
    if (!text.value() || text.value()->empty()) return print_fail(*self, "There is nothing to print in this document.");
    const std::string svg = vxm_export::strip_guides_layer(*text.value());
    svg_export::Prepared prepared;
    if (!native || !svg_export::prepare(svg, prepared)) return print_fail(*self, "Native print rendering failed.");
    std::unique_ptr<QPrinter> printer = print_printer(*self);
    if (!printDialogRunner()(*printer, nullptr)) return;
    // A vector sheet, its text text: the file printed to, or what the print
    // system is handed (its lp program, else its library); pixels only where
    // neither is there.
    PrintRoad road;
    road.toFile = printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty();
    if (!road.toFile) road.spooler = printSpoolerCommand();
    if (road.toFile || !road.spooler.empty() || platform::print_queue_opens())
      return print_artwork_vector(*self, std::move(printer), svg, road);
    const QRectF area = print_area(*printer);
    // The artwork's scale on the sheet, then its pixels at the sheet's
    // resolution (at most 600 dpi), drawn with the sheet.
    const double fit = std::min(area.width() / prepared.pageWidth, area.height() / prepared.pageHeight);
    const double dpi = std::min(fit * 72.0, fit * 72.0 * print_dpi(*printer) / printer->resolution());
    auto job = std::make_shared<PrintJob>();
    auto image = std::make_shared<QImage>();
    job->printer = std::move(printer);
    job->beginFailure = "Could not prepare the artwork for printing.";
    job->prepare = [svg, dpi, image] {
      const VXMSkiaExport::Bytes png = VXMSkiaExport::pngDataForSVG(svg, dpi);
      if (png) *image = print_image({reinterpret_cast<const char*>(png->data()), png->size()});
      return image->isNull() ? std::string("Could not prepare the artwork for printing.") : std::string();
    };
    // paintRectPixels is measured from the paper's corner; the painter's origin is the printable area's.
    job->draw = [image, size = area.size()](QPainter& painter, int64_t) {
      print_fitted(painter, *image, QRectF(QPointF(0, 0), size));
      return std::string();
    };
    const std::string name = self->documentFileURL();
    job->printed = [name](VXMDocManager*) {
      tolvendi::ALog.generic_log("Printed the artwork of " + name, tlog_level::debug);
    };
    print_job_start(*self, std::move(job));
  });
}

constexpr const char* kPrintOptionsKey = "vxm.print.pdfOptions";

// The pages selected in the document's pages sidebar.
std::vector<int64_t> print_selected_pages(VXMDocManager& doc) {
  const std::shared_ptr<VXMPagesModelPort> pages = doc.pages_vm();
  return pages ? pages->selectedPageIndexes() : std::vector<int64_t>();
}

// Two-sided printing as the options ask; the printer's own setting stays
// for its default.
void print_apply_duplex(QPrinter& printer, VXMPdfPrintDuplex duplex) {
  switch (duplex) {
    case VXMPdfPrintDuplex::printerDefault:
      return;
    case VXMPdfPrintDuplex::off:
      return printer.setDuplex(QPrinter::DuplexNone);
    case VXMPdfPrintDuplex::longEdge:
      return printer.setDuplex(QPrinter::DuplexLongSide);
    case VXMPdfPrintDuplex::shortEdge:
      return printer.setDuplex(QPrinter::DuplexShortSide);
  }
}

// Draws a page's image (drawn at dpi) at the options' scale, centred on the
// sheet (in the printable area when fitted to it). The painter's origin is
// the sheet's corner (the margins are 0); device pixels.
void print_scaled(QPainter& painter, QPrinter& printer, const QImage& image, int dpi,
                  const VXMPdfPrintOptions& options) {
  if (image.isNull() || dpi <= 0) return;
  const double res = printer.resolution();
  const QPageLayout layout = printer.pageLayout();
  const QSizeF paper = layout.fullRectPoints().size();
  const QMarginsF least = layout.minimumMargins();
  const QRectF printable(least.left(), least.top(), paper.width() - least.left() - least.right(),
                         paper.height() - least.top() - least.bottom());
  const double pageW = image.width() * 72.0 / dpi, pageH = image.height() * 72.0 / dpi;
  const double scale =
      printPageScale(options, pageW, pageH, printable.width(), printable.height(), paper.width(), paper.height());
  const QPointF centre = options.scaling == VXMPdfPrintScaling::fitPrintable
                             ? printable.center()
                             : QPointF(paper.width() / 2, paper.height() / 2);
  const QSizeF size(pageW * scale, pageH * scale);
  const QRectF target((centre.x() - size.width() / 2) * res / 72, (centre.y() - size.height() / 2) * res / 72,
                      size.width() * res / 72, size.height() * res / 72);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, image);
}

void print_pdf(VXMDocManager& doc) {
  if (doc.refuseSaveWithoutPdfModel("Print"))
    return print_fail(doc, "This PDF document could not be read when it was opened, so there is nothing to print.");
  auto* calls = dynamic_cast<VXMPdfModelCalls*>(doc.pdf_model.get());
  const std::shared_ptr<VXMPdfModel> model = calls ? calls->model() : nullptr;
  if (!model) return print_fail(doc, "There is no document to print.");
  const int64_t count = model->pageCount();
  if (count <= 0) return print_fail(doc, "Could not prepare this document for printing.");
  std::unique_ptr<QPrinter> printer = print_printer(doc);
  // Pages are drawn to the sheet's edges; the paper and orientation are the document's.
  printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
  VXMPdfPrintOptions& options = documentPrintOptions(doc);
  options.clampRange(count);
  VXMPdfPrintAccessoryController pane(options, count, print_selected_pages(doc));
  if (!printDialogRunner()(*printer, pane.view)) return;
  std::vector<int32_t> pages = options.jobPages(count, pane.selected_pages);
  // Nothing matched: the whole document prints, as the pane warned.
  if (pages.empty()) {
    VXMPdfPrintOptions whole;
    pages = whole.jobPages(count, {});
  }
  const bool annotations = options.print_annotations;
  print_apply_duplex(*printer, options.duplex);
  // The job is the model's extraction of exactly those pages, in that order:
  // the sheets are drawn from it, and a job printed to a PDF file is it.
  VXMPdfModelError error;
  const std::optional<std::string> extracted = model->printReadyPDFForPagesAtIndexes(pages, annotations, &error);
  const std::shared_ptr<VXMPdfModel> sheets = extracted ? VXMPdfModel::initWithData(*extracted, &error) : nullptr;
  if (!sheets || sheets->pageCount() != int64_t(pages.size()))
    return print_fail(doc, "Could not prepare this document for printing.");
  const int dpi = print_dpi(*printer);
  // The pane chose the pages and their order.
  printer->setPrintRange(QPrinter::AllPages);
  printer->setPageOrder(QPrinter::FirstPageFirst);
  const QSizeF area = print_area(*printer).size();
  auto job = std::make_shared<PrintJob>();
  job->sheets = int64_t(pages.size());
  job->draw = [sheets, pages, dpi, area, options, printer = printer.get()](QPainter& painter, int64_t i) {
    // The renderer's pixels (drawn on white, so opaque), read in place while
    // the raster lasts.
    const gfx::ImageRef raster = sheets->pageExportRaster(i, dpi);
    gfx::PixmapView pixels;
    if (!raster || !raster->peekPixels(&pixels))
      return "Could not render page " + std::to_string(pages[size_t(i)] + 1) + " of the document.";
    QImage image(reinterpret_cast<const uchar*>(pixels.pixels), pixels.width, pixels.height, qsizetype(pixels.rowBytes),
                 QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull() && printPageTurns(image.width(), image.height(), area.width(), area.height()))
      image = image.transformed(QTransform().rotate(90));
    print_scaled(painter, *printer, image, dpi, options);
    return std::string();
  };
  job->printer = std::move(printer);
  // A job printed to a PDF file is the extraction.
  job->fileBytes = *extracted;
  job->fileLog = "(" + std::to_string(pages.size()) + " page(s), annotations=" + (annotations ? "true" : "false") + ")";
  print_job_start(doc, std::move(job));
}

}  // namespace

bool printedPdfIsWhole(std::string_view pdf) {
  constexpr std::string_view eof = "%%EOF\n", startxref = "startxref\n";
  if (!pdf.ends_with(eof)) return false;
  const size_t tail = pdf.rfind(startxref);
  if (tail == std::string_view::npos) return false;
  const char* const number = pdf.data() + tail + startxref.size();
  const char* const numberEnd = pdf.data() + pdf.size() - eof.size() - 1;
  size_t xref = 0;
  auto [end, failed] = std::from_chars(number, numberEnd, xref);
  while (end < numberEnd && *end == ' ') ++end;
  if (failed != std::errc() || end != numberEnd || *numberEnd != '\n') return false;
  if (xref >= tail || pdf.substr(xref, 5) != "xref\n") return false;
  // One subsection ("0 n"), then entries of 20 bytes up to the trailer.
  const size_t line = pdf.find('\n', xref + 5);
  if (line == std::string_view::npos || line > tail) return false;
  int64_t index = 0;
  size_t at = line + 1;
  for (; at + 20 <= tail && pdf.substr(at, 7) != "trailer"; at += 20, ++index) {
    const std::string_view entry = pdf.substr(at, 20);
    size_t offset = 0;
    if (std::from_chars(entry.data(), entry.data() + 10, offset).ptr != entry.data() + 10 || entry[10] != ' ' ||
        entry[16] != ' ' || entry[18] != ' ' || entry[19] != '\n')
      return false;
    if (entry[17] == 'f') continue;
    const std::string head = std::to_string(index) + " 0 obj";
    if (entry[17] != 'n' || offset >= xref || pdf.substr(offset, head.size()) != head) return false;
  }
  return index > 0 && pdf.substr(at, 10) == "trailer\n<<" && pdf.substr(tail - 3, 3) == ">>\n";
}

std::function<bool(QPrinter& printer, QWidget* optionsPane)>& printDialogRunner() {
  static std::function<bool(QPrinter&, QWidget*)> runner = [](QPrinter& printer, QWidget* pane) {
    QPrintDialog dialog(&printer, VXMResponderChain::dialogParent());
    dialog.setObjectName(QStringLiteral("vxm.print.dialog"));
    // A PDF's pages are chosen in its "PDF Options" tab.
    if (pane) dialog.setOptionTabs({pane});
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, !pane);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, !pane);
    const bool printed = dialog.exec() == QDialog::Accepted;
    // The pane stays its caller's, who reads it after the dialog closed.
    if (pane) pane->setParent(nullptr);
    return printed;
  };
  return runner;
}

std::function<void(int64_t sheet)>& printSheetStarts() {
  static std::function<void(int64_t)> hook;
  return hook;
}

int printJobsRunning() {
  std::lock_guard lock(print_jobs().mu);
  return int(print_jobs().running.size());
}

std::function<bool(QPrinter& printer)>& pageSetupRunner() {
  static std::function<bool(QPrinter&)> runner = [](QPrinter& printer) {
    QPageSetupDialog dialog(&printer, VXMResponderChain::dialogParent());
    dialog.setObjectName(QStringLiteral("vxm.print.pageSetup"));
    return dialog.exec() == QDialog::Accepted;
  };
  return runner;
}

VXMPdfPrintAccessoryController::VXMPdfPrintAccessoryController(VXMPdfPrintOptions& opts, int64_t pageCount,
                                                               std::vector<int64_t> selectedPages)
    : options(opts), page_count(pageCount), selected_pages(std::move(selectedPages)) {
  view = new QWidget;
  view->setObjectName(QStringLiteral("vxm.print.pdfOptions"));
  view->setWindowTitle(QStringLiteral("PDF Options"));
  view->setMinimumWidth(420);
  const auto named = [](QWidget* w, const char* name) { w->setObjectName(QString::fromLatin1(name)); };
  radio_all = new QRadioButton(QStringLiteral("All pages"), view);
  radio_range = new QRadioButton(QStringLiteral("From:"), view);
  radio_selected = new QRadioButton(
      selected_pages.empty() ? QStringLiteral("Selected pages (none selected)")
                             : QStringLiteral("Selected pages (%1)").arg(qlonglong(selected_pages.size())),
      view);
  radio_selected->setEnabled(!selected_pages.empty());
  named(radio_all, "vxm.print.all");
  named(radio_range, "vxm.print.range");
  named(radio_selected, "vxm.print.selected");
  const auto field = [&](const char* name, const QString& text) {
    auto* f = new QLineEdit(text, view);
    named(f, name);
    f->setAlignment(Qt::AlignRight);
    f->setFixedWidth(56);
    QObject::connect(f, &QLineEdit::textEdited, view, [this, f] { control_changed(f); });
    return f;
  };
  field_from = field("vxm.print.from", QStringLiteral("1"));
  field_to = field("vxm.print.to", QStringLiteral("1"));
  field_percent = field("vxm.print.percent", QStringLiteral("100"));
  const auto popup = [&](const char* name, const std::vector<std::string>& titles) {
    auto* p = new QComboBox(view);
    named(p, name);
    for (const std::string& t : titles) p->addItem(QString::fromStdString(t));
    QObject::connect(p, QOverload<int>::of(&QComboBox::activated), view, [this, p] { control_changed(p); });
    return p;
  };
  popup_parity = popup("vxm.print.parity", printParityTitles());
  popup_scale = popup("vxm.print.scale", printScaleTitles());
  popup_duplex = popup("vxm.print.duplex", printDuplexTitles());
  check_reverse = new QCheckBox(QStringLiteral("Reverse order"), view);
  check_annots = new QCheckBox(QStringLiteral("Print annotations and watermarks"), view);
  named(check_reverse, "vxm.print.reverse");
  named(check_annots, "vxm.print.annotations");
  for (QAbstractButton* b :
       std::initializer_list<QAbstractButton*>{radio_all, radio_range, radio_selected, check_reverse, check_annots})
    QObject::connect(b, &QAbstractButton::clicked, view, [this, b] { control_changed(b); });
  label_summary = new QLabel(view);
  named(label_summary, "vxm.print.summary");
  label_summary->setWordWrap(true);
  label_summary->setFixedWidth(300);
  QFont small = label_summary->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  label_summary->setFont(small);

  auto* grid = new QGridLayout(view);
  grid->setContentsMargins(20, 16, 20, 16);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  const auto label = [&](const char* text) {
    auto* l = new QLabel(QString::fromUtf8(text), view);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
  };
  const auto row_of = [&](std::initializer_list<QWidget*> widgets) {
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    for (QWidget* w : widgets) line->addWidget(w);
    line->addStretch(1);
    return line;
  };
  int row = 0;
  grid->addWidget(label("Pages:"), row, 0);
  grid->addWidget(radio_all, row++, 1);
  grid->addLayout(row_of({radio_range, field_from, new QLabel(QStringLiteral("to"), view), field_to}), row++, 1);
  grid->addWidget(radio_selected, row++, 1);
  grid->addWidget(label("Include:"), row, 0);
  grid->addWidget(popup_parity, row++, 1);
  grid->addWidget(check_reverse, row++, 1);
  grid->addWidget(label("Scale:"), row, 0);
  grid->addLayout(row_of({popup_scale, field_percent, new QLabel(QStringLiteral("%"), view)}), row++, 1);
  grid->addWidget(label("Two-Sided:"), row, 0);
  grid->addWidget(popup_duplex, row++, 1);
  grid->addWidget(label("Annotations:"), row, 0);
  grid->addWidget(check_annots, row++, 1);
  grid->addWidget(label_summary, row++, 1);
  grid->setRowStretch(row, 1);
  syncControls(true);
}

VXMPdfPrintAccessoryController::~VXMPdfPrintAccessoryController() {
  if (view && !view->parent()) delete view;
}

void VXMPdfPrintAccessoryController::syncControls(bool updateFields) {
  radio_all->setChecked(options.page_set == VXMPdfPrintPageSet::all);
  radio_range->setChecked(options.page_set == VXMPdfPrintPageSet::range);
  radio_selected->setChecked(options.page_set == VXMPdfPrintPageSet::selected);
  if (updateFields) {
    field_from->setText(QString::number(options.range_from));
    field_to->setText(QString::number(options.range_to));
    field_percent->setText(QString::number(options.scale_percent, 'g', 6));
  }
  field_from->setEnabled(options.page_set == VXMPdfPrintPageSet::range);
  field_to->setEnabled(options.page_set == VXMPdfPrintPageSet::range);
  popup_parity->setCurrentIndex(int(options.parity));
  popup_scale->setCurrentIndex(int(options.scaling));
  popup_duplex->setCurrentIndex(int(options.duplex));
  check_reverse->setChecked(options.reverse_order);
  check_annots->setChecked(options.print_annotations);
  field_percent->setEnabled(options.scaling == VXMPdfPrintScaling::custom);
  const std::vector<int32_t> pages = options.jobPages(page_count, selected_pages);
  if (!pages.empty()) {
    label_summary->setText(
        QStringLiteral("%1 of %2 pages will be printed.").arg(qlonglong(pages.size())).arg(qlonglong(page_count)));
    label_summary->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
  } else {
    label_summary->setText(QStringLiteral("No page matches this choice \u2014 the whole document will be printed."));
    label_summary->setStyleSheet(QStringLiteral("color: red;"));
  }
}

void VXMPdfPrintAccessoryController::control_changed(QObject* sender) {
  if (sender == radio_all) options.page_set = VXMPdfPrintPageSet::all;
  if (sender == radio_range) options.page_set = VXMPdfPrintPageSet::range;
  if (sender == radio_selected) options.page_set = VXMPdfPrintPageSet::selected;
  options.range_from = field_from->text().trimmed().toLongLong();
  options.range_to = field_to->text().trimmed().toLongLong();
  options.clampRange(page_count);
  const int parity = popup_parity->currentIndex();
  options.parity = parity == 1 || parity == 2 ? VXMPdfPrintParity(parity) : VXMPdfPrintParity::all;
  options.reverse_order = check_reverse->isChecked();
  const int scaling = popup_scale->currentIndex();
  options.scaling = scaling >= 1 && scaling <= 3 ? VXMPdfPrintScaling(scaling) : VXMPdfPrintScaling::fitPrintable;
  bool read = false;
  const double percent = field_percent->text().trimmed().toDouble(&read);
  options.scale_percent = read && std::isfinite(percent) ? std::clamp(percent, 1.0, 1000.0) : 100.0;
  options.print_annotations = check_annots->isChecked();
  const int duplex = popup_duplex->currentIndex();
  options.duplex = duplex >= 1 && duplex <= 3 ? VXMPdfPrintDuplex(duplex) : VXMPdfPrintDuplex::printerDefault;
  if (sender == field_from || sender == field_to) options.page_set = VXMPdfPrintPageSet::range;
  if (sender == field_percent) options.scaling = VXMPdfPrintScaling::custom;
  // Text being typed is not written over.
  const bool typed = sender == field_from || sender == field_to || sender == field_percent;
  syncControls(!typed);
}

std::vector<std::pair<std::string, std::string>> VXMPdfPrintAccessoryController::localizedSummaryItems() const {
  return options.summaryItems(selected_pages.size());
}

VXMPdfPrintOptions& documentPrintOptions(VXMDocManager& doc) {
  std::shared_ptr<void>& slot = doc.panelState().attached_models[kPrintOptionsKey];
  if (!slot) slot = std::make_shared<VXMPdfPrintOptions>();
  return *std::static_pointer_cast<VXMPdfPrintOptions>(slot);
}

bool printPageTurns(double pageWidth, double pageHeight, double sheetWidth, double sheetHeight) {
  if (!(pageWidth > 0 && pageHeight > 0 && sheetWidth > 0 && sheetHeight > 0)) return false;
  return (pageWidth > pageHeight && sheetHeight > sheetWidth) || (pageHeight > pageWidth && sheetWidth > sheetHeight);
}

QPageLayout documentPageLayout(VXMDocManager& doc) {
  auto it = doc.panelState().attached_models.find(kLayoutKey);
  if (it != doc.panelState().attached_models.end()) return *std::static_pointer_cast<QPageLayout>(it->second);
  return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(18, 18, 18, 18));
}

void setDocumentPageLayout(VXMDocManager& doc, const QPageLayout& layout) {
  doc.panelState().attached_models[kLayoutKey] = std::make_shared<QPageLayout>(layout);
}

void x_print(VXMDocManager& doc) {
  std::shared_ptr<VXMDocumentHost> host = doc.xdoc.lock();
  if (host && host->is_pdf_document()) return print_pdf(doc);
  print_artwork(doc);
}

void runPageLayout(VXMDocManager& doc) {
  std::unique_ptr<QPrinter> printer = print_printer(doc);
  endEditingInVisibleWindows();
  if (!pageSetupRunner()(*printer)) return;
  setDocumentPageLayout(doc, printer->pageLayout());
}

void registerPrintCommands() {
  VXMDocManager::registerMenuAction("x_print", x_print);
  VXMDocManager::registerMenuAction("runPageLayout:", runPageLayout);
}

}  // namespace vxm::pdfui
