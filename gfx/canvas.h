// Canvas: the drawing interface. Backends (raster and PDF surfaces, picture
// recording, n-way forwarding) derive from it and implement the protected hooks;
// the base keeps the save stack, the total matrix and the device clip bounds, and
// drops draws whose geometry is not finite.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/geometry.h"
#include "gfx/glyph_run.h"
#include "gfx/image.h"
#include "gfx/paint.h"
#include "gfx/path.h"
#include "gfx/shader.h"

namespace gfx {

enum class ClipOp : uint8_t { Difference, Intersect };

// For drawImageRect: Strict never samples outside src; Fast may (cheaper).
enum class SrcRectConstraint : uint8_t { Strict, Fast };

struct SaveLayerRec {
  const Rect* bounds = nullptr;  // local-space hint; content outside is dropped
  const Paint* paint = nullptr;  // alpha, blend mode, colour filter, image filter applied at restore
  ImageFilterRef backdrop;       // reserved for backdrop filters; not applied yet
  // The layer starts as a copy of what lies under it (raster targets; others
  // start it empty), so blend modes inside meet the real backdrop. Such a
  // layer goes back as the mix of what lies under it and its content by the
  // paint's alpha (normal blending; the copy stands for what lies under).
  bool initWithPrevious = false;
  // The layer starts as a copy of what lies under the innermost layer open
  // (raster targets; others start it empty): the backdrop that layer goes
  // over, which an object of a knockout group blends with. It goes back as
  // any layer does.
  bool initWithBackdrop = false;
  // A filtered layer of content a drawing draws once for each reference to
  // it (a marker at each vertex, a use instance, a mask's content for each
  // element it masks): its raster spends the budget the draw's picture tile
  // rasters share, so that however often the content is drawn, what its
  // filters hold in one draw stays bounded (past the budget the layers are
  // small, then a pixel each). Layers opened inside such a layer spend it too.
  bool sharedFilterBudget = false;
  // When set, the layer goes back through this shader's alpha (evaluated
  // under the matrix in force when the layer is restored): over what lies
  // under it, or, begun as a copy, as the mix of the two by that alpha.
  ShaderRef mask;
};

class Canvas {
 public:
  // deviceBounds: the device area the canvas draws into (the initial clip).
  explicit Canvas(const Rect& deviceBounds);
  virtual ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // Save stack. save()/saveLayer() return the save count before the push,
  // suitable for restoreToCount. The count starts at 1; restore() at 1 does nothing.
  int save();
  int saveLayer(const Rect* bounds, const Paint* paint);
  int saveLayer(const SaveLayerRec& rec);
  int saveLayerAlphaf(const Rect* bounds, double alpha);
  void restore();
  int getSaveCount() const { return static_cast<int>(stack_.size()); }
  void restoreToCount(int count);

  // Matrix. Non-finite matrices are ignored.
  void translate(double dx, double dy);
  void scale(double sx, double sy);
  void rotate(double degrees);
  void rotate(double degrees, double px, double py);
  void skew(double kx, double ky);
  void concat(const Matrix& m);
  void setMatrix(const Matrix& m);
  void resetMatrix() { setMatrix(Matrix()); }
  const Matrix& getTotalMatrix() const { return stack_.back().matrix; }

  // Clip. Non-finite geometry clips everything away for Intersect and nothing for Difference.
  void clipRect(const Rect& r, ClipOp op, bool antiAlias);
  void clipRect(const Rect& r, bool antiAlias = false) { clipRect(r, ClipOp::Intersect, antiAlias); }
  void clipPath(const Path& p, ClipOp op, bool antiAlias);
  void clipPath(const Path& p, bool antiAlias = false) { clipPath(p, ClipOp::Intersect, antiAlias); }
  // Conservative integer bounds of the clip in device space; empty when nothing can draw.
  Rect getDeviceClipBounds() const;
  // The device clip bounds mapped back to local space (empty for a singular matrix).
  Rect getLocalClipBounds() const;
  bool isClipEmpty() const { return stack_.back().clipBounds.isEmpty(); }
  // True when the clip is exactly one device-aligned rectangle (or empty).
  bool isClipRect() const { return stack_.back().clipIsRect || isClipEmpty(); }
  // True when a local rectangle certainly lies outside the clip.
  bool quickReject(const Rect& localRect) const;
  // While set, long strokes are culled to this device rectangle rather than
  // to the clip (see cullStrokeToClip). A caller that strokes again under a
  // narrower clip gives the clip of the first drawing: the same segments are
  // stroked, and the pixels inside the narrower clip are the first ones.
  void setStrokeCullArea(const Rect* deviceArea) {
    hasStrokeCullArea_ = deviceArea != nullptr;
    if (deviceArea) strokeCullArea_ = *deviceArea;
  }
  // The rectangle long strokes are culled to: the set area, else the clip bounds.
  Rect strokeCullBounds() const { return hasStrokeCullArea_ ? strokeCullArea_ : getDeviceClipBounds(); }
  // While on, long strokes culled to the cull area are then bridged outside
  // the clip (see bridgeStrokeOutsideClip): for rows of an earlier drawing
  // stroked again under a clip to them, with that drawing's cull area; the
  // pixels inside the clip stay those of the earlier drawing. Off by default.
  void setStrokeBridging(bool on) { strokeBridging_ = on; }
  bool strokeBridging() const { return strokeBridging_; }
  // Device pixels whose values after the next draw do not matter (draws
  // after it paint over them whole): blocks of `size` pixels a side from
  // (x0, y0), nx by ny, row by row, loose where last[block] > after. A draw
  // may leave such pixels as they were instead of drawing them. Null (the
  // default) when every pixel matters; the caller keeps it alive while set.
  struct LooseBlocks {
    const int64_t* last = nullptr;
    int64_t after = 0;
    double x0 = 0, y0 = 0;
    int size = 0, nx = 0, ny = 0;
    bool loose(int bx, int by) const { return last[size_t(by) * size_t(nx) + size_t(bx)] > after; }
  };
  void setLooseBlocks(const LooseBlocks* blocks) { loose_ = blocks; }
  const LooseBlocks* looseBlocks() const { return loose_; }

