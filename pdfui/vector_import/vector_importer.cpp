/*
 * Drives one offscreen web page that turns a PDF page into SVG. convertPage gets a loaded page
 * that passes the readiness probe, files a Pending under a fresh id and emits the PDF through the
 * bridge. The script's answer, a failed call or the time limit comes back with that id to
 * finishConversion, which has interpretVerdict judge it and then calls done. The page stays up
 * between conversions until an idle wait ends. tearDown drops it and raises generation_, by which
 * callbacks begun for an older page know that they are stale.
 */
#include "pdfui/vector_import/vector_importer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <charconv>
#include <cmath>

#include "app/controller/doc_manager.h"
#include "app/paste/color_mode_vote.h"
#include "app/shell/url_utility.h"
#include "pdfui/commands/export_nav_delegate.h"
#include "pdfui/vector_import/svg_postprocess.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/logger.h"
#include "platform/tolvendi/text.h"

namespace VXMPDFVectorImporter {

namespace {

using tolvendi::ALog;
using tolvendi::tlog_level;
namespace fs = std::filesystem;

// typeof does not throw on an undeclared name, so this can be asked at any stage of the page's
// loading.
const char* const kReadiness = "(typeof window.vxm_pdf_convert === 'function' && typeof pdfjsLib !== 'undefined')";

// The page may load its own folder's files, data: and blob: URLs, and the
// web channel's script; nothing else.
class ImporterInterceptor final : public QWebEngineUrlRequestInterceptor {
 public:
  // The folder is made canonical because interceptRequest compares canonical targets with it; one
  // reached through a symbolic link would otherwise match none of its own files.
  explicit ImporterInterceptor(fs::path folder, QObject* parent)
      : QWebEngineUrlRequestInterceptor(parent), folder_(fs::weakly_canonical(folder)) {}
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QUrl url = info.requestUrl();
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("data") || scheme == QLatin1String("blob")) return;
    if (scheme == QLatin1String("qrc") && url.path() == QLatin1String("/qtwebchannel/qwebchannel.js")) return;
    if (url.isLocalFile()) {
      std::error_code ec;
      // Resolves ".." and symbolic links first, so a link inside the folder that leads out of it
      // counts as outside.
      const fs::path target = fs::weakly_canonical(url.toLocalFile().toStdString(), ec);
      if (!ec) {
        // The slash keeps siblings out: for the folder /a/lib, /a/lib/x.js passes and
        // /a/library/x.js does not.
        const std::string base = folder_.string() + "/";
        if (target.string().rfind(base, 0) == 0) return;
      }
    }
    ALog.generic_log("PDF vector import: the converter page may not load " + url.toString().toStdString(),
                     tlog_level::warning);
    info.block(true);
  }

 private:
  fs::path folder_;
};

// A number of the verdict: a JSON number (any numeric variant), else none.
std::optional<double> importerNumber(const QVariant& v) {
  // Strings and booleans are refused although QVariant could convert them: the text "12" gives
  // nullopt.
  switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return v.toDouble();
    default:
      return std::nullopt;
  }
}

// An integer of the verdict: an integral number.
std::optional<int64_t> importerInteger(const QVariant& v) {
  const std::optional<double> d = importerNumber(v);
  // 9e15 lies just under 2^53, up to which a double holds every integer exactly, and it keeps the
  // cast in range. 3.0 gives 3, 3.5 gives nullopt.
  if (!d || !std::isfinite(*d) || std::floor(*d) != *d || std::fabs(*d) > 9e15) return std::nullopt;
  return int64_t(*d);
}

// pdf.js beside the page in the working copy: an installation has it in
// the resource folder; a build tree copies the build's copy (Debian's).
void importerProvidePdfJs(const fs::path& folder) {
#ifdef VXM_PDFJS_DIR
  const fs::path sources[] = {fs::path(VXM_PDFJS_DIR), fs::path("/usr/share/javascript/pdf/build")};
#else
  const fs::path sources[] = {fs::path("/usr/share/javascript/pdf/build")};
#endif
  for (const char* name : {"pdf.js", "pdf.worker.js"}) {
    std::error_code ec;
    if (fs::is_regular_file(folder / name, ec)) continue;
    // The first source that has the file and copies without an error ends the search. A failure is
    // not reported here; it can show later as a readiness probe that stays false.
    for (const fs::path& source : sources)
      if (fs::is_regular_file(source / name, ec) && fs::copy_file(source / name, folder / name, ec)) break;
  }
}

