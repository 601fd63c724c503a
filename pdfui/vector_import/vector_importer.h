// VXMPDFVectorImporter: one page of a PDF file as an editable SVG drawing.
// The converter page (resources/plimbard/pdfconvert.html, pdf.js beside it)
// runs in an offscreen web page that is never shown; the PDF goes to it as an
// argument of the web channel object's signal (never spliced into script) and
// the verdict comes back through the same object. The importer then adopts
// the embedded fonts, votes the page's colour mode and normalises the root
// element (svg_postprocess.h). It only answers: no alert, no document.
//
// One importer a process keeps its page warm and drops it 120 seconds after
// the last conversion. The page loads only files inside the copied plimbard
// folder, data: and blob: URLs (and the web channel's own script); under root
// the engine's sandbox is off and it renders in software. Time limits (page
// load 20 s, 60 readiness probes 50 ms apart, the conversion 90 s, the idle
// teardown) wait on the main queue's clock. The importer is the web module's
// (app/webeditor/web_entries.h): the program reaches it through
// registerVectorImporter. Main thread.
//
// pdf.js is Debian's (libjs-pdf), copied by the build into build/pdfjs/ and
// put beside the page in the working copy of plimbard when it is missing
// there. It draws each page with its SVGGraphics and the page copies the
// result into unprefixed SVG elements. pdf.js maps the glyphs of embedded
// fonts to private-use code points: imported text draws in its own face, but
// its characters are those code points, not the words of the page.
#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWebEnginePage>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "pdfui/commands/export_nav_delegate.h"
#include "pdfui/vector_import/vector_import_setup.h"

class QWebChannel;

class QWebEngineProfile;
class QWebEngineUrlRequestInterceptor;

namespace platform {
class DelayedPost;
}

namespace VXMPDFVectorImporter {

struct Outcome {
  std::string svg;
  double width = 0, height = 0;
  int64_t page = 1, pages = 1;
  std::string coverage;
};

// What the page's verdict object reads as, with the PDF it came from
// (the colour vote reads the page): the outcome, or none after its warning.
std::optional<Outcome> interpretVerdict(const QVariant& verdict, const std::string& pdf, int64_t page,
                                        std::set<std::string>& registeredFaces);

// The web channel object the converter page talks to.
class Bridge : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  std::function<void(int id, const QVariant& verdict)> onVerdict;
  std::function<void(int id, const QString& error)> onCallFailed;
 Q_SIGNALS:
  void convertRequested(int id, const QString& b64, int page);
 public Q_SLOTS:
  void verdict(int id, const QVariant& value);
  void callFailed(int id, const QString& error);
  void log(const QVariant& message);
};

class Importer : public QObject {
  Q_OBJECT
 public:
  static Importer& shared();

  // Converts page `page` (1-based; below 1 reads 1); `done` runs once on the
  // main thread with the outcome or none.
  void convertPage(const std::string& pdf, int64_t page, std::function<void(std::optional<Outcome>)> done);
  // convertPage's SVG text, logging the reconstruction.
  static void importPage(const std::string& pdf, int64_t page, std::function<void(std::optional<std::string>)> done);

  void tearDown();
  bool hasConverter() const { return page_ != nullptr; }
  // Pages built since the process began (tests see the warm page reused).
  int64_t pagesBuilt() const { return pagesBuilt_; }

  // The copied resource folder (tests give a folder of their own); it may throw.
  std::function<std::optional<std::filesystem::path>()> resourceFolder;
  double loadLimitSeconds = 20, conversionLimitSeconds = 90, idleSeconds = 120, probeSeconds = 0.05;
  int probeLimit = 60;
  std::set<std::string> registered_faces;

 private:
  Importer();
  void ensureConverter(std::function<void(bool ready)> done);
  void probe(std::function<void(bool ready)> done);
  void pollReadiness(int64_t generation, int failed, std::function<void(bool ready)> done);
  void scheduleTeardown();
  void finishConversion(int id, const QVariant& verdict, bool failed);

  struct Pending {
    std::string pdf;
    int64_t page = 1;
    std::function<void(std::optional<Outcome>)> done;
    std::shared_ptr<platform::DelayedPost> limit;
  };
  QWebEngineProfile* profile_ = nullptr;
  QWebEngineUrlRequestInterceptor* interceptor_ = nullptr;
  QPointer<QWebEnginePage> page_;
  QPointer<VXMExportNavDelegate> navDelegate_;
  QWebChannel* channel_ = nullptr;
  Bridge* bridge_ = nullptr;
  std::filesystem::path folder_;
  std::shared_ptr<platform::DelayedPost> teardown_;
  int64_t generation_ = 0;
  int64_t pagesBuilt_ = 0;
  int nextId_ = 1;
  std::map<int, Pending> pending_;
};

}  // namespace VXMPDFVectorImporter
