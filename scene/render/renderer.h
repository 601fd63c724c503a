// The scene renderer: draws a scene's tree on a gfx canvas, keeps per-element
// caches between draws and follows the scene's edits to drop them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/image.h"
#include "gfx/path.h"
#include "scene/core/scene.h"
#include "scene/geometry/geom.h"

namespace gfx {
class PictureRecorder;
}

namespace svgscene {

struct IdMap;
struct Ctx;
struct Style;
struct ContextPaints;

// Supplies pictures of placed graphics (such as PDF pages) by key and scale.
class PlacedGraphicProvider {
 public:
  virtual ~PlacedGraphicProvider() = default;
  virtual gfx::ImageRef provide(const std::string& key, double scale) = 0;
};

// Counters of one draw and the tally of constructs drawn less than asked.
struct DrawResult {
  int32_t elementsVisited = 0;
  int32_t culled = 0;
  int32_t shapesDrawn = 0;
  int32_t imagesDrawn = 0;
  int32_t textsDrawn = 0;
  int32_t groupsDrawn = 0;
  int32_t usesDrawn = 0;
  int32_t clipsApplied = 0;
  int32_t gradientPaints = 0;
  int32_t gradientShadersBuilt = 0;  // each gradient's once per draw, whatever paints with it
  int32_t patternPaints = 0;
  int32_t meshPaints = 0;
  int32_t markersDrawn = 0;
  int32_t filtersApplied = 0;
  int32_t masksApplied = 0;
  int32_t alignedStrokes = 0;
  int32_t nonScalingStrokes = 0;
  int32_t placedGraphicsMissing = 0;
  int32_t placedGraphicsDrawn = 0;
  int32_t layersSaved = 0;
  int32_t unsupportedCount = 0;
  std::map<std::string, int32_t> unsupported;

  void add_unsupported(const std::string& kind);
};

// Culling box of a subtree; valid false: cannot be bounded, never culled.
struct SubtreeBounds {
  Rect box;
  bool valid = true;
};
// An element's own box in its user space; has false when it has none.
struct LocalBounds {
  Rect box;
  bool has = false;
};
struct CachedImage {
  std::string key;
  gfx::ImageRef image;
};
struct CachedMesh {
  Rect box;
  gfx::ImageRef image;
  int width = 0, height = 0;
};
// Laid-out text of one element (filled by the text drawer): its chunks.
struct TextChunk;
struct CachedTextRuns {
  std::shared_ptr<const std::vector<TextChunk>> chunks;
};

using PathCache = std::unordered_map<uint64_t, gfx::Path>;
using ImageCache = std::unordered_map<uint64_t, CachedImage>;
using MeshCache = std::unordered_map<uint64_t, CachedMesh>;
using LocalBoundsCache = std::unordered_map<uint64_t, LocalBounds>;
using TextCache = std::unordered_map<uint64_t, CachedTextRuns>;
using PaintIntervals = std::unordered_map<uint64_t, std::pair<uint32_t, uint32_t>>;
using RecolorFn = std::function<uint32_t(uint32_t)>;

// Flags of an element in the last full draw (SceneRenderer::drawnFlags).
enum DrawnFlag : uint8_t {
  kDrawnCulled = 1,        // outside the drawn area: it drew nothing there
  kDrawnUnbounded = 2,     // what its subtree drew has no known bounds
  kDrawnUnknownBelow = 4,  // an edit of it or inside it may change pixels anywhere
  kDrawnFollowsBox = 8,    // its clip or mask follows what it holds: an edit inside redraws all of it
};

class SceneRenderer : public UndoObserver {
 public:
  explicit SceneRenderer(Scene* scene);
  ~SceneRenderer() override;
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // Draws the scene. An empty world rectangle (1, 1, 0, 0) draws everything
  // with no clip and no culling. nodeMode: 0 all, 1 all but nodeSet, 2 only nodeSet.
  DrawResult draw(gfx::Canvas* canvas, const Rect& world, const std::unordered_set<uint64_t>* nodeSet = nullptr,
                  int nodeMode = 0, const PaintIntervals* paintIntervals = nullptr, int32_t paintFrom = 0,
                  int32_t paintTo = 0);
  DrawResult draw(gfx::Canvas* canvas, const std::unordered_set<uint64_t>* nodeSet, int nodeMode, const Rect& world,
                  const PaintIntervals* paintIntervals = nullptr, int32_t paintFrom = 0, int32_t paintTo = 0);