// Looser than importerInteger: a fraction is cut off, so 2.7 counts as 2, and a missing or
// non-numeric entry counts as 0.
int64_t importerCount(const QVariantMap& stats, const char* key) {
  const std::optional<double> d = importerNumber(stats.value(QString::fromLatin1(key)));
  if (!d || !std::isfinite(*d) || std::fabs(*d) > 9e15) return 0;
  return int64_t(*d);
}

// The shortest text that reads back as the same double, with ".0" added to plain whole numbers:
// 612 gives "612.0". The letters in the search leave exponents, "inf" and "nan" as they are.
std::string importerShortest(double v) {
  char text[64];
  const auto r = std::to_chars(text, text + sizeof text, v);
  std::string s = r.ec == std::errc() ? std::string(text, r.ptr) : std::string("0");
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

// ---- the bridge --------------------------------------------------------------------------------

void Bridge::verdict(int id, const QVariant& value) {
  if (onVerdict) onVerdict(id, value);
}

void Bridge::callFailed(int id, const QString& error) {
  if (onCallFailed) onCallFailed(id, error);
}

// Takes only a map whose pdfconv_log is a string; any other message is dropped.
void Bridge::log(const QVariant& message) {
  const QVariantMap body = message.toMap();
  const QVariant text = body.value(QStringLiteral("pdfconv_log"));
  if (message.typeId() == QMetaType::QVariantMap && text.typeId() == QMetaType::QString)
    ALog.generic_log("PDF vector import \u00B7 " + text.toString().toStdString(), tlog_level::debug);
}

// ---- the verdict -------------------------------------------------------------------------------

std::optional<Outcome> interpretVerdict(const QVariant& verdict, const std::string& pdf, int64_t page,
                                        std::set<std::string>& registeredFaces) {
  // The invalid QVariant that finishConversion passes for a time limit or a failed call ends here.
  if (verdict.typeId() != QMetaType::QVariantMap) {
    ALog.generic_log("PDF vector import: no verdict from the converter (timeout after 90s, or a dead web content process)",
                     tlog_level::warning);
    return std::nullopt;
  }
  const QVariantMap v = verdict.toMap();
  const QVariant ok = v.value(QStringLiteral("ok")), svg = v.value(QStringLiteral("svg"));
  // ok has to be a real boolean: a 1 in its place is refused, as is an empty svg.
  if (ok.typeId() != QMetaType::Bool || !ok.toBool() || svg.typeId() != QMetaType::QString || svg.toString().isEmpty()) {
    const QVariant error = v.value(QStringLiteral("error"));
    ALog.generic_log("PDF vector import: pdf.js could not convert this page \u2014 " +
                         (error.typeId() == QMetaType::QString ? error.toString().toStdString()
                                                               : std::string("unknown error")),
                     tlog_level::warning);
    return std::nullopt;
  }
  const double width = importerNumber(v.value(QStringLiteral("width"))).value_or(0);
  const double height = importerNumber(v.value(QStringLiteral("height"))).value_or(0);
  // NaN compares false with everything, so the negated form catches it as well as zero and
  // negative sizes; infinity needs its own test.
  if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) {
    ALog.generic_log("PDF vector import: the converted page has no usable size (" + importerShortest(width) +
                         "\u00D7" + importerShortest(height) + ")",
                     tlog_level::warning);
    return std::nullopt;
  }
  const QVariant statsValue = v.value(QStringLiteral("stats"));
  const QVariantMap stats = statsValue.typeId() == QMetaType::QVariantMap ? statsValue.toMap() : QVariantMap();
  const int64_t paths = importerCount(stats, "paths"), texts = importerCount(stats, "texts"),
                images = importerCount(stats, "images"), gradients = importerCount(stats, "gradients"),
                patterns = importerCount(stats, "patterns"), clips = importerCount(stats, "clips"),
                uses = importerCount(stats, "uses"), blobRefs = importerCount(stats, "blobRefs");
  // Gradients, patterns and clips draw nothing by themselves, so a page that has only those counts
  // as empty.
  if (paths + texts + images + uses < 1) {
    ALog.generic_log("PDF vector import: the page converted to 0 drawable elements \u2014 falling back",
                     tlog_level::warning);
    return std::nullopt;
  }
  std::string text = svg.toString().toStdString();
  // Rewrites text in place and adds to registeredFaces, so a face met on an earlier page is not
  // registered again.
  const AdoptedFaces faces = adoptEmbeddedFonts(text, registeredFaces);
  const std::string mode = detectPDFPageColorMode(pdf, page) == VXMColorMode::rgb ? "rgb" : "cmyk";
  Outcome out;
  out.svg = normalizeRootElement(text, mode, width, height);
  out.width = width;
  out.height = height;
  // The fonts entry reads adopted/found: fonts=2/3 means that one embedded face was not adopted.
  out.coverage = "paths=" + std::to_string(paths) + " texts=" + std::to_string(texts) +
                 " images=" + std::to_string(images) + " gradients=" + std::to_string(gradients) +
                 " patterns=" + std::to_string(patterns) + " clips=" + std::to_string(clips) +
                 " uses=" + std::to_string(uses) + " fonts=" + std::to_string(faces.adopted) + "/" +
                 std::to_string(faces.found);
  // A blob: URL resolves only while the page that made it lives, so it means nothing in the
  // finished drawing. The outcome is still returned, with a warning.
  if (blobRefs > 0)
    ALog.generic_log("PDF vector import: " + std::to_string(blobRefs) +
                         " blob: reference(s) survived the conversion \u2014 those resources will not render",
                     tlog_level::warning);
  // The converter's own numbers win; a missing or fractional one gives way to the requested page
  // and to a count of 1.
  out.page = importerInteger(v.value(QStringLiteral("page"))).value_or(page);
  out.pages = importerInteger(v.value(QStringLiteral("pages"))).value_or(1);
  return out;
}

