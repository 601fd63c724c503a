// The canvas that draws through Cairo: raster surfaces, PDF pages and picture
// tiles. Private to gfx; callers see Canvas.
//
// What it does on raster targets that Cairo would do otherwise, and why:
// - A layer's bounds clip as the whole device pixels they reach, never as an
//   anti-aliased turned rectangle, which would fade a shape's edge twice.
// - A group that goes back through the clip draws under the whole pixels the
//   clip reaches (clipGroupToPixels): Cairo keeps the clip inside a pushed
//   group, so an anti-aliased clip faded edge pixels twice.
// - Non-separable blend modes (hue, saturation, colour, luminosity) are
//   blended on pixels with the exact formula: pixman's operators go wrong
//   where the destination is not opaque.
// - An image sampled with the cubic filter is sampled once into device
//   pixels and each colour cut to its alpha: Catmull-Rom rings at hard edges
//   and left colours above their alpha.
// - Geometry beyond Cairo's fixed point (kMaxDeviceCoord) is flattened in
//   device space and cut to a window around the device; a clip rectangle
//   that overflowed it crashed Cairo inside a masked layer.
// Vector targets keep Cairo's own road for all of these.
#pragma once

#include <cairo/cairo.h>

#include <memory>
#include <utility>
#include <vector>

#include "gfx/canvas.h"

namespace gfx {

// The verbs from which a clip path is held in a group on raster targets
// (setComplexClipHolding): below it Cairo's own clip costs less.
inline constexpr int kHeldClipVerbs = 1024;

class CairoCanvas final : public Canvas {
 public:
  // Draws into cr (referenced for the canvas's lifetime). vectorTarget is true for
  // PDF pages: work that needs pixels there is rasterised at rasterScale pixels
  // per device unit.
  CairoCanvas(cairo_t* cr, const Rect& deviceBounds, bool vectorTarget, double rasterScale = 1.0);
  ~CairoCanvas() override;

  cairo_t* cr() const { return cr_; }
  // Composites work held back for difference clips at the outermost level so the
  // target's pixels are complete (surfaces call this before handing pixels out).
  void flushPending();
  // Closes every open save and layer (for page ends and surface teardown).
  void finish();
  // True when draws land straight in the target's pixels: a raster target with
  // no layer, difference clip or filter open (mark stamps write those pixels).
  bool drawsStraightToTarget() const;
  // The target when draws land straight in its pixels and it is an ARGB32
  // image surface without a device offset, with its clip in device pixels
  // as rectangles in clip; null otherwise, or when the clip is no list of
  // rectangles.
  cairo_surface_t* straightImageTarget(std::vector<cairo_rectangle_t>* clip) const;

 protected:
  void onSave() override;
  void onSaveLayer(const SaveLayerRec& rec) override;
  void onRestore() override;
  void onClipRect(const Rect& r, ClipOp op, bool aa) override;
  void onClipPath(const Path& p, ClipOp op, bool aa) override;
  void onDrawPaint(const Paint& paint) override;
  void onDrawRect(const Rect& r, const Paint& paint) override;
  void onDrawOval(const Rect& r, const Paint& paint) override;
  void onDrawPath(const Path& path, const Paint& paint) override;
  void onDrawImageRect(const ImageRef& image, const Rect& src, const Rect& dst, SamplingOptions sampling,
                       const Paint* paint, SrcRectConstraint constraint) override;
  void onDrawPatch(const Point cubics[12], const Color colors[4], const Paint& paint) override;
  void onDrawGlyphRun(const GlyphRun& run, const Paint& paint) override;

 public:
  // What a draw covers; emitted by emitCoverage.
  struct Geometry {
    enum Kind { PaintAll, Fill, Stroke, StrokeAndFill } kind = Fill;
    const Path* path = nullptr;  // when null with Fill: rect
    Rect rect;
    bool oval = false;
    FillType fill = FillType::Winding;
    bool antiAlias = false;
    StrokeStyle stroke;
    // With a vector target, a filled glyph run is shown as text (the PDF
    // keeps its characters) where path holds its outlines for what reads the
    // shape (bounds, clips).
    const GlyphRun* glyphs = nullptr;
  };

 private:
  struct DiffClip {
    Path path;
    Matrix matrix;
    bool antiAlias;
    bool copiedDst;  // the group began as a copy of the destination
    bool inside = false;  // composited through the path itself, not its complement
  };
  // A layer whose paint has an image filter draws into a raster of its own
  // (at the target's resolution, lowered to stay within a pixel budget) and
  // is filtered at restore.
  struct FilterLayer {
    cairo_t* parentCr = nullptr;
    bool parentVector = false;
    double parentScale = 1;
    cairo_surface_t* surface = nullptr;
    Rect area;      // device area the raster covers
    double scale = 1;  // raster pixels per device unit
    Matrix ctm;     // local space of the layer -> device
    Rect visible;   // device area the result may draw on
  };
  struct Level {
    bool isLayer = false;
    std::unique_ptr<Paint> paint;  // layers with a paint
    Rect extent;  // device extent of the layer
    std::vector<DiffClip> diffs;
    std::unique_ptr<FilterLayer> filter;
    bool copied = false;  // began as a copy of what lay under it
    ShaderRef mask;       // goes back through this shader's alpha
    // A layer's: the target it was pushed over (for layers that begin as a
    // copy of the backdrop, SaveLayerRec::initWithBackdrop).
    std::shared_ptr<cairo_surface_t> below;
    // On the level a draw opens first (the second of the stack, else the
    // base): the filter layer pixels the tile rasters made within it may
    // still take, made at the first of them.
    std::shared_ptr<double> tileFilterPixels;
    // A filtered layer that spends the draw's shared budget
    // (SaveLayerRec::sharedFilterBudget, or one such layer open around it).
    bool sharedFilterBudget = false;
  };
  struct Source {
    cairo_pattern_t* pattern = nullptr;
    double extraAlpha = 1;  // alpha still to apply (not folded into the pattern)
    bool deviceSpace = false;  // the pattern's matrix maps device space, not user space
  };