  // A full draw of world recorded by recorder (begun with cull): the same
  // calls, marks, records and caches as draw(recorder's canvas, world) but
  // for the count of gradient shaders built. When the root and every
  // element draw apart (as record_edited_apart asks) and there are at least
  // twice recordApartElements of them, the children of the root (or of the
  // innermost plain group down a chain of groups each the only element of
  // its parent that draws, a layer) are recorded in runs of about equal
  // weight on up to threads threads, each run in the state the draw leaves
  // them in, and their calls joined in order; else on this thread as draw.
  DrawResult record(gfx::PictureRecorder& recorder, const gfx::Rect& cull, const Rect& world, int threads);
  size_t fullDrawsApart = 0;  // full draws recorded on several threads (tests)

  // Edits add where the touched elements drew in the last full draw to the
  // dirty region, and the next full draw adds where they land now.
  void on_change(const ChangeSet& changes, int kind, const TouchedNids& touched) override;
  void invalidate(uint64_t nid);
  // Notes the geometry text of the scene's huge shapes as it stands, so that
  // already the first edit that leaves it alone keeps their drawn paths (for
  // a caller with time before the first gesture).
  void note_huge_geometry();
  // Hands out the dirty rectangle and starts a new region (dirtyUnknown and
  // the dirty area too).
  Rect take_dirty();
  // Patching a recording of the last full draw instead of drawing it again.
  // pending_bounds: where the elements edited since then draw now (drawn
  // into nothing); false when that is not known (one cannot be bounded, or
  // the region already is unknown). draw_patch: a draw culled to the world
  // rectangle (which must hold the dirty region and those bounds) that keeps
  // the last full draw's records, grows them by what it draws and counts the
  // edited elements as drawn where they are now.
  bool pending_bounds(Rect* out);
  // Forgets the edits since the last full draw or patch and the dirty
  // region: the caller shows again what was drawn for the content they
  // return to (an undo to a state shown before). Sound only while the drawn
  // records still hold that content's boxes: no full draw since it was
  // shown (fullDraws unchanged), since records only grow between full draws.
  void forget_edits();
  DrawResult draw_patch(gfx::Canvas* canvas, const Rect& world);
  // Splicing into a recording of the last full draw instead: record_edited
  // records, as a full draw of world would (the same calls, marked), the
  // elements that hold every element edited since then: each edited element,
  // or its outermost group whose drawing depends on what it holds (opacity,
  // clip, mask, filter, blend, knockout). The recording holds one marked
  // element per entry of recorded; landing is where the edited elements draw
  // now. False when that cannot be known (unknown reach, an edit of the root
  // or outside it, a recolour preview); nothing is kept either way until
  // keep_edited takes the recording's bounds as draw_patch would.
  struct EditRecording {
    std::vector<uint64_t> recorded;
    // Of record_edited_apart: the pictures, and per recorded element the
    // one that holds it.
    std::vector<gfx::PictureRef> pictures;
    std::vector<uint32_t> pictureOf;
    std::vector<std::vector<uint64_t>> above;  // per recorded element, the groups that hold it
    Rect landing;
    std::vector<Rect> landings;  // the boxes landing joins, one per edited element that draws
    std::unordered_map<uint64_t, Rect> bounds;
    std::unordered_map<uint64_t, uint8_t> flags;
  };
  // most: the most elements it may record. Edited elements that lie in
  // plain groups and are more than that are recorded by those groups (the
  // innermost ones, a level higher as long as they are still too many);
  // more than kLiftedEditsPerSplice times most edited elements, or too many
  // that lie in no such group, answer false before any drawing.
  static constexpr size_t kLiftedEditsPerSplice = 16;
  bool record_edited(gfx::Canvas* canvas, const Rect& world, EditRecording* out, size_t most = SIZE_MAX);
  // The same into pictures of its own (recordings with cull as their
  // bounds): when every element it records, the groups above them and the
  // root draw only groups and shapes painted with colours and gradients and
  // clipped by clip paths of shapes, in runs of about recordApartElements
  // elements (at most three a thread, taken in turn) on up to threads
  // threads, one picture a run, each element's
  // calls those record_edited makes; else on this thread in one picture.
  // The renderer's caches take what the threads read afresh once they end.
  bool record_edited_apart(const gfx::Rect& cull, const Rect& world, EditRecording* out, size_t most = SIZE_MAX,
                           int threads = 1);
  size_t recordApartElements = 256;
  size_t recordedApart = 0;  // recordings made on several threads (tests)
  void keep_edited(const EditRecording& rec);
  // Where an element drew in the last full draw, as an edit of it would
  // count it: unknown (it or what holds it cannot be bounded, or it draws
  // elsewhere too), nothing, or the box put in *box.
  enum DrawnReach { kReachUnknown = 0, kReachNothing = 1, kReachBox = 2 };
  int drawn_reach(uint64_t nid, Rect* box) const;
  void set_recolor_preview(std::unordered_set<uint64_t> nids, RecolorFn fn);
  PaintIntervals paint_order() const;
  Rect subtree_world_bbox(uint64_t nid) const;
  // No GPU here: no image is ever texture-backed, so priming does nothing.
  void prime_image_textures(void* gpuContext);
  void adopt_caches(const SceneRenderer* previous, const std::unordered_map<std::string, uint64_t>& keyMap,
                    const char* keyAttr);
  int drop_linked_images();
  int drop_texture_images();
  std::string image_cache_report() const;

