/*
 * Draws SVG by loading it into an offscreen page, copying it onto a canvas there and polling for
 * the PNG. One WebRasterJob per request is shared by the callbacks, which run in sequence: load, a
 * short settle, the draw script, then polls until a result is stored. Success and failure alike go
 * through the job's end(), which keeps the first outcome and destroys the page and profile before
 * answering.
 */
#include "pdfui/export/web_rasteriser_engine.h"

#include <QByteArray>
#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "export/commands/document_saves.h"
#include "export/commands/web_raster.h"
#include "pdfui/commands/export_nav_delegate.h"

namespace vxm::pdfui {

namespace {

// setHtml goes through a data URL, which the engine caps at 2 MB: a larger
// drawing is set into the loaded page's body instead.
constexpr size_t kWebRasterInlineLimit = 1'800'000;
constexpr int kWebRasterPolls = 500;  // 20 ms apart: 10 s for the draw
constexpr const char* kWebRasterFailed = "Could not render the artwork.";

// State of one request, kept alive by the callbacks that hold it. The page is a QPointer, so a
// callback that comes after its deletion sees null.
struct WebRasterJob {
  QWebEngineProfile* profile = nullptr;
  QPointer<QWebEnginePage> page;
  WebRasterDone done;
  vxm_export::WebRasterSizes sizes;
  bool ended = false;

  // Ends once; the page and its profile go in a later turn (the page first).
  void end(std::optional<VXMLayerPicture> picture, const std::string& error) {
    if (ended) return;
    ended = true;
    // end() can run inside the page's own signal or script callback, where deleting the page at
    // once would destroy the caller. A profile must outlive its pages, hence the order. Both are
    // null if the sizes were refused, and deleting null does nothing.
    QTimer::singleShot(0, [page = page, profile = profile, done = done, picture = std::move(picture), error] {
      delete page.data();
      delete profile;
      done(picture, error);
    });
  }
};

// Draws the page's SVG into a canvas of the picture's size; the PNG's data
// URL lands in window.__vxmRaster ("" when the drawing failed).
QString web_raster_draw_script(const vxm_export::WebRasterSizes& s) {
  // The image loads asynchronously, so the script returns before the canvas is drawn; null in
  // window.__vxmRaster means still pending.
  return QStringLiteral(
             "(function(){window.__vxmRaster=null;const svg=document.querySelector('svg');"
             "if(!svg){window.__vxmRaster='';return 0;}"
             "const c=document.createElement('canvas');c.width=%1;c.height=%2;const img=new Image();"
             "img.onload=function(){try{c.getContext('2d').drawImage(img,0,0,%1,%2);"
             "window.__vxmRaster=c.toDataURL('image/png');}catch(e){window.__vxmRaster='';}};"
             "img.onerror=function(){window.__vxmRaster='';};"
             "img.src='data:image/svg+xml;charset=utf-8,'+encodeURIComponent(new XMLSerializer()"
             ".serializeToString(svg));return 1;})()")
      .arg(s.pixelWidth)
      .arg(s.pixelHeight);
}

void web_raster_poll(const std::shared_ptr<WebRasterJob>& job, int left) {
  if (!job->page) return job->end(std::nullopt, kWebRasterFailed);
  job->page->runJavaScript(QStringLiteral("window.__vxmRaster"), [job, left](const QVariant& answer) {
    // A pending null does not arrive as a string and is polled again; the "" of a failed draw is a
    // string, so it fails the prefix test below at once.
    if (answer.userType() != QMetaType::QString) {
      if (left <= 0) return job->end(std::nullopt, kWebRasterFailed);
      QTimer::singleShot(20, [job, left] { web_raster_poll(job, left - 1); });
      return;
    }
    const QString url = answer.toString();
    const qsizetype comma = url.indexOf(QLatin1Char(','));
    if (!url.startsWith(QStringLiteral("data:image/png;base64,")) || comma < 0)
      return job->end(std::nullopt, kWebRasterFailed);
    const QByteArray png = QByteArray::fromBase64(url.mid(comma + 1).toLatin1());
    std::optional<VXMLayerPicture> picture =
        vxm_export::pictureFromPNG(std::vector<uint8_t>(png.begin(), png.end()));
    if (!picture || picture->width != job->sizes.pixelWidth || picture->height != job->sizes.pixelHeight)
      return job->end(std::nullopt, "Could not allocate the bitmap.");
    job->end(std::move(picture), {});
  });
}

void web_raster_settled(const std::shared_ptr<WebRasterJob>& job) {
  QTimer::singleShot(50, [job] {
    if (!job->page) return job->end(std::nullopt, kWebRasterFailed);
    job->page->runJavaScript(web_raster_draw_script(job->sizes),
                             [job](const QVariant&) { web_raster_poll(job, kWebRasterPolls); });
  });
}

}  // namespace

void svgToBitmapInWebPage(const std::string& svg, double width, double height, double scale, WebRasterDone done) {
  auto job = std::make_shared<WebRasterJob>();
  job->done = std::move(done);
  const std::optional<vxm_export::WebRasterSizes> sizes = vxm_export::web_raster_sizes(width, height, scale);
  if (!sizes) return job->end(std::nullopt, "Could not allocate the bitmap.");
  job->sizes = *sizes;
  job->profile = new QWebEngineProfile;  // off the record
  job->page = new QWebEnginePage(job->profile);
  job->page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  job->page->setBackgroundColor(Qt::transparent);
  const std::string page = vxm_export::web_raster_page(svg, sizes->cssWidth, sizes->cssHeight);
  const bool inline_ = page.size() <= kWebRasterInlineLimit;
  auto* delegate = new VXMExportNavDelegate(job->page);
  QObject::connect(job->page, &QWebEnginePage::loadFinished, job->page, [job](bool ok) {
    if (!ok) job->end(std::nullopt, "The artwork page could not be loaded.");
  });
  delegate->waitForLoad([job, inline_, svg, sizes = *sizes] {
    // Above the limit the loaded page is only a shell, so the drawing is put in first and the
    // settle time starts after that.
    if (inline_) return web_raster_settled(job);
    const std::string markup = vxm_export::sized_svg_markup(svg, sizes.cssWidth, sizes.cssHeight);
    // JSON quoting makes the markup a JavaScript string literal; invalid UTF-8 is replaced because
    // dump would otherwise throw.
    job->page->runJavaScript(QStringLiteral("document.body.innerHTML=") +
                                 QString::fromStdString(nlohmann::json(markup).dump(-1, ' ', false,
                                                                                     nlohmann::json::error_handler_t::replace)),
                             [job](const QVariant&) { web_raster_settled(job); });
  });
  // Loading starts last, once the failure handler and the delegate are both in place.
  job->page->setHtml(QString::fromStdString(inline_ ? page : vxm_export::web_raster_page("", 1, 1)));
}

}  // namespace vxm::pdfui