// ---- the importer ------------------------------------------------------------------------------

Importer& Importer::shared() {
  // Only the pointer is static, so no destructor runs at exit, when the application object may
  // already be gone.
  static Importer* importer = new Importer();  // lives with the process
  return *importer;
}

Importer::Importer() {
  resourceFolder = [] { return VXMURLUtility::plimbardURL(); };
}

// Each build starts with this call too, when there may be nothing to drop; hence the null checks.
void Importer::tearDown() {
  // Raised before anything else, so probes, polls and load waits begun under the old number no
  // longer match.
  ++generation_;
  // Deleted later, not here: a teardown may run inside one of the page's own
  // callbacks (a readiness probe's answer). The page goes before its profile.
  if (page_) {
    page_->triggerAction(QWebEnginePage::Stop);
    page_->setWebChannel(nullptr);
    page_->deleteLater();  // with its navigation delegate
    page_ = nullptr;
  }
  navDelegate_ = nullptr;
  if (channel_) channel_->deleteLater();
  channel_ = nullptr;
  if (bridge_) {
    // The bridge lives until the event loop deletes its channel. Without handlers, an answer that
    // still arrives from the old page does nothing.
    bridge_->onVerdict = nullptr;
    bridge_->onCallFailed = nullptr;
  }
  bridge_ = nullptr;
  if (profile_) profile_->deleteLater();  // and the interceptor it was given
  profile_ = nullptr;
  interceptor_ = nullptr;
  // Conversions still waiting end without a verdict.
  std::map<int, Pending> waiting = std::move(pending_);
  // The loop below walks the moved map, so a done that starts another conversion can add to
  // pending_ without disturbing it.
  pending_.clear();
  for (auto& [id, p] : waiting) {
    if (p.limit) p.limit->cancel();
    ALog.generic_log("PDF vector import: no verdict from the converter (timeout after 90s, or a dead web content "
                     "process)",
                     tlog_level::warning);
    if (p.done) p.done(std::nullopt);
  }
}

// Each call replaces the earlier timer, so the idle wait counts from the conversion that ended
// last.
void Importer::scheduleTeardown() {
  if (teardown_) teardown_->cancel();
  QPointer<Importer> self(this);
  teardown_ = platform::MainQueue::shared().post_after(idleSeconds, [self](bool cancelled) {
    if (cancelled || !self) return;
    self->teardown_.reset();
    self->tearDown();
  });
}