  Scene* scene = nullptr;
  // Of the last full draw (no node selection, no paint intervals): where each
  // element and its subtree drew, in world units, and the flags of those that
  // were culled or cannot be bounded. They hold inside drawnArea only, when
  // that draw was culled to it (drawnAreaLimited).
  std::unordered_map<uint64_t, Rect> drawnBounds;
  std::unordered_map<uint64_t, uint8_t> drawnFlags;
  bool drawnAreaLimited = false;
  Rect drawnArea;
  bool hasDrawn = false;
  uint64_t fullDraws = 0;  // full draws so far (each starts the records afresh)
  // The region the edits since the last take_dirty changed: dirtyRect, or
  // anything when dirtyUnknown; and, when dirtyAreaLimited, anything outside
  // dirtyArea (there the drawn bounds were not kept).
  Rect dirtyRect;
  // The boxes dirtyRect joins, one per element, while there are at most
  // kMaxDirtyBoxes (dirtyBoxesFull past that).
  std::vector<Rect> dirtyBoxes;
  bool dirtyBoxesFull = false;
  static constexpr size_t kMaxDirtyBoxes = 8192;
  bool dirtyUnknown = false;
  bool dirtyAreaLimited = false;
  Rect dirtyArea;
  // Elements edited since the last full draw: it adds where they land now.
  std::unordered_set<uint64_t> pendingDirty;
  std::unique_ptr<PathCache> pathCache;
  std::unique_ptr<ImageCache> imageCache;
  std::unique_ptr<MeshCache> meshCache;
  std::unique_ptr<LocalBoundsCache> localBoundsCache;
  std::unique_ptr<TextCache> textCache;
  bool culling = true;
  std::string baseDir;
  PlacedGraphicProvider* placedGraphics = nullptr;
  bool pdfOutput = false;
  bool wireframe = false;
  double wireframeWidth = 1;
  bool gpuMesh = false;
  double strokeUnit = 1;
  // Full draws bracket each element's calls (Canvas::markElement).
  bool markElements = false;
  int quality = 1;
  bool doubleTextFill = false;
  // The paints "context-fill" and "context-stroke" take in the drawing's own
  // content (none without them): a glyph's SVG content takes the text's.
  std::shared_ptr<const ContextPaints> contextPaints;
  // Set where what is drawn is played again for each use of it (a colour
  // glyph's picture, at each of its characters): its filtered layers spend
  // the budget of the draw they are played into (Ctx::repeatedContent).
  bool repeatedContent = false;
  std::unordered_set<uint64_t> recolorNids;
  RecolorFn recolorFn;

