#include "gfx/picture.h"

#include <variant>

namespace gfx {

namespace {

struct OpSave {};
struct OpSaveLayer {
  bool hasBounds;
  Rect bounds;
  bool hasPaint;
  Paint paint;
  ImageFilterRef backdrop;
};
struct OpRestore {};
struct OpConcat { Matrix m; };
struct OpSetMatrix { Matrix m; };
struct OpClipRect { Rect r; ClipOp op; bool aa; };
struct OpClipPath { Path p; ClipOp op; bool aa; };
struct OpDrawPaint { Paint paint; };
struct OpDrawRect { Rect r; Paint paint; };
struct OpDrawOval { Rect r; Paint paint; };
struct OpDrawRoundRect { Rect r; double rx, ry; Paint paint; };
struct OpDrawPath { Path p; Paint paint; };
struct OpDrawImageRect {
  ImageRef image;
  Rect src, dst;
  SamplingOptions sampling;
  bool hasPaint;
  Paint paint;
  SrcRectConstraint constraint;
};
struct OpDrawPicture { PictureRef picture; bool hasMatrix; Matrix m; bool hasPaint; Paint paint; };
struct OpDrawGlyphRun { GlyphRun run; Paint paint; };
struct OpDrawPatch { std::array<Point, 12> cubics; bool hasColors; std::array<Color, 4> colors; Paint paint; };
struct OpDrawAnnotation { Rect r; std::string key; };

}  // namespace

struct Picture::Op {
  std::variant<OpSave, OpSaveLayer, OpRestore, OpConcat, OpSetMatrix, OpClipRect, OpClipPath, OpDrawPaint, OpDrawRect,
               OpDrawOval, OpDrawRoundRect, OpDrawPath, OpDrawImageRect, OpDrawPicture, OpDrawGlyphRun, OpDrawPatch,
               OpDrawAnnotation>
      v;
};

Picture::Picture(Rect cull, std::vector<Op> ops) : cull_(cull), ops_(std::move(ops)) {}
Picture::~Picture() = default;

int Picture::approximateOpCount() const { return static_cast<int>(ops_.size()); }

size_t Picture::approximateBytesUsed() const {
  size_t n = sizeof(*this) + ops_.size() * sizeof(Op);
  for (const Op& op : ops_) {
    if (auto* p = std::get_if<OpDrawPath>(&op.v)) n += p->p.countPoints() * sizeof(Point) + p->p.countVerbs();
    if (auto* p = std::get_if<OpClipPath>(&op.v)) n += p->p.countPoints() * sizeof(Point) + p->p.countVerbs();
    if (auto* g = std::get_if<OpDrawGlyphRun>(&op.v)) n += g->run.glyphs.size() * (4 + sizeof(Point));
  }
  return n;
}

void Picture::playback(Canvas* c) const {
  if (!c) return;
  int base = c->save();
  const Matrix initial = c->getTotalMatrix();
  for (const Op& op : ops_) {
    std::visit(
        [&](const auto& o) {
          using T = std::decay_t<decltype(o)>;
          if constexpr (std::is_same_v<T, OpSave>) {
            c->save();
          } else if constexpr (std::is_same_v<T, OpSaveLayer>) {
            SaveLayerRec rec;
            rec.bounds = o.hasBounds ? &o.bounds : nullptr;
            rec.paint = o.hasPaint ? &o.paint : nullptr;
            rec.backdrop = o.backdrop;
            c->saveLayer(rec);
          } else if constexpr (std::is_same_v<T, OpRestore>) {
            if (c->getSaveCount() > base + 1) c->restore();
          } else if constexpr (std::is_same_v<T, OpConcat>) {
            c->concat(o.m);
          } else if constexpr (std::is_same_v<T, OpSetMatrix>) {
            c->setMatrix(initial * o.m);
          } else if constexpr (std::is_same_v<T, OpClipRect>) {
            c->clipRect(o.r, o.op, o.aa);
          } else if constexpr (std::is_same_v<T, OpClipPath>) {
            c->clipPath(o.p, o.op, o.aa);
          } else if constexpr (std::is_same_v<T, OpDrawPaint>) {
            c->drawPaint(o.paint);
          } else if constexpr (std::is_same_v<T, OpDrawRect>) {
            c->drawRect(o.r, o.paint);
          } else if constexpr (std::is_same_v<T, OpDrawOval>) {
            c->drawOval(o.r, o.paint);
          } else if constexpr (std::is_same_v<T, OpDrawRoundRect>) {
            c->drawRoundRect(o.r, o.rx, o.ry, o.paint);
          } else if constexpr (std::is_same_v<T, OpDrawPath>) {
            c->drawPath(o.p, o.paint);
          } else if constexpr (std::is_same_v<T, OpDrawImageRect>) {
            c->drawImageRect(o.image, o.src, o.dst, o.sampling, o.hasPaint ? &o.paint : nullptr, o.constraint);
          } else if constexpr (std::is_same_v<T, OpDrawPicture>) {
            c->drawPicture(o.picture, o.hasMatrix ? &o.m : nullptr, o.hasPaint ? &o.paint : nullptr);
          } else if constexpr (std::is_same_v<T, OpDrawGlyphRun>) {
            c->drawGlyphRun(o.run, o.paint);
          } else if constexpr (std::is_same_v<T, OpDrawPatch>) {
            c->drawPatch(o.cubics.data(), o.hasColors ? o.colors.data() : nullptr, o.paint);
          } else if constexpr (std::is_same_v<T, OpDrawAnnotation>) {
            c->drawAnnotation(o.r, o.key);
          }
        },
        op.v);
  }
  c->restoreToCount(base);
}

class PictureRecorder::RecordingCanvas final : public Canvas {
 public:
  explicit RecordingCanvas(const Rect& cull) : Canvas(cull), cull_(cull) {}

