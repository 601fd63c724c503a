// Edits under cached tiles: which tiles an edit leaves stale.
#include "canvas/view/skia_view.h"
#include "scene/render/renderer.h"

void VXMSkiaView::dropTilesOfEdits(bool pageChanged) {
  if (!renderer_) return;
  svgscene::SceneRenderer& r = *renderer_;
  const bool unknown = r.dirtyUnknown, limited = r.dirtyAreaLimited;
  const svgscene::Rect area = r.dirtyArea;
  const svgscene::Rect dirty = r.take_dirty();
  if (unknown || pageChanged) {
    tiles_.dropAll();
    return;
  }
  if (!dirty.empty()) tiles_.dropWorldRect(gfx::Rect::LTRB(dirty.xmin, dirty.ymin, dirty.xmax, dirty.ymax));
  // Outside the area the renderer drew last, it cannot know what the edit changed.
  if (limited)
    tiles_.dropOutsideWorldRect(area.empty() ? gfx::Rect() : gfx::Rect::LTRB(area.xmin, area.ymin, area.xmax, area.ymax));
}