 private:
  // Adds where the element drew in the last full draw to the dirty region.
  void add_drawn_to_dirty(uint64_t nid);
  // Grows the last full draw's records by what a later draw recorded.
  void keep_drawn(const std::unordered_map<uint64_t, Rect>& bounds, const std::unordered_map<uint64_t, uint8_t>& flags);
  // Where a draw that is not a full draw records what it drew, when set.
  struct Track {
    std::unordered_map<uint64_t, Rect> bounds;
    std::unordered_map<uint64_t, uint8_t> flags;
  };
  Track* track_ = nullptr;
  void limit_dirty_area();
  // While record draws on several threads: the group whose children are
  // drawn in runs, and what draws them (Ctx::splitGroup).
  const Node* splitGroup_ = nullptr;
  const std::function<void(Ctx&, const Node&, const Style&, const Mat3&, int)>* splitChildren_ = nullptr;
  bool record_edits(gfx::Canvas* canvas, const gfx::Rect* cull, const Rect& world, EditRecording* out, size_t most,
                    int threads);
  // Some element of the drawn records is flagged kDrawnFollowsBox.
  bool followsBox_ = false;
  // Edits of gradients that sit in a plain <defs> (one with no attribute but
  // an id or data-*): such a gradient draws nothing itself, so its edit
  // reaches only what refers to its id (through other gradients too). The
  // children of plain <defs> elements as the last full draw and the edits
  // since found them: nid -> the id of a linear or radial gradient ("" when
  // it has none), or none for any other definition, so that a removed one is
  // still known. gradient_edit takes one touched element: false when it is
  // not such an edit (it goes the common road); else it notes the ids whose
  // referrers must be drawn again (or makes the region unknown). n and
  // parent: the element as the tree holds it now (null when gone) and its
  // parent.
  std::unordered_map<uint64_t, std::optional<std::string>> defsChildren_;
  // Within one change: per parent of touched elements, the gradient directly
  // in a plain <defs> that is that parent or holds it (null for none).
  using GradientsAbove = std::unordered_map<const Node*, const Node*>;
  bool gradient_edit(uint64_t nid, const Node* n, const Node* parent, std::vector<std::string>& ids,
                     GradientsAbove& above);
  void note_plain_defs_children(const Node& defs);
  void note_every_plain_defs();
  // Adds where the elements referring to the ids drew, and marks them edited.
  void add_gradient_referrers_to_dirty(std::vector<std::string> ids);

 public:
  // The elements by id for a draw: kept from draw to draw while the tree
  // keeps its nodes (the scene's structure revision) and every element an
  // edit touched keeps its "id" (on_change checks). Like the other caches
  // here, it does not see ids written into the tree directly.
  const IdMap& shared_ids() const;

 private:
  mutable std::unique_ptr<IdMap> ids_;
  // Huge shapes (is_huge_geometry) touched by an edit: the digest and length
  // of their geometry text then. An edit that leaves the text as it was (a
  // move through the transform) keeps their drawn path and own box in the
  // caches: reading a path of a million segments again takes longer than a
  // frame.
  std::unordered_map<uint64_t, std::pair<uint64_t, size_t>> hugeTexts_;
  mutable const Scene* idsScene_ = nullptr;
  mutable const Node* idsRoot_ = nullptr;
  mutable uint64_t idsStructure_ = 0;
};

}  // namespace svgscene