  Rect cull_;
  std::vector<Picture::Op> ops;

 protected:
  void onSave() override { ops.push_back({OpSave{}}); }
  void onSaveLayer(const SaveLayerRec& rec) override {
    OpSaveLayer o{rec.bounds != nullptr, rec.bounds ? *rec.bounds : Rect(), rec.paint != nullptr,
                  rec.paint ? *rec.paint : Paint(), rec.backdrop};
    ops.push_back({std::move(o)});
  }
  void onRestore() override { ops.push_back({OpRestore{}}); }
  void didConcat(const Matrix& m) override { ops.push_back({OpConcat{m}}); }
  void didSetMatrix(const Matrix& m) override { ops.push_back({OpSetMatrix{m}}); }
  void onClipRect(const Rect& r, ClipOp op, bool aa) override { ops.push_back({OpClipRect{r, op, aa}}); }
  void onClipPath(const Path& p, ClipOp op, bool aa) override { ops.push_back({OpClipPath{p, op, aa}}); }
  void onDrawPaint(const Paint& p) override { ops.push_back({OpDrawPaint{p}}); }
  void onDrawRect(const Rect& r, const Paint& p) override { ops.push_back({OpDrawRect{r, p}}); }
  void onDrawOval(const Rect& r, const Paint& p) override { ops.push_back({OpDrawOval{r, p}}); }
  void onDrawRoundRect(const Rect& r, double rx, double ry, const Paint& p) override {
    ops.push_back({OpDrawRoundRect{r, rx, ry, p}});
  }
  void onDrawPath(const Path& path, const Paint& p) override { ops.push_back({OpDrawPath{path, p}}); }
  void onDrawImageRect(const ImageRef& image, const Rect& src, const Rect& dst, SamplingOptions s, const Paint* p,
                       SrcRectConstraint c) override {
    ops.push_back({OpDrawImageRect{image, src, dst, s, p != nullptr, p ? *p : Paint(), c}});
  }
  void onDrawPicture(const PictureRef& pic, const Matrix* m, const Paint* p) override {
    ops.push_back({OpDrawPicture{pic, m != nullptr, m ? *m : Matrix(), p != nullptr, p ? *p : Paint()}});
  }
  void onDrawGlyphRun(const GlyphRun& run, const Paint& p) override { ops.push_back({OpDrawGlyphRun{run, p}}); }
  void onDrawPatch(const Point cubics[12], const Color colors[4], const Paint& p) override {
    OpDrawPatch o{};
    std::copy(cubics, cubics + 12, o.cubics.begin());
    o.hasColors = colors != nullptr;
    if (colors) std::copy(colors, colors + 4, o.colors.begin());
    o.paint = p;
    ops.push_back({std::move(o)});
  }
  void onDrawAnnotation(const Rect& r, const std::string& key) override { ops.push_back({OpDrawAnnotation{r, key}}); }
};

PictureRecorder::PictureRecorder() = default;
PictureRecorder::~PictureRecorder() = default;

Canvas* PictureRecorder::beginRecording(const Rect& cullRect) {
  Rect cull = cullRect.isFinite() ? cullRect.sorted() : Rect();
  canvas_ = std::make_unique<RecordingCanvas>(cull);
  return canvas_.get();
}

Canvas* PictureRecorder::getRecordingCanvas() { return canvas_.get(); }

PictureRef PictureRecorder::finishRecordingAsPicture() {
  if (!canvas_) return nullptr;
  canvas_->restoreToCount(1);
  auto pic = std::shared_ptr<const Picture>(new Picture(canvas_->cull_, std::move(canvas_->ops)));
  canvas_.reset();
  return pic;
}

}  // namespace gfx
