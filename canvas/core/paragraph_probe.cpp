/*
 * Checks once whether the paragraph engine is available, installs it if so, then logs the outcome
 * in words built by a stateless function.
 */
#include "canvas/core/paragraph_probe.h"

#include <atomic>

#include "platform/tolvendi/logger.h"
#include "scene/text/paragraph_engine.h"

std::string vxm_paragraph_probe_line(bool available) {
  if (available)
    return "[VXM-1314] Area-text Paragraph engine (skparagraph) available; used only by boxes carrying "
           "data-vxm-para-engine=\"skia\".";
  return "[VXM-1314] skparagraph unavailable (no font collection / SkUnicode) \u2014 the Skia Paragraph tool's "
         "boxes will fall back to the standard area layout.";
}

bool vxm_probe_paragraph_engine() {
  static std::atomic<bool> ran{false};
  // Of two threads arriving together, exchange lets one through; the other gets false at once,
  // perhaps before the engine is installed.
  if (ran.exchange(true)) return false;
  const bool available = svgscene::paragraph_engine_available();
  if (available) svgscene::install_paragraph_engine();
  tolvendi::ALog.log_info(vxm_paragraph_probe_line(available));
  return true;
}
