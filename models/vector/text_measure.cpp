/*
 * Builds two callbacks over one text engine, one returning the advance width of a string and the
 * other its clusters; both turn the area font into an engine font the same way.
 */
#include "models/vector/text_measure.h"

#include <cmath>

#include "scene/render/text_runs.h"
#include "scene/text/area_layout.h"
#include "scene/text/paragraph_engine.h"
#include "scene/text/text_engine.h"

VXMAreaMeasure vxm_area_measure() {
  svgscene::TextEngine* engine = svgscene::shared_usable_text_engine();
  return [engine](const std::string& text, const svgscene::AreaFont& font) -> double {
    if (!engine || text.empty()) return 0;
    svgscene::TextFont f = svgscene::area_text_font(font);
    // Replaces the scale set by area_text_font only with a finite, positive value; 0, a negative
    // number or NaN leaves the converted font as it came.
    if (std::isfinite(font.hScale) && font.hScale > 0) f.hScale = font.hScale;
    double w = engine->measure(text, f).advance;
    return std::isfinite(w) ? w : 0;
  };
}

svgscene::AreaClusterFn vxm_area_cluster_measure() {
  svgscene::TextEngine* engine = svgscene::shared_usable_text_engine();
  return [engine](const std::string& text, const svgscene::AreaFont& font) {
    std::vector<svgscene::AreaCluster> out;
    if (!engine || text.empty()) return out;
    svgscene::TextFont f = svgscene::area_text_font(font);
    if (std::isfinite(font.hScale) && font.hScale > 0) f.hScale = font.hScale;
    for (const svgscene::TextCluster& c : engine->measure(text, f).clusters) out.push_back({c.start, c.end, c.x0, c.x1});
    return out;
  };
}