void Importer::probe(std::function<void(bool)> done) {
  // Without a page the answer comes at once, before probe returns; with one it comes later, from
  // the event loop.
  if (!page_) return done(false);
  page_->runJavaScript(QString::fromLatin1(kReadiness), [done](const QVariant& answer) {
    // Anything but a boolean true means not ready, the invalid QVariant of a failed script
    // included.
    done(answer.typeId() == QMetaType::Bool && answer.toBool());
  });
}

// failed counts the probes that came back false so far. With a probeLimit of 3 they come at failed
// 0, 1 and 2, and the third gives up because 2 + 1 reaches the limit.
void Importer::pollReadiness(int64_t generation, int failed, std::function<void(bool)> done) {
  QPointer<Importer> self(this);
  probe([self, generation, failed, done](bool ready) {
    // The page was dropped or replaced while the script ran. This only answers false: a tearDown
    // here would destroy the newer page.
    if (!self || self->generation_ != generation) return done(false);
    if (ready) return done(true);
    if (failed + 1 >= self->probeLimit) {
      ALog.generic_log("PDF vector import: pdf.js never became ready in the converter page", tlog_level::error);
      self->tearDown();
      return done(false);
    }
    platform::MainQueue::shared().post_after(self->probeSeconds, [self, generation, failed, done](bool) {
      if (!self || self->generation_ != generation) return done(false);
      self->pollReadiness(generation, failed + 1, done);
    });
  });
}

// Ends in done(true) once a page passes the probe. A page that already passes is reused; one that
// does not is replaced by a new build.
void Importer::ensureConverter(std::function<void(bool)> done) {
  QPointer<Importer> self(this);
  auto build = [self, done] {
    if (!self) return done(false);
    self->tearDown();
    std::optional<fs::path> folder;
    try {
      // The folder source can throw or give nullopt; both end in done(false).
      folder = self->resourceFolder ? self->resourceFolder() : std::nullopt;
    } catch (const std::exception& e) {
      ALog.generic_log(std::string("PDF vector import: preparing plimbard failed \u2014 ") + e.what(),
                       tlog_level::error);
      return done(false);
    }
    if (!folder) {
      ALog.generic_log("PDF vector import: the converter resource directory is unavailable", tlog_level::error);
      return done(false);
    }
    const fs::path pageFile = *folder / "pdfconvert.html";
    std::error_code ec;
    // Checked before any web object is made: page_ is still null on these early returns, so the
    // next conversion tries the whole build again.
    if (!fs::is_regular_file(pageFile, ec)) {
      ALog.generic_log("PDF vector import: " + pageFile.filename().string() + " missing from the copied plimbard",
                       tlog_level::error);
      return done(false);
    }
    importerProvidePdfJs(*folder);
    self->folder_ = *folder;
    self->profile_ = new QWebEngineProfile(self);  // off the record: nothing is kept on disk
    self->interceptor_ = new ImporterInterceptor(*folder, self->profile_);
    // Set before the page exists, so its very first request is checked too.
    self->profile_->setUrlRequestInterceptor(self->interceptor_);
    auto* page = new QWebEnginePage(self->profile_, self);
    QWebEngineSettings* settings = page->settings();
    // Lets a page opened from a file: URL read other local files; the interceptor narrows that to
    // its own folder.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, true);
    self->channel_ = new QWebChannel(self);
    self->bridge_ = new Bridge(self->channel_);
    self->bridge_->onVerdict = [self](int id, const QVariant& v) {
      if (self) self->finishConversion(id, v, false);
    };
    self->bridge_->onCallFailed = [self](int id, const QString& error) {
      if (!self) return;
      ALog.generic_log("PDF vector import: callAsyncJavaScript failed \u2014 " + error.toStdString(), tlog_level::error);
      self->finishConversion(id, QVariant(), true);
    };
    // Registered before the load starts, so the object is there when the page's script opens the
    // channel.
    self->channel_->registerObject(QStringLiteral("vxmBridge"), self->bridge_);
    page->setWebChannel(self->channel_);
    self->page_ = page;
    ++self->pagesBuilt_;
    // Read after tearDown has raised it, so it stands for this page; the time limit, the
    // navigation and the polls all compare with it.
    const int64_t generation = self->generation_;
    // The load's wait: the first finished navigation, or the time limit.
    auto settled = std::make_shared<bool>(false);
    // The limit and the navigation race. Both closures share settled, and whichever comes first
    // sets it, so the other one finds it set and leaves without a second done.
    std::shared_ptr<platform::DelayedPost> limit = platform::MainQueue::shared().post_after(
        self->loadLimitSeconds, [self, settled, generation, done](bool cancelled) {
          if (cancelled || *settled || !self || self->generation_ != generation) return;
          *settled = true;
          ALog.generic_log("PDF vector import: the converter page failed to load \u2014 PDF converter page load timed out",
                           tlog_level::error);
          self->tearDown();
          done(false);
        });
    self->navDelegate_ = new VXMExportNavDelegate(page);
    // This says only that a navigation ended, not that it worked; the polls that follow find that
    // out.
    self->navDelegate_->waitForLoad([self, settled, limit, generation, done] {
      if (*settled || !self || self->generation_ != generation) return;
      *settled = true;
      limit->cancel();
      self->pollReadiness(generation, 0, done);
    });
    page->load(QUrl::fromLocalFile(QString::fromStdString(pageFile.string())));
  };
  if (!page_) return build();
  // The page may have stopped working since the last conversion, so it is asked before it is
  // reused.
  probe([self, done, build](bool ready) {
    if (!self) return done(false);
    if (ready) return done(true);
    build();
  });
}

