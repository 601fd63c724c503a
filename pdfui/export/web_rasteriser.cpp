/*
 * Passes the drawing to the web module's rasteriser, or reports why that module could not be
 * loaded.
 */
#include "pdfui/export/web_rasteriser.h"

#include <QTimer>
#include <utility>

#include "app/webeditor/web_entries.h"

namespace vxm::pdfui {

void svg_to_bitmap(const std::string& svg, double width, double height, double scale, WebRasterDone done) {
  std::string error;
  if (const VXMWebEntries* web = vxmWebEntries(&error)) return web->rasteriseSvg(svg, width, height, scale, std::move(done));
  // Deferred, so the caller has returned before `done` runs.
  QTimer::singleShot(0, [done = std::move(done), message = vxmWebUnavailableMessage(error)] { done(std::nullopt, message); });
}

}  // namespace vxm::pdfui