  // Holds drawing under an intersecting clip path of many verbs (raster targets);
  // false when Cairo is to clip it.
  bool holdsClip(const Path& p, const Matrix& m, bool aa);
  bool matrixUsable(const Matrix& m);
  bool setCTM(const Matrix& m);
  // Intersects Cairo's clip with the whole pixels covering a device rectangle.
  void clipToDevicePixels(const Rect& deviceRect);
  // Just after a group is pushed that goes back through the clip: on raster
  // targets the clip inside it becomes the whole pixels it reaches, so its
  // anti-aliased edges fade what the group holds once, when it goes back.
  void clipGroupToPixels();
  void emitPath(const Path& path, const Matrix& m);
  // A rectangle as emitPath would give it: huge ones through its device window.
  void emitRect(const Rect& r, const Matrix& m);
  bool emitCoverage(const Geometry& g);
  void draw(const Geometry& g, const Paint& paint, cairo_pattern_t* sourceOverride = nullptr);
  Source makeSource(const Paint& paint, const Rect& deviceRect);
  cairo_pattern_t* rasterizeShader(const Shader& s, float alpha, const Rect& deviceRect);
  // A gradient's own pixels over deviceRect, as a pattern in device space;
  // null where the target or the area does not allow it.
  cairo_pattern_t* shadedGradient(const Shader& s, float alpha, const Rect& deviceRect, const ColorFilter* cf);
  // Fills, strokes or paints a gradient from its own pixels through one
  // coverage mask, in one composite; false (nothing drawn) where the paint,
  // the target or the area does not allow it.
  bool drawShadedGradient(const Geometry& g, const Paint& paint, const Rect& deviceRect);
  // The whole device pixels of deviceRect when gradients can be shaded for
  // the current target at its own pixel centres.
  bool shadingArea(const Rect& deviceRect, int* x0, int* y0, int* w, int* h);
  // Sets the source for the current matrix (a device-space one under the identity).
  void setSource(const Source& src);
  cairo_pattern_t* rasterizePattern(cairo_pattern_t* p, const Matrix& ctm, const Rect& deviceRect,
                                    const ColorFilter* cf, double alpha);
  cairo_pattern_t* picturePattern(const Shader& s);
  // Picture tiles this canvas has rendered to pixels, shared with the
  // canvases it renders tiles on (cairo_canvas.cpp).
  struct TileRasters;
  TileRasters& tileRasters();
  // The filter pixel budget a tile rendered from this canvas spends: this
  // canvas's own when it renders a tile itself, else the one of the draw
  // under way (the level the draw opened first), which all the tiles it
  // renders share.
  std::shared_ptr<double> tileFilterPixels();
  bool softwareBlend(cairo_pattern_t* src, const Matrix& srcCTM, double alpha, BlendMode mode, const Geometry& g,
                     const Rect& deviceRect);
  void clipComplement(const Path* path, const Rect* rect, bool aa);
  void popDiffs(Level& level);
  bool pushDiffGroup();
  bool pushGroupCopying(bool copy);
  void beginFilterLayer(Level& level, bool sharedBudget);
  cairo_pattern_t* endFilterLayer(Level& level);
  Rect drawBounds(const Geometry& g) const;
  // Draws a cacheable run from glyph masks; false (nothing drawn) when the
  // run, the paint, the matrix or the target does not allow it.
  bool drawGlyphMasks(const GlyphRun& run, const Paint& paint);
  // Shows a run's glyphs as text through Cairo's font of its typeface (made
  // once a canvas from the typeface's program); false when it cannot.
  bool showGlyphs(const GlyphRun& run);
  cairo_font_face_t* fontFaceFor(const TypefaceRef& typeface);

  cairo_t* cr_;
  bool vector_;
  double rasterScale_;
  std::vector<Level> levels_;
  Matrix checkedMatrix_;
  bool checkedOk_ = true;
  std::shared_ptr<TileRasters> tileRasters_;
  // On a canvas a picture's tile is rendered on: the filter layer pixels
  // the tile (every copy of it in a block, and the tiles rendered inside it)
  // may still take at full resolution; null on a caller's canvas.
  std::shared_ptr<double> tileFilterPixelsLeft_;
  std::vector<std::pair<uint32_t, cairo_font_face_t*>> fontFaces_;  // by typeface id
};

// Cairo helpers shared by the surfaces.
cairo_operator_t toCairoOperator(BlendMode mode);
// Wraps an image's pixels without a copy; the surface keeps the image alive.
// With shareInPdf, PDF output embeds the image once however often it is drawn.
cairo_surface_t* cairoSurfaceForImage(const ImageRef& image, bool shareInPdf = true);
// The points a path drawn under the identity matrix hands to Cairo, in order
// (conics and quads as the cubics drawing gives them).
std::vector<Point> cairoPathPoints(const Path& path);
// The device-space polygons, one a contour, that a path too large for Cairo's
// fixed point is flattened into under `m` before they are cut to `window`.
std::vector<std::vector<Point>> cairoDevicePolygons(const Path& path, const Matrix& m, const Rect& window);

}  // namespace gfx