  // Drawing.
  void drawPaint(const Paint& paint);  // fills the whole clip
  void clear(Color color);             // drawPaint with Src
  void drawRect(const Rect& r, const Paint& paint);
  void drawOval(const Rect& r, const Paint& paint);
  void drawCircle(Point c, double radius, const Paint& paint);
  void drawRoundRect(const Rect& r, double rx, double ry, const Paint& paint);
  void drawLine(Point p0, Point p1, const Paint& paint);  // always stroked
  void drawPath(const Path& path, const Paint& paint);
  void drawImage(const ImageRef& image, double x, double y, SamplingOptions sampling = {},
                 const Paint* paint = nullptr);
  void drawImageRect(const ImageRef& image, const Rect& src, const Rect& dst, SamplingOptions sampling,
                     const Paint* paint, SrcRectConstraint constraint = SrcRectConstraint::Strict);
  void drawImageRect(const ImageRef& image, const Rect& dst, SamplingOptions sampling, const Paint* paint = nullptr);
  // Plays the picture back under matrix; with a paint, through a layer with that paint.
  void drawPicture(const PictureRef& picture, const Matrix* matrix = nullptr, const Paint* paint = nullptr);
  void drawGlyphRun(const GlyphRun& run, const Paint& paint);
  // Coons patch (see CoonsPatch for the point order); colours may be null (then
  // the paint's colour or shader fills the patch).
  void drawPatch(const Point cubics[12], const Color colors[4], const Paint& paint);
  // A named marker for canvases that track them (pictures record them, raster
  // and PDF canvases ignore them).
  void drawAnnotation(const Rect& rect, const std::string& key);
  // Brackets the calls that draw one element (key: its id): recording
  // canvases keep where each element's calls begin and end, so that a later
  // recording of that element alone can take their place; others ignore it.
  void markElement(uint64_t key, bool begin) { onMarkElement(key, begin); }

 protected:
  // Hooks. State queries (getTotalMatrix, getDeviceClipBounds) already reflect
  // the change when on*Clip / did* hooks run; onRestore runs before the pop.
  virtual void onSave() {}
  virtual void onSaveLayer(const SaveLayerRec&) {}
  virtual void onRestore() {}
  virtual void didConcat(const Matrix&) {}
  virtual void didSetMatrix(const Matrix&) {}
  virtual void onClipRect(const Rect&, ClipOp, bool) {}
  virtual void onClipPath(const Path&, ClipOp, bool) {}

  virtual void onDrawPaint(const Paint& paint) = 0;
  virtual void onDrawRect(const Rect& r, const Paint& paint);
  virtual void onDrawOval(const Rect& r, const Paint& paint);
  virtual void onDrawRoundRect(const Rect& r, double rx, double ry, const Paint& paint);
  virtual void onDrawPath(const Path& path, const Paint& paint) = 0;
  virtual void onDrawImageRect(const ImageRef& image, const Rect& src, const Rect& dst, SamplingOptions sampling,
                               const Paint* paint, SrcRectConstraint constraint) = 0;
  virtual void onDrawPicture(const PictureRef& picture, const Matrix* matrix, const Paint* paint);
  virtual void onDrawGlyphRun(const GlyphRun& run, const Paint& paint);
  virtual void onDrawPatch(const Point cubics[12], const Color colors[4], const Paint& paint) = 0;
  virtual void onDrawAnnotation(const Rect&, const std::string&) {}
  virtual void onMarkElement(uint64_t, bool) {}

  // The device area given at construction.
  const Rect& deviceBounds() const { return device_; }
  // The device clip bounds of the level below the top one (for a layer: what
  // its result may draw on).
  Rect parentDeviceClipBounds() const;
  // How far beyond the device the content of a filtered layer is assumed to
  // reach when working out what the filter can draw.
  static constexpr double kFilterSourceMargin = 1 << 20;

 private:
  struct State {
    Matrix matrix;
    Rect clipBounds;  // device space, conservative
    bool clipIsRect = true;
  };
  void clipDeviceRect(const Rect& deviceRect, bool exactRect);
  void clipToEmpty();

  Rect device_;
  std::vector<State> stack_;
  bool hasStrokeCullArea_ = false;
  Rect strokeCullArea_;
  bool strokeBridging_ = false;
  const LooseBlocks* loose_ = nullptr;
};

// Raster canvases hold drawing under a clip path of many verbs in a group and
// composite it through the path once at restore, instead of rasterising the
// path again for every draw under it (on by default); tests and benchmarks
// switch it off to compare with the plain clip. Away from the path's edge the
// pixels are the plain clip's; on edge pixels the draw's coverage times the
// path's may differ from Cairo's coverage of the intersected outlines by up
// to about a quarter of the level range.
void setComplexClipHolding(bool on);
bool complexClipHoldingEnabled();

// Raster canvases leave out of a fill's coverage the rows at its top and
// bottom that lie wholly in blocks later fills paint over (the loose blocks
// a replay tells of), instead of rasterising them and clearing them after
// (on by default); tests and benchmarks switch it off to compare.
void setLooseRowTrimming(bool on);
bool looseRowTrimmingEnabled();

}  // namespace gfx