// The verdict, a failed call and the time limit all come here. The first one takes the entry out
// of pending_, so a later one for the same id finds nothing and done runs once.
void Importer::finishConversion(int id, const QVariant& verdict, bool failed) {
  auto it = pending_.find(id);
  if (it == pending_.end()) return;
  Pending p = std::move(it->second);
  pending_.erase(it);
  if (p.limit) p.limit->cancel();
  scheduleTeardown();
  // A failure is passed on as an invalid QVariant, which interpretVerdict logs as no verdict and
  // turns into nullopt.
  std::optional<Outcome> out = interpretVerdict(failed ? QVariant() : verdict, p.pdf, p.page, registered_faces);
  if (p.done) p.done(std::move(out));
}

void Importer::convertPage(const std::string& pdf, int64_t page, std::function<void(std::optional<Outcome>)> done) {
  if (pdf.empty()) return done(std::nullopt);
  // An idle timer still running could otherwise drop the page in the middle of this conversion.
  if (teardown_) {
    teardown_->cancel();
    teardown_.reset();
  }
  // Pages count from 1, so 0 and -3 both become 1.
  const int64_t clamped = page < 1 ? 1 : page;
  QPointer<Importer> self(this);
  ensureConverter([self, pdf, clamped, done](bool ready) {
    if (!self) return done(std::nullopt);
    if (!ready || !self->bridge_) {
      ALog.generic_log("PDF vector import: the offscreen converter could not be started", tlog_level::warning);
      return done(std::nullopt);
    }
    // The count goes on across rebuilt pages, so a late answer from an old page cannot finish a
    // newer conversion.
    const int id = self->nextId_++;
    Pending& p = self->pending_[id];
    p.pdf = pdf;
    p.page = clamped;
    p.done = done;
    // Starts only now that the page is ready, so the time spent loading and polling does not count
    // against the conversion.
    p.limit = platform::MainQueue::shared().post_after(self->conversionLimitSeconds, [self, id](bool cancelled) {
      if (cancelled || !self) return;
      self->finishConversion(id, QVariant(), true);
    });
    // Comes last, when the entry and its limit are in place for the answer. The web channel
    // carries JSON, which has no raw bytes, so the PDF travels as Base64, four characters for
    // every three bytes.
    Q_EMIT self->bridge_->convertRequested(id, QString::fromStdString(tolvendi::to_base64(pdf)), int(clamped));
  });
}

// Hands on only the SVG; the size, page numbers and coverage of the outcome go to the log.
void Importer::importPage(const std::string& pdf, int64_t page, std::function<void(std::optional<std::string>)> done) {
  shared().convertPage(pdf, page, [done](std::optional<Outcome> out) {
    if (!out) return done(std::nullopt);
    ALog.generic_log("native PDF import: page " + std::to_string(out->page) + "/" + std::to_string(out->pages) +
                         " reconstructed as VECTORS (" + out->coverage + ") on a " +
                         std::to_string(int64_t(out->width)) + "\u00D7" + std::to_string(int64_t(out->height)) +
                         " pt artboard",
                     tlog_level::debug);
    done(std::move(out->svg));
  });
}

}  // namespace VXMPDFVectorImporter
